#include "registration/registration_store.h"

#include "common/db.h"
#include "common/lock_waits.h"
#include "registration/registration_rules.h"
#include "resources/garage_store.h"
#include "resources/vehicle_type_store.h"

#include <QSet>
#include <algorithm>

namespace registration {
namespace {

QString text(const db::Row &r, const QString &column)
{
    return r.text(column);
}

// The registration's fields of a map record, from a row of either map query.
void fillRegistration(SpaceCell &c, const db::Row &r)
{
    c.车型 = text(r, QStringLiteral("车型"));
    c.车主姓名 = text(r, QStringLiteral("车主姓名"));
    c.地址 = text(r, QStringLiteral("地址"));
    c.牌照号 = text(r, QStringLiteral("牌照号"));
    c.登记日期 = dateText(r.date(QStringLiteral("登记日期")));
    c.结账日期 = r.date(QStringLiteral("结账日期"));
    c.用户类型 = text(r, QStringLiteral("用户类型"));
    c.停车证编号 = text(r, QStringLiteral("停车证编号"));
    c.联系人 = text(r, QStringLiteral("联系人"));
    c.联系电话 = text(r, QStringLiteral("联系电话"));
    c.身份证 = text(r, QStringLiteral("身份证"));
    c.备注 = text(r, QStringLiteral("备注"));
    c.ZH_ID = text(r, QStringLiteral("ZH_ID"));
    c.ZL_ID = text(r, QStringLiteral("ZL_ID"));
    c.客户编号 = text(r, QStringLiteral("客户编号"));
}

QVariant nullableText(const QString &s)
{
    return db::textOrNull(s);
}

} // namespace

std::optional<OfficeInfo> loadOffice(const QString &office)
{
    const auto r = db::first(QStringLiteral("SELECT 对应部门代号, 商用物业 FROM 设置管理处 WHERE GYD_DH = ?"), {office});
    if (!r)
        return std::nullopt;
    return OfficeInfo{r->text(QStringLiteral("对应部门代号")).trimmed(), r->value(QStringLiteral("商用物业"))};
}

QList<GarageEntry> loadGarages(const QString &office)
{
    QList<GarageEntry> list;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车库编号, 车库名, 收费项目, 无固定车位收费标准 FROM 车库名 "
                                                      "WHERE 管理处 = ? ORDER BY ")
                                           + db::dialect::codeOrder(QStringLiteral("车库编号")),
                                       {office}))
        // A standard stored beyond what an amount holds presets nothing; the
        // office's other garages are listed all the same.
        list.append({r.text(QStringLiteral("车库编号")), r.text(QStringLiteral("车库名")),
                     r.text(QStringLiteral("收费项目")), r.tryMoney(QStringLiteral("无固定车位收费标准")).value_or(Money())});
    return list;
}

QList<ChargeItem> loadChargeItems()
{
    QList<ChargeItem> items;
    for (const db::Row &r : db::select(QStringLiteral("SELECT DH, XM FROM SETUPSFXM WHERE 收费类别 = ? AND 终止日期 IS NULL "
                                                      "ORDER BY DH"),
                                       {QStringLiteral("停车收费")}))
        items.append({r.text(QStringLiteral("DH")), r.text(QStringLiteral("XM"))});
    return items;
}

QStringList loadVehicleTypes()
{
    QStringList types;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车型 FROM 车型 ORDER BY 车型")))
        types.append(r.text(QStringLiteral("车型")));
    return types;
}

std::optional<QString> vehicleTypeLimit(const QString &vehicleType)
{
    const auto r = db::first(QStringLiteral("SELECT 限停 FROM 车型 WHERE 车型 = ? ORDER BY ID"), {vehicleType});
    if (!r || r->isNull(QStringLiteral("限停")))
        return std::nullopt;
    return r->text(QStringLiteral("限停"));
}

