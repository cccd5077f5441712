// Invoice-line arithmetic as tables of cases: tax of a line, merging and
// taking off receivables, the line limit, summaries and totals, finding a
// receivable's line, share allocation and the shortened month list.
#include "collection/invoice_lines.h"

#include <gtest/gtest.h>

using namespace collection;

namespace {

// Turns a decimal literal such as "0.06" into Money by dereferencing what Money::parse returns;
// every literal passed in these tables is a valid number.
Money m(const char *text) { return *Money::parse(QString::fromUtf8(text)); }

// Builds a receivable of one month with subject 6001, ticked as Selected unless a Tick is given,
// so the tables only vary code, item name, month and amount.
ReceivableRow receivable(const QString &code, const QString &name, const QString &month, const char *amount,
                         Tick tick = Tick::Selected)
{
    ReceivableRow r;
    // The id is the month's digits, e.g. "202402" gives 202402, so receivables of different months
    // stay distinct while merging into one line.
    r.ZJ_ID = month.toLongLong();
    r.ZJ_LX = code;
    r.收费项目 = name;
    r.年月 = month;
    r.金额 = m(amount);
    r.对应科目 = QStringLiteral("6001");
    r.tick = tick;
    return r;
}

// The fields 应税科目 and SKDH of this lookup reappear on the new line below as "222101" and "304".
const TaxLookup kLookup{QStringLiteral("222101"), QStringLiteral("304"), QStringLiteral("停车服务"), QStringLiteral("6001")};

} // namespace

TEST(InvoiceLines, NewLineAndMergeCarryTheTaxFigures)
{
    QList<InvoiceLine> lines;
    // Starting at -1 shows that the call sets row: it reports the 1-based row of the line it
    // touched.
    int row = -1;
    ASSERT_TRUE(ToggleInvoiceLine(lines, receivable("0301", "月租停车费", "202401", "100"), true, m("0.06"), kLookup, 8, row));
    EXPECT_EQ(row, 1);
    const InvoiceLine &l = lines.at(0);
    EXPECT_EQ(l.单价.toString(2), "100.00");
    // The net unit price is gross over one plus rate, kept to six decimals: 100 / 1.06 =
    // 94.339623; the net amount rounds to 94.34 and the tax is the rest, 100 - 94.34 = 5.66.
    EXPECT_EQ(l.netUnitPriceText(), "94.339623");
    EXPECT_EQ(l.不含税金额.toString(2), "94.34");
    EXPECT_EQ(l.rateText(), "0.06");
    EXPECT_EQ(l.税额.toString(2), "5.66");
    EXPECT_EQ(l.单位, "月");
    EXPECT_EQ(l.应税科目, "222101");
    EXPECT_EQ(l.SKDH, "304");

    ASSERT_TRUE(ToggleInvoiceLine(lines, receivable("0301", "月租停车费", "202402", "100"), true, m("0.06"), kLookup, 8, row));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(row, 1);
    // A second month of the same item and amount merges: quantity 2, gross 200, net 200 / 1.06 =
    // 188.68, tax 11.32.
    EXPECT_EQ(lines.at(0).数量, 2);
    EXPECT_EQ(lines.at(0).金额.toString(2), "200.00");
    EXPECT_EQ(lines.at(0).不含税金额.toString(2), "188.68");
    EXPECT_EQ(lines.at(0).税额.toString(2), "11.32");

    // Without a tax setting: rate 0, net equals gross.
    ASSERT_TRUE(ToggleInvoiceLine(lines, receivable("0303", "临时停车费", "202401", "50"), true, Money(), {}, 8, row));
    // A different item makes a new line, reported as row 2.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(lines.at(1).rateText(), "0");
    EXPECT_EQ(lines.at(1).netUnitPriceText(), "50.000000");
    EXPECT_EQ(lines.at(1).税额.toString(2), "0.00");
}

