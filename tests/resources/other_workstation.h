#pragma once
// Another workstation writing at the same moment as the program. On
// PostgreSQL it is a second connection in a thread of its own: it runs its
// statements inside a transaction and holds them uncommitted until the
// program's connection waits for the rows they lock, then commits, so that
// its change lands between what the program read and what it writes. On
// SQLite (one writer at a time) the statements simply run before.
#include "common/db.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <future>
#include <thread>

class OtherWorkstation
{
public:
    using Statement = QPair<QString, QVariantList>;
    explicit OtherWorkstation(const QList<Statement> &statements);
    ~OtherWorkstation();   // waits for the commit
    OtherWorkstation(const OtherWorkstation &) = delete;
    OtherWorkstation &operator=(const OtherWorkstation &) = delete;

    // True once the commit came after the program had waited for the rows.
    bool committedWhileWaitedFor();

private:
    std::thread m_thread;
    std::promise<bool> m_waited;
    std::future<bool> m_result;
    bool m_sequential = false;
};
