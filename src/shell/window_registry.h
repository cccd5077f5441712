#pragma once
// The working windows the menu opens, keyed by the menu entry's control name.
// Each subsystem registers its windows at start; the main window opens them.
// Every window has a single instance, created on first use and forgotten
// when it closes.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace windows {

enum class Kind {
    MdiChild,   // shown without blocking inside the main window, brought to the front
    Modal,      // a separate window; the caller waits until it closes
};

void registerWindow(const QString &menuName, std::function<QWidget *()> instance,
                    Kind kind = Kind::MdiChild, bool hourglass = false);
bool isRegistered(const QString &menuName);
void clearRegistry();   // tests

// Shows the window of a menu entry as registered; null when none is.
QWidget *open(const QString &menuName);
// Shows a window as an MDI child of the main window (or on its own when
// there is no main window) and brings it to the front.
void showChild(QWidget *window);

// The single instance of window class W (created on first use, with
// delete-on-close so that closing forgets it).
template <class W>
W *single()
{
    static QPointer<W> instance;
    if (!instance) {
        instance = new W;
        instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    return instance;
}

QList<QWidget *> allWidgets();

// The open instance of W, or null.
template <class W>
W *findOpen()
{
    for (QWidget *w : allWidgets())
        if (auto *t = dynamic_cast<W *>(w))
            return t;
    return nullptr;
}

} // namespace windows
