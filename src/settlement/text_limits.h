#pragma once
// The settlement window's stored text boxes and the columns they are written
// to; their limits come from the schema (common/text_limits.h).
#include "common/text_limits.h"

namespace settlement {

// CW结帐: the payer of the bill a settlement prints.
const textlimits::Boxes &SettlementTextBoxes();

} // namespace settlement
