#pragma once
// The printed bill of a settlement: the settlement steps hand the bill to a
// printer and take back the issued bill as "batch,number,ID" (empty when no
// bill was printed), with the bill the printer kept as printed and not
// recorded for it and the kept bills the user chose to print over. The
// tax-control printing dialog plugs in here.
#include "settlement/settlement_store.h"

#include <functional>

namespace settlement {

struct SettlementPrint
{
    SettlementPrint() = default;
    SettlementPrint(const QString &issued) : ref(issued) {}   // NOLINT: a printer may return the reference alone
    QString ref;                  // "batch,number,ID"; empty: nothing to record
    // The 待核实事项 row ("已打印票据") kept for the printed bill until it is
    // recorded; 0 when the printer kept none (the steps keep it then).
    qint64 keptBill = 0;
    // Kept bills over the months the user chose to print another over while
    // printing (a reprint after a print that went wrong).
    QList<qint64> anotherOver;
};

using SettlementBillPrinter = std::function<SettlementPrint(const BillRecord &bill)>;

// Replaces the printer (an empty function restores the default, which says
// that printing is not available and prints nothing).
void SetSettlementBillPrinter(SettlementBillPrinter printer);
SettlementPrint PrintSettlementBill(const BillRecord &bill);

inline const QString kPrintingUnavailable =
    QStringLiteral("本版本尚未提供税控发票打印，请勾选“无需打印票据”并选择票据簿和票据编号");

} // namespace settlement