TEST(InvoiceLines, LinesMergeOnlyOnSameCodeNameAndAmount)
{
    struct Case { const char *code, *name, *amount; int expectedLines; };
    const Case cases[] = {
        {"0301", "月租停车费", "300", 1},   // same line
        {"0301", "月租停车费", "250", 2},   // another amount
        {"0305", "月租停车费", "300", 2},   // another item of the same name
        {"0301", "月租停车费 ", "300", 2},  // a name differing by a blank
    };
    for (const Case &c : cases) {
        QList<InvoiceLine> lines;
        int row = 0;
        // Each case starts fresh from one 300 line of 0301, then adds a second receivable that
        // differs in one key; the name is compared exactly, so a trailing blank makes a new line.
        ASSERT_TRUE(ToggleInvoiceLine(lines, receivable("0301", "月租停车费", "202401", "300"), true, Money(), {}, 200, row));
        ASSERT_TRUE(ToggleInvoiceLine(lines, receivable(c.code, c.name, "202402", c.amount), true, Money(), {}, 200, row));
        EXPECT_EQ(lines.size(), c.expectedLines) << c.code << " " << c.amount;
    }
}

TEST(InvoiceLines, TakingOffAndTheLineLimit)
{
    QList<InvoiceLine> lines;
    int row = 0;
    const auto a1 = receivable("0301", "月租停车费", "202401", "300");
    const auto a2 = receivable("0301", "月租停车费", "202402", "300");
    const auto b = receivable("0303", "临时停车费", "202401", "50");
    // a1 and a2 share a line and b takes the second, so the limit of 2 is reached after three
    // receivables.
    ASSERT_TRUE(ToggleInvoiceLine(lines, a1, true, Money(), {}, 2, row));
    ASSERT_TRUE(ToggleInvoiceLine(lines, a2, true, Money(), {}, 2, row));
    ASSERT_TRUE(ToggleInvoiceLine(lines, b, true, Money(), {}, 2, row));
    // A third line is refused at a limit of 2; nothing changes.
    const auto c = receivable("0302", "产权车位管理费", "202401", "80");
    EXPECT_FALSE(ToggleInvoiceLine(lines, c, true, Money(), {}, 2, row));
    EXPECT_EQ(lines.size(), 2);
    // A receivable that merges is still accepted at the limit.
    EXPECT_TRUE(ToggleInvoiceLine(lines, receivable("0303", "临时停车费", "202402", "50"), true, Money(), {}, 2, row));
    EXPECT_EQ(lines.at(1).数量, 2);

    // Taking off a1 lowers the merged line from quantity 2 to 1 and from 600 to 300; row still
    // names that line.
    ASSERT_TRUE(ToggleInvoiceLine(lines, a1, false, Money(), {}, 2, row));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(lines.at(0).数量, 1);
    EXPECT_EQ(lines.at(0).金额.toString(2), "300.00");
    ASSERT_TRUE(ToggleInvoiceLine(lines, a2, false, Money(), {}, 2, row));
    // Taking off the last receivable of a line removes the line and reports row 0; the 临时停车费 line
    // moves up to index 0.
    EXPECT_EQ(row, 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).项目, "临时停车费");
}

TEST(InvoiceLines, SummaryAndTotals)
{
    QList<ReceivableRow> rows = {
        receivable("0301", "月租停车费", "202401", "300"),
        receivable("0301", "月租停车费", "202402", "300", Tick::Empty),
        receivable("0301", "月租停车费", "202403", "300"),
        receivable("0303", "临时停车费", "202401", "50"),
        receivable("0309", "", "202401", "20"),
    };
    QList<InvoiceLine> lines;
    int row = 0;
    for (ReceivableRow &r : rows)
        if (r.tick == Tick::Selected) {
            ASSERT_TRUE(ToggleInvoiceLine(lines, r, true, m("0.06"), {}, 200, row));
            // The row is marked as on a line before 摘要处理 rebuilds the summary of the line just
            // touched.
            r.onLine = true;
            摘要处理(lines, rows, row);
        }
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).摘要, "202401,202403");
    EXPECT_EQ(lines.at(1).摘要, "202401");
    // A line without an item name (its item is gone from the item table)
    // still counts: its receivable is collected with the others.
    const InvoiceTotals t = TotalsOf(lines);
    // 300 + 300 + 50 + 20 = 670: the line of 0309, with an empty name, counts in the total.
    EXPECT_EQ(TotalText(t, &InvoiceTotals::合计), "670.00");
    EXPECT_EQ(TotalText(t, &InvoiceTotals::合计收入),
              QString((lines.at(0).不含税金额 + lines.at(1).不含税金额 + lines.at(2).不含税金额).toString(2)));
    // With no lines the total text is "0", not "0.00".
    EXPECT_EQ(TotalText(TotalsOf({}), &InvoiceTotals::合计), "0");
}

