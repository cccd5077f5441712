#pragma once
// The SQLite database file is opened by the connection alone. On Linux a
// process loses every POSIX lock it holds on a file as soon as it closes
// any descriptor of that file: a file the user names (an export, an
// attachment, a folder's file) that turns out to be the database, or its
// -wal, -shm or -journal file, would drop the connection's locks once read
// or written, another program could then delete the -wal file under it, and
// later writes would be seen by no other workstation and lost in a crash.
// So every such file is compared with them by identity before anything
// opens it.
#include <QString>

class QSqlDatabase;

namespace db {

// Takes the identity (device and inode) of the SQLite connection `c`'s
// database file and of its -wal and -shm files as they are now: called when
// the program's connection has been opened (db::connectionOpened). The file
// stays known by it when it is renamed or moved while the program runs.
void rememberDatabaseFile(const QSqlDatabase &c);

// True when `path` is the database file of the SQLite connection or its
// -wal, -shm or -journal file, whatever names it: a relative path, a
// symbolic link (dangling ones followed), a hard link (same device and
// inode), or a new name the file was given while the program runs (its
// identity taken when the connection was opened). A file that does not
// exist yet is compared by its folder's identity and its name. Looks only
// at names and inodes (stat), never opens a file. False on PostgreSQL.
bool isDatabaseFile(const QString &path);

// Empty unless `databaseName` is the name the program's SQLite database
// was opened by and it no longer names the file the program has open: then
// what happened (moved, renamed, deleted, replaced by another file) and
// what to do, in Chinese. Another connection opened by that name now would
// read another database, or make an empty one. Any thread may ask.
QString databaseFileChanged(const QString &databaseName);

// The message that refuses `path` for being the database (see above).
QString databaseFileMessage(const QString &path);

// Empty when `path` may be opened; the message above when it is the
// database file or one of its own.
QString databaseFileRefusal(const QString &path);

// The same for a folder about to be made (mkdir, mkpath): the message above
// when the folder, or any folder above it that would be made with it, is
// the database file or one of its own (a folder named as the -journal file
// keeps the database from writing).
QString databaseFolderRefusal(const QString &folder);

} // namespace db
