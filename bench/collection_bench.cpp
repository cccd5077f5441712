// Fee collection over generated data: choosing an office of 2,000 open
// registrations among many offices, choosing a payer with ten years of
// receivables, and building the invoice lines and write-back statements of a
// year's months; time and statements per operation.
//
//   build/bench/vt_bench_collection [--benchmark_filter=...]
#include "bench_db.h"
#include "collection/invoice_lines.h"
#include "collection/ledger_writeback.h"
#include "collection/payer_store.h"
#include "common/db.h"
#include "common/schema.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
// Gives BM_ChooseOffice 50 codes, 01 to 50, to cycle through.
constexpr int kOffices = 50;
// Each office's 2,000 registrations are spread over its four garages.
constexpr int kRegistrationsPerOffice = 2000;
// Only office 01 gets receivables: 10 years × 12 months for each registration, 240,000 rows.
constexpr int kYears = 10;

void prepare()
{
    // Runs on SQLite only; main builds the data once, before any benchmark runs.
    bench_db::open(db::Engine::SQLite, QStringLiteral("vt_bench_collection"));
    schema::create(false);
    // Every insert below is committed together at the end.
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0301', '月租停车费', '6001', '停车收费')"));
    for (int o = 1; o <= kOffices; ++o) {
        // Two-digit zero-padded code: office 7 becomes 07.
        const QString office = QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0'));
        db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES (?, ?, ?, 0)"),
                 {office, QStringLiteral("管理处%1").arg(o), QStringLiteral("D%1").arg(office)});
        db::exec(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, 税率) VALUES (?, '0301', 6)"), {office});
        for (int g = 1; g <= 4; ++g)
            db::exec(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES (?, ?, ?, 600, 0)"),
                     {office, QString::number(g), QStringLiteral("车库%1").arg(g)});
        // Garage is i % 4 + 1 and space is i, so registration 5 goes to garage 2, space 5, with
        // plate 粤B5.
        db::exec(QStringLiteral(
                     "INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 牌照号, 车主姓名) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "SELECT ?, CAST(i % 4 + 1 AS VARCHAR(2)), CAST(i AS VARCHAR(10)), '粤B' || CAST(i AS VARCHAR(10)), "
                     "'车主' || CAST(i AS VARCHAR(10)) FROM n"),
                 {kRegistrationsPerOffice, office});
    }
    // Office 01's payers: ten years of monthly receivables each, the last
    // year unpaid.
    db::exec(QStringLiteral(
                 "INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) "
                 "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < ?) "
                 "SELECT r.登记ID, '0301', CAST(2017 + k / 12 AS VARCHAR(4)) || substr('0' || CAST(k % 12 + 1 AS VARCHAR(2)), -2), "
                 "300, CASE WHEN k < ? THEN '2020-01-01' ELSE NULL END "
                 "FROM 车位申请登记表 r CROSS JOIN m WHERE r.管理处 = '01'"),
             {kYears * 12 - 1, (kYears - 1) * 12});
    // In the receivables insert above, k runs from 0 to 119. k = 0 gives 201701 and k = 119 gives
    // 202612. Only k from 108 on, the 2026 months, keep a null payment date.
    t.commit();
}

void BM_ChooseOffice(benchmark::State &state)
{
    int office = 0;
    for (auto _ : state) {
        // Round-robin: iteration 0 uses 01, 49 uses 50, and 50 uses 01 again.
        const QString code = QStringLiteral("%1").arg(office % kOffices + 1, 2, 10, QLatin1Char('0'));
        ++office;
        // Reset each iteration, so the counter shows one office choice. Each iteration overwrites
        // the counter, leaving the last one's figures.
        db::resetStatementCount();
        // The department is looked up first because the staff list is loaded by it.
        const QString dept = collection::OfficeDepartment(code);
        auto tree = collection::LoadOfficeTree(code);
        auto tax = collection::LoadTaxItems(code);
        auto staff = collection::LoadDepartmentStaff(dept);
        benchmark::DoNotOptimize(tree);
        benchmark::DoNotOptimize(tax);
        benchmark::DoNotOptimize(staff);
        state.counters["statements"] = double(db::statementCount());
        state.counters["registrations"] = double(tree.registrations.size() - 1);
    }
}
BENCHMARK(BM_ChooseOffice)->Unit(benchmark::kMillisecond);

void BM_ChoosePayer(benchmark::State &state)
{
    qint64 payer = 0;
    for (auto _ : state) {
        db::resetStatementCount();
        // Payer ids cycle from 1 to 2000; 202612 is the last month prepare generates.
        auto rows = collection::LoadReceivables(payer % kRegistrationsPerOffice + 1, QStringLiteral("202612"),
                                                QStringLiteral("01 管理处1"), QStringLiteral("1 车库1"), QStringLiteral("1"));
        ++payer;
        benchmark::DoNotOptimize(rows);
        state.counters["statements"] = double(db::statementCount());
        state.counters["rows"] = double(rows.size());
    }
}
BENCHMARK(BM_ChoosePayer)->Unit(benchmark::kMillisecond);

void BM_InvoiceLinesAndWriteBack(benchmark::State &state)
{
    // Loaded once, outside the loop, so only line building and the write-back are timed.
    QList<collection::ReceivableRow> rows =
        collection::LoadReceivables(1, QStringLiteral("202612"), {}, {}, {});
    for (auto _ : state) {
        collection::WriteBackInput in;
        // A fresh copy each iteration, so every row starts with the tick it was loaded with.
        in.receivables = rows;
        int lineRow = 0;
        for (collection::ReceivableRow &r : in.receivables) {
            // Only rows that are still unticked are selected and given a line.
            if (r.tick != collection::Tick::Empty)
                continue;
            r.tick = collection::Tick::Selected;
            r.onLine = collection::ToggleInvoiceLine(in.lines, r, true, Money::fromUnits(600), {}, 200, lineRow);
            collection::摘要处理(in.lines, in.receivables, lineRow);
        }
        // A fixed date gives every iteration the same input.
        in.collectionDate = in.today = QDate(2026, 12, 14);
        const auto result = collection::处理WYZJ数据(in);
        benchmark::DoNotOptimize(result);
        // Counts the statements gathered in the result; this benchmark does not run them.
        state.counters["statements"] = double(result.statements.size());
    }
}
BENCHMARK(BM_InvoiceLinesAndWriteBack)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    // The application object is created before any database connection is made.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the bench database only after every benchmark has run.
    bench_db::drop();
    return 0;
}
