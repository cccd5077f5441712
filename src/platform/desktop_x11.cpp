// X11 implementation of the desktop layer: window lookup by title through the
// window manager's client list (falling back to the root's children), XTest
// for the mouse and keys. Without a display every call does nothing.
#include "platform/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace {

class X11Desktop final : public Desktop
{
public:
    X11Desktop() : m_display(XOpenDisplay(nullptr)) {}
    ~X11Desktop() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    quint64 findWindow(const QString &title) override
    {
        if (!m_display || title.isEmpty())
            return 0;
        quint64 prefixMatch = 0;
        for (Window w : topLevelWindows()) {
            const QString name = windowTitle(w);
            if (name == title)
                return w;
            if (!prefixMatch && name.startsWith(title))
                prefixMatch = w;
        }
        return prefixMatch;
    }

    bool activateWindow(quint64 window) override
    {
        if (!m_display || !window)
            return false;
        const Window root = DefaultRootWindow(m_display);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2; // from a pager: the window manager obeys
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XMapRaised(m_display, window);
        XFlush(m_display);
        return true;
    }

    void moveMouse(const QPoint &pos) override
    {
        if (!m_display)
            return;
        XTestFakeMotionEvent(m_display, -1, pos.x(), pos.y(), CurrentTime);
        XFlush(m_display);
    }

    void click(bool right) override
    {
        if (!m_display)
            return;
        const unsigned button = right ? 3 : 1;
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }

    // Keys in the usual notation: plain characters, {TAB}, {ENTER}, {ESC},
    // {DOWN}, {UP}, {LEFT}, {RIGHT}, {HOME}, {END}, {DEL}, {BS}, {F1}..{F12},
    // and the prefixes ^ (Ctrl), % (Alt), + (Shift) for the next key.
    void sendKeys(const QString &keys) override
    {
        if (!m_display)
            return;
        std::vector<KeySym> modifiers;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QChar c = keys.at(i);
            if (c == u'^') { modifiers.push_back(XK_Control_L); continue; }
            if (c == u'%') { modifiers.push_back(XK_Alt_L); continue; }
            if (c == u'+') { modifiers.push_back(XK_Shift_L); continue; }
            KeySym sym = NoSymbol;
            if (c == u'{') {
                const qsizetype end = keys.indexOf(u'}', i + 1);
                if (end < 0)
                    break;
                sym = namedKey(keys.mid(i + 1, end - i - 1));
                i = end;
            } else {
                sym = c.unicode() < 0x100 ? KeySym(c.unicode()) : KeySym(0x01000000 | c.unicode());
            }
            pressKey(sym, modifiers);
            modifiers.clear();
        }
        XFlush(m_display);
    }

    void setClipboardText(const QString &text) override
    {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            app->clipboard()->setText(text);
    }

    QString clipboardText() override
    {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return app->clipboard()->text();
        return {};
    }

    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

private:
    std::vector<Window> topLevelWindows()
    {
        std::vector<Window> result;
        const Window root = DefaultRootWindow(m_display);
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        const Atom clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", True);
        if (clientList != None
            && XGetWindowProperty(m_display, root, clientList, 0, 65536, False, XA_WINDOW, &actual,
                                  &format, &count, &after, &data) == Success
            && data) {
            auto *ids = reinterpret_cast<Window *>(data);
            result.assign(ids, ids + count);
            XFree(data);
            if (!result.empty())
                return result;
        }
        Window rootRet, parent;
        Window *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(m_display, root, &rootRet, &parent, &children, &n) && children) {
            result.assign(children, children + n);
            XFree(children);
        }
        return result;
    }

    QString windowTitle(Window w)
    {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        QString title;
        if (XGetWindowProperty(m_display, w, netName, 0, 1024, False, utf8, &actual, &format,
                               &count, &after, &data) == Success && data) {
            title = QString::fromUtf8(reinterpret_cast<char *>(data), qsizetype(count));
            XFree(data);
            if (!title.isEmpty())
                return title;
        }
        // WM_NAME may be Latin-1, compound text or UTF-8: let Xlib convert it.
        XTextProperty prop{};
        if (XGetWMName(m_display, w, &prop) && prop.value) {
            char **list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(m_display, &prop, &list, &n) >= Success && list && n > 0) {
                title = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            } else {
                title = QString::fromLatin1(reinterpret_cast<char *>(prop.value), int(prop.nitems));
            }
            XFree(prop.value);
        }
        return title;
    }

    static KeySym namedKey(const QString &name)
    {
        const QString n = name.toUpper();
        if (n == u"TAB") return XK_Tab;
        if (n == u"ENTER" || n == u"~") return XK_Return;
        if (n == u"ESC") return XK_Escape;
        if (n == u"DOWN") return XK_Down;
        if (n == u"UP") return XK_Up;
        if (n == u"LEFT") return XK_Left;
        if (n == u"RIGHT") return XK_Right;
        if (n == u"HOME") return XK_Home;
        if (n == u"END") return XK_End;
        if (n == u"DEL" || n == u"DELETE") return XK_Delete;
        if (n == u"BS" || n == u"BACKSPACE") return XK_BackSpace;
        if (n.startsWith(u'F') && n.size() > 1) {
            bool ok = false;
            const int f = n.mid(1).toInt(&ok);
            if (ok && f >= 1 && f <= 12)
                return XK_F1 + (f - 1);
        }
        if (name.size() == 1)
            return KeySym(name.at(0).unicode());
        return NoSymbol;
    }

    void pressKey(KeySym sym, const std::vector<KeySym> &modifiers)
    {
        KeyCode code = XKeysymToKeycode(m_display, sym);
        if (!code)
            return;
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, m), True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, CurrentTime);
    }

    Display *m_display;
};

} // namespace

std::unique_ptr<Desktop> makeX11Desktop()
{
    return std::make_unique<X11Desktop>();
}
