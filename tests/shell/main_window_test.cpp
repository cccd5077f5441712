// The main window: menu permissions, log-off, the hand-over to the suite,
// the about box, the banner and the background, on both engines.
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "fakes/recording_desktop.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "shell/MDIForm1.h"
#include "shell/app_control.h"
#include "shell/frmAbout.h"
#include "shell/frmLogin.h"
#include "shell/main_window.h"
#include "shell/main_window_pictures.h"
#include "shell/super_user.h"
#include "shell/suite_signal.h"
#include "shell/window_registry.h"
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "support/test_db.h"
#include "support/ui.h"
#include "qt_print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Exercises the main MDI window end to end. Each test loads post and group privilege rows, logs a
// user in through login_state or the real log-in window, and then inspects the enabled menu
// entries, the visible sub-windows, the recorded message boxes, the desktop activations and the
// files written. Expected menus are written as plain name lists and put into menu order through
// allEntries and inMenuOrder, so each comparison with enabledMenuEntries is order-sensitive. Both
// fixtures count calls to the end handler in m_ends, so a test can prove that no path ended the
// program. kAlwaysEnabled holds the entries a post keeps when no row disables them.
const QStringList kAlwaysEnabled = {"其它模块", "退出系统", "退出", "注销", "关于", "关于软件", "联系我们"};

// Titles of the visible MDI frames in subWindowList order; hidden frames are not counted, so a
// test sees only what the user would see.
QStringList visibleSubWindows(MDIForm1 *w)
{
    QStringList titles;
    for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
        if (s->isVisible())
            titles << s->windowTitle();
    return titles;
}

// Every menu entry, in menu order, without separators.
QStringList allEntries(MDIForm1 *w)
{
    QStringList names;
    for (QObject *c : w->menuControls()) {
        auto *a = qobject_cast<QAction *>(c);
        // A null cast means the control is a menu, not an action, and it is kept; only actions
        // flagged as separators are dropped.
        if (!a || !a->isSeparator())
            names << c->objectName();
    }
    return names;
}

// Keeps the entries of `all` named in `enabled`, in menu order.
QStringList inMenuOrder(MDIForm1 *w, const QStringList &enabled)
{
    QStringList names;
    // Walking the menu, not `enabled`, puts the result in menu order, drops names that are not in
    // the menu, and counts a repeated name once.
    for (const QString &n : allEntries(w))
        if (enabled.contains(n))
            names << n;
    return names;
}

// Fixture holding a privilege data set built to hit the edge cases of the permission pass, with a
// counter for program-end requests and a recorder of message boxes.
class MainWindowTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped or broken base setup leaves no database to fill, so the rows and the end
        // handler are not installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Exit paths call this handler, so tests can count end requests in m_ends and the test
        // process keeps running.
        app_control::setEndHandler([this] { ++m_ends; });
        const char *fixture[] = {
            // PA: group A enables, group B disables the same entry, and names
            // an entry that does not exist.
            "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('A', 'PA', 1)",
            "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('B', 'PA', 1)",
            "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('S', 'PA', 0)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('A', 'VantrelT', 1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('A', '停车费收费', 1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('B', '停车费收费', 0)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('B', '车型设置', 1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('B', '不存在的窗口', 1)",
            // A group the post holds without the grant: no effect.
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('S', '设置', 1)",
            // PC: names of another letter case; a stored true of -1 wins over 0;
            // a zero row disables even an always-enabled entry.
            "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('C', 'PC', 1)",
            "INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('D', 'PC', 1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('C', 'vantrelt', 1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('C', '停车统计报表', -1)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('D', '停车统计报表', 0)",
            "INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('D', '注销', 0)",
            "INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Vantrel', 'D1', 'PC')",
        };
        // Rows go in one statement at a time, in the order listed.
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
    }

    void TearDown() override
    {
        // Reset so that a later test reads no files from a temporary folder that is already gone,
        // and so that no window factory registered here stays in the registry.
        locations::setProgramFolder({});
        windows::clearRegistry();
        DbTest::TearDown();
    }

    MDIForm1 *openAs(const QString &user, const QString &dept, const QString &post)
    {
        // User, department and post go in fields 0, 2 and 4 of the ten, the same places they take
        // in the comma-separated gCommandLine used further down.
        login_state::set({user, {}, dept, {}, post, {}, {}, {}, {}, {}});
        ShowMainWindow();
        return mainWindow();
    }

    int m_ends = 0;
    // Collects the message boxes raised during the test, read back through shown(), last() and
    // clear().
    msg::Recorder m_messages;
};

