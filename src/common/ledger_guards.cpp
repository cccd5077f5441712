/*
 * Builds the SQL text of the ledger's guard conditions and the two refusal messages that explain
 * them. The condition functions only paste aliases and hold types into text and run nothing.
 * requestWaitEnds and waitValue work as a pair, each choosing by db::engine() between PostgreSQL
 * interval arithmetic and SQLite datetime modifiers. The month conditions nest: the whole-month
 * ones embed monthFreeOfPayments, which embeds heldByUnknownOutcome, each with its own guard_
 * aliases. Only the two refusal functions query the database, repeating the conditions of
 * settlementInvoiceKept and registrationLive with bound values.
 */
#include "common/ledger_guards.h"

#include "common/db.h"

namespace ledger {

QString requestClock()
{
    return db::dialect::utcNow();
}

QString requestWaitEnds()
{
    // Must run on the same engine as waitValue, whose text it binds: PostgreSQL casts '60 seconds'
    // to an interval, while SQLite takes '+60 seconds' as a modifier. TIMESTAMP(0) keeps whole
    // seconds on PostgreSQL.
    return db::engine() == db::Engine::PostgreSQL
               ? QStringLiteral("CAST(%1 + CAST(? AS INTERVAL) AS TIMESTAMP(0))").arg(requestClock())
               : QStringLiteral("datetime('now', ?)");
}

QVariant waitValue(qint64 seconds)
{
    // The margin is added here, so a wait of 30 seconds binds '60 seconds' on PostgreSQL and '+60
    // seconds' on SQLite.
    const QString text = QString::number(seconds + kAnswerMarginSeconds) + QStringLiteral(" seconds");
    return db::engine() == db::Engine::PostgreSQL ? text : u'+' + text;
}

QString requestLongestWaitEnds(const QString &alias)
{
    // A null 等待秒数 counts as 0, so such a hold still gets the margin. With alias h the seconds read
    // (COALESCE(h.等待秒数, 0) + 30); the sum is built in SQL, so nothing is bound.
    const QString seconds = QStringLiteral("(COALESCE(%1等待秒数, 0) + %2)")
                                .arg(alias.isEmpty() ? QString() : alias + u'.')
                                .arg(kAnswerMarginSeconds);
    return db::engine() == db::Engine::PostgreSQL
               ? QStringLiteral("CAST(%1 + %2 * INTERVAL '1 second' AS TIMESTAMP(0))").arg(requestClock(), seconds)
               : QStringLiteral("datetime('now', '+' || %1 || ' seconds')").arg(seconds);
}

QString requestOnItsWay(const QString &alias)
{
    const QString column = alias.isEmpty() ? QStringLiteral("等待截止") : alias + QStringLiteral(".等待截止");
    // The explicit IS NOT NULL makes a hold without a deadline plainly false rather than unknown,
    // which matters when a writer puts NOT before the condition.
    return QStringLiteral("(%1 IS NOT NULL AND %1 > %2)").arg(column, requestClock());
}

QString heldByUnknownOutcome(const QString &alias)
{
    // The guard_a and guard_h aliases keep the subquery apart from the caller's tables, so the
    // caller must not use those names. The hold types are pasted as quoted literals, and a hold
    // whose 核实时间 is set is settled and no longer counts.
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项应收 guard_a JOIN 待核实事项 guard_h ON guard_h.ID = guard_a.事项ID "
                          "WHERE guard_a.ZJ_ID = %1.ZJ_ID AND guard_h.核实时间 IS NULL "
                          "AND guard_h.类型 IN ('%2', '%3'))")
        .arg(alias, scanPayHold(), eInvoiceHold());
}

QString heldByKeptBill(const QString &alias)
{
    // COALESCE lets a hold whose 票据用途 is null count as a bill; only those marked 退票 are left out.
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项应收 guard_k JOIN 待核实事项 guard_p ON guard_p.ID = guard_k.事项ID "
                          "WHERE guard_k.ZJ_ID = %1.ZJ_ID AND guard_p.核实时间 IS NULL AND guard_p.类型 = '%2' "
                          "AND COALESCE(guard_p.票据用途, '') <> '退票')")
        .arg(alias, keptBillHold());
}

QString settlementInvoiceKept(const QString &registration)
{
    // A hold marked 不可记录 cannot be recorded as the settlement's bill and does not block; a null
    // there counts as recordable.
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项 guard_s WHERE guard_s.DJ_ID = %1 AND guard_s.类型 = '%2' "
                          "AND guard_s.结账发票 = 1 AND guard_s.核实时间 IS NULL AND COALESCE(guard_s.不可记录, 0) = 0)")
        .arg(registration, keptBillHold());
}

