/*
 * Sets up and tears down the fresh database and the process state around each parameterised
 * database test. DbTest::SetUp resets leftovers and points the settings and data folders into the
 * test's temporary folder. Database::create then makes a new SQLite file or PostgreSQL database,
 * writes the DBConfig settings and opens the program's connection from those settings before
 * building the schema. TearDown resets state again, checks the ledger invariants while the
 * database still exists, and only then drops it. The PostgreSQL admin connection is registered
 * once under a fixed name and reused for every create and drop.
 */
#include "support/test_db.h"

#include "support/desk_clock.h"
#include "support/ledger_invariants.h"

#include "common/schema.h"
#include "platform/clock.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/connection.h"
#include "common/login_state.h"
#include "common/office_scope.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QPointer>
#include <QWidget>
#include <atomic>

namespace testdb {
namespace {
const QString kAdmin = QStringLiteral("vt_admin");

// Gives the host in the form the settings store holds, with the port added after a colon when
// PGPORT is set, e.g. db:5433.
QString pgServer()
{
    QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    const QString port = qEnvironmentVariable("PGPORT");
    if (!port.isEmpty())
        host += u':' + port;
    return host;
}

// Reuses the connection already registered under kAdmin. Otherwise it connects to PGDATABASE, or
// to postgres when that is unset, and never to one of the databases it creates and drops.
QSqlDatabase adminConnection()
{
    if (QSqlDatabase::contains(kAdmin))
        return QSqlDatabase::database(kAdmin);
    QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
    a.setHostName(qEnvironmentVariable("PGHOST", QStringLiteral("localhost")));
    if (!qEnvironmentVariableIsEmpty("PGPORT"))
        a.setPort(qEnvironmentVariableIntValue("PGPORT"));
    a.setUserName(qEnvironmentVariable("PGUSER"));
    a.setPassword(qEnvironmentVariable("PGPASSWORD"));
    a.setDatabaseName(qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres")));
    // A failed open is not reported here; create checks isOpen and throws with the driver's error.
    a.open();
    return a;
}

void writeSettings(const QString &driver, const QString &server, const QString &user,
                   const QString &password, const QString &database)
{
    const QString g = QStringLiteral("DBConfig");
    settings::write(g, QStringLiteral("Driver"), driver);
    settings::write(g, QStringLiteral("Svr"), server);
    settings::write(g, QStringLiteral("UID"), user);
    settings::write(g, QStringLiteral("PWD"), password);
    settings::write(g, QStringLiteral("DBname"), database);
}
} // namespace

QString engineName(db::Engine e)
{
    return e == db::Engine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

bool postgresConfigured()
{
    return !qEnvironmentVariableIsEmpty("PGHOST") || !qEnvironmentVariableIsEmpty("PGPORT")
        || !qEnvironmentVariableIsEmpty("PGDATABASE");
}

Database::~Database() { drop(); }

void Database::create(db::Engine engine, bool withDemoData, const QString &folder)
{
    m_engine = engine;
    if (engine == db::Engine::SQLite) {
        // A throwaway connection writes user_version, so the file exists with a header before the
        // program's connection opens it.
        m_name = folder + QStringLiteral("/test.sqlite");
        {
            QSqlDatabase init = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vt_init"));
            init.setDatabaseName(m_name);
            init.open();
            QSqlQuery(init).exec(QStringLiteral("PRAGMA user_version=1"));
            init.close();
        }
        // Called after the inner scope ends, so no QSqlDatabase handle to vt_init is still alive.
        QSqlDatabase::removeDatabase(QStringLiteral("vt_init"));
        writeSettings(QStringLiteral("QSQLITE"), {}, {}, {}, m_name);
    } else {
        // The name joins the process id and a per-process counter, e.g. vt_4242_3 for the third
        // database of process 4242, so successive tests and parallel test processes get distinct
        // names.
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QSqlDatabase admin = adminConnection();
        if (!admin.isOpen())
            throw db::Error(QStringLiteral("cannot reach PostgreSQL: ") + admin.lastError().text());
        QSqlQuery q(admin);
        // The name is spliced into the statement and holds only the prefix, digits and
        // underscores. TEMPLATE template0 lets the UTF8 encoding be chosen regardless of
        // template1's.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_name)))
            throw db::Error(q.lastError().text());
        writeSettings(QStringLiteral("QPSQL"), pgServer(), qEnvironmentVariable("PGUSER"),
                      qEnvironmentVariable("PGPASSWORD"), m_name);
    }
    // Set before connecting, so drop removes the new database even when the open, the WAL check or
    // the schema step below throws.
    m_created = true;
    const QString g = QStringLiteral("DBConfig");
    QString error;
    // The connection is opened from the settings just written, read back the way the program reads
    // them.
    if (!connection::open(settings::read(g, QStringLiteral("Driver")), settings::read(g, QStringLiteral("UID")),
                          settings::read(g, QStringLiteral("PWD")), m_name,
                          settings::read(g, QStringLiteral("Svr")), &error))
        throw db::Error(error);
    // A SQLite database is in WAL mode, as the program puts every database
    // it connects to: the tests meet its -wal and -shm files as the
    // program does.
    if (engine == db::Engine::SQLite && db::scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower() != QLatin1String("wal"))
        throw db::Error(QStringLiteral("the program's connection left the database out of WAL mode"));
    schema::create(withDemoData);
    // Counting and the statement failure setting are reset after the schema is built, so the
    // schema's statements do not count toward a test.
    db::resetStatementCount();
    db::failStatementAfter(0);
}

void Database::drop()
{
    if (!m_created)
        return;
    // Cleared first, so a second call, such as the destructor after TearDown, does nothing.
    m_created = false;
    if (QSqlDatabase::contains(QStringLiteral("vantrel"))) {
        db::forgetPrepared();
        QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("vantrel"));
    }
    if (m_engine == db::Engine::PostgreSQL) {
        QSqlQuery q(adminConnection());
        // WITH (FORCE) ends sessions still connected to the database, such as worker connections a
        // test left open, so the drop is not refused for them.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }
}

} // namespace testdb

void logInAsDemoCashier()
{
    gUserId = QStringLiteral("1001");
    gUserName = QStringLiteral("张敏");
    gDeptCode = QStringLiteral("D01");
    gDeptName = QStringLiteral("滨江花园管理处");
    gPostName = QStringLiteral("收费员");
    gHasSpecialAudit = false;
}

void resetProcessState()
{
    login_state::clear();
    gCommandLine.clear();
    gConnectionString.clear();
    clock_::setFixed({});
    desk_clock::restore();
    app_control::setEndHandler([] {});
    app_control::resetEndRequested();
    // Only windows that belong to no other widget are deleted; the others (a
    // combo box's list, a dialog or tool window over its form, the main
    // window's children) go with their owner. Deleted on their own first
    // (the list of open windows comes in no fixed order) they would leave
    // their owner pointing at them: a form's combo box reads its deleted list
    // while the form closes. Deleting one window may delete others of the
    // list with it: delete only those still alive.
    QList<QPointer<QWidget>> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            open.append(w);
    for (const QPointer<QWidget> &w : open)
        delete w.data();
    // Runs deferred deletions and events posted while the windows closed, before the next test
    // begins.
    QCoreApplication::processEvents();
}

void DbTest::SetUp()
{
    resetProcessState();
    // The PostgreSQL run is skipped when no PG* variable is set, unless VANTREL_REQUIRE_PG is set,
    // which makes it a failure. Either way, resetProcessState has already run.
    if (isPostgres() && !testdb::postgresConfigured()) {
        if (qEnvironmentVariableIsSet("VANTREL_REQUIRE_PG"))
            FAIL() << "PostgreSQL is required (VANTREL_REQUIRE_PG) but PG* is not set";
        GTEST_SKIP() << "PostgreSQL not configured";
    }
    ASSERT_TRUE(m_dir.isValid());
    // The settings and data folders move into this test's temporary folder before create writes
    // the DBConfig settings there.
    settings::setFolder(m_dir.filePath(QStringLiteral("config")));
    locations::setDataFolder(m_dir.filePath(QStringLiteral("data")));
    // FAIL inside the catch returns from SetUp, and gtest then skips the test body but still runs
    // TearDown.
    try {
        m_db.create(engine(), withDemoData(), m_dir.path());
    } catch (const db::Error &e) {
        FAIL() << "database setup failed: " << e.text().toStdString() << "\n"
               << e.statement().toStdString();
    }
}

void DbTest::TearDown()
{
    resetProcessState();
    // Whatever a test asserts itself, it leaves a ledger that holds.
    db::failStatementAfter(0);
    if (m_db.created()) {
        // The check is given the driver and database name and runs before drop, while the database
        // still exists.
        const QStringList broken = testdb::LedgerViolations(
            engine() == db::Engine::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_db.name());
        for (const QString &b : broken)
            ADD_FAILURE() << "ledger invariant broken: " << b.toStdString();
    }
    m_db.drop();
}
