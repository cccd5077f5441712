// The log-in window driven through its controls, on both engines.
#include "common/message_box.h"
#include "fakes/recording_desktop.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/connection.h"
#include "shell/frmLogin.h"
#include "common/login_state.h"
#include "shell/MDIForm1.h"
#include "shell/super_user.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QAbstractButton>
#include <cmath>
#include <functional>
#include <optional>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Whether this process holds a capability in its effective set (numbered as
// in <linux/capability.h>).
bool hasCapability(int number)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> number) & 1;
    return false;
}
constexpr int kCapDacOverride = 1;     // writes past permission bits (root)
constexpr int kCapLinuxImmutable = 9;  // chattr +i
constexpr int kCapSysAdmin = 21;       // mount

// Makes a file or a folder impossible for this process to write for as long
// as it lives. Permission bits do that unless the process writes past them
// (root): then the file is made immutable, which needs the right to and a
// file system that can. A container often gives root neither: `cannot`
// then says why, and the test that needs it cannot run there.
class Unwritable
{
public:
    explicit Unwritable(const QString &path) : m_path(path)
    {
        if (!hasCapability(kCapDacOverride)) {
            m_permissions = QFile::permissions(path);
            const auto write = QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
            if (QFile::setPermissions(path, m_permissions & ~write))
                m_undo = Undo::Permissions;
            else
                m_cannot = QStringLiteral("the write permission of %1 cannot be taken away").arg(path);
            return;
        }
        if (!hasCapability(kCapLinuxImmutable)) {
            m_cannot = QStringLiteral("this process writes past permission bits (CAP_DAC_OVERRIDE, as root does) and may not make "
                                      "%1 immutable (no CAP_LINUX_IMMUTABLE, as in an unprivileged container)").arg(path);
            return;
        }
        QProcess chattr;
        chattr.setProcessChannelMode(QProcess::MergedChannels);
        chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
        if (chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0) {
            m_undo = Undo::Immutable;
            return;
        }
        m_cannot = QStringLiteral("this process writes past permission bits (as root does), and chattr +i %1 failed (%2): "
                                  "its file system cannot make it immutable")
                       .arg(path, QString::fromLocal8Bit(chattr.readAll()).trimmed() + chattr.errorString());
    }
    ~Unwritable()
    {
        if (m_undo == Undo::Permissions)
            QFile::setPermissions(m_path, m_permissions);
        else if (m_undo == Undo::Immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    // Empty when it is made; otherwise why it cannot be on this machine.
    const QString &cannot() const { return m_cannot; }
    // Made immutable (the system refuses with EPERM), not by permission bits
    // (EACCES).
    bool immutable() const { return m_undo == Undo::Immutable; }
    // Whether the process can still write it after all (a folder: make a
    // file in it).
    bool stillWritable() const
    {
        if (QFileInfo(m_path).isDir()) {
            QFile probe(QDir(m_path).filePath(QStringLiteral("write-probe")));
            const bool made = probe.open(QIODevice::WriteOnly);
            if (made)
                probe.remove();
            return made;
        }
        QFile f(m_path);
        return f.open(QIODevice::ReadWrite);
    }

private:
    enum class Undo { None, Permissions, Immutable };
    QString m_path;
    QString m_cannot;
    QFileDevice::Permissions m_permissions;
    Undo m_undo = Undo::None;
};

class LoginTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app_control::setEndHandler([this] { ++m_ends; });
        const char *fixture[] = {
            "INSERT INTO 职能部门类别 VALUES ('01', '管理处')",
            "INSERT INTO 职能部门new VALUES ('D01', '滨江花园管理处', '01')",
            "INSERT INTO 职能部门new VALUES ('D09', '财务部', '01')",
            "INSERT INTO 岗位类别 VALUES ('C1', '收费员')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P101', '收费员', 'D01', 'C1')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P901', '出纳', 'D09', 'C1')",
            "INSERT INTO 员工档案 VALUES ('1001', '张敏', '1234', NULL)",
            "INSERT INTO 员工档案 VALUES ('1002', '李强', 'pw', NULL)",
            "INSERT INTO 员工档案 VALUES ('1003', '王芳', '1234', '2025-06-30')",
            "INSERT INTO 员工档案 VALUES ('admin', '同名员工', 'other', NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1001', 'P101', 1, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P101', 1, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P901', 0, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P901', 0, '2020-01-01')",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1003', 'P101', 1, NULL)",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
        super_user::store(QStringLiteral("admin"), QStringLiteral("admin1"));
        m_login = loginWindow();
    }

    void logIn(const QString &user, const QString &password)
    {
        m_login->Form_Load({});
        m_login->show();
        ui::setText(m_login, QStringLiteral("TxtUser"), user);
        ui::setText(m_login, QStringLiteral("txtPassword"), password);
        ui::click(m_login, QStringLiteral("cmdOK"));
    }

    // A log-in as 1001 that fails because the database cannot be read: the
    // first box says what the engine said (`says`) and what to do, the
    // second that the connection failed.
    void tryLogIn(const QString &says)
    {
        m_messages.clear();
        logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        ASSERT_EQ(m_messages.shown().size(), 2) << m_messages.texts().join(u'\n').toStdString();
        const QString text = m_messages.shown().at(0).text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("错误信息："))) << text.toStdString();
        EXPECT_TRUE(text.contains(says)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("不是 Vantrel 数据库"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("请"))) << text.toStdString();   // what to do
        EXPECT_EQ(m_messages.shown().at(1).text, QStringLiteral("数据库连接失败!"));
        EXPECT_TRUE(gUserId.isEmpty());
    }

    // A Vantrel database of its own, in WAL mode, in a folder of its own,
    // with no -shm file yet; the settings name it.
    QString walDatabase()
    {
        const QString folder = m_dir.filePath(QStringLiteral("shared"));
        [&] { ASSERT_TRUE(QDir().mkpath(folder)); }();
        const QString database = QDir(folder).filePath(QStringLiteral("vantrel.sqlite"));
        [&] {
            QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            o.setDatabaseName(database);
            ASSERT_TRUE(o.open());
            QSqlQuery q(o);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE 员工档案 (工号 VARCHAR(20) PRIMARY KEY, 姓名 VARCHAR(50), "
                                              "帐号密码 VARCHAR(50), 离职日期 TEXT)")));
            q.finish();
            o.close();
        }();
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        [&] { ASSERT_FALSE(QFileInfo::exists(database + QStringLiteral("-shm"))); }();
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), database);
        return database;
    }

    frmLogin *m_login = nullptr;
    int m_ends = 0;
    msg::Recorder m_messages;
};

