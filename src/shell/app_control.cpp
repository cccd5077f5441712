#include "shell/app_control.h"

#include <QApplication>
#include <QWidget>

namespace app_control {
namespace {
bool gEndRequested = false;
std::function<void()> gHandler;
} // namespace

void endProgram()
{
    gEndRequested = true;
    if (gHandler) {
        gHandler();
        return;
    }
    // Close every window without asking, then leave the event loop.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::exit(0);
}

bool endRequested() { return gEndRequested; }
void setEndHandler(std::function<void()> handler) { gHandler = std::move(handler); }
void resetEndRequested() { gEndRequested = false; }

} // namespace app_control
