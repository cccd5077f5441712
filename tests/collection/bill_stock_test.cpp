// The bill stock as fee collection reads it, on both engines: bill types,
// books of a department and of those sharing with it, free numbers, custom
// numbers and closed periods.
#include "collection/bill_stock.h"
#include "common/db.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace collection;

// Fixture for the bill-stock reads, with rows inserted in SetUp on each engine. SetUp returns
// early when the base skipped the engine or failed.
class BillStockTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // FP has 8 lines, DY has 无票据编号 set and NULL lines, and DE is a 定额 type. TY is a format of
        // no department, BB belongs to D1 and TB to D2. R1 gives D1 the books B2, B1, X1 and B3,
        // with B3 returned; R2 gives D0 L1 and L0. The sharing row names 'D0 ' with a blank, yet
        // D1 still gets D0's books. In B1, 002 is issued and 004 voided, and D1 is closed up to
        // 2024-02-29.
        const char *fixture[] = {
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 行数, 定额) VALUES ('FP', '普通发票', 0, 8, 0)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 行数, 定额) VALUES ('DY', '导出发票', 1, NULL, 0)",
            "INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 行数, 定额) VALUES ('DE', '定额发票', 0, 1, 1)",
            "INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES (NULL, '通用', 'TY', 1)",
            "INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('D1', '本部', 'BB', 0)",
            "INSERT INTO 票据自定义格式 (部门编号, 格式名称, 编号字, 票据管理) VALUES ('D2', '他部', 'TB', 0)",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('B2', 'FP')",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('B1', 'FP')",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('B3', 'FP')",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('L1', 'FP')",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('L0', 'FP')",
            "INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('X1', 'DY')",
            "INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('R1', 'D1')",
            "INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('R2', 'D0')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('R1', 'B2')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('R1', 'B1')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 归还日期) VALUES ('R1', 'B3', '2024-01-01')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('R1', 'X1')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('R2', 'L1')",
            "INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('R2', 'L0')",
            "INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('D0 ', 'D1')",
            "INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('B1', '003')",
            "INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('B1', '001')",
            "INSERT INTO 票据 (入库单编号, 票据编号, 开票日期) VALUES ('B1', '002', '2024-01-02 10:00:00')",
            "INSERT INTO 票据 (入库单编号, 票据编号, 作废日期) VALUES ('B1', '004', '2024-01-02 10:00:00')",
            "INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D1', '2024-02-29')",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
    }
};

TEST_P(BillStockTest, BillTypesOfADepartment)
{
    // Expected here: DE and D2's TB are absent, and 不记录票据信息 comes last. The line limit is 8 for FP
    // from its 行数 and 200 for every other entry, including DY, whose 行数 is NULL.
    const QList<BillTypeItem> types = LoadBillTypes(QStringLiteral("D1"));
    QStringList texts;
    QList<int> kinds, limits;
    for (const BillTypeItem &t : types) {
        texts << t.text;
        kinds << t.kind;
        limits << LineLimitOf(t);
    }
    EXPECT_EQ(texts, (QStringList{"DY 导出发票", "FP 普通发票", "TY 通用", "BB 本部", "不记录票据信息"}));
    EXPECT_EQ(kinds, (QList<int>{4, 1, 3, 2, 0}));
    EXPECT_EQ(limits, (QList<int>{200, 8, 200, 200, 200}));
    EXPECT_EQ(types.at(1).code(), "FP");
    EXPECT_EQ(types.at(1).name(), "普通发票");
}

TEST_P(BillStockTest, OwnBooksFirstThenSharedOnes)
{
    QStringList books;
    // Expected here: D1's own books come sorted, then the books of D0, which shares with it. D0
    // gets only its own two books, and D9 has none.
    for (const BillBook &b : LoadBillBooks(QStringLiteral("D1"), QStringLiteral("FP"), QStringLiteral("普通发票")))
        books << b.text;
    // B3 was returned; X1 is of another type; D0's books follow D1's.
    EXPECT_EQ(books, (QStringList{"B1 普通发票", "B2 普通发票", "L0 普通发票", "L1 普通发票"}));
    EXPECT_TRUE(LoadBillBooks(QStringLiteral("D0"), QStringLiteral("FP"), {}).size() == 2);
    EXPECT_TRUE(LoadBillBooks(QStringLiteral("D9"), QStringLiteral("FP"), {}).isEmpty());
}

TEST_P(BillStockTest, FreeNumbersOfABook)
{
    QStringList numbers;
    // 003 was inserted first, yet the numbers come sorted. 002 is issued and 004 voided, so
    // neither is free; B2 has no bills at all.
    for (const BillNumber &n : LoadBillNumbers(QStringLiteral("B1"))) {
        numbers << n.票据编号;
        EXPECT_GT(n.ID, 0);
    }
    EXPECT_EQ(numbers, (QStringList{"001", "003"}));
    EXPECT_TRUE(LoadBillNumbers(QStringLiteral("B2")).isEmpty());

    // A number printed on a bill whose collection was never recorded is not
    // offered for another collection while it is kept; taken back (nothing
    // came out), it is free.
    const qint64 kept = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 票据入库单编号, 票据编号, 发生时间) "
                                                  "VALUES ('已打印票据', 1, 'B1 001', 'B1', '001', ?)"),
                                   {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))}, QStringLiteral("ID"));
    numbers.clear();
    for (const BillNumber &n : LoadBillNumbers(QStringLiteral("B1")))
        numbers << n.票据编号;
    EXPECT_EQ(numbers, QStringList{"003"});
    sql(QStringLiteral("DELETE FROM 待核实事项 WHERE ID = ?"), {kept});
    EXPECT_EQ(LoadBillNumbers(QStringLiteral("B1")).size(), 2);
}

TEST_P(BillStockTest, CustomNumbers)
{
    // A format's first custom number is 00000001. Its row records the department and no 开票日期.
    BillNumber first = CreateCustomBillNumber(QStringLiteral("BB"), QStringLiteral("D1"));
    EXPECT_EQ(first.票据编号, "00000001");
    const auto row = db::first(QStringLiteral("SELECT 开票部门编号, 开票日期 FROM 票据 WHERE ID = ?"), {first.ID});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("开票部门编号"), "D1");
    EXPECT_TRUE(row->isNull("开票日期"));

    // The highest stored serial is 41, so the search starts at 42, passes the taken 42 and 43, and
    // yields 44.
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 流水号) VALUES ('TY', '00000041', 41)"));
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('TY', '00000042')"));
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('TY', '00000043')"));
    EXPECT_EQ(CreateCustomBillNumber(QStringLiteral("TY"), QStringLiteral("D1")).票据编号, "00000044");
    // The new row keeps no serial: the next starts from 42 again and steps on.
    EXPECT_EQ(CreateCustomBillNumber(QStringLiteral("TY"), QStringLiteral("D1")).票据编号, "00000045");
}

TEST_P(BillStockTest, ClosedPeriods)
{
    // With D1 closed at 2024-02-29, that day and earlier dates are closed and 2024-03-01 is open.
    // D2 has no closing row, so nothing is closed for it.
    EXPECT_TRUE(IsPeriodClosed(QStringLiteral("D1"), QDate(2024, 2, 29)));
    EXPECT_TRUE(IsPeriodClosed(QStringLiteral("D1"), QDate(2024, 1, 5)));
    EXPECT_FALSE(IsPeriodClosed(QStringLiteral("D1"), QDate(2024, 3, 1)));
    EXPECT_FALSE(IsPeriodClosed(QStringLiteral("D2"), QDate(2024, 1, 5)));
}

VT_DB_TESTS(BillStockTest);
