#include "collection/collection_holds.h"

#include <QSet>

#include "collection/bill_stock.h"
#include "collection/invoice_lines.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/db_text.h"
#include "common/ledger_guards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>

namespace collection {

namespace {

// The invoice lines and the months of an e-invoice request or a VAT
// export, as it was sent: the lines one by one (a request has few), the
// months in one statement whatever their number.
void recordSentLines(qint64 id, const Hold &h)
{
    for (int i = 0; i < h.lines.size(); ++i) {
        const InvoiceLine &l = h.lines.at(i);
        db::exec(QStringLiteral("INSERT INTO 待核实事项开票数据 (事项ID, 行号, 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 不含税单价, "
                                "不含税金额, 科目代号, 收费项目代号, 应税科目, 非日常, SKDH, SKXM) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, i + 1, db::textOrNull(l.项目), db::textOrNull(l.摘要), db::textOrNull(l.单位), l.数量,
                  l.单价.toVariant(), l.金额.toVariant(), l.税率.toVariant(), l.税额.toVariant(), l.netUnitPriceText(),
                  l.不含税金额.toVariant(), db::textOrNull(l.对应科目), db::textOrNull(l.收费项目代号),
                  db::textOrNull(l.应税科目), l.rowData == 1 ? 0 : 1, db::textOrNull(l.SKDH), db::textOrNull(l.SKXM)});
    }
    if (h.monthsSent.isEmpty())
        return;
    QJsonArray rows;
    for (const SentMonth &m : h.monthsSent)
        rows.append(QJsonArray{QString::number(m.ZJ_ID), QString::number(m.line), m.年月, m.ZJ_LX, m.金额.toSqlText()});
    const QString source = db::engine() == db::Engine::PostgreSQL ? QStringLiteral("json_array_elements(CAST(? AS JSON))")
                                                                  : QStringLiteral("json_each(?)");
    db::exec(QStringLiteral("INSERT INTO 待核实事项开票应收 (事项ID, ZJ_ID, 行号, 年月, 收费项目代号, 金额) "
                            "SELECT ?, CAST(j.value ->> 0 AS BIGINT), CAST(j.value ->> 1 AS INTEGER), j.value ->> 2, "
                            "j.value ->> 3, CAST(j.value ->> 4 AS NUMERIC) FROM ") +
                 source + QStringLiteral(" j"),
             {id, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
}

} // namespace

namespace {

// Stores `h`; with `whileLive`, only while its registration is neither
// settled nor cancelled, in the insert itself (0 when it is not).
qint64 recordHold(const Hold &h, bool whileLive)
{
    db::Transaction t;
    const QString columns =
        QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, 票据入库单编号, "
                       "票据编号, 票据用途, 结果未知, 不可记录, 退票原事项ID, 收款种类, 收款方式, 钱包, 交易单号, 商户订单号, 导出单据号, "
                       "收款日期, 打印日期, 结账发票) ");
    const QString values = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
    QVariantList binds{
        h.类型, h.DJ_ID, db::textOrNull(MonthsText((h.月份.isEmpty() ? MonthsOf(h.receivables) : h.月份).split(u',', Qt::SkipEmptyParts),
                                                  dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("月份")))),
         h.金额.toVariant(),
         db::textOrNull(h.明细), db::textOrNull(h.请求内容), db::dateTimeValue(h.发生时间), db::textOrNull(h.经办人),
         db::textOrNull(h.票据入库单编号), db::textOrNull(h.票据编号), db::textOrNull(h.票据用途), h.结果未知 ? 1 : 0,
         h.不可记录 ? 1 : 0, h.退票原事项ID > 0 ? QVariant(h.退票原事项ID) : QVariant(),
         db::textOrNull(h.收款种类), db::textOrNull(h.收款方式), db::textOrNull(h.钱包), db::textOrNull(h.交易单号),
         db::textOrNull(h.商户订单号), db::textOrNull(h.导出单据号), h.收款日期.isValid() ? db::dateValue(h.收款日期) : QVariant(),
         h.打印日期.isValid() ? db::dateValue(h.打印日期) : QVariant(), h.结账发票 ? 1 : 0};
    qint64 id = 0;
    if (whileLive) {
        // A settlement or a cancellation committed at another desk since
        // the payer was chosen is seen by the insert: nothing is sent.
        binds << h.DJ_ID;
        const auto r = db::first(columns + QStringLiteral("SELECT ") + values + QStringLiteral(" WHERE ") +
                                     ledger::registrationLive(QStringLiteral("?")) + QStringLiteral(" RETURNING ID"),
                                 binds);
        if (!r) {
            t.commit();   // nothing written
            return 0;
        }
        id = r->value(0).toLongLong();
    } else {
        id = db::insert(columns + QStringLiteral("VALUES (") + values + u')', binds, QStringLiteral("ID"));
    }
    for (qint64 zj : h.receivables)
        db::exec(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
    for (int i = 0; i < h.billsOut.size(); ++i) {
        const BillOutAnswer &b = h.billsOut.at(i);
        db::exec(QStringLiteral("INSERT INTO 待核实事项票据 (事项ID, 序号, 已打印事项ID, 票据ID, 入库单编号, 票据编号, 预开, 答复) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, i + 1, b.keptHold > 0 ? QVariant(b.keptHold) : QVariant(), b.billId > 0 ? QVariant(b.billId) : QVariant(),
                  db::textOrNull(b.batch), db::textOrNull(b.number), b.inAdvance ? 1 : 0, db::textOrNull(b.answer)});
    }
    recordSentLines(id, h);
    t.commit();
    return id;
}

} // namespace

qint64 RecordHold(const Hold &h)
{
    return recordHold(h, false);
}

namespace {

const QString kChanged = QStringLiteral("所选应收已在其他地方收款或更改");

// Why a request built on `h` (its kind, registration, billed scan and the
// answers about bills out stored with it) may not be stored or held over
// its months now; empty when every condition still holds. Read in one
// statement by the months' keys, inside the caller's transaction, after
// the months are locked. A request `toBeSent` is refused too over a
// registration whose settlement invoice is kept; one put back over its
// months (nothing sent) is not.
QString attemptRefusal(const Hold &h, const QList<ReceivableRow> &asListed, bool toBeSent = true)
{
    const bool eInvoice = h.类型 == hold::eInvoice();
    const QString billed = eInvoice ? h.交易单号.trimmed() : QString();
    QList<qint64> answeredKept;
    for (const BillOutAnswer &b : h.billsOut)
        if (b.keptHold > 0)
            answeredKept << b.keptHold;
    QVariantList binds;
    const QString kept = db::keyIn(QStringLiteral("p.ID"), answeredKept, binds);
    // A settlement's tax-control invoice kept over the registration, unless
    // the request goes with the answer that it is voided (its recording
    // settles it first): nothing is sent to a service for such a month.
    const QString settlementKept = db::keyIn(QStringLiteral("s.ID"), answeredKept, binds);
    QString elsewhere = QStringLiteral("0");
    if (!billed.isEmpty()) {
        binds << billed;
        elsewhere = QStringLiteral("(SELECT COUNT(*) FROM WYZJ o WHERE o.交易订单号 = ? AND o.ZJ_SKRQ IS NULL AND NOT ") +
                    db::keyIn(QStringLiteral("o.ZJ_ID"), h.receivables, binds) + u')';
    }
    const QString months = db::keyIn(QStringLiteral("w.ZJ_ID"), h.receivables, binds);
    // Each month as it stands, with what else is open over it: another
    // request of unknown outcome, a bill kept as printed that the request's
    // answers do not name; and whether the scan it bills stamps a month
    // outside it.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT w.ZJ_ID, w.DJ_ID, w.ZJ_SKRQ, w.ZJ_Jzrq, w.ZJ_JE, w.ZJ_CNY, w.ZJ_LX, w.交易订单号, w.发票号码, "
                       "w.票据入库单编号, CASE WHEN ") +
            ledger::heldByUnknownOutcome(QStringLiteral("w")) +
            QStringLiteral(" THEN 1 ELSE 0 END AS 另有请求, (SELECT MIN(p.ID) FROM 待核实事项应收 k JOIN 待核实事项 p ON p.ID = k.事项ID "
                           "WHERE k.ZJ_ID = w.ZJ_ID AND p.核实时间 IS NULL AND p.类型 = '") +
            hold::printedBill() + QStringLiteral("' AND COALESCE(p.票据用途, '') <> '退票' AND NOT ") + kept +
            QStringLiteral(") AS 未答票据, (SELECT MIN(s.ID) FROM 待核实事项 s WHERE s.DJ_ID = w.DJ_ID AND s.类型 = '") +
            hold::printedBill() +
            QStringLiteral("' AND s.结账发票 = 1 AND s.核实时间 IS NULL AND COALESCE(s.不可记录, 0) = 0 AND NOT ") + settlementKept +
            QStringLiteral(") AS 结账发票, ") + elsewhere + QStringLiteral(" AS 扫码别月 FROM WYZJ w WHERE ") + months + QStringLiteral(" ORDER BY w.ZJ_ID"),
        binds);
    if (rows.size() != h.receivables.size())
        return kChanged;
    // What the request charges or bills is what its months add up to.
    Money total;
    for (const db::Row &r : rows)
        total += r.tryMoney(QStringLiteral("ZJ_JE")).value_or(Money());
    if (!h.金额.isZero() && total != h.金额)
        return kChanged;
    for (const db::Row &r : rows) {
        const qint64 zj = r.toInt(QStringLiteral("ZJ_ID"));
        if (!r.isNull(QStringLiteral("ZJ_SKRQ")) || !r.isNull(QStringLiteral("ZJ_Jzrq")) ||
            (h.DJ_ID > 0 && r.toInt(QStringLiteral("DJ_ID")) != h.DJ_ID))
            return kChanged;
        for (const ReceivableRow &l : asListed)
            if (l.ZJ_ID == zj && (r.tryMoney(QStringLiteral("ZJ_JE")).value_or(Money()) != l.金额 ||
                                  r.text(QStringLiteral("ZJ_CNY")) != l.年月 || r.text(QStringLiteral("ZJ_LX")) != l.ZJ_LX))
                return kChanged;
        const QString carried = r.text(QStringLiteral("交易订单号")).trimmed();
        if (r.toInt(QStringLiteral("另有请求")) != 0 || carried != billed) {
            // Told as the write-back tells it: the payment on the month, the
            // billed scan's release, the other request.
            const QString why = CollectionBlockedBy({zj}, billed);
            return why.isEmpty() ? kChanged : why;
        }
        if (toBeSent && !r.isNull(QStringLiteral("结账发票"))) {
            const QString why = ledger::settlementInvoiceKeptRefusal(r.toInt(QStringLiteral("DJ_ID")),
                                                                     eInvoice ? QStringLiteral("开具电子发票") : QStringLiteral("扫码收款"));
            return why.isEmpty() ? kChanged : why;
        }
        if (!eInvoice)
            continue;
        // A bill out over the month, which the request was not sent with
        // an answer about: a second bill for it would go unasked.
        const QString number = r.text(QStringLiteral("发票号码")).trimmed();
        if (!number.isEmpty()) {
            const QString batch = r.text(QStringLiteral("票据入库单编号")).trimmed();
            const bool answered = std::any_of(h.billsOut.cbegin(), h.billsOut.cend(), [&](const BillOutAnswer &b) {
                return b.keptHold <= 0 && b.number.trimmed() == number && b.batch.trimmed() == batch;
            });
            if (!answered)
                return ReceivableBilledInAdvance(zj, batch, number).message();
        }
        if (!r.isNull(QStringLiteral("未答票据"))) {
            const qint64 id = r.toInt(QStringLiteral("未答票据"));
            const auto k = db::first(QStringLiteral("SELECT 明细, 请求内容 FROM 待核实事项 WHERE ID = ?"), {id});
            return ReceivableBillKept(zj, id, k ? k->text(QStringLiteral("明细")) : QString(),
                                      k && k->text(QStringLiteral("请求内容")) == EInvoiceNotRecorded())
                .message();
        }
    }
    if (!rows.isEmpty() && rows.first().toInt(QStringLiteral("扫码别月")) != 0)
        return QStringLiteral("扫码收款（交易单号 %1）所付的月份已更改").arg(billed);
    return {};
}

std::function<void()> &beforeAttempt()
{
    static std::function<void()> f;
    return f;
}

} // namespace

