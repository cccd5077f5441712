/*
 * Gives each benchmark an empty database to open the program's connection on: a SQLite file in a
 * fresh temporary folder, or a PostgreSQL database created through a separate admin connection.
 * open and drop share two globals: gDir owns the SQLite folder, and gPgName names the PostgreSQL
 * database and is empty when there is none. open calls drop first, so each open replaces the
 * previous database. drop closes the program's connection before it removes the folder or drops
 * the database.
 */
#include "bench_db.h"

#include "common/db.h"
#include "shell/connection.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace bench_db {
namespace {

// Owns the folder of the SQLite file; resetting it deletes the folder, unless auto-removal was
// turned off for VT_BENCH_KEEP.
std::unique_ptr<QTemporaryDir> gDir;
// drop takes an empty name to mean there is nothing to drop, and clears the name once done, so a
// second drop does nothing.
QString gPgName;

// Any non-empty value of VT_BENCH_KEEP keeps the database.
bool keep() { return !qEnvironmentVariableIsEmpty("VT_BENCH_KEEP"); }

QSqlDatabase pgAdmin()
{
    // Reuses bench_admin once it exists. It connects to PGDATABASE (postgres by default), not to
    // the bench database, so it can create and drop that database; failing to open ends the
    // program.
    const QString name = QStringLiteral("bench_admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    a.setHostName(qEnvironmentVariable("PGHOST", QStringLiteral("localhost")));
    if (!qEnvironmentVariableIsEmpty("PGPORT"))
        a.setPort(qEnvironmentVariableIntValue("PGPORT"));
    a.setUserName(qEnvironmentVariable("PGUSER"));
    a.setPassword(qEnvironmentVariable("PGPASSWORD"));
    a.setDatabaseName(qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres")));
    if (!a.open())
        qFatal("cannot reach PostgreSQL: %s", qPrintable(a.lastError().text()));
    return a;
}

} // namespace

void open(db::Engine engine, const QString &name)
{
    drop();
    QString error;
    bool ok = false;
    if (engine == db::Engine::SQLite) {
        gDir = std::make_unique<QTemporaryDir>();
        gDir->setAutoRemove(!keep());
        const QString file = gDir->filePath(QStringLiteral("%1.sqlite").arg(name));
        {
            // The connection refuses an empty file: give it a first page.
            QSqlDatabase init = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_init"));
            init.setDatabaseName(file);
            init.open();
            QSqlQuery(init).exec(QStringLiteral("PRAGMA user_version=1"));
            init.close();
        }
        // Removed only after the block has destroyed its handle, so the connection is no longer in
        // use.
        QSqlDatabase::removeDatabase(QStringLiteral("bench_init"));
        if (keep())
            std::fprintf(stderr, "database kept in %s\n", qPrintable(file));
        // User, password and server are left empty, since the SQLite driver needs only the file.
        ok = connection::open(QStringLiteral("QSQLITE"), {}, {}, file, {}, &error);
    } else {
        // The name is made here from the bench's name and the process id,
        // never taken from outside.
        gPgName = QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid());
        QSqlQuery q(pgAdmin());
        // Clears any leftover of the same name so the CREATE below cannot fail on it.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(gPgName));
        // template0 lets UTF8 be chosen whatever encoding template1 has.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(gPgName)))
            qFatal("cannot create the bench database: %s", qPrintable(q.lastError().text()));
        // Same host and port as pgAdmin, given as host or host:port, for example localhost:5433.
        QString server = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
        if (!qEnvironmentVariableIsEmpty("PGPORT"))
            server += u':' + qEnvironmentVariable("PGPORT");
        ok = connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"),
                              qEnvironmentVariable("PGPASSWORD"), gPgName, server, &error);
    }
    if (!ok)
        qFatal("cannot open the bench database: %s", qPrintable(error));
}

void drop()
{
    // Prepared statements are forgotten before the vantrel connection is closed. The false fetches
    // the connection without opening it, so drop also works before any open.
    db::forgetPrepared();
    QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
    gDir.reset();
    if (gPgName.isEmpty())
        return;
    // WITH (FORCE) lets the drop go through even while sessions are still attached.
    if (keep())
        std::fprintf(stderr, "database kept: %s\n", qPrintable(gPgName));
    else
        QSqlQuery(pgAdmin()).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(gPgName));
    gPgName.clear();
}

} // namespace bench_db
