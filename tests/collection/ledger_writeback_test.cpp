// The ledger write-back of a collection: which statements 处理WYZJ数据 builds
// for the panel's choices, its two refusals, and running the statements on
// both engines (a row paid meanwhile, a failing statement).
#include "collection/collection_recording.h"
#include "collection/invoice_lines.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace collection;

namespace {

ReceivableRow receivable(qint64 id, const QString &code, const QString &month, qint64 yuan, Tick tick = Tick::Selected)
{
    ReceivableRow r;
    r.ZJ_ID = id;
    r.ZJ_LX = code;
    r.收费项目 = code == "0301" ? QStringLiteral("月租停车费") : QStringLiteral("临时停车费");
    r.年月 = month;
    r.金额 = Money::fromYuan(yuan);
    r.tick = tick;
    return r;
}

WriteBackInput input(const QList<ReceivableRow> &rows)
{
    WriteBackInput in;
    in.receivables = rows;
    int lineRow = 0;
    for (ReceivableRow &r : in.receivables)
        if (r.tick == Tick::Selected) {
            ToggleInvoiceLine(in.lines, r, true, Money(), {}, 200, lineRow);
            r.onLine = true;
            摘要处理(in.lines, in.receivables, lineRow);
        }
    in.collectionDate = QDate(2024, 3, 5);
    in.today = QDate(2024, 3, 9);
    in.paymentMethod = QStringLiteral("现金");
    in.userName = QStringLiteral(" 张敏 ");
    in.issuedBatch = QStringLiteral("FP01");
    in.issuedNumber = QStringLiteral("00001234");
    return in;
}

} // namespace

TEST(LedgerWriteBack, StatementsPerChoice)
{
    const QList<ReceivableRow> rows = {receivable(11, "0301", "202401", 40), receivable(12, "0301", "202402", 40),
                                       receivable(13, "0301", "202403", 40, Tick::Empty),
                                       receivable(14, "0301", "202404", 40), receivable(15, "0303", "202401", 10)};
    struct Case
    {
        const char *what;
        bool advance, noPrint;
        const char *book;
        QString sqlStart;
        int bindsPerRow;
        QVariant number, batch;
    };
    const Case cases[] = {
        {"printed bill", false, false, "", "UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, 发票号码 = ?, 票据入库单编号 = ?,", 8,
         QStringLiteral("00001234"), QStringLiteral("FP01")},
        {"recorded, book chosen", false, true, "SJ01 ", "UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, 发票号码 = ?,", 8,
         QStringLiteral("00000007"), QStringLiteral("SJ01")},
        {"recorded, no book", false, true, "", "UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, updatedate = ?", 6, {}, {}},
        {"issued in advance", true, false, "", "UPDATE WYZJ SET 发票号码 = ?, 票据入库单编号 = ?, updatedate = ?", 5,
         QStringLiteral("00001234"), QStringLiteral("FP01")},
    };
    for (const Case &c : cases) {
        WriteBackInput in = input(rows);
        in.预开票据 = c.advance;
        in.无需打印票据 = c.noPrint;
        in.book = QString::fromUtf8(c.book);
        in.number = QStringLiteral("00000007");
        const WriteBackResult r = 处理WYZJ数据(in);
        ASSERT_TRUE(r.ok()) << c.what;
        ASSERT_EQ(r.statements.size(), 4) << c.what;
        // Lines in order, receivables in grid order within each line.
        QList<qint64> keys;
        for (const Statement &s : r.statements) {
            EXPECT_TRUE(s.sql.startsWith(c.sqlStart)) << c.what << ": " << s.sql.toStdString();
            // The row is taken only as it was listed: unpaid, same amount,
            // month and item (the amount at four decimals, as it was listed).
            EXPECT_TRUE(s.sql.contains("WHERE ZJ_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL AND "
                                       + db::moneyIs(QStringLiteral("COALESCE(ZJ_JE, 0)"))
                                       + " AND COALESCE(ZJ_CNY, '') = ? AND COALESCE(ZJ_LX, '') = ?"))
                << s.sql.toStdString();
            // ... and carrying no scan payment, nor held by a request of
            // unknown outcome.
            EXPECT_TRUE(s.sql.contains(" AND " + ledger::monthFreeOfPayments(QStringLiteral("WYZJ")))) << s.sql.toStdString();
            // ... and billed in advance by no other bill, and held by no bill
            // printed and not recorded: none of them is passed over, whatever
            // the caller chose (the recording settles such a bill first).
            EXPECT_TRUE(s.sql.contains("AND (COALESCE(发票号码, '') = '' OR (发票号码 = ? AND COALESCE(票据入库单编号, '') = ?))"))
                << s.sql.toStdString();
            EXPECT_TRUE(s.sql.endsWith(" AND NOT " + ledger::heldByKeptBill(QStringLiteral("WYZJ")))) << s.sql.toStdString();
            ASSERT_EQ(s.binds.size(), c.bindsPerRow + 5) << c.what;
            keys << s.key;
            EXPECT_EQ(s.binds.at(c.bindsPerRow - 1).toLongLong(), s.key);
        }
        EXPECT_EQ(keys, (QList<qint64>{11, 12, 14, 15})) << c.what;
        const QVariantList &b = r.statements.first().binds;
        if (!c.advance) {
            EXPECT_EQ(b.at(0), db::dateValue(QDate(2024, 3, 5)));
            EXPECT_EQ(b.at(1).toString(), "现金");
            EXPECT_EQ(b.at(2).toString(), "张敏");
        }
        if (c.bindsPerRow - (c.advance ? 0 : 3) == 5) {
            const int at = c.advance ? 0 : 3;
            EXPECT_EQ(b.at(at), c.number) << c.what;
            EXPECT_EQ(b.at(at + 1), c.batch) << c.what;
        }
        // Income: the line's amount split over its receivables.
        EXPECT_EQ(Money::fromVariant(b.at(c.bindsPerRow - 2)).toString(2), "40.00");
        EXPECT_EQ(b.at(c.bindsPerRow), db::moneyBind(Money::fromYuan(40)));
        EXPECT_EQ(b.at(c.bindsPerRow + 1).toString(), "202401");
        EXPECT_EQ(b.at(c.bindsPerRow + 2).toString(), "0301");
        EXPECT_EQ(r.allocations.at(0).rows, (QList<int>{1, 2, 4}));
    }
}