TEST_P(LoginTest, OnePostLogsInAtOnceAndOpensTheMainWindow)
{
    logIn(QStringLiteral("1001"), QStringLiteral("1234"));
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(login_state::values(),
              (QStringList{"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"}));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(mainWindow()->windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_TRUE(loginWindow() == nullptr || !loginWindow()->isVisible());
    EXPECT_EQ(m_ends, 0);   // closing the log-in window is not a cancel
}

TEST_P(LoginTest, SeveralPostsAreListedAndTheChoiceIsTaken)
{
    logIn(QStringLiteral("1002"), QStringLiteral("pw"));
    auto *list = ui::control<QListWidget>(m_login, QStringLiteral("List1"));
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(ui::control<QLabel>(m_login, QStringLiteral("Label2"))->isVisible());
    ASSERT_EQ(list->count(), 2);   // the ended assignment is not listed
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("滨江花园管理处 收费员(主要)"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("财务部 出纳(兼职)"));
    EXPECT_EQ(mainWindow(), nullptr);
    ui::doubleClickRow(m_login, QStringLiteral("List1"), 1);
    EXPECT_EQ(gPostCode, QStringLiteral("P901"));
    EXPECT_EQ(gDeptCode, QStringLiteral("D09"));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(m_ends, 0);
}

TEST_P(LoginTest, RefusalsKeepTheWindowOpen)
{
    struct Case { QString user, password, message; };
    const QList<Case> cases = {
        {"", "x", "用户名不能为空!"},
        {"1001", "", "密码不能为空!"},
        {"1001", "wrong", "用户名或密码不正确,请重新输入!"},
        {"1003", "1234", "对不起，您没有岗位，请选择系统管理员"},          // has left
        {"1001' OR '1'='1", "x' OR '1'='1", "用户名或密码不正确,请重新输入!"},
        {"ADMIN", "admin1", "用户名或密码不正确,请重新输入!"},           // other case: a staff check
        {" admin", "admin1", "用户名或密码不正确,请重新输入!"},
        {"admin", "admin1 ", "用户名或密码不正确,请重新输入!"},          // the staff 'admin' has another password
    };
    for (const Case &c : cases) {
        m_messages.clear();
        logIn(c.user, c.password);
        EXPECT_EQ(m_messages.last(), c.message) << c.user.toStdString();
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_TRUE(m_login->isVisible());
        EXPECT_EQ(ui::text(m_login, QStringLiteral("TxtUser")), c.user);
    }
    EXPECT_EQ(m_ends, 0);
}

TEST_P(LoginTest, TrailingBlanksInThePasswordAndTheNameAreForgiven)
{
    logIn(QStringLiteral("1001  "), QStringLiteral("1234  "));
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(gUserId, QStringLiteral("1001"));   // held trimmed
}

TEST_P(LoginTest, SuperUserFromSettingsEmptiesTheOtherNine)
{
    login_state::set({"x", "x", "x", "x", "x", "x", "x", "x", "x", "x"});
    logIn(QStringLiteral("admin"), QStringLiteral("admin1"));
    EXPECT_EQ(gUserId, QStringLiteral("超级用户"));
    const QStringList v = login_state::values();
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(v.at(i).isEmpty());
    EXPECT_NE(mainWindow(), nullptr);
}

TEST_P(LoginTest, WithoutSuperUserSettingsThatRoadIsClosed)
{
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("SuperUserName"), QString());
    logIn(QStringLiteral("admin"), QStringLiteral("admin1"));
    EXPECT_EQ(m_messages.last(), QStringLiteral("用户名或密码不正确,请重新输入!"));
    EXPECT_NE(gUserId, QStringLiteral("超级用户"));
}

