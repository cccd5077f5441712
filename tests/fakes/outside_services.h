#pragma once
// The fee window's outside parties as they really behave, for a test whose
// oracle is what happened outside: the scan-to-pay and the e-invoice web
// services (HTTP on loopback) and the VAT invoicing program (import file
// in, result file out, in this process). Each is told, before a request,
// what it does with it (act or not; answer at once, only after the caller's
// wait is over, or never), may let something else happen while the request
// is on its way (another workstation acting), and keeps a record of what
// it really did: each payment taken with its numbers and amount, each
// invoice issued with its code, number and amount, each paper number
// printed, each answer sent on time, late or never, and what the cashier
// did outside the program afterwards (a payment refunded, an invoice
// red-reversed). Each request also carries what the cashier sent it for
// (the payer, the months, the day; stamped by the test as it arrives) and,
// for an invoice, its lines as the request spelled them.
#include "fakes/fake_http_server.h"

#include <QDate>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace outside {

// When an answer reaches the caller.
enum class Delivery {
    OnTime,   // within the caller's wait
    Late,     // written after the caller stopped waiting (nobody reads it)
    Never,    // never written
};
const char *deliveryName(Delivery d);

// What a service does with the next request.
struct Plan
{
    bool acts = true;          // takes the money / issues the invoice / prints
    bool refuses = false;      // answers that it did not act (a known refusal)
    Delivery delivery = Delivery::OnTime;
    // The service acts before `whileOnItsWay` runs (else after it): what a
    // desk that looks at the platform meanwhile sees.
    bool actsBeforeOthers = true;
};

// What the cashier sent a request for, as the cashier knows it: stamped on
// the request when it arrives, looked up by what the request carries (a
// scan's payment code, an e-invoice's remark, a VAT document's number), so
// a request that arrives late still names the desk that sent it (the
// services themselves see none of it).
struct Meant
{
    QString desk;                  // the desk that sent it
    int step = 0;                  // the test's step
    qint64 registration = 0;       // the payer
    QList<qint64> months;          // the months ticked (ZJ_ID)
    QDate day;                     // the day the money was taken
    QDate issuedOn;                // the day the request was made (an invoice is dated so)
    QString method;                // the way of payment chosen
    QString scanOrder;             // the scan payment it confirms, when one
};

// An invoice line as a request spelled it (texts as sent).
struct SentLine
{
    QString item, summary, unit, quantity, price, amount, rate, tax;
};

// ---- scan-to-pay -----------------------------------------------------------

struct ScanAttempt
{
    int serial = 0;
    QString code;                  // the customer's payment code (txm)
    QString amount;                // as sent (money)
    QString wallet;                // "微信" or "支付宝" (type 1 or 2)
    QString office;                // glc
    Plan plan;
    bool paid = false;             // the money was taken
    QString 交易单号, 商户订单号;   // of the payment taken
    // What the cashier paid back outside the program (cents), and why.
    qint64 refundedCents = 0;
    Meant meant;
};

class FakeScanService
{
public:
    FakeScanService();
    bool start() { return m_http.start(); }
    QString url() const { return m_http.url(QStringLiteral("/pay")); }

    // Decides what a request gets (given what it carries, before the
    // service acts); a request with no plan is answered at once with the
    // money taken.
    std::function<Plan(const ScanAttempt &)> planFor;
    // Runs while a request is on its way (after or before the service
    // acted, as planned); `attempt` is what was sent.
    std::function<void(const ScanAttempt &attempt)> whileOnItsWay;
    // What the request was sent for, by what it carries.
    std::function<Meant(const ScanAttempt &)> meantFor;

    const QList<ScanAttempt> &attempts() const { return m_attempts; }
    // The attempt of a payment code (the last one sent with it), if any.
    const ScanAttempt *attemptOfCode(const QString &code) const;
    const ScanAttempt *paymentOf(const QString &交易单号) const;
    // The cashier pays money back outside the program.
    void refund(const QString &交易单号, qint64 cents);

private:
    FakeHttpResponse handle(const FakeHttpRequest &r);
    FakeHttpServer m_http;
    QList<ScanAttempt> m_attempts;
};

