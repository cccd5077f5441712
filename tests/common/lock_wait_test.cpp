// Waits for another program's lock: each is bounded, then told in this
// program's words as what was waited for and to try again, with nothing
// written; never taken for a lost connection (nothing sent twice), and the
// bound is on the wait for a lock alone, never on how long a statement that
// holds its locks may run. And a login without a right is told so in our
// words, never the server's.
#include "common/db.h"
#include "common/row_delete.h"
#include "shell/connection.h"
#include "support/lock_holder.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <thread>

namespace {

class LockWaitTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("CREATE TABLE t_lock (k INTEGER PRIMARY KEY, v VARCHAR(20))"));
        sql(QStringLiteral("INSERT INTO t_lock (k, v) VALUES (1, 'a')"));
    }
    // The longest a statement may wait for a lock on this engine, and a
    // margin for a loaded machine.
    qint64 boundMs() const { return (isPostgres() ? 5 : 10) * 1000; }
    qint64 marginMs() const { return 4000; }
    int count() { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_lock")).toInt(); }
    QString valueOf(int k) { return db::scalar(QStringLiteral("SELECT v FROM t_lock WHERE k = ?"), {k}).toString(); }

    // Runs `f`, which must fail waiting for the holder's lock: its message,
    // and how long it took.
    struct Refusal
    {
        QString text;
        QString code;
        qint64 ms = 0;
    };
    Refusal refused(const std::function<void()> &f)
    {
        Refusal r;
        QElapsedTimer timer;
        timer.start();
        try {
            f();
            ADD_FAILURE() << "went through instead of being refused";
        } catch (const db::Error &e) {
            r.text = e.text();
            r.code = e.nativeCode();
        }
        r.ms = timer.elapsed();
        return r;
    }
    // The message of a wait that ran out: on PostgreSQL what was waited
    // for (`what`, or another's change of the same data) and for how long,
    // on SQLite the database file held by another program (SQLite may say
    // so at once, where waiting could not end); nothing saved.
    void expectToldAsAWait(const Refusal &r, const QString &what)
    {
        EXPECT_LT(r.ms, boundMs() + marginMs()) << "waited " << r.ms << " ms";
        const QString seconds = isPostgres() ? QStringLiteral("等了 5 秒仍没有完成") : QStringLiteral("还没有完成");
        EXPECT_TRUE(r.text.contains(isPostgres() ? what : QStringLiteral("数据库文件正被另一个程序写入")) &&
                    r.text.contains(seconds) && r.text.endsWith(QStringLiteral("这次没有保存任何修改，请稍后再试。")))
            << r.text.toStdString();
        for (const char *english : {"lock", "timeout", "canceling", "database is locked"})
            EXPECT_FALSE(r.text.contains(QLatin1String(english), Qt::CaseInsensitive)) << r.text.toStdString();
    }
};

// Another program holds a row (a change left open in a database tool): a
// write of that row, alone or inside a change, gives up within the bound,
// says so, and leaves nothing of the change; it is sent once and the
// connection is not opened anew (a lock is no lost connection). Once the
// other program lets go, the same write goes through.
TEST_P(LockWaitTest, AWaitForAnotherProgramsLockEndsWithinTheBoundAndWritesNothing)
{
    const QString other = QStringLiteral("所需的数据正被另一台工作站或另一个程序使用，等了 5 秒");
    LockHolder holder({{QStringLiteral("UPDATE t_lock SET v = 'other' WHERE k = 1"), {}}});
    ASSERT_TRUE(holder.holding());
    const qint64 statements = db::statementCount();
    const quint64 openings = db::connectionOpenings();
    const Refusal alone = refused([] { db::exec(QStringLiteral("UPDATE t_lock SET v = 'mine' WHERE k = 1")); });
    expectToldAsAWait(alone, other);
    EXPECT_EQ(db::statementCount() - statements, 1) << "sent again";
    EXPECT_EQ(db::connectionOpenings(), openings) << "taken for a lost connection";
    EXPECT_TRUE(holder.holding()) << "the other program was waited for until it gave up";

    const Refusal inChange = refused([] {
        db::Transaction t;
        db::exec(QStringLiteral("INSERT INTO t_lock (k, v) VALUES (2, 'mine')"));
        db::exec(QStringLiteral("UPDATE t_lock SET v = 'mine' WHERE k = 1"));
        t.commit();
    });
    expectToldAsAWait(inChange, other);
    EXPECT_FALSE(db::inTransaction());
    EXPECT_EQ(db::connectionOpenings(), openings);
    EXPECT_TRUE(holder.holding());
    holder.release();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(valueOf(1), "a");
    EXPECT_EQ(db::exec(QStringLiteral("UPDATE t_lock SET v = 'mine' WHERE k = 1")), 1);
    EXPECT_EQ(valueOf(1), "mine");
}