// "不记录票据信息": no bill and no invoice lines; exactly the ticked
// receivables are collected, each with its own amount as income, whatever
// lines are left over from an earlier bill type.
TEST(LedgerWriteBack, WithoutBillEachReceivableAtItsOwnAmount)
{
    WriteBackInput in = input({receivable(1, "0301", "202401", 300), receivable(2, "0301", "202402", 300),
                               receivable(3, "0301", "202403", 300)});
    // One month unticked after the lines were built, one ticked by hand
    // without a line.
    in.receivables[1].tick = Tick::Empty;
    in.receivables << receivable(4, "0303", "202404", 50);
    in.withoutLines = true;
    in.无需打印票据 = true;
    const WriteBackResult r = 处理WYZJ数据(in);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    QList<qint64> keys;
    QStringList income;
    for (const Statement &s : r.statements) {
        EXPECT_TRUE(s.sql.startsWith("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, updatedate = ?, 收入 = ?"))
            << s.sql.toStdString();
        keys << s.key;
        income << Money::fromVariant(s.binds.at(4)).toString(2);
    }
    EXPECT_EQ(keys, (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(income, (QStringList{"300.00", "300.00", "50.00"}));
}

TEST(LedgerWriteBack, RefusalsLeaveNoStatements)
{
    // A selected receivable whose line is gone.
    WriteBackInput in = input({receivable(1, "0301", "202401", 40), receivable(2, "0301", "202402", 40)});
    in.lines.clear();
    int row = 0;
    ToggleInvoiceLine(in.lines, receivable(1, "0301", "202401", 40), true, Money(), {}, 200, row);
    in.receivables[1].金额 = Money::fromYuan(41);
    WriteBackResult r = 处理WYZJ数据(in);
    EXPECT_EQ(r.message, "票据记录与所选择收费项目不符，请核对");
    EXPECT_TRUE(r.statements.isEmpty());

    // A ticked row that no line counts, though a line of its item and amount
    // exists.
    in = input({receivable(1, "0301", "202401", 40), receivable(2, "0301", "202402", 40)});
    in.receivables[1].onLine = false;
    in.lines[0].数量 = 1;
    in.lines[0].金额 = Money::fromYuan(40);
    r = 处理WYZJ数据(in);
    EXPECT_EQ(r.message, "票据记录与所选择收费项目不符，请核对");

    // A line from receivables that has none of them left selected.
    in = input({receivable(1, "0301", "202401", 40)});
    in.receivables[0].tick = Tick::Empty;
    r = 处理WYZJ数据(in);
    EXPECT_EQ(r.message, "您没有选择任何应收，不需要做收费！");
    EXPECT_TRUE(r.statements.isEmpty());

    // Nothing selected and no line: nothing to do, no message.
    in = input({receivable(1, "0301", "202401", 40, Tick::Empty)});
    r = 处理WYZJ数据(in);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.statements.isEmpty());
}

class WriteBackDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 1; i <= 3; ++i)
            sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 1, '0301', ?, 100)"),
                {i, QStringLiteral("20240%1").arg(i)});
        // The bill the write-back names, issued for the three months (its
        // recording issues it in the same transaction).
        sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, 金额, 预开) VALUES ('FP01', '00001234', ?, 300, 0)"),
            {db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 0)))});
    }
    WriteBackResult statements()
    {
        QList<ReceivableRow> rows;
        for (int i = 1; i <= 3; ++i)
            rows << receivable(i, "0301", QStringLiteral("20240%1").arg(i), 100);
        return 处理WYZJ数据(input(rows));
    }
    int collected() { return int(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL")).toLongLong()); }
};

TEST_P(WriteBackDbTest, WritesTheCollection)
{
    RunWriteBack(statements().statements);
    const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_SKRQ, 收款方式, 收款人, 发票号码, 票据入库单编号, 收入, updatedate "
                                                    "FROM WYZJ ORDER BY ZJ_ID"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).date("ZJ_SKRQ"), QDate(2024, 3, 5));
    EXPECT_EQ(rows.at(0).text("收款人"), "张敏");
    EXPECT_EQ(rows.at(0).text("发票号码"), "00001234");
    EXPECT_EQ(rows.at(0).text("票据入库单编号"), "FP01");
    EXPECT_EQ(rows.at(0).dateTime("updatedate").date(), QDate(2024, 3, 9));
    EXPECT_EQ(rows.at(2).money("收入").toString(2), "100.00");
}

