/*
 * Maps menu control names to window factories, and opens each window either inside the main
 * window's work area or as a blocking window. open looks a name up and builds the window through
 * its factory. It then either hands the window to showChild or waits until the window is gone.
 * showChild puts a window into a work-area frame once and reuses that frame on later calls.
 */
#include "shell/window_registry.h"

#include "shell/MDIForm1.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>

namespace windows {
namespace {
struct Entry
{
    std::function<QWidget *()> instance;
    Kind kind;
    bool hourglass;
};

QHash<QString, Entry> &registry()
{
    static QHash<QString, Entry> r;
    return r;
}
} // namespace

QList<QWidget *> allWidgets() { return QApplication::allWidgets(); }

namespace {
// A frame that is neither maximised nor minimised lies within the work
// area: no larger than it (where the window allows), its title bar in
// sight. Its size is otherwise the one it was given.
void keepWithinWorkArea(QMdiSubWindow *sub)
{
    QMdiArea *area = sub->mdiArea();
    if (!area || sub->isMaximized() || sub->isMinimized())
        return;
    const QSize room = area->viewport()->size();
    if (room.isEmpty())
        return;
    // Example: a 900 × 400 frame at (100, 300) in an 800 × 600 area is cut to 800 × 400 and moved
    // to (0, 200). A frame that cannot shrink is held at 0, so its title bar stays in sight.
    if (sub->width() > room.width() || sub->height() > room.height())
        sub->resize(sub->size().boundedTo(room));
    const int x = std::max(0, std::min(sub->x(), room.width() - sub->width()));
    const int y = std::max(0, std::min(sub->y(), room.height() - sub->height()));
    if (x != sub->x() || y != sub->y())
        sub->move(x, y);
}
} // namespace

void registerWindow(const QString &menuName, std::function<QWidget *()> instance, Kind kind, bool hourglass)
{
    registry().insert(menuName, {std::move(instance), kind, hourglass});
}

bool isRegistered(const QString &menuName) { return registry().contains(menuName); }

void clearRegistry() { registry().clear(); }

void showChild(QWidget *window)
{
    if (!window)
        return;
    MDIForm1 *main = mainWindow();
    if (!main) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    QMdiSubWindow *sub = nullptr;
    // A window already inside a frame is found by walking up its parents, so a repeated call
    // reuses that frame.
    for (QWidget *p = window->parentWidget(); p; p = p->parentWidget())
        if ((sub = qobject_cast<QMdiSubWindow *>(p)))
            break;
    if (!sub) {
        sub = main->mdiArea()->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(window->windowTitle());
        sub->setWindowIcon(window->windowIcon());
        // A window that closes itself (its own "退出", close()) takes its
        // frame along: no empty frame stays in the work area.
        QObject::connect(window, &QObject::destroyed, sub, [guard = QPointer<QMdiSubWindow>(sub)] {
            if (guard)
                QMetaObject::invokeMethod(guard, [guard] { if (guard) guard->close(); }, Qt::QueuedConnection);
        });
    }
    window->show();
    sub->show();
    main->mdiArea()->setActiveSubWindow(sub);
    sub->raise();
    keepWithinWorkArea(sub);
}

QWidget *open(const QString &menuName)
{
    const auto it = registry().constFind(menuName);
    if (it == registry().constEnd())
        return nullptr;
    // The entry is copied, so the factory may change the registry without invalidating the entry
    // in use.
    const Entry entry = it.value();
    if (entry.hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget *w = entry.instance();
    if (entry.kind == Kind::MdiChild) {
        showChild(w);
        if (entry.hourglass)
            QApplication::restoreOverrideCursor();
        return w;
    }
    // The wait cursor is removed before a modal window runs, so it does not show while the user
    // works in that window.
    if (entry.hourglass)
        QApplication::restoreOverrideCursor();
    if (auto *dialog = qobject_cast<QDialog *>(w)) {
        dialog->exec();
    } else {
        w->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        // The loop ends only when the widget is destroyed, so a plain widget blocks here until it
        // is deleted.
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        w->show();
        loop.exec();
    }
    return w;
}

} // namespace windows
