/*
 * Produces SQL conditions that statements creating receivables paste into their WHERE to bound a
 * payer's months by its dates. before and notBefore compare a month key with the month of a date
 * column through db::dialect::monthKeyOf. End and RegistrationEnd tell windows which date ends
 * billing.
 */
#include "common/receivable_span.h"

#include "common/db.h"

namespace receivable_span {

namespace {

// The month lies before the month of the date column (no date: any month).
// A date the engine cannot read gives Null, so the month does not qualify.
QString before(const QString &row, const QString &column, const QString &month)
{
    const QString date = row + u'.' + column;
    return QStringLiteral("(%1 IS NULL OR %2 < %3)").arg(date, month, db::dialect::monthKeyOf(date));
}

QString notBefore(const QString &row, const QString &column, const QString &month)
{
    const QString date = row + u'.' + column;
    return QStringLiteral("(%1 IS NULL OR %2 >= %3)").arg(date, month, db::dialect::monthKeyOf(date));
}

QString monthOf(const QDate &d) { return d.toString(QStringLiteral("yyyyMM")); }

} // namespace

QString RegistrationStillBilled(const QString &row, const QString &month)
{
    return QStringLiteral("(%1 AND %2)")
        .arg(before(row, QStringLiteral("结账日期"), month), before(row, QStringLiteral("注销日期"), month));
}

QString OwnershipStillBilled(const QString &row, const QString &month)
{
    return before(row, QStringLiteral("结账日期"), month);
}

QString RegistrationStarted(const QString &row, const QString &month)
{
    return notBefore(row, QStringLiteral("登记日期"), month);
}

QString OwnershipStarted(const QString &row, const QString &month)
{
    return notBefore(row, QStringLiteral("计费日期"), month);
}

QString End::lastMonth() const
{
    if (kind == Kind::None || !date.isValid())
        return {};
    // The last month is the month before the end date's: an end on 15 March gives February as
    // "YYYYMM".
    return monthOf(QDate(date.year(), date.month(), 1).addMonths(-1));
}

bool End::excludes(const QString &month) const
{
    // Keys in yyyyMM form compare as text in month order, so any month from the end date's month
    // on is excluded.
    return kind != Kind::None && date.isValid() && month >= monthOf(date);
}

End RegistrationEnd(const QDate &cancelled, const QDate &settled)
{
    End e;
    if (settled.isValid())
        e = {End::Kind::Settled, settled};
    // A cancellation ends billing only in a strictly earlier month than the settlement; when both
    // fall in one month, the settlement stays.
    if (cancelled.isValid() && (!settled.isValid() || monthOf(cancelled) < monthOf(settled)))
        e = {End::Kind::Cancelled, cancelled};
    return e;
}

} // namespace receivable_span
