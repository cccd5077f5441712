#include "resources/vehicle_type_store.h"

#include "common/db.h"
#include "common/login_state.h"
#include "platform/clock.h"
#include "resources/store_errors.h"

namespace vehicle_types {
namespace {
VehicleType fromRow(const db::Row &r)
{
    VehicleType t;
    t.id = r.toInt(QStringLiteral("ID"));
    t.name = r.text(QStringLiteral("车型"));
    t.category = r.text(QStringLiteral("种类"));
    if (!r.isNull(QStringLiteral("限停")))
        t.restriction = r.text(QStringLiteral("限停"));
    return t;
}

QVariant restrictionValue(const QStringList &allowed)
{
    const std::optional<QString> text = joinRestriction(allowed);
    return text ? QVariant(*text) : QVariant();
}
} // namespace

QList<VehicleType> ofCategory(const QString &category)
{
    QList<VehicleType> out;
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ID, 车型, 种类, 限停 FROM 车型 WHERE 种类 = ? ORDER BY ID"), {category});
    for (const db::Row &r : rows)
        out.append(fromRow(r));
    return out;
}

std::optional<VehicleType> byId(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT ID, 车型, 种类, 限停 FROM 车型 WHERE ID = ?"), {id});
    if (!r)
        return std::nullopt;
    return fromRow(*r);
}

std::optional<QString> joinRestriction(const QStringList &names)
{
    if (names.isEmpty())
        return std::nullopt;
    QString text;
    for (const QString &n : names)
        text += n + u',';
    return text;
}

QStringList splitRestriction(const QString &text)
{
    QStringList parts = text.split(u',');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool nameExists(const QString &name, qint64 exceptId)
{
    return db::first(QStringLiteral("SELECT ID FROM 车型 WHERE 车型 = ? AND Sc = 0 AND ID <> ?"), {name, exceptId})
        .has_value();
}

qint64 add(const QString &name, const QString &category, const QStringList &allowed)
{
    if (nameExists(name))
        throw DuplicateName();
    return insertRow(name, category, allowed);
}

qint64 insertRow(const QString &name, const QString &category, const QStringList &allowed)
{
    try {
        return db::insert(QStringLiteral("INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, Sc, CZY_ID) "
                                         "VALUES (?, ?, ?, ?, 0, 0, ?)"),
                          {name, category, restrictionValue(allowed), clock_::now(), gUserId}, QStringLiteral("ID"));
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            throw DuplicateName();
        throw;
    }
}

void update(qint64 id, const QString &name, const QString &category, const QStringList &allowed)
{
    if (nameExists(name, id))
        throw DuplicateName();
    const QString statement = QStringLiteral("UPDATE 车型 SET 车型 = ?, 种类 = ?, 限停 = ?, updatedate = ?, "
                                             "interacted = 0, CZY_ID = ? WHERE ID = ?");
    int affected = 0;
    try {
        affected = db::exec(statement, {name, category, restrictionValue(allowed), clock_::now(), gUserId, id});
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            throw DuplicateName();
        throw;
    }
    store_errors::expectOneRow(affected, statement);
}

QString Dependants::message(const QString &name) const
{
    QStringList what;
    if (spaces > 0)
        what << QStringLiteral("%1个车位").arg(spaces);
    if (registrations > 0)
        what << QStringLiteral("%1条定期登记").arg(registrations);
    if (!restrictingTypes.isEmpty())
        what << QStringLiteral("车型“%1”的车位限停车型").arg(restrictingTypes.join(QStringLiteral("、")));
    return QStringLiteral("车型“%1”仍被%2使用，不能删除！").arg(name, what.join(QStringLiteral("、")));
}

Dependants dependantsOf(qint64 id)
{
    Dependants d;
    const auto type = byId(id);
    if (!type)
        return d;
    const QVariant twins = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车型 WHERE 车型 = ? AND ID <> ?"),
                                      {type->name, id});
    if (twins.toLongLong() > 0)
        return d;   // the other type of that name still stands for it
    d.spaces = int(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位说明表 WHERE 车型 = ?"), {type->name})
                       .toLongLong());
    d.registrations = int(
        db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 车型 = ?"), {type->name}).toLongLong());
    const db::Rows others = db::select(
        QStringLiteral("SELECT 车型, 限停 FROM 车型 WHERE ID <> ? AND 限停 IS NOT NULL ORDER BY ID"), {id});
    for (const db::Row &r : others)
        if (splitRestriction(r.text(QStringLiteral("限停"))).contains(type->name))
            d.restrictingTypes << r.text(QStringLiteral("车型"));
    return d;
}

Dependants remove(qint64 id)
{
    db::Transaction t;
    const Dependants d = dependantsOf(id);
    if (d.any())
        return d;
    db::exec(QStringLiteral("DELETE FROM 车型 WHERE ID = ?"), {id});
    t.commit();
    return d;
}

} // namespace vehicle_types
