#pragma once
// Registers the settlement and tax-control invoices windows with the menu.
void RegisterSettlementWindows();
