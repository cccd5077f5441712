// X11 implementation of the desktop layer: window lookup by title through the
// window manager's client list (falling back to the root's children), XTest
// for the mouse and keys. Without a display every call does nothing.
#include "platform/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>
#include <vector>

namespace {

class X11Desktop final : public Desktop
{
public:
    X11Desktop() : m_display(XOpenDisplay(nullptr)) {}
    ~X11Desktop() override
    {
        if (m_display) {
            releaseSpares();
            XCloseDisplay(m_display);
        }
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

    quint64 findProgramWindow(const QString &title) override
    {
        if (!m_display || title.isEmpty())
            return 0;
        for (Window w : topLevelWindows())
            if (windowTitle(w) == title && !isOwnWindow(w))
                return w;
        return 0;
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
        // Without a window manager nobody acts on the request: give the
        // focus directly (only to a window that is shown, else X refuses).
        // An error here (the window went away meanwhile) must not end the
        // program, as Xlib's default handler would.
        XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(m_display, window, &attrs) && attrs.map_state == IsViewable)
            XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return true;
    }

    void moveMouse(const QPoint &pos) override
    {
        if (!m_display)
            return;
        XTestFakeMotionEvent(m_display, -1, pos.x(), pos.y(), CurrentTime);
        // Processed by the server before this returns: whoever asks for the
        // pointer next (another connection, the target program) sees it moved.
        XSync(m_display, False);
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
            if (c == u'(') {
                // The modifiers hold for every key of the group.
                const qsizetype end = keys.indexOf(u')', i + 1);
                if (end < 0)
                    break;
                for (KeySym sym : keysOf(keys.mid(i + 1, end - i - 1)))
                    pressKey(sym, modifiers);
                modifiers.clear();
                i = end;
                continue;
            }
            KeySym sym = NoSymbol;
            if (c == u'~') {
                sym = XK_Return;
            } else if (c == u'{') {
                // "{}}" names the closing brace itself.
                qsizetype end = keys.indexOf(u'}', i + 2);
                if (end < 0)
                    break;
                sym = namedKey(keys.mid(i + 1, end - i - 1));
                i = end;
            } else {
                sym = symOf(c);
            }
            if (modifiers.empty())
                typeSym(sym);
            else
                pressKey(sym, modifiers);
            modifiers.clear();
        }
        XFlush(m_display);
    }

    void typeText(const QString &text) override
    {
        if (!m_display)
            return;
        const QList<uint> chars = text.toUcs4();
        for (uint ch : chars) {
            if (ch == '\n')
                typeSym(XK_Return);
            else if (ch == '\t')
                typeSym(XK_Tab);
            else
                typeSym(ch < 0x100 ? KeySym(ch) : KeySym(0x01000000 | ch));
            XFlush(m_display);
        }
        XFlush(m_display);
    }