// A delete that locks its row first (master data) while another program
// holds the row: told as the row being in use, and the row stays.
TEST_P(LockWaitTest, ADeleteOfARowAnotherProgramHoldsIsToldAndTheRowStays)
{
    LockHolder holder({{QStringLiteral("UPDATE t_lock SET v = 'other' WHERE k = 1"), {}}});
    const Refusal r = refused([] { db::deleteRow(QStringLiteral("t_lock"), QStringLiteral("k"), 1); });
    expectToldAsAWait(r, QStringLiteral("要删除的记录正被另一台工作站或另一个程序使用或修改"));
    EXPECT_TRUE(holder.holding());
    holder.release();
    EXPECT_EQ(count(), 1);
}

// The bound is on waiting for a lock, never on work: a statement of a
// worker (a report, a generation) that runs longer than the bound, holding
// what it holds, runs to its end.
TEST_P(LockWaitTest, AWorkersStatementLongerThanTheBoundRunsToItsEnd)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server's statement";
    QString error;
    bool ran = false;
    std::thread worker([&] {
        try {
            db::WorkerConnection c;
            db::Transaction t;
            db::exec(QStringLiteral("UPDATE t_lock SET v = 'worker' WHERE k = 1"));
            db::scalar(QStringLiteral("SELECT pg_sleep(6.5)"));
            t.commit();
            ran = true;
        } catch (const db::Error &e) {
            error = e.databaseText();
        }
    });
    worker.join();
    EXPECT_TRUE(ran) << error.toStdString();
    EXPECT_EQ(valueOf(1), "worker");
}

// A login the administrator gave no right to a table, or to the database:
// told in our words, naming the table or the database and who can give
// the right, never "permission denied …"; nothing written.
TEST_P(LockWaitTest, ALoginWithoutARightIsToldInOurWords)
{
    if (!isPostgres())
        GTEST_SKIP() << "rights of a server's login";
    const QString role = QStringLiteral("vt_noright_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("pw-%1").arg(QCoreApplication::applicationPid());
    sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
    sql(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(m_db.name()));
    const auto expectOurs = [](const QString &text, const QString &says) {
        EXPECT_TRUE(text.contains(says)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive)) << text.toStdString();
    };
    for (const bool inChange : {false, true}) {
        sql(QStringLiteral("SET ROLE %1").arg(role));
        QString text;
        try {
            if (inChange) {
                db::Transaction t;
                db::exec(QStringLiteral("INSERT INTO t_lock (k, v) VALUES (3, 'x')"));
                t.commit();
            } else {
                db::select(QStringLiteral("SELECT v FROM t_lock WHERE k = ?"), {1});
            }
            ADD_FAILURE() << "read or written without the right";
        } catch (const db::Error &e) {
            text = e.text();
        }
        sql(QStringLiteral("RESET ROLE"));
        expectOurs(text, QStringLiteral("这个登录用户没有使用表“t_lock”的权限"));
        EXPECT_TRUE(text.contains(QStringLiteral("请让数据库管理员给这个登录用户授权"))) << text.toStdString();
    }
    EXPECT_EQ(count(), 1);

    // At log-in: no right to connect to the database.
    QString server = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    if (!qEnvironmentVariableIsEmpty("PGPORT"))
        server += u':' + qEnvironmentVariable("PGPORT");
    QString error;
    EXPECT_FALSE(connection::open(QStringLiteral("QPSQL"), role, password, m_db.name(), server, &error));
    expectOurs(error, QStringLiteral("这个登录用户没有连接数据库“%1”的权限").arg(m_db.name()));
    // Back on the fixture's own database to clean up.
    ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                 m_db.name(), server, &error))
        << error.toStdString();
    sql(QStringLiteral("DROP ROLE %1").arg(role));
}

VT_DB_TESTS(LockWaitTest);

} // namespace
