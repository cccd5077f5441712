/*
 * Turns an amount into capitals in two steps: digitString reduces the text to a digit string with
 * exactly four decimals, and AmountToChineseCapitals walks it from the last digit, giving each
 * position the unit kUnits holds at its index k. Index k counts from the fourth decimal, so k 4,
 * 8, 12 and 16 are the section units 圆, 万, 亿, 万, which are written even over a zero digit.
 */
#include "common/amount_capitals.h"

namespace {

// kUnits has nineteen units; four go to the decimals, which leaves fifteen integer digits.
constexpr int kMaxIntegerDigits = 15;

// The digit string of an amount: its integer digits without leading zeros,
// then exactly four decimals. Empty when the amount needs more than 15
// integer digits.
QString digitString(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    QString whole;
    QString fraction;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            (point ? fraction : whole).append(QChar(c));
        } else {
            break;
        }
    }
    // Round half away from zero at the fourth decimal (the sign is dropped).
    const bool roundUp = fraction.size() > 4 && fraction.at(4) >= u'5';
    fraction = fraction.left(4).leftJustified(4, u'0');
    QString digits = whole + fraction;
    // The carry runs left through nines: "0.99995" gives "09999", which carries to "10000" and
    // reads 壹圆整.
    if (roundUp) {
        qsizetype k = digits.size() - 1;
        while (k >= 0 && digits.at(k) == u'9') {
            digits[k] = u'0';
            --k;
        }
        if (k < 0)
            digits.prepend(u'1');
        else
            digits[k] = QChar(digits.at(k).unicode() + 1);
    }
    qsizetype lead = 0;
    // Leading zeros go, but the four decimals always stay, so a zero amount leaves "0000" and the
    // loop below writes nothing.
    while (lead < digits.size() - 4 && digits.at(lead) == u'0')
        ++lead;
    digits = digits.mid(lead);
    if (digits.size() - 4 > kMaxIntegerDigits)
        return {};
    return digits;
}

} // namespace

QString AmountToChineseCapitals(const QString &amountText)
{
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList kUnits = {
        QStringLiteral("毫"), QStringLiteral("厘"), QStringLiteral("分"), QStringLiteral("角"),
        QStringLiteral("圆"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
        QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
        QStringLiteral("亿"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
        QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰")};
    const QString zero = QStringLiteral("零");

    const QString digits = digitString(amountText);
    QString result;
    QString previous;   // the item most recently put in front of the result
    for (qsizetype k = 0; k < digits.size(); ++k) {
        const int d = digits.at(digits.size() - 1 - k).unicode() - u'0';
        const bool section = k == 4 || k == 8 || k == 12 || k == 16;
        if (d != 0 || section) {
            result.prepend(kUnits.at(k));
            previous = kUnits.at(k);
        }
        // A zero digit writes 零 only after a nonzero item, never after another 零, at the end, or
        // right after 圆, 万 or 亿, so 100500 reads 壹拾万零伍佰圆 with a single 零.
        if (d != 0) {
            result.prepend(kDigits.at(d));
            previous = kDigits.at(d);
        } else if (!(previous == zero || previous.isEmpty() || previous == kUnits.at(4)
                     || previous == kUnits.at(8) || previous == kUnits.at(12))) {
            result.prepend(zero);
            previous = zero;
        }
    }
    // An all-zero 万 section still writes its 万 beside 亿: 100000000 first comes out as 壹亿万圆.
    result.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    // A zero between the top digit and what follows leaves a leading 零, as in 0.05, which first
    // reads 零伍分.
    if (result.startsWith(zero))
        result.remove(0, 1);
    if (result.endsWith(kUnits.at(4)))
        result.append(u'整');
    return result;
}

QString AmountToChineseCapitals(const Money &amount)
{
    return AmountToChineseCapitals(amount.toString(4));
}
