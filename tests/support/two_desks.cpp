/*
 * Runs two steps in lockstep rounds on two threads, each keeping one worker connection for the
 * whole race. Each thread counts itself in and spins until the test thread publishes the round
 * number. The test thread waits for both arrivals, runs before, and then opens the round.
 */
#include "support/two_desks.h"

#include "common/db.h"

#include <atomic>
#include <thread>

namespace two_desks {

int race(int rounds, const std::function<void(int)> &one, const std::function<void(int)> &other,
         const std::function<void(int)> &before)
{
    std::atomic<int> arrived{0}, round{-1}, failures{0};
    const auto desk = [&](const std::function<void(int)> &step) {
        try {
            db::WorkerConnection connection;
            for (int r = 0; r < rounds; ++r) {
                ++arrived;
                while (round.load() < r)
                    std::this_thread::yield();
                step(r);
            }
        } catch (...) {
            // Adding 2 * rounds lets every later wait on the test thread pass; with 3 rounds, for
            // example, the largest target (r + 1) * 2 is 6.
            ++failures;
            // The other desk is not kept waiting for this one's rounds.
            arrived += 2 * rounds;
        }
    };
    std::thread a(desk, std::cref(one)), b(desk, std::cref(other));
    for (int r = 0; r < rounds; ++r) {
        while (arrived.load() < (r + 1) * 2)
            std::this_thread::yield();
        if (before)
            before(r);
        round = r;
    }
    a.join();
    b.join();
    return failures.load();
}

} // namespace two_desks
