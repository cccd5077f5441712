#include "resources/owner_settlement_store.h"

#include "common/db.h"
#include "common/ledger_guards.h"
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

// What the front desk has not done with over a month to be settled or
// deleted: the customer's money or bill would go with the month. The same
// condition, negated, is part of the writes.
QString frontDeskOver(const QString &alias)
{
    return QStringLiteral("(COALESCE(%1.发票号码, '') <> '' OR NOT %2 OR %3)")
        .arg(alias, ledger::monthFreeOfPayments(alias), ledger::heldByKeptBill(alias));
}

// The months of `ids` the front desk has not done with, each with why
// (empty: none).
QString heldMonths(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    QVariantList binds;
    for (qint64 id : ids)
        binds << id;
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT w.ZJ_CNY, w.发票号码, w.交易订单号, CASE WHEN ") +
                                           ledger::heldByUnknownOutcome(QStringLiteral("w")) +
                                           QStringLiteral(" THEN 1 ELSE 0 END AS 未知, CASE WHEN ") +
                                           ledger::heldByKeptBill(QStringLiteral("w")) +
                                           QStringLiteral(" THEN 1 ELSE 0 END AS 留存 FROM WYZJ w WHERE w.ZJ_ID IN (") +
                                           placeholders(ids.size()) + QStringLiteral(") AND ") +
                                           frontDeskOver(QStringLiteral("w")) + QStringLiteral(" ORDER BY w.ZJ_CNY, w.ZJ_ID"),
                                       binds)) {
        QString why;
        if (r.toInt(QStringLiteral("未知")) != 0)
            why = QStringLiteral("有一笔结果未知的扫码支付或电子发票开具");
        else if (!r.text(QStringLiteral("交易订单号")).isEmpty())
            why = QStringLiteral("已扫码收款（交易单号 %1）但还没有收费确认").arg(r.text(QStringLiteral("交易订单号")));
        else if (r.toInt(QStringLiteral("留存")) != 0)
            why = QStringLiteral("已打印票据但收款没有记录");
        else
            why = QStringLiteral("已预开票据（号码 %1）").arg(r.text(QStringLiteral("发票号码")));
        out << r.text(QStringLiteral("ZJ_CNY")) + why;
    }
    return out.join(QStringLiteral("；"));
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

ApplyOutcome ApplyOwnershipSettlement(const OwnershipSettlement &s, bool keepRefundRows, QString *heldBy)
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

    // Nothing is settled or deleted under money or a bill of the front desk.
    if (const QString held = heldMonths(adjust + remove); !held.isEmpty()) {
        if (heldBy)
            *heldBy = held;
        return ApplyOutcome::Held;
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
        // ... and none the front desk took meanwhile (a scan stamped, a
        // request stored, a bill issued or kept over it).
        const QString untouched = QStringLiteral(" AND NOT ") + frontDeskOver(QStringLiteral("WYZJ"));
        changeAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, updatedate = ? "
                                 "WHERE CW_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL") +
                      untouched + QStringLiteral(" AND ZJ_ID IN ("),
                  {settledOn, adjustedOn, stamp, s.ownershipId}, adjust);
        changeAll(QStringLiteral("DELETE FROM WYZJ "
                                 "WHERE CW_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL") +
                      untouched + QStringLiteral(" AND ZJ_ID IN ("),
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