TEST_P(WriteBackDbTest, ARowPaidMeanwhileUndoesTheWholeCollection)
{
    const WriteBackResult r = statements();
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 3"), {db::dateValue(QDate(2024, 3, 1))});
    EXPECT_THROW(RunWriteBack(r.statements), ReceivableChanged);
    EXPECT_EQ(collected(), 1);
}

// A receivable changed since it was listed (a discount applied, the month or
// item corrected, moved to another registration) is not collected at the
// figures the cashier saw: the whole collection is refused.
TEST_P(WriteBackDbTest, AChangedAmountMonthItemOrRegistrationUndoesTheWholeCollection)
{
    const struct
    {
        const char *what;
        const char *change;
    } cases[] = {
        {"amount", "UPDATE WYZJ SET ZJ_JE = 80 WHERE ZJ_ID = 2"},
        {"amount gone", "UPDATE WYZJ SET ZJ_JE = NULL WHERE ZJ_ID = 2"},
        {"month", "UPDATE WYZJ SET ZJ_CNY = '202405' WHERE ZJ_ID = 2"},
        {"item", "UPDATE WYZJ SET ZJ_LX = '0303' WHERE ZJ_ID = 2"},
        {"registration", "UPDATE WYZJ SET DJ_ID = 7 WHERE ZJ_ID = 2"},
        {"written off by a settlement", "UPDATE WYZJ SET ZJ_Jzrq = '2024-02-01', ZJ_Tzrq = '2024-03-01' WHERE ZJ_ID = 2"},
    };
    for (const auto &c : cases) {
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100, ZJ_CNY = '20240' || CAST(ZJ_ID AS VARCHAR(1)), ZJ_LX = '0301', DJ_ID = 1, "
                           "ZJ_Jzrq = NULL, ZJ_Tzrq = NULL"));
        WriteBackInput in = input({receivable(1, "0301", "202401", 100), receivable(2, "0301", "202402", 100),
                                   receivable(3, "0301", "202403", 100)});
        in.登记ID = 1;
        const WriteBackResult r = 处理WYZJ数据(in);
        sql(QString::fromUtf8(c.change));
        try {
            RunWriteBack(r.statements);
            ADD_FAILURE() << c.what << ": collected";
        } catch (const ReceivableChanged &e) {
            EXPECT_EQ(e.zjId(), 2) << c.what;
        }
        EXPECT_EQ(collected(), 0) << c.what;
    }
    // Unchanged, it is collected.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100, ZJ_CNY = '20240' || CAST(ZJ_ID AS VARCHAR(1)), ZJ_LX = '0301', DJ_ID = 1, "
                       "ZJ_Jzrq = NULL, ZJ_Tzrq = NULL"));
    WriteBackInput in = input({receivable(1, "0301", "202401", 100), receivable(2, "0301", "202402", 100),
                               receivable(3, "0301", "202403", 100)});
    in.登记ID = 1;
    RunWriteBack(处理WYZJ数据(in).statements);
    EXPECT_EQ(collected(), 3);
}

