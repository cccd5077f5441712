/*
 * Keeps one shared printer that SetSettlementBillPrinter replaces and PrintSettlementBill calls;
 * with none set, the cashier is told printing is unavailable and an empty print is returned.
 */
#include "settlement/settlement_bill_printer.h"

#include "common/message_box.h"

namespace settlement {

namespace {
SettlementBillPrinter &printer()
{
    static SettlementBillPrinter p;
    return p;
}
} // namespace

void SetSettlementBillPrinter(SettlementBillPrinter p)
{
    printer() = std::move(p);
}

SettlementPrint PrintSettlementBill(const BillRecord &bill)
{
    if (printer())
        return printer()(bill);
    msg::info(kPrintingUnavailable, QStringLiteral("系统提示"));
    return {};
}

} // namespace settlement
