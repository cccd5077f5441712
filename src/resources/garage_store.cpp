/*
 * Reads, adds, updates and deletes the garages of 车库名 for a management office, and lists the
 * current parking charge items offered for them. Both reads, ofOffice and liveById, use one select
 * joined to SETUPSFXM and one row mapper, so every listed Garage has the form that update later
 * compares against the stored row. add checks the code before insertRow, and insertRow also turns
 * a unique-index refusal into DuplicateCode. update and remove each open a db::Transaction and
 * reach commit only after a write. lockLiveGarage takes a live garage row's lock for the rest of
 * the caller's transaction.
 */
#include "resources/garage_store.h"

#include "common/db.h"
#include "common/login_state.h"
#include "common/row_delete.h"
#include "platform/clock.h"
#include "resources/loaded_record.h"
#include "resources/store_errors.h"

namespace garages {

// Only items whose 终止日期 is Null are listed, so ended items never reach the pickers; they come in
// DH order.
QList<ChargeItem> parkingChargeItems()
{
    QList<ChargeItem> out;
    const db::Rows rows = db::select(QStringLiteral(
        "SELECT DH, XM, 收费类别 FROM SETUPSFXM WHERE 收费类别 = '停车收费' AND 终止日期 IS NULL ORDER BY DH"));
    for (const db::Row &r : rows)
        out.append({r.text(QStringLiteral("DH")), r.text(QStringLiteral("XM")), r.text(QStringLiteral("收费类别"))});
    return out;
}

namespace {
// Ends in a space so a WHERE clause can be appended. The LEFT JOIN keeps a garage whose 收费项目 is
// Null or names no SETUPSFXM item, with DH and XM then Null.
const QString kGarageSelect = QStringLiteral(
    "SELECT 车库名.ID, 车库名.管理处, 车库名.车库编号, 车库名.车库名, 车库名.说明, 车库名.容量, "
    "车库名.车位编号字, 车库名.收费项目, 车库名.无固定车位收费标准, 车库名.主管审批, "
    "SETUPSFXM.DH, SETUPSFXM.XM "
    "FROM 车库名 LEFT JOIN SETUPSFXM ON 车库名.收费项目 = SETUPSFXM.DH ");

Garage garageOf(const db::Row &r)
{
    Garage g;
    g.id = r.toInt(QStringLiteral("ID"));
    g.office = r.text(QStringLiteral("管理处"));
    g.code = r.text(QStringLiteral("车库编号"));
    g.name = r.text(QStringLiteral("车库名"));
    g.note = r.text(QStringLiteral("说明"));
    g.capacity = int(r.toInt(QStringLiteral("容量")));
    g.prefix = r.text(QStringLiteral("车位编号字"));
    g.chargeItem = r.text(QStringLiteral("收费项目"));
    // A Null DH means the join found no item, so chargeItemText stays empty while chargeItem still
    // holds the stored code.
    if (!r.isNull(QStringLiteral("DH")))
        g.chargeItemText = r.text(QStringLiteral("DH")) + u' ' + r.text(QStringLiteral("XM"));
    // A stored standard that tryMoney cannot read leaves standard at its default and keeps the
    // text, so the garage is still listed.
    if (const std::optional<Money> standard = r.tryMoney(QStringLiteral("无固定车位收费标准")))
        g.standard = *standard;
    else
        g.unreadableStandard = r.text(QStringLiteral("无固定车位收费标准"));
    g.headApproval = r.flag(QStringLiteral("主管审批"));
    return g;
}
} // namespace

// Hands loaded::holds the unreadable text when there is one, so the Money check only requires the
// column to stay as far out of range; otherwise it hands over the amount.
QVariant Garage::standardAsLoaded() const
{
    return unreadableStandard.isEmpty() ? standard.toVariant() : QVariant(unreadableStandard);
}

QList<Garage> ofOffice(const QString &office)
{
    QList<Garage> out;
    // Sc = 0 keeps only live garages; the dialect decides the code order.
    const db::Rows rows = db::select(
        kGarageSelect + QStringLiteral("WHERE 车库名.管理处 = ? AND 车库名.Sc = 0 ORDER BY ")
            + db::dialect::codeOrder(QStringLiteral("车库名.车库编号")),
        {office});
    for (const db::Row &r : rows)
        out.append(garageOf(r));
    return out;
}

std::optional<Garage> liveById(qint64 id)
{
    // A missing or deleted (Sc not 0) garage gives nullopt.
    const auto r = db::first(kGarageSelect + QStringLiteral("WHERE 车库名.ID = ? AND 车库名.Sc = 0"), {id});
    if (!r)
        return std::nullopt;
    return garageOf(*r);
}

// Only live garages of the same office count, so a deleted garage's code does not block a new one
// here.
bool codeExists(const QString &office, const QString &code)
{
    return db::first(QStringLiteral("SELECT ID FROM 车库名 WHERE Sc = 0 AND 管理处 = ? AND 车库编号 = ?"),
                     {office, code})
        .has_value();
}

qint64 add(const Garage &g)
{
    // The check alone can race with another workstation; the catch in insertRow covers the gap.
    if (codeExists(g.office, g.code))
        throw DuplicateCode();
    return insertRow(g);
}

qint64 insertRow(const Garage &g)
{
    try {
        // Empty note, prefix and charge item are stored as Null through textOrNull. The row starts
        // live (Sc 0) with interacted 0, and the new ID column value is returned.
        return db::insert(
            QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, "
                           "无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0)"),
            {g.office, g.code, g.name, db::textOrNull(g.note), g.capacity, db::textOrNull(g.prefix),
             db::textOrNull(g.chargeItem), g.standard.toVariant(), g.headApproval ? 1 : 0, clock_::now(), gUserId},
            QStringLiteral("ID"));
    } catch (const db::Error &e) {
        // The unique index refused it: another workstation added the code first.
        if (e.isUniqueViolation())
            throw DuplicateCode();
        // Any other database error goes on unchanged.
        throw;
    }
}