TEST_P(LoginTest, CommandLineRoads)
{
    struct Case { QString line; bool loggedIn; QString message; };
    const QString good = QStringLiteral("1001,张敏,D01,滨江花园管理处,P101,收费员,01,管理处,C1,收费员");
    const QList<Case> cases = {
        {good, true, {}},
        {good + QStringLiteral(",extra,fields"), true, {}},
        {QStringLiteral("1001,张敏,D01"), false, "启动参数不完整（应为十项），请登录。"},
        {QStringLiteral("9999,某人,D01,滨江花园管理处,P101,收费员,01,管理处,C1,收费员"), false,
         "启动参数中的员工或岗位无效，请登录。"},
        {QStringLiteral("1003,王芳,D01,滨江花园管理处,P101,收费员,01,管理处,C1,收费员"), false,
         "启动参数中的员工或岗位无效，请登录。"},
        {QStringLiteral("1001,张敏,D09,财务部,P901,出纳,01,管理处,C1,收费员"), false,
         "启动参数中的员工或岗位无效，请登录。"},
        {QStringLiteral("超级用户,,,,,,,,,"), false, "超级用户不能从命令行登录，请登录。"},
    };
    for (const Case &c : cases) {
        resetProcessState();
        app_control::setEndHandler([this] { ++m_ends; });
        m_messages.clear();
        frmLogin *w = loginWindow();
        const bool ok = w->Form_Load(c.line);
        EXPECT_EQ(ok, c.loggedIn) << c.line.toStdString();
        EXPECT_EQ(gCommandLine, c.line);
        if (c.loggedIn) {
            EXPECT_TRUE(m_messages.shown().isEmpty());
            EXPECT_EQ(login_state::values(), c.line.split(u',').mid(0, 10));
            ASSERT_NE(mainWindow(), nullptr);
            EXPECT_TRUE(loginWindow() == nullptr || !loginWindow()->isVisible());
        } else {
            EXPECT_EQ(m_messages.last(), c.message);
            EXPECT_EQ(mainWindow(), nullptr);
            EXPECT_NE(gUserId, QStringLiteral("超级用户"));
        }
    }
    EXPECT_EQ(m_ends, 0);
}