// A month stored elsewhere with more decimals than four (SQLite keeps the
// double 100/3; PostgreSQL keeps 33.3333) is listed at four
// decimals and collected at that amount; one changed meanwhile still is not.
TEST_P(WriteBackDbTest, AnAmountWithMoreDecimalsIsCollectedAsListed)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100.0 / 3 WHERE ZJ_ID = 2"));
    ReceivableRow row = receivable(2, "0301", "202402", 0);
    row.金额 = db::first(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE ZJ_ID = 2"))->money(QStringLiteral("ZJ_JE"));
    ASSERT_EQ(row.金额.toSqlText(), "33.3333");
    WriteBackInput in = input({row});
    in.无需打印票据 = true;
    in.登记ID = 1;
    const WriteBackResult r = 处理WYZJ数据(in);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();

    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100.0 / 3 + 0.0001 WHERE ZJ_ID = 2"));
    EXPECT_THROW(RunWriteBack(r.statements), ReceivableChanged);
    EXPECT_EQ(collected(), 0);
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100.0 / 3 WHERE ZJ_ID = 2"));
    RunWriteBack(r.statements);
    EXPECT_EQ(collected(), 1);
}

// The months go in one statement, each taken only with its own amount,
// month and item as listed: values that belong to another month of the same
// collection are no match. Collected, each month carries its own income.
TEST_P(WriteBackDbTest, EachMonthIsTakenWithItsOwnListedValuesInOneStatement)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100 * ZJ_ID"));
    sql(QStringLiteral("UPDATE 票据 SET 金额 = 600"));
    const struct
    {
        const char *what;
        QList<ReceivableRow> rows;
    } swapped[] = {
        {"amounts", {receivable(1, "0301", "202401", 200), receivable(2, "0301", "202402", 100), receivable(3, "0301", "202403", 300)}},
        {"months", {receivable(1, "0301", "202402", 100), receivable(2, "0301", "202401", 200), receivable(3, "0301", "202403", 300)}},
    };
    for (const auto &c : swapped) {
        WriteBackInput in = input(c.rows);
        in.withoutLines = true;
        try {
            RunWriteBack(处理WYZJ数据(in).statements);
            ADD_FAILURE() << c.what << ": collected";
        } catch (const ReceivableChanged &e) {
            EXPECT_EQ(e.zjId(), 1) << c.what;
        }
        EXPECT_EQ(collected(), 0) << c.what;
    }
    WriteBackInput in = input({receivable(1, "0301", "202401", 100), receivable(2, "0301", "202402", 200),
                               receivable(3, "0301", "202403", 300)});
    in.withoutLines = true;
    db::resetStatementCount();
    RunWriteBack(处理WYZJ数据(in).statements);
    EXPECT_EQ(db::statementCount(), 2);   // the months' lock, the update
    EXPECT_EQ(collected(), 3);
    QStringList income;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 收入 FROM WYZJ ORDER BY ZJ_ID")))
        income << r.money(QStringLiteral("收入")).toString(2);
    EXPECT_EQ(income, (QStringList{"100.00", "200.00", "300.00"}));
}

