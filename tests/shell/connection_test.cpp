#include "common/db.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "platform/settings_store.h"
#include "shell/connection.h"
#include "shell/frmLogin.h"
#include "support/ui.h"
#include "common/login_state.h"
#include "shell/super_user.h"
#include "support/sqlite_locks.h"
#include "support/lock_holder.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <thread>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
    // The kept string holds no password (nothing reads it back).
    EXPECT_FALSE(gConnectionString.contains(QStringLiteral("pw-Xy9")));
    EXPECT_TRUE(gConnectionString.contains(QStringLiteral("User ID=nobody;")));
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

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// Values as the settings store writes them and as a person writes them by
// hand: "," is no list, ";" no comment, a quote no open string.
TEST(Settings, HandWrittenAndStoredValuesReadAsMeant)
{
    QTemporaryDir dir;
    settings::setFolder(dir.path());
    struct Case { const char *line; const char *value; };
    const Case cases[] = {
        {R"(PWD=a,b)", "a,b"},
        {R"(PWD=a;b)", "a;b"},
        {R"(PWD=a=b)", "a=b"},
        {R"(PWD=a"b)", R"(a"b)"},
        {R"(PWD=  a b  )", "a b"},
        {R"(PWD=x,y; z="q" =w)", R"(x,y; z="q" =w)"},
        {R"(PWD=" a,b;c=d \"e\" \\ ")", R"( a,b;c=d "e" \ )"},   // the quoted form, blanks kept
        {R"(PWD="")", ""},
        {R"(PWD=plain)", "plain"},
        {"PWD=/home/王芳/数据/demo.sqlite", "/home/王芳/数据/demo.sqlite"},
        {R"(PWD=a\\b,c\"d)", R"(a\b,c"d)"},   // escapes in the typed form too
    };
    for (const Case &c : cases) {
        // A bare quote must not swallow the lines after it.
        writeFile(settings::filePath(), QByteArray("[DBConfig]\nUID=before\n") + c.line + "\nSvr=after\n[Vantrel]\nPWD=other\n");
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD")), QString::fromUtf8(c.value)) << c.line;
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID")), QStringLiteral("before")) << c.line;
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("Svr")), QStringLiteral("after")) << c.line;
    }
    // Writing another value keeps the values written by hand as they were meant.
    writeFile(settings::filePath(), "[DBConfig]\nPWD=a,b;c\nUID=x\"y\nSvr=host\n[Vantrel]\nContactUrl=http://x/?a=1;b=2\n");
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName"), QStringLiteral("boss"));
    EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD")), QStringLiteral("a,b;c"));
    EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID")), QStringLiteral("x\"y"));
    EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("Svr")), QStringLiteral("host"));
    EXPECT_EQ(settings::read(QStringLiteral("Vantrel"), QStringLiteral("ContactUrl")), QStringLiteral("http://x/?a=1;b=2"));
    EXPECT_EQ(settings::read(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName")), QStringLiteral("boss"));
    EXPECT_TRUE(settings::contains(QStringLiteral("DBConfig"), QStringLiteral("Svr")));
    // What the store writes reads back exactly.
    QFile::remove(settings::filePath());
    const QStringList values = {"a,b", "a;b", "a=b", R"(a"b)", " lead and trail ", R"(C:\data\x)", "@at", R"(mix ,;=" \ end)",
                                "/tmp/数据 库/x.sqlite", ""};
    for (const QString &v : values) {
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), v);
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD")), v) << v.toStdString();
    }
    EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("Missing"), QStringLiteral("fb")), QStringLiteral("fb"));
}

// Without settings, or with a database file that is missing, empty or not
// the program's, the message says which, names the settings file and how
// to make one.
TEST(Connection, MessagesTellWhatIsWrongWithTheSettingsOrTheFile)
{
    QTemporaryDir dir;
    settings::setFolder(dir.filePath(QStringLiteral("cfg")));
    const QString settingsFile = QDir::toNativeSeparators(settings::filePath());
    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
    writeFile(empty, {});
    const QString text = dir.filePath(QStringLiteral("notes.sqlite"));
    writeFile(text, "these are notes, not a database");
    const QString foreign = dir.filePath(QStringLiteral("other.sqlite"));
    {
        QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        o.setDatabaseName(foreign);
        ASSERT_TRUE(o.open());
        QSqlQuery(o).exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        o.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));

    struct Case { QString dbname; QStringList says; bool writeSettings; };
    const QList<Case> cases = {
        {{}, {"没有连接设置", settingsFile, "vantrel-dbsetup", "--settings"}, false},
        {{}, {"没有设置数据库", settingsFile, "DBname", "--settings"}, true},
        {dir.filePath(QStringLiteral("missing.sqlite")), {"数据库文件不存在", "missing.sqlite", settingsFile, "--settings"}, true},
        {empty, {"数据库文件是空的", "empty.sqlite"}, true},
        {text, {"不是 SQLite 数据库文件", "notes.sqlite"}, true},
        {foreign, {"不是 Vantrel 数据库", "other.sqlite"}, true},
    };
    for (const Case &c : cases) {
        QFile::remove(settings::filePath());
        if (c.writeSettings) {
            settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
            settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), c.dbname);
        }
        msg::Recorder rec;
        EXPECT_FALSE(ConnectFromRegistry());
        ASSERT_EQ(rec.shown().size(), 2) << c.dbname.toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(rec.shown().at(0).text.contains(part))
                << rec.shown().at(0).text.toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(rec.shown().at(1).text, QStringLiteral("数据库连接失败!"));
    }
    // Nothing was created or changed on the way.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.sqlite"))));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// The database, user and password hold , ; = " and blanks: they reach the
