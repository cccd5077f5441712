#include "collection/printed_bills.h"

#include "common/db.h"
#include "common/message_box.h"

namespace collection {

qint64 KeepPrintedBill(const PrintedBill &bill)
{
    Hold h;
    h.类型 = hold::printedBill();
    h.DJ_ID = bill.DJ_ID;
    h.receivables = bill.receivables;
    h.金额 = bill.amount;
    h.明细 = (bill.batch.trimmed() + u' ' + bill.number.trimmed()).trimmed();
    h.请求内容 = bill.what;
    h.发生时间 = bill.when;
    h.经办人 = bill.user;
    return RecordHold(h);
}

QList<Hold> PrintedBillsOver(const QList<qint64> &receivables)
{
    return OpenHolds(receivables, {hold::printedBill()});
}

QString PrintedBillText(const Hold &h)
{
    return h.明细;
}

bool AskAnotherBill(const QList<qint64> &receivables, const QString &question, QList<qint64> *accepted,
                    QWidget *parent)
{
    QList<qint64> ids;
    for (const Hold &h : PrintedBillsOver(receivables)) {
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

int SettlePrintedBills(const QList<qint64> &ids, const QString &user, const QString &answer, const QDateTime &when)
{
    db::Transaction t;
    int n = 0;
    for (qint64 id : ids)
        n += db::exec(QStringLiteral("UPDATE 待核实事项 SET 核实人 = ?, 核实时间 = ?, 核实结果 = ? "
                                     "WHERE ID = ? AND 类型 = ? AND 核实时间 IS NULL"),
                      {user, db::dateTimeValue(when), answer, id, hold::printedBill()});
    t.commit();
    return n;
}

} // namespace collection
