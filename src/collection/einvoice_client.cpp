#include "collection/einvoice_client.h"

#include "collection/bill_stock.h"
#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/invoice_lines.h"
#include "collection/payer_store.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/db_text.h"
#include "common/http_post.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace collection {

QString XmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString RateText(const Money &fraction)
{
    QString t = fraction.toString(4);
    while (t.endsWith(u'0') && t.indexOf(u'.') >= 0 && t.size() - t.indexOf(u'.') > 3)
        t.chop(1);
    return t;
}

namespace {
QString el(const char *name, const QString &value)
{
    const QString n = QString::fromLatin1(name);
    return u'<' + n + u'>' + XmlEscaped(value) + QStringLiteral("</") + n + u'>';
}
} // namespace

QString EInvoiceXml(const EInvoiceRequest &r)
{
    QString buyer = r.付款人;
    buyer.remove(u'\r').remove(u'\n');
    QString x;
    x += QStringLiteral("<KPLX>0</KPLX><GMF_NSRSBH/>");
    x += el("GMF_MC", buyer);
    x += QStringLiteral("<GMF_DZDH/><GMF_YHZH/>");
    x += el("KPR", r.开票人) + el("SKR", r.收款人) + el("FHR", r.收款人) + u' ';
    x += QStringLiteral("<YFP_DM></YFP_DM><YFP_HM></YFP_HM>");
    x += el("JSHJ", r.合计) + el("HJJE", r.合计收入) + el("HJSE", r.合计税额);
    x += QStringLiteral("<KCE></KCE>");
    x += el("BZ", r.备注) + el("GMF_SJH", r.移动电话) + el("GMF_DZYX", r.邮箱地址);
    x += QStringLiteral("<FPT_ZH></FPT_ZH><HYLX>0</HYLX>");
    for (int i = 1; i <= 10; ++i)
        x += QStringLiteral("<BY%1></BY%1>").arg(i);
    x += QStringLiteral("<COMMON_FPKJ_XMXXS class='COMMON_FPKJ_XMXX' size='%1'>").arg(r.lines.size());
    for (const InvoiceLine &l : r.lines) {
        x += QStringLiteral("<COMMON_FPKJ_XMXX><FPHXZ>0</FPHXZ><SPBM>3070401000000000000</SPBM>"
                            "<ZXBM></ZXBM><YHZCBS></YHZCBS><LSLBS></LSLBS><ZZSTSGL></ZZSTSGL>");
        x += el("XMMC", l.项目) + el("GGXH", l.摘要) + el("DW", l.单位) + el("XMSL", QString::number(l.数量));
        x += el("XMDJ", l.单价.toString(4) + QStringLiteral("00")) + el("XMJE", l.金额.toString(2));
        x += el("SL", RateText(l.税率)) + el("SE", l.税额.toString(2));
        for (int i = 1; i <= 6; ++i)
            x += QStringLiteral("<BY%1></BY%1>").arg(i);
        x += QStringLiteral("</COMMON_FPKJ_XMXX>");
    }
    x += QStringLiteral("</COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ>");
    return x;
}

std::optional<EInvoiceResult> ParseEInvoiceReply(const QString &reply)
{
    if (reply.isEmpty() || !reply.contains(QStringLiteral("成功")))
        return std::nullopt;
    QString content = reply;
    const int open = content.lastIndexOf(QStringLiteral("<content>"));
    if (open < 0)
        return std::nullopt;
    content = content.mid(open + 9);
    const int close = content.indexOf(QStringLiteral("</content>"));
    if (close >= 0)
        content.truncate(close);
    QString text = AnsiBytesToString(Base64Decode(content));
    text.remove(QStringLiteral("<![CDATA"));
    EInvoiceResult out;
    const QStringList pieces = text.split(u'<');
    for (int i = 1; i < pieces.size(); ++i) {
        const QStringList parts = pieces.at(i).split(u'>');
        if (parts.size() < 2)
            continue;
        const QString name = parts.at(0).trimmed();
        QString value = parts.at(1).trimmed();
        if (value.isEmpty())
            continue;
        if (name == QLatin1String("FP_DM"))
            out.FP_DM = value;
        else if (name == QLatin1String("FP_HM"))
            out.FP_HM = value;
        else if (name == QLatin1String("PDF_URL") || name == QLatin1String("SP_URL")) {
            value.remove(u'[').remove(u']');
            (name == QLatin1String("PDF_URL") ? out.PDF_URL : out.SP_URL) = value;
        }
    }
    if (out.FP_DM.isEmpty() || out.FP_HM.isEmpty())
        return std::nullopt;
    return out;
}

namespace {

QString xmlUnescaped(QString t)
{
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    t.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t;
}

// The text of the first element `name` in `xml` ("" for an empty one);
// nullopt when there is none.
std::optional<QString> elementText(const QString &xml, const QString &name)
{
    if (xml.contains(u'<' + name + QStringLiteral("/>")) && !xml.contains(u'<' + name + u'>'))
        return QString();
    const QString open = u'<' + name + u'>', close = QStringLiteral("</") + name + u'>';
    const qsizetype a = xml.indexOf(open);
    if (a < 0)
        return std::nullopt;
    const qsizetype b = xml.indexOf(close, a + open.size());
    if (b < 0)
        return std::nullopt;
    return xmlUnescaped(xml.mid(a + open.size(), b - a - open.size()));
}

} // namespace

