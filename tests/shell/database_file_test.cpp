// The SQLite database file is SQLite's alone: what the program does and
// tells a user to do with it (log in again after a backup was put in its
// place, after it was moved, after its -wal file was deleted) ends with the
// database the user chose, whole, and never with another file's -wal file
// read as its own. Each case with the database in WAL mode, as the
// program's databases are, and with a second program on the same file:
// Vantrel at another desk of the computer (tests/fakes/vantrel_desk), or
// SQLite itself (tests/fakes/other_sqlite_program).
#include "common/database_file.h"
#include "common/db.h"
#include "common/message_box.h"
#include "platform/settings_store.h"
#include "shell/connection.h"
#include "support/sqlite_locks.h"
#include "support/test_db.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

using sqlite_locks::OtherDesk;
using sqlite_locks::otherProgram;

class DatabaseFileTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (isPostgres())
            GTEST_SKIP() << "SQLite's database file";
        m_file = QFileInfo(m_db.name()).absoluteFilePath();
        // As the program's databases are (the program sets it at every
        // connection; set here too, so that one which did not still meets
        // the -wal file).
        ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
        sql(QStringLiteral("CREATE TABLE t_kept (k INTEGER PRIMARY KEY, v TEXT)"));
    }
    void TearDown() override
    {
        db::setFileSystemTypeForTesting(0);
        DbTest::TearDown();
    }

    // A backup as a copy of the file is: in WAL mode, without a -wal file.
    void backUp(const QString &to)
    {
        sql(QStringLiteral("VACUUM INTO ?"), {to});
        ASSERT_EQ(otherProgram(to, QStringLiteral("PRAGMA journal_mode=WAL")), QStringLiteral("wal"));
        ASSERT_FALSE(QFileInfo::exists(to + QStringLiteral("-wal")));
    }
    // Rows `from`.. each committed on its own: they stay in the -wal file
    // (far fewer pages than SQLite checkpoints at).
    void addRows(int from, int count)
    {
        for (int k = from; k < from + count; ++k)
            sql(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (?, ?)"), {k, QStringLiteral("row %1").arg(k)});
    }
    // What SQLite itself finds in `file`, from another program.
    static int rowsIn(const QString &file)
    {
        return otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt();
    }
    static QString checkOf(const QString &file) { return otherProgram(file, QStringLiteral("PRAGMA integrity_check")); }
    static qint64 walSize(const QString &file) { return QFileInfo(file + QStringLiteral("-wal")).size(); }
    // Logs in to `file` as the log-in window does; what was shown in `said`.
    static bool logIn(const QString &file, QStringList *said)
    {
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), file);
        msg::Recorder shown;
        const bool in = ConnectFromRegistry();
        *said = shown.texts();
        return in;
    }
    static QString refusedChange()
    {
        try {
            db::exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (-1, 'refused')"));
        } catch (const db::Error &e) {
            return e.text();
        }
        return {};
    }
    static bool rename(const QString &from, const QString &to)
    {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }
    // The fixture's file back under its name, for the checks after the test.
    void putBack(const QString &from)
    {
        connection::closeProgramConnection();
        ASSERT_TRUE(rename(from, m_file));
    }

    QString m_file;
};

