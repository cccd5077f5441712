#pragma once
// Small pieces of SQL text the report queries share. They carry no values:
// every value goes in as a bound parameter.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace reports {

// "?, ?, ?": one placeholder per value of a list bound into an IN (...).
QString placeholders(qsizetype count);
// Appends the values of a list to the bound values, in list order.
void bindAll(QVariantList &binds, const QStringList &values);
// An amount as whole ten-thousandths, so that SUM adds exactly on both
// engines (SQLite would otherwise add floating-point values).
QString moneyUnits(const QString &column);

// A text compared byte by byte (month keys, codes), whatever the database's
// collation: the same order for digits, without the collation's cost.
QString bytewise(const QString &expression);

// A date column's value: a date (PostgreSQL) or an ISO text that may carry
// a time (SQLite); invalid for anything else. Parsed by hand: it runs once
// per row of a report.
QDate isoDate(const QVariant &value);
// The same for a text: "yyyy-MM-dd", anything after the tenth character
// ignored.
QDate isoDate(QStringView text);
// A text column's value: empty for Null, whole numbers without decimals.
QString textOf(const QVariant &value);

} // namespace reports
