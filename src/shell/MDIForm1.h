#pragma once
#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QMenu;
class QWidget;

// The main window: the frame of every working window. Its menu entries are
// QActions (top-level menus QMenus) named by their control names, which are
// also the keys of the menu permissions.
class MDIForm1 : public QMainWindow
{
public:
    explicit MDIForm1(QWidget *parent = nullptr);
    QMdiArea *mdiArea() const { return m_mdi; }

    // The window's load: applies the menu permissions (not for the super
    // user), loads the special-audit flag and closes the log-in window.
    void Form_Load();

    // Applies the menu permissions of gPostCode: disables every entry but
    // the fixed few, then applies the post's granted groups in order.
    void 权限设置();

    // Menu controls by control name (a QMenu or a QAction); null when none.
    QObject *menuControl(const QString &controlName) const;
    bool isMenuControlEnabled(const QString &controlName) const;
    // Every menu control in menu order (top-level menus, entries, separators).
    const QList<QObject *> &menuControls() const { return m_controls; }
    // Control names of the enabled menu controls, in menu order, without separators.
    QStringList enabledMenuEntries() const;

    // The open-window list under "关于": the captions of its entries.
    QStringList windowListCaptions();

    QWidget *Picture1;   // the banner across the top
    // The background drawn for the current client size (for tests).
    const QImage &backgroundImage() const { return m_background; }

    void 其它模块_Click();
    void 注销_Click();
    void 退出_Click();
    void 关于软件_Click();
    void 联系我们_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *addMenu(const QString &controlName, const QString &caption);
    QAction *addEntry(QMenu *menu, const QString &controlName);
    void addSeparator(QMenu *menu, const QString &controlName);
    void addWindowEntry(QMenu *menu, const QString &controlName);
    void setMenuControlEnabled(QObject *control, bool enabled);
    void enableAllMenuControls();
    void applyLoginToMenu();
    bool closeAllChildWindows();
    void rebuildWindowList();
    void redrawBackground();

    QMdiArea *m_mdi;
    QMenu *m_about = nullptr;
    QAction *m_windowListSeparator = nullptr;
    QList<QAction *> m_windowListActions;
    QList<QObject *> m_controls;
    QImage m_background;
};

// The single main window of the process, or null when none is open.
MDIForm1 *mainWindow();
