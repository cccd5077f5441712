#pragma once
// A desktop that records what the program asked of it, with windows that
// tests declare.
#include "platform/desktop.h"

#include <QMap>
#include <QStringList>

class RecordingDesktop : public Desktop
{
public:
    QMap<quint64, QString> windows;      // id → title, declared by the test
    QList<quint64> activated;
    QList<QPoint> mouseMoves;
    QStringList events;                  // "move x,y", "click", "keys ...", "clip ...", "open ..."
    QString clipboard;

    quint64 findWindow(const QString &title) override;
    bool activateWindow(quint64 window) override;
    void moveMouse(const QPoint &pos) override;
    void click(bool right) override;
    void sendKeys(const QString &keys) override;
    void setClipboardText(const QString &text) override;
    QString clipboardText() override { return clipboard; }
    bool openUrl(const QUrl &url) override;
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
