// "收款确定及发票处理" as the cashier clicks it, in the fee-collection window
// itself: a payer of 12 and one of 72 unpaid months, collected without a bill
// ("不记录票据信息"), on a ledger of about 196,000 receivables with 2,000
// holds (1,000 open) over other payers' months. Each click is timed from the
// click to the reloaded list, with the statements it ran; beside it, in the
// same process and on the same months, the bare yardstick: one set-based
// UPDATE of those months by their keys, without a guard, in a transaction of
// its own; and the recording alone (RecordCollection of the write-back the
// window builds: the period's lock, the months' lock and the guarded update,
// committed). The months are made
// due again between runs (not timed). Reports the median of the runs, the
// ratio click ÷ yardstick, and the statements times a round trip of 1 ms and
// of 20 ms (a workstation across a building, a server in another city).
//
//   build/bench/vt_bench_confirm            (SQLite)
//   pg_virtualenv -t build/bench/vt_bench_confirm --pg
//
// Ends with 1 when a goal is missed (more than 12 statements a click, or a
// click beyond 1.5 × its yardstick).
#include "bench_db.h"
#include "collection/collection_recording.h"
#include "collection/frm停车费收费.h"
#include "collection/ledger_writeback.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "platform/clock.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool gPostgres = false;
constexpr int kRuns = 9;
constexpr int kOtherPayers = 2700;   // × 72 months
constexpr int kHolds = 2000;         // every other one open

struct Payer
{
    qint64 id;
    const char *node;   // the tree node's leading text (space number)
    int months;
};
const Payer kPayers[] = {{2, "007 ", 12}, {1, "005 ", 72}};

// A bound value inside a CASE: typed on PostgreSQL, as it is on SQLite
// (whose CAST to a date type would make a number of it).
QString typed(const char *type)
{
    return gPostgres ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
}

void generate()
{
    db::Transaction t;
    // The payers' months: unpaid, one a month back from December 2025.
    db::exec(QStringLiteral("DELETE FROM 待核实事项应收 WHERE ZJ_ID IN (SELECT ZJ_ID FROM WYZJ WHERE DJ_ID IN (1, 2) AND ZJ_SKRQ IS NULL)"));
    db::exec(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID IN (1, 2) AND ZJ_SKRQ IS NULL"));
    for (const Payer &p : kPayers)
        db::exec(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX) "
                                "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < ?) "
                                "SELECT ?, '0301', CAST(2025 - (k / 12) AS VARCHAR(4)) || CASE WHEN 12 - k % 12 < 10 THEN '0' "
                                "ELSE '' END || CAST(12 - k % 12 AS VARCHAR(2)), 300, '叁佰圆整' FROM m"),
                 {p.months - 1, p.id});
    // Other payers: six years each, the first half paid.
    db::exec(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式, 收入) "
                            "WITH RECURSIVE r(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM r WHERE i < ?), "
                            "m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < 71) "
                            "SELECT r.i, '0301', CAST(2020 + k / 12 AS VARCHAR(4)) || CASE WHEN k % 12 < 9 THEN '0' ELSE '' END || "
                            "CAST(k % 12 + 1 AS VARCHAR(2)), "
                            "300, CASE WHEN k < 36 THEN %1 END, CASE WHEN k < 36 THEN '现金' END, CASE WHEN k < 36 THEN 300 END "
                            "FROM r CROSS JOIN m")
                 .arg(typed("DATE")),
             {100000 + kOtherPayers - 1, db::dateValue(QDate(2023, 1, 5))});
    // Holds over three unpaid months of other payers each; every other one
    // settled.
    db::exec(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 核实人, 核实时间, 核实结果) "
                            "WITH RECURSIVE h(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM h WHERE i < ?) "
                            "SELECT CASE WHEN i % 4 < 2 THEN '扫码支付' ELSE '已打印票据' END, 100000 + i, '202301,202302,202303', "
                            "900, '生成的事项', %1, '张敏', CASE WHEN i % 2 = 1 THEN '张敏' END, "
                            "CASE WHEN i % 2 = 1 THEN %1 END, "
                            "CASE WHEN i % 2 = 1 THEN '已核实' END FROM h")
                 .arg(typed("TIMESTAMP")),
             {kHolds - 1, db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(9, 0))),
              db::dateTimeValue(QDateTime(QDate(2026, 12, 2), QTime(9, 0)))});
    db::exec(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT h.ID, w.ZJ_ID FROM 待核实事项 h JOIN WYZJ w "
                            "ON w.DJ_ID = h.DJ_ID AND w.ZJ_LX = '0301' AND w.ZJ_CNY IN ('202301', '202302', '202303') "
                            "WHERE h.明细 = '生成的事项'"));
    t.commit();
    if (gPostgres)
        db::exec(QStringLiteral("ANALYZE"));
}

qint64 scalar(const QString &sql, const QVariantList &binds = {}) { return db::scalar(sql, binds).toLongLong(); }

QList<qint64> monthsOf(const Payer &p)
{
    QList<qint64> ids;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = '0301' "
                                                      "AND ZJ_CNY < '202601' ORDER BY ZJ_ID"),
                                       {p.id}))
        ids << r.value(0).toLongLong();
    return ids;
}

void makeDue(const QList<qint64> &months)
{
    QVariantList binds;
    const QString marks = db::keyMarks(months, binds);
    db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                            "票据入库单编号 = NULL WHERE ZJ_ID IN (") +
                 marks + u')',
             binds);
}

template <class T> T *control(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromUtf8(name)); }

