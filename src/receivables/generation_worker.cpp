#include "receivables/generation_worker.h"

#include "common/db.h"

#include <QList>
#include <mutex>

namespace receivables {

namespace {
// Every run, so that the end of the program (and a new log-in) can stop the
// ones under way before the program's connection is closed: 退出 only hides
// the windows, and the generation window's refusal to close while it
// generates is not asked.
std::mutex gRunsMutex;
QList<GenerationRun *> gRuns;

void stopEveryRun()
{
    QList<GenerationRun *> runs;
    {
        const std::lock_guard lock(gRunsMutex);
        runs = gRuns;
    }
    for (GenerationRun *run : std::as_const(runs))
        run->stopAndWait();
}
} // namespace

GenerationRun::GenerationRun(QObject *parent) : QObject(parent)
{
    const std::lock_guard lock(gRunsMutex);
    gRuns.append(this);
}

GenerationRun::~GenerationRun()
{
    {
        const std::lock_guard lock(gRunsMutex);
        gRuns.removeAll(this);
    }
    stopAndWait();
    delete m_thread;
}

void GenerationRun::stopAndWait()
{
    if (!m_thread)
        return;
    // Stopped before the next payers' chunk: each chunk is one transaction,
    // so every payer has all its new months or none.
    m_cancel->store(true);
    m_thread->wait();
}

bool GenerationRun::isRunning() const { return m_thread != nullptr; }

bool GenerationRun::start(const QList<GenerationPayer> &payers, const QString &firstMonth, const QString &lastMonth,
                          const QString &operatorId, const QDateTime &when)
{
    if (m_thread)
        return false;
    db::addWorkerCloser(&stopEveryRun);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_pending = std::make_shared<GenerationResult>();
    m_pendingError = std::make_shared<QString>();
    auto cancel = m_cancel;
    auto pending = m_pending;
    auto error = m_pendingError;
    m_thread = QThread::create([this, payers, firstMonth, lastMonth, operatorId, when, cancel, pending, error] {
        try {
            const QStringList months = MonthWalk(firstMonth, lastMonth);
            db::WorkerConnection connection;
            *pending = GenerateReceivables(
                payers, months, operatorId, when,
                [this](const GenerationProgress &p) {
                    Q_EMIT progressed(p.payersDone, p.payersTotal, p.gridRow, p.monthsDone, p.monthsTotal);
                },
                cancel.get(), ChunkSizeFor(int(payers.size())));
        } catch (const db::Error &e) {
            *error = e.text();
        }
    });
    m_thread->setObjectName(QStringLiteral("receivable-generation"));
    connect(m_thread, &QThread::finished, this, &GenerationRun::collect, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void GenerationRun::collect()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_result = *m_pending;
    m_connectionError = *m_pendingError;
    Q_EMIT finished();
}

} // namespace receivables
