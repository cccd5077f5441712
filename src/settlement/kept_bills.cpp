#include "settlement/kept_bills.h"

#include "collection/collection_recording.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "settlement/tax_control_store.h"

#include <QWidget>
#include <algorithm>

namespace settlement {

QString NumberWhilePrinting(const QString &number)
{
    return (number.trimmed().isEmpty() ? QStringLiteral("（号码未知）") : number.trimmed())
           + QStringLiteral("（正在打印，结果未知）");
}

qint64 KeepPrint(const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                 const QString &shown, const QString &purpose)
{
    collection::PrintedBill b;
    b.DJ_ID = c.registrationId;
    b.receivables = c.months;
    b.amount = c.amount;
    b.batch = batch;
    b.number = number;
    b.shown = shown;
    b.what = what;
    b.purpose = purpose;
    // Kept before the program is driven: whether it prints is not known yet.
    b.outcomeUnknown = what == kPrinting || what == kNegativePrinting;
    // A print answered wrong, and a refund's negative invoice, are on paper
    // but never a collection's bill.
    b.notRecordable = what == kPrintedWrongly || purpose == collection::bill_purpose::refund();
    b.refundOf = c.refundOf;
    b.user = c.user;
    b.when = clock_::now();
    b.printedOn = c.billedOn.isValid() ? c.billedOn : b.when.date();
    // The settlement's invoice (a refund's negative invoice is none): its
    // recording re-checks the registration's whole listing, which nobody
    // changes while it is kept.
    b.settlementInvoice = purpose == collection::bill_purpose::collection();
    return collection::KeepPrintedBill(b);
}

qint64 KeepPrintOfUnpaidMonths(const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                               const QString &shown, PrintRefusal *refusal)
{
    const auto refuse = [&](const QString &message, bool ofNumber) {
        if (refusal)
            *refusal = {message, ofNumber};
        return qint64(0);   // rolled back: nothing kept
    };
    const QString again = QStringLiteral("没有打印。请关闭后重新结账处理。");
    const auto told = [&](const StepRefused &e) {
        return e.message() + (e.detail().isEmpty() ? QString() : QStringLiteral("（%1）").arg(e.detail())) +
               QStringLiteral("。\n") + again;
    };
    db::Transaction t;
    // A settlement's invoice: what its recording takes, first and in the
    // recording's order (the period, the registration, the number, the
    // months), so that the recording's own checks below read what a writer
    // holding them left. On SQLite the period's lock holds the database.
    std::optional<collection::PeriodLock> period;
    std::optional<BillRecord> asRecorded;
    if (c.bill) {
        asRecorded = *c.bill;
        asRecorded->batch = batch.trimmed();
        asRecorded->number = number.trimmed();
        asRecorded->anotherOver = c.keptOver;
        asRecorded->advanceOver = c.advanceOver;
        period.emplace();
        try {
            LockForBill(*asRecorded);
        } catch (const StepRefused &e) {
            return refuse(told(e), false);
        }
    }
    // Kept first: on SQLite the write holds the database for the checks.
    const qint64 kept = KeepPrint(c, batch, number, what, shown);
    // On its way from here as it is kept: no other desk answers for it
    // while the program may still print it.
    if (what == kPrinting)
        collection::KeepOnItsWay(kept, kPrintOnItsWaySeconds);
    // The locks, each in a statement of its own (the bill's number first, as
    // a recording takes it before its months), so that the checks below read
    // what a writer holding them left.
    if (!number.trimmed().isEmpty())
        db::selectLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") + db::dialect::forUpdate(),
                          {batch.trimmed(), number.trimmed()});
    // The months billed and those the settlement writes off or removes,
    // locked together in key order.
    QVariantList binds;
    const QString marks = db::keyMarks(c.months + c.writtenOff, binds);
    db::Rows rows = db::selectLocking(lockwait::kMonths, QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_JE, ZJ_SKRQ, ZJ_Jzrq, 发票号码, 票据入库单编号 "
                                                                        "FROM WYZJ WHERE ZJ_ID IN (") +
                                                             marks + QStringLiteral(") ORDER BY ZJ_ID") + db::dialect::forUpdate(),
                                                         binds);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const db::Row &r) { return !c.months.contains(r.toInt(QStringLiteral("ZJ_ID"))); }),
               rows.end());
    QStringList paid;
    Money total;
    for (const db::Row &r : rows) {
        if (!r.isNull(QStringLiteral("ZJ_SKRQ")) || !r.isNull(QStringLiteral("ZJ_Jzrq")))
            paid << r.text(QStringLiteral("ZJ_CNY"));
        total += r.money(QStringLiteral("ZJ_JE"));
    }
    const auto distinct = [](QList<qint64> ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    };
    const QList<qint64> unique = distinct(c.months);
    if (!paid.isEmpty() || rows.size() != unique.size())
        return refuse(QStringLiteral("所选月份 %1 已由其他工作站收款、结账或已删除，")
                              .arg(paid.isEmpty() ? QStringLiteral("（已删除）") : paid.join(QStringLiteral("、"))) +
                          again,
                      false);
    if (total != c.amount)
        return refuse(QStringLiteral("所选月份的金额已由其他工作站改变（现在合计 %1 元，结账时 %2 元），")
                              .arg(total.toString(2), c.amount.toString(2)) +
                          again,
                      false);
    if (const QString why = collection::CollectionBlockedBy(c.months); !why.isEmpty())
        return refuse(why + QStringLiteral("，没有打印。请先在收费窗口处理"), false);
    // A bill issued in advance over a month since the bill was checked (the
    // customer holds it), but one the user chose to print over.
    for (const db::Row &r : rows) {
        const QString advance = r.text(QStringLiteral("发票号码")).trimmed();
        if (advance.isEmpty())
            continue;
        const QString book = r.text(QStringLiteral("票据入库单编号")).trimmed();
        const bool accepted = std::any_of(c.advanceOver.cbegin(), c.advanceOver.cend(), [&](const collection::AdvanceBillVoid &a) {
            return a.number.trimmed() == advance && a.batch.trimmed() == book;
        });
        if (!accepted)
            return refuse(QStringLiteral("所选月份 %1 已由其他工作站预开票据 %2（入库单 %3），")
                                  .arg(r.text(QStringLiteral("ZJ_CNY")), advance, book) +
                              again,
                          false);
    }
    // Another print kept over the months meanwhile (another desk printing
    // them at the same moment, committed first), but the kept bills the user
    // chose to print over.
    for (const collection::Hold &h : collection::PrintedBillsOver(c.months))
        if (h.ID != kept && !c.keptOver.contains(h.ID))
            return refuse(QStringLiteral("其他工作站已为所选月份打印票据 %1，").arg(collection::PrintedBillText(h)) + again, false);
    if (!c.writtenOff.isEmpty()) {
        // The months written off or removed: still there, unpaid and
        // unsettled, read in a statement of their own, and nothing over
        // them that the clearing would refuse.
        const QList<qint64> writtenOff = distinct(c.writtenOff);
        QVariantList open;
        const QString which = db::keyMarks(writtenOff, open);
        QStringList taken;
        int standing = 0;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_CNY, CASE WHEN ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL THEN 1 ELSE 0 END "
                                                          "AS 未收 FROM WYZJ WHERE ZJ_ID IN (") +
                                               which + QStringLiteral(") ORDER BY ZJ_ID"),
                                           open)) {
            ++standing;
            if (r.toInt(QStringLiteral("未收")) == 0)
                taken << r.text(QStringLiteral("ZJ_CNY"));
        }
        if (!taken.isEmpty() || standing != writtenOff.size())
            return refuse(QStringLiteral("结账要调整或删除的月份 %1 已由其他工作站收款、结账或已删除，")
                                  .arg(taken.isEmpty() ? QStringLiteral("（已删除）") : taken.join(QStringLiteral("、"))) +
                              again,
                          false);
        if (const QString why = WriteOffBlockedBy(writtenOff); !why.isEmpty())
            return refuse(why + QStringLiteral("。\n") + again, false);
    }
    // Nor for a payer with a matter over no month of the bill born at
    // another desk since the settlement was confirmed (money owed back, a
    // request of unknown outcome kept apart): the recording refuses the
    // settlement over it.
    if (const QString why = OpenMattersRefusal(c.registrationId); !why.isEmpty())
        return refuse(why + QStringLiteral("。\n") + again, false);
    // Whatever else its recording would refuse (the listing changed since
    // it was shown, the registration's dates, the period): the same checks,
    // by the same routine, with this print kept as the bill recorded.
    if (asRecorded) {
        asRecorded->keptBill = kept;
        try {
            CheckBillAsRecorded(*asRecorded);
        } catch (const StepRefused &e) {
            return refuse(told(e), false);
        }
    }
    if (!number.trimmed().isEmpty()) {
        QVariantList free{batch.trimmed(), number.trimmed()};
        const QString notKept = collection::BillNotKept(QStringLiteral("票据"), {kept}, free);
        if (!db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL "
                                      "AND 作废日期 IS NULL AND ") +
                           notKept,
                       free))
            return refuse(QStringLiteral("发票号码 %1（入库单 %2）已由其他工作站使用或已打印，没有打印。\n"
                                         "已重新列出空白号码：请核对税控软件中的发票号码后再按“打印发票”。")
                              .arg(number.trimmed(), batch.trimmed()),
                          true);
    }
    t.commit();
    return kept;
}