void SetBeforeAttempt(std::function<void()> f)
{
    beforeAttempt() = std::move(f);
}

qint64 RecordAttempt(const Hold &h, const QList<ReceivableRow> &asListed, QString *refusal,
                     const std::optional<CollectionDay> &day)
{
    if (beforeAttempt())
        beforeAttempt()();
    if (h.receivables.isEmpty()) {
        if (refusal)
            *refusal = kChanged;
        return 0;
    }
    db::Transaction t;
    // The date the request collects on is in an open period, read after the
    // period's lock: a close committed meanwhile is seen, one to come waits
    // until the attempt is stored.
    std::optional<PeriodLock> period;
    if (day) {
        period.emplace();
        if (IsPeriodClosed(day->department, day->date))
            throw PeriodClosed(0);
    }
    // A collection, a scan's stamp, a release or a bill kept at another desk
    // has either committed by the time the locks are granted (and is seen
    // below), or it waits for this attempt and then sees the hold.
    LockMonths(h.receivables);
    if (const QString why = attemptRefusal(h, asListed); !why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return 0;   // rolled back: nothing stored
    }
    const qint64 id = recordHold(h, true);
    if (id == 0) {
        if (refusal) {
            *refusal = ledger::registrationLeftRefusal(h.DJ_ID, h.类型 == hold::eInvoice() ? QStringLiteral("开具电子发票")
                                                                                          : QStringLiteral("扫码收款"));
            if (refusal->isEmpty())
                *refusal = kChanged;
        }
        return 0;   // rolled back: nothing stored
    }
    // On its way from now, by the server's clock in UTC, whichever
    // workstation reads it: when it began and the moment its wait is over
    // are reckoned by the statement itself, never by a workstation's clock
    // or in its time zone.
    if (h.等待秒数 > 0) {
        const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("工作站"));
        const QString desk = h.工作站.isEmpty() ? ThisWorkstation() : h.工作站;
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待开始 = %1, 等待截止 = %2, 等待秒数 = ?, 工作站 = ?, 等待程序 = ? WHERE ID = ?")
                     .arg(ledger::requestClock(), ledger::requestWaitEnds()),
                 {ledger::waitValue(h.等待秒数), h.等待秒数, db::textOrNull(limit > 0 ? desk.left(limit) : desk), ThisProgramRun(), id});
    }
    t.commit();
    return id;
}

