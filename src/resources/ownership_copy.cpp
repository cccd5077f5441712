/*
 * Builds the plan cells of a copy range, checks the typed range, copies the edit panel's vehicle
 * type, category and ownership data onto those spaces in one transaction, and sets one fee
 * standard for a whole garage. CopyRangeCells and CopyRangeMessage run before anything is written.
 * CopyOwnershipToRange locks the garage, the vehicle type and the category rows, then the garage's
 * live spaces, and only then creates or updates a space. Spaces are matched by number through a
 * hash that also takes in the spaces and ownership records created during the run.
 */
#include "resources/ownership_copy.h"

#include "common/db.h"
#include "common/login_state.h"
#include "platform/clock.h"
#include "resources/space_store.h"
#include "resources/garage_store.h"
#include "resources/ownership_categories.h"
#include "resources/vehicle_type_store.h"

#include <QHash>
#include <QRegularExpression>
#include <limits>

namespace ownership {

QList<CopyCell> CopyRangeCells(int first, int last, const std::function<QString(int cell)> &spaceNumberOfCell)
{
    QList<CopyCell> cells;
    // An end below 1 gives no cells, and a start below 1 is raised to 1, so first 0 and last 3
    // give cell indexes 0, 1 and 2.
    if (last < 1)
        return cells;
    for (int i = std::max(first, 1) - 1; i <= last - 1; ++i) {
        QString number = spaceNumberOfCell ? spaceNumberOfCell(i) : QString();
        // A cell that shows no space takes its own number padded to three digits: index 4 gives
        // "005", and index 999 gives "1000".
        if (number.isEmpty())
            number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        cells << CopyCell{i, number};
    }
    return cells;
}

// Reads only an integer prefix after blanks, so "12.5" gives 12 and "A12" gives 0.
int leadingWholeNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (ok)
        return n;
    // Too many digits for a number: as far beyond every space as it reads.
    return m.captured(1).startsWith(u'-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

QString CopyRangeMessage(const QString &startText, const QString &endText, int capacity)
{
    const int last = leadingWholeNumber(endText);
    // The end is checked first: an end of "120" in a garage of capacity 100 gives "车位最大编号为：100".
    // An end with no number passes with an empty message and later yields no cells.
    if (last > capacity)
        return QStringLiteral("车位最大编号为：") + QStringLiteral("%1").arg(capacity, 3, 10, QLatin1Char('0'));
    // The start matters only when the end is a space number, so a blank start with an end of 5
    // stops the copy.
    if (last >= 1 && leadingWholeNumber(startText) < 1)
        return QStringLiteral("请输入起始车位");
    return {};
}

namespace {
// One live space as read under lock: its key, whether its 产权类别 is not Null, and its 产权人ID, which
// may be Null.
struct ExistingSpace
{
    qint64 id = 0;
    bool hasCategory = false;
    QVariant ownershipId;
};
} // namespace

QList<int> CopyOwnershipToRange(const CopySource &source, const CopyRequest &request)
{
    QList<int> painted;
    // An empty request returns before any transaction is opened or row locked.
    if (request.cells.isEmpty())
        return painted;

    db::Transaction t;
    if (!garages::lockLiveGarage(request.officeCode, request.garageCode))
        throw GarageGone{};
    // An empty name names no row, so nothing is locked for it.
    if (!source.vehicleType.isEmpty())
        vehicle_types::lockTypesNamed(source.vehicleType);
    if (!source.category.isEmpty())
        categories::lockNamed(source.category);
    // The spaces as they are inside the transaction, locked on a server, so
    // that an ownership another workstation makes current meanwhile is not
    // passed over.
    QHash<QString, ExistingSpace> existing;   // the first live space of each number
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ID, 车位编号, 产权类别, 产权人ID FROM 车位说明表 "
                       "WHERE 管理处 = ? AND 车库编号 = ? AND Sc = 0 ORDER BY ID")
            + db::dialect::forUpdate(),
        {request.officeCode, request.garageCode});
    // With ORDER BY ID and later duplicates skipped, the lowest-keyed live space of each number is
    // the one the copy changes.
    for (const db::Row &r : rows) {
        const QString number = r.text(QStringLiteral("车位编号"));
        if (existing.contains(number))
            continue;
        existing.insert(number, {r.toInt(QStringLiteral("ID")), !r.isNull(QStringLiteral("产权类别")),
                                 r.value(QStringLiteral("产权人ID"))});
    }

