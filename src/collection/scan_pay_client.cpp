#include "collection/scan_pay_client.h"

#include "collection/ledger_writeback.h"

#include "platform/clock.h"

#include "collection/collection_holds.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/db_text.h"
#include "common/ledger_guards.h"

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
    // The attempt is answered: settled, it no longer holds the months, so
    // that the payment can stamp them (a hold settled meanwhile keeps its
    // answer). It stays as the record of the payment it became, by its
    // numbers: a confirmation taken up later, at any desk and on any day,
    // finds the collection date the scan was sent with there.
    if (r.attempt > 0) {
        const QString answer = QStringLiteral("扫码支付服务答复支付成功（交易单号 %1）").arg(r.result.jyddh);
        const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("核实结果"));
        const int settled =
            db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ?, 交易单号 = ?, 商户订单号 = ?, "
                                    "等待截止 = NULL WHERE ID = ? AND 核实时间 IS NULL"),
                     {r.user, db::dateTimeValue(r.when.isValid() ? r.when : clock_::now()),
                      limit > 0 && answer.size() > limit ? QStringLiteral("扫码支付服务答复支付成功") : answer, r.result.jyddh,
                      db::textOrNull(r.result.shddh), r.attempt});
        // Settled at another desk meanwhile (its wait was over before this
        // answer came, and the answer there was that nothing was paid): that
        // answer stays, but the attempt still names the payment it became,
        // so that its confirmation, wherever it is taken up, finds the date
        // it was sent with. One that names a payment already keeps it.
        if (settled == 0)
            db::exec(QStringLiteral("UPDATE 待核实事项 SET 交易单号 = ?, 商户订单号 = ? WHERE ID = ? AND 类型 = ? "
                                    "AND COALESCE(交易单号, '') = ''"),
                     {r.result.jyddh, db::textOrNull(r.result.shddh), r.attempt, hold::scanPay()});
    }
    db::exec(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 管理处代号, 应收金额, 实收金额, 微信号, 类型, 日期, DJ_ID, "
                            "商户订单号, 渠道, 收费方式) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '扫码')"),
             {r.result.jyddh, r.officeCode, paid.toVariant(), paid.toVariant(), db::textOrNull(r.result.openid),
              word + QStringLiteral("扫码支付"), r.result.jysj, r.DJ_ID, r.result.shddh, db::textOrNull(word)});
    int stamped = 0;
    // In key order, as the ledger write-back takes them: a collection of the
    // same months at another workstation waits for this one or goes first,
    // never crosswise.
    QList<ReceivableRow> months = r.receivables;
    std::sort(months.begin(), months.end(), [](const ReceivableRow &a, const ReceivableRow &b) { return a.ZJ_ID < b.ZJ_ID; });
    // Locked first, in a statement of their own: a request or a bill kept
    // over a month at another desk meanwhile has committed by the time the
    // stamps read the holds (an update that waited for the row itself would
    // still read them as they were before it waited).
    QList<qint64> keys;
    for (const ReceivableRow &m : std::as_const(months))
        keys << m.ZJ_ID;
    LockMonths(keys);
    Money stampedAmount;
    QList<qint64> lost;
    for (const ReceivableRow &m : months) {
        const int one = db::exec(QStringLiteral("UPDATE WYZJ SET 交易订单号 = ?, 商户订单号 = ? WHERE ZJ_ID = ? AND DJ_ID = ? "
                                           "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND ") +
                                db::moneyIs(QStringLiteral("COALESCE(ZJ_JE, 0)")) +
                                QStringLiteral(" AND COALESCE(ZJ_CNY, '') = ? AND COALESCE(ZJ_LX, '') = ? AND ") +
                                ledger::monthFreeOfPayments(QStringLiteral("WYZJ")),
                            {r.result.jyddh, r.result.shddh, m.ZJ_ID, r.DJ_ID, db::moneyBind(m.金额), m.年月, m.ZJ_LX});
        stamped += one;
        if (one == 1)
            stampedAmount = stampedAmount + m.金额;
        else
            lost << m.ZJ_ID;
    }
    // Charged for months another desk took meanwhile: what the months it
    // stamped do not cover is owed back to the customer, an open matter of
    // the payer until the cashier records it paid back.
    if (!lost.isEmpty() && paid > stampedAmount) {
        Hold h;
        h.类型 = hold::scanOvercharge();
        h.DJ_ID = r.DJ_ID;
        h.月份 = MonthsOf(lost);
        h.金额 = paid - stampedAmount;
        h.明细 = QStringLiteral("%1扫码收款多收（交易单号 %2，商户订单号 %3，实收 %4 元）")
                     .arg(word, r.result.jyddh, r.result.shddh, paid.toString(2));
        h.交易单号 = r.result.jyddh;
        h.商户订单号 = r.result.shddh;
        h.发生时间 = r.when.isValid() ? r.when : clock_::now();
        h.经办人 = r.user;
        RecordHold(h);
    }
    t.commit();
    return stamped;
}

