// Creates a Vantrel database from the schema, with or without the demo data,
// and (on request) points the user's settings at it without overwriting
// settings the user already has.
//
//   vantrel-dbsetup --sqlite FILE [--demo] [--replace] [--settings | --settings-only]
//   vantrel-dbsetup --sqlite FILE --backup TO
//   vantrel-dbsetup --sqlite FILE --restore FROM
//   vantrel-dbsetup --pg DBNAME [--host H] [--port P] [--user U] [--demo] [--create] [--settings]
//   vantrel-dbsetup --super-user NAME      (password read from standard input)
//
// A SQLite file is only ever written through SQLite: a new database is made
// apart and copied into the file whole, under an exclusive lock that a
// program holding the file refuses (the file is then left as it was), so
// the file's name never names a half-made database, and no -wal file of
// what was there before is read as the new one's. A backup is read
// through SQLite too, consistent while programs write.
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

#include "common/database_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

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

void pointSettingsAt(const QString &driver, const QString &user, const QString &database, const QString &server,
                     bool demo)
{
    writeSettingIfMissing(QStringLiteral("Driver"), driver);
    writeSettingIfMissing(QStringLiteral("DBname"), database);
    writeSettingIfMissing(QStringLiteral("Svr"), server);
    writeSettingIfMissing(QStringLiteral("UID"), user);
    writeSettingIfMissing(QStringLiteral("PWD"), QString());
    // A super user the user already configured is kept.
    if (demo && !settings::contains(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName")))
        super_user::store(kDemoSuperUser, kDemoSuperUserPassword);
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
    if (pointSettings)
        pointSettingsAt(driver, user, database, server, demo);
    return 0;
}

QString shown(const QString &file) { return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()); }

QString inUse(const QString &file)
{
    return QStringLiteral("%1 is in use: a program has it open (Vantrel at a workstation of this computer, or another "
                          "SQLite program). End every program that uses it, then run this again. Nothing was changed.")
        .arg(shown(file));
}

// A SQLite connection of the tool's own, closed and removed when it goes.
class Sqlite
{
public:
    Sqlite(const QString &name, const QString &file, const QString &options = {})
        : m_name(name)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        m_db.setDatabaseName(file);
        m_db.setConnectOptions(options);
        if (!m_db.open())
            m_error = m_db.lastError().text();
    }
    ~Sqlite()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Sqlite(const Sqlite &) = delete;
    Sqlite &operator=(const Sqlite &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    const QSqlDatabase &db() const { return m_db; }
    const QString &error() const { return m_error; }
    // SQLite's primary result code of the last failure.
    int code() const { return m_code & 0xff; }
    // Runs `sql`; the first value of its first row, or a null QString with
    // error() and code() set on failure.
    std::optional<QString> run(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m_db);
        if (!q.prepare(sql)) {
            fail(q.lastError());
            return std::nullopt;
        }
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            fail(q.lastError());
            return std::nullopt;
        }
        return q.next() ? q.value(0).toString() : QString();
    }

private:
    void fail(const QSqlError &e)
    {
        m_error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        m_code = e.nativeErrorCode().toInt();
    }
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
    int m_code = 0;
};

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "ok" from SQLite's check of the whole database, or what it found.
QString checked(Sqlite &c)
{
    const std::optional<QString> verdict = c.run(QStringLiteral("PRAGMA integrity_check"));
    return verdict ? *verdict : c.error();
}

// Removes what SQLite may have left beside a database file that is gone
// or is no database: a -wal file there would be read as the next file's
// own. Only when no program holds them (databaseInUse).
bool removeCompanions(const QString &file, QString *error)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = file + QLatin1String(suffix);
        const QFileInfo info(companion);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(companion)) {
            *error = QStringLiteral("cannot remove %1").arg(shown(companion));
            return false;
        }
    }
    return true;
}

// Makes `file` (new, or a file that is no SQLite database) the database of
// `source`: written apart beside it through SQLite, then given its name.
int placeNew(Sqlite &source, const QString &file)
{
    QString error;
    if (!removeCompanions(file, &error))
        return fail(error);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));
    const QString apart = QFileInfo(file).absoluteFilePath() + QStringLiteral(".vantrel-new");
    QFile::remove(apart);
    if (!source.run(QStringLiteral("VACUUM INTO ?"), {apart}))
        return fail(QStringLiteral("cannot write %1: %2").arg(shown(apart), source.error()));
    {
        Sqlite made(QStringLiteral("apart"), apart);
        if (!made.isOpen() || made.run(QStringLiteral("PRAGMA journal_mode=WAL")) != QStringLiteral("wal")) {
            QFile::remove(apart);
            return fail(QStringLiteral("cannot write %1: %2").arg(shown(apart), made.error()));
        }
    }
    if (::rename(QFile::encodeName(apart).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(apart);
        return fail(QStringLiteral("cannot give %1 its name").arg(shown(file)));
    }
    return 0;
}

