#include "resources/space_store.h"

#include "common/db.h"
#include "common/login_state.h"
#include "platform/clock.h"

namespace spaces {
namespace {

QVariant nullWhenEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant dateOrNull(const QString &text)
{
    const auto d = parseDate(text);
    return d ? QVariant(*d) : QVariant();
}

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
    return db::insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                      binds, QStringLiteral("ID"));
}
} // namespace

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(kDateForm) : QString();
}

std::optional<QDate> parseDate(const QString &text)
{
    static const QStringList forms = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                                      QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")};
    const QString t = text.trimmed();
    if (t.isEmpty() || t != text)
        return std::nullopt;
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
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.'))) {
        const bool dot = s.endsWith(u'.');
        s.chop(1);
        if (dot)
            break;
    }
    return s;
}

Money leadingAmount(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        ++i;
    bool dot = false;
    while (i < t.size() && (t.at(i).isDigit() || (t.at(i) == u'.' && !dot))) {
        dot = dot || t.at(i) == u'.';
        ++i;
    }
    return Money::parse(t.left(i)).value_or(Money());
}

QList<GarageItem> loadGarageList(const QString &office)
{
    QList<GarageItem> list;
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? ORDER BY 车库编号"), {office}))
        list.append({r.text(QStringLiteral("车库编号")), r.text(QStringLiteral("车库名"))});
    return list;
}

std::optional<GarageInfo> loadGarage(const QString &office, const QString &garage)
{
    const auto r = db::first(
        QStringLiteral("SELECT 容量, 车位编号字 FROM 车库名 WHERE Sc = 0 AND 车库编号 = ? AND 管理处 = ?"),
        {garage, office});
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
        s.colour = optionalInt(r, QStringLiteral("颜色"));
        list.append(s);
    }
    return list;
}

std::optional<SpaceRecord> loadSpace(const QString &office, const QString &garage, const QString &number)
{
    const auto r = db::first(
        QStringLiteral("SELECT * FROM 车位说明表 WHERE 车位编号 = ? AND Sc = 0 AND 车库编号 = ? AND 管理处 = ? ORDER BY ID"),
        {number, garage, office});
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
    if (!r->isNull(QStringLiteral("产权人ID")))
        s.产权人ID = r->toInt(QStringLiteral("产权人ID"));
    return s;
}

QList<OwnershipRecord> loadHistory(qint64 spaceId)
{
    QList<OwnershipRecord> list;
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
    return blank < 0 ? itemText : itemText.left(blank);
}

QString itemWithCode(const QStringList &items, const QString &code)
{
    for (const QString &item : items)
        if (codeOf(item) == code)
            return item;
    return {};
}

QStringList historyRowTexts(const OwnershipRecord &r, const QStringList &chargeItems)
{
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

std::optional<CheckFailure> checkPanel(const PanelInput &in)
{
    if (in.number.isEmpty())
        return CheckFailure{QStringLiteral("请输入车位编号"), QStringLiteral("Text1(0)")};
    if (in.vehicleType.isEmpty())
        return CheckFailure{QStringLiteral("请输入车型"), QString()};
    if (in.category.isEmpty())
        return CheckFailure{QStringLiteral("请输入产权类别"), QStringLiteral("ImageCombo1")};
    if (!in.amount.trimmed().isEmpty() && !Money::parse(in.amount))
        return CheckFailure{QStringLiteral("请输入金额"), QStringLiteral("Text4")};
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
            {QStringLiteral("收费标准"), leadingAmount(in.feeStandard).toVariant()}};
}

Columns ownerColumns(const PanelInput &in)
{
    const QString amount = in.amount.trimmed();
    const auto money = Money::parse(amount);
    return {{QStringLiteral("自用"), in.selfUse ? 1 : 0},
            {QStringLiteral("收费项目"), in.chargeItem.isEmpty() ? QVariant() : QVariant(codeOf(in.chargeItem))},
            {QStringLiteral("费用"), amount.isEmpty() || !money ? QVariant() : money->toVariant()},
            {QStringLiteral("产权人"), nullWhenEmpty(in.owner.trimmed())},
            {QStringLiteral("ZH_ID"), nullWhenEmpty(in.ownerZhId)},
            {QStringLiteral("车牌号"), nullWhenEmpty(in.plate.trimmed())},
            {QStringLiteral("购买时间"), dateOrNull(in.ownedSince)},
            {QStringLiteral("计费日期"), dateOrNull(in.billedFrom)},
            {QStringLiteral("联系电话"), nullWhenEmpty(in.phone)}};
}

