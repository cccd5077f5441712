/*
 * Lists the settlement window's one stored text box, Text6, with its table and column.
 */
#include "settlement/text_limits.h"

namespace settlement {

const textlimits::Boxes &SettlementTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text6", u"票据", u"付款人"},
    };
    return boxes;
}

} // namespace settlement
