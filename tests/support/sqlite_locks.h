#pragma once
// Whether the program's SQLite connection still holds its database: another
// program (tests/fakes/other_sqlite_program) opens and closes the same file,
// the program's connection writes, and the other program must see the write
// while the -wal file stays. A process that closed any descriptor of the
// database files has lost its POSIX locks, and the other program's close
// then deletes the -wal file the connection still writes into.
#include <QList>
#include <QProcess>
#include <QString>
#include <functional>
#include <utility>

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

// Paths that name the program's database file or its -wal, -shm or
// -journal file in other ways, each with what it is: as set, relative to
// the working folder, through "..", a symbolic link, a hard link, a link to
// its folder, a dangling link to the -journal file that is not there yet.
// Links are made in `scratch` (the hard link beside the database, where the
// file system allows it). Call after the database is in WAL mode.
QList<std::pair<QString, QString>> namesOfTheDatabase(const QString &scratch);

// Vantrel at another workstation of this computer
// (tests/fakes/vantrel_desk), on the database file `file`: connects as the
// program does, runs what it is told, and ends as the program ends (or at
// once, closing nothing).
class OtherDesk
{
public:
    explicit OtherDesk(const QString &file);
    ~OtherDesk();
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;
    // Connected; otherwise what the log-in said (refusal()).
    bool opened() const { return m_said == QLatin1String("open"); }
    QString refusal() const { return m_said; }
    // "ok", or "error " and what the program said.
    QString exec(const QString &statement);
    // The first value of the first row, or "error " and what was said.
    QString value(const QString &statement);
    // Ends as the program ends, and waits for it.
    void end();
    // Ends at once, closing nothing.
    void crash();

private:
    QString ask(const QString &line);
    QProcess m_process;
    QString m_said;
};

} // namespace sqlite_locks