SaveOutcome saveSpace(const SaveRequest &req)
{
    SaveOutcome out;
    const Columns own = spaceColumns(req.panel);
    const Columns owner = ownerColumns(req.panel);
    db::Transaction t;

    auto updateSpace = [&](qint64 id, Columns cols) {
        QVariantList binds;
        const QString set = assignments(cols, binds);
        binds << id;
        db::exec(QStringLiteral("UPDATE 车位说明表 SET ") + set + QStringLiteral(" WHERE ID = ?"), binds);
    };

    if (req.ownershipId && req.spaceId) {
        // A period of the history: the space repeats the owner only when the
        // period is its current one.
        out.spaceId = *req.spaceId;
        out.ownershipId = *req.ownershipId;
        QVariantList binds;
        const QString set = assignments(owner, binds);
        binds << out.ownershipId << out.spaceId;
        if (db::exec(QStringLiteral("UPDATE 车位产权 SET ") + set + QStringLiteral(" WHERE ID = ? AND 车位ID = ?"), binds)
            == 0) {
            out.refusal = kOwnershipGone;
            return out;
        }
        updateSpace(out.spaceId, own + stamps());
        // Current as the database has it when the row is written: an
        // ownership another workstation made current meanwhile keeps its
        // owner on the space.
        QVariantList ownerBinds;
        const QString ownerSet = assignments(owner, ownerBinds);
        ownerBinds << out.spaceId << out.ownershipId;
        out.isCurrent = db::exec(QStringLiteral("UPDATE 车位说明表 SET ") + ownerSet
                                     + QStringLiteral(" WHERE ID = ? AND 产权人ID = ?"),
                                 ownerBinds)
            == 1;
    } else {
        if (req.spaceId) {
            out.spaceId = *req.spaceId;
            updateSpace(out.spaceId, own + owner + stamps() + Columns{{QStringLiteral("Sc"), 0}});
        } else {
            if (db::scalar(QStringLiteral("SELECT ID FROM 车位说明表 WHERE 管理处 = ? AND 车库编号 = ? AND 车位编号 = ? AND Sc = 0"),
                           {req.office, req.garage, req.panel.number})
                    .isValid()) {
                out.refusal = kNumberTaken.arg(req.panel.number);
                return out;
            }
            const Columns all = Columns{{QStringLiteral("管理处"), req.office},
                                        {QStringLiteral("车库编号"), req.garage},
                                        {QStringLiteral("车位编号"), req.panel.number}}
                                + own + owner + stamps() + Columns{{QStringLiteral("Sc"), 0}};
            try {
                out.spaceId = insertRow(QStringLiteral("车位说明表"), all);
            } catch (const db::Error &e) {
                // Another workstation added the number after the check.
                if (!e.isUniqueViolation())
                    throw;
                out.refusal = kNumberTaken.arg(req.panel.number);
                return out;
            }
        }
        out.ownershipId = insertRow(QStringLiteral("车位产权"), Columns{{QStringLiteral("车位ID"), out.spaceId}} + owner);
        db::exec(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {out.ownershipId, out.spaceId});
        out.isCurrent = true;
    }
    out.stored = loadOwnership(out.ownershipId).value_or(OwnershipRecord{});
    t.commit();
    return out;
}

DeleteOutcome deleteOwnership(qint64 id)
{
    // One statement: receivables or a link added meanwhile still stop it.
    const int deleted = db::exec(
        QStringLiteral("DELETE FROM 车位产权 WHERE ID = ? "
                       "AND NOT EXISTS (SELECT 1 FROM WYZJ WHERE CW_ID = ?) "
                       "AND NOT EXISTS (SELECT 1 FROM 车位说明表 WHERE 产权人ID = ?)"),
        {id, id, id});
    if (deleted > 0)
        return DeleteOutcome::Deleted;
    if (!db::scalar(QStringLiteral("SELECT ID FROM 车位产权 WHERE ID = ?"), {id}).isValid())
        return DeleteOutcome::Gone;
    if (db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE CW_ID = ?"), {id}).isValid())
        return DeleteOutcome::HasReceivables;
    return DeleteOutcome::IsCurrent;
}

} // namespace spaces