// A month listed twice is two writes of one row: the whole collection is
// refused (the per-month statement took its second one only when nothing
// had stamped the month, as a bill issued in advance does not) and nothing
// is written. Months under keys past 32 bits, item codes with quotes and
// characters outside ASCII travel in the months' list as they are.
TEST_P(WriteBackDbTest, AMonthListedTwiceIsRefusedAndOddKeysAndCodesTravelAsTheyAre)
{
    for (const bool inAdvance : {false, true}) {
        WriteBackInput in = input({receivable(1, "0301", "202401", 100), receivable(2, "0301", "202402", 100)});
        in.withoutLines = true;
        in.预开票据 = inAdvance;
        QList<Statement> statements = 处理WYZJ数据(in).statements;
        ASSERT_EQ(statements.size(), 2);
        statements.append(statements.at(1));
        try {
            RunWriteBack(statements);
            ADD_FAILURE() << "in advance " << inAdvance << ": collected";
        } catch (const ReceivableChanged &e) {
            EXPECT_EQ(e.zjId(), 2) << inAdvance;
        }
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL OR 收入 IS NOT NULL "
                                            "OR 发票号码 IS NOT NULL")).toLongLong(), 0) << inAdvance;
    }

    const qint64 big = 9000000000123LL;
    const QString code = QStringLiteral("车'\"位\\");
    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 1, ?, '202404', 100)"), {big, code});
    WriteBackInput in = input({receivable(1, "0301", "202401", 100), receivable(big, code, "202404", 100)});
    in.withoutLines = true;
    in.无需打印票据 = true;
    in.登记ID = 1;
    RunWriteBack(处理WYZJ数据(in).statements);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL AND ZJ_ID IN (1, ?)"), {big}).toLongLong(), 2);
    // Listed under another code, the month is not taken.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL"));
    in = input({receivable(big, QStringLiteral("车'\"位"), "202404", 100)});
    in.withoutLines = true;
    in.无需打印票据 = true;
    EXPECT_THROW(RunWriteBack(处理WYZJ数据(in).statements), ReceivableChanged);
    EXPECT_EQ(collected(), 0);
}

// Two months stored elsewhere as the double 100/3 are billed at what the
// list showed (33.3333 each): the bill's months add up to its amount at four
// decimals each (the double sum 66.66666666666667 would round to 66.6667).
TEST_P(WriteBackDbTest, ABillOverMonthsWithMoreDecimalsAddsUpAsListed)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100.0 / 3 WHERE ZJ_ID IN (1, 2)"));
    QList<ReceivableRow> rows;
    Money total;
    for (int i = 1; i <= 3; ++i) {
        ReceivableRow row = receivable(i, "0301", QStringLiteral("20240%1").arg(i), 0);
        row.金额 = db::first(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE ZJ_ID = ?"), {i})->money(QStringLiteral("ZJ_JE"));
        total = total + row.金额;
        rows << row;
    }
    ASSERT_EQ(total.toSqlText(), "166.6666");
    sql(QStringLiteral("UPDATE 票据 SET 金额 = ? WHERE 票据编号 = '00001234'"), {total.toVariant()});
    const WriteBackResult r = 处理WYZJ数据(input(rows));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    RunWriteBack(r.statements);
    EXPECT_EQ(collected(), 3);
}