std::optional<bool> ScanPaymentStands(const ScanPayRecord &r, int *stamped)
{
    try {
        if (!db::first(QStringLiteral("SELECT ID FROM 微信交易记录 WHERE 交易单号 = ? AND DJ_ID = ?"), {r.result.jyddh, r.DJ_ID}))
            return false;
        if (stamped) {
            QList<qint64> keys;
            for (const ReceivableRow &m : r.receivables)
                keys << m.ZJ_ID;
            QVariantList binds;
            const QString which = db::keyIn(QStringLiteral("ZJ_ID"), keys, binds);
            binds << r.result.jyddh;
            *stamped = keys.isEmpty() ? 0
                                      : db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ") + which +
                                                       QStringLiteral(" AND 交易订单号 = ?"),
                                                   binds)
                                            .toInt();
        }
        return true;
    } catch (const db::Error &) {
    }
    return std::nullopt;
}

std::optional<ScanOrder> PendingScanOrder(const QList<qint64> &receivables)
{
    if (receivables.isEmpty())
        return std::nullopt;
    QVariantList binds;
    const QString marks = db::keyMarks(receivables, binds);
    // Read by the months' keys; whether a month is unpaid is looked at here,
    // so that no index over the unpaid months of the whole ledger drives it.
    std::optional<db::Row> row;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_SKRQ, 交易订单号, 商户订单号 FROM WYZJ WHERE ZJ_ID IN (") + marks +
                                           QStringLiteral(") AND COALESCE(交易订单号, '') <> '' ORDER BY ZJ_ID"),
                                       binds))
        if (r.isNull(QStringLiteral("ZJ_SKRQ"))) {
            row = r;
            break;
        }
    if (!row)
        return std::nullopt;
    // A payment answered without a merchant order number carries none (Null):
    // the empty text, which every later look-up compares as such.
    const QString merchant = row->text(QStringLiteral("商户订单号"));
    return ScanOrder{row->text(QStringLiteral("交易订单号")), merchant.isNull() ? QStringLiteral("") : merchant};
}

std::optional<UnconfirmedScanPayment> LoadUnconfirmedScanPayment(qint64 DJ_ID, const ScanOrder &order)
{
    // A payment without a merchant order number is stored with none (Null)
    // and found by the empty text: never bound as Null, which equals nothing.
    const QString merchant = order.商户订单号.isNull() ? QStringLiteral("") : order.商户订单号;
    const auto t = db::first(QStringLiteral("SELECT 实收金额, 渠道 FROM 微信交易记录 WHERE 交易单号 = ? "
                                            "AND COALESCE(商户订单号, '') = ? AND DJ_ID = ?"),
                             {order.交易单号, merchant, DJ_ID});
    if (!t)
        return std::nullopt;
    UnconfirmedScanPayment p;
    p.order = ScanOrder{order.交易单号, merchant};
    p.amount = t->money(QStringLiteral("实收金额"));
    p.channel = t->text(QStringLiteral("渠道"));
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND 交易订单号 = ? "
                                                     "AND COALESCE(商户订单号, '') = ? AND ZJ_SKRQ IS NULL ORDER BY ZJ_ID"),
                                      {DJ_ID, order.交易单号, merchant}))
        p.receivables << r.toInt(QStringLiteral("ZJ_ID"));
    if (p.receivables.isEmpty())
        return std::nullopt;
    // Its overcharge is paid back on its own (or with a release of the whole
    // payment): whether open or paid back already, it is no part of what
    // the months are confirmed for.
    if (const auto over = db::first(QStringLiteral("SELECT SUM(金额) AS over FROM 待核实事项 WHERE 类型 = ? AND DJ_ID = ? "
                                                   "AND 交易单号 = ?"),
                                    {hold::scanOvercharge(), DJ_ID, order.交易单号});
        over && !over->isNull(QStringLiteral("over")))
        p.overcharge = over->money(QStringLiteral("over"));
    // The attempt, settled (answered paid at once, or found paid after an
    // unknown outcome), names the payment by its numbers and keeps the date
    // it was sent with.
    if (const auto found = db::first(QStringLiteral("SELECT 收款日期, 发生时间 FROM 待核实事项 WHERE 类型 = ? AND DJ_ID = ? "
                                                    "AND 交易单号 = ? AND 核实时间 IS NOT NULL ORDER BY ID DESC"),
                                     {hold::scanPay(), DJ_ID, order.交易单号}))
        p.collectionDate = found->isNull(QStringLiteral("收款日期")) ? found->dateTime(QStringLiteral("发生时间")).date()
                                                                    : found->date(QStringLiteral("收款日期"));
    return p;
}

