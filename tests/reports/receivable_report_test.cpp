// The receivables report on a hand-made ledger: rows, month cells, totals,
// the summary rows with their rates, and the three statements.
#include "common/grid.h"
#include "reports/receivable_report.h"
#include "reports/sqlite_month_entries.h"
#include "reports/report_cells.h"
#include "report_fixture.h"

#include <QApplication>
#include <QFontMetrics>

using namespace reports;

namespace {

// Each test starts from the same hand-made ledger that report_fixture::create() builds after
// DbTest's own setup.
class ReceivableReportTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        report_fixture::create();
    }
    // Period index 3 of 2024 is the quarter 202401–202403, a span of three months, as
    // KeysColumnsAndLayouts checks.
    ReceivableSelection firstQuarter2024() const
    {
        ReceivableSelection s;
        s.office = QStringLiteral("A1");
        s.garages = {QStringLiteral("G1"), QStringLiteral("G2")};
        s.items = {QStringLiteral("P1"), QStringLiteral("P2")};
        s.period = *periodOf(3, 2024);
        return s;
    }
    // Reads every column of grid row r as text, so that a whole row can be compared in one
    // expectation.
    static QStringList row(FlexGrid *g, int r)
    {
        QStringList out;
        for (int c = 0; c < g->cols(); ++c)
            out << g->textMatrix(r, c);
        return out;
    }
};

// Indexes 0 and 1 are the two halves of the year, 2 is the full year and 3 to 6 are the quarters.
// The column count is 6 fixed columns, plus two per month (due and 收款), plus two totals: 6 + 12 +
// 2 = 20, 6 + 24 + 2 = 32 and 6 + 6 + 2 = 14. A negative index gives no period.
TEST(ReceivablePeriods, KeysColumnsAndLayouts)
{
    struct Case { int index; int months; const char *first; const char *last; int columns; };
    const Case cases[] = {{0, 6, "202401", "202406", 20}, {1, 6, "202407", "202412", 20}, {2, 12, "202401", "202412", 32},
                          {3, 3, "202401", "202403", 14}, {4, 3, "202404", "202406", 14}, {5, 3, "202407", "202409", 14},
                          {6, 3, "202410", "202412", 14}};
    for (const Case &c : cases) {
        const auto p = periodOf(c.index, 2024);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->months, c.months);
        EXPECT_EQ(p->firstKey, QString::fromLatin1(c.first));
        EXPECT_EQ(p->lastKey, QString::fromLatin1(c.last));
        EXPECT_EQ(receivableFormatString(c.index).split(u'|').size(), c.columns) << c.index;
    }
    EXPECT_FALSE(periodOf(-1, 2024));
    // The header cells are separated by '|'. The month headers follow the period, so half-year
    // index 1 starts at 7月.
    EXPECT_EQ(receivableFormatString(1),
              QStringLiteral("<序  |<车库及收费项目  |<车位号 |<车位使用人地址    |车位使用人|<车牌号  |>7月   |收款      |"
                             ">8月   |收款      |>9月   |收款      |>10月  |收款      |>11月  |收款      |>12月  |收款      |"
                             ">合计应收|>合计已收"));
}

// The texts include CJK, brackets, a minus sign and a character outside the Basic Multilingual
// Plane. The width must cover the shaped advance, must give the same value on every call, and must
// be 0 for an empty string.
TEST(ReportTextWidths, NeverNarrowerThanTheShapedText)
{
    // Column fitting sums character advances; a column must never end up
    // narrower than its text drawn whole.
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    TextWidths widths(font);
    for (const QString &text : {QStringLiteral("一号库【月租停车费】"), QStringLiteral("√(150.00)"),
                                QStringLiteral("粤B12345"), QStringLiteral("2024-03-05"), QStringLiteral("-1234567.89"),
                                QStringLiteral("非固定车位[57]"), QStringLiteral("Av. Wall 𠀀 12")}) {
        EXPECT_GE(widths.width(text), fm.horizontalAdvance(text)) << text.toStdString();
        EXPECT_EQ(widths.width(text), widths.width(text));
    }
    EXPECT_EQ(widths.width(QString()), 0);
}