std::optional<EInvoiceRequest> ParseEInvoiceRequest(const QString &xml)
{
    const qsizetype items = xml.indexOf(QStringLiteral("<COMMON_FPKJ_XMXXS"));
    if (items < 0)
        return std::nullopt;
    const QString head = xml.left(items);
    EInvoiceRequest r;
    const auto buyer = elementText(head, QStringLiteral("GMF_MC"));
    const auto total = elementText(head, QStringLiteral("JSHJ"));
    if (!buyer || !total)
        return std::nullopt;
    r.付款人 = *buyer;
    r.开票人 = elementText(head, QStringLiteral("KPR")).value_or(QString());
    r.收款人 = elementText(head, QStringLiteral("SKR")).value_or(QString());
    r.合计 = *total;
    r.合计收入 = elementText(head, QStringLiteral("HJJE")).value_or(QString());
    r.合计税额 = elementText(head, QStringLiteral("HJSE")).value_or(QString());
    r.备注 = elementText(head, QStringLiteral("BZ")).value_or(QString());
    const QString itemOpen = QStringLiteral("<COMMON_FPKJ_XMXX>"), itemClose = QStringLiteral("</COMMON_FPKJ_XMXX>");
    for (qsizetype at = xml.indexOf(itemOpen, items); at >= 0; at = xml.indexOf(itemOpen, at + 1)) {
        const qsizetype end = xml.indexOf(itemClose, at);
        if (end < 0)
            return std::nullopt;
        const QString item = xml.mid(at, end - at);
        InvoiceLine l;
        bool ok = false;
        l.项目 = elementText(item, QStringLiteral("XMMC")).value_or(QString());
        l.摘要 = elementText(item, QStringLiteral("GGXH")).value_or(QString());
        l.单位 = elementText(item, QStringLiteral("DW")).value_or(QString());
        l.数量 = elementText(item, QStringLiteral("XMSL")).value_or(QString()).toInt(&ok);
        const auto price = Money::parse(elementText(item, QStringLiteral("XMDJ")).value_or(QString()));
        const auto amount = Money::parse(elementText(item, QStringLiteral("XMJE")).value_or(QString()));
        const auto rate = Money::parse(elementText(item, QStringLiteral("SL")).value_or(QString()));
        const auto tax = Money::parse(elementText(item, QStringLiteral("SE")).value_or(QString()));
        if (!ok || !price || !amount || !rate || !tax)
            return std::nullopt;
        l.单价 = *price;
        l.金额 = *amount;
        l.税率 = *rate;
        l.税额 = *tax;
        r.lines << l;
    }
    return r;
}

EInvoiceCodeIsPaperBook::EInvoiceCodeIsPaperBook(QString c, QString type)
    : std::runtime_error("e-invoice code names a paper book"), code(std::move(c)), billType(std::move(type))
{
}

QString EInvoiceCodeIsPaperBook::message() const
{
    return QStringLiteral("发票代码 %1 是纸质票据（%2）入库单的编号，不是电子发票的发票代码，电子发票不能登记在这个入库单中")
        .arg(code, billType);
}

EInvoiceNumberKept::EInvoiceNumberKept(qint64 h) : std::runtime_error("e-invoice number kept by another matter"), hold(h) {}

