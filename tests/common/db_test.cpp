// The database helper's own promises: unique conflicts are recognised on both
// engines, an injected failure rolls the whole transaction back, and a worker
// thread works on a connection of its own.
#include "common/db.h"
#include "common/db_rows.h"
#include "support/server_session.h"
#include "support/sqlite_locks.h"
#include "support/test_db.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

class DbHelperTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        sql(QStringLiteral("CREATE TABLE t_probe (k INTEGER NOT NULL, v VARCHAR(20))"));
        sql(QStringLiteral("CREATE UNIQUE INDEX ux_t_probe ON t_probe (k)"));
    }
    int count() { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_probe")).toInt(); }
};

TEST_P(DbHelperTest, AUniqueIndexConflictIsRecognised)
{
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)"), {1, QStringLiteral("a")});
    try {
        sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)"), {1, QStringLiteral("b")});
        FAIL() << "the index let a duplicate through";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.nativeCode().toStdString() << " " << e.text().toStdString();
    }
    try {
        sql(QStringLiteral("INSERT INTO no_such_table (k) VALUES (1)"));
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_FALSE(e.isUniqueViolation());
    }
}

TEST_P(DbHelperTest, AnInjectedFailureRollsEveryStatementBack)
{
    for (int failing = 1; failing <= 3; ++failing) {
        db::failStatementAfter(failing);
        try {
            db::Transaction t;
            for (int k = 10; k < 13; ++k)
                db::exec(QStringLiteral("INSERT INTO t_probe (k) VALUES (?)"), {k});
            t.commit();
            FAIL() << "statement " << failing << " did not fail";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.text(), QStringLiteral("injected failure"));
        }
        EXPECT_EQ(count(), 0) << "failing at " << failing;
    }
    db::exec(QStringLiteral("INSERT INTO t_probe (k) VALUES (1)"));   // off again
    EXPECT_EQ(count(), 1);
}

TEST_P(DbHelperTest, AWorkerThreadUsesAConnectionOfItsOwn)
{
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'main')"));
    int seen = -1;
    QString error;
    std::thread worker([&] {
        try {
            db::WorkerConnection c;
            EXPECT_NE(db::connection().connectionName(), QStringLiteral("vantrel"));
            db::Transaction t;
            db::exec(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (2, 'worker')"));
            t.commit();
            seen = db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_probe")).toInt();
        } catch (const db::Error &e) {
            error = e.text();
        }
    });
    worker.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(db::connection().connectionName(), QStringLiteral("vantrel"));
    EXPECT_EQ(count(), 2);
}

// Two desks on one thread (a test of two workstations in one process):
// each scope runs on its own connection with the statements kept for it,
// and the thread's own connection and statements come back after it; a
// switch inside a transaction is refused.
TEST_P(DbHelperTest, ANamedConnectionIsCurrentForAScopeOnTheSameThread)
{
    const QString other = QStringLiteral("vantrel-desk-test");
    {
        QSqlDatabase c = QSqlDatabase::cloneDatabase(QStringLiteral("vantrel"), other);
        ASSERT_TRUE(c.open());
    }
    const QString find = QStringLiteral("SELECT v FROM t_probe WHERE k = ?");
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'main')"));
    const QVariant mainSession = isPostgres() ? db::scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(db::scalar(find, {1}).toString(), "main");
        {
            db::CurrentConnection desk(other);
            EXPECT_EQ(db::connection().connectionName(), other);
            if (isPostgres())
                EXPECT_NE(db::scalar(QStringLiteral("SELECT pg_backend_pid()")), mainSession);
            db::Transaction t;
            db::exec(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, 'desk')"), {10 + round});
            t.commit();
            EXPECT_EQ(db::scalar(find, {10 + round}).toString(), "desk");
        }
        EXPECT_EQ(db::connection().connectionName(), QStringLiteral("vantrel"));
        EXPECT_EQ(db::scalar(find, {10 + round}).toString(), "desk");
        if (isPostgres())
            EXPECT_EQ(db::scalar(QStringLiteral("SELECT pg_backend_pid()")), mainSession);
    }
    {
        db::Transaction t;
        EXPECT_THROW(db::CurrentConnection desk(other), db::Error);
        EXPECT_EQ(db::connection().connectionName(), QStringLiteral("vantrel"));
    }
    db::CurrentConnection::forget(other);
    QSqlDatabase::database(other, false).close();
    QSqlDatabase::removeDatabase(other);
    EXPECT_EQ(count(), 3);
}

