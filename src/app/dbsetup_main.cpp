// Creates a Vantrel database from the schema, with or without the demo data,
// and (on request) points the user's settings at it without overwriting
// settings the user already has.
//
//   vantrel-dbsetup --sqlite FILE [--demo] [--replace [--discard-data]] [--settings | --settings-only]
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
// An existing file is never replaced by following the tool's advice:
// --settings on an existing file points the settings at it as
// --settings-only does and leaves its database alone, and --replace of a
// database that holds data (or of a file that is no database, perhaps a
// damaged one) is refused unless --discard-data says so too; then a backup
// of it is kept first, beside it, and the tool says where. A restore keeps
// one of the database it replaces alike.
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
#include <QDateTime>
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

QString shown(const QString &file) { return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()); }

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

// Points the settings at the SQLite file `file` as --settings-only does
// (keys the user already has are kept; the file by its whole path, which
// the program finds whatever folder it starts in) and, when asked, says
// which database they name now.
void pointSettingsAtFile(const QString &file, bool tell)
{
    const QString group = QStringLiteral("DBConfig");
    writeSettingIfMissing(QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    writeSettingIfMissing(QStringLiteral("DBname"), QFileInfo(file).absoluteFilePath());
    if (!tell)
        return;
    const QString driver = settings::read(group, QStringLiteral("Driver"));
    const QString named = settings::read(group, QStringLiteral("DBname"));
    QTextStream out(stdout);
    if (driver == QLatin1String("QSQLITE") && QFileInfo(named).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        out << "the settings (" << settings::filePath() << ") name " << shown(file) << " as this desk's database" << Qt::endl;
    else
        out << "the settings (" << settings::filePath() << ") already name another database (" << driver << " "
            << named << ") and were kept: edit DBname there to change it" << Qt::endl;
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
        // A server database that has the program's tables already (the
        // command of a further desk): left as it is, its settings written
        // when asked (never the demo's super user).
        if (driver == QLatin1String("QPSQL")
            && db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE tablename = ? "
                                         "AND schemaname = ANY (current_schemas(false))"),
                          {QStringLiteral("员工档案")}).toInt() > 0) {
            if (!pointSettings)
                return fail(QStringLiteral("the database %1 has Vantrel's tables already: nothing was changed. "
                                           "To point this desk's settings at it, use --settings.").arg(database));
            pointSettingsAt(driver, user, database, server, false);
            QTextStream(stdout) << "the database " << database << " has Vantrel's tables already and was left as it is"
                                << (demo ? " (no demo data loaded)" : "") << "; the settings (" << settings::filePath()
                                << ") keep the keys they had and name it where they had none" << Qt::endl;
            return 0;
        }
        schema::create(demo);
    } catch (const db::Error &e) {
        return fail(e.text() + QStringLiteral("\n") + e.statement());
    }
    if (pointSettings)
        pointSettingsAt(driver, user, database, server, demo);
    return 0;
}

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

// The tables of the database that hold at least one row, by name; nothing
// when the database cannot be read whole (then it may hold anything).
std::optional<QStringList> tablesWithRows(Sqlite &c)
{
    QStringList names;
    {
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite|_%' "
                                   "ESCAPE '|' ORDER BY name")))
            return std::nullopt;
        while (q.next())
            names << q.value(0).toString();
    }
    // Filled by the schema itself in every new database, demo or not: rows
    // there alone are no data of anyone's.
    names.removeAll(QStringLiteral("数据库版本"));
    names.removeAll(QStringLiteral("系统设置表"));
    QStringList filled;
    for (const QString &name : names) {
        // A name read from the file itself, quoted as SQLite quotes one.
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        const std::optional<QString> any =
            c.run(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM \"%1\" LIMIT 1)").arg(quoted));
        if (!any)
            return std::nullopt;
        if (*any != QLatin1String("0"))
            filled << name;
    }
    return filled;
}

