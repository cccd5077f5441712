#include "platform/file_locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace locations {
namespace {
QString gDataFolder;
QString gProgramFolder;
} // namespace

QString programFolder()
{
    if (!gProgramFolder.isEmpty())
        return gProgramFolder;
    return QCoreApplication::applicationDirPath();
}

QString asset(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}

QString dataFolder()
{
    QString folder = gDataFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral(".local/share/vantrel"));
    QDir().mkpath(folder);
    return folder;
}

QString dataFile(const QString &name)
{
    return QDir(dataFolder()).filePath(name);
}

QString programBaseName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("vantrel") : QFileInfo(path).completeBaseName();
}

void setDataFolder(const QString &folder) { gDataFolder = folder; }
void setProgramFolder(const QString &folder) { gProgramFolder = folder; }

} // namespace locations
