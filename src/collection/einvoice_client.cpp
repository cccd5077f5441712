#include "collection/einvoice_client.h"

#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/invoice_lines.h"
#include "collection/payer_store.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/db_text.h"
#include "common/http_post.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <tuple>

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
    checkEInvoiceBatch(r.invoice.FP_DM, r.billTypeCode);
    // A second invoice of the same code uses the batch already there, also
    // when another workstation has just written it and not yet committed:
    // the insert then waits for that commit and does nothing.
    db::exec(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 入库时间) SELECT %1, %2, %3 "
                            "WHERE NOT EXISTS (SELECT 1 FROM 票据入库单 WHERE 入库单编号 = %1) ON CONFLICT DO NOTHING")
                 .arg(v("VARCHAR(50)"), v("VARCHAR(20)"), v("TIMESTAMP(0)")),
             {r.invoice.FP_DM, db::textOrNull(r.billTypeCode), db::dateTimeValue(r.now), r.invoice.FP_DM});
    const qint64 billId = db::insert(
        QStringLiteral("INSERT INTO 票据 (票据编号, 入库单编号, 开票部门编号, 开票日期, 付款人, 金额, 预开, 收款日期, "
                       "开票人, 收款人, 收款方式, 管理处, 地址, DJ_ID, ZH_ID, 合同编号, 无需打印票据, 税额, 税号, 账号, "
                       "PDFURL, SPURL) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
        {r.invoice.FP_HM, r.invoice.FP_DM, r.开票部门编号, db::dateTimeValue(r.now), r.付款人, r.金额.toVariant(),
         db::dateValue(r.收款日期), r.开票人, r.收款人, r.收款方式, r.管理处, db::textOrNull(r.地址),
         r.DJ_ID > 0 ? QVariant(r.DJ_ID) : QVariant(), db::textOrNull(r.ZH_ID), db::textOrNull(r.合同编号),
         r.税额.toVariant(), db::textOrNull(r.税号), db::textOrNull(r.账号), db::textOrNull(r.invoice.PDF_URL),
         db::textOrNull(r.invoice.SP_URL)},
        QStringLiteral("ID"));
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

namespace {

// The same lines as sent: item, quantity, unit price, amount, rate and tax.
bool sameLines(QList<InvoiceLine> built, QList<InvoiceLine> sent)
{
    const auto key = [](const InvoiceLine &l) {
        return std::make_tuple(l.项目, l.单价.units(), l.数量, l.金额.units(), l.税率.units(), l.税额.units());
    };
    const auto byKey = [&](const InvoiceLine &a, const InvoiceLine &b) { return key(a) < key(b); };
    std::sort(built.begin(), built.end(), byKey);
    std::sort(sent.begin(), sent.end(), byKey);
    if (built.size() != sent.size())
        return false;
    for (int i = 0; i < built.size(); ++i)
        if (key(built.at(i)) != key(sent.at(i)))
            return false;
    return true;
}

} // namespace

FoundEInvoiceRecorded RecordFoundEInvoice(const FoundEInvoice &f)
{
    FoundEInvoiceRecorded out;
    const QString code = f.发票代码.trimmed(), number = f.发票号码.trimmed();
    if (code.isEmpty() || number.isEmpty()) {
        out.refusal = QStringLiteral("请输入电子发票平台上这张发票的发票代码和发票号码");
        return out;
    }
    const QString named = QStringLiteral("发票代码 %1，号码 %2").arg(code, number);
    const QString changed = QStringLiteral("这张发票所开的月份已在其他地方收款或更改，没有登记。请交财务处理");
    try {
        db::Transaction t;
        // The request stays locked to the end: a second workstation
        // recording or settling it waits, then finds it settled.
        const auto h = db::first(QStringLiteral("SELECT 类型, DJ_ID, 金额, 请求内容, 核实人, 核实时间, 核实结果, 收款方式, 钱包, "
                                                "交易单号 FROM 待核实事项 "
                                                "WHERE ID = ?") +
                                     db::dialect::forUpdate(),
                                 {f.hold});
        if (!h || h->text(QStringLiteral("类型")) != hold::eInvoice()) {
            out.refusal = QStringLiteral("找不到这次结果未知的电子发票开具，没有登记");
            return out;
        }
        if (!h->isNull(QStringLiteral("核实时间"))) {
            out.refusal = QStringLiteral("这次电子发票开具已由 %1 于 %2 核实（%3），没有登记")
                              .arg(h->text(QStringLiteral("核实人")),
                                   h->dateTime(QStringLiteral("核实时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                   h->text(QStringLiteral("核实结果")));
            return out;
        }
        const std::optional<EInvoiceRequest> request = ParseEInvoiceRequest(h->text(QStringLiteral("请求内容")));
        if (!request) {
            out.refusal = QStringLiteral("这次电子发票开具没有保存开票内容，不能登记。请交财务处理");
            return out;
        }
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
        // The months the request was for, as they stand now.
        QList<ReceivableRow> rows;
        for (const db::Row &r : db::select(QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.ZJ_JE, w.ZJ_LX, s.XM, s.对应科目 FROM WYZJ w "
                                                          "JOIN 待核实事项应收 a ON a.ZJ_ID = w.ZJ_ID LEFT JOIN SETUPSFXM s "
                                                          "ON s.DH = w.ZJ_LX WHERE a.事项ID = ? ORDER BY w.ZJ_CNY, w.ZJ_LX, w.ZJ_ID"),
                                           {f.hold})) {
            ReceivableRow row;
            row.ZJ_ID = r.toInt(QStringLiteral("ZJ_ID"));
            row.年月 = r.text(QStringLiteral("ZJ_CNY"));
            row.金额 = r.money(QStringLiteral("ZJ_JE"));
            row.ZJ_LX = r.text(QStringLiteral("ZJ_LX"));
            row.收费项目 = r.text(QStringLiteral("XM"));
            row.对应科目 = r.text(QStringLiteral("对应科目"));
            row.tick = Tick::Selected;
            rows << row;
            out.receivables << row.ZJ_ID;
        }
        const QString office = reg->text(QStringLiteral("管理处"));
        QList<InvoiceLine> lines = LinesOfMonths(rows, office);
        const InvoiceTotals totals = TotalsOf(lines);
        // The invoice issued is the request as sent: the months must still
        // make those very lines, at the amount the request held.
        if (rows.isEmpty() || !sameLines(lines, request->lines) || totals.合计 != h->money(QStringLiteral("金额"))) {
            out.refusal = QStringLiteral("这张发票的内容与它所开月份现在的应收不符（月份已收款、删除或金额已改），没有登记。请交财务处理");
            return out;
        }
        // What the invoice says of each line: its months as sent.
        for (InvoiceLine &l : lines)
            for (const InvoiceLine &sent : request->lines)
                if (sent.项目 == l.项目 && sent.单价 == l.单价 && sent.数量 == l.数量)
                    l.摘要 = sent.摘要;

        WriteBackInput in;
        in.receivables = rows;
        in.lines = lines;
        in.issuedBatch = code;
        in.issuedNumber = number;
        in.collectionDate = f.收款日期;
        in.paymentMethod = method;
        in.userName = f.user;
        in.today = f.when.date();
        in.登记ID = out.DJ_ID;
        in.scanOrder = scanOrder;
        const WriteBackResult wb = 处理WYZJ数据(in);
        if (!wb.ok() || wb.statements.size() != rows.size()) {
            out.refusal = changed;
            return out;
        }

        // Settled first (the hold, then the bill, then the months): the
        // request no longer holds its months, and nobody else settles it now.
        const QString answer = QStringLiteral("已核实发票已开出，登记为电子发票（%1）").arg(named);
        const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("核实结果"));
        if (!SettleHold(f.hold, f.user, limit > 0 && answer.size() > limit ? QStringLiteral("已核实发票已开出，登记为电子发票") : answer,
                        f.when)) {
            const QString why = WhyNotSettled(f.hold);
            out.refusal = why.isEmpty() ? QStringLiteral("这次电子发票开具已在其他工作站核实，没有登记")
                                        : QStringLiteral("这次%1，没有登记").arg(why);
            return out;
        }
        EInvoiceRecord rec;
        rec.invoice = {code, number, QString(), QString()};
        rec.billTypeCode = f.billTypeCode;
        rec.开票部门编号 = OfficeDepartment(office);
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
        rec.收款日期 = f.收款日期;
        rec.lines = lines;
        // The bills out over the months, as the cashier answered for them
        // when the request went (a kept bill not voided, a bill issued in
        // advance not taken back), are settled by this recording as they
        // would have been by the answered request's.
        out.billId = RecordEInvoice(rec, wb.statements, SettlesOfAnswers(BillsOutAnswered(f.hold), f.user));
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
    } catch (const ReceivableChanged &) {
        out.refusal = changed;
    } catch (const EInvoiceCodeIsPaperBook &e) {
        out.refusal = e.message() + QStringLiteral("，没有登记。请核对发票代码");
    } catch (const db::Error &e) {
        if (!e.isUniqueViolation())
            throw;
        out.refusal = QStringLiteral("%1 的电子发票已有记录，不能再次登记").arg(named);
    }
    out.receivables.clear();
    out.billId = 0;
    return out;
}

} // namespace collection
