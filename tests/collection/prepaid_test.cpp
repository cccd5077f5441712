// Prepaid periods: the missing month and item pairs (a table of cases), the
// custom month count, and the guarded insert on both engines.
#include "collection/prepaid.h"
#include "common/db.h"
#include "resources/other_workstation.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace collection;

namespace {
// Item amounts for the table cases. keys() drops amounts, so here they only serve to build the
// items.
const Money k300 = Money::fromYuan(300);
const Money k50 = Money::fromYuan(50);

// Flattens each pair to "month|item" in the order returned, so a comparison checks order as well
// as membership but ignores amounts.
QStringList keys(const QList<PrepaidPair> &pairs)
{
    QStringList out;
    for (const PrepaidPair &p : pairs)
        out << p.month + u'|' + p.item;
    return out;
}
} // namespace

TEST(PrepaidMonths, NextMonthAndTarget)
{
    // December rolls over to January of the next year, so 202612 gives 202701.
    EXPECT_EQ(NextMonthKey(QStringLiteral("202611")), QStringLiteral("202612"));
    EXPECT_EQ(NextMonthKey(QStringLiteral("202612")), QStringLiteral("202701"));
    // The count runs from the date's month and the day plays no part: November 2026 plus 3 is
    // 202702, and December 2026 plus 12 is 202712.
    EXPECT_EQ(TargetMonthKey(QDate(2026, 11, 30), 3), QStringLiteral("202702"));
    EXPECT_EQ(TargetMonthKey(QDate(2026, 12, 14), 12), QStringLiteral("202712"));
}

TEST(PrepaidMonths, CustomCountIsAWholeNumberInRange)
{
    // Only a whole number from 1 to 120 is accepted, with surrounding spaces allowed; fractions,
    // signs, exponents, trailing text and anything past 120 give 0. Because value_or(0) turns a
    // rejection into 0, the "0" and "" rows pass whether they are rejected or returned as 0.
    const struct { const char *text; int want; } cases[] = {
        {"5", 5}, {" 7 ", 7}, {"1", 1}, {"120", 120}, {"0", 0}, {"", 0},
        {"2.5", 0}, {"-3", 0}, {"121", 0}, {"3个月", 0}, {"1e2", 0},
    };
    for (const auto &c : cases) {
        // fromUtf8 because the case texts are UTF-8 byte strings, one of them with Chinese
        // characters.
        const auto n = CustomMonthCount(QString::fromUtf8(c.text));
        EXPECT_EQ(n.value_or(0), c.want) << c.text;
    }
}

// The months planned run from the one after current through target inclusive, with each month
// listing its items in item order, less any "month|item" key in existing. Example: 202611 to
// 202702 yields 202612, 202701 and 202702; with 202701|0301 present, two remain.
TEST(PrepaidMonths, MissingPairsTable)
{
    const QList<PrepaidItem> one{{QStringLiteral("0301"), k300}};
    const QList<PrepaidItem> two{{QStringLiteral("0301"), k300}, {QStringLiteral("0302"), k50}};
    const struct {
        const char *name;
        QString current, target;
        QList<PrepaidItem> items;
        QSet<QString> existing;
        QStringList want;
    } cases[] = {
        {"three months across the year end", "202611", "202702", one, {},
         {"202612|0301", "202701|0301", "202702|0301"}},
        {"months already there are skipped", "202611", "202702", one, {"202701|0301"},
         {"202612|0301", "202702|0301"}},
        {"two items, one row each per month", "202612", "202702", two, {"202701|0302"},
         {"202701|0301", "202702|0301", "202702|0302"}},
        {"everything present", "202612", "202701", one, {"202701|0301"}, {}},
        {"no current item", "202612", "202703", {}, {}, {}},
        {"target not after the current month", "202612", "202612", one, {}, {}},
    };
    for (const auto &c : cases) {
        const QList<PrepaidPair> got = MissingPrepaidPairs(c.current, c.target, c.items, c.existing);
        EXPECT_EQ(keys(got), c.want) << c.name;
        // The label depends only on the count: an empty result gives the no-bills text, otherwise
        // the count is written into the text.
        EXPECT_EQ(PrepaidLabelText(int(got.size())),
                  c.want.isEmpty() ? QStringLiteral("无需生成账单") : QStringLiteral("需生成%1份账单").arg(c.want.size()))
            << c.name;
    }
}

