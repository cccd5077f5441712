/*
 * Builds the main window: a banner strip above an MDI area, and a menu bar whose menus, entries
 * and separators are each given a control name and kept in m_controls in the order they are added.
 * Permissions find controls by those names: applyLoginToMenu enables everything for the super
 * user, else 权限设置 resets every control to its fixed default and applies the post's grants. Log-off
 * closes the visible child windows active-first, then either signals the suite or shows the log-in
 * window again and reapplies the menu. The 关于 menu rebuilds its open-window list each time it
 * opens, and the MDI background is redrawn whenever the viewport resizes. ShowMainWindow creates
 * the window once, keeps it in gMainWindow, and runs its load only then.
 */
#include "shell/MDIForm1.h"

#include "common/database_file.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/desktop.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/frmAbout.h"
#include "shell/frmLogin.h"
#include "shell/main_window.h"
#include "shell/main_window_pictures.h"
#include "shell/menu_permissions.h"
#include "shell/suite_signal.h"
#include "shell/window_registry.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A QPointer, so mainWindow() turns null by itself once the window, deleted on close, is gone.
QPointer<MDIForm1> gMainWindow;

// The banner box: the banner bitmap redrawn to the box's width.
class BannerBox : public QWidget
{
public:
    explicit BannerBox(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Picture1"));
        // The height is given in twips and divided down to pixels; the width follows the layout.
        setFixedHeight(810 / pictures::kTwipsPerPixel);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The composed image is rebuilt only when the size changes, so paintEvent just draws it
        // unscaled at the top-left.
        m_drawn = pictures::composeBanner(pictures::bannerImage(), width(), height(),
                                          palette().color(QPalette::Window));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_drawn);
    }

private:
    QImage m_drawn;
};

void showError(const db::Error &e)
{
    // The engine's error number and text go to the user as an information box with OK only.
    msg::show(QStringLiteral("错误号：") + QString::number(e.number()) + QStringLiteral("\r\n错误描述：") + e.text(),
              msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("提示"));
}

bool isSeparatorAction(QObject *control)
{
    auto *a = qobject_cast<QAction *>(control);
    // Separators are QActions too; callers use this to keep them out of entry lists.
    return a && a->isSeparator();
}
} // namespace

MDIForm1 *mainWindow() { return gMainWindow; }

MDIForm1::MDIForm1(QWidget *parent) : QMainWindow(parent), m_mdi(new QMdiArea)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("Vantrel"));

    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Picture1 = new BannerBox(client);
    layout->addWidget(Picture1);
    layout->addWidget(m_mdi, 1);
    setCentralWidget(client);
    // Resizes of the viewport reach eventFilter, which redraws the background for the new size.
    m_mdi->viewport()->installEventFilter(this);
    // A window keeps the state the user gave it: one coming to the front is
    // not maximised because the one before it was.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);

    // Each addMenu, addEntry and addSeparator call appends to m_controls, so the order of these
    // calls is the menu order that menuControls and enabledMenuEntries report; separators get
    // control names (such as "H3") so permissions can address them too.
    QMenu *vantrel = addMenu(QStringLiteral("VantrelT"), QStringLiteral("Vantrel"));
    addWindowEntry(vantrel, QStringLiteral("停车费收费"));
    addWindowEntry(vantrel, QStringLiteral("定期用户登记"));
    addSeparator(vantrel, QStringLiteral("H3"));
    addWindowEntry(vantrel, QStringLiteral("停车费用应收生成"));
    addWindowEntry(vantrel, QStringLiteral("停车费优惠签报"));
    addSeparator(vantrel, QStringLiteral("H20110829"));
    addWindowEntry(vantrel, QStringLiteral("停车费结帐处理"));
    addSeparator(vantrel, QStringLiteral("H20170622"));
    addWindowEntry(vantrel, QStringLiteral("停车费优惠签报审批"));

    QMenu *reports = addMenu(QStringLiteral("停车统计报表"), QStringLiteral("停车统计报表"));
    addWindowEntry(reports, QStringLiteral("车位应收帐款收款情况"));
    addWindowEntry(reports, QStringLiteral("车位收款明细统计"));

    QMenu *setup = addMenu(QStringLiteral("设置"), QStringLiteral("设置"));
    for (const char *name : {"车位设置", "车库设置", "临停计费标准设置", "接口设置", "车型设置",
                             "停车费优惠签报审批路径设置"})
        addWindowEntry(setup, QString::fromUtf8(name));

    // A top-level action rather than a menu, so it is put into m_controls here directly.
    QAction *other = menuBar()->addAction(QStringLiteral("其它模块"));
    other->setObjectName(QStringLiteral("其它模块"));
    m_controls << other;
    connect(other, &QAction::triggered, this, &MDIForm1::其它模块_Click);

    QMenu *exitMenu = addMenu(QStringLiteral("退出系统"), QStringLiteral("退出系统"));
    connect(addEntry(exitMenu, QStringLiteral("退出")), &QAction::triggered, this, &MDIForm1::退出_Click);
    connect(addEntry(exitMenu, QStringLiteral("注销")), &QAction::triggered, this, &MDIForm1::注销_Click);

    m_about = addMenu(QStringLiteral("关于"), QStringLiteral("关于"));
    connect(addEntry(m_about, QStringLiteral("关于软件")), &QAction::triggered, this, &MDIForm1::关于软件_Click);
    connect(addEntry(m_about, QStringLiteral("联系我们")), &QAction::triggered, this, &MDIForm1::联系我们_Click);
    // Rebuilt each time 关于 opens, so the list shows the windows opened or closed since.
    connect(m_about, &QMenu::aboutToShow, this, &MDIForm1::rebuildWindowList);

    // Only the starting size: ShowMainWindow sets the screen's geometry and maximises it.
    resize(1024, 720);
}

