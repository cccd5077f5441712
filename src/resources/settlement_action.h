#pragma once
// The classification of receivables under settlement. A receivable that is
// not settled yet is compared with the settlement month S and the adjustment
// month A (six-character "YYYYMM" texts, compared as texts):
//
//   unpaid, month < S        "补收"  collect first; counted in the receivable total
//   unpaid, S <= month <= A  "调整"  dated as adjusted
//   unpaid, month > A        "删除"  deleted
//   paid,   month < S        "不变"  left as it is
//   paid,   month >= S       "退款"  refunded; counted in the refund total
//
// Rows settled earlier carry "Ok" and are neither classified nor counted.
// The space window settles a previous owner with A = the current month; the
// settlement of a registration's account passes a month the user chose.
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>

namespace settlement {

inline const QString kCollect = QStringLiteral("补收");
inline const QString kAdjust = QStringLiteral("调整");
inline const QString kDelete = QStringLiteral("删除");
inline const QString kKeep = QStringLiteral("不变");
inline const QString kRefund = QStringLiteral("退款");
inline const QString kSettled = QStringLiteral("Ok");

// "YYYYMM" of a date.
QString monthKey(const QDate &date);

// The action word of one receivable that is not settled yet.
QString SettlementAction(const QString &month, bool paid, const QString &settlementMonth,
                         const QString &adjustmentMonth);

// One receivable as a settlement grid shows it.
struct SettlementRow
{
    qint64 id = 0;          // WYZJ.ZJ_ID
    QString itemCode;       // ZJ_LX
    QString itemName;       // SETUPSFXM.XM; empty when the item is missing there
    QString month;          // ZJ_CNY
    Money amount;           // ZJ_JE
    QDate collectedOn;      // ZJ_SKRQ; null while unpaid
    bool settled = false;   // ZJ_Jzrq set earlier: the row reads "Ok"
    QString action;         // "Ok", the classification, or empty

    bool paid() const { return collectedOn.isValid(); }
};

struct SettlementTotals
{
    Money receivable;       // "应收": the "补收" rows
    Money refund;           // "应退": the "退款" rows
    Money net() const { return receivable - refund; }   // "应收合计"
};

// Writes the action of every row not marked "Ok" (replacing an earlier
// word) and returns the two totals.
SettlementTotals ClassifySettlement(QList<SettlementRow> &rows, const QString &settlementMonth,
                                    const QString &adjustmentMonth);

// True while a row still has to be collected before the account may be settled.
bool HasRowsToCollect(const QList<SettlementRow> &rows);

} // namespace settlement
