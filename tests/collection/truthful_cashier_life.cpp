// The truthful cashier through a registration's whole life: the settlement
// with its bill printed by the tax-control program (driven through the
// desktop, whose fake is the program: it prints on its paper roll when its
// print button is clicked, and its number box holds the last number
// printed) or recorded without printing, paid in every way it offers; a
// print that came out wrong red-reversed by the refund's negative invoice;
// the cancellation (注销) in the registration window; a period closed
// (封帐) by the accounting program and opened again, or closed on a
// connection of its own in another thread at the same instant as a desk
// writes on a day in it; a program ending while
// its request is on its way and starting again within and after the wait;
// a desk stalled past its wait while the other desk answers, settles and
// cancels; a late answer read; each desk in a time zone of its own (the
// process's zone, the workstation clock and the desk's database session
// switched whenever a desk acts).
#include "truthful_cashier.h"

#include "collection/frm停车费收费.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/ledger_guards.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "registration/CW定期车位登记.h"
#include "registration/settlement_handover.h"
#include "settlement/CW结帐.h"
#include "settlement/frm税控发票打印.h"
#include "settlement/frm税控发票退票处理.h"
#include "settlement/frm结账步骤.h"
#include "settlement/register_windows.h"
#include "settlement/settlement_bill_printer.h"
#include "shell/window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTimeZone>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <ctime>
#include <future>
#include <thread>

namespace model {

namespace {
// Desk A in UTC+8, desk B west of UTC (UTC-5 in winter), unless
// VT_MODEL_ZONES="zone;zone" says otherwise.
const char *const kZoneA = "Asia/Shanghai";
const char *const kZoneB = "America/New_York";
// The tax-control program of D01 and its book.
const QString kTaxTitle = QStringLiteral("税控发票开票系统");
const QString kTaxBook = QStringLiteral("SK2026-0101");
const quint64 kTaxWindow = 7;
// How often a step meets a close of the period while its question is open,
// or is a scan paid after its months were taken elsewhere (one step in so
// many), and the salts of their streams.
const quint64 kCloseWhileAskedEvery = 12;
const quint64 kLostElsewhereEvery = 30;
const quint64 kCloseWhileAskedSalt = 13078;
const quint64 kLostElsewhereSalt = 37;
// Where its steps click (the demo's steps): the payer, the first amount,
// print; the refunded invoice's number, red-reverse.
const QString kAtPayer = QStringLiteral("270,173");
const QString kAtAmount = QStringLiteral("390,208");
const QString kAtPrint = QStringLiteral("170,285");
const QString kAtOriginal = QStringLiteral("195,333");
const QString kAtRedReverse = QStringLiteral("490,335");
const QString kPrintRunStarts = QStringLiteral("130,60");     // its first click
const QString kRefundRunStarts = kAtOriginal;

QString captured(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

// The database's clock for waits, moved by `seconds`.
QString requestClockPlus(int seconds)
{
    return db::engine() == db::Engine::PostgreSQL
               ? QStringLiteral("(clock_timestamp() AT TIME ZONE 'UTC') + INTERVAL '%1 seconds'").arg(seconds)
               : QStringLiteral("datetime('now', '%1 seconds')").arg(seconds);
}
} // namespace

// ---- set-up, zones ------------------------------------------------------------

void CashierModel::lifeSetUp()
{
    QStringList zones{QString::fromLatin1(kZoneA), QString::fromLatin1(kZoneB)};
    const QStringList asked = qEnvironmentVariable("VT_MODEL_ZONES").split(u';', Qt::SkipEmptyParts);
    if (asked.size() == 2)
        zones = asked;
    m_desks[0].zone = zones.at(0);
    m_desks[1].zone = zones.at(1);
    m_sameInstantRng.seed(m_o.seed * 7919 + 17);
    m_closeWhileAskedRng.seed(m_o.seed * 104729 + kCloseWhileAskedSalt);
    m_lostElsewhereRng.seed(m_o.seed * 130363 + kLostElsewhereSalt);
    m_openMatterRng.seed(m_o.seed * 104729 + 31);
    m_hadTz = qEnvironmentVariableIsSet("TZ");
    m_savedTz = qgetenv("TZ");
    // The run starts at 09:00 at desk A.
    m_utc = QDateTime(m_now.date(), m_now.time(), QTimeZone(zones.at(0).toUtf8())).toUTC();
    applyZone();

    // The tax-control program of D01 runs (its window is on the desktop),
    // and prints on its book's paper, number after number.
    m_desktop = std::make_unique<ScopedRecordingDesktop>();
    (*m_desktop)->windows.insert(kTaxWindow, kTaxTitle);
    (*m_desktop)->onEvent = [this](const QString &e) { taxProgramEvent(e); };
    {
        db::Transaction t;
        for (int i = 41; i <= 400; ++i)
            db::exec(QStringLiteral("INSERT INTO 票据 (ID, 入库单编号, 票据编号) VALUES (?, ?, ?)"),
                     {258000 + i, kTaxBook, QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'))});
        t.commit();
    }
    for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND 开票日期 IS NULL "
                                                      "AND 作废日期 IS NULL ORDER BY 票据编号"),
                                       {kTaxBook}))
        m_taxRoll << r.text(0);
    // The settlement prints through the tax-control dialog; a refund left
    // unrecorded is recorded where its months are met.
    RegisterSettlementWindows();
}

void CashierModel::lifeTearDown()
{
    settlement::SetSettlementBillPrinter({});
    collection::SetRefundRecorder({});
    registration_changes::SetSettlementHandOver({});
    windows::clearRegistry();
    m_desktop.reset();
    if (m_hadTz)
        qputenv("TZ", m_savedTz);
    else
        qunsetenv("TZ");
    tzset();
    m_zoneNow.clear();
}

void CashierModel::applyZone(bool entering)
{
    if (!m_utc.isValid() || m_desks.isEmpty())
        return;
    const Desk *d = current();
    const QString zone = d ? d->zone : m_desks.first().zone;
    if (zone.isEmpty())
        return;
    if (m_zoneNow != zone) {
        qputenv("TZ", zone.toUtf8());
        tzset();
        m_zoneNow = zone;
    }
    const QDateTime local = m_utc.toTimeZone(QTimeZone(zone.toUtf8()));
    m_now = QDateTime(local.date(), local.time());
    clock_::setFixed(m_now);
    // The desk's own session reads the server's local time in its zone.
    if (entering && d && db::engine() == db::Engine::PostgreSQL && !db::inTransaction())
        db::scalar(QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {zone});
}

// ---- steps --------------------------------------------------------------------

void CashierModel::addLifeSteps(QList<StepChoice> &choices, Desk &d, bool nested, bool quiet)
{
    if (quiet)
        return;
    if (nested) {
        // The second desk settles while the first waits.
        choices << StepChoice{2, [this, &d] { settleWithBill(d); }};
        return;
    }
    waitsPass();
    choices << StepChoice{6, [this, &d] { settleWithBill(d); }};
    // A registration settled as of a day that has come at this desk.
    const QDate today = m_utc.toTimeZone(QTimeZone(d.zone.toUtf8())).date();
    bool toCancel = false;
    for (qint64 p : std::as_const(m_settled))
        toCancel = toCancel || (!m_cancelled.contains(p) &&
                                db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = ? AND 结账日期 <= ?"),
                                           {p, db::dateValue(today)})
                                        .toInt() > 0);
    if (toCancel)
        choices << StepChoice{6, [this, &d] { cancelRegistration(d); }};
    if (m_closedPeriods.isEmpty())
        choices << StepChoice{2, [this] { closePeriod(); }};
    else
        choices << StepChoice{8, [this] { openPeriod(); }};
    choices << StepChoice{4, [this, &d] { endMidWait(d); }};
    choices << StepChoice{3, [this, &d] { lateAnswerAfterSettlement(d); }};
    bool late = false;
    for (const outside::VatDocument &doc : m_vat->documents())
        late = late || (!doc.manual && !doc.answerWritten && doc.plan.delivery == outside::Delivery::Late);
    if (late)
        choices << StepChoice{4, [this, &d] { lateAnswerRead(d); }};
    bool reachable = false;
    for (qint64 p : std::as_const(m_cancelled))
        reachable = reachable || payerHasOpenMatter(p);
    if (reachable)
        choices << StepChoice{3, [this, &d] { turnToCancelledPayer(d); }};
}

qint64 CashierModel::settleablePayer()
{
    // Payers stay in play: a settlement only while four others are left.
    if (m_payers.size() - m_settled.size() <= 4)
        return 0;
    // Mostly a payer with nothing open (else the settlement refuses, or,
    // while a matter could be lost by it, never).
    const bool quietOnly = !fixed(kOpenMattersLostAtCancellation) || !fixed(kSettlementPrintsBeforeRefusing) || chance(0.7);
    QList<qint64> out;
    for (qint64 p : std::as_const(m_payers))
        if (mayTake(p, false) && (!quietOnly || !payerHasOpenMatter(p)))
            out << p;
    if (m_nesting > 0 && out.contains(m_preferPayer) && chance(0.7))
        return m_preferPayer;
    return out.isEmpty() ? 0 : out.at(rnd(int(out.size())));
}