MapData loadMap(const QString &office, const QString &garage)
{
    MapData m;
    const auto g = db::first(QStringLiteral("SELECT 车位编号字, 容量 FROM 车库名 WHERE Sc = 0 AND 车库编号 = ? AND 管理处 = ?"),
                             {garage, office});
    if (!g)
        return m;
    m.garageFound = true;
    m.capacity = g->toInt(QStringLiteral("容量"));
    if (!g->isNull(QStringLiteral("车位编号字")))
        m.prefix = g->text(QStringLiteral("车位编号字"));

    // Every space of the garage, whatever its Sc, joined to its current
    // registration through DJ_ID; live spaces first so that they win a cell.
    const db::Rows spaces = db::select(QStringLiteral(
        "SELECT s.ID AS 车位ID, s.DJ_ID, s.车位编号, s.车型 AS 车位车型, s.产权类别, s.自用, s.车牌号 AS 车位车牌号, "
        "s.收费标准, s.车位名称, r.停车证编号, r.车型, r.车主姓名, r.联系电话, r.地址, r.身份证, r.牌照号, r.登记日期, "
        "r.结账日期, r.用户类型, r.ZH_ID, r.ZL_ID, r.客户编号, r.备注, r.联系人 "
        "FROM 车位说明表 s LEFT JOIN 车位申请登记表 r ON s.DJ_ID = r.登记ID "
        "WHERE s.车库编号 = ? AND s.管理处 = ? "
        "ORDER BY CASE WHEN s.Sc = 0 THEN 0 ELSE 1 END, s.ID"),
        {garage, office});
    m.spaces.reserve(spaces.size());
    for (const db::Row &r : spaces) {
        MapSpace s;
        s.cell.车位ID = r.toInt(QStringLiteral("车位ID"));
        s.cell.登记ID = r.toInt(QStringLiteral("DJ_ID"));
        s.cell.车位车型 = r.text(QStringLiteral("车位车型"));
        fillRegistration(s.cell, r);
        if (r.isNull(QStringLiteral("牌照号"))) {
            s.cell.牌照号 = r.text(QStringLiteral("车位车牌号"));
            s.cell.plateFromSpace = true;
        }
        s.cell.车位名称 = r.text(QStringLiteral("车位名称"));
        s.cell.车位编号 = r.text(QStringLiteral("车位编号"));
        s.cell.收费标准 = r.isNull(QStringLiteral("收费标准")) ? QStringLiteral("0")
                                                               : r.money(QStringLiteral("收费标准")).toString(2);
        s.hasCategory = !r.text(QStringLiteral("产权类别")).trimmed().isEmpty();   // a blank category is none
        s.selfUse = r.flag(QStringLiteral("自用"));
        s.registered = !r.isNull(QStringLiteral("DJ_ID"));
        m.spaces.append(s);
    }

    for (const db::Row &r : db::select(QStringLiteral(
             "SELECT 登记ID, 停车证编号, 车型, 车主姓名, 联系电话, 地址, 身份证, 牌照号, 登记日期, 结账日期, 备注, ZH_ID, ZL_ID, "
             "客户编号, 用户类型, 联系人 FROM 车位申请登记表 "
             "WHERE 管理处 = ? AND 注销日期 IS NULL AND 车库编号 = ? AND 车位编号 IS NULL ORDER BY 登记ID"),
             {office, garage})) {
        SpaceCell c;
        c.登记ID = r.toInt(QStringLiteral("登记ID"));
        fillRegistration(c, r);
        m.nonFixed.append(c);
    }
    return m;
}

void lockNamedMasterData(const QString &office, const QString &garage, const QString &vehicleType)
{
    // The garage and the vehicle type a registration names stay as they are
    // until it is stored (on PostgreSQL the rows are locked: a delete at
    // another workstation waits for it, and then finds them in use); one
    // deleted just before is refused, never left named by a registration.
    if (!garage.isNull() && !garages::lockLiveGarage(office, garage))
        throw db::Error(QStringLiteral("车库“%1”已被其他工作站删除，请重新选择车库").arg(garage));
    if (!vehicleType.isEmpty()) {
        vehicle_types::lockTypesNamed(vehicleType);
        if (db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车型 WHERE 车型 = ?"), {vehicleType}).toLongLong() == 0)
            throw db::Error(QStringLiteral("车型“%1”已被其他工作站删除或改名，请重新选择车型").arg(vehicleType));
    }
}

Registered registerUser(const RegistrationInput &in, const std::optional<ChargeRowInput> &charge,
                        const QDateTime &now, const QDate &today)
{
    const OwnerKeys keys = ownerKeysFor(in.userType, in.ownerKey);
    db::Transaction t;
    lockNamedMasterData(in.office, in.garage, in.vehicleType);
    Registered out;
    out.登记ID = db::insert(
        QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, "
                       "联系电话, 身份证, 地址, 登记日期, 备注, 客户编号, ZL_ID, ZH_ID, 用户类型, updatedate, interacted, CZY_ID) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        {in.office, in.garage, nullableText(in.spaceNumber), in.vehicleType, nullableText(in.permit),
         nullableText(in.plate), nullableText(in.owner), nullableText(in.contact), nullableText(in.phone),
         nullableText(in.idCard), nullableText(in.address), db::dateValue(in.registered), nullableText(in.remark),
         keys.客户编号, keys.ZL_ID, nullableText(in.residentKey), in.userType, db::dateTimeValue(now), in.operatorId},
        QStringLiteral("登记ID"));
    if (!in.spaceNumber.isEmpty()) {
        // Only a space that is still free takes the registration.
        const int linked = db::exec(QStringLiteral("UPDATE 车位说明表 SET DJ_ID = ? WHERE ID = ? AND 管理处 = ? AND 车库编号 = ? "
                                                   "AND 车位编号 = ? AND DJ_ID IS NULL"),
                                    {out.登记ID, in.spaceId, in.office, in.garage, in.spaceNumber});
        if (linked != 1)
            throw SpaceTaken();
    }
    if (charge && !charge->itemCode.isEmpty())
        out.chargeRowId = saveChargeItemRow(out.登记ID, std::nullopt, *charge, today);
    t.commit();
    return out;
}

