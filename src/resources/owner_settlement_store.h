#pragma once
// Settling the receivables of a space's previous owner: the rows of WYZJ
// whose CW_ID is the ownership period (车位产权.ID), classified against the
// settlement month and the current month, then applied in one transaction.
#include "resources/settlement_action.h"

#include <QDate>
#include <QList>

namespace settlement {

// The ownership's receivables ordered by item and month. A row whose charge
// item is missing from SETUPSFXM is listed too, under its item code.
QList<SettlementRow> LoadOwnershipReceivables(qint64 ownershipId);

// A classification as "结账" made it; "结账确定" applies exactly this.
struct OwnershipSettlement
{
    qint64 ownershipId = 0;
    QDate settlementDate;        // the date in "结账日期" when classified
    QString settlementMonth;     // S
    QString adjustmentMonth;     // A: the month of `today`
    QList<SettlementRow> rows;
    SettlementTotals totals;
};

// Reads the receivables afresh and classifies them.
OwnershipSettlement ClassifyOwnershipSettlement(qint64 ownershipId, const QDate &settlementDate,
                                                const QDate &today);

enum class ApplyOutcome {
    Applied,
    RowsToCollect,   // a row is "补收": nothing written
    Changed,         // the receivables or the ownership changed since "结账": nothing written
    Held,            // a month to settle or delete has money or a bill of the front desk over it: nothing written
};

// Applies the classification in one transaction: "调整" rows get the
// settlement and adjustment dates, "删除" rows go, "退款" rows get the
// settlement, adjustment and refund dates (not with `keepRefundRows`,
// "不做清账处理"), and the ownership gets its 结账日期. Only rows still as
// classified are changed; when any row was paid, settled, added or removed
// meanwhile nothing is written and the result is Changed. The ownership row
// is written (and so locked on a server) first, and the months left
// unsettled are compared with the classification inside the transaction,
// after the writes, so a month added meanwhile is never left behind.
// A month to be settled or deleted that the front desk has not done with
// (paid by a scan not yet confirmed, held by a scan or e-invoice whose
// outcome is not known, billed in advance, or under a bill kept as printed)
// stops it: nothing is written, the result is Held and `heldBy` says which
// months and why. The writes carry the same conditions, so one reaching a
// month at another workstation meanwhile is seen.
ApplyOutcome ApplyOwnershipSettlement(const OwnershipSettlement &settlement, bool keepRefundRows,
                                      QString *heldBy = nullptr);

} // namespace settlement
