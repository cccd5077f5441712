#include "settlement/tax_control_store.h"

#include "common/db_text.h"

#include "common/db.h"
#include "common/lock_waits.h"
#include "common/login_state.h"
#include "collection/printed_bills.h"
#include "platform/clock.h"

#include <algorithm>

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
    const auto r = db::firstLocking(lockwait::kBill, QStringLiteral("SELECT ID, 开票日期, 作废日期, 作废原因 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") +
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

QString RecordRefund(const RefundRecord &r)
{
    const QString reason = QStringLiteral("退票红冲");
    const QVariant voidDate = db::dateTimeValue(QDateTime(r.today, QTime(0, 0)));
    db::Transaction t;
    // The kept bills it settles first, in key order, then the bill rows: the
    // order in which every writer takes a kept bill's hold and its bill. The
    // negative invoice's own kept row settled meanwhile means the refund was
    // recorded (or answered) at another desk: nothing is written here.
    QList<qint64> kept = r.settlesPrinted;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (qint64 id : kept)
        db::selectLocking(lockwait::kHold, QStringLiteral("SELECT ID FROM 待核实事项 WHERE ID = ?") + db::dialect::forUpdate(), {id});
    if (r.negativeKept > 0 && !collection::HoldOpen(r.negativeKept)) {
        const auto outcome = collection::PrintedBillOutcome(r.negativeKept);
        // Answered "not printed" elsewhere while this desk saw it print: it
        // is on paper, and recorded here all the same.
        // Said voided there: that desk recorded this refund (its recording
        // voids the negative invoice with the bill it refunds).
        if (outcome && outcome->answer == collection::printed_answer::voided())
            throw RefundSettledElsewhere(QStringLiteral("这次退票已由 %1 于 %2 在其他工作站记录（负数发票 %3 已记为作废），这里没有再记录")
                                             .arg(outcome->by, outcome->at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), outcome->shown));
        if (!outcome || outcome->answer != collection::NegativeNotPrintedAnswer())
            throw RefundSettledElsewhere(QStringLiteral("这次退票的负数发票已在其他工作站处理：%1，这里没有再记录")
                                         .arg(outcome ? outcome->message() : QStringLiteral("它已不再保留")));
    }
    if (!kept.isEmpty())
        collection::SettlePrintedBills(kept, r.operatorName, collection::printed_answer::voided(), clock_::now());
    // The refunded bill is red-reversed by the negative invoice: voided here
    // while it is still unused in the stock. One voided, issued or not named
    // meanwhile (the kept bill answered another way at another desk) stays as
    // it is and is told: the negative invoice is recorded all the same.
    QString note;
    const QString refunded = QStringLiteral("原发票 %1（入库单 %2）").arg(r.number, r.batch);
    bool refundedVoided = false;
    if (!r.number.trimmed().isEmpty()) {
        refundedVoided = db::exec(QStringLiteral("UPDATE 票据 SET 作废原因 = ?, 作废日期 = ?, 作废人 = ? "
                                                 "WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                                  {reason, voidDate, nonNull(r.operatorName), r.billId, nonNull(r.batch), nonNull(r.number)}) == 1;
        if (!refundedVoided) {
            const StockBillState now = StockBillStateOf(r.batch, r.number, true);
            if (!now.found && r.billId > 0)
                throw db::Error(QStringLiteral("%1不存在，未做任何记录").arg(refunded));
            note = now.issued && !now.voided
                       ? QStringLiteral("%1已开出（作为其他收款的票据），没有作废：负数发票红冲了它，请交财务核对。").arg(refunded)
                       : QStringLiteral("%1%2，没有再作废；只记录了负数发票。").arg(refunded, now.text());
        }
    } else {
        note = QStringLiteral("原发票的号码没有记录，没有作废原发票；只记录了负数发票。");
    }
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
    if (refundedVoided)
        db::exec(insert, {nonNull(r.number), nonNull(r.batch), r.billId, r.reason + refundedSuffix(), r.amount.toVariant()});
    db::exec(insert, {nonNull(r.negativeNumber), nonNull(r.negativeBatch), r.negativeBillId,
                      QStringLiteral("退 ") + (r.number.trimmed().isEmpty() ? QStringLiteral("原发票") : r.number),
                      (-r.amount).toVariant()});
    if (!kept.isEmpty()) {
        // A kept bill settled above names the bills voided here, or a number
        // the program printed that is recorded under another one: that
        // paper is spent too, and its number is never offered again.
        QVariantList binds{voidDate, nonNull(r.operatorName)};
        const QString keptMarks = db::keyMarks(kept, binds);
        db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = ? "
                                "WHERE 开票日期 IS NULL AND 作废日期 IS NULL AND EXISTS (SELECT 1 FROM 待核实事项 h "
                                "WHERE h.ID IN (") +
                     keptMarks + QStringLiteral(") AND h.票据入库单编号 = 票据.入库单编号 AND h.票据编号 = 票据.票据编号)"),
                 binds);
    }
    t.commit();
    return note;
}

QString RecordKeptRefund(const collection::UnrecordedRefund &refund, const QString &user)
{
    const collection::Hold &o = refund.refunded, &n = refund.negative;
    RefundRecord r;
    // The refunded bill as its kept row names it by key (none: not known).
    if (o.ID > 0 && !o.票据编号.isEmpty()) {
        r.batch = o.票据入库单编号;
        r.number = o.票据编号;
        r.billId = StockBillStateOf(r.batch, r.number).id;
    }
    r.reason = kRefundRecordedLater;
    r.amount = o.ID > 0 ? o.金额 : -n.金额;
    // The negative invoice: the number the program shows, as the cashier
    // read it (of the kept row's book first, else of the one book of the
    // department's tax-control books that holds it free), or as kept.
    if (!refund.negativeNumber.trimmed().isEmpty() && refund.negativeNumber.trimmed() != n.票据编号) {
        QString batch;
        const auto free = PrintedFreeBill(n.票据入库单编号, refund.negativeNumber, gDeptCode, &batch);
        if (!free)
            throw db::Error(QStringLiteral("负数发票号码 %1 不是所领用税控票据中的空白号码（已开出、已作废、在多个票据簿中，或不在票据中），"
                                           "退票没有记录。请核对号码后再记录")
                                .arg(refund.negativeNumber.trimmed()));
        r.negativeBatch = batch;
        r.negativeNumber = free->票据编号;
        r.negativeBillId = free->ID;
    } else {
        if (n.票据编号.isEmpty())
            throw db::Error(QStringLiteral("负数发票的号码没有记录，退票没有记录。请输入税控开票程序打印出的负数发票号码"));
        r.negativeBatch = n.票据入库单编号;
        r.negativeNumber = n.票据编号;
        r.negativeBillId = StockBillStateOf(n.票据入库单编号, n.票据编号).id;
    }
    // Dated the day the negative invoice printed, as the refund then would
    // have been recorded, not the day it is recorded.
    r.today = collection::PrintedOn(n).isValid() ? collection::PrintedOn(n) : clock_::today();
    r.operatorName = user;
    r.settlesPrinted = {n.ID};
    if (o.ID > 0)
        r.settlesPrinted << o.ID;
    r.negativeKept = n.ID;
    return RecordRefund(r);
}

} // namespace taxcontrol