namespace {

QDate dateOfAttempt(const db::Row &h)
{
    return h.isNull(QStringLiteral("收款日期")) ? h.dateTime(QStringLiteral("发生时间")).date() : h.date(QStringLiteral("收款日期"));
}

} // namespace

QDate FoundScanDate(qint64 hold)
{
    const auto h = db::first(QStringLiteral("SELECT 发生时间, 收款日期 FROM 待核实事项 WHERE ID = ?"), {hold});
    return h ? dateOfAttempt(*h) : QDate();
}

namespace {

// Why numbers typed for a payment found paid are not recorded: the payment
// recorded already under either of them (its payer's registration, months
// and amount), or the months stamped with one of them; empty when neither.
QString recordedPaymentText(const QString &order, const QString &merchant)
{
    // The months first: a payment stamps them in the transaction that
    // records it, so once they are seen its row is seen too, even when that
    // transaction committed between these two reads.
    const auto stamped = db::first(QStringLiteral("SELECT 交易订单号 FROM WYZJ WHERE 交易订单号 IN (?, ?) OR 商户订单号 IN (?, ?)"),
                                   {order, merchant, order, merchant});
    const auto t = db::first(QStringLiteral("SELECT w.交易单号, w.商户订单号, w.DJ_ID, w.实收金额, r.车主姓名 FROM 微信交易记录 w "
                                            "LEFT JOIN 车位申请登记表 r ON r.登记ID = w.DJ_ID WHERE w.交易单号 IN (?, ?) "
                                            "OR w.商户订单号 IN (?, ?) ORDER BY w.ID"),
                             {order, merchant, order, merchant});
    if (!t)
        return stamped ? QStringLiteral("订单号 %1 已记录在应收上，不能再次登记。请核对商户对账单")
                             .arg(stamped->text(QStringLiteral("交易订单号")))
                       : QString();
    const QString recordedOrder = t->text(QStringLiteral("交易单号"));
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE 交易订单号 = ? ORDER BY ZJ_ID"), {recordedOrder}))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    QStringList what;
    if (!t->text(QStringLiteral("车主姓名")).isEmpty())
        what << t->text(QStringLiteral("车主姓名"));
    what << QStringLiteral("登记ID %1").arg(t->text(QStringLiteral("DJ_ID")));
    if (!months.isEmpty())
        what << QStringLiteral("月份 %1").arg(MonthsOf(months));
    what << QStringLiteral("金额 %1 元").arg(t->money(QStringLiteral("实收金额")).toString(2));
    return QStringLiteral("交易单号 %1、商户订单号 %2 的收款已有记录（%3），不能再次登记。请核对商户对账单")
        .arg(recordedOrder, t->text(QStringLiteral("商户订单号")), what.join(QStringLiteral("，")));
}

FoundScanRecorded recordFound(const FoundScanPayment &f, const QString &order, const QString &merchant, const QString &word);

// A found payment's recording whose commit never answered, read back: true
// when it stands (the attempt settled naming the payment, its row recorded
// for the attempt's registration; `out` then says what was recorded), false
// when none of it does; nullopt when that cannot be told now.
std::optional<bool> foundPaymentStands(qint64 hold, const QString &order, FoundScanRecorded &out)
{
    try {
        const auto h = db::first(QStringLiteral("SELECT DJ_ID, 核实时间, 交易单号 FROM 待核实事项 WHERE ID = ?"), {hold});
        if (!h)
            return std::nullopt;
        const qint64 DJ_ID = h->toInt(QStringLiteral("DJ_ID"));
        const bool paid = db::first(QStringLiteral("SELECT ID FROM 微信交易记录 WHERE 交易单号 = ? AND DJ_ID = ?"), {order, DJ_ID}).has_value();
        const bool settledAsIt = !h->isNull(QStringLiteral("核实时间")) && h->text(QStringLiteral("交易单号")) == order;
        if (paid && settledAsIt) {
            out.DJ_ID = DJ_ID;
            out.receivables.clear();
            for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {hold}))
                out.receivables << r.toInt(QStringLiteral("ZJ_ID"));
            return true;
        }
        if (!paid && !settledAsIt)
            return false;
    } catch (const db::Error &) {
    }
    return std::nullopt;
}

} // namespace

