/*
 * Reads the grouped vehicles of one registration that have no 取消日期 from 车辆分组信息 into plain Vehicle
 * values, ordered by ID.
 */
#include "registration/grouped_vehicles.h"

#include "common/db.h"

namespace grouped_vehicles {

QList<Vehicle> LoadGroupedVehicles(qint64 registrationId)
{
    // A registration with no open grouped vehicles gives an empty list.
    const db::Rows rows = db::select(QStringLiteral("SELECT ID, 牌照 FROM 车辆分组信息 "
                                                    "WHERE 登记ID = ? AND 取消日期 IS NULL ORDER BY ID"),
                                     {registrationId});
    QList<Vehicle> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows)
        out << Vehicle{r.toInt(QStringLiteral("ID")), r.text(QStringLiteral("牌照"))};
    return out;
}

} // namespace grouped_vehicles