qint64 RekeepPrint(qint64 id, const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                   const QString &shown, const QString &purpose, bool *settledElsewhere)
{
    db::Transaction t;
    const bool open = id <= 0 || collection::WithdrawHold(id, collection::Answer::Replaced);
    qint64 kept = KeepPrint(c, batch, number, what, shown, purpose);
    if (!open) {
        // Answered at another workstation while it was printed: never left
        // open over months billed there, nor its number free.
        collection::SettlePrintedBills({kept}, c.user, kSettledWhilePrinting, clock_::now());
        kept = 0;
    }
    t.commit();
    if (settledElsewhere)
        *settledElsewhere = !open;
    return kept;
}

bool SettleUnrecordablePrint(qint64 id, const QString &user)
{
    if (id <= 0)
        return false;
    db::Transaction t;
    const bool spent = db::firstLocking(lockwait::kHold, QStringLiteral("SELECT h.ID FROM 待核实事项 h WHERE h.ID = ? AND h.类型 = ? AND h.核实时间 IS NULL "
                                                                        "AND (EXISTS (SELECT 1 FROM 待核实事项应收 a JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                                                                        "WHERE a.事项ID = h.ID AND w.ZJ_SKRQ IS NOT NULL) "
                                                                        "OR EXISTS (SELECT 1 FROM 票据 p WHERE p.入库单编号 = h.票据入库单编号 "
                                                                        "AND p.票据编号 = h.票据编号 AND (p.开票日期 IS NOT NULL OR p.作废日期 IS NOT NULL)))") +
                                                             db::dialect::forUpdate(),
                                                         {id, collection::hold::printedBill()})
                           .has_value();
    const bool settled = spent && collection::SettlePrintedBills({id}, user, kNotRecordable, clock_::now()) == 1;
    t.commit();
    return settled;
}