bool CashierModel::lifeMayTake(qint64 payer)
{
    if (m_cancelled.contains(payer))
        return false;
    // While a kept print's wait is reckoned by the local clock, a print
    // under way is not on its way for the other desk: it keeps away.
    if ((!fixed(kPrintWaitByLocalClock) || !fixed(kSettlementPrintsOverChangedListing)) && payer == m_printingPayer && current() &&
        current()->name != m_printingDesk)
        return false;
    // While a desk restarted within its wait is told to wait for itself,
    // it does not turn to that payer within the wait.
    if (!fixed(kRestartedDeskWaitsForItself) && current())
        for (const Ended &e : std::as_const(m_ended))
            if (!e.passed && e.payer == payer && e.desk == current()->name)
                return false;
    return true;
}

void CashierModel::lifeOpensPayer(Desk &d, qint64 registration)
{
    // A cancelled registration is listed (if at all) only once the office
    // is chosen again: while it has an open matter, it must be.
    if (!m_cancelled.contains(registration))
        return;
    choose(d.window, QStringLiteral("Combo9"), QStringLiteral("01 "));
    if (!payerHasOpenMatter(registration) || !fixed(kOpenMattersLostAtCancellation))
        return;
    auto *tree = d.window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("D%1").arg(registration))
            return;
    fail(QStringLiteral("the cancelled registration of payer %1 has an open matter, and desk %2 does not list it (%3)")
             .arg(registration)
             .arg(d.name, kOpenMattersLostAtCancellation));
}

void CashierModel::settleWithBill(Desk &d, qint64 payer)
{
    DeskScope s(*this, d);
    if (payer == 0)
        payer = settleablePayer();
    if (payer == 0 || m_settled.contains(payer))
        return;
    const std::optional<db::Row> reg =
        db::first(QStringLiteral("SELECT 车库编号, 车位编号 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    if (!reg)
        return;
    const bool paper = !m_settlePrinted && !m_stallSettleOnly && chance(0.3);
    // As of today, or (the customer leaving later) the end of a month to
    // come: the months up to it are billed. A payer paid up for the months
    // to come has them created first, more often than not.
    QDate asOf = m_now.date();
    // (As of today for the steps of the guards: a cancellation follows.)
    if (!m_settlePrinted && !m_stallSettleOnly && chance(0.6)) {
        if (m_nesting == 0 && chance(0.7) &&
            db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_CNY > ?"),
                       {payer, asOf.toString(QStringLiteral("yyyyMM"))})
                    .toInt() == 0) {
            if (shownPayer(d) != payer)
                openPayer(d, payer);
            if (shownPayer(d) == payer)
                prepaidHere(d, 1 + rnd(3));
        }
        QStringList unpaid;
        for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT ZJ_CNY FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NULL "
                                                          "AND ZJ_CNY > ? ORDER BY ZJ_CNY"),
                                           {payer, asOf.toString(QStringLiteral("yyyyMM"))}))
            unpaid << r.text(0);
        if (!unpaid.isEmpty()) {
            const QString month = unpaid.at(rnd(int(unpaid.size())));
            const QDate first(month.left(4).toInt(), month.mid(4).toInt(), 1);
            asOf = QDate(first.year(), first.month(), first.daysInMonth());
        }
    }
    note(QStringLiteral("#%1 desk %2: settles payer %3 as of %4, its bill %5")
             .arg(m_step)
             .arg(d.name)
             .arg(payer)
             .arg(asOf.toString(Qt::ISODate), paper ? QStringLiteral("recorded without printing") : QStringLiteral("printed")));
    ++m_lifeCounts[QStringLiteral("settlements tried")];
    std::unique_ptr<CW结帐> w(new CW结帐);
    w->show();
    if (!w->SelectRegistration(QStringLiteral("01"), reg->text(0), reg->text(1), payer)) {
        note(QStringLiteral("    the registration is not found"));
        return;
    }
    for (const char *date : {"DTPicker1(0)", "DTPicker1(1)"})
        w->findChild<QDateEdit *>(QString::fromLatin1(date))->setDate(asOf);
    press(w.get(), QStringLiteral("Command1"));
    if (w->findChild<QWidget *>(QStringLiteral("Picture1(0)"))->isVisibleTo(w.get())) {
        setChecked(w.get(), QStringLiteral("Check4"), paper);
        if (paper)
            choose(w.get(), QStringLiteral("Combo4"), QStringLiteral("FP2026-0801"));
        // Any way of payment the settlement offers.
        auto *methods = w->findChild<QComboBox *>(QStringLiteral("Combo6"));
        if (methods->count() > 0) {
            methods->setCurrentIndex(rnd(methods->count()));
            note(QStringLiteral("    paid by %1").arg(methods->currentText()));
            ++m_lifeCounts[QStringLiteral("settlement paid by ") + methods->currentText()];
        }
    }
    const qsizetype printedBefore = m_tax.size();
    const qint64 outerPayer = std::exchange(m_printingPayer, payer);
    const QString outerDesk = std::exchange(m_printingDesk, d.name);
    m_advanceVoided.clear();
    mattersBefore(payer);
    expectSettlementBill(d, w.get(), payer);
    if (!press(w.get(), QStringLiteral("Command2")))
        note(QStringLiteral("    结账确定 is off"));
    m_confirming.remove(d.name);
    m_printingPayer = outerPayer;
    m_printingDesk = outerDesk;
    w.reset();
    QCoreApplication::processEvents();
    const std::optional<db::Row> after = db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    if (after && !after->isNull(0)) {
        note(QStringLiteral("    payer %1 is settled").arg(payer));
        m_settled.insert(payer);
        ++m_lifeCounts[paper ? QStringLiteral("settled, bill without printing") : QStringLiteral("settled")];
    }
    // An invoice printed right for this settlement is recorded as its bill,
    // unless the other desk acted in between: else it was printed for a
    // settlement that then refused.
    for (qsizetype i = printedBefore; i < m_tax.size(); ++i) {
        TaxInvoice &inv = m_tax[i];
        if (inv.negative || inv.garbled || inv.registration != payer)
            continue;
        bool otherActed = false;
        for (qsizetype l = inv.logMark; l < m_log.size(); ++l)
            otherActed = otherActed || m_log.at(l).startsWith(QStringLiteral("  >> meanwhile"));
        const std::optional<db::Row> b = db::first(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                                                   {kTaxBook, inv.number});
        inv.recordedAtOnce = b && !b->isNull(0);
        if (!otherActed && (!b || b->isNull(0)) && fixed(kSettlementPrintsBeforeRefusing) && fixed(kSettlementPrintsOverChangedListing))
            fail(QStringLiteral("the settlement of payer %1 printed tax invoice %2 %3 right and then stopped without recording it (%4)")
                     .arg(payer)
                     .arg(kTaxBook, inv.number, kSettlementPrintsOverChangedListing));
    }
}

