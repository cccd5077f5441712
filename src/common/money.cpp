#include "common/money.h"

#include <cmath>

std::optional<Money> Money::parse(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == u'-' || text.at(0) == u'+') {
        negative = text.at(0) == u'-';
        ++i;
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    int roundDigit = -1;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.') {
            if (sawPoint)
                return std::nullopt;
            sawPoint = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        sawDigit = true;
        const int d = c.unicode() - '0';
        if (!sawPoint) {
            if (whole > (INT64_MAX / 10 - 9) / 10000)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (roundDigit < 0) {
            roundDigit = d;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    while (fractionDigits < 4) {
        fraction *= 10;
        ++fractionDigits;
    }
    std::int64_t units = whole * 10000 + fraction;
    if (roundDigit >= 5)
        ++units;
    return fromUnits(negative ? -units : units);
}

Money Money::fromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromYuan(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromUnits(std::llround(v.toDouble() * 10000.0));
    default:
        break;
    }
    return parse(v.toString()).value_or(Money{});
}

Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    std::int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    const std::int64_t a = m_units < 0 ? -m_units : m_units;
    std::int64_t r = (a + step / 2) / step * step;
    return fromUnits(m_units < 0 ? -r : r);
}

QString Money::toString(int decimals) const
{
    const Money r = rounded(decimals);
    const std::int64_t a = r.m_units < 0 ? -r.m_units : r.m_units;
    QString s = QString::number(a / 10000);
    if (decimals > 0) {
        QString frac = QStringLiteral("%1").arg(a % 10000, 4, 10, QLatin1Char('0'));
        s += u'.' + frac.left(decimals);
    }
    return r.m_units < 0 ? u'-' + s : s;
}
