#include "common/db.h"

#include "common/db_rows.h"
#include "common/db_errors.h"
#include "common/db_text.h"
#include "common/database_file.h"

#include <QCryptographicHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QPointer>

#include <atomic>
#include <stdexcept>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace db {
namespace {
std::atomic<qint64> gStatements{0};
std::atomic<int> gWritesUnderWay{0};
std::atomic<qint64> gFailCountdown{0};   // statements until the injected failure; 0 = none
std::atomic<bool> gLoseCommitAnswer{false};   // the next commit told as unknown (tests)
// Transactions are per connection, and every thread has its own.
thread_local int gDepth = 0;
thread_local bool gRollbackOnly = false;
thread_local QString gThreadConnection;   // a WorkerConnection's name on this thread
thread_local StatementStop *gThreadStop = nullptr;   // and its stop
thread_local const QString *gWaitingFor = nullptr;   // the innermost WaitingFor's text
std::atomic<int> gWorkerSerial{0};

constexpr auto kConnectionName = "vantrel";
std::atomic<quint64> gOpenings{0};

const QString kSessionLost = QStringLiteral("与数据库的连接中断了，请检查网络后再试。");
const QString kSessionNotReopened =
    QStringLiteral("与数据库服务器的连接中断了，重新连接没有成功。请检查网络和数据库服务器后再试。");
const QString kSessionLostInWrite =
    QStringLiteral("与数据库的连接在修改数据时中断了，已经重新连接；这次的修改可能已经保存，也可能没有保存。"
                   "请刷新或重新打开窗口，核对后再继续。");
const QString kStopped = QStringLiteral("这次统计已经停止。");
const QString kCommitUnknown =
    QStringLiteral("与数据库的连接在提交修改时中断了，不能确定这次的修改是否已经保存。"
                   "请刷新或重新打开窗口，核对后再继续。");

// Native handles of the drivers' connections, and the few client-library
// functions read from them. The libraries are the ones the drivers loaded
// (looked up, never loaded here): nothing is linked for them, and without
// the driver there is nothing to ask.
// A function once found is kept: a library a driver loaded stays loaded.
template <class F>
F libraryFunction(const char *library, const char *name)
{
#ifdef Q_OS_UNIX
    static std::mutex mutex;
    static QHash<QByteArray, void *> found;
    const std::lock_guard lock(mutex);
    void *f = found.value(QByteArray(name));
    if (!f) {
        if (void *lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            f = dlsym(lib, name);
            if (f)
                found.insert(QByteArray(name), f);
        }
    }
    return reinterpret_cast<F>(f);
#else
    Q_UNUSED(library);
    Q_UNUSED(name);
    return nullptr;
#endif
}

// libpq's PGconn of a PostgreSQL connection (a struct pg_conn); nullptr
// when it has none (closed, never opened, another driver).
void *pgConnection(const QSqlDatabase &c)
{
    if (!c.driver())
        return nullptr;
    const QVariant handle = c.driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

// SQLite's handle of a SQLite connection; nullptr when it has none.
void *sqliteHandle(const QSqlDatabase &c)
{
    if (c.driverName() != QLatin1String("QSQLITE") || !c.driver())
        return nullptr;
    const QVariant handle = c.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

// The operating system's error number of the last failed file operation of
// the SQLite connection (sqlite3_system_errno); 0 when it cannot be told.
int sqliteSystemErrno(const QSqlDatabase &c)
{
    using SystemErrno = int (*)(void *);
    void *handle = sqliteHandle(c);
    const auto systemErrno = handle ? libraryFunction<SystemErrno>("libsqlite3.so.0", "sqlite3_system_errno") : nullptr;
    return systemErrno ? systemErrno(handle) : 0;
}

[[noreturn]] void raise(const QSqlError &e, const QString &sql)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("database error");
    // SQLite says "disk I/O error" where the disk is full and a file could
    // not grow (the -shm file, read at the first statement of a
    // connection): what the system said tells it.
    const QString code = e.nativeErrorCode();
    int systemErrno = 0;
    if (const int primary = code.toInt() & 0xff; code.size() < 5 && (primary == 10 || primary == 13 || primary == 14))
        systemErrno = sqliteSystemErrno(connection());
    QString message = systemErrno == ENOSPC ? dberrors::kDiskFullMessage : dberrors::userMessage(code, text);
    // A wait for another's lock that ran out: what was waited for (where
    // the statement names it, on PostgreSQL), for how long, and that
    // nothing was saved.
    if (dberrors::isLockWaitCode(code)) {
        const bool server = code.size() == 5;
        // SQLite says busy after its busy timeout, but also at once where
        // waiting could never end (a transaction that has read asking for
        // the write lock another holds): how long it waited is not told.
        message = dberrors::lockWaitMessage(code, server && gWaitingFor ? *gWaitingFor : QString(),
                                            server ? kServerLockWaitSeconds : 0);
    }
    Error error(message, sql, code, text);
    error.setSystemErrno(systemErrno);
    throw error;
}

QVariant normalised(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return dateValue(v.toDate());
    case QMetaType::QDateTime:
        return dateTimeValue(v.toDateTime());
    case QMetaType::Bool:
        return v.isNull() ? QVariant() : QVariant(v.toBool() ? 1 : 0);
    default:
        return v;
    }
}

// On PostgreSQL the driver prepares a statement with parameters, runs it
// and releases it again: three round trips to the server each time; SQLite
// compiles the statement's text anew each time. This program runs a fixed
// set of statement texts, so each is kept prepared on the connection that
// ran it and run again with new values (on PostgreSQL in one round trip).
// What is kept belongs to one session of one connection on one thread (the
// server process on PostgreSQL, the database handle on SQLite): it is
// dropped when the connection in use is another one (another name, driver
// or session), when a statement changes the schema, and
// when the program closes or reopens the connection (forgetPrepared()). A
// kept statement still being read (a statement run while the rows of the
// same text are read) is not reused: that run prepares one of its own.
// At most kMostKept texts are kept; one more evicts the text run longest
// ago (a statement text made per number of keys, a list's "IN (?, ?, …)",
// would otherwise fill the room for good and nothing new be kept).
struct PreparedStatements
{
    QString name;
    QPointer<QSqlDriver> driver;
    int session = 0;
    QHash<QString, QSqlQuery *> queries;
    QHash<QString, quint64> lastRun;   // by text: the run counter at its last run
    quint64 runs = 0;
};
thread_local PreparedStatements *gKept = nullptr;
constexpr qsizetype kMostKept = 200;

// Releases the kept statement run longest ago that is not being read;
// false when every one is being read.
bool evictOldest()
{
    QString oldest;
    quint64 at = 0;
    for (auto it = gKept->queries.cbegin(); it != gKept->queries.cend(); ++it) {
        if (it.value()->isActive())
            continue;
        const quint64 last = gKept->lastRun.value(it.key());
        if (oldest.isNull() || last < at) {
            oldest = it.key();
            at = last;
        }
    }
    if (oldest.isNull())
        return false;
    delete gKept->queries.take(oldest);
    gKept->lastRun.remove(oldest);
    return true;
}

// The server process of the connection's session (libpq's PQbackendPID, read
// from the client's memory, no round trip); 0 when it cannot be told, and
// then nothing is kept.
int serverSession(const QSqlDatabase &c)
{
    using BackendPid = int (*)(const void *);
    const void *connection = pgConnection(c);
    const auto backendPid = connection ? libraryFunction<BackendPid>("libpq.so.5", "PQbackendPID") : nullptr;
    return backendPid ? backendPid(connection) : 0;
}

// The SQLite database handle of the connection, as a number (never 0);
// 0 when it cannot be told, and then nothing is kept. A handle closed and
// another opened at the same address reads the same: the connection's own
// close and reopen forget what was kept (forgetPrepared()).
int fileSession(const QSqlDatabase &c)
{
    if (!c.isOpen())
        return 0;
    const void *connection = sqliteHandle(c);
    if (!connection)
        return 0;
    const quintptr p = quintptr(connection);
    return int(p ^ (p >> 32)) | 1;
}

// A kept SQLite statement whose connection was closed since (its handle
// finalized).
bool finalized(const QSqlQuery *q)
{
    if (!q || !q->result())
        return false;
    const QVariant h = q->result()->handle();
    return h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0 && !*static_cast<void *const *>(h.constData());
}

// A statement whose result has every column of a table: a star standing
// for columns ("SELECT *", "t.*", ", *", "RETURNING *"), not COUNT(*) nor a
// product ("ZJ_JE * 10000", whose star follows an operand).
bool readsEveryColumn(const QString &sql)
{
    for (qsizetype i = sql.indexOf(u'*'); i >= 0; i = sql.indexOf(u'*', i + 1)) {
        qsizetype j = i - 1;
        while (j >= 0 && sql.at(j).isSpace())
            --j;
        if (j < 0)
            return true;
        const QChar before = sql.at(j);
        if (before == u',' || before == u'.')
            return true;
        if (!before.isLetter())
            continue;   // "(*)", or a product after a number, a name's end or ")"
        qsizetype k = j;
        while (k >= 0 && (sql.at(k).isLetterOrNumber() || sql.at(k) == u'_'))
            --k;
        const QString word = sql.mid(k + 1, j - k).toUpper();
        if (word == QLatin1String("SELECT") || word == QLatin1String("DISTINCT") || word == QLatin1String("ALL") ||
            word == QLatin1String("RETURNING"))
            return true;
    }
    return false;
}

void dropKept()
{
    if (!gKept)
        return;
    // Released on the server (one whose driver is gone, with nothing to
    // send).
    qDeleteAll(gKept->queries);
    delete gKept;
    gKept = nullptr;
}

// What was kept for a session that is gone is forgotten without being
// released: it cannot be released in a new session (and trying where the
// old one is gone only fails).
void forgetKept()
{
    delete gKept;
    gKept = nullptr;
}

// Drops what was kept for another connection or server session than `c`'s;
// returns `c`'s session, 0 when nothing is kept for it.
int keepFor(const QSqlDatabase &c)
{
    const int session = c.driverName() == QLatin1String("QPSQL") ? serverSession(c) : fileSession(c);
    if (gKept && (gKept->name != c.connectionName() || gKept->driver != c.driver() || gKept->session != session)) {
        if (!gKept->driver.isNull() && gKept->driver == c.driver()) {
            // The same connection closed and opened again behind our back:
            // the statements were prepared in a session that is gone, and
            // cannot be released in the new one. Left as they are.
            forgetKept();
        } else {
            dropKept();
        }
    }
    return session;
}

// The kept statement for `sql` on `c`, prepared now if it is not kept yet;
// nullptr when it is run the usual way.
QSqlQuery *keptQuery(const QSqlDatabase &c, const QString &sql)
{
    const int session = keepFor(c);
    if (session == 0)
        return nullptr;
    // Qt's SQLite driver sizes a row from the statement as it was prepared;
    // SQLite prepares a kept one again by itself when another connection
    // added a column, and the row would then be read past its end (a
    // value lost, memory overwritten). Such a statement is prepared at
    // each run, on the schema as this connection has last read it.
    if (c.driverName() == QLatin1String("QSQLITE") && readsEveryColumn(sql))
        return nullptr;
    // SQLite finalizes every statement of a connection when it is closed;
    // one closed and opened again at the same handle address reads as the
    // same session, and what was kept for it is dropped here.
    if (gKept && finalized(gKept->queries.value(sql)))
        dropKept();
    if (!gKept)
        gKept = new PreparedStatements{c.connectionName(), c.driver(), session, {}};
    gKept->lastRun.insert(sql, ++gKept->runs);
    if (QSqlQuery *q = gKept->queries.value(sql))
        return q->isActive() ? nullptr : q;
    if (gKept->queries.size() >= kMostKept && !evictOldest()) {
        gKept->lastRun.remove(sql);
        return nullptr;
    }
    auto *q = new QSqlQuery(c);
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q->prepare(sql)) {
        const QSqlError e = q->lastError();
        delete q;
        gKept->lastRun.remove(sql);
        raise(e, sql);
    }
    gKept->queries.insert(sql, q);
    return q;
}

