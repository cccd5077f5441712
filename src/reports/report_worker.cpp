#include "reports/report_worker.h"

#include "common/db.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace reports {
namespace {

// How often a stop is sent again while the statement it was for still runs.
constexpr int kStopAgainMs = 500;

struct Job
{
    QPointer<QObject> context;
    std::atomic<bool> stop{false};
    std::function<void(const std::atomic<bool> &)> work;
    std::function<void(const WorkerFailure &)> deliver;
    QString target;             // the database the program's connection reads
    WorkerFailure failure;
    QMetaObject::Connection watch;
};

// Which database the program's connection reads (never the password), and
// which opening of it: the worker's clone is opened again whenever the
// program's connection was opened anew since (a new log-in, a reconnection,
// a database file replaced and opened again under the same name).
QString connectionTarget()
{
    const QSqlDatabase c = db::connection();
    return QStringList{c.driverName(), c.hostName(), QString::number(c.port()), c.databaseName(), c.userName(),
                       c.connectOptions(), QString::number(db::connectionOpenings())}
        .join(QChar(0x1f));
}

class Worker
{
public:
    void post(const std::shared_ptr<Job> &job);
    void stopAll();
    void stopRunning(const std::shared_ptr<Job> &job);
    int pending();

private:
    void loop();
    bool finished(const std::shared_ptr<Job> &job);
    void closeConnection(std::unique_ptr<db::WorkerConnection> &connection);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::shared_ptr<Job> m_running;
    // Ends the running job's statement. Used only while m_running is the
    // job it was used for (under m_mutex): a connection it was used on is
    // closed once that job is over, so that a stop arriving late never
    // ends a statement of the next job.
    std::shared_ptr<db::StatementStop> m_statementStop;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
    QObject *m_receiver = nullptr;   // in the windows' thread: results are handed over through it
};

// Never destroyed: the thread is stopped while the application still exists.
Worker &worker()
{
    static Worker *w = new Worker;
    return *w;
}

void Worker::post(const std::shared_ptr<Job> &job)
{
    if (!m_receiver) {
        m_receiver = new QObject;
        // Stopped before the program's connections go: when the event loop
        // ends, and in any case while the application is destroyed.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, m_receiver, &StopReportWork);
        qAddPostRoutine(&StopReportWork);
        // Closed before the program's connection is left for a new log-in.
        db::addWorkerCloser(&StopReportWork);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        if (!m_thread) {
            m_thread = QThread::create([this] { loop(); });
            m_thread->setObjectName(QStringLiteral("report-work"));
            m_thread->start();
        }
    }
    m_wake.notify_one();
}

void Worker::loop()
{
    std::unique_ptr<db::WorkerConnection> connection;
    QString openedFor;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                break;
            job = m_queue.front();
            m_queue.pop_front();
            m_running = job;
        }
        if (!job->stop) {
            try {
                if (!connection || openedFor != job->target) {
                    closeConnection(connection);
                    connection = std::make_unique<db::WorkerConnection>();
                    openedFor = job->target;
                    const std::lock_guard lock(m_mutex);
                    m_statementStop = connection->stopper();
                    // Stopped while the connection was being opened.
                    if (job->stop)
                        m_statementStop->stop();
                }
                job->work(job->stop);
            } catch (const WorkStopped &) {
            } catch (const db::Error &e) {
                job->failure = {true, e.number(), e.text()};
            } catch (const std::exception &e) {
                job->failure = {true, 0, QString::fromLocal8Bit(e.what())};
            }
        }
        // A connection that failed a run is not trusted with the next, nor
        // one whose statement was stopped.
        if (finished(job) || job->failure.failed)
            closeConnection(connection);
    }
    closeConnection(connection);
}

void Worker::closeConnection(std::unique_ptr<db::WorkerConnection> &connection)
{
    {
        const std::lock_guard lock(m_mutex);
        m_statementStop.reset();
    }
    connection.reset();
}

// True when the job's statements were stopped.
bool Worker::finished(const std::shared_ptr<Job> &job)
{
    bool stopped = false;
    {
        const std::lock_guard lock(m_mutex);
        m_running.reset();
        stopped = m_statementStop && m_statementStop->stopped();
    }
    QMetaObject::invokeMethod(
        m_receiver,
        [job] {
            QObject::disconnect(job->watch);
            if (job->context && !job->stop)
                job->deliver(job->failure);
        },
        Qt::QueuedConnection);
    return stopped;
}

void Worker::stopRunning(const std::shared_ptr<Job> &job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_running != job || !m_statementStop)
            return;
        m_statementStop->stop();
    }
    // A stop that reached the server just before the statement did is lost
    // (the server ends only a statement it is running): sent again while
    // the job is still under way, so that its statement does not run to
    // its end and hold up the runs of the windows still open.
    auto *again = new QTimer(m_receiver);
    again->setInterval(kStopAgainMs);
    QObject::connect(again, &QTimer::timeout, m_receiver, [this, again, weak = std::weak_ptr<Job>(job)] {
        const std::lock_guard lock(m_mutex);
        const auto j = weak.lock();
        if (j && m_running == j && m_statementStop) {
            m_statementStop->stop();
            return;
        }
        again->deleteLater();
    });
    again->start();
}

void Worker::stopAll()
{
    QThread *thread = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread)
            return;
        m_stopping = true;
        for (const auto &job : m_queue)
            job->stop = true;
        m_queue.clear();
        if (m_running) {
            m_running->stop = true;
            if (m_statementStop)
                m_statementStop->stop();
        }
        thread = m_thread;
        m_thread = nullptr;
    }
    m_wake.notify_all();
    // A stop that reached the server just before the statement did is
    // lost: sent again while the job is still under way.
    while (!thread->wait(QDeadlineTimer(kStopAgainMs))) {
        const std::lock_guard lock(m_mutex);
        if (m_running && m_statementStop)
            m_statementStop->stop();
    }
    delete thread;
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
}

int Worker::pending()
{
    const std::lock_guard lock(m_mutex);
    return int(m_queue.size()) + (m_running ? 1 : 0);
}

} // namespace

namespace detail {
void post(QObject *context, std::function<void(const std::atomic<bool> &)> work,
          std::function<void(const WorkerFailure &)> deliver)
{
    auto job = std::make_shared<Job>();
    job->context = context;
    job->work = std::move(work);
    job->deliver = std::move(deliver);
    job->target = connectionTarget();
    // Work for a window that is gone is dropped, or stopped when under way.
    if (context)
        job->watch = QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Job>(job)] {
            if (const auto j = weak.lock()) {
                j->stop = true;
                worker().stopRunning(j);
            }
        });
    worker().post(job);
}
} // namespace detail

void StopReportWork() { worker().stopAll(); }

int PendingReportWork() { return worker().pending(); }

} // namespace reports
