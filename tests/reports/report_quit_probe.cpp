// A small program that does what a user may do just before quitting: it
// starts report runs in both report windows (closing one window and opening
// it again in between), then ends the program at once, as "退出" does.
// It exits with 0 when nothing of the report work outlived the application
// (no worker connection left once it is gone), 3 when some did; a crash ends
// it by its signal.
//
//   report_quit_probe <settings folder>
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "reports/register_windows.h"
#include "shell/app_control.h"
#include "shell/connection.h"
#include "shell/window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

template <class T>
T *named(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

void chooseOffice(QWidget *w)
{
    auto *offices = named<QComboBox>(w, "Combo1");
    const int i = offices->findText(QStringLiteral("A1 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
}

void startReceivables()
{
    QWidget *w = windows::open(QStringLiteral("车位应收帐款收款情况"));
    chooseOffice(w);
    named<QCheckBox>(w, "Check2")->click();
    named<QCheckBox>(w, "Check3")->click();
    named<QComboBox>(w, "Combo3")->setCurrentIndex(2);
    named<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 6, 1));
    named<QPushButton>(w, "Command1")->click();
}

void startDetail()
{
    QWidget *w = windows::open(QStringLiteral("车位收款明细统计"));
    named<QPushButton>(w, "Command1")->click();
    chooseOffice(w);
    auto *garages = named<QTreeWidget>(w, "TreeView1");
    for (int i = 0; i < garages->topLevelItemCount(); ++i)
        garages->topLevelItem(i)->setCheckState(0, Qt::Checked);
    named<QTreeWidget>(w, "TreeView2")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    named<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 1, 1));
    named<QDateEdit>(w, "DTPicker2")->setDate(QDate(2024, 12, 31));
    named<QPushButton>(w, "Command5")->click();
}

int workerConnections()
{
    int n = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
        n += name.startsWith(QStringLiteral("vantrel-worker")) ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_quit_probe <settings folder>\n");
        return 2;
    }
    // Qt's own settings (QtProject.conf) go to the given folder as well.
    qputenv("XDG_CONFIG_HOME", QByteArray(argv[1]) + "/qt");
    {
        QApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[1]);
        settings::setFolder(folder);
        locations::setDataFolder(folder + QStringLiteral("/data"));
        msg::Recorder messages;   // never a box waiting for a click
        const QString g = QStringLiteral("DBConfig");
        QString error;
        if (!connection::open(settings::read(g, QStringLiteral("Driver")), settings::read(g, QStringLiteral("UID")),
                              settings::read(g, QStringLiteral("PWD")), settings::read(g, QStringLiteral("DBname")),
                              settings::read(g, QStringLiteral("Svr")), &error)) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
            return 2;
        }
        login_state::set({"9001", "赵主任", "D09", "财务部", "P901", "系统管理员", "09", "职能部门", "C9", "管理员"});
        gHasSpecialAudit = true;
        RegisterReportWindows();
        QTimer::singleShot(0, [] {
            startReceivables();
            startDetail();
            // The receivables window closed while its run is under way, then
            // opened again (once the closed one is gone) for another run.
            windows::open(QStringLiteral("车位应收帐款收款情况"))->close();
            QTimer::singleShot(0, [] {
                startReceivables();
                app_control::endProgram();
            });
        });
        QApplication::exec();
    }
    const int left = workerConnections();
    if (left > 0) {
        std::fprintf(stderr, "%d report worker connection(s) outlived the application\n", left);
        return 3;
    }
    return 0;
}
