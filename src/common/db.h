#pragma once
// The one way this program talks to its database: every value is a bound
// parameter, errors are thrown as db::Error carrying the statement and the
// database's text, multi-statement writes run inside db::Transaction, and
// every executed statement is counted.
#include "common/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace db {

enum class Engine { SQLite, PostgreSQL };

// text() is what a window may show: for a database's refusal it says what
// to change (mapped in db_errors), never the statement or a part of it; the
// database's own words stay in databaseText() for logs and tests.
class Error : public std::runtime_error
{
public:
    Error(const QString &text, const QString &statement = {}, const QString &nativeCode = {},
          const QString &databaseText = {});
    const QString &text() const { return m_text; }
    const QString &databaseText() const { return m_databaseText.isEmpty() ? m_text : m_databaseText; }
    const QString &statement() const { return m_statement; }   // never shown to a user
    const QString &nativeCode() const { return m_nativeCode; }
    int number() const;                                       // native code when numeric, else 0
    // True when a unique index or key refused the row (another workstation
    // wrote the same key first): SQLSTATE 23505 on PostgreSQL, a UNIQUE or
    // PRIMARY KEY constraint on SQLite.
    bool isUniqueViolation() const;
    // The operating system's error number behind a SQLite file error (ENOSPC
    // for a full disk); 0 when there is none or it cannot be told.
    int systemErrno() const { return m_systemErrno; }
    void setSystemErrno(int n) { m_systemErrno = n; }

private:
    QString m_text;
    QString m_statement;
    QString m_nativeCode;
    QString m_databaseText;
    int m_systemErrno = 0;
};

// The error as a box of the program tells it: the engine's error number
// before the text when there is one (a SQLite result code), the text alone
// otherwise (PostgreSQL's codes are no numbers: never a leading "0").
QString numberedText(const Error &e);

// One result row; columns are looked up by name without regard to case
// (PostgreSQL folds unquoted names to lower case).
class Row
{
public:
    Row() = default;
    explicit Row(QSqlRecord record) : m_record(std::move(record)) {}

    QVariant value(const QString &column) const;
    QVariant value(int index) const { return m_record.value(index); }
    bool has(const QString &column) const { return m_record.indexOf(column) >= 0; }
    bool isNull(const QString &column) const;
    // By position: also keeps a literal 0 from turning into an empty column
    // name (which no row has, and would read as Null).
    bool isNull(int index) const
    {
        const QVariant v = value(index);
        return !v.isValid() || v.isNull();
    }
    // Text of the value: empty for Null, dates as "yyyy-MM-dd", date-times as
    // "yyyy-MM-dd HH:mm:ss", whole numbers without decimals.
    QString text(const QString &column) const;
    QString text(int index) const;
    qint64 toInt(const QString &column, qint64 fallback = 0) const;
    // By position (a literal 0 would otherwise name an empty column).
    qint64 toInt(int index, qint64 fallback = 0) const;
    bool flag(const QString &column) const { return toInt(column) != 0; }
    // The amount; an amount beyond Money's range throws db::Error.
    Money money(const QString &column) const;
    // The amount, or nullopt for one beyond Money's range (Null reads as 0):
    // for a list that must still show the other rows and values.
    std::optional<Money> tryMoney(const QString &column) const { return Money::tryFromVariant(value(column)); }
    QDate date(const QString &column) const;
    QDateTime dateTime(const QString &column) const;
    int count() const { return m_record.count(); }
    QString columnName(int index) const { return m_record.fieldName(index); }
    const QSqlRecord &record() const { return m_record; }

private:
    QSqlRecord m_record;
};
using Rows = QList<Row>;

// The process's one connection (gConnection), or the current thread's
// WorkerConnection while one lives.
QSqlDatabase connection();
Engine engine();
bool isOpen();

