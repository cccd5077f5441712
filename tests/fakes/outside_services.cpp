#include "fakes/outside_services.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace outside {

const char *deliveryName(Delivery d)
{
    switch (d) {
    case Delivery::OnTime: return "on time";
    case Delivery::Late: return "late";
    case Delivery::Never: return "never";
    }
    return "?";
}

namespace {

QString element(const QString &xml, const QString &name)
{
    const QRegularExpression re(QStringLiteral("<%1>(.*?)</%1>").arg(name));
    return re.match(xml).captured(1);
}

QString unescaped(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// Each element `block` of `text` (its inner text).
QStringList blocks(const QString &text, const QString &block)
{
    QStringList out;
    const QString open = u'<' + block + u'>', close = QStringLiteral("</") + block + u'>';
    for (qsizetype at = text.indexOf(open); at >= 0; at = text.indexOf(open, at + 1)) {
        const qsizetype end = text.indexOf(close, at);
        if (end < 0)
            break;
        out << text.mid(at + open.size(), end - at - open.size());
    }
    return out;
}

QByteArray gbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

} // namespace

// ---- scan-to-pay -----------------------------------------------------------

FakeScanService::FakeScanService()
{
    m_http.setHandler([this](const FakeHttpRequest &r) { return handle(r); });
}

FakeHttpResponse FakeScanService::handle(const FakeHttpRequest &r)
{
    const QMap<QString, QString> f = r.formFields();
    ScanAttempt a;
    a.serial = int(m_attempts.size()) + 1;
    a.code = f.value(QStringLiteral("txm"));
    a.amount = f.value(QStringLiteral("money"));
    a.wallet = f.value(QStringLiteral("type")) == QLatin1String("2") ? QStringLiteral("支付宝") : QStringLiteral("微信");
    a.office = f.value(QStringLiteral("glc"));
    if (meantFor)
        a.meant = meantFor(a);
    a.plan = planFor ? planFor(a) : Plan{};
    m_attempts.append(a);
    const qsizetype index = m_attempts.size() - 1;
    const auto act = [&] {
        ScanAttempt &x = m_attempts[index];
        if (!x.plan.acts || x.plan.refuses)
            return;
        x.paid = true;
        x.交易单号 = QStringLiteral("4200%1").arg(x.serial, 8, 10, QChar(u'0'));
        x.商户订单号 = QStringLiteral("M%1").arg(x.serial, 8, 10, QChar(u'0'));
    };
    if (a.plan.actsBeforeOthers)
        act();
    if (whileOnItsWay)
        whileOnItsWay(m_attempts.at(index));
    if (!a.plan.actsBeforeOthers)
        act();
    const ScanAttempt &x = m_attempts.at(index);
    if (x.plan.delivery != Delivery::OnTime)
        return FakeHttpResponse::silence();
    if (!x.paid)
        return FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"支付失败"})"));
    return FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"%2","jysj":"2026-12-14 09:31:00",)"
                                                 R"("jyddh":"%1","ssje":%3,"openid":"U%4"}})")
                                      .arg(x.交易单号, x.商户订单号, x.amount)
                                      .arg(x.serial));
}

const ScanAttempt *FakeScanService::attemptOfCode(const QString &code) const
{
    for (qsizetype i = m_attempts.size() - 1; i >= 0; --i)
        if (m_attempts.at(i).code == code)
            return &m_attempts.at(i);
    return nullptr;
}

const ScanAttempt *FakeScanService::paymentOf(const QString &交易单号) const
{
    for (const ScanAttempt &a : m_attempts)
        if (a.paid && a.交易单号 == 交易单号)
            return &a;
    return nullptr;
}

void FakeScanService::refund(const QString &交易单号, qint64 cents)
{
    for (ScanAttempt &a : m_attempts)
        if (a.paid && a.交易单号 == 交易单号)
            a.refundedCents += cents;
}

// ---- e-invoice -------------------------------------------------------------

