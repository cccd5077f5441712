#pragma once
#include <QPoint>
#include <QString>
#include <QUrl>
#include <memory>

// Driving the desktop: finding other programs' windows by title, bringing
// them to the front, mouse and keys, the clipboard, and opening documents
// and addresses with the desktop's own programs. The running program uses
// the X11 implementation; tests install a recording fake.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // A top-level window whose title equals `title`, or failing that begins
    // with it. 0 when there is none (or no display).
    virtual quint64 findWindow(const QString &title) = 0;
    virtual bool activateWindow(quint64 window) = 0;
    virtual void moveMouse(const QPoint &screenPos) = 0;
    virtual void click(bool right = false) = 0;
    // Keys in the send-keys notation: "+" Shift, "^" Ctrl, "%" Alt for the
    // next key or the group in parentheses ("^({C})"), "~" Enter, a key name
    // or a character in braces is that key ("{ENTER}", "{TAB}", "{C}", "{+}");
    // every other character is typed as it stands.
    virtual void sendKeys(const QString &keys) = 0;
    virtual void setClipboardText(const QString &text) = 0;
    virtual QString clipboardText() = 0;
    // Opens a file or an address with the desktop's program for it; never
    // through a shell.
    virtual bool openUrl(const QUrl &url) = 0;

    // For driving another program through its user interface. The defaults
    // do nothing (a desktop without these abilities).
    // The top-level window that has the keyboard focus; 0 when unknown.
    virtual quint64 activeWindow() { return 0; }
    // Moves the pointer by (dx, dy) from where it is.
    virtual void moveMouseBy(int dx, int dy) { Q_UNUSED(dx) Q_UNUSED(dy) }
    // Presses or releases the left button where the pointer is.
    virtual void mouseButton(bool down) { Q_UNUSED(down) }
    // Types `text` as it stands, character by character (Chinese included);
    // no character has a special meaning, unlike sendKeys().
    virtual void typeText(const QString &text) { Q_UNUSED(text) }
    // Starts a program file directly (never through a shell), detached.
    virtual bool startProgram(const QString &path) { Q_UNUSED(path) return false; }
    // A top-level window of another program whose title is exactly `title`
    // (no window of this program, none whose title only begins with it).
    // 0 when there is none.
    virtual quint64 findProgramWindow(const QString &title) { Q_UNUSED(title) return 0; }
};

namespace desktop {
Desktop &instance();
// Installs another implementation (tests); returns the previous one.
std::unique_ptr<Desktop> install(std::unique_ptr<Desktop> impl);

// Convenience: bring the window titled `title` to the front; false when no
// such window exists. Never fails otherwise.
bool bringToFront(const QString &title);
} // namespace desktop

std::unique_ptr<Desktop> makeX11Desktop();
