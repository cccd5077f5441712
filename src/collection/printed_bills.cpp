#include "collection/printed_bills.h"

#include "collection/collection_recording.h"
#include "collection/ledger_writeback.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/db_text.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/open_matters.h"
#include "platform/clock.h"

#include <QStringList>
#include <algorithm>
#include <tuple>

namespace collection {

namespace {

// A kept bill names a bill of the stock by key only while the stock has that
// number free and no other open kept bill names it: a number issued, voided
// or kept for another collection is another bill (another payer's), never
// this one's to void or record. The key is then dropped, and the text says
// the number was not found free. Checked after the hold's own write, with the
// bill row locked (the hold, then the bill, as every writer takes them).
void keyOnlyWhileFree(qint64 id, const QString &batch, const QString &number, const QString &told)
{
    if (number.isEmpty())
        return;
    const auto p = db::firstLocking(lockwait::kBill, QStringLiteral("SELECT 开票日期, 作废日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") +
                                                         db::dialect::forUpdate(),
                                                     {batch, number});
    const bool taken = (p && (!p->isNull(QStringLiteral("开票日期")) || !p->isNull(QStringLiteral("作废日期")))) ||
                       db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = ? AND 核实时间 IS NULL AND ID <> ? "
                                                "AND 票据入库单编号 = ? AND 票据编号 = ?"),
                                 {hold::printedBill(), id, batch, number});
    if (!taken)
        return;
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 票据入库单编号 = NULL, 票据编号 = NULL, 明细 = ? WHERE ID = ?"),
             {told + QStringLiteral("（票据中该号码已被使用，不是这张票据）"), id});
}

} // namespace

void TakeTurnOnEInvoice(const QString &batch, const QString &number)
{
    db::dialect::takeTurn(lockwait::kBill, QStringLiteral("待核实事项"),
                          QStringLiteral("电子发票 %1 %2").arg(batch.trimmed(), number.trimmed()));
}

qint64 KeepPrintedBill(const PrintedBill &bill)
{
    Hold h;
    h.类型 = hold::printedBill();
    h.DJ_ID = bill.DJ_ID;
    h.receivables = bill.receivables;
    h.金额 = bill.amount;
    const QString batch = bill.batch.trimmed(), number = bill.number.trimmed();
    h.明细 = bill.shown.trimmed().isEmpty() ? (batch + u' ' + number).trimmed() : bill.shown.trimmed();
    if (!number.isEmpty()) {
        h.票据入库单编号 = batch;
        h.票据编号 = number;
    }
    h.票据用途 = bill.purpose;
    h.结果未知 = bill.outcomeUnknown;
    h.不可记录 = bill.notRecordable;
    h.退票原事项ID = bill.refundOf;
    h.请求内容 = bill.what;
    h.导出单据号 = bill.document;
    h.收款种类 = bill.kind;
    h.收款方式 = bill.method;
    h.钱包 = bill.wallet;
    h.交易单号 = bill.交易单号;
    h.商户订单号 = bill.商户订单号;
    h.发生时间 = bill.when;
    h.打印日期 = bill.printedOn;
    h.结账发票 = bill.settlementInvoice;
    h.经办人 = bill.user;
    if (bill.sent) {
        h.收款日期 = bill.sent->收款日期;
        h.lines = bill.sent->lines;
        h.monthsSent = bill.sent->months;
    }
    db::Transaction t;
    // An e-invoice issued: first its turn, so that a recording of the same
    // invoice at another desk is either committed and seen below, or waits
    // for this keeping and then refuses its number.
    if (bill.what == EInvoiceNotRecorded() && !h.票据编号.isEmpty())
        TakeTurnOnEInvoice(h.票据入库单编号, h.票据编号);
    // An e-invoice recorded as a bill of its registration already: another
    // desk found it issued and recorded it while this desk's answer was
    // late. It is the months' bill as recorded there, nothing to keep (the
    // invoice's row first, as every writer of a bill takes it).
    // Only the bill of these very months: one the registration recorded
    // for other months under the same number is no bill of these (the
    // months stay unpaid), and is refused when recorded.
    QVariantList carried{h.票据入库单编号, h.票据编号, bill.DJ_ID};
    const QString these = db::keyIn(QStringLiteral("w.ZJ_ID"), h.receivables, carried);
    if (bill.overUnpaidOnly && !h.票据编号.isEmpty() && !h.receivables.isEmpty() &&
        db::firstLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND DJ_ID = ? "
                                                         "AND 开票日期 IS NOT NULL AND 作废日期 IS NULL AND NOT EXISTS (SELECT 1 FROM WYZJ w "
                                                         "WHERE ") + these +
                                              QStringLiteral(" AND (w.ZJ_SKRQ IS NULL OR COALESCE(w.发票号码, '') <> 票据.票据编号 "
                                                             "OR COALESCE(w.票据入库单编号, '') <> 票据.入库单编号))") +
                                              db::dialect::forUpdate(),
                                          carried)) {
        t.commit();
        return 0;
    }
    if (bill.overUnpaidOnly && !h.receivables.isEmpty()) {
        // The months first, here: one collected at another desk has either
        // committed (and is left out) or waits for this hold and sees it.
        LockMonths(h.receivables);
        QVariantList binds;
        const QString months = db::keyIn(QStringLiteral("ZJ_ID"), h.receivables, binds);
        QList<qint64> unpaid;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ") + months +
                                               QStringLiteral(" AND ZJ_SKRQ IS NULL ORDER BY ZJ_ID"),
                                           binds))
            unpaid << r.toInt(QStringLiteral("ZJ_ID"));
        // Its 月份 still names every month the bill is for.
        if (unpaid.size() != h.receivables.size()) {
            h.月份 = MonthsOf(h.receivables);
            h.receivables = unpaid;
        }
    }
    if (bill.onlyWhileUnpaid) {
        // Its months locked first (it names no bill of the stock, so no bill
        // row is locked after them): one collected or settled meanwhile is
        // never held by it.
        LockMonths(h.receivables);
        QVariantList binds;
        const QString marks = db::keyMarks(h.receivables, binds);
        if (h.receivables.isEmpty() ||
            db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (") + marks +
                           QStringLiteral(") AND (ZJ_SKRQ IS NOT NULL OR ZJ_Jzrq IS NOT NULL)"),
                       binds)
                    .toInt() > 0) {
            t.commit();   // nothing written
            return 0;
        }
    }
    const qint64 id = RecordHold(h);
    if (bill.sent) {
        const ExportSent &x = *bill.sent;
        db::exec(QStringLiteral("INSERT INTO 待核实事项导出 (事项ID, 开票日期, 付款人, 税号, 地址, 账号, 备注, 开票人, 收款人, 导入文件) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, x.开票日期.isValid() ? db::dateValue(x.开票日期) : QVariant(), db::textOrNull(x.付款人),
                  db::textOrNull(x.税号), db::textOrNull(x.地址), db::textOrNull(x.账号), db::textOrNull(x.备注),
                  db::textOrNull(x.开票人), db::textOrNull(x.收款人), db::textOrNull(x.importFile)});
    }
    keyOnlyWhileFree(id, h.票据入库单编号, h.票据编号, h.明细);
    // Then its months, locked in key order as the write-back locks them
    // (the hold, the bill, the months: the order every writer takes). The
    // hold names every month the paper is for; a caller that must not keep
    // over a month collected meanwhile checks them after this (the VAT
    // export tries its write-back under the mark, the settlement reads the
    // months it locked).
    LockMonths(h.receivables);
    t.commit();
    return id;
}

