#include "shell/connection.h"

#include "common/database_file.h"
#include "common/db.h"
#include "common/db_errors.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "platform/settings_store.h"
#include "common/login_state.h"

#include <QDir>
#include <QCursor>
#include <QGuiApplication>
#include <cerrno>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStorageInfo>

namespace {
constexpr auto kConnectionName = "vantrel";
const QString kGroup = QStringLiteral("DBConfig");
} // namespace

namespace connection {

QString sqliteFileProblem(const QString &database)
{
    const QString settingsFile = QDir::toNativeSeparators(settings::filePath());
    const QString create = QStringLiteral("\n创建数据库并写入设置：\nvantrel-dbsetup --sqlite 数据库文件 --settings");
    if (database.trimmed().isEmpty()) {
        if (!QFileInfo::exists(settings::filePath()))
            return QStringLiteral("没有连接设置，设置文件不存在：\n%1").arg(settingsFile) + create;
        return QStringLiteral("没有设置数据库：设置文件的 [DBConfig] 中没有 DBname：\n%1").arg(settingsFile) + create;
    }
    const QFileInfo file(database);
    if (!file.exists())
        return QStringLiteral("数据库文件不存在: %1\n（设置文件 %2 的 [DBConfig] DBname）")
                   .arg(QDir::toNativeSeparators(database), settingsFile) + create;
    if (!file.isFile())
        return QStringLiteral("数据库文件不是文件: %1").arg(QDir::toNativeSeparators(database));
    if (file.size() == 0)
        return QStringLiteral("数据库文件是空的: %1（不是 Vantrel 数据库）").arg(QDir::toNativeSeparators(database));
    // Whether it is a SQLite file at all is SQLite's to say, at the first
    // read: a descriptor of the file opened and closed here would drop the
    // locks that the process's other connections hold on it.
    return {};
}

QString buildConnectionString(const QString &user, const QString &password,
                              const QString &database, const QString &server)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password
        + QStringLiteral(";Persist Security Info=False;User ID=") + user
        + QStringLiteral(";Initial Catalog='") + database + QStringLiteral("';Data Source='")
        + server + QStringLiteral("'");
}

bool open(const QString &driverName, const QString &user, const QString &password,
          const QString &database, const QString &server, QString *error)
{
    const QString name = QString::fromLatin1(kConnectionName);
    const QString driver = driverName.trimmed().isEmpty() ? QStringLiteral("QSQLITE") : driverName.trimmed();
    if (QSqlDatabase::contains(name))
        closeProgramConnection();
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (error)
            *error = QStringLiteral("数据库驱动不可用: ") + driver;
        return false;
    }
    QSqlDatabase c = QSqlDatabase::addDatabase(driver, name);
    if (driver == QLatin1String("QSQLITE")) {
        // A missing, empty or foreign file is a failed connection, never a
        // new database; the message says which.
        QString why = sqliteFileProblem(database);
        // A -wal file beside it that is another file's, or programs using
        // it through another name's.
        if (why.isEmpty())
            why = db::companionsProblem(database);
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        c.setDatabaseName(database);
        c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(db::kFileLockWaitSeconds * 1000));
    } else {
        QString host = server;
        const int colon = host.lastIndexOf(u':');
        if (colon > 0) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (ok) {
                c.setPort(port);
                host = host.left(colon);
            }
        }
        c.setHostName(host);
        c.setDatabaseName(database);
        c.setUserName(user);
        c.setPassword(password);
        // Every session (this one, one opened anew, a worker's clone)
        // waits for another's lock within the bound, never for good. A
        // server whose computer left the network (or a firewall dropping
        // the connection) is noticed within about half a minute, as a
        // connection that broke, instead of the system's two hours: the
        // socket probes an idle connection after 10 s, every 5 s, three
        // times, and gives up on data unacknowledged for 30 s.
        c.setConnectOptions(QStringLiteral("connect_timeout=30;keepalives=1;keepalives_idle=10;"
                                           "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=30000;"
                                           "options='-c lock_timeout=%1'")
                                .arg(db::kServerLockWaitSeconds * 1000));
    }
    if (!c.open()) {
        if (error) {
            QString text = c.lastError().databaseText().trimmed();
            if (text.isEmpty())
                text = c.lastError().text().trimmed();
            // Never show the password, even where a driver echoes it.
            if (!password.isEmpty())
                text.replace(password, QStringLiteral("***"));
            // A login without the right to connect is told in our words.
            if (text.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
                text = dberrors::userMessage(QStringLiteral("42501"), text);
            *error = text;
        }
        return false;
    }
    db::useWal(c);
    db::connectionOpened();
    // At the end the program's connection is closed as at a new log-in.
    static const bool closedAtExit = [] {
        qAddPostRoutine(&closeProgramConnection);
        return true;
    }();
    Q_UNUSED(closedAtExit);
    return true;
}

