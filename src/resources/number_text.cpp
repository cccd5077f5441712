/*
 * Reads the number a free text begins with as Money, and writes stored numbers back in plain
 * decimal form without trailing zeros.
 */
#include "resources/number_text.h"

#include <QRegularExpression>

namespace number_text {

Leading leading(const QString &text)
{
    // Allows leading blanks, a sign, and forms like "12", "12." or ".5"; no exponent.
    static const QRegularExpression head(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {};
    QString number = m.captured(1);
    // "12." becomes "12" and "-.5" becomes "-0.5" before Money::parse.
    if (number.endsWith(u'.'))
        number.chop(1);
    if (number.startsWith(u'.') || number.startsWith(QStringLiteral("-.")) || number.startsWith(QStringLiteral("+.")))
        number.insert(number.indexOf(u'.'), u'0');
    const std::optional<Money> value = Money::parse(number);
    // A matched number that Money cannot parse is reported as overflow, with value 0.
    if (!value)
        return {Money{}, true};
    return {*value, false};
}

QString plain(const Money &m)
{
    // "12.5000" becomes "12.5" and "15.0000" becomes "15"; a "-0" left over becomes "0".
    QString s = m.toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

QString plain(const QVariant &stored)
{
    return plain(Money::fromVariant(stored));
}

} // namespace number_text
