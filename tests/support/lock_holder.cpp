/*
 * Holds database locks from a second connection during a test. The constructor clones the
 * program's connection and begins a transaction. It runs the given statements with their bound
 * values and leaves the transaction open. On PostgreSQL a watchdog thread waits for release(); if
 * giveUpAfter passes first, it ends the holder's backend from a fresh connection, so a stuck test
 * cannot block forever. release() stops the watchdog, then rolls back and removes the connection,
 * and the destructor calls it.
 */
#include "support/lock_holder.h"

#include "common/db.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Counts up across holders so that no two holders ever share a connection name.
std::atomic<int> gSerial{0};
}

LockHolder::LockHolder(const QList<Statement> &statements, std::chrono::seconds giveUpAfter)
    : m_name(QStringLiteral("vt_lock_holder_%1").arg(++gSerial))
{
    QSqlDatabase c = QSqlDatabase::cloneDatabase(db::connection(), m_name);
    if (!c.open()) {
        ADD_FAILURE() << "the holder's connection did not open: " << c.lastError().text().toStdString();
        return;
    }
    const bool postgres = c.driverName() == QLatin1String("QPSQL");
    QSqlQuery q(c);
    // On SQLite, BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
    if (!q.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
        ADD_FAILURE() << "the holder did not begin: " << q.lastError().text().toStdString();
        return;
    }
    for (const Statement &s : statements) {
        QSqlQuery run(c);
        run.prepare(s.first);
        for (const QVariant &v : s.second)
            run.addBindValue(v);
        if (!run.exec()) {
            ADD_FAILURE() << "the holder's statement failed: " << run.lastError().text().toStdString() << "\n"
                          << s.first.toStdString();
            return;
        }
    }
    // This is reached only when every statement ran; a failure returns early, leaving release() to
    // roll back whatever was begun.
    m_holding = true;
    if (!postgres)
        return;
    int pid = 0;
    // The backend's pid is read here so the watchdog knows what to terminate; it stays 0 if the
    // query fails.
    if (QSqlQuery p(c); p.exec(QStringLiteral("SELECT pg_backend_pid()")) && p.next())
        pid = p.value(0).toInt();
    // The watchdog's own connection is made on its own thread from the
    // settings (a connection is used only by the thread that made it).
    const QString host = c.hostName(), user = c.userName(), password = c.password(), database = c.databaseName();
    const int port = c.port();
    m_watchdog = std::thread([this, pid, giveUpAfter, host, user, password, database, port] {
        std::unique_lock lock(m_mutex);
        // The thread returns without touching the database when release() sets m_done in time.
        if (m_released.wait_for(lock, giveUpAfter, [this] { return m_done; }))
            return;
        lock.unlock();
        const QString name = m_name + QStringLiteral("_watchdog");
        {
            QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            w.setHostName(host);
            w.setPort(port);
            w.setUserName(user);
            w.setPassword(password);
            w.setDatabaseName(database);
            if (w.open()) {
                QSqlQuery end(w);
                end.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
                end.addBindValue(pid);
                m_gaveUp = end.exec();
                w.close();
            }
        }
        // The database is removed only after w has left scope, so no handle still refers to it.
        QSqlDatabase::removeDatabase(name);
    });
}

void LockHolder::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_released.notify_all();
    // Joining before the rollback means the watchdog has finished, so it never races the close
    // below.
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (QSqlDatabase::contains(m_name)) {
        {
            // Passing false keeps a closed or terminated connection from being reopened just to
            // roll it back.
            QSqlDatabase c = QSqlDatabase::database(m_name, false);
            if (c.isOpen()) {
                QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
                c.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A second call finds no thread to join and no connection, so calling release() and then the
    // destructor is harmless.
    m_holding = false;
}

LockHolder::~LockHolder() { release(); }
