// Generating a year of receivables over generated data: 40 offices × 3
// garages × 2,000 spaces, 10,000 registrations with one or two charge items
// and 2,000 ownership periods, twelve months (about 200,000 receivables).
// Each engine's run measures, on the same database:
//   bare    one set-based guarded INSERT … SELECT of the same rows
//   first   the generation run as the window starts it (chunks of payers)
//   second  the same run again, which creates nothing
// and reports the ratios first/bare and second/first with the statements.
//
//   build/bench/vt_bench_receivables [--engine=sqlite|postgres|both]
// PostgreSQL is reached through the PG* variables (run it under
// pg_virtualenv); the program creates and drops a database of its own.
#include "bench_db.h"
#include "common/amount_capitals.h"
#include "common/db.h"
#include "common/schema.h"
#include "receivables/generation_rows.h"
#include "receivables/receivable_generation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace receivables;

namespace {
constexpr int kOffices = 40;
constexpr int kGaragesPerOffice = 3;
constexpr int kSpacesPerGarage = 2000;
constexpr int kRegistrations = 10000;
constexpr int kOwnerships = 2000;
const QString kFirst = QStringLiteral("202401");
const QString kLast = QStringLiteral("202412");

QString officeCode(int o) { return QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0')); }

// ---------------------------------------------------------------- data

QString numbered(const QString &column)
{
    // Zero-pads a SQL integer expression to at least three digits: 7 gives '007', 42 gives '042',
    // 120 stays '120' and 1500 becomes '1500', so only numbers from 1000 up have four characters.
    return QStringLiteral("CASE WHEN %1 < 10 THEN '00' || CAST(%1 AS VARCHAR(10)) WHEN %1 < 100 THEN '0' || "
                          "CAST(%1 AS VARCHAR(10)) ELSE CAST(%1 AS VARCHAR(10)) END")
        .arg(column);
}

// Counts 1 to N, with N taken from the first bound value, so every statement built on it must bind
// the bound before its own values.
const QString kSeries = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ");

// Builds the whole data set in one transaction: two charge items, 40 offices of 3 garages with
// 2,000 spaces each (240,000 spaces), then registrations, their charge items and the ownerships.
void generateData()
{
    schema::create(false);
    // Dates are cast to DATE on PostgreSQL and kept as TEXT on SQLite, where ISO strings still
    // compare in date order.
    const QString dateType = db::engine() == db::Engine::PostgreSQL ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '车位管理费', '停车收费')"));
    db::exec(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P02', '停车费', '停车收费')"));
    for (int o = 1; o <= kOffices; ++o) {
        db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES (?, ?, 'D01', 0)"),
                 {officeCode(o), QStringLiteral("管理处%1").arg(o)});
        for (int g = 1; g <= kGaragesPerOffice; ++g) {
            db::exec(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES (?, ?, ?, ?, 0)"),
                     {officeCode(o), QString::number(g), QStringLiteral("车库%1").arg(g), kSpacesPerGarage});
            // The bind list starts with kSpacesPerGarage because the series bound comes first in
            // the text; office and garage follow.
            db::exec(kSeries + QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, Sc) "
                                              "SELECT ?, ?, %1, '小型车', 0 FROM n")
                                   .arg(numbered(QStringLiteral("i"))),
                     {kSpacesPerGarage, officeCode(o), QString::number(g)});
        }
    }
    // Registration i: office, garage and space spread evenly; every tenth
    // registered in May of the year, every fifteenth cancelled in September.
    const QString office = QStringLiteral("CASE WHEN (i - 1) % 40 + 1 < 10 THEN '0' ELSE '' END || CAST((i - 1) % 40 + 1 AS VARCHAR(2))");
    // Registration i goes to office (i - 1) % 40 + 1, garage (i - 1) / 40 % 3 + 1 and space (i -
    // 1) / 120 + 1. For example i = 1 gives 01/1/001, i = 41 gives 01/2/001, and i = 10000 gives
    // 40/1/084. Every fourth registration has a customer number and the rest leave it NULL.
    db::exec(kSeries + QStringLiteral(
                           "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车主姓名, 用户类型, 登记日期, 注销日期, ZH_ID, 客户编号) "
                           "SELECT i, %1, CAST((i - 1) / 40 % 3 + 1 AS VARCHAR(2)), %2, '车主' || CAST(i AS VARCHAR(10)), "
                           "'本小区业户', CAST(CASE WHEN i % 10 = 0 THEN '2024-05-10' ELSE '2023-01-01' END AS %3), "
                           "CAST(CASE WHEN i % 15 = 0 THEN '2024-09-20' ELSE NULL END AS %3), 'ZH' || CAST(i AS VARCHAR(10)), "
                           "CASE WHEN i % 4 = 0 THEN 'KH' || CAST(i AS VARCHAR(10)) ELSE NULL END FROM n")
                           .arg(office, numbered(QStringLiteral("((i - 1) / 120 + 1)")), dateType),
             {kRegistrations});
    // Every registration gets a P01 item of 300 from its registration date. The next statement
    // adds a P02 item of 50 for even IDs, making 15,000 items in all.
    db::exec(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) "
                            "SELECT 登记ID, 'P01', 300, 登记日期 FROM 车位申请登记表"));
    db::exec(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) "
                            "SELECT 登记ID, 'P02', 50, 登记日期 FROM 车位申请登记表 WHERE 登记ID % 2 = 0"));
    // Ownerships on spaces 1001 to 1017 of every garage (the first 2,000).
    db::exec(QStringLiteral("INSERT INTO 车位产权 (车位ID, 收费项目, 费用, 产权人, ZH_ID, 计费日期) "
                            "SELECT ID, 'P02', 280, '产权人' || CAST(ID AS VARCHAR(10)), 'CW' || CAST(ID AS VARCHAR(10)), "
                            "CAST('2023-06-01' AS %1) FROM 车位说明表 WHERE 车位编号 >= '1001' AND 车位编号 <= '1017' "
                            "AND LENGTH(车位编号) = 4 ORDER BY ID LIMIT ?").arg(dateType),
             {kOwnerships});
    // Commits the load. On PostgreSQL, ANALYZE then gives the planner statistics before any timed
    // statement runs.
    t.commit();
    if (db::engine() == db::Engine::PostgreSQL)
        db::exec(QStringLiteral("ANALYZE"));
}

