// Drawing the registration window's garage map over generated data: a
// garage of 2,000 spaces with 2,000 registrations (1,500 on fixed spaces,
// 500 without one) among other offices' garages; the three reads and the
// layout, with time and statements per map.
//
//   build/bench/vt_bench_registration_map [--benchmark_filter=...]
#include "bench_db.h"
#include "common/db.h"
#include "common/schema.h"
#include "registration/garage_map.h"
#include "registration/registration_store.h"

#include "common/login_state.h"
#include "common/office_scope.h"
#include "registration/CW定期车位登记.h"

#include <QApplication>
#include <QComboBox>
#include <benchmark/benchmark.h>

namespace {
// Each of the 20 offices gets one garage of 2,000 spaces, 1,500 registrations on spaces and 500
// without a space.
constexpr int kOffices = 20;
constexpr int kSpaces = 2000;
constexpr int kFixed = 1500;
constexpr int kNonFixed = 500;

void prepare()
{
    // This benchmark runs on SQLite only, and all offices are inserted in one transaction
    // committed at the end of prepare.
    bench_db::open(db::Engine::SQLite, QStringLiteral("vt_bench_registration_map"));
    schema::create(false);
    db::Transaction t;
    for (int o = 1; o <= kOffices; ++o) {
        const QString office = QStringLiteral("%1").arg(o, 2, 10, QLatin1Char('0'));
        db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES (?, ?, 'D01', 0)"),
                 {office, QStringLiteral("管理处") + office});
        db::exec(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES (?, '1', '车库', ?, 0)"),
                 {office, kSpaces});
        // Spaces are numbered 001 to 2000, zero-padded to three digits. Every seventeenth space is
        // marked self-use, and the series bound kSpaces is bound before the office.
        db::exec(QStringLiteral(
                     "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 自用, 收费标准, Sc) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "SELECT ?, '1', CASE WHEN i < 10 THEN '00' || CAST(i AS VARCHAR(10)) "
                     "WHEN i < 100 THEN '0' || CAST(i AS VARCHAR(10)) ELSE CAST(i AS VARCHAR(10)) END, "
                     "'小型车', '开发商产权', CASE WHEN i % 17 = 0 THEN 1 ELSE 0 END, 300, 0 FROM n"),
                 {kSpaces, office});
        // Registrations on the first spaces, then those without a fixed space.
        db::exec(QStringLiteral(
                     "INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型, 车主姓名, 牌照号, 登记日期, 用户类型) "
                     "SELECT 管理处, 车库编号, 车位编号, '小型车', '车主' || 车位编号, '粤B' || 车位编号, '2026-01-01', '非小区业户' "
                     "FROM 车位说明表 WHERE 管理处 = ? AND ID IN (SELECT ID FROM 车位说明表 WHERE 管理处 = ? ORDER BY ID LIMIT ?)"),
                 {office, office, kFixed});
        // Links each space to the registration on it. Spaces without one get NULL from the empty
        // subquery, which leaves 500 free spaces per office.
        db::exec(QStringLiteral("UPDATE 车位说明表 SET DJ_ID = (SELECT r.登记ID FROM 车位申请登记表 r WHERE r.管理处 = 车位说明表.管理处 "
                                "AND r.车库编号 = 车位说明表.车库编号 AND r.车位编号 = 车位说明表.车位编号) WHERE 管理处 = ?"),
                 {office});
        // Registrations without a fixed space keep a NULL space number.
        db::exec(QStringLiteral(
                     "INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型, 车主姓名, 登记日期, 用户类型) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "SELECT ?, '1', NULL, '小型车', '无固定' || CAST(i AS VARCHAR(10)), '2026-01-01', '非小区业户' FROM n"),
                 {kNonFixed, office});
    }
    t.commit();
}

// Times the map's database reads plus the layout, moving to the next office on each iteration: the
// k-th iteration reads office k % 20 + 1.
void BM_LoadRegistrationMap(benchmark::State &state)
{
    int office = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("%1").arg(office % kOffices + 1, 2, 10, QLatin1Char('0'));
        ++office;
        // Reset per iteration, so the statements counter holds one map's count; the counters keep
        // the last iteration's values.
        db::resetStatementCount();
        const registration::MapData data = registration::loadMap(code, QStringLiteral("1"));
        QList<garage_map::SpaceInput> inputs;
        inputs.reserve(data.spaces.size());
        for (const registration::MapSpace &s : data.spaces)
            inputs.append({s.cell.车位编号, s.hasCategory, s.selfUse, s.registered});
        // Uses the same layout arguments as BM_LayoutOnly, so the difference between the two
        // benchmarks is the reads and the conversion.
        const garage_map::Layout l = garage_map::layout(data.capacity, 24000, 600, inputs, int(data.nonFixed.size()));
        benchmark::DoNotOptimize(l);
        state.counters["statements"] = double(db::statementCount());
        state.counters["spaces"] = double(data.spaces.size());
        state.counters["registered"] = double(l.registered);
        state.counters["nonFixed"] = double(data.nonFixed.size());
    }
}
BENCHMARK(BM_LoadRegistrationMap)->Unit(benchmark::kMillisecond);

// Times only the layout, over inputs built once to mirror the generated garage: three-digit
// numbers, every seventeenth space self-use and the first 1,500 registered.
void BM_LayoutOnly(benchmark::State &state)
{
    QList<garage_map::SpaceInput> inputs;
    for (int i = 1; i <= kSpaces; ++i)
        inputs.append({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), true, i % 17 == 0, i <= kFixed});
    for (auto _ : state) {
        const garage_map::Layout l = garage_map::layout(kSpaces, 24000, 600, inputs, kNonFixed);
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMicrosecond);
// The whole build in the window: the reads, the layout and painting 2,500
// cells of the map, as the garage choice does it.
void BM_DrawMapInTheWindow(benchmark::State &state)
{
    gHasSpecialAudit = true;
    // The window is shown and events are processed before choosing the first office and garage, so
    // each iteration times only the garage choice that redraws the map.
    CW定期车位登记 window;
    window.resize(1600, 1000);
    window.show();
    QCoreApplication::processEvents();
    window.Combo2_0->setCurrentIndex(0);
    window.Combo2_Click(0);
    window.Combo2_1->setCurrentIndex(0);
    for (auto _ : state) {
        db::resetStatementCount();
        // processEvents after the click lets the painting queued by the rebuild run inside the
        // timed iteration.
        window.Combo2_Click(1);
        QCoreApplication::processEvents();
        state.counters["statements"] = double(db::statementCount());
        state.counters["cells"] = double(window.state().SpaceCells.size());
    }
}
BENCHMARK(BM_DrawMapInTheWindow)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the widget benchmark run without a display unless another
    // platform is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Data is prepared once after Initialize and shared by all three benchmarks; the database is
    // dropped after they finish.
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_db::drop();
    return 0;
}
