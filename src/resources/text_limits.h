#pragma once
// The stored text boxes of the master-data windows and the columns they are
// written to; their limits come from the schema (common/text_limits.h).
#include "common/text_limits.h"

namespace resources {

const textlimits::Boxes &VehicleTypeTextBoxes();   // CW车型设置
const textlimits::Boxes &GarageTextBoxes();        // CW车库
const textlimits::Boxes &SpaceTextBoxes();         // CW车位设置: the space panel and the category editor

} // namespace resources