QString settlementInvoiceKeptRefusal(qint64 registrationId, const QString &action)
{
    // Uses the same conditions as settlementInvoiceKept, bound instead of pasted and ordered by
    // ID. Whether the hold is still on its way is judged in the same query, by the server's clock,
    // through requestOnItsWay.
    const auto h = db::first(QStringLiteral("SELECT h.经办人, h.工作站, h.发生时间, h.等待开始, CASE WHEN ") + requestOnItsWay(QStringLiteral("h")) +
                                 QStringLiteral(" THEN 1 ELSE 0 END AS 在途 FROM 待核实事项 h WHERE h.DJ_ID = ? "
                                                "AND h.类型 = ? AND h.结账发票 = 1 AND h.核实时间 IS NULL "
                                                "AND COALESCE(h.不可记录, 0) = 0 ORDER BY h.ID"),
                             {registrationId, keptBillHold()});
    if (!h)
        return {};
    QString who = h->text(QStringLiteral("经办人")).trimmed();
    const QString desk = h->text(QStringLiteral("工作站")).trimmed();
    if (!desk.isEmpty())
        who += QStringLiteral("，工作站 %1").arg(desk);
    // Since when: by the server's clock while its wait was kept (read here
    // as this desk's time), else as the keeping desk stamped it.
    const QDateTime since = h->isNull(QStringLiteral("等待开始")) ? h->dateTime(QStringLiteral("发生时间"))
                                                                 : db::fromServerUtc(h->dateTime(QStringLiteral("等待开始")));
    who += QStringLiteral("，%1").arg(since.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // On its way means the other desk is still printing; otherwise the invoice was printed and the
    // settlement still waits to be recorded, or the invoice to be answered as voided.
    if (h->toInt(QStringLiteral("在途")) != 0)
        return QStringLiteral("该登记的结账税控发票正在打印（%1），不能%2。\n请等待那里打印完成并结账后再试。").arg(who, action);
    return QStringLiteral("该登记的结账税控发票已打印，结账还没有记录（%1），不能%2。\n"
                          "请先在结账窗口完成该登记的结账（或回答该发票已作废）后再试。")
        .arg(who, action);
}

QString registrationLive(const QString &registration)
{
    // NOT EXISTS also passes for a 登记ID that has no row at all.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM 车位申请登记表 guard_l WHERE guard_l.登记ID = %1 "
                          "AND (guard_l.结账日期 IS NOT NULL OR guard_l.注销日期 IS NOT NULL))")
        .arg(registration);
}

QString registrationLeftRefusal(qint64 registrationId, const QString &action)
{
    const auto r = db::first(QStringLiteral("SELECT 车主姓名, 牌照号, 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?"),
                             {registrationId});
    // Empty both for a missing registration and for one still live, the two ways registrationLive
    // passes.
    if (!r || (r->isNull(QStringLiteral("结账日期")) && r->isNull(QStringLiteral("注销日期"))))
        return {};
    const QString who = QStringLiteral("%1【%2】").arg(r->text(QStringLiteral("车主姓名")).trimmed(), r->text(QStringLiteral("牌照号")).trimmed());
    // When both dates are set, the cancellation is the one reported.
    const bool cancelled = !r->isNull(QStringLiteral("注销日期"));
    const QString when = r->date(cancelled ? QStringLiteral("注销日期") : QStringLiteral("结账日期")).toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("%1的登记已于 %2 %3（可能是在其他工作站办理的），不能再%4，这次没有记录任何收款或请求。\n"
                          "该登记还有待处理的事项（付款、票据、结果未知的请求）时，在收费窗口选择它会逐一询问。")
        .arg(who, when, cancelled ? QStringLiteral("注销") : QStringLiteral("结账"), action);
}

QString monthRefunded(const QString &alias)
{
    // TRIM and COALESCE make a blank or null voucher number count as none, so only a real number
    // or a refund date marks the row.
    return QStringLiteral("(TRIM(COALESCE(%1.退款凭证编号, '')) <> '' OR %1.ZJ_Tkrq IS NOT NULL)").arg(alias);
}

QString monthFreeOfPayments(const QString &alias)
{
    // A null or empty 交易订单号 counts as no order number.
    return QStringLiteral("(COALESCE(%1.交易订单号, '') = '' AND NOT %2)").arg(alias, heldByUnknownOutcome(alias));
}

QString monthOfScanPayment(const QString &alias)
{
    // A null order number never equals the bound value, so rows without one never match.
    return QStringLiteral("(%1.交易订单号 = ? AND NOT %2)").arg(alias, heldByUnknownOutcome(alias));
}

QString wholeMonthFreeOfPayments()
{
    // Only unpaid rows (ZJ_SKRQ IS NULL) of the month are checked. The embedded condition binds
    // nothing, so the three ? stay DJ_ID, ZJ_LX and ZJ_CNY in that order.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM WYZJ guard_m WHERE guard_m.DJ_ID = ? AND guard_m.ZJ_LX = ? "
                          "AND guard_m.ZJ_CNY = ? AND guard_m.ZJ_SKRQ IS NULL AND NOT %1)")
        .arg(monthFreeOfPayments(QStringLiteral("guard_m")));
}

QString wholeMonthOfRowFreeOfPayments(const QString &alias)
{
    // Correlated on the caller's row, so the caller's alias must not be guard_m, which the
    // subquery and its embedded conditions use.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM WYZJ guard_m WHERE guard_m.DJ_ID = %1.DJ_ID AND guard_m.ZJ_LX = %1.ZJ_LX "
                          "AND guard_m.ZJ_CNY = %1.ZJ_CNY AND guard_m.ZJ_SKRQ IS NULL AND NOT %2)")
        .arg(alias, monthFreeOfPayments(QStringLiteral("guard_m")));
}

} // namespace ledger
