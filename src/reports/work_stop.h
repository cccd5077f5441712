#pragma once
// Asking report work to stop: the loaders check a flag between rows.
#include <atomic>

namespace reports {

// Thrown by work that was asked to stop.
struct WorkStopped
{
};

// Throws WorkStopped once `stop` is set (a null flag never stops).
inline void ThrowIfStopped(const std::atomic<bool> *stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw WorkStopped{};
}

} // namespace reports
