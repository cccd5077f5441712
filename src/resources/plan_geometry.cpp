/*
 * Lays out a garage plan from the capacity and the grid width, reads the number a space number
 * starts with, maps space numbers to cells in row-major order, and places the popup beside a cell.
 * placeSpaces builds on leadingNumber and cellOfNumber, so its indexes match the grid only when
 * they are given the layout the grid is drawn with.
 */
#include "resources/plan_geometry.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace plan {

Layout layoutFor(qint64 capacity, int gridWidthTwips)
{
    Layout l;
    l.capacity = capacity;
    if (capacity <= 0)
        return l;   // a single cell
    // Example: a grid 5000 twips wide fits 8 columns, and a capacity of 20 then needs 2 rows plus
    // 1 for the remainder, which is 24 cells with the last four empty.
    l.columns = std::max(1, gridWidthTwips / kCellTwips);
    {
        const qint64 rows = capacity / l.columns + (capacity % l.columns ? 1 : 0);
        l.rows = int(rows);
    }
    return l;
}

QString cellNumberText(qint64 number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

qint64 leadingNumber(const QString &text)
{
    // Blanks, an optional sign, digits and an optional fraction.
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    QString digits;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
        digits += text.at(i++);
    QString fraction;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
            fraction += text.at(i++);
    }
    if (digits.isEmpty() && fraction.isEmpty())
        return 0;
    // More than 15 digits is beyond a double's exact range and beyond every plan: -1 or the
    // largest value, both of which cellOfNumber rejects.
    if (digits.size() > 15)
        return negative ? -1 : std::numeric_limits<qint64>::max();
    // Rebuilt as digits, a point and the fraction, so ".5" reads "0.5" and llround takes it to 1.
    // Halves round away from zero: "2.5" gives 3.
    const QString number = (digits.isEmpty() ? QStringLiteral("0") : digits) + u'.'
                           + (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    const double v = number.toDouble();
    const qint64 whole = qint64(std::llround(v));
    return negative ? -whole : whole;
}

std::optional<CellPos> cellOfNumber(qint64 k, const Layout &layout)
{
    // The check is against the cell count, not the capacity, so space 22 of a 20-space garage on
    // 24 cells is still drawn.
    if (k < 1 || k > layout.cellCount())
        return std::nullopt;
    return cellOfIndex(k - 1, layout);
}

Placement placeSpaces(const QList<QString> &numbers, const Layout &layout)
{
    Placement p;
    QSet<qint64> taken;
    for (int i = 0; i < numbers.size(); ++i) {
        const auto cell = cellOfNumber(leadingNumber(numbers.at(i)), layout);
        // The first space takes a cell. A later one is marked nullopt and listed in skipped, which
        // keeps cellOf aligned with the input.
        if (!cell || taken.contains(cellIndex(*cell, layout))) {
            p.cellOf.append(std::nullopt);
            p.skipped.append(i);
            continue;
        }
        const qint64 index = cellIndex(*cell, layout);
        taken.insert(index);
        p.cellOf.append(index);
    }
    return p;
}

QPoint popupPosition(const QRect &grid, const QRect &cell, const QSize &popup)
{
    // Example: a grid 400 high, a cell with top 300 and a popup 150 high: 400 is less than 450, so
    // the popup's top goes to grid.top() + 150.
    const int top = grid.height() >= popup.height() + cell.top() ? grid.top() + cell.top() + cell.height()
                                                                  : grid.top() + cell.top() - popup.height();
    const int left = grid.width() >= popup.width() + cell.left()
                         ? grid.left() + cell.left()
                         : grid.left() + cell.left() + cell.width() - popup.width();
    return {left, top};
}

} // namespace plan
