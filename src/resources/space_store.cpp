/*
 * Reads garages, spaces and ownership periods into plain structs, and turns the edit panel's
 * fields into Columns lists of (name, value) pairs. Those lists are the shared currency.
 * spaceColumns and ownerColumns build them from the panel, loadedOf builds them from what was
 * loaded, compared pairs the two sides column by column for loaded::update, and replaced folds the
 * written values back into the loaded state that saveSpace returns. The next save then compares
 * against that state. Money boxes keep their loaded value while they still show plainAmount of it.
 */
#include "resources/space_store.h"

#include "common/db.h"
#include "common/login_state.h"
#include "common/row_delete.h"
#include "platform/clock.h"
#include "resources/garage_store.h"
#include "resources/loaded_record.h"
#include "resources/ownership_categories.h"
#include "resources/vehicle_type_store.h"

#include <QRegularExpression>

namespace spaces {
namespace {

// Empty text is bound as SQL NULL rather than as an empty string.
QVariant nullWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Empty or unparsable text becomes NULL. A date with surrounding blanks also becomes NULL, because
// parseDate refuses it.
QVariant dateOrNull(const QString &text)
{
    const auto d = parseDate(text);
    return d ? QVariant(*d) : QVariant();
}

// A NULL column stays nullopt, so a missing value is told apart from an empty or zero one. The
// next two helpers do the same for other types.
std::optional<QString> optionalText(const db::Row &r, const QString &column)
{
    return r.isNull(column) ? std::nullopt : std::optional<QString>(r.text(column));
}

std::optional<int> optionalInt(const db::Row &r, const QString &column)
{
    return r.isNull(column) ? std::nullopt : std::optional<int>(int(r.toInt(column)));
}

std::optional<Money> optionalMoney(const db::Row &r, const QString &column)
{
    return r.isNull(column) ? std::nullopt : std::optional<Money>(r.money(column));
}

OwnershipRecord ownershipOf(const db::Row &r)
{
    OwnershipRecord o;
    o.id = r.toInt(QStringLiteral("ID"));
    o.spaceId = r.toInt(QStringLiteral("车位ID"));
    o.自用 = optionalInt(r, QStringLiteral("自用"));
    o.收费项目 = optionalText(r, QStringLiteral("收费项目"));
    o.费用 = optionalMoney(r, QStringLiteral("费用"));
    o.产权人 = r.text(QStringLiteral("产权人"));
    o.ZH_ID = r.text(QStringLiteral("ZH_ID"));
    o.车牌号 = r.text(QStringLiteral("车牌号"));
    o.联系电话 = r.text(QStringLiteral("联系电话"));
    o.购买时间 = r.date(QStringLiteral("购买时间"));
    o.计费日期 = r.date(QStringLiteral("计费日期"));
    o.结账日期 = r.date(QStringLiteral("结账日期"));
    return o;
}

// loadHistory and loadOwnership both select this list, so both can map their rows through
// ownershipOf.
const QString kOwnershipColumns = QStringLiteral(
    "ID, 车位ID, 产权类别, 自用, 收费项目, 费用, 产权人, ZH_ID, 车牌号, 购买时间, 计费日期, 结账日期, 联系电话");

// "a = ?, b = ?" and the values in the same order.
QString assignments(const Columns &cols, QVariantList &binds)
{
    QStringList parts;
    for (const auto &c : cols) {
        parts << c.first + QStringLiteral(" = ?");
        binds << c.second;
    }
    return parts.join(QStringLiteral(", "));
}

// These are appended to each write of the space row: the current time, interacted reset to 0, and
// the logged-in user.
Columns stamps()
{
    return {{QStringLiteral("updatedate"), clock_::now()},
            {QStringLiteral("interacted"), 0},
            {QStringLiteral("CZY_ID"), gUserId}};
}

// Inserts one row of the given columns (names are ours, values bound) and
// returns its key.
qint64 insertRow(const QString &table, const Columns &columns)
{
    QStringList names, marks;
    QVariantList binds;
    for (const auto &c : columns) {
        names << c.first;
        marks << QStringLiteral("?");
        binds << c.second;
    }
    // The statement names "ID" as the key column, and db::insert returns the new row's value of
    // it.
    return db::insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                      binds, QStringLiteral("ID"));
}
} // namespace