// The item carries dated charge rows. Each month takes the amount of the row whose dates cover it,
// and an invalid end date leaves that row open.
TEST(PrepaidMonths, EachMonthAtTheRowCoveringIt)
{
    // 300 until February, 250 from March (a discount applied ahead of time).
    const PrepaidItem item{QStringLiteral("0301"), Money::fromYuan(250),
                           {{QDate(2025, 1, 1), QDate(2027, 2, 28), Money::fromYuan(300), 1},
                            {QDate(2027, 3, 1), QDate(), Money::fromYuan(250), 2}}};
    const QList<PrepaidPair> got = MissingPrepaidPairs(QStringLiteral("202612"), QStringLiteral("202704"), {item}, {});
    // Unlike keys(), this comparison includes the amounts: 300 for January and February, 250 for
    // March and April.
    EXPECT_EQ(got, (QList<PrepaidPair>{{"202701", "0301", Money::fromYuan(300)},
                                      {"202702", "0301", Money::fromYuan(300)},
                                      {"202703", "0301", Money::fromYuan(250)},
                                      {"202704", "0301", Money::fromYuan(250)}}));
}

class PrepaidDbTest : public DbTest
{
protected:
    // Registration 7 holds a customer number with a quote, a blank ZL_ID and ZH_ID 'ZH9'. Items
    // 0301 (300) and 0302 (50.5) are open, 0303 ended 2024-12-31, and 202701|0301 already exists
    // in WYZJ.
    void SetUp() override
    {
        DbTest::SetUp();
        // Nothing is seeded when the base fixture skipped the engine or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The quote in K'01 goes through a bound value, and the insert must carry it exactly as
        // stored.
        sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 客户编号, ZL_ID, ZH_ID) "
                           "VALUES (7, '01', '1', ?, ' ', 'ZH9')"),
            {QStringLiteral("K'01")});
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (7, '0301', 300, '2025-01-01', NULL)"));
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (7, '0302', 50.5, '2025-01-01', NULL)"));
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (7, '0303', 80, '2024-01-01', '2024-12-31')"));
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (7, '0301', '202701', 300)"));
    }
};

