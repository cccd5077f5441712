#include "settlement/register_windows.h"

#include "common/amount_capitals.h"
#include "registration/settlement_handover.h"
#include "settlement/CW结帐.h"
#include "settlement/frm税控发票打印.h"
#include "settlement/settlement_bill_printer.h"
#include "settlement/settlement_run.h"
#include "settlement/tax_control_store.h"
#include "shell/window_registry.h"

#include <QApplication>

namespace {

// The settlement's printed bill goes through the tax-control printing dialog;
// what it hands back ("batch,number,ID") is recorded by the settlement steps.
settlement::SettlementPrint PrintWithTaxControl(const settlement::BillRecord &bill)
{
    const TaxInvoiceFill fill = SettlementInvoiceFill(bill);
    frm税控发票打印 dialog(QApplication::activeWindow());
    dialog.Fill(fill);
    const auto issued = dialog.PrintInvoice();
    settlement::SettlementPrint out;
    out.anotherOver = dialog.anotherOver();
    if (issued) {
        out.ref = issued->text();
        out.keptBill = dialog.keptBill();
    }
    return out;
}

} // namespace

TaxInvoiceFill SettlementInvoiceFill(const settlement::BillRecord &bill)
{
    TaxInvoiceFill fill;
    fill.payer = bill.payer;
    Money sum;
    QStringList summaries;
    for (int k = 0; k < bill.lines.size() && k < 3; ++k) {
        const settlement::RecordedLine &l = bill.lines.at(k);
        fill.lines.append({l.item, l.itemCode, settlement::plainNumber(l.price), QString::number(l.quantity),
                           settlement::plainNumber(l.amount)});
        if (!l.summary.isEmpty())
            summaries << l.summary;
        sum = sum + l.amount;
    }
    fill.remark = summaries.join(u' ');
    fill.total = sum.toString(2);
    fill.exactTotal = settlement::plainNumber(sum);
    fill.totalInWords = AmountToChineseCapitals(sum);
    fill.registrationId = bill.shown.registrationId;
    fill.months = bill.collectedIds;
    fill.amount = bill.total;
    fill.anotherOver = bill.anotherOver;
    fill.advanceOver = bill.advanceOver;
    fill.writtenOff = bill.shown.writtenOff;
    return fill;
}

void RegisterSettlementWindows()
{
    windows::registerWindow(QStringLiteral("停车费结帐处理"), [] { return windows::single<CW结帐>(); });
    settlement::SetSettlementBillPrinter(PrintWithTaxControl);
    // A refund left unrecorded is recorded where its months are met.
    collection::SetRefundRecorder(taxcontrol::RecordKeptRefund);

    // "注销" of a registration whose account is not settled: the settlement
    // window chooses it by its codes and is brought to the front.
    registration_changes::SetSettlementHandOver([](const registration_changes::SettlementHandOver &h) {
        CW结帐 *w = windows::single<CW结帐>();
        windows::showChild(w);
        w->SelectRegistration(h.officeCode, h.garageCode, h.spaceNumber, h.登记ID);
    });
}