qint64 KeepInsteadOfRequest(const PrintedBill &bill, qint64 request)
{
    db::Transaction t;
    const qint64 kept = KeepPrintedBill(bill);
    WithdrawHold(request, Answer::Replaced);
    t.commit();
    return kept;
}

PayerMatters OpenMattersOfPayer(qint64 DJ_ID, bool overDueMonthsToo)
{
    PayerMatters out;
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT h.ID, h.类型, h.月份, h.金额, h.明细, h.票据入库单编号, h.票据编号, h.请求内容, h.发生时间, h.经办人, "
                            "h.收款种类, h.收款方式, h.钱包, h.交易单号, h.商户订单号, h.结果未知, h.不可记录, h.导出单据号, h.回写结果, "
                            "h.等待截止, h.等待秒数, h.工作站, CASE WHEN %1 THEN 1 ELSE 0 END AS 在途 FROM 待核实事项 h "
                            "WHERE h.DJ_ID = ? AND h.核实时间 IS NULL AND NOT (h.类型 = ? AND COALESCE(h.票据用途, '') = ?) "
                            "AND NOT %2 ORDER BY h.ID")
                 .arg(OnItsWayCondition(QStringLiteral("h")),
                      overDueMonthsToo ? QStringLiteral("(1 = 0)") : open_matters::HoldOverDueMonth(QStringLiteral("h"))),
             {DJ_ID, hold::printedBill(), bill_purpose::refund()})) {
        Hold h;
        h.ID = r.toInt(QStringLiteral("ID"));
        h.类型 = r.text(QStringLiteral("类型"));
        h.DJ_ID = DJ_ID;
        h.月份 = r.text(QStringLiteral("月份"));
        h.金额 = r.tryMoney(QStringLiteral("金额")).value_or(Money());
        h.明细 = r.text(QStringLiteral("明细"));
        h.票据入库单编号 = r.text(QStringLiteral("票据入库单编号"));
        h.票据编号 = r.text(QStringLiteral("票据编号"));
        h.发生时间 = r.dateTime(QStringLiteral("发生时间"));
        h.经办人 = r.text(QStringLiteral("经办人"));
        h.收款种类 = r.text(QStringLiteral("收款种类"));
        h.收款方式 = r.text(QStringLiteral("收款方式"));
        h.钱包 = r.text(QStringLiteral("钱包"));
        h.交易单号 = r.text(QStringLiteral("交易单号"));
        h.商户订单号 = r.text(QStringLiteral("商户订单号"));
        h.结果未知 = r.toInt(QStringLiteral("结果未知")) == 1;
        h.不可记录 = r.toInt(QStringLiteral("不可记录")) == 1;
        h.导出单据号 = r.text(QStringLiteral("导出单据号"));
        h.回写结果 = r.text(QStringLiteral("回写结果"));
        h.onItsWay = r.toInt(QStringLiteral("在途")) == 1;
        h.等待截止 = r.dateTime(QStringLiteral("等待截止"));
        h.等待秒数 = r.toInt(QStringLiteral("等待秒数"));
        h.工作站 = r.text(QStringLiteral("工作站"));
        if (h.类型 == hold::scanOvercharge()) {
            out.overcharges << h;
        } else if (h.类型 == hold::printedBill()) {
            // The reason it is kept tells an e-invoice (to red-reverse) from
            // a paper, VAT or tax-control bill (to void).
            h.请求内容 = r.text(QStringLiteral("请求内容"));
            if (IsKeptEInvoice(h))
                out.toRedReverse << h;
            else
                out.keptApart << h;
        } else {
            out.requestsApart << h;
        }
    }
    return out;
}