QString OnItsWayCondition(const QString &alias)
{
    return ledger::requestOnItsWay(alias);
}

QString WaitColumns(const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral("%1等待开始, %1等待截止, %1等待秒数, %1工作站, %1等待程序, CASE WHEN %2 THEN 1 ELSE 0 END AS 在途")
        .arg(a, OnItsWayCondition(alias));
}

void ReadWait(Hold &h, const db::Row &r)
{
    h.等待开始 = r.dateTime(QStringLiteral("等待开始"));
    h.等待截止 = r.dateTime(QStringLiteral("等待截止"));
    h.等待秒数 = int(r.toInt(QStringLiteral("等待秒数")));
    h.工作站 = r.text(QStringLiteral("工作站"));
    h.等待程序 = r.text(QStringLiteral("等待程序"));
    h.onItsWay = r.toInt(QStringLiteral("在途")) != 0;
}

QString ThisWorkstation()
{
    const QString host = QSysInfo::machineHostName();
    const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("工作站"));
    return limit > 0 ? host.left(limit) : host;
}

QString ThisProgramRun()
{
    static const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return run;
}

namespace {
QSet<qint64> &waitsHere()
{
    static QSet<qint64> ids;
    return ids;
}
} // namespace

void WaitingHere(qint64 id, bool waiting)
{
    if (id == 0)
        return;
    if (waiting)
        waitsHere().insert(id);
    else
        waitsHere().remove(id);
}

bool WaitedForHere(qint64 id)
{
    return waitsHere().contains(id);
}

bool SentHereEarlier(const Hold &h)
{
    if (!h.onItsWay || h.工作站.isEmpty() || h.工作站.compare(ThisWorkstation(), Qt::CaseInsensitive) != 0)
        return false;
    // A print or export this very run put on its way and no longer waits
    // for (its record's commit never answered, say) is this program's own
    // as much as one an earlier run left.
    return h.等待程序 != ThisProgramRun() || (h.类型 == hold::printedBill() && !WaitedForHere(h.ID));
}

namespace {

// "正在等待结果（张敏在工作站 … 于 … 发出，最长等待 60 秒；明细）"
QString waitingText(const Hold &h)
{
    QString by = h.经办人;
    if (!h.工作站.isEmpty())
        by += QStringLiteral("在工作站 %1 ").arg(h.工作站);
    else if (!by.isEmpty())
        by += u' ';
    // When it went, by the server's clock shown in this workstation's time
    // (a request stored by an earlier version knows only its desk's stamp).
    const QDateTime sent = h.等待开始.isValid() ? db::fromServerUtc(h.等待开始) : h.发生时间;
    const int longest = h.等待秒数 + kAnswerMarginSeconds;
    // A print's wait is renewed while its dialog stays open there.
    const QString wait = h.类型 == hold::printedBill()
                             ? QStringLiteral("在那里的窗口关闭之前一直等待，程序在那里中断的，最长再等 %1 秒").arg(longest)
                             : QStringLiteral("最长等待 %1 秒").arg(longest);
    return QStringLiteral("正在等待结果（%1于 %2 发出，%3；%4）")
        .arg(by, sent.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), wait, h.明细);
}

} // namespace

