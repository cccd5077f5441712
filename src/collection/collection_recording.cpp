#include "collection/collection_recording.h"

#include "collection/collection_holds.h"
#include "collection/invoice_lines.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "platform/clock.h"

#include <QDateTime>
#include <algorithm>

namespace collection {

QString IssuedBillRef::text() const
{
    if (empty())
        return {};
    return 入库单编号 + u',' + 票据编号 + u',' + QString::number(ID);
}

IssuedBillRef IssuedBillRef::parse(const QString &text)
{
    const QStringList parts = text.split(u',');
    IssuedBillRef r;
    r.入库单编号 = parts.value(0);
    r.票据编号 = parts.value(1);
    r.ID = parts.value(2).toLongLong();
    return r;
}

BillNumberTaken::BillNumberTaken(QString b, QString n)
    : std::runtime_error("bill number taken"), book(std::move(b)), number(std::move(n))
{
}

static QVariant moneyOrZero(const Money &m) { return m.toVariant(); }

// Locks a number's row of the stock, before the statement that issues it.
static void lockBillNumber(const QString &batch, const QString &number)
{
    db::firstLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") + db::dialect::forUpdate(),
                                      {batch, number});
}

void RecordCollection(const CollectionRecording &r)
{
    // A bill covers the months it collects: none, and no bill is issued.
    if (r.ledger.isEmpty())
        throw std::invalid_argument("a collection without receivables");
    db::Transaction t;
    // A collection dated on a day takes the period's lock before anything
    // else: a close of its period waits for it, or is waited for.
    std::optional<PeriodLock> period;
    if (PeriodGuarded(r.ledger))
        period.emplace();
    // What is out over the months is settled first: the holds, then the
    // bills issued in advance; the bill rows of the collection come next,
    // then the ledger, in the order every writer takes them.
    SettleBillsOut(r.settles, clock_::now());
    if (r.advanceReceipt) {
        const AdvanceReceipt &a = *r.advanceReceipt;
        // The receipt is taken only while the bill is still issued in
        // advance, not void and of the amount shown, in this very
        // statement: another cashier recording it first, or voiding it,
        // leaves nothing to update here.
        if (db::exec(QStringLiteral("UPDATE 票据 SET 预开 = 0, 收款日期 = ?, 收款人 = ?, 收款方式 = ? WHERE ID = ? "
                                    "AND 入库单编号 = ? AND 票据编号 = ? AND 预开 = 1 AND 开票日期 IS NOT NULL "
                                    "AND 作废日期 IS NULL AND ") + db::moneyIs(QStringLiteral("金额")),
                     {db::dateValue(a.收款日期), a.收款人, a.收款方式, a.billId, a.入库单编号, a.票据编号, db::moneyBind(a.金额)}) != 1)
            throw AdvanceBillChanged(a.入库单编号, a.票据编号);
    } else if (r.issue) {
        const BillIssue &b = *r.issue;
        QString sql = QStringLiteral("UPDATE 票据 SET 开票部门编号 = ?, 管理处 = ?, DJ_ID = ?, 开票日期 = ?, 付款人 = ?, "
                                     "税号 = ?, 地址 = ?, 账号 = ?, 备注 = ?, 开票人 = ?, 金额 = ?, 税额 = ?");
        QVariantList binds{db::textOrNull(b.开票部门编号), db::textOrNull(b.管理处),
                           b.DJ_ID ? QVariant(b.DJ_ID) : QVariant(),
                           db::dateTimeValue(QDateTime(b.开票日期, QTime(0, 0))), b.付款人,
                           db::textOrNull(b.税号), db::textOrNull(b.地址), db::textOrNull(b.账号),
                           db::textOrNull(b.备注), b.开票人, b.金额.toVariant(), b.税额.toVariant()};
        if (b.recordedWithoutPrinting)
            sql += QStringLiteral(", 无需打印票据 = 1");
        if (b.预开) {
            sql += QStringLiteral(", 预开 = 1");
        } else {
            sql += QStringLiteral(", 收款日期 = ?, 收款人 = ?, 收款方式 = ?, 预开 = 0");
            binds << db::dateValue(b.收款日期) << b.收款人 << b.收款方式;
        }
        // The number is taken only while still free, in this very statement:
        // another cashier issuing it first leaves nothing to update here.
        // Nor is a number kept as printed for another collection (a bill on
        // paper, not recorded) taken, unless this recording is that bill's.
        // The number's row is locked first, in a statement of its own: a
        // desk keeping it as printed holds that lock until it commits, and
        // the update, a statement later, then sees its hold (a lock the
        // update itself waited for would leave it reading without it).
        lockBillNumber(b.bill.入库单编号, b.bill.票据编号);
        sql += QStringLiteral(" WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL AND ");
        binds << b.bill.入库单编号 << b.bill.票据编号;
        sql += BillNotKept(QStringLiteral("票据"), {}, binds);
        if (db::exec(sql, binds) != 1)
            throw BillNumberTaken(b.bill.入库单编号, b.bill.票据编号);
        // The ID the lines carry is the row's own, whatever the caller held.
        const qint64 id = db::scalar(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                                     {b.bill.入库单编号, b.bill.票据编号})
                              .toLongLong();
        const QString insert =
            b.printed ? QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, "
                                       "税率, 税额, 科目代号, 收费项目代号, 应税科目, 不含税单价, 不含税金额, 非日常) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      : QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, "
                                       "税率, 税额, 科目代号, 收费项目代号, 应税科目, 非日常) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const BillLineRecord &l : r.lines) {
            if (l.项目.isEmpty())
                continue;
            QVariantList lb{b.bill.票据编号, b.bill.入库单编号, id, l.项目, db::textOrNull(l.摘要), db::textOrNull(l.单位),
                            l.数量, l.单价.toVariant(), l.金额.toVariant(), moneyOrZero(l.税率), moneyOrZero(l.税额),
                            db::textOrNull(l.科目代号), db::textOrNull(l.收费项目代号), db::textOrNull(l.应税科目)};
            if (b.printed)
                lb << SixDecimalsText(l.不含税单价Micros) << l.不含税金额.toVariant();
            lb << (l.非日常 ? 1 : 0);
            db::exec(insert, lb);
        }
    }
    // Every month written below, its own and those of a bill issued in
    // advance it voids, locked together in key order before any is written;
    // with what stands over them read in the same statement when the checks
    // trusted an earlier read.
    const QList<qint64> keys = KeysOf(r.ledger);
    if (r.nothingOverAsRead && r.settles.advance.isEmpty()) {
        if (!LockMonthsFindingNothingOver(keys, *r.nothingOverAsRead))
            throw StandsOverNow();
    } else {
        LockMonthsWritten(keys, r.settles);
        if (r.nothingOverAsRead && !NothingStandsOver(keys, r.nothingOverAsRead->department, r.nothingOverAsRead->date))
            throw StandsOverNow();
    }
    ReleaseVoidedAdvanceMonths(r.settles);
    RunWriteBack(r.ledger, false, true);
    if (r.advanceReceipt) {
        // The bill is collected whole and for what it was issued: a month
        // carrying it and left unpaid would stay billed on a bill now marked
        // as received, and months of another total are not what it says.
        const AdvanceReceipt &a = *r.advanceReceipt;
        if (db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = ? AND COALESCE(票据入库单编号, '') = ? "
                                      "AND ZJ_SKRQ IS NULL"),
                       {a.票据编号, a.入库单编号})
                .toLongLong() != 0)
            throw AdvanceBillChanged(a.入库单编号, a.票据编号);
        QList<qint64> months;
        for (const Statement &s : r.ledger)
            months << s.key;
        QVariantList keys;
        // Summed as each month is listed (at four decimals), not as the
        // engine adds stored values with more decimals.
        const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE ZJ_ID IN (") +
                                             db::keyMarks(months, keys) + QStringLiteral(")"),
                                         keys);
        Money sum;
        for (const db::Row &row : rows)
            sum += row.money(QStringLiteral("ZJ_JE"));
        if (rows.isEmpty() || sum != a.金额)
            throw AdvanceBillChanged(a.入库单编号, a.票据编号);
    }
    t.commit();
}

