// The layout of the garage map: columns and rows, where each space goes,
// what cannot be placed, the counters and the registrations without a fixed
// space below.
#include "registration/garage_map.h"

#include <gtest/gtest.h>

using namespace garage_map;

namespace {
SpaceInput space(const char *number, bool category = true, bool selfUse = false, bool registered = false)
{
    return {QString::fromUtf8(number), category, selfUse, registered};
}
// The cell of the i-th input, -1 when skipped.
qint64 cellOf(const Layout &l, int input)
{
    for (const PlacedSpace &p : l.spaces)
        if (p.input == input)
            return p.cell;
    return -1;
}
} // namespace

TEST(GarageMap, ColumnsRowsAndTheNumberedCells)
{
    struct Case
    {
        qint64 capacity;
        int width, cell, previous;
        int columns, rows, lastFixedRow;
    } cases[] = {
        {25, 6000, 600, 1, 10, 3, 2},
        {30, 6000, 600, 1, 10, 3, 2},
        {25, 6000, 7000, 1, 1, 25, 24},   // wider than the map: still one column
        {25, 6599, 650, 1, 10, 3, 2},
        {1, 6000, 600, 1, 10, 1, 0},
        {0, 6000, 600, 1, 1, 0, -1},      // capacity 0 keeps the columns it had
        {0, 6000, 600, 10, 10, 0, -1},
        {2000, 12000, 600, 1, 20, 100, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " on " << c.width << "/" << c.cell);
        const Layout l = layout(c.capacity, c.width, c.cell, {}, 0, c.previous);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.lastFixedRow, c.lastFixedRow);
        EXPECT_EQ(l.capacity, c.capacity);
    }
    EXPECT_EQ(cellNumberText(1), "001");
    EXPECT_EQ(cellNumberText(25), "025");
    EXPECT_EQ(cellNumberText(1000), "1000");
}

TEST(GarageMap, SpacesTakeTheCellOfTheirNumberAndTheRestIsSkipped)
{
    const QList<SpaceInput> spaces = {
        space("020"), space("021"), space("001"), space("A12"), space("0"), space("-3"),
        space("031"), space("055"), space("1"), space("025"), space("7A"), space(""),
    };
    const Layout l = layout(25, 6000, 600, spaces, 0);
    ASSERT_EQ(l.columns, 10);
    EXPECT_EQ(cellOf(l, 0), 19);   // row 1, column 9
    EXPECT_EQ(l.rowOf(19), 1);
    EXPECT_EQ(l.colOf(19), 9);
    EXPECT_EQ(cellOf(l, 1), 20);   // row 2, column 0
    EXPECT_EQ(cellOf(l, 2), 0);
    EXPECT_EQ(cellOf(l, 9), 24);
    EXPECT_EQ(cellOf(l, 10), 6);   // "7A" stands for 7
    EXPECT_EQ(cellOf(l, 6), 30);   // 031 opens a fourth row: row 3, column 0
    // Not a number, 0, negative, 055 with no row to reach it, a second space
    // on 001, empty.
    EXPECT_EQ(l.skipped, (QList<int>{3, 4, 5, 7, 8, 11}));
    EXPECT_EQ(l.rows, 4);
    EXPECT_EQ(l.lastFixedRow, 2);
}

// Beyond the capacity a space lies where its number falls, as long as its
// row is at most one past the rows laid out so far, in the order of the
// numbers whatever the order given.
TEST(GarageMap, SpacesBeyondTheCapacityOpenRowsOneAtATime)
{
    struct Case
    {
        QStringList numbers;
        QList<qint64> cells;   // -1: cannot be placed
        int rows;
    } cases[] = {
        {{"040"}, {39}, 4},                            // row 3, column 9
        {{"031", "040"}, {30, 39}, 4},
        {{"055"}, {-1}, 3},
        {{"055", "031"}, {-1, 30}, 4},                 // row 5 is two rows past row 3
        {{"055", "045", "031"}, {54, 44, 30}, 6},      // 031, then 045, then 055 each open a row
        {{"026", "030"}, {25, 29}, 3},                 // the rest of row 2 needs no new row
        {{"041"}, {-1}, 3},                            // row 4 is two rows past row 2
        {{"041", "031"}, {40, 30}, 5},                 // once 031 has opened row 3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numbers.join(',').toStdString());
        QList<SpaceInput> spaces;
        for (const QString &n : c.numbers)
            spaces << SpaceInput{n, true, false, false};
        const Layout l = layout(25, 6000, 600, spaces, 2);
        QList<qint64> cells;
        for (int i = 0; i < spaces.size(); ++i)
            cells << cellOf(l, i);
        EXPECT_EQ(cells, c.cells);
        // The registrations without a fixed space start below the spaces.
        EXPECT_EQ(l.rows, c.rows + 1);
        EXPECT_EQ(l.nonFixedCells, (QList<qint64>{qint64(c.rows) * 10, qint64(c.rows) * 10 + 1}));
        EXPECT_EQ(l.lastFixedRow, 2);
        EXPECT_EQ(l.rentable, int(c.cells.size() - c.cells.count(-1)));
    }
}

TEST(GarageMap, StatesAndCounters)
{
    const QList<SpaceInput> spaces = {
        space("001"),                        // free
        space("002", true, false, true),     // registered
        space("003", true, true, true),      // self-used with a registration: grey, nowhere
        space("004", false, false, true),    // no category: nowhere
        space("005", true, true),            // self-used
        space("006", true, false, true),     // registered
        space("006", true, false, false),    // a second space on 006: skipped, not counted
    };
    const Layout l = layout(25, 6000, 600, spaces, 0);
    const CellState expected[] = {CellState::Free, CellState::Registered, CellState::SelfUse,
                                  CellState::Reserved, CellState::SelfUse, CellState::Registered};
    ASSERT_EQ(l.spaces.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l.spaces.at(i).state, expected[i]) << i;
    EXPECT_EQ(l.rentable, 3);
    EXPECT_EQ(l.registered, 2);
    EXPECT_EQ(spaceCounters(l), "固定车位总数：25    可出租数：3    已登记：2   可使用数：1");
}

TEST(GarageMap, RegistrationsWithoutAFixedSpaceFillRowsBelow)
{
    struct Case
    {
        qint64 capacity;
        int previous, count;
        QList<qint64> cells;
        int rows;
    } cases[] = {
        {25, 1, 3, {30, 31, 32}, 4},                       // a new row below row 2
        {20, 1, 11, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, 4},   // the eleventh starts another row
        {0, 1, 3, {0, 1, 2}, 3},                           // one column: one per row
        {0, 10, 3, {0, 1, 2}, 1},                          // ten columns: side by side
        {25, 1, 0, {}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.previous << "/" << c.count);
        const Layout l = layout(c.capacity, 6000, 600, {}, c.count, c.previous);
        EXPECT_EQ(l.nonFixedCells, c.cells);
        EXPECT_EQ(l.rows, c.rows);
    }
    EXPECT_EQ(nonFixedCounter(3), "非固定车位登记数:3");
    EXPECT_EQ(numberingCaption(std::nullopt), "车位列表");
    EXPECT_EQ(numberingCaption(QStringLiteral("B1-")), "车位编号以：“B1-”字开头");
}
