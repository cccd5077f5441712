#pragma once
// Cells of the report grids: alignment and widths of many texts at a time.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringView>
#include <Qt>
#include <vector>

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

} // namespace reports
