// The flex grid: what the windows and the export rely on.
#include "common/grid.h"

#include <gtest/gtest.h>

// Row operations run on one grid in sequence, so each expectation depends on the rows that the
// earlier calls left behind.
TEST(FlexGrid, TextsRowsAndRowData)
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(1);
    // Each "|"-separated entry becomes a header text. Its leading "<", "^" or ">" sets the column
    // alignment, which reads back here as 1, 4 and 7.
    g.setFormatString(QStringLiteral("<序|^项目|>金额"));
    EXPECT_EQ(g.textMatrix(0, 1), QStringLiteral("项目"));
    EXPECT_EQ(g.colAlignment(0), 1);
    EXPECT_EQ(g.colAlignment(1), 4);
    EXPECT_EQ(g.colAlignment(2), 7);
    EXPECT_EQ(g.fixedAlignment(2), 7);   // header cells follow the column unless set
    // Once a header alignment is set on its own, it no longer follows the column: column 2's cells
    // keep alignment 7.
    g.setFixedAlignment(2, 4);
    EXPECT_EQ(g.fixedAlignment(2), 4);
    EXPECT_EQ(g.colAlignment(2), 7);

    // Tab-separated fields fill the columns from the left, and a short item leaves the later cells
    // empty. A row index inserts before that row, so the rows end up as header, "插入", "停车费",
    // "管理费".
    g.addItem(QStringLiteral("1\t停车费\t120.00"));
    g.addItem(QStringLiteral("2\t管理费"));
    g.addItem(QStringLiteral("0\t插入"), 1);
    ASSERT_EQ(g.rows(), 4);
    EXPECT_EQ(g.textMatrix(1, 1), QStringLiteral("插入"));
    EXPECT_EQ(g.textMatrix(2, 2), QStringLiteral("120.00"));
    EXPECT_EQ(g.textMatrix(3, 2), QString());
    // Row data moves with its row: removing row 1 shifts the row holding 42 up to index 1.
    g.setRowData(2, 42);
    g.removeItem(1);
    EXPECT_EQ(g.rowData(1).toInt(), 42);
    // Out of range: nothing happens, nothing is read.
    g.setTextMatrix(9, 0, QStringLiteral("x"));
    EXPECT_EQ(g.textMatrix(9, 0), QString());
    // Cell texts are cleared, the header's included, but the row count stays at 3.
    g.clearTexts();
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(g.textMatrix(0, 1), QString());
}

TEST(FlexGrid, WidthsInTwipsAndHiddenColumns)
{
    FlexGrid g;
    g.setCols(3);
    // Widths are kept in twips at 15 per pixel, so 1500 twips reads back through columnWidth as
    // 100 pixels plus the cell margin.
    g.setColWidth(0, 1500);
    // A zero width hides the column, and any positive width shows it again.
    g.setColWidth(1, 0);
    EXPECT_EQ(g.colWidth(0), 1500);
    EXPECT_EQ(g.columnWidth(0), 100 + FlexGrid::kCellMargin);
    EXPECT_EQ(g.colWidth(1), 0);
    EXPECT_TRUE(g.isColumnHidden(1));
    g.setColWidth(1, 900);
    EXPECT_FALSE(g.isColumnHidden(1));
    EXPECT_EQ(g.colWidth(1), 900);
    EXPECT_GT(g.colWidth(2), 0);   // a default width
    // An index past the last column reads as 0 instead of failing.
    EXPECT_EQ(g.colWidth(7), 0);
}

TEST(FlexGrid, FixedRowsColoursPicturesAndMerges)
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(4);
    // Header rows get items that cannot be selected. Lowering the count to 1 turns row 1 back into
    // a body row.
    g.setFixedRows(2);
    g.setFixedCols(0);
    EXPECT_EQ(g.fixedRows(), 2);
    EXPECT_FALSE(g.item(1, 1)->flags() & Qt::ItemIsSelectable);
    g.setFixedRows(1);
    EXPECT_TRUE(g.item(1, 1)->flags() & Qt::ItemIsSelectable);   // no longer a header cell

    g.setCellBackColor(2, 1, Qt::yellow);
    g.setCellForeColor(2, 1, Qt::red);
    EXPECT_EQ(g.cellBackColor(2, 1), QColor(Qt::yellow));
    EXPECT_EQ(g.cellForeColor(2, 1), QColor(Qt::red));
    g.setCellPicture(3, 0, FlexGrid::tickPicture());
    EXPECT_TRUE(g.hasCellPicture(3, 0));
    g.clearCellPicture(3, 0);
    EXPECT_FALSE(g.hasCellPicture(3, 0));

    // After the merge, cell (0,0) spans two columns.
    g.mergeCells(0, 0, 1, 2);
    EXPECT_EQ(g.columnSpan(0, 0), 2);
    g.setRow(2);
    EXPECT_EQ(g.row(), 2);
}
