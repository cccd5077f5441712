#pragma once
// Another program holding locks, as an accounting program or a database
// tool left in the middle of a change would: a connection of its own (on the
// test's thread) runs its statements in a transaction and keeps it open
// until release() or the end of the holder, then rolls it back. On SQLite
// the transaction takes the file's write lock first (BEGIN IMMEDIATE).
//
// So that a program that waits for it without bound does not hang the test
// (the fault the bound removes), the hold is ended from another connection
// after `giveUpAfter` on PostgreSQL (its session ended, its transaction
// rolled back); gaveUp() then says so.
#include <QPair>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class LockHolder
{
public:
    using Statement = QPair<QString, QVariantList>;
    explicit LockHolder(const QList<Statement> &statements, std::chrono::seconds giveUpAfter = std::chrono::seconds(20));
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Rolls the transaction back and closes the connection.
    void release();
    // True once the hold was ended from outside after `giveUpAfter`.
    bool gaveUp() const { return m_gaveUp.load(); }
    // True while the hold is in place (set up, not released, not given up).
    bool holding() const { return m_holding && !m_gaveUp.load(); }

private:
    QString m_name;
    bool m_holding = false;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_done = false;
    std::atomic<bool> m_gaveUp{false};
};
