#pragma once
// Runs a receivable generation on a thread of its own: the thread opens its
// own database connection (a clone of the program's), reports progress
// through queued signals and leaves the result for the window to take once
// it has finished. The window's thread never waits for it.
#include "receivables/receivable_generation.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace receivables {

class GenerationRun : public QObject
{
    Q_OBJECT
public:
    explicit GenerationRun(QObject *parent = nullptr);
    ~GenerationRun() override;   // asks a running generation to stop and waits for it

    // Starts the run over the months from `firstMonth` to `lastMonth` (keys,
    // both included), walked on the run's thread; false when one is running
    // already.
    bool start(const QList<GenerationPayer> &payers, const QString &firstMonth, const QString &lastMonth,
               const QString &operatorId, const QDateTime &when);
    bool isRunning() const;
    // Asks a run under way to stop before its next payers' chunk and waits
    // for its thread to end (and its connection to close). Also done for
    // every run before the program's connection is closed (db.h,
    // closeWorkerConnections).
    void stopAndWait();
    // The result of the last run, once finished() has been emitted.
    const GenerationResult &result() const { return m_result; }
    // The connection could not be opened: its description (the run did nothing).
    const QString &connectionError() const { return m_connectionError; }

Q_SIGNALS:
    // Emitted from the worker thread; connect with the receiver in the
    // window's thread (the connection then queues).
    void progressed(int payersDone, int payersTotal, int gridRow, int monthsDone, int monthsTotal);
    void finished();

private:
    void collect();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<GenerationResult> m_pending;
    std::shared_ptr<QString> m_pendingError;
    GenerationResult m_result;
    QString m_connectionError;
};

} // namespace receivables
