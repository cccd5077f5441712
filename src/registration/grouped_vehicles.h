#pragma once
// The grouped vehicles of a registration (车辆分组信息): the further plates
// that park under it.
#include <QList>
#include <QString>

namespace grouped_vehicles {

struct Vehicle
{
    qint64 id = 0;
    QString plate;   // 牌照; empty when Null
};

// The vehicles still in the group (取消日期 empty), in the order they were added.
QList<Vehicle> LoadGroupedVehicles(qint64 registrationId);

} // namespace grouped_vehicles