// Makes the SQLite database `file` a whole copy of `source`'s: refused,
// with nothing changed, while a program has the file open; an existing
// file only with `mayReplace`. Its -wal and -shm files go with it.
int putInPlace(Sqlite &source, const QString &file, bool mayReplace)
{
    if (db::databaseInUse(file))
        return fail(inUse(file));
    if (!QFileInfo::exists(file))
        return placeNew(source, file);
    if (!mayReplace)
        return fail(QStringLiteral("%1 exists (use --replace)").arg(file));
    int result = 0;
    bool notADatabase = false;
    {
        // Held alone from here on: a program that has it open makes this
        // fail at once, one opening it now waits until the copy is made.
        Sqlite target(QStringLiteral("target"), file, QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!target.isOpen())
            return fail(target.error());
        if (!target.run(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) || !target.run(QStringLiteral("BEGIN EXCLUSIVE"))) {
            if (target.code() == 5 || target.code() == 6)
                return fail(inUse(file));
            if (target.code() != 26)   // SQLITE_NOTADB
                return fail(target.error());
            notADatabase = true;
        } else {
            target.run(QStringLiteral("COMMIT"));
            // In WAL mode, held alone (no -shm file, no -journal file); the
            // copy comes in as one write, and the close writes it into the
            // file and removes the -wal file.
            if (target.run(QStringLiteral("PRAGMA journal_mode=WAL")) != QStringLiteral("wal"))
                return fail(target.error());
            // A WAL database keeps its page size: a copy of another is made
            // with this one's first.
            const std::optional<QString> pageSize = target.run(QStringLiteral("PRAGMA page_size"));
            QTemporaryDir apart;
            std::optional<Sqlite> resized;
            const QSqlDatabase *from = &source.db();
            if (pageSize && source.run(QStringLiteral("PRAGMA page_size")) != *pageSize) {
                const QString copy = apart.filePath(QStringLiteral("resized.sqlite"));
                if (!apart.isValid() || !source.run(QStringLiteral("PRAGMA page_size=") + QString::number(pageSize->toInt()))
                    || !source.run(QStringLiteral("VACUUM INTO ?"), {copy}))
                    return fail(QStringLiteral("cannot copy into %1: %2").arg(shown(file), source.error()));
                resized.emplace(QStringLiteral("resized"), copy);
                from = &resized->db();
            }
            try {
                db::copyDatabase(*from, target.db());
            } catch (const db::Error &e) {
                return fail(QStringLiteral("cannot copy into %1: %2").arg(shown(file), e.databaseText()));
            }
            if (const QString verdict = checked(target); verdict != QLatin1String("ok"))
                result = fail(QStringLiteral("%1 does not check out whole: %2").arg(shown(file), verdict));
        }
    }
    if (notADatabase)
        return placeNew(source, file);
    return result;
}

// True when `path` (a file not there yet) names the -wal, -shm or -journal
// file of the database `file`: SQLite makes, reads and deletes those beside
// the file itself (its links followed) and beside the name it is given.
bool namesACompanion(const QString &path, const QString &file)
{
    const QFileInfo target(path);
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString at = folder + u'/' + target.fileName();
    const QFileInfo given(file);
    const QStringList bases{given.canonicalFilePath(),
                            QFileInfo(given.absolutePath()).canonicalFilePath() + u'/' + given.fileName()};
    for (const QString &base : bases)
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            if (!base.isEmpty() && at == base + QLatin1String(suffix))
                return true;
    return false;
}

// True when `path` names the -wal, -shm or -journal file of a file beside
// it (a database SQLite keeps those files for): never a database itself.
bool isACompanion(const QString &path)
{
    const QFileInfo info(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString name = info.fileName();
        if (name.size() > int(qstrlen(suffix)) && name.endsWith(QLatin1String(suffix))
            && QFileInfo(info.absolutePath() + u'/' + name.chopped(int(qstrlen(suffix)))).isFile())
            return true;
    }
    return false;
}

