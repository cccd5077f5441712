#pragma once
// The kind of a collection: one choice, read from the switches of the
// invoice panel, from which the recording takes its bill, its months, its
// amount and its payment method. Every way of the window (the scan, the
// e-invoice, the VAT export, the recordings) asks the kind first: a
// combination of switches that no kind defines is refused with its reason
// before anything is sent or written, and a switch the kind does not use
// is ignored and shown so (disabled, or cleared where leaving it ticked
// would hide what is recorded).
//
//   kind               bill                           months            amount           method
//   PaperBill          printed by the VAT invoicing   the ticked ones   their sum        收款方式
//                      program (the VAT dialog's
//                      export), a numbered type
//   NoPrinting         a number of a book of the      the ticked ones   their sum        收款方式
//                      stock, or a custom number
//   NoBillRecord       none                           the ticked ones   their sum        收款方式
//   AdvanceBill        printed, or of the stock,      the ticked ones,  their sum        none (no money yet)
//                      预开 = 1                        left unpaid
//   EInvoice           the e-invoice issued           the ticked ones   their sum        收款方式
//   ScanConfirmation   as chosen (printed, stock,     the months the    what the scan    the scan's
//                      custom, e-invoice or none),    scan stamped      charged (their
//                      never in advance                                 sum)
#include "common/money.h"

#include <QString>

namespace collection {

enum class CollectionKind { PaperBill, NoPrinting, NoBillRecord, AdvanceBill, EInvoice, ScanConfirmation };

// Where the bill of a collection comes from.
enum class BillSource {
    Printed,    // printed through the VAT dialog (its export to the VAT invoicing program)
    Stock,      // a free number of a book, recorded without printing
    Custom,     // a custom number of the department, made at the confirmation
    EInvoice,   // the invoice the e-invoice service issued
    None,       // no bill ("不记录票据信息")
};

// The switches of the invoice panel as they stand.
struct CollectionSwitches
{
    bool eInvoice = false;        // Option2(0) "电子发票" chosen
    bool advance = false;         // Check2 " 预开票据"
    bool noPrinting = false;      // Check6 "无需打印票据"
    int billTypeKind = -1;        // the BillTypeKind of Combo4's choice; -1 when none
    QString billTypeText;
    int billTypeLineLimit = 0;    // the invoice lines the chosen type takes
    QString paymentMethod;        // Combo3's text; empty when none is chosen
    bool scanService = false;     // the scan-to-pay service is set up
    // A scan payment taken for the payer's months and not yet confirmed,
    // and the payment method it was taken with.
    bool scanPaid = false;
    QString scanMethod;
    // Ticked months without an invoice line (refused by the line limit).
    int monthsWithoutLine = 0;
};

struct KindChoice
{
    CollectionKind kind = CollectionKind::PaperBill;
    BillSource bill = BillSource::Printed;
    // Money received now: the months are collected. False for a bill issued
    // in advance, whose months stay unpaid and carry it.
    bool collects = true;
    // The payment method recorded; empty when no money is received.
    QString method;
    // Not empty: the switches define no collection; this is why, and
    // nothing may be sent or written.
    QString refusal;
};

KindChoice ChooseKind(const CollectionSwitches &s);

// The enabled and checked state each switch takes from the kind chosen.
struct SwitchStates
{
    bool advanceEnabled = true;      // Check2
    bool clearAdvance = false;       // Check2 is unticked: the kind ignores it
    // The kind refuses Check2 (no bill to issue in advance): unticked when
    // the cashier chooses that kind, refused when found ticked at the
    // confirmation.
    bool advanceRefused = false;
    bool noPrintingEnabled = true;   // Check6
    bool clearNoPrinting = false;    // Check6 is unticked
    bool booksEnabled = false;       // Combo5, Combo8 and their labels
    bool methodEnabled = true;       // Combo3
    bool scanEnabled = false;        // Command16 "线上收款"
    bool confirmEnabled = true;      // Command12 "收款确定及发票处理"
};

SwitchStates StatesFor(const CollectionSwitches &s);

// A scan charges the customer only for a collection a kind defines: a
// payment method of a wallet with the service set up, no payment already
// waiting for its confirmation, no bill in advance (no money is taken for
// one), and every ticked month on an invoice line. Empty when it may go
// on, else why not.
QString ScanRefusal(const CollectionSwitches &s);

// "所选月份中有1个月份没有开票行（…只能输入3个收费项目）…"
QString MonthsWithoutLineRefusal(const CollectionSwitches &s);

QString KindName(CollectionKind k);

} // namespace collection
