#pragma once
// What a box whose value is stored as a number with decimals (NUMERIC(19,4)
// and narrower: fee standards, amounts, a cap, minutes, a tax rate) takes.
//
// SQLite keeps such a column as a REAL and gives it back as its text of
// fifteen significant digits; PostgreSQL keeps the typed decimal. So every
// box takes only values below kLimit (at most seven digits before the point
// and four after it: eleven digits in all), which both engines store and
// give back exactly, and at most the decimals the box allows (the column's,
// or two where the value is billed in yuan and cents). A further decimal is
// refused, never rounded away; so is a value that is too large. Each window
// shows its own message for each refusal.
#include "common/money.h"

#include <QString>

namespace money_input {

// Exclusive: the largest value a box takes is 9 999 999.99 (two decimals)
// or 9 999 999.9999 (four).
inline constexpr Money kLimit = Money::fromYuan(10'000'000);
inline constexpr int kCents = 2;
inline constexpr int kFourDecimals = 4;

enum class Refusal {
    None,
    NotANumber,        // no figure where one must be
    Negative,          // a sign "-" before a figure other than 0
    TooLarge,          // kLimit or more
    TooManyDecimals,   // more decimals than the box takes (trailing zeros do not count)
};

struct Checked
{
    Money value;                        // the value taken; 0 when refused
    Refusal refusal = Refusal::None;
    bool ok() const { return refusal == Refusal::None; }
};

// A whole text that is a figure: digits with at most one ".", an optional
// sign, blanks around it ("300", " 12.5 ", ".5", "7."). "." alone, letters
// and an empty text are NotANumber.
Checked figure(const QString &text, int decimals);

// The figure a text begins with, as the master-data boxes store it
// ("12.5元" → 12.5, " 15 分钟" → 15): a text that begins with no figure
// (empty, ".", letters) is 0, the rest of the text is not looked at.
Checked leading(const QString &text, int decimals);

// What a box's message says after the box's name: "数值过大", "不能为负数",
// "最多只能有两位小数（分）", "最多只能有四位小数", "不是正确的数字";
// empty for None.
QString refusalText(Refusal refusal, int decimals);

// The value in its plain form without trailing zeros ("12.5", "300", "0").
QString plain(const Money &m);

} // namespace money_input