// One thread running one worker connection after another (a pool's thread,
// the report worker opening anew): each run of a statement kept on a
// connection since removed runs on the new one; the statement the main
// connection keeps meanwhile still reads there.
TEST_P(DbHelperTest, AThreadReusedByWorkersRunsItsStatementsOnTheConnectionOfTheDay)
{
    const QString find = QStringLiteral("SELECT v FROM t_probe WHERE k = ?");
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'main')"));
    EXPECT_EQ(db::scalar(find, {1}).toString(), "main");
    QStringList seen;
    QString error;
    std::thread pool([&] {
        try {
            for (int worker = 1; worker <= 2; ++worker) {
                db::WorkerConnection c;
                db::exec(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)"), {worker + 1, QStringLiteral("w%1").arg(worker)});
                seen << db::scalar(find, {worker + 1}).toString() << db::scalar(find, {1}).toString();
            }
        } catch (const db::Error &e) {
            error = e.text();
        }
    });
    pool.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(seen, (QStringList{"w1", "main", "w2", "main"}));
    EXPECT_EQ(db::scalar(find, {1}).toString(), "main");
    EXPECT_EQ(db::scalar(find, {3}).toString(), "w2");
}

// A statement run again (kept prepared on PostgreSQL) counts and can be
// failed at every run, sees a column added meanwhile, and still runs once
// the connection was closed and opened again behind the helper's back.
TEST_P(DbHelperTest, AStatementRunAgainCountsFailsAndOutlivesAReopen)
{
    const QString insert = QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)");
    const QString find = QStringLiteral("SELECT * FROM t_probe WHERE k = ?");
    db::resetStatementCount();
    for (int k = 1; k <= 3; ++k)
        db::exec(insert, {k, QStringLiteral("v%1").arg(k)});
    EXPECT_EQ(db::statementCount(), 3);
    db::failStatementAfter(2);
    for (int k = 4; k <= 6; ++k) {
        try {
            db::exec(insert, {k, QStringLiteral("v%1").arg(k)});
            EXPECT_NE(k, 5);
        } catch (const db::Error &e) {
            EXPECT_EQ(k, 5);
            EXPECT_EQ(e.text(), QStringLiteral("injected failure"));
        }
    }
    EXPECT_EQ(db::statementCount(), 6);
    EXPECT_EQ(count(), 5);
    ASSERT_TRUE(db::first(find, {2}).has_value());
    EXPECT_EQ(db::first(find, {2})->count(), 2);
    sql(QStringLiteral("ALTER TABLE t_probe ADD COLUMN w INTEGER"));
    EXPECT_EQ(db::first(find, {2})->count(), 3);

    db::connection().close();
    ASSERT_TRUE(db::connection().open());
    // As every opening of the program's connection: its file (and, closed
    // as the last connection, its new -wal file) known anew.
    db::connectionOpened();
    {
        db::Transaction t;
        EXPECT_EQ(db::exec(insert, {7, QStringLiteral("v7")}), 1);
        EXPECT_EQ(db::first(find, {7})->text(QStringLiteral("v")), QStringLiteral("v7"));
        t.commit();
    }
    EXPECT_EQ(count(), 6);
    db::forgetPrepared();
    EXPECT_EQ(db::first(find, {3})->text(QStringLiteral("v")), QStringLiteral("v3"));
}

