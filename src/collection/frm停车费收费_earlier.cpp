#include "collection/frm停车费收费.h"

// Bills that exist already for months about to be collected or invoiced:
// a bill issued in advance (" 预开票据": its number on the months, the
// months unpaid) and a bill printed or issued whose collection was never
// recorded (kept in 待核实事项 as "已打印票据"). Every way of collecting
// asks about them before it prints, sends or records anything; the
// collection can be recorded under such a bill when it covers exactly the
// ticked months at their amounts, a kept bill can be said voided, and a
// second bill is issued only after 是 to a question that opens with 否.

#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/invoice_lines.h"
#include "collection/printed_bills.h"
#include "collection/vat_export_answer.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScopeGuard>
#include <algorithm>
#include <optional>

using namespace collection;

namespace {

QList<qint64> sortedKeys(QList<qint64> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// What the answer "not voided" waits for: the new bill's recording, or with
// no bill at all, the collection's.
QString recordedWithin(const QString &answer)
{
    return answer == QStringLiteral("不记录票据只记录收款") ? QStringLiteral("收款") : QStringLiteral("新的票据");
}

const QString kRecordUnder = QStringLiteral("是否按这张票据记录收款？\n"
                                            "是：这次收款记在这张票据上，不再打印或开具票据\n"
                                            "否：不按这张票据记录");

} // namespace

QPair<QString, QString> frm停车费收费::anotherBillQuestion(bool eInvoice) const
{
    if (eInvoice)
        return {QStringLiteral("是否要再开具一张电子发票？"), QStringLiteral("再开具一张电子发票")};
    if (Check2->isChecked())
        return {QStringLiteral("是否要再预开一张票据？"), QStringLiteral("再预开一张票据")};
    if (noBillRecordChosen())
        return {QStringLiteral("是否不记录票据，只记录收款？"), QStringLiteral("不记录票据只记录收款")};
    if (Check6->isChecked())
        return {QStringLiteral("是否要再记录一张票据？"), QStringLiteral("再记录一张票据")};
    return {QStringLiteral("是否要再打印一张票据？"), QStringLiteral("再打印一张票据")};
}

std::optional<bool> frm停车费收费::earlierBillsEnd(bool eInvoice)
{
    const auto [question, answer] = anotherBillQuestion(eInvoice);
    // An export resumed is chosen anew each time (kept across the questions
    // that are asked again once a bill out is said voided).
    m_state.resumeExportMark = 0;
    m_state.resumeExportDocument.clear();
    m_state.sentExport.reset();
    switch (AskAboutEarlierBills(question, answer)) {
    case EarlierBills::Stop: return false;
    case EarlierBills::Recorded: return true;
    case EarlierBills::None:
    case EarlierBills::Go: break;
    }
    return std::nullopt;
}

frm停车费收费::EarlierBills frm停车费收费::AskAboutEarlierBills(const QString &question, const QString &answer,
                                                            const QStringList &notVoided)
{
    // What the answers decide holds for this collection only.
    m_state.settles = {};
    m_state.settles.by = gUserName;

    const QList<qint64> ticked = m_state.selectedIds();
    if (nothingStandsOver(ticked))
        return EarlierBills::None;
    offerUnrecordedRefunds(ticked);
    QList<Hold> kept = PrintedBillsOver(ticked);
    const QList<AdvanceBill> advance = AdvanceBillsOver(ticked);
    if (kept.isEmpty() && advance.isEmpty())
        return EarlierBills::None;
    // A print still being printed at the desk that prints it (the
    // settlement's tax-control invoice): whether it came out is not known
    // yet, and that desk keeps what comes out. Nothing is asked, printed or
    // recorded over its months here meanwhile.
    for (const Hold &h : kept)
        if (PrintOnItsWay(h)) {
            msg::show(PrintOnItsWayMessage(h, QStringLiteral("所选月份的")), msg::Icon::Information, msg::Buttons::Ok, {}, this);
            return EarlierBills::Stop;
        }

    // A VAT export of exactly these months whose answer never came (the
    // program ended, or the dialog closed, while it was out): the VAT print
    // may resume it, reading the invoicing program's answer to its document
    // (recorded as the collection's bill when printed), or exporting that
    // same document again, which is printed at most once. Neither a second
    // invoice nor a "voided" is needed for it; the other bills out are then
    // asked about as under any new bill.
    bool resuming = false;
    if (m_state.resumeExportMark != 0) {
        // Chosen already, before a bill out was said voided.
        for (int i = 0; i < kept.size() && !resuming; ++i)
            if (kept.at(i).ID == m_state.resumeExportMark) {
                kept.removeAt(i);
                resuming = true;
            }
        if (!resuming) {
            // Settled elsewhere meanwhile: the questions start anew.
            m_state.resumeExportMark = 0;
            m_state.resumeExportDocument.clear();
            m_state.sentExport.reset();
        }
        if (resuming && kept.isEmpty() && advance.isEmpty())
            return EarlierBills::Go;
    } else if (m_state.vatPrinting && !Check2->isChecked()) {
        const Money total = TotalsOf(m_state.lines).合计;
        for (int i = 0; i < kept.size() && !resuming; ++i) {
            const Hold &h = kept.at(i);
            // (One whose answer was read already is what that answer said.)
            // (One on its way from the desk that exported it is that desk's.)
            if (h.导出单据号.isEmpty() || !h.回写结果.isEmpty() || h.onItsWay || h.不可记录 || StockBillOf(h) ||
                sortedKeys(ticked) != sortedKeys(h.receivables) ||
                total != h.金额 || m_state.selectedTotal() != h.金额)
                continue;
            // It records the collection it was sent for: the same kind,
            // method and scan as chosen now, else the cashier is told what
            // it was sent with (choosing that again resumes it) and the
            // bills out are asked about as under any new bill.
            const KindChoice kind = currentKind();
            const QString scan = kind.kind == CollectionKind::ScanConfirmation ? m_state.scanPaid交易单号 : QString();
            if (!h.收款种类.isEmpty() &&
                (h.收款种类 != KindName(kind.kind) || h.收款方式 != kind.method || h.交易单号 != scan)) {
                const QString sentWith =
                    (h.收款方式.isEmpty() ? h.收款种类 : h.收款方式) +
                    (h.交易单号.isEmpty() ? QString() : QStringLiteral("（扫码收款 交易单号 %1 的收费确认）").arg(h.交易单号));
                msg::show(QStringLiteral("所选月份已导出增值税发票（单据号 %1），还不知道是否已开出，收款没有记录。\n"
                                         "这次导出是按“%2”收款导出的，与现在的选择不同，不能按这次导出继续。\n"
                                         "要按这次导出继续，请改回“%2”后再打印。")
                              .arg(h.导出单据号, sentWith),
                          msg::Icon::Information, msg::Buttons::Ok, {}, this);
                break;
            }
            // It is recorded as it was sent, on the collection date it was
            // sent with: in a period closed since, not until it is opened
            // again (it is asked about as any bill kept meanwhile).
            const std::optional<ExportSent> sent = ExportSentOf(h.ID);
            if (!sent)
                continue;
            if (const QString closed = ExportPeriodRefusal(h.导出单据号, *sent, payerDepartment()); !closed.isEmpty()) {
                msg::show(closed, msg::Icon::Information, msg::Buttons::Ok, {}, this);
                break;
            }
            if (msg::askDefaultNo(QStringLiteral("所选月份已导出增值税发票（单据号 %1），还不知道是否已开出，收款没有记录。\n"
                                                 "是否按这次导出继续？\n"
                                                 "是：先读取开票软件对单据号 %1 的开票结果，已开出的按那张发票记录收款；"
                                                 "没有结果的，再导出同一单据号（开票软件对一个单据号只开一张发票）\n"
                                                 "否：不按这次导出继续")
                                      .arg(h.导出单据号),
                                  msg::Icon::Question, {}, this) != msg::Yes)
                break;
            m_state.resumeExportMark = h.ID;
            m_state.resumeExportDocument = h.导出单据号;
            m_state.sentExport = sent;
            kept.removeAt(i);
            resuming = true;
        }
        if (resuming && kept.isEmpty() && advance.isEmpty())
            return EarlierBills::Go;
    }

    // A VAT export kept without its answer is answered for by nothing below
    // until what its invoicing program printed is known: the answer is read
    // first (the cashier is asked when none can be read), so that a number it
    // printed is recorded or voided with it, never left free in the stock.
    // (The export resumed reads its own answer.)
    if (std::any_of(kept.cbegin(), kept.cend(), [](const Hold &h) { return ExportAnswerUnread(h); })) {
        if (!ReadKeptExportAnswers(ticked, m_state.resumeExportMark, this))
            return EarlierBills::Stop;
        kept = PrintedBillsOver(ticked);
        kept.removeIf([&](const Hold &h) { return h.ID == m_state.resumeExportMark; });
        if (kept.isEmpty() && advance.isEmpty())
            return resuming ? EarlierBills::Go : EarlierBills::None;
    }

    // A kept bill that names a bill the months carry as issued in advance is
    // that same bill.
    QList<std::optional<StockBill>> stock;
    QList<int> sameAsAdvance;   // per kept bill: the index in `advance`, -1 when none
    int distinct = int(advance.size());
    for (const Hold &h : kept) {
        stock << StockBillOf(h);
        int same = -1;
        if (stock.last())
            for (int i = 0; i < advance.size() && same < 0; ++i)
                if (advance.at(i).batch == stock.last()->batch && advance.at(i).number == stock.last()->number)
                    same = i;
        sameAsAdvance << same;
        if (same < 0)
            ++distinct;
    }

    const auto keptKey = [](const Hold &h) { return QStringLiteral("k%1").arg(h.ID); };
    const auto advanceKey = [](const AdvanceBill &a) { return QStringLiteral("a%1/%2").arg(a.batch, a.number); };
    // A kept bill said voided: settled now, its number voided while still
    // unused; one settled meanwhile is told as it was settled there.
    const auto keptVoidedNow = [&](int i) {
        const Hold &h = kept.at(i);
        db::Transaction t;
        const QString said = IsKeptEInvoice(h) ? printed_answer::redReversed() : printed_answer::voided();
        if (SettlePrintedBills({h.ID}, gUserName, said, clock_::now()) != 1) {
            t.commit();
            if (const auto outcome = PrintedBillOutcome(h.ID))
                msg::show(outcome->message(), msg::Icon::Information, msg::Buttons::Ok, {}, this);
            return;
        }
        if (const std::optional<StockBill> &s = stock.at(i); s && s->free)
            VoidBillNumbers({s->id}, gUserId);
        t.commit();
    };
    // A bill issued in advance said taken back: voided now with the kept
    // bills that are that same bill, its months released. False after
    // saying why when it changed meanwhile (the payer is listed anew).
    const auto advanceVoidedNow = [&](int i) {
        BillsOutSettled bill;
        bill.by = gUserName;
        for (int k = 0; k < kept.size(); ++k)
            if (sameAsAdvance.at(k) == i)
                bill.printed << KeptBillAnswer{kept.at(k).ID, printed_answer::voided()};
        bill.advance << VoidOf(advance.at(i), QStringLiteral("预开票据已收回作废"));
        try {
            SettleBillsOutNow(bill, clock_::now());
        } catch (const AdvanceBillChanged &e) {
            msg::show(QStringLiteral("票据 %1 %2 已在其他地方收款、作废或更改，请重新选择").arg(e.book, e.number),
                      msg::Icon::Information, msg::Buttons::Ok, {}, this);
            afterRecording();
            return false;
        } catch (const PrintedBillSettled &e) {
            msg::show(e.message() + QStringLiteral("，请重新选择"), msg::Icon::Information, msg::Buttons::Ok, {}, this);
            afterRecording();
            return false;
        }
        return true;
    };

    // Several bills out over the ticked months: none of them can be the
    // collection's bill as they stand. Each is first asked whether it came
    // back voided (said so, it is settled now and the rest asked about
    // anew), so that the one the customer keeps is then offered as the
    // collection's bill, without a yes to another bill that is not wanted.
    // Not for a bill issued in advance again: no money is taken then.
    QStringList said = notVoided;
    if (distinct > 1 && !Check2->isChecked()) {
        const QString several = QStringLiteral("所选月份有多张票据，只有一张还在顾客手中时，才能按那一张记录收款。\n");
        const QString rest = QStringLiteral("：它还有效，接下来再问如何处理\n取消：这次不收款，也不打印、开具票据");
        for (int i = 0; i < kept.size(); ++i) {
            // An e-invoice issued is asked about below: only its red reversal
            // lets anything else go over its months.
            if (sameAsAdvance.at(i) >= 0 || said.contains(keptKey(kept.at(i))) || IsKeptEInvoice(kept.at(i)))
                continue;
            const msg::Answer a = msg::askOrCancel(several + QStringLiteral("票据 %1 是否已经作废？\n已作废：现在记为已作废\n没有作废")
                                                                 .arg(PrintedBillText(kept.at(i))) +
                                                       rest,
                                                   QStringLiteral("已作废"), QStringLiteral("没有作废"), QStringLiteral("取消"),
                                                   msg::Icon::Question, {}, this);
            if (a == msg::Cancel)
                return EarlierBills::Stop;
            if (a == msg::Yes) {
                keptVoidedNow(i);
                return AskAboutEarlierBills(question, answer, said);
            }
            said << keptKey(kept.at(i));
        }
        for (int i = 0; i < advance.size(); ++i) {
            if (said.contains(advanceKey(advance.at(i))))
                continue;
            const msg::Answer a = msg::askOrCancel(
                several + QStringLiteral("预开票据 %1 %2 是否已经收回作废？\n已收回作废：现在记为已作废\n没有收回")
                              .arg(advance.at(i).batch, advance.at(i).number) +
                    rest,
                QStringLiteral("已收回作废"), QStringLiteral("没有收回"), QStringLiteral("取消"), msg::Icon::Question, {}, this);
            if (a == msg::Cancel)
                return EarlierBills::Stop;
            if (a == msg::Yes)
                return advanceVoidedNow(i) ? AskAboutEarlierBills(question, answer, said) : EarlierBills::Stop;
            said << advanceKey(advance.at(i));
        }
    }

    // The collection recorded under the one bill there is, when it covers
    // exactly the ticked months at their amounts. Not for a bill issued in
    // advance again: no money is taken then.
    const bool mayRecord = distinct == 1 && !Check2->isChecked() && !resuming;
    QList<QString> advanceWhy;
    for (const AdvanceBill &a : advance)
        advanceWhy << AdvanceBillMismatch(a, ticked);
    bool recordDeclined = resuming;
    if (mayRecord && advance.size() == 1 && advanceWhy.first().isEmpty()) {
        const AdvanceBill &a = advance.first();
        if (msg::askDefaultNo(QStringLiteral("所选月份已预开票据（%1），但还没有收款。\n").arg(AdvanceBillText(a)) + kRecordUnder,
                              msg::Icon::Question, {}, this) == msg::Yes) {
            const Hold *same = nullptr;
            for (int i = 0; i < kept.size(); ++i)
                if (sameAsAdvance.at(i) == 0)
                    same = &kept.at(i);
            return recordUnderEarlierBill(&a, same, nullptr) ? EarlierBills::Recorded : EarlierBills::Stop;
        }
        recordDeclined = true;
    } else if (mayRecord && advance.isEmpty()) {
        const Hold &h = kept.first();
        const std::optional<StockBill> &s = stock.first();
        const Money total = TotalsOf(m_state.lines).合计;
        // Not a bill whose print is not known to have come out: the
        // collection is never recorded under a number that may not be on
        // paper. Nor one on paper that is not the collection's bill (printed
        // wrongly, or being refunded): only a print known to be right.
        const bool fits = s && s->free && !h.结果未知 && !h.不可记录 && sortedKeys(ticked) == sortedKeys(h.receivables) &&
                          total == h.金额 && m_state.selectedTotal() == h.金额;
        // A VAT export answered records the collection it was sent for: the
        // money as it was to come (method and scan), as resuming it would.
        const KindChoice kind = currentKind();
        const QString scan = kind.kind == CollectionKind::ScanConfirmation ? m_state.scanPaid交易单号 : QString();
        const bool sentOtherwise =
            !h.导出单据号.isEmpty() && !h.收款方式.isEmpty() && (h.收款方式 != kind.method || h.交易单号 != scan);
        // ... on the collection date it was sent with, which must lie in an
        // open period.
        const std::optional<ExportSent> sent = h.导出单据号.isEmpty() ? std::nullopt : ExportSentOf(h.ID);
        const QString closed = sent ? ExportPeriodRefusal(h.导出单据号, *sent, payerDepartment()) : QString();
        if (fits && !sentOtherwise && !closed.isEmpty())
            msg::show(closed, msg::Icon::Information, msg::Buttons::Ok, {}, this);
        if (fits && sentOtherwise)
            msg::show(QStringLiteral("所选月份已打印过票据 %1，但收款没有记录。它是按“%2”收款开出的，与现在的选择不同，"
                                     "不能按这张票据记录收款。\n要按这张票据记录收款，请改回“%2”后再收款。")
                          .arg(PrintedBillText(h),
                               h.收款方式 + (h.交易单号.isEmpty() ? QString()
                                                                  : QStringLiteral("（扫码收款 交易单号 %1 的收费确认）").arg(h.交易单号))),
                      msg::Icon::Information, msg::Buttons::Ok, {}, this);
        if (fits && !sentOtherwise && closed.isEmpty() &&
            msg::askDefaultNo(QStringLiteral("所选月份已打印过票据 %1，但收款没有记录。\n").arg(PrintedBillText(h)) + kRecordUnder,
                              msg::Icon::Question, {}, this) == msg::Yes)
            return recordUnderEarlierBill(nullptr, &h, &*s) ? EarlierBills::Recorded : EarlierBills::Stop;
    }

    // A kept bill: another bill over it only after 是. It is then either
    // said voided (settled now, its number voided while still unused), or
    // settled with the new bill's recording, so that a print cancelled or
    // refused keeps it. One settled meanwhile at another workstation is told
    // as it was settled there, and no longer over the months.
    for (int i = 0; i < kept.size(); ++i) {
        const Hold &h = kept.at(i);
        if (sameAsAdvance.at(i) >= 0)
            continue;   // asked about as the bill issued in advance it is
        // (An e-invoice issued is red-reversed, never voided.)
        const QString out = IsKeptEInvoice(h)
                                ? QStringLiteral("所选月份已开出电子发票 %1，但收款没有记录（该发票应在电子发票平台冲红）。")
                                : QStringLiteral("所选月份已打印过票据 %1，但收款没有记录（该票据应作废）。");
        if (msg::askDefaultNo(out.arg(PrintedBillText(h)) + question, msg::Icon::Question, {}, this) != msg::Yes)
            return EarlierBills::Stop;
        // An e-invoice issued by the service stays issued at the tax service
        // until it is red-reversed on the e-invoice platform: another bill
        // (or a collection without it) over its months would leave it
        // there beside the new one. Nothing goes on until the cashier says
        // it was red-reversed (否 by default, Esc alike).
        if (IsKeptEInvoice(h)) {
            if (msg::askDefaultNo(QStringLiteral("电子发票 %1 已在电子发票平台开出，它冲红之前，这些月份不能另行开票或收款。\n"
                                                 "这张电子发票是否已在电子发票平台冲红？\n"
                                                 "是：记为已冲红，然后%2\n"
                                                 "否：这次不收款，也不开具票据（请先在电子发票平台冲红这张发票）")
                                      .arg(PrintedBillText(h), answer),
                                  msg::Icon::Question, {}, this) != msg::Yes)
                return EarlierBills::Stop;
            keptVoidedNow(i);
            continue;
        }
        // Said not voided already (several bills out): settled with the new
        // bill's recording.
        if (said.contains(keptKey(h))) {
            m_state.settles.printed << KeptBillAnswer{h.ID, answer};
            continue;
        }
        // A bill kept by its document alone may never have come out. Each
        // button says what its answer does; the default, Esc and the frame
        // leave with nothing recorded, printed or sent.
        const bool mayNotBeOut = !stock.at(i) || h.结果未知;
        const QString voided = mayNotBeOut ? QStringLiteral("是否已经作废（或并没有开出）") : QStringLiteral("是否已经作废");
        const msg::Answer keptAnswer = msg::askOrCancel(
            QStringLiteral("票据 %1 %2？\n"
                           "已作废：现在记为已作废（票据号码还没有登记的，同时在票据中作废），然后%3\n"
                           "没有作废：%3，%4记录后，它记为“%3”，它的号码同样不再使用\n"
                           "取消：这次不收款，也不打印、开具票据")
                .arg(PrintedBillText(h), voided, answer, recordedWithin(answer)),
            mayNotBeOut ? QStringLiteral("已作废或没有开出") : QStringLiteral("已作废"), QStringLiteral("没有作废，") + answer,
            QStringLiteral("取消"), msg::Icon::Question, {}, this);
        if (keptAnswer == msg::Cancel)
            return EarlierBills::Stop;
        if (keptAnswer == msg::Yes) {
            // Settled first: a number still kept is never voided.
            keptVoidedNow(i);
            continue;
        }
        m_state.settles.printed << KeptBillAnswer{h.ID, answer};
    }

    // A bill issued in advance: another bill over its months only after 是,
    // and it does not stay valid beside the new one. It is said voided
    // (voided now, its months released), or voided with the new bill's
    // recording; the write-back refuses its months otherwise.
    for (int i = 0; i < advance.size(); ++i) {
        const AdvanceBill &a = advance.at(i);
        QString why;
        // Why it was not offered to record the collection under it.
        if (!recordDeclined && !Check2->isChecked())
            why = distinct > 1 ? QStringLiteral("所选月份有多张票据，不能按其中一张记录收款。\n")
                               : advanceWhy.at(i) + QStringLiteral("，不能按这张票据记录收款。\n");
        if (msg::askDefaultNo(QStringLiteral("所选月份已预开票据（%1），但还没有收款。\n").arg(AdvanceBillText(a)) + why + question,
                              msg::Icon::Question, {}, this) != msg::Yes)
            return EarlierBills::Stop;
        BillsOutSettled bill;
        bill.by = gUserName;
        for (int k = 0; k < kept.size(); ++k)
            if (sameAsAdvance.at(k) == i)
                bill.printed << KeptBillAnswer{kept.at(k).ID, answer};
        // Its months not collected now lose its number with it.
        QList<qint64> left;
        for (qint64 m : a.unpaidMonths)
            if (!ticked.contains(m))
                left << m;
        const QString leftText =
            left.isEmpty() ? QString()
                           : QStringLiteral("它作废后，这次不收款的月份（%1）不再有票据。\n").arg(MonthsOf(left));
        // Each button says what its answer does; the default, Esc and the
        // frame leave with nothing recorded, printed or sent. Said not taken
        // back already (several bills out): voided with the new bill.
        const msg::Answer back = said.contains(advanceKey(a)) ? msg::No : msg::askOrCancel(
            QStringLiteral("预开票据 %1 %2 是否已经收回作废？\n").arg(a.batch, a.number) + leftText +
                QStringLiteral("已收回作废：现在记为已作废，然后%1\n"
                               "没有收回：%1，%2记录时同时作废这张预开票据（作废原因“%1”），请向顾客收回这张票据\n"
                               "取消：这次不收款，也不打印、开具票据")
                    .arg(answer, recordedWithin(answer)),
            QStringLiteral("已收回作废"), QStringLiteral("没有收回，") + answer, QStringLiteral("取消"), msg::Icon::Question, {},
            this);
        if (back == msg::Cancel)
            return EarlierBills::Stop;
        if (back == msg::Yes) {
            if (!advanceVoidedNow(i))
                return EarlierBills::Stop;
            continue;
        }
        bill.advance << VoidOf(a, answer);
        m_state.settles.printed << bill.printed;
        m_state.settles.advance << bill.advance;
    }
    return EarlierBills::Go;
}

void frm停车费收费::offerUnrecordedRefunds(const QList<qint64> &ticked)
{
    // A refund whose negative invoice was kept and never recorded: its
    // refunded bill is never the collection's bill, and the refund can be
    // recorded now (否, or 取消, by default), before anything else is asked
    // of it, whatever became of the bill it refunds.
    AskAboutUnrecordedRefunds(UnrecordedRefundsOver(ticked), QStringLiteral("所选月份的"), this);
}

void frm停车费收费::OfferUnrecordedRefundsOf(qint64 登记ID)
{
    // ... and when the payer is chosen: a negative invoice over months
    // collected since (its original settled another way) is met nowhere
    // else.
    QList<UnrecordedRefund> open;
    try {
        open = UnrecordedRefundsOf(登记ID);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("没有记录的退票没有读出：") + e.text(), msg::Icon::Warning);
        return;
    }
    AskAboutUnrecordedRefunds(open, QStringLiteral("该登记的"), this);
}

