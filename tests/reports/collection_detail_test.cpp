// The collection detail report on a hand-made ledger: grouping, orders,
// payment methods, the date range and the 合计 row; two statements.
#include "common/grid.h"
#include "reports/collection_detail.h"
#include "report_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <tuple>

using namespace reports;

namespace {

// Every test in this fixture runs on a fresh database filled by report_fixture::create(). TEST_P
// makes each test run once for each parameter that VT_DB_TESTS instantiates.
class CollectionDetailTest : public DbTest
{
protected:
    // The base setup runs first, so the fixture rows are created in the database that DbTest has
    // just prepared.
    void SetUp() override
    {
        DbTest::SetUp();
        report_fixture::create();
    }
    // The selection is office A1, both garages, both items and every payment method, from
    // 2024-01-01 to 2024-03-31. The other tests show that both ends of the range are inclusive: a
    // range of a single day still finds that day's row.
    DetailSelection firstQuarter(DetailSort sort = DetailSort::BySpace) const
    {
        DetailSelection s;
        s.office = QStringLiteral("A1");
        s.garages = {QStringLiteral("G1"), QStringLiteral("G2")};
        s.items = {QStringLiteral("P1"), QStringLiteral("P2")};
        s.allMethods = true;
        s.from = QDate(2024, 1, 1);
        s.to = QDate(2024, 3, 31);
        s.sort = sort;
        return s;
    }
    // Flattens each row to "space item months amount collected-date" so a whole report can be
    // compared against a literal list. The amount goes through formatDetailAmount, so it keeps the
    // padded cell form, such as "50.50" or "01.25".
    static QStringList summary(const DetailResult &r)
    {
        QStringList out;
        for (const DetailRow &d : r.rows)
            out << d.space + u' ' + d.item + u' ' + d.months + u' ' + formatDetailAmount(d.amount) + u' ' + d.collected;
        return out;
    }
};

// The cell form pads the integer part to two digits: "5" gives "05.00" and "-5" gives "-05.00".
// The total form drops a zero integer part: "0.5" gives ".50" and "0" gives ".00". Both forms
// round to two decimals, so 12.345 gives 12.35.
TEST(DetailFormats, AmountsAndTotals)
{
    const struct { const char *amount; const char *cell; const char *total; } cases[] = {
        {"5", "05.00", "5.00"}, {"0.5", "00.50", ".50"}, {"0", "00.00", ".00"},
        {"1234567.89", "1234567.89", "1234567.89"}, {"-5", "-05.00", "-5.00"}, {"12.345", "12.35", "12.35"}};
    for (const auto &c : cases) {
        // Dereferencing the parse result assumes that every literal in the table parses.
        const Money m = *Money::parse(QString::fromLatin1(c.amount));
        EXPECT_EQ(formatDetailAmount(m), QString::fromLatin1(c.cell)) << c.amount;
        EXPECT_EQ(formatDetailTotal(m), QString::fromLatin1(c.total)) << c.amount;
    }
}

// With 1200 rows, the row-number column must be at least as wide as the text "1200" plus 90 twips
// of margin.
TEST(DetailGrid, RowNumbersAreNeverCutOff)
{
    DetailResult r;
    // Each row has only a garage name, a distinct space number, an item, a month range, one yuan
    // and a date; every other field stays empty.
    for (int i = 0; i < 1200; ++i)
        r.rows << DetailRow{QStringLiteral("一号库"), {}, QString::number(i), {}, {}, {}, QStringLiteral("月租"),
                            QStringLiteral("202401-202401"), Money::fromYuan(1), QStringLiteral("2024-01-05")};
    FlexGrid grid;
    PrepareDetailGrid(&grid, QApplication::font());
    FillDetailGrid(&grid, r);
    const QFontMetrics fm(grid.font());
    // The pixel advance of "1200" is converted to twips before the margin is added, because
    // colWidth is compared in twips.
    EXPECT_GE(grid.colWidth(0), FlexGrid::pixelsToTwips(fm.horizontalAdvance(QStringLiteral("1200"))) + 90);
}

TEST_P(CollectionDetailTest, HandWorkedFirstQuarterBySpace)
{
    // The counter is reset just before the load, so only the report's own statements are counted:
    // two of them.
    db::resetStatementCount();
    const DetailResult r = LoadCollectionDetail(firstQuarter());
    EXPECT_EQ(db::statementCount(), 2);
    // Space 9 before 10; months of one item collected on one date make one
    // row; without a fixed space last; no payment method never counts.
    EXPECT_EQ(summary(r), QStringList({"9 月租 202401-202401 200.00 2024-03-01",
                                       "9 管理费 202402-202402 100.00 2024-03-02",
                                       "10 月租 202401-202402 600.00 2024-01-05",
                                       "10 管理费 202402-202402 50.50 2024-02-06",
                                       "非固定车位[3] 月租 202402-202402 150.00 2024-02-20",
                                       "非固定车位[3] 月租 202403-202403 150.00 2024-03-10"}));
    // 200 + 100 + 600 + 50.50 + 150 + 150 = 1250.50.
    EXPECT_EQ(r.total, *Money::parse(QStringLiteral("1250.5")));
    EXPECT_EQ(r.rows[0].garageName, QStringLiteral("一号库"));
    EXPECT_EQ(r.rows[0].spaceName, QStringLiteral("九号"));
    EXPECT_EQ(r.rows[0].address, QStringLiteral("2栋202"));
    EXPECT_EQ(r.rows[0].owner, QStringLiteral("乙九"));
    EXPECT_EQ(r.rows[0].plate, QStringLiteral("粤A0009"));
    // Row 4 is the first row without a fixed space, and its space name is empty.
    EXPECT_EQ(r.rows[4].spaceName, QString());

    FlexGrid grid;
    PrepareDetailGrid(&grid, QApplication::font());
    FillDetailGrid(&grid, r);
    // Header, six data rows and the 合计 row.
    ASSERT_EQ(grid.rows(), 8);
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.textMatrix(6, 0), QStringLiteral("6"));
    // The 合计 row has no row number; its label sits in column 1 and the sum in column 9.
    EXPECT_EQ(grid.textMatrix(7, 0), QString());
    EXPECT_EQ(grid.textMatrix(7, 1), QStringLiteral("合计"));
    EXPECT_EQ(grid.textMatrix(7, 9), QStringLiteral("1250.50"));
    // All six rows share the garage 一号库, so column 1 of the data rows becomes one cell that spans
    // six rows.
    EXPECT_EQ(grid.rowSpan(1, 1), 6);   // one garage name, one merged cell
}