QString dateText(const QDate &d)
{
    // An invalid date gives an empty string, which parseDate refuses, so the round trip stays
    // empty.
    return d.isValid() ? d.toString(kDateForm) : QString();
}

std::optional<QDate> parseDate(const QString &text)
{
    static const QStringList forms = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                                      QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")};
    const QString t = text.trimmed();
    // Blanks are refused rather than trimmed: " 2021-07-01" gives nullopt.
    if (t.isEmpty() || t != text)
        return std::nullopt;
    // The forms are tried in order; "yyyy-M-d" also accepts "2021-7-1".
    for (const QString &f : forms) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

QString plainAmount(const Money &m)
{
    QString s = m.toString(4);
    // 120.5 gives "120.5000", and its zeros are chopped to "120.5". 80 gives "80.0000", then
    // "80.", then the dot goes and the loop breaks, leaving "80". The dot test keeps zeros of the
    // whole part intact.
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.'))) {
        const bool dot = s.endsWith(u'.');
        s.chop(1);
        if (dot)
            break;
    }
    return s;
}

QList<GarageItem> loadGarageList(const QString &office)
{
    QList<GarageItem> list;
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? ORDER BY ")
                 + db::dialect::codeOrder(QStringLiteral("车库编号")),
             {office}))
        list.append({r.text(QStringLiteral("车库编号")), r.text(QStringLiteral("车库名"))});
    return list;
}

std::optional<GarageInfo> loadGarage(const QString &office, const QString &garage)
{
    const auto r = db::first(
        QStringLiteral("SELECT 容量, 车位编号字 FROM 车库名 WHERE Sc = 0 AND 车库编号 = ? AND 管理处 = ?"),
        {garage, office});
    // Only a row with Sc = 0 is found.
    if (!r)
        return std::nullopt;
    GarageInfo g;
    g.capacity = r->toInt(QStringLiteral("容量"));
    g.prefix = optionalText(*r, QStringLiteral("车位编号字"));
    return g;
}

QList<PlanSpace> loadPlanSpaces(const QString &office, const QString &garage)
{
    // The colour comes from a subquery, so that two categories of one name
    // cannot draw a space twice.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT s.ID, s.车型, s.产权类别, s.产权人, s.车牌号, s.联系电话, s.ZH_ID, s.车位名称, s.车位编号, "
                       "(SELECT MIN(k.颜色) FROM 车位产权类别 k WHERE k.类别 = s.产权类别) AS 颜色 "
                       "FROM 车位说明表 s WHERE s.Sc = 0 AND s.车库编号 = ? AND s.管理处 = ? ORDER BY s.ID"),
        {garage, office});
    QList<PlanSpace> list;
    list.reserve(rows.size());
    for (const db::Row &r : rows) {
        PlanSpace s;
        s.cell.ID = r.toInt(QStringLiteral("ID"));
        s.cell.车型 = r.text(QStringLiteral("车型"));
        s.cell.产权类别 = r.text(QStringLiteral("产权类别"));
        s.cell.产权人 = r.text(QStringLiteral("产权人"));
        s.cell.车牌号 = r.text(QStringLiteral("车牌号"));
        s.cell.联系电话 = r.text(QStringLiteral("联系电话"));
        s.cell.ZH_ID = r.text(QStringLiteral("ZH_ID"));
        s.cell.车位名称 = r.text(QStringLiteral("车位名称"));
        s.cell.车位编号 = r.text(QStringLiteral("车位编号"));
        // MIN over no matching category yields NULL, so the colour is nullopt.
        s.colour = optionalInt(r, QStringLiteral("颜色"));
        list.append(s);
    }
    return list;
}