QList<Hold> PrintedBillsOver(const QList<qint64> &receivables)
{
    QList<Hold> out = OpenHolds(receivables, {hold::printedBill()});
    out.removeIf([](const Hold &h) { return h.票据用途 == bill_purpose::refund(); });
    return out;
}

QString PrintedBillText(const Hold &h)
{
    return h.票据用途 == bill_purpose::refund() ? h.明细 + QStringLiteral("（退票的负数发票）") : h.明细;
}

namespace {

// Each negative invoice with the kept bill it refunds, whatever became of it.
QList<UnrecordedRefund> refundsOf(const QList<Hold> &negatives)
{
    QList<qint64> refunded;
    for (const Hold &n : negatives)
        if (n.退票原事项ID > 0)
            refunded << n.退票原事项ID;
    const QList<Hold> originals = HoldsByIds(refunded);
    QList<UnrecordedRefund> out;
    for (const Hold &n : negatives) {
        UnrecordedRefund r;
        r.negative = n;
        for (const Hold &o : originals)
            if (o.ID == n.退票原事项ID)
                r.refunded = o;
        if (r.refunded.ID > 0)
            r.refundedSettled = PrintedBillOutcome(r.refunded.ID);
        out << r;
    }
    return out;
}

} // namespace

QList<UnrecordedRefund> UnrecordedRefundsOver(const QList<qint64> &receivables)
{
    QList<Hold> negatives = OpenHolds(receivables, {hold::printedBill()});
    negatives.removeIf([](const Hold &h) { return h.票据用途 != bill_purpose::refund(); });
    return refundsOf(negatives);
}

QList<UnrecordedRefund> UnrecordedRefundsOf(qint64 DJ_ID)
{
    QList<qint64> ids;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID FROM 待核实事项 WHERE DJ_ID = ? AND 类型 = ? AND 票据用途 = ? "
                                                      "AND 核实时间 IS NULL ORDER BY ID"),
                                       {DJ_ID, hold::printedBill(), bill_purpose::refund()}))
        ids << r.toInt(QStringLiteral("ID"));
    return refundsOf(HoldsByIds(ids));
}

QString UnrecordedRefundQuestion(const UnrecordedRefund &refund, const QString &whose)
{
    const QString negative = refund.negativeNumber.isEmpty()
                                 ? refund.negative.明细
                                 : (refund.negative.票据入库单编号 + u' ' + refund.negativeNumber).trimmed();
    if (refund.refunded.ID > 0 && !refund.refundedSettled)
        return QStringLiteral("%1票据 %2 已打印退票的负数发票 %3，但退票没有记录。是否现在记录这次退票？\n"
                              "是：两张发票都记为作废，并记录退票\n"
                              "否：现在不记录")
            .arg(whose, refund.refunded.明细, negative);
    // Its original settled another way meanwhile (said voided, billed over),
    // or not kept: the negative invoice is on paper all the same.
    const QString original =
        refund.refunded.ID == 0
            ? QStringLiteral("原发票")
            : QStringLiteral("原发票 %1（").arg(refund.refunded.明细) +
                  (refund.refundedSettled->by.isEmpty()
                       ? QStringLiteral("已不再保留为已打印票据")
                       : QStringLiteral("已由 %1 于 %2 处理：%3")
                             .arg(refund.refundedSettled->by,
                                  refund.refundedSettled->at.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                  refund.refundedSettled->answer)) +
                  QStringLiteral("）");
    return QStringLiteral("%1退票的负数发票 %2 已打印，但退票没有记录；%3。是否现在记录这次退票？\n"
                          "是：负数发票记为作废并记录退票，原发票在票据中还没有作废的，同时记为退票红冲\n"
                          "否：现在不记录")
        .arg(whose, negative, original);
}

namespace {
RefundRecorder &refundRecorder()
{
    static RefundRecorder r;
    return r;
}
} // namespace

void SetRefundRecorder(RefundRecorder recorder)
{
    refundRecorder() = std::move(recorder);
}

bool RefundsRecordable()
{
    return bool(refundRecorder());
}

QString RecordUnrecordedRefund(const UnrecordedRefund &refund, const QString &user)
{
    if (!refundRecorder())
        throw db::Error(QStringLiteral("这里不能记录退票"));
    return refundRecorder()(refund, user);
}

QString OnItsWayElsewhere(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT ID, 类型, DJ_ID, 明细, 发生时间, 经办人, 导出单据号, ") + WaitColumns(QString()) +
                                 QStringLiteral(" FROM 待核实事项 WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL"),
                             {id, hold::printedBill()});
    if (!r || r->toInt(QStringLiteral("在途")) == 0 || r->text(QStringLiteral("等待程序")) == ThisProgramRun())
        return {};
    Hold h;
    h.ID = id;
    h.类型 = r->text(QStringLiteral("类型"));
    h.DJ_ID = r->toInt(QStringLiteral("DJ_ID"));
    h.明细 = r->text(QStringLiteral("明细"));
    h.发生时间 = r->dateTime(QStringLiteral("发生时间"));
    h.经办人 = r->text(QStringLiteral("经办人"));
    h.导出单据号 = r->text(QStringLiteral("导出单据号"));
    ReadWait(h, *r);
    return OnItsWayText(h) + u'。' + OnItsWayAdvice(h, QStringLiteral("在那里收到结果之前，这里不能处理它，请稍后再试"));
}

