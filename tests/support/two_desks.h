#pragma once
// Two workstations racing round after round, each on a connection of its
// own (db::WorkerConnection, kept for every round) in a thread of its own,
// both let into a round at once.
#include <functional>

namespace two_desks {

// Runs `rounds` rounds; each desk's step gets the round's number, and
// `before` (when given) runs on the test's own thread before each round,
// while both desks wait. Returns how many desks failed outside their steps
// (no connection, or a step that threw).
int race(int rounds, const std::function<void(int)> &one, const std::function<void(int)> &other,
         const std::function<void(int)> &before = {});

} // namespace two_desks
