#pragma once
// Money amounts in Chinese capital numerals with money units, as printed on
// bills and stored beside amounts (壹佰零伍圆整, 伍角, 壹万亿圆整).
#include "common/money.h"

#include <QString>

// The absolute value of the amount to four decimals: a run of zeros gives one
// 零, 整 follows a final 圆, 0 gives the empty text.
QString AmountToChineseCapitals(const Money &amount);

// The same for an amount as text: the number the text starts with (leading
// blanks, an optional sign, digits and at most one point; anything after it
// is ignored), rounded half away from zero to four decimals. A text that
// does not start with a number counts as 0. Worked on the digits themselves,
// so amounts up to 999999999999999.9999 come out exact; an amount of 10^15
// or more (after rounding) lies beyond the units and gives the empty text.
QString AmountToChineseCapitals(const QString &amountText);