bool changesSchema(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
        || head.startsWith(QLatin1String("DROP")) || head.startsWith(QLatin1String("TRUNCATE"));
}

// Lost server sessions. A server restarted, a session ended by an
// administrator or a network dropped leaves a PostgreSQL connection without
// its session; libpq notices when it next reads from the server, and the
// driver then calls the connection closed.
constexpr int kConnectionOk = 0;   // libpq's CONNECTION_OK
// Connections of this thread whose opening anew failed: tried again at
// their next statement.
thread_local QSet<QString> gReopenDue;

// True when the PostgreSQL session of `c` is gone, or opening it anew
// failed. With `look`, what the server sent meanwhile is read first
// (PQconsumeInput reads what has arrived, never waits, sends nothing): a
// session the server ended is noticed before a statement is sent into it,
// and after a statement failed with the server's last words (the close
// that follows them is read then).
bool sessionLost(const QSqlDatabase &c, bool look)
{
    if (c.driverName() != QLatin1String("QPSQL"))
        return false;
    if (gReopenDue.contains(c.connectionName()))
        return true;
    void *pg = pgConnection(c);
    if (!pg)
        return false;
    using Status = int (*)(const void *);
    using ConsumeInput = int (*)(void *);
    const auto status = libraryFunction<Status>("libpq.so.5", "PQstatus");
    if (!status)
        return false;
    if (look) {
        // A server ending a session first sends why, then closes: the read
        // that takes the words in does not see the close yet.
        if (const auto consumeInput = libraryFunction<ConsumeInput>("libpq.so.5", "PQconsumeInput"))
            for (int i = 0; i < 3 && status(pg) == kConnectionOk; ++i)
                consumeInput(pg);
    }
    return status(pg) != kConnectionOk;
}