TEST(InvoiceLines, TaxLookup)
{
    const QList<TaxItemEntry> items = {
        {"0301", "月租停车费", "6001", "停车收费", m("6"), "222101", "304", "停车服务"},
        {"0301", "月租停车费", "6001", "停车收费", m("9"), "other", "x", "y"},
        {"0303", "临时停车费", "6001", "停车收费", m("5.5"), "", "", ""},
    };
    // "keep" in every field shows whether a lookup overwrote the last match.
    TaxLookup last{"keep", "keep", "keep", "keep"};
    // Rates are stored as percentages, so 5.5 becomes 0.0550; for 0301 the first entry, 6 percent,
    // is taken over the later 9.
    EXPECT_EQ(查找当前税率(items, "0303", last).toString(4), "0.0550");
    EXPECT_EQ(查找当前税率(items, "0301", last).toString(4), "0.0600");
    EXPECT_EQ(last.应税科目, "222101");
    EXPECT_TRUE(查找当前税率(items, "9999", last).isZero());
    EXPECT_EQ(last.应税科目, "222101");   // unchanged by a miss
}

TEST(InvoiceLines, FindTheLineOfAReceivable)
{
    QList<InvoiceLine> lines;
    int row = 0;
    // Two lines with the same name and amount but codes 0301 and 0302, at rows 1 and 2.
    ToggleInvoiceLine(lines, receivable("0301", "月租停车费", "202401", "120"), true, Money(), {}, 200, row);
    ToggleInvoiceLine(lines, receivable("0302", "月租停车费", "202401", "120"), true, Money(), {}, 200, row);
    struct Case { const char *code, *name, *amount; int expected; };
    const Case cases[] = {
        {"0301", "月租停车费", "120", 1},
        {"0301", "月租停车费", "120.00", 1},
        {"0302", "月租停车费", "120", 2},
        {"0301", "月租停车费", "120.01", 0},
        {"0301", "月租停车费　", "120", 0},   // full-width blank
        {"0301", "月租停车费", "abc", 0},
    };
    // Amounts are compared as numbers, so "120.00" finds row 1; an unequal amount, an unparsable
    // one or a name with a full-width blank finds nothing and gives 0.
    for (const Case &c : cases)
        EXPECT_EQ(确定对应Row(lines, c.code, QString::fromUtf8(c.name), c.amount), c.expected) << c.amount;
}

TEST(InvoiceLines, SharesAddUpExactly)
{
    struct Case { const char *amount; int n; QStringList shares; };
    const Case cases[] = {
        {"100", 3, {"33.33", "33.33", "33.34"}},
        {"10", 4, {"2.50", "2.50", "2.50", "2.50"}},
        {"0.05", 3, {"0.02", "0.02", "0.01"}},
        {"120", 1, {"120.00"}},
        {"0.05", 7, {"0.01", "0.01", "0.01", "0.01", "0.01", "0.00", "0.00"}},   // never negative
        {"-100", 3, {"-33.33", "-33.33", "-33.34"}},
        {"120", 3, {"40.00", "40.00", "40.00"}},
    };
    for (const Case &c : cases) {
        // The shares are cents that add up to the amount exactly: 100 / 3 gives 33.33 twice and
        // the remainder 33.34 last; 0.05 / 7 gives five cents of 0.01 and zeros, never a negative
        // share.
        const QList<Money> shares = 税额分摊(m(c.amount), c.n);
        QStringList texts;
        Money sum;
        for (Money s : shares) {
            texts << s.toString(2);
            sum += s;
        }
        EXPECT_EQ(texts, c.shares) << c.amount << " / " << c.n;
        EXPECT_EQ(sum, m(c.amount));
    }
}

