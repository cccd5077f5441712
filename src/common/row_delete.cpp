#include "common/row_delete.h"

#include "common/db.h"
#include "common/lock_waits.h"

namespace db {

RowDeleted deleteRow(const QString &table, const QString &keyColumn, const QVariant &key, const QString &condition,
                     const QVariantList &conditionBinds)
{
    Transaction t;
    RowDeleted outcome = RowDeleted::Gone;
    if (firstLocking(lockwait::kRowToDelete, QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(keyColumn, table) + dialect::forUpdate(), {key})) {
        const QString where = condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
        const int n = exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?%3").arg(table, keyColumn, where),
                           QVariantList{key} + conditionBinds);
        outcome = n > 0 ? RowDeleted::Deleted : RowDeleted::Refused;
    }
    // Nothing else was written: a refusal leaves the caller's transaction
    // usable (it may still ask why).
    t.commit();
    return outcome;
}

} // namespace db