QString EInvoiceNumberKept::message(const QString &named) const
{
    const auto h = db::first(QStringLiteral("SELECT h.月份, h.金额, h.经办人, h.发生时间, h.请求内容, r.车主姓名, r.牌照号 FROM 待核实事项 h "
                                            "LEFT JOIN 车位申请登记表 r ON r.登记ID = h.DJ_ID WHERE h.ID = ?"),
                             {hold});
    QStringList what;
    if (h) {
        const QString owner = h->text(QStringLiteral("车主姓名"));
        const QString plate = h->text(QStringLiteral("牌照号"));
        if (!owner.isEmpty() || !plate.isEmpty())
            what << (plate.isEmpty() ? owner : QStringLiteral("%1【%2】").arg(owner, plate));
        if (const auto amount = h->tryMoney(QStringLiteral("金额")))
            what << QStringLiteral("金额 %1 元").arg(amount->toString(2));
        if (!h->text(QStringLiteral("月份")).isEmpty())
            what << QStringLiteral("月份 %1").arg(h->text(QStringLiteral("月份")));
        what << QStringLiteral("%1 于 %2 记录")
                    .arg(h->text(QStringLiteral("经办人")),
                         h->dateTime(QStringLiteral("发生时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    const bool eInvoice = !h || h->text(QStringLiteral("请求内容")) == EInvoiceNotRecorded();
    return (eInvoice ? QStringLiteral("%1 是另一次开具已开出的电子发票（%2），它收款没有记录，已记为待冲红，须在电子发票平台冲红。"
                                      "它不是这次开具的发票，没有登记。请在电子发票平台核对这次开具的发票代码和号码")
                     : QStringLiteral("%1 已记为另一张已打印、收款没有记录的票据（%2），不是这次开具的发票，没有登记。"
                                      "请在电子发票平台核对这次开具的发票代码和号码"))
        .arg(named, what.join(QStringLiteral("，")));
}

EInvoiceNumberRecorded::EInvoiceNumberRecorded(qint64 b) : std::runtime_error("e-invoice number recorded already"), bill(b) {}

QList<qint64> EInvoiceNumberRecorded::months() const
{
    QList<qint64> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT w.ZJ_ID FROM WYZJ w JOIN 票据 b ON b.票据编号 = w.发票号码 "
                                                      "AND b.入库单编号 = w.票据入库单编号 WHERE b.ID = ? ORDER BY w.ZJ_ID"),
                                       {bill}))
        out << r.toInt(QStringLiteral("ZJ_ID"));
    return out;
}

qint64 EInvoiceNumberRecorded::registration() const
{
    const auto b = db::first(QStringLiteral("SELECT DJ_ID FROM 票据 WHERE ID = ?"), {bill});
    return b ? b->toInt(QStringLiteral("DJ_ID")) : 0;
}

QString EInvoiceNumberRecorded::message(const QString &named) const
{
    const auto b = db::first(QStringLiteral("SELECT b.付款人, b.金额, b.收款人, b.收款日期, b.开票日期, b.作废日期, r.车主姓名, r.牌照号 "
                                            "FROM 票据 b LEFT JOIN 车位申请登记表 r ON r.登记ID = b.DJ_ID WHERE b.ID = ?"),
                             {bill});
    QStringList what;
    if (b) {
        const QString owner = b->text(QStringLiteral("车主姓名"));
        const QString plate = b->text(QStringLiteral("牌照号"));
        const QString registration = plate.isEmpty() ? owner : QStringLiteral("%1【%2】").arg(owner, plate);
        if (!registration.isEmpty())
            what << registration;
        if (const QString payer = b->text(QStringLiteral("付款人")); !payer.isEmpty() && payer != registration)
            what << QStringLiteral("付款人 %1").arg(payer);
        if (const auto amount = b->tryMoney(QStringLiteral("金额")))
            what << QStringLiteral("金额 %1 元").arg(amount->toString(2));
        const QString carried = MonthsOf(months());
        what << (carried.isEmpty() ? QStringLiteral("没有月份按它收款") : QStringLiteral("月份 %1 按它收款").arg(carried));
        if (!b->isNull(QStringLiteral("作废日期")))
            what << QStringLiteral("已作废");
        what << QStringLiteral("%1 于 %2 登记")
                    .arg(b->text(QStringLiteral("收款人")),
                         b->date(QStringLiteral("收款日期")).toString(QStringLiteral("yyyy-MM-dd")));
    }
    return QStringLiteral("%1 已登记为另一张票据（%2）").arg(named, what.join(QStringLiteral("，")));
}

namespace {

// An e-invoice's code is the batch it is filed in. A batch of that number
// already there must be of e-invoices: none drawn by a department as paper
// stock, and of no bill type but the e-invoice's (or none).
void checkEInvoiceBatch(const QString &code, const QString &billTypeCode)
{
    const auto book = db::first(QStringLiteral("SELECT b.票据类型编号, t.票据类型, (SELECT COUNT(*) FROM 票据领用清单 d "
                                               "WHERE d.入库单编号 = b.入库单编号) AS 领用 FROM 票据入库单 b LEFT JOIN 票据类型 t "
                                               "ON t.票据类型代号 = b.票据类型编号 WHERE b.入库单编号 = ?"),
                                {code});
    if (!book)
        return;
    const QString type = book->text(QStringLiteral("票据类型编号"));
    const QString typeName = book->text(QStringLiteral("票据类型"));
    const bool drawn = book->toInt(QStringLiteral("领用")) > 0;
    const bool otherType = !type.isEmpty() && type != billTypeCode && !typeName.contains(QStringLiteral("电子发票"));
    if (drawn || otherType)
        throw EInvoiceCodeIsPaperBook(code, (type + u' ' + typeName).trimmed());
}

} // namespace

qint64 RecordEInvoice(const EInvoiceRecord &r, const QList<Statement> &writeBack, const BillsOutSettled &settles)
{
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    db::Transaction t;
    // The period's lock before anything else when the months are collected
    // on a date that must lie in an open period.
    std::optional<PeriodLock> period;
    if (PeriodGuarded(writeBack))
        period.emplace();
    // The bills out over the months first (holds, then bill rows), then the
    // invoice's rows, then the ledger: the order every writer takes them.
    SettleBillsOut(settles, r.now.isValid() ? r.now : clock_::now());
    // The invoice's turn (before anything of it is read or written): one
    // kept as issued and not recorded at another desk in the same moment is
    // either committed and refused below, or waits for this recording.
    TakeTurnOnEInvoice(r.invoice.FP_DM, r.invoice.FP_HM);
    checkEInvoiceBatch(r.invoice.FP_DM, r.billTypeCode);
    // Recorded already (a found e-invoice typed at another desk, committed
    // first): refused by name, never as the unique key's refusal, and
    // never taken for these months' bill.
    if (const auto recorded = db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? ORDER BY ID"),
                                        {r.invoice.FP_DM, r.invoice.FP_HM}))
        throw EInvoiceNumberRecorded(recorded->toInt(QStringLiteral("ID")));
    // A second invoice of the same code uses the batch already there, also
    // when another workstation has just written it and not yet committed:
    // the insert then waits for that commit and does nothing.
    db::exec(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 入库时间) SELECT %1, %2, %3 "
                            "WHERE NOT EXISTS (SELECT 1 FROM 票据入库单 WHERE 入库单编号 = %1) ON CONFLICT DO NOTHING")
                 .arg(v("VARCHAR(50)"), v("VARCHAR(20)"), v("TIMESTAMP(0)")),
             {r.invoice.FP_DM, db::textOrNull(r.billTypeCode), db::dateTimeValue(r.now), r.invoice.FP_DM});
    // Written only while no kept bill still open names this code and number
    // (an invoice the service issued for another request, kept to be
    // red-reversed): in the statement itself, so that one kept since anything
    // here was read is seen.
    const db::Rows written = db::select(
        QStringLiteral("INSERT INTO 票据 (票据编号, 入库单编号, 开票部门编号, 开票日期, 付款人, 金额, 预开, 收款日期, "
                       "开票人, 收款人, 收款方式, 管理处, 地址, DJ_ID, ZH_ID, 合同编号, 无需打印票据, 税额, 税号, 账号, "
                       "PDFURL, SPURL) SELECT ?, ?, ?, %1, ?, %2, 0, %3, ?, ?, ?, ?, ?, %4, ?, ?, 0, %2, ?, ?, ?, ? "
                       "WHERE NOT EXISTS (SELECT 1 FROM 待核实事项 WHERE 票据入库单编号 = ? AND 票据编号 = ? "
                       "AND 类型 = ? AND 核实时间 IS NULL) RETURNING ID")
            .arg(v("TIMESTAMP(0)"), v("NUMERIC(19,4)"), v("DATE"), v("BIGINT")),
        {r.invoice.FP_HM, r.invoice.FP_DM, r.开票部门编号, db::dateTimeValue(r.开票日期.isValid() ? r.开票日期 : r.now), r.付款人,
         r.金额.toVariant(),
         db::dateValue(r.收款日期), r.开票人, r.收款人, r.收款方式, r.管理处, db::textOrNull(r.地址),
         r.DJ_ID > 0 ? QVariant(r.DJ_ID) : QVariant(), db::textOrNull(r.ZH_ID), db::textOrNull(r.合同编号),
         r.税额.toVariant(), db::textOrNull(r.税号), db::textOrNull(r.账号), db::textOrNull(r.invoice.PDF_URL),
         db::textOrNull(r.invoice.SP_URL), r.invoice.FP_DM, r.invoice.FP_HM, hold::printedBill()});
    if (written.isEmpty()) {
        const auto kept = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 票据入库单编号 = ? AND 票据编号 = ? AND 类型 = ? "
                                                   "AND 核实时间 IS NULL ORDER BY ID"),
                                    {r.invoice.FP_DM, r.invoice.FP_HM, hold::printedBill()});
        throw EInvoiceNumberKept(kept ? kept->toInt(QStringLiteral("ID")) : 0);
    }
    const qint64 billId = written.first().toInt(QStringLiteral("ID"));
    for (const InvoiceLine &l : r.lines) {
        if (l.项目.isEmpty())
            continue;
        db::exec(QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, "
                                "税率, 税额, 不含税单价, 不含税金额, 科目代号, 收费项目代号, 应税科目, 非日常) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {r.invoice.FP_HM, r.invoice.FP_DM, billId, l.项目, db::textOrNull(l.摘要), db::textOrNull(l.单位),
                  l.数量, l.单价.toVariant(), l.金额.toVariant(), l.税率.toVariant(), l.税额.toVariant(),
                  l.netUnitPriceText(), l.不含税金额.toVariant(), db::textOrNull(l.对应科目),
                  db::textOrNull(l.收费项目代号), db::textOrNull(l.应税科目), l.rowData == 1 ? 0 : 1});
    }
    // Every month written below locked together first, in key order.
    LockMonthsWritten(KeysOf(writeBack), settles);
    ReleaseVoidedAdvanceMonths(settles);
    RunWriteBack(writeBack, false, true);
    t.commit();
    return billId;
}