// True when the server said, failing a statement, that it ends the session
// (an administrator, a shutdown, a timeout of the session, a broken
// connection): its close may not have been read yet.
bool endsSession(const QString &code)
{
    return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"))
        || code == QLatin1String("25P03");
}

// A SQLite file that its name no longer names (moved, renamed, deleted or
// replaced by another file while the program has it open) takes no change:
// what was written there would be seen by no other workstation, and lost
// with the file where it was replaced or deleted. Looked at by name (stat),
// at each change, never by opening the file.
void refuseChangesToAMovedFile(const QSqlDatabase &c, const QString &sql)
{
    if (c.driverName() != QLatin1String("QSQLITE"))
        return;
    if (const QString changed = databaseFileChanged(c.databaseName()); !changed.isEmpty())
        throw Error(QStringLiteral("这次的修改没有保存：") + changed, sql);
}

// Opens `c` anew (its session lost, or asked for) with the settings it was
// opened with. What was kept for its session is forgotten, not released:
// closing ends the session and all it kept on the server, and a session
// that is gone cannot be sent anything. A PostgreSQL connection that does
// not open is tried again at its next statement; a SQLite one is not (an
// open by a name that no longer names the file would make an empty one).
void openAgain(QSqlDatabase &c)
{
    if (gKept && gKept->name != c.connectionName())
        dropKept();
    else if (c.driverName() == QLatin1String("QPSQL"))
        forgetKept();
    else
        dropKept();   // deleted before the handle is closed
    StatementStop *stop = gThreadStop && c.connectionName() == gThreadConnection ? gThreadStop : nullptr;
    if (stop)
        stop->detach();
    c.close();
    const bool server = c.driverName() == QLatin1String("QPSQL");
    const bool opened = c.open();
    if (stop && opened)
        stop->attach(c);
    if (!opened) {
        if (server)
            gReopenDue.insert(c.connectionName());
        const QSqlError e = c.lastError();
        throw Error(server ? kSessionNotReopened
                           : QStringLiteral("无法重新打开数据库文件：%1。请检查数据库文件后重新登录。").arg(c.databaseName()),
                    QStringLiteral("CONNECT"), e.nativeErrorCode(), e.text());
    }
    gReopenDue.remove(c.connectionName());
    useWal(c);
    if (c.connectionName() == QLatin1String(kConnectionName))
        connectionOpened();
}

// A statement run: its own query, or a kept one, finished (not released)
// when the caller is done with it, so that it is reused at its next run.
class Ran
{
public:
    explicit Ran(QSqlQuery *kept) : m_q(kept) {}
    explicit Ran(QSqlQuery &&own) : m_own(std::make_unique<QSqlQuery>(std::move(own))), m_q(m_own.get()) {}
    Ran(Ran &&other) noexcept : m_own(std::move(other.m_own)), m_q(std::exchange(other.m_q, nullptr)) {}
    Ran(const Ran &) = delete;
    Ran &operator=(const Ran &) = delete;
    Ran &operator=(Ran &&) = delete;
    ~Ran()
    {
        if (m_q)
            m_q->finish();
    }
    QSqlQuery *operator->() const { return m_q; }

private:
    std::unique_ptr<QSqlQuery> m_own;
    QSqlQuery *m_q;
};

