/*
 * Tests how settlement rows are classified and how they appear in a grid. SettlementAction turns a
 * row's month and paid flag, plus a settlement month S and an adjustment month A, into an action
 * word. ClassifySettlement writes that word into each row and sums the receivable and refund
 * amounts. The grid functions build a seven-column table, fill it from the rows and then overwrite
 * the action column. The grid test calls them in this order: setup, fill, classify, show actions.
 */
#include "common/grid.h"
#include "resources/settlement_action.h"
#include "resources/settlement_grid.h"

#include <gtest/gtest.h>

using namespace settlement;

namespace {
// Paid status is expressed only by setting collectedOn; an unpaid row leaves it unset, which is
// why its date cell stays empty in the grid test.
SettlementRow row(const char *month, bool paid, Money amount = Money::fromYuan(100), bool settled = false)
{
    SettlementRow r;
    r.month = QString::fromLatin1(month);
    r.amount = amount;
    if (paid)
        r.collectedOn = QDate(2026, 1, 5);
    r.settled = settled;
    return r;
}
} // namespace

TEST(SettlementAction, EveryClassAndBothMonthBoundaries)
{
    // The cases trace the rule: unpaid before S gives 补收, unpaid from S through A gives 调整, unpaid
    // after A gives 删除, paid before S gives 不变, and paid from S onward gives 退款.
    struct Case { const char *month; bool paid; const char *s; const char *a; const char *expected; };
    const Case cases[] = {
        // Settlement in May, today in July.
        {"202604", false, "202605", "202607", "补收"},
        {"202605", false, "202605", "202607", "调整"},   // S itself, unpaid
        {"202606", false, "202605", "202607", "调整"},
        {"202607", false, "202605", "202607", "调整"},   // A itself
        {"202608", false, "202605", "202607", "删除"},   // just after A
        {"202604", true, "202605", "202607", "不变"},    // just before S, paid
        {"202605", true, "202605", "202607", "退款"},    // S itself, paid
        {"202608", true, "202605", "202607", "退款"},
        // Across the turn of the year.
        {"202512", false, "202601", "202601", "补收"},
        {"202601", false, "202601", "202601", "调整"},
        {"202602", false, "202601", "202601", "删除"},
        {"202512", true, "202601", "202601", "不变"},
        // A settlement month after the adjustment month: nothing is "调整".
        {"202608", false, "202609", "202607", "补收"},
        {"202609", false, "202609", "202607", "删除"},
        {"202606", false, "202609", "202607", "补收"},
        {"202608", true, "202609", "202607", "不变"},
        {"202609", true, "202609", "202607", "退款"},
    };
    // Each failure message prints every input, so a broken boundary can be found from the output
    // alone.
    for (const Case &c : cases)
        EXPECT_EQ(SettlementAction(QString::fromLatin1(c.month), c.paid, QString::fromLatin1(c.s),
                                   QString::fromLatin1(c.a)),
                  QString::fromUtf8(c.expected))
            << c.month << (c.paid ? " paid" : " unpaid") << " S=" << c.s << " A=" << c.a;
}

TEST(SettlementAction, TotalsCountCollectAndRefundOnlyAndSkipSettledRows)
{
    QList<SettlementRow> rows = {
        row("202603", false, Money::fromYuan(80)),                  // 补收
        row("202604", false, Money::parse(QStringLiteral("120.5")).value()),   // 补收
        row("202604", true, Money::fromYuan(999)),                  // 不变
        row("202605", false, Money::fromYuan(999)),                 // 调整
        row("202606", true, Money::fromYuan(100)),                  // 退款
        row("202607", true, Money::fromYuan(-30)),                  // 退款, negative
        row("202609", false, Money::fromYuan(999)),                 // 删除
        row("202608", true, Money::fromYuan(500), true),            // settled earlier
        row("202601", false, Money::fromYuan(500), true),           // settled earlier
    };
    // A word set before classification checks that ClassifySettlement overwrites it rather than
    // keeping it.
    rows[3].action = QStringLiteral("删除");   // an earlier word is replaced
    const SettlementTotals t = ClassifySettlement(rows, QStringLiteral("202605"), QStringLiteral("202607"));
    QStringList words;
    for (const auto &r : rows)
        words << r.action;
    // Settled rows become "Ok" whatever their month or paid flag, and they add nothing to the
    // totals.
    EXPECT_EQ(words, (QStringList{"补收", "补收", "不变", "调整", "退款", "退款", "删除", "Ok", "Ok"}));
    // Receivable is 80 + 120.5 = 200.50 from the two 补收 rows. Refund is 100 + (−30) = 70.00, so
    // the negative amount is summed as it stands. Net is 200.50 − 70.00 = 130.50.
    EXPECT_EQ(t.receivable.toString(2), QStringLiteral("200.50"));
    EXPECT_EQ(t.refund.toString(2), QStringLiteral("70.00"));
    EXPECT_EQ(t.net().toString(2), QStringLiteral("130.50"));
    EXPECT_TRUE(HasRowsToCollect(rows));

    // An empty list must give zero totals and report nothing to collect.
    QList<SettlementRow> none;
    const SettlementTotals zero = ClassifySettlement(none, QStringLiteral("202605"), QStringLiteral("202605"));
    EXPECT_EQ(zero.receivable.toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(zero.net().toString(2), QStringLiteral("0.00"));
    EXPECT_FALSE(HasRowsToCollect(none));
}

TEST(SettlementGrid, LayoutAndRefill)
{
    FlexGrid grid;
    SetupSettlementGrid(&grid);
    ASSERT_EQ(grid.cols(), 7);
    EXPECT_EQ(grid.textMatrix(0, 1).trimmed(), QStringLiteral("项目"));
    EXPECT_EQ(grid.textMatrix(0, 5), QStringLiteral("处理"));
    // Column 6 has zero width but holds the row id, as the "12" read back later shows.
    EXPECT_EQ(grid.colWidth(6), 0);
    EXPECT_GT(grid.colWidth(1), grid.colWidth(4));   // the item column is the widest
    EXPECT_EQ(grid.colAlignment(3), 7);

    QList<SettlementRow> rows = {row("202604", true, Money::fromYuan(80)), row("202605", false)};
    rows[0].id = 11;
    rows[0].itemName = QStringLiteral("车位管理费");
    rows[1].id = 12;
    rows[1].settled = true;
    FillSettlementGrid(&grid, rows);
    // Refilling replaces the rows instead of appending to them, so the header plus two rows makes
    // 3.
    FillSettlementGrid(&grid, rows);   // a second fill starts again from 1
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("车位管理费"));
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("80.00"));
    EXPECT_EQ(grid.textMatrix(1, 4), QStringLiteral("2026-01-05"));
    // Before actions are shown, an unsettled row has an empty action cell, while a settled row
    // already shows "Ok".
    EXPECT_EQ(grid.textMatrix(1, 5), QString());
    EXPECT_EQ(grid.textMatrix(2, 4), QString());
    EXPECT_EQ(grid.textMatrix(2, 5), QStringLiteral("Ok"));
    EXPECT_EQ(grid.textMatrix(2, 6), QStringLiteral("12"));

    // With S = A = 202604, the paid 202604 row becomes 退款 and the settled row keeps "Ok".
    ClassifySettlement(rows, QStringLiteral("202604"), QStringLiteral("202604"));
    ShowSettlementActions(&grid, rows);
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("退款"));
    EXPECT_EQ(grid.textMatrix(2, 5), QStringLiteral("Ok"));
}