void closeProgramConnection()
{
    const QString name = QString::fromLatin1(kConnectionName);
    if (!QSqlDatabase::contains(name))
        return;
    db::closeWorkerConnections();
    db::forgetPrepared();
    {
        QSqlDatabase c = QSqlDatabase::database(name, false);
        db::settleBeforeClose(c);
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

QString engineCode(const db::Error &e)
{
    return QStringLiteral("%1 错误 %2")
        .arg(db::engine() == db::Engine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
             e.nativeCode().isEmpty() ? QStringLiteral("?") : e.nativeCode());
}

// What the engine said when the database could not be read, and what to do.
QString unreadable(const db::Error &e, const QString &database)
{
    const QString name = QDir::toNativeSeparators(database);
    const QString folder = QDir::toNativeSeparators(QFileInfo(database).absolutePath());
    const QString code = engineCode(e);
    const QString said = e.nativeCode();
    if (db::engine() == db::Engine::PostgreSQL) {
        if (said == QLatin1String("42501"))
            return QStringLiteral("没有读取数据库 %1 的权限（%2）。\n请让数据库管理员给这个登录用户授权，然后重新登录。").arg(name, code);
        if (said == QLatin1String("55P03") || said == QLatin1String("40P01"))
            return QStringLiteral("数据库 %1 正被其他程序锁定，无法读取（%2）。\n请等其他程序完成后重新登录。").arg(name, code);
        if (said.startsWith(QLatin1String("08")) || said.startsWith(QLatin1String("57P")))
            return QStringLiteral("与数据库服务器的连接中断了，无法读取数据库 %1（%2）。\n请检查网络和数据库服务器后重新登录。").arg(name, code);
        return QStringLiteral("无法读取数据库 %1（%2）：%3\n请与系统管理员联系。").arg(name, code, e.text());
    }
    // A full disk: SQLite says "disk I/O error" when the -shm file it needs
    // to read a WAL database cannot grow (the system said ENOSPC, or the
    // disk has no room left).
    const QStorageInfo disk(QFileInfo(database).absolutePath());
    const bool noRoom = disk.isValid() && disk.isReady() && disk.bytesAvailable() < 64 * 1024;
    if ((e.number() & 0xff) == 13 || e.systemErrno() == ENOSPC || ((e.number() & 0xff) == 10 && noRoom))
        return QStringLiteral("数据库文件所在的磁盘已满，无法读取数据库：%1（%2）。\n"
                              "请腾出磁盘空间（删除不需要的文件，或请系统管理员处理），然后重新登录。")
            .arg(name, code);
    switch (e.number() & 0xff) {
    case 5:    // SQLITE_BUSY
    case 6:    // SQLITE_LOCKED
        return QStringLiteral("数据库文件正被其他程序锁定，等待后仍无法读取：%1（%2）。\n"
                              "请关闭独占使用这个数据库文件的程序（数据库工具、备份或复制程序等），然后重新登录。")
            .arg(name, code);
    case 8:    // SQLITE_READONLY
        return QStringLiteral("数据库文件只能读不能写：%1（%2）。\n"
                              "请让系统管理员给数据库文件和它所在的文件夹“%3”写入权限，然后重新登录。")
            .arg(name, code, folder);
    case 14:   // SQLITE_CANTOPEN
        return QStringLiteral("无法打开数据库文件：%1（%2）。\n"
                              "常见的原因是数据库所在的文件夹“%3”不可写：使用 WAL 日志的数据库在读取时也要在这个文件夹里建立 -shm 和 -wal 文件。"
                              "请让系统管理员给这个文件夹写入权限；或者等所有使用它的程序都退出后，把数据库文件连同它旁边的 -wal、-shm 文件一起移到可写的文件夹"
                              "（并在设置中改用新位置），然后重新登录。")
            .arg(name, code, folder);
    case 10:   // SQLITE_IOERR
        return QStringLiteral("读取数据库文件时发生读写错误（磁盘或网络故障）：%1（%2）。\n请检查磁盘或网络连接后重新登录。")
            .arg(name, code);
    case 11:   // SQLITE_CORRUPT
        return QStringLiteral("数据库文件已损坏，无法读取：%1（%2）。\n"
                              "请不要在这个文件上重新建立数据库：请用备份恢复（vantrel-dbsetup --restore，见说明书），或与系统管理员联系。")
            .arg(name, code);
    case 26:   // SQLITE_NOTADB: not a SQLite file, or its first page damaged
        return QStringLiteral("不是 SQLite 数据库文件，或者数据库文件已损坏，无法读取：%1（%2）。\n"
                              "请检查设置中的数据库文件名；如果它确实是本程序的数据库，请不要在这个文件上重新建立数据库："
                              "请用备份恢复（vantrel-dbsetup --restore，见说明书），或与系统管理员联系。")
            .arg(name, code);
    default:
        return QStringLiteral("无法读取数据库 %1（%2）：%3\n请与系统管理员联系。").arg(name, code, e.text());
    }
}

} // namespace

QString programTablesProblem(const QString &database)
{
    try {
        const bool there = db::engine() == db::Engine::PostgreSQL
            ? db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE tablename = ? "
                                        "AND schemaname = ANY (current_schemas(false))"),
                         {QStringLiteral("员工档案")}).toInt() > 0
            : db::scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                         {QStringLiteral("员工档案")}).toInt() > 0;
        if (!there)
            return QStringLiteral("不是 Vantrel 数据库（没有表 员工档案）: ") + QDir::toNativeSeparators(database);
        // Listed is not yet readable (a server login without the right).
        db::select(QStringLiteral("SELECT 工号 FROM 员工档案 WHERE 1 = 0"));
        return {};
    } catch (const db::Error &e) {
        return unreadable(e, database);
    }
}

