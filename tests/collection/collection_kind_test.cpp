// The kind of a collection read from the invoice panel's switches, and the
// state each switch takes from it: a table of switches, no window.
#include "collection/collection_kind.h"

#include <gtest/gtest.h>

using namespace collection;

namespace {

// Method with no scan, and paper()'s default, so every row that names no method expects kCash back
// from ChooseKind.
const QString kCash = QStringLiteral("现金");
// Wallet method: while scanService is on and scanPaid is not set, rows expect the byScan refusal,
// whatever the kind except advance bills.
const QString kWeChat = QStringLiteral("微信支付");
// Text paper() gives for every bill type kind except 4 and 0, so kinds 1, 2 and -1 all carry it;
// its text and the line limit 8 reappear inside noLine.
const QString kNumbered = QStringLiteral("FP01 增值税普通发票");
// Refusal expected for kind 4 when the bill is printed or issued in advance; rows with noPrinting
// or eInvoice set expect no refusal for that kind.
const QString kUnprintable = QStringLiteral("ZD01 导出打印发票这个票据类型无法打印，请另选票据类型");

// One expected ChooseKind outcome; an empty refusal means the switches are accepted, and the other
// fields still say what kind, bill and method were chosen.
struct Row
{
    const char *name;
    CollectionSwitches s;
    CollectionKind kind;
    BillSource bill;
    // False only in the advance bill rows, which also expect an empty method even when the list
    // shows a wallet.
    bool collects;
    QString method;
    QString refusal;
};

// Baseline switches: a paper bill of the given kind, 8 lines a bill and the scan service on; rows
// change only what they test through with().
CollectionSwitches paper(int billTypeKind = 1, const QString &method = kCash)
{
    CollectionSwitches s;
    s.billTypeKind = billTypeKind;
    s.billTypeText = billTypeKind == 4 ? QStringLiteral("ZD01 导出打印发票")
                     : billTypeKind == 0 ? QStringLiteral("不记录票据信息")
                                         : kNumbered;
    s.billTypeLineLimit = 8;
    s.paymentMethod = method;
    s.scanService = true;
    return s;
}

// Takes s by value so each row edits its own copy of a paper() result; the lambdas take auto& so
// one helper serves any edit.
template <class F>
CollectionSwitches with(CollectionSwitches s, F f)
{
    f(s);
    return s;
}

} // namespace

