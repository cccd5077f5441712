/*
 * Reads text and database values into Money, and rounds and formats amounts. Everything is done in
 * whole ten-thousandths, so floating point enters only with a double read from the database. parse
 * builds unsigned whole and fraction counts, checking the range as it goes. tryFromVariant
 * dispatches on the value's type and falls back to parse. fromVariant throws only where the value
 * looked like a number. Rounding and formatting share roundedMagnitude and stepFor.
 */
#include "common/money.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {
// |units| rounded half away from zero to a multiple of `step`, in unsigned
// arithmetic, so that rounding near the range's ends cannot wrap.
std::uint64_t roundedMagnitude(std::int64_t units, std::uint64_t step)
{
    // Negating in unsigned arithmetic yields the magnitude even of INT64_MIN, which signed
    // negation cannot hold.
    const std::uint64_t a = units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    // Example: 1.2345 is 12345 units; to two decimals the step is 100, and (12345+50)/100*100 =
    // 12300, read as 1.23.
    return (a + step / 2) / step * step;
}

std::uint64_t stepFor(int decimals)
{
    std::uint64_t step = 1;
    // A negative count acts as zero, giving 10000 (whole yuan); four or more decimals give 1.
    for (int i = std::max(decimals, 0); i < 4; ++i)
        step *= 10;
    return step;
}
} // namespace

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
    // Checked after each digit, this keeps whole * 10000 below from overflowing.
    constexpr std::uint64_t maxWhole = std::uint64_t(kMaxUnits) / 10000;
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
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
        // isDigit also accepts other scripts' digits; the code-point test keeps only ASCII 0 to 9.
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        sawDigit = true;
        const int d = c.unicode() - '0';
        if (!sawPoint) {
            whole = whole * 10 + std::uint64_t(d);
            if (whole > maxWhole)
                return std::nullopt;   // beyond the range: never wrapped
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + std::uint64_t(d);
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
    std::uint64_t units = whole * 10000 + fraction;
    if (roundDigit >= 5)
        ++units;
    // The fraction or the increment can still carry a whole part that passed the check past
    // kMaxUnits, as with 922337203685477.9999.
    if (units > std::uint64_t(kMaxUnits))
        return std::nullopt;
    const auto u = std::int64_t(units);
    return raw(negative ? -u : u);
}

std::optional<Money> Money::tryFromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Money{};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return tryFromYuan(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        if (n > qulonglong(kMaxUnits))
            return std::nullopt;
        return tryFromYuan(qint64(n));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double scaled = v.toDouble() * 10000.0;
        // 2^63 is the first double beyond the range.
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0)
            return std::nullopt;
        const long long units = std::llround(scaled);
        // llround of a value just above -2^63 can give INT64_MIN, the one count below the range.
        if (units < -kMaxUnits)
            return std::nullopt;
        return raw(units);
    }
    default:
        break;
    }
    return parse(v.toString());
}

Money Money::fromVariant(const QVariant &v)
{
    if (const auto m = tryFromVariant(v))
        return *m;
    // A text that is no number reads as 0, as it always did; a number that
    // does not fit is refused.
    bool number = true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default: {
        // The pattern also matches ".", "+" and empty text, hence the separate test for a digit.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]*\\.?[0-9]*$"));
        const QString text = v.toString().trimmed();
        number = decimal.match(text).hasMatch() && text.contains(QRegularExpression(QStringLiteral("[0-9]")));
    }
    }
    if (number)
        throw RangeError("money amount out of range: " + v.toString().toStdString());
    return {};
}

std::optional<Money> Money::tryRounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    const std::uint64_t r = roundedMagnitude(m_units, stepFor(decimals));
    // Rounding up a magnitude near kMaxUnits can exceed it; kMaxUnits itself to 0 decimals does.
    if (r > std::uint64_t(kMaxUnits))
        return std::nullopt;
    return raw(m_units < 0 ? -std::int64_t(r) : std::int64_t(r));
}

Money Money::rounded(int decimals) const
{
    if (const auto m = tryRounded(decimals))
        return *m;
    throw RangeError("money amount out of range after rounding");
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    std::uint64_t a = roundedMagnitude(m_units, stepFor(decimals));
    // Written from the right into a small buffer: reports format hundreds of
    // thousands of amounts at a time.
    char16_t buffer[32];
    char16_t *end = buffer + std::size(buffer);
    char16_t *p = end;
    // After rounding, the digits beyond decimals are zero and are dropped: 1.2345 to two gives
    // fraction 2300, then 23.
    std::uint64_t fraction = a % 10000;
    for (int i = 4; i > decimals; --i)
        fraction /= 10;
    for (int i = 0; i < decimals; ++i, fraction /= 10)
        *--p = char16_t(u'0' + fraction % 10);
    if (decimals > 0)
        *--p = u'.';
    a /= 10000;
    do {
        *--p = char16_t(u'0' + a % 10);
        a /= 10;
    } while (a != 0);
    // The sign appears only when the rounded amount is not zero, so -0.004 at two decimals shows
    // 0.00.
    if (m_units < 0 && roundedMagnitude(m_units, stepFor(decimals)) != 0)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), end - p);
}
