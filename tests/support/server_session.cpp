#include "support/server_session.h"

#include "common/db.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

namespace server_session {

int programSession()
{
    return db::scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
}

namespace {

// Ends the sessions `which` names (a condition on pg_stat_activity, with
// `binds`) from a second connection, and waits until the server processes
// have let go of them.
void endSessions(const QString &which, const QVariantList &binds)
{
    const QString name = QStringLiteral("vt_session_ender");
    {
        // Opened like the program's own connection, on this thread.
        QSqlDatabase other = QSqlDatabase::cloneDatabase(db::connection(), name);
        if (!other.open()) {
            ADD_FAILURE() << "the second connection did not open: " << other.lastError().text().toStdString();
        } else {
            {
                QList<int> pids;
                QSqlQuery list(other);
                list.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND ") + which);
                for (const QVariant &v : binds)
                    list.addBindValue(v);
                if (!list.exec())
                    ADD_FAILURE() << "listing the sessions failed: " << list.lastError().text().toStdString();
                while (list.next())
                    pids << list.value(0).toInt();
                for (int pid : std::as_const(pids)) {
                    QSqlQuery q(other);
                    q.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
                    q.addBindValue(pid);
                    if (!q.exec() || !q.next() || !q.value(0).toBool())
                        ADD_FAILURE() << "pg_terminate_backend failed: " << q.lastError().text().toStdString();
                }
                for (int pid : std::as_const(pids)) {
                    // The server ends the session by itself a moment later.
                    bool gone = false;
                    for (int i = 0; i < 500 && !gone; ++i) {
                        QSqlQuery left(other);
                        left.prepare(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"));
                        left.addBindValue(pid);
                        gone = left.exec() && left.next() && left.value(0).toInt() == 0;
                        if (!gone)
                            QThread::msleep(10);
                    }
                    if (!gone)
                        ADD_FAILURE() << "the session " << pid << " did not end";
                    // The server process has closed its end of the
                    // connection (the test's server runs on this machine):
                    // the next statement there is sure to find it gone.
                    const auto stillOpen = [pid] {
                        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
                        return fds.exists() && !fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty();
                    };
                    for (int i = 0; i < 500 && stillOpen(); ++i)
                        QThread::msleep(10);
                }
            }
            other.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void endProgramSession()
{
    endSessions(QStringLiteral("pid = ?"), {programSession()});
}

void endEverySession()
{
    endSessions(QStringLiteral("datname = current_database()"), {});
}

} // namespace server_session
