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

// Records the issued invoice and runs the ledger write-back, all in one
// transaction, after settling the bills out over the months that `settles`
// names (kept bills, bills issued in advance voided); returns the bill's ID.
// Throws db::Error (nothing stays), PrintedBillSettled, AdvanceBillChanged
// or ReceivableChanged.
qint64 RecordEInvoice(const EInvoiceRecord &record, const QList<Statement> &writeBack,
                      const BillsOutSettled &settles = {});

} // namespace collection