TEST_P(PrepaidDbTest, CreatesExactlyTheMissingRowsOnceWithBoundValues)
{
    // Two months times the two current items is four pairs. 202701|0301 already exists and 0303
    // has ended, which leaves three.
    const QList<PrepaidPair> missing =
        MissingPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202702"));
    EXPECT_EQ(keys(missing), (QStringList{"202701|0302", "202702|0301", "202702|0302"}));

    // The new rows take the registration's identifiers as stored (a blank
    // one is Null).
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 30));
    // The return is the number of rows written.
    EXPECT_EQ(InsertPrepaidReceivables(7, missing, QStringLiteral("1001"), now), 3);
    // Again: every pair is there now, nothing is created twice.
    EXPECT_EQ(InsertPrepaidReceivables(7, missing, QStringLiteral("1001"), now), 0);
    EXPECT_TRUE(MissingPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202702")).isEmpty());

    const auto row = db::first(QStringLiteral("SELECT * FROM WYZJ WHERE DJ_ID = 7 AND ZJ_CNY = '202701' AND ZJ_LX = '0302'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->money(QStringLiteral("ZJ_JE")), Money::parse(QStringLiteral("50.5")).value());
    // ZJ_DX holds the amount in Chinese capital numerals, written from 50.5.
    EXPECT_EQ(row->text(QStringLiteral("ZJ_DX")), QStringLiteral("伍拾圆伍角"));
    EXPECT_EQ(row->text(QStringLiteral("客户编号")), QStringLiteral("K'01"));
    EXPECT_TRUE(row->isNull(QStringLiteral("ZL_ID")));
    EXPECT_EQ(row->text(QStringLiteral("ZH_ID")), QStringLiteral("ZH9"));
    EXPECT_EQ(row->text(QStringLiteral("CZY_ID")), QStringLiteral("1001"));
    EXPECT_EQ(row->dateTime(QStringLiteral("updatedate")), now);
    // No collection date: the rows are written as receivables still to collect.
    EXPECT_TRUE(row->isNull(QStringLiteral("ZJ_SKRQ")));
    // The seeded row plus the three written.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 7")).toInt(), 4);
}

TEST_P(PrepaidDbTest, AFailureLeavesNothing)
{
    // Three months times two items, less the seeded pair, gives five.
    const QList<PrepaidPair> missing =
        MissingPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202703"));
    ASSERT_EQ(missing.size(), 5);
    // Each round makes the nth statement fail, from the first through the fifth, then turns the
    // failure off before counting. The count staying at the seeded row shows that a failure at any
    // point removes every row already written in that call.
    for (int n = 1; n <= int(missing.size()); ++n) {
        db::failStatementAfter(n);
        EXPECT_THROW(InsertPrepaidReceivables(7, missing, QStringLiteral("1001"), QDateTime::currentDateTime()),
                     db::Error);
        db::failStatementAfter(0);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 7")).toInt(), 1) << n;
    }
}

// A charge changed after the months were planned (a discount applied at
// another workstation, committed while this one writes): each month is
// created at the amount stored for it when it is written, not at the one
// planned, and an item ended meanwhile gets no new month.
TEST_P(PrepaidDbTest, EachMonthTakesTheChargeAsStoredWhenItIsWritten)
{
    // Planned before the change, with 0301 at 300 and 0302 still open.
    const QList<PrepaidPair> planned = MissingPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202703"));
    ASSERT_EQ(keys(planned), (QStringList{"202701|0302", "202702|0301", "202702|0302", "202703|0301", "202703|0302"}));
    {
        // 250 from March instead of 300, and 0302 ended in December; the
        // registration row is held as a discount's application holds it.
        OtherWorkstation other(
            {{QStringLiteral("UPDATE 车位申请登记表 SET CZY_ID = 'other' WHERE 登记ID = 7"), {}},
             {QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = '2027-02-28' WHERE 登记ID = 7 AND 项目代号 = '0301' "
                             "AND 终止日期 IS NULL"),
              {}},
             {QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (7, '0301', 250, '2027-03-01')"),
              {}},
             {QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = '2026-12-31' WHERE 登记ID = 7 AND 项目代号 = '0302'"), {}}});
        // Only two rows are written. 0302 ended 2026-12-31, so its three months are dropped. 0301
        // gets 202702 at 300 and 202703 at 250 under the new rows.
        EXPECT_EQ(InsertPrepaidReceivables(7, planned, QStringLiteral("1001"), QDateTime::currentDateTime()), 2);
        // Checked only on PostgreSQL, where the other workstation commits while the insert waits
        // on the held registration row.
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    QStringList created;
    // ZJ_CNY is fixed-width yyyyMM text, so the string comparison selects the months after
    // January.
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_CNY, ZJ_LX, ZJ_JE FROM WYZJ WHERE DJ_ID = 7 AND ZJ_CNY > '202701' "
                                                      "ORDER BY ZJ_CNY, ZJ_LX")))
        created << r.text(0) + u'|' + r.text(1) + u'|' + r.money(QStringLiteral("ZJ_JE")).toString(2);
    EXPECT_EQ(created, (QStringList{"202702|0301|300.00", "202703|0301|250.00"}));
}

// A registration settled or cancelled has left the front desk: no month
// ahead is planned or created for it, not even one before its settlement or
// cancellation (the front desk would collect none of it), and the insert
// itself creates none of the pairs planned while it was open.
TEST_P(PrepaidDbTest, NoMonthFromTheSettlementOrCancellationMonthOn)
{
    const QList<PrepaidPair> planned = MissingPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202703"));
    ASSERT_EQ(keys(planned), (QStringList{"202701|0302", "202702|0301", "202702|0302", "202703|0301", "202703|0302"}));
    // Any settlement or cancellation date empties the plan, even April, which is after the last
    // month planned. With both dates set, as in March, the texts name the settlement date; the
    // cancellation date is named only when there is no settlement.
    const struct
    {
        const char *name;
        QDate cancelled, settled;
        QStringList plan;      // the pairs still planned
        // True when a settlement or cancellation emptied the plan; only then is the end message
        // checked.
        bool cut;
        const char *label;
        const char *message;
    } cases[] = {
        {"open", {}, {}, keys(planned), false, "需生成5份账单", ""},
        {"settled in December", {}, QDate(2026, 12, 14), {}, true, "已于2026-12-14结账，不再生成账单",
         "该登记已于2026-12-14结账，不再生成预缴月份的账单"},
        {"settled in February", {}, QDate(2027, 2, 1), {}, true, "已于2027-02-01结账，不再生成账单",
         "该登记已于2027-02-01结账，不再生成预缴月份的账单"},
        {"settled in April", {}, QDate(2027, 4, 10), {}, true, "已于2027-04-10结账，不再生成账单",
         "该登记已于2027-04-10结账，不再生成预缴月份的账单"},
        {"cancelled in March", QDate(2027, 3, 31), QDate(2027, 3, 5), {}, true, "已于2027-03-05结账，不再生成账单",
         "该登记已于2027-03-05结账，不再生成预缴月份的账单"},
        {"cancelled without a settlement", QDate(2027, 2, 28), {}, {}, true, "已于2027-02-28注销，不再生成账单",
         "该登记已于2027-02-28注销，不再生成预缴月份的账单"},
    };
    for (const auto &c : cases) {
        // Resets WYZJ to the seeded row so that every case starts from the same five missing
        // pairs.
        sql(QStringLiteral("DELETE FROM WYZJ WHERE NOT (ZJ_CNY = '202701' AND ZJ_LX = '0301')"));
        // The open case passes empty dates for both columns.
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = ?, 结账日期 = ? WHERE 登记ID = 7"),
            {db::dateValue(c.cancelled), db::dateValue(c.settled)});
        const PrepaidPlan plan = PlanPrepaidReceivables(7, QStringLiteral("202612"), QStringLiteral("202703"));
        EXPECT_TRUE(plan.found) << c.name;
        EXPECT_EQ(keys(plan.pairs), c.plan) << c.name;
        EXPECT_EQ(plan.cut, c.cut) << c.name;
        EXPECT_EQ(PrepaidLabelText(plan), QString::fromUtf8(c.label)) << c.name;
        if (c.cut)
            EXPECT_EQ(PrepaidEndMessage(plan.end), QString::fromUtf8(c.message)) << c.name;
        // The pairs planned while the registration was open: the insert
        // creates only those still billed.
        EXPECT_EQ(InsertPrepaidReceivables(7, planned, QStringLiteral("1001"), QDateTime::currentDateTime()),
                  c.plan.size())
            << c.name;
        // The insert above was given the five pairs planned while the registration was open. It
        // writes only as many as c.plan holds: five when open and none once settled or cancelled.
        // This loop lists what it wrote, leaving out the seeded row.
        QStringList created;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_CNY, ZJ_LX FROM WYZJ WHERE DJ_ID = 7 AND ZJ_CNY > '202612' "
                                                          "AND NOT (ZJ_CNY = '202701' AND ZJ_LX = '0301') ORDER BY ZJ_CNY, ZJ_LX")))
            created << r.text(0) + u'|' + r.text(1);
        EXPECT_EQ(created, c.plan) << c.name;
    }
    // A registration without its row: nothing planned, nothing created.
    EXPECT_FALSE(PlanPrepaidReceivables(8, QStringLiteral("202612"), QStringLiteral("202703")).found);
    EXPECT_EQ(InsertPrepaidReceivables(8, planned, QStringLiteral("1001"), QDateTime::currentDateTime()), 0);
}

// Runs each PrepaidDbTest case once per database engine.
VT_DB_TESTS(PrepaidDbTest);
