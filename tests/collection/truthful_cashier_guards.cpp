// The truthful cashier at the guards of the last writes: steps that put the
// world in the state a guard of a write statement is for, and check that the
// write left the ledger as the guard promises.
//
// - A late answer after the settlement, then 注销: a desk's request stalls
//   past its wait, the other desk answers it as things stand and settles the
//   registration (as of its today); then the answer comes, leaving a matter
//   open on a settled registration, and the registration is cancelled. The
//   cancellation must be refused while the matter is open.
// - The settlement's tax-control print kept: while the settlement's invoice
//   prints (kept, its outcome not known until the cashier says it printed
//   right), the other desk creates months ahead for that registration,
//   collects it, a discount is applied to it, its registration date is
//   edited and the periodic generation runs over its garage. Each must be
//   refused: nothing of the registration's months or dates may change.
// - A write while another program holds its lock past the bound: the desk
//   collects while an accounting program or database tool holds the
//   payer's months (on SQLite the file's write lock). The write waits for
//   the bound, is told as a wait for another program's lock (never as a lost
//   connection), and nothing is written.
//
// Whether a step is one of these is drawn from a stream of its own, one draw
// per step of a desk at work: a run none of them meets takes the steps it
// took before, and the salt keeps them off the fixed seeds' steps of the
// other cases.
#include "truthful_cashier.h"

#include "collection/frm停车费收费.h"
#include "common/db.h"
#include "common/login_state.h"
#include "discounts/approval_store.h"
#include "receivables/generation_rows.h"
#include "receivables/receivable_generation.h"
#include "registration/registration_changes.h"
#include "support/lock_holder.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace model {

namespace {
// One step in so many is one of these; the salt of the stream.
const quint64 kGuardsEvery = 40;
const quint64 kGuardsSalt = 1740;
// The months to come the periodic generation is run for.
const int kMonthsGenerated = 2;
// A registration's months and dates as they stand: what no refused write
// may change.
QString ledgerOf(qint64 registration)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_LX, ZJ_JE, ZJ_SKRQ, 发票号码, 交易订单号 FROM WYZJ "
                                                      "WHERE DJ_ID = ? ORDER BY ZJ_ID"),
                                       {registration}))
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6));
    if (const auto reg = db::first(QStringLiteral("SELECT 登记日期, 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?"),
                                   {registration}))
        out << QStringLiteral("registered %1, settled %2, cancelled %3").arg(reg->text(0), reg->text(1), reg->text(2));
    return out.join(u'\n');
}
} // namespace

void CashierModel::guardsSetUp()
{
    m_guardsRng.seed(m_o.seed * 1000003 + kGuardsSalt);
    m_guardsDrawRng.seed(m_o.seed * 7001 + 3);
}

bool CashierModel::guardsArm() { return m_guardsRng() % kGuardsEvery == 0; }

bool CashierModel::guardsPreempt(Desk &d, bool armed)
{
    if (!armed || m_closing)
        return false;
    // Its own draws come from a stream of their own too.
    std::swap(m_rng, m_guardsDrawRng);
    const int r = rnd(9);
    if (r < 3)
        lateAnswerThenCancel(d);
    else if (r < 6)
        othersWhileSettlementPrints(d);
    else if (r < 8)
        foundUnderAnotherNumber(d);
    else
        writeWhileLockHeld(d);
    std::swap(m_rng, m_guardsDrawRng);
    return true;
}

// ---- a late answer after the settlement, then 注销 ----------------------------

void CashierModel::lateAnswerThenCancel(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = settleablePayer();
    }
    if (payer == 0)
        return;
    // The service acts after the other desk looked, and answers in time for
    // the desk that sent it, which has stalled past its wait.
    outside::Plan plan;
    plan.acts = true;
    plan.actsBeforeOthers = false;
    const Kind kind = chance(0.5) ? Kind::Scan : Kind::EInvoice;
    note(QStringLiteral("#%1 desk %2: %3 request for payer %4; the desk stalls past its wait, the registration is settled "
                        "meanwhile, the answer comes, then the registration is cancelled")
             .arg(m_step)
             .arg(d.name)
             .arg(QString::fromLatin1(kindName(kind)))
             .arg(payer));
    ++m_lifeCounts[QStringLiteral("late answers after a settlement, then 注销")];
    m_stallBoth = true;
    m_stallSettleOnly = true;
    m_forcedPlan = plan;
    m_stalling = true;
    m_forcedPayer = payer;
    collect(d, kind, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    m_stalling = false;
    m_stallBoth = false;
    m_stallSettleOnly = false;
    if (!m_settled.contains(payer) || m_cancelled.contains(payer))
        return;
    if (openMattersOf(payer).isEmpty()) {
        note(QStringLiteral("    payer %1 has nothing open after the answer").arg(payer));
        return;
    }
    ++m_lifeCounts[QStringLiteral("settled registrations with a matter, cancelled")];
    // At the desk whose day is the later one (the settlement is dated by the
    // other desk's day).
    const QDate a = m_utc.toTimeZone(QTimeZone(desk(0).zone.toUtf8())).date();
    const QDate b = m_utc.toTimeZone(QTimeZone(desk(1).zone.toUtf8())).date();
    cancelRegistration(a >= b ? desk(0) : desk(1), payer);
}