// ---- e-invoice -------------------------------------------------------------

struct EInvoiceRequestRecord
{
    int serial = 0;
    QString xml;                   // the request as sent (nextContent)
    QString remark;                // its <BZ> (备注), which the model makes unique
    QString payer;
    QString total;                 // its <JSHJ>, the total with tax, as sent
    QString taxTotal;              // its <HJSE>
    QList<SentLine> lines;         // its <COMMON_FPKJ_XMXX> lines
    Meant meant;
    Plan plan;
    bool issued = false;
    QString code, number;          // FP_DM, FP_HM of the invoice issued
    bool redReversed = false;      // red-reversed on the platform afterwards
};

class FakeEInvoiceService
{
public:
    FakeEInvoiceService();
    bool start() { return m_http.start(); }
    QString url() const { return m_http.url(QStringLiteral("/fp")); }

    // Both given the request as it arrived (its remark, payer and lines).
    std::function<Plan(const EInvoiceRequestRecord &)> planFor;
    std::function<void(const EInvoiceRequestRecord &request)> whileOnItsWay;
    std::function<Meant(const EInvoiceRequestRecord &)> meantFor;

    const QList<EInvoiceRequestRecord> &requests() const { return m_requests; }
    // The request sent with this XML (the last one), if any.
    const EInvoiceRequestRecord *requestOf(const QString &xml) const;
    const EInvoiceRequestRecord *invoiceOf(const QString &code, const QString &number) const;
    // The cashier red-reverses an invoice on the platform.
    void redReverse(const QString &code, const QString &number);
    // The invoice code this service issues under (digits of its form).
    static QString invoiceCode() { return QStringLiteral("044031900111"); }

private:
    FakeHttpResponse handle(const FakeHttpRequest &r);
    FakeHttpServer m_http;
    QList<EInvoiceRequestRecord> m_requests;
};

// ---- the VAT invoicing program ---------------------------------------------

struct VatDocument
{
    QString document;              // the import file's <Djh>
    bool manual = false;           // imported by hand from the manual directory
    Plan plan;
    QString printed;               // the paper number printed, empty when none
    bool reprinted = false;        // printed for an earlier take of the document
    bool answerWritten = false;    // its result file is in the write-back directory
    QString buyer;                 // its <Gfmc>
    // Its lines as the import file spelled them (<Spmc>, <Ggxh>, <Jldw>,
    // <Sl>, <Dj>, <Je>, <Slv>; amounts without tax, which the invoicing
    // program adds).
    QList<SentLine> lines;
    Meant meant;
};

// Watches the export directory; an import file it finds is taken (moved
// aside, as the invoicing program does), printed on the next number of its
// paper roll or not, and answered as planned.
class FakeVatProgram
{
public:
    FakeVatProgram(QString exportDir, QString writeBackDir, QStringList paperRoll);

    std::function<Plan(const QString &document)> planFor;
    // Runs once an import file is taken, before its answer is written.
    std::function<void(const VatDocument &document)> whileOnItsWay;
    // What the document taken was exported for (given its number, buyer
    // and lines).
    std::function<Meant(const VatDocument &)> meantFor;

    // Looks for import files now (the watch does every 50 ms).
    void look();
    // The cashier imports a file from the manual directory by hand: it is
    // printed on the next number (returned), and no result file is
    // written; empty when the file is not there.
    QString importByHand(const QString &path);
    // Writes the answer of a document held back (a late answer).
    void deliverLate(const QString &document);

    const QList<VatDocument> &documents() const { return m_documents; }
    const VatDocument *document(const QString &document) const;
    QStringList paperLeft() const { return m_roll; }

private:
    void take(const QString &path, bool manual);
    void writeAnswer(VatDocument &d);
    QString m_exportDir, m_writeBackDir;
    QStringList m_roll;
    QList<VatDocument> m_documents;
    QTimer m_watch;
};

} // namespace outside
