#pragma once
// The geometry of a garage plan: square cells of 600 twips, numbered row by
// row from 1 up to the garage's capacity, and the cell a space falls on by
// the number its space number starts with.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace plan {

inline constexpr int kCellTwips = 600;

struct Layout
{
    qint64 capacity = 0;    // 容量 of the garage
    int columns = 1;
    int rows = 1;
    qint64 cellCount() const { return qint64(columns) * rows; }
    bool operator==(const Layout &) const = default;
};

// Columns that fit a grid of the given width (at least one); rows enough for
// the capacity (a capacity of 0 or less leaves one cell).
Layout layoutFor(qint64 capacity, int gridWidthTwips);

// "001", "002", ..., "999", "1000".
QString cellNumberText(qint64 number);

// The number a space number starts with, rounded to a whole number
// ("012" → 12, "7A" → 7, " 3.6" → 4); 0 when it starts with none ("A12").
qint64 leadingNumber(const QString &text);

struct CellPos
{
    int row = 0;
    int col = 0;
    bool operator==(const CellPos &) const = default;
};

// Cell number k (from 1) in the layout; nullopt when it lies outside the plan.
std::optional<CellPos> cellOfNumber(qint64 k, const Layout &layout);
// Index of a cell in the plan's cell records: row × columns + column.
inline qint64 cellIndex(const CellPos &p, const Layout &l) { return qint64(p.row) * l.columns + p.col; }
inline CellPos cellOfIndex(qint64 index, const Layout &l)
{
    return {int(index / l.columns), int(index % l.columns)};
}

// Where the spaces go. `numbers` are the space numbers in the order read;
// the result gives, for each of them, the plan index of its cell, or nullopt
// when it is not drawn: no leading number, 0, beyond the last cell, or a cell
// that an earlier space already holds.
struct Placement
{
    QList<std::optional<qint64>> cellOf;   // one per input number
    QList<int> skipped;                    // indexes into the input
};
Placement placeSpaces(const QList<QString> &numbers, const Layout &layout);

// The information popup next to a cell (all in the window's coordinates):
// below the cell when it fits within the grid's height, else above it; left
// edges aligned when it fits within the grid's width, else right edges.
QPoint popupPosition(const QRect &grid, const QRect &cellInGrid, const QSize &popup);

} // namespace plan