std::optional<QList<qint64>> PrintsKeptHereUnawaited(const PrintContext &c, const QString &shown, const QString &what)
{
    try {
        QList<qint64> out;
        QVariantList binds{collection::hold::printedBill(), c.registrationId, what, collection::ThisProgramRun()};
        if (!shown.isNull())
            binds << shown.trimmed();
        for (const db::Row &r : db::select(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = ? AND DJ_ID = ? AND 请求内容 = ? "
                                                         "AND COALESCE(等待程序, '') = ? AND 核实时间 IS NULL") +
                                               (shown.isNull() ? QString() : QStringLiteral(" AND 明细 = ?")) + QStringLiteral(" ORDER BY ID"),
                                           binds)) {
            const qint64 id = r.toInt(QStringLiteral("ID"));
            if (!collection::WaitedForHere(id))
                out << id;
        }
        return out;
    } catch (const db::Error &) {
        return std::nullopt;
    }
}

void ForgetPrint(qint64 id)
{
    if (id > 0)
        collection::WithdrawHold(id);
}

void KeepFromRecording(qint64 id)
{
    if (id > 0)
        db::exec(QStringLiteral("UPDATE 待核实事项 SET 不可记录 = 1 WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL"),
                 {id, collection::hold::printedBill()});
}

QList<KeptBill> KeptBillsOver(const BillRecord &bill)
{
    QList<KeptBill> out;
    QList<qint64> months = bill.collectedIds;
    std::sort(months.begin(), months.end());
    for (const collection::Hold &h : collection::PrintedBillsOver(bill.collectedIds)) {
        KeptBill k;
        k.hold = h;
        k.batch = h.票据入库单编号;
        k.number = h.票据编号;
        if (!k.batch.isEmpty() && !k.number.isEmpty()) {
            const auto free = db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? "
                                                       "AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                                        {k.batch, k.number});
            if (free)
                k.billId = free->toInt(QStringLiteral("ID"));
        }
        QList<qint64> held = h.receivables;
        std::sort(held.begin(), held.end());
        k.recordable = k.billId > 0 && !h.结果未知 && !h.不可记录 && h.请求内容 == kPrintedNotRecorded && h.DJ_ID == bill.shown.registrationId
                       && held == months && h.金额 == bill.total;
        out << k;
    }
    return out;
}