// connection whether the setup tool wrote the settings or a person did.
class ConnectionSettingsTest : public DbTest
{
protected:
    // Runs the setup tool with its settings in `home`.
    bool runTool(const QStringList &args, const QString &home, const QString &pgPassword, QString *out)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("PGPASSWORD"), pgPassword);
        p.setProcessEnvironment(env);
        // What it tells (what it did, on standard output) and its errors.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VT_DBSETUP_TOOL), args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *out = QString::fromUtf8(p.readAll());
        return ok;
    }
    void handWrite(const QString &key, const QByteArray &line)
    {
        QFile f(settings::filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        f.close();
        for (QByteArray &l : lines)
            if (l.startsWith(key.toUtf8() + '='))
                l = line;
        writeFile(settings::filePath(), lines.join('\n'));
    }
    // A log-in's connection (the database may hold no staff).
    bool logsIn()
    {
        msg::Recorder rec;
        const bool ok = ConnectFromRegistry();
        EXPECT_TRUE(ok) << rec.texts().join(u'\n').toStdString();
        return ok;
    }
    bool connects()
    {
        msg::Recorder rec;
        const bool ok = ConnectFromRegistry();
        EXPECT_TRUE(ok) << rec.texts().join(u'\n').toStdString();
        return ok && db::scalar(QStringLiteral("SELECT COUNT(*) FROM 员工档案")).toInt() > 0;
    }
    QTemporaryDir m_home;
};

TEST_P(ConnectionSettingsTest, OddCharactersRoundTripThroughTheToolAndByHand)
{
    QString out;
    const QString odd = QStringLiteral(R"(a, b; c=d "e" f)");
    if (!isPostgres()) {
        const QString folder = m_home.filePath(odd);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/demo, 1; x=y \"z\".sqlite");
        ASSERT_TRUE(runTool({"--sqlite", file, "--demo", "--settings"}, m_home.path(), {}, &out)) << out.toStdString();
        settings::setFolder(m_home.filePath(QStringLiteral(".config")));
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("DBname")), file);
        EXPECT_TRUE(connects());
        // By hand, as it stands, and in the quoted form.
        handWrite(QStringLiteral("DBname"), "DBname=" + file.toUtf8());
        EXPECT_TRUE(connects());
        QByteArray quoted = file.toUtf8();
        quoted.replace("\\", "\\\\").replace("\"", "\\\"");
        handWrite(QStringLiteral("DBname"), "DBname=\"" + quoted + "\"");
        EXPECT_TRUE(connects());
        return;
    }
    // PostgreSQL: a role whose name and password hold the odd characters.
    const QString role = QStringLiteral(R"(vt u,;="r")") + QString::number(QCoreApplication::applicationPid());
    const QString password = QStringLiteral(R"(p,w; x=y "z" q)");
    const QString database = QStringLiteral("vt_odd_%1").arg(QCoreApplication::applicationPid());
    QString quotedRole = role;
    quotedRole.replace(u'"', QStringLiteral("\"\""));
    sql(QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEDB PASSWORD '%2'").arg(quotedRole, password));
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    QStringList args = {"--pg", database, "--host", host, "--user", role, "--create", "--demo", "--settings"};
    if (!qEnvironmentVariableIsEmpty("PGPORT"))
        args << "--port" << qEnvironmentVariable("PGPORT");
    const bool made = runTool(args, m_home.path(), password, &out);
    EXPECT_TRUE(made) << out.toStdString();
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");   // only the settings may carry the password now
    if (made) {
        settings::setFolder(m_home.filePath(QStringLiteral(".config")));
        EXPECT_EQ(settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID")), role);
        msg::Recorder rec;
        EXPECT_FALSE(ConnectFromRegistry());   // the tool stores no password
        handWrite(QStringLiteral("PWD"), "PWD=" + password.toUtf8());
        EXPECT_TRUE(connects());
        handWrite(QStringLiteral("PWD"), "PWD=\"" + password.toUtf8().replace("\"", "\\\"") + "\"");
        handWrite(QStringLiteral("UID"), "UID=" + role.toUtf8());
        EXPECT_TRUE(connects());
        EXPECT_FALSE(gConnectionString.contains(password));
    }
    qputenv("PGPASSWORD", savedPassword);
    if (QSqlDatabase::contains(QStringLiteral("vantrel")))
        QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
    // Back on the fixture's own database to clean up.
    ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), QString::fromUtf8(savedPassword),
                                 m_db.name(), host + (qEnvironmentVariableIsEmpty("PGPORT") ? QString() : u':' + qEnvironmentVariable("PGPORT")),
                                 &out)) << out.toStdString();
    sql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    sql(QStringLiteral("DROP ROLE \"%1\"").arg(quotedRole));
}

