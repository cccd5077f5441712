#include "receivables/generation_worker.h"

#include "common/db.h"

namespace receivables {

GenerationRun::GenerationRun(QObject *parent) : QObject(parent) {}

GenerationRun::~GenerationRun()
{
    if (m_thread) {
        m_cancel->store(true);
        m_thread->wait();
        delete m_thread;
    }
}

bool GenerationRun::isRunning() const { return m_thread != nullptr; }

bool GenerationRun::start(const QList<GenerationPayer> &payers, const QString &firstMonth, const QString &lastMonth,
                          const QString &operatorId, const QDateTime &when)
{
    if (m_thread)
        return false;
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