// A backup moved over the database's name while the program has the file
// open (what a user does with a file manager), then a log-in again, as the
// program says: the database read is the backup, whole, never the backup
// read through the -wal file of the file it replaced (there: deletions made
// after the backup, pages of another file).
TEST_P(DatabaseFileTest, ABackupPutInPlaceIsReadWholeAfterTheLogInTheProgramAsksFor)
{
    addRows(1, 200);
    const QString backup = m_file + QStringLiteral(".backup");
    backUp(backup);
    // After the backup: deletions and new rows, in the -wal file.
    sql(QStringLiteral("DELETE FROM t_kept WHERE k % 3 = 0"));
    addRows(1000, 30);
    ASSERT_GT(walSize(m_file), 0);
    ASSERT_TRUE(rename(backup, m_file));

    const QString refused = refusedChange();
    EXPECT_TRUE(refused.contains(QStringLiteral("被另一个文件替换了")) && refused.contains(QStringLiteral("重新登录")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("vantrel-dbsetup --restore"))) << refused.toStdString();

    QStringList said;
    ASSERT_TRUE(logIn(m_file, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 200);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept WHERE k >= 1000")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Another program sees the same, and the program writes into it.
    EXPECT_EQ(db::exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (5000, 'after')")), 1);
    EXPECT_EQ(rowsIn(m_file), 201);
    EXPECT_EQ(checkOf(m_file), QStringLiteral("ok"));
}

// The same while Vantrel at another desk still has the replaced file open
// and wrote into it: the log-in here is refused, saying why, as long as
// that desk writes into the -wal file beside the name; once it has ended
// (or logged in again) the log-in reads the backup, whole.
TEST_P(DatabaseFileTest, ALogInWaitsUntilNoDeskUsesTheReplacedFile)
{
    addRows(1, 100);
    const QString backup = m_file + QStringLiteral(".backup");
    backUp(backup);
    OtherDesk desk(m_file);
    ASSERT_TRUE(desk.opened()) << desk.refusal().toStdString();
    EXPECT_EQ(desk.exec(QStringLiteral("DELETE FROM t_kept WHERE k <= 50")), QStringLiteral("ok"));
    ASSERT_TRUE(rename(backup, m_file));

    QStringList said;
    EXPECT_FALSE(logIn(m_file, &said));
    EXPECT_TRUE(said.value(0).contains(QStringLiteral("还在使用原来的文件"))) << said.join(u'\n').toStdString();
    // The desk is refused its changes too, and ends.
    EXPECT_TRUE(desk.exec(QStringLiteral("DELETE FROM t_kept")).contains(QStringLiteral("被另一个文件替换了")));
    desk.end();

    ASSERT_TRUE(logIn(m_file, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 100);
    EXPECT_EQ(db::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(rowsIn(m_file), 100);
}

// The file moved (or renamed) while the program has it open: a change is
// refused and the message says to put it back; a log-in by its new name
// reads everything committed before the move (which SQLite left in the
// -wal file under the old name), once no other desk uses it by the old one.
TEST_P(DatabaseFileTest, AFileMovedWhileInUseKeepsEveryCommitUnderItsNewName)
{
    addRows(1, 150);
    OtherDesk desk(m_file);
    ASSERT_TRUE(desk.opened()) << desk.refusal().toStdString();
    EXPECT_EQ(desk.exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (500, 'desk')")), QStringLiteral("ok"));
    ASSERT_GT(walSize(m_file), 0);
    const QString moved = m_file + QStringLiteral(".moved");
    ASSERT_TRUE(rename(m_file, moved));

    const QString refused = refusedChange();
    EXPECT_TRUE(refused.contains(QStringLiteral("被移动、改名或删除")) && refused.contains(QStringLiteral("放回原处")))
        << refused.toStdString();
    EXPECT_TRUE(desk.exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (501, 'desk')")).startsWith(QStringLiteral("error")));

    // The other desk still writes into the -wal file under the old name.
    QStringList said;
    EXPECT_FALSE(logIn(moved, &said));
    EXPECT_TRUE(said.value(0).contains(QStringLiteral("另一个名字"))) << said.join(u'\n').toStdString();
    // It ends, as a program does.
    desk.end();
    ASSERT_TRUE(logIn(moved, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 151);
    EXPECT_EQ(db::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Nothing is left under the old name that a file given it could read.
    EXPECT_EQ(walSize(m_file), 0);
    putBack(moved);
}

// Vantrel at another desk that just ends after its file was moved: what it
// committed is in the moved file, not left in a -wal file under the old
// name.
TEST_P(DatabaseFileTest, ADeskEndingAfterItsFileWasMovedLeavesEveryCommitInTheFile)
{
    connection::closeProgramConnection();
    {
        OtherDesk desk(m_file);
        ASSERT_TRUE(desk.opened()) << desk.refusal().toStdString();
        for (int k = 1; k <= 40; ++k)
            ASSERT_EQ(desk.exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (%1, 'desk')").arg(k)), QStringLiteral("ok"));
        ASSERT_GT(walSize(m_file), 0);
        ASSERT_TRUE(rename(m_file, m_file + QStringLiteral(".moved")));
        desk.end();
    }
    EXPECT_EQ(rowsIn(m_file + QStringLiteral(".moved")), 40);
    EXPECT_EQ(checkOf(m_file + QStringLiteral(".moved")), QStringLiteral("ok"));
    EXPECT_EQ(walSize(m_file), 0);
    ASSERT_TRUE(rename(m_file + QStringLiteral(".moved"), m_file));
}

// The -wal file deleted while the program runs (by hand, or a cleaning
// tool): what the program commits from then on would be read by no other
// program and lost with the program, so a change is refused, and another
// desk does not log in meanwhile. Once the program logs in again (as the
// last one on the file) nothing committed before is lost.
TEST_P(DatabaseFileTest, ADeletedWalFileTakesNoChangeAndKeepsOtherDesksOut)
{
    addRows(1, 60);
    ASSERT_TRUE(QFile::remove(m_file + QStringLiteral("-wal")));

    const QString refused = refusedChange();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("这次的修改没有保存")) && refused.contains(QStringLiteral("-wal")))
        << refused.toStdString();
    EXPECT_THROW(
        {
            db::Transaction t;
            db::exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (-2, 'refused')"));
            t.commit();
        },
        db::Error);
    OtherDesk desk(m_file);
    EXPECT_FALSE(desk.opened());
    EXPECT_TRUE(desk.refusal().contains(QStringLiteral("-wal 文件被删除了"))) << desk.refusal().toStdString();
    desk.end();

    QStringList said;
    ASSERT_TRUE(logIn(m_file, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 60);
    EXPECT_EQ(db::exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (100, 'after')")), 1);
    EXPECT_EQ(rowsIn(m_file), 61);
}

// The database named through a symbolic link (a setting that names a link
// to the file on another disk): SQLite follows the link, and its -wal and
// -shm files lie beside the file itself, not beside the link. Another desk
// logs in by the same name while the program has it open, and the -wal
// file deleted is noticed as it is without the link.
TEST_P(DatabaseFileTest, ADatabaseNamedThroughASymbolicLinkIsKnownByTheFilesSQLiteUses)
{
    addRows(1, 20);
    const QString link = m_dir.filePath(QStringLiteral("linked.sqlite"));
    ASSERT_TRUE(QFile::link(m_file, link));
    QStringList said;
    ASSERT_TRUE(logIn(link, &said)) << said.join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(m_file + QStringLiteral("-wal")));
    {
        OtherDesk desk(link);
        EXPECT_TRUE(desk.opened()) << desk.refusal().toStdString();
        if (desk.opened())
            EXPECT_EQ(desk.exec(QStringLiteral("INSERT INTO t_kept (k, v) VALUES (100, 'desk')")), QStringLiteral("ok"));
        desk.end();
    }
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 21);

    ASSERT_TRUE(QFile::remove(m_file + QStringLiteral("-wal")));
    const QString refused = refusedChange();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("这次的修改没有保存")) && refused.contains(QStringLiteral("-wal")))
        << refused.toStdString();
    // The last program on the file: nothing committed is lost.
    ASSERT_TRUE(logIn(m_file, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_kept")).toInt(), 21);
    EXPECT_EQ(rowsIn(m_file), 21);
}

// A backup made with VACUUM INTO comes in the older rollback journal: the
// log-in puts it into WAL, as every connection of the program does (in the
// older journal a reading desk holds back another desk's commit).
TEST_P(DatabaseFileTest, ADatabaseInTheOlderJournalIsPutIntoWalAtLogIn)
{
    const QString backup = m_file + QStringLiteral(".backup");
    sql(QStringLiteral("VACUUM INTO ?"), {backup});
    ASSERT_EQ(otherProgram(backup, QStringLiteral("PRAGMA journal_mode=DELETE")), QStringLiteral("delete"));
    QStringList said;
    ASSERT_TRUE(logIn(backup, &said)) << said.join(u'\n').toStdString();
    EXPECT_EQ(otherProgram(backup, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    connection::closeProgramConnection();
    ASSERT_TRUE(logIn(m_file, &said)) << said.join(u'\n').toStdString();
}

// A database file on another computer's disk (NFS, SMB, ...): SQLite's WAL
// serves the programs of one computer only. The log-in says so and what to
// use instead, and goes on.
TEST_P(DatabaseFileTest, ADatabaseOnANetworkFileSystemIsToldAtLogIn)
{
    QStringList said;
    ASSERT_TRUE(logIn(m_file, &said));
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    db::setFileSystemTypeForTesting(0x6969);   // NFS
    ASSERT_TRUE(logIn(m_file, &said));
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("网络文件系统（NFS）"))) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("同一台电脑")) && said.first().contains(QStringLiteral("PostgreSQL")))
        << said.first().toStdString();
}

VT_DB_TESTS(DatabaseFileTest);

TEST(NetworkFileSystems, AreToldFromLocalOnes)
{
    struct Case { unsigned long type; const char *mount; const char *kind; };
    const Case cases[] = {
        {0x6969UL, "nfs4", "NFS"},
        {0xFF534D42UL, "cifs", "SMB/CIFS"},
        {0xFE534D42UL, "smb3", "SMB/CIFS"},
        {0x01021997UL, "9p", "9P"},
        {0x65735546UL, "fuse.sshfs", "sshfs"},
        {0x65735546UL, "fuse.ntfs-3g", ""},
        {0xEF53UL, "ext4", ""},
        {0x9123683EUL, "btrfs", ""},
        {0x01021994UL, "tmpfs", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::networkFileSystemName(c.type, QString::fromLatin1(c.mount)), QString::fromUtf8(c.kind)) << c.mount;
}

} // namespace