// Every way of collecting goes through the write-back, so the write itself
// refuses a month paid by a scan payment other than the one confirmed, a
// month held by a request whose outcome is not known, and a month held by a
// bill printed and not recorded that the recording did not settle first; the
// refusal names the payment, the request or the bill, and nothing of the
// collection stays.
TEST_P(WriteBackDbTest, AMonthPaidByAnotherScanOrOfUnknownOutcomeIsNotCollected)
{
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 2"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 300, 1)"));
    try {
        RunWriteBack(statements().statements);
        ADD_FAILURE() << "collected";
    } catch (const ReceivablePaidByScan &e) {
        EXPECT_EQ(e.zjId(), 2);
        EXPECT_EQ(e.message(), "所选月份已扫码收款（交易单号 T1，商户订单号 M1，金额 300.00 元），但还没有收费确认");
    }
    EXPECT_EQ(collected(), 0);

    // Confirming T0, which paid the other two months, is refused the same
    // way.
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T0', 商户订单号 = 'M0' WHERE ZJ_ID <> 2"));
    QList<ReceivableRow> rows;
    for (int i = 1; i <= 3; ++i)
        rows << receivable(i, "0301", QStringLiteral("20240%1").arg(i), 100);
    WriteBackInput in = input(rows);
    in.scanOrder = QStringLiteral("T0");
    EXPECT_THROW(RunWriteBack(处理WYZJ数据(in).statements), ReceivablePaidByScan);
    EXPECT_EQ(collected(), 0);

    // A bill printed and not recorded holds month 1 and a scan of unknown
    // outcome month 3; a settled request holds nothing.
    const auto holdOn = [&](const char *kind, qint64 zj, bool settled) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间, 核实时间) VALUES (?, 1, ?, ?, ?)"),
                                     {QString::fromUtf8(kind), QStringLiteral("条码 1345"),
                                      db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 0))),
                                      settled ? db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 5))) : QVariant()},
                                     QStringLiteral("ID"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
    };
    holdOn("已打印票据", 1, false);
    holdOn("电子发票", 1, true);
    holdOn("扫码支付", 3, false);
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1'"));
    in.scanOrder = QStringLiteral("T1");
    in.paymentMethod = QStringLiteral("微信支付");   // the scan's, as its confirmation records it
    try {
        RunWriteBack(处理WYZJ数据(in).statements);
        ADD_FAILURE() << "collected";
    } catch (const ReceivableBillKept &e) {
        EXPECT_EQ(e.zjId(), 1);
        EXPECT_EQ(e.message(), "所选月份已打印过票据 条码 1345，但收款没有记录（该票据应作废）");
    }
    EXPECT_EQ(collected(), 0);
    // Only a recording that settles the kept bill collects its month: the
    // scan's hold is met next.
    sql(QStringLiteral("UPDATE 待核实事项 SET 核实时间 = ? WHERE 类型 = '已打印票据'"),
        {db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 10)))});
    try {
        RunWriteBack(处理WYZJ数据(in).statements);
        ADD_FAILURE() << "collected";
    } catch (const ReceivableOnHold &e) {
        EXPECT_EQ(e.zjId(), 3);
        EXPECT_EQ(e.kind, "扫码支付");
        EXPECT_TRUE(e.message().contains("结果未知") && e.message().contains("条码 1345")) << e.message().toStdString();
    }
    EXPECT_EQ(collected(), 0);
    sql(QStringLiteral("UPDATE 待核实事项 SET 核实时间 = ? WHERE 类型 = '扫码支付'"),
        {db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 10)))});
    RunWriteBack(处理WYZJ数据(in).statements);
    EXPECT_EQ(collected(), 3);
}

// Why months may not be collected, told before anything is printed or
// sent: the first reason of the first month as listed, read in a fixed
// number of statements whatever the number of months.
TEST_P(WriteBackDbTest, WhatBlocksTheMonthsIsReadInAFixedNumberOfStatements)
{
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 2"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 300, 1)"));
    const qint64 hold = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间) VALUES ('电子发票', 1, '请求 88', ?)"),
                                   {db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(9, 0)))}, QStringLiteral("ID"));
    sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, 3)"), {hold});
    const struct
    {
        QList<qint64> months;
        QString scanOrder;
        QString told;
    } cases[] = {
        {{1, 2, 3}, {}, QStringLiteral("所选月份已扫码收款（交易单号 T1，商户订单号 M1，金额 300.00 元），但还没有收费确认")},
        {{3, 2, 1}, {}, QStringLiteral("所选月份有一笔电子发票的结果未知（请求 88），还没有核实")},
        {{1}, {}, {}},
        {{2}, QStringLiteral("T1"), {}},
    };
    for (const auto &c : cases) {
        db::resetStatementCount();
        EXPECT_EQ(CollectionBlockedBy(c.months, c.scanOrder), c.told);
        EXPECT_LE(db::statementCount(), 2);
    }
    db::resetStatementCount();
    EXPECT_FALSE(ScanPaymentReleased({1, 2, 3}, QStringLiteral("T1")).has_value());   // not released: only not stamped
    EXPECT_LE(db::statementCount(), 2);
}

