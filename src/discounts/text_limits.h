#pragma once
// The stored text boxes of the discount windows and the columns they are
// written to; their limits come from the schema (common/text_limits.h).
#include "common/text_limits.h"

namespace discounts {

// frm停车费优惠签报: the request sheet.
const textlimits::Boxes &RequestTextBoxes();
// frm停车费优惠签报审批: the opinion on a ticket.
const textlimits::Boxes &ApprovalTextBoxes();
// frm停车费优惠签报审批路径设置: a path's number and name.
const textlimits::Boxes &ApprovalPathTextBoxes();

} // namespace discounts