bool KeepOnItsWay(qint64 id, int seconds, QString *heldElsewhere)
{
    if (heldElsewhere)
        heldElsewhere->clear();
    // By the server's clock in UTC, in the statement itself (as every reader
    // compares it): a wait renewed while it lasts keeps when it began, one
    // over (or none) begins now. One on its way for another program (another
    // desk, or another run here) is that program's until its wait is over:
    // taken over only then, in this same statement.
    const QString clock = ledger::requestClock();
    const bool marked =
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待开始 = CASE WHEN %1 AND 等待开始 IS NOT NULL THEN 等待开始 ELSE %2 END, "
                                "等待截止 = %3, 等待秒数 = ?, 工作站 = ?, 等待程序 = ? WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL "
                                "AND (NOT %1 OR COALESCE(等待程序, '') = ?)")
                     .arg(OnItsWayCondition(QString()), clock, ledger::requestWaitEnds()),
                 {ledger::waitValue(seconds), seconds, db::textOrNull(ThisWorkstation()), ThisProgramRun(), id,
                  hold::printedBill(), ThisProgramRun()}) == 1;
    if (marked)
        return true;
    // Not marked: settled meanwhile, or on its way for another program,
    // which is named.
    if (heldElsewhere)
        *heldElsewhere = OnItsWayElsewhere(id);
    return false;
}

QString PrintOnItsWayMessage(const Hold &h, const QString &whose)
{
    if (SentHereEarlier(h))
        return QStringLiteral("%1票据正在打印：%2。\n%3。").arg(whose, OnItsWayText(h), OnItsWayAdvice(h, {}));
    return QStringLiteral("%1票据正在其他工作站打印：%2。\n在那里打印完成之前，这里不能处理它，请稍后再试。")
        .arg(whose, OnItsWayText(h));
}

OnItsWayRenewal::OnItsWayRenewal(QObject *owner, int seconds, std::function<bool(qint64)> stillOurs)
    : m_timer(new QTimer(owner)), m_seconds(seconds), m_stillOurs(std::move(stillOurs))
{
    m_timer->setInterval(seconds * 1000 / 2);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        try {
            if (m_id != 0 && m_stillOurs(m_id))
                KeepOnItsWay(m_id, m_seconds);
        } catch (const db::Error &) {
            // Renewed at the next tick.
        }
    });
}

void OnItsWayRenewal::start(qint64 id)
{
    m_id = id;
    WaitingHere(id, true);
    if (m_id != 0)
        m_timer->start();
}

void OnItsWayRenewal::stop()
{
    m_timer->stop();
    if (m_id == 0)
        return;
    try {
        NoLongerOnItsWay(m_id);
    } catch (const db::Error &) {
        // Freed when its time is over.
    }
    m_id = 0;
}

void NoLongerOnItsWay(qint64 id)
{
    // Only the program that has it on its way releases it: one another
    // program took over once this one's wait was over stays that program's.
    WaitingHere(id, false);
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = NULL WHERE ID = ? AND 类型 = ? AND 等待截止 IS NOT NULL "
                            "AND COALESCE(等待程序, '') = ?"),
             {id, hold::printedBill(), ThisProgramRun()});
}

bool SettleNegativeNotPrinted(qint64 negative, const QString &user, const QDateTime &when)
{
    // Its number (the one expected) is no longer held: nothing is on paper.
    // Not while its run is still printing at its desk.
    return db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ?, 结果未知 = 0, "
                                   "明细 = COALESCE(明细, '') || '（没有打印）', 票据入库单编号 = NULL, 票据编号 = NULL "
                                   "WHERE ID = ? AND 类型 = ? AND 票据用途 = ? AND 核实时间 IS NULL AND NOT ") +
                        OnItsWayCondition(QString()),
                    {user, db::dateTimeValue(when), NegativeNotPrintedAnswer(), negative, hold::printedBill(),
                     bill_purpose::refund()}) == 1;
}