void CashierModel::cancelRegistration(Desk &d, qint64 payer)
{
    DeskScope s(*this, d);
    if (payer == 0) {
        QList<qint64> out;
        // Mostly one settled as of a day that has come at this desk (else
        // the cancellation is refused for its date).
        const bool due = chance(0.9);
        for (qint64 p : std::as_const(m_settled))
            if (!m_cancelled.contains(p) && (fixed(kOpenMattersLostAtCancellation) || !payerHasOpenMatter(p)) &&
                (!due || db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = ? AND 结账日期 <= ?"),
                                    {p, db::dateValue(m_now.date())})
                                 .toInt() > 0))
                out << p;
        std::sort(out.begin(), out.end());
        if (out.isEmpty())
            return;
        payer = out.at(rnd(int(out.size())));
    }
    const std::optional<db::Row> reg =
        db::first(QStringLiteral("SELECT 车库编号, 车位编号 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    if (!reg)
        return;
    note(QStringLiteral("#%1 desk %2: cancels (注销) the registration of payer %3 on %4")
             .arg(m_step)
             .arg(d.name)
             .arg(payer)
             .arg(m_now.date().toString(Qt::ISODate)));
    ++m_lifeCounts[QStringLiteral("cancellations tried")];
    std::unique_ptr<CW定期车位登记> w(new CW定期车位登记);
    w->resize(1200, 780);
    w->show();
    QCoreApplication::processEvents();
    const auto pick = [](QComboBox *box, const QString &startsWith) {
        const int i = box->findText(startsWith, Qt::MatchStartsWith);
        if (i < 0)
            return false;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
        QCoreApplication::processEvents();
        return true;
    };
    if (!pick(w->Combo2_0, QStringLiteral("01 ")) || !pick(w->Combo2_1, u'[' + reg->text(0) + u']')) {
        note(QStringLiteral("    the garage is not listed"));
        return;
    }
    // The registration's cell on the map: its space, or a cell of its own
    // below the numbered ones.
    int row = -1, col = -1;
    const auto &st = w->state();
    for (int i = 0; i < st.SpaceCells.size() && row < 0; ++i)
        if (st.SpaceCells.at(i).登记ID == payer) {
            row = i / st.MapColumns;
            col = i % st.MapColumns;
        }
    for (int r = 0; r < w->MSFlexGrid2->rows() && row < 0; ++r)
        for (int c = 0; c < w->MSFlexGrid2->cols() && row < 0; ++c)
            if (w->MSFlexGrid2->textMatrix(r, c) == QString::number(payer)) {
                row = r;
                col = c;
            }
    if (row < 0) {
        note(QStringLiteral("    the registration is not on the map"));
        return;
    }
    w->MSFlexGrid2->setCurrentCell(row, col);
    Q_EMIT w->MSFlexGrid2->cellClicked(row, col);
    QCoreApplication::processEvents();
    if (w->Command6->text() != QStringLiteral("注销/查看")) {
        note(QStringLiteral("    its cell offers %1").arg(w->Command6->text()));
        return;
    }
    w->Command6->click();
    mattersBefore(payer);
    if (!press(w.get(), QStringLiteral("Command1(3)")))
        note(QStringLiteral("    注销 is off"));
    w.reset();
    QCoreApplication::processEvents();
    const std::optional<db::Row> after = db::first(QStringLiteral("SELECT 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    if (after && !after->isNull(0)) {
        note(QStringLiteral("    payer %1 is cancelled").arg(payer));
        cancelledWithMatters(payer);
        m_cancelled.insert(payer);
        ++m_lifeCounts[QStringLiteral("cancelled")];
    }
}

void CashierModel::closePeriod()
{
    // The accounting program closes D01's books up to a day before desk A's
    // today (desk B's today, west of UTC, may be that day).
    const QDate day = m_now.date().addDays(-1 - rnd(3));
    note(QStringLiteral("#%1 the accounting program closes D01's period up to %2").arg(m_step).arg(day.toString(Qt::ISODate)));
    m_closedPeriods << db::insert(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(day)},
                                  QStringLiteral("ID"));
    ++m_lifeCounts[QStringLiteral("periods closed")];
}

void CashierModel::openPeriod()
{
    note(QStringLiteral("#%1 the accounting program opens D01's period again").arg(m_step));
    for (qint64 id : std::exchange(m_closedPeriods, {}))
        db::exec(QStringLiteral("DELETE FROM 封帐 WHERE ID = ?"), {id});
    ++m_lifeCounts[QStringLiteral("periods opened again")];
}

// ---- a close of the period at the same instant as a write ------------------------

namespace {
// What a period closed up to `day` holds, as the accounting program totals
// it: the months collected on a day in it (M), the bills issued on a day in
// it (B), and the scan and e-invoice requests sent for a day in it (R), each
// by its key.
QSet<QString> periodHolds(const QDate &day)
{
    const QVariant after = db::dateValue(day.addDays(1));
    QSet<QString> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL AND ZJ_SKRQ < ?"), {after}))
        out << QStringLiteral("month %1").arg(r.text(0));
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 入库单编号, 票据编号 FROM 票据 WHERE 开票日期 IS NOT NULL AND 开票日期 < ?"),
                                       {after}))
        out << QStringLiteral("bill %1 %2 (ID %3)").arg(r.text(1), r.text(2), r.text(0));
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 类型 FROM 待核实事项 WHERE 类型 IN (?, ?) "
                                                      "AND COALESCE(收款日期, 发生时间) < ?"),
                                       {ledger::scanPayHold(), ledger::eInvoiceHold(), after}))
        out << QStringLiteral("%1 request %2").arg(r.text(1), r.text(0));
    return out;
}

// The accounting program closing D01's books up to `day` on a connection of
// its own, in a thread of its own: its row written and the period totalled
// in one transaction, held open until the desk's write meets it, then
// committed. It commits once the desk's connection waits for its lock
// (PostgreSQL: a session of the database waiting for a lock; SQLite: a
// write of the desk under way, and no other statement, for a moment: it
// waits for the file's write lock), or once the desk's write is over (finish()), or after some seconds
// at most.
class SameInstantClose
{
public:
    explicit SameInstantClose(const QDate &day)
    {
        std::promise<void> held;
        std::future<void> heldFuture = held.get_future();
        m_thread = std::thread([this, day, held = std::move(held)]() mutable {
            try {
                db::WorkerConnection connection;
                const bool server = db::engine() == db::Engine::PostgreSQL;
                const QVariant self = server ? db::scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();
                db::Transaction t;
                id = db::insert(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(day)},
                                QStringLiteral("ID"));
                seen = periodHolds(day);
                held.set_value();
                QElapsedTimer since;
                since.start();
                qint64 statements = db::statementCount();
                QElapsedTimer still;
                still.start();
                while (how.isEmpty()) {
                    if (m_over.load())
                        how = QStringLiteral("after the desk's write was over");
                    else if (server && db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                                 "AND wait_event_type = 'Lock' AND pid <> ?"),
                                                  {self})
                                               .toInt() > 0)
                        how = QStringLiteral("while the desk waited for its lock");
                    else if (!server && db::writesUnderWay() > 0 && still.elapsed() >= 20)
                        how = QStringLiteral("while the desk waited for the file's write lock");
                    else if (since.elapsed() > 8000)
                        how = QStringLiteral("after 8 s");
                    else
                        QThread::msleep(5);
                    if (const qint64 n = db::statementCount(); n != statements) {
                        statements = n;
                        still.restart();
                    }
                }
                t.commit();
            } catch (const db::Error &e) {
                error = e.text() + u' ' + e.databaseText();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            try {
                held.set_value();
            } catch (const std::future_error &) {
            }
        });
        heldFuture.wait();
    }
    ~SameInstantClose() { finish(); }
    SameInstantClose(const SameInstantClose &) = delete;
    SameInstantClose &operator=(const SameInstantClose &) = delete;
    // The desk's write is over: the close commits now if it has not yet.
    void finish()
    {
        m_over = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    qint64 id = 0;
    QSet<QString> seen;   // what the close totalled
    QString how;          // when it committed
    QString error;

private:
    std::thread m_thread;
    std::atomic<bool> m_over{false};
};
} // namespace

bool CashierModel::sameInstantPreempts(Desk &d)
{
    // About one step in 25. Its own draws come from its own stream too.
    if (m_sameInstantRng() % 25 != 0)
        return false;
    std::swap(m_rng, m_sameInstantRng);
    closeAtTheSameInstant(d);
    std::swap(m_rng, m_sameInstantRng);
    return true;
}

void CashierModel::closeAtTheSameInstant(Desk &d)
{
    DeskScope s(*this, d);
    frm停车费收费 *w = d.window;
    const qint64 payer = pickPayer(false);
    if (payer == 0)
        return;
    static const QList<Kind> kinds{Kind::NoBill, Kind::NoPrinting, Kind::Advance, Kind::Scan, Kind::EInvoice};
    const Kind kind = kinds.at(rnd(int(kinds.size())));
    const QDate day = m_now.date();
    note(QStringLiteral("#%1 desk %2: collects payer %3, %4, on %5 while the accounting program closes D01's period up to that day")
             .arg(m_step)
             .arg(d.name)
             .arg(payer)
             .arg(QString::fromLatin1(kindName(kind)), day.toString(Qt::ISODate)));
    if (shownPayer(d) != payer)
        openPayer(d, payer);
    if (shownPayer(d) != payer)
        return;
    if (w->state().selectedIds().isEmpty())
        prepaidHere(d, 1 + rnd(3));
    if (w->state().selectedIds().isEmpty() || !startCollecting(d))
        return;
    choose(w, QStringLiteral("Combo3"), kind == Kind::Scan ? QStringLiteral("微信支付") : QStringLiteral("现金"));
    ++m_lifeCounts[QStringLiteral("closes at the same instant as a write")];
    // The service answers at once, having acted: the race is the close's.
    m_forcedPlan = outside::Plan{};
    std::optional<SameInstantClose> close;
    close.emplace(day);
    if (!close->error.isEmpty()) {
        m_forcedPlan.reset();
        fail(QStringLiteral("the accounting program could not close the period: ") + close->error);
        return;
    }
    note(QStringLiteral("    the accounting program's close (封帐 %1) is written and totalled, not committed").arg(close->id));
    m_sameInstantHeld = true;
    confirmAs(d, kind, false);
    close->finish();
    m_sameInstantHeld = false;
    m_forcedPlan.reset();
    if (!close->error.isEmpty()) {
        fail(QStringLiteral("the accounting program's close of the period failed: ") + close->error);
        return;
    }
    m_closedPeriods << close->id;
    note(QStringLiteral("    the close committed %1").arg(close->how));
    ++m_lifeCounts[QStringLiteral("closes committed ") + close->how];
    // Whichever went first, what the close totalled is what the period
    // holds: a write the close did not see was refused.
    QStringList into;
    for (const QString &k : periodHolds(day))
        if (!close->seen.contains(k))
            into << k;
    std::sort(into.begin(), into.end());
    if (!into.isEmpty())
        fail(QStringLiteral("desk %1 recorded on a day of D01's period closed up to %2, which the close did not see "
                            "(it committed %3): %4")
                 .arg(d.name, day.toString(Qt::ISODate), close->how, into.join(QStringLiteral(", "))));
    press(w, QStringLiteral("Command8"));   // the scan box, if it stayed open
}

