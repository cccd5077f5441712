#pragma once
// The e-invoice service: the request built from the invoice lines and the
// buyer block of the invoice panel, the reading of its reply, and the
// recording of the issued invoice (batch, bill, lines and ledger in one
// transaction).
#include "collection/collection_holds.h"
#include "collection/collection_types.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace collection {

struct EInvoiceRequest
{
    QString 付款人;          // buyer name (line breaks are dropped)
    QString 开票人, 收款人;
    QString 合计, 合计收入, 合计税额;   // the totals as shown
    QString 备注, 移动电话, 邮箱地址;
    QList<InvoiceLine> lines;
};

// Text made safe inside an XML element: & < > " ' as entities.
QString XmlEscaped(const QString &text);
// A tax rate fraction with its decimals kept, at least two ("0.06", "0.055").
QString RateText(const Money &fraction);
// The XML sent as the form field "nextContent".
QString EInvoiceXml(const EInvoiceRequest &request);

struct EInvoiceResult
{
    QString FP_DM, FP_HM, PDF_URL, SP_URL;
};

// The reply of the service: a success carries "成功" and, Base64-encoded
// between <content> and </content>, the invoice code and number (both
// required) and the two addresses. Anything else is nullopt.
std::optional<EInvoiceResult> ParseEInvoiceReply(const QString &reply);

// The request as it was sent (EInvoiceXml), read back: the buyer, the clerks,
// the totals as sent and the lines (item, months, unit, quantity, prices,
// rate and tax; what the invoice itself carries). nullopt when it is not
// such a request.
std::optional<EInvoiceRequest> ParseEInvoiceRequest(const QString &xml);

// What the bill row records besides the invoice and its lines.
struct EInvoiceRecord
{
    EInvoiceResult invoice;
    QString billTypeCode;       // the e-invoice bill type (empty when none is set up)
    QString 开票部门编号;
    QString 付款人, 开票人, 收款人, 收款方式, 管理处, 地址, 税号, 账号;
    Money 金额, 税额;
    qint64 DJ_ID = 0;
    QString ZH_ID, 合同编号;
    QDateTime now;
    QDateTime 开票日期;         // when the invoice was issued; `now` when not set
    QDate 收款日期;
    QList<InvoiceLine> lines;
};

// The invoice code names a batch of paper bills (drawn by a department, or
// of a bill type other than the e-invoice's): an e-invoice is never filed in
// it.
class EInvoiceCodeIsPaperBook : public std::runtime_error
{
public:
    EInvoiceCodeIsPaperBook(QString code, QString billType);
    QString message() const;
    QString code, billType;
};

// The invoice's code and number are those of an invoice another open matter
// keeps (an e-invoice issued for another request and kept to be
// red-reversed, `hold`): it is never the bill of this recording.
class EInvoiceNumberKept : public std::runtime_error
{
public:
    explicit EInvoiceNumberKept(qint64 hold);
    qint64 hold;
    // "发票代码 …，号码 … 已记为另一次开具的电子发票（…），…" naming the
    // kept invoice as it stands now (its payer, amount, months, who kept it
    // and when).
    QString message(const QString &named) const;
};

// The invoice's code and number are recorded already as a bill (`bill`):
// another desk recorded an e-invoice found issued under them, or the same
// answer came twice. Never written a second time, whatever payer or months
// it is recorded for.
class EInvoiceNumberRecorded : public std::runtime_error
{
public:
    explicit EInvoiceNumberRecorded(qint64 bill);
    qint64 bill;
    // The months (ZJ_ID) that carry that bill now, and its registration.
    QList<qint64> months() const;
    qint64 registration() const;
    // "发票代码 …，号码 … 已登记为另一张票据（…，月份 …，…于…登记）" naming
    // the record as it stands now: its payer, registration, amount, the
    // months it carries and who recorded it when.
    QString message(const QString &named) const;
};

// Records the issued invoice and runs the ledger write-back, all in one
// transaction, after settling the bills out over the months that `settles`
// names (kept bills, bills issued in advance voided); returns the bill's ID.
// The invoice's row is written only while no open kept bill names its code
// and number (in the statement that writes it). Throws db::Error (nothing
// stays), PrintedBillSettled, AdvanceBillChanged, EInvoiceCodeIsPaperBook,
// EInvoiceNumberKept, EInvoiceNumberRecorded (read under the invoice's turn)
// or ReceivableChanged.
qint64 RecordEInvoice(const EInvoiceRecord &record, const QList<Statement> &writeBack,
                      const BillsOutSettled &settles = {});

// The lines the months `rows` make, as the cashier's window builds them
// from the ticked months: one per item and monthly amount, at the office's
// tax rate (the rows are marked as on a line).
QList<InvoiceLine> LinesOfMonths(QList<ReceivableRow> &rows, const QString &office);