QString journalModeProblem(const QString &database)
{
    if (db::engine() != db::Engine::SQLite)
        return {};
    try {
        // One that only reads stays as it is (it cannot be switched).
        if (db::readOnly())
            return {};
        QString mode = db::scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower();
        if (mode == QLatin1String("wal"))
            return {};
        // Held by another program a moment ago: switched now, and its -wal
        // and -shm files known from now on.
        mode = db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower();
        if (mode == QLatin1String("wal")) {
            db::rememberDatabaseFile(db::connection());
            return {};
        }
        return QStringLiteral("数据库文件 %1 不能切换到本程序使用的 WAL 日志方式（现在是 %2）。\n"
                              "请关闭其他使用这个数据库文件的程序（数据库工具、备份或复制程序等），然后重新登录。")
            .arg(QDir::toNativeSeparators(database), mode);
    } catch (const db::Error &e) {
        return unreadable(e, database);
    }
}

QString networkProblem(const QString &database)
{
    if (db::engine() != db::Engine::SQLite)
        return {};
    const QString kind = db::networkFileSystem(database);
    if (kind.isEmpty())
        return {};
    return QStringLiteral("数据库文件 %1 在网络文件系统（%2）上。\n"
                          "SQLite 数据库只能由同一台电脑上的程序共同使用：如果其他电脑上的程序也打开这个文件，"
                          "保存的数据会丢失，数据库还会损坏。\n"
                          "几台电脑上的工作站要共用一个数据库，请使用 PostgreSQL 数据库服务器（见说明书）。"
                          "只有这台电脑使用这个文件时，可以继续。")
        .arg(QDir::toNativeSeparators(database), kind);
}