TEST_P(MainWindowTest, MenuHoldsEveryEntryByControlName)
{
    // The super user id with an empty department and post takes the full-access path.
    MDIForm1 *w = openAs(kSuperUserId, {}, {});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_EQ(allEntries(w),
              (QStringList{"VantrelT", "停车费收费", "定期用户登记", "停车费用应收生成", "停车费优惠签报",
                           "停车费结帐处理", "停车费优惠签报审批", "停车统计报表", "车位应收帐款收款情况",
                           "车位收款明细统计", "设置", "车位设置", "车库设置", "临停计费标准设置", "接口设置",
                           "车型设置", "停车费优惠签报审批路径设置", "其它模块", "退出系统", "退出", "注销",
                           "关于", "关于软件", "联系我们"}));
    EXPECT_EQ(ui::control<QMenu>(w, QStringLiteral("VantrelT"))->title(), QStringLiteral("Vantrel"));
    EXPECT_EQ(ui::control<QAction>(w, QStringLiteral("停车费收费"))->text(), QStringLiteral("停车费收费"));
    // Separators are found by object name and are actions with isSeparator set, which is why
    // allEntries leaves them out.
    for (const char *sep : {"H3", "H20110829", "H20170622"})
        EXPECT_TRUE(ui::control<QAction>(w, QString::fromUtf8(sep))->isSeparator());
    // The super user gets every entry.
    EXPECT_EQ(w->enabledMenuEntries(), allEntries(w));
}

TEST_P(MainWindowTest, PermissionPassPerPost)
{
    struct Case { QString post; QStringList enabled; };
    const QList<Case> cases = {
        // Grant after deny; the unknown name and the ungranted group change nothing.
        {"PA", QStringList{"VantrelT", "停车费收费", "车型设置"} + kAlwaysEnabled},
        // "vantrelt" is not "VantrelT"; -1 grants over 0; 注销 can be disabled.
        {"PC", QStringList{"停车统计报表", "其它模块", "退出系统", "退出", "关于", "关于软件", "联系我们"}},
        // No rows: the always-enabled entries only.
        {"PX", kAlwaysEnabled},
        {"pa", kAlwaysEnabled},
    };
    // One window serves every case. Each case only changes gPostCode and reruns 权限设置, so the pass
    // must also turn off what the previous post enabled. For example, PC after PA must disable
    // VantrelT again.
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PA"));
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        // Post codes match case-sensitively: the "pa" case finds none of PA's rows and ends with
        // the always-enabled list alone.
        gPostCode = c.post;
        w->权限设置();
        EXPECT_EQ(w->enabledMenuEntries(), inMenuOrder(w, c.enabled)) << c.post.toStdString();
    }
    // An entry enabled under a disabled top-level menu stays unreachable there.
    gPostCode = QStringLiteral("PA");
    // Under PA, group B grants 车型设置 but no group grants its parent menu 设置. The entry is enabled
    // while the top-level menu action stays disabled.
    w->权限设置();
    EXPECT_TRUE(w->isMenuControlEnabled(QStringLiteral("车型设置")));
    EXPECT_FALSE(ui::control<QMenu>(w, QStringLiteral("设置"))->menuAction()->isEnabled());
    // The unknown form name in group B's rows raises no message.
    EXPECT_TRUE(m_messages.shown().isEmpty());
}

TEST_P(MainWindowTest, LoadAppliesPermissionsAndTheSpecialAuditFlag)
{
    // Opening the window runs the load path. That path applies the permission pass and sets
    // gHasSpecialAudit from the special-audit row for department D1 and post PC.
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PC"));
    EXPECT_TRUE(gHasSpecialAudit);
    // Group D's zero row for 注销 wins even though 注销 is in kAlwaysEnabled.
    EXPECT_FALSE(w->isMenuControlEnabled(QStringLiteral("注销")));
}

TEST_P(MainWindowTest, PermissionErrorIsShownAndTheMenuStaysAsFarAsItGot)
{
    // The window is opened first as the super user, so the failure comes only from the pass run
    // below.
    MDIForm1 *w = openAs(kSuperUserId, {}, {});
    sql(QStringLiteral("DROP TABLE GroupPrivilege"));
    // Switching to an ordinary user and post sends the pass down the table-reading path, which
    // fails on the dropped table.
    gUserId = QStringLiteral("1001");
    gPostCode = QStringLiteral("PA");
    w->权限设置();
    // Exactly one message: the error number, then a CR LF and the description, under the title 提示.
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("错误号："))) << m_messages.last().toStdString();
    EXPECT_TRUE(m_messages.last().contains(QStringLiteral("\r\n错误描述：")));
    EXPECT_EQ(m_messages.shown().last().title, QStringLiteral("提示"));
    // The menu is left as it stood when the query failed, with only the always-enabled entries on.
    EXPECT_EQ(w->enabledMenuEntries(), inMenuOrder(w, kAlwaysEnabled));
}