// Rates are percentages with two decimals: 2/3 gives 66.67%, a rate may exceed 100% (300/200), and
// a negative denominator keeps the sign (5/-20 gives -25.00%). 0 over 0 gives "-". The qint64
// overload does the same for household counts: 10/12 gives 83.33%.
TEST(ReceivableRates, RoundingAndZeroDenominator)
{
    EXPECT_EQ(rateText(Money::fromYuan(2), Money::fromYuan(3)), QStringLiteral("66.67%"));
    EXPECT_EQ(rateText(Money::fromYuan(300), Money::fromYuan(200)), QStringLiteral("150.00%"));
    EXPECT_EQ(rateText(Money::fromYuan(150), Money::fromYuan(200)), QStringLiteral("75.00%"));
    EXPECT_EQ(rateText(Money(), Money()), QStringLiteral("-"));
    EXPECT_EQ(rateText(Money::fromYuan(5), Money::fromYuan(-20)), QStringLiteral("-25.00%"));
    EXPECT_EQ(rateText(qint64(10), qint64(12)), QStringLiteral("83.33%"));
    EXPECT_EQ(rateText(qint64(0), qint64(0)), QStringLiteral("-"));
}

// A due month with no collection gives an empty cell. A part collection shows a tick with the
// amount still open: 200 - 150 gives √(50.00). A full collection shows a bare tick, or the last
// collection date when the second argument is true.
TEST(ReceivableCells, CollectedCellTexts)
{
    MonthCell c;
    c.hasDue = true;
    c.due = Money::fromYuan(200);
    EXPECT_EQ(collectedCellText(c, false), QString());
    c.hasCollected = true;
    c.collected = Money::fromYuan(150);
    c.lastCollected = QDate(2024, 3, 5);
    EXPECT_EQ(collectedCellText(c, false), QStringLiteral("√(50.00)"));
    c.collected = Money::fromYuan(200);
    EXPECT_EQ(collectedCellText(c, false), QStringLiteral("√"));
    EXPECT_EQ(collectedCellText(c, true), QStringLiteral("2024-03-05"));
}

// Both query forms must give the same grid, and each must take exactly three statements.
TEST_P(ReceivableReportTest, HandWorkedFirstQuarter)
{
  // Both ways of summing a payer's months (they differ on SQLite only).
  for (const ReceivableQueryForm form : {ReceivableQueryForm::Native, ReceivableQueryForm::Portable}) {
    SCOPED_TRACE(form == ReceivableQueryForm::Native ? "native" : "portable");
    db::resetStatementCount();
    const ReceivableReport report = LoadReceivableReport(firstQuarter2024(), form);
    EXPECT_EQ(db::statementCount(), 3);

    FlexGrid grid;
    PrepareReceivableGrid(&grid, 3, QApplication::font());
    FillReceivableGrid(&grid, report, *periodOf(3, 2024), false, QApplication::font());
    ASSERT_EQ(grid.cols(), 14);
    // Header, four payer rows and four summary rows.
    ASSERT_EQ(grid.rows(), 1 + 4 + 4);
    const QString e;
    // Fixed spaces by space number (9 before 10), then without a space, then owners.
    EXPECT_EQ(row(&grid, 1), QStringList({"1", "一号库【月租】", "9", "2栋202", "乙九", "粤A0009", "200.00", "√",
                                          "300.00", "√(200.00)", e, e, "500.00", "300.00"}));
    EXPECT_EQ(row(&grid, 2), QStringList({"2", "一号库【月租】", "10", "1栋101", "甲十", "粤A0010", "300.00", "√",
                                          "350.50", "√", "300.00", e, "950.50", "650.50"}));
    EXPECT_EQ(row(&grid, 3), QStringList({"3", "一号库【月租】", "非固定车位[3]", "3栋303", "丙", "粤A0003", "160.00",
                                          "√(150.00)", "150.00", "√", "120.00", "√(-30.00)", "430.00", "310.00"}));
    EXPECT_EQ(row(&grid, 4), QStringList({"4", "G1【管理费】", "9", "业主甲", e, e, "80.00", "√", "80.00", e, e, e,
                                          "160.00", "80.00"}));
    // Summing the due cells: 200 + 300 + 160 + 80 = 740. Collected in January: 200 + 300 + 10 + 80
    // = 590, because √(150.00) leaves 150 of 160 open. In March, √(-30.00) means 150 was collected
    // against 120.
    EXPECT_EQ(row(&grid, 5), QStringList({"5", "按金额统计", e, e, e, e, "740.00", "590.00", "880.50", "600.50",
                                          "420.00", "150.00", "2040.50", "1340.50"}));
    // Rates appear only under the 收款 columns and the 合计已收 column: 590/740 = 79.73% and
    // 1340.50/2040.50 = 65.69%.
    EXPECT_EQ(row(&grid, 6), QStringList({"6", "按金额统计收缴率", e, e, e, e, e, "79.73%", e, "68.20%", e, "35.71%",
                                          e, "65.69%"}));
    // Households with any collection count as collected, including a part payment: in January 4 of
    // 4, in February 3 of 4, in March 1 of 2. The totals are 10 and 8, and 8/10 = 80.00%.
    EXPECT_EQ(row(&grid, 7), QStringList({"7", "按应缴户数统计", e, e, e, e, "4", "4", "4", "3", "2", "1", "10", "8"}));
    EXPECT_EQ(row(&grid, 8), QStringList({"8", "按应缴户数统计收缴率", e, e, e, e, e, "100.00%", e, "75.00%", e,
                                          "50.00%", e, "80.00%"}));
    // Columns 0 to 5 (row number through plate) stay fixed.
    EXPECT_EQ(grid.fixedCols(), 6);
  }
}