    const QVariant vehicleType = db::textOrNull(source.vehicleType);
    // A Null category is stored as an empty text, so every copied space has a non-Null 产权类别.
    const QString category = source.category.isNull() ? QStringLiteral("") : source.category;
    // The owner is trimmed first, so an owner of blanks only counts as empty.
    const QVariant owner = db::textOrNull(source.owner.trimmed());
    const QVariant zhId = db::textOrNull(source.zhId);
    const QVariant ownedOn = source.ownedOn.isValid() ? db::dateValue(source.ownedOn) : QVariant();
    const QVariant billedFrom = source.billedFrom.isValid() ? db::dateValue(source.billedFrom) : QVariant();
    const int selfUse = source.selfUse ? 1 : 0;
    // Every space of the run gets the same timestamp.
    const QVariant stamp = db::dateTimeValue(clock_::now());

    for (const CopyCell &cell : request.cells) {
        const auto found = existing.constFind(cell.number);
        const bool exists = found != existing.constEnd();
        // Only existing spaces are skipped for their category; a missing space is always created.
        if (exists && request.skipCategorised && found->hasCategory)
            continue;

        qint64 spaceId = 0;
        QVariant ownershipId;
        if (!exists) {
            try {
                spaceId = db::insert(
                    QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 自用, 收费标准, "
                                   "updatedate, interacted, CZY_ID, Sc) VALUES (?, ?, ?, ?, ?, 0, 0, ?, 0, ?, 0)"),
                    {request.officeCode, request.garageCode, cell.number, vehicleType, category, stamp, gUserId},
                    QStringLiteral("ID"));
            } catch (const db::Error &e) {
                // Another workstation created this number after the spaces were read; the
                // exception leaves the copy without its commit.
                if (e.isUniqueViolation())
                    throw SpaceNumberTaken{cell.number};
                throw;
            }
            // Recording the new space means a number repeated in the request updates this space
            // instead of inserting a second one.
            existing.insert(cell.number, {spaceId, true, QVariant()});
        } else {
            spaceId = found->id;
            ownershipId = found->ownershipId;
            db::exec(QStringLiteral("UPDATE 车位说明表 SET 车型 = ?, 产权类别 = ?, updatedate = ?, interacted = 0, "
                                    "CZY_ID = ? WHERE ID = ?"),
                     {vehicleType, category, stamp, gUserId, spaceId});
            existing[cell.number].hasCategory = true;
        }

        if (!request.categoryOnly) {
            db::exec(QStringLiteral("UPDATE 车位说明表 SET 自用 = ?, 产权人 = ?, ZH_ID = ?, 购买时间 = ?, Sc = 0 "
                                    "WHERE ID = ?"),
                     {selfUse, owner, zhId, ownedOn, spaceId});
            // The space's current ownership record takes the copied owner; a
            // space without one gets a record that becomes its current one.
            const int updated = ownershipId.isNull()
                ? 0
                : db::exec(QStringLiteral("UPDATE 车位产权 SET 自用 = ?, 产权人 = ?, ZH_ID = ?, 计费日期 = ?, "
                                          "购买时间 = ? WHERE ID = ? AND 车位ID = ?"),
                           {selfUse, owner, zhId, billedFrom, ownedOn, ownershipId, spaceId});
            // No row is updated when the space has no current record, or when the record no longer
            // belongs to this space. A new record is then inserted and made current through 产权人ID.
            if (updated == 0) {
                const qint64 newOwnership = db::insert(
                    QStringLiteral("INSERT INTO 车位产权 (车位ID, 自用, 产权人, ZH_ID, 计费日期, 购买时间) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {spaceId, selfUse, owner, zhId, billedFrom, ownedOn}, QStringLiteral("ID"));
                db::exec(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {newOwnership, spaceId});
                // Kept so that a later cell with the same number overwrites this record instead of
                // creating another.
                existing[cell.number].ownershipId = newOwnership;
            }
        }
        // Cell indexes are returned, not space keys; skipped cells are left out.
        painted << cell.cell;
    }
    t.commit();
    return painted;
}

money_input::Checked FeeStandardValue(const QString &text)
{
    return spaces::feeStandardOf(text);
}

int ApplyUniformFeeStandard(const QString &officeCode, const QString &garageCode, Money standard)
{
    // Checked before the transaction opens, so a negative standard writes nothing.
    if (standard.isNegative())
        throw db::Error(QStringLiteral("停车费收费标准不能为负数"), QStringLiteral("UPDATE 车位说明表"));
    db::Transaction t;
    // The count is the number of live spaces matched, 0 for a garage with none.
    const int n = db::exec(QStringLiteral("UPDATE 车位说明表 SET 收费标准 = ?, updatedate = ?, interacted = 0, "
                                          "CZY_ID = ? WHERE 管理处 = ? AND 车库编号 = ? AND Sc = 0"),
                           {standard.toVariant(), db::dateTimeValue(clock_::now()), gUserId, officeCode,
                            garageCode});
    t.commit();
    return n;
}

} // namespace ownership
