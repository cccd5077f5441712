/*
 * Turns a typed figure into a Money value or a refusal. figure() requires the whole text to be a
 * figure, while leading() takes only the figure the text begins with. Both hand the matched figure
 * to checkFigure, which normalises it and tests sign, size and decimals in that order. refusalText
 * words a refusal for a box's message, and plain prints a value without trailing zeros.
 */
#include "common/money_input.h"

#include <QRegularExpression>

#include <algorithm>

namespace money_input {

namespace {

// Checks a figure already known to be well formed: sign, digits, at most one
// point (with a digit on at least one side of it).
Checked checkFigure(const QString &figureText, int decimals)
{
    QString t = figureText;
    // The sign is stripped before the split, so "-0.00" reaches the zero test below and is taken
    // as 0 instead of being refused as Negative.
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.at(0) == u'-';
        t.remove(0, 1);
    }
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    // Leading zeros are dropped so the length test counts only significant digits: "0001234567.5"
    // keeps "1234567", seven digits, and passes.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // A figure such as ".5" has no digits before the point, so the whole part becomes "0".
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Trailing zeros of the fraction are not counted as decimals: "12.500" with two decimals keeps
    // "5" and passes.
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    const bool zero = whole == QStringLiteral("0") && fraction.isEmpty();
    if (negative && !zero)
        return {Money(), Refusal::Negative};
    // Seven digits before the point at most: anything longer is beyond the
    // limit, however many digits it has (never parsed, never wrapped).
    if (whole.size() > 7)
        return {Money(), Refusal::TooLarge};
    // The allowed decimals are capped at four whatever the caller passes; with 0 decimals, any
    // non-zero fraction is refused.
    if (fraction.size() > std::min(decimals, 4))
        return {Money(), Refusal::TooManyDecimals};
    // The text is rebuilt from the normalised parts, so "+007." reaches Money::parse as "7".
    const std::optional<Money> m = Money::parse(fraction.isEmpty() ? whole : whole + u'.' + fraction);
    // A failed parse is refused as TooLarge, as is a value at kLimit or above.
    if (!m || *m >= kLimit)
        return {Money(), Refusal::TooLarge};
    return {*m, Refusal::None};
}

} // namespace

Checked figure(const QString &text, int decimals)
{
    // The whole text, with blanks around it allowed, must be an optional sign followed by digits
    // with an optional point and further digits, or by a point and digits. So "7." and ".5" match,
    // but "." and "1.2.3" do not.
    static const QRegularExpression form(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {Money(), Refusal::NotANumber};
    return checkFigure(m.captured(1), decimals);
}

Checked leading(const QString &text, int decimals)
{
    // This is the same pattern anchored only at the start, so "12.5元" captures "12.5". A text with
    // no leading figure is no refusal and gives the default Money.
    static const QRegularExpression head(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {Money(), Refusal::None};
    return checkFigure(m.captured(1), decimals);
}

QString refusalText(Refusal refusal, int decimals)
{
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::NotANumber:
        return QStringLiteral("不是正确的数字");
    case Refusal::Negative:
        return QStringLiteral("不能为负数");
    case Refusal::TooLarge:
        return QStringLiteral("数值过大");
    case Refusal::TooManyDecimals:
        // The two named scales get their own wording; any other scale gets the count, or "whole
        // numbers only" when it is 0 or below.
        if (decimals == kCents)
            return QStringLiteral("最多只能有两位小数（分）");
        if (decimals == kFourDecimals)
            return QStringLiteral("最多只能有四位小数");
        return decimals <= 0 ? QStringLiteral("只能是整数") : QStringLiteral("最多只能有%1位小数").arg(decimals);
    }
    return {};
}

QString plain(const Money &m)
{
    // The value is printed at four decimals and then cut only when a point is present, so
    // whole-number zeros stay: 12.5000 gives "12.5", and 300.0000 gives "300".
    QString s = m.toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // A form that ends as "-0" after the cuts is shown as "0".
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace money_input
