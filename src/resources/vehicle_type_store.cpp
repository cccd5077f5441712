/*
 * Reads and writes the 车型 table and guards its names against use elsewhere. add and update lock
 * the types a new 限停 names through lockTypeAndNamed before writing, so those types cannot be
 * deleted or renamed before the save ends. update and remove put kNameUnused into their writing
 * statement, so a rename or delete is refused while spaces, registrations or other types' 限停 still
 * hold the name. After a refusal, dependantsOf counts what blocked it; a refusal with nothing
 * counted is treated as a change made elsewhere. 限停 is stored as comma-terminated names, built and
 * parsed by joinRestriction and splitRestriction.
 */
#include "resources/vehicle_type_store.h"

#include "common/db.h"
#include "common/login_state.h"
#include "common/row_delete.h"
#include "platform/clock.h"
#include "resources/loaded_record.h"
#include "resources/store_errors.h"

namespace vehicle_types {
namespace {
// A Null 限停 stays nullopt, while an empty string is kept as an empty restriction, so the two stay
// distinct.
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

// No allowed names bind a null QVariant, so the column is stored as Null rather than as an empty
// string.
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

// Every name gets a trailing comma: {"小车","货车"} gives "小车,货车,". kNameUnused's REPLACE search
// relies on that closing comma.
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
    // Only one trailing empty part is dropped: "a,b," gives {a,b}, "a,,b," keeps an empty middle
    // name, and an empty text gives no names.
    QStringList parts = text.split(u',');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Runs outside any transaction, so the unique index is the final guard; insertRow and update turn
// its violation into DuplicateName too.
bool nameExists(const QString &name, qint64 exceptId)
{
    return db::first(QStringLiteral("SELECT ID FROM 车型 WHERE 车型 = ? AND Sc = 0 AND ID <> ?"), {name, exceptId})
        .has_value();
}

namespace {

// Locks the type `id` (0: none) and the types carrying one of `names`, in
// one statement and in the order of their keys, so that two saves naming
// each other's types take turns; a type deleted or renamed meanwhile is
// waited for and then not found. Returns whether `id` was found and throws
// AllowedTypeGone for the first name no type carries.
bool lockTypeAndNamed(qint64 id, const QStringList &names)
{
    // Binds start with id, then one placeholder per name: id 7 and names {a,b} give "WHERE ID = ?
    // OR 车型 IN (?,?)" bound to 7, a, b.
    QStringList marks;
    QVariantList binds{id};
    for (const QString &n : names) {
        marks << QStringLiteral("?");
        binds << n;
    }
    // With no names, only the row of `id` is locked; add passes 0 and ignores the returned result.
    const QString named = marks.isEmpty() ? QString() : QStringLiteral(" OR 车型 IN (%1)").arg(marks.join(u','));
    const db::Rows rows =
        db::select(QStringLiteral("SELECT ID, 车型 FROM 车型 WHERE ID = ?%1 ORDER BY ID").arg(named) + db::dialect::forUpdate(),
                   binds);
    // Found and carried come from the locked rows alone, so a type deleted or renamed before the
    // lock counts as missing.
    bool found = false;
    QStringList carried;
    for (const db::Row &r : rows) {
        found = found || r.toInt(QStringLiteral("ID")) == id;
        carried << r.text(QStringLiteral("车型"));
    }
    for (const QString &n : names)
        if (!carried.contains(n))
            throw AllowedTypeGone{n};
    return found;
}

// The names of `restriction` that `before` does not hold, other than `own`.
QStringList namedAnew(const std::optional<QString> &restriction, const std::optional<QString> &before,
                      const QString &own)
{
    // Names already in the old 限停 are not locked again, the type's own name is skipped, and
    // repeats are dropped: old "a," and new "a,b,b,self," give {b}.
    const QStringList had = before ? splitRestriction(*before) : QStringList();
    QStringList out;
    for (const QString &n : restriction ? splitRestriction(*restriction) : QStringList())
        if (n != own && !had.contains(n) && !out.contains(n))
            out << n;
    return out;
}

} // namespace

qint64 add(const QString &name, const QString &category, const QStringList &allowed)
{
    // A quick check before the transaction; a concurrent insert of the same name still surfaces
    // through insertRow's unique-violation handling.
    if (nameExists(name))
        throw DuplicateName();
    db::Transaction t;
    // Locks are taken only when the new type names others, and AllowedTypeGone thrown here leaves
    // the transaction uncommitted with nothing inserted.
    if (const QStringList named = namedAnew(joinRestriction(allowed), std::nullopt, name); !named.isEmpty())
        lockTypeAndNamed(0, named);
    const qint64 id = insertRow(name, category, allowed);
    t.commit();
    return id;
}

qint64 insertRow(const QString &name, const QString &category, const QStringList &allowed)
{
    try {
        // The row is stamped with the current time and gUserId; interacted and Sc start at 0.
        return db::insert(QStringLiteral("INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, Sc, CZY_ID) "
                                         "VALUES (?, ?, ?, ?, 0, 0, ?)"),
                          {name, category, restrictionValue(allowed), clock_::now(), gUserId}, QStringLiteral("ID"));
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            throw DuplicateName();
        throw;
    }
}

namespace {
// No record holds `name` but the type `id` itself, or another type also
// carries it. Binds: the name three times, id twice, the name.
const QString kNameUnused = QStringLiteral(
    "(EXISTS (SELECT 1 FROM 车型 twin WHERE twin.车型 = ? AND twin.ID <> ?) "
    "OR (NOT EXISTS (SELECT 1 FROM 车位说明表 WHERE 车位说明表.车型 = ?) "
    "AND NOT EXISTS (SELECT 1 FROM 车位申请登记表 WHERE 车位申请登记表.车型 = ?) "
    "AND NOT EXISTS (SELECT 1 FROM 车型 other WHERE other.ID <> ? "
    "AND REPLACE(',' || other.限停, ',' || CAST(? AS VARCHAR(4000)) || ',', '') <> ',' || other.限停)))");

// Follows kNameUnused's placeholders in order: twin name and id, the spaces' name, the
// registrations' name, the other types' id, and the name searched in their 限停. For 限停 "小车,货车,",
// searching ",货车," turns ",小车,货车," into ",小车,", which differs, so the name counts as used.
QVariantList nameUnusedBinds(const QString &name, qint64 id)
{
    return {name, id, name, name, id, name};
}
} // namespace

SaveResult update(const VehicleType &loaded, const QString &name, const QString &category,
                  const std::optional<QString> &restriction, Dependants *uses)
{
    // The type itself is excluded, so keeping the name passes the check.
    if (nameExists(name, loaded.id))
        throw DuplicateName();
    using loaded::Kind;
    // A Null 限停 becomes a null QVariant, so nullopt against nullopt counts as unchanged.
    const QVariant loadedRestriction = loaded.restriction ? QVariant(*loaded.restriction) : QVariant();
    const QList<loaded::Column> columns{
        {QStringLiteral("车型"), Kind::Text, loaded.name, name},
        {QStringLiteral("种类"), Kind::Text, loaded.category, category},
        {QStringLiteral("限停"), Kind::Text, loadedRestriction, restriction ? QVariant(*restriction) : QVariant()},
    };
    // Only a rename adds the usage condition to the update; other edits leave old records on the
    // same name.
    const bool renaming = columns.first().changed();
    db::Transaction t;
    // Locks the type's row by ID together with the newly named types; not finding the row means it
    // was deleted at another workstation.
    if (!lockTypeAndNamed(loaded.id, namedAnew(restriction, loaded.restriction, name)))
        store_errors::throwRecordGone(QStringLiteral("UPDATE 车型"));
    loaded::Outcome outcome = loaded::Outcome::Unchanged;
    try {
        // A write also stamps updatedate, interacted and CZY_ID. The usage check binds the old
        // name, since that is what spaces, registrations and other 限停 still hold.
        outcome = loaded::update(QStringLiteral("车型"), QStringLiteral("ID"), loaded.id, columns,
                                 {{QStringLiteral("updatedate"), clock_::now()},
                                  {QStringLiteral("interacted"), 0},
                                  {QStringLiteral("CZY_ID"), gUserId}},
                                 renaming ? kNameUnused : QString(),
                                 renaming ? nameUnusedBinds(loaded.name, loaded.id) : QVariantList());
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            throw DuplicateName();
        throw;
    }
    // Leaving before the commit writes nothing, and nothing was changed.
    if (outcome == loaded::Outcome::Unchanged)
        return SaveResult::Unchanged;
    // A refused rename is explained by dependantsOf when something still holds the old name;
    // otherwise a column no longer held its loaded value.
    if (outcome == loaded::Outcome::Refused) {
        if (renaming) {
            const Dependants d = dependantsOf(loaded.id);
            if (d.any()) {
                if (uses)
                    *uses = d;
                return SaveResult::RenameInUse;
            }
        }
        return SaveResult::ChangedElsewhere;
    }
    t.commit();
    return SaveResult::Saved;
}

// Lists only the non-zero parts: 2 spaces and type 大车 give "车型“小车”仍被2个车位、车型“大车”的车位限停车型使用，不能删除！".
QString Dependants::message(const QString &name, bool rename) const
{
    QStringList what;
    if (spaces > 0)
        what << QStringLiteral("%1个车位").arg(spaces);
    if (registrations > 0)
        what << QStringLiteral("%1条定期登记").arg(registrations);
    if (!restrictingTypes.isEmpty())
        what << QStringLiteral("车型“%1”的车位限停车型").arg(restrictingTypes.join(QStringLiteral("、")));
    return QStringLiteral("车型“%1”仍被%2使用，%3").arg(name, what.join(QStringLiteral("、")),
                                                         rename ? QStringLiteral("不能改名！") : QStringLiteral("不能删除！"));
}

// Counts by the type's current name; an unknown ID gives empty Dependants, which update and remove
// then treat as a change made elsewhere.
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
    // Each other type's 限停 is split and matched whole, so "小车" is not found inside "小车2,".
    for (const db::Row &r : others)
        if (splitRestriction(r.text(QStringLiteral("限停"))).contains(type->name))
            d.restrictingTypes << r.text(QStringLiteral("车型"));
    return d;
}

Dependants remove(qint64 id)
{
    // The read and the delete run in one transaction, so the delete's condition uses the name just
    // read.
    db::Transaction t;
    const auto type = byId(id);
    if (!type)
        return {};
    // The row's lock first: a space saved at another workstation holds it
    // until it commits, and is then seen by the check of the delete, which
    // also holds the type to the name it was read with.
    const db::RowDeleted deleted =
        db::deleteRow(QStringLiteral("车型"), QStringLiteral("ID"), id, QStringLiteral("车型 = ? AND ") + kNameUnused,
                      QVariantList{type->name} + nameUnusedBinds(type->name, id));
    // Deleted at another workstation meanwhile: nothing is left to report.
    if (deleted == db::RowDeleted::Gone)
        return {};
    // Refused with nothing counted means the name changed since it was read (the 车型 = ?
    // condition), reported as a change made elsewhere.
    if (deleted == db::RowDeleted::Refused) {
        const Dependants d = dependantsOf(id);
        if (!d.any())
            throw db::Error(loaded::kChangedElsewhere, QStringLiteral("DELETE FROM 车型"));
        return d;
    }
    t.commit();
    return {};
}

void lockTypesNamed(const QString &name)
{
    // The rows are discarded; only the locks the query takes matter.
    db::select(QStringLiteral("SELECT ID FROM 车型 WHERE 车型 = ?") + db::dialect::forUpdate(), {name});
}

} // namespace vehicle_types