TEST_P(LoginTest, FailedConnectionAtStartKeepsTheWindowAndTheCommandLine)
{
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), QStringLiteral("/nonexistent/x.sqlite"));
    const QString line = QStringLiteral("1001,张敏,D01,滨江花园管理处,P101,收费员,01,管理处,C1,收费员");
    EXPECT_FALSE(m_login->Form_Load(line));
    EXPECT_EQ(m_messages.last(), QStringLiteral("数据库连接失败!"));
    EXPECT_EQ(gCommandLine, line);
    EXPECT_EQ(m_ends, 0);
    // An interactive try now ends the program after the two messages.
    m_messages.clear();
    ui::setText(m_login, QStringLiteral("TxtUser"), QStringLiteral("1001"));
    ui::setText(m_login, QStringLiteral("txtPassword"), QStringLiteral("1234"));
    ui::click(m_login, QStringLiteral("cmdOK"));
    EXPECT_EQ(m_messages.shown().size(), 2);
    EXPECT_EQ(m_ends, 1);
    EXPECT_EQ(gCommandLine, line);
}

// A database without the program's tables (a SQLite file of another
// program, an empty PostgreSQL database) is refused when the log-in
// connects, saying so in the same words on both engines: never the
// database's own "relation ... does not exist".
TEST_P(LoginTest, ADatabaseWithoutTheProgramsTablesIsNamedAsSuch)
{
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    const QString server = host + (qEnvironmentVariableIsEmpty("PGPORT") ? QString() : u':' + qEnvironmentVariable("PGPORT"));
    QString database;
    if (isPostgres()) {
        database = QStringLiteral("vt_empty_%1").arg(QCoreApplication::applicationPid());
        sql(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        sql(QStringLiteral("CREATE DATABASE %1").arg(database));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QPSQL"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Svr"), server);
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("UID"), qEnvironmentVariable("PGUSER"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), qEnvironmentVariable("PGPASSWORD"));
    } else {
        database = m_dir.filePath(QStringLiteral("other.sqlite"));
        {
            QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
            o.setDatabaseName(database);
            ASSERT_TRUE(o.open());
            QSqlQuery(o).exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
            o.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    }
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), database);
    m_login->Form_Load({});
    m_login->show();
    ui::setText(m_login, QStringLiteral("TxtUser"), QStringLiteral("1001"));
    ui::setText(m_login, QStringLiteral("txtPassword"), QStringLiteral("1234"));
    ui::click(m_login, QStringLiteral("cmdOK"));
    ASSERT_EQ(m_messages.shown().size(), 2) << m_messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(m_messages.shown().at(0).text.startsWith(QStringLiteral("错误信息：不是 Vantrel 数据库（没有表 员工档案）: ")))
        << m_messages.shown().at(0).text.toStdString();
    EXPECT_TRUE(m_messages.shown().at(0).text.contains(QFileInfo(database).fileName()));
    EXPECT_EQ(m_messages.shown().at(1).text, QStringLiteral("数据库连接失败!"));
    EXPECT_EQ(m_ends, 1);
    EXPECT_TRUE(gUserId.isEmpty());
    if (isPostgres()) {
        // Nothing was created in it on the way.
        QString error;
        ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                     database, server, &error))
            << error.toStdString();
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'")).toInt(), 0);
        QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
        // Back on the fixture's own database to clean up.
        ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                     m_db.name(), server, &error))
            << error.toStdString();
        sql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    }
}

