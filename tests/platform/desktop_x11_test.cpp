// The X11 desktop layer against a real X server (Xvfb): finding a window by
// its title, bringing it to the front, moving the mouse. Without a display
// every call does nothing and fails nothing.
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class X11DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is installed by scripts/setup";
        m_previousDisplay = qgetenv("DISPLAY");
        // A display number of our own, free of other test processes.
        for (int n = 90 + int(QCoreApplication::applicationPid() % 400);; ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                m_display = QStringLiteral(":%1").arg(n);
                break;
            }
        }
        m_server.start(xvfb, {m_display, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
        ASSERT_TRUE(m_server.waitForStarted(5000));
        // DISPLAY is set only once Xvfb has started, so both XOpenDisplay(nullptr) here and
        // makeX11Desktop() in the tests reach this server.
        qputenv("DISPLAY", m_display.toLatin1());
        // Xvfb accepts clients a little after its process starts, so this tries up to 100 times,
        // 50 ms apart, about five seconds in all.
        for (int i = 0; i < 100 && !m_x; ++i) {
            m_x = XOpenDisplay(nullptr);
            if (!m_x)
                QThread::msleep(50);
        }
        ASSERT_NE(m_x, nullptr) << "Xvfb did not come up on " << m_display.toStdString();
    }

    void TearDown() override
    {
        if (m_x)
            XCloseDisplay(m_x);
        m_server.terminate();
        m_server.waitForFinished(5000);
        // Restoring DISPLAY keeps this server's number from leaking into later tests, such as the
        // one without a display.
        qputenv("DISPLAY", m_previousDisplay);
    }

    Window makeWindow(const char *utf8Title)
    {
        Window w = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 10, 10, 200, 100, 0, 0, 0);
        // Sets the title as both the window name and the icon name, in UTF-8, so the desktop layer
        // can match non-ASCII titles.
        Xutf8SetWMProperties(m_x, w, utf8Title, utf8Title, nullptr, 0, nullptr, nullptr, nullptr);
        XMapWindow(m_x, w);
        // XSync makes sure the server has created and mapped the window before the desktop layer
        // searches for it.
        XSync(m_x, False);
        return w;
    }

    QProcess m_server;
    QString m_display;
    QByteArray m_previousDisplay;
    Display *m_x = nullptr;
};

TEST_F(X11DesktopTest, FindsAWindowByItsTitleOrItsBeginning)
{
    // A window whose title neither equals nor begins with the searched title, which must never be
    // returned.
    makeWindow("记事本");
    const Window suite = makeWindow("Quillon系统2011版 - 主界面");
    const Window exact = makeWindow("Quillon系统2011版");
    auto desktop = makeX11Desktop();
    // Both windows match, one exactly and one by its beginning; the exact title wins. Once it is
    // destroyed, the prefix match is found.
    EXPECT_EQ(desktop->findWindow(QStringLiteral("Quillon系统2011版")), quint64(exact));
    XDestroyWindow(m_x, exact);
    XSync(m_x, False);
    EXPECT_EQ(desktop->findWindow(QStringLiteral("Quillon系统2011版")), quint64(suite));
    EXPECT_EQ(desktop->findWindow(QStringLiteral("没有这个窗口")), 0u);
    EXPECT_TRUE(desktop->activateWindow(suite));
}

TEST_F(X11DesktopTest, MovesTheMouse)
{
    auto desktop = makeX11Desktop();
    desktop->moveMouse(QPoint(123, 45));
    XSync(m_x, False);
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    // Reads the pointer position relative to the root window, where moveMouse should have placed
    // it.
    XQueryPointer(m_x, DefaultRootWindow(m_x), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(rx, 123);
    EXPECT_EQ(ry, 45);
}

TEST(X11DesktopWithoutDisplay, DoesNothingAndFailsNothing)
{
    const QByteArray previous = qgetenv("DISPLAY");
    // Points DISPLAY at :9999, where no server is expected, so every call below must return
    // quietly.
    qputenv("DISPLAY", ":9999");
    auto desktop = makeX11Desktop();
    EXPECT_EQ(desktop->findWindow(QStringLiteral("Quillon系统2011版")), 0u);
    EXPECT_FALSE(desktop->activateWindow(42));
    desktop->moveMouse(QPoint(1, 1));
    desktop->click();
    desktop->sendKeys(QStringLiteral("{TAB}abc"));
    qputenv("DISPLAY", previous);
}

} // namespace
