#include "resources/owner_settlement_store.h"

#include "common/db.h"
#include "platform/clock.h"

#include <QHash>

namespace settlement {

namespace {

struct Changed {};

QString placeholders(qsizetype n)
{
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Runs `sql` (ending in "ZJ_ID IN (") over `ids`; every row must be hit.
void changeAll(const QString &sql, QVariantList binds, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    for (qint64 id : ids)
        binds << id;
    if (db::exec(sql + placeholders(ids.size()) + QStringLiteral(")"), binds) != ids.size())
        throw Changed{};
}

} // namespace

QList<SettlementRow> LoadOwnershipReceivables(qint64 ownershipId)
{
    const db::Rows rows = db::select(QStringLiteral(
        "SELECT WYZJ.ZJ_ID, WYZJ.ZJ_LX, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_SKRQ, WYZJ.ZJ_Jzrq, SETUPSFXM.XM "
        "FROM WYZJ LEFT JOIN SETUPSFXM ON SETUPSFXM.DH = WYZJ.ZJ_LX "
        "WHERE WYZJ.CW_ID = ? "
        "ORDER BY COALESCE(WYZJ.ZJ_LX, ''), COALESCE(WYZJ.ZJ_CNY, ''), WYZJ.ZJ_ID"),
        {ownershipId});
    QList<SettlementRow> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows) {
        SettlementRow s;
        s.id = r.toInt(QStringLiteral("ZJ_ID"));
        s.itemCode = r.text(QStringLiteral("ZJ_LX"));
        s.itemName = r.isNull(QStringLiteral("XM")) ? s.itemCode : r.text(QStringLiteral("XM"));
        s.month = r.text(QStringLiteral("ZJ_CNY"));
        s.amount = r.money(QStringLiteral("ZJ_JE"));
        s.collectedOn = r.date(QStringLiteral("ZJ_SKRQ"));
        s.settled = !r.isNull(QStringLiteral("ZJ_Jzrq"));
        if (s.settled)
            s.action = kSettled;
        out << s;
    }
    return out;
}

OwnershipSettlement ClassifyOwnershipSettlement(qint64 ownershipId, const QDate &settlementDate,
                                                const QDate &today)
{
    OwnershipSettlement s;
    s.ownershipId = ownershipId;
    s.settlementDate = settlementDate;
    s.settlementMonth = monthKey(settlementDate);
    s.adjustmentMonth = monthKey(today);
    s.rows = LoadOwnershipReceivables(ownershipId);
    s.totals = ClassifySettlement(s.rows, s.settlementMonth, s.adjustmentMonth);
    return s;
}

ApplyOutcome ApplyOwnershipSettlement(const OwnershipSettlement &s, bool keepRefundRows)
{
    if (HasRowsToCollect(s.rows))
        return ApplyOutcome::RowsToCollect;

    QList<qint64> adjust, remove, refund;
    QHash<qint64, bool> classifiedPaid;   // the unsettled rows as classified: key → paid
    for (const SettlementRow &r : s.rows) {
        if (r.settled)
            continue;
        classifiedPaid.insert(r.id, r.paid());
        if (r.action == kAdjust)
            adjust << r.id;
        else if (r.action == kDelete)
            remove << r.id;
        else if (r.action == kRefund && !keepRefundRows)
            refund << r.id;
    }

    const QDate today = clock_::today();
    const QVariant settledOn = db::dateValue(s.settlementDate);
    const QVariant adjustedOn = db::dateValue(today);
    const QVariant stamp = db::dateTimeValue(clock_::now());
    try {
        db::Transaction t;
        // The ownership's date first: the statement that settles it also
        // locks it (on a server) until the end, so a writer of its months
        // that holds it has committed before the months are looked at, and
        // none starts before this ends.
        if (db::exec(QStringLiteral("UPDATE 车位产权 SET 结账日期 = ? WHERE ID = ? AND 结账日期 IS NULL"),
                     {settledOn, s.ownershipId})
            != 1)
            throw Changed{};
        // Each statement is guarded, for writers that commit meanwhile: every
        // listed row must still be unsettled and paid or unpaid as classified.
        changeAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, updatedate = ? "
                                 "WHERE CW_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND ZJ_ID IN ("),
                  {settledOn, adjustedOn, stamp, s.ownershipId}, adjust);
        changeAll(QStringLiteral("DELETE FROM WYZJ "
                                 "WHERE CW_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND ZJ_ID IN ("),
                  {s.ownershipId}, remove);
        changeAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, ZJ_Tkrq = ?, updatedate = ? "
                                 "WHERE CW_ID = ? AND ZJ_SKRQ IS NOT NULL AND ZJ_Jzrq IS NULL AND ZJ_ID IN ("),
                  {settledOn, adjustedOn, adjustedOn, stamp, s.ownershipId}, refund);
        // The months the writes leave unsettled, read inside the transaction
        // (and locked on a server): exactly those the classification keeps,
        // each still paid or unpaid as classified. A month another
        // workstation added, removed, collected or settled meanwhile stops
        // the settlement and undoes its writes.
        for (qint64 id : adjust + remove + refund)
            classifiedPaid.remove(id);
        const db::Rows left = db::select(
            QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ FROM WYZJ WHERE CW_ID = ? AND ZJ_Jzrq IS NULL")
                + db::dialect::forUpdate(),
            {s.ownershipId});
        if (left.size() != classifiedPaid.size())
            throw Changed{};
        for (const db::Row &r : left) {
            const auto it = classifiedPaid.constFind(r.toInt(QStringLiteral("ZJ_ID")));
            if (it == classifiedPaid.constEnd() || *it == r.isNull(QStringLiteral("ZJ_SKRQ")))
                throw Changed{};
        }
        t.commit();
    } catch (const Changed &) {
        return ApplyOutcome::Changed;
    }
    return ApplyOutcome::Applied;
}

} // namespace settlement