// A name beside `file` for what it held before the tool replaced it, not
// taken yet.
QString keptName(const QString &file, const QString &why)
{
    const QString base = QFileInfo(file).absoluteFilePath() + QStringLiteral(".before-") + why + u'-'
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

// What a replacement may do with the file it replaces.
struct Replacing
{
    bool mayReplace = false;       // an existing file is replaced
    bool mayDiscardData = false;   // also one holding data (a backup kept first)
    QString why;                   // "replace", "restore": in the backup's name
};

QString holdsData(const QString &file, const std::optional<QStringList> &filled)
{
    const QString what = filled
        ? QStringLiteral("holds a database with data (rows in %1 of its tables, %2)")
              .arg(filled->size())
              .arg(filled->mid(0, 3).join(QStringLiteral(", ")) + (filled->size() > 3 ? QStringLiteral(", ...") : QString()))
        : QStringLiteral("holds a database that could not be read whole (it may hold data)");
    return QStringLiteral("%1 %2: --replace would put a new database in its place, and what it holds would be gone. "
                          "Nothing was changed. To point this desk's settings at it, use --settings-only. "
                          "To replace it all the same, add --discard-data: a backup of it is kept first, beside it.")
        .arg(shown(file), what);
}

// A backup of the database `target` has open (held alone), beside `file`,
// written by SQLite and checked whole before anything is replaced.
int keepBackup(Sqlite &target, const QString &file, const QString &why)
{
    const QString to = keptName(file, why);
    if (!target.run(QStringLiteral("VACUUM INTO ?"), {to})) {
        const QString error = target.error();
        QFile::remove(to);
        return fail(QStringLiteral("cannot keep a backup of %1 as %2: %3. Nothing was changed.").arg(shown(file), shown(to), error));
    }
    {
        Sqlite kept(QStringLiteral("kept"), to, QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (const QString verdict = checked(kept); verdict != QLatin1String("ok"))
            return fail(QStringLiteral("the backup %1 of %2 does not check out whole: %3. Nothing was changed.")
                            .arg(shown(to), shown(file), verdict));
    }
    QTextStream(stdout) << "kept a backup of " << shown(file) << " as it was: " << shown(to) << Qt::endl;
    return 0;
}

// A file that is no SQLite database (perhaps a damaged one) moved aside
// beside it, with the -wal, -shm and -journal files that go with it under
// its new name, so that nothing of it is lost and nothing of it is read
// as the new database's.
int moveAside(const QString &file, const QString &why)
{
    const QString to = keptName(file, why);
    for (const char *suffix : {"-wal", "-shm", "-journal", ""}) {
        const QString from = file + QLatin1String(suffix);
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
            continue;
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to + QLatin1String(suffix)).constData()) != 0)
            return fail(QStringLiteral("cannot move %1 aside to %2").arg(shown(from), shown(to + QLatin1String(suffix))));
    }
    QTextStream(stdout) << "moved " << shown(file) << " (no SQLite database, or a damaged one) aside, as it was: "
                        << shown(to) << Qt::endl;
    return 0;
}

// Makes the SQLite database `file` a whole copy of `source`'s: refused,
// with nothing changed, while a program has the file open; an existing
// file only as `how` allows, one holding data kept first. Its -wal and
// -shm files go with it.
int putInPlace(Sqlite &source, const QString &file, const Replacing &how)
{
    if (db::databaseInUse(file))
        return fail(inUse(file));
    if (!QFileInfo::exists(file))
        return placeNew(source, file);
    if (!how.mayReplace)
        return fail(QStringLiteral("%1 exists: nothing was changed").arg(shown(file)));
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
            if (!how.mayDiscardData)
                return fail(QStringLiteral("%1 is no SQLite database, or a damaged one: --replace would put a new "
                                           "database in its place, and what it holds would be gone. Nothing was changed. "
                                           "To replace it all the same, add --discard-data: it is moved aside first, "
                                           "beside it, under another name.")
                                .arg(shown(file)));
            notADatabase = true;
        } else {
            target.run(QStringLiteral("COMMIT"));
            // A database with data is replaced only when the user said so,
            // and kept first, read under the same lock as the replacement
            // (nothing can be written in between).
            if (const std::optional<QStringList> filled = tablesWithRows(target); !filled || !filled->isEmpty()) {
                if (!how.mayDiscardData)
                    return fail(holdsData(file, filled));
                if (const int failed = keepBackup(target, file, how.why))
                    return failed;
            }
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
    if (notADatabase) {
        if (const int failed = moveAside(file, how.why))
            return failed;
        return placeNew(source, file);
    }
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
    if (const int failed = putInPlace(backup, file, {true, true, QStringLiteral("restore")}))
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
    p.addOption({QStringLiteral("replace"), QStringLiteral("Replace an existing SQLite file (refused while a program has it open, and for a database with data without --discard-data).")});
    p.addOption({QStringLiteral("discard-data"), QStringLiteral("With --replace: replace also a database that holds data (or a file that is no database), keeping a backup of it beside it first.")});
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
            pointSettingsAtFile(file, false);
            return 0;
        }
        if (p.isSet(QStringLiteral("backup")))
            return backUp(file, p.value(QStringLiteral("backup")));
        if (p.isSet(QStringLiteral("restore")))
            return restore(p.value(QStringLiteral("restore")), file);
        const bool replace = p.isSet(QStringLiteral("replace"));
        if (p.isSet(QStringLiteral("discard-data")) && !replace)
            return fail(QStringLiteral("--discard-data goes with --replace"));
        if (QFileInfo::exists(file) && !replace) {
            // A desk's settings for a database that is there already (a
            // second desk of this computer): written, the database left
            // as it is.
            if (p.isSet(QStringLiteral("settings"))) {
                QTextStream(stdout) << shown(file) << " exists: its database was left as it is"
                                    << (demo ? " (no demo data loaded)" : "") << Qt::endl;
                pointSettingsAtFile(file, true);
                return 0;
            }
            return fail(QStringLiteral("%1 exists: nothing was changed. To point this desk's settings at it, use "
                                       "--settings-only; to make a new database in its place, --replace (a database "
                                       "that holds data also needs --discard-data, and is backed up first).")
                            .arg(shown(file)));
        }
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
            if (const int failed = putInPlace(source, file, {replace, p.isSet(QStringLiteral("discard-data")), QStringLiteral("replace")}))
                return failed;
        }
        if (p.isSet(QStringLiteral("settings")))
            pointSettingsAt(QStringLiteral("QSQLITE"), {}, QFileInfo(file).absoluteFilePath(), {}, demo);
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
