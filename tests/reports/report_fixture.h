#pragma once
// A small hand-made ledger of office A1 for the report tests (figures worked
// out by hand in the tests), and a neighbour office whose rows must never show.
#include "support/test_db.h"

namespace report_fixture {

// Registrations: 1 on space 10, 2 on space 9 (garage G1), 3 without a fixed
// space, 4 on a space that has no row, 5 of office B2; ownership 1 of space 9.
void create();

} // namespace report_fixture
