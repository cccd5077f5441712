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

// A change refused because the database can be read but not written.
inline const QString kReadOnlyFileMessage =
    QStringLiteral("数据库文件只能读取，不能写入（没有写入权限、文件被设为不可修改或在只读的磁盘上），这次的修改没有保存。"
                   "请让系统管理员给数据库文件和它所在的文件夹写入权限，然后重新登录。");
inline const QString kReadOnlyServerMessage =
    QStringLiteral("数据库服务器现在只允许读取，不允许修改（只读的备用服务器，或设置了只读），这次的修改没有保存。"
                   "请让数据库管理员把连接设置改到可以写入的主服务器（或取消只读设置），然后重新登录。");
// A change refused because the database file was moved or renamed while the
// program had it open.
inline const QString kDatabaseFileMovedMessage =
    QStringLiteral("数据库文件在程序运行时被移动或改名了，这次的修改没有保存。"
                   "请把数据库文件放回原处（或在设置中改用它的新名字），然后重新登录。");

// True when `code` (a native code, as below) says that a statement gave up
// waiting for a lock another session holds, or was stopped to break a
// deadlock with another session: PostgreSQL 55P03 and 40P01, SQLite's busy
// and locked.
bool isLockWaitCode(const QString &code);
// The message for such an error: what was waited for (`what`, empty when
// the statement cannot tell), how long (`seconds`, 0 when not known), that
// nothing was saved and to try again.
QString lockWaitMessage(const QString &code, const QString &what, int seconds);

// A lock wait's message (lockWaitMessage) as the reason something that
// happened outside was not recorded here: what was waited for and how
// long, without "这次没有保存任何修改，请稍后再试。", which would contradict
// what the outside party did. Any other message as it is.
QString waitWithoutRetryAdvice(const QString &message);

// The message for an error of either engine: `code` is the native code
// (PostgreSQL's SQLSTATE, SQLite's extended result code), `databaseText` the
// engine's own description.
QString userMessage(const QString &code, const QString &databaseText);

} // namespace dberrors