QString OnItsWayText(const Hold &h)
{
    if (!h.导出单据号.isEmpty())
        return QStringLiteral("增值税发票导出") + waitingText(h);
    if (h.类型 == hold::printedBill())
        return QStringLiteral("税控发票打印") + waitingText(h);
    return (h.类型 == hold::scanPay() ? QStringLiteral("扫码支付") : QStringLiteral("电子发票开具")) + waitingText(h);
}

QString OnItsWayAdvice(const Hold &h, const QString &usual)
{
    if (!SentHereEarlier(h))
        return usual;
    const QDateTime ends = db::fromServerUtc(h.等待截止);
    if (h.等待程序 == ThisProgramRun())
        return QStringLiteral("它是本程序发出的，本程序已不在等待它的结果，它的等待于 %1 结束，之后再操作，即可在这里核实处理它")
            .arg(ends.toString(QStringLiteral("HH:mm:ss")));
    return QStringLiteral("它是本工作站（%1）发出的，本程序没有在等待它的结果：本机上另一个程序窗口正在等待它的，请在那里等它的结果；"
                          "否则它是本工作站的程序在等待结果时关闭前发出的，它的等待于 %2 结束，之后再操作，即可在这里核实处理它")
        .arg(h.工作站, ends.toString(QStringLiteral("HH:mm:ss")));
}

bool MarkOutcomeUnknown(qint64 id)
{
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = NULL WHERE ID = ? AND 核实时间 IS NULL"), {id}) == 1;
}

Reopened ReopenUnknownOutcome(qint64 id, const QString &note)
{
    db::Transaction t;
    // The request first, then its months (the order every writer takes).
    const auto r = db::firstLocking(lockwait::kHold, QStringLiteral("SELECT 类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, 核实时间, 核实结果, "
                                                                    "收款种类, 收款方式, 钱包, 交易单号, 商户订单号 FROM 待核实事项 WHERE ID = ?") +
                                                         db::dialect::forUpdate(),
                                                     {id});
    if (!r)
        return Reopened::MonthsTaken;
    if (r->isNull(QStringLiteral("核实时间"))) {
        t.commit();
        return Reopened::Open;
    }
    Hold h;
    h.ID = id;
    h.类型 = r->text(QStringLiteral("类型"));
    h.DJ_ID = r->toInt(QStringLiteral("DJ_ID"));
    h.金额 = r->tryMoney(QStringLiteral("金额")).value_or(Money());
    h.交易单号 = r->text(QStringLiteral("交易单号"));
    for (const db::Row &m : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {id}))
        h.receivables << m.toInt(QStringLiteral("ZJ_ID"));
    h.billsOut = BillsOutAnswered(id);
    if (h.receivables.isEmpty())
        return Reopened::MonthsTaken;
    LockMonths(h.receivables);
    const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("明细"));
    QString told = r->text(QStringLiteral("明细"));
    if (limit > 0 && told.size() + note.size() > limit)
        told = told.left(std::max<qsizetype>(0, limit - note.size() - 1)) + u'…';
    if (!attemptRefusal(h, {}, false).isEmpty()) {
        // Answered there that the customer did not pay (or that no invoice
        // was issued), and the months collected or changed since: what that
        // answer said is still not known to be true, but the months are no
        // longer this request's to hold. It stays open apart from them, a
        // matter of its payer (OpenMattersOfPayer): the settled request keeps
        // the answer given there, and a copy of it without months, with what
        // it was sent for, is what is still to be settled.
        const QString answer = r->text(QStringLiteral("核实结果"));
        if (answer != request_answer::notPaid() && answer != request_answer::notIssued())
            return Reopened::MonthsTaken;
        Hold apart;
        apart.类型 = h.类型;
        apart.DJ_ID = h.DJ_ID;
        apart.月份 = r->text(QStringLiteral("月份"));
        apart.金额 = h.金额;
        apart.明细 = told + note;
        apart.请求内容 = r->text(QStringLiteral("请求内容"));
        apart.发生时间 = r->dateTime(QStringLiteral("发生时间"));
        apart.经办人 = r->text(QStringLiteral("经办人"));
        apart.收款种类 = r->text(QStringLiteral("收款种类"));
        apart.收款方式 = r->text(QStringLiteral("收款方式"));
        apart.钱包 = r->text(QStringLiteral("钱包"));
        apart.交易单号 = h.交易单号;
        apart.商户订单号 = r->text(QStringLiteral("商户订单号"));
        RecordHold(apart);
        t.commit();
        return Reopened::Apart;
    }
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = NULL, 核实时间 = NULL, 核实结果 = NULL, 等待截止 = NULL, 明细 = ? "
                            "WHERE ID = ?"),
             {told + note, id});
    t.commit();
    return Reopened::Reopened;
}

bool NothingStandsOver(const QList<qint64> &months, const QString &department, const QDate &date)
{
    if (months.isEmpty())
        return false;
    QVariantList binds;
    const QString held = db::keyIn(QStringLiteral("a.ZJ_ID"), months, binds);
    const QString marked = db::keyIn(QStringLiteral("w.ZJ_ID"), months, binds);
    binds << (department.isNull() ? QStringLiteral("") : department) << db::dateValue(date);
    // Each part found from the months' keys (the index of 待核实事项应收 by
    // ZJ_ID, the ledger's key), stopping at the first row it finds.
    const auto r = db::first(
        QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM 待核实事项应收 a JOIN 待核实事项 h ON h.ID = a.事项ID "
                       "WHERE ") +
            held +
            QStringLiteral(" AND h.核实时间 IS NULL) OR EXISTS (SELECT 1 FROM WYZJ w WHERE ") + marked +
            QStringLiteral(" AND (COALESCE(w.交易订单号, '') <> '' OR COALESCE(w.发票号码, '') <> '' OR ") +
            ledger::settlementInvoiceKept(QStringLiteral("w.DJ_ID")) +
            QStringLiteral(")) "
                           "OR EXISTS (SELECT 1 FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 >= ?) THEN 1 ELSE 0 END"),
        binds);
    return r && !r->isNull(0) && r->value(0).toInt() == 0;
}