TEST_P(MainWindowTest, EntriesOpenRegisteredWindowsOnce)
{
    // Triggering the entry twice yields one visible frame, so the window returned by
    // windows::single is reused and not opened a second time.
    windows::registerWindow(QStringLiteral("车型设置"), [] {
        auto *w = windows::single<QWidget>();
        w->setWindowTitle(QStringLiteral("车型设置"));
        return w;
    });
    MDIForm1 *w = openAs(kSuperUserId, {}, {});
    ui::trigger(w, QStringLiteral("车型设置"));
    ui::trigger(w, QStringLiteral("车型设置"));
    EXPECT_EQ(visibleSubWindows(w), QStringList{"车型设置"});
    ui::trigger(w, QStringLiteral("停车费收费"));   // not registered: nothing happens
    EXPECT_EQ(visibleSubWindows(w), QStringList{"车型设置"});
    EXPECT_TRUE(m_messages.shown().isEmpty());
    // The window list under "关于".
    EXPECT_EQ(w->windowListCaptions(), QStringList{"&1 车型设置"});
}

// A window whose own quit button closes just itself takes its frame along.
TEST_P(MainWindowTest, AWindowClosingItselfLeavesNoEmptyFrame)
{
    windows::registerWindow(QStringLiteral("车型设置"), [] {
        auto *w = windows::single<QWidget>();
        w->setWindowTitle(QStringLiteral("车型设置"));
        // The button closes only the widget. The test checks that its MDI frame goes with it.
        auto *quit = new QPushButton(QStringLiteral("退出"), w);
        quit->setObjectName(QStringLiteral("Command2"));
        QObject::connect(quit, &QPushButton::clicked, w, &QWidget::close);
        return w;
    });
    MDIForm1 *w = openAs(kSuperUserId, {}, {});
    // A second round shows that the entry opens the window again after a self-close, and that the
    // frame is cleaned up again.
    for (int round = 0; round < 2; ++round) {
        ui::trigger(w, QStringLiteral("车型设置"));
        ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
        QPointer<QMdiSubWindow> frame = w->mdiArea()->subWindowList().first();
        // Maximising the frame covers the case where an empty maximised frame would otherwise fill
        // the work area.
        frame->showMaximized();
        ui::click(frame->widget(), QStringLiteral("Command2"));
        // Deleting a frame can post further deferred deletes, so deferred-delete and event passes
        // run several times before the frame is checked.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // The QPointer turns null only when the frame is deleted; a frame that is merely hidden
        // would still fail this check.
        EXPECT_TRUE(frame.isNull()) << round;
        EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty()) << round;
    }
}

TEST_P(MainWindowTest, OtherModulesHandsOverOnlyWhenTheSuiteStartedUs)
{
    ScopedRecordingDesktop desktop;
    // The fake desktop lists a window with handle 42 whose title marks it as the suite's main
    // window.
    desktop->windows.insert(42, QStringLiteral("Quillon系统2011版 - 主界面"));
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PA"));
    ui::trigger(w, QStringLiteral("其它模块"));
    // With no gCommandLine the program counts as started alone. The hand-over is refused with a
    // message that has no icon, and nothing is activated.
    EXPECT_EQ(m_messages.last(), QStringLiteral("对不起，您不属于多模块系统。"));
    EXPECT_EQ(m_messages.shown().last().icon, msg::Icon::None);
    EXPECT_TRUE(desktop->activated.isEmpty());

    m_messages.clear();
    // A ten-field command line marks the program as started by the suite, so the same entry now
    // activates window 42 and shows no message.
    gCommandLine = QStringLiteral("1001,张敏,D1,,PA,,,,,");
    ui::trigger(w, QStringLiteral("其它模块"));
    EXPECT_EQ(desktop->activated, QList<quint64>{42});
    EXPECT_TRUE(m_messages.shown().isEmpty());

    // No suite window left: the hand-over does nothing and shows no message.
    desktop->windows.clear();   // no suite window: nothing happens
    ui::trigger(w, QStringLiteral("其它模块"));
    EXPECT_TRUE(m_messages.shown().isEmpty());
    // No branch of the hand-over ends the program.
    EXPECT_EQ(m_ends, 0);
}

