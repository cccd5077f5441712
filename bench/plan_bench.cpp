// Drawing a garage's plan over generated data: many offices' garages and
// spaces in one database; time and statements per plan.
//
//   build/bench/vt_bench_plan [--benchmark_filter=...]
#include "bench_db.h"
#include "common/db.h"
#include "common/schema.h"
#include "resources/space_store.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
// 40 offices × 3 garages × 2,000 spaces, 240,000 spaces in all.
constexpr int kOffices = 40;
constexpr int kGaragesPerOffice = 3;
constexpr int kSpacesPerGarage = 2000;

void prepare()
{
    bench_db::open(db::Engine::SQLite, QStringLiteral("vt_bench_plan"));
    schema::create(false);
    db::Transaction t;
    // The two property categories that the space inserts below assign.
    db::exec(QStringLiteral("INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)"));
    db::exec(QStringLiteral("INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('开发商产权', 16761024, 1)"));
    for (int o = 1; o <= kOffices; ++o) {
        // Zero-padded: office 7 becomes 07.
        const QString office = QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0'));
        // Space numbers are padded to at least three digits: 7 gives 007, 42 gives 042, and 2000
        // stays 2000. Every third space (666 of 2,000) is developer-owned.
        for (int g = 1; g <= kGaragesPerOffice; ++g) {
            // Capacity matches the 2,000 spaces generated for each garage.
            db::exec(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES (?, ?, ?, ?, 0)"),
                     {office, QString::number(g), QStringLiteral("车库%1").arg(g), kSpacesPerGarage});
            // One set-based statement per garage.
            db::exec(QStringLiteral(
                         "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, Sc) "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                         "SELECT ?, ?, CASE WHEN i < 10 THEN '00' || CAST(i AS VARCHAR(10)) "
                         "WHEN i < 100 THEN '0' || CAST(i AS VARCHAR(10)) ELSE CAST(i AS VARCHAR(10)) END, "
                         "'小型车', CASE WHEN i % 3 = 0 THEN '开发商产权' ELSE '业主产权' END, 0 FROM n"),
                     {kSpacesPerGarage, office, QString::number(g)});
        }
    }
    t.commit();
}

void BM_LoadPlan(benchmark::State &state)
{
    int office = 0;
    for (auto _ : state) {
        // Cycles offices 01 to 40, always garage 2, so each plan covers one garage's 2,000 spaces.
        const QString code = QStringLiteral("%1").arg(office % kOffices + 1, 2, 10, QLatin1Char('0'));
        ++office;
        // Reset each iteration; the counters keep the last iteration's figures.
        db::resetStatementCount();
        auto garage = spaces::loadGarage(code, QStringLiteral("2"));
        auto plan = spaces::loadPlanSpaces(code, QStringLiteral("2"));
        benchmark::DoNotOptimize(garage);
        benchmark::DoNotOptimize(plan);
        state.counters["statements"] = double(db::statementCount());
        state.counters["spaces"] = double(plan.size());
    }
}
BENCHMARK(BM_LoadPlan)->Unit(benchmark::kMillisecond);

void BM_GarageList(benchmark::State &state)
{
    for (auto _ : state) {
        db::resetStatementCount();
        // Always office 17, so every iteration loads the same list.
        auto list = spaces::loadGarageList(QStringLiteral("17"));
        benchmark::DoNotOptimize(list);
        state.counters["statements"] = double(db::statementCount());
    }
}
BENCHMARK(BM_GarageList)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The data is built after Initialize has taken its flags and before any benchmark runs.
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_db::drop();
    return 0;
}