FoundScanRecorded RecordFoundScanPayment(const FoundScanPayment &f)
{
    FoundScanRecorded out;
    const QString order = f.交易单号.trimmed(), merchant = f.商户订单号.trimmed();
    if (order.isEmpty() || merchant.isEmpty()) {
        out.refusal = QStringLiteral("请输入商户对账单上的交易单号和商户订单号");
        return out;
    }
    const QString word = WalletWord(f.wallet);
    if (word.isEmpty()) {
        out.refusal = QStringLiteral("请选择这笔收款的支付渠道（微信或支付宝）");
        return out;
    }
    try {
        return recordFound(f, order, merchant, word);
    } catch (const db::Error &e) {
        // The commit's answer never came: what the database holds now tells
        // whether the payment was recorded, never "没有登记" unread.
        if (db::commitOutcomeUnknown(e)) {
            const std::optional<bool> stands = foundPaymentStands(f.hold, order, out);
            if (stands && *stands)
                return out;
            out.receivables.clear();
            out.refusal = stands ? QStringLiteral("与数据库的连接在登记时中断了，经核对，这笔扫码收款（交易单号 %1）没有登记。请再登记一次")
                                       .arg(order)
                                 : QStringLiteral("与数据库的连接在登记时中断了，不能确定这笔扫码收款（交易单号 %1）是否已经登记。"
                                                  "请重新选择该登记核对：它所付的月份带有这笔收款的，已经登记；没有的，再登记一次")
                                       .arg(order);
            return out;
        }
        // Typed at another workstation too (for this attempt or another
        // one) and recorded there a moment earlier: the payment's number is
        // recorded once (its unique index), and this workstation is told
        // what was recorded. Nothing of this one stays.
        if (!e.isUniqueViolation())
            throw;
        out.refusal = recordedPaymentText(order, merchant);
        if (out.refusal.isEmpty())
            out.refusal = QStringLiteral("交易单号 %1 的收款已有记录，不能再次登记。请核对商户对账单").arg(order);
        out.receivables.clear();
        return out;
    }
}

