// Report work off the window's thread: quitting while reports run, windows
// closed during a run, and the worker's connection kept between runs.
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "reports/frm车位应收帐款收款情况.h"
#include "reports/register_windows.h"
#include "reports/report_worker.h"
#include "report_fixture.h"
#include "shell/window_registry.h"
#include "support/server_session.h"
#include "support/sqlite_locks.h"
#include "support/ui.h"
#include "common/grid.h"
#include "shell/connection.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <cstdio>

namespace {

QStringList workerConnections()
{
    QStringList out;
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QStringLiteral("vantrel-worker")))
            out << name;
    return out;
}

class ReportWorkTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        report_fixture::create();
        // Enough payers that a run is still under way when the user acts.
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 地址, 车主姓名) "
                           "SELECT 1000 + i, 'A1', 'G1', '楼', '户' FROM n"));
        for (int m = 1; m <= 12; ++m)
            sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) "
                               "SELECT 登记ID, 'P1', ?, 100, ?, '现金' FROM 车位申请登记表 WHERE 登记ID >= 1000"),
                {QStringLiteral("2024%1").arg(m, 2, 10, QLatin1Char('0')), db::dateValue(QDate(2024, m, 3))});
        login_state::set({"9001", "赵主任", "D09", "财务部", "P901", "系统管理员", "09", "职能部门", "C9", "管理员"});
        gHasSpecialAudit = true;
        clock_::setFixed(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
        windows::clearRegistry();
        RegisterReportWindows();
    }
    void TearDown() override
    {
        reports::StopReportWork();
        resetProcessState();
        DbTest::TearDown();
    }

    frm车位应收帐款收款情况 *startReceivables()
    {
        auto *w = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
        EXPECT_NE(w, nullptr);
        auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo1"));
        const int i = offices->findText(QStringLiteral("A1 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        ui::click(w, QStringLiteral("Check2"));
        ui::click(w, QStringLiteral("Check3"));
        ui::control<QComboBox>(w, QStringLiteral("Combo3"))->setCurrentIndex(2);
        ui::click(w, QStringLiteral("Command1"));
        return w;
    }
    static QString gridText(QWidget *w)
    {
        QStringList out;
        auto *grid = ui::control<FlexGrid>(w, QStringLiteral("Grid1"));
        for (int r = 0; r < grid->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->cols(); ++c)
                cells << grid->textMatrix(r, c);
            out << cells.join(u'|');
        }
        return out.join(u'\n');
    }
    msg::Recorder messages;
};

TEST_P(ReportWorkTest, QuittingWhileReportsRunEndsTheProgramCleanly)
{
    // Each time: three runs under way (one in a window closed meanwhile),
    // then the program ends at once.
    for (int i = 0; i < 8; ++i) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(VT_REPORT_QUIT_PROBE), {m_dir.filePath(QStringLiteral("config"))});
        ASSERT_TRUE(probe.waitForFinished(60000)) << "run " << i;
        const QString output = QString::fromLocal8Bit(probe.readAll());
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << "run " << i << " crashed: " << output.toStdString();
        ASSERT_EQ(probe.exitCode(), 0) << "run " << i << ": " << output.toStdString();
    }
}

// A statement that takes long (half a minute or more).
QString slowStatement(bool postgres)
{
    return postgres ? QStringLiteral("SELECT pg_sleep(40)")
                    : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                     "WHERE i < 400000000) SELECT COUNT(*) FROM n");
}

// Posts a run of `sql`'s first value; `done` is set when it is handed over.
void postScalar(QObject *context, const QString &sql, std::atomic<bool> *started, QVariant *value, bool *done)
{
    reports::RunInWorker<QVariant>(
        context,
        [sql, started](const std::atomic<bool> &) {
            if (started)
                *started = true;
            return db::scalar(sql);
        },
        [value, done](const QVariant &v, const reports::WorkerFailure &failure) {
            *value = failure.failed ? QVariant(failure.text) : v;
            *done = true;
        });
}

