/*
 * Lays out and fills a flex grid of receivables under settlement. SetupSettlementGrid builds the
 * header row and the column geometry. FillSettlementGrid writes one grid row per SettlementRow,
 * and ShowSettlementActions later rewrites only the action column. Setup must run first: keyColumn
 * takes the grid's last column as the hidden key, so the column count chosen at setup decides
 * where FillSettlementGrid writes each id.
 */
#include "resources/settlement_grid.h"

#include "common/grid.h"

#include <QFontMetrics>

namespace settlement {

namespace {
// The trailing blanks are measured with the header text, so they set each column's width.
const QStringList kHeaders = {
    QStringLiteral("序") + QString(2, u' '),
    QStringLiteral("项目") + QString(46, u' '),
    QStringLiteral("年月") + QString(7, u' '),
    QStringLiteral("金额") + QString(6, u' '),
    QStringLiteral("收款日期") + QString(11, u' '),
    QStringLiteral("处理"),
};
// Left, left, left, right, left, centred (flex-grid alignment codes).
const int kAlignments[] = {1, 1, 1, 7, 1, 4};
} // namespace

void SetupSettlementGrid(FlexGrid *grid, int extraColumns)
{
    // Six headers, the extra columns and one key column: with extraColumns 0 that gives 7 columns,
    // and the key sits at index 6.
    const int cols = int(kHeaders.size()) + extraColumns + 1;
    grid->setRows(1);
    grid->setCols(cols);
    grid->setFixedRows(1);
    grid->setFixedCols(1);
    const QFontMetrics fm(grid->font());
    for (int c = 0; c < int(kHeaders.size()); ++c) {
        grid->setTextMatrix(0, c, kHeaders.at(c));
        grid->setColAlignment(c, kAlignments[c]);
        // Each width is the padded header's pixel advance converted to twips, plus a fixed 90
        // twips.
        grid->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(kHeaders.at(c))) + 90);
    }
    // Every header cell, the extra and key columns included, takes the same alignment code as the
    // centred action column.
    for (int c = 0; c < cols; ++c)
        grid->setFixedAlignment(c, 4);
    // A zero width hides the key column, but it still holds the ids.
    grid->setColWidth(cols - 1, 0);
}

int keyColumn(const FlexGrid *grid)
{
    return grid->cols() - 1;
}

QString collectedText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void FillSettlementGrid(FlexGrid *grid, const QList<SettlementRow> &rows)
{
    // Shrinking to the header row first drops every previous data row before the new count is set.
    grid->setRows(1);
    grid->setRows(int(rows.size()) + 1);
    const int key = keyColumn(grid);
    for (int i = 0; i < rows.size(); ++i) {
        const SettlementRow &r = rows.at(i);
        const int row = i + 1;
        // The shown number is the 1-based grid row, not the record's id.
        grid->setTextMatrix(row, kColNumber, QString::number(row));
        grid->setTextMatrix(row, kColItem, r.itemName);
        grid->setTextMatrix(row, kColMonth, r.month);
        grid->setTextMatrix(row, kColAmount, r.amount.toString(2));
        grid->setTextMatrix(row, kColCollected, collectedText(r.collectedOn));
        grid->setTextMatrix(row, kColAction, r.settled ? kSettled : r.action);
        grid->setTextMatrix(row, key, QString::number(r.id));
    }
}

void ShowSettlementActions(FlexGrid *grid, const QList<SettlementRow> &rows)
{
    // The loop stops at the shorter of the list and the grid's data rows. A row that showed "Ok"
    // gets its action word back here.
    for (int i = 0; i < rows.size() && i + 1 < grid->rows(); ++i)
        grid->setTextMatrix(i + 1, kColAction, rows.at(i).action);
}

} // namespace settlement
