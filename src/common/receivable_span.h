#pragma once
// The months a payer may still be billed for, by its dates as stored now.
//
// A registration (车位申请登记表) is billed up to the month before the month
// of its settlement (结账日期) and before the month of its cancellation
// (注销日期): a settlement writes off the unpaid months from its own month
// on and refunds the paid ones, and a registration is cancelled only once
// settled. An ownership period (车位产权) is billed up to the month before
// the month of its settlement. Their first month is the month of the
// registration date (登记日期) or billing date (计费日期).
//
// Every statement that creates a receivable (a WYZJ row) puts these
// conditions into its own WHERE over the payer's row, so that a settlement
// or cancellation committed at another workstation after the months were
// listed is seen by the insert itself; windows use the same rule to say
// why no month is offered. The periodic generation, the months ahead and a
// discount's difference rows add that the registration is live at all
// (ledger::registrationLive): a settled or cancelled registration takes no
// new month, whatever its date, since no window collects one afterwards.
#include <QDate>
#include <QString>

namespace receivable_span {

// SQL conditions over the payer's row `row` (the alias of 车位申请登记表 or
// 车位产权 in the statement) and a month key `month` (an SQL expression: a
// column or an alias' column, never a value), each in parentheses.
// The month lies before the month of the registration's settlement and of
// its cancellation.
QString RegistrationStillBilled(const QString &row, const QString &month);
// The month lies before the month of the ownership's settlement.
QString OwnershipStillBilled(const QString &row, const QString &month);
// The month is not before the month of the registration date / the
// ownership's billing date (no date: any month).
QString RegistrationStarted(const QString &row, const QString &month);
QString OwnershipStarted(const QString &row, const QString &month);

// What ends a payer's months, for a window.
struct End
{
    enum class Kind { None, Settled, Cancelled };
    Kind kind = Kind::None;
    QDate date;   // the settlement or cancellation date that ends the months
    // The last month billed, "YYYYMM"; empty when the months do not end.
    QString lastMonth() const;
    // Whether the month key lies after the last month billed.
    bool excludes(const QString &month) const;
};
// A registration's end: the earlier month of the two dates (the settlement
// when both fall in one month). Invalid dates are no end.
End RegistrationEnd(const QDate &cancelled, const QDate &settled);

} // namespace receivable_span
