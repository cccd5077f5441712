#include "resources/loaded_record.h"

#include "common/db.h"
#include "common/money.h"

#include <QStringList>

namespace loaded {

namespace {

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

std::optional<Money> moneyValue(const QVariant &v)
{
    return isNullValue(v) ? std::optional<Money>(Money()) : Money::tryFromVariant(v);
}

// Below Money's largest amount by more than SQLite's rounding of a REAL so
// large: a stored value at least this far from 0 is one no amount holds.
const QString kUnreadableFloor = QStringLiteral("900000000000000");

} // namespace

bool same(Kind kind, const QVariant &a, const QVariant &b)
{
    switch (kind) {
    case Kind::Text:
        return (isNullValue(a) ? QString() : a.toString()) == (isNullValue(b) ? QString() : b.toString());
    case Kind::Integer:
        return (isNullValue(a) ? 0 : a.toLongLong()) == (isNullValue(b) ? 0 : b.toLongLong());
    case Kind::Money:
        return moneyValue(a) == moneyValue(b);
    case Kind::OptionalMoney:
        if (isNullValue(a) || isNullValue(b))
            return isNullValue(a) && isNullValue(b);
        return moneyValue(a) == moneyValue(b);
    case Kind::Date:
        if (isNullValue(a) || isNullValue(b))
            return isNullValue(a) && isNullValue(b);
        return a.toString() == b.toString();
    }
    return false;
}

bool Column::changed() const
{
    return !same(kind, loaded, wanted);
}

QString holds(const QString &column, Kind kind, const QVariant &value, QVariantList &binds)
{
    const bool null = isNullValue(value);
    switch (kind) {
    case Kind::Text: {
        // Never a null QString: the drivers bind that as Null, which equals nothing.
        const QString text = null ? QString() : value.toString();
        binds << (text.isNull() ? QStringLiteral("") : text);
        return QStringLiteral("COALESCE(%1, '') = ?").arg(column);
    }
    case Kind::Integer:
        binds << (null ? 0 : value.toLongLong());
        return QStringLiteral("COALESCE(%1, 0) = ?").arg(column);
    case Kind::Money:
        if (!moneyValue(value)) {
            // Loaded beyond what an amount holds (SQLite gives such a REAL
            // back rounded, so it cannot be compared as it stands): the
            // column must still hold a value as far out of range.
            binds << kUnreadableFloor;
            return QStringLiteral("ABS(COALESCE(%1, 0)) >= CAST(? AS NUMERIC)").arg(column);
        }
        // At the column's four decimals: a value stored with more (from
        // elsewhere) holds the amount it was loaded and shown as.
        binds << db::moneyBind(moneyValue(value).value_or(Money()));
        return db::moneyIs(QStringLiteral("COALESCE(%1, 0)").arg(column));
    case Kind::OptionalMoney:
        if (null)
            return column + QStringLiteral(" IS NULL");
        binds << db::moneyBind(moneyValue(value).value_or(Money()));
        return db::moneyIs(column);
    case Kind::Date:
        if (null)
            return column + QStringLiteral(" IS NULL");
        binds << value;
        return column + QStringLiteral(" = ?");
    }
    return QStringLiteral("1 = 0");
}

Outcome run(const Update &u)
{
    QStringList sets;
    QVariantList setBinds;
    QStringList checks{u.keyColumn + QStringLiteral(" = ?")};
    QVariantList checkBinds{u.key};
    for (const Column &c : u.columns) {
        if (!c.changed())
            continue;
        sets << c.name + QStringLiteral(" = ?");
        setBinds << (isNullValue(c.wanted) ? QVariant() : c.wanted);
        checks << holds(c.name, c.kind, c.loaded, checkBinds);
    }
    if (sets.isEmpty() && !u.always)
        return Outcome::Unchanged;
    for (const auto &a : u.set) {
        sets << a.first + QStringLiteral(" = ?");
        setBinds << a.second;
    }
    if (sets.isEmpty())
        return Outcome::Unchanged;
    if (!u.condition.isEmpty()) {
        checks << QStringLiteral("(") + u.condition + QStringLiteral(")");
        checkBinds << u.conditionBinds;
    }
    const int n = db::exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(u.table, sets.join(QStringLiteral(", ")), checks.join(QStringLiteral(" AND "))),
                           setBinds + checkBinds);
    return n == 1 ? Outcome::Written : Outcome::Refused;
}

Outcome update(const QString &table, const QString &keyColumn, qint64 key, const QList<Column> &columns,
               const QList<QPair<QString, QVariant>> &also, const QString &condition,
               const QVariantList &conditionBinds)
{
    return run({table, keyColumn, key, columns, also, false, condition, conditionBinds});
}

QList<QPair<QString, QVariant>> afterWrite(const QList<Column> &columns)
{
    QList<QPair<QString, QVariant>> out;
    for (const Column &c : columns)
        out.append({c.name, c.changed() ? c.wanted : c.loaded});
    return out;
}

} // namespace loaded