// Quitting while a statement runs ends the statement on the server instead
// of waiting for it; the stopped run hands nothing over, and the next run
// reads on a connection of its own.
TEST_P(ReportWorkTest, QuittingEndsTheStatementUnderWay)
{
    QObject context;
    std::atomic<bool> started{false};
    QVariant value;
    bool done = false;
    postScalar(&context, slowStatement(isPostgres()), &started, &value, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 20000));
    QTest::qWait(300);   // the statement under way
    QElapsedTimer waited;
    waited.start();
    reports::StopReportWork();
    EXPECT_LT(waited.elapsed(), 15000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << value.toString().toStdString();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();

    postScalar(&context, QStringLiteral("SELECT 7"), nullptr, &value, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(value.toString(), QStringLiteral("7"));
}

// A window closed while its statement runs: the statement is ended, and the
// stop never reaches the next window's run, which gets its figures at once.
TEST_P(ReportWorkTest, ClosingAWindowEndsItsStatementAndNotTheNextRuns)
{
    auto *closed = new QObject;
    std::atomic<bool> started{false};
    QVariant slowValue;
    bool slowDone = false;
    postScalar(closed, slowStatement(isPostgres()), &started, &slowValue, &slowDone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 20000));
    QTest::qWait(300);
    delete closed;

    QObject next;
    QVariant value;
    bool done = false;
    postScalar(&next, QStringLiteral("SELECT 7"), nullptr, &value, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(value.toString(), QStringLiteral("7"));
    EXPECT_FALSE(slowDone);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
    // And again: a run after that one on the same connection.
    done = false;
    postScalar(&next, QStringLiteral("SELECT 8"), nullptr, &value, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(value.toString(), QStringLiteral("8"));
}

// A window closed just as its statement goes to the server: the stop gets
// there first and is lost (a server ends only a statement it is running).
// It is sent again while the run is under way, so the statement is still
// ended and the next window's run is not held up by it. The statement is
// sent here by hand, past the checks a stopped connection makes, to land
// it after the stop every time.
TEST_P(ReportWorkTest, AStatementThatReachesTheServerAfterItsWindowClosedIsStillEnded)
{
    auto *closed = new QObject;
    std::atomic<bool> started{false};
    std::atomic<bool> stopSent{false};
    std::atomic<bool> slowEnded{false};
    const QString slow = slowStatement(isPostgres());
    reports::RunInWorker<bool>(
        closed,
        [&](const std::atomic<bool> &) {
            started = true;
            QElapsedTimer t;
            t.start();
            while (!stopSent && t.elapsed() < 20000)
                QThread::msleep(5);
            QSqlQuery q(db::connection());
            const bool ran = q.exec(slow);
            slowEnded = true;
            return ran;
        },
        [](const bool &, const reports::WorkerFailure &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 20000));
    delete closed;   // nothing runs on the server yet: this stop is lost
    stopSent = true;

    QObject next;
    QVariant value;
    bool done = false;
    postScalar(&next, QStringLiteral("SELECT 7"), nullptr, &value, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000)) << "the closed window's statement still runs";
    EXPECT_EQ(value.toString(), QStringLiteral("7"));
    EXPECT_TRUE(slowEnded);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
}

TEST_P(ReportWorkTest, ClosingAWindowDuringItsRunLeavesNoWorkBehind)
{
    // Open, start, close: five times over. Work of a closed window is
    // dropped or stopped, never left running beside the next.
    for (int i = 0; i < 5; ++i) {
        frm车位应收帐款收款情况 *w = startReceivables();
        EXPECT_TRUE(w->isBuilding());
        EXPECT_LE(workerConnections().size(), 1) << workerConnections().join(u' ').toStdString();
        delete w;
        QCoreApplication::processEvents();
    }
    EXPECT_LE(workerConnections().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return reports::PendingReportWork() == 0; }, 20000));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();

    // A window opened afterwards gets its figures.
    frm车位应收帐款收款情况 *w = startReceivables();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel7")), QStringLiteral("统计完成!"));
}

