#pragma once
// Whether the program's SQLite connection still holds its database: another
// program (tests/fakes/other_sqlite_program) opens and closes the same file,
// the program's connection writes, and the other program must see the write
// while the -wal file stays. A process that closed any descriptor of the
// database files has lost its POSIX locks, and the other program's close
// then deletes the -wal file the connection still writes into.
#include <QString>
#include <functional>

namespace sqlite_locks {

// The database file of the program's connection (SQLite).
QString databaseFile();
// Runs the other program's statement on the file; the first value of its
// first row ("" when none). A failure to run is a test failure.
QString otherProgram(const QString &file, const QString &statement);

// Puts the program's database into WAL mode with a probe table, runs
// `browse` (which lists the database's folder), then checks as above. Adds
// test failures naming what went wrong.
void expectLocksKeptAcross(const std::function<void()> &browse);

} // namespace sqlite_locks
