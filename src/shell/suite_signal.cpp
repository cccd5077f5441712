/*
 * Hands control back to the suite by writing the log-off signal file in the program folder and by
 * raising the suite's main window by its title.
 */
#include "shell/suite_signal.h"

#include "platform/desktop.h"
#include "platform/file_locations.h"

#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

namespace suite {

QByteArray logOffSignalBytes()
{
    // For these characters GB18030 gives the same bytes as code page 936.
    QStringEncoder gbk("GB18030");
    return gbk.encode(QStringLiteral("注销\r\n"));
}

bool writeLogOffSignal(QString *error)
{
    const QString path = QDir(locations::programFolder()).filePath(kSignalFileName);
    // Written whole or not at all: the suite never reads half a signal.
    QSaveFile file(path);
    const QByteArray bytes = logOffSignalBytes();
    // A short write never reaches commit, and then the save file does not replace an earlier file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

bool bringSuiteToFront()
{
    return desktop::bringToFront(kMainWindowTitle);
}

} // namespace suite