QMenu *MDIForm1::addMenu(const QString &controlName, const QString &caption)
{
    QMenu *menu = menuBar()->addMenu(caption);
    menu->setObjectName(controlName);
    m_controls << menu;
    return menu;
}

QAction *MDIForm1::addEntry(QMenu *menu, const QString &controlName)
{
    // The entry's caption and its control name are the same text.
    QAction *a = menu->addAction(controlName);
    a->setObjectName(controlName);
    m_controls << a;
    return a;
}

void MDIForm1::addSeparator(QMenu *menu, const QString &controlName)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(controlName);
    m_controls << a;
}

void MDIForm1::addWindowEntry(QMenu *menu, const QString &controlName)
{
    // The window registry knows how each window is shown (MDI child or
    // modal, hourglass); an entry whose window is not registered does nothing.
    connect(addEntry(menu, controlName), &QAction::triggered, this, [controlName] { windows::open(controlName); });
}

QObject *MDIForm1::menuControl(const QString &controlName) const
{
    // Linear search, first match wins: a duplicated control name would hide the later control.
    for (QObject *c : m_controls)
        if (c->objectName() == controlName)
            return c;
    return nullptr;
}

bool MDIForm1::isMenuControlEnabled(const QString &controlName) const
{
    QObject *c = menuControl(controlName);
    // For a menu, the state that counts is that of its action in the menu bar.
    if (auto *m = qobject_cast<QMenu *>(c))
        return m->menuAction()->isEnabled();
    if (auto *a = qobject_cast<QAction *>(c))
        return a->isEnabled();
    // An unknown name counts as disabled.
    return false;
}

QStringList MDIForm1::enabledMenuEntries() const
{
    QStringList names;
    // Each control is judged by its own state: with the 设置 menu disabled but 车位设置 enabled, the
    // list holds 车位设置 and not 设置.
    for (QObject *c : m_controls)
        if (!isSeparatorAction(c) && isMenuControlEnabled(c->objectName()))
            names << c->objectName();
    return names;
}

void MDIForm1::setMenuControlEnabled(QObject *control, bool enabled)
{
    if (auto *m = qobject_cast<QMenu *>(control)) {
        // Both the popup and its bar action are set, so the menu title greys out as well.
        m->setEnabled(enabled);
        m->menuAction()->setEnabled(enabled);
    } else if (auto *a = qobject_cast<QAction *>(control)) {
        a->setEnabled(enabled);
    }
}

