#pragma once
// Failures the master-data stores report through the windows' error traps.
#include "common/db.h"

namespace store_errors {

// The row an update had to change is gone: another workstation deleted it
// since the window showed it. Numbered as the record-set error for a missing
// current record (3021), so the error trap shows "出现错误(3021) …".
[[noreturn]] void throwRecordGone(const QString &statement);
// An UPDATE or DELETE of one row by its key: anything but one row affected
// means the row is gone.
void expectOneRow(int affected, const QString &statement);

} // namespace store_errors
