#include "common/ledger_guards.h"

#include "common/db.h"

namespace ledger {

QString requestClock()
{
    return db::dialect::utcNow();
}

QString requestWaitEnds()
{
    return db::engine() == db::Engine::PostgreSQL
               ? QStringLiteral("CAST(%1 + CAST(? AS INTERVAL) AS TIMESTAMP(0))").arg(requestClock())
               : QStringLiteral("datetime('now', ?)");
}

QVariant waitValue(qint64 seconds)
{
    const QString text = QString::number(seconds + kAnswerMarginSeconds) + QStringLiteral(" seconds");
    return db::engine() == db::Engine::PostgreSQL ? text : u'+' + text;
}

QString requestLongestWaitEnds(const QString &alias)
{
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
    return QStringLiteral("(%1 IS NOT NULL AND %1 > %2)").arg(column, requestClock());
}

QString heldByUnknownOutcome(const QString &alias)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项应收 guard_a JOIN 待核实事项 guard_h ON guard_h.ID = guard_a.事项ID "
                          "WHERE guard_a.ZJ_ID = %1.ZJ_ID AND guard_h.核实时间 IS NULL "
                          "AND guard_h.类型 IN ('%2', '%3'))")
        .arg(alias, scanPayHold(), eInvoiceHold());
}

QString heldByKeptBill(const QString &alias)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项应收 guard_k JOIN 待核实事项 guard_p ON guard_p.ID = guard_k.事项ID "
                          "WHERE guard_k.ZJ_ID = %1.ZJ_ID AND guard_p.核实时间 IS NULL AND guard_p.类型 = '%2' "
                          "AND COALESCE(guard_p.票据用途, '') <> '退票')")
        .arg(alias, keptBillHold());
}

QString monthRefunded(const QString &alias)
{
    return QStringLiteral("(TRIM(COALESCE(%1.退款凭证编号, '')) <> '' OR %1.ZJ_Tkrq IS NOT NULL)").arg(alias);
}

QString monthFreeOfPayments(const QString &alias)
{
    return QStringLiteral("(COALESCE(%1.交易订单号, '') = '' AND NOT %2)").arg(alias, heldByUnknownOutcome(alias));
}

QString monthOfScanPayment(const QString &alias)
{
    return QStringLiteral("(%1.交易订单号 = ? AND NOT %2)").arg(alias, heldByUnknownOutcome(alias));
}

QString wholeMonthFreeOfPayments()
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM WYZJ guard_m WHERE guard_m.DJ_ID = ? AND guard_m.ZJ_LX = ? "
                          "AND guard_m.ZJ_CNY = ? AND guard_m.ZJ_SKRQ IS NULL AND NOT %1)")
        .arg(monthFreeOfPayments(QStringLiteral("guard_m")));
}

QString wholeMonthOfRowFreeOfPayments(const QString &alias)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM WYZJ guard_m WHERE guard_m.DJ_ID = %1.DJ_ID AND guard_m.ZJ_LX = %1.ZJ_LX "
                          "AND guard_m.ZJ_CNY = %1.ZJ_CNY AND guard_m.ZJ_SKRQ IS NULL AND NOT %2)")
        .arg(alias, monthFreeOfPayments(QStringLiteral("guard_m")));
}

} // namespace ledger