// A Vantrel database that cannot be read is not called foreign: the log-in
// says what the engine said and what to do. On SQLite: another program
// holding the file in an exclusive lock, a damaged file (a folder that
// cannot be written to follows). On PostgreSQL: a login without the right
// to read the tables.
TEST_P(LoginTest, ADatabaseThatCannotBeReadSaysWhyAndWhatToDo)
{
    if (isPostgres()) {
        const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
        const QString server = host + (qEnvironmentVariableIsEmpty("PGPORT") ? QString() : u':' + qEnvironmentVariable("PGPORT"));
        const QString role = QStringLiteral("vt_noright_%1").arg(QCoreApplication::applicationPid());
        sql(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(role));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QPSQL"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("Svr"), server);
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("UID"), role);
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("PWD"), QStringLiteral("pw"));
        settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), m_db.name());
        tryLogIn(QStringLiteral("没有读取数据库"));
        QString error;
        ASSERT_TRUE(connection::open(QStringLiteral("QPSQL"), qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"),
                                     m_db.name(), server, &error))
            << error.toStdString();
        sql(QStringLiteral("DROP ROLE %1").arg(role));
        return;
    }
    const QString database = walDatabase();
    if (HasFatalFailure())
        return;

    // Another program holds the file in an exclusive lock.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(database);
        ASSERT_TRUE(other.open());
        {
            QSqlQuery q(other);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES ('9', '他人')")));
        }
        tryLogIn(QStringLiteral("正被其他程序锁定"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));

    // Damaged: a SQLite header over pages that are not a database.
    {
        QFile f(database);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bytes("SQLite format 3", 16);
        bytes += QByteArray(8192 - 16, '\x5a');
        f.write(bytes);
    }
    QFile::remove(database + QStringLiteral("-wal"));
    QFile::remove(database + QStringLiteral("-shm"));
    tryLogIn(QStringLiteral("已损坏"));
}

// A WAL database in a folder nobody may write to: the -shm file it needs to
// be read cannot be made, and the log-in names the folder and what to do.
// SQLite calls it "cannot open" when the folder is immutable and "read-only"
// when permission bits stop the program.
TEST_P(LoginTest, AWalDatabaseInAFolderThatCannotBeWrittenSaysWhyAndWhatToDo)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file's folder";
    const QString database = walDatabase();
    if (HasFatalFailure())
        return;
    const QString path = QFileInfo(database).absolutePath();
    const Unwritable folder(path);
    if (!folder.cannot().isEmpty())
        GTEST_SKIP() << "a folder this test cannot write to cannot be made here: " << folder.cannot().toStdString();
    ASSERT_FALSE(folder.stillWritable());
    tryLogIn(folder.immutable() ? QStringLiteral("无法打开数据库文件") : QStringLiteral("只能读不能写"));
    const QString told = m_messages.shown().value(0).text;
    EXPECT_TRUE(told.contains(QStringLiteral("文件夹“%1”").arg(QDir::toNativeSeparators(path))) &&
                told.contains(QStringLiteral("写入权限")))
        << told.toStdString();
}

// A database that can be read but not written: the log-in says so and what
// to do, and goes on (the data can be looked at); a save is then refused in
// Chinese, never with the engine's English. SQLite: a file this process
// cannot write; PostgreSQL: default_transaction_read_only on the database,
// as on a standby.
TEST_P(LoginTest, AReadOnlyDatabaseIsToldAtLogInAndASaveSaysSoInChinese)
{
    struct Undo
    {
        std::function<void()> undo;
        ~Undo()
        {
            if (undo)
                undo();
        }
    } undo;
    std::optional<Unwritable> file;
    if (isPostgres()) {
        sql(QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(m_db.name()));
        undo.undo = [this] {
            sql(QStringLiteral("SET default_transaction_read_only = off"));
            sql(QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only").arg(m_db.name()));
        };
    } else {
        file.emplace(m_db.name());
        if (!file->cannot().isEmpty())
            GTEST_SKIP() << "a database file this test cannot write cannot be made here: " << file->cannot().toStdString();
        ASSERT_FALSE(file->stillWritable());
    }
    logIn(QStringLiteral("1001"), QStringLiteral("1234"));
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join(u'\n').toStdString();
    const msg::Shown told = m_messages.shown().first();
    EXPECT_EQ(told.title, QStringLiteral("数据库提示"));
    EXPECT_TRUE(told.text.contains(QStringLiteral("只允许读取")) || told.text.contains(QStringLiteral("只能读取"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("不会成功"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("然后重新登录"))) << told.text.toStdString();
    EXPECT_EQ(gUserId, QStringLiteral("1001"));
    EXPECT_NE(mainWindow(), nullptr);
    // The data can be read; a change is refused in Chinese.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 姓名 FROM 员工档案 WHERE 工号 = '1001'")).toString(), QStringLiteral("张敏"));
    try {
        db::Transaction t;
        db::exec(QStringLiteral("UPDATE 员工档案 SET 姓名 = ? WHERE 工号 = '1001'"), {QStringLiteral("张敏")});
        t.commit();
        ADD_FAILURE() << "the read-only database took a write";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(isPostgres() ? QStringLiteral("只允许读取，不允许修改") : QStringLiteral("只能读取，不能写入")))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("这次的修改没有保存"))) << e.text().toStdString();
    }
}