TEST_P(MainWindowTest, LogOffFromTheSuiteWritesTheSignalAndKeepsRunning)
{
    QTemporaryDir folder;
    locations::setProgramFolder(folder.path());
    ScopedRecordingDesktop desktop;
    desktop->windows.insert(7, QStringLiteral("Quillon系统2011版"));
    // The command line is set before the window opens, so log-off takes the suite path and not the
    // re-login path.
    gCommandLine = QStringLiteral("1001,张敏,D1,,PA,,,,,");
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PA"));
    ui::trigger(w, QStringLiteral("关于软件"));
    windows::showChild(windows::single<QLabel>());
    // Two frames are open, the about box and a plain child, so the test can show that log-off
    // closes every sub-window.
    ASSERT_EQ(visibleSubWindows(w).size(), 2);

    ui::trigger(w, QStringLiteral("注销"));
    EXPECT_TRUE(visibleSubWindows(w).isEmpty());
    QFile signal(folder.filePath(QStringLiteral("Command.Dll")));
    ASSERT_TRUE(signal.open(QIODevice::ReadOnly));
    EXPECT_EQ(signal.readAll(), QByteArray::fromHex("d7a2cffa0d0a"));   // 注销 CR LF in code page 936
    EXPECT_EQ(desktop->activated, QList<quint64>{7});
    // The same main window stays up and keeps the same user. Log-off here only hands control back
    // to the suite.
    EXPECT_EQ(mainWindow(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gUserId, QStringLiteral("1001"));
    EXPECT_EQ(m_ends, 0);
    EXPECT_TRUE(m_messages.shown().isEmpty());

    // A folder that cannot be written, or a folder in the file's place: the
    // failure is told (with the file), the suite still comes up, the
    // program keeps running.
    QDir(folder.path()).mkpath(QStringLiteral("blocked/Command.Dll"));
    const QString places[] = {folder.filePath(QStringLiteral("missing/deeper")), folder.filePath(QStringLiteral("blocked"))};
    for (const QString &place : places) {
        m_messages.clear();
        locations::setProgramFolder(place);
        ui::trigger(w, QStringLiteral("注销"));
        ASSERT_EQ(m_messages.shown().size(), 1) << place.toStdString();
        EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("无法写入注销信号文件：")));
        // The message names the file in native separators, such as backslashes on Windows.
        EXPECT_TRUE(m_messages.last().contains(QDir::toNativeSeparators(place + QStringLiteral("/Command.Dll"))))
            << m_messages.last().toStdString();
        EXPECT_EQ(m_messages.shown().last().icon, msg::Icon::Warning);
        // The suite window is still activated after a failed write.
        EXPECT_EQ(desktop->activated.last(), 7u);
        EXPECT_EQ(mainWindow(), w);
    }
    EXPECT_EQ(m_ends, 0);
}

TEST_P(MainWindowTest, ExitEndsTheProgram)
{
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PX"));
    // 退出 asks to end the program exactly once.
    ui::trigger(w, QStringLiteral("退出"));
    EXPECT_EQ(m_ends, 1);
}

TEST_P(MainWindowTest, ContactUsOpensTheConfiguredAddress)
{
    ScopedRecordingDesktop desktop;
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PX"));
    ui::trigger(w, QStringLiteral("联系我们"));
    // With no ContactUrl setting the message names the missing key, and the desktop is never asked
    // to open anything.
    EXPECT_TRUE(m_messages.last().contains(QStringLiteral("ContactUrl"))) << m_messages.last().toStdString();
    EXPECT_TRUE(desktop->events.isEmpty());

    settings::write(QStringLiteral("Vantrel"), QStringLiteral("ContactUrl"), QStringLiteral("https://example.com/contact?a=1"));
    m_messages.clear();
    ui::trigger(w, QStringLiteral("联系我们"));
    EXPECT_TRUE(m_messages.shown().isEmpty());
    // Once the setting exists, the desktop gets exactly one open request for the stored address,
    // taken as written, query string included.
    EXPECT_EQ(desktop->events, QStringList{"open https://example.com/contact?a=1"});
}

TEST_P(MainWindowTest, AboutBox)
{
    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PX"));
    ui::trigger(w, QStringLiteral("关于软件"));
    auto *about = windows::findOpen<frmAbout>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于Quillon系统2011版"));
    EXPECT_EQ(ui::text(about, QStringLiteral("Label7")), QStringLiteral("Vantrel系统1.0.0"));
    EXPECT_EQ(ui::text(about, QStringLiteral("lblTitle")), QStringLiteral("Quillon系统2011版的一部分"));
    EXPECT_EQ(ui::text(about, QStringLiteral("lblVersion")), QStringLiteral("版本"));
    EXPECT_EQ(ui::text(about, QStringLiteral("cmdOK")), QStringLiteral("确定"));
    EXPECT_NE(ui::findNamed(about, QStringLiteral("Line1(0)")), nullptr);
    EXPECT_NE(ui::findNamed(about, QStringLiteral("Line1(1)")), nullptr);
    EXPECT_FALSE(ui::control<QLabel>(about, QStringLiteral("Picture1"))->pixmap().isNull());
    // A second trigger raises the existing about box and opens no second frame.
    ui::trigger(w, QStringLiteral("关于软件"));
    EXPECT_EQ(visibleSubWindows(w), QStringList{"关于Quillon系统2011版"});

    ui::click(about, QStringLiteral("cmdSysInfo"));
    // The system-info button only shows a message with no icon and leaves the box open.
    EXPECT_EQ(m_messages.last(), QStringLiteral("此时系统信息不可用"));
    EXPECT_EQ(m_messages.shown().last().icon, msg::Icon::None);
    EXPECT_EQ(visibleSubWindows(w).size(), 1);

    // Enter and Esc both close it.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        ui::trigger(w, QStringLiteral("关于软件"));
        about = windows::findOpen<frmAbout>();
        ASSERT_NE(about, nullptr);
        // The key is pressed on the box itself. processEvents lets the close, and the removal of
        // its frame, take effect before the check.
        ui::pressKey(about, key);
        QCoreApplication::processEvents();
        EXPECT_TRUE(visibleSubWindows(w).isEmpty()) << key;
    }
}

