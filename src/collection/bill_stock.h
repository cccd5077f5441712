#pragma once
// The suite's bill stock as fee collection reads it: the bill-type list, the
// open books of a department (own first, then those of the departments that
// share theirs with it), the free numbers of a book, a new custom number, and
// the closed-period test.
#include "collection/collection_types.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

namespace collection {

// Numbered and unnumbered types (定额 0) by code, the managed custom formats,
// the department's own custom formats, then "不记录票据信息".
QList<BillTypeItem> LoadBillTypes(const QString &department);
inline const QString kNoBillRecord = QStringLiteral("不记录票据信息");

// Open books of the type: the department's own in batch order, then each
// lending department's (by department code) in batch order.
QList<BillBook> LoadBillBooks(const QString &department, const QString &typeCode, const QString &typeName);

// Free numbers (neither issued nor void) of a book, by number.
QList<BillNumber> LoadBillNumbers(const QString &book);

// Creates the next custom bill of a prefix for the department: one past the
// largest serial, stepping over the numbers already present (eight digits);
// another workstation taking the same number first is met by the unique
// index and the next number is tried. Call it outside a transaction: the
// retry needs the failed insert to leave the connection usable.
BillNumber CreateCustomBillNumber(const QString &prefix, const QString &department);

// True when the department has closed its books on or after the date.
bool IsPeriodClosed(const QString &department, const QDate &date);
// The last day the department has closed its books through, on or after
// the date (invalid: none).
QDate PeriodClosedThrough(const QString &department, const QDate &date);

// The line limit a bill type allows: its 行数, or 200 when that is 0.
inline int LineLimitOf(const BillTypeItem &t) { return t.lineLimit > 0 ? t.lineLimit : 200; }

} // namespace collection
