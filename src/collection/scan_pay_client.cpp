#include "collection/scan_pay_client.h"

#include "common/db.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace collection {

Wallet WalletOf(const QString &method)
{
    if (method.contains(QStringLiteral("微信")))
        return Wallet::WeChat;
    if (method.contains(QStringLiteral("支付宝")))
        return Wallet::Alipay;
    return Wallet::None;
}

QString WalletWord(Wallet w)
{
    return w == Wallet::WeChat ? QStringLiteral("微信") : w == Wallet::Alipay ? QStringLiteral("支付宝") : QString();
}

FormFields ScanPayFields(Wallet wallet, const QString &amount, const QString &code, const QString &officeCode)
{
    return {{QStringLiteral("type"), wallet == Wallet::Alipay ? QStringLiteral("2") : QStringLiteral("1")},
            {QStringLiteral("money"), amount},
            {QStringLiteral("txm"), code},
            {QStringLiteral("glc"), officeCode},
            {QStringLiteral("spxq"), QStringLiteral("停车收费")}};
}

namespace {

ScanPayCode codeOf(const QString &text)
{
    if (text == QLatin1String("100"))
        return ScanPayCode::Success;
    if (text == QLatin1String("102"))
        return ScanPayCode::Failure;
    if (text == QLatin1String("103"))
        return ScanPayCode::CodeRefused;
    return ScanPayCode::Other;
}

void take(ScanPayResult &r, const QString &key, const QString &value)
{
    if (key == QLatin1String("shddh")) r.shddh = value;
    else if (key == QLatin1String("jysj")) r.jysj = value;
    else if (key == QLatin1String("jyddh")) r.jyddh = value;
    else if (key == QLatin1String("openid")) r.openid = value;
    else if (key == QLatin1String("ZFRBS")) r.ZFRBS = value;
    else if (key == QLatin1String("ssje")) r.ssje = Money::parse(value.trimmed());
}

QString jsonText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', 4);
    return {};
}

} // namespace

std::optional<ScanPayReply> ParseScanPayReply(const QString &reply)
{
    ScanPayReply out;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.trimmed().toUtf8());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        if (!o.contains(QStringLiteral("code")))
            return std::nullopt;
        const QJsonValue c = o.value(QStringLiteral("code"));
        out.codeText = c.isDouble() ? QString::number(c.toInteger()) : c.toString().trimmed();
        out.code = codeOf(out.codeText);
        out.cleaned = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
        const QJsonObject content = o.value(QStringLiteral("content")).toObject();
        for (auto it = content.begin(); it != content.end(); ++it)
            take(out.result, it.key(), jsonText(it.value()));
        return out;
    }
    // The text form: "key":"value" pairs become key|value, quotes go.
    QString cleaned = reply;
    cleaned.replace(QStringLiteral("\":\""), QStringLiteral("\"|\""));
    cleaned.remove(u'"');
    out.cleaned = cleaned;
    const int at = cleaned.indexOf(QStringLiteral("content:"));
    if (at < 0)
        return std::nullopt;
    const QStringList head = cleaned.left(at).split(u':');
    if (head.size() < 2)
        return std::nullopt;
    out.codeText = head.at(1).section(u',', 0, 0).trimmed();
    out.code = codeOf(out.codeText);
    QString content = cleaned.mid(at + 8);
    content.remove(u'{').remove(u'}');
    for (const QString &item : content.split(u',')) {
        int sep = item.indexOf(u'|');
        if (sep < 0)
            sep = item.indexOf(u':');   // a number sent without quotes
        if (sep > 0)
            take(out.result, item.left(sep).trimmed(), item.mid(sep + 1).trimmed());
    }
    return out;
}

int RecordScanPayment(const ScanPayRecord &r)
{
    const QString word = WalletWord(r.wallet);
    const Money paid = r.result.ssje.value_or(Money());
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 管理处代号, 应收金额, 实收金额, 微信号, 类型, 日期, DJ_ID, "
                            "商户订单号, 渠道, 收费方式) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '扫码')"),
             {r.result.jyddh, r.officeCode, paid.toVariant(), paid.toVariant(), db::textOrNull(r.result.openid),
              word + QStringLiteral("扫码支付"), r.result.jysj, r.DJ_ID, r.result.shddh, db::textOrNull(word)});
    int stamped = 0;
    // In key order, as the ledger write-back takes them: a collection of the
    // same months at another workstation waits for this one or goes first,
    // never crosswise.
    QList<qint64> months = r.receivables;
    std::sort(months.begin(), months.end());
    for (qint64 zj : months)
        stamped += db::exec(QStringLiteral("UPDATE WYZJ SET 交易订单号 = ?, 商户订单号 = ? WHERE ZJ_ID = ? "
                                           "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND COALESCE(交易订单号, '') = ''"),
                            {r.result.jyddh, r.result.shddh, zj});
    t.commit();
    return stamped;
}

std::optional<ScanOrder> PendingScanOrder(const QList<qint64> &receivables)
{
    if (receivables.isEmpty())
        return std::nullopt;
    QStringList marks;
    QVariantList binds;
    for (qint64 id : receivables) {
        marks << QStringLiteral("?");
        binds << id;
    }
    const auto row = db::first(QStringLiteral("SELECT 交易订单号, 商户订单号 FROM WYZJ WHERE ZJ_SKRQ IS NULL "
                                              "AND COALESCE(交易订单号, '') <> '' AND ZJ_ID IN (") +
                                   marks.join(u',') + QStringLiteral(") ORDER BY ZJ_ID"),
                               binds);
    if (!row)
        return std::nullopt;
    return ScanOrder{row->text(QStringLiteral("交易订单号")), row->text(QStringLiteral("商户订单号"))};
}

std::optional<UnconfirmedScanPayment> LoadUnconfirmedScanPayment(qint64 DJ_ID, const ScanOrder &order)
{
    const auto t = db::first(QStringLiteral("SELECT 实收金额, 渠道 FROM 微信交易记录 WHERE 交易单号 = ? AND 商户订单号 = ? "
                                            "AND DJ_ID = ?"),
                             {order.交易单号, order.商户订单号, DJ_ID});
    if (!t)
        return std::nullopt;
    UnconfirmedScanPayment p;
    p.order = order;
    p.amount = t->money(QStringLiteral("实收金额"));
    p.channel = t->text(QStringLiteral("渠道"));
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND 交易订单号 = ? "
                                                     "AND 商户订单号 = ? AND ZJ_SKRQ IS NULL ORDER BY ZJ_ID"),
                                      {DJ_ID, order.交易单号, order.商户订单号}))
        p.receivables << r.toInt(QStringLiteral("ZJ_ID"));
    if (p.receivables.isEmpty())
        return std::nullopt;
    return p;
}

} // namespace collection
