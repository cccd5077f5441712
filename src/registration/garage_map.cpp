#include "registration/garage_map.h"

#include "resources/plan_geometry.h"

#include <QSet>
#include <algorithm>

namespace garage_map {

qint64 spaceNumber(const QString &text)
{
    return plan::leadingNumber(text);
}

Layout layout(qint64 capacity, int mapWidthTwips, int cellTwips, const QList<SpaceInput> &spaces,
              int nonFixedCount, int previousColumns)
{
    Layout l;
    l.capacity = std::max<qint64>(capacity, 0);
    l.columns = std::max(previousColumns, 1);
    if (l.capacity > 0) {
        l.columns = std::max(1, mapWidthTwips / std::max(cellTwips, 1));
        l.rows = int(l.capacity / l.columns + (l.capacity % l.columns ? 1 : 0));
    }
    l.lastFixedRow = l.rows - 1;

    // The first space given on a number takes its cell (live spaces come
    // first); numbers are placed in ascending order, so that a space beyond
    // the capacity may open the row a higher number then lies in.
    QList<int> order;
    QSet<qint64> numbers;
    for (int i = 0; i < spaces.size(); ++i) {
        const qint64 n = spaceNumber(spaces.at(i).number);
        if (n < 1 || numbers.contains(n)) {
            l.skipped.append(i);
            continue;
        }
        numbers.insert(n);
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return spaceNumber(spaces.at(a).number) < spaceNumber(spaces.at(b).number);
    });
    for (int i : order) {
        const SpaceInput &s = spaces.at(i);
        const qint64 n = spaceNumber(s.number);
        const qint64 row = (n - 1) / l.columns;
        // A row at most one past the rows laid out so far is opened; a
        // number further out has no row to reach it.
        if (row > l.rows) {
            l.skipped.append(i);
            continue;
        }
        if (row == l.rows)
            ++l.rows;
        PlacedSpace p;
        p.input = i;
        p.cell = n - 1;
        if (!s.hasCategory) {
            p.state = CellState::Reserved;
        } else if (s.selfUse) {
            p.state = CellState::SelfUse;
        } else {
            ++l.rentable;
            p.state = s.registered ? CellState::Registered : CellState::Free;
            if (s.registered)
                ++l.registered;
        }
        l.spaces.append(p);
    }
    std::sort(l.spaces.begin(), l.spaces.end(), [](const PlacedSpace &a, const PlacedSpace &b) { return a.input < b.input; });
    std::sort(l.skipped.begin(), l.skipped.end());
    l.lastSpaceRow = l.rows - 1;

    for (int k = 0; k < nonFixedCount; ++k) {
        if (k % l.columns == 0)
            ++l.rows;
        l.nonFixedCells.append(qint64(l.rows - 1) * l.columns + k % l.columns);
    }
    return l;
}

QString cellNumberText(qint64 number)
{
    return plan::cellNumberText(number);
}

QString spaceCounters(const Layout &l)
{
    return spaceCounters(l.capacity, l.rentable, l.registered);
}

QString spaceCounters(qint64 capacity, int rentable, int registered)
{
    return QStringLiteral("固定车位总数：%1    可出租数：%2    已登记：%3   可使用数：%4")
        .arg(capacity)
        .arg(rentable)
        .arg(registered)
        .arg(rentable - registered);
}

QString nonFixedCounter(int count)
{
    return QStringLiteral("非固定车位登记数:%1").arg(count);
}

QString numberingCaption(const std::optional<QString> &prefix)
{
    return prefix ? QStringLiteral("车位编号以：“") + *prefix + QStringLiteral("”字开头") : QStringLiteral("车位列表");
}

} // namespace garage_map
