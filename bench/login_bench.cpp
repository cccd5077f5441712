// The log-in's connection to the database, as the log-in window makes it
// (ConnectDatabase: the connection opened, the program's tables checked,
// whether the database takes writes, and the upgrade or the look that finds
// none is needed), on a large database: the demo data grown by 2,700 payers
// with six years of months each (about 195,000 receivables), 20,000 holds
// over their months (half of them open) and 1,000 open bills kept as
// printed by an earlier version whose text names no bill of the stock (so
// they stay without a key). Each engine's database is made once, then:
//   first   the first log-in after the version the program keeps was taken
//           away (a database of an earlier version, upgraded), once
//   log-in  a log-in, again and again, to the database as it then is
// Each reports its time and its statements.
//
//   build/bench/vt_bench_login [--engine=sqlite|postgres|both]
// PostgreSQL is reached through the PG* variables (run it under
// scripts/pg-cluster); the program creates and drops a database of its own.
#include "bench_db.h"
#include "common/db.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "shell/connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPayers = 2700;       // × 72 months
constexpr int kHolds = 20000;       // every other one open
constexpr int kKeyless = 1000;      // open kept bills named by a text alone

// A bound value inside a CASE: typed on PostgreSQL, as it is on SQLite.
QString typed(const char *type)
{
    return db::engine() == db::Engine::PostgreSQL ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type))
                                                  : QStringLiteral("?");
}

void generate()
{
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式, 收入) "
                            "WITH RECURSIVE r(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM r WHERE i < ?), "
                            "m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < 71) "
                            "SELECT r.i, '0301', CAST(2020 + k / 12 AS VARCHAR(4)) || CASE WHEN k % 12 < 9 THEN '0' ELSE '' END || "
                            "CAST(k % 12 + 1 AS VARCHAR(2)), "
                            "300, CASE WHEN k < 36 THEN %1 END, CASE WHEN k < 36 THEN '现金' END, CASE WHEN k < 36 THEN 300 END "
                            "FROM r CROSS JOIN m")
                 .arg(typed("DATE")),
             {100000 + kPayers - 1, db::dateValue(QDate(2023, 1, 5))});
    db::exec(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 核实人, 核实时间, 核实结果) "
                            "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM h WHERE i < ?) "
                            "SELECT CASE WHEN i % 4 < 2 THEN '扫码支付' ELSE '已打印票据' END, 100000 + i % ?, '202301,202302,202303', "
                            "900, '生成的事项', %1, '张敏', CASE WHEN i % 2 = 1 THEN '张敏' END, "
                            "CASE WHEN i % 2 = 1 THEN %1 END, CASE WHEN i % 2 = 1 THEN '已核实' END FROM h")
                 .arg(typed("TIMESTAMP")),
             {kHolds - 1, kPayers, db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(9, 0))),
              db::dateTimeValue(QDateTime(QDate(2026, 12, 2), QTime(9, 0)))});
    db::exec(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT h.ID, w.ZJ_ID FROM 待核实事项 h JOIN WYZJ w "
                            "ON w.DJ_ID = h.DJ_ID AND w.ZJ_LX = '0301' AND w.ZJ_CNY IN ('202301', '202302', '202303') "
                            "WHERE h.明细 = '生成的事项'"));
    // Kept by an earlier version by their text alone, naming no bill of
    // the stock: an earlier fill leaves them as they are.
    db::exec(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) "
                            "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM h WHERE i < ?) "
                            "SELECT '已打印票据', 100000 + i, '202401', 300, 'OLD-' || CAST(i AS VARCHAR(10)) || ' 0000001', %1, '张敏' "
                            "FROM h")
                 .arg(typed("TIMESTAMP")),
             {kKeyless - 1, db::dateTimeValue(QDateTime(QDate(2026, 11, 1), QTime(9, 0)))});
    t.commit();
    // As the setup tool makes them: a SQLite database in WAL mode.
    if (db::engine() == db::Engine::PostgreSQL)
        db::exec(QStringLiteral("ANALYZE"));
    else
        db::scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
}

// The log-in's settings of the open connection.
struct LogIn
{
    QString driver, user, password, database, server;
};

LogIn logInOf(const QSqlDatabase &c)
{
    LogIn l{c.driverName(), c.userName(), c.password(), c.databaseName(), c.hostName()};
    if (c.port() > 0)
        l.server += u':' + QString::number(c.port());
    return l;
}

bool logIn(const LogIn &l)
{
    msg::Recorder told;
    const bool ok = ConnectDatabase(l.user, l.password, l.database, l.server, l.driver);
    if (!ok || !told.shown().isEmpty())
        std::fprintf(stderr, "log-in: %s\n", qPrintable(told.texts().join(QStringLiteral(" / "))));
    return ok;
}

void BM_LogIn(benchmark::State &state, db::Engine engine)
{
    const char *name = engine == db::Engine::SQLite ? "SQLite" : "PostgreSQL";
    bench_db::open(engine, QStringLiteral("vt_bench_login"));
    schema::create(true);
    QElapsedTimer timer;
    timer.start();
    generate();
    std::printf("%s: %lld receivables, %lld holds (%lld open, %d kept by their text alone), generated in %.1f s\n", name,
                db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ")).toLongLong(),
                db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")).toLongLong(),
                db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")).toLongLong(), kKeyless,
                timer.elapsed() / 1000.0);
    const LogIn l = logInOf(db::connection());
    // A database of an earlier version: no version kept.
    db::exec(QStringLiteral("DROP TABLE IF EXISTS 数据库版本"));
    db::resetStatementCount();
    timer.restart();
    const bool first = logIn(l);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    const qint64 firstStatements = db::statementCount();
    std::printf("%s: first log-in %.1f ms, %lld statements\n", name, firstMs, qlonglong(firstStatements));
    std::fflush(stdout);
    if (!first)
        state.SkipWithError("the first log-in failed");

    qint64 statements = 0;
    std::vector<double> times;
    for (auto _ : state) {
        db::resetStatementCount();
        timer.restart();
        if (!logIn(l)) {
            state.SkipWithError("a log-in failed");
            break;
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        statements += db::statementCount();
    }
    std::sort(times.begin(), times.end());
    state.counters["statements"] = benchmark::Counter(double(statements), benchmark::Counter::kAvgIterations);
    if (!times.empty()) {
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["min_ms"] = times.front();
        state.counters["max_ms"] = times.back();
    }
    state.counters["first_ms"] = firstMs;
    state.counters["first_statements"] = double(firstStatements);
    bench_db::drop();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString engines = qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGPORT")
                          ? QStringLiteral("sqlite")
                          : QStringLiteral("both");
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QStringLiteral("--engine=")))
            engines = a.mid(9);
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (engines == u"sqlite" || engines == u"both")
        benchmark::RegisterBenchmark("LogIn/SQLite", BM_LogIn, db::Engine::SQLite)->Iterations(20)->Unit(benchmark::kMillisecond);
    if (engines == u"postgres" || engines == u"both")
        benchmark::RegisterBenchmark("LogIn/PostgreSQL", BM_LogIn, db::Engine::PostgreSQL)
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