// The payers as the window lists them, garage by garage.
QList<GenerationPayer> loadPayers()
{
    QList<GenerationPayer> payers;
    // Garage by garage, each garage's registration payers first and then its ownership payers, all
    // for the first month of the year.
    for (int o = 1; o <= kOffices; ++o)
        for (int g = 1; g <= kGaragesPerOffice; ++g) {
            for (const GenerationRow &r : LoadRegistrationRows(officeCode(o), QString::number(g),
                                                               QStringLiteral("本小区业户"), kFirst))
                payers << r.payer;
            for (const GenerationRow &r : LoadOwnershipRows(officeCode(o), QString::number(g), kFirst))
                payers << r.payer;
        }
    return payers;
}

// The ledger holds the year before (written once, as a clerk would have);
// each measured run starts from it.
void emptyYear()
{
    // Month keys are yyyyMM strings, so '202312' sorts below '202401'; the 2023 ledger stays and
    // only the measured year is removed.
    db::exec(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_CNY >= ?"), {kFirst});
    // Vacuuming and re-analysing after the delete means every measured statement runs against the
    // same physical table and fresh statistics.
    if (db::engine() == db::Engine::PostgreSQL)
        db::exec(QStringLiteral("VACUUM ANALYZE WYZJ"));
}

// ---------------------------------------------------------------- bare statement

// The same rows in one statement: registrations with their open items and
// ownerships, for each month their dates qualify, guarded by NOT EXISTS.
int bareInsert(const QStringList &months, const QDateTime &when)
{
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    // The month table's second column holds bound dates. PostgreSQL needs them cast to DATE to
    // compare with the date columns, while SQLite compares the text directly.
    const QString nextDay = pg ? QStringLiteral("CAST(m.column2 AS DATE)") : QStringLiteral("m.column2");
    QString monthValues;
    QVariantList monthBinds;
    for (const QString &m : months) {
        // Adds one "(?, ?)" pair per month: the month key and the first day of the next month. For
        // '202402' that is '202402' and the first day of March 2024.
        monthValues += monthValues.isEmpty() ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
        monthBinds << m << db::dateValue(FirstDayOf(NextMonth(m)));
    }
    // Amount-in-words lookup for the three amounts the data uses (300, 50, 280). It is joined on
    // the numeric value, so an item or ownership with any other amount produces no row.
    const QString words = QStringLiteral("(VALUES ('300', ?), ('50', ?), ('280', ?)) w");
    const QVariantList wordBinds{AmountToChineseCapitals(QStringLiteral("300")), AmountToChineseCapitals(QStringLiteral("50")),
                                 AmountToChineseCapitals(QStringLiteral("280"))};
    // Two branches joined by UNION ALL: registration items, with DJ_ID set and CW_ID NULL, and
    // ownerships, with CW_ID set and customer and registration IDs NULL. Each branch is crossed
    // with every month and keeps the months whose next-month first day falls after the start or
    // registration date and not after the cancellation or settlement date. NOT EXISTS skips any
    // month, payer and item already in WYZJ.
    const QString sql = QStringLiteral(
        "INSERT INTO WYZJ (客户编号, ZL_ID, ZH_ID, DJ_ID, CW_ID, ZJ_JE, ZJ_DX, ZJ_CNY, ZJ_LX, updatedate, CZY_ID) "
        "SELECT r.客户编号, r.ZL_ID, r.ZH_ID, r.登记ID, NULL, i.实收金额, w.column2, m.column1, i.项目代号, %1, ? "
        "FROM 车位申请登记表 r INNER JOIN 车位收费项目表 i ON i.登记ID = r.登记ID AND i.终止日期 IS NULL "
        "INNER JOIN %2 ON CAST(w.column1 AS NUMERIC(19,4)) = i.实收金额 "
        "CROSS JOIN (VALUES %3) m "
        "WHERE r.用户类型 = '本小区业户' AND (r.注销日期 IS NULL OR r.注销日期 >= ?) "
        "AND (r.登记日期 IS NULL OR r.登记日期 < %4) AND (r.注销日期 IS NULL OR r.注销日期 >= %4) "
        "AND (r.结账日期 IS NULL OR r.结账日期 >= %4) "
        "AND NOT EXISTS (SELECT 1 FROM WYZJ x WHERE x.ZJ_CNY = m.column1 AND x.DJ_ID = r.登记ID AND x.ZJ_LX = i.项目代号) "
        "UNION ALL "
        "SELECT NULL, NULL, o.ZH_ID, NULL, o.ID, o.费用, w.column2, m.column1, o.收费项目, %1, ? "
        "FROM 车位产权 o INNER JOIN 车位说明表 s ON o.车位ID = s.ID INNER JOIN SETUPSFXM x ON o.收费项目 = x.DH "
        "INNER JOIN %2 ON CAST(w.column1 AS NUMERIC(19,4)) = o.费用 "
        "CROSS JOIN (VALUES %3) m "
        "WHERE (o.结账日期 IS NULL OR o.结账日期 >= ?) AND o.费用 > 0 "
        "AND (o.计费日期 IS NULL OR o.计费日期 < %4) AND (o.结账日期 IS NULL OR o.结账日期 >= %4) "
        "AND NOT EXISTS (SELECT 1 FROM WYZJ y WHERE y.ZJ_CNY = m.column1 AND y.CW_ID = o.ID AND y.ZJ_LX = o.收费项目)")
                            .arg(pg ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?"), words, monthValues, nextDay);
    // The first day after the first month excludes up front any registration cancelled, or
    // ownership settled, before that day.
    const QVariant firstAfter = db::dateValue(FirstDayOf(NextMonth(months.first())));
    QVariantList binds;
    // The order follows each branch's placeholders: timestamp, operator, three amounts in words,
    // the month pairs and firstAfter. It is repeated once for the second branch.
    binds << db::dateTimeValue(when) << QStringLiteral("bench") << wordBinds << monthBinds << firstAfter
          << db::dateTimeValue(when) << QStringLiteral("bench") << wordBinds << monthBinds << firstAfter;
    // The returned count is the reference that the first generation run must match.
    return db::exec(sql, binds);
}

// ---------------------------------------------------------------- the benchmark

void BM_GenerateTwelveMonths(benchmark::State &state, db::Engine engine)
{
    bench_db::open(engine, QStringLiteral("vt_bench_receivables"));
    generateData();
    // Payers are loaded once, outside every timing, and the same list is passed to every run.
    const QList<GenerationPayer> payers = loadPayers();
    const QStringList months = MonthWalk(kFirst, kLast);
    // One timestamp serves the bare statement and both runs.
    const QDateTime when = QDateTime::currentDateTime();
    // Writes the 2023 ledger once, before measuring; emptyYear never removes it, so every measured
    // run starts with the prior year present.
    GenerateReceivables(payers, MonthWalk(QStringLiteral("202301"), QStringLiteral("202312")), QStringLiteral("bench"), when);
    if (engine == db::Engine::PostgreSQL)
        db::exec(QStringLiteral("VACUUM ANALYZE WYZJ"));
    for (auto _ : state) {
        // The ledger is emptied before the bare statement and again after it, so the first run
        // starts from the same ledger as the bare statement did.
        emptyYear();
        QElapsedTimer timer;
        timer.start();
        const int bareRows = bareInsert(months, when);
        const double bare = timer.nsecsElapsed() / 1e9;
        emptyYear();

        // Statement counts are reset before each run, so each counter covers exactly one run.
        db::resetStatementCount();
        timer.restart();
        const GenerationResult first = GenerateReceivables(payers, months, QStringLiteral("bench"), when, {}, nullptr, ChunkSizeFor(int(payers.size())));
        const double firstSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 firstStatements = db::statementCount();

        db::resetStatementCount();
        timer.restart();
        // Identical arguments on a ledger that now holds every row, so this run is expected to
        // create nothing.
        const GenerationResult second = GenerateReceivables(payers, months, QStringLiteral("bench"), when, {}, nullptr, ChunkSizeFor(int(payers.size())));
        const double secondSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 secondStatements = db::statementCount();

        // Only the first run's time is the benchmark's manual time; the bare statement and second
        // run appear as counters.
        state.SetIterationTime(firstSeconds);
        // The first run must create as many rows as the bare statement, with no failures, and the
        // second run must create none. Otherwise the result is reported as an error.
        if (first.created != bareRows || !first.failures.isEmpty() || second.created != 0)
            state.SkipWithError("the generation did not write the rows of the bare statement");
        state.counters["payers"] = double(payers.size());
        state.counters["rows"] = double(first.created);
        state.counters["bare_s"] = bare;
        state.counters["first_s"] = firstSeconds;
        state.counters["second_s"] = secondSeconds;
        state.counters["first_per_bare"] = firstSeconds / bare;
        state.counters["second_per_first"] = secondSeconds / firstSeconds;
        state.counters["statements"] = double(firstStatements);
        state.counters["statements_second"] = double(secondStatements);
        std::printf("%s: %lld payers, %d receivables; bare %.2f s, first run %.2f s (%.2f x bare, %lld statements), "
                    "second run %.2f s (%.2f of the first, %d new)\n",
                    engine == db::Engine::SQLite ? "SQLite" : "PostgreSQL", qlonglong(payers.size()), first.created,
                    bare, firstSeconds, firstSeconds / bare, qlonglong(firstStatements), secondSeconds,
                    secondSeconds / firstSeconds, second.created);
        std::fflush(stdout);
    }
    bench_db::drop();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without PGHOST or PGPORT only SQLite runs by default; with either set, both engines run.
    QString engines = qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGPORT")
                          ? QStringLiteral("sqlite")
                          : QStringLiteral("both");
    std::vector<char *> args;
    // "--engine=" arguments are taken out of the list handed to benchmark::Initialize. mid(9)
    // skips exactly that nine-character prefix, so "--engine=postgres" yields "postgres". A value
    // other than sqlite, postgres or both registers no benchmark.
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
        benchmark::RegisterBenchmark("GenerateTwelveMonths/SQLite", BM_GenerateTwelveMonths, db::Engine::SQLite)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (engines == u"postgres" || engines == u"both")
        benchmark::RegisterBenchmark("GenerateTwelveMonths/PostgreSQL", BM_GenerateTwelveMonths, db::Engine::PostgreSQL)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_db::drop();
    return 0;
}