namespace {

// Whether each request is on its way now (by the server's clock), and who
// sent it from where, for how long: one statement for all of them.
void readWaits(QList<Hold> &holds)
{
    QList<qint64> requests;
    for (const Hold &h : std::as_const(holds))
        if (h.类型 == hold::scanPay() || h.类型 == hold::eInvoice() || h.类型 == hold::printedBill())
            requests << h.ID;
    if (requests.isEmpty())
        return;
    QVariantList binds;
    const QString which = db::keyIn(QStringLiteral("ID"), requests, binds);
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, ") + WaitColumns(QString()) +
                                           QStringLiteral(" FROM 待核实事项 WHERE ") + which,
                                       binds))
        for (Hold &h : holds)
            if (h.ID == r.toInt(QStringLiteral("ID")))
                ReadWait(h, r);
}

const QString kHoldColumns = QStringLiteral(
    "h.ID, h.类型, h.DJ_ID, h.月份, h.金额, h.明细, h.请求内容, h.发生时间, h.经办人, h.票据入库单编号, "
    "h.票据编号, h.票据用途, h.结果未知, h.不可记录, h.退票原事项ID, h.收款种类, h.收款方式, h.钱包, h.交易单号, "
    "h.商户订单号, h.导出单据号, h.收款日期, h.打印日期, h.回写结果, h.回写号码, h.答复结果, h.答复代码, h.答复号码, h.答复金额, m.ZJ_ID AS 应收 ");

// Holds from rows of kHoldColumns ordered by ID (a hold's months in a row
// each), with the answers stored with them.
QList<Hold> holdsFrom(const db::Rows &rows)
{
    QList<Hold> out;
    for (const db::Row &r : rows) {
        const qint64 id = r.toInt(QStringLiteral("ID"));
        if (out.isEmpty() || out.last().ID != id) {
            Hold h;
            h.ID = id;
            h.类型 = r.text(QStringLiteral("类型"));
            h.DJ_ID = r.toInt(QStringLiteral("DJ_ID"));
            h.月份 = r.text(QStringLiteral("月份"));
            h.金额 = r.money(QStringLiteral("金额"));
            h.明细 = r.text(QStringLiteral("明细"));
            h.请求内容 = r.text(QStringLiteral("请求内容"));
            h.发生时间 = r.dateTime(QStringLiteral("发生时间"));
            h.经办人 = r.text(QStringLiteral("经办人"));
            h.票据入库单编号 = r.text(QStringLiteral("票据入库单编号"));
            h.票据编号 = r.text(QStringLiteral("票据编号"));
            h.票据用途 = r.text(QStringLiteral("票据用途"));
            h.结果未知 = r.toInt(QStringLiteral("结果未知")) != 0;
            h.不可记录 = r.toInt(QStringLiteral("不可记录")) != 0;
            h.退票原事项ID = r.toInt(QStringLiteral("退票原事项ID"));
            h.收款种类 = r.text(QStringLiteral("收款种类"));
            h.收款方式 = r.text(QStringLiteral("收款方式"));
            h.钱包 = r.text(QStringLiteral("钱包"));
            h.交易单号 = r.text(QStringLiteral("交易单号"));
            h.商户订单号 = r.text(QStringLiteral("商户订单号"));
            h.导出单据号 = r.text(QStringLiteral("导出单据号"));
            h.收款日期 = r.date(QStringLiteral("收款日期"));
            h.打印日期 = r.date(QStringLiteral("打印日期"));
            h.回写结果 = r.text(QStringLiteral("回写结果"));
            h.回写号码 = r.text(QStringLiteral("回写号码"));
            h.答复结果 = r.text(QStringLiteral("答复结果"));
            h.答复代码 = r.text(QStringLiteral("答复代码"));
            h.答复号码 = r.text(QStringLiteral("答复号码"));
            h.答复金额 = r.tryMoney(QStringLiteral("答复金额")).value_or(Money());
            out << h;
        }
        if (!r.isNull(QStringLiteral("应收")))
            out.last().receivables << r.toInt(QStringLiteral("应收"));
    }
    for (Hold &h : out)
        h.billsOut = BillsOutAnswered(h.ID);
    readWaits(out);
    return out;
}

} // namespace

QList<Hold> OpenHolds(const QList<qint64> &receivables, const QStringList &kinds)
{
    if (receivables.isEmpty() || kinds.isEmpty())
        return {};
    QVariantList binds;
    const QString zjMarks = db::keyMarks(receivables, binds);
    QStringList km;
    for (const QString &k : kinds) {
        km << QStringLiteral("?");
        binds << k;
    }
    // Found from the months (the index of 待核实事项应收 by ZJ_ID), never by
    // reading every hold; each hold comes with all its months, in one
    // statement.
    return holdsFrom(db::select(
        QStringLiteral("SELECT ") + kHoldColumns +
            QStringLiteral("FROM (SELECT DISTINCT a.事项ID FROM 待核实事项应收 a WHERE a.ZJ_ID IN (") + zjMarks +
            QStringLiteral(")) s JOIN 待核实事项 h ON h.ID = s.事项ID JOIN 待核实事项应收 m ON m.事项ID = h.ID "
                           "WHERE h.核实时间 IS NULL AND h.类型 IN (") +
            km.join(u',') + QStringLiteral(") ORDER BY h.ID, m.ZJ_ID"),
        binds));
}