// Runs the statement once on `c`; throws db::Error.
Ran attempt(QSqlDatabase &c, const QString &sql, const QVariantList &binds)
{
    if (binds.isEmpty()) {
        if (gKept && changesSchema(sql))
            dropKept();
        QSqlQuery q(c);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(sql))
            raise(q.lastError(), sql);
        return Ran(std::move(q));
    }
    if (QSqlQuery *kept = keptQuery(c, sql)) {
        for (qsizetype i = 0; i < binds.size(); ++i)
            kept->bindValue(int(i), normalised(binds.at(i)));
        if (!kept->exec()) {
            const QSqlError e = kept->lastError();
            // Kept in a session that is gone: forgotten with the others,
            // nothing of it can be released.
            if (sessionLost(c, true) || (c.driverName() == QLatin1String("QPSQL") && endsSession(e.nativeErrorCode()))) {
                forgetKept();
                raise(e, sql);
            }
            // Not kept failing: a statement whose tables another connection
            // changed (a column added: "cached plan must not change result
            // type") is prepared anew at its next run, and at once when no
            // transaction was aborted by the failure.
            gKept->queries.remove(sql);
            gKept->lastRun.remove(sql);
            delete kept;
            if (gDepth > 0 || e.nativeErrorCode() != QLatin1String("0A000"))
                raise(e, sql);
            if (QSqlQuery *again = keptQuery(c, sql)) {
                for (qsizetype i = 0; i < binds.size(); ++i)
                    again->bindValue(int(i), normalised(binds.at(i)));
                if (!again->exec()) {
                    const QSqlError e2 = again->lastError();
                    gKept->queries.remove(sql);
                    gKept->lastRun.remove(sql);
                    delete again;
                    raise(e2, sql);
                }
                return Ran(again);
            }
        } else {
            return Ran(kept);
        }
    }
    QSqlQuery q(c);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        raise(q.lastError(), sql);
    for (const QVariant &v : binds)
        q.addBindValue(normalised(v));
    if (!q.exec())
        raise(q.lastError(), sql);
    return Ran(std::move(q));
}

