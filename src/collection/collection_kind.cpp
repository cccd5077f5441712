#include "collection/collection_kind.h"

#include "collection/scan_pay_client.h"

namespace collection {

namespace {

bool walletMethod(const CollectionSwitches &s)
{
    return WalletOf(s.paymentMethod) != Wallet::None;
}

// Money of a wallet is taken by the scan when the service is set up.
bool moneyComesByScan(const CollectionSwitches &s)
{
    return s.scanService && walletMethod(s);
}

// The bill of the paper kinds: printed through the VAT dialog (numbered
// types only), or recorded without printing from the stock or as a custom
// number.
BillSource paperBill(const CollectionSwitches &s, QString &refusal)
{
    if (s.noPrinting)
        return s.billTypeKind == 2 ? BillSource::Custom : BillSource::Stock;
    if (s.billTypeKind != 1)
        refusal = s.billTypeText + QStringLiteral("这个票据类型无法打印，请另选票据类型");
    return BillSource::Printed;
}

// The payment method a collection that takes money now records.
QString methodRefusal(const CollectionSwitches &s)
{
    if (s.paymentMethod.trimmed().isEmpty())
        return QStringLiteral("请选择收款方式!");
    if (moneyComesByScan(s))
        return QStringLiteral("收款方式为“%1”，请先按[线上收款]扫码收款").arg(s.paymentMethod);
    return {};
}

} // namespace

QString MonthsWithoutLineRefusal(const CollectionSwitches &s)
{
    return QStringLiteral("所选月份中有%1个月份没有开票行（%2只能输入%3个收费项目），请另选票据类型，或取消勾选这些月份")
        .arg(s.monthsWithoutLine)
        .arg(s.billTypeText.isEmpty() ? QStringLiteral("所选票据") : s.billTypeText)
        .arg(s.billTypeLineLimit);
}

KindChoice ChooseKind(const CollectionSwitches &s)
{
    KindChoice k;
    if (s.scanPaid) {
        // The money is taken: the months, the amount and the method are the
        // scan's; only the bill is chosen, and never one in advance.
        k.kind = CollectionKind::ScanConfirmation;
        k.method = s.scanMethod;
        if (s.eInvoice)
            k.bill = BillSource::EInvoice;
        else if (s.billTypeKind < 0)
            k.refusal = QStringLiteral("请选择票据类型");
        else if (s.billTypeKind == 0)
            k.bill = BillSource::None;
        else
            k.bill = paperBill(s, k.refusal);
    } else if (s.eInvoice) {
        k.kind = CollectionKind::EInvoice;
        k.bill = BillSource::EInvoice;
        k.method = s.paymentMethod;
        k.refusal = methodRefusal(s);
    } else if (s.billTypeKind < 0) {
        k.refusal = QStringLiteral("请选择票据类型");
    } else if (s.billTypeKind == 0) {
        k.kind = CollectionKind::NoBillRecord;
        k.bill = BillSource::None;
        k.method = s.paymentMethod;
        k.refusal = s.advance ? QStringLiteral("不记录票据信息时不能预开票据，请取消“预开票据”或另选票据类型")
                              : methodRefusal(s);
    } else if (s.advance) {
        // Issued before the money comes: no method, no receipt.
        k.kind = CollectionKind::AdvanceBill;
        k.collects = false;
        k.bill = paperBill(s, k.refusal);
    } else {
        k.kind = s.noPrinting ? CollectionKind::NoPrinting : CollectionKind::PaperBill;
        k.method = s.paymentMethod;
        k.bill = paperBill(s, k.refusal);
        if (k.refusal.isEmpty())
            k.refusal = methodRefusal(s);
    }
    // A bill covers every month collected under it: a ticked month that no
    // line counts would be collected without being billed.
    if (k.refusal.isEmpty() && k.bill != BillSource::None && s.monthsWithoutLine > 0)
        k.refusal = MonthsWithoutLineRefusal(s);
    return k;
}

SwitchStates StatesFor(const CollectionSwitches &s)
{
    SwitchStates st;
    // " 预开票据": paper only, with a bill, and never over money taken.
    st.advanceEnabled = !s.eInvoice && !s.scanPaid && s.billTypeKind != 0;
    st.clearAdvance = s.eInvoice || s.scanPaid;
    st.advanceRefused = !s.eInvoice && !s.scanPaid && s.billTypeKind == 0;
    const bool advance = s.advance && st.advanceEnabled;
    // "无需打印票据": paper bills only. Without a bill it has nothing to
    // choose: kept as it is, off.
    st.noPrintingEnabled = !s.eInvoice && s.billTypeKind != 0;
    st.clearNoPrinting = s.eInvoice;
    st.booksEnabled = s.noPrinting && st.noPrintingEnabled;
    // The method is the scan's once it paid; a bill in advance takes none.
    st.methodEnabled = !s.scanPaid && !advance;
    // A wallet's money is taken by the scan first, whatever bill follows;
    // a bill in advance takes no money.
    const bool byScan = moneyComesByScan(s) && !advance;
    st.scanEnabled = byScan && !s.scanPaid;
    st.confirmEnabled = !byScan || s.scanPaid;
    return st;
}

QString ScanRefusal(const CollectionSwitches &s)
{
    if (!moneyComesByScan(s))
        return QStringLiteral("请选择微信或支付宝收款方式");
    if (s.advance && !s.eInvoice && s.billTypeKind != 0)
        return QStringLiteral("预开票据时还没有收款，不能扫码收款。请先取消“预开票据”");
    if (s.monthsWithoutLine > 0)
        return MonthsWithoutLineRefusal(s);
    return {};
}

QString KindName(CollectionKind k)
{
    switch (k) {
    case CollectionKind::PaperBill: return QStringLiteral("纸质票据（打印）");
    case CollectionKind::NoPrinting: return QStringLiteral("无需打印票据");
    case CollectionKind::NoBillRecord: return QStringLiteral("不记录票据信息");
    case CollectionKind::AdvanceBill: return QStringLiteral("预开票据");
    case CollectionKind::EInvoice: return QStringLiteral("电子发票");
    case CollectionKind::ScanConfirmation: return QStringLiteral("扫码收款确认");
    }
    return {};
}

} // namespace collection
