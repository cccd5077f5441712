#pragma once
// The one form state of the fee-collection window. Every part of the window
// (payers, receivables, invoice lines, bill stock, and the collection steps
// built on them) reads and writes this struct; the grids show it.
#include "collection/collection_types.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace collection {

// The barrier interface of the chosen payer's garage; an empty port means
// the garage has none.
struct BarrierDbSettings
{
    QString 服务器, 数据库, 用户名, 口令, 说明, 接口;
    QString port() const { return 说明; }
};

struct FeeCollectionState
{
    // The department of the chosen office (gDeptCode until one is chosen).
    QString officeDeptCode;
    // The chosen office's code and item text ("code name").
    QString officeCode;
    QString officeText;
    // Garages and open registrations of the chosen office; registrations are
    // numbered from 1, entry 0 stays empty.
    QList<GarageNode> garages;
    QList<RegistrationEntry> registrations{RegistrationEntry{}};

    // The payer shown (its number in `registrations` when it was chosen, 0
    // when none) and the texts the receivable rows carry. The registration,
    // its office and garage are kept as they were when chosen: choosing
    // another office replaces `registrations` and the tree, never the payer
    // whose receivables are on screen.
    int payer = 0;
    RegistrationEntry payerRecord;
    QString payerOfficeCode, payerOfficeText, payerDeptCode;
    QString payerGarageText;
    qint64 payerGarageId = 0;
    QString payerGarageItem;   // the garage's default charge item
    // The registration whose payer texts (税号, 账号, 备注, phone, mail) the
    // invoice panel holds.
    qint64 payerTextsOf = 0;

    // The payer's receivables in grid order (grid row = index + 1).
    QList<ReceivableRow> receivables;
    QString paidUpTo;   // latest month with a collected row, "YYYYMM"

    // Invoice lines (grid row = index + 1) and the tax settings they use.
    QList<InvoiceLine> lines;
    QList<TaxItemEntry> taxItems;
    QString taxItemsOffice;   // the office whose tax settings taxItems holds
    Money currentTaxRate;
    TaxLookup lastTaxLookup;

    // Bill types with their kinds and line limits; the chosen one's limit.
    QList<BillTypeItem> billTypes;
    int maxInvoiceLines = 1;
    QList<BillBook> billBooks;
    QString billBooksDept;   // the department whose books billBooks lists
    QString billTypesDept;   // the department whose bill types Combo4 lists
    QString staffDept;       // the department whose staff Combo6 and Combo7 list
    QList<BillNumber> billNumbers;

    // The bill being recorded: 0 入库单编号, 1 票据编号, 2 票据.ID.
    QStringList issuedBill{QString(), QString(), QString()};
    // The bills out over the ticked months that the cashier chose to issue
    // another bill (or none) over: kept bills with their answers, bills
    // issued in advance to be voided. Settled with the new bill's recording,
    // in its transaction; the write-back refuses the months otherwise.
    BillsOutSettled settles;
    // The VAT export's mark of the bill being recorded (0 when none): taken
    // back with the recording, told the reason when the recording fails.
    qint64 exportMark = 0;
    // ... which names the bill handed back by key already.
    bool exportMarkNamesBill = false;
    // A VAT export kept earlier for exactly the ticked months, which the
    // cashier chose to resume (its mark and document; 0 when none), and
    // whether the way asking about bills out is the VAT print (the only
    // way that can resume it).
    qint64 resumeExportMark = 0;
    QString resumeExportDocument;
    bool vatPrinting = false;
    // The VAT export whose invoice is printed or recorded now (the one
    // resumed, or the kept export the collection is recorded under), as it
    // was sent: its bill and write-back are built from this, not from the
    // panel. Unset otherwise.
    std::optional<ExportSent> sentExport;
    QList<LineAllocation> lineAllocations;

    QString scanPayUrl;
    QString eInvoiceUrl;
    BarrierDbSettings barrier;
    bool relayReady = false;

    // The prepaid period chosen in "预缴期选择" (months, 0 when none).
    int prepaidMonths = 0;
    // Receivables that period still lacks ("需生成N份账单"): while there are
    // any, "预收停车费账单生成" is open and "开始收款" waits for them.
    int prepaidMissing = 0;
    // A request to an outside party is under way (its trigger is disabled).
    bool onlineRequestInFlight = false;
    // Receivables stamped with a scan-to-pay payment whose collection has
    // not been confirmed yet, and that payment: its months, amount and
    // method are what the confirmation records.
    QList<qint64> scanPaidReceivables;
    QString scanPaid交易单号, scanPaid商户订单号, scanPaidMethod;
    Money scanPaidAmount;
    // What of that amount is kept as an overcharge to pay back (its months
    // were collected elsewhere before it came), as loaded with the payment:
    // the months are confirmed for the rest.
    Money scanPaidOvercharge;
    // The collection date the scan was sent with (the day the money was
    // taken, as the cashier dated it): its confirmation records that date.
    // Invalid when not known (a payment taken by an earlier version, or
    // taken up from another window without a stored attempt).
    QDate scanPaidDate;
    // The bills over the months the cashier was asked about when the scan
    // box opened (and answered 是): only another is asked about at Enter.
    QStringList scanBillsAsked;

    // Requests to outside parties whose outcome is not known, met in this
    // window (their 待核实事项 IDs and what leaving says of them). The
    // holds themselves live in the database until the cashier settles them.
    QList<QPair<qint64, QString>> unknownHolds;

    // Payment methods as listed in Combo3 (text, ID).
    QList<QPair<QString, qint64>> paymentMethods;

    const RegistrationEntry *payerEntry() const { return payer > 0 ? &payerRecord : nullptr; }
    // A selected row's total.
    Money selectedTotal() const
    {
        Money t;
        for (const ReceivableRow &r : receivables)
            if (r.tick == Tick::Selected)
                t += r.金额;
        return t;
    }
    // The selected rows' receivables, in the order listed.
    QList<qint64> selectedIds() const
    {
        QList<qint64> ids;
        for (const ReceivableRow &r : receivables)
            if (r.tick == Tick::Selected)
                ids << r.ZJ_ID;
        return ids;
    }
};

} // namespace collection
