#pragma once
// The e-invoice service: the request built from the invoice lines and the
// buyer block of the invoice panel, the reading of its reply, and the
// recording of the issued invoice (batch, bill, lines and ledger in one
// transaction).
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

// Records the issued invoice and runs the ledger write-back, all in one
// transaction, after settling the bills out over the months that `settles`
// names (kept bills, bills issued in advance voided); returns the bill's ID.
// Throws db::Error (nothing stays), PrintedBillSettled, AdvanceBillChanged,
// EInvoiceCodeIsPaperBook or ReceivableChanged.
qint64 RecordEInvoice(const EInvoiceRecord &record, const QList<Statement> &writeBack,
                      const BillsOutSettled &settles = {});

// The lines the months `rows` make, as the cashier's window builds them
// from the ticked months: one per item and monthly amount, at the office's
// tax rate (the rows are marked as on a line).
QList<InvoiceLine> LinesOfMonths(QList<ReceivableRow> &rows, const QString &office);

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
    QDate 收款日期;
};
struct FoundEInvoiceRecorded
{
    QString refusal;              // empty: recorded
    QList<qint64> receivables;    // the months collected under it (ZJ_ID)
    qint64 DJ_ID = 0;
    qint64 billId = 0;
};
// Records it as an e-invoice answered at once would have been, in one
// transaction: the request is settled (who, when, the invoice), the bill row
// and its lines written as RecordEInvoice writes them from the request as
// sent (its buyer, clerks and lines), and the request's months collected
// under it, as what the request was sent for: by the method it was sent
// with, as paid by the scan payment it bills (its order number), and with
// the bills out over them settled as the cashier answered for them when it
// went (SettlesOfAnswers). The lines carry the items' codes and accounts
// rebuilt from the months as they stand, and must be the lines sent.
// Refused, with nothing written, when the request was settled meanwhile or is
// not an e-invoice, when it kept no request, when a number or the method is
// missing, when a wallet's method has no scan, when the invoice is recorded
// already, when the months no longer make the lines that were sent
// (collected, changed, a discount), or when one of them is held, stamped by
// another scan (or its scan was released), or carries a bill out that nobody
// answered for.
FoundEInvoiceRecorded RecordFoundEInvoice(const FoundEInvoice &found);

} // namespace collection