void openPayer(frm停车费收费 *w, const Payer &p)
{
    auto *offices = control<QComboBox>(w, "Combo9");
    const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
    auto *tree = control<QTreeWidget>(w, "TreeView1");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(QString::fromUtf8(p.node))) {
            Q_EMIT tree->itemClicked(*it, 0);
            break;
        }
    auto *kinds = control<QComboBox>(w, "Combo4");
    const int k = kinds->findText(QStringLiteral("不记录票据信息"), Qt::MatchStartsWith);
    kinds->setCurrentIndex(k);
    Q_EMIT kinds->activated(k);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

struct Figures
{
    double click = 0, bare = 0, recording = 0;
    qint64 statements = 0;
    bool collected = true;
};

Figures measure(frm停车费收费 *w, msg::Recorder &messages, const Payer &p)
{
    const QList<qint64> months = monthsOf(p);
    std::vector<double> clicks, bares, recordings;
    // The recording alone, as the window builds it for "不记录票据信息".
    collection::WriteBackInput in;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = '0301' "
                                                      "AND ZJ_CNY < '202601' ORDER BY ZJ_CNY"),
                                       {p.id})) {
        collection::ReceivableRow row;
        row.ZJ_ID = r.value(0).toLongLong();
        row.ZJ_LX = QStringLiteral("0301");
        row.年月 = r.text(QStringLiteral("ZJ_CNY"));
        row.金额 = Money::fromYuan(300);
        row.tick = collection::Tick::Selected;
        in.receivables << row;
    }
    in.withoutLines = true;
    in.无需打印票据 = true;
    in.collectionDate = in.today = QDate(2026, 12, 14);
    in.paymentMethod = QStringLiteral("现金");
    in.userName = QStringLiteral("张敏");
    in.登记ID = p.id;
    // As the window builds it: written only in an open period of the
    // payer's department, under the period's lock.
    in.openPeriodOf = QStringLiteral("D01");
    Figures f;
    QElapsedTimer timer;
    for (int run = 0; run < kRuns; ++run) {
        makeDue(months);
        openPayer(w, p);
        control<QPushButton>(w, "Command2")->click();
        messages.clear();
        messages.answer(msg::Yes);   // 不记录票据信息：只记录收款，不打印票据。是否继续？
        db::resetStatementCount();
        timer.start();
        control<QPushButton>(w, "Command12")->click();
        clicks.push_back(timer.nsecsElapsed() / 1e6);
        f.statements = std::max(f.statements, db::statementCount());
        QVariantList binds;
        const QString marks = db::keyMarks(months, binds);
        if (scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL AND ZJ_ID IN (") + marks + u')', binds) !=
                months.size() ||
            messages.last() != QStringLiteral("收款记录处理完成！")) {
            f.collected = false;
            std::printf("  run %d: not collected: %s\n", run, qPrintable(messages.texts().join(QStringLiteral(" / "))));
        }

        // The yardstick: the same months, one bare set-based UPDATE.
        makeDue(months);
        QVariantList bare{db::dateValue(QDate(2026, 12, 14)), QStringLiteral("现金"), QStringLiteral("张敏"),
                          db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(0, 0)))};
        const QString bareMarks = db::keyMarks(months, bare);
        timer.start();
        {
            db::Transaction t;
            db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, updatedate = ?, 收入 = ZJ_JE "
                                    "WHERE ZJ_ID IN (") +
                         bareMarks + u')',
                     bare);
            t.commit();
        }
        bares.push_back(timer.nsecsElapsed() / 1e6);

        makeDue(months);
        timer.start();
        collection::CollectionRecording rec;
        rec.ledger = collection::处理WYZJ数据(in).statements;
        collection::RecordCollection(rec);
        recordings.push_back(timer.nsecsElapsed() / 1e6);
    }
    makeDue(months);
    f.click = median(clicks);
    f.bare = median(bares);
    f.recording = median(recordings);
    return f;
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
    bench_db::open(gPostgres ? db::Engine::PostgreSQL : db::Engine::SQLite, QStringLiteral("vt_bench_confirm"));
    schema::create(true);
    login_state::set({"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"});
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    msg::Recorder messages;
    QElapsedTimer timer;
    timer.start();
    generate();
    std::printf("%s: %lld receivables, %lld holds (%lld open), generated in %.1f s\n", gPostgres ? "PostgreSQL" : "SQLite",
                scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ")), scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")),
                scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), timer.elapsed() / 1000.0);

    auto *w = new frm停车费收费;
    w->show();
    bool ok = true;
    std::printf("%-7s %9s %8s %6s %11s %6s %11s %10s %11s\n", "months", "click ms", "bare ms", "ratio", "recording ms",
                "ratio", "statements", "+ at 1 ms", "+ at 20 ms");
    for (const Payer &p : kPayers) {
        const Figures f = measure(w, messages, p);
        const double ratio = f.click / f.bare;
        std::printf("%-7d %9.2f %8.2f %6.2f %12.2f %6.2f %11lld %7lld ms %8lld ms\n", p.months, f.click, f.bare, ratio,
                    f.recording, f.recording / f.bare, f.statements, f.statements, f.statements * 20);
        if (!f.collected || f.statements > 12 || ratio > 1.5) {
            ok = false;
            std::printf("MISSED: %d months: %s\n", p.months,
                        !f.collected ? "not collected" : f.statements > 12 ? "more than 12 statements" : "beyond 1.5 × the yardstick");
        }
    }
    delete w;
    bench_db::drop();
    return ok ? 0 : 1;
}