void MDIForm1::enableAllMenuControls()
{
    for (QObject *c : m_controls)
        setMenuControlEnabled(c, true);
}

void MDIForm1::Form_Load()
{
    // Permissions are applied before the log-in window closes, so the menu is never seen
    // unrestricted.
    applyLoginToMenu();
    // Closed as done, not cancelled: a cancelled log-in window ends the program.
    if (frmLogin *login = loginWindow(); login && login->isVisible()) {
        login->done(QDialog::Accepted);
        login->close();
    }
}

void MDIForm1::applyLoginToMenu()
{
    // The super user keeps every entry, also after a re-login that follows
    // a post's log-in.
    if (login_state::isSuperUser())
        enableAllMenuControls();
    else
        权限设置();
    try {
        // A failure to read the flag leaves gHasSpecialAudit false and tells the error; the log-in
        // still goes on.
        LoadSpecialAuditFlag();
    } catch (const db::Error &e) {
        gHasSpecialAudit = false;
        showError(e);
    }
}

void MDIForm1::权限设置()
{
    // The fixed few are enabled again as well, so that nothing of an earlier
    // log-in's permissions is left over.
    for (QObject *c : m_controls)
        setMenuControlEnabled(c, menu_permissions::isAlwaysEnabled(c->objectName(), isSeparatorAction(c)));
    QList<menu_permissions::Grant> grants;
    try {
        // When the grants cannot be read, only the fixed controls stay enabled.
        grants = menu_permissions::LoadGrants(gPostCode);
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // Grants are applied in order, so a later grant for the same name wins; a name with no control
    // is skipped.
    for (const menu_permissions::Grant &g : grants)
        if (QObject *c = menuControl(g.formName))
            setMenuControlEnabled(c, g.enabled);
}

void MDIForm1::其它模块_Click()
{
    // A non-empty gCommandLine is what marks a run within the suite here.
    if (!gCommandLine.isEmpty())
        suite::bringSuiteToFront();
    else
        msg::show(QStringLiteral("对不起，您不属于多模块系统。"));
}

bool MDIForm1::closeAllChildWindows()
{
    // The active one first, until none is left; a window that refuses to
    // close stops the log-off.
    for (;;) {
        // Only visible subwindows count; hidden ones are left alone.
        QList<QMdiSubWindow *> open;
        for (QMdiSubWindow *s : m_mdi->subWindowList())
            if (s->isVisible())
                open << s;
        if (open.isEmpty())
            return true;
        // The list is read anew each pass, since a close can change which windows remain and which
        // is active.
        QMdiSubWindow *next = open.contains(m_mdi->activeSubWindow()) ? m_mdi->activeSubWindow() : open.first();
        if (!next->close())
            return false;
    }
}

void MDIForm1::注销_Click()
{
    if (!closeAllChildWindows())
        return;
    if (!gCommandLine.isEmpty()) {
        // The suite reads the signal file: a failure to write it is told,
        // since the suite then does not know of the log-off. A suite
        // without a window leaves the program as it is.
        QString error;
        if (!suite::writeLogOffSignal(&error))
            msg::show(QStringLiteral("无法写入注销信号文件：") + error, msg::Icon::Warning);
        suite::bringSuiteToFront();
        return;
    }
    frmLogin *login = loginWindow();
    // The same log-in window is reused in switch mode: tagged "切换", its label and list hidden, the
    // password cleared.
    login->Form_Load(QString());
    login->Label2->hide();
    login->List1->hide();
    login->setTag(QStringLiteral("切换"));
    login->txtPassword->clear();
    if (login->exec() != QDialog::Accepted)
        return;   // the log-in window ends the program itself
    // The same path as the first load, so the new user's post fully replaces the previous
    // permissions.
    applyLoginToMenu();
}

void MDIForm1::退出_Click()
{
    app_control::endProgram();
}

void MDIForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    // endProgram decides how the program ends: a test handler, or hiding every window and leaving
    // the event loop.
    app_control::endProgram();
}

