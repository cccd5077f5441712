// The collection reports as a user waits for them: from the click on
// "开始统计" (or "确定") to the filled grid, the worker's connection
// included, in the report windows themselves. Generated data: one office of
// 10,000 payers (8,000 registrations on a space, 1,500 without one, 500
// space owners) over four years, and a second office; the receivables report
// for a whole year (10,000 payer rows), the detail report for one month.
//
// Each report: the first click after the report thread was stopped (it opens
// the worker's connection), then the median of nine clicks; the statements
// of one click; the median of five runs of its queries alone and of its grid
// fill alone. Then, in the same run, the ledger's other years and other
// offices are doubled and both reports are timed again: the reports read
// only their period's and office's rows, so neither time may change by more
// than a fifth.
//
//   build/bench/vt_bench_reports            SQLite, a temporary file
//   pg_virtualenv -t build/bench/vt_bench_reports --pg
//                                           PostgreSQL: a database of its own
//                                           created from the PG* variables
//   VT_BENCH_KEEP=1                         keeps the database (file or name
//                                           printed) for looking at plans
// It ends with 1 when a goal is missed.
#include "bench_db.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "common/schema.h"
#include "reports/collection_detail.h"
#include "reports/frm车位应收帐款收款情况.h"
#include "reports/frm车位收款明细统计.h"
#include "reports/frozen_grid.h"
#include "reports/receivable_report.h"
#include "reports/report_worker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {
constexpr int kFixed = 8000;        // registrations of office 01 on a space
constexpr int kNonFixed = 1500;     // without one
constexpr int kOwners = 500;        // space ownerships
constexpr int kOtherOffice = 2000;  // registrations of office 02 (and 03 once doubled)
constexpr int kClicks = 9;
constexpr int kRuns = 5;

bool gPostgres = false;

void run(const QString &sql, const QVariantList &binds = {}) { db::exec(sql, binds); }

// Month keys and collection dates of a set of months (1: 2022-2025, the
// base; 2: 2019-2021, the other years added when doubling).
void addMonths(int set, int firstYear, int years)
{
    for (int i = 0; i < years * 12; ++i) {
        const QDate d(firstYear + i / 12, i % 12 + 1, 10);
        run(QStringLiteral("INSERT INTO bench_months (msets, i, mkey, paid) VALUES (?, ?, ?, ?)"),
            {set, i, d.toString(QStringLiteral("yyyyMM")), db::dateValue(d)});
    }
}

// Receivables of every payer of `office` for the months of `set`: about one
// in seven open; owners' space fees for office 01.
void addLedger(const QString &office, int set)
{
    run(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) "
                       "SELECT r.登记ID, '0301', m.mkey, CASE WHEN r.登记ID % 3 = 0 THEN 250.5 ELSE 300 END, "
                       "CASE WHEN (r.登记ID + m.i) % 7 = 0 THEN NULL ELSE m.paid END, "
                       "CASE WHEN (r.登记ID + m.i) % 7 = 0 THEN NULL WHEN r.登记ID % 2 = 0 THEN '现金' ELSE '微信支付' END "
                       "FROM 车位申请登记表 r CROSS JOIN bench_months m WHERE r.管理处 = ? AND m.msets = ?"),
        {office, set});
    if (office != QLatin1String("01"))
        return;
    run(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) "
                       "SELECT p.ID, '0302', m.mkey, 80, CASE WHEN (p.ID + m.i) % 5 = 0 THEN NULL ELSE m.paid END, "
                       "CASE WHEN (p.ID + m.i) % 5 = 0 THEN NULL ELSE '银行转账' END "
                       "FROM 车位产权 p CROSS JOIN bench_months m WHERE m.msets = ?"),
        {set});
}

void addOtherOffice(const QString &office)
{
    run(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名) VALUES (?, '1', '商务库')"), {office});
    run(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号) "
                       "SELECT ?, '1', NULL, '商务' || CAST(i AS VARCHAR(10)), '公司' || CAST(i AS VARCHAR(10)), 'X' "
                       "FROM bench_n WHERE i <= ?"),
        {office, kOtherOffice});
}