SaveResult update(const Garage &loaded, const Garage &wanted)
{
    using loaded::Kind;
    // Office and code are not in the list, so they are never written. Name is bound as it stands,
    // not through textOrNull.
    const QList<loaded::Column> columns{
        {QStringLiteral("车库名"), Kind::Text, loaded.name, wanted.name},
        {QStringLiteral("说明"), Kind::Text, loaded.note, db::textOrNull(wanted.note)},
        {QStringLiteral("车位编号字"), Kind::Text, loaded.prefix, db::textOrNull(wanted.prefix)},
        {QStringLiteral("容量"), Kind::Integer, loaded.capacity, wanted.capacity},
        {QStringLiteral("收费项目"), Kind::Text, loaded.chargeItem, db::textOrNull(wanted.chargeItem)},
        {QStringLiteral("无固定车位收费标准"), Kind::Money, loaded.standardAsLoaded(), wanted.standard.toVariant()},
        {QStringLiteral("主管审批"), Kind::Integer, loaded.headApproval ? 1 : 0, wanted.headApproval ? 1 : 0},
    };
    // Unchanged and ChangedElsewhere return before commit, so nothing of theirs is committed.
    db::Transaction t;
    // The stamps go into the SET only with a changed column. The Sc = 0 condition refuses a garage
    // deleted since it was loaded.
    const loaded::Outcome outcome =
        loaded::update(QStringLiteral("车库名"), QStringLiteral("ID"), loaded.id, columns,
                       {{QStringLiteral("updatedate"), clock_::now()},
                        {QStringLiteral("interacted"), 0},
                        {QStringLiteral("CZY_ID"), gUserId}},
                       QStringLiteral("Sc = 0"));
    if (outcome == loaded::Outcome::Unchanged)
        return SaveResult::Unchanged;
    if (outcome == loaded::Outcome::Refused) {
        // Refused has two causes. No row at all means the garage was deleted outright and raises
        // an error. A row that is still there (a value changed, or Sc set) gives ChangedElsewhere.
        if (!db::first(QStringLiteral("SELECT ID FROM 车库名 WHERE ID = ?"), {loaded.id}))
            store_errors::throwRecordGone(QStringLiteral("UPDATE 车库名"));
        return SaveResult::ChangedElsewhere;
    }
    t.commit();
    return SaveResult::Saved;
}