// ---- a period closed while a question is open, a scan paid after its months
// were taken elsewhere ------------------------------------------------------------

bool CashierModel::lifePreempts(Desk &d)
{
    // One draw of each stream on every step, whatever the step: whether a
    // step is one of these depends on the seed and the step's number alone,
    // and a run none of them meets takes the steps it took before they were
    // added. The salts keep them off the fixed seeds' steps run in every
    // test run (seeds 11, 7 and 15 for 30 steps, 14 and 5 for 15).
    m_closeWhileAskedArmed = m_closeWhileAskedRng() % kCloseWhileAskedEvery == 0;
    const bool lost = m_lostElsewhereRng() % kLostElsewhereEvery == 0;
    if (sameInstantPreempts(d)) {
        m_closeWhileAskedArmed = false;
        return true;
    }
    if (!lost)
        return false;
    m_closeWhileAskedArmed = false;
    std::swap(m_rng, m_lostElsewhereRng);
    scanPaidAfterItsMonthsWereTakenElsewhere(d);
    std::swap(m_rng, m_lostElsewhereRng);
    return true;
}

void CashierModel::closeWhileAsked(const msg::Shown &box)
{
    const QString &t = box.text;
    const bool noBill = t.startsWith(QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？"));
    if (!noBill && !t.startsWith(QStringLiteral("确定无需打印发票？")))
        return;
    // The desk at work's own question, nothing of it on its way, no
    // transaction open.
    Desk *d = current();
    if (!d || m_nesting > 0 || m_closing || m_onItsWay != 0 || db::inTransaction() || m_sameInstantHeld || m_closedWhileAsked)
        return;
    const qint64 payer = shownPayer(*d);
    if (payer == 0)
        return;
    m_closeWhileAskedArmed = false;
    ClosedWhileAsked c;
    c.desk = d->name;
    c.payer = payer;
    c.day = m_now.date();
    const auto *advance = d->window->findChild<QCheckBox *>(QStringLiteral("Check2"));
    c.kind = noBill ? Kind::NoBill : advance && advance->isChecked() ? Kind::Advance : Kind::NoPrinting;
    note(QStringLiteral("  >> meanwhile, while desk %1's question is open, the accounting program closes D01's period up to %2 "
                        "(desk %1's today)")
             .arg(d->name, c.day.toString(Qt::ISODate)));
    {
        // On the other desk's connection: a session apart from the asking desk's.
        DeskScope s(*this, other(*d));
        db::Transaction tx;
        c.id = db::insert(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(c.day)},
                          QStringLiteral("ID"));
        c.seen = periodHolds(c.day);
        tx.commit();
    }
    note(QStringLiteral("  << back at desk %1 (封帐 %2)").arg(d->name).arg(c.id));
    m_closedWhileAsked = c;
    ++m_lifeCounts[QStringLiteral("periods closed while a question was open")];
}

void CashierModel::periodOpensAfterTheQuestion()
{
    m_closeWhileAskedArmed = false;
    if (!m_closedWhileAsked)
        return;
    const ClosedWhileAsked c = *std::exchange(m_closedWhileAsked, std::nullopt);
    // What the close totalled is what the period holds: the collection the
    // question was for was refused by its write.
    QStringList into;
    for (const QString &k : periodHolds(c.day))
        if (!c.seen.contains(k))
            into << k;
    std::sort(into.begin(), into.end());
    if (!into.isEmpty())
        fail(QStringLiteral("desk %1 recorded on a day of D01's period closed up to %2 while its question was open, which the "
                            "close did not see: %3")
                 .arg(c.desk, c.day.toString(Qt::ISODate), into.join(QStringLiteral(", "))));
    note(QStringLiteral("#%1 the accounting program opens D01's period again (封帐 %2)").arg(m_step).arg(c.id));
    db::exec(QStringLiteral("DELETE FROM 封帐 WHERE ID = ?"), {c.id});
    if (!m_failures.isEmpty())
        return;
    // The desk collects that payer again, the period open.
    Desk &d = desk(m_desks.at(0).name == c.desk ? 0 : 1);
    note(QStringLiteral("#%1 desk %2: collects payer %3 again, the period open").arg(m_step).arg(d.name).arg(c.payer));
    std::swap(m_rng, m_closeWhileAskedRng);
    if (mayTake(c.payer, false)) {
        m_forcedPayer = c.payer;
        collect(d, c.kind, false);
        m_forcedPayer = 0;
    }
    std::swap(m_rng, m_closeWhileAskedRng);
    ++m_lifeCounts[QStringLiteral("payers collected again after the period opened")];
}

void CashierModel::scanPaidAfterItsMonthsWereTakenElsewhere(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = pickPayer(true);
    }
    if (payer == 0)
        return;
    // The service takes the money only after the other desk looked, and
    // answers in time for the desk that scanned, which has stalled past its
    // wait meanwhile.
    outside::Plan plan;
    plan.actsBeforeOthers = false;
    static const QList<Kind> kinds{Kind::NoBill, Kind::NoPrinting, Kind::EInvoice};
    m_stallKind = kinds.at(rnd(int(kinds.size())));
    note(QStringLiteral("#%1 desk %2: scans for payer %3; the desk stalls past its wait, the other desk collects the months "
                        "meanwhile (%4), then the payment comes")
             .arg(m_step)
             .arg(d.name)
             .arg(payer)
             .arg(QString::fromLatin1(kindName(m_stallKind))));
    m_stallBoth = false;
    m_forcedPlan = plan;
    m_stalling = true;
    m_forcedPayer = payer;
    collect(d, Kind::Scan, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    m_stalling = false;
    m_stallKind = Kind::NoBill;
    ++m_lifeCounts[QStringLiteral("scans paid after their months were taken elsewhere")];
}

void CashierModel::endMidWait(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = pickPayer(false);
    }
    if (payer == 0)
        return;
    // The service takes the money (or issues) or not; its answer comes
    // after the program ended, or never.
    outside::Plan plan;
    plan.acts = chance(0.6);
    plan.delivery = chance(0.5) ? outside::Delivery::Late : outside::Delivery::Never;
    const Kind kind = chance(0.5) ? Kind::Scan : Kind::EInvoice;
    note(QStringLiteral("#%1 desk %2: its program will end while its %3 request for payer %4 is on its way")
             .arg(m_step)
             .arg(d.name)
             .arg(QString::fromLatin1(kindName(kind)))
             .arg(payer));
    m_forcedPlan = plan;
    m_ending = true;
    m_forcedPayer = payer;
    collect(d, kind, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    m_ending = false;
    if (m_restartPending != d.name)
        return;
    m_restartPending.clear();
    restartDesk(d);
    ++m_lifeCounts[QStringLiteral("programs ended mid-wait")];
    // Started again within the wait, it turns to that payer now and then.
    if (lifeMayTake(payer) && chance(0.5)) {
        note(QStringLiteral("    desk %1, started again within the wait, turns to payer %2").arg(d.name).arg(payer));
        ++m_lifeCounts[QStringLiteral("restarted within the wait")];
        m_forcedPayer = payer;
        collect(d, Kind::NoBill, false);
        m_forcedPayer = 0;
    }
}

void CashierModel::waitsPass()
{
    for (Ended &e : m_ended) {
        if (e.passed || m_utc < e.until)
            continue;
        e.passed = true;
        note(QStringLiteral("#%1 the wait of request %2 (payer %3, desk %4 ended at step %5) is over")
                 .arg(m_step)
                 .arg(e.hold)
                 .arg(e.payer)
                 .arg(e.desk)
                 .arg(e.step));
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ") + requestClockPlus(-1) +
                     QStringLiteral(" WHERE ID = ? AND 核实时间 IS NULL AND 等待截止 IS NOT NULL"),
                 {e.hold});
    }
}