FakeEInvoiceService::FakeEInvoiceService()
{
    m_http.setHandler([this](const FakeHttpRequest &r) { return handle(r); });
}

FakeHttpResponse FakeEInvoiceService::handle(const FakeHttpRequest &r)
{
    EInvoiceRequestRecord q;
    q.serial = int(m_requests.size()) + 1;
    q.xml = r.formFields().value(QStringLiteral("nextContent"));
    q.remark = unescaped(element(q.xml, QStringLiteral("BZ")));
    q.payer = unescaped(element(q.xml, QStringLiteral("GMF_MC")));
    q.total = element(q.xml, QStringLiteral("JSHJ"));
    q.taxTotal = element(q.xml, QStringLiteral("HJSE"));
    for (const QString &item : blocks(q.xml, QStringLiteral("COMMON_FPKJ_XMXX"))) {
        SentLine l;
        l.item = unescaped(element(item, QStringLiteral("XMMC")));
        l.summary = unescaped(element(item, QStringLiteral("GGXH")));
        l.unit = unescaped(element(item, QStringLiteral("DW")));
        l.quantity = element(item, QStringLiteral("XMSL"));
        l.price = element(item, QStringLiteral("XMDJ"));
        l.amount = element(item, QStringLiteral("XMJE"));
        l.rate = element(item, QStringLiteral("SL"));
        l.tax = element(item, QStringLiteral("SE"));
        q.lines << l;
    }
    if (meantFor)
        q.meant = meantFor(q);
    q.plan = planFor ? planFor(q) : Plan{};
    m_requests.append(q);
    const qsizetype index = m_requests.size() - 1;
    const auto act = [&] {
        EInvoiceRequestRecord &x = m_requests[index];
        if (!x.plan.acts || x.plan.refuses)
            return;
        x.issued = true;
        x.code = invoiceCode();
        x.number = QStringLiteral("%1").arg(60000000 + x.serial, 8, 10, QChar(u'0'));
    };
    if (q.plan.actsBeforeOthers)
        act();
    if (whileOnItsWay)
        whileOnItsWay(m_requests.at(index));
    if (!q.plan.actsBeforeOthers)
        act();
    const EInvoiceRequestRecord &x = m_requests.at(index);
    if (x.plan.delivery != Delivery::OnTime)
        return FakeHttpResponse::silence();
    if (!x.issued)
        return FakeHttpResponse::text(QStringLiteral("<returnMessage>开票失败：购方信息不全</returnMessage>"));
    const QString inner = QStringLiteral("<FP_DM>%1</FP_DM><FP_HM>%2</FP_HM><PDF_URL>http://fp.example/%2.pdf</PDF_URL>"
                                         "<SP_URL>http://fp.example/%2</SP_URL>")
                              .arg(x.code, x.number);
    return FakeHttpResponse::text(QStringLiteral("<returnMessage>开票成功</returnMessage><content>") +
                                  QString::fromLatin1(gbk(inner).toBase64()) + QStringLiteral("</content>"));
}

const EInvoiceRequestRecord *FakeEInvoiceService::requestOf(const QString &xml) const
{
    for (qsizetype i = m_requests.size() - 1; i >= 0; --i)
        if (m_requests.at(i).xml == xml)
            return &m_requests.at(i);
    return nullptr;
}

const EInvoiceRequestRecord *FakeEInvoiceService::invoiceOf(const QString &code, const QString &number) const
{
    for (const EInvoiceRequestRecord &q : m_requests)
        if (q.issued && q.code == code && q.number == number)
            return &q;
    return nullptr;
}

void FakeEInvoiceService::redReverse(const QString &code, const QString &number)
{
    for (EInvoiceRequestRecord &q : m_requests)
        if (q.issued && q.code == code && q.number == number)
            q.redReversed = true;
}

// ---- the VAT invoicing program ---------------------------------------------

FakeVatProgram::FakeVatProgram(QString exportDir, QString writeBackDir, QStringList paperRoll)
    : m_exportDir(std::move(exportDir)), m_writeBackDir(std::move(writeBackDir)), m_roll(std::move(paperRoll))
{
    m_watch.setInterval(50);
    QObject::connect(&m_watch, &QTimer::timeout, [this] { look(); });
    m_watch.start();
}

