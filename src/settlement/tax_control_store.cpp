#include "settlement/tax_control_store.h"

#include "common/db_text.h"

#include "common/db.h"
#include "collection/printed_bills.h"
#include "platform/clock.h"

namespace taxcontrol {

namespace {

QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QList<TaxBillBook> booksOf(const QString &department)
{
    QList<TaxBillBook> out;
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT 票据领用清单.入库单编号, 票据类型.票据类型 FROM 票据领用记录 "
                            "INNER JOIN 票据领用清单 ON 票据领用记录.票据领用记录编号 = 票据领用清单.领用记录编号 "
                            "INNER JOIN 票据入库单 ON 票据领用清单.入库单编号 = 票据入库单.入库单编号 "
                            "INNER JOIN 票据类型 ON 票据入库单.票据类型编号 = 票据类型.票据类型代号 "
                            "WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL "
                            "AND 票据类型.定额 = 0 AND 票据领用记录.领用部门代号 = ? AND 票据入库单.税控 = 1 "
                            "ORDER BY 票据领用清单.入库单编号"),
             {nonNull(department)})) {
        const QString batch = r.text(QStringLiteral("入库单编号"));
        out.append({batch, batch + u' ' + r.text(QStringLiteral("票据类型"))});
    }
    return out;
}

} // namespace

QList<TaxBillBook> LoadTaxBillBooks(const QString &department)
{
    QList<TaxBillBook> out = booksOf(department);
    for (const db::Row &r : db::select(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? ORDER BY ID"),
                                       {nonNull(department)}))
        out += booksOf(r.text(0).trimmed());
    return out;
}

QList<FreeBill> LoadFreeBills(const QString &batch, const QList<qint64> &ownKept)
{
    QList<FreeBill> out;
    // A number kept as printed and not recorded is spent on paper, although
    // the stock has not recorded it: it is not offered again (it can still be
    // recorded as the bill it is, or answered voided).
    QVariantList binds{nonNull(batch)};
    const QString notKept = collection::BillNotKept(QStringLiteral("票据"), ownKept, binds);
    for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 开票日期 IS NULL AND 作废日期 IS NULL "
                                                      "AND 入库单编号 = ? AND ") +
                                           notKept + QStringLiteral(" ORDER BY 票据编号"),
                                       binds))
        out.append({r.text(QStringLiteral("票据编号")), r.toInt(QStringLiteral("ID"))});
    return out;
}

QString BatchOfBookText(const QString &text)
{
    const qsizetype blank = text.indexOf(u' ');
    return (blank < 0 ? text : text.left(blank)).trimmed();
}

QString StockBillState::text() const
{
    if (!found)
        return QStringLiteral("不在票据库存中");
    if (voided)
        return voidReason.trimmed().isEmpty() ? QStringLiteral("已作废")
                                              : QStringLiteral("已作废（%1）").arg(voidReason.trimmed());
    if (issued)
        return QStringLiteral("已开出");
    return QStringLiteral("没有作废");
}

StockBillState StockBillStateOf(const QString &batch, const QString &number, bool lock)
{
    StockBillState s;
    const auto r = db::first(QStringLiteral("SELECT ID, 开票日期, 作废日期, 作废原因 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") +
                                 (lock ? db::dialect::forUpdate() : QString()),
                             {nonNull(batch), nonNull(number)});
    if (!r)
        return s;
    s.id = r->toInt(QStringLiteral("ID"));
    s.found = true;
    s.issued = !r->isNull(QStringLiteral("开票日期"));
    s.voided = !r->isNull(QStringLiteral("作废日期"));
    s.voidReason = r->text(QStringLiteral("作废原因"));
    return s;
}

std::optional<FreeBill> PrintedFreeBill(const QString &batch, const QString &number, const QString &department,
                                        QString *foundBatch)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return std::nullopt;
    const auto freeIn = [&](const QString &b) -> std::optional<FreeBill> {
        const StockBillState s = StockBillStateOf(b, n);
        if (!s.free())
            return std::nullopt;
        return FreeBill{n, s.id};
    };
    if (!batch.trimmed().isEmpty())
        if (const auto b = freeIn(batch.trimmed())) {
            if (foundBatch)
                *foundBatch = batch.trimmed();
            return b;
        }
    std::optional<FreeBill> found;
    QString where;
    for (const TaxBillBook &book : LoadTaxBillBooks(department)) {
        if (book.入库单编号 == batch.trimmed())
            continue;
        if (const auto b = freeIn(book.入库单编号)) {
            if (found)
                return std::nullopt;   // more than one book holds it: which one printed is not known
            found = b;
            where = book.入库单编号;
        }
    }
    if (found && foundBatch)
        *foundBatch = where;
    return found;
}

namespace {
QString refundedSuffix()
{
    return QStringLiteral(" 作废");
}
} // namespace

int RefundReasonLimit()
{
    const int line = dbtext::columnLength(QStringLiteral("票据开票数据"), QStringLiteral("摘要"));
    return line > 0 ? line - dbtext::storedLength(refundedSuffix()) : 0;
}