QList<InvoiceLine> LinesOfMonths(QList<ReceivableRow> &rows, const QString &office)
{
    const QList<TaxItemEntry> tax = LoadTaxItems(office);
    TaxLookup last;
    QList<InvoiceLine> lines;
    for (ReceivableRow &r : rows) {
        const Money rate = 查找当前税率(tax, r.ZJ_LX, last);
        int lineRow = 0;
        ToggleInvoiceLine(lines, r, true, rate, last, int(rows.size()) + 1, lineRow);
        r.onLine = true;
        摘要处理(lines, rows, lineRow);
    }
    return lines;
}

QList<SentMonth> MonthsOnLines(const QList<ReceivableRow> &rows, const QList<InvoiceLine> &lines)
{
    QList<SentMonth> out;
    for (const ReceivableRow &r : rows) {
        if (r.tick != Tick::Selected)
            continue;
        const int line = r.onLine ? 确定对应Row(lines, r.ZJ_LX, r.收费项目, r.amountText()) : 0;
        out << SentMonth{r.ZJ_ID, line, r.年月, r.ZJ_LX, r.金额};
    }
    return out;
}

namespace {

// ASCII digits only: a full-width digit or a blank is no invoice number.
bool digitsOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString EInvoiceNumbersRefusal(const QString &code, const QString &number, bool *codeAtFault)
{
    const QString c = code.trimmed(), n = number.trimmed();
    const auto refuse = [codeAtFault](bool codeWrong, const QString &text) {
        if (codeAtFault)
            *codeAtFault = codeWrong;
        return text;
    };
    if (c.isEmpty() && n.isEmpty())
        return refuse(true, QStringLiteral("请输入电子发票平台上这张发票的发票代码和发票号码"));
    if (!c.isEmpty() && !(digitsOnly(c) && (c.size() == 10 || c.size() == 12)))
        return refuse(true, QStringLiteral("发票代码“%1”不是电子发票的发票代码：发票代码是10位或12位数字（全电发票没有发票代码，不用填写）。"
                                           "请按电子发票平台上这张发票的记录填写")
                                .arg(c));
    if (n.isEmpty())
        return refuse(false, QStringLiteral("请输入电子发票平台上这张发票的发票号码"));
    if (!(digitsOnly(n) && (n.size() == 8 || n.size() == 20)))
        return refuse(false, QStringLiteral("发票号码“%1”不是电子发票的发票号码：发票号码是8位数字（全电发票是20位数字）。"
                                            "请按电子发票平台上这张发票的记录填写")
                                 .arg(n));
    if (c.isEmpty() && n.size() == 8)
        return refuse(true, QStringLiteral("请输入电子发票平台上这张发票的发票代码（10位或12位数字；只有20位号码的全电发票没有发票代码）"));
    if (!c.isEmpty() && n.size() == 20)
        return refuse(true, QStringLiteral("20位号码的全电发票没有发票代码，请清空发票代码；8位号码的发票才有发票代码"));
    return {};
}

QString EInvoiceName(const QString &code, const QString &number)
{
    return code.trimmed().isEmpty() ? QStringLiteral("发票号码 %1").arg(number.trimmed())
                                    : QStringLiteral("发票代码 %1，号码 %2").arg(code.trimmed(), number.trimmed());
}

QString EInvoiceBatch(const QString &code, const QString &number)
{
    return code.trimmed().isEmpty() ? number.trimmed() : code.trimmed();
}

namespace {

// The day a found request's months are collected on: the collection date
// it was sent with, else (stored before that was kept) the day it was sent.
QDate dateOfRequest(const db::Row &h)
{
    return h.isNull(QStringLiteral("收款日期")) ? h.dateTime(QStringLiteral("发生时间")).date() : h.date(QStringLiteral("收款日期"));
}

QString periodClosedRefusal(const QDate &date, const QDate &through)
{
    return QStringLiteral("这张电子发票所开月份的收款日期是 %1（开具时的收款日期），该期间已封帐%2，不能登记。\n"
                          "请财务人员解除这个期间的封帐后再登记这张发票；在此之前这次电子发票开具保持待核实，"
                          "它所开的月份不能另行收款或开票。")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd")),
             through.isValid() ? QStringLiteral("（封帐至 %1）").arg(through.toString(QStringLiteral("yyyy-MM-dd"))) : QString());
}

// A month of the request as it stands now (its row of 待核实事项应收, and
// the ledger row when there is one).
struct MonthNow
{
    qint64 ZJ_ID = 0;
    bool exists = false;
    qint64 DJ_ID = 0;
    QString 年月, ZJ_LX, 收费项目, 对应科目, 收款人;
    Money 金额;
    QDate 收款日期;
    bool settled = false;   // written off by a settlement (ZJ_Jzrq)
};

QList<MonthNow> monthsNow(qint64 hold)
{
    QList<MonthNow> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT a.ZJ_ID AS 应收, w.ZJ_ID, w.DJ_ID, w.ZJ_CNY, w.ZJ_JE, w.ZJ_LX, w.ZJ_SKRQ, "
                                                      "w.收款人, w.ZJ_Jzrq, s.XM, s.对应科目 FROM 待核实事项应收 a "
                                                      "LEFT JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID LEFT JOIN SETUPSFXM s ON s.DH = w.ZJ_LX "
                                                      "WHERE a.事项ID = ? ORDER BY w.ZJ_CNY, w.ZJ_LX, a.ZJ_ID"),
                                       {hold})) {
        MonthNow m;
        m.ZJ_ID = r.toInt(QStringLiteral("应收"));
        m.exists = !r.isNull(QStringLiteral("ZJ_ID"));
        m.DJ_ID = r.toInt(QStringLiteral("DJ_ID"));
        m.年月 = r.text(QStringLiteral("ZJ_CNY"));
        m.ZJ_LX = r.text(QStringLiteral("ZJ_LX"));
        m.收费项目 = r.text(QStringLiteral("XM"));
        m.对应科目 = r.text(QStringLiteral("对应科目"));
        m.收款人 = r.text(QStringLiteral("收款人"));
        m.金额 = r.money(QStringLiteral("ZJ_JE"));
        m.收款日期 = r.date(QStringLiteral("ZJ_SKRQ"));
        m.settled = !r.isNull(QStringLiteral("ZJ_Jzrq"));
        out << m;
    }
    return out;
}

