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

QList<AdvanceBill> AdvanceBillsOver(const QList<qint64> &receivables)
{
    QList<AdvanceBill> out;
    if (receivables.isEmpty())
        return out;
    QVariantList binds;
    QStringList marks;
    for (qint64 id : receivables) {
        marks << QStringLiteral("?");
        binds << id;
    }
    const db::Rows rows = db::select(
        QStringLiteral("SELECT w.ZJ_ID, w.发票号码, COALESCE(w.票据入库单编号, '') AS 入库单编号, p.ID AS 票据ID, p.金额 "
                       "FROM WYZJ w LEFT JOIN 票据 p ON p.票据编号 = w.发票号码 AND p.入库单编号 = w.票据入库单编号 "
                       "WHERE w.ZJ_ID IN (") +
            marks.join(u',') +
            QStringLiteral(") AND w.ZJ_SKRQ IS NULL AND COALESCE(w.发票号码, '') <> '' ORDER BY w.票据入库单编号, w.发票号码, w.ZJ_ID"),
        binds);
    for (const db::Row &r : rows) {
        const QString batch = r.text(QStringLiteral("入库单编号"));
        const QString number = r.text(QStringLiteral("发票号码"));
        if (out.isEmpty() || out.last().batch != batch || out.last().number != number) {
            AdvanceBill b;
            b.batch = batch;
            b.number = number;
            b.billId = r.toInt(QStringLiteral("票据ID"));
            if (!r.isNull(QStringLiteral("金额")))
                b.amount = r.money(QStringLiteral("金额"));
            out << b;
        }
        out.last().receivables << r.toInt(QStringLiteral("ZJ_ID"));
    }
    return out;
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