// With dates on, a fully collected month shows its last collection date, while a month still open
// keeps the tick and the open amount.
TEST_P(ReceivableReportTest, CollectionDatesInPlaceOfTicks)
{
    const ReceivableReport report = LoadReceivableReport(firstQuarter2024());
    FlexGrid grid;
    PrepareReceivableGrid(&grid, 3, QApplication::font());
    FillReceivableGrid(&grid, report, *periodOf(3, 2024), true, QApplication::font());
    EXPECT_EQ(grid.textMatrix(1, 7), QStringLiteral("2024-03-01"));
    EXPECT_EQ(grid.textMatrix(2, 9), QStringLiteral("2024-02-06"));   // the later of the month's two dates
    EXPECT_EQ(grid.textMatrix(1, 9), QStringLiteral("√(200.00)"));    // still open: no date
}

// With item P2 only, four rows remain, and January's due sums to 320.50. Garage G2 holds no payer,
// so no rows come back, yet the load still runs its three statements.
TEST_P(ReceivableReportTest, SelectionNarrowsRows)
{
    // One item, one garage that holds no payer, another year.
    ReceivableSelection s = firstQuarter2024();
    s.items = {QStringLiteral("P2")};
    ReceivableReport r = LoadReceivableReport(s);
    ASSERT_EQ(r.rows.size(), 4);
    EXPECT_EQ(r.rows[0].label, QStringLiteral("一号库【管理费】"));
    EXPECT_EQ(r.totals.due[0], Money::parse(QStringLiteral("320.5")).value());

    s = firstQuarter2024();
    s.garages = {QStringLiteral("G2")};
    db::resetStatementCount();
    r = LoadReceivableReport(s);
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_EQ(db::statementCount(), 3);

    s = firstQuarter2024();
    // Only registration 1 has a receivable in April, 300.00, and it becomes months[0] of the
    // period.
    s.period = *periodOf(4, 2024);   // 第二季度: April only for registration 1
    r = LoadReceivableReport(s);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0].key, 1);
    EXPECT_EQ(r.rows[0].months[0].due, Money::fromYuan(300));
}

// A quarter of 2030 holds no data. The grid keeps its header and four summary rows, numbered from
// 1, with zero sums and "-" rates.
TEST_P(ReceivableReportTest, EmptySelectionGivesZeroSummary)
{
    ReceivableSelection s = firstQuarter2024();
    s.period = *periodOf(6, 2030);
    const ReceivableReport report = LoadReceivableReport(s);
    FlexGrid grid;
    PrepareReceivableGrid(&grid, 6, QApplication::font());
    FillReceivableGrid(&grid, report, s.period, false, QApplication::font());
    ASSERT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.textMatrix(1, 6), QStringLiteral("0.00"));
    EXPECT_EQ(grid.textMatrix(2, 7), QStringLiteral("-"));
    EXPECT_EQ(grid.textMatrix(3, 12), QStringLiteral("0"));
    EXPECT_EQ(grid.textMatrix(4, 13), QStringLiteral("-"));
}