QList<Hold> HoldsByIds(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    QVariantList binds;
    const QString marks = db::keyMarks(ids, binds);
    return holdsFrom(db::select(QStringLiteral("SELECT ") + kHoldColumns +
                                    QStringLiteral("FROM 待核实事项 h LEFT JOIN 待核实事项应收 m ON m.事项ID = h.ID WHERE h.ID IN (") +
                                    marks + QStringLiteral(") ORDER BY h.ID, m.ZJ_ID"),
                                binds));
}

QList<BillOutAnswer> BillsOutAnswered(qint64 id)
{
    QList<BillOutAnswer> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 已打印事项ID, 票据ID, 入库单编号, 票据编号, 预开, 答复 FROM 待核实事项票据 "
                                                      "WHERE 事项ID = ? ORDER BY 序号"),
                                       {id}))
        out << BillOutAnswer{r.toInt(QStringLiteral("已打印事项ID")), r.toInt(QStringLiteral("票据ID")),
                             r.text(QStringLiteral("入库单编号")), r.text(QStringLiteral("票据编号")),
                             r.toInt(QStringLiteral("预开")) != 0, r.text(QStringLiteral("答复"))};
    return out;
}

SentLines SentLinesOf(qint64 id)
{
    SentLines out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 不含税单价, 不含税金额, 科目代号, "
                                                      "收费项目代号, 应税科目, 非日常, SKDH, SKXM FROM 待核实事项开票数据 WHERE 事项ID = ? "
                                                      "ORDER BY 行号"),
                                       {id})) {
        InvoiceLine l;
        l.项目 = r.text(QStringLiteral("项目"));
        l.摘要 = r.text(QStringLiteral("摘要"));
        l.单位 = r.text(QStringLiteral("单位"));
        l.数量 = int(r.toInt(QStringLiteral("数量")));
        l.单价 = r.money(QStringLiteral("单价"));
        l.金额 = r.money(QStringLiteral("金额"));
        l.税率 = r.money(QStringLiteral("税率"));
        l.税额 = r.money(QStringLiteral("税额"));
        l.不含税单价Micros = MicrosOfText(r.text(QStringLiteral("不含税单价"))).value_or(0);
        l.不含税金额 = r.money(QStringLiteral("不含税金额"));
        l.对应科目 = r.text(QStringLiteral("科目代号"));
        l.收费项目代号 = r.text(QStringLiteral("收费项目代号"));
        l.应税科目 = r.text(QStringLiteral("应税科目"));
        l.rowData = r.toInt(QStringLiteral("非日常")) != 0 ? 0 : 1;
        l.SKDH = r.text(QStringLiteral("SKDH"));
        l.SKXM = r.text(QStringLiteral("SKXM"));
        out.lines << l;
    }
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, 行号, 年月, 收费项目代号, 金额 FROM 待核实事项开票应收 WHERE 事项ID = ? "
                                                      "ORDER BY 行号, 年月, ZJ_ID"),
                                       {id}))
        out.months << SentMonth{r.toInt(QStringLiteral("ZJ_ID")), int(r.toInt(QStringLiteral("行号"))), r.text(QStringLiteral("年月")),
                                r.text(QStringLiteral("收费项目代号")), r.money(QStringLiteral("金额"))};
    return out;
}

bool SettleHold(qint64 id, const QString &user, const QString &answer, const QDateTime &when)
{
    // Settled once: a second workstation answering too leaves the first
    // answer as it was. A request on its way is answered by its own desk
    // only: by the server's clock, in this statement.
    // Nor is a request whose outside party answered that it went through
    // ever settled as one that did not: the answer stored on it stands.
    const bool nothingWent = answer == request_answer::notPaid() || answer == request_answer::notIssued();
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ? "
                                   "WHERE ID = ? AND 核实时间 IS NULL AND NOT ") +
                        OnItsWayCondition(QString()) + QStringLiteral(" AND (? = 0 OR COALESCE(答复结果, '') = '')"),
                    {user, db::dateTimeValue(when), answer, id, nothingWent ? 1 : 0}) == 1;
}

bool KeepRequestAnswer(qint64 id, const QString &result, const QString &code, const QString &number,
                       const std::optional<Money> &amount, const QDateTime &when)
{
    const db::WaitingFor waiting(lockwait::kHold);
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 答复结果 = ?, 答复代码 = ?, 答复号码 = ?, 答复金额 = ?, 答复时间 = ? "
                                   "WHERE ID = ? AND 核实时间 IS NULL"),
                    {result, db::textOrNull(code), db::textOrNull(number), amount ? amount->toVariant() : QVariant(),
                     db::dateTimeValue(when), id}) == 1;
}

bool ForgetRequestAnswer(qint64 id)
{
    const db::WaitingFor waiting(lockwait::kHold);
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 答复结果 = NULL, 答复代码 = NULL, 答复号码 = NULL, 答复金额 = NULL, "
                                   "答复时间 = NULL WHERE ID = ? AND 核实时间 IS NULL"),
                    {id}) == 1;
}

QString WhyNotSettled(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT 类型, 明细, 发生时间, 经办人, 核实人, 核实时间, 核实结果, ") + WaitColumns(QString()) +
                                 QStringLiteral(" FROM 待核实事项 WHERE ID = ?"),
                             {id});
    if (!r)
        return QStringLiteral("已由其他工作站处理，不再保存");
    if (!r->isNull(QStringLiteral("核实时间")))
        return QStringLiteral("已由 %1 于 %2 核实（%3）")
            .arg(r->text(QStringLiteral("核实人")), r->dateTime(QStringLiteral("核实时间")).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 r->text(QStringLiteral("核实结果")));
    if (r->toInt(QStringLiteral("在途")) == 0)
        return {};
    Hold h;
    h.ID = id;
    h.类型 = r->text(QStringLiteral("类型"));
    h.明细 = r->text(QStringLiteral("明细"));
    h.发生时间 = r->dateTime(QStringLiteral("发生时间"));
    h.经办人 = r->text(QStringLiteral("经办人"));
    ReadWait(h, *r);
    return waitingText(h);
}