// ---- the settlement's tax-control print kept ----------------------------------------

void CashierModel::othersWhileSettlementPrints(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = settleablePayer();
    }
    if (payer == 0)
        return;
    note(QStringLiteral("#%1 desk %2: settles payer %3 with a tax-control print; the other desk writes over it while it prints")
             .arg(m_step)
             .arg(d.name)
             .arg(payer));
    m_printWatch = payer;
    m_printWatched = false;
    m_settlePrinted = true;
    settleWithBill(d, payer);
    m_settlePrinted = false;
    m_printWatch = 0;
}

void CashierModel::whileSettlementPrints(qint64 payer)
{
    ++m_lifeCounts[QStringLiteral("writes while a settlement's print was kept")];
    const auto attempt = [&](const QString &what, const std::function<void(Desk &)> &act) {
        const QString before = ledgerOf(payer);
        asOtherDesk([&](Desk &b) {
            note(QStringLiteral("    desk %1 %2").arg(b.name, what));
            act(b);
        });
        const QString after = ledgerOf(payer);
        if (after != before)
            fail(QStringLiteral("while the settlement's tax-control invoice of payer %1 was kept (printing), the other desk %2, "
                                "and it changed the registration (seed %3, step %4):\nbefore:\n%5\nafter:\n%6")
                     .arg(payer)
                     .arg(what)
                     .arg(m_o.seed)
                     .arg(m_step)
                     .arg(before, after));
    };
    attempt(QStringLiteral("creates months ahead at the front desk"), [&](Desk &b) {
        DeskScope s(*this, b);
        if (shownPayer(b) != payer)
            openPayer(b, payer);
        if (shownPayer(b) == payer)
            prepaidHere(b, 1 + rnd(3));
    });
    attempt(QStringLiteral("collects it without a bill"), [&](Desk &b) {
        m_forcedPayer = payer;
        collect(b, Kind::NoBill, true);
        m_forcedPayer = 0;
    });
    attempt(QStringLiteral("applies a discount to it"), [&](Desk &b) {
        DeskScope s(*this, b);
        m_forcedPayer = payer;
        applyDiscount();
        m_forcedPayer = 0;
    });
    attempt(QStringLiteral("edits its registration date"), [&](Desk &b) {
        DeskScope s(*this, b);
        const auto was = registration_changes::LoadRegistration(payer);
        if (!was)
            return;
        registration_changes::ModifyInput in;
        in.登记ID = payer;
        in.车型 = was->车型;
        in.停车证编号 = was->停车证编号;
        in.牌照号 = was->牌照号;
        in.车主姓名 = was->车主姓名;
        in.联系人 = was->联系人;
        in.联系电话 = was->联系电话;
        in.身份证 = was->身份证;
        in.地址 = was->地址;
        in.备注 = was->备注;
        in.用户类型 = was->用户类型;
        in.ZH_ID = was->ZH_ID;
        in.ownerKey = registration_changes::OwnerKeyColumn(was->用户类型) == QStringLiteral("客户编号") ? was->客户编号 : was->ZL_ID;
        in.登记日期 = was->登记日期.isValid() ? was->登记日期.addDays(-1 - rnd(20)) : m_now.date().addMonths(-3);
        in.loaded = *was;
        const registration_changes::ModifyOutcome out = registration_changes::ModifyRegistration(in);
        note(QStringLiteral("    registration date %1 -> %2: %3")
                 .arg(was->登记日期.toString(Qt::ISODate), in.登记日期.toString(Qt::ISODate),
                      out.refusal.isEmpty() ? QStringLiteral("saved") : out.refusal.section(u'\n', 0, 0)));
    });
    attempt(QStringLiteral("runs the periodic generation of the months to come over its garage"), [&](Desk &b) {
        DeskScope s(*this, b);
        const auto reg = db::first(QStringLiteral("SELECT 车库编号, 用户类型 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
        if (!reg)
            return;
        const QString first = m_now.date().addMonths(1).toString(QStringLiteral("yyyyMM"));
        QList<receivables::GenerationPayer> payers;
        for (const receivables::GenerationRow &r : receivables::LoadRegistrationRows(QStringLiteral("01"), reg->text(0), reg->text(1), first))
            if (r.payer.key == payer)
                payers << r.payer;
        if (payers.isEmpty()) {
            note(QStringLiteral("    the payer is not listed for generation"));
            return;
        }
        QStringList months;
        for (int i = 1; i <= kMonthsGenerated; ++i)
            months << m_now.date().addMonths(i).toString(QStringLiteral("yyyyMM"));
        const receivables::GenerationResult r = receivables::GenerateReceivables(payers, months, gUserId, m_now);
        note(QStringLiteral("    generated %1 months; settling: %2").arg(r.created).arg(r.settling.join(u',')));
    });
}

// ---- a found e-invoice typed under another request's number -----------------------------

void CashierModel::foundUnderAnotherNumber(Desk &d)
{
    qint64 first = 0, second = 0;
    {
        DeskScope s(*this, d);
        first = pickPayer(true);
        for (int i = 0; i < 5 && (second == 0 || second == first); ++i)
            second = pickPayer(true);
    }
    if (first == 0 || second == 0 || second == first)
        return;
    note(QStringLiteral("#%1 desk %2: an e-invoice for payer %3 is issued after its months were collected elsewhere, one for "
                        "payer %4 is issued and never answered; the cashier types the first one's number by mistake")
             .arg(m_step)
             .arg(d.name)
             .arg(first)
             .arg(second));
    ++m_lifeCounts[QStringLiteral("found e-invoices typed under another request's number")];
    // The first: the desk stalls past its wait, the other desk collects the
    // months without a bill, and the invoice is issued then (kept to be
    // red-reversed).
    outside::Plan late;
    late.acts = true;
    late.actsBeforeOthers = false;
    m_stallBoth = false;
    m_stallKind = Kind::NoBill;
    m_forcedPlan = late;
    m_stalling = true;
    m_forcedPayer = first;
    collect(d, Kind::EInvoice, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    m_stalling = false;
    // The second: issued, its answer never comes.
    outside::Plan never;
    never.acts = true;
    never.delivery = outside::Delivery::Never;
    m_forcedPlan = never;
    m_forcedPayer = second;
    collect(d, Kind::EInvoice, false);
    m_forcedPlan.reset();
    m_forcedPayer = 0;
    // Its wait over, the cashier turns to it and finds it issued.
    {
        DeskScope s(*this, d);
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ") +
                     (db::engine() == db::Engine::PostgreSQL ? QStringLiteral("(clock_timestamp() AT TIME ZONE 'UTC') - INTERVAL '1 seconds'")
                                                             : QStringLiteral("datetime('now', '-1 seconds')")) +
                     QStringLiteral(" WHERE DJ_ID = ? AND 核实时间 IS NULL AND 等待截止 IS NOT NULL"),
                 {second});
        m_slipNext = true;
        closePayer(d, second);
        m_slipNext = false;
    }
}

std::optional<std::pair<QString, QString>> CashierModel::slipNumber(const QString &code, const QString &number)
{
    if (!m_slipNext)
        return std::nullopt;
    // Another request's e-invoice, kept to be red-reversed.
    const std::optional<db::Row> k = db::first(
        QStringLiteral("SELECT 票据入库单编号, 票据编号 FROM 待核实事项 WHERE 类型 = '已打印票据' AND 请求内容 = '电子发票已开具，收款没有记录' "
                       "AND 核实时间 IS NULL AND COALESCE(票据编号, '') <> '' AND NOT (票据入库单编号 = ? AND 票据编号 = ?) ORDER BY ID"),
        {code, number});
    if (!k)
        return std::nullopt;
    m_slipNext = false;
    return std::pair{k->text(0), k->text(1)};
}

void CashierModel::slipRefused(const QString &code, const QString &number, qint64 payer)
{
    // The number another request's invoice keeps is never recorded for this one.
    if (db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NOT NULL AND 作废日期 IS NULL"),
                   {code, number})
            .toInt() > 0)
        fail(QStringLiteral("the e-invoice %1 %2, kept to be red-reversed for another request, was recorded as the found invoice of "
                            "payer %3 when the cashier typed its number by mistake (seed %4, step %5)")
                 .arg(code, number)
                 .arg(payer)
                 .arg(m_o.seed)
                 .arg(m_step));
}

// ---- a write while another program holds its lock past the bound ----------------------

void CashierModel::writeWhileLockHeld(Desk &d)
{
    qint64 payer = 0;
    {
        DeskScope s(*this, d);
        payer = pickPayer(true);
    }
    if (payer == 0)
        return;
    note(QStringLiteral("#%1 desk %2: collects payer %3 while another program holds its registration and months")
             .arg(m_step)
             .arg(d.name)
             .arg(payer));
    ++m_lifeCounts[QStringLiteral("writes while another program held the lock")];
    const QString before = ledgerOf(payer);
    m_lockTold.clear();
    {
        // An accounting program or a database tool left in the middle of a
        // change over the payer's registration and months (on SQLite:
        // holding the file).
        LockHolder holder({{QStringLiteral("UPDATE 车位申请登记表 SET updatedate = updatedate WHERE 登记ID = ?"), {payer}},
                           {QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE DJ_ID = ?"), {payer}}});
        m_lockHeld = true;
        m_forcedPayer = payer;
        const Kind kind = chance(0.5) ? Kind::NoBill : Kind::NoPrinting;
        collect(d, kind, false);
        m_forcedPayer = 0;
        m_lockHeld = false;
        if (holder.gaveUp())
            fail(QStringLiteral("desk %1 waited for another program's lock over payer %2 without bound (seed %3, step %4)")
                     .arg(d.name)
                     .arg(payer)
                     .arg(m_o.seed)
                     .arg(m_step));
    }
    const QString after = ledgerOf(payer);
    if (after != before)
        fail(QStringLiteral("desk %1 wrote over payer %2 while another program held its months (seed %3, step %4):\nbefore:\n%5\nafter:\n%6")
                 .arg(d.name)
                 .arg(payer)
                 .arg(m_o.seed)
                 .arg(m_step)
                 .arg(before, after));
    note(QStringLiteral("    told: %1").arg(m_lockTold.isEmpty() ? QStringLiteral("nothing") : m_lockTold.join(QStringLiteral(" | "))));
    // The write was refused as a wait for another program's lock, in this
    // program's words.
    bool toldAsWait = false;
    for (const QString &t : std::as_const(m_lockTold))
        toldAsWait = toldAsWait || t.contains(QStringLiteral("这次没有保存任何修改，请稍后再试。"));
    if (!toldAsWait && !m_lockTold.isEmpty())
        fail(QStringLiteral("desk %1's write over payer %2 waited for another program's lock and was told: %3 (seed %4, step %5)")
                 .arg(d.name)
                 .arg(payer)
                 .arg(m_lockTold.join(QStringLiteral(" | ")))
                 .arg(m_o.seed)
                 .arg(m_step));
}

// ---- boxes ------------------------------------------------------------------------------

void CashierModel::guardsSee(const msg::Shown &box)
{
    const QString &t = box.text;
    if (m_lockHeld && m_nesting == 0)
        m_lockTold << t.section(u'\n', 0, 1);
    if (m_printWatch != 0 && !m_printWatched && m_printingPayer == m_printWatch && m_nesting == 0 &&
        t.startsWith(QStringLiteral("税控发票是否正确打印了？"))) {
        m_printWatched = true;
        whileSettlementPrints(m_printWatch);
    }
}

bool CashierModel::guardsKnowNotice(const QString &text) const
{
    static const QList<QRegularExpression> notices = [] {
        QList<QRegularExpression> out;
        for (const char *p : {
                 // a write over a registration whose settlement invoice prints
                 "^该登记的结账税控发票正在打印（.*），不能\\S+。",
                 // a found e-invoice typed under the number another request's keeps
                 "是另一次开具已开出的电子发票（.*），它收款没有记录，已记为待冲红",
             })
            out << QRegularExpression(QString::fromUtf8(p), QRegularExpression::DotMatchesEverythingOption);
        return out;
    }();
    for (const QRegularExpression &re : notices)
        if (re.match(text).hasMatch())
            return true;
    // While another program holds the lock: a write that waited for it
    // (past the bound, or not at all where SQLite sees waiting could not
    // end), told as such, also through a handler's error box.
    static const QRegularExpression waited(QStringLiteral("^(出现错误\\(\\w+\\) )?.*(，等了 \\d+ 秒仍没有完成|，还没有完成)。这次没有保存任何修改，请稍后再试。"),
                                           QRegularExpression::DotMatchesEverythingOption);
    return m_lockHeld && waited.match(text).hasMatch();
}

} // namespace model
