// Creates a Vantrel database from the schema, with or without the demo data,
// and (on request) points the user's settings at it without overwriting
// settings the user already has.
//
//   vantrel-dbsetup --sqlite FILE [--demo] [--replace] [--settings | --settings-only]
//   vantrel-dbsetup --pg DBNAME [--host H] [--port P] [--user U] [--demo] [--create] [--settings]
//   vantrel-dbsetup --super-user NAME      (password read from standard input)
//
// --demo with --settings also stores the demo's super user (admin / admin1,
// as a salted hash) unless the user already has one, so that every demo
// log-in the README lists works after either way of setting up.
//
// The PostgreSQL password comes from PGPASSWORD or ~/.pgpass, never the command line.
#include "common/db.h"
#include "common/schema.h"
#include "platform/settings_store.h"
#include "shell/connection.h"
#include "shell/super_user.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>

namespace {
int fail(const QString &text)
{
    QTextStream(stderr) << "vantrel-dbsetup: " << text << Qt::endl;
    return 1;
}

// The demo's super user, as the README lists it.
const QString kDemoSuperUser = QStringLiteral("admin");
const QString kDemoSuperUserPassword = QStringLiteral("admin1");

void writeSettingIfMissing(const QString &key, const QString &value)
{
    const QString group = QStringLiteral("DBConfig");
    if (!settings::contains(group, key))
        settings::write(group, key, value);
}

// Opens the database as the program does, creates the tables (and the demo
// rows) and, when asked, points the settings at it.
int createIn(const QString &driver, const QString &user, const QString &database,
             const QString &server, bool demo, bool pointSettings)
{
    QString error;
    if (!connection::open(driver, user, {}, database, server, &error))
        return fail(error);
    try {
        schema::create(demo);
    } catch (const db::Error &e) {
        return fail(e.text() + QStringLiteral("\n") + e.statement());
    }
    if (pointSettings) {
        writeSettingIfMissing(QStringLiteral("Driver"), driver);
        writeSettingIfMissing(QStringLiteral("DBname"), database);
        writeSettingIfMissing(QStringLiteral("Svr"), server);
        writeSettingIfMissing(QStringLiteral("UID"), user);
        writeSettingIfMissing(QStringLiteral("PWD"), QString());
        // A super user the user already configured is kept.
        if (demo && !settings::contains(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName")))
            super_user::store(kDemoSuperUser, kDemoSuperUserPassword);
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("sqlite"), QStringLiteral("SQLite database file."), QStringLiteral("file")});
    p.addOption({QStringLiteral("pg"), QStringLiteral("PostgreSQL database name."), QStringLiteral("name")});
    p.addOption({QStringLiteral("host"), QStringLiteral("PostgreSQL host."), QStringLiteral("host")});
    p.addOption({QStringLiteral("port"), QStringLiteral("PostgreSQL port."), QStringLiteral("port")});
    p.addOption({QStringLiteral("user"), QStringLiteral("PostgreSQL user."), QStringLiteral("user")});
    p.addOption({QStringLiteral("demo"), QStringLiteral("Load the demo data.")});
    p.addOption({QStringLiteral("replace"), QStringLiteral("Replace an existing SQLite file.")});
    p.addOption({QStringLiteral("create"), QStringLiteral("Create the PostgreSQL database first.")});
    p.addOption({QStringLiteral("settings"), QStringLiteral("Point the user's settings at the database, keeping any already there.")});
    p.addOption({QStringLiteral("settings-only"), QStringLiteral("With --sqlite: only point the settings at the file.")});
    p.addOption({QStringLiteral("super-user"), QStringLiteral("Store the super user (password on standard input)."), QStringLiteral("name")});
    p.process(app);

    if (p.isSet(QStringLiteral("super-user"))) {
        QTextStream in(stdin);
        const QString password = in.readLine();
        if (password.isEmpty())
            return fail(QStringLiteral("no password on standard input"));
        // A super user the user already configured is kept.
        if (!settings::contains(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName"))
            || p.isSet(QStringLiteral("replace")))
            super_user::store(p.value(QStringLiteral("super-user")), password);
    }

    const bool demo = p.isSet(QStringLiteral("demo"));
    if (p.isSet(QStringLiteral("sqlite"))) {
        const QString file = p.value(QStringLiteral("sqlite"));
        if (p.isSet(QStringLiteral("settings-only"))) {
            writeSettingIfMissing(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
            writeSettingIfMissing(QStringLiteral("DBname"), file);
            return 0;
        }
        if (QFile::exists(file)) {
            if (!p.isSet(QStringLiteral("replace")))
                return fail(QStringLiteral("%1 exists (use --replace)").arg(file));
            QFile::remove(file);
        }
        // A fresh home has no data folder yet: make the file's folder.
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
        {
            // Make the file, then open it the way the program does (which
            // refuses a missing or empty file).
            QSqlDatabase init = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("init"));
            init.setDatabaseName(file);
            if (!init.open())
                return fail(init.lastError().text());
            QSqlQuery(init).exec(QStringLiteral("PRAGMA user_version=1"));
            QSqlQuery(init).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            init.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("init"));
        return createIn(QStringLiteral("QSQLITE"), {}, file, {}, demo, p.isSet(QStringLiteral("settings")));
    }

    if (p.isSet(QStringLiteral("pg"))) {
        const QString name = p.value(QStringLiteral("pg"));
        QString server = p.value(QStringLiteral("host"));
        if (p.isSet(QStringLiteral("port")))
            server += u':' + p.value(QStringLiteral("port"));
        const QString user = p.value(QStringLiteral("user"));
        QString error;
        if (p.isSet(QStringLiteral("create"))) {
            if (!connection::open(QStringLiteral("QPSQL"), user, {}, QStringLiteral("postgres"), server, &error))
                return fail(error);
            try {
                // Identifiers cannot be bound: accept plain names only.
                for (const QChar c : name)
                    if (!(c.isLetterOrNumber() || c == u'_'))
                        return fail(QStringLiteral("database name must be letters, digits and _"));
                db::exec(QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(name));
            } catch (const db::Error &e) {
                return fail(e.text());
            }
        }
        return createIn(QStringLiteral("QPSQL"), user, name, server, demo, p.isSet(QStringLiteral("settings")));
    }

    if (!p.isSet(QStringLiteral("super-user")))
        p.showHelp(1);
    return 0;
}