// A copy of the database `file` at `to` (a new file), read through SQLite:
// consistent, with what programs committed into its -wal file, also while
// they write.
int backUp(const QString &file, const QString &to)
{
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0)
        return fail(QStringLiteral("%1 is not a database file").arg(shown(file)));
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return fail(QStringLiteral("%1 exists: a backup is written to a new file").arg(shown(to)));
    // SQLite would take it for the database's own (and delete a -wal file
    // there when the database is closed).
    if (namesACompanion(to, file))
        return fail(QStringLiteral("%1 is the database's own -wal, -shm or -journal file: "
                                   "a backup is written to a file of its own, under another name")
                        .arg(shown(to)));
    Sqlite database(QStringLiteral("database"), file, QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.isOpen() || !database.run(QStringLiteral("VACUUM INTO ?"), {to}))
        return fail(QStringLiteral("cannot back up %1: %2").arg(shown(file), database.error()));
    Sqlite backup(QStringLiteral("backup"), to);
    if (const QString verdict = checked(backup); verdict != QLatin1String("ok"))
        return fail(QStringLiteral("the backup %1 does not check out whole: %2").arg(shown(to), verdict));
    QTextStream(stdout) << "backed up " << shown(file) << " to " << shown(to) << Qt::endl;
    return 0;
}

// The backup `from` put in place of the database `file`, whole; refused
// while a program has the file open, for a backup that does not check out
// or is no Vantrel database, and for the database itself.
int restore(const QString &from, const QString &file)
{
    const QFileInfo info(from);
    if (!info.isFile() || info.size() == 0)
        return fail(QStringLiteral("%1 is not a backup file").arg(shown(from)));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (sameFile(from, file + QLatin1String(suffix)))
            return fail(QStringLiteral("%1 is the database itself").arg(shown(from)));
    Sqlite backup(QStringLiteral("backup"), from, QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!backup.isOpen())
        return fail(QStringLiteral("cannot read the backup %1: %2").arg(shown(from), backup.error()));
    if (const QString verdict = checked(backup); verdict != QLatin1String("ok"))
        return fail(QStringLiteral("the backup %1 does not check out whole: %2").arg(shown(from), verdict));
    if (backup.run(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                   {QStringLiteral("员工档案")})
        != QStringLiteral("1"))
        return fail(QStringLiteral("%1 is no Vantrel database").arg(shown(from)));
    if (const int failed = putInPlace(backup, file, true))
        return failed;
    QTextStream(stdout) << "restored " << shown(from) << " as " << shown(file) << Qt::endl;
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
    p.addOption({QStringLiteral("replace"), QStringLiteral("Replace an existing SQLite file (refused while a program has it open).")});
    p.addOption({QStringLiteral("backup"), QStringLiteral("With --sqlite: write a backup of the database to a new file, also while programs use it."), QStringLiteral("to")});
    p.addOption({QStringLiteral("restore"), QStringLiteral("With --sqlite: put a backup in place of the database (refused while a program has it open)."), QStringLiteral("from")});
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
        // Another database's -wal file given as the database (a file
        // manager's completion): a restore or a replacement would put a
        // database in its place under the programs that commit into it.
        if (isACompanion(file))
            return fail(QStringLiteral("%1 is a database's own -wal, -shm or -journal file, not a database: "
                                       "name the database file itself")
                            .arg(shown(file)));
        if (p.isSet(QStringLiteral("settings-only"))) {
            writeSettingIfMissing(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
            writeSettingIfMissing(QStringLiteral("DBname"), file);
            return 0;
        }
        if (p.isSet(QStringLiteral("backup")))
            return backUp(file, p.value(QStringLiteral("backup")));
        if (p.isSet(QStringLiteral("restore")))
            return restore(p.value(QStringLiteral("restore")), file);
        if (QFileInfo::exists(file) && !p.isSet(QStringLiteral("replace")))
            return fail(QStringLiteral("%1 exists (use --replace)").arg(file));
        // Made apart, then copied into the file whole.
        QTemporaryDir apart;
        if (!apart.isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        const QString made = apart.filePath(QStringLiteral("vantrel.sqlite"));
        {
            // Make the file, then open it the way the program does (which
            // refuses a missing or empty file).
            Sqlite init(QStringLiteral("init"), made);
            if (!init.isOpen())
                return fail(init.error());
            init.run(QStringLiteral("PRAGMA user_version=1"));
        }
        if (const int failed = createIn(QStringLiteral("QSQLITE"), {}, made, {}, demo, false))
            return failed;
        connection::closeProgramConnection();
        {
            Sqlite source(QStringLiteral("source"), made);
            if (!source.isOpen())
                return fail(source.error());
            if (const int failed = putInPlace(source, file, p.isSet(QStringLiteral("replace"))))
                return failed;
        }
        if (p.isSet(QStringLiteral("settings")))
            pointSettingsAt(QStringLiteral("QSQLITE"), {}, file, {}, demo);
        return 0;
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
