// The collection reports over generated data: 1,008,000 receivables, most of
// them in one office of 10,000 payers over seven years. Each report's
// queries are timed against one bare aggregate over the same ledger rows
// (the report's own conditions, no grouping, no descriptive joins), and the
// grid fill of the 10,000 payer rows against the queries.
//
//   build/bench/vt_bench_reports            SQLite, a temporary file
//   pg_virtualenv -t build/bench/vt_bench_reports --pg
//                                           PostgreSQL: a database of its own
//                                           created from the PG* variables
//   VT_BENCH_KEEP=1                         keeps the database (file or name
//                                           printed) for looking at plans
//   VT_BENCH_EXPLAIN=1                      prints the receivables report's
//                                           query plans (=sql: the statements
//                                           with the bench's values, for a
//                                           database kept with VT_BENCH_KEEP)
#include "bench_db.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/schema.h"
#include "reports/collection_detail.h"
#include "reports/receivable_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {
constexpr int kFixed = 8000;        // registrations of office 01 on a space
constexpr int kNonFixed = 1500;     // without one
constexpr int kOwners = 500;        // space ownerships
constexpr int kOtherOffice = 2000;  // registrations of office 02
constexpr int kMonths = 84;         // 2020-01 .. 2026-12

bool gPostgres = false;

void run(const QString &sql, const QVariantList &binds = {}) { db::exec(sql, binds); }

