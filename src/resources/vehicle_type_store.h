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

// Checks the name, then inserts (DuplicateName, see above).
qint64 add(const QString &name, const QString &category, const QStringList &allowed);
// The insert alone, as it runs after the check.
qint64 insertRow(const QString &name, const QString &category, const QStringList &allowed);
// Checks the name, then updates the row; DuplicateName as above, and a
// db::Error (3021) when the row is gone (another workstation deleted it).
void update(qint64 id, const QString &name, const QString &category, const QStringList &allowed);

// What still names a type: spaces, registrations and other types' 限停.
// A type whose name another type also carries leaves nothing behind.
struct Dependants
{
    int spaces = 0;
    int registrations = 0;
    QStringList restrictingTypes;   // names of the types whose 限停 names it
    bool any() const { return spaces > 0 || registrations > 0 || !restrictingTypes.isEmpty(); }
    QString message(const QString &name) const;
};
Dependants dependantsOf(qint64 id);
// Deletes the type unless something still names it; returns what blocked it.
Dependants remove(qint64 id);

} // namespace vehicle_types