// The README's own set-up command gives every demo log-in it lists: the
// staff of the demo data and the super user admin / admin1.
TEST_P(ConnectionSettingsTest, TheToolsDemoLogsInWithTheReadmesLogIns)
{
    QString out;
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    const QString database = QStringLiteral("vt_readme_%1").arg(QCoreApplication::applicationPid());
    QStringList args;
    if (isPostgres()) {
        args = {"--pg", database, "--host", host, "--user", qEnvironmentVariable("PGUSER"), "--create", "--demo", "--settings"};
        if (!qEnvironmentVariableIsEmpty("PGPORT"))
            args << "--port" << qEnvironmentVariable("PGPORT");
    } else {
        args = {"--sqlite", m_home.filePath(QStringLiteral(".local/share/vantrel/vantrel.sqlite")), "--demo", "--settings"};
    }
    const bool made = runTool(args, m_home.path(), qEnvironmentVariable("PGPASSWORD"), &out);
    EXPECT_TRUE(made) << out.toStdString();
    if (made) {
        settings::setFolder(m_home.filePath(QStringLiteral(".config")));
        EXPECT_TRUE(connects());
        const QStringList readme[] = {{"admin", "admin1", "超级用户"}, {"1001", "1234", "1001"}};
        for (const QStringList &login : readme) {
            SCOPED_TRACE(login.first().toStdString());
            resetProcessState();
            msg::Recorder rec;
            frmLogin *w = loginWindow();
            w->Form_Load({});
            w->show();
            ui::setText(w, QStringLiteral("TxtUser"), login.at(0));
            ui::setText(w, QStringLiteral("txtPassword"), login.at(1));
            ui::click(w, QStringLiteral("cmdOK"));
            EXPECT_TRUE(rec.shown().isEmpty()) << rec.texts().join(u'\n').toStdString();
            EXPECT_EQ(gUserId, login.at(2));
        }
        resetProcessState();
        // Never in the clear.
        QFile ini(settings::filePath());
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ini.readAll().contains("admin1"));
    }
    if (isPostgres()) {
        if (QSqlDatabase::contains(QStringLiteral("vantrel")))
            QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
        ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                     m_db.name(), host + (qEnvironmentVariableIsEmpty("PGPORT") ? QString() : u':' + qEnvironmentVariable("PGPORT")),
                                     &out)) << out.toStdString();
        sql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    }
}

// A database the setup tool made before the collection holds came lacks
// their tables (and the version the program keeps, which came later):
// connecting adds them (again and again without harm), and the new tables
// work on both engines.
TEST_P(ConnectionSettingsTest, ADatabaseMadeBeforeTheHoldTablesGetsThemOnConnecting)
{
    const QStringList added = {QStringLiteral("待核实事项应收"), QStringLiteral("待核实事项"), QStringLiteral("扫码收款解除记录"),
                               QStringLiteral("扫码收款解除记录应收")};
    const auto usable = [] {
        return db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 发生时间) VALUES ('扫码支付', 1, ?)"),
                          {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 30)))}, QStringLiteral("ID")) > 0 &&
               db::scalar(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")).toInt() == 0 &&
               db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收")).toInt() == 0 &&
               db::scalar(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收")).toInt() == 0;
    };
    if (isPostgres()) {
        for (const QString &t : added)
            sql(QStringLiteral("DROP TABLE ") + t);
        schema::addMissingTables();
        schema::addMissingTables();
        EXPECT_TRUE(usable());
        return;
    }
    QString out;
    const QString file = m_home.filePath(QStringLiteral("made-before.sqlite"));
    ASSERT_TRUE(runTool({"--sqlite", file, "--demo", "--settings"}, m_home.path(), {}, &out)) << out.toStdString();
    {
        QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made-before"));
        o.setDatabaseName(file);
        ASSERT_TRUE(o.open());
        for (const QString &t : added + QStringList{QStringLiteral("数据库版本")})
            ASSERT_TRUE(QSqlQuery(o).exec(QStringLiteral("DROP TABLE ") + t));
        o.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("made-before"));
    settings::setFolder(m_home.filePath(QStringLiteral(".config")));
    ASSERT_TRUE(connects());
    ASSERT_TRUE(connects());
    EXPECT_TRUE(usable());
}

// A hold table made before its bill's key columns came is given them on
// connecting; its rows stay, with the new columns empty.
TEST_P(ConnectionSettingsTest, AHoldTableMadeBeforeTheBillKeyGetsItsColumnsOnConnecting)
{
    sql(QStringLiteral("DROP TABLE 待核实事项"));
    sql(QStringLiteral("CREATE TABLE 待核实事项 (ID BIGINT PRIMARY KEY, 类型 VARCHAR(20) NOT NULL, DJ_ID BIGINT NOT NULL, "
                       "月份 VARCHAR(400), 金额 NUMERIC(19,4), 明细 VARCHAR(400), 请求内容 TEXT, 发生时间 %1 NOT NULL, "
                       "经办人 VARCHAR(50), 核实人 VARCHAR(50), 核实时间 %1, 核实结果 VARCHAR(100))")
            .arg(isPostgres() ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TEXT")));
    sql(QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 明细, 发生时间) VALUES (7, '已打印票据', 1, 'A-01 00000001', ?)"),
        {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 30)))});
    schema::addMissingTables();
    schema::addMissingTables();
    const auto row = db::first(QStringLiteral("SELECT 明细, 票据入库单编号, 票据编号, 票据用途 FROM 待核实事项 WHERE ID = 7"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QStringLiteral("明细")), QStringLiteral("A-01 00000001"));
    EXPECT_TRUE(row->isNull(QStringLiteral("票据入库单编号")));
    EXPECT_EQ(sql(QStringLiteral("UPDATE 待核实事项 SET 票据入库单编号 = 'A-01', 票据编号 = '00000001' WHERE ID = 7")), 1);
    // A-01 is no book of the stock: the hold goes back to naming none.
    sql(QStringLiteral("UPDATE 待核实事项 SET 票据入库单编号 = NULL, 票据编号 = NULL WHERE ID = 7"));
}