// A column added at another connection while statements are kept prepared
// here: a statement of listed columns goes on reading them, one of every
// column sees the new one at its next run, and one that failed on it inside
// a transaction is not kept failing once the transaction is over. (Qt's
// SQLite driver takes a statement's column count from the schema it last
// read: a star prepared on a schema changed since at another connection is
// not run here on SQLite, kept or not.)
TEST_P(DbHelperTest, AStatementRunAgainSeesAColumnAddedAtAnotherConnection)
{
    const QString find = QStringLiteral("SELECT * FROM t_probe WHERE k = ?");
    const QString listed = QStringLiteral("SELECT v, k FROM t_probe WHERE k = ?");
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'a')"));
    const auto alterElsewhere = [](const QString &column) {
        QString error;
        std::thread other([&] {
            try {
                db::WorkerConnection c;
                db::exec(QStringLiteral("ALTER TABLE t_probe ADD COLUMN %1 INTEGER").arg(column));
            } catch (const db::Error &e) {
                error = e.text();
            }
        });
        other.join();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    };
    const auto readListed = [&] {
        const auto row = db::first(listed, {1});
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->count(), 2);
        EXPECT_EQ(row->text(QStringLiteral("v")), QStringLiteral("a"));
        EXPECT_EQ(row->toInt(QStringLiteral("k")), 1);
    };
    readListed();
    readListed();
    if (isPostgres()) {
        ASSERT_EQ(db::first(find, {1})->count(), 2);
        ASSERT_EQ(db::first(find, {1})->count(), 2);
    }
    alterElsewhere(QStringLiteral("w"));
    try {
        readListed();
        if (isPostgres())
            EXPECT_EQ(db::first(find, {1})->count(), 3);
    } catch (const db::Error &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    if (!isPostgres())
        return;
    alterElsewhere(QStringLiteral("x"));
    try {
        db::Transaction t;
        EXPECT_EQ(db::first(find, {1})->count(), 4);
    } catch (const db::Error &e) {
        // Told once, inside the transaction it aborted: in Chinese, saying
        // that nothing was saved and to try again (never the server's
        // "cached plan must not change result type").
        EXPECT_TRUE(e.text().contains(QStringLiteral("请再试一次"))) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("cached plan"))) << e.text().toStdString();
    }
    try {
        EXPECT_EQ(db::first(find, {1})->count(), 4);
    } catch (const db::Error &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
}

// A statement of every column, run again once a column was added at another
// connection and this connection has read the schema since (any statement
// does): it reads the new column too. (Qt's SQLite driver sizes a row from
// the statement as it was prepared: one prepared on the old schema and
// kept would be read past its end.)
TEST_P(DbHelperTest, AStarStatementRunAgainAfterAColumnAddedElsewhereReadsEveryColumn)
{
    const QStringList stars = {QStringLiteral("SELECT * FROM t_probe WHERE k = ?"),
                               QStringLiteral("SELECT t.* FROM t_probe t WHERE k = ?"),
                               QStringLiteral("SELECT DISTINCT * FROM t_probe WHERE k = ? AND k * 2 > 0")};
    sql(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'a')"));
    for (const QString &find : stars) {
        ASSERT_EQ(db::first(find, {1})->count(), 2);
        ASSERT_EQ(db::first(find, {1})->count(), 2);
    }
    QString error;
    std::thread other([&] {
        try {
            db::WorkerConnection c;
            db::exec(QStringLiteral("ALTER TABLE t_probe ADD COLUMN w INTEGER"));
            db::exec(QStringLiteral("UPDATE t_probe SET w = 7"));
        } catch (const db::Error &e) {
            error = e.text();
        }
    });
    other.join();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(count(), 1);   // the schema as it stands now is read here
    for (const QString &find : stars)
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(find.toStdString());
            const auto row = db::first(find, {1});
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->count(), 3);
            EXPECT_EQ(row->text(QStringLiteral("v")), QStringLiteral("a"));
            EXPECT_EQ(row->toInt(QStringLiteral("w")), 7);
        }
}