std::optional<SpaceRecord> loadSpace(const QString &office, const QString &garage, const QString &number)
{
    const auto r = db::first(
        // The columns listed: a star would take as many as the table has
        // when the statement is prepared, and a column added at another
        // workstation meanwhile would shift what SQLite's driver reads.
        QStringLiteral("SELECT ID, 车位编号, 车位名称, 位置说明, 产权类别, 产权人, ZH_ID, 车牌号, 联系电话, 车型, 收费项目, "
                       "收费标准, 费用, 自用, 购买时间, 计费日期, 产权人ID FROM 车位说明表 "
                       "WHERE 车位编号 = ? AND Sc = 0 AND 车库编号 = ? AND 管理处 = ? ORDER BY ID"),
        {number, garage, office});
    // Should several live rows share the number, ORDER BY ID makes db::first take the lowest ID.
    if (!r)
        return std::nullopt;
    SpaceRecord s;
    s.id = r->toInt(QStringLiteral("ID"));
    s.车位编号 = r->text(QStringLiteral("车位编号"));
    s.车位名称 = r->text(QStringLiteral("车位名称"));
    s.位置说明 = r->text(QStringLiteral("位置说明"));
    s.产权类别 = r->text(QStringLiteral("产权类别"));
    s.产权人 = r->text(QStringLiteral("产权人"));
    s.ZH_ID = r->text(QStringLiteral("ZH_ID"));
    s.车牌号 = r->text(QStringLiteral("车牌号"));
    s.联系电话 = r->text(QStringLiteral("联系电话"));
    s.车型 = optionalText(*r, QStringLiteral("车型"));
    s.收费项目 = optionalText(*r, QStringLiteral("收费项目"));
    s.收费标准 = r->money(QStringLiteral("收费标准"));
    s.费用 = optionalMoney(*r, QStringLiteral("费用"));
    s.自用 = optionalInt(*r, QStringLiteral("自用"));
    s.购买时间 = r->date(QStringLiteral("购买时间"));
    s.计费日期 = r->date(QStringLiteral("计费日期"));
    // NULL leaves 产权人ID empty: the space has no current ownership.
    if (!r->isNull(QStringLiteral("产权人ID")))
        s.产权人ID = r->toInt(QStringLiteral("产权人ID"));
    return s;
}

QList<OwnershipRecord> loadHistory(qint64 spaceId)
{
    QList<OwnershipRecord> list;
    // The CASE puts undated periods first; ID breaks ties, so the order is stable.
    for (const db::Row &r : db::select(QStringLiteral("SELECT ") + kOwnershipColumns
                                           + QStringLiteral(" FROM 车位产权 WHERE 车位ID = ? ORDER BY "
                                                            "CASE WHEN 购买时间 IS NULL THEN 0 ELSE 1 END, 购买时间, ID"),
                                       {spaceId}))
        list.append(ownershipOf(r));
    return list;
}

std::optional<OwnershipRecord> loadOwnership(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT ") + kOwnershipColumns + QStringLiteral(" FROM 车位产权 WHERE ID = ?"),
                             {id});
    return r ? std::optional<OwnershipRecord>(ownershipOf(*r)) : std::nullopt;
}

QString codeOf(const QString &itemText)
{
    const qsizetype blank = itemText.indexOf(u' ');
    // "A01 Monthly" gives "A01"; text with no blank is returned whole.
    return blank < 0 ? itemText : itemText.left(blank);
}

QString itemWithCode(const QStringList &items, const QString &code)
{
    // The first entry with the code wins. A code no longer offered yields empty text, so the
    // history shows a blank charge item.
    for (const QString &item : items)
        if (codeOf(item) == code)
            return item;
    return {};
}

QStringList historyRowTexts(const OwnershipRecord &r, const QStringList &chargeItems)
{
    // The texts are in the history grid's column order. 自用 shows 是 or 否 only when it is set, and
    // stays blank for NULL.
    return {dateText(r.购买时间),
            dateText(r.计费日期),
            r.产权人,
            r.自用 ? (*r.自用 != 0 ? QStringLiteral("是") : QStringLiteral("否")) : QString(),
            r.收费项目 ? itemWithCode(chargeItems, *r.收费项目) : QString(),
            r.费用 ? plainAmount(*r.费用) : QString(),
            r.车牌号,
            r.联系电话,
            dateText(r.结账日期),
            r.ZH_ID};
}

money_input::Checked feeStandardOf(const QString &text)
{
    return money_input::leading(text, money_input::kCents);
}

money_input::Checked feeStandardOf(const PanelInput &in)
{
    // plainAmount is the exact text the box was filled with. While the box still shows it, the
    // loaded value is returned untouched, with no rounding or range check.
    if (in.loadedFeeStandard && in.feeStandard == plainAmount(*in.loadedFeeStandard))
        return {*in.loadedFeeStandard};
    return feeStandardOf(in.feeStandard);
}