QList<ChargeRow> loadCurrentItems(qint64 registrationId)
{
    QList<ChargeRow> rows;
    for (const db::Row &r : db::select(QStringLiteral("SELECT c.ID, c.实收金额, c.项目代号, f.XM FROM 车位收费项目表 c "
                                                      "INNER JOIN SETUPSFXM f ON c.项目代号 = f.DH "
                                                      "WHERE c.登记ID = ? AND c.终止日期 IS NULL ORDER BY c.ID"),
                                       {registrationId})) {
        ChargeRow row;
        row.id = r.toInt(QStringLiteral("ID"));
        row.code = r.text(QStringLiteral("项目代号"));
        row.name = r.text(QStringLiteral("XM"));
        if (!r.isNull(QStringLiteral("实收金额")))
            row.amount = r.money(QStringLiteral("实收金额"));
        rows.append(row);
    }
    return rows;
}

namespace {

// The condition that a registration (alias r) is still active: neither
// settled nor cancelled.
const QString kActiveRegistration = QStringLiteral("r.注销日期 IS NULL AND r.结账日期 IS NULL");

// On PostgreSQL the registration row read by a writing statement is held
// until the commit, so a settlement or cancellation in flight is waited
// for and then seen.
QString shareRegistration()
{
    return db::engine() == db::Engine::PostgreSQL ? QStringLiteral(" FOR SHARE OF r") : QString();
}

// A date bound into a SELECT list: PostgreSQL needs its type spelled out.
QString dateParameter()
{
    return db::engine() == db::Engine::PostgreSQL ? QStringLiteral("CAST(? AS DATE)") : QStringLiteral("?");
}

// Inserts a current row of the item for the registration while it is active
// and has no current row of the item; returns the new row's key.
std::optional<qint64> insertChargeRow(qint64 registrationId, const ChargeRowInput &row, const QDate &today)
{
    const db::Rows inserted = db::selectLocking(
        lockwait::kRegistration,
        QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) "
                       "SELECT r.登记ID, CAST(? AS VARCHAR(20)), CAST(? AS NUMERIC(19,4)), %1 FROM 车位申请登记表 r "
                       "WHERE r.登记ID = ? AND %2 AND NOT EXISTS (SELECT 1 FROM 车位收费项目表 c "
                       "WHERE c.登记ID = r.登记ID AND c.项目代号 = ? AND c.终止日期 IS NULL)%3 RETURNING ID")
            .arg(dateParameter(), kActiveRegistration, shareRegistration()),
        {row.itemCode, row.amount.toVariant(), db::dateValue(today), registrationId, row.itemCode});
    if (inserted.isEmpty())
        return std::nullopt;
    return inserted.first().toInt(QStringLiteral("ID"));
}

bool registrationActive(qint64 registrationId)
{
    return db::first(QStringLiteral("SELECT 登记ID FROM 车位申请登记表 r WHERE 登记ID = ? AND ") + kActiveRegistration,
                     {registrationId})
        .has_value();
}

} // namespace

