#pragma once
// Turns what a database says when it refuses a statement into a message a
// user can act on: which value is too long, missing, taken or no longer
// there. Statement text, and whatever part of it a database quotes back, never
// reaches the message.
#include <QString>

namespace dberrors {

// A change refused for want of room on the disk or in the database.
inline const QString kDiskFullMessage =
    QStringLiteral("数据库所在的磁盘已满（或数据库已达到允许的大小），这次的修改没有保存。"
                   "请腾出磁盘空间或与系统管理员联系后再试。");

// The message for an error of either engine: `code` is the native code
// (PostgreSQL's SQLSTATE, SQLite's extended result code), `databaseText` the
// engine's own description.
QString userMessage(const QString &code, const QString &databaseText);

} // namespace dberrors
