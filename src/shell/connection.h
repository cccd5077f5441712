#pragma once
// Opening the one database connection (gConnection) from the per-user
// settings: application "Quillon2011", group "DBConfig", keys "Svr", "UID",
// "PWD", "DBname", and "Driver" ("QSQLITE", the default, where "DBname" is
// the database file; or "QPSQL", where "Svr" is host or host:port).
#include <QString>
namespace db {
class Error;
}

// Reads the settings and connects; on failure shows "数据库连接失败!".
bool ConnectFromRegistry();
// Builds gConnectionString (without the password), replaces gConnection and
// opens it. On failure shows "错误信息：" and the description. `driver` empty
// means the setting. A database without the program's tables (a foreign
// SQLite file, an empty PostgreSQL database) fails, saying so; one that
// cannot be read fails with the engine's reason (programTablesProblem).
bool ConnectDatabase(const QString &user, const QString &password, const QString &database,
                     const QString &server, const QString &driver = {});
// Close, set the same connection settings again, open (what was kept for the
// old session forgotten; a SQLite file no longer there is not made anew).
// Throws db::Error with a message in Chinese.
void ReopenConnection();

namespace connection {
// The connection string as kept in gConnectionString.
QString buildConnectionString(const QString &user, const QString &password,
                              const QString &database, const QString &server);
// Why a SQLite database file cannot be the program's database (no file
// set, none there, empty, not a SQLite file), naming the settings file and
// how to make one; empty when it can be opened.
QString sqliteFileProblem(const QString &database);
// Empty when the open database (either engine) holds the program's tables
// and they can be read. Otherwise the message: "不是 Vantrel 数据库（没有表
// 员工档案）" only when the tables are missing; when the database cannot be
// read, what the engine said (locked by another program, cannot be opened,
// read-only, damaged, no right) and what to do, in Chinese.
QString programTablesProblem(const QString &database);
// Empty when the open SQLite database is in the WAL journal mode the
// program relies on, or was put into it now, or can only be read;
// otherwise why it cannot be (held by another program, ...) and what to
// do, in Chinese (the log-in is refused).
QString journalModeProblem(const QString &database);
// Empty unless the SQLite database file lies on a network file system:
// then that SQLite serves the programs of one computer only and what to
// use instead, in Chinese (the log-in shows it and goes on).
QString networkProblem(const QString &database);
// Empty when the open database takes writes; otherwise that it can only be
// read, that nothing can be saved meanwhile, and what to do, in Chinese
// (the log-in shows it and goes on).
QString readOnlyProblem(const QString &database);
// True for the error of a statement refused because the login has no right
// to create or change tables (PostgreSQL 42501, "permission denied", "must
// be owner of"): an upgrade it cannot make, the log-in goes on.
bool mayNotCreateTables(const db::Error &e);
// Opens gConnection without any message; the error text on failure. The
// connection it replaces is closed first as closeProgramConnection does;
// a SQLite file is refused as long as its -wal and -shm files are another
// file's or programs use it through another name's (companionsProblem in
// database_file.h), and is put into WAL mode.
bool open(const QString &driver, const QString &user, const QString &password,
          const QString &database, const QString &server, QString *error);
// Closes gConnection, if open: the workers' own connections first, and
// a SQLite file moved, renamed or replaced meanwhile given what the
// program committed into its -wal file (settleBeforeClose). Also run when
// the program ends.
void closeProgramConnection();
} // namespace connection
