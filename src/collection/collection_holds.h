#pragma once
// Holds on receivables that must outlive the cashier's window and
// workstation, kept in 待核实事项 and read by every way of collecting or
// invoicing a month: a scan or e-invoice whose outcome is not known, and a
// bill printed whose collection was not recorded. Each names the payer, the
// months, the amount and what identifies it; settling it records who, when
// and the answer. Also the release of a scan payment refunded outside the
// program (扫码收款解除记录).
#include "common/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace collection {

namespace hold {
inline QString scanPay() { return QStringLiteral("扫码支付"); }
inline QString eInvoice() { return QStringLiteral("电子发票"); }
inline QString printedBill() { return QStringLiteral("已打印票据"); }
} // namespace hold

struct Hold
{
    qint64 ID = 0;
    QString 类型;
    qint64 DJ_ID = 0;
    QList<qint64> receivables;   // ZJ_ID of the months held
    QString 月份;                // the months as shown ("202610,202611")
    Money 金额;
    QString 明细;                // payment code and method, payer, or the bill's batch and number
    QString 请求内容;            // the request as sent (the e-invoice XML), when kept
    QDateTime 发生时间;
    QString 经办人;
};

// Stores a hold with its months, in one transaction; returns its ID.
qint64 RecordHold(const Hold &h);

// The holds of these kinds not settled yet that cover any of the
// receivables, oldest first.
QList<Hold> OpenHolds(const QList<qint64> &receivables, const QStringList &kinds);

// Settles a hold: who, when and the answer. False when it was settled
// meanwhile (by another workstation); the first answer stays.
bool SettleHold(qint64 id, const QString &user, const QString &answer, const QDateTime &when);

// Takes back a hold stored before its request was sent, once the answer is
// known: it and its months go, in one transaction. A hold settled meanwhile
// (by another workstation) stays with its answer; false then.
bool WithdrawHold(qint64 id);

// True while the hold is not settled.
bool HoldOpen(qint64 id);

// The months ("YYYYMM") of these receivables, in month order, joined by ",".
QString MonthsOf(const QList<qint64> &receivables);

// Releases a scan payment refunded outside the program from the months it
// stamped and has not been confirmed for: records who, when and why, and
// clears the order numbers, in one transaction. Returns how many months were
// released (0: none open any more, nothing recorded).
int ReleaseScanStamp(qint64 DJ_ID, const QString &交易单号, const QString &商户订单号, const QString &reason,
                     const QString &user, const QDateTime &when);

} // namespace collection