money_input::Checked amountOf(const PanelInput &in)
{
    if (in.loadedAmount && in.amount == plainAmount(*in.loadedAmount))
        return {*in.loadedAmount};
    // The amount must be a whole figure once trimmed, unlike the fee standard, which takes the
    // number the text begins with.
    return money_input::figure(in.amount.trimmed(), money_input::kCents);
}

std::optional<CheckFailure> checkPanel(const PanelInput &in)
{
    // The first failing check is returned, in the panel's order. The focus strings are the control
    // names the window uses.
    if (in.number.isEmpty())
        return CheckFailure{QStringLiteral("请输入车位编号"), QStringLiteral("Text1(0)")};
    if (in.vehicleType.isEmpty())
        return CheckFailure{QStringLiteral("请输入车型"), QString()};
    if (in.category.isEmpty())
        return CheckFailure{QStringLiteral("请输入产权类别"), QStringLiteral("ImageCombo1")};
    // The fee standard is stored as the number it starts with: whole, or refused.
    const money_input::Checked standard = feeStandardOf(in);
    if (!standard.ok())
        return CheckFailure{QStringLiteral("停车费收费标准") + money_input::refusalText(standard.refusal, money_input::kCents),
                            QStringLiteral("Text1(3)")};
    // The owner's monthly amount is billed as it stands: yuan and cents.
    if (!in.amount.trimmed().isEmpty()) {
        const money_input::Checked amount = amountOf(in);
        // Text that is not a number gets a prompt of its own, and other refusals get the generic
        // money wording.
        if (amount.refusal == money_input::Refusal::NotANumber)
            return CheckFailure{QStringLiteral("请输入金额"), QStringLiteral("Text4")};
        if (!amount.ok())
            return CheckFailure{QStringLiteral("金额") + money_input::refusalText(amount.refusal, money_input::kCents),
                                QStringLiteral("Text4")};
    }
    // Both dates are optional. When given, they must parse, blanks included.
    if (!in.ownedSince.isEmpty() && !parseDate(in.ownedSince))
        return CheckFailure{QStringLiteral("日期非法"), QStringLiteral("Text7")};
    if (!in.billedFrom.isEmpty() && !parseDate(in.billedFrom))
        return CheckFailure{QStringLiteral("日期非法"), QStringLiteral("Text8")};
    return std::nullopt;
}

Columns spaceColumns(const PanelInput &in)
{
    return {{QStringLiteral("车位名称"), nullWhenEmpty(in.name)},
            {QStringLiteral("车型"), nullWhenEmpty(in.vehicleType)},
            {QStringLiteral("位置说明"), nullWhenEmpty(in.location)},
            {QStringLiteral("产权类别"), in.category},
            {QStringLiteral("收费标准"), feeStandardOf(in).value.toVariant()}};
}

Columns ownerColumns(const PanelInput &in)
{
    const QString amount = in.amount.trimmed();
    const money_input::Checked money = amountOf(in);
    // 自用 is always written as 0 or 1, never NULL. The charge item keeps only its code, and a
    // refused or empty amount becomes NULL.
    return {{QStringLiteral("自用"), in.selfUse ? 1 : 0},
            {QStringLiteral("收费项目"), in.chargeItem.isEmpty() ? QVariant() : QVariant(codeOf(in.chargeItem))},
            {QStringLiteral("费用"), amount.isEmpty() || !money.ok() ? QVariant() : money.value.toVariant()},
            {QStringLiteral("产权人"), nullWhenEmpty(in.owner.trimmed())},
            {QStringLiteral("ZH_ID"), nullWhenEmpty(in.ownerZhId)},
            {QStringLiteral("车牌号"), nullWhenEmpty(in.plate.trimmed())},
            {QStringLiteral("购买时间"), dateOrNull(in.ownedSince)},
            {QStringLiteral("计费日期"), dateOrNull(in.billedFrom)},
            {QStringLiteral("联系电话"), nullWhenEmpty(in.phone)}};
}

QVariant columnValue(const Columns &cols, const QString &name)
{
    // The first pair with the name wins. A missing column gives an invalid QVariant, which differs
    // from a stored NULL.
    for (const auto &c : cols)
        if (c.first == name)
            return c.second;
    return {};
}