TEST(CollectionKind, EachCombinationOfSwitchesIsOneKindOrRefused)
{
    using K = CollectionKind;
    using B = BillSource;
    // Sets both methods to the wallet; the e-invoice row then overwrites paymentMethod with kCash
    // and still expects kWeChat, so under a scan confirmation the method comes from scanMethod.
    const auto scanPaid = [](CollectionSwitches &s) {
        s.scanPaid = true;
        s.scanMethod = kWeChat;
        s.paymentMethod = kWeChat;
    };
    const QString noLine = QStringLiteral("所选月份中有1个月份没有开票行（FP01 增值税普通发票只能输入8个收费项目），"
                                          "请另选票据类型，或取消勾选这些月份");
    // Expected for the wallet before its scan, under paper, no printing and e-invoice alike.
    const QString byScan = QStringLiteral("收款方式为“微信支付”，请先按[线上收款]扫码收款");
    const Row rows[] = {
        {"paper bill", paper(), K::PaperBill, B::Printed, true, kCash, {}},
        {"paper bill of a type that cannot be printed", paper(4), K::PaperBill, B::Printed, true, kCash, kUnprintable},
        {"paper bill without a method", paper(1, {}), K::PaperBill, B::Printed, true, {}, "请选择收款方式!"},
        {"paper bill by wallet before the scan", paper(1, kWeChat), K::PaperBill, B::Printed, true, kWeChat, byScan},
        {"paper bill by wallet without the service", with(paper(1, kWeChat), [](auto &s) { s.scanService = false; }),
         K::PaperBill, B::Printed, true, kWeChat, {}},
        {"paper bill with a month without a line", with(paper(), [](auto &s) { s.monthsWithoutLine = 1; }), K::PaperBill,
         B::Printed, true, kCash, noLine},
        {"no bill type", paper(-1), K::PaperBill, B::Printed, true, {}, "请选择票据类型"},
        {"no printing, a book", with(paper(), [](auto &s) { s.noPrinting = true; }), K::NoPrinting, B::Stock, true, kCash, {}},
        {"no printing, a type without numbers", with(paper(4), [](auto &s) { s.noPrinting = true; }), K::NoPrinting,
         B::Stock, true, kCash, {}},
        {"no printing, the department's custom format", with(paper(2), [](auto &s) { s.noPrinting = true; }),
         K::NoPrinting, B::Custom, true, kCash, {}},
        {"no printing by wallet before the scan", with(paper(1, kWeChat), [](auto &s) { s.noPrinting = true; }),
         K::NoPrinting, B::Stock, true, kWeChat, byScan},
        {"no bill recorded", paper(0), K::NoBillRecord, B::None, true, kCash, {}},
        {"no bill recorded, 无需打印票据 ignored", with(paper(0), [](auto &s) { s.noPrinting = true; }), K::NoBillRecord,
         B::None, true, kCash, {}},
        {"no bill recorded, a month without a line is collected all the same",
         with(paper(0), [](auto &s) { s.monthsWithoutLine = 2; }), K::NoBillRecord, B::None, true, kCash, {}},
        {"no bill recorded in advance", with(paper(0), [](auto &s) { s.advance = true; }), K::NoBillRecord, B::None, true,
         kCash, "不记录票据信息时不能预开票据，请取消“预开票据”或另选票据类型"},
        {"advance bill printed", with(paper(1, {}), [](auto &s) { s.advance = true; }), K::AdvanceBill, B::Printed, false,
         {}, {}},
        {"advance bill of the stock, method ignored", with(paper(1, kWeChat), [](auto &s) { s.advance = s.noPrinting = true; }),
         K::AdvanceBill, B::Stock, false, {}, {}},
        {"advance bill of a type that cannot be printed", with(paper(4), [](auto &s) { s.advance = true; }),
         K::AdvanceBill, B::Printed, false, {}, kUnprintable},
        {"e-invoice, the bill type and both switches ignored",
         with(paper(4), [](auto &s) { s.eInvoice = s.advance = s.noPrinting = true; }), K::EInvoice, B::EInvoice, true,
         kCash, {}},
        {"e-invoice without a method", with(paper(1, {}), [](auto &s) { s.eInvoice = true; }), K::EInvoice, B::EInvoice,
         true, {}, "请选择收款方式!"},
        {"e-invoice by wallet before the scan", with(paper(1, kWeChat), [](auto &s) { s.eInvoice = true; }), K::EInvoice,
         B::EInvoice, true, kWeChat, byScan},
        {"scan confirmed on paper, 预开票据 ignored", with(paper(), [&](auto &s) { scanPaid(s); s.advance = true; }),
         K::ScanConfirmation, B::Printed, true, kWeChat, {}},
        {"scan confirmed with a bill of the stock", with(paper(), [&](auto &s) { scanPaid(s); s.noPrinting = true; }),
         K::ScanConfirmation, B::Stock, true, kWeChat, {}},
        {"scan confirmed without a bill", with(paper(0), [&](auto &s) { scanPaid(s); s.advance = true; }),
         K::ScanConfirmation, B::None, true, kWeChat, {}},
        {"scan confirmed by e-invoice, its method whatever the list shows",
         with(paper(), [&](auto &s) { scanPaid(s); s.eInvoice = true; s.paymentMethod = kCash; }), K::ScanConfirmation,
         B::EInvoice, true, kWeChat, {}},
        {"scan confirmed with a month without a line",
         with(paper(), [&](auto &s) { scanPaid(s); s.monthsWithoutLine = 1; }), K::ScanConfirmation, B::Printed, true,
         kWeChat, noLine},
    };
    // SCOPED_TRACE tags every failure with the row's name, since one loop checks all 26 rows.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const KindChoice k = ChooseKind(r.s);
        // The QString fields are also streamed as std::string so a failing comparison shows the
        // actual text.
        EXPECT_EQ(k.refusal, r.refusal) << k.refusal.toStdString();
        EXPECT_EQ(k.kind, r.kind);
        EXPECT_EQ(k.bill, r.bill);
        EXPECT_EQ(k.collects, r.collects);
        EXPECT_EQ(k.method, r.method) << k.method.toStdString();
    }
}