// Every call below refuses, before the statement runs, a bound text with a
// control character other than tab and line breaks, and a text bound straight
// to a column of a plain INSERT or UPDATE that is longer than the schema's
// length of that column (db_text.h): db::Error with a message naming the
// column, the same on both engines.
Rows select(const QString &sql, const QVariantList &binds = {});
std::optional<Row> first(const QString &sql, const QVariantList &binds = {});
// First column of the first row; an invalid QVariant when there is no row.
QVariant scalar(const QString &sql, const QVariantList &binds = {});
// Runs a statement that changes data; returns the number of rows affected.
int exec(const QString &sql, const QVariantList &binds = {});
// Runs an INSERT and returns the new row's key (identity column `keyColumn`).
qint64 insert(const QString &sql, const QVariantList &binds, const QString &keyColumn);

// Values as they must be bound: dates and times as ISO texts, money as
// decimal text, an empty text as Null where the caller wants it.
QVariant dateValue(const QDate &d);
QVariant dateTimeValue(const QDateTime &dt);
QVariant textOrNull(const QString &text);   // empty (after trimming) → Null

// Money compared at its columns' precision (four decimals), as this program
// reads an amount: a database brought from elsewhere may hold one with more
// decimals (SQLite keeps NUMERIC as a REAL, so 100/3 is stored as
// 33.333333333333336), and such a row holds the amount it is listed, shown
// and billed as. Both take column names or expressions, never values.
// The condition that `expression` holds the amount bound with moneyBind.
QString moneyIs(const QString &expression);
QVariant moneyBind(const Money &amount);
// The condition that two money expressions hold the same amount.
QString sameMoney(const QString &a, const QString &b);
// One "?" per key, joined with commas, for an "IN (…)" list; the keys are
// appended to `binds` in the same order.
QString keyMarks(const QList<qint64> &keys, QVariantList &binds);
// "`column` is one of the keys" as a condition that an index over
// `column` serves, with the keys bound as one value whatever their number:
// one value to bind, and one statement text for any number of keys.
// Appends that value to `binds`.
QString keyIn(const QString &column, const QList<qint64> &keys, QVariantList &binds);

// A scoped transaction on the connection. Transactions nest: only the
// outermost commits; leaving any level without commit() rolls the whole
// thing back.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    bool m_done = false;
};

// True while a db::Transaction is open on the connection.
bool inTransaction();

// Statements executed since the start or the last reset (all threads).
qint64 statementCount();
void resetStatementCount();
// Statements that change data running now, in every thread (a statement
// waiting for another's lock included): for tests.
int writesUnderWay();

// Fault injection for tests: the nth statement from now (1 = the next one)
// throws db::Error instead of running; 0 switches it off. Counts statements
// of every thread.
void failStatementAfter(qint64 n);
// For tests: the next outermost commit that succeeds is told as one whose
// answer never came (a PostgreSQL session lost as the commit went).
void loseNextCommitAnswer();
// True for the error of a commit whose answer never came: the change may or
// may not have been saved, and only reading it back tells which.
bool commitOutcomeUnknown(const Error &e);

// Waits for another program's lock are bounded. A statement that needs a row
// or table another session holds (a close of the period being committed, a
// month being collected at another desk, a transaction a database tool left
// open) waits at most this long, then fails with an error for which
// isLockWait() is true: nothing of that statement was done, and the
// transaction it ran in is rolled back as a whole. PostgreSQL: lock_timeout
// of every session the program opens (the program's connection, its
// workers', each one opened anew); it limits the wait for a lock only,
// never how long a statement that holds its locks may run (a report, a
// generation). SQLite: the busy timeout, a wait for the file's write lock.
constexpr int kServerLockWaitSeconds = 5;
constexpr int kFileLockWaitSeconds = 10;
// True for the error of a statement that gave up waiting for a lock
// another session holds, or that the server stopped to break a deadlock
// with another session (PostgreSQL 55P03, 40P01; SQLite busy or locked).
// Never a lost connection: it is not run again, and nothing is read back.
bool isLockWait(const Error &e);

