#pragma once
// Opening the one database connection (gConnection) from the per-user
// settings: application "Quillon2011", group "DBConfig", keys "Svr", "UID",
// "PWD", "DBname", and "Driver" ("QSQLITE", the default, where "DBname" is
// the database file; or "QPSQL", where "Svr" is host or host:port).
#include <QString>

// Reads the settings and connects; on failure shows "数据库连接失败!".
bool ConnectFromRegistry();
// Builds gConnectionString, replaces gConnection and opens it. On failure
// shows "错误信息：" and the description. `driver` empty means the setting.
bool ConnectDatabase(const QString &user, const QString &password, const QString &database,
                     const QString &server, const QString &driver = {});
// Close, set the same connection settings again, open. Throws db::Error.
void ReopenConnection();

namespace connection {
// The connection string as kept in gConnectionString.
QString buildConnectionString(const QString &user, const QString &password,
                              const QString &database, const QString &server);
// Opens gConnection without any message; the error text on failure.
bool open(const QString &driver, const QString &user, const QString &password,
          const QString &database, const QString &server, QString *error);
} // namespace connection