// ByDate orders the fixed-space rows by collection date (2024-01-05 before 2024-03-01), yet the
// rows without a fixed space still come last. With None, the rows still start with space 9 and
// reach space 10 at index 2.
TEST_P(CollectionDetailTest, OrdersByDateOrBySpace)
{
    EXPECT_EQ(summary(LoadCollectionDetail(firstQuarter(DetailSort::ByDate))),
              QStringList({"10 月租 202401-202402 600.00 2024-01-05", "10 管理费 202402-202402 50.50 2024-02-06",
                           "9 月租 202401-202401 200.00 2024-03-01", "9 管理费 202402-202402 100.00 2024-03-02",
                           "非固定车位[3] 月租 202402-202402 150.00 2024-02-20",
                           "非固定车位[3] 月租 202403-202403 150.00 2024-03-10"}));
    const DetailResult none = LoadCollectionDetail(firstQuarter(DetailSort::None));
    ASSERT_EQ(none.rows.size(), 6);
    EXPECT_EQ(none.rows[0].space, QStringLiteral("9"));
    EXPECT_EQ(none.rows[2].space, QStringLiteral("10"));
}

// Only 现金 keeps two rows, and the only pair that sums to 650.50 is space 10's 600.00 + 50.50.
TEST_P(CollectionDetailTest, MethodAndDateRange)
{
    DetailSelection s = firstQuarter();
    s.allMethods = false;
    s.methods = {QStringLiteral("现金")};
    DetailResult r = LoadCollectionDetail(s);
    EXPECT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.total, *Money::parse(QStringLiteral("650.5")));

    s = firstQuarter();
    // A single day, 2024-03-01, matches only space 9's 月租 of 200.00.
    s.from = s.to = QDate(2024, 3, 1);   // one day
    r = LoadCollectionDetail(s);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.total, Money::fromYuan(200));

    // No collection falls on 2024-03-03. The load still takes its two statements, and the grid
    // keeps only its header row.
    s.from = s.to = QDate(2024, 3, 3);   // nothing: no 合计 row
    db::resetStatementCount();
    r = LoadCollectionDetail(s);
    EXPECT_EQ(db::statementCount(), 2);
    FlexGrid grid;
    PrepareDetailGrid(&grid, QApplication::font());
    FillDetailGrid(&grid, r);
    EXPECT_EQ(grid.rows(), 1);
}