// A confirmation of a scan payment collects only months that still carry
// that payment's order number: one released at another workstation (the
// payment refunded outside the program) is refused, naming who released it,
// when and why, and so is a month the payment never stamped. Nothing of the
// collection stays.
TEST_P(WriteBackDbTest, AConfirmationCollectsOnlyMonthsStillCarryingItsPayment)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 100, ZJ_CNY = '20240' || CAST(ZJ_ID AS VARCHAR(1)), ZJ_LX = '0301', DJ_ID = 1"));
    QList<ReceivableRow> rows;
    for (int i = 1; i <= 3; ++i)
        rows << receivable(i, "0301", QStringLiteral("20240%1").arg(i), 100);
    WriteBackInput in = input(rows);
    in.登记ID = 1;
    in.scanOrder = QStringLiteral("T1");

    // Months 1 and 2 paid by T1, month 3 by nothing.
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID IN (1, 2)"));
    EXPECT_THROW(RunWriteBack(处理WYZJ数据(in).statements), ReceivableChanged);
    EXPECT_EQ(collected(), 0);

    // All three paid by T1, then released at another workstation.
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1'"));
    const QList<Statement> confirmation = 处理WYZJ数据(in).statements;
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL"));
    sql(QStringLiteral("INSERT INTO 扫码收款解除记录 (交易单号, 商户订单号, DJ_ID, 金额, 月份, 解除人, 解除时间, 原因) "
                       "VALUES ('T1', 'M1', 1, 300, '202401,202402,202403', '李四', ?, '顾客要求退款')"),
        {db::dateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(10, 5)))});
    try {
        RunWriteBack(confirmation);
        ADD_FAILURE() << "collected";
    } catch (const ReceivableScanReleased &e) {
        EXPECT_EQ(e.message(), "这笔扫码收款（交易单号 T1，商户订单号 M1）已由 李四 于 2024-03-05 10:05 在其他工作站解除"
                               "（已在程序之外退还给顾客），原因：顾客要求退款");
    }
    EXPECT_EQ(collected(), 0);
    EXPECT_EQ(CollectionBlockedBy({1, 2, 3}, QStringLiteral("T1")).left(9), "这笔扫码收款（交易");
    EXPECT_TRUE(ScanPaymentReleased({1, 2, 3}, QStringLiteral("T1")).has_value());
    // Without a payment to confirm, the released months are free again.
    in.scanOrder.clear();
    RunWriteBack(处理WYZJ数据(in).statements);
    EXPECT_EQ(collected(), 3);
}

// The closed period's condition comes last in the update of one month and
// in the update over many, after the registration, the scan payment and
// the bill: with every one of them bound, a period of the department
// closed on or after the collection date refuses the write (PeriodClosed),
// one closed before it or another department's does not, and a write that
// does not ask refuses nothing.
TEST_P(WriteBackDbTest, APeriodClosedRefusesTheWriteWithEveryOtherConditionBound)
{
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 300, 1)"));
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1'"));
    QList<ReceivableRow> rows;
    for (int i = 1; i <= 3; ++i)
        rows << receivable(i, "0301", QStringLiteral("20240%1").arg(i), 100);
    WriteBackInput in = input(rows);
    in.登记ID = 1;
    in.scanOrder = QStringLiteral("T1");
    const struct
    {
        const char *department;
        QDate closedOn;
        bool refused;
    } cases[] = {
        {"D01", QDate(2024, 3, 5), true},  {"D01", QDate(2024, 12, 31), true}, {"D01", QDate(2024, 3, 4), false},
        {"D02", QDate(2024, 12, 31), false},
    };
    for (bool asked : {true, false}) {
        in.openPeriodOf = asked ? std::optional<QString>(QStringLiteral("D01")) : std::nullopt;
        const QList<Statement> ledger = 处理WYZJ数据(in).statements;
        ASSERT_EQ(ledger.size(), 3);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.department) + " " + c.closedOn.toString(Qt::ISODate).toStdString() +
                         (asked ? " asked" : " not asked"));
            sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES (?, ?)"),
                {QString::fromUtf8(c.department), db::dateValue(c.closedOn)});
            const bool refuses = asked && c.refused;
            {
                db::Transaction t;   // never committed
                EXPECT_EQ(db::exec(ledger.first().sql, ledger.first().binds), refuses ? 0 : 1);
            }
            {
                db::Transaction t;   // never committed
                try {
                    RunWriteBack(ledger);
                    EXPECT_FALSE(refuses);
                    EXPECT_EQ(collected(), 3);
                } catch (const PeriodClosed &) {
                    EXPECT_TRUE(refuses);
                }
            }
            EXPECT_EQ(collected(), 0);
            sql(QStringLiteral("DELETE FROM 封帐"));
        }
    }
}

