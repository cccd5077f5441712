#include "shell/connection.h"

#include "common/db.h"
#include "common/message_box.h"
#include "platform/settings_store.h"
#include "common/login_state.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace {
constexpr auto kConnectionName = "vantrel";
const QString kGroup = QStringLiteral("DBConfig");
} // namespace

namespace connection {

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
        // A missing or empty file is a failed connection, never a new database.
        const QFileInfo file(database);
        if (database.isEmpty() || !file.isFile() || file.size() == 0) {
            if (error)
                *error = QStringLiteral("数据库文件不存在: ") + database;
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

} // namespace connection


bool ConnectDatabase(const QString &user, const QString &password, const QString &database,
                     const QString &server, const QString &driver)
{
    gConnectionString = connection::buildConnectionString(user, password, database, server);
    const QString chosen = driver.isEmpty() ? settings::read(kGroup, QStringLiteral("Driver")) : driver;
    QString error;
    if (connection::open(chosen, user, password, database, server, &error))
        return true;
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
