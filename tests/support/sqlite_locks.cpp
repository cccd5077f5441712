#include "support/sqlite_locks.h"

#include "common/db.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace sqlite_locks {

QString databaseFile()
{
    return QFileInfo(db::connection().databaseName()).absoluteFilePath();
}

QString otherProgram(const QString &file, const QString &statement)
{
    QProcess other;
    other.start(QStringLiteral(VT_OTHER_SQLITE_PROGRAM), {file, statement});
    if (!other.waitForFinished(30000)) {
        ADD_FAILURE() << "the other program did not finish";
        other.kill();
        other.waitForFinished();
        return {};
    }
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
    ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
    db::exec(QStringLiteral("CREATE TABLE lock_probe (n INTEGER)"));
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (1)"));
    // With the locks in place another program comes and goes harmlessly.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("1"));
    ASSERT_TRUE(QFile::exists(wal));

    browse();

    // Another program comes and goes: it must still find the program there.
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(wal)) << "the -wal file was deleted under the program's connection";
    // A write made afterwards is seen by everyone else.
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (2)"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM lock_probe")), QStringLiteral("2"))
        << "the program's write is not seen by another program";
    EXPECT_TRUE(QFile::exists(wal));
}

} // namespace sqlite_locks