// A month billed in advance carries its bill's number while unpaid: every
// way of collecting goes through the write-back, so another bill (printed,
// recorded by hand, an e-invoice, a settlement's bill) is refused naming the
// first one, unless the cashier chose to issue another; the bill itself, and
// a collection without a bill over months carrying none, go through.
TEST_P(WriteBackDbTest, AMonthBilledInAdvanceIsCollectedOnlyUnderItsBillUnlessAnotherWasChosen)
{
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00000777', 票据入库单编号 = 'FP09' WHERE ZJ_ID = 2"));
    sql(QStringLiteral("INSERT INTO 票据 (ID, 票据编号, 入库单编号, 金额, 预开) VALUES (77, '00000777', 'FP09', 300, 1)"));

    // Another bill over it: refused, naming the bill; nothing stays.
    try {
        RunWriteBack(statements().statements);
        ADD_FAILURE() << "collected";
    } catch (const ReceivableBilledInAdvance &e) {
        EXPECT_EQ(e.zjId(), 2);
        EXPECT_EQ(e.message(), "所选月份已预开票据（入库单 FP09，票据号码 00000777），但还没有收款");
    }
    EXPECT_EQ(collected(), 0);
    // Without a bill ("不记录票据信息") as well.
    WriteBackInput none = input({receivable(1, "0301", "202401", 100), receivable(2, "0301", "202402", 100),
                                 receivable(3, "0301", "202403", 100)});
    none.withoutLines = true;
    none.无需打印票据 = true;
    EXPECT_THROW(RunWriteBack(处理WYZJ数据(none).statements), ReceivableBilledInAdvance);
    EXPECT_EQ(collected(), 0);
    // The check before a scan takes the money passes over the bill (the scan
    // bills nothing; its confirmation asks): such statements are only ever
    // tried, never run as a recording.
    none.trialIgnoresBillsOut = true;
    const QList<Statement> scanCheck = 处理WYZJ数据(none).statements;
    EXPECT_NO_THROW(TryWriteBack(scanCheck));
    EXPECT_THROW(RunWriteBack(scanCheck), std::logic_error);
    EXPECT_EQ(collected(), 0);

    // The bills over the months are found for the windows to ask about.
    const QList<AdvanceBill> bills = AdvanceBillsOver({1, 2, 3});
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills.at(0).batch, "FP09");
    EXPECT_EQ(bills.at(0).number, "00000777");
    EXPECT_EQ(bills.at(0).billId, 77);
    EXPECT_EQ(bills.at(0).amount.toString(2), "300.00");
    EXPECT_EQ(bills.at(0).receivables, QList<qint64>{2});

    // Under its own bill: collected.
    WriteBackInput own = input({receivable(2, "0301", "202402", 100)});
    own.issuedBatch = QStringLiteral("FP09");
    own.issuedNumber = QStringLiteral("00000777");
    RunWriteBack(处理WYZJ数据(own).statements);
    EXPECT_EQ(collected(), 1);
    EXPECT_TRUE(AdvanceBillsOver({1, 2, 3}).isEmpty());

    // Another bill chosen on purpose: the statements alone still refuse the
    // month; the recording that settles the earlier bill (here a number the
    // stock does not hold: its month only loses it) collects it.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 发票号码 = '00000778', 票据入库单编号 = 'FP09' WHERE ZJ_ID = 2"));
    CollectionRecording chosen;
    chosen.ledger = statements().statements;
    EXPECT_THROW(RunWriteBack(chosen.ledger), ReceivableBilledInAdvance);
    EXPECT_THROW(RecordCollection(chosen), ReceivableBilledInAdvance);
    const QList<AdvanceBill> over = AdvanceBillsOver({2});
    ASSERT_EQ(over.size(), 1);
    EXPECT_FALSE(over.at(0).inAdvance);
    chosen.settles.advance = {VoidOf(over.at(0), QStringLiteral("再打印一张票据"))};
    RecordCollection(chosen);
    EXPECT_EQ(collected(), 3);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 发票号码 FROM WYZJ WHERE ZJ_ID = 2")).toString(), "00001234");
}

TEST_P(WriteBackDbTest, AFailingStatementLeavesNothing)
{
    const WriteBackResult r = statements();
    // The months' lock and the one update over the three months.
    for (int n = 1; n <= 2; ++n) {
        db::failStatementAfter(n);
        EXPECT_THROW(RunWriteBack(r.statements), db::Error) << n;
        db::failStatementAfter(0);
        EXPECT_EQ(collected(), 0) << n;
    }
    db::resetStatementCount();
    RunWriteBack(r.statements);
    EXPECT_EQ(db::statementCount(), 2);
    EXPECT_EQ(collected(), 3);
}

VT_DB_TESTS(WriteBackDbTest);