void FakeVatProgram::look()
{
    const QDir dir(m_exportDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.XML")}, QDir::Files))
        take(dir.filePath(name), false);
}

void FakeVatProgram::take(const QString &path, bool manual)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringDecoder dec("GB18030");
    const QString text = dec.decode(f.readAll());
    f.close();
    // Taken: the file leaves the directory it was handed over in.
    QDir(m_writeBackDir).mkpath(QStringLiteral("../received"));
    const QString kept = QDir(m_writeBackDir).filePath(QStringLiteral("../received/") + QFileInfo(path).fileName());
    QFile::remove(kept);
    if (!QFile::rename(path, kept))
        QFile::remove(path);
    VatDocument d;
    d.document = QRegularExpression(QStringLiteral("<Djh>(.*)</Djh>")).match(text).captured(1);
    d.manual = manual;
    d.buyer = element(text, QStringLiteral("Gfmc"));
    for (const QString &item : blocks(text, QStringLiteral("Sph"))) {
        SentLine l;
        l.item = element(item, QStringLiteral("Spmc"));
        l.summary = element(item, QStringLiteral("Ggxh"));
        l.unit = element(item, QStringLiteral("Jldw"));
        l.quantity = element(item, QStringLiteral("Sl"));
        l.price = element(item, QStringLiteral("Dj"));
        l.amount = element(item, QStringLiteral("Je"));
        l.rate = element(item, QStringLiteral("Slv"));
        d.lines << l;
    }
    if (meantFor)
        d.meant = meantFor(d);
    d.plan = planFor && !manual ? planFor(d.document) : Plan{};
    m_documents.append(d);
    const qsizetype index = m_documents.size() - 1;
    // A document is printed at most once: taken again, it is answered with
    // the invoice printed for it the first time.
    QString printedBefore;
    for (qsizetype i = 0; i < index; ++i)
        if (m_documents.at(i).document == d.document && !m_documents.at(i).printed.isEmpty())
            printedBefore = m_documents.at(i).printed;
    const auto act = [&] {
        VatDocument &x = m_documents[index];
        if (!printedBefore.isEmpty()) {
            x.printed = printedBefore;
            x.reprinted = true;
            return;
        }
        if (!x.plan.acts || x.plan.refuses || m_roll.isEmpty())
            return;
        x.printed = m_roll.takeFirst();
    };
    if (d.plan.actsBeforeOthers)
        act();
    if (whileOnItsWay)
        whileOnItsWay(m_documents.at(index));
    if (!d.plan.actsBeforeOthers)
        act();
    VatDocument &x = m_documents[index];
    if (!manual && x.plan.delivery == Delivery::OnTime)
        writeAnswer(x);
}

QString FakeVatProgram::importByHand(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    take(path, true);
    return m_documents.last().printed;
}

void FakeVatProgram::deliverLate(const QString &document)
{
    for (VatDocument &d : m_documents)
        if (d.document == document && !d.manual && !d.answerWritten && d.plan.delivery == Delivery::Late)
            writeAnswer(d);
}

void FakeVatProgram::writeAnswer(VatDocument &d)
{
    const QString line = d.printed.isEmpty() ? QStringLiteral("开票结果：%1：0，开票失败\r\n").arg(d.document)
                                             : QStringLiteral("开票结果：%1：1，开票成功，%2\r\n").arg(d.document, d.printed);
    QFile f(QDir(m_writeBackDir).filePath(d.document + QStringLiteral("_开票结果.txt")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(gbk(line));
        d.answerWritten = true;
    }
}

const VatDocument *FakeVatProgram::document(const QString &document) const
{
    for (qsizetype i = m_documents.size() - 1; i >= 0; --i)
        if (m_documents.at(i).document == document)
            return &m_documents.at(i);
    return nullptr;
}

} // namespace outside
