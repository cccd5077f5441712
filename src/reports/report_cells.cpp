#include "reports/report_cells.h"

namespace reports {

Qt::Alignment cellAlignment(int code, const QString &text)
{
    switch (code) {
    case 1: return Qt::AlignLeft | Qt::AlignVCenter;
    case 4: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 7: return Qt::AlignRight | Qt::AlignVCenter;
    default: {
        bool number = false;
        text.trimmed().toDouble(&number);
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    }
}

TextWidths::TextWidths(const QFont &font) : m_metrics(font), m_advance(0x10000, -1) {}

int TextWidths::width(QStringView text)
{
    int sum = 0;
    for (const QChar c : text) {
        if (c.isSurrogate())
            return m_metrics.horizontalAdvance(text.toString());
        int &advance = m_advance[c.unicode()];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(c);
        sum += advance;
    }
    return sum;
}

} // namespace reports