namespace {
// Stand-ins for the two kinds of working window: one that fills the work
// area when it opens (the reports, the generation window), and one that
// sizes and centres its own frame the first time it is shown (the discount
// windows), or puts it wherever `at` says.
class FillingWindow : public QWidget
{
protected:
    // Each show of this window asks for maximising once the frame is active.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Called after the base handler, once the widget counts as shown inside its frame.
        MaximiseWhenActivated(this);
    }
};
class SizedWindow : public QWidget
{
public:
    QRect at{0, 0, 0, 0};   // empty: centred at 600 × 400
protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Only the first show places the frame, so a later show keeps whatever the user set.
        if (m_sized)
            return;
        m_sized = true;
        auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
        // Nothing is placed when the widget is not inside an MDI frame, or when its frame is
        // already maximised or minimised.
        if (!sub || !sub->mdiArea() || sub->isMaximized() || sub->isMinimized())
            return;
        if (!at.isEmpty()) {
            sub->setGeometry(at);
            return;
        }
        const QSize area = sub->mdiArea()->viewport()->size();
        sub->resize(600, 400);
        // Centres in the viewport with integer division. For example, a 1000×700 viewport gives a
        // position of (200, 150).
        sub->move((area.width() - 600) / 2, (area.height() - 400) / 2);
    }
private:
    bool m_sized = false;
};

QMdiSubWindow *frameOf(QWidget *w)
{
    // Null for a null widget, and null when the widget is not hosted in an MDI frame.
    return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
}

std::string geo(const QRect &r)
{
    // Formats a rectangle as "x,y wxh" for failure messages.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The frame's title bar lies in the work area.
bool titleBarInSight(QMdiSubWindow *sub)
{
    const QRect room = sub->mdiArea()->viewport()->rect();
    // A maximised frame fails the check. Otherwise the frame's top-left corner and a point 40 px
    // left of its right edge and 10 px down must both lie in the viewport. For geometry
    // (10,10,500,300) that second point is (469,20), since right() is 509.
    return !sub->isMaximized() && room.contains(sub->geometry().topLeft())
           && room.contains(QPoint(sub->geometry().right() - 40, sub->geometry().top() + 10));
}
} // namespace