namespace {

FoundScanRecorded recordFound(const FoundScanPayment &f, const QString &order, const QString &merchant, const QString &word)
{
    FoundScanRecorded out;
    db::Transaction t;
    // The attempt stays locked to the end: a second workstation recording
    // or settling it waits, then finds it settled.
    const auto h = db::firstLocking(lockwait::kHold, QStringLiteral("SELECT 类型, DJ_ID, 月份, 金额, 发生时间, 核实人, 核实时间, 核实结果 FROM 待核实事项 "
                                                                    "WHERE ID = ?") +
                                                         db::dialect::forUpdate(),
                                                     {f.hold});
    if (!h || h->text(QStringLiteral("类型")) != hold::scanPay()) {
        out.refusal = QStringLiteral("找不到这笔结果未知的扫码支付，没有登记");
        return out;
    }
    if (!h->isNull(QStringLiteral("核实时间"))) {
        out.refusal = QStringLiteral("这笔扫码支付已由 %1 于 %2 核实（%3），没有登记")
                          .arg(h->text(QStringLiteral("核实人")),
                               h->dateTime(QStringLiteral("核实时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                               h->text(QStringLiteral("核实结果")));
        return out;
    }
    const Money attempted = h->money(QStringLiteral("金额"));
    if (f.amount != attempted) {
        out.refusal = QStringLiteral("金额 %1 元与上次扫码支付的金额 %2 元不符，没有登记。请核对商户对账单")
                          .arg(f.amount.toString(2), attempted.toString(2));
        return out;
    }
    if (const QString taken = recordedPaymentText(order, merchant); !taken.isEmpty()) {
        out.refusal = taken;
        return out;
    }
    out.DJ_ID = h->toInt(QStringLiteral("DJ_ID"));
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {f.hold}))
        out.receivables << r.toInt(QStringLiteral("ZJ_ID"));

    // Settled first, in this transaction: the attempt no longer holds its
    // months, and nobody else settles it now.
    const QString answer = QStringLiteral("已核实顾客已付款，登记为扫码收款（交易单号 %1）").arg(order);
    const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("核实结果"));
    if (!SettleHold(f.hold, f.user, limit > 0 && answer.size() > limit ? QStringLiteral("已核实顾客已付款，登记为扫码收款") : answer,
                    f.when)) {
        // Another desk's, or a request still on its way: named as it stands.
        const QString why = WhyNotSettled(f.hold);
        out.refusal = why.isEmpty() ? QStringLiteral("这笔扫码支付已在其他工作站核实，没有登记")
                                    : QStringLiteral("这笔扫码支付%1，没有登记").arg(why);
        return out;
    }
    // The attempt names the payment it was found to be, by its numbers: its
    // confirmation, taken up at any desk, finds the date it was sent with.
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 交易单号 = ?, 商户订单号 = ? WHERE ID = ?"), {order, merchant, f.hold});
    // As a paid scan writes it; the time is the attempt's (the statement's
    // own is not asked for). The check that no payment has these numbers is
    // part of the insert.
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    const int inserted = db::exec(
        QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 管理处代号, 应收金额, 实收金额, 类型, 日期, DJ_ID, 商户订单号, 渠道, 收费方式) "
                       "SELECT %1, %2, %3, %3, %4, %5, %6, %1, %4, '扫码' WHERE NOT EXISTS (SELECT 1 FROM 微信交易记录 "
                       "WHERE 交易单号 IN (?, ?) OR 商户订单号 IN (?, ?))")
            .arg(v("VARCHAR(100)"), v("VARCHAR(20)"), v("NUMERIC(19,4)"), v("VARCHAR(20)"), v("VARCHAR(30)"), v("BIGINT")),
        {order, f.officeCode, f.amount.toVariant(), f.amount.toVariant(), word + QStringLiteral("扫码支付"),
         h->dateTime(QStringLiteral("发生时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), out.DJ_ID, merchant, word,
         order, merchant, order, merchant});
    if (inserted != 1) {
        out.refusal = recordedPaymentText(order, merchant);
        if (out.refusal.isEmpty())
            out.refusal = QStringLiteral("交易单号 %1 或商户订单号 %2 的收款已有记录，不能再次登记。请核对商户对账单").arg(order, merchant);
        return out;
    }
    // Every month of the attempt, still unpaid, of its registration and free
    // of any other payment or request: all of them in one statement, or
    // none. None either once the registration is settled or cancelled (at
    // another desk, since the attempt went): its months take no payment.
    int n = 0;
    if (!out.receivables.isEmpty()) {
        QVariantList binds{order, merchant};
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), out.receivables, binds);
        binds << out.DJ_ID;
        n = db::exec(QStringLiteral("UPDATE WYZJ SET 交易订单号 = ?, 商户订单号 = ? WHERE ") + which +
                         QStringLiteral(" AND DJ_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND ") +
                         ledger::monthFreeOfPayments(QStringLiteral("WYZJ")) + QStringLiteral(" AND ") +
                         ledger::registrationLive(QStringLiteral("WYZJ.DJ_ID")),
                     binds);
        // The registration has left the front desk: the payment is recorded
        // all the same (the customer paid), and owed back whole.
        if (n == 0 && !ledger::registrationLeftRefusal(out.DJ_ID, QString()).isEmpty())
            out.receivables.clear();
    }
    // A request apart from its months (collected or changed elsewhere while
    // its outcome was not known, or of a registration settled or cancelled
    // since): the payment stamps none, and all of it is owed back to the
    // customer, an open matter of the payer.
    if (out.receivables.isEmpty()) {
        Hold over;
        over.类型 = hold::scanOvercharge();
        over.DJ_ID = out.DJ_ID;
        over.月份 = h->text(QStringLiteral("月份"));
        over.金额 = f.amount;
        over.明细 = QStringLiteral("%1扫码收款多收（交易单号 %2，商户订单号 %3，实收 %4 元）")
                        .arg(word, order, merchant, f.amount.toString(2));
        over.交易单号 = order;
        over.商户订单号 = merchant;
        over.发生时间 = f.when;
        over.经办人 = f.user;
        RecordHold(over);
        t.commit();
        return out;
    }
    if (n != out.receivables.size()) {
        out.refusal = QStringLiteral("上次扫码支付的月份已在其他地方收款、扫码收款或更改，没有登记。请交财务处理");
        return out;
    }
    // The months still add up to what the customer paid for them.
    QVariantList binds;
    const QString marks = db::keyMarks(out.receivables, binds);
    Money due;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE ZJ_ID IN (") + marks + u')', binds))
        due += r.money(QStringLiteral("ZJ_JE"));
    if (due != f.amount) {
        out.refusal = QStringLiteral("上次扫码支付的月份应收合计已改为 %1 元，与这笔收款的金额 %2 元不符，没有登记。请交财务处理")
                          .arg(due.toString(2), f.amount.toString(2));
        return out;
    }
    t.commit();
    return out;
}

} // namespace

} // namespace collection
