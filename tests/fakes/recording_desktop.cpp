#include "fakes/recording_desktop.h"

quint64 RecordingDesktop::findWindow(const QString &title)
{
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it.value() == title)
            return it.key();
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it.value().startsWith(title))
            return it.key();
    return 0;
}

bool RecordingDesktop::activateWindow(quint64 window)
{
    activated << window;
    events << QStringLiteral("activate %1").arg(window);
    return windows.contains(window);
}

void RecordingDesktop::moveMouse(const QPoint &pos)
{
    mouseMoves << pos;
    events << QStringLiteral("move %1,%2").arg(pos.x()).arg(pos.y());
}

void RecordingDesktop::click(bool right)
{
    events << (right ? QStringLiteral("rclick") : QStringLiteral("click"));
}

void RecordingDesktop::sendKeys(const QString &keys)
{
    events << QStringLiteral("keys ") + keys;
}

void RecordingDesktop::setClipboardText(const QString &text)
{
    clipboard = text;
    events << QStringLiteral("clip ") + text;
}

bool RecordingDesktop::openUrl(const QUrl &url)
{
    events << QStringLiteral("open ") + url.toString();
    return true;
}

ScopedRecordingDesktop::ScopedRecordingDesktop()
{
    auto fake = std::make_unique<RecordingDesktop>();
    m_fake = fake.get();
    m_previous = desktop::install(std::move(fake));
}

ScopedRecordingDesktop::~ScopedRecordingDesktop()
{
    desktop::install(std::move(m_previous));
}