    quint64 activeWindow() override
    {
        if (!m_display)
            return 0;
        const Window root = DefaultRootWindow(m_display);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return 0;
        // The focus may sit on a child; the top-level window is the one whose
        // parent is the root (or the frame's client under a window manager).
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", True);
        if (active != None) {
            Atom actual;
            int format;
            unsigned long count, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(m_display, root, active, 0, 1, False, XA_WINDOW, &actual, &format, &count,
                                   &after, &data) == Success && data) {
                const Window w = count ? *reinterpret_cast<Window *>(data) : 0;
                XFree(data);
                if (w)
                    return w;
            }
        }
        Window w = focus;
        for (;;) {
            Window rootRet, parent;
            Window *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_display, w, &rootRet, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return w;
            w = parent;
        }
    }

    void moveMouseBy(int dx, int dy) override
    {
        if (!m_display)
            return;
        XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
        XFlush(m_display);
    }

    void mouseButton(bool down) override
    {
        if (!m_display)
            return;
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XFlush(m_display);
    }

    bool startProgram(const QString &path) override
    {
        return QProcess::startDetached(path, {});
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
    // A window of this program: one of its Qt windows (on the X11 platform
    // their ids are X windows), or one whose _NET_WM_PID is this process.
    bool isOwnWindow(Window w)
    {
        if (QGuiApplication::platformName() == u"xcb") {
            for (QWindow *own : QGuiApplication::allWindows())
                if (own->handle() && Window(own->winId()) == w)
                    return true;
        }
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        bool own = false;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        if (XGetWindowProperty(m_display, w, pidAtom, 0, 1, False, XA_CARDINAL, &actual, &format, &count, &after,
                               &data) == Success && data) {
            if (format == 32 && count == 1)
                own = qint64(*reinterpret_cast<unsigned long *>(data)) == qint64(::getpid());
            XFree(data);
        }
        return own;
    }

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

    // The keys of a group: characters and braced names.
    static std::vector<KeySym> keysOf(const QString &group)
    {
        std::vector<KeySym> out;
        for (qsizetype i = 0; i < group.size(); ++i) {
            const QChar c = group.at(i);
            if (c == u'{') {
                const qsizetype end = group.indexOf(u'}', i + 2);
                if (end < 0)
                    break;
                out.push_back(namedKey(group.mid(i + 1, end - i - 1)));
                i = end;
            } else {
                out.push_back(c == u'~' ? KeySym(XK_Return) : symOf(c));
            }
        }
        return out;
    }

    static KeySym symOf(QChar c)
    {
        return c.unicode() < 0x100 ? KeySym(c.unicode()) : KeySym(0x01000000 | c.unicode());
    }

    // One key as a character: with Shift where the keymap puts the symbol on
    // the shifted level, and through a spare key code mapped to it when no
    // key carries it (Chinese characters).
    void typeSym(KeySym sym)
    {
        if (sym == NoSymbol)
            return;
        // A key of the keymap, never one of the spare keycodes: what this
        // connection knows of those may lag behind their mapping.
        KeyCode code = XKeysymToKeycode(m_display, sym);
        for (const Spare &s : m_spares)
            if (s.code == code)
                code = 0;
        if (code) {
            const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym
                                 && XkbKeycodeToKeysym(m_display, code, 0, 1) == sym;
            std::vector<KeySym> mods;
            if (shifted)
                mods.push_back(XK_Shift_L);
            pressKey(sym, mods);
            return;
        }
        // A character without a key of its own is typed on a spare keycode
        // mapped to it. The receiving program reads the new mapping only when
        // it gets round to the mapping notice, which on a busy desktop may be
        // after this call returned: the mapping stays as it is until the
        // keycode is needed for another character, and the spare keycodes
        // are used in turn, so that a late reader still finds the character.
        const KeyCode spare = spareFor(sym);
        if (!spare)
            return;
        XTestFakeKeyEvent(m_display, spare, True, CurrentTime);
        XTestFakeKeyEvent(m_display, spare, False, CurrentTime);
        XSync(m_display, False);
        QThread::msleep(30);
    }

    // The spare keycode that types `sym`: one mapped to it already, else the
    // least recently mapped one, mapped to it now. 0 when there is none.
    KeyCode spareFor(KeySym sym)
    {
        if (m_spares.empty()) {
            int minCode = 0, maxCode = 0, perCode = 0;
            XDisplayKeycodes(m_display, &minCode, &maxCode);
            KeySym *map = XGetKeyboardMapping(m_display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
            if (!map)
                return 0;
            for (int code = maxCode; code >= minCode && m_spares.size() < kSpareKeys; --code) {
                bool empty = true;
                for (int j = 0; j < perCode; ++j)
                    if (map[(code - minCode) * perCode + j] != NoSymbol)
                        empty = false;
                if (empty)
                    m_spares.push_back({KeyCode(code), NoSymbol});
            }
            XFree(map);
            if (m_spares.empty())
                return 0;
        }
        for (const Spare &s : m_spares)
            if (s.sym == sym)
                return s.code;
        Spare &next = m_spares[m_nextSpare];
        m_nextSpare = (m_nextSpare + 1) % m_spares.size();
        KeySym pair[2] = {sym, sym};
        XChangeKeyboardMapping(m_display, next.code, 2, pair, 1);
        XSync(m_display, False);
        next.sym = sym;
        // Clients reread the keymap on the mapping notice; give them a moment.
        QThread::msleep(30);
        return next.code;
    }

    // Gives the spare keycodes back when the desktop goes.
    void releaseSpares()
    {
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (const Spare &s : m_spares)
            if (s.sym != NoSymbol)
                XChangeKeyboardMapping(m_display, s.code, 2, none, 1);
        m_spares.clear();
        XSync(m_display, False);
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
    struct Spare
    {
        KeyCode code;
        KeySym sym;   // the character it types now, NoSymbol when none
    };
    static constexpr std::size_t kSpareKeys = 16;
    std::vector<Spare> m_spares;
    std::size_t m_nextSpare = 0;
};

} // namespace

std::unique_ptr<Desktop> makeX11Desktop()
{
    return std::make_unique<X11Desktop>();
}
