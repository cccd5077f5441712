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

quint64 RecordingDesktop::findProgramWindow(const QString &title)
{
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it.value() == title && !ownWindows.contains(it.key()))
            return it.key();
    return 0;
}

bool RecordingDesktop::activateWindow(quint64 window)
{
    activated << window;
    if (windows.contains(window))
        active = window;
    record(QStringLiteral("activate %1").arg(window));
    return windows.contains(window);
}

void RecordingDesktop::moveMouse(const QPoint &pos)
{
    mouseMoves << pos;
    record(QStringLiteral("move %1,%2").arg(pos.x()).arg(pos.y()));
}

void RecordingDesktop::click(bool right)
{
    record((right ? QStringLiteral("rclick") : QStringLiteral("click")));
}

void RecordingDesktop::sendKeys(const QString &keys)
{
    record(QStringLiteral("keys ") + keys);
}

void RecordingDesktop::setClipboardText(const QString &text)
{
    clipboard = text;
    record(QStringLiteral("clip ") + text);
}

bool RecordingDesktop::openUrl(const QUrl &url)
{
    record(QStringLiteral("open ") + url.toString());
    return openSucceeds;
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

void RecordingDesktop::moveMouseBy(int dx, int dy)
{
    record(QStringLiteral("moveby %1,%2").arg(dx).arg(dy));
}

void RecordingDesktop::mouseButton(bool down)
{
    record(down ? QStringLiteral("down") : QStringLiteral("up"));
}

void RecordingDesktop::typeText(const QString &text)
{
    record(QStringLiteral("type ") + text);
}

bool RecordingDesktop::startProgram(const QString &path)
{
    record(QStringLiteral("start ") + path);
    if (!programs.contains(path))
        return false;
    const quint64 id = windows.isEmpty() ? 1000 : windows.lastKey() + 1;
    windows.insert(id, programs.value(path));
    active = id;
    return true;
}

void RecordingDesktop::record(const QString &event)
{
    events << event;
    if (onEvent)
        onEvent(event);
}