// A statement kept for its next run is that run's own again whatever the
// last one did: run again while its rows are read (each run reads its own
// rows; on SQLite only, see forEachRow), after it failed inside a
// transaction that was rolled back, and after an injected failure; what a
// rolled-back run wrote is not read.
TEST_P(DbHelperTest, AKeptStatementReadsItsOwnRowsAfterNestingFailuresAndRollback)
{
    const QString insert = QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)");
    const QString from = QStringLiteral("SELECT k, v FROM t_probe WHERE k >= ? ORDER BY k");
    for (int k = 1; k <= 3; ++k)
        db::exec(insert, {k, QStringLiteral("v%1").arg(k)});
    if (!isPostgres()) {
        QStringList seen;
        db::forEachRow(from, {2}, [&](const QVariantList &outer) {
            QStringList inner;
            db::forEachRow(from, {outer.at(0).toInt()}, [&](const QVariantList &r) { inner << r.at(1).toString(); });
            seen << inner.join(u',');
        });
        EXPECT_EQ(seen, (QStringList{"v2,v3", "v3"}));
    }
    {
        db::Transaction t;
        db::exec(insert, {4, QStringLiteral("v4")});
        EXPECT_THROW(db::exec(insert, {1, QStringLiteral("again")}), db::Error);   // unique index
    }
    db::failStatementAfter(1);
    EXPECT_THROW(db::select(from, {1}), db::Error);
    QStringList after;
    for (const db::Row &r : db::select(from, {1}))
        after << r.text(QStringLiteral("v"));
    EXPECT_EQ(after, (QStringList{"v1", "v2", "v3"}));
    EXPECT_EQ(db::exec(insert, {4, QStringLiteral("v4")}), 1);
    EXPECT_EQ(count(), 4);
}

// Kept statements hold nothing of the SQLite file between their runs: after
// one read only in part, one whose rows were left by an error, and one that
// failed, another program on the file writes, and its checkpoint empties
// the -wal file (a statement left open would hold a snapshot, and the -wal
// file would grow for as long as the program runs).
TEST_P(DbHelperTest, KeptStatementsHoldNoSnapshotOfTheFileBetweenRuns)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's file";
    db::scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    const QString insert = QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)");
    const QString from = QStringLiteral("SELECT k, v FROM t_probe WHERE k >= ? ORDER BY k");
    for (int run = 0; run < 2; ++run) {
        for (int k = 1; k <= 3; ++k)
            db::exec(insert, {run * 10 + k, QStringLiteral("v")});
        EXPECT_TRUE(db::first(from, {1}).has_value());
        EXPECT_THROW(db::forEachRow(from, {1}, [](const QVariantList &) { throw db::Error(QStringLiteral("stop")); }),
                     db::Error);
        EXPECT_THROW(db::exec(insert, {run * 10 + 1, QStringLiteral("again")}), db::Error);
        const QString file = sqlite_locks::databaseFile();
        EXPECT_EQ(sqlite_locks::otherProgram(file, QStringLiteral("INSERT INTO t_probe (k, v) VALUES (%1, 'other')").arg(run * 10 + 9)),
                  QString());
        EXPECT_EQ(sqlite_locks::otherProgram(file, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")), QStringLiteral("0"));
        EXPECT_EQ(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
    }
    EXPECT_EQ(count(), 8);
}

// More statement texts than are kept (a list's "IN (?, ?, …)" makes a text
// per number of keys): a statement run often stays kept, a new one is kept
// once the room is full, and the one run longest ago gives way.
TEST_P(DbHelperTest, KeptStatementsMakeRoomForNewOnes)
{
    const QString often = QStringLiteral("SELECT v FROM t_probe WHERE k = ?");
    QString firstList;
    for (int n = 1; n <= 260; ++n) {
        QList<qint64> keys;
        for (int k = 1; k <= n; ++k)
            keys << k;
        QVariantList binds;
        const QString list = QStringLiteral("SELECT COUNT(*) FROM t_probe WHERE k IN (%1)").arg(db::keyMarks(keys, binds));
        if (n == 1)
            firstList = list;
        db::scalar(list, binds);
        if (n % 10 == 0)
            db::scalar(often, {1});
    }
    EXPECT_TRUE(db::isKept(often));
    const QString fresh = QStringLiteral("SELECT k FROM t_probe WHERE v = ?");
    db::scalar(fresh, {QStringLiteral("x")});
    EXPECT_TRUE(db::isKept(fresh));
    EXPECT_FALSE(db::isKept(firstList));
    if (isPostgres())
        EXPECT_LE(db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt(), 200);
}

// The SQLite file renamed, or replaced by another (a backup moved over its
// name), while the program has it open: a change is refused, saying what
// happened, rather than written where no other workstation will see it (or
// into the replaced file, lost with it); reads go on; with the file back
// under its name the change is made.
TEST_P(DbHelperTest, AChangeToAFileMovedOrReplacedMeanwhileIsRefused)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's file";
    const QString file = QFileInfo(db::connection().databaseName()).absoluteFilePath();
    const QString insert = QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)");
    db::exec(insert, {1, QStringLiteral("a")});
    const QString kept = file + QStringLiteral(".kept-2026");
    const QString other = file + QStringLiteral(".restored");
    db::exec(QStringLiteral("VACUUM INTO ?"), {other});
    const auto refused = [&](const QString &says) {
        try {
            db::Transaction t;
            db::exec(insert, {2, QStringLiteral("b")});
            t.commit();
            ADD_FAILURE() << "written into a file its name no longer names";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("这次的修改没有保存"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(says)) << e.text().toStdString();
        }
        EXPECT_THROW(db::exec(insert, {3, QStringLiteral("c")}), db::Error);
        EXPECT_EQ(count(), 1);   // reads go on
    };
    ASSERT_TRUE(QFile::rename(file, kept));
    refused(QStringLiteral("被移动、改名或删除"));
    ASSERT_TRUE(QFile::rename(kept, file));
    // Replaced: the old file is kept aside, the copy takes its name.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    refused(QStringLiteral("被另一个文件替换了"));
    ASSERT_EQ(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(db::exec(insert, {2, QStringLiteral("b")}), 1);
    EXPECT_EQ(count(), 2);
}

// The file moved after a change's first statement and before its commit:
// the commit is refused and nothing of the change stays, rather than
// committed into the -wal file left under the old name.
TEST_P(DbHelperTest, AFileMovedDuringAChangeTakesNotItsCommit)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's file";
    ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
    const QString file = QFileInfo(db::connection().databaseName()).absoluteFilePath();
    const QString kept = file + QStringLiteral(".kept-2026");
    try {
        db::Transaction t;
        db::exec(QStringLiteral("INSERT INTO t_probe (k, v) VALUES (1, 'a')"));
        ASSERT_TRUE(QFile::rename(file, kept));
        t.commit();
        ADD_FAILURE() << "committed into a file its name no longer names";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("这次的修改没有保存"))) << e.text().toStdString();
    }
    ASSERT_TRUE(QFile::rename(kept, file));
    EXPECT_EQ(count(), 0);
}