bool frm停车费收费::recordUnderEarlierBill(const AdvanceBill *advance, const Hold *kept, const StockBill *stock)
{
    // A collection names how the money came.
    if (Combo3->currentIndex() < 0 || Combo3->currentText().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请选择收款方式!"), msg::Icon::Information);
        return false;
    }
    const QString batch = advance ? advance->batch : stock->batch;
    const QString number = advance ? advance->number : stock->number;
    // The invoice a VAT export printed is recorded as the export was sent.
    if (!advance && kept && !kept->导出单据号.isEmpty())
        m_state.sentExport = ExportSentOf(kept->ID);
    const auto sentOnlyHere = qScopeGuard([this] { m_state.sentExport.reset(); });
    const WriteBackResult wb = ledgerFor(batch, number);
    if (!wb.ok() || wb.statements.isEmpty())
        return false;
    CollectionRecording r;
    if (advance) {
        AdvanceReceipt a;
        a.billId = advance->billId;
        a.入库单编号 = batch;
        a.票据编号 = number;
        a.金额 = advance->amount;
        a.收款日期 = collectionDate();
        a.收款人 = Combo7->currentText();
        a.收款方式 = Combo3->currentText();
        r.advanceReceipt = a;
    } else {
        // The bill printed and never recorded is recorded now, as printed:
        // dated the day it printed, not the day it is recorded.
        r = recordingFromPanel({batch, number, stock->id}, true);
        if (kept && r.issue)
            r.issue->开票日期 = PrintedOn(*kept);
    }
    r.ledger = wb.statements;
    if (kept) {
        r.settles.printed = {KeptBillAnswer{kept->ID, printed_answer::recorded()}};
        r.settles.by = gUserName;
    }
    if (!storeRecording(r))
        return false;
    recordedFromPanel();
    return true;
}

