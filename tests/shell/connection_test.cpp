#include "common/message_box.h"
#include "platform/settings_store.h"
#include "shell/connection.h"
#include "common/login_state.h"
#include "shell/super_user.h"
#include "support/test_db.h"

#include <QTemporaryDir>

TEST(ConnectionString, BuiltAsTheSuiteExpects)
{
    struct Case { const char *user, *pwd, *db, *svr, *expected; };
    const Case cases[] = {
        {"sa", "", "wy", "srv",
         "Provider=SQLOLEDB.1;Password=;Persist Security Info=False;User ID=sa;Initial Catalog='wy';Data Source='srv'"},
        {"", "", "", "",
         "Provider=SQLOLEDB.1;Password=;Persist Security Info=False;User ID=;Initial Catalog='';Data Source=''"},
        // Pasted unchanged, without escaping.
        {"u", "a;b", "o'db", "h",
         "Provider=SQLOLEDB.1;Password=a;b;Persist Security Info=False;User ID=u;Initial Catalog='o'db';Data Source='h'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(connection::buildConnectionString(QString::fromUtf8(c.user), QString::fromUtf8(c.pwd),
                                                    QString::fromUtf8(c.db), QString::fromUtf8(c.svr)),
                  QString::fromUtf8(c.expected));
}

TEST(Connection, MissingOrEmptySqliteFileFailsWithBothMessages)
{
    QTemporaryDir dir;
    settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString &file : {dir.filePath(QStringLiteral("missing.sqlite")), empty}) {
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), file);
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), QStringLiteral("s3cret"));
        msg::Recorder rec;
        EXPECT_FALSE(ConnectFromRegistry());
        ASSERT_EQ(rec.shown().size(), 2);
        EXPECT_TRUE(rec.shown().at(0).text.startsWith(QStringLiteral("错误信息：")));
        EXPECT_EQ(rec.shown().at(0).title, QStringLiteral("信息文本"));
        EXPECT_EQ(rec.shown().at(1).text, QStringLiteral("数据库连接失败!"));
        EXPECT_EQ(rec.shown().at(1).title, QStringLiteral("连接提示"));
        EXPECT_FALSE(rec.shown().at(0).text.contains(QStringLiteral("s3cret")));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.sqlite"))));
    }
}

TEST(Connection, UnreachableServerNeverShowsThePassword)
{
    msg::Recorder rec;
    EXPECT_FALSE(ConnectDatabase(QStringLiteral("nobody"), QStringLiteral("pw-Xy9"), QStringLiteral("none"),
                                 QStringLiteral("127.0.0.1:1"), QStringLiteral("QPSQL")));
    ASSERT_FALSE(rec.shown().isEmpty());
    for (const auto &s : rec.shown())
        EXPECT_FALSE(s.text.contains(QStringLiteral("pw-Xy9")));
    // The string itself is kept as built.
    EXPECT_TRUE(gConnectionString.contains(QStringLiteral("Password=pw-Xy9;")));
}

TEST(SuperUser, SaltedHashVerifies)
{
    const QString stored = super_user::hashPassword(QStringLiteral("admin1"));
    EXPECT_FALSE(stored.contains(QStringLiteral("admin1")));
    EXPECT_TRUE(super_user::verifyPassword(QStringLiteral("admin1"), stored));
    EXPECT_FALSE(super_user::verifyPassword(QStringLiteral("Admin1"), stored));
    EXPECT_FALSE(super_user::verifyPassword(QStringLiteral("admin1 "), stored));
    EXPECT_NE(stored, super_user::hashPassword(QStringLiteral("admin1")));   // salted
    EXPECT_FALSE(super_user::verifyPassword(QStringLiteral("x"), QStringLiteral("garbage")));
}
