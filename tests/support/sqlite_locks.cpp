/*
 * Helpers that check whether the program's SQLite connection keeps its hold on the database while
 * other processes come and go. otherProgram runs a separate executable on the file and returns its
 * trimmed output. expectLocksKeptAcross uses it before and after a test's action to confirm that
 * the -wal file survives and that a later write is visible. namesOfTheDatabase builds other paths
 * to the same files, making links in a scratch folder. OtherDesk drives a second instance of the
 * program over its standard input and output, reading one answer line for each request.
 */
#include "support/sqlite_locks.h"

#include "common/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sqlite_locks {

// Resolves the connection's database name to an absolute path, so other processes and link targets
// do not depend on the working folder.
QString databaseFile()
{
    return QFileInfo(db::connection().databaseName()).absoluteFilePath();
}

QString otherProgram(const QString &file, const QString &statement)
{
    QProcess other;
    other.start(QStringLiteral(VT_OTHER_SQLITE_PROGRAM), {file, statement});
    // The run is bounded at 30 seconds. On timeout the process is killed and reaped before
    // returning, so the QProcess is not destroyed while it still runs, and the empty result
    // matches that of a failed run.
    if (!other.waitForFinished(30000)) {
        ADD_FAILURE() << "the other program did not finish";
        other.kill();
        other.waitForFinished();
        return {};
    }
    // A crash and a nonzero exit both count as failure, with the program's standard error added to
    // the test message.
    if (other.exitStatus() != QProcess::NormalExit || other.exitCode() != 0) {
        ADD_FAILURE() << "the other program failed: " << other.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(other.readAllStandardOutput()).trimmed();
}

void expectLocksKeptAcross(const std::function<void()> &browse)
{
    const QString file = databaseFile();
    const QString wal = file + QStringLiteral("-wal");
    // The probe table and its single row give the other program something to count, and the first
    // count of 1 confirms it reads the same file before browse runs.
    ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
    db::exec(QStringLiteral("CREATE TABLE lock_probe (n INTEGER)"));
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (1)"));
    // With the locks in place another program comes and goes harmlessly.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("1"));
    // The -wal file must exist before browse, so its absence afterwards can only come from what
    // happened during or after browse.
    ASSERT_TRUE(QFile::exists(wal));

    browse();

    // Another program comes and goes: it must still find the program there.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(wal)) << "the -wal file was deleted under the program's connection";
    // A write made afterwards is seen by everyone else.
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (2)"));
    // The second row is written after browse, and a count of 2 from the other process shows that
    // the write reached the files the other process reads.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("2"))
        << "the program's write is not seen by another program";
    EXPECT_TRUE(QFile::exists(wal));
}

QList<std::pair<QString, QString>> namesOfTheDatabase(const QString &scratch)
{
    const QString file = databaseFile();
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    // Each entry pairs a label for test messages with a path. The ".." form steps out of the
    // folder and back in by name, e.g. /tmp/x/test.sqlite becomes /tmp/x/../x/test.sqlite.
    QList<std::pair<QString, QString>> out{
        {QStringLiteral("the database file"), file},
        {QStringLiteral("relative"), QDir::current().relativeFilePath(file)},
        {QStringLiteral("through .."), folder + QStringLiteral("/../") + QFileInfo(folder).fileName() + u'/' + info.fileName()},
        {QStringLiteral("-wal"), file + QStringLiteral("-wal")},
        {QStringLiteral("-shm"), file + QStringLiteral("-shm")},
        {QStringLiteral("-journal, not there"), file + QStringLiteral("-journal")},
    };
    // Symbolic links are made in scratch, and a link that could not be made is reported under its
    // label but still appended.
    auto link = [&](const QString &label, const QString &target, const QString &name) {
        const QString path = QDir(scratch).filePath(name);
        EXPECT_TRUE(QFile::link(target, path)) << label.toStdString();
        out.append({label, path});
    };
    link(QStringLiteral("a link"), file, QStringLiteral("report.xlsx"));
    link(QStringLiteral("a link to the -wal"), file + QStringLiteral("-wal"), QStringLiteral("wal.xlsx"));
    link(QStringLiteral("a dangling link to the -journal"), file + QStringLiteral("-journal"), QStringLiteral("journal.xlsx"));
    link(QStringLiteral("a link to the folder"), folder, QStringLiteral("folder"));
    // The folder link alone names no file, so the last entry is extended to reach the -journal
    // file through it, e.g. scratch/folder/test.sqlite-journal.
    out.last().second += u'/' + info.fileName() + QStringLiteral("-journal");
    // A hard link: another name of the same inode.
    for (const QString &where : {scratch, folder}) {
        const QString hard = QDir(where).filePath(QStringLiteral("hard.xlsx"));
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()) == 0) {
            out.append({QStringLiteral("a hard link"), hard});
            break;
        }
    }
    // When neither place allowed a hard link, the last entry is a different one, and the mismatch
    // is recorded as a test failure.
    EXPECT_EQ(out.last().first, QStringLiteral("a hard link"));
    return out;
}

// A null line makes ask read without sending anything. The first line the desk writes on its own
// is kept as what opened() and refusal() check.
OtherDesk::OtherDesk(const QString &file)
{
    m_process.start(QStringLiteral(VT_VANTREL_DESK), {file});
    if (!m_process.waitForStarted(30000)) {
        ADD_FAILURE() << "the other desk did not start";
        return;
    }
    m_said = ask({});
}

// If the process still runs, it is ended as the program ends, so a test that never called end()
// does not leave it behind.
OtherDesk::~OtherDesk()
{
    if (m_process.state() != QProcess::NotRunning)
        end();
}

// Every request reads exactly one answer line. The "error ..." strings, in the desk's own reply
// form, stand for a process that is not running or for 60 seconds of silence.
QString OtherDesk::ask(const QString &line)
{
    if (m_process.state() != QProcess::Running)
        return QStringLiteral("error not running");
    // Only a null line skips the write; an empty but non-null line is still sent as a bare
    // newline.
    if (!line.isNull()) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(10000);
    }
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(60000)) {
            ADD_FAILURE() << "the other desk did not answer " << line.toStdString() << ": "
                          << m_process.readAllStandardError().toStdString();
            return QStringLiteral("error no answer");
        }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

QString OtherDesk::exec(const QString &statement) { return ask(QStringLiteral("exec ") + statement); }

QString OtherDesk::value(const QString &statement) { return ask(QStringLiteral("value ") + statement); }

// Closing the write channel after the request also gives the desk end of input. If it has not
// exited within 60 seconds, it is killed and reaped.
void OtherDesk::end()
{
    if (m_process.state() == QProcess::Running) {
        m_process.write("end\n");
        m_process.closeWriteChannel();
    }
    if (!m_process.waitForFinished(60000)) {
        ADD_FAILURE() << "the other desk did not end";
        m_process.kill();
        m_process.waitForFinished();
    }
}

// Unlike end(), a timeout here adds no failure and the process is not killed.
void OtherDesk::crash()
{
    if (m_process.state() == QProcess::Running) {
        m_process.write("crash\n");
        m_process.closeWriteChannel();
    }
    m_process.waitForFinished(60000);
}

} // namespace sqlite_locks