// Windows restored by the user stay as the user left them, and a window
// opens with its title bar in sight, whatever the window in front was.
TEST_P(MainWindowTest, WindowsOpenWithTheirTitleBarInSightAndKeepTheSizeTheyWereGiven)
{
    windows::registerWindow(QStringLiteral("车位设置"), [] {
        auto *w = windows::single<FillingWindow>();
        w->setWindowTitle(QStringLiteral("报表"));
        return w;
    });
    windows::registerWindow(QStringLiteral("车库设置"), [] {
        auto *w = windows::single<SizedWindow>();
        w->setWindowTitle(QStringLiteral("签报"));
        return w;
    });
    MDIForm1 *w = openAs(kSuperUserId, {}, {});
    // The main window is put into a normal state at a known size, so the viewport size is fixed
    // before frames are measured.
    w->showNormal();
    w->resize(1200, 800);
    QCoreApplication::processEvents();
    QMdiArea *area = w->mdiArea();

    // The filling window opens maximised; the sized one opened over it keeps
    // its own size and place, title bar in sight.
    QMdiSubWindow *report = frameOf(windows::open(QStringLiteral("车位设置")));
    ASSERT_NE(report, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(report->isMaximized());
    QMdiSubWindow *request = frameOf(windows::open(QStringLiteral("车库设置")));
    ASSERT_NE(request, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(request->isMaximized());
    // The sized window keeps 600×400 instead of taking the maximised state of the frame in front.
    EXPECT_EQ(request->size(), QSize(600, 400));
    EXPECT_TRUE(titleBarInSight(request)) << geo(request->geometry());

    // The user restores the report: clicking it again keeps it restored.
    report->showNormal();
    QCoreApplication::processEvents();
    // Restored: most of the work area, title bar in sight.
    EXPECT_EQ(report->size(), area->viewport()->size() * 0.8);
    EXPECT_TRUE(titleBarInSight(report)) << geo(report->geometry());
    report->setGeometry(10, 10, 500, 300);
    area->setActiveSubWindow(request);
    // Activating another frame and then this one again must not maximise it again, even though it
    // maximises on activation.
    area->setActiveSubWindow(report);
    QCoreApplication::processEvents();
    EXPECT_FALSE(report->isMaximized());
    EXPECT_EQ(report->geometry(), QRect(10, 10, 500, 300));
    // So does the request window resized by the user.
    request->setGeometry(200, 150, 700, 450);
    area->setActiveSubWindow(request);
    area->setActiveSubWindow(report);
    // Opening an already open window just brings its frame to the front, with the user's geometry
    // intact.
    windows::open(QStringLiteral("车库设置"));   // its menu entry again: to the front, as it is
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), request);
    EXPECT_EQ(request->geometry(), QRect(200, 150, 700, 450));

    // Closed and opened again while the report in front is maximised: not
    // maximised with it, title bar in sight.
    report->showMaximized();
    area->setActiveSubWindow(report);
    // Closing the frame lets the next open build a fresh window, so its first-show sizing runs
    // again.
    request->close();
    QCoreApplication::processEvents();
    request = frameOf(windows::open(QStringLiteral("车库设置")));
    ASSERT_NE(request, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(request->isMaximized());
    EXPECT_EQ(request->size(), QSize(600, 400));
    EXPECT_TRUE(titleBarInSight(request)) << geo(request->geometry());
    request->close();
    QCoreApplication::processEvents();

    // A window that would put its frame above and left of the work area, and
    // larger than it, is brought into it.
    windows::registerWindow(QStringLiteral("车库设置"), [] {
        auto *s = windows::single<SizedWindow>();
        s->at = QRect(-300, -200, 3000, 2000);
        return s;
    });
    request = frameOf(windows::open(QStringLiteral("车库设置")));
    ASSERT_NE(request, nullptr);
    QCoreApplication::processEvents();
    // The frame is clamped to exactly the viewport rectangle.
    EXPECT_EQ(request->geometry(), area->viewport()->rect());
    EXPECT_TRUE(titleBarInSight(request)) << geo(request->geometry());
}

TEST_P(MainWindowTest, BackgroundIsStretchedOverTheClientArea)
{
    QTemporaryDir folder;
    locations::setProgramFolder(folder.path());
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(QColor(200, 10, 10));
    // The test writes a 16×16 single-colour MDI.BMP into the program folder, so stretching can be
    // checked by colour at the far corner.
    ASSERT_TRUE(bitmap.save(folder.filePath(QStringLiteral("MDI.BMP")), "BMP"));

    MDIForm1 *w = openAs(QStringLiteral("1001"), QStringLiteral("D1"), QStringLiteral("PX"));
    w->showNormal();
    w->resize(700, 500);
    QCoreApplication::processEvents();
    const QSize client = w->mdiArea()->viewport()->size();
    EXPECT_EQ(w->backgroundImage().size(), client);
    EXPECT_EQ(w->backgroundImage().pixelColor(client.width() - 1, client.height() - 1), QColor(200, 10, 10));
    // The banner strip is 54 px high and as wide as the central widget, which is how the MDI area
    // ends up below it.
    EXPECT_EQ(w->Picture1->height(), 54);
    EXPECT_EQ(w->Picture1->width(), w->centralWidget()->width());

    // Without the file: a plain area, no message.
    QFile::remove(folder.filePath(QStringLiteral("MDI.BMP")));
    // Resizing after the file is removed forces the background to be built again, this time
    // without the file.
    w->resize(640, 480);
    QCoreApplication::processEvents();
    const QImage plain = w->backgroundImage();
    EXPECT_EQ(plain.size(), w->mdiArea()->viewport()->size());
    // With no file the background is a single flat colour, different from the bitmap's colour, and
    // no message is shown.
    EXPECT_EQ(plain.pixelColor(0, 0), plain.pixelColor(plain.width() - 1, plain.height() - 1));
    EXPECT_NE(plain.pixelColor(0, 0), QColor(200, 10, 10));
    EXPECT_TRUE(m_messages.shown().isEmpty());
}

TEST(Banner, KeepsTheLeftRepeatsTheStripAndSqueezesTheRight)
{
    const QImage &banner = pictures::bannerImage();
    // The built-in banner is 1028×54, the baseline for the pixel comparisons below.
    ASSERT_EQ(banner.size(), QSize(1028, 54));
    const QColor bg(1, 2, 3);
    const QImage wide = pictures::composeBanner(banner, 1500, 54, bg);
    EXPECT_EQ(wide.pixelColor(100, 20), banner.pixelColor(100, 20));
    // Strips of 20 pixels from 590 repeated from 610 on.
    for (int x : {610, 625, 800, 1000})
        EXPECT_EQ(wide.pixelColor(x, 20), banner.pixelColor(590 + (x - 610) % 20, 20)) << x;
    EXPECT_NE(wide.pixelColor(1499, 20), bg);   // the right part reaches the edge

    // Narrow: no strip, the right part drawn over the banner's left part.
    const QImage narrow = pictures::composeBanner(banner, 300, 54, bg);
    // When the target is narrower than the banner, no strip is tiled and the right part starts
    // near the left edge, covering the banner's own left part.
    EXPECT_EQ(narrow.pixelColor(10, 20), banner.pixelColor(10, 20));   // left of 300 - 267
    EXPECT_NE(narrow.pixelColor(100, 20), banner.pixelColor(100, 20));
}

// The main window keeps its MDI area under the banner, not as its central
// widget: the export dialog and a child window are centred in that area.
TEST(CenterInMdi, CentresTheExportDialogAndAChildInTheRealMainWindow)
{
    // Starts from cleared process state, and builds a main window directly without logging in.
    resetProcessState();
    auto *main = new MDIForm1;
    main->resize(1200, 800);
    main->show();
    QCoreApplication::processEvents();
    QWidget *viewport = main->mdiArea()->viewport();
    const QSize client = viewport->size();
    const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));

    auto *grid = new FlexGrid;   // a window of its own: the reset deletes it
    grid->setCols(1);
    grid->setRows(1);
    frmToExcel *dialog = frmToExcel::instance();
    dialog->Config(grid, QStringLiteral("表"), QStringLiteral("标题"));
    dialog->show();
    QCoreApplication::processEvents();
    const QSize outer = dialog->frameGeometry().size();
    // The dialog's outer frame is centred on the viewport's global origin. For example, a 1180×700
    // viewport and a 400×300 frame put it at origin + (390, 200).
    EXPECT_EQ(dialog->frameGeometry().topLeft(),
              origin + QPoint((client.width() - outer.width()) / 2, (client.height() - outer.height()) / 2));

    auto *child = new QWidget;
    QMdiSubWindow *sub = main->mdiArea()->addSubWindow(child);
    sub->resize(400, 300);
    sub->show();
    CenterInMdi(child);
    // A child frame is centred in viewport coordinates, because MDI frame positions are relative
    // to the area.
    EXPECT_EQ(sub->pos(), QPoint((client.width() - 400) / 2, (client.height() - 300) / 2));
    resetProcessState();
}

