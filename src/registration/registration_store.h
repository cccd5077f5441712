#pragma once
// The registration window's reads and writes: queries in, plain structs
// out; registering a user and the charge items of a registration, each
// change in one transaction.
#include "common/money.h"
#include "registration/registration_window_state.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace registration {

struct OfficeInfo
{
    QString department;   // 对应部门代号; empty when Null
    QVariant 商用物业;
};
std::optional<OfficeInfo> loadOffice(const QString &office);
// Every garage of an office, whatever its sc, by the length of the code,
// then the code.
QList<GarageEntry> loadGarages(const QString &office);

struct ChargeItem
{
    QString code;   // DH
    QString name;   // XM
};
// The current parking fee items ('停车收费', not ended) by code.
QList<ChargeItem> loadChargeItems();
QStringList loadVehicleTypes();
// The 限停 of a vehicle type; nullopt when the type has no row or its 限停 is Null.
std::optional<QString> vehicleTypeLimit(const QString &vehicleType);

// Everything the map shows of one garage, read with three statements
// whatever the garage's size (one when the garage is not shown).
struct MapSpace
{
    SpaceCell cell;
    bool hasCategory = false;
    bool selfUse = false;
    bool registered = false;
};
struct MapData
{
    bool garageFound = false;
    qint64 capacity = 0;
    std::optional<QString> prefix;   // 车位编号字
    QList<MapSpace> spaces;          // live spaces first, then by ID
    QList<SpaceCell> nonFixed;       // active registrations without a fixed space, by 登记ID
};
MapData loadMap(const QString &office, const QString &garage);

// A new registration as the entry panel holds it.
struct RegistrationInput
{
    QString office;
    QString garage;
    QString spaceNumber;        // empty for a registration without a fixed space
    qint64 spaceId = 0;         // the space of the clicked cell; 0 without one
    QString vehicleType;
    QString permit, plate, owner, contact, phone, idCard, address, remark;
    QDate registered;
    QString userType;
    QString ownerKey;           // 客户编号 or ZL_ID by the user type
    QString residentKey;        // ZH_ID
    QString operatorId;         // CZY_ID
};

struct ChargeRowInput
{
    QString itemCode;
    Money amount;
};

// The space was registered meanwhile (its DJ_ID is set): nothing is stored.
class SpaceTaken : public std::runtime_error
{
public:
    SpaceTaken() : std::runtime_error("space taken") {}
};
// The registration already has a current row of the item.
class DuplicateItem : public std::runtime_error
{
public:
    DuplicateItem() : std::runtime_error("duplicate item") {}
};
// The charge row was ended or removed meanwhile.
class ChargeRowChanged : public std::runtime_error
{
public:
    ChargeRowChanged() : std::runtime_error("charge row changed") {}
};

// The registration was cancelled or settled meanwhile: no charge row is
// added or rewritten for it.
class RegistrationClosed : public std::runtime_error
{
public:
    RegistrationClosed() : std::runtime_error("registration closed") {}
};
inline const QString kRegistrationClosedMessage =
    QStringLiteral("该登记已经结账或注销，不能再设置收费项目，请重新选择车位！");

// Inside the caller's transaction: locks the live garage (when `garage` is
// not null) and the vehicle types of that name until it ends, and throws
// db::Error naming the one another workstation deleted meanwhile.
void lockNamedMasterData(const QString &office, const QString &garage, const QString &vehicleType);

struct Registered
{
    qint64 登记ID = 0;
    std::optional<qint64> chargeRowId;
};
// Stores the registration, links its space (only while the space is still
// free) and stores the first charge row, all or nothing. Throws SpaceTaken
// or db::Error.
Registered registerUser(const RegistrationInput &in, const std::optional<ChargeRowInput> &charge,
                        const QDateTime &now, const QDate &today);

// The current charge items of a registration with their names (items whose
// code has no SETUPSFXM row are left out).
struct ChargeRow
{
    qint64 id = 0;
    QString code;
    QString name;
    std::optional<Money> amount;
};
QList<ChargeRow> loadCurrentItems(qint64 registrationId);

// Adds a current row (id empty) or rewrites item, amount and start date of
// a current row; returns the row's ID. The writing statement itself holds
// the registration to unsettled and not cancelled (RegistrationClosed
// otherwise). Throws DuplicateItem when the registration already has a
// current row of the item, ChargeRowChanged when the row is no longer
// current or, given `shown` (the item and amount the window showed for the
// row), when the stored row no longer holds them: an amount set at another
// workstation is never written over unseen.
qint64 saveChargeItemRow(qint64 registrationId, std::optional<qint64> id, const ChargeRowInput &row,
                         const QDate &today, const std::optional<ChargeRowInput> &shown = std::nullopt);

enum class EndOutcome {
    Ended,          // the row ended at the date
    AlreadyEnded,   // ended meanwhile, and the item has no current row now
    Changed,        // the item's current row is no longer the one shown (replaced, or its amount changed): nothing written
    RegistrationClosed,   // the registration was settled or cancelled meanwhile: nothing written
};
// Ends the current row `id` at `date`, in one conditional statement: only
// while it is still current, its registration neither settled nor cancelled
// (the registration's row is locked first), holds `shown` (the item and
// amount the window showed) when given, and is not a row of `keptItem` (the
// garage's default item, which is never ended here).
EndOutcome endChargeItem(qint64 id, const QDate &date, const QString &keptItem = {},
                         const std::optional<ChargeRowInput> &shown = std::nullopt);

// Copies items to other registrations in one transaction: with `overwrite`
// every current item of a target ends today first; an item a target already
// has stays as it is. Each writing statement holds its target to unsettled
// and not cancelled, so a target settled or cancelled meanwhile is left as
// it is. Returns the registrations that got at least one row or had rows
// ended.
int copyChargeItems(const QList<qint64> &targets, const QList<ChargeRowInput> &items, bool overwrite,
                    const QDate &today);

} // namespace registration