// The owner columns of a space's copy or of an ownership period, as bound.
template <class Owner>
Columns ownerColumnsOf(const Owner &o)
{
    // SpaceRecord and OwnershipRecord share these member names, so one template serves both. The
    // names match ownerColumns, so compared can pair loaded values with wanted ones.
    return {{QStringLiteral("自用"), o.自用 ? QVariant(*o.自用) : QVariant()},
            {QStringLiteral("收费项目"), o.收费项目 ? QVariant(*o.收费项目) : QVariant()},
            {QStringLiteral("费用"), o.费用 ? o.费用->toVariant() : QVariant()},
            {QStringLiteral("产权人"), o.产权人},
            {QStringLiteral("ZH_ID"), o.ZH_ID},
            {QStringLiteral("车牌号"), o.车牌号},
            {QStringLiteral("购买时间"), db::dateValue(o.购买时间)},
            {QStringLiteral("计费日期"), db::dateValue(o.计费日期)},
            {QStringLiteral("联系电话"), o.联系电话}};
}

LoadedSpace loadedOf(const SpaceRecord &s)
{
    LoadedSpace l;
    // These are the same names as spaceColumns, so a later save compares its own columns against
    // these.
    l.own = {{QStringLiteral("车位名称"), s.车位名称},
             {QStringLiteral("车型"), s.车型 ? QVariant(*s.车型) : QVariant()},
             {QStringLiteral("位置说明"), s.位置说明},
             {QStringLiteral("产权类别"), s.产权类别},
             {QStringLiteral("收费标准"), s.收费标准.toVariant()}};
    l.owner = ownerColumnsOf(s);
    l.currentOwnership = s.产权人ID;
    return l;
}

Columns loadedOf(const OwnershipRecord &o)
{
    return ownerColumnsOf(o);
}

namespace {

loaded::Kind kindOfColumn(const QString &name)
{
    // The kind decides how loaded::same and loaded::update compare a value. Any column not listed,
    // the charge item included, compares as text.
    if (name == QStringLiteral("收费标准"))
        return loaded::Kind::Money;
    if (name == QStringLiteral("费用"))
        return loaded::Kind::OptionalMoney;
    if (name == QStringLiteral("自用"))
        return loaded::Kind::Integer;
    if (name == QStringLiteral("购买时间") || name == QStringLiteral("计费日期"))
        return loaded::Kind::Date;
    return loaded::Kind::Text;
}

// Each wanted column beside its loaded value.
QList<loaded::Column> compared(const Columns &loadedValues, const Columns &wanted)
{
    QList<loaded::Column> out;
    for (const auto &w : wanted)
        out.append({w.first, kindOfColumn(w.first), columnValue(loadedValues, w.first), w.second});
    return out;
}

// The owner columns a save of a period writes: a field the user left as the
// period showed it keeps the period's value, whatever the field held then.
Columns ownerAsChanged(const SaveRequest &req, Columns owner)
{
    // Without a shown panel, every owner value comes from the panel as it stands.
    if (!req.shownPanel)
        return owner;
    const Columns shown = ownerColumns(*req.shownPanel);
    // Take a period with 自用 NULL shown on a space whose 自用 is 1. If the box is left at 1, it
    // equals the shown value, so the period's NULL is put back, and compared then sees no change
    // for that column.
    for (auto &c : owner)
        if (loaded::same(kindOfColumn(c.first), c.second, columnValue(shown, c.first)))
            c.second = columnValue(req.loadedOwnership, c.first);
    return owner;
}

Columns replaced(Columns values, const QList<QPair<QString, QVariant>> &now)
{
    // Every entry of the name takes the new value; a name not yet present is appended.
    for (const auto &n : now) {
        bool found = false;
        for (auto &v : values)
            if (v.first == n.first) {
                v.second = n.second;
                found = true;
            }
        if (!found)
            values.append(n);
    }
    return values;
}

// Locks what a written space names: a garage, a vehicle type or a category
// is then neither deleted nor renamed before this transaction ends.
bool lockNamedRows(const SaveRequest &req, const Columns &own)
{
    // A new space needs its garage; an existing one keeps the garage it has.
    if (!garages::lockLiveGarage(req.office, req.garage) && !req.spaceId)
        return false;
    // A type or category is locked only when the space names one.
    const QString type = columnValue(own, QStringLiteral("车型")).toString();
    if (!type.isEmpty())
        vehicle_types::lockTypesNamed(type);
    const QString category = columnValue(own, QStringLiteral("产权类别")).toString();
    if (!category.isEmpty())
        categories::lockNamed(category);
    return true;
}

} // namespace