void settle() { run(gPostgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE")); }

void generate()
{
    schema::create(false);
    db::Transaction t;
    run(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name) VALUES ('01', '滨江花园'), ('02', '商务中心'), "
                       "('03', '科技园')"));
    run(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费'), "
                       "('0302', '产权车位管理费', '停车收费')"));
    run(QStringLiteral("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金'), ('银行转账'), ('微信支付')"));
    run(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名) VALUES ('01', '1', '一号库'), ('01', '2', '二号库'), "
                       "('01', '3', '三号库'), ('01', '4', '四号库')"));
    // 1..10000 from digits, portable to both engines.
    run(QStringLiteral("CREATE TABLE bench_d (i INTEGER)"));
    run(QStringLiteral("INSERT INTO bench_d (i) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"));
    run(QStringLiteral("CREATE TABLE bench_n (i INTEGER)"));
    run(QStringLiteral("INSERT INTO bench_n (i) SELECT a.i + 10 * b.i + 100 * c.i + 1000 * d.i + 1 "
                       "FROM bench_d a, bench_d b, bench_d c, bench_d d"));
    run(QStringLiteral("CREATE TABLE bench_months (msets INTEGER, i INTEGER, mkey VARCHAR(6), paid %1)")
            .arg(gPostgres ? QStringLiteral("DATE") : QStringLiteral("TEXT")));
    addMonths(1, 2022, 4);
    addMonths(2, 2019, 3);
    run(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称) "
                       "SELECT '01', CAST(1 + i % 4 AS VARCHAR(10)), CAST(i AS VARCHAR(10)), 'B-' || CAST(i AS VARCHAR(10)) "
                       "FROM bench_n WHERE i <= ?"),
        {kFixed + kOwners});
    run(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号) "
                       "SELECT '01', CAST(1 + i % 4 AS VARCHAR(10)), CASE WHEN i <= ? THEN CAST(i AS VARCHAR(10)) END, "
                       "CAST(1 + i % 30 AS VARCHAR(10)) || '栋' || CAST(i AS VARCHAR(10)), '用户' || CAST(i AS VARCHAR(10)), "
                       "'粤B' || CAST(10000 + i AS VARCHAR(10)) FROM bench_n WHERE i <= ?"),
        {kFixed, kFixed + kNonFixed});
    addOtherOffice(QStringLiteral("02"));
    run(QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人) SELECT s.ID, '业主' || s.车位编号 FROM 车位说明表 s "
                       "WHERE s.管理处 = '01' AND s.ID > (SELECT MIN(ID) FROM 车位说明表) + ? - 1"),
        {kFixed});
    addLedger(QStringLiteral("01"), 1);
    addLedger(QStringLiteral("02"), 1);
    t.commit();
    // A settled database: statistics gathered and, on PostgreSQL, the ledger
    // vacuumed as the autovacuum would have done after the load.
    settle();
}

// Twice the ledger rows outside the reports' office and period: office 01
// gets three more years (as many rows as its other years of the base), and
// a third office as large as the second.
void doubleOtherRows()
{
    db::Transaction t;
    addLedger(QStringLiteral("01"), 2);
    addOtherOffice(QStringLiteral("03"));
    addLedger(QStringLiteral("03"), 1);
    t.commit();
    settle();
}