// A scan payment recorded twice before its number's unique index came: the
// index is left out on connecting, the other missing tables are added all
// the same, and the user is told which numbers to put right; once they are,
// the next connection makes the index, and a number is recorded once.
TEST_P(ConnectionSettingsTest, PaymentsRecordedTwiceBeforeTheirUniqueIndexKeepTheDatabaseWorking)
{
    sql(QStringLiteral("DROP INDEX ux_微信交易记录_交易单号"));
    sql(QStringLiteral("DROP TABLE 待核实事项应收"));
    const QString payment = QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES (?, ?, 300, 1)");
    sql(payment, {QStringLiteral("T1"), QStringLiteral("M1")});
    sql(payment, {QStringLiteral("T1"), QStringLiteral("M2")});
    sql(payment, {QStringLiteral("T2"), QStringLiteral("M3")});
    const QStringList notes = schema::addMissingTables();
    EXPECT_EQ(notes, QStringList{"表 微信交易记录 中有 交易单号 相同的重复记录（T1），唯一索引 ux_微信交易记录_交易单号 没有建立；"
                                 "这些记录处理好之前，同一 交易单号 可能再被记录一次。请交系统管理员核对处理"});
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")).toInt(), 3);

    sql(QStringLiteral("DELETE FROM 微信交易记录 WHERE 商户订单号 = 'M2'"));
    EXPECT_EQ(schema::addMissingTables(), QStringList{});
    try {
        sql(payment, {QStringLiteral("T2"), QStringLiteral("M4")});
        ADD_FAILURE() << "recorded twice";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.databaseText().toStdString();
    }
    // Payments without a number (none is recorded so) are not one payment.
    sql(payment, {QString(""), QStringLiteral("M5")});
    sql(payment, {QString(""), QStringLiteral("M6")});
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")).toInt(), 4);
}

// The same for a merchant order number recorded twice: told, the database
// keeps working, and once put right a number is recorded once. Payments
// without one are no duplicates and not named.
TEST_P(ConnectionSettingsTest, MerchantOrdersRecordedTwiceBeforeTheirUniqueIndexKeepTheDatabaseWorking)
{
    sql(QStringLiteral("DROP INDEX ux_微信交易记录_商户订单号"));
    const QString payment = QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES (?, ?, 300, 1)");
    sql(payment, {QStringLiteral("T1"), QStringLiteral("M1")});
    sql(payment, {QStringLiteral("T2"), QStringLiteral("M1")});
    sql(payment, {QStringLiteral("T3"), QString("")});
    sql(payment, {QStringLiteral("T4"), QString("")});
    EXPECT_EQ(schema::addMissingTables(),
              QStringList{"表 微信交易记录 中有 商户订单号 相同的重复记录（M1），唯一索引 ux_微信交易记录_商户订单号 没有建立；"
                          "这些记录处理好之前，同一 商户订单号 可能再被记录一次。请交系统管理员核对处理"});
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")).toInt(), 4);

    sql(QStringLiteral("DELETE FROM 微信交易记录 WHERE 交易单号 = 'T2'"));
    EXPECT_EQ(schema::addMissingTables(), QStringList{});
    try {
        sql(payment, {QStringLiteral("T5"), QStringLiteral("M1")});
        ADD_FAILURE() << "recorded twice";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.databaseText().toStdString();
    }
    sql(payment, {QStringLiteral("T6"), QString("")});
}

// Two programs connecting at once to a PostgreSQL database made before an
// index and a column came: the upgrades take turns. The first is held in
// the middle of its upgrade (another program holds the table it alters)
// with the index made and not yet committed while the second starts; both
// finish without a word about rows stored twice (none are), and the index
// and the column are there.
TEST_P(ConnectionSettingsTest, TwoProgramsUpgradingOneDatabaseAtOnceTakeTurns)
{
    if (!isPostgres())
        GTEST_SKIP() << "two programs on one server database";
    sql(QStringLiteral("DROP INDEX ux_微信交易记录_交易单号"));
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 钱包"));
    const auto waiting = [] {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                         "AND wait_event_type = 'Lock'"))
            .toInt();
    };
    const auto waitFor = [&](int sessions) {
        for (int i = 0; i < 1000 && waiting() < sessions; ++i)
            QThread::msleep(10);
        return waiting() >= sessions;
    };
    struct Program
    {
        QStringList notes;
        QString error;
        std::thread thread;
        void start()
        {
            thread = std::thread([this] {
                try {
                    db::WorkerConnection c;
                    notes = schema::addMissingTables();
                } catch (const db::Error &e) {
                    error = e.databaseText();
                }
            });
        }
    } first, second;
    {
        // Another program holds the table the upgrade alters.
        QSqlDatabase holder = QSqlDatabase::cloneDatabase(db::connection(), QStringLiteral("holder"));
        ASSERT_TRUE(holder.open());
        {
            QSqlQuery q(holder);
            ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
            ASSERT_TRUE(q.exec(QStringLiteral("LOCK TABLE 待核实事项 IN ACCESS SHARE MODE")));
            first.start();
            EXPECT_TRUE(waitFor(1)) << "the first upgrade did not reach the table held";
            second.start();
            EXPECT_TRUE(waitFor(2)) << "the second upgrade did not wait";
            ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        }
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    first.thread.join();
    second.thread.join();
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(second.error.isEmpty()) << second.error.toStdString();
    EXPECT_TRUE(first.notes.isEmpty()) << first.notes.join(u'\n').toStdString();
    EXPECT_TRUE(second.notes.isEmpty()) << second.notes.join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = ?"),
                         {QStringLiteral("ux_微信交易记录_交易单号")})
                  .toInt(),
              1);
    EXPECT_EQ(sql(QStringLiteral("UPDATE 待核实事项 SET 钱包 = NULL WHERE 1 = 0")), 0);
}

