#pragma once
// The estate of an office as the address picker reads it: buildings (楼表),
// their rooms (室表) and the current resident of a room (业主表, 说明 "新进户").
#include <QList>
#include <QString>
#include <optional>

namespace address_lookup {

struct Building
{
    qint64 id = 0;     // L_ID
    QString address;   // 地址1 字1 地址2 字2 地址3 字3 地址4 字4 joined, Null parts empty
};
struct Room
{
    qint64 id = 0;     // S_ID
    QString text;      // 室
};
struct Resident
{
    QString name;      // 姓名
    QString zhId;      // ZH_ID
};

// The office's buildings, ordered part by part (each by length, then text).
QList<Building> LoadBuildings(const QString &officeCode);
// The building's rooms, shorter 室 first.
QList<Room> LoadRooms(qint64 buildingId);
// The building's address; nullopt when the building is gone.
std::optional<QString> BuildingAddress(qint64 buildingId);
// The room's current resident ("新进户"); the latest to move in when several are.
std::optional<Resident> CurrentResident(qint64 roomId);

} // namespace address_lookup