// The taxable account an office books an item's tax to (not on the
// invoice): empty when none is set.
QString taxAccountOf(const QString &office, const QString &item)
{
    const auto r = db::first(QStringLiteral("SELECT 应税科目 FROM 税控盘收费项目设置 WHERE 管理处 = ? AND DH = ? ORDER BY ID"),
                             {office.isNull() ? QStringLiteral("") : office, item});
    return r ? r->text(QStringLiteral("应税科目")) : QString();
}

// The lines of a request stored before its lines were kept, rebuilt from
// the request text as it was sent (item, summary, unit, count, price,
// amount, rate and tax; the amounts without tax priced from those as the
// window prices them), each matched to the months of one charge item and
// amount whose count and price are the line's (and, where that leaves more
// than one, whose item name or month list is the line's). Nothing is taken
// from today's tax settings but the taxable account, which the invoice does
// not carry. Empty when a line or a month matches none, or more than one.
SentLines linesFromRequestText(const EInvoiceRequest &sent, const QList<MonthNow> &now, const QString &office)
{
    struct Group
    {
        QString ZJ_LX, 收费项目, 对应科目;
        Money price;
        QList<const MonthNow *> months;
        bool used = false;
    };
    QList<Group> groups;
    for (const MonthNow &m : now) {
        if (!m.exists)
            continue;
        const Money price = m.金额.rounded(2);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group &x) { return x.ZJ_LX == m.ZJ_LX && x.price == price; });
        if (g == groups.end()) {
            groups.append(Group{m.ZJ_LX, m.收费项目, m.对应科目, price, {}, false});
            g = groups.end() - 1;
        }
        g->months << &m;
    }
    const auto monthList = [](const Group &g) {
        QStringList months;
        for (const MonthNow *m : g.months)
            months << m->年月;
        return MonthsSummary(months, SummaryLimit());
    };
    SentLines out;
    for (int i = 0; i < sent.lines.size(); ++i) {
        const InvoiceLine &s = sent.lines.at(i);
        QList<Group *> fit;
        for (Group &g : groups)
            if (!g.used && g.price == s.单价 && int(g.months.size()) == s.数量)
                fit << &g;
        for (const auto &narrower : {std::function<bool(const Group *)>([&](const Group *g) { return g->收费项目 == s.项目; }),
                                     std::function<bool(const Group *)>([&](const Group *g) { return monthList(*g) == s.摘要; })}) {
            if (fit.size() < 2)
                break;
            QList<Group *> kept;
            for (Group *g : fit)
                if (narrower(g))
                    kept << g;
            if (!kept.isEmpty())
                fit = kept;
        }
        if (fit.size() != 1 || s.金额 != Money::fromUnits(s.单价.units() * s.数量))
            return {};
        Group &g = *fit.first();
        g.used = true;
        InvoiceLine l = PricedLine(s.单价, s.数量, s.税率);
        l.项目 = s.项目;
        l.摘要 = s.摘要;
        l.单位 = s.单位;
        // What the invoice says of its tax stands; the amount without tax
        // follows it where pricing anew would differ by a cent.
        if (l.税额 != s.税额) {
            l.税额 = s.税额;
            l.不含税金额 = l.金额 - l.税额;
        }
        l.收费项目代号 = g.ZJ_LX;
        l.对应科目 = g.对应科目;
        l.应税科目 = taxAccountOf(office, g.ZJ_LX);
        out.lines << l;
        for (const MonthNow *m : std::as_const(g.months))
            out.months << SentMonth{m->ZJ_ID, int(i + 1), m->年月, m->ZJ_LX, m->金额};
    }
    for (const Group &g : std::as_const(groups))
        if (!g.used)
            return {};
    return out;
}

