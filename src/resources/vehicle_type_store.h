#pragma once
// The vehicle types (车型): reading, writing and the checks before a delete.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace vehicle_types {

struct VehicleType
{
    qint64 id = 0;
    QString name;
    QString category;
    std::optional<QString> restriction;   // 限停; nullopt for Null (no restriction)
};

// The types of one category, in the order they were added.
QList<VehicleType> ofCategory(const QString &category);
std::optional<VehicleType> byId(qint64 id);

// 限停 text: each name followed by ","; no names → nullopt (stored as Null).
std::optional<QString> joinRestriction(const QStringList &names);
// The names of a 限停 text (the empty part after the last comma dropped).
QStringList splitRestriction(const QString &text);

// A live type (Sc = 0) other than `exceptId` carries the name.
bool nameExists(const QString &name, qint64 exceptId = 0);

// Thrown when another live type carries the name: found by the check, or
// refused by the unique index because another workstation wrote it first.
class DuplicateName : public std::runtime_error
{
public:
    DuplicateName() : std::runtime_error("duplicate vehicle type name") {}
};

// Thrown when a type that a 限停 is to name no longer exists (deleted or
// renamed at another workstation after the window listed it).
struct AllowedTypeGone
{
    QString name;
};
inline QString allowedTypeGoneMessage(const QString &name)
{
    return QStringLiteral("车型“%1”已被其他工作站删除或改名，请重新选择").arg(name);
}

// Checks the name and the allowed types (AllowedTypeGone, the types locked
// until the row is stored), then inserts (DuplicateName, see above).
qint64 add(const QString &name, const QString &category, const QStringList &allowed);
// The insert alone, as it runs after the check.
qint64 insertRow(const QString &name, const QString &category, const QStringList &allowed);
// What still names a type: spaces, registrations and other types' 限停.
// A type whose name another type also carries leaves nothing behind.
struct Dependants;

enum class SaveResult {
    Unchanged,          // the fields show the type as loaded: nothing written
    Saved,
    ChangedElsewhere,   // a changed value is no longer as loaded: nothing written
    RenameInUse,        // a rename of a name still in use: nothing written
};
// Writes what the fields changed of the type `loaded` (as shown, by its
// ID): the name, the category and 限停 (nullopt for Null), each only while
// it still holds its loaded value. A rename is refused while spaces,
// registrations or other types' 限停 hold the old name, as a delete is, so
// that no record is left on a name that no longer exists; the row is locked
// first and the check is part of the writing statement. The types a changed
// 限停 names anew are locked with it (in one statement, by key) and must
// exist: AllowedTypeGone otherwise, nothing written. DuplicateName as above;
// a db::Error (3021) when the row is gone. `uses` gets what holds the name
// of a refused rename.
SaveResult update(const VehicleType &loaded, const QString &name, const QString &category,
                  const std::optional<QString> &restriction, Dependants *uses = nullptr);

struct Dependants
{
    int spaces = 0;
    int registrations = 0;
    QStringList restrictingTypes;   // names of the types whose 限停 names it
    bool any() const { return spaces > 0 || registrations > 0 || !restrictingTypes.isEmpty(); }
    // "车型“…”仍被…使用，不能删除！" (or "不能改名！" for a rename).
    QString message(const QString &name, bool rename = false) const;
};
Dependants dependantsOf(qint64 id);
// Deletes the type unless something still names it; returns what blocked it.
// The row is locked first and the check is part of the deleting statement,
// so a space saved meanwhile at another workstation (which locks the type it
// names) is counted.
Dependants remove(qint64 id);
// Locks the types of that name for the rest of the transaction (on
// PostgreSQL), so that none is renamed or deleted before a record naming it
// is stored.
void lockTypesNamed(const QString &name);

} // namespace vehicle_types