// Each ticked month on the line that carries it (the line a recording
// allocates it to), as it stands in `rows`: what an e-invoice request keeps
// of the months it is sent for.
QList<SentMonth> MonthsOnLines(const QList<ReceivableRow> &rows, const QList<InvoiceLine> &lines);

// Why a typed invoice code and number are not of the form the e-invoice
// service issues, empty when they are: a 发票代码 of 10 or 12 digits with a
// 发票号码 of 8 digits, or (a fully digital invoice, which has no code) no
// 发票代码 with a 发票号码 of 20 digits.
// `codeAtFault` tells whether the code (rather than the number) is to be
// corrected.
QString EInvoiceNumbersRefusal(const QString &code, const QString &number, bool *codeAtFault = nullptr);
// "发票代码 …，号码 …", or "发票号码 …" for an invoice without a code.
QString EInvoiceName(const QString &code, const QString &number);
// The batch (入库单编号) an e-invoice is filed in: its code, or the number
// of a fully digital invoice, which has none.
QString EInvoiceBatch(const QString &code, const QString &number);

// An e-invoice request whose outcome was not known, found issued by the
// cashier on the e-invoice platform: the invoice's code and number as the
// platform shows them.
struct FoundEInvoice
{
    qint64 hold = 0;            // the stored request (待核实事项.ID)
    QString 发票代码, 发票号码;
    // How the money came, only for a request stored without its method (a
    // 收款方式列表 text, never a wallet's): the request's own method wins.
    QString 收款方式;
    QString billTypeCode;       // the e-invoice bill type (empty when none is set up)
    QString user;               // who found it (核实人, and the ledger's payee)
    QDateTime when;             // 核实时间
    // Bills out over the months that are not among the answers stored with
    // the request (one stored before the answers were kept), as the cashier
    // answered for them now: settled with the recording as stored answers
    // are.
    QList<BillOutAnswer> answeredNow;
};
struct FoundEInvoiceRecorded
{
    QString refusal;              // empty: recorded
    // Refused because the invoice issued can never be the bill of the
    // months as they stand (one removed, re-priced, collected or moved
    // since, or the lines sent cannot be told): red-reversed on the
    // e-invoice platform, the request is closed so (SettleFoundEInvoiceRedReversed).
    bool notAsSent = false;
    // Refused because its collection date lies in a closed period now.
    bool periodClosed = false;
    // Refused because its code and number are recorded as another bill
    // (EInvoiceNumberRecorded): one of the two records is wrong.
    bool numberRecorded = false;
    QList<qint64> receivables;    // the months collected under it (ZJ_ID)
    qint64 DJ_ID = 0;
    qint64 billId = 0;
    QDate 收款日期;               // the date its months are collected on
};

// The collection date an e-invoice request is recorded on once found
// issued: the date it was sent with (the day the money was taken), or for a
// request stored before that was kept, the day it was sent. Invalid when
// there is no such request.
QDate FoundEInvoiceDate(qint64 hold);
// Why a found request cannot be recorded now because that date lies in a
// closed period of its office (what to do included), empty when it can.
QString FoundEInvoicePeriodRefusal(qint64 hold);
// Records it as an e-invoice answered at once would have been, in one
// transaction: the request is settled (who, when, the invoice), the bill row
// and its lines written as RecordEInvoice writes them from the request as
// sent (its buyer, clerks and the lines stored with it, whatever the tax
// settings, item names or end dates say now), and the request's months
// collected under it on the collection date it was sent with
// (FoundEInvoiceDate), as what the request was sent for: by the method it
// was sent with, as paid by the scan payment it bills (its order number),
// and with the bills out over them settled as the cashier answered for them
// when it went (SettlesOfAnswers) or now (`answeredNow`). A request stored
// before its lines were kept has them rebuilt from the request text as sent,
// each matched to its months by price, count and month list.
// Refused, with nothing written: a code or number not of the service's form;
// the request settled meanwhile or not an e-invoice; the method missing, or a
// wallet's without its scan; the invoice recorded already; the collection
// date in a closed period (periodClosed); a month removed, re-priced,
// collected or moved since the request went, or lines that cannot be told
// (notAsSent, with what happened); a month held, stamped by another scan (or
// its scan released), or carrying a bill out that nobody answered for; a
// code and number another open matter keeps (EInvoiceNumberKept, named).
// A commit whose answer never came is read back: recorded, it is told as
// recorded; otherwise refused, saying whether it is known not to be.
FoundEInvoiceRecorded RecordFoundEInvoice(const FoundEInvoice &found);

// Closes a request found issued whose invoice was red-reversed (冲红) on the
// e-invoice platform, in one transaction: the request is settled with the
// invoice named, and the invoice is kept as an e-invoice issued and not
// recorded, settled as red-reversed; no month is collected, and they are
// free for another collection. Refused, with nothing written, for a code or
// number not of the service's form or a request settled meanwhile.
FoundEInvoiceRecorded SettleFoundEInvoiceRedReversed(const FoundEInvoice &found);

} // namespace collection
