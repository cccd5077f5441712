#pragma once
// Registers the settlement and tax-control invoices windows with the menu.
void RegisterSettlementWindows();

#include "settlement/frm税控发票打印.h"
#include "settlement/settlement_store.h"

// The tax-control invoice of a settlement's bill: lines 1 to 3 with their
// prices and amounts as plain numbers (no trailing zeros, four decimals kept),
// the remark made of their summaries joined by one blank, and the total the
// sum of those lines.
TaxInvoiceFill SettlementInvoiceFill(const settlement::BillRecord &bill);