void AskAboutUnrecordedRefunds(const QList<UnrecordedRefund> &refunds, const QString &whose, QWidget *parent,
                               const RefundRecorder &recorder)
{
    const RefundRecorder recordWith = recorder ? recorder : refundRecorder();
    if (!recordWith)
        return;
    const auto record = [&](const UnrecordedRefund &r) {
        try {
            const QString note = recordWith(r, gUserName);
            msg::show(QStringLiteral("退票操作完成！") + (note.isEmpty() ? QString() : u'\n' + note), msg::Icon::Information,
                      msg::Buttons::Ok, {}, parent);
        } catch (const db::Error &e) {
            msg::show(e.text(), msg::Icon::Warning, msg::Buttons::Ok, {}, parent);
        }
    };
    for (UnrecordedRefund r : refunds) {
        const QString refunded =
            r.refunded.ID > 0 ? r.refunded.明细 : QStringLiteral("（原发票）");
        // Its run is still printing at the desk that started it: what the
        // tax-control program shows now may change the next moment, and that
        // desk records it.
        if (r.negative.onItsWay) {
            msg::show(SentHereEarlier(r.negative)
                          ? QStringLiteral("%1退票的负数发票 %2（退 %3）正在打印：%4。\n%5。")
                                .arg(whose, r.negative.明细, refunded, OnItsWayText(r.negative), OnItsWayAdvice(r.negative, {}))
                          : QStringLiteral("%1退票的负数发票 %2（退 %3）正在其他工作站打印：%4。\n在那里打印完成并记录之前，这里不能处理它。")
                                .arg(whose, r.negative.明细, refunded, OnItsWayText(r.negative)),
                      msg::Icon::Information, msg::Buttons::Ok, {}, parent);
            continue;
        }
        if (r.numbered() && !r.printing()) {
            if (msg::askDefaultNo(UnrecordedRefundQuestion(r, whose), msg::Icon::Question, {}, parent) == msg::Yes)
                record(r);
            continue;
        }
        // Printed without its number, or of unknown outcome: the tax-control
        // program shows which, and the number.
        const QString state =
            r.printing()
                ? QStringLiteral("%1退票的负数发票 %2（退 %3，%4 于 %5 开始打印）打印时中断，不知道是否已经打印出来。\n"
                                 "请在税控开票程序中查看：\n"
                                 "已打印：输入打印出的负数发票号码，记录这次退票\n"
                                 "没有打印：记为没有打印（原发票不变）\n"
                                 "取消：现在不处理")
                : QStringLiteral("%1退票的负数发票 %2（退 %3，%4 于 %5 打印）已打印，但它的号码没有记录，退票也没有记录。\n"
                                 "请在税控开票程序中查看：\n"
                                 "已打印：输入打印出的负数发票号码，记录这次退票\n"
                                 "没有打印：记为没有打印（原发票不变）\n"
                                 "取消：现在不处理");
        const msg::Answer a = msg::askOrCancel(
            state.arg(whose, r.negative.明细, refunded, r.negative.经办人,
                      r.negative.发生时间.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
            QStringLiteral("已打印，输入号码"), QStringLiteral("没有打印"), QStringLiteral("取消"), msg::Icon::Question, {}, parent);
        if (a == msg::Cancel)
            continue;
        if (a == msg::No) {
            try {
                if (!SettleNegativeNotPrinted(r.negative.ID, gUserName, clock_::now()))
                    if (const auto outcome = PrintedBillOutcome(r.negative.ID))
                        msg::show(outcome->message(), msg::Icon::Information, msg::Buttons::Ok, {}, parent);
            } catch (const db::Error &e) {
                msg::show(e.text(), msg::Icon::Warning, msg::Buttons::Ok, {}, parent);
            }
            continue;
        }
        const std::optional<QString> typed =
            msg::input(QStringLiteral("请输入税控开票程序打印出的负数发票号码（退 %1）：").arg(refunded), {}, r.negative.票据编号, parent);
        if (!typed || typed->trimmed().isEmpty())
            continue;
        r.negativeNumber = typed->trimmed();
        record(r);
    }
}

bool UpdatePrintedBill(qint64 id, const QString &batch, const QString &number, const QString &what, const QString &shown)
{
    const QString b = batch.trimmed(), n = number.trimmed();
    const QString told = shown.trimmed().isEmpty() ? (b + u' ' + n).trimmed() : shown.trimmed();
    db::Transaction t;
    if (db::exec(QStringLiteral("UPDATE 待核实事项 SET 明细 = ?, 请求内容 = ?, 票据入库单编号 = ?, 票据编号 = ? "
                                "WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL"),
                 {db::textOrNull(told), db::textOrNull(what), n.isEmpty() ? QVariant() : QVariant(b), db::textOrNull(n), id,
                  hold::printedBill()}) != 1) {
        t.commit();   // nothing written: a caller's transaction goes on
        return false;
    }
    keyOnlyWhileFree(id, b, n, told);
    t.commit();
    return true;
}

bool AskAnotherBill(const QList<qint64> &receivables, const QString &question, QList<qint64> *accepted,
                    QWidget *parent)
{
    QList<qint64> ids;
    const QList<Hold> kept = PrintedBillsOver(receivables);
    for (const Hold &h : kept)
        if (PrintOnItsWay(h)) {
            msg::show(PrintOnItsWayMessage(h, QStringLiteral("所选月份的")), msg::Icon::Information, msg::Buttons::Ok, {}, parent);
            return false;
        }
    for (const Hold &h : kept) {
        if (msg::askDefaultNo(QStringLiteral("所选月份已打印过票据 %1，但收款没有记录（该票据应作废）。").arg(PrintedBillText(h)) +
                                  question,
                              msg::Icon::Question, {}, parent) != msg::Yes)
            return false;
        ids << h.ID;
    }
    if (accepted)
        *accepted = ids;
    return true;
}

namespace {

// The unpaid months carrying a bill, with their amounts and the income the
// bill wrote on them, by key.
db::Rows unpaidMonthsOf(const QString &batch, const QString &number)
{
    return db::select(QStringLiteral("SELECT ZJ_ID, ZJ_JE, 收入, ZJ_CNY FROM WYZJ WHERE 发票号码 = ? "
                                     "AND COALESCE(票据入库单编号, '') = ? AND ZJ_SKRQ IS NULL ORDER BY ZJ_ID"),
                      {number, batch});
}


} // namespace

QList<AdvanceBill> AdvanceBillsOver(const QList<qint64> &receivables)
{
    QList<AdvanceBill> out;
    if (receivables.isEmpty())
        return out;
    QVariantList binds;
    const QString marks = db::keyMarks(receivables, binds);
    const db::Rows rows = db::select(
        QStringLiteral("SELECT w.ZJ_ID, w.ZJ_SKRQ, w.发票号码, COALESCE(w.票据入库单编号, '') AS 入库单编号, p.ID AS 票据ID, p.金额, "
                       "p.预开, p.开票日期, p.作废日期 "
                       "FROM WYZJ w LEFT JOIN 票据 p ON p.票据编号 = w.发票号码 AND p.入库单编号 = w.票据入库单编号 "
                       "WHERE w.ZJ_ID IN (") +
            marks +
            QStringLiteral(") AND COALESCE(w.发票号码, '') <> '' ORDER BY w.票据入库单编号, w.发票号码, w.ZJ_ID"),
        binds);
    for (const db::Row &r : rows) {
        // Unpaid months only, looked at here: the months' keys drive the
        // read, never an index over the unpaid months of the whole ledger.
        if (!r.isNull(QStringLiteral("ZJ_SKRQ")))
            continue;
        const QString batch = r.text(QStringLiteral("入库单编号"));
        const QString number = r.text(QStringLiteral("发票号码"));
        if (out.isEmpty() || out.last().batch != batch || out.last().number != number) {
            AdvanceBill b;
            b.batch = batch;
            b.number = number;
            b.billId = r.toInt(QStringLiteral("票据ID"));
            if (!r.isNull(QStringLiteral("金额")))
                b.amount = r.money(QStringLiteral("金额"));
            b.inAdvance = b.billId != 0 && r.toInt(QStringLiteral("预开")) == 1 && !r.isNull(QStringLiteral("开票日期")) &&
                          r.isNull(QStringLiteral("作废日期"));
            for (const db::Row &m : unpaidMonthsOf(batch, number))
                b.unpaidMonths << m.toInt(QStringLiteral("ZJ_ID"));
            out << b;
        }
        out.last().receivables << r.toInt(QStringLiteral("ZJ_ID"));
    }
    return out;
}

QString AdvanceBillText(const AdvanceBill &b)
{
    return QStringLiteral("入库单 %1，票据号码 %2，金额 %3 元，月份 %4")
        .arg(b.batch, b.number, b.amount.toString(2), MonthsOf(b.unpaidMonths.isEmpty() ? b.receivables : b.unpaidMonths));
}

QString AdvanceBillMismatch(const AdvanceBill &b, const QList<qint64> &ticked)
{
    if (b.billId == 0)
        return QStringLiteral("票据中没有这张票据");
    if (!b.inAdvance)
        return QStringLiteral("这张票据已不是预开票据（已收款或已作废）");
    const db::Rows months = unpaidMonthsOf(b.batch, b.number);
    QList<qint64> carried;
    for (const db::Row &m : months)
        carried << m.toInt(QStringLiteral("ZJ_ID"));
    QList<qint64> chosen = ticked;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen != carried)
        return QStringLiteral("所选月份与这张票据的月份（%1）不同").arg(MonthsOf(carried));
    Money total;
    for (const db::Row &m : months) {
        const Money now = m.money(QStringLiteral("ZJ_JE"));
        if (!m.isNull(QStringLiteral("收入")) && m.money(QStringLiteral("收入")) != now)
            return QStringLiteral("%1的金额已改为 %2 元，与开票时的 %3 元不同")
                .arg(m.text(QStringLiteral("ZJ_CNY")), now.toString(2), m.money(QStringLiteral("收入")).toString(2));
        total += now;
    }
    if (total != b.amount)
        return QStringLiteral("所选月份的金额 %1 元与这张票据的金额 %2 元不同").arg(total.toString(2), b.amount.toString(2));
    return {};
}

