#include "collection/register_windows.h"
#include "discounts/register_windows.h"
#include "receivables/register_windows.h"
#include "registration/register_windows.h"
#include "reports/register_windows.h"
#include "resources/register_windows.h"
#include "settlement/register_windows.h"
#include "common/program_look.h"
#include "shell/app_control.h"
#include "shell/frmLogin.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantrel"));
    QApplication::setOrganizationName(QStringLiteral("Quillon2011"));
    QApplication::setQuitOnLastWindowClosed(true);
    // Chinese throughout (calendars, dates, standard buttons) and the
    // program's icon on every window.
    program_look::apply();

    // The suite passes the log-in as one argument; blanks inside names may
    // split it, so the arguments are joined back as the command line.
    const QString commandLine = QApplication::arguments().mid(1).join(u' ');

    RegisterResourceWindows();
    RegisterRegistrationWindows();
    RegisterReceivableWindows();
    RegisterCollectionWindows();
    RegisterSettlementWindows();
    RegisterDiscountWindows();
    RegisterReportWindows();

    frmLogin *login = loginWindow();
    if (!login->Form_Load(commandLine) && !app_control::endRequested())
        login->show();
    if (app_control::endRequested())
        return 0;
    return QApplication::exec();
}