void TryWriteBack(const QList<Statement> &statements, const BillsOutSettled &settles)
{
    db::Transaction trial;   // never committed: rolled back when it ends
    std::optional<PeriodLock> period;
    if (PeriodGuarded(statements))
        period.emplace();
    SettleBillsOut(settles, clock_::now());
    LockMonthsWritten(KeysOf(statements), settles);
    ReleaseVoidedAdvanceMonths(settles);
    RunWriteBack(statements, true, true);
}

QString PrintedButNotRecordedMessage(const IssuedBillRef &bill, const QString &reason)
{
    return reason + QStringLiteral("，收费处理失败。已打印的票据 %1 %2 没有记录，如已经打印好发票，请把该票据做作废处理")
                        .arg(bill.入库单编号, bill.票据编号);
}

std::optional<bool> PrintedRecordingStands(const CollectionRecording &r)
{
    const QList<qint64> keys = KeysOf(r.ledger);
    if (!r.issue || r.issue->bill.empty() || keys.isEmpty())
        return std::nullopt;
    try {
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), keys, binds);
        binds << r.issue->bill.票据编号 << r.issue->bill.入库单编号;
        const int on = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ") + which +
                                      QStringLiteral(" AND ZJ_SKRQ IS NOT NULL AND 发票号码 = ? AND 票据入库单编号 = ?"),
                                  binds)
                           .toInt();
        if (on == keys.size())
            return true;
        if (on == 0)
            return false;
    } catch (const db::Error &) {
    }
    return std::nullopt;
}

int VoidBillNumbers(const QList<qint64> &ids, const QString &userId, QList<qint64> *voided)
{
    db::Transaction t;
    int n = 0;
    // In key order, so that two desks voiding numbers of one book never
    // wait for each other crosswise.
    QList<qint64> inOrder = ids;
    std::sort(inOrder.begin(), inOrder.end());
    for (qint64 id : std::as_const(inOrder)) {
        // Locked in a statement of its own first (as the recording's issue
        // of a number): a number kept as printed meanwhile at another desk
        // is seen by the update, and stays.
        db::firstLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE ID = ?") + db::dialect::forUpdate(), {id});
        QVariantList binds{db::dateTimeValue(clock_::now()), userId, id};
        const int one = db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = ? "
                                                "WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL AND ") +
                                     BillNotKept(QStringLiteral("票据"), {}, binds),
                                 binds);
        n += one;
        if (one == 1 && voided)
            *voided << id;
    }
    t.commit();
    return n;
}

} // namespace collection
