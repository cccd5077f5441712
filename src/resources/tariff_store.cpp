/*
 * Reads and writes a garage's temporary-parking tariff row, and converts its period table between
 * a list of periods and the stored text. save either adds the first row through insertFirst, which
 * locks the garage before inserting, or writes only the changed columns through loaded::update.
 * When an update is refused, a lookup tells a vanished row apart from a change made at another
 * workstation. The garage list and the current charge items supply the tariff window's choices.
 */
#include "resources/tariff_store.h"

#include "common/db.h"
#include "resources/loaded_record.h"
#include "resources/store_errors.h"

namespace tariffs {
namespace {
const QString kEntrySeparator = QStringLiteral("{}");
const QChar kFieldSeparator = u'|';
} // namespace

// Each period becomes "minutes|standard|note" and the entries are joined by "{}": {"30","5","a"}
// and {"60","8",""} give "30|5|a{}60|8|". Nothing is escaped, so fields are checked with
// fitsPeriodText first.
QString joinPeriods(const QList<Period> &periods)
{
    QStringList entries;
    for (const Period &p : periods)
        entries << p.minutes + kFieldSeparator + p.standard + kFieldSeparator + p.note;
    return entries.join(kEntrySeparator);
}

QList<Period> splitPeriods(const QString &text)
{
    QList<Period> out;
    if (text.isEmpty())
        return out;
    // A trailing separator still yields an entry: "30|5|{}" gives a second period whose fields are
    // all empty.
    const QStringList entries = text.split(kEntrySeparator);
    for (const QString &e : entries) {
        const QStringList f = e.split(kFieldSeparator);
        out.append({f.value(0), f.value(1), f.value(2)});
    }
    return out;
}

bool fitsPeriodText(const QString &text)
{
    // Rejecting a '|' and the two-character "{}" is what lets splitPeriods recover what
    // joinPeriods wrote; a lone '{' or '}' passes.
    return !text.contains(kFieldSeparator) && !text.contains(kEntrySeparator);
}

// ORDER BY ID with db::first takes the lowest-ID row when several exist; 零点计费 is true for any
// non-zero value.
std::optional<Tariff> ofGarage(qint64 garageId)
{
    const auto r = db::first(QStringLiteral("SELECT ID, 车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目 "
                                            "FROM 车库临停计费标准 WHERE 车库ID = ? ORDER BY ID"),
                             {garageId});
    if (!r)
        return std::nullopt;
    Tariff t;
    t.id = r->toInt(QStringLiteral("ID"));
    t.garageId = r->toInt(QStringLiteral("车库ID"));
    t.freeMinutes = r->money(QStringLiteral("免费时间"));
    t.midnightRestart = r->toInt(QStringLiteral("零点计费")) != 0;
    t.cap = r->money(QStringLiteral("上限额"));
    t.midnightMinutes = r->money(QStringLiteral("计零点时间"));
    t.periodText = r->text(QStringLiteral("时段计费标准"));
    t.chargeItem = r->text(QStringLiteral("收费项目"));
    return t;
}

namespace {
// Bound in the INSERT's column order, where 计零点时间 comes before 上限额 (unlike the struct), so
// reordering either side swaps stored values; the garage ID is appended by the caller.
QVariantList tariffValues(const Tariff &t)
{
    return {t.freeMinutes.toVariant(), t.midnightRestart ? 1 : 0, t.midnightMinutes.toVariant(),
            t.cap.toVariant(), t.periodText, t.chargeItem};
}

} // namespace

std::optional<qint64> insertFirst(const Tariff &t)
{
    // Only the commit below makes the insert permanent; every exception or early return leaves it
    // uncommitted.
    db::Transaction tx;
    if (!db::first(QStringLiteral("SELECT g.ID FROM 车库名 g WHERE g.ID = ?") + db::dialect::forShareOf(QStringLiteral("g")),
                   {t.garageId}))
        throw GarageGoneError{};
    try {
        // The garage's existence is part of the inserting statement as well.
        const db::Rows added = db::select(
            QStringLiteral("INSERT INTO 车库临停计费标准 (免费时间, 零点计费, 计零点时间, 上限额, 时段计费标准, 收费项目, 车库ID) "
                           "SELECT CAST(? AS NUMERIC(19,4)), CAST(? AS SMALLINT), CAST(? AS NUMERIC(19,4)), "
                           "CAST(? AS NUMERIC(19,4)), CAST(? AS TEXT), CAST(? AS VARCHAR(20)), g.ID FROM 车库名 g "
                           "WHERE g.ID = ? RETURNING ID"),
            tariffValues(t) + QVariantList{t.garageId});
        // No row returned means the SELECT found no garage with that ID, so nothing was inserted.
        if (added.isEmpty())
            throw GarageGoneError{};
        tx.commit();
        // RETURNING gives the new ID from the inserting statement itself, with no second query.
        return added.first().toInt(QStringLiteral("ID"));
    } catch (const db::Error &e) {
        // Only a unique violation becomes nullopt; any other database error is rethrown.
        if (e.isUniqueViolation())
            return std::nullopt;
        throw;
    }
}

SaveResult save(const std::optional<Tariff> &loaded, const Tariff &wanted, qint64 *id)
{
    // No loaded tariff: the garage had none when shown, so the row is inserted rather than
    // updated.
    if (!loaded) {
        std::optional<qint64> added;
        try {
            added = insertFirst(wanted);
        } catch (const GarageGoneError &) {
            return SaveResult::GarageGone;
        }
        if (!added)
            return SaveResult::ChangedElsewhere;   // another workstation added the garage's tariff
        if (id)
            *id = *added;
        return SaveResult::Saved;
    }
    // The ID is set before the update runs, so the caller also gets it for Unchanged or
    // ChangedElsewhere.
    if (id)
        *id = loaded->id;
    using loaded::Kind;
    // Each column pairs its loaded value with the wanted one; the boolean is compared as the 0 or
    // 1 that is stored.
    const QList<loaded::Column> columns{
        {QStringLiteral("免费时间"), Kind::Money, loaded->freeMinutes.toVariant(), wanted.freeMinutes.toVariant()},
        {QStringLiteral("零点计费"), Kind::Integer, loaded->midnightRestart ? 1 : 0, wanted.midnightRestart ? 1 : 0},
        {QStringLiteral("计零点时间"), Kind::Money, loaded->midnightMinutes.toVariant(),
         wanted.midnightMinutes.toVariant()},
        {QStringLiteral("上限额"), Kind::Money, loaded->cap.toVariant(), wanted.cap.toVariant()},
        {QStringLiteral("时段计费标准"), Kind::Text, loaded->periodText, wanted.periodText},
        {QStringLiteral("收费项目"), Kind::Text, loaded->chargeItem, wanted.chargeItem},
    };
    // The extra condition 车库ID = ? keeps the update off a row that no longer belongs to the loaded
    // garage.
    const loaded::Outcome outcome = loaded::update(QStringLiteral("车库临停计费标准"), QStringLiteral("ID"), loaded->id,
                                                   columns, {}, QStringLiteral("车库ID = ?"), {loaded->garageId});
    switch (outcome) {
    case loaded::Outcome::Unchanged:
        return SaveResult::Unchanged;
    case loaded::Outcome::Written:
        return SaveResult::Saved;
    // Refused: a changed column no longer holds its loaded value, or the row is gone; the lookup
    // below tells the two apart.
    case loaded::Outcome::Refused:
        break;
    }
    // A vanished row raises the 3021 error; a present one means it was stored otherwise meanwhile.
    if (!db::first(QStringLiteral("SELECT ID FROM 车库临停计费标准 WHERE ID = ?"), {loaded->id}))
        store_errors::throwRecordGone(QStringLiteral("UPDATE 车库临停计费标准"));
    return SaveResult::ChangedElsewhere;
}

QList<GarageItem> garagesOfOffice(const QString &office)
{
    QList<GarageItem> out;
    // Each item's text is "[code] name": code 2 and name B1 give "[2] B1".
    const db::Rows rows = db::select(QStringLiteral("SELECT ID, 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? "
                                                    "ORDER BY ")
                                         + db::dialect::codeOrder(QStringLiteral("车库编号")),
                                     {office});
    for (const db::Row &r : rows)
        out.append({r.toInt(QStringLiteral("ID")),
                    u'[' + r.text(QStringLiteral("车库编号")) + QStringLiteral("] ") + r.text(QStringLiteral("车库名"))});
    return out;
}

QList<ChargeItem> currentChargeItems()
{
    QList<ChargeItem> out;
    // Only items without an end date; COALESCE sorts items without a category together as the
    // empty category, then by code within each category.
    const db::Rows rows = db::select(QStringLiteral("SELECT DH, XM, 收费类别 FROM SETUPSFXM WHERE 终止日期 IS NULL "
                                                    "ORDER BY COALESCE(收费类别, ''), DH"));
    for (const db::Row &r : rows)
        out.append({r.text(QStringLiteral("DH")), r.text(QStringLiteral("XM")), r.text(QStringLiteral("收费类别"))});
    return out;
}

} // namespace tariffs