bool frm停车费收费::writeBackStillApplies(const QList<Statement> &statements, const BillsOutSettled &settles)
{
    QString why;
    try {
        TryWriteBack(statements, settles);
        return true;
    } catch (const PrintedBillSettled &e) {
        why = e.message() + QStringLiteral("，请重新选择");
    } catch (const AdvanceBillChanged &e) {
        why = QStringLiteral("票据 %1 %2 已在其他地方收款、作废或更改，请重新选择").arg(e.book, e.number);
    } catch (const ReceivableBillKept &e) {
        why = e.message() + QStringLiteral("，请重新选择");
    } catch (const ReceivablePaidByScan &e) {
        why = e.message() + QStringLiteral("，不能用其他方式再次收款");
    } catch (const ReceivableOnHold &e) {
        why = e.refusal(QStringLiteral("，请先核实"));
    } catch (const ReceivableScanReleased &e) {
        // The scan payment this collection confirms was released meanwhile.
        scanPaymentGone(e.message());
        return false;
    } catch (const ReceivableBilledInAdvance &e) {
        why = e.message() + QStringLiteral("，请重新选择");
    } catch (const ReceivableSettlementInvoiceKept &e) {
        why = e.message();
    } catch (const PeriodClosed &) {
        why = periodClosedText();
    } catch (const ReceivableChanged &) {
        why = QStringLiteral("所选应收已在其他地方收款或更改，请重新选择");
    }
    msg::show(why, msg::Icon::Information);
    afterRecording();
    return false;
}