bool VoidKeptBill(const KeptBill &b, const QString &userName, const QString &userId)
{
    return SettleKeptBill(b, collection::printed_answer::voided(), userName, userId);
}

bool SettleKeptBill(const KeptBill &b, const QString &answer, const QString &userName, const QString &userId)
{
    db::Transaction t;
    if (collection::SettlePrintedBills({b.hold.ID}, userName, answer, clock_::now()) != 1)
        return false;
    if (b.billId > 0)
        collection::VoidBillNumbers({b.billId}, userId);
    t.commit();
    return true;
}

QString titleOf(const QWidget *parent)
{
    return parent && !parent->windowTitle().isEmpty() ? parent->windowTitle() : msg::fileTitle();
}

bool TellPrintOnItsWay(const QList<collection::Hold> &kept, QWidget *parent)
{
    for (const collection::Hold &h : kept)
        if (collection::PrintOnItsWay(h)) {
            msg::show(collection::PrintOnItsWayMessage(h, QStringLiteral("所选月份的")), msg::Icon::Information,
                      msg::Buttons::Ok, titleOf(parent), parent);
            return true;
        }
    return false;
}

bool AskKeptEInvoicesRedReversed(const QList<qint64> &months, QWidget *parent, QStringList *done)
{
    for (const collection::Hold &h : collection::PrintedBillsOver(months)) {
        if (!collection::IsKeptEInvoice(h))
            continue;
        const QString named = collection::PrintedBillText(h);
        if (msg::askDefaultNo(QStringLiteral("电子发票 %1 已在电子发票平台开出，它冲红之前，这些月份不能另行开票或收款。\n"
                                             "这张电子发票是否已在电子发票平台冲红？\n"
                                             "是：记为已冲红，然后继续结账\n"
                                             "否：这次不打印、也不记录票据（请先在电子发票平台冲红这张发票）")
                                  .arg(named),
                              msg::Icon::Question, {}, parent)
            != msg::Yes) {
            msg::show(KeptEInvoiceNotRedReversed(h), msg::Icon::Information, msg::Buttons::Ok, titleOf(parent), parent);
            return false;
        }
        KeptBill k;
        k.hold = h;
        if (const auto s = collection::StockBillOf(h); s && s->free)
            k.billId = s->id;
        if (!SettleKeptBill(k, collection::printed_answer::redReversed(), gUserName, gUserId)) {
            // Settled at another workstation meanwhile: what became of it.
            if (const auto outcome = collection::PrintedBillOutcome(h.ID))
                msg::show(outcome->message(), msg::Icon::Information, msg::Buttons::Ok, titleOf(parent), parent);
        } else if (done) {
            *done << QStringLiteral("电子发票 %1 已记为已冲红").arg(named);
        }
    }
    return true;
}