// What became of the months since the request went, one phrase each; empty
// when every month still stands as it was sent.
QStringList changesSince(const QList<SentMonth> &sent, const QList<MonthNow> &now, qint64 DJ_ID)
{
    QStringList out;
    for (const SentMonth &s : sent) {
        const auto m = std::find_if(now.cbegin(), now.cend(), [&](const MonthNow &x) { return x.ZJ_ID == s.ZJ_ID; });
        if (m == now.cend() || !m->exists)
            out << QStringLiteral("%1 的应收已删除").arg(s.年月);
        else if (m->DJ_ID != DJ_ID)
            out << QStringLiteral("%1 的应收已不是这个登记的").arg(s.年月);
        else if (m->收款日期.isValid())
            out << QStringLiteral("%1 已由 %2 于 %3 收款").arg(s.年月, m->收款人, m->收款日期.toString(QStringLiteral("yyyy-MM-dd")));
        else if (m->settled)
            out << QStringLiteral("%1 已在登记结帐时处理").arg(s.年月);
        else if (m->年月 != s.年月 || m->ZJ_LX != s.ZJ_LX)
            out << QStringLiteral("%1 的应收已改为 %2（收费项目 %3）").arg(s.年月, m->年月, m->ZJ_LX);
        else if (m->金额 != s.金额)
            out << QStringLiteral("%1 的应收金额已由 %2 元改为 %3 元").arg(s.年月, s.金额.toString(2), m->金额.toString(2));
    }
    return out;
}

QString notAsSentRefusal(const QString &named, const QString &why)
{
    return QStringLiteral("这张电子发票（%1）是按开具时的月份和金额开出的，%2。\n它不能登记为这些月份现在的收款，没有登记。").arg(named, why);
}

// The request locked for the recording (to the end of the caller's
// transaction): a second workstation recording or settling it waits, then
// finds it settled. Sets `refusal` when it is no open e-invoice request.
std::optional<db::Row> lockedRequest(qint64 id, QString &refusal)
{
    const auto h = db::firstLocking(lockwait::kHold, QStringLiteral("SELECT 类型, DJ_ID, 金额, 请求内容, 核实人, 核实时间, 核实结果, 收款方式, 钱包, 交易单号, "
                                                                    "发生时间, 收款日期, CASE WHEN ") +
                                                         OnItsWayCondition(QString()) +
                                                         QStringLiteral(" THEN 1 ELSE 0 END AS 在途 FROM 待核实事项 WHERE ID = ?") + db::dialect::forUpdate(),
                                                     {id});
    if (!h || h->text(QStringLiteral("类型")) != hold::eInvoice()) {
        refusal = QStringLiteral("找不到这次结果未知的电子发票开具，没有登记");
        return std::nullopt;
    }
    if (!h->isNull(QStringLiteral("核实时间"))) {
        refusal = QStringLiteral("这次电子发票开具已由 %1 于 %2 核实（%3），没有登记")
                      .arg(h->text(QStringLiteral("核实人")),
                           h->dateTime(QStringLiteral("核实时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                           h->text(QStringLiteral("核实结果")));
        return std::nullopt;
    }
    // Still on its way: only the desk that sent it has its answer.
    if (h->toInt(QStringLiteral("在途")) != 0) {
        refusal = QStringLiteral("这次电子发票开具%1，没有登记").arg(WhyNotSettled(id));
        return std::nullopt;
    }
    return h;
}

// A found e-invoice's recording whose commit never answered, read back: the
// bill's ID when it stands (the request settled, the invoice's row of the
// registration written, and every month collected under it), 0 when none of
// it does; nullopt when that cannot be told (part of it, or the database
// cannot be read now).
std::optional<qint64> foundEInvoiceStands(qint64 hold, const QString &batch, const QString &number, qint64 DJ_ID,
                                          const QList<qint64> &months)
{
    if (months.isEmpty())
        return std::nullopt;
    try {
        const auto bill = db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND DJ_ID = ?"),
                                    {batch, number, DJ_ID});
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), months, binds);
        binds << number << batch;
        const int on = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ") + which +
                                      QStringLiteral(" AND ZJ_SKRQ IS NOT NULL AND 发票号码 = ? AND 票据入库单编号 = ?"),
                                  binds)
                           .toInt();
        const bool settled = !HoldOpen(hold);
        if (bill && settled && on == months.size())
            return bill->toInt(QStringLiteral("ID"));
        if (!bill && on == 0)
            return 0;
    } catch (const db::Error &) {
    }
    return std::nullopt;
}

// An answer of 待核实事项 fits its column: the invoice named when it can be.
QString answerFitting(const QString &answer, const QString &shorter)
{
    const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("核实结果"));
    return limit > 0 && answer.size() > limit ? shorter : answer;
}

} // namespace

QDate FoundEInvoiceDate(qint64 hold)
{
    const auto h = db::first(QStringLiteral("SELECT 发生时间, 收款日期 FROM 待核实事项 WHERE ID = ?"), {hold});
    return h ? dateOfRequest(*h) : QDate();
}

QString FoundEInvoicePeriodRefusal(qint64 hold)
{
    const auto h = db::first(QStringLiteral("SELECT h.发生时间, h.收款日期, r.管理处 FROM 待核实事项 h LEFT JOIN 车位申请登记表 r "
                                            "ON r.登记ID = h.DJ_ID WHERE h.ID = ?"),
                             {hold});
    if (!h)
        return {};
    const QDate date = dateOfRequest(*h);
    const QString department = OfficeDepartment(h->text(QStringLiteral("管理处")));
    return IsPeriodClosed(department, date) ? periodClosedRefusal(date, PeriodClosedThrough(department, date)) : QString();
}

