#pragma once
// Runs a report's queries on a thread of their own, on a connection of that
// thread, and hands the plain result back to the window's thread.
#include "common/db.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

namespace reports {

struct WorkerFailure
{
    bool failed = false;
    int number = 0;
    QString text;
};

// `work` runs on the new thread; `done` runs on the thread of `context`
// once the work has ended, unless `context` is gone by then.
template <class Result>
void RunInWorker(QObject *context, std::function<Result()> work, std::function<void(const Result &, const WorkerFailure &)> done)
{
    auto result = std::make_shared<Result>();
    auto failure = std::make_shared<WorkerFailure>();
    QThread *thread = QThread::create([result, failure, work = std::move(work)] {
        try {
            db::WorkerConnection connection;
            *result = work();
        } catch (const db::Error &e) {
            *failure = {true, e.number(), e.text()};
        } catch (const std::exception &e) {
            *failure = {true, 0, QString::fromLocal8Bit(e.what())};
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, context, [result, failure, done = std::move(done)] {
        done(*result, *failure);
    }, Qt::QueuedConnection);
    thread->start();
}

} // namespace reports