// A server session lost under the program (a server restart, a network
// drop): outside a transaction the session is opened anew before the next
// statement, whether it reads or writes, kept or not; inside one the change
// is refused whole and the next try works on a new session; a commit whose
// answer was lost is told as not known.
TEST_P(DbHelperTest, ALostServerSessionIsOpenedAgain)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server session";
    const QString insert = QStringLiteral("INSERT INTO t_probe (k, v) VALUES (?, ?)");
    const QString find = QStringLiteral("SELECT v FROM t_probe WHERE k = ?");
    db::exec(insert, {1, QStringLiteral("a")});
    EXPECT_EQ(db::scalar(find, {1}).toString(), "a");
    const auto text = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const db::Error &e) {
            return e.text();
        }
        return QString();
    };

    // Outside a transaction: read, write, a statement without values.
    for (int round = 0; round < 2; ++round) {
        const int before = server_session::programSession();
        server_session::endProgramSession();
        EXPECT_EQ(text([&] { EXPECT_EQ(db::scalar(find, {1}).toString(), "a"); }), QString());
        EXPECT_NE(server_session::programSession(), before);
        server_session::endProgramSession();
        EXPECT_EQ(text([&] { EXPECT_EQ(db::exec(insert, {10 + round, QStringLiteral("w")}), 1); }), QString());
        server_session::endProgramSession();
        EXPECT_EQ(text([&] { EXPECT_EQ(count(), 2 + round); }), QString());
    }

    // Inside a transaction: refused as a whole, in Chinese; the next try works.
    const QString lost = QStringLiteral("与数据库的连接中断了，请检查网络后再试。");
    EXPECT_EQ(text([&] {
                  db::Transaction t;
                  db::exec(insert, {20, QStringLiteral("t")});
                  server_session::endProgramSession();
                  db::exec(insert, {21, QStringLiteral("t")});
                  t.commit();
              }),
              lost);
    EXPECT_EQ(text([&] {
                  db::Transaction t;
                  db::exec(insert, {20, QStringLiteral("t")});
                  db::exec(insert, {21, QStringLiteral("t")});
                  t.commit();
              }),
              QString());
    EXPECT_EQ(count(), 5);

    // The session lost between the last statement and the commit: the
    // program cannot know whether the server committed.
    const QString commitText = text([&] {
        db::Transaction t;
        db::exec(insert, {30, QStringLiteral("c")});
        server_session::endProgramSession();
        t.commit();
    });
    EXPECT_TRUE(commitText.contains(QStringLiteral("不能确定"))) << commitText.toStdString();
    EXPECT_EQ(count(), 5);
    EXPECT_FALSE(db::inTransaction());
}

