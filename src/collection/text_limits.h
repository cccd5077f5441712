#pragma once
// The stored text boxes of the collection windows and the columns they are
// written to; their limits come from the schema (common/text_limits.h).
#include "common/text_limits.h"

namespace collection {

// frm停车费收费: the payer panel, written onto the bill.
const textlimits::Boxes &FeeCollectionTextBoxes();
// frm停车场系统接口设置: barrier systems and a garage's barrier database.
const textlimits::Boxes &BarrierSettingsTextBoxes();
// frm开票项目设置: the limit of the grid's cell editor on a column of the
// items grid (32767, a line's own default, where the column takes no text).
int InvoicingItemsCellLimit(int column);

} // namespace collection