void CashierModel::lateAnswerRead(Desk &d)
{
    for (const outside::VatDocument &doc : m_vat->documents()) {
        if (doc.manual || doc.answerWritten || doc.plan.delivery != outside::Delivery::Late)
            continue;
        note(QStringLiteral("#%1 the VAT invoicing program answers document %2 late").arg(m_step).arg(doc.document));
        const QString document = doc.document;
        m_vat->deliverLate(document);
        const std::optional<db::Row> h = db::first(
            QStringLiteral("SELECT DJ_ID FROM 待核实事项 WHERE 导出单据号 = ? AND 核实时间 IS NULL ORDER BY ID DESC"), {document});
        if (!h)
            return;
        const qint64 payer = h->toInt(QStringLiteral("DJ_ID"));
        if (!mayTake(payer, false))
            return;
        note(QStringLiteral("#%1 desk %2: reads the late answer at payer %3").arg(m_step).arg(d.name).arg(payer));
        ++m_lifeCounts[QStringLiteral("late answers read")];
        DeskScope s(*this, d);
        closePayer(d, payer);
        return;
    }
}

void CashierModel::lateAnswerAfterSettlement(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = settleablePayer();
    }
    if (payer == 0)
        return;
    // The service acts only after the other desk looked, and answers in
    // time for the desk that sent it, which has stalled past its wait.
    outside::Plan plan;
    plan.acts = chance(0.8);
    plan.actsBeforeOthers = false;
    const Kind kind = chance(0.5) ? Kind::Scan : Kind::EInvoice;
    m_stallBoth = fixed(kOpenMattersLostAtCancellation);
    note(QStringLiteral("#%1 desk %2: %3 request for payer %4; the desk stalls past its wait%5")
             .arg(m_step)
             .arg(d.name)
             .arg(QString::fromLatin1(kindName(kind)))
             .arg(payer)
             .arg(m_stallBoth ? QStringLiteral(", the registration is settled and cancelled meanwhile") : QString()));
    m_forcedPlan = plan;
    m_stalling = true;
    m_forcedPayer = payer;
    collect(d, kind, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    m_stalling = false;
}

void CashierModel::turnToCancelledPayer(Desk &d)
{
    QList<qint64> out;
    for (qint64 p : std::as_const(m_cancelled))
        if (payerHasOpenMatter(p))
            out << p;
    std::sort(out.begin(), out.end());
    if (out.isEmpty())
        return;
    const qint64 payer = out.at(rnd(int(out.size())));
    note(QStringLiteral("#%1 desk %2: turns to the cancelled registration of payer %3, which has an open matter").arg(m_step).arg(d.name).arg(payer));
    ++m_lifeCounts[QStringLiteral("cancelled registrations turned to")];
    DeskScope s(*this, d);
    closePayer(d, payer);
}

void CashierModel::asOtherDesk(const std::function<void(Desk &)> &act)
{
    Desk &b = other(*current());
    const auto savedPlan = m_plan;
    const auto savedVatPlan = m_vatPlan;
    const bool savedModal = m_nestedModalAllowed;
    const qint64 savedPrefer = m_preferPayer;
    const qint64 savedOnItsWay = m_onItsWay;
    const QVariant timeout = settings::read(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"));
    ++m_nesting;
    m_nestedModalAllowed = true;
    m_onItsWay = 0;
    note(QStringLiteral("  >> meanwhile at desk %1:").arg(b.name));
    act(b);
    settleRefunds();
    note(QStringLiteral("  << back at desk %1").arg(current()->name));
    --m_nesting;
    m_plan = savedPlan;
    m_vatPlan = savedVatPlan;
    m_nestedModalAllowed = savedModal;
    m_preferPayer = savedPrefer;
    m_onItsWay = savedOnItsWay;
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), timeout);
}

// ---- requests on their way ---------------------------------------------------------

void CashierModel::lifeWhileOnItsWay(const outside::Plan &)
{
    Desk *d = current();
    // The desk that ends or stalls is the one whose step set it: a request
    // the other desk sends meanwhile (nested) leaves it for that desk's own.
    if (!d || (!m_ending && !m_stalling) || m_nesting > 0)
        return;
    const qint64 payer = m_onItsWay;
    const std::optional<db::Row> h = db::first(
        QStringLiteral("SELECT ID, 等待截止, 等待秒数 FROM 待核实事项 WHERE DJ_ID = ? AND 核实时间 IS NULL AND 等待截止 IS NOT NULL "
                       "ORDER BY ID DESC"),
        {payer});
    if (std::exchange(m_ending, false) && h) {
        Ended e;
        e.hold = h->toInt(QStringLiteral("ID"));
        e.payer = payer;
        e.desk = d->name;
        e.deadline = h->dateTime(QStringLiteral("等待截止"));
        e.until = m_utc.addSecs(h->toInt(QStringLiteral("等待秒数")) + 30);
        e.step = m_step;
        m_ended << e;
        m_endingHold = e.hold;
        note(QStringLiteral("    the program of desk %1 ends while request %2 is on its way").arg(d->name).arg(e.hold));
    }
    if (std::exchange(m_stalling, false) && h) {
        // The wait is over while the desk stalls: any desk may answer now.
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ") + requestClockPlus(-1) +
                     QStringLiteral(" WHERE ID = ? AND 核实时间 IS NULL"),
                 {h->toInt(QStringLiteral("ID"))});
        note(QStringLiteral("    desk %1 stalls: the wait of request %2 is over").arg(d->name).arg(h->toInt(QStringLiteral("ID"))));
        ++m_lifeCounts[QStringLiteral("desks stalled past their wait")];
        const bool both = m_stallBoth;
        asOtherDesk([&](Desk &b) {
            m_forcedPayer = payer;
            collect(b, m_stallKind, true);
            m_forcedPayer = 0;
            if (!both)
                return;
            settleWithBill(b, payer);
            if (m_settled.contains(payer) && !m_stallSettleOnly)
                cancelRegistration(b, payer);
            if (m_cancelled.contains(payer))
                ++m_lifeCounts[QStringLiteral("answers after settlement and cancellation")];
        });
    }
}

void CashierModel::lifeAfterSend()
{
    const qint64 hold = std::exchange(m_endingHold, 0);
    if (!hold || !current())
        return;
    // The program ended before its answer could come: what it did after its
    // wait never happened, the request stays on its way as it was, waited
    // for by a program run that is no more (the desk's next run is another).
    for (const Ended &e : std::as_const(m_ended))
        if (e.hold == hold)
            db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ?, 等待程序 = ? WHERE ID = ? AND 核实时间 IS NULL"),
                     {db::dateTimeValue(e.deadline), QStringLiteral("ended-%1-%2").arg(e.desk).arg(e.step), hold});
    m_restartPending = current()->name;
}

void CashierModel::lifeBeforeClosing()
{
    if (!m_closedPeriods.isEmpty())
        openPeriod();
    for (Ended &e : m_ended)
        e.until = m_utc;
    waitsPass();
}

// ---- waits ----------------------------------------------------------------------

void CashierModel::checkWaits(const QString &when)
{
    if (!fixed(kPrintWaitByLocalClock))
        return;
    const QString sql = QStringLiteral("SELECT ID, 类型, DJ_ID, 明细, 等待截止, 等待秒数, ") + requestClockPlus(0) +
                        QStringLiteral(" AS 现在 FROM 待核实事项 WHERE 核实时间 IS NULL AND 等待截止 IS NOT NULL");
    for (const db::Row &r : db::select(sql)) {
        const QDateTime deadline = r.dateTime(QStringLiteral("等待截止"));
        const QDateTime now = r.dateTime(QStringLiteral("现在"));
        const qint64 left = now.secsTo(deadline);
        const qint64 promised = r.toInt(QStringLiteral("等待秒数")) + 30;
        if (left > promised + 60)
            fail(QStringLiteral("%1 %2 of payer %3 (%4) %5 waits until %6 UTC, %7 s from now, though its wait is %8 s (%9)")
                     .arg(r.text(QStringLiteral("类型")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("DJ_ID")),
                          r.text(QStringLiteral("明细")), when, deadline.toString(Qt::ISODate))
                     .arg(left)
                     .arg(promised)
                     .arg(kPrintWaitByLocalClock));
    }
}

void CashierModel::checkPrintOnItsWay(qint64 payer, const QString &what)
{
    if (!fixed(kPrintWaitByLocalClock) || payer == 0)
        return;
    const std::optional<db::Row> r = db::first(
        QStringLiteral("SELECT MAX(等待截止) AS 截止, ") + requestClockPlus(0) +
            QStringLiteral(" AS 现在 FROM 待核实事项 WHERE DJ_ID = ? AND 类型 = '已打印票据' AND 核实时间 IS NULL AND 等待截止 IS NOT NULL"),
        {payer});
    if (r && !r->isNull(QStringLiteral("截止")) && r->dateTime(QStringLiteral("截止")) <= r->dateTime(QStringLiteral("现在")))
        fail(QStringLiteral("the %1 over payer %2 is not on its way for the other desk while it prints: its wait ended at %3, "
                            "UTC is %4 (%5)")
                 .arg(what)
                 .arg(payer)
                 .arg(r->text(QStringLiteral("截止")), r->text(QStringLiteral("现在")), kPrintWaitByLocalClock));
    checkWaits(QStringLiteral("while the %1 prints").arg(what));
}

// ---- the tax-control program -----------------------------------------------------------