// A log-in to a database that is up to date reads that there is nothing to
// do and goes on: a few statements in all, no lock that another desk's
// write waits for, and none it waits for. Another desk is in the middle of
// recording a scan payment meanwhile (its row written, not committed; on
// SQLite it holds the file's write lock): the log-in neither waits for it
// nor holds it back, and opening a worker's connection (reports,
// generation) runs no statement at all.
TEST_P(ConnectionSettingsTest, ALogInToADatabaseUpToDateReadsThatAndWaitsForNoDesk)
{
    ASSERT_TRUE(logsIn());   // brought up to date, whatever it was
    LockHolder desk({{QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T9', 'M9', 300, 1)"), {}}});
    ASSERT_TRUE(desk.holding());
    for (int round = 0; round < 2; ++round) {
        msg::Recorder rec;
        db::resetStatementCount();
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(ConnectFromRegistry()) << rec.texts().join(u'\n').toStdString();
        const qint64 ms = timer.elapsed();
        const qint64 statements = db::statementCount();
        // The tables' check (two), whether the database takes writes (one,
        // PostgreSQL) or the journal mode it relies on (one, SQLite) and the
        // version (one).
        EXPECT_LE(statements, 4) << "round " << round;
        EXPECT_LT(ms, 2000) << "round " << round << ": waited for the other desk";
        EXPECT_TRUE(rec.shown().isEmpty()) << rec.texts().join(u'\n').toStdString();
        EXPECT_TRUE(desk.holding());
    }
    db::resetStatementCount();
    std::thread worker([] { db::WorkerConnection c; });
    worker.join();
    EXPECT_EQ(db::statementCount(), 0);
    desk.release();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")).toInt(), 0);
}

// A server that is gone without a word (its computer off the network, a
// firewall dropping the connection) is noticed within about half a minute:
// every socket the program holds to the server probes an idle connection
// and gives up on data left unacknowledged, as set at connecting.
TEST_P(ConnectionSettingsTest, AServerGoneFromTheNetworkIsNoticedWithinHalfAMinute)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server's connection";
    const int serverPort = qEnvironmentVariableIntValue("PGPORT");
    // The local ports of this process's sockets to the server (the test's
    // own administration connection is among them before the log-in).
    const auto serverSockets = [serverPort] {
        QMap<int, int> byLocalPort; // local port -> descriptor
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const int fd = name.toInt();
            sockaddr_storage peer{}, self{};
            socklen_t len = sizeof peer, selfLen = sizeof self;
            if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0
                || getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLen) != 0)
                continue;
            const auto port = [](const sockaddr_storage &a) {
                if (a.ss_family == AF_INET)
                    return int(ntohs(reinterpret_cast<const sockaddr_in *>(&a)->sin_port));
                if (a.ss_family == AF_INET6)
                    return int(ntohs(reinterpret_cast<const sockaddr_in6 *>(&a)->sin6_port));
                return 0;
            };
            if (port(peer) == serverPort)
                byLocalPort.insert(port(self), fd);
        }
        return byLocalPort;
    };
    // Checks the sockets opened since `known` while they are open.
    const auto checkNew = [&](const QMap<int, int> &known) {
        int checked = 0;
        const QMap<int, int> now = serverSockets();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (known.contains(it.key()))
                continue;
            const int fd = it.value();
            const auto option = [fd](int level, int opt) {
                int v = -1;
                socklen_t l = sizeof v;
                return getsockopt(fd, level, opt, &v, &l) == 0 ? v : -1;
            };
            EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1) << "socket " << fd;
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10) << "socket " << fd;
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5) << "socket " << fd;
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3) << "socket " << fd;
            EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 30000) << "socket " << fd;
            ++checked;
        }
        return checked;
    };
    const QMap<int, int> before = serverSockets();
    ASSERT_TRUE(logsIn());
    EXPECT_EQ(checkNew(before), 1) << "the program's connection to the server on port " << serverPort;
    // A worker's connection, opened as the program's is, while it is open.
    const QMap<int, int> afterLogIn = serverSockets();
    std::thread worker([&] {
        db::WorkerConnection c;
        db::scalar(QStringLiteral("SELECT 1"));
        EXPECT_EQ(checkNew(afterLogIn), 1) << "a worker's connection to the server on port " << serverPort;
    });
    worker.join();
}