qint64 ledgerRows() { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ")).toLongLong(); }

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

template <class T>
T *named(QWidget *w, const char *name)
{
    T *t = w->findChild<T *>(QString::fromLatin1(name));
    if (!t)
        qFatal("no control %s", name);
    return t;
}

void chooseOffice(QWidget *w)
{
    auto *offices = named<QComboBox>(w, "Combo1");
    const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
}

struct Clicks
{
    double first = 0;     // after the report thread was stopped: opens the connection
    double median = 0;    // of kClicks clicks
    qint64 statements = 0;
    int rows = 0;
};

// Clicks `button` of `w` and waits, handling events, until the build is done.
template <class W>
double clickAndWait(W *w, QPushButton *button)
{
    return timed([&] {
        button->click();
        while (w->isBuilding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}

template <class W>
Clicks clickRuns(W *w, QPushButton *button, const char *gridName, const msg::Recorder &messages)
{
    Clicks c;
    reports::StopReportWork();
    c.first = clickAndWait(w, button);
    QList<double> times;
    for (int i = 0; i < kClicks; ++i) {
        db::resetStatementCount();
        times << clickAndWait(w, button);
        c.statements = db::statementCount();
    }
    c.median = median(times);
    c.rows = named<FlexGrid>(w, gridName)->rows();
    if (!messages.shown().isEmpty())
        qFatal("the report said: %s", qPrintable(messages.last()));
    return c;
}

Clicks receivablesClicks(const msg::Recorder &messages)
{
    auto *w = new frm车位应收帐款收款情况;
    w->resize(1400, 900);
    w->show();
    chooseOffice(w);
    named<QCheckBox>(w, "Check2")->click();
    named<QCheckBox>(w, "Check3")->click();
    named<QComboBox>(w, "Combo3")->setCurrentIndex(2);
    named<QDateEdit>(w, "DTPicker1")->setDate(QDate(2025, 3, 1));
    const Clicks c = clickRuns(w, named<QPushButton>(w, "Command1"), "Grid1", messages);
    delete w;
    return c;
}

Clicks detailClicks(const msg::Recorder &messages)
{
    auto *w = new frm车位收款明细统计;
    w->resize(1400, 900);
    w->show();
    named<QPushButton>(w, "Command1")->click();
    chooseOffice(w);
    auto *garages = named<QTreeWidget>(w, "TreeView1");
    for (int i = 0; i < garages->topLevelItemCount(); ++i)
        garages->topLevelItem(i)->setCheckState(0, Qt::Checked);
    named<QTreeWidget>(w, "TreeView2")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    named<QDateEdit>(w, "DTPicker1")->setDate(QDate(2025, 6, 1));
    named<QDateEdit>(w, "DTPicker2")->setDate(QDate(2025, 6, 30));
    named<QRadioButton>(w, "Option1(0)")->setChecked(true);
    // "确定" hides the options panel; "统计" shows it again before each click.
    auto *options = named<QPushButton>(w, "Command1");
    auto *confirm = named<QPushButton>(w, "Command5");
    Clicks c;
    reports::StopReportWork();
    c.first = clickAndWait(w, confirm);
    QList<double> times;
    for (int i = 0; i < kClicks; ++i) {
        options->click();
        db::resetStatementCount();
        times << clickAndWait(w, confirm);
        c.statements = db::statementCount();
    }
    c.median = median(times);
    c.rows = named<FlexGrid>(w, "GridMX")->rows();
    if (!messages.shown().isEmpty())
        qFatal("the report said: %s", qPrintable(messages.last()));
    delete w;
    return c;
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

struct Parts
{
    double queries = 0;
    double fill = 0;
};

Parts receivableParts()
{
    QList<double> queries, fills;
    reports::ReceivableReport report;
    const auto s = yearSelection();
    for (int i = 0; i < kRuns; ++i)
        queries << timed([&] { report = reports::LoadReceivableReport(s); });
    for (int i = 0; i < kRuns; ++i) {
        // A fresh grid laid out for the period, filled as the window fills it.
        reports::FrozenGrid grid;
        grid.resize(1000, 700);
        reports::PrepareReceivableGrid(&grid, s.period.index, QApplication::font());
        fills << timed([&] {
            grid.setUpdatesEnabled(false);
            grid.suspendFrozen();
            reports::FillReceivableGrid(&grid, report, s.period, false, QApplication::font());
            grid.resumeFrozen();
            grid.setFrozenColumns(6);
            grid.setUpdatesEnabled(true);
        });
    }
    return {median(queries), median(fills)};
}

Parts detailParts()
{
    QList<double> queries, fills;
    reports::DetailResult result;
    for (int i = 0; i < kRuns; ++i)
        queries << timed([&] { result = reports::LoadCollectionDetail(monthSelection()); });
    for (int i = 0; i < kRuns; ++i) {
        FlexGrid grid;
        reports::PrepareDetailGrid(&grid, QApplication::font());
        fills << timed([&] {
            grid.setUpdatesEnabled(false);
            reports::FillDetailGrid(&grid, result);
            grid.setUpdatesEnabled(true);
        });
    }
    return {median(queries), median(fills)};
}

struct Round
{
    qint64 ledger = 0;
    Clicks receivables, detail;
    Parts receivableParts, detailParts;
};

Round measure(const msg::Recorder &messages)
{
    Round r;
    r.ledger = ledgerRows();
    r.receivables = receivablesClicks(messages);
    r.detail = detailClicks(messages);
    r.receivableParts = receivableParts();
    r.detailParts = detailParts();
    return r;
}

void print(const char *title, const Round &r)
{
    std::printf("%s (%lld receivables)\n", title, r.ledger);
    std::printf("  receivables, whole year: first click %.0f ms, median of %d clicks %.0f ms, %lld statements, "
                "%d grid rows; queries %.0f ms, grid fill %.0f ms\n",
                r.receivables.first, kClicks, r.receivables.median, r.receivables.statements, r.receivables.rows,
                r.receivableParts.queries, r.receivableParts.fill);
    std::printf("  detail, one month:       first click %.0f ms, median of %d clicks %.0f ms, %lld statements, "
                "%d grid rows; queries %.0f ms, grid fill %.0f ms\n",
                r.detail.first, kClicks, r.detail.median, r.detail.statements, r.detail.rows, r.detailParts.queries,
                r.detailParts.fill);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pg") == 0)
            gPostgres = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_db::open(gPostgres ? db::Engine::PostgreSQL : db::Engine::SQLite, QStringLiteral("vt_bench_reports"));
    login_state::set({"9001", "赵主任", "D09", "财务部", "P901", "系统管理员", "09", "职能部门", "C9", "管理员"});
    gHasSpecialAudit = true;   // every office in the lists
    msg::Recorder messages;
    std::printf("%s\n", gPostgres ? "PostgreSQL" : "SQLite");
    QElapsedTimer timer;
    timer.start();
    generate();
    std::printf("generated %lld receivables in %.1f s\n", ledgerRows(), timer.elapsed() / 1000.0);
    const Round base = measure(messages);
    print("base", base);

    timer.restart();
    doubleOtherRows();
    std::printf("other years and offices doubled in %.1f s\n", timer.elapsed() / 1000.0);
    const Round doubled = measure(messages);
    print("doubled", doubled);

    bool ok = true;
    auto verdict = [&ok](bool met, const QString &what) {
        ok = ok && met;
        std::printf("%s %s\n", met ? "met:   " : "MISSED:", qPrintable(what));
    };
    const double rr = doubled.receivables.median / base.receivables.median;
    const double dr = doubled.detail.median / base.detail.median;
    verdict(rr <= 1.2, QStringLiteral("receivables report with twice the other rows: %1 of its time").arg(rr, 0, 'f', 2));
    verdict(dr <= 1.2, QStringLiteral("detail report with twice the other rows: %1 of its time").arg(dr, 0, 'f', 2));
    verdict(base.receivables.statements == 3 && doubled.receivables.statements == 3,
            QStringLiteral("receivables report: 3 statements a click"));
    verdict(base.detail.statements == 2 && doubled.detail.statements == 2,
            QStringLiteral("detail report: 2 statements a click"));
    for (const Round *r : {&base, &doubled})
        verdict(r->receivableParts.fill <= r->receivableParts.queries,
                QStringLiteral("grid fill of %1 payer rows (%2 ms) not longer than the queries (%3 ms)")
                    .arg(r->receivables.rows - 5)
                    .arg(r->receivableParts.fill, 0, 'f', 0)
                    .arg(r->receivableParts.queries, 0, 'f', 0));
    reports::StopReportWork();
    bench_db::drop();
    return ok ? 0 : 1;
}