TEST(SuiteSignal, BytesAreCodePage936)
{
    EXPECT_EQ(suite::logOffSignalBytes(), QByteArray("\xd7\xa2\xcf\xfa\r\n"));
}

// Instantiates the MainWindowTest TEST_P cases for each parameter the macro supplies.
VT_DB_TESTS(MainWindowTest);

// After a log-in with the demo data, the menu shows exactly what the post grants.
class DemoMenuTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The end handler counts exit requests here too.
        app_control::setEndHandler([this] { ++m_ends; });
    }

    // Types a user and password into the log-in window and presses OK.
    static void fillLogin(frmLogin *login, const QString &user, const QString &password)
    {
        ui::setText(login, QStringLiteral("TxtUser"), user);
        ui::setText(login, QStringLiteral("txtPassword"), password);
        ui::click(login, QStringLiteral("cmdOK"));
    }

    // Picks the post whose list text contains postName, by double-clicking its row. A missing list
    // or a missing name fails the test instead of crashing.
    static void choosePost(frmLogin *login, const QString &postName)
    {
        auto *list = ui::control<QListWidget>(login, QStringLiteral("List1"));
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->text().contains(postName)) {
                ui::doubleClickRow(login, QStringLiteral("List1"), i);
                return;
            }
        ADD_FAILURE() << "no post " << postName.toStdString();
    }

    void logIn(const QString &user, const QString &postName = {})
    {
        frmLogin *login = loginWindow();
        // Form_Load is run with no argument before the window is shown, so the window starts in
        // its normal log-in state.
        login->Form_Load({});
        login->show();
        fillLogin(login, user, QStringLiteral("1234"));
        // An empty postName skips the post list.
        if (!postName.isEmpty())
            choosePost(login, postName);
        // The closed log-in window goes before anything else is shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const QStringList kCashier = QStringList{"VantrelT", "停车费收费", "定期用户登记", "停车费优惠签报", "停车统计报表",
                                               "车位收款明细统计"}
                                 + kAlwaysEnabled;
    const QStringList kManager = QStringList{"VantrelT", "停车费收费", "定期用户登记", "停车费用应收生成", "停车费优惠签报",
                                             "停车费结帐处理", "停车费优惠签报审批", "停车统计报表", "车位应收帐款收款情况",
                                             "车位收款明细统计", "设置", "车位设置", "车库设置", "临停计费标准设置",
                                             "车型设置"}
                                 + kAlwaysEnabled;
    const QStringList kAdmin = QStringList{"VantrelT", "停车费优惠签报审批", "停车统计报表", "车位应收帐款收款情况", "车位收款明细统计",
                                           "设置", "车位设置",
                                           "车库设置", "临停计费标准设置", "接口设置", "车型设置",
                                           "停车费优惠签报审批路径设置"}
                               + kAlwaysEnabled;

    int m_ends = 0;
    msg::Recorder m_messages;
};

