#pragma once
// The one way a row that other work may be using is deleted (master data:
// garages, vehicle types, ownership periods, categories, settings rows).
//
// The row's lock is taken first, in a statement of its own (FOR UPDATE on
// PostgreSQL): a writer that holds the row (a space naming its garage, a
// receivable generation reading an ownership period FOR SHARE while it
// inserts its months) is waited for, and the deleting statement that follows
// takes a snapshot of its own that sees what that writer committed. A DELETE
// that waits for the row itself would still judge its NOT EXISTS checks on
// the snapshot it started with, and delete a row that is in use by then.
// On SQLite the writing transaction holds the whole file anyway.
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace db {

enum class RowDeleted {
    Deleted,   // the row is gone, deleted by this call
    Gone,      // there was no such row (deleted elsewhere before)
    Refused,   // the row stays: `condition` did not hold
};

// Deletes the row of `table` whose `keyColumn` is `key`, while `condition`
// (an SQL condition over the row, with its binds, e.g. NOT EXISTS of what
// still uses it; empty for none) holds. Runs in the caller's transaction, or
// in one of its own. Table and column names are this program's own texts,
// never a value from outside.
RowDeleted deleteRow(const QString &table, const QString &keyColumn, const QVariant &key,
                     const QString &condition = {}, const QVariantList &conditionBinds = {});

} // namespace db
