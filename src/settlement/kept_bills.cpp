#include "settlement/kept_bills.h"

#include "collection/collection_recording.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/message_box.h"
#include "platform/clock.h"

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
    b.user = c.user;
    b.when = clock_::now();
    return collection::KeepPrintedBill(b);
}

qint64 RekeepPrint(qint64 id, const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                   const QString &shown, const QString &purpose)
{
    db::Transaction t;
    if (id > 0)
        collection::WithdrawHold(id);
    const qint64 kept = KeepPrint(c, batch, number, what, shown, purpose);
    t.commit();
    return kept;
}

void ForgetPrint(qint64 id)
{
    if (id > 0)
        collection::WithdrawHold(id);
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
        k.recordable = k.billId > 0 && h.请求内容 == kPrintedNotRecorded && h.DJ_ID == bill.shown.registrationId
                       && held == months && h.金额 == bill.total;
        out << k;
    }
    return out;
}

bool VoidKeptBill(const KeptBill &b, const QString &userName, const QString &userId)
{
    db::Transaction t;
    if (collection::SettlePrintedBills({b.hold.ID}, userName, collection::printed_answer::voided(), clock_::now()) != 1)
        return false;
    if (b.billId > 0)
        collection::VoidBillNumbers({b.billId}, userId);
    t.commit();
    return true;
}

bool AskAnotherBillOver(const QList<qint64> &months, const QString &question, QList<qint64> *accepted, QWidget *parent)
{
    QList<qint64> more;
    for (const collection::Hold &h : collection::PrintedBillsOver(months)) {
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

} // namespace settlement