bool mayNotCreateTables(const db::Error &e)
{
    const QString t = e.databaseText();
    return e.nativeCode() == QLatin1String("42501") || t.contains(QLatin1String("permission denied"), Qt::CaseInsensitive) ||
           t.contains(QLatin1String("must be owner of"), Qt::CaseInsensitive);
}

QString readOnlyProblem(const QString &database)
{
    bool readOnly = false;
    try {
        readOnly = db::readOnly();
    } catch (const db::Error &) {
        return {};   // not told; a refused save still says why
    }
    if (!readOnly)
        return {};
    const QString name = QDir::toNativeSeparators(database);
    const QString meanwhile = QStringLiteral("现在可以查看数据，但收款、开票、保存等任何修改都不会成功。\n");
    if (db::engine() == db::Engine::PostgreSQL)
        return QStringLiteral("数据库 %1 现在只允许读取，不允许修改（只读的备用服务器，或设置了只读）。\n").arg(name) + meanwhile
            + QStringLiteral("请让数据库管理员把连接设置改到可以写入的主服务器（或取消只读设置），然后重新登录。");
    return QStringLiteral("数据库文件只能读取，不能写入：%1\n（没有写入权限、文件被设为不可修改，或在只读的磁盘上）。\n").arg(name) + meanwhile
        + QStringLiteral("请让系统管理员给数据库文件和它所在的文件夹“%1”写入权限（并取消文件的不可修改属性），然后重新登录。")
              .arg(QDir::toNativeSeparators(QFileInfo(database).absolutePath()));
}

} // namespace connection


namespace {

// The wait cursor while it lives (none without a GUI application).
struct WaitCursor
{
    WaitCursor()
        : shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    bool shown;
};

} // namespace