void CashierModel::taxProgramEvent(const QString &event)
{
    if (event.startsWith(QStringLiteral("move "))) {
        m_taxMove = event.mid(5);
        // A run's first click: what it prints is what it prints from now.
        if (m_taxMove == kPrintRunStarts || m_taxMove == kRefundRunStarts)
            m_taxRun = -1;
        return;
    }
    if (event == QStringLiteral("click")) {
        if (m_taxMove == kAtPrint)
            taxPrints(false);
        else if (m_taxMove == kAtRedReverse)
            taxPrints(true);
        m_taxField = m_taxMove;
        return;
    }
    if (event.startsWith(QStringLiteral("type "))) {
        const QString value = event.mid(5);
        if (m_taxField == kAtPayer)
            m_taxPayer = value;
        else if (m_taxField == kAtAmount)
            m_taxAmount = value;
        else if (m_taxField == kAtOriginal)
            m_taxOriginal = value;
        return;
    }
    // The number box copied: the last number printed.
    if (event == QStringLiteral("keys ^C") || event == QStringLiteral("keys ^({C})"))
        (*m_desktop)->clipboard = m_taxShown;
}

void CashierModel::taxPrints(bool negative)
{
    QList<TaxPlan> &plans = negative ? m_refundPlans : m_taxPlans;
    const TaxPlan plan = plans.isEmpty() ? TaxPlan{} : plans.takeFirst();
    checkPrintOnItsWay(m_printingPayer, negative ? QStringLiteral("refund's negative invoice") : QStringLiteral("tax-control print"));
    if (!plan.prints || m_taxRoll.isEmpty()) {
        note(QStringLiteral("    tax-control program: %1 nothing comes out").arg(negative ? QStringLiteral("红冲,") : QStringLiteral("打印,")));
        return;
    }
    TaxInvoice inv;
    inv.number = m_taxRoll.takeFirst();
    inv.negative = negative;
    inv.garbled = !negative && plan.garbled;
    inv.desk = current() ? current()->name : QString();
    inv.payer = m_taxPayer;
    inv.amount = m_taxAmount;
    inv.day = m_now.date();
    inv.registration = m_printingPayer;
    inv.logMark = m_log.size();
    if (negative) {
        inv.refunds = m_taxOriginal;
        for (TaxInvoice &o : m_tax)
            if (!o.negative && o.number == m_taxOriginal)
                o.redReversed = true;
    }
    m_tax << inv;
    m_taxRun = int(m_tax.size() - 1);
    // Printed right for the settlement under way: its bill, as far as the
    // record of what the cashier handed out goes.
    if (!negative && !inv.garbled && current() && m_confirming.contains(current()->name)) {
        m_confirming[current()->name].book = kTaxBook;
        m_confirming[current()->name].number = inv.number;
    }
    m_taxShown = inv.number;
    note(QStringLiteral("    tax-control program: %1 %2 %3%4 (payer %5, %6)")
             .arg(negative ? QStringLiteral("negative invoice") : QStringLiteral("invoice"), kTaxBook, inv.number,
                  negative ? QStringLiteral(" reversing ") + inv.refunds : inv.garbled ? QStringLiteral(" comes out wrong") : QString(),
                  inv.payer, inv.amount));
    ++m_lifeCounts[negative ? QStringLiteral("negative invoices printed") : QStringLiteral("tax invoices printed")];
}

std::optional<bool> CashierModel::taxBillVoided(const QString &bill)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\S+) (\\d{8})")).match(bill.trimmed());
    if (!m.hasMatch() || m.captured(1) != kTaxBook)
        return std::nullopt;
    for (TaxInvoice &inv : m_tax) {
        if (inv.number != m.captured(2))
            continue;
        if (inv.negative)
            return std::nullopt;
        if (inv.voided || inv.redReversed)
            return true;
        // Came out wrong, or the customer hands it back: the cashier voids
        // it in the tax-control program first.
        if (inv.garbled || paperBack(kTaxBook + u' ' + inv.number)) {
            note(QStringLiteral("    the cashier voids tax invoice %1 %2 in the tax-control program").arg(kTaxBook, inv.number));
            inv.voided = true;
            return true;
        }
        return false;
    }
    return true;   // nothing came out under that number
}

bool CashierModel::lifeDrives(QWidget *modal)
{
    if (auto *p = dynamic_cast<frm税控发票打印 *>(modal)) {
        driveTaxPrint(p);
        return true;
    }
    if (auto *r = dynamic_cast<frm税控发票退票处理 *>(modal)) {
        driveTaxRefund(r);
        return true;
    }
    return false;
}

// The dialogs of a settlement are driven one action a tick: a click that
// opens a dialog of its own is posted, so that the driver is free to drive
// that one meanwhile; while it is pending the dialog waits.
namespace {
bool pending(QObject *o) { return o->property("modelPending").toBool(); }
void post(QObject *o, const std::function<void()> &act)
{
    o->setProperty("modelPending", true);
    QTimer::singleShot(0, o, [o, act] {
        act();
        o->setProperty("modelPending", false);
    });
}
} // namespace

bool CashierModel::lifeDrivesSteps(frm结账步骤 *s)
{
    if (pending(s))
        return true;
    auto *ok = s->findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *cancel = s->findChild<QPushButton *>(QStringLiteral("Command2"));
    // A bill step that keeps failing (nothing printed right) is left.
    const int tries = s->property("modelBillTries").toInt();
    if (s->currentStep() == 0 && tries >= 3 && cancel && cancel->isEnabled()) {
        note(QStringLiteral("    settlement step 0: 取消"));
        cancel->click();
        return true;
    }
    if (!ok || !ok->isEnabled()) {
        s->done(QDialog::Rejected);
        return true;
    }
    if (s->currentStep() == 0)
        s->setProperty("modelBillTries", tries + 1);
    note(QStringLiteral("    settlement step %1: 确定").arg(s->currentStep()));
    post(s, [ok] { ok->click(); });
    return true;
}

void CashierModel::driveTaxPrint(frm税控发票打印 *d)
{
    if (pending(d) || d->isRunning())
        return;
    auto *books = d->findChild<QComboBox *>(QStringLiteral("Combo2"));
    auto *numbers = d->findChild<QComboBox *>(QStringLiteral("Combo1"));
    auto *print = d->findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *close = d->findChild<QPushButton *>(QStringLiteral("Command2"));
    auto *decide = d->findChild<QPushButton *>(QStringLiteral("Command3"));
    auto *panel = d->findChild<QFrame *>(QStringLiteral("Picture2"));
    const auto drawPlan = [this] {
        TaxPlan p;
        const int r = m_closing ? 9 : rnd(10);
        p.prints = r != 0;
        p.garbled = r == 1 || r == 2;
        return p;
    };
    const auto planNote = [](const TaxPlan &p) {
        return !p.prints ? QStringLiteral("prints nothing") : p.garbled ? QStringLiteral("prints it wrong") : QStringLiteral("prints it");
    };
    const qint64 payer = m_printingPayer;
    if (!d->property("modelStarted").toBool()) {
        d->setProperty("modelStarted", true);
        ++m_lifeCounts[QStringLiteral("tax-control print dialogs")];
        d->setTickInterval(1);
        if (const int i = books->findText(kTaxBook, Qt::MatchStartsWith); i >= 0) {
            books->setCurrentIndex(i);
            Q_EMIT books->activated(i);
        }
        // The cashier checks the form a while; the other desk may act
        // before anything is printed.
        if (fixed(kSettlementPrintsBeforeRefusing) && chance(0.3))
            post(d, [this, payer] { otherDeskActs(true, payer); });
        return;
    }
    const int runs = d->property("modelRuns").toInt();
    if (panel->isVisible()) {
        // A print that came out wrong: refunded and printed again, refunded
        // only, printed again only, or left as it is.
        const int r = rnd(m_closing ? 3 : 4);
        const int option = r == 0 ? 0 : r == 1 ? 2 : r == 2 ? 3 : -1;
        if (option < 0) {
            note(QStringLiteral("    leaves the print that came out wrong as it is"));
            static_cast<QDialog *>(d)->reject();
            return;
        }
        press(d, QStringLiteral("Option1(%1)").arg(option));
        note(QStringLiteral("    the print came out wrong: %1").arg(option == 0   ? QStringLiteral("refund it and print again")
                                                                    : option == 2 ? QStringLiteral("refund it")
                                                                                  : QStringLiteral("print again")));
        if (option != 2) {
            const TaxPlan p = drawPlan();
            note(QStringLiteral("    打印发票 again: the program %1").arg(planNote(p)));
            m_taxPlans = {p};
            d->setProperty("modelRuns", runs + 1);
        }
        post(d, [decide] { decide->click(); });
        return;
    }
    if (print->isEnabled() && runs < 3) {
        // The number on the program's paper, when the book has it free.
        if (const int i = numbers->findText(m_taxRoll.value(0), Qt::MatchExactly); i >= 0)
            numbers->setCurrentIndex(i);
        const TaxPlan p = drawPlan();
        note(QStringLiteral("    打印发票 %1: the program %2").arg(numbers->currentText(), planNote(p)));
        m_taxPlans = {p};
        d->setProperty("modelRuns", runs + 1);
        post(d, [print] { print->click(); });
        return;
    }
    if (close->isEnabled()) {
        note(QStringLiteral("    关 闭"));
        close->click();
        return;
    }
    static_cast<QDialog *>(d)->reject();
}

