// "结账处理" without a window: every class, the merging of bill and voucher
// lines, the totals, the numbers of the bill grid, and the line limits.
#include "settlement/settlement_run.h"

#include <gtest/gtest.h>

using namespace settlement;

namespace {
// Builds one ledger row. 管理费 gets item code 0303 and every other item 0301. A paid row carries a
// fixed collection date, and an unpaid one leaves collectedOn unset.
LedgerRow row(const char *item, const char *month, qint64 yuan, bool paid, bool settled = false)
{
    LedgerRow r;
    r.itemName = QString::fromUtf8(item);
    r.itemCode = r.itemName == QStringLiteral("管理费") ? QStringLiteral("0303") : QStringLiteral("0301");
    r.account = QStringLiteral("5101");
    r.month = QString::fromLatin1(month);
    r.amount = Money::fromYuan(yuan);
    if (paid)
        r.collectedOn = QDate(2026, 1, 5);
    r.settled = settled;
    return r;
}
// Lists each row's action in row order, so the expectations compare position by position.
QStringList actions(const QList<LedgerRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.action;
    return out;
}
} // namespace

TEST(SettlementRun, ClassesLinesAndTotals)
{
    QList<LedgerRow> rows = {
        row("停车费", "202601", 150, false),        // 补收
        row("停车费", "202602", 150, false),        // 补收, same line
        row("停车费", "202603", 120, false),        // 补收, own line (other amount)
        row("停车费", "202604", 100, true),         // 不变
        row("停车费", "202605", 100, true),         // 退款
        row("停车费", "202606", 100, true),         // 退款
        row("停车费", "202607", 100, true, true),   // Ok
        row("停车费", "202607", 0, false),          // 调整 (zero amount settles too)
        row("管理费", "202602", 150, false),        // 补收, own line (other item)
        row("管理费", "202605", 50, true),          // 退款, own voucher line
        row("管理费", "202609", 50, false),         // 删除
    };
    // The run writes each row's action back into rows, which is what actions() reads afterwards.
    const RunResult run = RunSettlement(rows, QStringLiteral("202605"), QStringLiteral("202607"));
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(actions(rows), (QStringList{"补收", "补收", "补收", "不变", "退款", "退款", "Ok", "调整", "补收", "退款", "删除"}));
    ASSERT_EQ(run.billLines.size(), 3);
    // The 202601 and 202602 rows share item and amount, so they merge: 2 months at 150 each, for
    // 300.
    EXPECT_EQ(run.billLines[0].months, 2);
    EXPECT_EQ(plainNumber(run.billLines[0].monthly), "150");
    EXPECT_EQ(plainNumber(run.billLines[0].amount()), "300");
    EXPECT_EQ(run.billLines[1].months, 1);
    EXPECT_EQ(run.billLines[2].itemName, "管理费");
    ASSERT_EQ(run.voucherLines.size(), 2);
    // The first line refunds 停车费 202605 and 202606 (100 + 100 = 200); the second is 管理费 202605
    // (50).
    EXPECT_EQ(run.voucherLines[0].amount, Money::fromYuan(200));
    EXPECT_EQ(run.voucherLines[1].amount, Money::fromYuan(50));
    // Collected adds up the 补收 rows: 150 + 150 + 120 + 150 = 570. Refunded is 200 + 50 = 250.
    EXPECT_EQ(run.collected.toString(2), "570.00");
    EXPECT_EQ(run.refunded.toString(2), "250.00");
    // Net is refunded minus collected: 250 − 570 = −320.
    EXPECT_EQ(run.net().toString(2), "-320.00");
}

TEST(SettlementRun, AdjustmentBeforeSettlementDeletesEveryUnpaidMonthFromS)
{
    QList<LedgerRow> rows = {row("停车费", "202604", 100, false), row("停车费", "202605", 100, false),
                             row("停车费", "202606", 100, false)};
    // The second month (202603) lies before the first (202605). The unpaid month before 202605 is
    // collected, and those from 202605 on are deleted.
    RunSettlement(rows, QStringLiteral("202605"), QStringLiteral("202603"));
    EXPECT_EQ(actions(rows), (QStringList{"补收", "删除", "删除"}));
}

TEST(SettlementRun, PlainNumbers)
{
    EXPECT_EQ(plainNumber(Money::fromYuan(150)), "150");
    // Trailing zeros are dropped, and up to four decimals are kept.
    EXPECT_EQ(plainNumber(*Money::parse("62.50")), "62.5");
    EXPECT_EQ(plainNumber(*Money::parse("0.0001")), "0.0001");
    EXPECT_EQ(plainNumber(Money()), "0");
}

TEST(SettlementRun, SummariesNameThePayerPlateAndItem)
{
    EXPECT_EQ(billSummary("[1-101] 郑浩", "粤B1", "停车费"), "结账补收[1-101] 郑浩(粤B1)的停车费");
    EXPECT_EQ(voucherSummary("郑浩", "粤B1", "停车费"), "结账退郑浩(粤B1)的停车费");
}

TEST(SettlementRun, LineLimitsStopTheRunWithAMessage)
{
    // An empty `says` passes the contains check for any error, including none.
    struct Case { int billLines; int voucherLines; bool ok; const char *says; };
    const Case cases[] = {
        {4, 7, true, ""},
        {5, 0, false, "票据最多 4 行"},
        {0, 8, false, "退款凭证最多 7 行"},
    };
    for (const Case &c : cases) {
        QList<LedgerRow> rows;
        for (int i = 0; i < c.billLines; ++i)
            rows << row("停车费", "202601", 100 + i, false);   // each amount its own line
        for (int i = 0; i < c.voucherLines; ++i)
            rows << row(i % 2 ? "停车费" : "管理费", "202606", 10, true);   // alternating items: a line each
        // With 202605 as both months, the unpaid 202601 rows are collected and the paid 202606
        // rows are refunded.
        const RunResult run = RunSettlement(rows, QStringLiteral("202605"), QStringLiteral("202605"));
        EXPECT_EQ(run.ok(), c.ok) << c.billLines << "/" << c.voucherLines;
        EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.says))) << run.error.toStdString();
    }
}
