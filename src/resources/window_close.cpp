/*
 * Closes the nearest enclosing QMdiSubWindow found up the parent chain, or the window itself when
 * no such frame exists.
 */
#include "resources/window_close.h"

#include <QMdiSubWindow>
#include <QWidget>

void CloseWithFrame(QWidget *window)
{
    for (QWidget *p = window->parentWidget(); p; p = p->parentWidget()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(p)) {
            frame->close();
            return;
        }
    }
    window->close();
}