bool HoldAnswered(qint64 id)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 核实时间 IS NULL AND "
                                     "(COALESCE(答复结果, '') <> '' OR COALESCE(回写结果, '') <> '')"),
                      {id})
               .toInt() > 0;
}

bool WithdrawHold(qint64 id, Answer answer)
{
    db::Transaction t;
    // What its outside party answered (an invoice issued, a payment taken)
    // goes only with what replaces it, in the caller's transaction.
    const QString answered = answer == Answer::Replaced
                                 ? QString()
                                 : QStringLiteral(" AND COALESCE(答复结果, '') = '' AND COALESCE(回写结果, '') = ''");
    const db::Rows gone = db::select(
        QStringLiteral("DELETE FROM 待核实事项 WHERE ID = ? AND 核实时间 IS NULL") + answered + QStringLiteral(" RETURNING 类型, 导出单据号"),
        {id});
    const bool open = gone.size() == 1;
    if (open) {
        db::exec(QStringLiteral("DELETE FROM 待核实事项应收 WHERE 事项ID = ?"), {id});
        db::exec(QStringLiteral("DELETE FROM 待核实事项票据 WHERE 事项ID = ?"), {id});
        // Only an e-invoice request and a VAT export keep the lines they
        // were sent with.
        const bool exported = !gone.first().text(QStringLiteral("导出单据号")).isEmpty();
        if (gone.first().text(QStringLiteral("类型")) == hold::eInvoice() || exported) {
            db::exec(QStringLiteral("DELETE FROM 待核实事项开票数据 WHERE 事项ID = ?"), {id});
            db::exec(QStringLiteral("DELETE FROM 待核实事项开票应收 WHERE 事项ID = ?"), {id});
        }
        if (exported)
            db::exec(QStringLiteral("DELETE FROM 待核实事项导出 WHERE 事项ID = ?"), {id});
    }
    // Committed either way: inside a caller's transaction, a hold settled
    // meanwhile must not undo the caller's work.
    t.commit();
    return open;
}

bool HoldOpen(qint64 id)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 核实时间 IS NULL"), {id}).toInt() > 0;
}

QString MonthsOf(const QList<qint64> &receivables)
{
    if (receivables.isEmpty())
        return {};
    QVariantList binds;
    const QString marks = db::keyMarks(receivables, binds);
    QStringList months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT ZJ_CNY FROM WYZJ WHERE ZJ_ID IN (") + marks +
                                           QStringLiteral(") ORDER BY ZJ_CNY"),
                                       binds))
        months << r.text(QStringLiteral("ZJ_CNY"));
    return months.join(u',');
}

namespace {

QString nextMonth(const QString &month)
{
    const int y = month.left(4).toInt(), m = month.mid(4, 2).toInt();
    const int year = m >= 12 ? y + 1 : y, next = m >= 12 ? 1 : m + 1;
    return QStringLiteral("%1%2").arg(year, 4, 10, QChar(u'0')).arg(next, 2, 10, QChar(u'0'));
}

} // namespace

QString MonthsText(const QStringList &months, int limit)
{
    const QString all = months.join(u',');
    if (limit <= 0 || all.size() <= limit)
        return all;
    QStringList runs;
    for (int i = 0; i < months.size();) {
        int j = i;
        while (j + 1 < months.size() && months.at(j + 1) == nextMonth(months.at(j)))
            ++j;
        runs << (j == i ? months.at(i) : months.at(i) + u'-' + months.at(j));
        i = j + 1;
    }
    const QString count = QStringLiteral(" 共%1个月").arg(months.size());
    if (runs.join(u',').size() + count.size() <= limit)
        return runs.join(u',') + count;
    const QString more = QStringLiteral("…等共%1个月").arg(months.size());
    QString text;
    for (const QString &run : std::as_const(runs)) {
        const QString next = text.isEmpty() ? run : text + u',' + run;
        if (next.size() + more.size() > limit)
            break;
        text = next;
    }
    return (text + more).left(limit);
}