// A statement that only reads: run again on a session opened anew, it
// cannot have done anything twice.
bool onlyReads(const QString &sql)
{
    static const QRegularExpression head(QStringLiteral("^\\s*(\\w+)"));
    const QString first = head.match(sql).captured(1).toUpper();
    if (first == QLatin1String("SELECT") || first == QLatin1String("VALUES") || first == QLatin1String("SHOW"))
        return true;
    static const QRegularExpression writes(QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return first == QLatin1String("WITH") && !writes.match(sql).hasMatch();
}

Ran run(const QString &sql, const QVariantList &binds)
{
    QSqlDatabase c = connection();
    // Outside a transaction a session lost since the last statement (a
    // server restarted, a session ended) is opened again before this one is
    // sent. Inside one the transaction is gone with it: the change is
    // refused whole, and the next try opens a session anew.
    if (gDepth == 0 && sessionLost(c, true))
        openAgain(c);
    if (!c.isOpen())
        throw Error(sessionLost(c, false) ? kSessionLost : QStringLiteral("数据库连接未打开"), sql);
    // A stopped worker's connection starts nothing more.
    if (gThreadStop && gThreadStop->stopped() && c.connectionName() == gThreadConnection)
        throw Error(kStopped, sql);
    if (gDepth == 0 && c.driverName() == QLatin1String("QSQLITE") && !onlyReads(sql))
        refuseChangesToAMovedFile(c, sql);
    if (const dbtext::Refusal r = dbtext::check(sql, binds); !r.message.isEmpty())
        throw Error(r.message, sql, r.code);
    ++gStatements;
    if (gFailCountdown.load() > 0 && --gFailCountdown == 0)
        throw Error(QStringLiteral("injected failure"), sql);
    // Counted while it runs (and waits for a lock), for tests that must
    // know a write of another thread is waiting for theirs.
    struct UnderWay
    {
        bool write;
        explicit UnderWay(bool w) : write(w)
        {
            if (write)
                ++gWritesUnderWay;
        }
        ~UnderWay()
        {
            if (write)
                --gWritesUnderWay;
        }
    } underWay(!onlyReads(sql));
    try {
        return attempt(c, sql, binds);
    } catch (const Error &e) {
        if (c.driverName() != QLatin1String("QPSQL") || (!sessionLost(c, true) && !endsSession(e.nativeCode())))
            throw;
        if (gDepth > 0)
            throw Error(kSessionLost, sql, e.nativeCode(), e.databaseText());
        // Lost while the statement was on its way (a network drop): a read
        // is run again on a new session; a write may or may not have been
        // done by the server before it went.
        openAgain(c);
        if (!onlyReads(sql))
            throw Error(kSessionLostInWrite, sql, e.nativeCode(), e.databaseText());
        ++gStatements;
        return attempt(c, sql, binds);
    }
}

// After the last row of a run: false when the result ended as it should.
// A result that ended in an error (the session lost, or the file failing,
// while rows were still coming) is an error, never fewer rows or none as
// if that were all: thrown, or true when the run may be made again (a read
// outside a transaction whose session was lost, now opened anew, with
// nothing handed over yet).
bool readFailed(const Ran &q, const QString &sql, bool mayRunAgain)
{
    const QSqlError e = q->lastError();
    if (e.type() == QSqlError::NoError)
        return false;
    QSqlDatabase c = connection();
    if (c.driverName() != QLatin1String("QPSQL") || (!sessionLost(c, true) && !endsSession(e.nativeErrorCode())))
        raise(e, sql);
    if (gDepth > 0)
        throw Error(kSessionLost, sql, e.nativeErrorCode(), e.databaseText());
    openAgain(c);
    if (mayRunAgain && onlyReads(sql))
        return true;
    throw Error(kSessionLost, sql, e.nativeErrorCode(), e.databaseText());
}

QDate parseDate(const QString &s)
{
    const QString head = s.left(10);
    QDate d = QDate::fromString(head, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(head, QStringLiteral("yyyy/MM/dd"));
    return d;
}
} // namespace

Error::Error(const QString &text, const QString &statement, const QString &nativeCode,
             const QString &databaseText)
    : std::runtime_error(text.toStdString()), m_text(text), m_statement(statement),
      m_nativeCode(nativeCode), m_databaseText(databaseText)
{
}

int Error::number() const
{
    bool ok = false;
    const int n = m_nativeCode.toInt(&ok);
    return ok ? n : 0;
}

QString numberedText(const Error &e)
{
    return e.number() != 0 ? QString::number(e.number()) + u' ' + e.text() : e.text();
}

bool Error::isUniqueViolation() const
{
    if (m_nativeCode == QLatin1String("23505"))
        return true;
    // SQLite: SQLITE_CONSTRAINT_UNIQUE (2067), SQLITE_CONSTRAINT_PRIMARYKEY (1555),
    // or the plain SQLITE_CONSTRAINT (19) with the engine's own wording.
    const int n = number();
    if (n == 2067 || n == 1555)
        return true;
    const QString &text = databaseText();
    return text.contains(QLatin1String("UNIQUE constraint failed"))
        || (n == 19 && text.contains(QLatin1String("unique"), Qt::CaseInsensitive));
}

Money Row::money(const QString &column) const
{
    const QVariant v = value(column);
    try {
        return Money::fromVariant(v);
    } catch (const Money::RangeError &) {
        throw Error(QStringLiteral("金额超出范围：%1 = %2").arg(column, v.toString()));
    }
}

QVariant Row::value(const QString &column) const
{
    const int i = m_record.indexOf(column);
    return i < 0 ? QVariant() : m_record.value(i);
}

bool Row::isNull(const QString &column) const
{
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

static QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double: {
        const double d = v.toDouble();
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

QString Row::text(const QString &column) const { return variantText(value(column)); }
QString Row::text(int index) const { return variantText(value(index)); }

namespace {
qint64 wholeNumber(const QVariant &v, qint64 fallback)
{
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    qint64 n = v.toLongLong(&ok);
    if (!ok) {
        const double d = v.toString().trimmed().toDouble(&ok);
        n = ok ? qint64(d) : fallback;
    }
    return n;
}
} // namespace

qint64 Row::toInt(const QString &column, qint64 fallback) const { return wholeNumber(value(column), fallback); }
qint64 Row::toInt(int index, qint64 fallback) const { return wholeNumber(value(index), fallback); }

QDate Row::date(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return parseDate(v.toString());
}

QDateTime Row::dateTime(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed().replace(u'T', u' ');
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = parseDate(s);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QSqlDatabase connection()
{
    if (!gThreadConnection.isEmpty())
        return QSqlDatabase::database(gThreadConnection, false);
    return QSqlDatabase::database(QString::fromLatin1(kConnectionName), false);
}

WorkerConnection::WorkerConnection()
    : m_name(QStringLiteral("vantrel-worker-%1").arg(++gWorkerSerial)), m_previous(gThreadConnection),
      m_stop(std::make_shared<StatementStop>()), m_previousStop(gThreadStop)
{
    QSqlDatabase c = QSqlDatabase::cloneDatabase(QString::fromLatin1(kConnectionName), m_name);
    // Opened by the name the program's file was opened by: a file moved or
    // replaced since would be another database (or an empty one made).
    if (c.driverName() == QLatin1String("QSQLITE")) {
        if (const QString changed = databaseFileChanged(c.databaseName()); !changed.isEmpty()) {
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw Error(changed, QStringLiteral("CONNECT"));
        }
    }
    if (!c.open()) {
        const QSqlError e = c.lastError();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        raise(e, QStringLiteral("CONNECT"));
    }
    useWal(c);
    m_stop->attach(c);
    gThreadConnection = m_name;
    gThreadStop = m_stop.get();
}

WorkerConnection::~WorkerConnection()
{
    forgetPrepared();
    gThreadConnection = m_previous;
    gThreadStop = m_previousStop;
    m_stop->detach();
    {
        QSqlDatabase c = QSqlDatabase::database(m_name, false);
        if (c.isOpen())
            c.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

// libpq's cancel request is made from a copy of the session's keys
// (PQgetCancel), usable from any thread; SQLite's interrupt is safe from
// any thread while the handle is open, which the mutex ensures.
void StatementStop::attach(const QSqlDatabase &c)
{
    using GetCancel = void *(*)(void *);
    void *cancel = nullptr;
    if (void *pg = pgConnection(c))
        if (const auto getCancel = libraryFunction<GetCancel>("libpq.so.5", "PQgetCancel"))
            cancel = getCancel(pg);
    void *sqlite = sqliteHandle(c);
    detach();
    const std::lock_guard lock(m_mutex);
    m_pgCancel = cancel;
    m_sqlite = sqlite;
}

void StatementStop::detach()
{
    using FreeCancel = void (*)(void *);
    const std::lock_guard lock(m_mutex);
    if (m_pgCancel)
        if (const auto freeCancel = libraryFunction<FreeCancel>("libpq.so.5", "PQfreeCancel"))
            freeCancel(m_pgCancel);
    m_pgCancel = nullptr;
    m_sqlite = nullptr;
}

StatementStop::~StatementStop() { detach(); }

void StatementStop::stop()
{
    using Cancel = int (*)(void *, char *, int);
    using Interrupt = void (*)(void *);
    m_stopped = true;
    const std::lock_guard lock(m_mutex);
    if (m_pgCancel) {
        char error[256] = {};
        if (const auto cancel = libraryFunction<Cancel>("libpq.so.5", "PQcancel"))
            cancel(m_pgCancel, error, int(sizeof error));
    }
    if (m_sqlite)
        if (const auto interrupt = libraryFunction<Interrupt>("libsqlite3.so.0", "sqlite3_interrupt"))
            interrupt(m_sqlite);
}

// ---- a named connection made current for a scope (tests of two desks) ----

namespace {
// The statements kept for the connections put aside on this thread, by
// connection name.
thread_local QHash<QString, PreparedStatements *> gSetAside;

QString effectiveName(const QString &threadConnection)
{
    return threadConnection.isEmpty() ? QString::fromLatin1(kConnectionName) : threadConnection;
}

// Puts what is kept now aside under its connection's name and takes up
// what was put aside for `name`.
void swapKept(const QString &name)
{
    if (gKept) {
        if (PreparedStatements *stale = gSetAside.take(gKept->name)) {
            qDeleteAll(stale->queries);
            delete stale;
        }
        gSetAside.insert(gKept->name, gKept);
    }
    gKept = gSetAside.take(name);
}
} // namespace

CurrentConnection::CurrentConnection(const QString &name) : m_name(name), m_previous(gThreadConnection)
{
    if (gDepth > 0)
        throw Error(QStringLiteral("切换数据库连接时有未结束的事务"), QStringLiteral("CONNECTION ") + name);
    swapKept(effectiveName(name));
    gThreadConnection = name == QLatin1String(kConnectionName) ? QString() : name;
}

CurrentConnection::~CurrentConnection()
{
    swapKept(effectiveName(m_previous));
    gThreadConnection = m_previous;
}

void CurrentConnection::forget(const QString &name)
{
    if (gKept && gKept->name == name)
        dropKept();
    if (PreparedStatements *p = gSetAside.take(name)) {
        qDeleteAll(p->queries);
        delete p;
    }
}

Engine engine()
{
    return connection().driverName() == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

bool isOpen() { return connection().isOpen(); }

Rows select(const QString &sql, const QVariantList &binds)
{
    for (bool again = true;; again = false) {
        const Ran q = run(sql, binds);
        Rows rows;
        while (q->next())
            rows.append(Row(q->record()));
        if (!readFailed(q, sql, again))
            return rows;
    }
}

void forEachRow(const QString &sql, const QVariantList &binds,
                const std::function<void(const QVariantList &values)> &row)
{
    const Ran q = run(sql, binds);
    QVariantList values;
    int columns = -1;
    while (q->next()) {
        if (columns < 0) {
            columns = q->record().count();
            values.resize(columns);
        }
        for (int i = 0; i < columns; ++i)
            values[i] = q->value(i);
        row(values);
    }
    // Rows handed over already: never run again.
    readFailed(q, sql, false);
}

std::optional<Row> first(const QString &sql, const QVariantList &binds)
{
    for (bool again = true;; again = false) {
        const Ran q = run(sql, binds);
        if (q->next())
            return Row(q->record());
        if (!readFailed(q, sql, again))
            return std::nullopt;
    }
}

QVariant scalar(const QString &sql, const QVariantList &binds)
{
    for (bool again = true;; again = false) {
        const Ran q = run(sql, binds);
        if (q->next())
            return q->value(0);
        if (!readFailed(q, sql, again))
            return {};
    }
}

int exec(const QString &sql, const QVariantList &binds)
{
    const Ran q = run(sql, binds);
    return q->numRowsAffected();
}

qint64 insert(const QString &sql, const QVariantList &binds, const QString &keyColumn)
{
    const Ran q = run(sql + QStringLiteral(" RETURNING ") + keyColumn, binds);
    if (!q->next())
        throw Error(QStringLiteral("no key returned"), sql);
    return q->value(0).toLongLong();
}

QString keyMarks(const QList<qint64> &keys, QVariantList &binds)
{
    QStringList marks;
    marks.reserve(keys.size());
    for (qint64 key : keys) {
        marks << QStringLiteral("?");
        binds << key;
    }
    return marks.join(u',');
}

QString keyIn(const QString &column, const QList<qint64> &keys, QVariantList &binds)
{
    // PostgreSQL: an array, "= ANY" of which is an index condition (a set
    // from a JSON function is estimated at a hundred rows and may be
    // hashed against a whole table). SQLite: the JSON array's values, each
    // looked up in the index.
    const bool postgres = engine() == Engine::PostgreSQL;
    QByteArray list = postgres ? "{" : "[";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(keys.at(i));
    }
    list += postgres ? '}' : ']';
    binds << QString::fromLatin1(list);
    return postgres ? QStringLiteral("%1 = ANY (CAST(? AS BIGINT[]))").arg(column)
                    : QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(column);
}

QVariant dateValue(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
}

QVariant dateTimeValue(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

QVariant textOrNull(const QString &text)
{
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}

// In ten-thousandths rounded half away from zero on both engines: ROUND of
// a REAL on SQLite rounds the product as Money::fromVariant rounds a double;
// the cast keeps an integer column's product from overflowing on PostgreSQL.
QString moneyIs(const QString &expression)
{
    return QStringLiteral("ROUND(CAST(%1 AS NUMERIC) * 10000) = CAST(? AS NUMERIC)").arg(expression);
}

QVariant moneyBind(const Money &amount)
{
    return QString::number(amount.units());
}

QString sameMoney(const QString &a, const QString &b)
{
    return QStringLiteral("ROUND(CAST(%1 AS NUMERIC) * 10000) = ROUND(CAST(%2 AS NUMERIC) * 10000)").arg(a, b);
}

Transaction::Transaction()
{
    if (gDepth == 0) {
        QSqlDatabase c = connection();
        // A session lost since the last statement is opened again first.
        if (sessionLost(c, true))
            openAgain(c);
        if (!c.isOpen())
            throw Error(QStringLiteral("数据库连接未打开"));
        if (gThreadStop && gThreadStop->stopped() && c.connectionName() == gThreadConnection)
            throw Error(kStopped, QStringLiteral("BEGIN"));
        refuseChangesToAMovedFile(c, QStringLiteral("BEGIN"));
        // What was kept for another connection or session is dropped
        // before the transaction begins, not inside it.
        if (gKept)
            keepFor(c);
        if (!c.transaction()) {
            // Lost as BEGIN went: nothing was done yet, so it begins again
            // on a new session.
            const QSqlError e = c.lastError();
            if (!sessionLost(c, true) && !(c.driverName() == QLatin1String("QPSQL") && endsSession(e.nativeErrorCode())))
                raise(e, QStringLiteral("BEGIN"));
            openAgain(c);
            if (!c.transaction())
                raise(c.lastError(), QStringLiteral("BEGIN"));
        }
        gRollbackOnly = false;
    }
    ++gDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    --gDepth;
    if (gDepth == 0)
        connection().rollback();
    else
        gRollbackOnly = true;
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    --gDepth;
    if (gDepth > 0)
        return;
    QSqlDatabase c = connection();
    if (gRollbackOnly) {
        c.rollback();
        gRollbackOnly = false;
        throw Error(QStringLiteral("transaction rolled back"), QStringLiteral("COMMIT"));
    }
    if (engine() == Engine::SQLite) {
        // The file moved, replaced or its -wal file deleted since BEGIN:
        // what would be committed now goes where no other program reads it.
        if (const QString changed = databaseFileChanged(c.databaseName()); !changed.isEmpty()) {
            c.rollback();
            throw Error(QStringLiteral("这次的修改没有保存：") + changed, QStringLiteral("COMMIT"));
        }
        // Run as a statement of its own: the driver's commit() reports a
        // failure (a full disk when the -wal file is written, a deferred
        // rule) without the engine's code.
        QSqlQuery q(c);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QSqlError e = q.lastError();
            c.rollback();
            raise(e, QStringLiteral("COMMIT"));
        }
        if (gLoseCommitAnswer.exchange(false))
            throw Error(kCommitUnknown, QStringLiteral("COMMIT"));
        return;
    }
    if (!c.commit()) {
        const QSqlError e = c.lastError();
        // The answer to COMMIT never came: the server may have committed.
        if (sessionLost(c, true) || (c.driverName() == QLatin1String("QPSQL") && endsSession(e.nativeErrorCode())))
            throw Error(kCommitUnknown, QStringLiteral("COMMIT"), e.nativeErrorCode(), e.databaseText());
        c.rollback();
        raise(e, QStringLiteral("COMMIT"));
    }
    if (gLoseCommitAnswer.exchange(false))
        throw Error(kCommitUnknown, QStringLiteral("COMMIT"));
}

bool inTransaction() { return gDepth > 0; }

qint64 statementCount() { return gStatements.load(); }
int writesUnderWay() { return gWritesUnderWay.load(); }
void resetStatementCount() { gStatements = 0; }

void failStatementAfter(qint64 n) { gFailCountdown = n > 0 ? n : 0; }

void loseNextCommitAnswer() { gLoseCommitAnswer = true; }

bool isLockWait(const Error &e)
{
    return dberrors::isLockWaitCode(e.nativeCode());
}

WaitingFor::WaitingFor(QString what) : m_what(std::move(what)), m_previous(gWaitingFor)
{
    gWaitingFor = &m_what;
}

WaitingFor::~WaitingFor() { gWaitingFor = m_previous; }

Rows selectLocking(const QString &what, const QString &sql, const QVariantList &binds)
{
    const WaitingFor waiting(what);
    return select(sql, binds);
}

std::optional<Row> firstLocking(const QString &what, const QString &sql, const QVariantList &binds)
{
    const WaitingFor waiting(what);
    return first(sql, binds);
}

bool commitOutcomeUnknown(const Error &e)
{
    return e.statement() == QLatin1String("COMMIT") && e.text() == kCommitUnknown;
}

void forgetPrepared()
{
    // Nothing can be released in a session that is gone.
    if (gKept && gKept->name == connection().connectionName() && sessionLost(connection(), true))
        forgetKept();
    else
        dropKept();
}

bool readOnly()
{
    const QSqlDatabase c = connection();
    if (c.driverName() == QLatin1String("QPSQL"))
        return scalar(QStringLiteral("SELECT current_setting('transaction_read_only')")).toString() == QLatin1String("on");
    using DbReadonly = int (*)(void *, const char *);
    void *handle = sqliteHandle(c);
    const auto dbReadonly = handle ? libraryFunction<DbReadonly>("libsqlite3.so.0", "sqlite3_db_readonly") : nullptr;
    return dbReadonly && dbReadonly(handle, "main") == 1;
}

void copyDatabase(const QSqlDatabase &from, const QSqlDatabase &to)
{
    using Init = void *(*)(void *, const char *, void *, const char *);
    using Step = int (*)(void *, int);
    using Finish = int (*)(void *);
    using ErrorCode = int (*)(void *);
    using ErrorText = const char *(*)(void *);
    const char *lib = "libsqlite3.so.0";
    void *source = sqliteHandle(from);
    void *target = sqliteHandle(to);
    const auto init = libraryFunction<Init>(lib, "sqlite3_backup_init");
    const auto step = libraryFunction<Step>(lib, "sqlite3_backup_step");
    const auto finish = libraryFunction<Finish>(lib, "sqlite3_backup_finish");
    const auto errorCode = libraryFunction<ErrorCode>(lib, "sqlite3_extended_errcode");
    const auto errorText = libraryFunction<ErrorText>(lib, "sqlite3_errmsg");
    if (!source || !target || !init || !step || !finish || !errorCode || !errorText)
        throw Error(QStringLiteral("SQLite's backup is not available"), QStringLiteral("BACKUP"));
    const auto failed = [&] {
        return Error(QString::fromUtf8(errorText(target)), QStringLiteral("BACKUP"), QString::number(errorCode(target)));
    };
    void *backup = init(target, "main", source, "main");
    if (!backup)
        throw failed();
    const int done = step(backup, -1);
    const int finished = finish(backup);
    if (done != 101 /* SQLITE_DONE */ || finished != 0)
        throw failed();
}

bool isKept(const QString &sql)
{
    return gKept && gKept->queries.contains(sql);
}

void reopen()
{
    // Closing would end the transaction.
    if (gDepth > 0)
        throw Error(QStringLiteral("数据库连接不能在修改数据的中途重新打开，请稍后再试。"), QStringLiteral("CONNECT"));
    QSqlDatabase c = connection();
    openAgain(c);
}

void connectionOpened()
{
    ++gOpenings;
    rememberDatabaseFile(QSqlDatabase::database(QString::fromLatin1(kConnectionName), false));
}

void useWal(const QSqlDatabase &c)
{
    if (c.driverName() != QLatin1String("QSQLITE") || !c.isOpen())
        return;
    QSqlQuery q(c);
    // A read after it: a database switched just now has its -wal and -shm
    // files only from its next read on, and the connection opened is known
    // by them from here (rememberDatabaseFile).
    if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        q.exec(QStringLiteral("PRAGMA schema_version"));
    q.finish();
}

namespace {
std::mutex gWorkerClosersMutex;
QList<void (*)()> gWorkerClosers;
} // namespace

void addWorkerCloser(void (*close)())
{
    const std::lock_guard lock(gWorkerClosersMutex);
    if (!gWorkerClosers.contains(close))
        gWorkerClosers.append(close);
}

void closeWorkerConnections()
{
    QList<void (*)()> closers;
    {
        const std::lock_guard lock(gWorkerClosersMutex);
        closers = gWorkerClosers;
    }
    for (void (*close)() : std::as_const(closers))
        close();
}

quint64 connectionOpenings() { return gOpenings.load(); }

namespace dialect {
QString utcNow()
{
    return engine() == Engine::PostgreSQL ? QStringLiteral("(clock_timestamp() AT TIME ZONE 'UTC')")
                                          : QStringLiteral("datetime('now')");
}

QString forUpdate()
{
    return engine() == Engine::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

QString unindexed(const QString &column)
{
    return engine() == Engine::PostgreSQL ? column : u'+' + column;
}

QString forShareOf(const QString &alias)
{
    return engine() == Engine::PostgreSQL ? QStringLiteral(" FOR SHARE OF ") + alias : QString();
}

QString monthKeyOf(const QString &dateExpression)
{
    // SQLite keeps dates as ISO texts ('YYYY-MM-DD', with a time or not).
    return engine() == Engine::PostgreSQL ? QStringLiteral("TO_CHAR(%1, 'YYYYMM')").arg(dateExpression)
                                          : QStringLiteral("STRFTIME('%Y%m', %1)").arg(dateExpression);
}

QString codeOrder(const QString &column)
{
    // LTRIM(x, set) and LENGTH are the same on both engines; a code is a
    // number when nothing is left once its digits are trimmed.
    const QString number = QStringLiteral("(%1 <> '' AND LTRIM(%1, '0123456789') = '')").arg(column);
    return QStringLiteral("CASE WHEN %1 THEN 0 ELSE 1 END, CASE WHEN %1 THEN LENGTH(LTRIM(%2, '0')) ELSE 0 END, "
                          "CASE WHEN %1 THEN LTRIM(%2, '0') ELSE '' END, %2")
        .arg(number, column);
}
void takeTurn(const QString &what, const QString &table, const QString &key)
{
    if (!inTransaction())
        throw std::logic_error("a turn is taken inside a transaction");
    const WaitingFor waiting(what);
    if (engine() != Engine::PostgreSQL) {
        exec(QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(table));
        return;
    }
    // The first eight bytes of the key's digest: keys that share them (as
    // good as never) only take turns they need not.
    const QByteArray digest = QCryptographicHash::hash(QStringLiteral("turn:").append(key).toUtf8(), QCryptographicHash::Sha256);
    qint64 lock = 0;
    for (int i = 0; i < 8; ++i)
        lock = (lock << 8) | quint8(digest.at(i));
    scalar(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {lock});
}
} // namespace dialect

QDateTime fromServerUtc(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    // Read back as a timestamp without zone: its date and time are UTC's.
    return QDateTime(utc.date(), QTime(utc.time().hour(), utc.time().minute(), utc.time().second()), Qt::UTC).toLocalTime();
}

QDateTime serverTime()
{
    const auto r = first(QStringLiteral("SELECT %1 AS 服务器时间").arg(dialect::utcNow()));
    const QDateTime utc = r ? r->dateTime(QStringLiteral("服务器时间")) : QDateTime();
    if (!utc.isValid())
        throw Error(QStringLiteral("没有读到数据库服务器的时间"));
    return fromServerUtc(utc);
}

} // namespace db