TEST_P(DemoMenuTest, EachPostSeesItsOwnMenu)
{
    struct Case { QString user, post; QStringList enabled; bool audit; };
    const QList<Case> cases = {
        {"1001", {}, kCashier, false},
        {"1002", "管理处主任", kManager, false},   // G03's denials lose to G02's grants
        {"1002", "系统管理员", kAdmin, true},
    };
    for (const Case &c : cases) {
        // Each case starts from cleared process state. The end handler is installed again after
        // the reset, so end requests are still counted.
        resetProcessState();
        app_control::setEndHandler([this] { ++m_ends; });
        logIn(c.user, c.post);
        MDIForm1 *w = mainWindow();
        ASSERT_NE(w, nullptr) << c.user.toStdString();
        EXPECT_EQ(w->enabledMenuEntries(), inMenuOrder(w, c.enabled)) << c.post.toStdString();
        EXPECT_EQ(gHasSpecialAudit, c.audit);
        // What the menu bar offers: the enabled top-level menus and their enabled entries.
        for (QAction *top : w->menuBar()->actions()) {
            // Top-level actions without a menu are skipped.
            if (!top->menu())
                continue;
            // A top-level menu is enabled exactly when its own object name is in the expected
            // list.
            EXPECT_EQ(top->isEnabled(), c.enabled.contains(top->menu()->objectName()));
        }
    }
    // The whole run, over all three posts, raised no message and no end request.
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(m_ends, 0);
}

TEST_P(DemoMenuTest, LogOffAloneReLogsInWithTheNewPost)
{
    logIn(QStringLiteral("1001"));
    MDIForm1 *w = mainWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->enabledMenuEntries(), inMenuOrder(w, kCashier));
    ASSERT_FALSE(gHasSpecialAudit);
    ui::trigger(w, QStringLiteral("关于软件"));

    bool preparedAsSwitch = false;
    // A zero-delay timer fires inside the modal log-in loop that 注销 starts. It records how the
    // dialog was prepared, then logs in as user 1002 with the administrator post.
    QTimer::singleShot(0, [&] {
        frmLogin *login = loginWindow();
        // The switch form is modal, tagged "切换", has its post list hidden and its password
        // cleared.
        preparedAsSwitch = login->isModal() && login->tag() == QStringLiteral("切换") && !login->List1->isVisible()
                           && login->txtPassword->text().isEmpty();
        fillLogin(login, QStringLiteral("1002"), QStringLiteral("1234"));
        choosePost(login, QStringLiteral("系统管理员"));
    });
    ui::trigger(w, QStringLiteral("注销"));

    EXPECT_TRUE(preparedAsSwitch);
    // Re-login reuses the same main window and its menu. Sub-windows from the old session are
    // closed.
    EXPECT_EQ(mainWindow(), w);   // no second main window
    EXPECT_TRUE(visibleSubWindows(w).isEmpty());
    EXPECT_EQ(gUserId, QStringLiteral("1002"));
    // The chosen post's code becomes the current post, and the permission pass is rerun for it.
    EXPECT_EQ(gPostCode, QStringLiteral("P901"));
    EXPECT_EQ(w->enabledMenuEntries(), inMenuOrder(w, kAdmin));
    EXPECT_TRUE(gHasSpecialAudit);
    EXPECT_EQ(m_ends, 0);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
}

TEST_P(DemoMenuTest, ReLoginAsTheSuperUserGetsTheWholeMenu)
{
    // Stores super-user credentials so that the log-in window accepts them on the switch below.
    super_user::store(QStringLiteral("admin"), QStringLiteral("admin1"));
    logIn(QStringLiteral("1002"), QStringLiteral("系统管理员"));
    MDIForm1 *w = mainWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(gHasSpecialAudit);
    // Runs inside the modal log-in loop started by 注销 and logs in as the stored super user.
    QTimer::singleShot(0, [] {
        ui::setText(loginWindow(), QStringLiteral("TxtUser"), QStringLiteral("admin"));
        ui::setText(loginWindow(), QStringLiteral("txtPassword"), QStringLiteral("admin1"));
        ui::click(loginWindow(), QStringLiteral("cmdOK"));
    });
    ui::trigger(w, QStringLiteral("注销"));
    EXPECT_EQ(gUserId, kSuperUserId);
    EXPECT_EQ(w->enabledMenuEntries(), allEntries(w));
    // The special-audit flag is cleared again, since no audit row matches an empty department and
    // post.
    EXPECT_FALSE(gHasSpecialAudit);   // no right for an empty department and post
}

// Instantiates the DemoMenuTest TEST_P cases for each parameter the macro supplies.
VT_DB_TESTS(DemoMenuTest);

} // namespace