// There are three paths. Both ids given edits a history period. Only spaceId given adds a new
// period to a loaded space. Neither given creates a space and its first period.
SaveOutcome saveSpace(const SaveRequest &req)
{
    SaveOutcome out;
    const Columns own = spaceColumns(req.panel);
    const Columns owner = ownerColumns(req.panel);
    const QList<QPair<QString, QVariant>> stampColumns = stamps();
    // Every refusal returns before t.commit(), so the transaction ends uncommitted. out is copied
    // with whatever it holds at that point, and the caller is meant to read only refusal and
    // changedElsewhere.
    auto refuse = [&out](const QString &message, bool changedElsewhere) {
        out.refusal = message;
        out.changedElsewhere = changedElsewhere;
        return out;
    };
    // The panel's checks hold for every caller, not only for the window.
    if (const auto failure = checkPanel(req.panel))
        return refuse(failure->message, false);
    db::Transaction t;
    if (!lockNamedRows(req, own))
        return refuse(kGarageGone, false);

    // Built once here and used by both the edit and the add path.
    const QList<loaded::Column> ownCompared = compared(req.loaded.own, own);
    // out.loaded starts as the loaded state, so whatever is not written below stays as loaded.
    out.loaded = req.loaded;

    if (req.ownershipId && req.spaceId) {
        // A period of the history: what the panel changed of it, and of the
        // space's own fields.
        out.spaceId = *req.spaceId;
        out.ownershipId = *req.ownershipId;
        const QList<loaded::Column> period = compared(req.loadedOwnership, ownerAsChanged(req, owner));
        // The 车位ID condition keeps a period of another space untouched. On refusal, the existence
        // check separates a deleted period from a changed one.
        if (loaded::update(QStringLiteral("车位产权"), QStringLiteral("ID"), out.ownershipId, period, {},
                           QStringLiteral("车位ID = ?"), {out.spaceId})
            == loaded::Outcome::Refused) {
            if (!db::first(QStringLiteral("SELECT ID FROM 车位产权 WHERE ID = ? AND 车位ID = ?"),
                           {out.ownershipId, out.spaceId}))
                return refuse(kOwnershipGone, false);
            return refuse(loaded::kChangedElsewhere, true);
        }
        // The space's own fields are written with the stamps, and only while the space is live.
        if (loaded::update(QStringLiteral("车位说明表"), QStringLiteral("ID"), out.spaceId, ownCompared, stampColumns,
                           QStringLiteral("Sc = 0"))
            == loaded::Outcome::Refused)
            return refuse(loaded::kChangedElsewhere, true);
        out.loaded.own = replaced(req.loaded.own, loaded::afterWrite(ownCompared));
        out.loadedOwnership = replaced(req.loadedOwnership, loaded::afterWrite(period));

        // The space repeats what changed of its current period, while the
        // period is still its current one: an ownership another workstation
        // made current meanwhile keeps its owner on the space.
        out.isCurrent = req.loaded.currentOwnership == req.ownershipId;
        if (out.isCurrent) {
            QList<loaded::Column> copy;
            // Only changed period columns are copied. Their loaded value is the space's own copy,
            // because the space holds its owner columns separately from the period.
            for (const loaded::Column &c : period)
                if (c.changed())
                    copy.append({c.name, c.kind, columnValue(req.loaded.owner, c.name), c.wanted});
            // The copy is conditioned on the space still naming this period as current.
            if (loaded::update(QStringLiteral("车位说明表"), QStringLiteral("ID"), out.spaceId, copy, stampColumns,
                               QStringLiteral("产权人ID = ?"), {out.ownershipId})
                == loaded::Outcome::Refused) {
                const QVariant current =
                    db::scalar(QStringLiteral("SELECT 产权人ID FROM 车位说明表 WHERE ID = ?"), {out.spaceId});
                // Still current means a copied value was changed elsewhere, so the whole save is
                // refused. Otherwise another period became current meanwhile: the period write
                // stands and isCurrent turns false.
                if (current.isValid() && !current.isNull() && current.toLongLong() == out.ownershipId)
                    return refuse(loaded::kChangedElsewhere, true);
                out.isCurrent = false;
            } else {
                out.loaded.owner = replaced(req.loaded.owner, loaded::afterWrite(copy));
            }
        }
    } else {
        if (req.spaceId) {
            // A new period of a loaded space: the space's own fields as
            // changed, and the new owner, while the space's current period is
            // still the one loaded (not another new owner stored meanwhile).
            out.spaceId = *req.spaceId;
            // The owner columns go in the same slot as the stamps, written as given rather than
            // compared, so the new owner replaces the space's copy whole.
            loaded::Update u{QStringLiteral("车位说明表"), QStringLiteral("ID"), out.spaceId, ownCompared,
                             owner + stampColumns, true, QString(), {}};
            // The space's current period must still be the one loaded, or still none; a new owner
            // stored meanwhile refuses the save.
            if (req.loaded.currentOwnership) {
                u.condition = QStringLiteral("Sc = 0 AND 产权人ID = ?");
                u.conditionBinds = {*req.loaded.currentOwnership};
            } else {
                u.condition = QStringLiteral("Sc = 0 AND 产权人ID IS NULL");
            }
            if (loaded::run(u) == loaded::Outcome::Refused)
                return refuse(loaded::kChangedElsewhere, true);
            out.loaded.own = replaced(req.loaded.own, loaded::afterWrite(ownCompared));
        } else {
            // The check covers live spaces only. The unique-violation catch below covers a number
            // added after it.
            if (db::scalar(QStringLiteral("SELECT ID FROM 车位说明表 WHERE 管理处 = ? AND 车库编号 = ? AND 车位编号 = ? AND Sc = 0"),
                           {req.office, req.garage, req.panel.number})
                    .isValid())
                return refuse(kNumberTaken.arg(req.panel.number), false);
            // A new space takes its office, garage and number, the panel's columns, the stamps,
            // and Sc = 0.
            const Columns all = Columns{{QStringLiteral("管理处"), req.office},
                                        {QStringLiteral("车库编号"), req.garage},
                                        {QStringLiteral("车位编号"), req.panel.number}}
                                + own + owner + stampColumns + Columns{{QStringLiteral("Sc"), 0}};
            try {
                out.spaceId = insertRow(QStringLiteral("车位说明表"), all);
            } catch (const db::Error &e) {
                // Another workstation added the number after the check.
                if (!e.isUniqueViolation())
                    throw;
                return refuse(kNumberTaken.arg(req.panel.number), false);
            }
            out.loaded.own = own;
        }
        // The new period holds the same owner columns as the space's copy, without stamps.
        out.ownershipId = insertRow(QStringLiteral("车位产权"), Columns{{QStringLiteral("车位ID"), out.spaceId}} + owner);
        // Pointing the space at the new period makes it current; the space row was just inserted
        // or conditionally updated in this transaction.
        db::exec(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {out.ownershipId, out.spaceId});
        out.isCurrent = true;
        // Everything just written becomes the loaded state, so an immediate second save compares
        // against it.
        out.loaded.owner = owner;
        out.loaded.currentOwnership = out.ownershipId;
        out.loadedOwnership = owner;
    }
    // The period is re-read so the caller sees the values as stored; a missing row gives a default
    // record.
    out.stored = loadOwnership(out.ownershipId).value_or(OwnershipRecord{});
    t.commit();
    return out;
}

DeleteOutcome deleteOwnership(qint64 id)
{
    db::Transaction t;
    // The period's lock first: a receivable generation holding it while it
    // inserts its months is waited for, and its months then stop the delete.
    switch (db::deleteRow(QStringLiteral("车位产权"), QStringLiteral("ID"), id,
                          QStringLiteral("NOT EXISTS (SELECT 1 FROM WYZJ WHERE CW_ID = ?) "
                                         "AND NOT EXISTS (SELECT 1 FROM 车位说明表 WHERE 产权人ID = ?)"),
                          {id, id})) {
    case db::RowDeleted::Deleted:
        t.commit();
        return DeleteOutcome::Deleted;
    case db::RowDeleted::Gone:
        return DeleteOutcome::Gone;
    case db::RowDeleted::Refused:
        break;
    }
    // A refusal has two causes, checked in this order. A period with receivables that is also
    // current is reported as HasReceivables.
    if (db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE CW_ID = ?"), {id}).isValid())
        return DeleteOutcome::HasReceivables;
    return DeleteOutcome::IsCurrent;
}

} // namespace spaces