// The method code contains a single quote and must reach the query as a bound value. The row's
// month, 202405, lies outside the quarter, but its collection date, 2024-03-15, lies inside it, so
// it is found. This shows the range filters on the collection date.
TEST_P(CollectionDetailTest, CodesWithQuotesAreValuesNotSql)
{
    sql(QStringLiteral("INSERT INTO 收款方式列表 (收款方式) VALUES (?)"), {QStringLiteral("O'Neil卡")});
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) VALUES (1, 'P1', '202405', 1.25, ?, ?)"),
        {db::dateValue(QDate(2024, 3, 15)), QStringLiteral("O'Neil卡")});
    DetailSelection s = firstQuarter();
    s.allMethods = false;
    s.methods = {QStringLiteral("O'Neil卡")};
    const DetailResult r = LoadCollectionDetail(s);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(formatDetailAmount(r.rows[0].amount), QStringLiteral("01.25"));
}

// Registration 6 merges with registration 1: 600.00 + 12.25 + 0.50 = 612.75, and its month range
// widens from 202401-202402 to 202312-202403. Registration 7 has a different owner, so it stays a
// separate 40.00 row. Total: 1250.50 + 12.25 + 0.50 + 40.00 = 1303.25, over 6 + 1 rows.
TEST_P(CollectionDetailTest, RegistrationsOfOneSpaceAlikeInEverythingShownMakeOneRow)
{
    // Two more registrations of space 10: one like registration 1 in address,
    // owner and plate, one with another owner. Collected with registration
    // 1's January and February rent on 2024-01-05.
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号) VALUES "
                       "(6, 'A1', 'G1', '10', '1栋101', '甲十', '粤A0010'), (7, 'A1', 'G1', '10', '1栋101', '庚', '粤A0010')"));
    const QVariant day = db::dateValue(QDate(2024, 1, 5));
    for (const auto &[id, month, amount] : {std::tuple{6, "202312", "12.25"}, std::tuple{6, "202403", "0.5"},
                                            std::tuple{7, "202401", "40"}})
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) VALUES (?, 'P1', ?, ?, ?, '现金')"),
            {id, QString::fromLatin1(month), QString::fromLatin1(amount), day});
    db::resetStatementCount();
    const DetailResult r = LoadCollectionDetail(firstQuarter());
    EXPECT_EQ(db::statementCount(), 2);
    const QStringList rows = summary(r);
    EXPECT_EQ(rows.count(QStringLiteral("10 月租 202312-202403 612.75 2024-01-05")), 1) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.count(QStringLiteral("10 月租 202401-202401 40.00 2024-01-05")), 1) << rows.join(u'\n').toStdString();
    EXPECT_EQ(r.rows.size(), 7);
    EXPECT_EQ(r.total, *Money::parse(QStringLiteral("1303.25")));
}

// Five collections of registration 1 fall on June 1 to June 5, one per day. Each day gives its own
// row because their dates differ.
TEST_P(CollectionDetailTest, TotalAddsTheCellsAsShown)
{
    // Amounts with four decimals show two: 合计 adds what the cells show, so
    // that an exported column agrees with its own total.
    const struct
    {
        const char *amount, *cell;
    } collections[] = {{"33.3333", "33.33"}, {"33.3333", "33.33"}, {"33.3333", "33.33"}, {"0.0049", "00.00"},
                       {"-0.005", "-00.01"}};
    int day = 1;
    for (const auto &c : collections) {
        // The month key is "2025" followed by the day padded to two digits; day 3, for example,
        // gives "202503".
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) VALUES (1, 'P1', ?, ?, ?, '现金')"),
            {QStringLiteral("2025%1").arg(day, 2, 10, QLatin1Char('0')), QString::fromLatin1(c.amount),
             db::dateValue(QDate(2024, 6, day))});
        ++day;
    }
    DetailSelection s = firstQuarter();
    // A June range keeps exactly the five rows inserted here, so the grid has header, 5 rows and
    // 合计.
    s.from = QDate(2024, 6, 1);
    s.to = QDate(2024, 6, 30);
    const DetailResult r = LoadCollectionDetail(s);
    FlexGrid grid;
    PrepareDetailGrid(&grid, QApplication::font());
    FillDetailGrid(&grid, r);
    ASSERT_EQ(grid.rows(), 1 + 5 + 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.textMatrix(i + 1, 9), QString::fromLatin1(collections[i].cell)) << i;
    EXPECT_EQ(grid.textMatrix(6, 1), QStringLiteral("合计"));
    // 33.33 × 3 + 0.00 - 0.01; the exact sum, 99.9998, would show 100.00.
    EXPECT_EQ(grid.textMatrix(6, 9), QStringLiteral("99.98"));
    EXPECT_EQ(r.total, *Money::parse(QStringLiteral("99.98")));
}

VT_DB_TESTS(CollectionDetailTest);

} // namespace
