// The plan's geometry: columns and rows from width and capacity, cell
// numbers, placement of spaces by their numbers, and the popup's position.
#include "resources/plan_geometry.h"

#include <gtest/gtest.h>

using namespace plan;

TEST(PlanGeometry, LayoutFromWidthAndCapacity)
{
    struct Case { qint64 capacity; int width; int columns; int rows; };
    const Case cases[] = {
        {25, 6000, 10, 3},      // 25 cells numbered, 5 white cells at the end
        {30, 6000, 10, 3},      // exactly three rows, no extra one
        {31, 6000, 10, 4},
        {0, 6000, 1, 1},        // no capacity: a single cell
        {25, 6599, 10, 3},      // a partial cell's width is dropped
        {5, 300, 1, 5},         // narrower than one cell: still one column
        {5, 0, 1, 5},
        {40000, 60000, 100, 400},   // beyond 16 bits
    };
    for (const Case &c : cases) {
        const Layout l = layoutFor(c.capacity, c.width);
        EXPECT_EQ(l.columns, c.columns) << c.capacity << " in " << c.width;
        EXPECT_EQ(l.rows, c.rows) << c.capacity << " in " << c.width;
        EXPECT_EQ(l.capacity, c.capacity);
    }
    EXPECT_EQ(layoutFor(40000, 60000).cellCount(), 40000);
}

TEST(PlanGeometry, CellNumbersHaveAtLeastThreeDigits)
{
    EXPECT_EQ(cellNumberText(1), "001");
    EXPECT_EQ(cellNumberText(42), "042");
    EXPECT_EQ(cellNumberText(999), "999");
    EXPECT_EQ(cellNumberText(1000), "1000");
}

TEST(PlanGeometry, LeadingNumberOfASpaceNumber)
{
    struct Case { const char *text; qint64 number; };
    const Case cases[] = {
        {"012", 12}, {"5", 5}, {"7A", 7}, {" 3", 3}, {"3.6", 4}, {"3.4号", 3},
        {"A12", 0}, {"", 0}, {"-4", -4}, {".", 0}, {"0", 0}, {"2000", 2000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leadingNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(PlanGeometry, CellOfANumberRowByRow)
{
    const Layout l = layoutFor(25, 6000);   // 10 columns, 3 rows, 30 cells
    EXPECT_EQ(cellOfNumber(1, l), (CellPos{0, 0}));
    EXPECT_EQ(cellOfNumber(10, l), (CellPos{0, 9}));
    EXPECT_EQ(cellOfNumber(11, l), (CellPos{1, 0}));
    EXPECT_EQ(cellOfNumber(28, l), (CellPos{2, 7}));   // beyond the capacity, still a cell
    EXPECT_EQ(cellOfNumber(30, l), (CellPos{2, 9}));
    EXPECT_FALSE(cellOfNumber(31, l));
    EXPECT_FALSE(cellOfNumber(0, l));
    EXPECT_FALSE(cellOfNumber(-1, l));
    EXPECT_EQ(cellIndex(CellPos{2, 7}, l), 27);
    EXPECT_EQ(cellOfIndex(27, l), (CellPos{2, 7}));

    const Layout none = layoutFor(0, 6000);
    EXPECT_EQ(cellOfNumber(1, none), (CellPos{0, 0}));
    EXPECT_FALSE(cellOfNumber(2, none));
}

TEST(PlanGeometry, UnplaceableSpacesAreSkippedAndTheRestPlaced)
{
    const Layout l = layoutFor(25, 6000);
    const Placement p = placeSpaces({"001", "A12", "005", "5", "031", "0", "028", "010"}, l);
    ASSERT_EQ(p.cellOf.size(), 8);
    EXPECT_EQ(p.cellOf.at(0), 0);
    EXPECT_FALSE(p.cellOf.at(1));           // no leading number
    EXPECT_EQ(p.cellOf.at(2), 4);
    EXPECT_FALSE(p.cellOf.at(3));           // same cell as 005, which came first
    EXPECT_FALSE(p.cellOf.at(4));           // beyond the last cell
    EXPECT_FALSE(p.cellOf.at(5));           // 0
    EXPECT_EQ(p.cellOf.at(6), 27);
    EXPECT_EQ(p.cellOf.at(7), 9);
    EXPECT_EQ(p.skipped, (QList<int>{1, 3, 4, 5}));
}

TEST(PlanGeometry, PopupBelowOrAboveAndLeftOrRightAligned)
{
    const QRect grid(100, 50, 400, 300);
    const QSize popup(200, 150);
    struct Case { QRect cell; QPoint at; };
    const Case cases[] = {
        {QRect(0, 0, 40, 40), QPoint(100, 90)},         // below, left edges aligned
        {QRect(0, 160, 40, 40), QPoint(100, 60)},       // too low: above the cell
        {QRect(240, 0, 40, 40), QPoint(180, 90)},       // too far right: right edges aligned
        {QRect(200, 150, 40, 40), QPoint(300, 240)},    // exactly fits both ways
    };
    for (const Case &c : cases)
        EXPECT_EQ(popupPosition(grid, c.cell, popup), c.at) << c.cell.x() << "," << c.cell.y();
}