FoundEInvoiceRecorded RecordFoundEInvoice(const FoundEInvoice &f)
{
    FoundEInvoiceRecorded out;
    const QString code = f.发票代码.trimmed(), number = f.发票号码.trimmed();
    // Only the form the service issues is recorded: typed text that is no
    // invoice's number never becomes a batch, a bill or a month's bill.
    if (const QString refusal = EInvoiceNumbersRefusal(code, number); !refusal.isEmpty()) {
        out.refusal = refusal;
        return out;
    }
    const QString batch = EInvoiceBatch(code, number);
    const QString named = EInvoiceName(code, number);
    const QString changed = QStringLiteral("这张发票所开的月份已在其他地方收款或更改，没有登记。请交财务处理");
    QString department;
    try {
        db::Transaction t;
        // The period's lock first (PeriodLock): the closed period read below
        // and in the write is then not closed by another program until the
        // recording is committed, and a close being committed is waited for.
        const PeriodLock period;
        const std::optional<db::Row> h = lockedRequest(f.hold, out.refusal);
        if (!h)
            return out;
        // How the money came is what the request was sent with: a scan's
        // bill names the scan's method, and its months are collected as
        // paid by that scan. A request stored without it (before the method
        // was kept) takes the cashier's, never a wallet's without its scan.
        const QString scanOrder = h->text(QStringLiteral("交易单号"));
        QString method = h->text(QStringLiteral("收款方式"));
        if (method.isEmpty())
            method = f.收款方式.trimmed();
        if (method.isEmpty()) {
            out.refusal = QStringLiteral("请选择这笔收款的收款方式");
            return out;
        }
        if (WalletOf(method) != Wallet::None && scanOrder.isEmpty()) {
            out.refusal = QStringLiteral("收款方式“%1”是扫码收款，这次电子发票开具没有对应的扫码收款，没有登记。请交财务处理").arg(method);
            return out;
        }
        out.DJ_ID = h->toInt(QStringLiteral("DJ_ID"));
        const auto reg = db::first(QStringLiteral("SELECT 管理处, ZH_ID, 客户编号 FROM 车位申请登记表 WHERE 登记ID = ?"), {out.DJ_ID});
        if (!reg) {
            out.refusal = QStringLiteral("找不到这次电子发票开具的登记，没有登记");
            return out;
        }
        const QString office = reg->text(QStringLiteral("管理处"));
        department = OfficeDepartment(office);
        // The months are collected on the day the money was taken, as the
        // cashier dated the collection when the request went; that day obeys
        // the closed period like every collection (here, and in the write).
        out.收款日期 = dateOfRequest(*h);
        if (IsPeriodClosed(department, out.收款日期)) {
            out.refusal = periodClosedRefusal(out.收款日期, PeriodClosedThrough(department, out.收款日期));
            out.periodClosed = true;
            return out;
        }

        // The invoice issued is the request as sent: its lines as stored
        // with it (or, stored before they were kept, as its text says them),
        // each over the months it was sent for, at what they stood at then.
        const std::optional<EInvoiceRequest> request = ParseEInvoiceRequest(h->text(QStringLiteral("请求内容")));
        const QList<MonthNow> now = monthsNow(f.hold);
        SentLines sent = SentLinesOf(f.hold);
        if (sent.lines.isEmpty() && request)
            sent = linesFromRequestText(*request, now, office);
        if (!request || sent.lines.isEmpty() || sent.months.isEmpty()) {
            out.refusal = notAsSentRefusal(named, request ? QStringLiteral("但它的各行与所开月份现在的应收对应不上"
                                                                           "（月份已收款、删除或金额已改）")
                                                          : QStringLiteral("但这次开具没有保存开票内容"));
            out.notAsSent = true;
            return out;
        }
        if (const QStringList what = changesSince(sent.months, now, out.DJ_ID); !what.isEmpty()) {
            const QString list = what.size() > 5 ? what.mid(0, 5).join(QStringLiteral("；")) + QStringLiteral("；等共%1个月").arg(what.size())
                                                 : what.join(QStringLiteral("；"));
            out.refusal = notAsSentRefusal(named, QStringLiteral("此后它所开的月份有了变化：") + list);
            out.notAsSent = true;
            return out;
        }
        const InvoiceTotals totals = TotalsOf(sent.lines);
        if (totals.合计 != h->money(QStringLiteral("金额"))) {
            out.refusal = notAsSentRefusal(named, QStringLiteral("但保存的开票内容合计 %1 元与这次开具的金额 %2 元不符")
                                                      .arg(totals.合计.toString(2), h->money(QStringLiteral("金额")).toString(2)));
            out.notAsSent = true;
            return out;
        }

        // Each month as it was sent, on the line it was sent on.
        QList<ReceivableRow> rows;
        for (const SentMonth &m : std::as_const(sent.months)) {
            const InvoiceLine &l = sent.lines.at(std::clamp(m.line, 1, int(sent.lines.size())) - 1);
            ReceivableRow row;
            row.ZJ_ID = m.ZJ_ID;
            row.年月 = m.年月;
            row.金额 = m.金额;
            row.ZJ_LX = m.ZJ_LX;
            row.收费项目 = l.项目;
            row.对应科目 = l.对应科目;
            row.tick = Tick::Selected;
            row.onLine = true;
            rows << row;
            out.receivables << row.ZJ_ID;
        }
        WriteBackInput in;
        in.receivables = rows;
        in.lines = sent.lines;
        in.issuedBatch = batch;
        in.issuedNumber = number;
        in.collectionDate = out.收款日期;
        in.paymentMethod = method;
        in.userName = f.user;
        in.today = f.when.date();
        in.登记ID = out.DJ_ID;
        in.scanOrder = scanOrder;
        in.openPeriodOf = department;
        const WriteBackResult wb = 处理WYZJ数据(in);
        bool asSent = wb.ok() && wb.statements.size() == rows.size() && wb.allocations.size() == sent.lines.size();
        for (int j = 0; asSent && j < wb.allocations.size(); ++j)
            for (qint64 key : wb.allocations.at(j).keys)
                asSent = asSent && std::any_of(sent.months.cbegin(), sent.months.cend(),
                                               [&](const SentMonth &m) { return m.ZJ_ID == key && m.line == j + 1; });
        if (!asSent) {
            out.refusal = notAsSentRefusal(named, QStringLiteral("但保存的开票内容与它所开的月份对应不上"));
            out.notAsSent = true;
            return out;
        }

        // Settled first (the hold, then the bill, then the months): the
        // request no longer holds its months, and nobody else settles it now.
        if (!SettleHold(f.hold, f.user,
                        answerFitting(QStringLiteral("已核实发票已开出，登记为电子发票（%1）").arg(named),
                                      QStringLiteral("已核实发票已开出，登记为电子发票")),
                        f.when)) {
            const QString why = WhyNotSettled(f.hold);
            out.refusal = why.isEmpty() ? QStringLiteral("这次电子发票开具已在其他工作站核实，没有登记")
                                        : QStringLiteral("这次电子发票开具%1，没有登记").arg(why);
            return out;
        }
        EInvoiceRecord rec;
        rec.invoice = {batch, number, QString(), QString()};
        rec.billTypeCode = f.billTypeCode;
        rec.开票部门编号 = department;
        rec.付款人 = request->付款人;
        rec.开票人 = request->开票人;
        rec.收款人 = request->收款人;
        rec.收款方式 = method;
        rec.管理处 = office;
        rec.金额 = totals.合计;
        rec.税额 = totals.合计税额;
        rec.DJ_ID = out.DJ_ID;
        rec.ZH_ID = reg->text(QStringLiteral("ZH_ID"));
        rec.合同编号 = reg->text(QStringLiteral("客户编号"));
        rec.now = f.when;
        // Issued when the request went, whenever it is found.
        rec.开票日期 = h->dateTime(QStringLiteral("发生时间"));
        rec.收款日期 = out.收款日期;
        rec.lines = sent.lines;
        // The bills out over the months, as the cashier answered for them
        // when the request went (a kept bill not voided, a bill issued in
        // advance not taken back) or, for one stored before the answers
        // were kept, now: settled by this recording as they would have been
        // by the answered request's.
        out.billId = RecordEInvoice(rec, wb.statements, SettlesOfAnswers(BillsOutAnswered(f.hold) + f.answeredNow, f.user));
        t.commit();
        return out;
    } catch (const PrintedBillSettled &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请再试一次");
    } catch (const AdvanceBillChanged &e) {
        out.refusal = QStringLiteral("预开票据 %1 %2 已在其他地方收款、作废或更改，没有登记。请再试一次").arg(e.book, e.number);
    } catch (const ReceivableScanReleased &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请交财务处理");
    } catch (const ReceivablePaidByScan &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请交财务处理");
    } catch (const ReceivableOnHold &e) {
        out.refusal = e.refusal(QStringLiteral("，没有登记。请先核实"));
    } catch (const ReceivableBillKept &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请交财务处理");
    } catch (const ReceivableBilledInAdvance &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请交财务处理");
    } catch (const ReceivableSettlementInvoiceKept &e) {
        out.refusal = e.message();
    } catch (const PeriodClosed &) {
        // Closed at another workstation while the cashier was asked.
        out.refusal = periodClosedRefusal(out.收款日期, PeriodClosedThrough(department, out.收款日期));
        out.periodClosed = true;
    } catch (const ReceivableChanged &) {
        out.refusal = changed;
    } catch (const EInvoiceCodeIsPaperBook &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请核对发票代码");
    } catch (const EInvoiceNumberKept &e) {
        out.refusal = e.message(named);
    } catch (const EInvoiceNumberRecorded &e) {
        out.refusal = e.message(named) + QStringLiteral("，不能再次登记");
        out.numberRecorded = true;
    } catch (const db::Error &e) {
        if (db::commitOutcomeUnknown(e)) {
            // The commit's answer never came: what the database holds now
            // tells whether it was recorded, never "没有登记" unread.
            const std::optional<qint64> bill = foundEInvoiceStands(f.hold, batch, number, out.DJ_ID, out.receivables);
            if (bill && *bill > 0) {
                out.billId = *bill;
                return out;
            }
            out.refusal = bill ? QStringLiteral("与数据库的连接在登记时中断了，经核对，这张电子发票（%1）没有登记。请再登记一次").arg(named)
                               : QStringLiteral("与数据库的连接在登记时中断了，不能确定这张电子发票（%1）是否已经登记。"
                                                "请重新选择该登记核对：它所开的月份已按这张发票收款的，已经登记；"
                                                "仍未收款的，再登记一次")
                                     .arg(named);
        } else {
            if (!e.isUniqueViolation())
                throw;
            out.refusal = QStringLiteral("%1 的电子发票已有记录，不能再次登记").arg(named);
        }
    }
    out.receivables.clear();
    out.billId = 0;
    return out;
}