void MDIForm1::关于软件_Click()
{
    // Asked before single<> so that Form_Load runs only on a newly made about window and a
    // reopened one keeps its state.
    const bool fresh = windows::findOpen<frmAbout>() == nullptr;
    frmAbout *about = windows::single<frmAbout>();
    windows::showChild(about);
    if (fresh)
        about->Form_Load();
}

void MDIForm1::联系我们_Click()
{
    const QString address = settings::read(QStringLiteral("Vantrel"), QStringLiteral("ContactUrl")).trimmed();
    // fromUserInput turns a bare host name into a web address and a local path into a file URL.
    const QUrl url = QUrl::fromUserInput(address);
    if (address.isEmpty() || !url.isValid()) {
        msg::show(QStringLiteral("没有设置联系我们的网址（设置文件中 [Vantrel] 组的 ContactUrl）。"),
                  msg::Icon::Information);
        return;
    }
    if (url.isLocalFile()) {
        // A local file is refused with the message databaseFileRefusal gives for it.
        if (const QString refusal = db::databaseFileRefusal(url.toLocalFile()); !refusal.isEmpty()) {
            msg::show(refusal, msg::Icon::Warning);
            return;
        }
    }
    if (!desktop::instance().openUrl(url))
        msg::show(QStringLiteral("无法打开网页：") + url.toString(), msg::Icon::Information);
}

QStringList MDIForm1::windowListCaptions()
{
    rebuildWindowList();
    QStringList captions;
    for (QAction *a : m_windowListActions)
        captions << a->text();
    return captions;
}

void MDIForm1::rebuildWindowList()
{
    for (QAction *a : m_windowListActions) {
        m_about->removeAction(a);
        // Removed from the menu at once, deleted only after the current event returns.
        a->deleteLater();
    }
    m_windowListActions.clear();
    // Added on the first opening only, so it always stands between the fixed entries and the list.
    if (!m_windowListSeparator)
        m_windowListSeparator = m_about->addSeparator();
    QList<QMdiSubWindow *> open;
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        if (s->isVisible())
            open << s;
    // Hidden with no windows open, so the menu does not end in a separator.
    m_windowListSeparator->setVisible(!open.isEmpty());
    int n = 0;
    for (QMdiSubWindow *s : open) {
        // Windows titled A and B become "&1 A" and "&2 B", the number serving as the shortcut key.
        QAction *a = m_about->addAction(QStringLiteral("&%1 %2").arg(++n).arg(s->windowTitle()));
        a->setCheckable(true);
        a->setChecked(s == m_mdi->activeSubWindow());
        // Guarded pointer: an entry for a window closed after the list was built does nothing.
        QPointer<QMdiSubWindow> target(s);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdi->setActiveSubWindow(target);
        });
        m_windowListActions << a;
    }
}

bool MDIForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize)
        redrawBackground();
    // The filter only watches: every event is passed on unchanged.
    return QMainWindow::eventFilter(watched, event);
}

void MDIForm1::redrawBackground()
{
    // In place of a short-lived painting window: the bitmap is stretched
    // over the client area each time its size changes.
    m_background = pictures::paintBackground(m_mdi->viewport()->size(), locations::asset(QStringLiteral("MDI.BMP")),
                                             palette().color(QPalette::Dark));
    // When paintBackground gives a null image, the palette's plain Dark brush is used instead.
    if (m_background.isNull())
        m_mdi->setBackground(palette().brush(QPalette::Dark));
    else
        m_mdi->setBackground(QBrush(m_background));
}

void ShowMainWindow()
{
    // Later calls reuse the window: they only maximise, raise and activate it.
    const bool first = !gMainWindow;
    if (first) {
        gMainWindow = new MDIForm1;
        // Deleted on close, which nulls gMainWindow so that a later call builds a fresh window.
        gMainWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Shown before its load closes the log-in window, so that the program
    // never stands without a window. The geometry covers the screen also
    // where no window manager maximises it.
    if (first)
        if (QScreen *screen = QGuiApplication::primaryScreen())
            gMainWindow->setGeometry(screen->availableGeometry());
    gMainWindow->showMaximized();
    if (first)
        gMainWindow->Form_Load();
    gMainWindow->raise();
    gMainWindow->activateWindow();
}
