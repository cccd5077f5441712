#pragma once
// The registration window's stored text boxes and the columns they are
// written to; their limits come from the schema (common/text_limits.h).
#include "common/text_limits.h"

namespace registration {

const textlimits::Boxes &RegistrationTextBoxes();

} // namespace registration