// A line's summary fits its column whatever the months: the plain list
// while it fits, then runs of consecutive months (across years), then as
// many runs as fit and the count.
TEST(InvoiceLines, SummaryOfManyMonthsFitsItsColumn)
{
    // k counts months from January of year: year 2024, month 11, i = 2 gives k = 12, so 2025 and
    // month 12 % 12 + 1 = 1, "202501".
    const auto monthsFrom = [](int year, int month, int n, int step = 1) {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const int k = (month - 1) + i * step;
            out << QStringLiteral("%1%2").arg(year + k / 12).arg(k % 12 + 1, 2, 10, QChar(u'0'));
        }
        return out;
    };
    EXPECT_EQ(SummaryLimit(), 500);
    struct Case { QStringList months; int limit; QString out; };
    // 72 months would need 72 × 6 + 71 = 503 characters over the limit of 500, so they become one
    // run, 202401-202912; at limit 40 a run of two months is written as the two months, and at
    // limit 30 only the first run fits, followed by the count of all 7.
    const Case cases[] = {
        {monthsFrom(2024, 1, 3), 500, "202401,202402,202403"},
        {monthsFrom(2024, 1, 71), 500, monthsFrom(2024, 1, 71).join(u',')},   // 497 characters
        {monthsFrom(2024, 1, 72), 500, "202401-202912"},
        {monthsFrom(2024, 11, 4) + monthsFrom(2026, 1, 2) + monthsFrom(2027, 5, 1), 30, "202411-202502等共7个月"},
        {monthsFrom(2024, 11, 4) + monthsFrom(2026, 1, 2) + monthsFrom(2027, 5, 1), 40, "202411-202502,202601,202602,202705"},
        {monthsFrom(2020, 1, 90, 2), 500, QString()},
    };
    for (const Case &c : cases) {
        const QString out = MonthsSummary(c.months, c.limit);
        // Whatever the case, the summary never passes its limit; the case with an empty expected
        // text is checked only by this.
        EXPECT_LE(out.size(), c.limit);
        if (!c.out.isEmpty())
            EXPECT_EQ(out, c.out) << c.months.join(u',').toStdString();
    }
    // Every other month for fifteen years: as many as fit, and the count.
    const QString apart = MonthsSummary(monthsFrom(2020, 1, 90, 2), 500);
    EXPECT_TRUE(apart.startsWith("202001,202003,")) << apart.toStdString();
    EXPECT_TRUE(apart.endsWith("等共90个月")) << apart.toStdString();
    // 摘要处理 keeps a 72-month line within the stored column.
    QList<ReceivableRow> rows;
    // Seventy-two months of one item merge into one line whose summary must become the single run
    // 202101-202612.
    for (const QString &k : monthsFrom(2021, 1, 72))
        rows << receivable("0301", "月租停车费", k.toUtf8().constData(), "300");
    QList<InvoiceLine> lines;
    int row = 0;
    for (ReceivableRow &r : rows) {
        ASSERT_TRUE(ToggleInvoiceLine(lines, r, true, m("0.06"), {}, 200, row));
        r.onLine = true;
        摘要处理(lines, rows, row);
    }
    EXPECT_EQ(lines.at(0).摘要, "202101-202612");
    EXPECT_EQ(LinesRefusal(lines), "");
    // The model field takes a short summary as it is, and lists the months
    // of a longer one's runs as it lists a plain list.
    EXPECT_EQ(规格型号处理(lines.at(0).摘要), "202101-202612");
    // 24 + 24 + 30 = 78 months need 545 characters, so three runs are written.
    const QStringList gaps = monthsFrom(2020, 1, 24) + monthsFrom(2023, 1, 24) + monthsFrom(2026, 1, 30);
    const QString ranged = MonthsSummary(gaps, 500);
    EXPECT_EQ(ranged, "202001-202112,202301-202412,202601-202806");
    // 规格型号处理 expands runs back to months, giving the same text as for the plain list.
    EXPECT_EQ(规格型号处理(ranged), 规格型号处理(gaps.join(u',')));
    lines[0].项目 = QString(101, QChar(u'项'));
    EXPECT_EQ(LinesRefusal(lines), "“第1行的项目”最多能保存 100 个字，现在有 101 个字，请缩短后再保存。");
}

TEST(InvoiceLines, ModelFieldTextOfAMonthList)
{
    struct Case { QString in, out; };
    const Case cases[] = {
        {"202401,202402,202403", "202401,202402,202403"},
        {"202401,202402,202403,202404,202405,202406,202407", "202401-07"},
        {"202311,202312,202401,202402,202403,202404,202405", "202311-12,202401-05"},
        {"202401,202402,202404,202405,202407,202408,202410", "202401-02,202404-05,202407-08,202410"},
        {"202401,202403,202405,202407,202409,202411,202501", "202401,202403,202405,202407,202409,20241"},
        {"202401,202402,202403,202404,202405,202406,202409", "202401-06,202409"},
        {QString(21, QChar(0x6708)), QString(20, QChar(0x6708))},
        {QString(20, QChar(0x6708)), QString(20, QChar(0x6708))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(规格型号处理(c.in), c.out) << c.in.toStdString();
}