bool AskAnotherBillOver(const QList<qint64> &months, const QString &question, QList<qint64> *accepted, QWidget *parent,
                        QStringList *done)
{
    if (!AskKeptEInvoicesRedReversed(months, parent, done))
        return false;
    const QList<collection::Hold> kept = collection::PrintedBillsOver(months);
    if (TellPrintOnItsWay(kept, parent))
        return false;
    QList<qint64> more;
    for (const collection::Hold &h : kept) {
        if (accepted && accepted->contains(h.ID))
            continue;
        if (msg::askDefaultNo(QStringLiteral("所选月份已打印过票据 %1，但收款没有记录（该票据应作废）。")
                                      .arg(collection::PrintedBillText(h))
                                  + question,
                              msg::Icon::Question, {}, parent)
            != msg::Yes)
            return false;
        more << h.ID;
    }
    if (accepted)
        *accepted += more;
    return true;
}

namespace {

// The refunds of `asked` no longer in `left`, added to *done.
void tellRefundsClosed(const QList<collection::UnrecordedRefund> &asked, const QList<collection::UnrecordedRefund> &left,
                       QStringList *done)
{
    if (!done)
        return;
    for (const collection::UnrecordedRefund &r : asked)
        if (std::none_of(left.cbegin(), left.cend(), [&](const collection::UnrecordedRefund &l) { return l.negative.ID == r.negative.ID; }))
            *done << QStringLiteral("退票的负数发票 %1 已处理（记录退票或记为没有打印）").arg(r.negative.明细);
}

} // namespace