FoundEInvoiceRecorded SettleFoundEInvoiceRedReversed(const FoundEInvoice &f)
{
    FoundEInvoiceRecorded out;
    const QString code = f.发票代码.trimmed(), number = f.发票号码.trimmed();
    if (const QString refusal = EInvoiceNumbersRefusal(code, number); !refusal.isEmpty()) {
        out.refusal = refusal;
        return out;
    }
    const QString batch = EInvoiceBatch(code, number);
    const QString named = EInvoiceName(code, number);
    db::Transaction t;
    const std::optional<db::Row> h = lockedRequest(f.hold, out.refusal);
    if (!h)
        return out;
    // The invoice's turn before it is looked for among the bills (and kept):
    // one being recorded at another desk is seen once committed.
    TakeTurnOnEInvoice(batch, number);
    // An invoice recorded as a bill is not the one this request issued and
    // then red-reversed.
    if (db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {batch, number})) {
        out.refusal = QStringLiteral("%1 的电子发票已有记录，不是这次开具的发票，没有登记").arg(named);
        return out;
    }
    out.DJ_ID = h->toInt(QStringLiteral("DJ_ID"));
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {f.hold}))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    if (!SettleHold(f.hold, f.user,
                    answerFitting(QStringLiteral("已核实发票已开出（%1），已在电子发票平台冲红").arg(named),
                                  QStringLiteral("已核实发票已开出，已在电子发票平台冲红")),
                    f.when)) {
        const QString why = WhyNotSettled(f.hold);
        out.refusal = why.isEmpty() ? QStringLiteral("这次电子发票开具已在其他工作站核实，没有登记")
                                    : QStringLiteral("这次电子发票开具%1，没有登记").arg(why);
        return out;
    }
    // The invoice issued, by its keys, as an e-invoice issued and not
    // recorded that was red-reversed: what an answered request whose
    // recording failed leaves, once red-reversed.
    PrintedBill issued;
    issued.DJ_ID = out.DJ_ID;
    issued.receivables = months;
    issued.amount = h->money(QStringLiteral("金额"));
    issued.batch = batch;
    issued.number = number;
    issued.what = EInvoiceNotRecorded();
    issued.user = f.user;
    issued.when = f.when;
    SettlePrintedBills({KeepPrintedBill(issued)}, f.user, printed_answer::redReversed(), f.when);
    t.commit();
    return out;
}

} // namespace collection
