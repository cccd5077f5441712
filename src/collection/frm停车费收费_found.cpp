#include "collection/frm停车费收费.h"

// An e-invoice of unknown outcome found issued on the e-invoice platform,
// before and after its recording: the bills out over its months nobody
// answered for when it went, and the invoice that can never be the bill of
// its months as they stand, closed once it is red-reversed.

#include "collection/bill_stock.h"
#include "collection/collection_holds.h"
#include "collection/einvoice_client.h"
#include "collection/printed_bills.h"
#include "collection/vat_export_answer.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QSet>
#include <optional>

using namespace collection;

namespace {

// What a request sent over a bill out stored as its answer: the invoice is
// another bill over the months.
const QString kAnotherEInvoice = QStringLiteral("再开具一张电子发票");

const QString kUnanswered = QStringLiteral("这次电子发票开具时，没有保存对所选月份其他票据的答复（较早的版本保存的），现在请回答。\n");

} // namespace

bool frm停车费收费::askAboutBillsOutOfFound(const Hold &h, QList<BillOutAnswer> &answers)
{
    answers.clear();
    QSet<qint64> keptAnswered;
    QSet<QString> advanceAnswered;
    for (const BillOutAnswer &b : h.billsOut) {
        if (b.keptHold > 0)
            keptAnswered << b.keptHold;
        else
            advanceAnswered << b.batch + u'/' + b.number;
    }
    // A VAT export kept over its months whose invoicing program's answer was
    // never read is answered for by nothing below until it is: what that
    // program printed is read first (the cashier is asked what it shows
    // when no answer can be read), so that a number it printed is located
    // and asked about as the bill it is, never left free.
    if (!ReadKeptExportAnswers(h.receivables, 0, this))
        return false;
    const QList<Hold> kept = PrintedBillsOver(h.receivables);
    const QList<AdvanceBill> advance = AdvanceBillsOver(h.receivables);
    // A kept bill that names a bill the months carry as issued in advance is
    // that same bill: asked about once, as the bill issued in advance.
    const auto sameAsAdvance = [&](const Hold &k) -> int {
        const std::optional<StockBill> s = StockBillOf(k);
        for (int i = 0; s && i < advance.size(); ++i)
            if (advance.at(i).batch == s->batch && advance.at(i).number == s->number)
                return i;
        return -1;
    };

    for (const Hold &k : kept) {
        if (keptAnswered.contains(k.ID) || sameAsAdvance(k) >= 0)
            continue;
        // An e-invoice issued and not recorded stays issued at the tax
        // service until it is red-reversed: this invoice is recorded over
        // its months only after that.
        if (IsKeptEInvoice(k)) {
            if (msg::askDefaultNo(kUnanswered +
                                      QStringLiteral("所选月份已开出电子发票 %1，收款没有记录。它冲红之前，这张发票不能登记为这些月份的收款。\n"
                                                     "电子发票 %1 是否已在电子发票平台冲红？\n"
                                                     "是：记为已冲红，然后登记这张发票\n"
                                                     "否：先不登记（请先在电子发票平台冲红那张发票）")
                                          .arg(PrintedBillText(k)),
                                  msg::Icon::Question) != msg::Yes)
                return false;
            // Told after the commit: a box waiting for the cashier never
            // holds what another desk's change waits for (on SQLite the
            // file's write lock, which the attempt took).
            std::optional<PrintedBillSettled> outcome;
            {
                db::Transaction t;
                if (SettlePrintedBills({k.ID}, gUserName, printed_answer::redReversed(), clock_::now()) != 1)
                    outcome = PrintedBillOutcome(k.ID);
                t.commit();
            }
            if (outcome)
                msg::show(outcome->message(), msg::Icon::Information);
            continue;
        }
        const msg::Answer a = msg::askOrCancel(
            kUnanswered + QStringLiteral("所选月份已打印过票据 %1，但收款没有记录。\n"
                                         "票据 %1 是否已经作废？\n"
                                         "已作废：现在记为已作废（票据号码还没有登记的，同时在票据中作废），然后登记这张电子发票\n"
                                         "没有作废：登记这张电子发票时，它记为“%2”，它的号码同样不再使用\n"
                                         "取消：这次不登记")
                              .arg(PrintedBillText(k), kAnotherEInvoice),
            QStringLiteral("已作废"), QStringLiteral("没有作废，登记这张电子发票"), QStringLiteral("取消"), msg::Icon::Question);
        if (a == msg::Cancel)
            return false;
        if (a == msg::No) {
            answers << BillOutAnswer{k.ID, 0, {}, {}, false, kAnotherEInvoice};
            continue;
        }
        // Said voided: settled now, its number voided while still unused;
        // one settled meanwhile is told as it was settled there.
        std::optional<PrintedBillSettled> outcome;
        {
            db::Transaction t;
            if (SettlePrintedBills({k.ID}, gUserName, printed_answer::voided(), clock_::now()) == 1) {
                if (const std::optional<StockBill> s = StockBillOf(k); s && s->free)
                    VoidBillNumbers({s->id}, gUserId);
            } else {
                outcome = PrintedBillOutcome(k.ID);
            }
            t.commit();
        }
        if (outcome)
            msg::show(outcome->message(), msg::Icon::Information);
    }

    for (int i = 0; i < advance.size(); ++i) {
        const AdvanceBill &b = advance.at(i);
        if (advanceAnswered.contains(b.batch + u'/' + b.number))
            continue;
        QList<qint64> sameKept;
        for (const Hold &k : kept)
            if (!keptAnswered.contains(k.ID) && sameAsAdvance(k) == i)
                sameKept << k.ID;
        const msg::Answer a = msg::askOrCancel(
            kUnanswered + QStringLiteral("所选月份已预开票据（%1），但还没有收款。\n"
                                         "预开票据 %2 %3 是否已经收回作废？\n"
                                         "已收回作废：现在记为已作废，然后登记这张电子发票\n"
                                         "没有收回：登记这张电子发票时同时作废这张预开票据（作废原因“%4”），请向顾客收回这张票据\n"
                                         "取消：这次不登记")
                              .arg(AdvanceBillText(b), b.batch, b.number, kAnotherEInvoice),
            QStringLiteral("已收回作废"), QStringLiteral("没有收回，登记这张电子发票"), QStringLiteral("取消"), msg::Icon::Question);
        if (a == msg::Cancel)
            return false;
        if (a == msg::No) {
            for (qint64 id : sameKept)
                answers << BillOutAnswer{id, 0, {}, {}, false, kAnotherEInvoice};
            answers << BillOutAnswer{0, b.billId, b.batch, b.number, b.inAdvance, kAnotherEInvoice};
            continue;
        }
        // Taken back voided: voided now with the kept bills that are that
        // same bill, its months released.
        BillsOutSettled now;
        now.by = gUserName;
        for (qint64 id : sameKept)
            now.printed << KeptBillAnswer{id, printed_answer::voided()};
        now.advance << VoidOf(b, QStringLiteral("预开票据已收回作废"));
        try {
            SettleBillsOutNow(now, clock_::now());
        } catch (const AdvanceBillChanged &e) {
            msg::show(QStringLiteral("票据 %1 %2 已在其他地方收款、作废或更改，请重新选择").arg(e.book, e.number), msg::Icon::Information);
            afterRecording();
            return false;
        } catch (const PrintedBillSettled &e) {
            msg::show(e.message() + QStringLiteral("，请重新选择"), msg::Icon::Information);
            afterRecording();
            return false;
        }
    }
    return true;
}

