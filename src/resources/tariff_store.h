#pragma once
// The temporary-parking tariff of a garage (车库临停计费标准) and its period
// table text, which other programs read: entries "时长|标准|说明" joined by "{}".
#include "common/money.h"

#include <QList>
#include <QString>
#include <optional>

namespace tariffs {

struct Period
{
    QString minutes;    // 时长, as typed
    QString standard;   // 标准, as typed
    QString note;       // 说明
    bool operator==(const Period &) const = default;
};

QString joinPeriods(const QList<Period> &periods);
// Splits at "{}" and each entry at "|"; missing fields are empty, fields
// after the third are ignored; an empty text gives no periods.
QList<Period> splitPeriods(const QString &text);
// True when the text can stand in a period entry without breaking the format.
bool fitsPeriodText(const QString &text);

struct Tariff
{
    qint64 id = 0;
    qint64 garageId = 0;
    Money freeMinutes;       // 免费时间
    bool midnightRestart = false;   // 零点计费
    Money cap;               // 上限额
    Money midnightMinutes;   // 计零点时间
    QString periodText;      // 时段计费标准
    QString chargeItem;      // 收费项目 (SETUPSFXM.DH)
};
// The garage's tariff (the first row should there be several).
std::optional<Tariff> ofGarage(qint64 garageId);
enum class SaveResult {
    Unchanged,          // the fields show the tariff as loaded: nothing written
    Saved,
    ChangedElsewhere,   // stored otherwise meanwhile: nothing written
    GarageGone,         // the garage was deleted meanwhile: nothing written
};
inline const QString kGarageGone = QStringLiteral("该车库已不存在，请重新选择车库！");
// Writes the garage's one tariff row. With `loaded` (the tariff as the
// window showed it, by its ID) only what the fields changed is written, each
// value only while it still holds its loaded one; a db::Error (3021) when the
// row is gone. Without (the garage had no tariff when shown) the row is
// added while the garage is there (GarageGone once another workstation
// deleted it), and refused when another workstation added one meanwhile (the
// unique index). Never puts back a value stored elsewhere. `id` gets the
// row's ID. Not to be called inside a db::Transaction (a refused insert ends
// a PostgreSQL transaction).
SaveResult save(const std::optional<Tariff> &loaded, const Tariff &wanted, qint64 *id = nullptr);
// The insert alone, as it runs after the check: nullopt when the garage has a
// tariff already (the unique index refused it); GarageGone (thrown) when the
// garage is not there. The garage's row is locked (shared) first, in a
// statement of its own, so a delete of the garage either comes before (and
// the insert finds no garage) or waits and deletes the tariff with it.
struct GarageGoneError
{
};
std::optional<qint64> insertFirst(const Tariff &t);

// The garages of an office for the tariff window; codes that are numbers
// first, by their value (1, 2, 10), then the others as texts.
struct GarageItem
{
    qint64 id = 0;
    QString text;   // "[code] name"
};
QList<GarageItem> garagesOfOffice(const QString &office);

// Every current charge item, grouped by category.
struct ChargeItem
{
    QString dh;
    QString xm;
    QString category;
};
QList<ChargeItem> currentChargeItems();

} // namespace tariffs