// What a statement waits for when it waits for another's lock, while one
// lives on this thread (innermost wins): on PostgreSQL, where the lock
// waited for is the one the statement names, a wait that outlasts the
// bound is told as "<what>，等了 N 秒仍没有完成。这次没有保存任何修改，请稍后再试。"
// (`what` says who may hold it and what they do, e.g. "另一台工作站或另一个
// 程序正在修改封帐"). Without one, and on SQLite (whose one lock is the
// file's, held by whichever program writes), the message names no more
// than the engine can tell.
class WaitingFor
{
public:
    explicit WaitingFor(QString what);
    ~WaitingFor();
    WaitingFor(const WaitingFor &) = delete;
    WaitingFor &operator=(const WaitingFor &) = delete;

private:
    QString m_what;
    const QString *m_previous;
};
// select() and first() of a statement that locks the rows it reads (FOR
// UPDATE, FOR SHARE), as one that waits for `what` (WaitingFor).
Rows selectLocking(const QString &what, const QString &sql, const QVariantList &binds = {});
std::optional<Row> firstLocking(const QString &what, const QString &sql, const QVariantList &binds = {});

// A statement with bound values is kept prepared on the connection of the
// thread that ran it and run again with new values (on PostgreSQL one round
// trip instead of three, on SQLite without compiling its text again); it
// still counts, and can be failed above,
// at every run. Releases what this thread keeps: called before the
// connection is closed or reopened (a session opened anew is noticed in any
// case, but what was kept in the old one is then left unreleased).
void forgetPrepared();
// True when `sql` is kept prepared on this thread (for tests).
bool isKept(const QString &sql);

// Called whenever the program's connection has been opened (at log-in, by
// ReopenConnection, a lost server session opened again): counts the
// openings, and takes the database file's identity anew
// (database_file.h). A worker's clone made before an opening reads a
// session, or a file, that the program's connection has left.
void connectionOpened();
quint64 connectionOpenings();

// Puts the SQLite connection `c` into the WAL journal mode the program
// relies on (a database restored from a backup may come in the older
// rollback journal, where a reading workstation holds back another's
// commit); called at every opening of a connection, the workers' too. A
// database that cannot be switched (read-only, held by another program)
// stays as it is: the log-in says so (connection.h).
void useWal(const QSqlDatabase &c);

// A worker that keeps a connection of its own open between runs (the
// reports' thread) registers how it is made to close it: before the
// program's connection is closed for a new log-in, and when the program
// ends, every such connection is closed first, so that no connection of
// the process still holds a file the program leaves (SQLite's locks
// belong to the process, and a file replaced meanwhile is read through
// the same -shm file).
void addWorkerCloser(void (*close)());
void closeWorkerConnections();

// True when the database can be read but takes no writes: a SQLite file
// opened read-only (no right to write it, an immutable file, a read-only
// disk), a PostgreSQL session whose transactions are read-only (a standby,
// default_transaction_read_only). One statement on PostgreSQL.
bool readOnly();

// Copies the whole SQLite database of the open connection `from` into that
// of `to` (SQLite's online backup, page by page, as one write of `to`'s
// database under its locks). Throws db::Error with SQLite's words.
void copyDatabase(const QSqlDatabase &from, const QSqlDatabase &to);

// Closes this thread's connection and opens it again with the settings it
// was opened with, what was kept for it forgotten (the windows'
// ReopenConnection). Never inside a transaction. Throws db::Error in
// Chinese when it does not open; a PostgreSQL connection is then tried
// again before its next statement.
void reopen();

// A connection of the current worker thread: a clone of the process's
// connection under a name of its own, opened on construction and removed on
// destruction. While it lives, every db:: call made on this thread (and
// db::Transaction) uses it; a Qt SQL connection may only be used in the
// thread that created it. Throws db::Error when it cannot be opened.
class StatementStop;
class WorkerConnection
{
public:
    WorkerConnection();
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection &) = delete;
    WorkerConnection &operator=(const WorkerConnection &) = delete;
    // Stops this connection's statements from another thread.
    std::shared_ptr<StatementStop> stopper() const { return m_stop; }

private:
    QString m_name;
    QString m_previous;
    std::shared_ptr<StatementStop> m_stop;
    StatementStop *m_previousStop = nullptr;
};

