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
// the program's connection has been opened and has read the file
// (db::connectionOpened), so that the -wal and -shm files SQLite uses with
// it are there. The file stays known by it when it is renamed or moved
// while the program runs; what was taken stays known until the next
// connection is opened (a log-in to another name is judged by it).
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
// was opened by and it no longer names the file the program has open, or
// the -wal or -shm file beside it is no longer the one SQLite uses with it:
// then what happened (moved, renamed, deleted, replaced by another file;
// the -wal or -shm file deleted or replaced) and what to do, in Chinese.
// Another connection opened by that name now would read another database,
// make an empty one, or read the database through another -wal file. Any
// thread may ask.
QString databaseFileChanged(const QString &databaseName);

// Why the SQLite database file `database` must not be opened now, from
// names, identities and the system's table of file locks alone (nothing
// of the file or its -wal and -shm files is opened or read); empty when it
// may be. SQLite reads a -wal file beside the database file as the
// database's own, whichever file it was written for: refused while a
// program uses the -wal and -shm files beside it with another file (the
// file it had open was replaced, e.g. by a restored backup, or moved
// away), while a program uses this file through the -wal and -shm files of
// another name (it was moved or renamed while in use), while programs use
// the database after its -wal file was deleted, and when the -wal file
// beside it belongs, by what this program had open before, to another
// file and still holds its changes.
QString companionsProblem(const QString &database);

// True when a program (this one included) holds a lock on the SQLite
// database file `database` or on its -shm file: it has the database open.
bool databaseInUse(const QString &database);

// Called just before the program's SQLite connection `c` is closed. When
// its file was moved, renamed or replaced meanwhile, SQLite's close leaves
// what the program committed since the last checkpoint in the -wal file
// under the old name, where the file now there (a restored backup, the
// next file given that name) would read it as its own, and the moved file
// would lack it: it is written into the file the connection has open
// first, and that -wal file emptied. Done only while every program using
// that -wal file uses this same file; waits for other programs' reads
// within the busy timeout.
void settleBeforeClose(const QSqlDatabase &c);

// The network file system the file or folder `path` lies on ("NFS",
// "SMB/CIFS", ...), empty for a local one. SQLite's WAL, which the program
// uses, serves programs on one computer only.
QString networkFileSystem(const QString &path);
// The same for a file system type as statfs() gives it (f_type), with the
// mount's type name for FUSE file systems ("fuse.sshfs").
QString networkFileSystemName(unsigned long type, const QString &mountType);
// For tests: the statfs() type networkFileSystem() takes for every path
// (0: what statfs() says).
void setFileSystemTypeForTesting(unsigned long type);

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