ScanRelease ReleaseScanStamp(qint64 DJ_ID, const QString &交易单号, const QString &商户订单号, const QString &reason,
                             const QString &user, const QDateTime &when)
{
    ScanRelease out;
    db::Transaction t;
    // The payment's overcharge, locked first (the holds before the months,
    // as every writer takes them): one recorded as paid back at another
    // workstation meanwhile is waited for and then read below, so the
    // release never pays it back a second time.
    db::selectLocking(lockwait::kHold, QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = ? AND DJ_ID = ? AND 交易单号 = ? ORDER BY ID") +
                                           db::dialect::forUpdate(),
                                       {hold::scanOvercharge(), DJ_ID, 交易单号});
    // Every month the payment stamped, locked on PostgreSQL in key order (as
    // the write-back and the scan take them): a confirmation under way at
    // another workstation is waited for and then seen.
    const db::Rows stamped = db::selectLocking(lockwait::kMonths, QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, 收款人 FROM WYZJ WHERE DJ_ID = ? AND 交易订单号 = ? "
                                                                                 "AND COALESCE(商户订单号, '') = ? ORDER BY ZJ_ID") +
                                                                      db::dialect::forUpdate(),
                                                                  {DJ_ID, 交易单号, 商户订单号});
    const auto confirmed = [&](const db::Rows &rows) {
        for (const db::Row &r : rows)
            if (!r.isNull(QStringLiteral("ZJ_SKRQ"))) {
                out.outcome = ScanRelease::Outcome::Confirmed;
                out.collectedBy = r.text(QStringLiteral("收款人"));
                out.collectedOn = r.date(QStringLiteral("ZJ_SKRQ"));
                return true;
            }
        return false;
    };
    if (stamped.isEmpty() || confirmed(stamped))
        return out;
    QList<qint64> months;
    for (const db::Row &r : stamped)
        months << r.toInt(QStringLiteral("ZJ_ID"));
    const auto paid = db::first(QStringLiteral("SELECT 实收金额 FROM 微信交易记录 WHERE 交易单号 = ? AND DJ_ID = ?"),
                                {交易单号, DJ_ID});
    // What of it was paid back already as its overcharge is not paid back
    // again: the release is of the rest.
    const Money repaid = OverchargePaidBack(DJ_ID, 交易单号);
    const qint64 id = db::insert(
        QStringLiteral("INSERT INTO 扫码收款解除记录 (交易单号, 商户订单号, DJ_ID, 金额, 月份, 解除人, 解除时间, 原因) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {交易单号, db::textOrNull(商户订单号), DJ_ID, paid ? (paid->money(QStringLiteral("实收金额")) - repaid).toVariant() : QVariant(),
         db::textOrNull(MonthsText(MonthsOf(months).split(u',', Qt::SkipEmptyParts),
                                   dbtext::columnLength(QStringLiteral("扫码收款解除记录"), QStringLiteral("月份")))),
         user, db::dateTimeValue(when), reason},
        QStringLiteral("ID"));
    // Each month only while it is still open, still carries this payment
    // and is held by no request of unknown outcome: all of them, or the
    // release is undone.
    int released = 0;
    for (qint64 zj : months) {
        released += db::exec(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = ? "
                                            "AND ZJ_SKRQ IS NULL AND ") +
                                 ledger::monthOfScanPayment(QStringLiteral("WYZJ")),
                             {zj, 交易单号});
        db::exec(QStringLiteral("INSERT INTO 扫码收款解除记录应收 (解除ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
    }
    if (released != months.size()) {
        QVariantList binds;
        const QString marks = db::keyMarks(months, binds);
        if (!confirmed(db::select(QStringLiteral("SELECT ZJ_SKRQ, 收款人 FROM WYZJ WHERE ZJ_ID IN (") + marks +
                                      QStringLiteral(") ORDER BY ZJ_ID"),
                                  binds))) {
            const QList<Hold> held = OpenHolds(months, {hold::scanPay(), hold::eInvoice()});
            if (!held.isEmpty()) {
                out.outcome = ScanRelease::Outcome::Held;
                const Hold &h = held.first();
                out.heldBy = h.onItsWay ? OnItsWayText(h) + u'，' + OnItsWayAdvice(h, QStringLiteral("在发出它的工作站收到结果之前"))
                                        : QStringLiteral("%1的结果未知（%2），还没有核实").arg(h.类型, h.明细);
            } else {
                out.outcome = ScanRelease::Outcome::NotOpen;
            }
        }
        return out;   // rolled back: nothing of the release stays
    }
    // The release pays back the whole payment: an overcharge of it that is
    // still open is paid back with it.
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ? WHERE 类型 = ? AND DJ_ID = ? "
                            "AND 交易单号 = ? AND 核实时间 IS NULL"),
             {user, db::dateTimeValue(when), QStringLiteral("随扫码收款解除一并退还"), hold::scanOvercharge(), DJ_ID, 交易单号});
    t.commit();
    out.outcome = ScanRelease::Outcome::Released;
    out.months = released;
    return out;
}

QList<Hold> OpenScanOvercharges(qint64 DJ_ID)
{
    QList<Hold> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 金额, 明细, 月份, 交易单号, 商户订单号, 发生时间, 经办人 FROM 待核实事项 "
                                                     "WHERE 类型 = ? AND DJ_ID = ? AND 核实时间 IS NULL ORDER BY ID"),
                                       {hold::scanOvercharge(), DJ_ID})) {
        Hold h;
        h.ID = r.toInt(QStringLiteral("ID"));
        h.类型 = hold::scanOvercharge();
        h.DJ_ID = DJ_ID;
        h.金额 = r.money(QStringLiteral("金额"));
        h.明细 = r.text(QStringLiteral("明细"));
        h.月份 = r.text(QStringLiteral("月份"));
        h.交易单号 = r.text(QStringLiteral("交易单号"));
        h.商户订单号 = r.text(QStringLiteral("商户订单号"));
        h.发生时间 = r.dateTime(QStringLiteral("发生时间"));
        h.经办人 = r.text(QStringLiteral("经办人"));
        out << h;
    }
    return out;
}

Money OverchargePaidBack(qint64 DJ_ID, const QString &交易单号)
{
    const auto r = db::first(QStringLiteral("SELECT SUM(金额) AS paidBack FROM 待核实事项 WHERE 类型 = ? AND DJ_ID = ? AND 交易单号 = ? "
                                            "AND 核实结果 = ?"),
                             {hold::scanOvercharge(), DJ_ID, 交易单号, QStringLiteral("已在程序之外退还给顾客")});
    return r && !r->isNull(QStringLiteral("paidBack")) ? r->money(QStringLiteral("paidBack")) : Money();
}

bool SettleScanOvercharge(qint64 id, const QString &user, const QDateTime &when)
{
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ? WHERE ID = ? AND 类型 = ? "
                                   "AND 核实时间 IS NULL"),
                    {user, db::dateTimeValue(when), QStringLiteral("已在程序之外退还给顾客"), id, hold::scanOvercharge()}) == 1;
}

std::optional<HoldSettlement> SettlementOf(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT 核实人, 核实时间, 核实结果 FROM 待核实事项 WHERE ID = ? AND 核实时间 IS NOT NULL"), {id});
    if (!r)
        return std::nullopt;
    return HoldSettlement{r->text(QStringLiteral("核实人")), r->dateTime(QStringLiteral("核实时间")), r->text(QStringLiteral("核实结果"))};
}

} // namespace collection
