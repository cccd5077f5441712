#pragma once
// The layout of the registration window's garage map, apart from any
// widget: how many columns and rows, which cell each fixed space takes, its
// state and colour, the cells of the registrations without a fixed space
// below the numbered cells, and the counters.
#include <QList>
#include <QString>
#include <optional>

namespace garage_map {

inline constexpr int kDefaultCellTwips = 600;

// State of a map cell; the legend labels carry the colours.
enum class CellState {
    Unnumbered,   // beyond the capacity: no text, button face
    Reserved,     // numbered, no space or a space without ownership category: window background
    SelfUse,      // Label2(0) "不可出租的车位"
    Registered,   // Label2(1) "已登记过的车位"
    Free,         // Label2(2) "可出租的车位"
    NonFixed,     // Label2(4) "非固定车位登记"
};

// What the layout needs of a fixed space.
struct SpaceInput
{
    QString number;            // 车位编号
    bool hasCategory = false;  // 产权类别 not Null
    bool selfUse = false;      // 自用 true
    bool registered = false;   // DJ_ID not Null
};

struct PlacedSpace
{
    int input = 0;             // index into the spaces given
    qint64 cell = 0;           // cell index (row × columns + column)
    CellState state = CellState::Reserved;
};

struct Layout
{
    int columns = 1;
    int rows = 0;              // all rows, numbered and those below
    int lastFixedRow = -1;     // last row of the numbered cells; -1 for capacity 0
    int lastSpaceRow = -1;     // last row of the numbered cells and of the spaces beyond them
    qint64 capacity = 0;
    QList<PlacedSpace> spaces;          // in the order given, the placed ones
    QList<int> skipped;                 // indexes of spaces that cannot be placed
    QList<qint64> nonFixedCells;        // one cell per registration without a fixed space
    int rentable = 0;
    int registered = 0;

    qint64 cellCount() const { return qint64(columns) * rows; }
    int rowOf(qint64 cell) const { return int(cell / columns); }
    int colOf(qint64 cell) const { return int(cell % columns); }
};

// The number a space number stands for ("012" → 12, "7A" → 7); 0 when it
// starts with none.
qint64 spaceNumber(const QString &text);

// Lays out a garage of `capacity` numbered cells `cellTwips` wide on a map
// `mapWidthTwips` wide: as many columns as fit, at least one (a capacity of
// 0 keeps `previousColumns`). Each space takes the cell of its number, in
// the order of the numbers; a number beyond the capacity whose row lies at
// most one past the rows laid out so far opens that row (capacity 25 on ten
// columns: 031 opens row 3, and then 045 row 4). A number that is not one,
// 0 or below, one with no row to reach it, or a cell taken by an earlier
// space is skipped. Counters: a space with a category and not self-used is
// rentable, and registered when it has a registration. Registrations
// without a fixed space fill new rows below, left to right.
Layout layout(qint64 capacity, int mapWidthTwips, int cellTwips, const QList<SpaceInput> &spaces,
              int nonFixedCount, int previousColumns = 1);

// "001" … "999", "1000".
QString cellNumberText(qint64 number);

// "固定车位总数：120    可出租数：80    已登记：5   可使用数：75"
QString spaceCounters(const Layout &l);
// The same from the counts as they stand after registering or cancelling.
QString spaceCounters(qint64 capacity, int rentable, int registered);
// "非固定车位登记数:3"
QString nonFixedCounter(int count);
// "车位列表" without a prefix, else "车位编号以：“B1-”字开头".
QString numberingCaption(const std::optional<QString> &prefix);

} // namespace garage_map
