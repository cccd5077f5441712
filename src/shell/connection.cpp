#include "shell/connection.h"

#include "common/db.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "platform/settings_store.h"
#include "common/login_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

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
    QFile f(database);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("数据库文件无法读取: %1（%2）").arg(QDir::toNativeSeparators(database), f.errorString());
    if (f.read(16) != QByteArray("SQLite format 3", 16))
        return QStringLiteral("不是 SQLite 数据库文件: %1").arg(QDir::toNativeSeparators(database));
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
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (error)
            *error = QStringLiteral("数据库驱动不可用: ") + driver;
        return false;
    }
    QSqlDatabase c = QSqlDatabase::addDatabase(driver, name);
    if (driver == QLatin1String("QSQLITE")) {
        // A missing, empty or foreign file is a failed connection, never a
        // new database; the message says which.
        const QString why = sqliteFileProblem(database);
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        c.setDatabaseName(database);
        c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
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
        c.setConnectOptions(QStringLiteral("connect_timeout=30"));
    }
    if (!c.open()) {
        if (error) {
            QString text = c.lastError().databaseText().trimmed();
            if (text.isEmpty())
                text = c.lastError().text().trimmed();
            // Never show the password, even where a driver echoes it.
            if (!password.isEmpty())
                text.replace(password, QStringLiteral("***"));
            *error = text;
        }
        return false;
    }
    return true;
}

bool hasProgramTables()
{
    try {
        if (db::engine() == db::Engine::PostgreSQL)
            return db::scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = ? "
                                             "AND table_schema = ANY (current_schemas(false))"),
                              {QStringLiteral("员工档案")}).toInt() > 0;
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                          {QStringLiteral("员工档案")}).toInt() > 0;
    } catch (const db::Error &) {
        return false;
    }
}

} // namespace connection


bool ConnectDatabase(const QString &user, const QString &password, const QString &database,
                     const QString &server, const QString &driver)
{
    // Kept without the password: nothing reads it back, and the connection
    // itself holds what it needs to reopen.
    gConnectionString = connection::buildConnectionString(user, password.isEmpty() ? QString() : QStringLiteral("***"),
                                                          database, server);
    const QString chosen = driver.isEmpty() ? settings::read(kGroup, QStringLiteral("Driver")) : driver;
    QString error;
    if (connection::open(chosen, user, password, database, server, &error)) {
        // A SQLite file of another program, or an empty or foreign server
        // database, opens, but is not ours.
        if (!connection::hasProgramTables()) {
            QSqlDatabase::database(QString::fromLatin1(kConnectionName), false).close();
            msg::show(QStringLiteral("错误信息：") + QStringLiteral("不是 Vantrel 数据库（没有表 员工档案）: ")
                          + QDir::toNativeSeparators(database),
                      msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("信息文本"));
            return false;
        }
        // A database made before the newer tables gets them now; a login
        // that may not create tables still works wherever they are not read.
        QStringList notes;
        try {
            notes = schema::addMissingTables();
        } catch (const db::Error &) {
        }
        // Rows stored twice before an index came: said, so that a person puts
        // them right; the program works meanwhile.
        for (const QString &note : std::as_const(notes))
            msg::show(note, msg::Icon::Warning, msg::Buttons::Ok, QStringLiteral("数据库提示"));
        return true;
    }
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
    QSqlDatabase c = db::connection();
    c.close();
    if (!c.open())
        throw db::Error(c.lastError().text());
}
