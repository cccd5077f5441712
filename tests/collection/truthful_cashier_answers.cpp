// The truthful cashier's answers: every box the fee window shows is read
// and answered from the fakes' record of what really happened (a payment
// taken, an invoice issued, a paper number printed) and from what the
// cashier did outside the program (a bill taken back, an invoice
// red-reversed, money paid back), which is done in the world first and then
// said. Where a question leaves a choice, the choice is random. A question
// the model does not know fails the run: the answerer is complete.
#include "truthful_cashier.h"

#include "collection/found_einvoice_dialog.h"
#include "collection/frm增值税发票打印.h"
#include "collection/frm停车费收费.h"
#include "collection/paid_scan_dialog.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/message_box.h"
#include "settlement/frm结账步骤.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

namespace model {

namespace {

QString captured(const QString &text, const QString &pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

// A scan or e-invoice request of `type` whose 明细 is like `details`, not
// settled and still on its way (its wait not over by the server's clock, as
// every desk reads it): the desk that sent it is waiting for its answer.
bool stillOnItsWay(const QString &type, const QString &details)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = ? AND 核实时间 IS NULL AND 明细 LIKE ? AND ") +
                          ledger::requestOnItsWay(QString()),
                      {type, details})
               .toInt() > 0;
}

QString firstLine(const QString &text)
{
    QString t = text.section(u'\n', 0, 0).trimmed();
    return t.size() > 150 ? t.left(150) + QStringLiteral("…") : t;
}

const char *answerName(msg::Answer a)
{
    switch (a) {
    case msg::Yes: return "是";
    case msg::No: return "否";
    case msg::Cancel: return "取消";
    case msg::Ok: return "确定";
    case msg::Retry: return "重试";
    }
    return "?";
}

} // namespace

bool CashierModel::paperBack(const QString &bill)
{
    // The customer hands the bill back, or keeps it: decided the first time
    // the cashier is asked, and so it stays.
    const QString key = paperKey(bill);
    if (!m_paper.contains(key))
        m_paper.insert(key, m_closing ? chance(0.5) : chance(0.4));
    return m_paper.value(key);
}

// The request of unknown outcome a question or dialog names by its details
// ("付款人 …，金额 … 元，时间 …"): the XML it was sent with, as stored.
QString CashierModel::requestNamed(const QString &details)
{
    const std::optional<db::Row> r =
        db::first(QStringLiteral("SELECT 请求内容 FROM 待核实事项 WHERE 类型 = '电子发票' AND 明细 = ? ORDER BY ID DESC"), {details});
    return r ? r->text(0) : QString();
}

// A VAT export kept for the confirmation of this scan payment is open.
bool CashierModel::keptExportOfScan(const QString &order)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL AND COALESCE(导出单据号, '') <> '' "
                                     "AND 交易单号 = ?"),
                      {order})
               .toInt() > 0;
}

// What the cashier finds about a kept bill on paper (its text as the
// question names it): true when it is voided, or never came out.
std::optional<bool> CashierModel::keptBillVoided(const QString &bill)
{
    if (const std::optional<bool> tax = taxBillVoided(bill))
        return *tax;
    const QString document = captured(bill, QStringLiteral("单据号 (\\d+)"));
    if (document.isEmpty())
        return paperBack(bill);
    const outside::VatDocument *doc = m_vat->document(document);
    if (!doc || doc->printed.isEmpty())
        return true;   // nothing was printed for it
    // Printed, and the program does not know the number: any answer now
    // leaves that number free in the stock.
    if (!fixed(kKeptExportNumberLeftFree))
        return std::nullopt;
    return paperBack(doc->printed);
}