void generate()
{
    schema::create(false);
    db::Transaction t;
    run(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name) VALUES ('01', '滨江花园'), ('02', '商务中心')"));
    run(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费'), "
                       "('0302', '产权车位管理费', '停车收费')"));
    run(QStringLiteral("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金'), ('银行转账'), ('微信支付')"));
    run(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名) VALUES ('01', '1', '一号库'), ('01', '2', '二号库'), "
                       "('01', '3', '三号库'), ('01', '4', '四号库'), ('02', '1', '商务库')"));
    // 1..10000 from digits, portable to both engines.
    run(QStringLiteral("CREATE TABLE bench_d (i INTEGER)"));
    run(QStringLiteral("INSERT INTO bench_d (i) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"));
    run(QStringLiteral("CREATE TABLE bench_n (i INTEGER)"));
    run(QStringLiteral("INSERT INTO bench_n (i) SELECT a.i + 10 * b.i + 100 * c.i + 1000 * d.i + 1 "
                       "FROM bench_d a, bench_d b, bench_d c, bench_d d"));
    run(QStringLiteral("CREATE TABLE bench_months (i INTEGER, mkey VARCHAR(6), paid %1)")
            .arg(gPostgres ? QStringLiteral("DATE") : QStringLiteral("TEXT")));
    for (int i = 0; i < kMonths; ++i) {
        const QDate d(2020 + i / 12, i % 12 + 1, 10);
        run(QStringLiteral("INSERT INTO bench_months (i, mkey, paid) VALUES (?, ?, ?)"),
            {i, d.toString(QStringLiteral("yyyyMM")), db::dateValue(d)});
    }
    run(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称) "
                       "SELECT '01', CAST(1 + i % 4 AS VARCHAR(10)), CAST(i AS VARCHAR(10)), 'B-' || CAST(i AS VARCHAR(10)) "
                       "FROM bench_n WHERE i <= ?"),
        {kFixed + kOwners});
    run(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号) "
                       "SELECT '01', CAST(1 + i % 4 AS VARCHAR(10)), CASE WHEN i <= ? THEN CAST(i AS VARCHAR(10)) END, "
                       "CAST(1 + i % 30 AS VARCHAR(10)) || '栋' || CAST(i AS VARCHAR(10)), '用户' || CAST(i AS VARCHAR(10)), "
                       "'粤B' || CAST(10000 + i AS VARCHAR(10)) FROM bench_n WHERE i <= ?"),
        {kFixed, kFixed + kNonFixed});
    run(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号) "
                       "SELECT '02', '1', NULL, '商务' || CAST(i AS VARCHAR(10)), '公司' || CAST(i AS VARCHAR(10)), 'X' "
                       "FROM bench_n WHERE i <= ?"),
        {kOtherOffice});
    run(QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人) SELECT s.ID, '业主' || s.车位编号 FROM 车位说明表 s "
                       "WHERE s.管理处 = '01' AND s.ID > (SELECT MIN(ID) FROM 车位说明表) + ? - 1"),
        {kFixed});
    // Every payer has a receivable each month; about one in seven is open.
    run(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) "
                       "SELECT r.登记ID, '0301', m.mkey, CASE WHEN r.登记ID % 3 = 0 THEN 250.5 ELSE 300 END, "
                       "CASE WHEN (r.登记ID + m.i) % 7 = 0 THEN NULL ELSE m.paid END, "
                       "CASE WHEN (r.登记ID + m.i) % 7 = 0 THEN NULL WHEN r.登记ID % 2 = 0 THEN '现金' ELSE '微信支付' END "
                       "FROM 车位申请登记表 r CROSS JOIN bench_months m"));
    run(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) "
                       "SELECT p.ID, '0302', m.mkey, 80, CASE WHEN (p.ID + m.i) % 5 = 0 THEN NULL ELSE m.paid END, "
                       "CASE WHEN (p.ID + m.i) % 5 = 0 THEN NULL ELSE '银行转账' END "
                       "FROM 车位产权 p CROSS JOIN bench_months m"));
    t.commit();
    // A settled database: statistics gathered and, on PostgreSQL, the ledger
    // vacuumed as the autovacuum would have done after the load, so that
    // index-only reads need not visit the rows.
    run(gPostgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

reports::ReceivableSelection yearSelection()
{
    reports::ReceivableSelection s;
    s.office = QStringLiteral("01");
    s.garages = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    s.items = {QStringLiteral("0301"), QStringLiteral("0302")};
    s.period = *reports::periodOf(2, 2025);
    return s;
}

reports::DetailSelection monthSelection()
{
    reports::DetailSelection s;
    s.office = QStringLiteral("01");
    s.garages = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    s.items = {QStringLiteral("0301"), QStringLiteral("0302")};
    s.allMethods = true;
    s.from = QDate(2025, 6, 1);
    s.to = QDate(2025, 6, 30);
    s.sort = reports::DetailSort::BySpace;
    return s;
}

void BM_ReceivableBareAggregate(benchmark::State &state)
{
    // One sum over the same ledger rows the report reads, with the report's
    // own conditions: the receivables of the year and items of the office's
    // registrations and owned spaces in the ticked garages. No grouping, no
    // descriptive joins.
    const QString sql = QStringLiteral(
        "SELECT SUM(n), SUM(amount) FROM ("
        "SELECT COUNT(*) AS n, SUM(w.ZJ_JE) AS amount FROM WYZJ w "
        "WHERE w.DJ_ID IN (SELECT 登记ID FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 IN (?, ?, ?, ?)) "
        "AND w.ZJ_LX IN (?, ?) AND w.ZJ_CNY BETWEEN ? AND ? "
        "UNION ALL SELECT COUNT(*), SUM(w.ZJ_JE) FROM WYZJ w "
        "WHERE w.CW_ID IN (SELECT p.ID FROM 车位产权 p INNER JOIN 车位说明表 s ON s.ID = p.车位ID "
        "WHERE s.管理处 = ? AND s.车库编号 IN (?, ?, ?, ?)) "
        "AND w.ZJ_LX IN (?, ?) AND w.ZJ_CNY BETWEEN ? AND ?) t");
    const auto s = yearSelection();
    QVariantList binds;
    for (int i = 0; i < 2; ++i) {
        binds << s.office;
        for (const QString &g : s.garages)
            binds << g;
        for (const QString &item : s.items)
            binds << item;
        binds << s.period.firstKey << s.period.lastKey;
    }
    for (auto _ : state) {
        const auto row = db::first(sql, binds);
        state.counters["ledger_rows"] = double(row->value(0).toLongLong());
    }
}
BENCHMARK(BM_ReceivableBareAggregate)->Unit(benchmark::kMillisecond);

void BM_ReceivableReportQueries(benchmark::State &state)
{
    const auto s = yearSelection();
    for (auto _ : state) {
        db::resetStatementCount();
        const auto report = reports::LoadReceivableReport(s);
        state.counters["statements"] = double(db::statementCount());
        state.counters["payers"] = double(report.rows.size());
    }
}
BENCHMARK(BM_ReceivableReportQueries)->Unit(benchmark::kMillisecond);

void BM_ReceivableGridFill(benchmark::State &state)
{
    const auto s = yearSelection();
    const auto report = reports::LoadReceivableReport(s);
    for (auto _ : state) {
        // A fresh window's grid, laid out for the period: the fill alone is timed.
        state.PauseTiming();
        auto *grid = new FlexGrid;
        reports::PrepareReceivableGrid(grid, s.period.index, QApplication::font());
        state.ResumeTiming();
        grid->setUpdatesEnabled(false);
        reports::FillReceivableGrid(grid, report, s.period, false, QApplication::font());
        grid->setUpdatesEnabled(true);
        state.PauseTiming();
        state.counters["rows"] = double(grid->rows());
        delete grid;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReceivableGridFill)->Unit(benchmark::kMillisecond);

void BM_DetailBareAggregate(benchmark::State &state)
{
    // One sum over the same ledger rows the report reads, with the report's
    // own conditions: collected in the month, the ticked items, a method of
    // the list, a registration of the office in the ticked garages. No
    // grouping, no descriptive joins.
    const QString sql = QStringLiteral(
        "SELECT COUNT(*), SUM(w.ZJ_JE) FROM WYZJ w WHERE w.ZJ_SKRQ >= ? AND w.ZJ_SKRQ < ? "
        "AND w.ZJ_LX IN (?, ?) AND w.收款方式 IN (SELECT 收款方式 FROM 收款方式列表) "
        "AND w.DJ_ID IN (SELECT 登记ID FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 IN (?, ?, ?, ?))");
    const auto s = monthSelection();
    QVariantList binds{db::dateValue(s.from), db::dateValue(s.to.addDays(1))};
    for (const QString &item : s.items)
        binds << item;
    binds << s.office;
    for (const QString &g : s.garages)
        binds << g;
    for (auto _ : state) {
        const auto row = db::first(sql, binds);
        state.counters["ledger_rows"] = double(row->value(0).toLongLong());
    }
}
BENCHMARK(BM_DetailBareAggregate)->Unit(benchmark::kMillisecond);

void BM_CollectionDetailQueries(benchmark::State &state)
{
    const auto s = monthSelection();
    for (auto _ : state) {
        db::resetStatementCount();
        const auto result = reports::LoadCollectionDetail(s);
        state.counters["statements"] = double(db::statementCount());
        state.counters["rows"] = double(result.rows.size());
    }
}
BENCHMARK(BM_CollectionDetailQueries)->Unit(benchmark::kMillisecond);

void BM_DetailGridFill(benchmark::State &state)
{
    const auto result = reports::LoadCollectionDetail(monthSelection());
    for (auto _ : state) {
        state.PauseTiming();
        auto *grid = new FlexGrid;
        reports::PrepareDetailGrid(grid, QApplication::font());
        state.ResumeTiming();
        grid->setUpdatesEnabled(false);
        reports::FillDetailGrid(grid, result);
        grid->setUpdatesEnabled(true);
        state.PauseTiming();
        delete grid;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailGridFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pg") == 0)
            gPostgres = true;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_db::open(gPostgres ? db::Engine::PostgreSQL : db::Engine::SQLite, QStringLiteral("vt_bench_reports"));
    QElapsedTimer timer;
    timer.start();
    generate();
    std::fprintf(stderr, "generated %lld receivables on %s in %.1f s\n",
                 db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ")).toLongLong(),
                 gPostgres ? "PostgreSQL" : "SQLite", timer.elapsed() / 1000.0);
    if (qEnvironmentVariableIsSet("VT_BENCH_EXPLAIN")) {
        const QString explain = gPostgres ? QStringLiteral("EXPLAIN ANALYZE ") : QStringLiteral("EXPLAIN QUERY PLAN ");
        for (const auto &[sql, binds] : reports::ReceivableStatements(yearSelection())) {
            // Diagnostics only: the bench's own values written into the text,
            // since a prepared statement cannot be explained.
            QString text = sql;
            for (const QVariant &v : binds)
                text.replace(text.indexOf(u'?'), 1, u'\'' + v.toString() + u'\'');
            if (qEnvironmentVariable("VT_BENCH_EXPLAIN") == QStringLiteral("sql")) {
                std::fprintf(stderr, "%s;\n", qPrintable(text));
                continue;
            }
            for (const db::Row &r : db::select(explain + text))
                std::fprintf(stderr, "  %s\n", qPrintable(r.text(r.count() - 1)));
        }
    }
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_db::drop();
    return 0;
}