void CashierModel::driveTaxRefund(frm税控发票退票处理 *r)
{
    if (pending(r) || r->isRunning())
        return;
    auto *books = r->findChild<QComboBox *>(QStringLiteral("Combo1"));
    auto *negatives = r->findChild<QComboBox *>(QStringLiteral("Combo2"));
    auto *run = r->findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *confirm = r->findChild<QPushButton *>(QStringLiteral("Command2"));
    auto *cancel = r->findChild<QPushButton *>(QStringLiteral("Command3"));
    auto *step2 = r->findChild<QGroupBox *>(QStringLiteral("Frame2"));
    if (!r->property("modelStarted").toBool()) {
        r->setProperty("modelStarted", true);
        ++m_lifeCounts[QStringLiteral("refund dialogs")];
        r->setTickInterval(1);
        if (const int i = books->findText(kTaxBook, Qt::MatchStartsWith); i >= 0) {
            books->setCurrentIndex(i);
            Q_EMIT books->activated(i);
        }
        return;
    }
    const int runs = r->property("modelRuns").toInt();
    if (step2->isEnabled() && confirm->isEnabled() && !r->property("modelConfirmed").toBool()) {
        // The negative invoice's number as the program printed it.
        if (m_taxRun >= 0 && m_tax.at(m_taxRun).negative)
            if (const int i = negatives->findText(m_tax.at(m_taxRun).number, Qt::MatchExactly); i >= 0)
                negatives->setCurrentIndex(i);
        note(QStringLiteral("    负数发票确定 %1").arg(negatives->currentText()));
        r->setProperty("modelConfirmed", true);
        post(r, [confirm] { confirm->click(); });
        return;
    }
    if (run->isEnabled() && runs < 2) {
        TaxPlan p;
        p.prints = m_closing || chance(0.85);
        note(QStringLiteral("    税控机退票处理确定: the program %1").arg(p.prints ? QStringLiteral("prints the negative invoice")
                                                                        : QStringLiteral("prints nothing")));
        m_refundPlans = {p};
        r->setProperty("modelRuns", runs + 1);
        post(r, [run] { run->click(); });
        return;
    }
    note(QStringLiteral("    leaves the refund"));
    if (cancel->isEnabled())
        cancel->click();
    else
        static_cast<QDialog *>(r)->reject();
}

// ---- boxes ------------------------------------------------------------------------

void CashierModel::lifeSees(const msg::Shown &box)
{
    const QString &t = box.text;
    const Desk *d = current();
    mattersSee(t);
    // The settlement says nothing was written after it voided a bill in
    // advance.
    if (!m_advanceVoided.isEmpty() && t.contains(QStringLiteral("没有打印或写入任何数据")) && fixed(kSettlementSaysNothingWritten))
        fail(QStringLiteral("the settlement voided bill in advance %1 and then said: %2 (%3)")
                 .arg(m_advanceVoided, t, kSettlementSaysNothingWritten));
    if (t.contains(QStringLiteral("结账不能调整或删除这些月份")) && t.contains(QStringLiteral("这张预开票据是否已经收回作废？"))) {
        const QString bill = captured(t, QStringLiteral("入库单 (\\S+?)，")) + u' ' + captured(t, QStringLiteral("票据号码 (\\d+)"));
        if (paperBack(bill))
            m_advanceVoided = bill;
    }
    // A desk started again within its wait is told to wait for the
    // workstation that sent its own request (its cashier's): itself.
    if (d && t.contains(QStringLiteral("发出它的工作站")) && t.contains(d->userName + QStringLiteral("在工作站")) &&
        fixed(kRestartedDeskWaitsForItself))
        for (const Ended &e : std::as_const(m_ended))
            if (!e.passed && e.desk == d->name && d->window && shownPayer(*current()) == e.payer)
                fail(QStringLiteral("desk %1, started again within the wait of its own request %2, is told: %3 (%4)")
                         .arg(d->name)
                         .arg(e.hold)
                         .arg(t, kRestartedDeskWaitsForItself));
    // "最长等待 N 秒": no request on its way waits longer than that now.
    if (const QString told = captured(t, QStringLiteral("最长等待 (\\d+) 秒")); !told.isEmpty() && fixed(kWaitLongerThanTold)) {
        const std::optional<db::Row> r = db::first(
            QStringLiteral("SELECT MIN(等待截止) AS 截止, ") + requestClockPlus(0) +
                QStringLiteral(" AS 现在 FROM 待核实事项 WHERE 核实时间 IS NULL AND 等待秒数 = ? AND ") + ledger::requestOnItsWay(QString()),
            {told.toInt()});
        if (r && !r->isNull(QStringLiteral("截止"))) {
            const qint64 left = r->dateTime(QStringLiteral("现在")).secsTo(r->dateTime(QStringLiteral("截止")));
            if (left > told.toInt() + 3)
                fail(QStringLiteral("desk %1 is told a request waits %2 s at most, but its wait is over only in %3 s: %4 (%5)")
                         .arg(d ? d->name : QStringLiteral("?"), told)
                         .arg(left)
                         .arg(t, kWaitLongerThanTold));
        }
    }
    // A question promised about a cancelled registration comes only if the
    // front desk lists it while the matter is open: checked whenever it is
    // turned to (lifeOpensPayer), and at the end.
    if (box.buttons != msg::Buttons::Ok && m_closeWhileAskedArmed)
        closeWhileAsked(box);
}

std::optional<msg::Answer> CashierModel::lifeAnswer(const msg::Shown &box)
{
    const QString &t = box.text;
    const QString who = current() ? current()->name : QStringLiteral("?");
    const auto say = [&](msg::Answer a, const QString &why) {
        note(QStringLiteral("    [%1] ? %2 -> %3 (%4)")
                 .arg(who, t.section(u'\n', 0, 0).left(150), a == msg::Yes ? QStringLiteral("是") : a == msg::No ? QStringLiteral("否") : QStringLiteral("取消"), why));
        return std::optional<msg::Answer>(a);
    };
    const TaxInvoice *run = m_taxRun >= 0 ? &m_tax.at(m_taxRun) : nullptr;

    // ---- the tax-control program's print and refund
    if (t.startsWith(QStringLiteral("税控发票是否正确打印了？")))
        return say(run && !run->negative && !run->garbled ? msg::Yes : msg::No,
                   !run ? QStringLiteral("nothing came out") : run->garbled ? QStringLiteral("it came out wrong") : QStringLiteral("printed ") + run->number);
    if (t.contains(QStringLiteral("税控软件是否已经打印出发票？")))
        return say(run && !run->negative ? msg::Yes : msg::No, run ? QStringLiteral("printed ") + run->number : QStringLiteral("nothing came out"));
    if (t.startsWith(QStringLiteral("退票过程是否正确？")) || t.contains(QStringLiteral("税控软件是否已经打印出负数发票？")))
        return say(run && run->negative ? msg::Yes : msg::No,
                   run && run->negative ? QStringLiteral("printed ") + run->number : QStringLiteral("nothing came out"));
    if (t.startsWith(QStringLiteral("请确认打印出的负数发票的号码是否为："))) {
        const QString number = captured(t, QStringLiteral("是否为：(\\S+?)\\?"));
        return say(run && run->negative && run->number == number ? msg::Yes : msg::No, QStringLiteral("the program printed ") + (run ? run->number : QString()));
    }
    if (t.startsWith(QStringLiteral("关闭后不做任何记录：税控发票")) || (t.startsWith(QStringLiteral("退票没有记录")) && t.contains(QStringLiteral("确实要关闭吗？"))))
        return say(msg::Yes, QStringLiteral("leaves it"));

    // ---- a kept tax invoice: recorded under it only when it came out right
    // and stands; printed over, or answered voided, only when it is voided.
    const QString taxBill = captured(t, QStringLiteral("(") + QRegularExpression::escape(kTaxBook) + QStringLiteral(" \\d{8})"));
    if (!taxBill.isEmpty()) {
        if (t.contains(QStringLiteral("是否按这张票据记录收款？")) || t.contains(QStringLiteral("是否把它记录为本次结账的票据"))) {
            for (const TaxInvoice &inv : std::as_const(m_tax))
                if (kTaxBook + u' ' + inv.number == taxBill && !inv.negative)
                    return say(!inv.garbled && !inv.voided && !inv.redReversed ? msg::Yes : msg::No,
                               inv.garbled ? QStringLiteral("it came out wrong") : QStringLiteral("as it stands"));
            return say(msg::No, QStringLiteral("nothing came out under that number"));
        }
        if (t.contains(QStringLiteral("是否要再打印一张票据？")) || t.contains(QStringLiteral("是否已经作废")) ||
            t.contains(QStringLiteral("是否仍要"))) {
            const std::optional<bool> voided = taxBillVoided(taxBill);
            if (voided)
                return say(*voided ? msg::Yes : msg::No, *voided ? QStringLiteral("voided") : QStringLiteral("the customer keeps it"));
        }
    }

    // ---- an e-invoice issued after its months were collected elsewhere:
    // the cashier red-reverses it on the platform first, more often than not.
    if (t.startsWith(QStringLiteral("该登记的电子发票已在电子发票平台开出")) && t.contains(QStringLiteral("这张电子发票是否已在电子发票平台冲红？"))) {
        const QString code = captured(t, QStringLiteral("的票据（(\\d+) \\d+，")), number = captured(t, QStringLiteral("的票据（\\d+ (\\d+)，"));
        const outside::EInvoiceRequestRecord *r = m_einvoice->invoiceOf(code, number);
        if (r && !r->redReversed && chance(m_closing ? 1.0 : 0.7)) {
            note(QStringLiteral("    the cashier red-reverses e-invoice %1 %2 on the platform").arg(code, number));
            m_einvoice->redReverse(code, number);
        }
        r = m_einvoice->invoiceOf(code, number);
        return say(r && r->redReversed ? msg::Yes : msg::No, r ? QStringLiteral("red-reversed: %1").arg(r->redReversed) : QStringLiteral("not issued?"));
    }

    // ---- the registration window
    if (t.startsWith(QStringLiteral("是否要对")) && t.contains(QStringLiteral("车位的登记进行注销")))
        return say(msg::Yes, QStringLiteral("the registration ends"));
    return std::nullopt;
}

