/*
 * Classifies each receivable against the settlement and adjustment months and adds up the amounts
 * to collect and to refund. HasRowsToCollect reads only the action words that ClassifySettlement
 * wrote, so it must run after it.
 */
#include "resources/settlement_action.h"

namespace settlement {

QString monthKey(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMM"));
}

QString SettlementAction(const QString &month, bool paid, const QString &settlementMonth,
                         const QString &adjustmentMonth)
{
    // Months compare as texts, which orders them correctly only while both are six digits:
    // "202403" comes before "202404".
    const bool beforeS = QString::compare(month, settlementMonth, Qt::CaseSensitive) < 0;
    if (paid)
        return beforeS ? kKeep : kRefund;
    if (beforeS)
        return kCollect;
    // Example with S "202403" and A "202405": an unpaid "202404" is adjusted and an unpaid
    // "202406" is deleted.
    return QString::compare(month, adjustmentMonth, Qt::CaseSensitive) <= 0 ? kAdjust : kDelete;
}

SettlementTotals ClassifySettlement(QList<SettlementRow> &rows, const QString &settlementMonth,
                                    const QString &adjustmentMonth)
{
    SettlementTotals totals;
    for (SettlementRow &r : rows) {
        if (r.settled) {
            r.action = kSettled;
            continue;
        }
        // Paid rows are split on S alone; A matters only for unpaid rows at or after S.
        r.action = SettlementAction(r.month, r.paid(), settlementMonth, adjustmentMonth);
        // The totals add the amounts as the grid shows them (two decimals).
        if (r.action == kCollect)
            totals.receivable += r.amount.rounded(2);
        else if (r.action == kRefund)
            totals.refund += r.amount.rounded(2);
    }
    return totals;
}

bool HasRowsToCollect(const QList<SettlementRow> &rows)
{
    for (const SettlementRow &r : rows)
        if (r.action == kCollect)
            return true;
    return false;
}

} // namespace settlement