// Registration 6 has no space, so it is a NonFixed payer. The due is 0.0001 + 123456789.9999 =
// 123456790 exactly, and the collected amount is 123456789.9999. The open 0.0001 shows as √(0.00).
// The Z9 row belongs to an item not selected, so February stays empty.
TEST_P(ReceivableReportTest, OddLedgerRowsNeitherBreakNorChangeTheFigures)
{
    // Registration 6 without a space: exact four-decimal and large amounts
    // add up exactly; a row of an item not asked for places nothing.
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 地址) VALUES (6, 'A1', 'G1', '6栋')"));
    const QVariant paid = db::dateValue(QDate(2024, 2, 29));
    const struct
    {
        const char *item, *month;
        QVariant amount, collected, difference;
    } rows[] = {{"P1", "202401", QStringLiteral("0.0001"), QVariant(), QVariant()},
                {"P1", "202401", QStringLiteral("123456789.9999"), paid, paid},
                {"Z9", "202402", QStringLiteral("7"), paid, QVariant()}};
    for (const auto &r : rows)
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, ZJ_Bdrq) VALUES (6, ?, ?, ?, ?, ?)"),
            {QString::fromLatin1(r.item), QString::fromLatin1(r.month), r.amount, r.collected, r.difference});
    // On SQLite the program's own aggregates are there to be used.
    EXPECT_EQ(RegisterSqliteMonthEntries(), db::engine() == db::Engine::SQLite);
    for (const ReceivableQueryForm form : {ReceivableQueryForm::Native, ReceivableQueryForm::Portable}) {
        SCOPED_TRACE(form == ReceivableQueryForm::Native ? "native" : "portable");
        const ReceivableReport report = LoadReceivableReport(firstQuarter2024(), form);
        const PayerRow *six = nullptr;
        for (const PayerRow &r : report.rows)
            if (r.kind == PayerKind::NonFixed && r.key == 6)
                six = &r;
        ASSERT_NE(six, nullptr);
        EXPECT_EQ(six->label, QStringLiteral("一号库【月租】"));
        EXPECT_EQ(six->months[0].due, Money::parse(QStringLiteral("123456790")).value());
        EXPECT_EQ(six->months[0].collected, Money::parse(QStringLiteral("123456789.9999")).value());
        EXPECT_EQ(six->months[0].lastCollected, QDate(2024, 2, 29));
        EXPECT_FALSE(six->months[1].hasDue);
        EXPECT_FALSE(six->months[1].hasCollected);
        EXPECT_EQ(six->totalDue, Money::parse(QStringLiteral("123456790")).value());
        EXPECT_EQ(collectedCellText(six->months[0], false), QStringLiteral("√(0.00)"));
    }
}

// A NULL amount inside the period and the selected items raises db::Error. The error names the
// payer as a fixed space with its user, a space-less payer as 非固定车位[n] with its user, or an owner
// row (CW_ID) with its space and owner. A month outside the quarter (202404) or an unselected item
// (Z9) leaves the load working, and the January due stays 2040.50.
TEST_P(ReceivableReportTest, AReceivableWithoutAnAmountEndsTheRunNamingPayerAndMonth)
{
    // Collected or not, of a payer without a space or of an owner: the run
    // stops with an error naming the payer and the month, instead of totals
    // that leave the receivable out without a word. Outside the period or
    // the ticked items such a row is not read at all.
    const QVariant paid = db::dateValue(QDate(2024, 2, 29));
    const struct
    {
        const char *payerColumn;
        int payer;
        const char *item, *month;
        QVariant collected;
        const char *named;    // empty: the run goes through
    } cases[] = {{"DJ_ID", 3, "P2", "202402", paid, "非固定车位[3] 丙，月份 202402"},
                 {"DJ_ID", 1, "P2", "202403", QVariant(), "10 甲十，月份 202403"},
                 {"CW_ID", 1, "P1", "202401", QVariant(), "9 业主甲，月份 202401"},
                 {"DJ_ID", 1, "P2", "202404", QVariant(), ""},
                 {"DJ_ID", 1, "Z9", "202402", QVariant(), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        db::Transaction t;   // each case on the fixture as it was
        sql(QStringLiteral("INSERT INTO WYZJ (%1, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (?, ?, ?, NULL, ?)")
                .arg(QLatin1String(c.payerColumn)),
            {c.payer, QString::fromLatin1(c.item), QString::fromLatin1(c.month), c.collected});
        for (const ReceivableQueryForm form : {ReceivableQueryForm::Native, ReceivableQueryForm::Portable}) {
            SCOPED_TRACE(form == ReceivableQueryForm::Native ? "native" : "portable");
            if (!*c.named) {
                EXPECT_EQ(LoadReceivableReport(firstQuarter2024(), form).totals.due[0],
                          Money::parse(QStringLiteral("2040.5")).value());
                continue;
            }
            try {
                LoadReceivableReport(firstQuarter2024(), form);
                ADD_FAILURE() << "the run went through";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.text(), QStringLiteral("应收款没有金额：") + QString::fromUtf8(c.named));
            }
        }
    }
}

// The garage code contains a quote and is bound as a value. A row with no collection date still
// counts as due, 12.34, and the row's label takes its garage name, 三号库, from 车库名.
TEST_P(ReceivableReportTest, CodesWithQuotesAreValuesNotSql)
{
    sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名) VALUES ('A1', ?, '三号库')"), {QStringLiteral("G'3")});
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 地址) VALUES (6, 'A1', ?, '6栋')"),
        {QStringLiteral("G'3")});
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (6, 'P1', '202401', 12.34)"));
    ReceivableSelection s = firstQuarter2024();
    s.garages = {QStringLiteral("G'3")};
    const ReceivableReport r = LoadReceivableReport(s);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0].label, QStringLiteral("三号库【月租】"));
    EXPECT_EQ(r.rows[0].totalDue, Money::parse(QStringLiteral("12.34")).value());
}

VT_DB_TESTS(ReceivableReportTest);

} // namespace