// A database of an earlier version (no version kept, a column missing, a
// refund's negative invoice kept before the column that says what a kept
// bill is for) is upgraded and filled at the first log-in, and read as up
// to date, in a few statements, at the next.
TEST_P(ConnectionSettingsTest, ADatabaseOfAnEarlierVersionIsUpgradedAndFilledOnceAtLogIn)
{
    sql(QStringLiteral("DROP TABLE IF EXISTS 数据库版本"));
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 钱包"));
    const qint64 negative = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间) "
                                                      "VALUES ('已打印票据', 1, '202612', -300, 'FP-1 00000002', "
                                                      "'结账退票的负数发票已打印，退票没有记录', ?)"),
                                       {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 30)))}, QStringLiteral("ID"));
    ASSERT_TRUE(logsIn());
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 票据用途 FROM 待核实事项 WHERE ID = ?"), {negative}).toString(), "退票");
    EXPECT_EQ(sql(QStringLiteral("UPDATE 待核实事项 SET 钱包 = NULL WHERE ID = ?"), {negative}), 1);
    db::resetStatementCount();
    ASSERT_TRUE(logsIn());
    EXPECT_LE(db::statementCount(), 4);
}

// A log-in that must upgrade while another desk holds a table the upgrade
// alters (a change left open at another workstation): the upgrade waits
// within the bound and the log-in is refused, saying what it waited for
// and to try again; nothing of the upgrade stays. Once the desk is done,
// the next log-in upgrades.
TEST_P(ConnectionSettingsTest, AnUpgradeThatWaitsForAnotherDeskIsToldAndWritesNothing)
{
    sql(QStringLiteral("DROP TABLE IF EXISTS 数据库版本"));
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 钱包"));
    const auto walletThere = [] {
        try {
            db::select(QStringLiteral("SELECT 钱包 FROM 待核实事项 WHERE 1 = 0"));
            return true;
        } catch (const db::Error &) {
            return false;
        }
    };
    {
        LockHolder desk({{QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 发生时间) VALUES ('扫码支付', 1, ?)"),
                          {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 30)))}}});
        ASSERT_TRUE(desk.holding());
        msg::Recorder rec;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ConnectFromRegistry());
        EXPECT_LT(timer.elapsed(), (isPostgres() ? 5 : 10) * 1000 + 4000);
        EXPECT_TRUE(desk.holding()) << "the log-in waited until the other desk gave up";
        ASSERT_GE(rec.texts().size(), 1);
        const QString told = rec.texts().first();
        EXPECT_TRUE(told.contains(isPostgres() ? QStringLiteral("数据库需要升级，但另一台工作站正在升级它")
                                               : QStringLiteral("数据库文件正被另一个程序写入")) &&
                    told.contains(QStringLiteral("这次没有保存任何修改，请稍后再试")))
            << told.toStdString();
        desk.release();
        ASSERT_TRUE(connection::open(settings::read(QStringLiteral("DBConfig"), QStringLiteral("Driver")),
                                     settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID")),
                                     settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD")), m_db.name(),
                                     settings::read(QStringLiteral("DBConfig"), QStringLiteral("Svr")), nullptr));
        EXPECT_FALSE(walletThere());
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")).toInt(), 0);
    }
    ASSERT_TRUE(logsIn());
    EXPECT_TRUE(walletThere());
}

// A log-in whose upgrade fails half way (each statement of the log-in made
// to fail in turn: a disk full, a server stopping, a statement refused) is
// refused and says so; nothing of the upgrade stays, and the next log-in
// upgrades. A log-in that goes on is over the upgraded tables. Only a login
// without the right to create tables goes on over the old ones, silently
// (PostgreSQL: a login that may read but not create).
TEST_P(ConnectionSettingsTest, ALogInWhoseUpgradeFailsHalfWayIsRefusedAndTold)
{
    const auto walletThere = [] {
        try {
            db::select(QStringLiteral("SELECT 钱包 FROM 待核实事项 WHERE 1 = 0"));
            return true;
        } catch (const db::Error &) {
            return false;
        }
    };
    const auto reopen = [&] {
        QString error;
        return connection::open(settings::read(QStringLiteral("DBConfig"), QStringLiteral("Driver")),
                                settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID")),
                                settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD")), m_db.name(),
                                settings::read(QStringLiteral("DBConfig"), QStringLiteral("Svr")), &error);
    };
    const auto needsUpgrade = [&] {
        sql(QStringLiteral("DROP TABLE IF EXISTS 数据库版本"));
        if (walletThere())
            sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 钱包"));
    };
    needsUpgrade();
    db::resetStatementCount();
    ASSERT_TRUE(logsIn());
    const qint64 statements = db::statementCount();
    ASSERT_GT(statements, 5);
    int refused = 0;
    for (qint64 n = 1; n <= statements; n += std::max<qint64>(1, statements / 16)) {
        SCOPED_TRACE(QStringLiteral("statement %1 of %2 fails").arg(n).arg(statements).toStdString());
        ASSERT_TRUE(reopen());
        needsUpgrade();
        msg::Recorder rec;
        db::failStatementAfter(n);
        const bool in = ConnectFromRegistry();
        db::failStatementAfter(0);
        if (in) {
            EXPECT_TRUE(walletThere()) << "logged in over the old tables, told: " << rec.texts().join(u'|').toStdString();
            EXPECT_TRUE(rec.shown().isEmpty()) << rec.texts().join(u'|').toStdString();
            continue;
        }
        ++refused;
        EXPECT_EQ(rec.texts().value(rec.texts().size() - 1), QStringLiteral("数据库连接失败!"));
        ASSERT_TRUE(reopen());
        EXPECT_FALSE(walletThere());
    }
    EXPECT_GT(refused, 1);
    ASSERT_TRUE(reopen());
    ASSERT_TRUE(logsIn());
    EXPECT_TRUE(walletThere());

    if (!isPostgres())
        return;
    // A login that may read the tables but not create or change them.
    needsUpgrade();
    const QString role = QStringLiteral("vt_readonly_%1").arg(QCoreApplication::applicationPid());
    sql(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(role));
    sql(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role));
    sql(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role));
    const QString owner = settings::read(QStringLiteral("DBConfig"), QStringLiteral("UID"));
    const QString password = settings::read(QStringLiteral("DBConfig"), QStringLiteral("PWD"));
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("UID"), role);
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), QStringLiteral("pw"));
    {
        msg::Recorder rec;
        EXPECT_TRUE(ConnectFromRegistry()) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.shown().isEmpty()) << rec.texts().join(u'|').toStdString();
        EXPECT_FALSE(walletThere());
    }
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("UID"), owner);
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), password);
    ASSERT_TRUE(reopen());
    sql(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(role));
    sql(QStringLiteral("REVOKE ALL ON SCHEMA public FROM %1").arg(role));
    sql(QStringLiteral("DROP ROLE %1").arg(role));
    ASSERT_TRUE(logsIn());
}

