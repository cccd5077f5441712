#pragma once
// Numbers typed into free text boxes: the value of the number the text
// begins with, as the master-data windows store it.
#include "common/money.h"

#include <QString>

namespace number_text {

struct Leading
{
    Money value;            // 0 when the text does not begin with a number
    bool overflow = false;  // the number is too large to be held
};

// "12.5元" → 12.5, " 15 分钟" → 15, "-3" → -3, "abc" → 0, "" → 0.
Leading leading(const QString &text);
// A stored number in plain decimal form without trailing zeros: "15", "12.5".
QString plain(const Money &m);
QString plain(const QVariant &stored);

} // namespace number_text
