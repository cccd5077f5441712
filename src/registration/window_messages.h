#pragma once
// How the registration window reports a database failure.
#include "common/db.h"

namespace registration {

// "出现错误 (" number ") " description; information icon, no title of its own.
void showErrorInParentheses(const db::Error &e);
// number, a blank, description; information icon, titled with the file name.
void showNumberedError(const db::Error &e);
// The description alone; OK button, default title.
void showDescription(const db::Error &e);

} // namespace registration
