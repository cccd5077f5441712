// The tax-control tests that drive the fake invoicing program run on an X
// server of their own: Xvfb on a free display (it reports the number it
// took), this program and the fake both on it, so the keys, clicks and the
// clipboard are real X11 ones.
#include "common/program_look.h"
#include "platform/desktop.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's own settings (QtProject.conf) go to a folder of the tests, not the developer's.
    QTemporaryDir qtConfig;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtConfig.path()));
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    QProcess xvfb;
    {
        QCoreApplication probe(argc, argv);   // QProcess wants an application for its events
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(20000)) {
            std::fprintf(stderr, "Xvfb could not be started\n");
            return 2;
        }
        const QByteArray display = xvfb.readLine().trimmed();
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb reported no display\n");
            return 2;
        }
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        program_look::apply();
        QTemporaryDir home;
        settings::setFolder(home.filePath(QStringLiteral("config")));
        locations::setDataFolder(home.filePath(QStringLiteral("data")));
        rc = RUN_ALL_TESTS();
        desktop::install(nullptr);   // closes its X connection before the server goes
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}