std::optional<StockBill> StockBillOf(const Hold &kept)
{
    const QString batch = kept.票据入库单编号, number = kept.票据编号;
    if (number.isEmpty())
        return std::nullopt;
    const auto row = db::first(QStringLiteral("SELECT ID, 开票日期, 作废日期, 预开 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                               {batch, number});
    if (!row)
        return std::nullopt;
    StockBill b;
    b.id = row->toInt(QStringLiteral("ID"));
    b.batch = batch;
    b.number = number;
    const bool isVoid = !row->isNull(QStringLiteral("作废日期"));
    const bool issued = !row->isNull(QStringLiteral("开票日期"));
    b.free = !issued && !isVoid;
    b.inAdvance = issued && !isVoid && row->toInt(QStringLiteral("预开")) == 1;
    return b;
}

int SettlePrintedBills(const QList<qint64> &ids, const QString &user, const QString &answer, const QDateTime &when)
{
    db::Transaction t;
    int n = 0;
    // Recorded as the collection's bill only while it is known to be right
    // on paper: a refund started at another workstation meanwhile, or a
    // print still under way, is never recorded.
    const QString recordable = answer == printed_answer::recorded()
                                   ? QStringLiteral(" AND COALESCE(结果未知, 0) = 0 AND COALESCE(不可记录, 0) = 0")
                                   : QString();
    const QString known = answer == printed_answer::voided() ? QStringLiteral(", 结果未知 = 0") : QString();
    // A VAT export whose answer was never read is settled by no answer
    // about its paper: what it printed is read first.
    const QString answerRead =
        QStringLiteral(" AND (COALESCE(导出单据号, '') = '' OR COALESCE(票据编号, '') <> '' OR 回写结果 IS NOT NULL)");
    // Nor a print still being printed at its desk: what its program shows
    // now may change the next moment, and that desk keeps what came out.
    const QString notPrinting = QStringLiteral(" AND NOT (COALESCE(结果未知, 0) = 1 AND ") + OnItsWayCondition(QString()) +
                                QStringLiteral(")");
    for (qint64 id : ids) {
        if (db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ?") + known +
                         QStringLiteral(" WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL") + recordable + answerRead +
                         notPrinting,
                     {user, db::dateTimeValue(when), answer, id, hold::printedBill()})
            != 1)
            continue;
        ++n;
        // The bill is on paper and another one was printed or recorded over
        // it: its number is spent. One the stock still has free is voided
        // with the answer, so that it is never offered or issued for another
        // collection. (Recorded as itself, the number is issued; said
        // voided, the caller voids it by the user's ID.)
        if (answer == printed_answer::recorded() || answer == printed_answer::voided())
            continue;
        db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = ? "
                                "WHERE 开票日期 IS NULL AND 作废日期 IS NULL AND EXISTS (SELECT 1 FROM 待核实事项 h "
                                "WHERE h.ID = ? AND h.票据入库单编号 = 票据.入库单编号 AND h.票据编号 = 票据.票据编号)"),
                 {db::dateTimeValue(when), user, id});
    }
    t.commit();
    return n;
}