TEST(CollectionKind, EachSwitchTakesItsStateFromTheKind)
{
    // Each row lists the expected SwitchStates flags in the order of the declaration below, with
    // books, method, scan and confirm standing for booksEnabled, methodEnabled, scanEnabled and
    // confirmEnabled.
    const struct {
        const char *name;
        CollectionSwitches s;
        // The clear flags are expected true only where a kind overrides a switch that is set:
        // e-invoice clears both, a paid scan clears only advance and keeps the books enabled.
        bool advanceEnabled, clearAdvance, advanceRefused, noPrintingEnabled, clearNoPrinting, books, method, scan, confirm;
    } rows[] = {
        {"cash on paper", paper(), true, false, false, true, false, false, true, false, true},
        {"wallet on paper", paper(1, kWeChat), true, false, false, true, false, false, true, true, false},
        {"wallet, no printing: still by scan", with(paper(1, kWeChat), [](auto &s) { s.noPrinting = true; }), true, false,
         false, true, false, true, true, true, false},
        {"wallet, advance bill: no money, no scan", with(paper(1, kWeChat), [](auto &s) { s.advance = true; }), true, false,
         false, true, false, false, false, false, true},
        {"no bill recorded", with(paper(0), [](auto &s) { s.advance = s.noPrinting = true; }), false, false, true, false,
         false, false, true, false, true},
        {"e-invoice", with(paper(1, kWeChat), [](auto &s) { s.eInvoice = s.advance = s.noPrinting = true; }), false, true,
         false, false, true, false, true, true, false},
        {"scan paid", with(paper(1, kWeChat), [](auto &s) { s.scanPaid = s.advance = s.noPrinting = true; }), false, true,
         false, true, false, true, false, false, true},
        {"wallet without the service", with(paper(1, kWeChat), [](auto &s) { s.scanService = false; }), true, false, false,
         true, false, false, true, false, true},
    };
    // Each row goes through StatesFor alone, with no ChooseKind call, so the flags depend only on
    // the switches given.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const SwitchStates st = StatesFor(r.s);
        EXPECT_EQ(st.advanceEnabled, r.advanceEnabled);
        EXPECT_EQ(st.clearAdvance, r.clearAdvance);
        EXPECT_EQ(st.advanceRefused, r.advanceRefused);
        EXPECT_EQ(st.noPrintingEnabled, r.noPrintingEnabled);
        EXPECT_EQ(st.clearNoPrinting, r.clearNoPrinting);
        EXPECT_EQ(st.booksEnabled, r.books);
        EXPECT_EQ(st.methodEnabled, r.method);
        EXPECT_EQ(st.scanEnabled, r.scan);
        EXPECT_EQ(st.confirmEnabled, r.confirm);
    }
}

// An empty ScanRefusal means the scan may charge; a refusal here is the text the cashier would
// see.
TEST(CollectionKind, AScanChargesOnlyForACollectionAKindDefines)
{
    EXPECT_EQ(ScanRefusal(paper(1, kWeChat)), "");
    EXPECT_EQ(ScanRefusal(with(paper(0, kWeChat), [](auto &s) { s.advance = true; })), "");   // refused at the confirmation
    // An e-invoice by wallet may be scanned, as its row in the first test expects the byScan
    // refusal until the scan is paid.
    EXPECT_EQ(ScanRefusal(with(paper(1, kWeChat), [](auto &s) { s.eInvoice = true; })), "");
    // A method that is not a wallet refuses the scan with this text.
    EXPECT_EQ(ScanRefusal(paper(1, kCash)), "请选择微信或支付宝收款方式");
    // With the service off the same text is returned even for a wallet, matching the paper row
    // that expects no byScan refusal then.
    EXPECT_EQ(ScanRefusal(with(paper(1, kWeChat), [](auto &s) { s.scanService = false; })), "请选择微信或支付宝收款方式");
    // Refused because an advance bill takes no money, as the advance rows above expect collects
    // false.
    EXPECT_EQ(ScanRefusal(with(paper(1, kWeChat), [](auto &s) { s.advance = true; })),
              "预开票据时还没有收款，不能扫码收款。请先取消“预开票据”");
    // Same text ChooseKind gives under a paid scan, so a month without a line is refused before
    // any charge.
    EXPECT_EQ(ScanRefusal(with(paper(1, kWeChat), [](auto &s) { s.monthsWithoutLine = 3; })),
              "所选月份中有3个月份没有开票行（FP01 增值税普通发票只能输入8个收费项目），请另选票据类型，或取消勾选这些月份");
}