FoundEInvoice frm停车费收费::foundEInvoiceOf(qint64 hold, const QString &code, const QString &number, const QString &method,
                                             const QList<BillOutAnswer> &answeredNow) const
{
    FoundEInvoice found;
    found.hold = hold;
    found.发票代码 = code;
    found.发票号码 = number;
    found.收款方式 = method;
    for (const BillTypeItem &t : m_state.billTypes)
        if (t.text.contains(QStringLiteral("电子发票"))) {
            found.billTypeCode = t.code();
            break;
        }
    found.user = gUserName;
    found.when = clock_::now();
    found.answeredNow = answeredNow;
    return found;
}

bool frm停车费收费::offerFoundEInvoiceRedReversal(const FoundEInvoice &found)
{
    const QString named = EInvoiceName(found.发票代码, found.发票号码);
    if (msg::askDefaultNo(QStringLiteral("这张电子发票（%1）是否已在电子发票平台冲红？\n"
                                         "是：记录这张发票已开出并已冲红，这次电子发票开具到此了结；它所开的月份再按现在的应收收款开票"
                                         "（顾客已付的款项在那时记录，多付的退还顾客）\n"
                                         "否：先不处理（请先在电子发票平台冲红这张发票，再来登记；在此之前这些月份不能另行收款或开票）")
                              .arg(named),
                          msg::Icon::Question) != msg::Yes)
        return false;
    FoundEInvoiceRecorded done;
    try {
        done = SettleFoundEInvoiceRedReversed(found);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("冲红没有记录：") + e.text(), msg::Icon::Warning);
        return false;
    }
    if (!done.refusal.isEmpty()) {
        msg::show(done.refusal, msg::Icon::Warning);
        return false;
    }
    afterRecording();
    msg::show(QStringLiteral("已记录电子发票（%1）已开出并已在电子发票平台冲红，这次电子发票开具已了结。\n"
                             "它所开的月份没有收款，请按现在的应收收款开票")
                  .arg(named),
              msg::Icon::Information);
    return true;
}

