#include "collection/einvoice_client.h"

#include "common/db.h"
#include "common/http_post.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <QStringList>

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

qint64 RecordEInvoice(const EInvoiceRecord &r, const QList<Statement> &writeBack, const BillsOutSettled &settles)
{
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    db::Transaction t;
    // The bills out over the months first (holds, then bill rows), then the
    // invoice's rows, then the ledger: the order every writer takes them.
    SettleBillsOut(settles, r.now.isValid() ? r.now : clock_::now());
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
    ReleaseVoidedAdvanceMonths(settles);
    RunWriteBack(writeBack);
    t.commit();
    return billId;
}

} // namespace collection