qint64 saveChargeItemRow(qint64 registrationId, std::optional<qint64> id, const ChargeRowInput &row,
                         const QDate &today, const std::optional<ChargeRowInput> &shown)
{
    // A check first gives the message; the unique index settles a race.
    const QVariant other = db::scalar(QStringLiteral("SELECT ID FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = ? "
                                                     "AND 终止日期 IS NULL AND ID <> ?"),
                                      {registrationId, row.itemCode, id.value_or(0)});
    if (other.isValid())
        throw DuplicateItem();
    try {
        if (!id) {
            if (const std::optional<qint64> key = insertChargeRow(registrationId, row, today))
                return *key;
            if (!registrationActive(registrationId))
                throw RegistrationClosed();
            throw DuplicateItem();
        }
        QString sql = QStringLiteral("UPDATE 车位收费项目表 SET 项目代号 = ?, 实收金额 = ?, 开始日期 = ? "
                                     "WHERE ID = ? AND 登记ID = ? AND 终止日期 IS NULL AND EXISTS (SELECT 1 FROM "
                                     "车位申请登记表 r WHERE r.登记ID = 车位收费项目表.登记ID AND ")
                      + kActiveRegistration + QStringLiteral(")");
        QVariantList binds{row.itemCode, row.amount.toVariant(), db::dateValue(today), *id, registrationId};
        if (shown) {
            sql += QStringLiteral(" AND COALESCE(项目代号, '') = ? AND ") + db::moneyIs(QStringLiteral("COALESCE(实收金额, 0)"));
            binds << shown->itemCode << db::moneyBind(shown->amount);
        }
        const int n = db::exec(sql, binds);
        if (n != 1) {
            if (!registrationActive(registrationId))
                throw RegistrationClosed();
            throw ChargeRowChanged();
        }
        return *id;
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            throw DuplicateItem();
        throw;
    }
}

EndOutcome endChargeItem(qint64 id, const QDate &date, const QString &keptItem, const std::optional<ChargeRowInput> &shown)
{
    db::Transaction t;
    // The registration's row first, in a statement of its own (shared, on
    // PostgreSQL): a settlement or cancellation in flight is waited for, and
    // the writing statement below, which holds the registration to active as
    // the other charge-row writes do, then sees it.
    db::selectLocking(lockwait::kRegistration, QStringLiteral("SELECT r.登记ID FROM 车位申请登记表 r WHERE r.登记ID = "
                                                              "(SELECT c.登记ID FROM 车位收费项目表 c WHERE c.ID = ?)")
                                                   + db::dialect::forShareOf(QStringLiteral("r")),
                                               {id});
    QString sql = QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = ? WHERE ID = ? AND 终止日期 IS NULL "
                                 "AND EXISTS (SELECT 1 FROM 车位申请登记表 r WHERE r.登记ID = 车位收费项目表.登记ID AND ")
                  + kActiveRegistration + QStringLiteral(")");
    QVariantList binds{db::dateValue(date), id};
    if (!keptItem.isEmpty()) {
        sql += QStringLiteral(" AND (项目代号 IS NULL OR 项目代号 <> ?)");
        binds << keptItem;
    }
    // The row as the window showed it: a row a discount replaced, or whose
    // amount was set elsewhere, is not ended in its place.
    if (shown) {
        sql += QStringLiteral(" AND COALESCE(项目代号, '') = ? AND ") + db::moneyIs(QStringLiteral("COALESCE(实收金额, 0)"));
        binds << shown->itemCode << db::moneyBind(shown->amount);
    }
    if (db::exec(sql, binds) == 1) {
        t.commit();
        return EndOutcome::Ended;
    }
    const auto row = db::first(QStringLiteral("SELECT 登记ID, 项目代号, 终止日期 FROM 车位收费项目表 WHERE ID = ?"), {id});
    if (row && !registrationActive(row->toInt(QStringLiteral("登记ID"))))
        return EndOutcome::RegistrationClosed;
    if (!row || !row->isNull(QStringLiteral("终止日期"))) {
        // Ended meanwhile: replaced by a current row of the same item?
        const bool replaced = row
            && db::first(QStringLiteral("SELECT ID FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = ? AND 终止日期 IS NULL"),
                         {row->toInt(QStringLiteral("登记ID")), row->text(QStringLiteral("项目代号"))})
                   .has_value();
        return replaced ? EndOutcome::Changed : EndOutcome::AlreadyEnded;
    }
    return EndOutcome::Changed;
}

int copyChargeItems(const QList<qint64> &targets, const QList<ChargeRowInput> &items, bool overwrite,
                    const QDate &today)
{
    int changed = 0;
    db::Transaction t;
    for (qint64 r : targets) {
        bool touched = false;
        if (overwrite)
            touched = db::exec(QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = ? WHERE 登记ID = ? AND 终止日期 IS NULL "
                                              "AND EXISTS (SELECT 1 FROM 车位申请登记表 r WHERE r.登记ID = 车位收费项目表.登记ID AND ")
                                   + kActiveRegistration + QStringLiteral(")"),
                               {db::dateValue(today), r})
                      > 0;
        QSet<QString> copied;
        for (const ChargeRowInput &item : items) {
            if (item.itemCode.isEmpty() || copied.contains(item.itemCode))
                continue;
            copied.insert(item.itemCode);
            // Only while the target is active and has no current row of the item.
            if (insertChargeRow(r, item, today))
                touched = true;
        }
        if (touched)
            ++changed;
    }
    t.commit();
    return changed;
}

} // namespace registration
