// The truthful cashier at the settlement and the cancellation of a payer
// with an open matter. Money owed back, a request of unknown outcome, a bill
// printed and not recorded, a scan not confirmed, a bill issued in advance:
// each is reached through the payer at the front desk. The settlement asks
// about the bills out over the months it writes off and the refunds left
// unrecorded (a true answer closes them), and refuses over every other
// matter; the cancellation refuses over any. So whenever the settlement
// says "结账处理完成", or the cancellation goes through, no matter of that
// payer known open before it may still be open, or the run fails naming it.
//
// Now and then (drawn from a stream of its own, so that a run that never
// meets it takes the steps it took before) a step of a desk is the
// settlement or the cancellation of a payer that has such a matter.
#include "truthful_cashier.h"

#include "common/db.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace model {

QStringList CashierModel::openMattersOf(qint64 registration)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 类型, 明细 FROM 待核实事项 WHERE DJ_ID = ? AND 核实时间 IS NULL ORDER BY ID"),
                                       {registration}))
        out << QStringLiteral("open matter %1 (%2: %3)").arg(r.text(0), r.text(1), r.text(2).left(60));
    for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT 交易订单号 FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NULL "
                                                      "AND COALESCE(交易订单号, '') <> '' ORDER BY 交易订单号"),
                                       {registration}))
        out << QStringLiteral("scan payment %1 not confirmed").arg(r.text(0));
    for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT COALESCE(票据入库单编号, ''), 发票号码 FROM WYZJ WHERE DJ_ID = ? "
                                                      "AND ZJ_SKRQ IS NULL AND COALESCE(发票号码, '') <> '' ORDER BY 1, 2"),
                                       {registration}))
        out << QStringLiteral("bill %1 %2 issued in advance, unpaid").arg(r.text(0), r.text(1));
    return out;
}

bool CashierModel::openMatterPreempts(Desk &d)
{
    // About one step in 40, and only while the settlement and the
    // cancellation are meant to meet every open matter.
    if (m_openMatterRng() % 40 != 0 || !fixed(kOpenMattersLostAtCancellation) || m_closing)
        return false;
    const QDate today = m_utc.toTimeZone(QTimeZone(d.zone.toUtf8())).date();
    QList<std::pair<qint64, bool>> candidates;   // payer, cancel (else settle)
    for (qint64 p : std::as_const(m_payers)) {
        if (m_cancelled.contains(p) || openMattersOf(p).isEmpty())
            continue;
        if (!m_settled.contains(p)) {
            if (mayTake(p, false))
                candidates << std::pair{p, false};
        } else if (db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = ? AND 结账日期 <= ?"),
                              {p, db::dateValue(today)})
                       .toInt() > 0) {
            candidates << std::pair{p, true};
        }
    }
    if (candidates.isEmpty())
        return false;
    // Its own draws come from its own stream too.
    std::swap(m_rng, m_openMatterRng);
    const auto [payer, cancel] = candidates.at(rnd(int(candidates.size())));
    note(QStringLiteral("#%1 desk %2: %3 payer %4, whose matters are open: %5")
             .arg(m_step)
             .arg(d.name, cancel ? QStringLiteral("cancels") : QStringLiteral("settles"))
             .arg(payer)
             .arg(openMattersOf(payer).join(QStringLiteral("; "))));
    ++m_lifeCounts[cancel ? QStringLiteral("cancellations tried over an open matter")
                          : QStringLiteral("settlements tried over an open matter")];
    if (cancel)
        cancelRegistration(d, payer);
    else
        settleWithBill(d, payer);
    std::swap(m_rng, m_openMatterRng);
    return true;
}

void CashierModel::cancelledWithMatters(qint64 payer)
{
    const QStringList now = openMattersOf(payer);
    for (const QString &m : std::as_const(m_mattersBefore))
        if (now.contains(m))
            fail(QStringLiteral("the registration of payer %1 was cancelled (注销) while its %2 was open (seed %3, step %4)")
                     .arg(payer)
                     .arg(m)
                     .arg(m_o.seed)
                     .arg(m_step));
    m_mattersBefore.clear();
}

void CashierModel::mattersSee(const QString &text)
{
    if (!text.startsWith(QStringLiteral("结账处理完成")) || m_printingPayer == 0)
        return;
    const QStringList now = openMattersOf(m_printingPayer);
    for (const QString &m : std::as_const(m_mattersBefore))
        if (now.contains(m))
            fail(QStringLiteral("the settlement of payer %1 said \"结账处理完成\" while its %2 was open (seed %3, step %4)")
                     .arg(m_printingPayer)
                     .arg(m)
                     .arg(m_o.seed)
                     .arg(m_step));
}

bool CashierModel::mattersKnowNotice(const QString &text) const
{
    static const QList<QRegularExpression> notices = [] {
        QList<QRegularExpression> out;
        for (const char *p : {
                 "^该登记还有待处理的事项，结账不能进行：\\n.*结账步骤没有开始",
                 "^\\S+的登记还有待处理的事项，不能注销：\\n.*处理完这些事项后再办理注销。",
                 // a bill out over the months the settlement writes off or
                 // bills, that the answers did not settle
                 "^[0-9,]+ 已打印过票据 \\S+ \\d+，但收款没有记录，结账不能调整或删除这些月份。",
                 "^[0-9,]+ 已导出增值税发票（单据号 \\d+），还没有读取开票软件的结果（它可能已打印发票），结账不能",
                 "^所选月份已预开票据（入库单 \\S+，票据号码 \\d+），但还没有收款，没有打印或记录票据。请先在收费窗口",
             })
            out << QRegularExpression(QString::fromUtf8(p), QRegularExpression::DotMatchesEverythingOption);
        return out;
    }();
    for (const QRegularExpression &re : notices)
        if (re.match(text).hasMatch())
            return true;
    return false;
}

} // namespace model
