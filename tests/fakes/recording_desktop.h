#pragma once
// A desktop that records what the program asked of it, with windows that
// tests declare.
#include "platform/desktop.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>

class RecordingDesktop : public Desktop
{
public:
    QMap<quint64, QString> windows;      // id → title, declared by the test
    QList<quint64> activated;
    QList<QPoint> mouseMoves;
    QStringList events;                  // "move x,y", "click", "keys ...", "clip ...", "open ...",
                                         // "moveby dx,dy", "down", "up", "type ...", "start ..."
    QString clipboard;
    QSet<quint64> ownWindows;            // among `windows`: those of this program
    quint64 active = 0;                  // the window with the focus; activateWindow() sets it
    // Programs that exist: path → title of the window a start opens (and
    // activates). A start of any other path fails.
    QMap<QString, QString> programs;
    // Called after every recorded event (a test's stand-in for the other
    // program reacting, e.g. putting a number on the clipboard at "keys ^C").
    std::function<void(const QString &event)> onEvent;
    // What openUrl answers: false as for a type no program opens.
    bool openSucceeds = true;

    quint64 findWindow(const QString &title) override;
    bool activateWindow(quint64 window) override;
    void moveMouse(const QPoint &pos) override;
    void click(bool right) override;
    void sendKeys(const QString &keys) override;
    void setClipboardText(const QString &text) override;
    QString clipboardText() override { return clipboard; }
    bool openUrl(const QUrl &url) override;
    quint64 activeWindow() override { return active; }
    void moveMouseBy(int dx, int dy) override;
    void mouseButton(bool down) override;
    void typeText(const QString &text) override;
    bool startProgram(const QString &path) override;
    quint64 findProgramWindow(const QString &title) override;

private:
    void record(const QString &event);
};

// Installs a RecordingDesktop for the scope of a test.
class ScopedRecordingDesktop
{
public:
    ScopedRecordingDesktop();
    ~ScopedRecordingDesktop();
    RecordingDesktop *operator->() { return m_fake; }
    RecordingDesktop &get() { return *m_fake; }

private:
    RecordingDesktop *m_fake;
    std::unique_ptr<Desktop> m_previous;
};
