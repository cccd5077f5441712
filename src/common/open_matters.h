#pragma once
// A payer's open matters: whatever is still to be done for a registration
// because money or a bill may have moved for it. One definition, read by
// every place that must reach them or must not end them silently: the front
// desk's payer tree (a cancelled registration stays listed while it has one),
// the front desk when the payer is chosen, the settlement, the cancellation
// (in its own conditional statement) and the ledger's invariant check.
//
// An open matter of registration D is
// - an open row of 待核实事项 of D, whatever its kind: a scan or e-invoice
//   request of unknown outcome (or still on its way), a bill printed or
//   issued and not recorded (a VAT export, a tax-control invoice, an e-invoice
//   kept as issued), a refund's negative invoice not recorded, an overcharge
//   of a scan payment to pay back;
// - an unpaid month of D carrying a scan payment's order number: paid and not
//   confirmed;
// - an unpaid month of D carrying a bill number: a bill issued in advance.
// Those over a month still due (unpaid and not written off by a settlement)
// are met by every way of collecting that month; the others only through the
// payer.
#include <QList>
#include <QString>

namespace open_matters {

// SQL, no bound value: the WYZJ row `alias` is still due: unpaid and not
// written off by a settlement (ZJ_Jzrq).
QString MonthDue(const QString &alias);

// SQL, no bound value: the 待核实事项 row `alias` holds a month still due.
QString HoldOverDueMonth(const QString &alias);

// SQL, no bound value: the registration whose key is the SQL expression
// `key` (a column such as "r.登记ID", or "?" for one bound value) has an open
// matter.
QString OfRegistration(const QString &key);

// SQL, no bound value: the registration row `alias` is listed by the front
// desk's payer tree: not cancelled, or cancelled and still with an open
// matter (shown there for closing it only).
QString ListedAtFrontDesk(const QString &alias);

// One open matter as it is told to people.
struct Matter
{
    enum class Kind { Hold, UnconfirmedScan, AdvanceBill };
    Kind kind = Kind::Hold;
    qint64 hold = 0;          // Kind::Hold: the 待核实事项 ID
    QString type;             // Kind::Hold: its 类型
    bool refund = false;      // a refund's negative invoice (票据用途 退票)
    bool overDueMonth = false;
    QString text;             // "扫码收款多收 900.00 元，还没有退还给顾客（…）"
};

// Every open matter of the registration, in three statements: the holds by
// ID, then the unconfirmed scan payments, then the bills issued in advance.
QList<Matter> Of(qint64 DJ_ID);

// The matters as a numbered list, one line each ("1. …").
QString Listed(const QList<Matter> &matters);

// Whether the registration has an open matter (one statement).
bool Any(qint64 DJ_ID);

} // namespace open_matters