// A full disk at log-in (a WAL database whose -shm file cannot grow) is
// told as a full disk, with what to do, not as a read error of the disk or
// the network.
TEST_P(LoginTest, AFullDiskAtLogInIsToldAsSuch)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file's disk";
    const QString disk = m_dir.filePath(QStringLiteral("small-disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    struct Mounted
    {
        QString folder;
        bool set = false;
        ~Mounted()
        {
            if (set && QProcess::execute(QStringLiteral("umount"), {folder}) != 0)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
        }
    } mounted{disk};
    // Mounting needs the right to (root, or a privileged container).
    if (!hasCapability(kCapSysAdmin))
        GTEST_SKIP() << "a small disk cannot be made here: mounting a tmpfs needs CAP_SYS_ADMIN, which this process has not";
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=512k"), QStringLiteral("tmpfs"), disk});
    mounted.set = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    ASSERT_TRUE(mounted.set) << "mount -t tmpfs failed: " << mount.readAll().toStdString() << mount.errorString().toStdString();
    const QString database = QDir(disk).filePath(QStringLiteral("vantrel.sqlite"));
    {
        QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        o.setDatabaseName(database);
        ASSERT_TRUE(o.open());
        QSqlQuery q(o);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE 员工档案 (工号 VARCHAR(20) PRIMARY KEY, 姓名 VARCHAR(50), "
                                          "帐号密码 VARCHAR(50), 离职日期 TEXT)")));
        q.finish();
        o.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    ASSERT_FALSE(QFileInfo::exists(database + QStringLiteral("-shm")));
    {
        // Everything else the disk holds.
        QFile filler(QDir(disk).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    settings::write(QStringLiteral("DBConfig"), QStringLiteral("DBname"), database);
    logIn(QStringLiteral("1001"), QStringLiteral("1234"));
    ASSERT_EQ(m_messages.shown().size(), 2) << m_messages.texts().join(u'\n').toStdString();
    const QString text = m_messages.shown().at(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("读写错误"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("请腾出磁盘空间"))) << text.toStdString();
    EXPECT_EQ(m_messages.shown().at(1).text, QStringLiteral("数据库连接失败!"));
    EXPECT_TRUE(gUserId.isEmpty());
    if (QSqlDatabase::contains(QStringLiteral("vantrel")))
        QSqlDatabase::database(QStringLiteral("vantrel"), false).close();
}

TEST_P(LoginTest, KeysFocusAndCancel)
{
    m_login->Form_Load({});
    m_login->show();
    QApplication::setActiveWindow(m_login);
    EXPECT_EQ(ui::text(m_login, QStringLiteral("Label1")), QStringLiteral("V1.0版"));
    auto *user = ui::control<QLineEdit>(m_login, QStringLiteral("TxtUser"));
    auto *password = ui::control<QLineEdit>(m_login, QStringLiteral("txtPassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    user->setFocus();
    user->setText(QStringLiteral("1002"));
    ui::pressKey(user, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(user->text(), QStringLiteral("1002"));   // the Enter itself is dropped
    EXPECT_TRUE(password->hasFocus());
    password->setText(QStringLiteral("pw"));
    ui::click(m_login, QStringLiteral("cmdOK"));
    EXPECT_TRUE(ui::control<QListWidget>(m_login, QStringLiteral("List1"))->isVisible());
    user->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::control<QListWidget>(m_login, QStringLiteral("List1"))->isVisible());
    // Double click with nothing selected does nothing.
    ui::control<QListWidget>(m_login, QStringLiteral("List1"))->setCurrentRow(-1);
    m_login->List1_DblClick();
    EXPECT_EQ(mainWindow(), nullptr);
    ui::pressKey(m_login, Qt::Key_Escape);
    EXPECT_EQ(m_ends, 1);
    ui::click(m_login, QStringLiteral("cmdCancel"));
    EXPECT_EQ(m_ends, 2);
}

// The keyboard alone: type the name, Enter, the password, Enter (to OK),
// Enter (presses OK); in the first log-in and in the re-login window.
TEST_P(LoginTest, TheKeyboardAloneLogsIn)
{
    for (const QString &tag : {QString(), QStringLiteral("切换")}) {
        resetProcessState();
        app_control::setEndHandler([this] { ++m_ends; });
        ASSERT_EQ(mainWindow(), nullptr);
        frmLogin *w = loginWindow();
        w->setTag(tag);
        w->Form_Load({});
        w->show();
        QApplication::setActiveWindow(w);
        auto *user = ui::control<QLineEdit>(w, QStringLiteral("TxtUser"));
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("1001"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), ui::control<QPushButton>(w, QStringLiteral("cmdOK")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
        EXPECT_EQ(gUserId, QStringLiteral("1001")) << tag.toStdString();
        EXPECT_EQ(mainWindow() != nullptr, tag.isEmpty());
    }
    // Several posts: the arrow keys choose one, Enter takes it.
    resetProcessState();
    app_control::setEndHandler([this] { ++m_ends; });
    {
        frmLogin *w = loginWindow();
        w->Form_Load({});
        w->show();
        QApplication::setActiveWindow(w);
        ui::control<QLineEdit>(w, QStringLiteral("TxtUser"))->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1002"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto *list = ui::control<QListWidget>(w, QStringLiteral("List1"));
        ASSERT_EQ(QApplication::focusWidget(), list);
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(gPostCode, QStringLiteral("P901"));
        EXPECT_NE(mainWindow(), nullptr);
    }
    // Enter on a focused 取消 button presses it too.
    resetProcessState();
    app_control::setEndHandler([this] { ++m_ends; });
    frmLogin *w = loginWindow();
    w->Form_Load({});
    w->show();
    QApplication::setActiveWindow(w);
    ui::control<QPushButton>(w, QStringLiteral("cmdCancel"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(m_ends, 1);
}

// WCAG contrast ratio of the darkest or lightest pixel against the most
// common colour (the background) of an area of a picture.
double textContrast(const QImage &image, const QRect &area)
{
    auto luminance = [](QColor c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double lb = luminance(QColor(background));
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double lt = luminance(QColor(it.key()));
        best = std::max(best, (std::max(lb, lt) + 0.05) / (std::min(lb, lt) + 0.05));
    }
    return best;
}

// The messages of the log-in window open over it: its white labels must not
// turn theirs white on the box's light background.
TEST(MessageBoxes, AreReadableOverTheLogInWindow)
{
    resetProcessState();
    frmLogin *login = loginWindow();
    login->show();
    for (const QString &text : {QStringLiteral("用户名或密码不正确,请重新输入!"),
                                QStringLiteral("对不起，您没有岗位，请选择系统管理员")}) {
        std::unique_ptr<QMessageBox> box = msg::buildBox(text, msg::Icon::Information, msg::Buttons::OkCancel, {}, login);
        box->show();
        QCoreApplication::processEvents();
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QImage shot = box->grab().toImage();
        const QRect area(label->mapTo(box.get(), QPoint(0, 0)), label->size());
        EXPECT_GE(textContrast(shot, area), 4.5) << text.toStdString();
        for (QAbstractButton *b : box->buttons())
            EXPECT_GE(textContrast(b->grab().toImage(), b->rect().adjusted(4, 4, -4, -4)), 4.5)
                << b->text().toStdString();
        box->hide();
    }
    resetProcessState();
}

} // namespace

VT_DB_TESTS(LoginTest);