bool ConnectDatabase(const QString &user, const QString &password, const QString &database,
                     const QString &server, const QString &driver)
{
    // Kept without the password: nothing reads it back, and the connection
    // itself holds what it needs to reopen.
    gConnectionString = connection::buildConnectionString(user, password.isEmpty() ? QString() : QStringLiteral("***"),
                                                          database, server);
    const QString chosen = driver.isEmpty() ? settings::read(kGroup, QStringLiteral("Driver")) : driver;
    QString error;
    // Opening may wait for a lock another program holds (up to the busy
    // timeout) or for a server: the wait cursor says the program is working,
    // and goes before any message.
    std::optional<WaitCursor> waiting(std::in_place);
    if (connection::open(chosen, user, password, database, server, &error)) {
        // A SQLite file of another program, or an empty or foreign server
        // database, opens, but is not ours.
        // A database that cannot be read says what the engine said.
        if (const QString problem = connection::programTablesProblem(database); !problem.isEmpty()) {
            db::forgetPrepared();
            QSqlDatabase::database(QString::fromLatin1(kConnectionName), false).close();
            waiting.reset();
            msg::show(QStringLiteral("错误信息：") + problem, msg::Icon::Information, msg::Buttons::Ok,
                      QStringLiteral("信息文本"));
            return false;
        }
        // The journal mode the program relies on (a restored backup comes
        // in the older one), or why it cannot be had.
        if (const QString problem = connection::journalModeProblem(database); !problem.isEmpty()) {
            connection::closeProgramConnection();
            waiting.reset();
            msg::show(QStringLiteral("错误信息：") + problem, msg::Icon::Information, msg::Buttons::Ok,
                      QStringLiteral("信息文本"));
            return false;
        }
        // A database that takes no writes is told at once: it can be looked
        // at, but nothing can be saved or collected.
        const QString readOnly = connection::readOnlyProblem(database);
        // A SQLite file on another computer's disk serves this computer
        // only: told, and the log-in goes on.
        const QString network = connection::networkProblem(database);
        // A database made before the newer tables gets them now; one
        // already at this version is only read. A login that may not create
        // tables still works wherever they are not read. An upgrade that
        // waited too long for another workstation is told, and the log-in
        // tried again later: nothing of it was written. Any other failure
        // of the upgrade (nothing of it stays: one transaction) is told and
        // refuses the log-in, so that no window works over tables half the
        // program expects.
        QStringList notes;
        if (readOnly.isEmpty()) {
            try {
                notes = schema::upgrade();
            } catch (const db::Error &e) {
                if (!connection::mayNotCreateTables(e)) {
                    db::forgetPrepared();
                    QSqlDatabase::database(QString::fromLatin1(kConnectionName), false).close();
                    waiting.reset();
                    msg::show(QStringLiteral("错误信息：") +
                                  (db::isLockWait(e) ? e.text()
                                                     : QStringLiteral("数据库需要升级，但升级没有完成：%1\n"
                                                                      "升级没有保存任何修改，这次没有登录。请处理后重新登录；"
                                                                      "一再出现时请与系统管理员联系。")
                                                           .arg(e.text())),
                              msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("信息文本"));
                    return false;
                }
            }
        }
        waiting.reset();
        if (!network.isEmpty())
            msg::show(network, msg::Icon::Warning, msg::Buttons::Ok, QStringLiteral("数据库提示"));
        if (!readOnly.isEmpty())
            msg::show(readOnly, msg::Icon::Warning, msg::Buttons::Ok, QStringLiteral("数据库提示"));
        // Rows stored twice before an index came: said, so that a person puts
        // them right; the program works meanwhile.
        for (const QString &note : std::as_const(notes))
            msg::show(note, msg::Icon::Warning, msg::Buttons::Ok, QStringLiteral("数据库提示"));
        return true;
    }
    waiting.reset();
    msg::show(QStringLiteral("错误信息：") + error, msg::Icon::Information, msg::Buttons::Ok,
              QStringLiteral("信息文本"));
    return false;
}

bool ConnectFromRegistry()
{
    const QString server = settings::read(kGroup, QStringLiteral("Svr"));
    const QString user = settings::read(kGroup, QStringLiteral("UID"));
    const QString password = settings::read(kGroup, QStringLiteral("PWD"));
    const QString database = settings::read(kGroup, QStringLiteral("DBname"));
    const QString driver = settings::read(kGroup, QStringLiteral("Driver"));
    if (ConnectDatabase(user, password, database, server, driver))
        return true;
    msg::show(QStringLiteral("数据库连接失败!"), msg::Icon::Information, msg::Buttons::Ok,
              QStringLiteral("连接提示"));
    return false;
}

void ReopenConnection()
{
    // A file no longer there (moved away) is not made anew, empty. Looked
    // at by name alone (stat): a descriptor of the file opened and closed
    // here would drop the connection's locks on it.
    const QSqlDatabase c = db::connection();
    if (c.driverName() == QLatin1String("QSQLITE")) {
        const QFileInfo file(c.databaseName());
        if (!file.isFile() || file.size() == 0)
            throw db::Error(connection::sqliteFileProblem(c.databaseName()), QStringLiteral("CONNECT"));
        // Another file under its name (a backup put in place): the windows
        // hold what they read from the file the program has open, and would
        // write it into the other one. Only a new log-in moves to that file.
        if (const QString changed = db::databaseFileChanged(c.databaseName()); !changed.isEmpty())
            throw db::Error(changed, QStringLiteral("CONNECT"));
    }
    db::reopen();
}