// Ends, from any thread, the statement a WorkerConnection is running: a
// cancel request to the server on PostgreSQL, an interrupt on SQLite; the
// statement then fails with db::Error. From then on the connection starts
// no statement (each throws db::Error), so that a stop arriving between two
// statements never ends one of a later run: a stopped connection is closed,
// not used again.
class StatementStop
{
public:
    // Sends the stop (again when called again); safe at any time, also
    // while the owner's thread opens or closes the connection.
    void stop();
    bool stopped() const { return m_stopped.load(); }

    // For db.cpp: the handles of the connection's current session.
    void attach(const QSqlDatabase &c);
    void detach();
    ~StatementStop();

private:
    mutable std::mutex m_mutex;
    void *m_pgCancel = nullptr;   // libpq's PGcancel of the session
    void *m_sqlite = nullptr;     // SQLite's handle
    std::atomic<bool> m_stopped{false};
};

// For a test that models two workstations in one process (two windows on
// the GUI thread, each on a connection of its own): while it lives, every
// db:: call made on this thread (and db::Transaction) uses the connection
// `name`, an open QSqlDatabase connection added on this thread, with the
// statements kept for it; what the thread used before, its connection and
// its kept statements, comes back when it ends. Refused (db::Error) inside
// a transaction: a transaction belongs to the connection it began on. A
// scope ends with no transaction open, as it began.
class CurrentConnection
{
public:
    explicit CurrentConnection(const QString &name);
    ~CurrentConnection();
    CurrentConnection(const CurrentConnection &) = delete;
    CurrentConnection &operator=(const CurrentConnection &) = delete;

    // Releases the statements kept for `name` on this thread, before that
    // connection is closed.
    static void forget(const QString &name);

private:
    QString m_name;
    QString m_previous;
};

namespace dialect {
// The database server's clock read in UTC, as an SQL expression (no bound
// value) of a timestamp without zone: the same moment whatever time zone the
// session reads (its TimeZone, a workstation's PGTZ) or, on SQLite, the
// computer the program runs on. On PostgreSQL it is read when the statement
// runs, not when its transaction began. The one clock of every wait
// (ledger_guards.h) and of every "server time".
QString utcNow();
// " FOR UPDATE" on PostgreSQL (the rows read stay locked until the
// transaction ends), empty on SQLite (a writing transaction holds the file).
QString forUpdate();
// " FOR SHARE OF <alias>" on PostgreSQL: the rows read through `alias` stay
// locked against UPDATE, DELETE and FOR UPDATE until the transaction ends,
// and a row another transaction is changing is waited for and read as it
// committed; empty on SQLite.
QString forShareOf(const QString &alias);
// The column `column` as a term of a WHERE clause that no index is used
// for: "+column" on SQLite, whose planner (without statistics) would drive a
// statement given a list of keys by an index over a column that many rows
// share, such as the unpaid months of the whole ledger; the column itself on
// PostgreSQL, which plans from statistics. Same value either way.
QString unindexed(const QString &column);
// The month key "YYYYMM" of a date column or expression (never a value), as
// text; Null for Null.
QString monthKeyOf(const QString &dateExpression);
// An ORDER BY list over a code column (a column name, never a value): codes
// that are whole numbers first, by their value (1, 2, 10), then the others
// as texts.
QString codeOrder(const QString &column);
// Takes turns with every other transaction that takes its turn on `key`:
// something two writers must not write at once that has no row to lock
// (yet), such as an e-invoice's code and number, which one desk records as
// a bill while another keeps it as an invoice issued and not recorded. On
// PostgreSQL a lock of this transaction's own on a digest of the key, held
// until it ends and waited for (bounded) as a lock held for `what`
// (WaitingFor); on SQLite the file's write lock, which every writer takes
// (a write to `table`, one the caller writes, that changes nothing). Inside
// a transaction only. `table` is a name written in the caller's code, never
// a value from outside.
void takeTurn(const QString &what, const QString &table, const QString &key);
} // namespace dialect

// The server's clock (dialect::utcNow) read now, as people at this
// workstation read the time: converted to the workstation's time zone.
// Throws db::Error when it cannot be read.
QDateTime serverTime();
// A moment stored by the server's clock in UTC (a column written from
// dialect::utcNow), converted to this workstation's time zone; an invalid
// value stays invalid.
QDateTime fromServerUtc(const QDateTime &utc);

} // namespace db
