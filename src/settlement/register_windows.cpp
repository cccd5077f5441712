#include "settlement/register_windows.h"

#include "common/amount_capitals.h"
#include "registration/settlement_handover.h"
#include "settlement/CW结帐.h"
#include "settlement/frm税控发票打印.h"
#include "settlement/settlement_bill_printer.h"
#include "shell/window_registry.h"

#include <QApplication>

namespace {

// The settlement's printed bill goes through the tax-control printing dialog;
// what it hands back ("batch,number,ID") is recorded by the settlement steps.
QString PrintWithTaxControl(const settlement::BillRecord &bill)
{
    TaxInvoiceFill fill;
    fill.payer = bill.payer;
    for (const settlement::RecordedLine &l : bill.lines) {
        fill.lines.append({l.item, l.itemCode, l.price.toString(), QString::number(l.quantity), l.amount.toString()});
        if (fill.remark.isEmpty())
            fill.remark = l.summary;
    }
    fill.total = bill.total.toString();
    fill.totalInWords = AmountToChineseCapitals(bill.total);
    frm税控发票打印 dialog(QApplication::activeWindow());
    dialog.Fill(fill);
    const auto issued = dialog.PrintInvoice();
    return issued ? issued->text() : QString();
}

} // namespace

void RegisterSettlementWindows()
{
    windows::registerWindow(QStringLiteral("停车费结帐处理"), [] { return windows::single<CW结帐>(); });
    settlement::SetSettlementBillPrinter(PrintWithTaxControl);

    // "注销" of a registration whose account is not settled: the settlement
    // window chooses it by its codes and is brought to the front.
    registration_changes::SetSettlementHandOver([](const registration_changes::SettlementHandOver &h) {
        CW结帐 *w = windows::single<CW结帐>();
        windows::showChild(w);
        w->SelectRegistration(h.officeCode, h.garageCode, h.spaceNumber, h.登记ID);
    });
}