bool CashierModel::lifeKnowsNotice(const QString &text) const
{
    static const QList<QRegularExpression> notices = [] {
        QList<QRegularExpression> out;
        for (const char *p : {
                 // the settlement
                 "^结账步骤没有全部完成，该登记未结账$",
                 "^所选月份.*结账不能调整或删除这些月份.*\\s*结账步骤没有开始",
                 // answers that come after the months were taken elsewhere
                 "^电子发票已开具（发票代码 \\d+，号码 \\d+），但收款没有记录：",
                 "^电子发票已开具（发票代码 \\d+，号码 \\d+）。等待结果期间，这张发票已在其他工作站登记为所选月份的票据",
                 "^支付成功（交易单号 \\d+，商户订单号 \\S+?，金额 [0-9.]+ 元），但所选月份中有\\d+份账单已被其他工作站收款、扫码收款或更改。",
                 "^应收记录已被其他工作站处理，请重新选择车位并结账处理",
                 // the front desk over months of a settlement whose invoice
                 // is printing at the other desk
                 "^所选月份的票据正在其他工作站打印：税控发票打印正在等待结果（\\S+在工作站 \\S+ 于 [0-9: -]+ 发出，",
                 // months created ahead of a registration whose settlement
                 // invoice is printing, or printed and not recorded, there
                 "^该登记的结账税控发票(正在打印|已打印，结账还没有记录)（\\S+，工作站 \\S+，[0-9: -]+），不能生成预缴月份的账单。",
                 // the same registration settled at the other desk meanwhile:
                 // the print gate refuses before printing, the steps after it
                 "^所选月份 \\S+ 已由其他工作站收款、结账或已删除，没有打印。请关闭后重新结账处理。$",
                 "^所选月份已扫码收款（.*），但还没有收费确认，没有打印。请先在收费窗口处理",
                 "^所选月份的金额已由其他工作站改变（现在合计 [0-9.]+ 元，结账时 [0-9.]+ 元），没有打印。请关闭后重新结账处理。$",
                 "^该登记已由其他工作站结账或已不存在，请核对",
                 "^您所输入的收款日期已封帐,不能收款!$",
                 // the cancellation, and a cancelled registration with matters open
                 "^注销日期不能早于结账日期（[0-9-]+）$",
                 "^\\S+的登记已于 [0-9-]+ 注销，不能再收费。它还有待处理的事项：.*下面逐一询问。",
                 "^\\S+的登记的待处理事项已全部处理完。该登记已于 [0-9-]+ 注销，收费窗口不再列出它",
                 // an overcharge recorded paid back at the other desk while
                 // this desk's question about it was open (paid back once)
                 "^这笔多收款项已由( ?\\S+ 于 [0-9: -]+ 在)?其他工作站记录为已退还$",
                 // the closed period
                 "^该月已封帐,不能收款!",
                 "^这张电子发票所开月份的收款日期是 [0-9-]+（开具时的收款日期），该期间已封帐（封帐至 [0-9-]+），不能登记。",
                 // a VAT export answered at the other desk meanwhile
                 "^单据号 \\d+：票据 \\S+ \\d+ 已由 \\S+ 于 [0-9: -]+ 在其他工作站处理（[^）]*）。\\s*这次不收款",
                 // the tax-control dialogs
                 "^退票操作完成！",
             })
            out << QRegularExpression(QString::fromUtf8(p), QRegularExpression::DotMatchesEverythingOption);
        return out;
    }();
    for (const QRegularExpression &re : notices)
        if (re.match(text).hasMatch())
            return true;
    if (mattersKnowNotice(text))
        return true;
    // While the accounting program's close holds SQLite's write lock, a
    // collection takes the period's lock before it reads anything, so it
    // waits for the close and is told the period is closed: refused at
    // once as busy (a transaction that read before it wrote), it skipped
    // that lock. A payment found on the platform is no collection (its
    // months are collected by their confirmation, which takes the lock):
    // its recording reads first, and is refused at once, nothing saved.
    if (m_sameInstantHeld && text.startsWith(QStringLiteral("这笔扫码收款没有登记：数据库文件正被另一个程序写入")) &&
        text.contains(QStringLiteral("这次没有保存任何修改，请稍后再试")))
        return true;
    return false;
}

// ---- the oracle ------------------------------------------------------------------------

void CashierModel::lifeCompare()
{
    // Every invoice the tax-control program printed: a right one not
    // reversed is a valid bill carried by collected months of its
    // settlement's payer, dated the day it printed; one that came out wrong,
    // was voided in the program or red-reversed, and every negative
    // invoice, is voided in the stock.
    QSet<QString> printed;
    for (const TaxInvoice &inv : std::as_const(m_tax)) {
        printed << inv.number;
        const QString named = QStringLiteral("tax invoice %1 %2%3 (desk %4, payer %5)")
                                  .arg(kTaxBook, inv.number, inv.negative ? QStringLiteral(" (negative, reversing %1)").arg(inv.refunds) : QString(),
                                       inv.desk)
                                  .arg(inv.registration);
        const std::optional<db::Row> b = db::first(QStringLiteral("SELECT 开票日期, 作废日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                                                   {kTaxBook, inv.number});
        if (!b) {
            fail(named + QStringLiteral(" is not in the stock"));
            continue;
        }
        const bool issued = !b->isNull(QStringLiteral("开票日期")), voided = !b->isNull(QStringLiteral("作废日期"));
        if (inv.negative || inv.garbled || inv.voided || inv.redReversed) {
            if (!voided)
                fail(named + (issued ? QStringLiteral(" is a valid bill, but it is not one") : QStringLiteral(" is left free in the stock")));
            continue;
        }
        if (!issued || voided) {
            fail(named + QStringLiteral(" came out right, but it is %1").arg(voided ? QStringLiteral("voided") : QStringLiteral("left free in the stock")));
            continue;
        }
        const int carried = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 票据入库单编号 = ? AND 发票号码 = ? "
                                                      "AND ZJ_SKRQ IS NOT NULL AND DJ_ID = ?"),
                                       {kTaxBook, inv.number, inv.registration})
                                .toInt();
        if (carried == 0)
            fail(named + QStringLiteral(" is carried by no collected month of its payer"));
        if (b->date(QStringLiteral("开票日期")) != inv.day && (inv.recordedAtOnce || fixed(kKeptPrintDatedWhenRecorded)))
            fail(named + QStringLiteral(" is dated %1, but it printed on %2").arg(b->text(QStringLiteral("开票日期")), inv.day.toString(Qt::ISODate)));
    }
    for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND 开票日期 IS NOT NULL"), {kTaxBook}))
        if (!printed.contains(r.text(0)))
            fail(QStringLiteral("tax invoice %1 %2 is issued but the tax-control program never printed it").arg(kTaxBook, r.text(0)));
}

QString CashierModel::lifeSummary()
{
    QStringList met;
    QStringList keys = m_lifeCounts.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString &k : std::as_const(keys))
        met << QStringLiteral("%1 %2").arg(m_lifeCounts.value(k)).arg(k);
    return met.isEmpty() ? QString() : QStringLiteral("; life: ") + met.join(QStringLiteral(", "));
}

} // namespace model
