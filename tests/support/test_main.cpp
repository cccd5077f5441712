// Test programs run offscreen with their own settings, Qt configuration and
// data folders, so a developer's real settings are never touched.
#include "common/program_look.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Qt keeps settings of its own (the file dialogs' history and last folder,
    // QtProject.conf) in the user's configuration folder: not the developer's.
    QTemporaryDir qtConfig;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtConfig.path()));
    QApplication app(argc, argv);
    // The program's locale and icon, as main() sets them.
    program_look::apply();
    QTemporaryDir home;
    settings::setFolder(home.filePath(QStringLiteral("config")));
    locations::setDataFolder(home.filePath(QStringLiteral("data")));
    return RUN_ALL_TESTS();
}
