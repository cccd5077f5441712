#pragma once
// What the registration window keeps between events, shared by all its
// panels: the office and garage lists, the charge items of the picker, the
// garage map's records and the keys and locks of the entry panel.
#include "common/money.h"
#include "registration/garage_map.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One garage of the chosen office.
struct GarageEntry
{
    QString 车库编号;
    QString 车库名;
    QString 收费项目;            // the default monthly charge item; empty when Null
    Money 无固定车位收费标准;     // 0 when Null
};

// One cell of the garage map: the fixed space drawn there and its current
// registration, or a registration without a fixed space. A blank record has
// empty texts and 登记ID 0.
struct SpaceCell
{
    qint64 登记ID = 0;
    qint64 车位ID = 0;           // 车位说明表.ID of the space; 0 without one
    QString 车位车型;            // the space's own vehicle type
    QString 车型;
    QString 车主姓名;
    QString 地址;
    QString 牌照号;              // the registration's, else the space's 车牌号
    QString 登记日期;            // "yyyy/MM/dd"
    QDate 结账日期;              // as stored when read; invalid while unsettled
    QString 用户类型;
    QString 停车证编号;
    QString 联系人;
    QString 联系电话;
    QString 身份证;
    QString 备注;
    QString ZH_ID;
    QString ZL_ID;
    QString 客户编号;
    QString 车位名称;
    QString 车位编号;
    QString 收费标准;            // "0" when Null
    bool plateFromSpace = false;  // 牌照号 is the space's: the registration has none
    bool rentable = false;        // a space the counters count as rentable (a category, not self-used)

    bool isBlank() const { return 登记ID == 0 && 车位ID == 0 && 车位编号.isEmpty(); }
};

struct RegistrationWindowState
{
    // Office list: one code per item of Combo2(0); garage list: one entry per
    // item of Combo2(1); the chosen office's department.
    QStringList OfficeCodes;
    QList<GarageEntry> GarageEntries;
    QString OfficeDepartment;
    // Charge items of the picker List2, parallel to its items.
    QStringList ChargeItemCodes;

    // The map: one record per cell, the registration of each numbered cell
    // coloured as registered (index 0 .. capacity), the capacity, the last
    // row of the numbered cells and the columns.
    QList<SpaceCell> SpaceCells;
    QList<qint64> CellRegistrations;
    qint64 GarageCapacity = 0;
    int LastFixedRow = -1;
    int LastSpaceRow = -1;        // the last row holding numbered cells or spaces
    int MapColumns = 1;
    // The map's counters as they stand: rentable spaces, those of them
    // registered, and the registrations without a fixed space.
    int RentableSpaces = 0;
    int RegisteredSpaces = 0;
    int NonFixedRegistrations = 0;

    // Keys and locks of the entry panel: the registration shown (tag of
    // Text2, 0 for none), the resident key (tag of Text1(5)), the owner key
    // (tag of Text1(2)), the space's own vehicle type (tag of Combo1), the
    // item and amount locks of the charge grid (tags of Command8 and Text3).
    qint64 shownRegistrationId = 0;
    QString residentKey;
    QString ownerKey;
    // The user type and both owner columns of the registration shown, as
    // loaded or last stored (empty for a new one): "修改" leaves the column
    // the user type does not select as it is while neither the kind of user
    // nor the key changed.
    QString loadedUserType;
    QString loaded客户编号;
    QString loadedZL_ID;
    QString loadedOwnerKeyFor(const QString &userType) const;
    // The registration's values as the panel loaded them (or as last
    // stored): "修改" and "注销" write only over a row that still holds them.
    SpaceCell loadedRecord;
    QString spaceVehicleType;
    bool itemLock = false;
    bool amountLock = false;
    // The charge row last chosen (marked ">"), 0 when none: the row the
    // picker, the amount editor and "删除收费标准" act on, wherever the
    // grid's cursor has been moved with the keys since.
    int chosenChargeRow = 0;

    // The cell the map's current cell stands for (-1 when none).
    int currentRow = -1;
    int currentCol = -1;
    qint64 currentCellIndex() const
    {
        return currentRow < 0 || currentCol < 0 ? -1 : qint64(currentRow) * MapColumns + currentCol;
    }
    const SpaceCell *cell(qint64 index) const
    {
        return index >= 0 && index < SpaceCells.size() ? &SpaceCells.at(index) : nullptr;
    }
    void clearMap()
    {
        SpaceCells = {SpaceCell{}};
    }
};
