#pragma once
// What the panels of the space window share: the chosen office and garage,
// the drawn plan with one record per cell, the selected cell and its space,
// the space's current ownership and the owner picked for it. The window
// keeps one SpaceWindowState; every panel reads and changes that one.
#include "resources/plan_geometry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One cell of the drawn plan: the space drawn there (ID 0 and empty texts
// for a cell without a space).
struct PlanCell
{
    qint64 ID = 0;
    QString 车型;
    QString 产权类别;
    QString 产权人;
    QString 车牌号;
    QString 联系电话;
    QString ZH_ID;
    QString 车位名称;
    QString 车位编号;
};

struct SpaceWindowState
{
    // The office chosen in Combo1(0) (its code) and the garages listed for
    // it in Combo1(1), one code per list row.
    QString officeCode;
    QStringList GarageCodes;

    // The drawn plan: the garage it shows (empty when none), its capacity,
    // columns and rows, and one record per cell (index row × columns + col).
    QString garageCode;
    plan::Layout plan;
    QList<PlanCell> PlanCells;
    qint64 PlanCapacity() const { return plan.capacity; }
    qint64 PlanCellCount() const { return garageCode.isEmpty() ? 0 : plan.cellCount(); }

    // The selected cell of the plan (-1 when none) and its space: the space's
    // 车位说明表.ID (empty for a cell without a space yet), the ID of its
    // current ownership (车位说明表.产权人ID, empty when none) and the resident
    // picked as owner (业主表.ZH_ID; empty for a typed name).
    int selectedRow = -1;
    int selectedCol = -1;
    std::optional<qint64> spaceId;
    std::optional<qint64> currentOwnershipId;
    QString ownerZhId;
    // The ownership period whose values the owner fields show (车位产权.ID):
    // what "确定" saves and "删除" deletes, whichever history row the grid's
    // cursor is on. Empty while a new period is entered or none is loaded.
    std::optional<qint64> loadedOwnershipId;

    const PlanCell *selectedCell() const
    {
        if (selectedRow < 0 || selectedCol < 0 || garageCode.isEmpty())
            return nullptr;
        const qint64 i = qint64(selectedRow) * plan.columns + selectedCol;
        return i >= 0 && i < PlanCells.size() ? &PlanCells.at(i) : nullptr;
    }
    void clearSelection()
    {
        selectedRow = selectedCol = -1;
        spaceId.reset();
        currentOwnershipId.reset();
        ownerZhId.clear();
        loadedOwnershipId.reset();
    }
};