AdvanceBillVoid VoidOf(const AdvanceBill &b, const QString &reason)
{
    return {b.billId, b.batch, b.number, b.inAdvance, reason};
}

QList<BillOutAnswer> AnswersOf(const BillsOutSettled &s)
{
    QList<BillOutAnswer> out;
    for (const KeptBillAnswer &k : s.printed)
        out << BillOutAnswer{k.hold, 0, {}, {}, false, k.answer};
    for (const AdvanceBillVoid &a : s.advance)
        out << BillOutAnswer{0, a.billId, a.batch, a.number, a.inAdvance, a.reason};
    return out;
}

BillsOutSettled SettlesOfAnswers(const QList<BillOutAnswer> &answers, const QString &by)
{
    BillsOutSettled s;
    s.by = by;
    for (const BillOutAnswer &b : answers) {
        if (b.keptHold > 0) {
            // Settled since (voided, recorded, billed over): it is no longer
            // out, and nothing of it is settled again.
            if (HoldOpen(b.keptHold))
                s.printed << KeptBillAnswer{b.keptHold, b.answer};
            continue;
        }
        if (b.number.isEmpty())
            continue;
        AdvanceBillVoid v{b.billId, b.batch, b.number, false, b.answer};
        v.inAdvance = b.inAdvance && b.billId > 0 &&
                      db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND 预开 = 1 "
                                                "AND 开票日期 IS NOT NULL AND 作废日期 IS NULL"),
                                 {b.billId, b.batch, b.number})
                              .toInt() > 0;
        s.advance << v;
    }
    return s;
}

PrintedBillSettled::PrintedBillSettled(qint64 h, QString s, QString b, QDateTime a, QString ans)
    : std::runtime_error("kept bill settled meanwhile"), hold(h), shown(std::move(s)), by(std::move(b)), at(std::move(a)),
      answer(std::move(ans))
{
}

QString PrintedBillSettled::message() const
{
    if (answerUnknown)
        return QStringLiteral("增值税发票 %1 的开票结果还没有读取（开票软件可能已开出发票），请先核对开票结果").arg(shown);
    if (notRecordable)
        return QStringLiteral("票据 %1 不能记录为收款的票据（打印结果未知、没有正确打印或正在退票）").arg(shown);
    if (answer.isEmpty() && by.isEmpty())
        return QStringLiteral("票据 %1 已在其他工作站处理，不再保留为已打印票据").arg(shown);
    return QStringLiteral("票据 %1 已由 %2 于 %3 在其他工作站处理（%4）")
        .arg(shown, by, at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), answer);
}

std::optional<PrintedBillSettled> PrintedBillOutcome(qint64 hold)
{
    const auto h = db::first(QStringLiteral("SELECT 明细, 核实人, 核实时间, 核实结果 FROM 待核实事项 WHERE ID = ?"), {hold});
    if (!h)
        return PrintedBillSettled(hold, QStringLiteral("（编号 %1）").arg(hold), {}, {}, {});
    if (h->isNull(QStringLiteral("核实时间")))
        return std::nullopt;
    return PrintedBillSettled(hold, h->text(QStringLiteral("明细")), h->text(QStringLiteral("核实人")),
                              h->dateTime(QStringLiteral("核实时间")), h->text(QStringLiteral("核实结果")));
}

