/*
 * Reads an office's buildings, a building's rooms and address, and a room's current resident from
 * the database, turning each result row into the plain structs the address picker uses. Building
 * addresses are built in SQL from the same eight-part expression for both the building list and
 * the single-address lookup, so the two always render an address identically.
 */
#include "registration/address_lookup.h"

#include "common/db.h"

namespace address_lookup {

namespace {
// Each part is wrapped in COALESCE because in SQL a NULL operand makes the whole || concatenation
// NULL; with it, a missing part only drops out of the text.
const QString kAddress = QStringLiteral(
    "COALESCE(地址1, '') || COALESCE(字1, '') || COALESCE(地址2, '') || COALESCE(字2, '') || "
    "COALESCE(地址3, '') || COALESCE(字3, '') || COALESCE(地址4, '') || COALESCE(字4, '')");
} // namespace

QList<Building> LoadBuildings(const QString &officeCode)
{
    // Sorting each part by length before text gives number-like order for plain digit parts: "2"
    // (length 1) comes before "10" (length 2), where text order alone would put "10" first. L_ID
    // last keeps buildings with equal addresses in a fixed order.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ") + kAddress +
            QStringLiteral(" AS DZ, L_ID FROM 楼表 WHERE 管理处 = ? "
                           "ORDER BY LENGTH(COALESCE(地址1, '')), COALESCE(地址1, ''), "
                           "LENGTH(COALESCE(地址2, '')), COALESCE(地址2, ''), "
                           "LENGTH(COALESCE(地址3, '')), COALESCE(地址3, ''), "
                           "LENGTH(COALESCE(地址4, '')), COALESCE(地址4, ''), L_ID"),
        {officeCode});
    QList<Building> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows)
        out << Building{r.toInt(QStringLiteral("L_ID")), r.text(QStringLiteral("DZ"))};
    return out;
}

QList<Room> LoadRooms(qint64 buildingId)
{
    // Rooms use the same length-then-text order, with S_ID breaking ties between equal 室 values.
    const db::Rows rows = db::select(QStringLiteral("SELECT S_ID, 室 FROM 室表 WHERE L_ID = ? "
                                                    "ORDER BY LENGTH(COALESCE(室, '')), COALESCE(室, ''), S_ID"),
                                     {buildingId});
    QList<Room> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows)
        out << Room{r.toInt(QStringLiteral("S_ID")), r.text(QStringLiteral("室"))};
    return out;
}

std::optional<QString> BuildingAddress(qint64 buildingId)
{
    const auto r = db::first(QStringLiteral("SELECT ") + kAddress +
                                 QStringLiteral(" AS DZ FROM 楼表 WHERE L_ID = ?"),
                             {buildingId});
    if (!r)
        return std::nullopt;
    return r->text(QStringLiteral("DZ"));
}

std::optional<Resident> CurrentResident(qint64 roomId)
{
    // The CASE puts residents without a 进户日期 after every dated one, so an undated row is taken
    // only when no row of that room has a date. ZH_ID settles equal dates.
    const auto r = db::first(QStringLiteral("SELECT 姓名, ZH_ID FROM 业主表 WHERE S_ID = ? AND 说明 = '新进户' "
                                            "ORDER BY CASE WHEN 进户日期 IS NULL THEN 1 ELSE 0 END, "
                                            "进户日期 DESC, ZH_ID"),
                             {roomId});
    if (!r)
        return std::nullopt;
    return Resident{r->text(QStringLiteral("姓名")), r->text(QStringLiteral("ZH_ID"))};
}

} // namespace address_lookup