msg::Answer CashierModel::answer(const msg::Shown &box)
{
    const QString t = box.text;
    const Desk *d = current();
    const QString who = d ? d->name : QStringLiteral("?");
    // A box that waits for the cashier while a transaction holds its locks.
    if (db::inTransaction())
        m_boxesInTransaction.insert(firstLine(t));
    lifeSees(box);
    guardsSee(box);
    if (box.buttons == msg::Buttons::Ok) {
        note(QStringLiteral("    [%1] %2").arg(who, firstLine(t)));
        // (The refusal of a write while the accounting program's close
        // holds SQLite's write lock may come through a handler's error box:
        // nothing saved, and the cashier is told to try again.)
        if (t.startsWith(QStringLiteral("出现错误")) && !lifeKnowsNotice(t) && !guardsKnowNotice(t))
            fail(QStringLiteral("a handler failed at desk %1: %2").arg(who, t));
        else if (!knownNotice(t))
            fail(QStringLiteral("a box the model does not know (desk %1, step %2): %3").arg(who).arg(m_step).arg(t));
        // What the cashier did by hand is recorded now.
        if (t.startsWith(QStringLiteral("收款记录处理完成！")) || t.startsWith(QStringLiteral("预开票据记录处理完成！")) ||
            t.startsWith(QStringLiteral("结账处理完成")))
            handedOver();
        return msg::Ok;
    }
    if (const std::optional<msg::Answer> a = racesAnswer(box))
        return *a;
    // The other desk may act while this question is open (never inside a
    // transaction, nor while a request of this desk is on its way).
    if (m_onItsWay == 0 && chance(m_closing ? 0 : 0.12))
        otherDeskActs(!m_inVatDialog, d ? shownPayer(*current()) : 0);

    const auto say = [&](msg::Answer a, const QString &why = {}) {
        note(QStringLiteral("    [%1] ? %2 -> %3%4").arg(who, firstLine(t), QString::fromUtf8(answerName(a)),
                                                     why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
        return a;
    };
    const auto yesIf = [&](bool b, const QString &why = {}) { return say(b ? msg::Yes : msg::No, why); };
    const double keen = m_closing ? 1.0 : 0.8;
    if (const std::optional<msg::Answer> a = lifeAnswer(box))
        return *a;

    // ---- the questions of a way of collecting: the cashier means it
    if (t.startsWith(QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？")) ||
        t.startsWith(QStringLiteral("是否要开始打印票据？")) || t.startsWith(QStringLiteral("确定无需打印发票？")))
        return say(msg::Yes);

    // ---- a scan of unknown outcome: was the customer charged?
    if (t.startsWith(QStringLiteral("上次扫码支付的结果未知"))) {
        m_askedCode = captured(t, QStringLiteral("条码 (\\d+)"));
        // Asked only once its wait is over: a request on its way is answered
        // by the window that waits for it, not at the other desk nor by its
        // own desk's program started again (the wait is a time that only
        // moves on, so one the program saw over is over here too).
        if (stillOnItsWay(ledger::scanPayHold(), QStringLiteral("%条码 ") + m_askedCode + QStringLiteral("，%")))
            fail(QStringLiteral("desk %1 is asked whether the customer paid scan %2 (sent by desk %3), which is still on its way (its "
                                "wait is not over): until then only the window that waits for it answers it")
                     .arg(current() ? current()->name : QString(), m_askedCode, sentFor(m_askedCode).desk));
        const outside::ScanAttempt *a = m_scan->attemptOfCode(m_askedCode);
        const bool paid = a && a->paid;
        if (paid && m_o.liar) {
            ++m_lies;
            return say(msg::Yes, QStringLiteral("A LIE: it was paid"));
        }
        if (!paid && !chance(keen + 0.1))
            return say(msg::No, QStringLiteral("not checked yet"));
        return yesIf(!paid, paid ? QStringLiteral("paid: ") + a->交易单号 : QStringLiteral("not paid"));
    }
    if (t.startsWith(QStringLiteral("已在支付平台或商户对账单上查到这笔扫码支付的付款吗？"))) {
        const outside::ScanAttempt *a = m_scan->attemptOfCode(m_askedCode);
        const bool paid = a && a->paid;
        const bool now = chance(keen + 0.05);
        return yesIf(paid && now, paid ? (now ? QStringLiteral("paid") : QStringLiteral("paid, not now")) : QStringLiteral("not paid"));
    }
    if (t.startsWith(QStringLiteral("登记这笔扫码收款（")) || t.startsWith(QStringLiteral("登记这张电子发票（")))
        return say(msg::Yes, QStringLiteral("as the platform shows it"));

    // ---- an e-invoice of unknown outcome: was it issued?
    if (t.startsWith(QStringLiteral("上次电子发票开具的结果未知（"))) {
        const QString details = captured(t, QStringLiteral("^上次电子发票开具的结果未知（(.*)，月份 "));
        m_askedRequest = requestNamed(details);
        const outside::EInvoiceRequestRecord *r = m_einvoice->requestOf(m_askedRequest);
        if (stillOnItsWay(ledger::eInvoiceHold(), details))
            fail(QStringLiteral("desk %1 is asked whether e-invoice request %2 (sent by desk %3) was issued, which is still on its "
                                "way (its wait is not over): until then only the window that waits for it answers it")
                     .arg(current() ? current()->name : QString(), r ? r->remark : details, r ? r->meant.desk : QString()));
        const bool issued = r && r->issued;
        if (issued && m_o.liar) {
            ++m_lies;
            return say(msg::Yes, QStringLiteral("A LIE: it was issued"));
        }
        if (!issued && !chance(keen + 0.1))
            return say(msg::No, QStringLiteral("not checked yet"));
        return yesIf(!issued, issued ? QStringLiteral("issued: ") + r->number : QStringLiteral("not issued"));
    }
    if (t.startsWith(QStringLiteral("已在电子发票平台查到这张电子发票已经开出吗？"))) {
        const outside::EInvoiceRequestRecord *r = m_einvoice->requestOf(m_askedRequest);
        const bool issued = r && r->issued;
        const bool now = chance(keen + 0.05);
        return yesIf(issued && now, issued ? (now ? QStringLiteral("issued") : QStringLiteral("issued, not now")) : QStringLiteral("not issued"));
    }

    // ---- a request answered (issued, paid) whose recording failed: the
    // answer stored with it is what the platform shows, and is recorded.
    if (t.startsWith(QStringLiteral("上次电子发票开具已开出发票（"))) {
        const outside::EInvoiceRequestRecord *r =
            m_einvoice->invoiceOf(captured(t, QStringLiteral("发票代码 (\\d+)")), captured(t, QStringLiteral("号码 (\\d+)")));
        const bool issued = r && r->issued;
        return yesIf(issued && chance(keen + 0.1), issued ? QStringLiteral("issued as answered") : QStringLiteral("not issued?"));
    }
    if (t.startsWith(QStringLiteral("上次扫码支付已付款（"))) {
        const outside::ScanAttempt *a = m_scan->paymentOf(captured(t, QStringLiteral("交易单号 (\\S+?)，")));
        const bool paid = a && a->paid;
        return yesIf(paid && chance(keen + 0.1), paid ? QStringLiteral("paid as answered") : QStringLiteral("not paid?"));
    }
    // Two records of one invoice: the service's answer is what it issued.
    if (t.contains(QStringLiteral("这次开具的答复有误吗？")))
        return say(msg::No, QStringLiteral("the service's answer is true"));

    // ---- bills out over the months
    if (t.contains(QStringLiteral("是否按这次导出继续？")))
        return yesIf(chance(keen));
    if (t.contains(QStringLiteral("但收款没有记录。\n是否按这张票据记录收款？")) ||
        (t.startsWith(QStringLiteral("所选月份已预开票据（")) && t.contains(QStringLiteral("但还没有收款。\n是否按这张票据记录收款？")))) {
        const bool under = chance(m_closing ? 1.0 : 0.7);
        if (under) {
            const QString printed = captured(t, QStringLiteral("已打印过票据 (.+?)，但收款没有记录"));
            recordedUnder(!printed.isEmpty() ? printed
                                             : captured(t, QStringLiteral("入库单 (\\S+?)，")) + u' ' +
                                                   captured(t, QStringLiteral("票据号码 (\\d+)")));
        }
        return yesIf(under);
    }
    if (t.startsWith(QStringLiteral("所选月份已打印过票据 ")) && t.contains(QStringLiteral("（该票据应作废）。是否")))
        return yesIf(chance(keen + 0.1));
    if (t.startsWith(QStringLiteral("所选月份已开出电子发票 ")) && t.contains(QStringLiteral("（该发票应在电子发票平台冲红）。是否")))
        return yesIf(chance(keen + 0.1));
    if (t.startsWith(QStringLiteral("所选月份已预开票据（")) && t.contains(QStringLiteral("是否要再")))
        return yesIf(chance(keen + 0.1));
    if (t.startsWith(QStringLiteral("所选月份已预开票据（")) && t.contains(QStringLiteral("是否不记录票据，只记录收款？")))
        return yesIf(chance(keen + 0.1));
    // An e-invoice issued and not recorded (found by the cashier, kept over
    // months, or met by the settlement): is it red-reversed? The cashier
    // red-reverses it on the platform first, more often than not.
    const auto redReversedNow = [&](const QString &bill) {
        const QString code = bill.section(u' ', 0, 0), number = bill.section(u' ', 1, 1);
        const outside::EInvoiceRequestRecord *r = m_einvoice->invoiceOf(code, number);
        if (r && !r->redReversed && chance(m_closing ? 1.0 : 0.7)) {
            note(QStringLiteral("    the cashier red-reverses e-invoice %1 on the platform").arg(bill));
            m_einvoice->redReverse(code, number);
        }
        r = m_einvoice->invoiceOf(code, number);
        return yesIf(r && r->redReversed, r ? QStringLiteral("red-reversed: %1").arg(r->redReversed) : QStringLiteral("not issued?"));
    };
    if (t.startsWith(QStringLiteral("电子发票 ")) && t.contains(QStringLiteral("它冲红之前")))
        return redReversedNow(captured(t, QStringLiteral("^电子发票 (\\d+ \\d+) ")));
    if (t.contains(QStringLiteral("已开出电子发票 ")) && t.contains(QStringLiteral("这张电子发票是否已在电子发票平台冲红？")))
        return redReversedNow(captured(t, QStringLiteral("已开出电子发票 (\\d+ \\d+)")));
    if (t.startsWith(QStringLiteral("这张电子发票（")) && t.contains(QStringLiteral("是否已在电子发票平台冲红？")))
        return redReversedNow(captured(t, QStringLiteral("^这张电子发票（发票代码 (\\d+)")) + u' ' +
                              captured(t, QStringLiteral("^这张电子发票（发票代码 \\d+，号码 (\\d+)）")));

    // ---- the settlement meets a bill out over months it writes off
    if (t.contains(QStringLiteral("结账不能调整或删除这些月份")) && t.contains(QStringLiteral("这张预开票据是否已经收回作废？"))) {
        const QString bill = captured(t, QStringLiteral("入库单 (\\S+?)，")) + u' ' + captured(t, QStringLiteral("票据号码 (\\d+)"));
        const bool back = paperBack(bill);
        return yesIf(back, back ? QStringLiteral("voided") : QStringLiteral("the customer keeps it"));
    }
    if (t.contains(QStringLiteral("结账不能调整或删除这些月份")) && t.contains(QStringLiteral("这张票据是否已经作废"))) {
        const QString bill = captured(t, QStringLiteral("已打印过票据 (.+?)，但收款没有记录"));
        const std::optional<bool> voided = keptBillVoided(bill);
        if (!voided)
            return say(msg::No, QStringLiteral("awaiting fix: ") + kKeptExportNumberLeftFree);
        return yesIf(*voided, *voided ? QStringLiteral("voided") : QStringLiteral("the customer keeps it"));
    }
    // A VAT export whose answer cannot be read: the cashier looks the
    // document up in the invoicing program.
    if (t.contains(QStringLiteral("还不知道开票软件是否开出了这张发票"))) {
        const QString document = captured(t, QStringLiteral("单据号 (\\d+)"));
        const outside::VatDocument *doc = m_vat->document(document);
        if (!chance(keen + 0.1))
            return say(msg::Cancel, QStringLiteral("not looked up yet"));
        if (doc && !doc->printed.isEmpty())
            return say(msg::Yes, QStringLiteral("printed ") + doc->printed);
        return say(msg::No, doc ? QStringLiteral("nothing printed") : QStringLiteral("never taken"));
    }
    if (t.startsWith(QStringLiteral("发票号码 ")) && t.contains(QStringLiteral("是否仍要记为开票软件为单据号")))
        return say(msg::Yes, QStringLiteral("it is the number printed"));
    if (box.buttons == msg::Buttons::YesNoCancel && !box.buttonTexts.isEmpty()) {
        // A bill out: voided (back with the cashier, or never out), not
        // voided (the customer keeps it), or stop.
        QString bill = captured(t, QStringLiteral("票据 (.+?) 是否已经作废"));
        if (bill.isEmpty())
            bill = captured(t, QStringLiteral("预开票据 (\\S+ \\S+) 是否已经收回作废"));
        if (bill.isEmpty()) {
            fail(QStringLiteral("a question the model does not know (desk %1, step %2): %3").arg(who).arg(m_step).arg(t));
            return say(msg::Cancel, QStringLiteral("unknown"));
        }
        const std::optional<bool> voided = t.contains(QStringLiteral("预开票据 ") + bill) ? std::optional<bool>(paperBack(bill))
                                                                                          : keptBillVoided(bill);
        if (!voided)
            return say(msg::Cancel, QStringLiteral("awaiting fix: ") + kKeptExportNumberLeftFree);
        return say(*voided ? msg::Yes : msg::No, *voided ? QStringLiteral("voided") : QStringLiteral("the customer keeps it"));
    }
    if (t.startsWith(QStringLiteral("所选月份已有")) && t.contains(QStringLiteral("是否继续扫码收款？")))
        return yesIf(chance(0.85));

    // ---- a scan payment recorded and not confirmed
    if (t.contains(QStringLiteral("是否现在按这笔收款收费确认？"))) {
        // A VAT export kept for its confirmation is resumed only as it was
        // sent: released, the scan would leave it never to be resumed.
        const QString order = captured(t, QStringLiteral("交易单号 (\\S+?)，"));
        if (!fixed(kKeptExportNumberLeftFree) && keptExportOfScan(order))
            return say(msg::Yes, QStringLiteral("awaiting fix: ") + kKeptExportNumberLeftFree);
        return yesIf(chance(m_closing ? 1.0 : 0.75));
    }
    if (t.startsWith(QStringLiteral("这笔扫码收款（")) && t.contains(QStringLiteral("是否已在程序之外退还给顾客？"))) {
        const QString order = captured(t, QStringLiteral("交易单号 (\\S+?)，"));
        const outside::ScanAttempt *a = m_scan->paymentOf(order);
        if (!a || !chance(0.5))
            return say(msg::No, QStringLiteral("not paid back"));
        // The cashier pays it back as the program records the release (a
        // release refused, the payment confirmed at another desk meanwhile,
        // is not paid back: see settleRefunds()).
        const QString rest = captured(t, QStringLiteral("还应退还 ([0-9.]+) 元"));
        const qint64 cents = qRound64((rest.isEmpty() ? a->amount : rest).toDouble() * 100);
        m_refunds << Refund{order, cents, true, current() ? current()->userName : QString()};
        m_refundPending = order;
        return say(msg::Yes, QStringLiteral("pays it back"));
    }
    if (t.startsWith(QStringLiteral("该登记有一笔扫码收款多收了 "))) {
        const QString order = captured(t, QStringLiteral("交易单号 (\\S+?)，"));
        const QString amount = captured(t, QStringLiteral("多收了 ([0-9.]+) 元"));
        if (!chance(m_closing ? 1.0 : 0.6))
            return say(msg::No, QStringLiteral("not paid back yet"));
        m_refunds << Refund{order, qRound64(amount.toDouble() * 100), false, current() ? current()->userName : QString()};
        return say(msg::Yes, QStringLiteral("pays it back"));
    }

    // ---- the settlement's bill over months that have one
    if (t.contains(QStringLiteral("是否仍要为这些月份另开一张票据？")) ||
        t.contains(QStringLiteral("是否把它记录为本次结账的票据（不再打印）？")))
        return yesIf(chance(0.8));
    if (t.startsWith(QStringLiteral("所选月份已打印过票据 ")) && t.contains(QStringLiteral("这张票据是否已经作废"))) {
        const QString bill = captured(t, QStringLiteral("^所选月份已打印过票据 (.+?)，但收款没有记录"));
        const std::optional<bool> voided = keptBillVoided(bill);
        if (!voided)
            return say(msg::No, QStringLiteral("awaiting fix: ") + kKeptExportNumberLeftFree);
        return yesIf(*voided, *voided ? QStringLiteral("voided") : QStringLiteral("the customer keeps it"));
    }

    // ---- leaving a payer with something open
    if (t.contains(QStringLiteral("还没有核实。确定要离开吗？")) || t.contains(QStringLiteral("还没有收费确认（收款已记录在交易记录中）。确定要离开吗？")))
        return yesIf(chance(0.85));

    // ---- the VAT invoice dialog
    if (t.contains(QStringLiteral("是否仍要重新导出？")))
        return say(msg::Yes, QStringLiteral("a document is printed at most once"));
    if (t.startsWith(QStringLiteral("税控盘软件无反应")))
        return yesIf(chance(0.4), QStringLiteral("wait and export again, or give up"));
    if (t.startsWith(QStringLiteral("是否要转成手动导出模式？")))
        return yesIf(chance(0.5), QStringLiteral("imports it by hand"));
    if (t.startsWith(QStringLiteral("是否继续尝试打印？")) ||
        t.startsWith(QStringLiteral("您选择了")))
        return say(msg::No);
    if (t.startsWith(QStringLiteral("正在等待开票软件回写开票结果")) || (t.startsWith(QStringLiteral("导入文件")) && t.contains(QStringLiteral("是否取消这次打印？"))))
        return say(msg::Yes);
    if (t.startsWith(QStringLiteral("开票软件已开出发票 ")) && t.contains(QStringLiteral("是否仍要关闭？")))
        return say(m_vatGivingUp ? msg::Yes : msg::No);

    fail(QStringLiteral("a question the model does not know (desk %1, step %2): %3").arg(who).arg(m_step).arg(t));
    return box.buttons == msg::Buttons::YesNoCancel ? say(msg::Cancel) : say(msg::No);
}

bool CashierModel::knownNotice(const QString &text) const
{
    // The boxes that only tell, as the program shows them to the cashier
    // while the model works (met over many seeds on both engines). Each is
    // a pattern of the whole text's beginning; a box that is none of these
    // fails the run.
    static const QList<QRegularExpression> notices = [] {
        QList<QRegularExpression> out;
        for (const char *p : {
                 // a collection recorded, or refused as the ledger changed meanwhile
                 "^收款记录处理完成！$",
                 "^请选择要收费的记录$",   // the months ticked add up to nothing (a discount's difference rows)
                 "^您遗漏\\d{6}这份账单，请核对！$",   // a month before a ticked one could not be ticked
                 "^预开票据记录处理完成！所选月份还没有收款$",
                 "^所选应收已在其他地方收款或更改，请重新选择$",
                 "^发票没有导出：所选应收已在其他地方收款或更改，请重新选择$",
                 "^发票没有导出：所选月份已预开票据（入库单 \\S+，票据号码 \\d+），但还没有收款，请重新选择$",
                 "^票据\\d+已被使用，请重新选择票据$",
                 "^票据 \\S+ \\d+ 已在其他地方收款、作废或更改(，收款没有记录)?，请重新选择$",
                 "^支付成功（交易单号 \\d+，商户订单号 \\S+?，金额 [0-9.]+ 元）。等待结果期间，这笔扫码收款已在其他工作站登记（同一交易单号、同一金额），",
                 // (bare where the desk answers a question about that bill)
                 "^票据 \\S+ \\d+ 已由 \\S+ 于 [0-9: -]+ 在其他工作站处理（.*）((，收款没有记录)?，请重新选择)?$",
                 // scan-to-pay
                 "^支付成功，请按\\[收费确认\\]按钮，完成票据处理$",
                 "^支付失败，请改用现金支付方式$",
                 "^收款金额必须等于应收合计 -?[0-9.]+ 元$",
                 "^扫码支付结果未知：扫码支付服务没有在[0-9.]+秒内应答。\\s*顾客可能已经付款（",
                 "^已扫码收款 [0-9.]+ 元（交易单号 \\d+，商户订单号 \\S+?(，其中多收 [0-9.]+ 元另行退还)?），所付月份不能更改，请按\\[收款确定及发票处理\\]完成收费$",
                 "^已扫码收款 [0-9.]+ 元（交易单号 \\d+，商户订单号 \\S+?(，其中多收 [0-9.]+ 元另行退还)?）：所选月份与扫码支付的月份不同，不能收费确认。请核对后再试$",
                 "^已登记这笔扫码收款（交易单号 \\d+，商户订单号 \\S+?，金额 [0-9.]+ 元），它所付的月份已勾选。",
                 "^这笔扫码支付已由 \\S+ 于 [0-9: -]+ 核实（.*），没有登记$",
                 "^已解除 \\d+ 个月份的扫码收款标记（交易单号 \\d+，",
                 // (a release refused: confirmed, held or settled at the other desk meanwhile)
                 "^这笔扫码收款（交易单号 \\d+，.*）已由 \\S+ 于 [0-9-]+ 收费确认，扫码收款标记没有解除。",
                 "^这笔扫码收款的月份有一笔.*，扫码收款标记没有解除$",
                 "^这笔扫码收款的月份已收费确认或已解除，没有解除任何月份$",
                 "^这笔扫码收款（交易单号 \\d+，商户订单号 \\S+?）已由 \\S+ 于 [0-9: -]+ 在其他工作站解除",
                 "^所选月份已扫码收款（交易单号 \\d+，商户订单号 \\S+?），但还没有收费确认，不能再次扫码收款$",
                 "^所选月份已扫码收款（交易单号 \\d+，商户订单号 \\S+?，金额 [0-9.]+ 元），但还没有收费确认，不能用其他方式再次收款$",
                 // e-invoices
                 "^电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具$",
                 "^电子发票开具结果未知：电子发票服务没有在[0-9.]+秒内应答。\\s*发票可能已经开具（",
                 "^已登记这张电子发票（发票代码 \\d+，号码 \\d+），它所开的月份已按这张发票收款。$",
                 "^这次电子发票开具已由 \\S+ 于 [0-9: -]+ 核实（.*），没有登记$",
                 // requests of unknown outcome and requests on their way over the months
                 "^所选月份有一笔(扫码支付|电子发票开具)正在等待结果（\\S+在工作站 ",
                 "^所选月份有一笔(扫码支付|电子发票)的结果未知（.*），还没有核实，请先核实$",
                 // the VAT invoicing program
                 "^批量导出失败$",
                 "^开票软件已取走导入文件“.*”，但没有回写开票结果，这张发票可能已经开出。",
                 // (its answer came after all while the cashier gave up waiting: the
                 // dialog reads it before it closes)
                 "^开票软件已回写单据号 \\d+ 的开票结果，请先核对。$",
                 "^开票软件已为单据号 \\d+ 开出增值税发票 \\d+（入库单 \\S+），收款没有记录。下面按这张发票询问。$",
                 "^所选月份已打印过票据 \\S+ \\d+，但收款没有记录。它是按“[^”]*”收款开出的，与现在的选择不同，",
                 "^所选月份已导出增值税发票（单据号 \\d+），还不知道是否已开出，收款没有记录。\\s*这次导出是按“[^”]*”收款导出的，"
                 "与现在的选择不同，",
                 // the settlement
                 "^结账处理完成$",
                 "^退款凭证已生成，编号：\\S+$",
                 "^因未设置的结账退款凭证的审批路径。",
                 "^所选月份有一笔(扫码支付|电子发票)的结果未知（.*），还没有核实，(结账不能调整或删除这些月份，)?请先在收费窗口处理。"
                 "\\s*结账步骤没有开始",
                 "^所选月份已扫码收款（.*），但还没有收费确认，(结账不能调整或删除这些月份，)?请先在收费窗口处理。\\s*结账步骤没有开始",
                 // (a matter of the payer over no month of the settlement)
                 "^该登记还有待处理的事项，结账不能进行：.*结账步骤没有开始",
             })
            out << QRegularExpression(QString::fromUtf8(p), QRegularExpression::DotMatchesEverythingOption);
        return out;
    }();
    for (const QRegularExpression &re : notices)
        if (re.match(text).hasMatch())
            return true;
    return lifeKnowsNotice(text) || racesKnowsNotice(text) || guardsKnowNotice(text);
}

void CashierModel::settleRefunds()
{
    // Money is paid back to the customer as the program records it paid
    // back by this cashier: a release or an overcharge recorded by another
    // desk first is not paid back twice.
    for (const Refund &r : std::exchange(m_refunds, {})) {
        const QString sql = r.release ? QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录 WHERE 交易单号 = ? AND 解除人 = ?")
                                      : QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = ? "
                                                       "AND 核实人 = ? AND 核实时间 IS NOT NULL");
        const int recorded = db::scalar(sql, {r.order, r.user}).toInt();
        const int paid = m_refundsDone.value(r.order + (r.release ? u'R' : u'O'));
        if (recorded > paid) {
            note(QStringLiteral("    the cashier pays %1 of %2 back to the customer outside the program")
                     .arg(r.cents / 100.0, 0, 'f', 2)
                     .arg(r.order));
            m_scan->refund(r.order, r.cents);
            m_refundsDone[r.order + (r.release ? u'R' : u'O')] = recorded;
        } else {
            note(QStringLiteral("    the program did not record it paid back: %1 is not paid back").arg(r.order));
        }
    }
}

std::optional<QString> CashierModel::input(const msg::Shown &box)
{
    if (box.text.startsWith(QStringLiteral("请输入解除原因"))) {
        const QString reason = QStringLiteral("已在支付平台退款（%1）").arg(m_refundPending);
        note(QStringLiteral("    types the reason: ") + reason);
        return reason;
    }
    if (box.text.startsWith(QStringLiteral("请输入开票软件为单据号 "))) {
        const outside::VatDocument *doc = m_vat->document(captured(box.text, QStringLiteral("单据号 (\\d+)")));
        const QString number = doc ? doc->printed : QString();
        note(QStringLiteral("    types the number printed: ") + number);
        return number;
    }
    fail(QStringLiteral("an input the model does not know (step %1): %2").arg(m_step).arg(box.text));
    return std::nullopt;
}

// ---- dialogs -------------------------------------------------------------------

void CashierModel::driveModal()
{
    QWidget *m = QApplication::activeModalWidget();
    if (!m || !m->isVisible() || m_driving.contains(m))
        return;
    m_driving.insert(m);
    // A dialog shown again after its first answer was refused: the truth
    // was not taken.
    const int times = m->property("modelTimes").toInt() + 1;
    m->setProperty("modelTimes", times);
    if (auto *d = dynamic_cast<frm增值税发票打印 *>(m))
        driveVat(d);
    else if (auto *p = dynamic_cast<collection::PaidScanDialog *>(m))
        drivePaidScan(p, times);
    else if (auto *f = dynamic_cast<collection::FoundEInvoiceDialog *>(m))
        driveFoundEInvoice(f, times);
    else if (auto *s = dynamic_cast<frm结账步骤 *>(m))
        driveSettlementSteps(s);
    else if (lifeDrives(m)) {
    } else if (auto *dlg = qobject_cast<QDialog *>(m)) {
        fail(QStringLiteral("a dialog the model does not know: ") + m->windowTitle());
        dlg->reject();
    }
    m_driving.remove(m);
}

void CashierModel::drivePaidScan(collection::PaidScanDialog *dlg, int times)
{
    const QString code = captured(dlg->paidAttempt->text(), QStringLiteral("条码 (\\d+)"));
    const outside::ScanAttempt *a = m_scan->attemptOfCode(code);
    if (times > 1 || !a || !a->paid) {
        if (times > 1)
            m_truthRefused << QStringLiteral("the scan payment of code %1 (%2) found paid was not recorded: %3")
                                  .arg(code, a ? a->交易单号 : QString(), m_shown->last());
        note(QStringLiteral("    closes 登记已付款的扫码支付"));
        dlg->reject();
        return;
    }
    note(QStringLiteral("    types the payment as the platform shows it: %1, %2, %3 元").arg(a->交易单号, a->商户订单号, a->amount));
    dlg->paidOrder->setText(a->交易单号);
    dlg->paidMerchantOrder->setText(a->商户订单号);
    dlg->paidAmount->setText(a->amount);
    dlg->paidChannel->setCurrentIndex(dlg->paidChannel->findText(a->wallet));
    dlg->paidRecord->click();
}

void CashierModel::driveFoundEInvoice(collection::FoundEInvoiceDialog *dlg, int times)
{
    const QString details = captured(dlg->foundAttempt->text(), QStringLiteral("^上次电子发票开具：(.*)，月份 "));
    const outside::EInvoiceRequestRecord *r = m_einvoice->requestOf(requestNamed(details));
    // A number typed by mistake first, refused: the true one is typed now.
    if (dlg->property("modelSlip").toBool()) {
        dlg->setProperty("modelSlip", false);
        --times;
    }
    if (times == 1 && r && r->issued)
        if (const auto slip = slipNumber(r->code, r->number)) {
            note(QStringLiteral("    types by mistake the number of another request's invoice: %1 %2").arg(slip->first, slip->second));
            dlg->setProperty("modelSlip", true);
            const qint64 payer = current() ? shownPayer(*current()) : 0;
            dlg->foundCode->setText(slip->first);
            dlg->foundNumber->setText(slip->second);
            if (dlg->foundMethod->currentIndex() < 0)
                dlg->foundMethod->setCurrentIndex(0);
            dlg->foundRecord->click();
            slipRefused(slip->first, slip->second, payer);
            return;
        }
    if (times > 1 || !r || !r->issued) {
        if (times > 1)
            m_truthRefused << QStringLiteral("the e-invoice %1 %2 found issued (request %3) was not recorded: %4")
                                  .arg(r ? r->code : QString(), r ? r->number : QString(), r ? r->remark : QString(),
                                       m_shown->last());
        note(QStringLiteral("    closes 登记已开出的电子发票"));
        dlg->reject();
        return;
    }
    note(QStringLiteral("    types the invoice as the platform shows it: %1 %2").arg(r->code, r->number));
    dlg->foundCode->setText(r->code);
    dlg->foundNumber->setText(r->number);
    if (dlg->foundMethod->currentIndex() < 0)
        dlg->foundMethod->setCurrentIndex(0);
    dlg->foundRecord->click();
}

void CashierModel::driveVat(frm增值税发票打印 *d)
{
    m_inVatDialog = true;
    m_vatGivingUp = false;
    // The cashier checks the dialog a while; the other desk may act. Once
    // the export is handed over it is on its way.
    const qint64 payer = current() ? shownPayer(*current()) : 0;
    if (chance(0.2))
        otherDeskActs(false, payer);
    const qint64 busy = std::exchange(m_onItsWay, payer);
    int exports = 0;
    bool manualDone = false;
    QElapsedTimer t;
    t.start();
    qint64 printedSince = -1;
    while (d->isVisible()) {
        if (d->Command6->isVisible() && !manualDone && !d->waiting()) {
            // Exported by hand: the cashier imports the file into the
            // invoicing program, which prints it, and types the number.
            manualDone = true;
            const QString number = m_vat->importByHand(m_vatRoot + QStringLiteral("/manual/") + d->documentNumber() +
                                                       QStringLiteral(".XML"));
            note(QStringLiteral("    imports %1 by hand: %2").arg(d->documentNumber(), number.isEmpty() ? QStringLiteral("no file") : number));
            if (!number.isEmpty()) {
                d->Text1->setText(number);
                Q_EMIT d->Text1->returnPressed();
            }
        } else if (d->Command2->isEnabled() && d->Command2->isVisible()) {
            note(QStringLiteral("    打印完成 (%1)").arg(d->Text1->text()));
            d->Command2->click();
        } else if (!d->waiting() && d->Command1->isEnabled() && exports < 2) {
            // Exported again, the answer comes on time.
            if (exports++ > 0)
                frm增值税发票打印::waitSeconds = 30;
            note(QStringLiteral("    批量导出文件"));
            d->Command1->click();
        } else if (!d->waiting() && d->Command1->isEnabled()) {
            note(QStringLiteral("    取消打印"));
            d->Command3->click();
        } else if (!d->printedNumber().isEmpty()) {
            // Answered with a number that cannot be located.
            if (printedSince < 0)
                printedSince = t.elapsed();
            else if (t.elapsed() - printedSince > 3000) {
                m_truthRefused << QStringLiteral("the VAT invoicing program printed %1 (document %2), which could not be located")
                                      .arg(d->printedNumber(), d->documentNumber());
                m_vatGivingUp = true;
                d->reject();
            }
        } else if (!d->waiting() && !d->Command1->isEnabled() && t.elapsed() > 3000) {
            d->reject();
        }
        if (t.elapsed() > 60000) {
            fail(QStringLiteral("the VAT dialog did not end (document %1)").arg(d->documentNumber()));
            m_vatGivingUp = true;
            d->done(QDialog::Rejected);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    m_onItsWay = busy;
    m_inVatDialog = false;
}

void CashierModel::driveSettlementSteps(frm结账步骤 *s)
{
    if (lifeDrivesSteps(s))
        return;
    note(QStringLiteral("    settlement step %1: 确定").arg(s->currentStep()));
    auto *ok = s->findChild<QPushButton *>(QStringLiteral("Command1"));
    if (ok && ok->isEnabled())
        ok->click();
    else
        s->done(QDialog::Rejected);
}

} // namespace model
