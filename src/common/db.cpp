#include "common/db.h"
#include "common/db_rows.h"
#include "common/db_errors.h"
#include "common/db_text.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>

#include <QHash>
#include <QPointer>

#include <atomic>
#include <memory>
#include <utility>
#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace db {
namespace {
std::atomic<qint64> gStatements{0};
std::atomic<qint64> gFailCountdown{0};   // statements until the injected failure; 0 = none
// Transactions are per connection, and every thread has its own.
thread_local int gDepth = 0;
thread_local bool gRollbackOnly = false;
thread_local QString gThreadConnection;   // a WorkerConnection's name on this thread
std::atomic<int> gWorkerSerial{0};

constexpr auto kConnectionName = "vantrel";

[[noreturn]] void raise(const QSqlError &e, const QString &sql)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("database error");
    throw Error(dberrors::userMessage(e.nativeErrorCode(), text), sql, e.nativeErrorCode(), text);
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
struct PreparedStatements
{
    QString name;
    QPointer<QSqlDriver> driver;
    int session = 0;
    QHash<QString, QSqlQuery *> queries;
};
thread_local PreparedStatements *gKept = nullptr;
constexpr qsizetype kMostKept = 200;

// The server process of the connection's session (libpq's PQbackendPID, read
// from the client's memory, no round trip); 0 when it cannot be told, and
// then nothing is kept.
int serverSession(const QSqlDatabase &c)
{
#ifdef Q_OS_UNIX
    using BackendPid = int (*)(const void *);
    static const BackendPid backendPid = [] {
        void *lib = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        return lib ? reinterpret_cast<BackendPid>(dlsym(lib, "PQbackendPID")) : nullptr;
    }();
    if (!backendPid || !c.driver())
        return 0;
    const QVariant handle = c.driver()->handle();
    // libpq's PGconn, a struct pg_conn.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return 0;
    const void *connection = *static_cast<void *const *>(handle.constData());
    return connection ? backendPid(connection) : 0;
#else
    Q_UNUSED(c);
    return 0;
#endif
}

// The SQLite database handle of the connection, as a number (never 0);
// 0 when it cannot be told, and then nothing is kept. A handle closed and
// another opened at the same address reads the same: the connection's own
// close and reopen forget what was kept (forgetPrepared()).
int fileSession(const QSqlDatabase &c)
{
    if (c.driverName() != QLatin1String("QSQLITE") || !c.driver() || !c.isOpen())
        return 0;
    const QVariant handle = c.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return 0;
    const void *connection = *static_cast<void *const *>(handle.constData());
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
            delete gKept;
            gKept = nullptr;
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
    if (QSqlQuery *q = gKept->queries.value(sql))
        return q->isActive() ? nullptr : q;
    if (gKept->queries.size() >= kMostKept)
        return nullptr;
    auto *q = new QSqlQuery(c);
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q->prepare(sql)) {
        const QSqlError e = q->lastError();
        delete q;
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

Ran run(const QString &sql, const QVariantList &binds)
{
    QSqlDatabase c = connection();
    if (!c.isOpen())
        throw Error(QStringLiteral("数据库连接未打开"), sql);
    if (const dbtext::Refusal r = dbtext::check(sql, binds); !r.message.isEmpty())
        throw Error(r.message, sql, r.code);
    ++gStatements;
    if (gFailCountdown.load() > 0 && --gFailCountdown == 0)
        throw Error(QStringLiteral("injected failure"), sql);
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
            // Not kept failing: a statement whose tables another connection
            // changed (a column added: "cached plan must not change result
            // type") is prepared anew at its next run, and at once when no
            // transaction was aborted by the failure.
            const QSqlError e = kept->lastError();
            gKept->queries.remove(sql);
            delete kept;
            if (gDepth > 0 || e.nativeErrorCode() != QLatin1String("0A000"))
                raise(e, sql);
            if (QSqlQuery *again = keptQuery(c, sql)) {
                for (qsizetype i = 0; i < binds.size(); ++i)
                    again->bindValue(int(i), normalised(binds.at(i)));
                if (!again->exec()) {
                    const QSqlError e2 = again->lastError();
                    gKept->queries.remove(sql);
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

qint64 Row::toInt(const QString &column, qint64 fallback) const
{
    const QVariant v = value(column);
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
    : m_name(QStringLiteral("vantrel-worker-%1").arg(++gWorkerSerial)), m_previous(gThreadConnection)
{
    QSqlDatabase c = QSqlDatabase::cloneDatabase(QString::fromLatin1(kConnectionName), m_name);
    if (!c.open()) {
        const QSqlError e = c.lastError();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        raise(e, QStringLiteral("CONNECT"));
    }
    gThreadConnection = m_name;
}

WorkerConnection::~WorkerConnection()
{
    dropKept();
    gThreadConnection = m_previous;
    {
        QSqlDatabase c = QSqlDatabase::database(m_name, false);
        if (c.isOpen())
            c.close();
    }
    QSqlDatabase::removeDatabase(m_name);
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
    const Ran q = run(sql, binds);
    Rows rows;
    while (q->next())
        rows.append(Row(q->record()));
    return rows;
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
}

std::optional<Row> first(const QString &sql, const QVariantList &binds)
{
    const Ran q = run(sql, binds);
    if (q->next())
        return Row(q->record());
    return std::nullopt;
}

QVariant scalar(const QString &sql, const QVariantList &binds)
{
    const Ran q = run(sql, binds);
    if (q->next())
        return q->value(0);
    return {};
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
        if (!c.isOpen())
            throw Error(QStringLiteral("数据库连接未打开"));
        // What was kept for another connection or session is dropped
        // before the transaction begins, not inside it.
        if (gKept)
            keepFor(c);
        if (!c.transaction())
            raise(c.lastError(), QStringLiteral("BEGIN"));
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
        // Run as a statement of its own: the driver's commit() reports a
        // failure (a full disk when the -wal file is written, a deferred
        // rule) without the engine's code.
        QSqlQuery q(c);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QSqlError e = q.lastError();
            c.rollback();
            raise(e, QStringLiteral("COMMIT"));
        }
        return;
    }
    if (!c.commit()) {
        const QSqlError e = c.lastError();
        c.rollback();
        raise(e, QStringLiteral("COMMIT"));
    }
}

bool inTransaction() { return gDepth > 0; }

qint64 statementCount() { return gStatements.load(); }
void resetStatementCount() { gStatements = 0; }

void failStatementAfter(qint64 n) { gFailCountdown = n > 0 ? n : 0; }

void forgetPrepared() { dropKept(); }

namespace dialect {
QString currentTimestamp()
{
    return engine() == Engine::PostgreSQL ? QStringLiteral("LOCALTIMESTAMP(0)")
                                          : QStringLiteral("datetime('now','localtime')");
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
} // namespace dialect

} // namespace db