QString RefundReasonProblem(const QString &reason)
{
    const QString field = QStringLiteral("退票原因");
    if (const qsizetype at = dbtext::badCharacterAt(reason); at >= 0)
        return dbtext::badCharacterMessage(field, reason, at);
    const int limit = RefundReasonLimit();
    if (const int length = dbtext::storedLength(reason); limit > 0 && length > limit)
        return dbtext::tooLongMessage(field, limit, length);
    return {};
}

void RecordRefund(const RefundRecord &r)
{
    const QString reason = QStringLiteral("退票红冲");
    const QVariant voidDate = db::dateTimeValue(QDateTime(r.today, QTime(0, 0)));
    db::Transaction t;
    // The kept bills it settles first, then the bill rows: the order in which
    // every writer takes a kept bill's hold and its bill.
    if (!r.settlesPrinted.isEmpty())
        collection::SettlePrintedBills(r.settlesPrinted, r.operatorName, collection::printed_answer::voided(),
                                       clock_::now());
    // The refunded bill is the one printed and not recorded: still free.
    // One issued or voided meanwhile (another workstation took the number)
    // is never voided from here.
    if (db::exec(QStringLiteral("UPDATE 票据 SET 作废原因 = ?, 作废日期 = ?, 作废人 = ? "
                                "WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                 {reason, voidDate, nonNull(r.operatorName), r.billId, nonNull(r.batch), nonNull(r.number)})
        != 1)
        throw db::Error(QStringLiteral("原发票 %1（入库单 %2）不存在、已开出或已作废，未做任何记录").arg(r.number, r.batch));
    // Nor is the negative number one kept as printed on another bill (but
    // the negative invoice this refund printed and keeps).
    QVariantList negative{reason, voidDate, nonNull(r.operatorName), voidDate, nonNull(r.negativeBatch),
                          nonNull(r.negativeNumber), r.negativeBillId};
    const QString notKept = collection::BillNotKept(QStringLiteral("票据"), r.settlesPrinted, negative);
    if (db::exec(QStringLiteral("UPDATE 票据 SET 作废原因 = ?, 作废日期 = ?, 作废人 = ?, 开票日期 = ? "
                                "WHERE 入库单编号 = ? AND 票据编号 = ? AND ID = ? "
                                "AND 开票日期 IS NULL AND 作废日期 IS NULL AND ") +
                     notKept,
                 negative)
        != 1)
        throw db::Error(QStringLiteral("负数发票号码 %1（入库单 %2）已被使用或作废，未做任何记录，请重新选择")
                            .arg(r.negativeNumber, r.negativeBatch));
    const QString insert = QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 摘要, 金额, 非日常) "
                                          "VALUES (?, ?, ?, ?, ?, 1)");
    db::exec(insert, {nonNull(r.number), nonNull(r.batch), r.billId, r.reason + refundedSuffix(),
                      r.amount.toVariant()});
    db::exec(insert, {nonNull(r.negativeNumber), nonNull(r.negativeBatch), r.negativeBillId,
                      QStringLiteral("退 ") + r.number, (-r.amount).toVariant()});
    if (!r.settlesPrinted.isEmpty()) {
        // A kept bill settled above names the bills voided here, or a number
        // the program printed that is recorded under another one: that
        // paper is spent too, and its number is never offered again.
        QVariantList binds{voidDate, nonNull(r.operatorName)};
        const QString kept = db::keyMarks(r.settlesPrinted, binds);
        db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = ? "
                                "WHERE 开票日期 IS NULL AND 作废日期 IS NULL AND EXISTS (SELECT 1 FROM 待核实事项 h "
                                "WHERE h.ID IN (") +
                     kept + QStringLiteral(") AND h.票据入库单编号 = 票据.入库单编号 AND h.票据编号 = 票据.票据编号)"),
                 binds);
    }
    t.commit();
}

void RecordKeptRefund(const collection::UnrecordedRefund &refund, const QString &user)
{
    const collection::Hold &o = refund.refunded, &n = refund.negative;
    const StockBillState original = StockBillStateOf(o.票据入库单编号, o.票据编号);
    const StockBillState negative = StockBillStateOf(n.票据入库单编号, n.票据编号);
    RefundRecord r;
    r.batch = o.票据入库单编号;
    r.number = o.票据编号;
    r.billId = original.id;
    r.reason = kRefundRecordedLater;
    r.amount = o.金额;
    r.negativeBatch = n.票据入库单编号;
    r.negativeNumber = n.票据编号;
    r.negativeBillId = negative.id;
    r.today = clock_::today();
    r.operatorName = user;
    r.settlesPrinted = {o.ID, n.ID};
    // A kept row settled meanwhile at another desk (the refund recorded
    // there, the bill answered) has had its number issued or voided with
    // it: RecordRefund then records nothing.
    RecordRefund(r);
}

} // namespace taxcontrol
