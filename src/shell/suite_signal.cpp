#include "shell/suite_signal.h"

#include "platform/desktop.h"
#include "platform/file_locations.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace suite {

QByteArray logOffSignalBytes()
{
    QStringEncoder gbk("GB18030");
    return gbk.encode(QStringLiteral("注销\r\n"));
}

bool writeLogOffSignal()
{
    QFile file(QDir(locations::programFolder()).filePath(kSignalFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = logOffSignalBytes();
    return file.write(bytes) == bytes.size();
}

bool bringSuiteToFront()
{
    return desktop::bringToFront(kMainWindowTitle);
}

} // namespace suite