namespace {

QList<qint64> holdsOf(const BillsOutSettled &s)
{
    QList<qint64> ids = s.withdrawn;
    for (const KeptBillAnswer &k : s.printed)
        ids << k.hold;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

[[noreturn]] void settledMeanwhile(qint64 hold)
{
    if (auto outcome = PrintedBillOutcome(hold))
        throw *outcome;
    // Still open: it may not be recorded as the collection's bill, or it is
    // an export whose answer was never read.
    if (const auto h = db::first(QStringLiteral("SELECT 明细, 导出单据号, 票据编号, 回写结果 FROM 待核实事项 WHERE ID = ?"), {hold})) {
        PrintedBillSettled e(hold, h->text(QStringLiteral("明细")), {}, {}, {});
        e.answerUnknown = !h->text(QStringLiteral("导出单据号")).isEmpty() && h->text(QStringLiteral("票据编号")).isEmpty() &&
                          h->isNull(QStringLiteral("回写结果"));
        e.notRecordable = !e.answerUnknown;
        throw e;
    }
    throw PrintedBillSettled(hold, QStringLiteral("（编号 %1）").arg(hold), {}, {}, {});
}

QList<AdvanceBillVoid> inKeyOrder(QList<AdvanceBillVoid> bills)
{
    std::sort(bills.begin(), bills.end(), [](const AdvanceBillVoid &a, const AdvanceBillVoid &b) {
        return std::tie(a.batch, a.number) < std::tie(b.batch, b.number);
    });
    return bills;
}

} // namespace

void LockBillsOut(const BillsOutSettled &s)
{
    for (qint64 id : holdsOf(s))
        if (!db::firstLocking(lockwait::kHold, QStringLiteral("SELECT ID FROM 待核实事项 WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL") +
                                                   db::dialect::forUpdate(),
                                               {id, hold::printedBill()}))
            settledMeanwhile(id);
    for (const AdvanceBillVoid &a : inKeyOrder(s.advance)) {
        if (!a.inAdvance)
            continue;
        if (!db::firstLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND 预开 = 1 "
                                                              "AND 开票日期 IS NOT NULL AND 作废日期 IS NULL") +
                                                   db::dialect::forUpdate(),
                                               {a.billId, a.batch, a.number}))
            throw AdvanceBillChanged(a.batch, a.number);
    }
}

void SettleBillsOut(const BillsOutSettled &s, const QDateTime &when)
{
    if (s.isEmpty())
        return;
    db::Transaction t;
    // The holds first, in key order: a kept bill settled meanwhile at
    // another workstation (recorded, said voided, billed over) stops the
    // recording, and says what became of it.
    for (qint64 id : holdsOf(s)) {
        bool open = false;
        if (s.withdrawn.contains(id)) {
            open = WithdrawHold(id, Answer::Replaced);
        } else {
            for (const KeptBillAnswer &k : s.printed)
                if (k.hold == id) {
                    open = SettlePrintedBills({id}, s.by, k.answer, when) == 1;
                    break;
                }
        }
        if (!open)
            settledMeanwhile(id);
    }
    // Then the bills issued in advance: void only while still as shown.
    for (const AdvanceBillVoid &a : inKeyOrder(s.advance)) {
        if (!a.inAdvance)
            continue;   // void already, or not in the stock: only its months are released
        if (db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE ID = ? AND 入库单编号 = ? "
                                    "AND 票据编号 = ? AND 预开 = 1 AND 开票日期 IS NOT NULL AND 作废日期 IS NULL"),
                     {db::dateTimeValue(when), a.reason, s.by, a.billId, a.batch, a.number}) != 1)
            throw AdvanceBillChanged(a.batch, a.number);
    }
    t.commit();
}

void LockMonthsWritten(const QList<qint64> &months, const BillsOutSettled &s)
{
    QVariantList binds;
    QStringList which;
    if (!months.isEmpty())
        which << db::keyIn(QStringLiteral("ZJ_ID"), months, binds);
    for (const AdvanceBillVoid &a : inKeyOrder(s.advance)) {
        which << QStringLiteral("(发票号码 = ? AND COALESCE(票据入库单编号, '') = ? AND ZJ_SKRQ IS NULL)");
        binds << a.number << a.batch;
    }
    if (which.isEmpty())
        return;
    db::selectLocking(lockwait::kMonths, QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ") + which.join(QStringLiteral(" OR ")) +
                                             QStringLiteral(" ORDER BY ZJ_ID") + db::dialect::forUpdate(),
                                         binds);
}

void ReleaseVoidedAdvanceMonths(const BillsOutSettled &s)
{
    // Only months still unpaid, and never the number of a bill that is
    // valid (issued and not void) in the stock.
    for (const AdvanceBillVoid &a : inKeyOrder(s.advance))
        db::exec(QStringLiteral("UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL WHERE 发票号码 = ? "
                                "AND COALESCE(票据入库单编号, '') = ? AND ZJ_SKRQ IS NULL AND NOT EXISTS (SELECT 1 FROM 票据 p "
                                "WHERE p.入库单编号 = ? AND p.票据编号 = ? AND p.开票日期 IS NOT NULL AND p.作废日期 IS NULL)"),
                 {a.number, a.batch, a.batch, a.number});
}

void SettleBillsOutNow(const BillsOutSettled &s, const QDateTime &when)
{
    db::Transaction t;
    SettleBillsOut(s, when);
    LockMonthsWritten({}, s);
    ReleaseVoidedAdvanceMonths(s);
    t.commit();
}

QString BillNotKept(const QString &alias, const QList<qint64> &except, QVariantList &binds)
{
    QString sql = QStringLiteral("NOT EXISTS (SELECT 1 FROM 待核实事项 kept_h WHERE kept_h.类型 = ? AND kept_h.核实时间 IS NULL "
                                 "AND kept_h.票据入库单编号 = %1.入库单编号 AND kept_h.票据编号 = %1.票据编号")
                      .arg(alias);
    binds << hold::printedBill();
    if (!except.isEmpty())
        sql += QStringLiteral(" AND kept_h.ID NOT IN (") + db::keyMarks(except, binds) + u')';
    return sql + u')';
}

} // namespace collection
