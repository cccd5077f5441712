#pragma once
// The reports' work runs on one thread of its own, on a connection of that
// thread, and hands plain results back to the window's thread.
//
// The thread and its connection (a clone of the program's) stay open from
// one run to the next, so that a second run does not pay for a connection
// again; the connection is opened anew when the program's connection was
// opened anew (another database, a new log-in, a reconnection, a database
// file replaced and opened again), and after a run that failed. Runs are done one after
// the other. Work whose window is gone is dropped, or asked to stop when it
// is under way. When the application quits, queued work is dropped, running
// work is asked to stop and waited for, and the connection is closed before
// the program's connections go.
#include "reports/work_stop.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace reports {

struct WorkerFailure
{
    bool failed = false;
    int number = 0;
    QString text;
};

namespace detail {
// Queues `work` for the reports' thread; `deliver` runs on the thread of
// `context` once the work has ended, unless `context` is gone by then or the
// work was stopped.
void post(QObject *context, std::function<void(const std::atomic<bool> &stop)> work,
          std::function<void(const WorkerFailure &)> deliver);
} // namespace detail

// `work` runs on the reports' thread (it may check `stop` between rows);
// `done` runs on the thread of `context` once the work has ended, unless
// `context` is gone by then.
template <class Result>
void RunInWorker(QObject *context, std::function<Result(const std::atomic<bool> &stop)> work,
                 std::function<void(const Result &, const WorkerFailure &)> done)
{
    auto result = std::make_shared<Result>();
    detail::post(
        context, [result, work = std::move(work)](const std::atomic<bool> &stop) { *result = work(stop); },
        [result, done = std::move(done)](const WorkerFailure &failure) { done(*result, failure); });
}

// Drops queued work, asks running work to stop, waits for it and closes the
// worker's connection. Runs by itself when the application quits; the next
// RunInWorker starts the thread again.
void StopReportWork();
// Work queued or under way (for tests and benchmarks).
int PendingReportWork();

} // namespace reports
