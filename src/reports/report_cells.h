#pragma once
// Cells of the report grids: alignment and widths of many texts at a time.
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QSignalBlocker>
#include <QString>
#include <QStringView>
#include <Qt>
#include <vector>

class FlexGrid;

namespace reports {

// A cell's alignment from its column's code: 1 left, 4 centre, 7 right,
// anything else general (numbers right, other texts left), vertically
// centred.
Qt::Alignment cellAlignment(int code, const QString &text);

// A text's width as the sum of its characters' advances, each character
// measured once. Shaping every text of a report of ten thousand rows costs
// as much as the rest of filling the grid; the sum is never narrower than
// the shaped text but by kerning, which the columns' margin covers. Texts
// with characters beyond the basic plane are shaped whole.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font);
    int width(QStringView text);

private:
    QFontMetrics m_metrics;
    std::vector<int> m_advance;   // by UTF-16 unit; -1 until measured
};

// Fills a report grid whose rows were added while it had no fixed columns
// (no cells made yet): the fixed columns make their styled cells first,
// every other cell is made with its text and its column's alignment in one
// go, all without a change signal each. finish() tells the view once and
// widens each column from firstMeasured on to its widest text + 90 twips;
// columns never shrink.
class GridFiller
{
public:
    GridFiller(FlexGrid *grid, int fixedCols, const QFont &font, int firstMeasured = 0);
    // An empty text leaves the cell alone.
    void put(int row, int col, const QString &text);
    void finish();

private:
    FlexGrid *m_grid;
    int m_fixedCols;
    int m_firstMeasured;
    QSignalBlocker m_quiet;
    TextWidths m_widths;
    QList<int> m_alignment;
    QList<int> m_widest;
};

} // namespace reports