TEST_P(ReportWorkTest, TheWorkersConnectionServesTheNextRun)
{
    frm车位应收帐款收款情况 *w = startReceivables();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    const QStringList first = workerConnections();
    ASSERT_EQ(first.size(), 1);
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_EQ(workerConnections(), first);
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel7")), QStringLiteral("统计完成!"));

    // Stopped (as at quitting): the connection goes with the worker.
    reports::StopReportWork();
    EXPECT_TRUE(workerConnections().isEmpty());
}

// A server restarted between two runs (every session of the database
// ended, on PostgreSQL): the next run opens a session anew and gives the
// same figures, with no error.
TEST_P(ReportWorkTest, ARunAfterTheServerEndedEverySessionGivesItsFigures)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server session";
    frm车位应收帐款收款情况 *w = startReceivables();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    const QString first = gridText(w);
    server_session::endEverySession();
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel7")), QStringLiteral("统计完成!"));
    EXPECT_TRUE(gridText(w) == first);
}

// A backup moved over the database file's name while the program runs, and
// the program connects again (a new log-in): the next run reads the file the program now
// reads, not the one its worker opened before.
TEST_P(ReportWorkTest, AfterTheDatabaseFileIsReplacedAndOpenedAgainTheReportsReadTheNewFile)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    frm车位应收帐款收款情况 *w = startReceivables();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    const QString before = gridText(w);
    const QString file = db::connection().databaseName();
    const QString restored = file + QStringLiteral(".restored");
    db::exec(QStringLiteral("VACUUM INTO ?"), {restored});
    {
        QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restored"));
        o.setDatabaseName(restored);
        ASSERT_TRUE(o.open());
        ASSERT_TRUE(QSqlQuery(o).exec(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID >= 1000 AND DJ_ID < 2000")));
        o.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restored"));
    ASSERT_EQ(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(file).constData()), 0);
    // Logged in again (a window's own reopening is refused for a replaced file).
    QString error;
    ASSERT_TRUE(connection::open(QStringLiteral("QSQLITE"), {}, {}, file, {}, &error)) << error.toStdString();

    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join(u'\n').toStdString();
    const QString after = gridText(w);
    EXPECT_TRUE(after != before) << "the run read the file that was replaced";
    // What a worker opened afresh reads.
    reports::StopReportWork();
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_TRUE(gridText(w) == after);
}

// Logging in again (注销, then 登录) while the reports' worker keeps its
// connection from a run: the program keeps its locks on the database file,
// so another program opening and closing the file does not delete the -wal
// file the program writes into, and what it writes afterwards is seen.
TEST_P(ReportWorkTest, ALogInAgainAfterAReportKeepsTheProgramsLocksOnTheFile)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's file locks";
    sqlite_locks::expectLocksKeptAcross([&] {
        frm车位应收帐款收款情况 *w = startReceivables();
        ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
        ASSERT_FALSE(workerConnections().isEmpty());
        w->close();
        ASSERT_TRUE(ConnectFromRegistry()) << messages.texts().join(u'\n').toStdString();
    });
}

// The database file moved away while the program runs: a worker that
// would open it by its old name now is refused, saying what happened,
// instead of making an empty database there.
TEST_P(ReportWorkTest, AfterTheDatabaseFileIsMovedAwayAReportSaysSoAndMakesNoEmptyFile)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    const QString file = db::connection().databaseName();
    const QString kept = file + QStringLiteral(".kept-2026");
    ASSERT_TRUE(QFile::rename(file, kept));
    frm车位应收帐款收款情况 *w = startReceivables();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(file));
    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("被移动、改名或删除"))) << messages.last().toStdString();
    ASSERT_TRUE(QFile::rename(kept, file));
}

VT_DB_TESTS(ReportWorkTest);

} // namespace
