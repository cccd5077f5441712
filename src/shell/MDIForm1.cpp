#include "shell/MDIForm1.h"

#include "shell/frmLogin.h"
#include "shell/main_window.h"

#include <QMdiArea>
#include <QPointer>

namespace {
QPointer<MDIForm1> gMainWindow;
}

MDIForm1 *mainWindow() { return gMainWindow; }

MDIForm1::MDIForm1(QWidget *parent) : QMainWindow(parent), m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setCentralWidget(m_mdi);
    resize(1024, 720);
}

void MDIForm1::Form_Load()
{
    if (frmLogin *login = loginWindow(); login && login->isVisible())
        login->close();
}

void ShowMainWindow()
{
    const bool first = !gMainWindow;
    if (first) {
        gMainWindow = new MDIForm1;
        gMainWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Shown before its load closes the log-in window, so that the program
    // never stands without a window.
    gMainWindow->showMaximized();
    if (first)
        gMainWindow->Form_Load();
    gMainWindow->raise();
    gMainWindow->activateWindow();
}