bool frm停车费收费::RecordAnsweredEInvoice(const Hold &h)
{
    const QString named = EInvoiceName(h.答复代码, h.答复号码);
    if (msg::askDefaultNo(QStringLiteral("上次电子发票开具已开出发票（%1；%2，月份 %3，收款人 %4），但收款没有记录。\n"
                                         "现在按这张发票登记它所开月份的收款吗？\n"
                                         "是：登记，它所开的月份按这张发票收款\n"
                                         "否：先不处理（这张发票有效，不要冲红；这些月份不要另行收款或开票）")
                              .arg(named, h.明细, h.月份, h.经办人),
                          msg::Icon::Question) != msg::Yes)
        return false;
    QList<BillOutAnswer> answeredNow;
    if (!askAboutBillsOutOfFound(h, answeredNow))
        return false;
    const FoundEInvoice found = foundEInvoiceOf(h.ID, h.答复代码, h.答复号码, h.收款方式, answeredNow);
    FoundEInvoiceRecorded done;
    try {
        done = collection::RecordFoundEInvoice(found);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("这张电子发票（%1）没有登记：%2\n这次开具仍待处理，它的发票代码和号码仍保存着。").arg(named, e.text()),
                  msg::Icon::Warning);
        return false;
    }
    if (done.numberRecorded) {
        askWhichRecordIsTrue(h.ID, named, done.refusal + QStringLiteral("。"));
        return false;
    }
    if (!done.refusal.isEmpty()) {
        msg::show(done.refusal, msg::Icon::Warning);
        // Never these months' bill as they stand, or dated in a period
        // closed since: closed only once it is red-reversed.
        if (done.notAsSent || done.periodClosed)
            return offerFoundEInvoiceRedReversal(found);
        return false;
    }
    afterRecording();
    msg::show(QStringLiteral("已登记这张电子发票（%1），它所开的月份已按这张发票收款。").arg(named), msg::Icon::Information);
    closingStep();
    return true;
}

void frm停车费收费::askWhichRecordIsTrue(qint64 attempt, const QString &named, const QString &told)
{
    if (msg::askDefaultNo(told + QStringLiteral("\n同一张发票只能有一条记录，两者中只有一个是真的。这次开具的答复有误吗？\n"
                                                "是：已登记的那张是真的，这次开具的答复有误（这次开具仍待核实，请在电子发票平台查明它开出的发票）\n"
                                                "否：这次开具的答复是真的（已登记的那张请交财务更正；这次开具保留它的发票代码和号码，仍待处理）"),
                          msg::Icon::Warning) == msg::Yes) {
        try {
            if (ForgetRequestAnswer(attempt)) {
                MarkOutcomeUnknown(attempt);
                msg::show(QStringLiteral("这次开具的答复（%1）已不再保存，这次开具的结果记为未知，仍待核实。").arg(named),
                          msg::Icon::Information);
                return;
            }
            msg::show(QStringLiteral("这次开具已由其他工作站处理：") + WhyNotSettled(attempt), msg::Icon::Information);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("没有保存：") + e.text() + QStringLiteral("\n这次开具仍保留它的发票代码和号码，仍待处理。"),
                      msg::Icon::Warning);
        }
        return;
    }
    try {
        MarkOutcomeUnknown(attempt);
    } catch (const db::Error &) {
    }
    m_state.unknownHolds.append({attempt, QStringLiteral("电子发票已开具（%1），收款还没有记录").arg(named)});
}
