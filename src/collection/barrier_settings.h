#pragma once
// The barrier systems (停车场系统名称, each with the port of its relay) and
// the garages' barrier interfaces (车库接口设置): what fee collection reads
// for a payer's garage, and what the window 接口设置 keeps.
#include "collection/fee_collection_state.h"

#include <QList>
#include <QString>
#include <optional>

namespace collection {

// The barrier interface of a garage (all empty when it has none).
BarrierDbSettings LoadBarrierSettings(qint64 garageId);

struct BarrierSystem
{
    qint64 ID = 0;
    QString 名称, 说明, 接口;
};

struct GarageInterface
{
    qint64 ID = 0;
    qint64 车库ID = 0;
    QString 管理处, 车库编号, 车库名;
    QString 系统, 服务器, 数据库, 用户名, 口令;
};

QList<BarrierSystem> LoadBarrierSystems();
// Ordered by office and garage code.
QList<GarageInterface> LoadGarageInterfaces();

// SystemGone: the barrier system the interface names was deleted meanwhile.
// Changed: the row no longer holds what the window loaded (another
// workstation saved it meanwhile); nothing was written.
enum class SaveOutcome { Saved, Duplicate, Gone, InUse, SystemGone, Changed };

// A port text is empty (no relay) or a whole number from 1 to 65535.
bool IsValidRelayPort(const QString &text);

// One row per garage: a second row for a garage is Duplicate.
SaveOutcome AddGarageInterface(const GarageInterface &g);
// Writes the row `g.ID` while it still holds what `loaded` (the same row as
// the window loaded it) holds: Gone when it was deleted meanwhile, Changed
// when another workstation changed it.
SaveOutcome UpdateGarageInterface(const GarageInterface &g, const GarageInterface &loaded);
SaveOutcome DeleteGarageInterface(qint64 id);

// A name is given to one system (Duplicate).
SaveOutcome AddBarrierSystem(const BarrierSystem &s);
// Writes the system `loaded.ID` while it still holds what `loaded` holds
// (Changed otherwise); renaming carries the garages that name the system
// along, in one transaction.
SaveOutcome UpdateBarrierSystem(const BarrierSystem &s, const BarrierSystem &loaded);
// A system that garages still use is not deleted (InUse); given the name
// the window showed, one renamed meanwhile is not deleted either (Changed).
SaveOutcome DeleteBarrierSystem(qint64 id, const QString &shownName = {});

} // namespace collection