// For example, 2 spaces and 1 receivable give "该车库还有2个车位、1条应收款，不能删除！". Only counts above 0 are
// named.
QString Dependants::message() const
{
    QStringList what;
    if (spaces > 0)
        what << QStringLiteral("%1个车位").arg(spaces);
    if (registrations > 0)
        what << QStringLiteral("%1条定期登记").arg(registrations);
    if (receivables > 0)
        what << QStringLiteral("%1条应收款").arg(receivables);
    return QStringLiteral("该车库还有%1，不能删除！").arg(what.join(QStringLiteral("、")));
}

// Looked up by ID whatever its Sc. A missing garage gives all zeros. Spaces and registrations are
// matched by office and code, not by ID.
Dependants dependantsOf(qint64 id)
{
    Dependants d;
    const auto g = db::first(QStringLiteral("SELECT 管理处, 车库编号 FROM 车库名 WHERE ID = ?"), {id});
    if (!g)
        return d;
    const QVariantList key{g->text(QStringLiteral("管理处")), g->text(QStringLiteral("车库编号"))};
    d.spaces = int(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位说明表 WHERE 管理处 = ? AND 车库编号 = ?"), key)
                       .toLongLong());
    d.registrations = int(
        db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 = ?"), key)
            .toLongLong());
    // Receivables count WYZJ rows hanging on a registration of the garage (DJ_ID) or on an
    // ownership of one of its spaces (CW_ID). The key is bound twice for the four placeholders.
    d.receivables = int(db::scalar(
                            QStringLiteral(
                                "SELECT COUNT(*) FROM WYZJ WHERE "
                                "DJ_ID IN (SELECT 登记ID FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 = ?) "
                                "OR CW_ID IN (SELECT 车位产权.ID FROM 车位产权 INNER JOIN 车位说明表 "
                                "ON 车位产权.车位ID = 车位说明表.ID WHERE 车位说明表.管理处 = ? AND 车位说明表.车库编号 = ?)"),
                            key + key)
                            .toLongLong());
    return d;
}

Dependants remove(qint64 id)
{
    db::Transaction t;
    // The row's lock first: a space saved at another workstation holds it
    // until it commits, and is then seen by the check of the delete.
    const db::RowDeleted deleted = db::deleteRow(
        QStringLiteral("车库名"), QStringLiteral("ID"), id,
        QStringLiteral("NOT EXISTS (SELECT 1 FROM 车位说明表 s WHERE s.管理处 = 车库名.管理处 "
                       "AND s.车库编号 = 车库名.车库编号) "
                       "AND NOT EXISTS (SELECT 1 FROM 车位申请登记表 r WHERE r.管理处 = 车库名.管理处 "
                       "AND r.车库编号 = 车库名.车库编号)"));
    // A Gone result returns an empty Dependants and commits nothing.
    if (deleted == db::RowDeleted::Gone)
        return {};
    if (deleted == db::RowDeleted::Refused) {
        // Receivables hang on the spaces and registrations counted here.
        const Dependants d = dependantsOf(id);
        // The delete's guard refused, yet nothing is counted now: the blockers changed between the
        // two statements, so it is reported as changed elsewhere.
        if (!d.any())
            throw db::Error(loaded::kChangedElsewhere, QStringLiteral("DELETE FROM 车库名"));
        return d;
    }
    // Its tariff goes with it, under the garage's lock (a tariff added for it
    // holds that lock first).
    db::exec(QStringLiteral("DELETE FROM 车库临停计费标准 WHERE 车库ID = ?"), {id});
    t.commit();
    return {};
}

bool lockLiveGarage(const QString &office, const QString &code)
{
    // ORDER BY ID takes the lowest ID if several live rows share the office and code; the dialect
    // supplies the locking clause.
    return db::first(QStringLiteral("SELECT ID FROM 车库名 WHERE 管理处 = ? AND 车库编号 = ? AND Sc = 0 ORDER BY ID")
                         + db::dialect::forUpdate(),
                     {office, code})
        .has_value();
}

} // namespace garages
