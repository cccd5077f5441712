#pragma once
// Reading large results: a query's rows handed over as plain value lists.
#include <QString>
#include <QVariantList>
#include <functional>

namespace db {

// Runs a query (bound values, counted, errors thrown like db::select) and
// hands each row's values, in column order, to `row`: no named record is
// built per row, which counts for reports of many thousand rows. The list is
// reused from row to row. `row` runs no statement: on PostgreSQL the rows
// are streamed, and a statement run meanwhile on the connection discards
// those not read yet (Qt's driver only warns).
void forEachRow(const QString &sql, const QVariantList &binds,
                const std::function<void(const QVariantList &values)> &row);

} // namespace db
