#pragma once
// How the master-data windows report a database failure that stops a handler.
#include "common/db.h"

// "出现错误(n) description", information icon, the program's title.
void ShowTrappedError(const db::Error &e);
// "n description", information icon, titled with the program file's name.
void ShowTrappedErrorTitled(const db::Error &e);