// A session lost while a result's rows are still coming is never a result
// of fewer rows, or none, as if that were all (a missing row can read as
// "nothing stands in the way"): a read outside a transaction is run again
// on a new session; inside one, or once rows were handed over, it is an
// error in Chinese.
TEST_P(DbHelperTest, ASessionLostWhileRowsComeIsNeverAShorterResult)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server session";
    // Rows come one every 5 ms; the last waits for a lock that another
    // session holds until it has ended the program's session, so the session
    // is lost while the statement runs however slow the machine is. Run
    // again on a new session, it finds the lock free and gives every row.
    const QString slow = QStringLiteral("SELECT g FROM generate_series(1, 400) g WHERE CAST(pg_sleep(0.005) AS TEXT) = '' "
                                        "AND CASE WHEN g = 400 THEN CAST(pg_advisory_xact_lock_shared(7301) AS TEXT) = '' "
                                        "ELSE TRUE END");
    const auto endSoon = [] {
        const int pid = server_session::programSession();
        std::promise<void> locked;
        std::future<void> lockedFuture = locked.get_future();
        std::thread ender([pid, &locked] {
            db::WorkerConnection other;
            db::scalar(QStringLiteral("SELECT pg_advisory_lock(7301)"));
            locked.set_value();
            // The program's statement waits at its last row.
            bool waiting = false;
            for (int i = 0; i < 6000 && !waiting; ++i) {
                waiting = db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = ? AND locktype = 'advisory' "
                                                    "AND NOT granted"),
                                     {pid}).toInt() > 0;
                if (!waiting)
                    QThread::msleep(10);
            }
            EXPECT_TRUE(waiting) << "the statement never reached its last row";
            db::scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        });   // the lock goes with the connection
        lockedFuture.wait();
        return ender;
    };
    const auto lost = [](const db::Error &e) { return e.text().contains(QStringLiteral("与数据库的连接")); };

    std::thread ender = endSoon();
    try {
        EXPECT_EQ(db::select(slow).size(), 400);
    } catch (const db::Error &e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    ender.join();

    ender = endSoon();
    try {
        db::Transaction t;
        const db::Rows rows = db::select(slow);
        ADD_FAILURE() << "read " << rows.size() << " rows of a session that ended";
    } catch (const db::Error &e) {
        EXPECT_TRUE(lost(e)) << e.text().toStdString();
    }
    ender.join();

    ender = endSoon();
    int handed = 0;
    try {
        db::forEachRow(slow, {}, [&](const QVariantList &) { ++handed; });
        ADD_FAILURE() << "handed over " << handed << " rows of a session that ended";
    } catch (const db::Error &e) {
        EXPECT_TRUE(lost(e)) << e.text().toStdString();
        EXPECT_LT(handed, 400);
    }
    ender.join();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM generate_series(1, 3)")).toInt(), 3);
}

VT_DB_TESTS(DbHelperTest);

} // namespace
