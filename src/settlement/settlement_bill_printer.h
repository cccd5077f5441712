#pragma once
// The printed bill of a settlement: the settlement steps hand the bill to a
// printer and take back the issued bill as "batch,number,ID" (empty when no
// bill was printed). The tax-control printing dialog plugs in here.
#include "settlement/settlement_store.h"

#include <functional>

namespace settlement {

using SettlementBillPrinter = std::function<QString(const BillRecord &bill)>;

// Replaces the printer (an empty function restores the default, which says
// that printing is not available and prints nothing).
void SetSettlementBillPrinter(SettlementBillPrinter printer);
QString PrintSettlementBill(const BillRecord &bill);

inline const QString kPrintingUnavailable =
    QStringLiteral("本版本尚未提供税控发票打印，请勾选“无需打印票据”并选择票据簿和票据编号");

} // namespace settlement