// A backup moved over the database file's name while the program runs, then
// a window that opens the connection anew itself (the tariff window on
// choosing an office, "全车库统一收费标准" before its batch): the connection is
// not quietly moved to the other file, where the window would write what it
// read from the old one and every other window's change would follow it;
// the reopening is refused, saying what happened and to log in again, and
// the program goes on knowing the file it has open.
TEST_P(ConnectionSettingsTest, AReopeningAfterTheFileWasReplacedIsRefused)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    sql(QStringLiteral("CREATE TABLE t_reopen (k INTEGER NOT NULL)"));
    sql(QStringLiteral("INSERT INTO t_reopen (k) VALUES (1)"));
    const QString file = QFileInfo(db::connection().databaseName()).absoluteFilePath();
    const QString kept = file + QStringLiteral(".kept-2026");
    const QString restored = file + QStringLiteral(".restored");
    db::exec(QStringLiteral("VACUUM INTO ?"), {restored});
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(file).constData()), 0);
    try {
        ReopenConnection();
        ADD_FAILURE() << "the connection moved to the file put in place";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("被另一个文件替换了"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("重新登录"))) << e.text().toStdString();
    }
    // Still the file it opened, still refusing changes.
    EXPECT_THROW(db::exec(QStringLiteral("INSERT INTO t_reopen (k) VALUES (2)")), db::Error);
    ASSERT_EQ(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_NO_THROW(ReopenConnection());
    EXPECT_EQ(db::exec(QStringLiteral("INSERT INTO t_reopen (k) VALUES (3)")), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_reopen")).toInt(), 2);
}

// vantrel-dbsetup --replace on a file the program has open: refused, saying
// the file is in use, and nothing changed (removing it and making a new
// one beside the program's -shm file left a file without tables under the
// name); once no program has it, refused still for the data it holds
// (--replace alone wiped a database), and with --discard-data replaced
// whole, with its -wal file, after a backup of it that the tool names.
TEST_P(ConnectionSettingsTest, TheSetupToolReplacesOnlyAFileNoProgramHasOpen)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    using sqlite_locks::otherProgram;
    ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
    sql(QStringLiteral("CREATE TABLE t_mine (k INTEGER)"));
    sql(QStringLiteral("INSERT INTO t_mine (k) VALUES (1)"));
    const QString file = QFileInfo(m_db.name()).absoluteFilePath();
    const QStringList replace{QStringLiteral("--sqlite"), file, QStringLiteral("--replace"), QStringLiteral("--demo")};
    QString out;
    EXPECT_FALSE(runTool(replace, m_home.path(), {}, &out));
    EXPECT_TRUE(out.contains(QStringLiteral("is in use")) && out.contains(QStringLiteral("Nothing was changed")))
        << out.toStdString();
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM t_mine")), QStringLiteral("1"));
    EXPECT_EQ(db::exec(QStringLiteral("INSERT INTO t_mine (k) VALUES (2)")), 1);
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM t_mine")), QStringLiteral("2"));

    connection::closeProgramConnection();
    for (const QStringList &args : {replace, replace + QStringList{QStringLiteral("--settings")}}) {
        EXPECT_FALSE(runTool(args, m_home.path(), {}, &out)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("holds a database with data")) && out.contains(QStringLiteral("--discard-data"))
                    && out.contains(QStringLiteral("--settings-only")))
            << out.toStdString();
        EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT SUM(k) FROM t_mine")), QStringLiteral("3"));
    }
    EXPECT_TRUE(QDir(QFileInfo(file).absolutePath())
                    .entryList({QFileInfo(file).fileName() + QStringLiteral(".before-*")})
                    .isEmpty());

    ASSERT_TRUE(runTool(replace + QStringList{QStringLiteral("--discard-data")}, m_home.path(), {}, &out))
        << out.toStdString();
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("kept a backup of .* as it was: (\\S+)")).match(out);
    ASSERT_TRUE(named.hasMatch()) << out.toStdString();
    const QString kept = named.captured(1);
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(file).absolutePath());
    // The backup is the database as it was, with what was committed into
    // its -wal file.
    EXPECT_EQ(otherProgram(kept, QStringLiteral("SELECT SUM(k) FROM t_mine")), QStringLiteral("3"));
    EXPECT_EQ(otherProgram(kept, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 't_mine'")),
              QStringLiteral("0"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT COUNT(*) FROM 员工档案 WHERE 工号 = '1001'")), QStringLiteral("1"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_TRUE(connects());
}

// A backup made with the setup tool while the program writes, put back with
// it as the README says: refused while a program has the database open,
// then the database is the backup, whole, in WAL mode, and the program logs
// in to it.
TEST_P(ConnectionSettingsTest, TheSetupToolRestoresABackupWholeOnceNoProgramHasTheFile)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    using sqlite_locks::otherProgram;
    sql(QStringLiteral("CREATE TABLE t_mine (k INTEGER)"));
    for (int k = 1; k <= 3; ++k)
        sql(QStringLiteral("INSERT INTO t_mine (k) VALUES (?)"), {k});
    const QString file = QFileInfo(m_db.name()).absoluteFilePath();
    const QString backup = m_home.filePath(QStringLiteral("backup.sqlite"));
    QString out;
    ASSERT_TRUE(runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--backup"), backup}, m_home.path(), {}, &out))
        << out.toStdString();
    sql(QStringLiteral("DELETE FROM t_mine"));
    sql(QStringLiteral("INSERT INTO t_mine (k) VALUES (99)"));
    const QStringList restore{QStringLiteral("--sqlite"), file, QStringLiteral("--restore"), backup};
    EXPECT_FALSE(runTool(restore, m_home.path(), {}, &out));
    EXPECT_TRUE(out.contains(QStringLiteral("is in use"))) << out.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT SUM(k) FROM t_mine")).toInt(), 99);

    connection::closeProgramConnection();
    ASSERT_TRUE(runTool(restore, m_home.path(), {}, &out)) << out.toStdString();
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT SUM(k) FROM t_mine")), QStringLiteral("6"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    {
        msg::Recorder rec;
        ASSERT_TRUE(ConnectFromRegistry()) << rec.texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT SUM(k) FROM t_mine")).toInt(), 6);
    // A file that is no Vantrel database is no backup.
    EXPECT_FALSE(runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--restore"), file}, m_home.path(), {}, &out));
}

// A backup named as the database's own -wal, -shm or -journal file (a slip
// of the keyboard, or a file manager's completion) is refused: SQLite takes
// a file there for the database's own, and the tool's own close of the
// database deleted the "backup" it had just told was made.
TEST_P(ConnectionSettingsTest, TheSetupToolWritesNoBackupUnderTheNameOfTheDatabasesOwnFiles)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    const QString file = QFileInfo(m_db.name()).absoluteFilePath();
    connection::closeProgramConnection();
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString to = file + QLatin1String(suffix);
        ASSERT_FALSE(QFileInfo::exists(to)) << suffix;
        QString out;
        EXPECT_FALSE(runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--backup"), to}, m_home.path(), {}, &out))
            << suffix << " " << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("own -wal, -shm or -journal file"))) << suffix << " " << out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(to)) << suffix;
    }
    EXPECT_EQ(sqlite_locks::otherProgram(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// The database named by its -wal file's name (a file manager's completion)
// while the program writes: restoring or replacing "it" would put a
// database in place of the -wal file the program commits into (the tool
// found no program holding that file, which SQLite never locks). Refused,
// and what the program committed stays readable.
TEST_P(ConnectionSettingsTest, TheSetupToolTakesNoDatabasesOwnFileForADatabase)
{
    if (isPostgres())
        GTEST_SKIP() << "a database file";
    using sqlite_locks::otherProgram;
    const QString file = QFileInfo(m_db.name()).absoluteFilePath();
    const QString backup = m_home.filePath(QStringLiteral("backup.sqlite"));
    QString out;
    ASSERT_TRUE(runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--backup"), backup}, m_home.path(), {}, &out))
        << out.toStdString();
    sql(QStringLiteral("CREATE TABLE t_mine (k INTEGER)"));
    sql(QStringLiteral("INSERT INTO t_mine (k) VALUES (7)"));
    const QString wal = file + QStringLiteral("-wal");
    ASSERT_TRUE(QFileInfo::exists(wal));
    const QList<QStringList> runs{{QStringLiteral("--sqlite"), wal, QStringLiteral("--restore"), backup},
                                  {QStringLiteral("--sqlite"), wal, QStringLiteral("--replace")}};
    for (const QStringList &args : runs) {
        EXPECT_FALSE(runTool(args, m_home.path(), {}, &out)) << args.join(u' ').toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("own -wal, -shm or -journal file"))) << out.toStdString();
    }
    EXPECT_NO_THROW(db::exec(QStringLiteral("INSERT INTO t_mine (k) VALUES (8)")));
    EXPECT_EQ(otherProgram(file, QStringLiteral("SELECT SUM(k) FROM t_mine")), QStringLiteral("15"));
    EXPECT_EQ(otherProgram(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

VT_DB_TESTS(ConnectionSettingsTest);