bool AskBillsOutOverWrittenOffMonths(const QList<qint64> &months, QWidget *parent, QStringList *done)
{
    if (months.isEmpty())
        return true;
    // Nothing is asked, nor settled, for a settlement that something no
    // answer here settles refuses anyway: told instead.
    if (const QString why = WriteOffBlockedWhateverIsAnswered(months); !why.isEmpty()) {
        if (!TellPrintOnItsWay(collection::PrintedBillsOver(months), parent))
            msg::show(why + u'。', msg::Icon::Information, msg::Buttons::Ok, titleOf(parent), parent);
        return false;
    }
    const auto did = [&](const QString &what) {
        if (done)
            *done << what;
    };
    const QString cannot = QStringLiteral("，结账不能调整或删除这些月份。\n");
    const QString no = QStringLiteral("\n否：这次不结账，不打印、也不写入任何数据");
    // A refund whose negative invoice was left unrecorded: asked first, in
    // the state it was left in, as the front desk asks it (one of unknown
    // outcome or kept without its number: printed, its number typed; or not
    // printed), never as a negative invoice known to be printed under the
    // number only expected. The settlement starts only once none is left
    // open over the months (取消 leaves it, and the settlement with it).
    const QList<collection::UnrecordedRefund> refunds = collection::UnrecordedRefundsOver(months);
    if (!refunds.isEmpty()) {
        collection::AskAboutUnrecordedRefunds(refunds, QStringLiteral("所选月份的"), parent, taxcontrol::RecordKeptRefund);
        const QList<collection::UnrecordedRefund> left = collection::UnrecordedRefundsOver(months);
        tellRefundsClosed(refunds, left, done);
        if (!left.isEmpty())
            return false;
    }
    // A VAT export whose answer is unread is never settled by an answer:
    // the settlement is refused until its result is read (WriteOffBlockedBy).
    if (!UnreadExportOver(months).isEmpty())
        return false;
    const QList<collection::Hold> kept = collection::PrintedBillsOver(months);
    if (TellPrintOnItsWay(kept, parent))
        return false;
    for (const collection::Hold &h : kept) {
        const bool eInvoice = collection::IsKeptEInvoice(h);
        QString question;
        if (eInvoice)
            question = QStringLiteral("%1 已开出电子发票 %2，但收款没有记录").arg(h.月份, collection::PrintedBillText(h)) + cannot +
                       QStringLiteral("这张电子发票是否已在电子发票平台冲红？\n是：记为已冲红，然后继续结账");
        else
            question = QStringLiteral("%1 已打印过票据 %2，但收款没有记录").arg(h.月份, collection::PrintedBillText(h)) + cannot +
                       (h.结果未知 || h.票据编号.isEmpty()
                            ? QStringLiteral("这张票据是否已经作废（或并没有开出）？（已在税控开票程序中作废或冲红）")
                            : QStringLiteral("这张票据是否已经作废（已在税控开票程序中作废或冲红）？")) +
                       QStringLiteral("\n是：记为已作废，然后继续结账");
        if (msg::askDefaultNo(question + no, msg::Icon::Question, {}, parent) != msg::Yes)
            return false;
        KeptBill k;
        k.hold = h;
        if (const auto stock = collection::StockBillOf(h); stock && stock->free)
            k.billId = stock->id;
        if (!SettleKeptBill(k, eInvoice ? collection::printed_answer::redReversed() : collection::printed_answer::voided(),
                            gUserName, gUserId)) {
            // Settled at another workstation meanwhile: what became of it.
            if (const auto outcome = collection::PrintedBillOutcome(h.ID))
                msg::show(outcome->message(), msg::Icon::Information, msg::Buttons::Ok, titleOf(parent), parent);
        } else {
            did(eInvoice ? QStringLiteral("电子发票 %1 已记为已冲红").arg(collection::PrintedBillText(h))
                         : QStringLiteral("票据 %1 已记为已作废").arg(collection::PrintedBillText(h)));
        }
    }
    for (const collection::AdvanceBill &a : collection::AdvanceBillsOver(months)) {
        if (msg::askDefaultNo(collection::ReceivableBilledInAdvance(0, a.batch, a.number).message() + cannot +
                                  QStringLiteral("这张预开票据是否已经收回作废？\n是：记为已作废（它的月份不再带这张票据），然后继续结账") + no,
                              msg::Icon::Question, {}, parent)
            != msg::Yes)
            return false;
        collection::BillsOutSettled voided;
        voided.by = gUserName;
        voided.advance << collection::VoidOf(a, QStringLiteral("预开票据已收回作废"));
        try {
            collection::SettleBillsOutNow(voided, clock_::now());
            did(QStringLiteral("预开票据 %1（入库单 %2）已记为收回作废，它的月份不再带这张票据").arg(a.number, a.batch));
        } catch (const collection::AdvanceBillChanged &e) {
            msg::show(QStringLiteral("预开票据 %1（入库单 %2）已在其他地方收款、作废或更改，请重新结账处理").arg(e.number, e.book),
                      msg::Icon::Information, msg::Buttons::Ok, titleOf(parent), parent);
            return false;
        } catch (const collection::PrintedBillSettled &e) {
            msg::show(e.message() + QStringLiteral("，请重新结账处理"), msg::Icon::Information, msg::Buttons::Ok, titleOf(parent),
                      parent);
            return false;
        }
    }
    return true;
}

void AskRefundsOverMonths(const QList<qint64> &months, QWidget *parent, QStringList *done)
{
    const QList<collection::UnrecordedRefund> refunds = collection::UnrecordedRefundsOver(months);
    if (refunds.isEmpty())
        return;
    collection::AskAboutUnrecordedRefunds(refunds, QStringLiteral("所选月份的"), parent, taxcontrol::RecordKeptRefund);
    tellRefundsClosed(refunds, collection::UnrecordedRefundsOver(months), done);
}

bool AskRefundsOfRegistration(qint64 registrationId, QWidget *parent, QStringList *done)
{
    const QList<collection::UnrecordedRefund> refunds = collection::UnrecordedRefundsOf(registrationId);
    if (refunds.isEmpty())
        return true;
    collection::AskAboutUnrecordedRefunds(refunds, QStringLiteral("该登记的"), parent, taxcontrol::RecordKeptRefund);
    const QList<collection::UnrecordedRefund> left = collection::UnrecordedRefundsOf(registrationId);
    tellRefundsClosed(refunds, left, done);
    return left.isEmpty();
}

} // namespace settlement
