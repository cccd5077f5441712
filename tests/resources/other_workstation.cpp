/*
 * Simulates a second workstation that holds locks. On PostgreSQL, a worker thread runs the
 * statements in a transaction on its own connection and releases the constructor once they are
 * done. It then polls pg_stat_activity for up to 1000 rounds of 10 ms, looking for another backend
 * waiting on a lock, and commits. committedWhileWaitedFor joins the thread and reports whether
 * such a waiter was seen. On other engines the statements run at once on the caller's connection,
 * and the result is false.
 */
#include "other_workstation.h"

#include <QThread>
#include <chrono>

OtherWorkstation::OtherWorkstation(const QList<Statement> &statements) : m_result(m_waited.get_future())
{
    if (db::engine() != db::Engine::PostgreSQL) {
        m_sequential = true;
        for (const Statement &s : statements)
            db::exec(s.first, s.second);
        m_waited.set_value(false);
        return;
    }
    std::promise<void> held;
    std::future<void> heldFuture = held.get_future();
    // The lambda is mutable because set_value cannot be called on the moved-in promise otherwise.
    m_thread = std::thread([this, statements, held = std::move(held)]() mutable {
        bool waited = false;
        try {
            db::WorkerConnection connection;
            // Its own backend pid is excluded so that the count sees only other connections.
            const QVariant self = db::scalar(QStringLiteral("SELECT pg_backend_pid()"));
            db::Transaction t;
            for (const Statement &s : statements)
                db::exec(s.first, s.second);
            held.set_value();
            // Up to ten seconds for another connection to wait for our locks.
            for (int i = 0; i < 1000 && !waited; ++i) {
                waited = db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                   "current_database() AND wait_event_type = 'Lock' AND pid <> ?"),
                                    {self})
                             .toInt()
                    > 0;
                if (!waited)
                    QThread::msleep(10);
            }
            t.commit();
        } catch (...) {
            try {
                // If the statements had already succeeded, the promise is already set and this
                // throws; that error is swallowed so m_waited is still set.
                held.set_value();
            } catch (...) {
            }
        }
        m_waited.set_value(waited);
    });
    // Returns once the statements have run, or once running them has failed.
    heldFuture.wait();
}

OtherWorkstation::~OtherWorkstation()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool OtherWorkstation::committedWhileWaitedFor()
{
    // Joining first guarantees the commit happened. get() consumes the future, so this can be
    // called only once per object.
    if (m_thread.joinable())
        m_thread.join();
    return m_result.get();
}
