// The step interpreter against the recording desktop: every step kind, the
// log-in steps on a first start only, typed values as literal text, the
// captured number, and the stops.
#include "settlement/tax_control_run.h"

#include "fakes/recording_desktop.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace taxcontrol;

namespace {

// Tests for TaxControlRun, the step interpreter, run against a recording desktop that logs each
// start, activation, mouse, key, typing and clipboard action as a text event. SetUp writes an
// empty program file, fills the settings and run values, and stores the program path as the one
// allowed program; TearDown empties that list again. Each test builds a step table with the
// helpers below, lists fake windows or startable programs, and runs until the finished signal. It
// then compares the result's end, message, captured number and log-in flag with the recorded
// events. The fake's windows, programs and onEvent hook must be set before run(), because start()
// may finish before the event loop is entered.
const QString kTitle = QStringLiteral("税控开票");

// Builds one step; every field not passed stays an empty string. An empty Stage makes it an
// ordinary step, and an empty X on a delay means no pause (BadNumbersInAStepStopWithAMessage).
AutomationStep step(const QString &type, const QString &x = {}, const QString &y = {}, const QString &keys = {},
                    const QString &remark = {}, const QString &stage = {})
{
    AutomationStep s;
    s.Operate_type = type;
    s.X = x;
    s.Y = y;
    s.KeyString = keys;
    s.Remark = remark;
    s.Stage = stage;
    return s;
}

// A step marked with kLoginStage. The tests show such steps run only when the run itself starts
// the program, and only while no ordinary step has come before them.
AutomationStep login(const QString &type, const QString &x = {}, const QString &y = {}, const QString &keys = {},
                     const QString &remark = {})
{
    return step(type, x, y, keys, remark, kLoginStage);
}

// A key step with nothing but a remark: the remark names which run value is typed. For example,
// the payer remark yields "keys ^a" followed by "type <payer>".
AutomationStep typing(const QString &remark) { return step(QStringLiteral("键盘操作"), {}, {}, {}, remark); }

class TaxControlRunTest : public ::testing::Test
{
protected:
    // The program file must exist, or the run ends with ProgramMissing before doing anything. The
    // password holds "+" and "^" to show it is typed as literal text, not read as key codes.
    void SetUp() override
    {
        settings.programPath = dir.filePath(QStringLiteral("taxprog"));
        QFile f(settings.programPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        settings.windowTitle = kTitle;
        settings.status = TaxProgramSettings::Status::Ok;
        settings.operatorUserNum = QStringLiteral("op01");
        settings.operatorPassword = QStringLiteral("p+w^d");
        settings.items = {{QStringLiteral("01"), QStringLiteral("停车费"), QStringLiteral("101"), QStringLiteral("停车服务"), 1},
                          {QStringLiteral("02"), QStringLiteral("月租"), QStringLiteral("102"), QStringLiteral("车位月租"), 3}};
        values.payer = QStringLiteral("上海某某物业有限公司");
        values.lines[0] = {QStringLiteral("02"), QStringLiteral("12.50"), QStringLiteral("3"), QStringLiteral("37.50")};
        values.lines[1] = {QStringLiteral("01"), QStringLiteral("12.50"), QStringLiteral("1"), QStringLiteral("12.50")};
        values.remark = QStringLiteral("2026年1月至3月");
        // Allows exactly the program file just created. StartsOnlyAnAllowedExistingProgram
        // overwrites this entry to show a different allowed path blocks the start.
        settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, settings.programPath);
    }
    // Empties the allowed list, so a path allowed by one test is not left allowed for the next.
    void TearDown() override { settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QString()); }

    // Window 7 carries exactly the configured title, so the program counts as already running. No
    // "start" event is recorded and the log-in steps are skipped.
    void programRunning()
    {
        fake->windows.insert(7, kTitle);
    }

    // Runs to the end with 1 ms ticks; the events after the set-up.
    TaxControlRun::Result run(RunKind kind = RunKind::Print)
    {
        // The check handed to the run records every captured number in matched and accepts only
        // those in freeNumbers. In a print run a number outside that list ends the run with
        // CaptureMismatch.
        TaxControlRun r(kind, settings, values, [this](const QString &n) {
            matched << n;
            return freeNumbers.contains(n);
        });
        // A 1 ms tick keeps the waits short; WaitsAreCountedInTicks shows that delays scale with
        // this interval.
        r.setTickInterval(1);
        QEventLoop loop;
        QObject::connect(&r, &TaxControlRun::finished, &loop, &QEventLoop::quit);
        // A guard timeout, so a run that never emits finished fails the isRunning check below
        // instead of hanging the test.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        r.start();
        // A run that stops during its checks in start() has already finished, and entering the
        // loop then would wait out the whole guard timeout.
        if (r.isRunning())
            loop.exec();
        EXPECT_FALSE(r.isRunning());
        return r.result();
    }

    // The events without activations (their window ids say little).
    QStringList actions()
    {
        // Activation events are dropped because the ids they name depend on the fake's window set,
        // not on the steps.
        QStringList out;
        for (const QString &e : fake->events)
            if (!e.startsWith(u"activate"))
                out << e;
        return out;
    }

    QTemporaryDir dir;
    ScopedRecordingDesktop fake;
    TaxProgramSettings settings;
    RunValues values;
    // The only number a print run accepts as free.
    QStringList freeNumbers{QStringLiteral("00001234")};
    QStringList matched;
};

TEST_F(TaxControlRunTest, EveryStepKindWithTheProgramRunning)
{
    programRunning();
    // The log-in step is skipped because the program is running. A key step with its own keys
    // sends only those keys and ignores its remark. The remark "无" and the original-number remark
    // type nothing in a print run. A delay records no event, and an unknown kind is skipped
    // without a fault.
    settings.steps = {login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入用户名")),
                      step(QStringLiteral("鼠标单击"), QStringLiteral("100"), QStringLiteral("200.5")),
                      step(QStringLiteral("鼠标双击"), QStringLiteral("30"), QStringLiteral("40")),
                      step(QStringLiteral("鼠标移动"), QStringLiteral("15")),
                      step(QStringLiteral("鼠标选中"), QStringLiteral("-40")),
                      step(QStringLiteral("键盘操作"), {}, {}, QStringLiteral("{TAB}"), QStringLiteral("输入付款人")),
                      typing(QStringLiteral("输入付款人")),
                      typing(QStringLiteral("无")),
                      typing(QStringLiteral("输入原发票号码")),
                      step(QStringLiteral("延时"), QStringLiteral("2")),
                      step(QStringLiteral("未知操作"), QStringLiteral("x")),
                      step(QStringLiteral("获取发票编号"))};
    // The copy keystroke is answered by filling the clipboard with padded text, so the captured
    // number is shown to have its spaces and line break trimmed.
    fake->onEvent = [this](const QString &e) {
        if (e == u"keys ^C")
            fake->clipboard = QStringLiteral(" 00001234\r\n");
    };
    const auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString();
    EXPECT_EQ(r.captured, QStringLiteral("00001234"));
    EXPECT_EQ(matched, QStringList{QStringLiteral("00001234")});
    // False because this run found the program already open and did not start it.
    EXPECT_FALSE(r.loggedIn);
    // 200.5 rounds half to even; the log-in step does not run.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("move 100,200"), QStringLiteral("click"),
                                      QStringLiteral("move 30,40"), QStringLiteral("click"), QStringLiteral("click"),
                                      QStringLiteral("moveby 15,0"), QStringLiteral("down"),
                                      QStringLiteral("moveby -40,0"), QStringLiteral("up"), QStringLiteral("keys {TAB}"),
                                      QStringLiteral("keys ^a"), QStringLiteral("type 上海某某物业有限公司"), QStringLiteral("clip "),
                                      QStringLiteral("keys ^C")}));
}

TEST_F(TaxControlRunTest, LogsInOnlyWhenItStartsTheProgram)
{
    // The last step is a log-in step that follows an ordinary one, so it runs as an ordinary step.
    // It therefore runs again on the second run.
    settings.steps = {login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入用户名")),
                      login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入密码")),
                      login(QStringLiteral("鼠标双击"), QStringLiteral("5"), QStringLiteral("6")),
                      login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入单价1")),
                      typing(QStringLiteral("输入单价1")),
                      login(QStringLiteral("键盘操作"), {}, {}, QStringLiteral("%{F4}"))};
    // Lists the program as startable, so the run starts it and a window with the title appears.
    // That makes this a first start, and the log-in stage runs.
    fake->programs.insert(settings.programPath, kTitle);
    auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString();
    EXPECT_TRUE(r.loggedIn);
    // The password is typed as it stands ("+" and "^" are no keys here); the
    // log-in stage types the price unchanged, the main run in its shortest
    // form; a log-in step after an ordinary one is an ordinary step.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("start ") + settings.programPath, QStringLiteral("keys ^a"), QStringLiteral("type op01"),
                                      QStringLiteral("keys ^a"), QStringLiteral("type p+w^d"), QStringLiteral("move 5,6"), QStringLiteral("click"),
                                      QStringLiteral("click"), QStringLiteral("keys ^a"), QStringLiteral("type 12.50"), QStringLiteral("keys ^a"), QStringLiteral("type 12.5"),
                                      QStringLiteral("keys %{F4}")}));

    // The window opened by the first run is still listed, so this run finds the program running.
    // Only the ordinary typing step and the trailing key step act.
    fake->events.clear();
    r = run();
    EXPECT_FALSE(r.loggedIn);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 12.5"), QStringLiteral("keys %{F4}")}));
}

TEST_F(TaxControlRunTest, LoginStepsOnlyRunOnceAndNothingAfter)
{
    // A table made only of log-in steps does nothing once the program is already open.
    settings.steps = {login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入用户名"))};
    fake->programs.insert(settings.programPath, kTitle);
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("start ") + settings.programPath, QStringLiteral("keys ^a"), QStringLiteral("type op01")}));
    fake->events.clear();
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(TaxControlRunTest, RemarkValuesOfThePrintRun)
{
    programRunning();
    values.lines[2] = {QStringLiteral("03"), QStringLiteral("7.00"), QStringLiteral("2"), QStringLiteral("14.00")};
    const QStringList remarks{QStringLiteral("输入单价1"), QStringLiteral("输入数量1"), QStringLiteral("输入金额1"),
                              QStringLiteral("输入单价2"), QStringLiteral("输入数量2"), QStringLiteral("输入金额2"),
                              QStringLiteral("输入单价3"), QStringLiteral("输入金额3"), QStringLiteral("输入备注")};
    for (const QString &r : remarks)
        settings.steps << typing(r);
    run();
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 12.5"), QStringLiteral("keys ^a"), QStringLiteral("type 3"), QStringLiteral("keys ^a"), QStringLiteral("type 37.50"),
                                      QStringLiteral("keys ^a"), QStringLiteral("type 12.50"), QStringLiteral("keys ^a"), QStringLiteral("type 1"), QStringLiteral("keys ^a"), QStringLiteral("type 12.50"),
                                      QStringLiteral("keys ^a"), QStringLiteral("type 7.00"), QStringLiteral("keys ^a"), QStringLiteral("type 14.00"),
                                      QStringLiteral("keys ^a"), QStringLiteral("type 2026年1月至3月")}));
}

// Each value a step types replaces what the program's box holds (a run that
// stopped halfway may have left text there): everything in it is selected
// first, and an empty value empties it. A remark that names no value of the
// run leaves the box alone.
TEST_F(TaxControlRunTest, EachTypedValueReplacesWhatTheBoxHolds)
{
    programRunning();
    settings.steps = {typing(QStringLiteral("输入付款人")), typing(QStringLiteral("输入金额3")),
                      typing(QStringLiteral("无")), typing(QStringLiteral("输入原发票号码")),
                      typing(QStringLiteral("按经营项目编号1"))};
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 上海某某物业有限公司"),
                                      QStringLiteral("keys ^a"), QStringLiteral("keys {DEL}"), QStringLiteral("keys ^a"),
                                      QStringLiteral("type 102"), QStringLiteral("keys {ENTER}")}));
}

TEST_F(TaxControlRunTest, ShortestLeadingNumber)
{
    // Spaces anywhere are dropped and the text after the leading number is cut. For example, " 1
    // 2.30元" becomes "12.30", then "12.3". Empty or non-numeric text gives "0", and "-0.00" loses
    // its sign.
    const QList<std::pair<QString, QString>> cases{
        {"12.50", "12.5"}, {"12.00", "12"}, {"", "0"}, {"abc", "0"}, {" 1 2.30元", "12.3"}, {"007", "7"},
        {".5", "0.5"}, {"-3.10", "-3.1"}, {"-0.00", "0"}, {"100", "100"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ShortestLeadingNumber(in), out) << in.toStdString();
}

TEST_F(TaxControlRunTest, ChoosesItemsByPositionAndByNumber)
{
    programRunning();
    values.lines[2].code = QStringLiteral("99");   // no such item
    settings.steps = {step(QStringLiteral("键盘操作"), QStringLiteral("18"), {}, {}, QStringLiteral("按经营项目位置1")),
                      step(QStringLiteral("键盘操作"), QStringLiteral("18"), {}, {}, QStringLiteral("按经营项目位置2")),
                      typing(QStringLiteral("按经营项目编号1")), typing(QStringLiteral("按经营项目编号3")),
                      typing(QStringLiteral("按经营项目位置3"))};
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("moveby 0,36"), QStringLiteral("click"), QStringLiteral("moveby 0,0"),
                                      QStringLiteral("click"), QStringLiteral("keys ^a"), QStringLiteral("type 102"), QStringLiteral("keys {ENTER}")}));
}

TEST_F(TaxControlRunTest, CapturedNumberMismatchOrEmptyStopsThePrint)
{
    programRunning();
    // The payer step after the capture checks that a failed capture stops the run before any later
    // step.
    settings.steps = {step(QStringLiteral("获取发票编号")), typing(QStringLiteral("输入付款人"))};
    fake->onEvent = [this](const QString &e) {
        if (e == u"keys ^C")
            fake->clipboard = QStringLiteral("00009999");
    };
    auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::CaptureMismatch);
    EXPECT_EQ(r.message, QStringLiteral("税控机上的发票号码与数据库内发票号码不匹配！\n可能选择票据簿有无，请重新选择票据簿"));
    EXPECT_FALSE(actions().contains(QStringLiteral("type 上海某某物业有限公司")));

    // With no hook the clipboard stays empty. The capture's own "clip " event empties it first, so
    // the number left over from the previous run is not read again.
    fake->onEvent = nullptr;
    r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::CaptureEmpty);
    EXPECT_EQ(r.message, QStringLiteral("未能获取税控机上的发票号码，请重新按[打印发票]按钮"));

    // The refund run does not insist on a listed number.
    fake->onEvent = [this](const QString &e) {
        if (e == u"keys ^C")
            fake->clipboard = QStringLiteral("00009999");
    };
    EXPECT_EQ(run(RunKind::Refund).end, TaxControlRun::End::Completed);
}

TEST_F(TaxControlRunTest, LoginStageCaptureDragsFirst)
{
    // The log-in stage's capture differs from the main run's. It first drags 90 pixels to select
    // the number, then copies with "^({C})" instead of "^C".
    settings.steps = {login(QStringLiteral("获取发票编号"))};
    fake->programs.insert(settings.programPath, kTitle);
    fake->onEvent = [this](const QString &e) {
        if (e == u"keys ^({C})")
            fake->clipboard = QStringLiteral("00001234");
    };
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("start ") + settings.programPath, QStringLiteral("down"),
                                      QStringLiteral("moveby 90,0"), QStringLiteral("up"), QStringLiteral("clip "),
                                      QStringLiteral("keys ^({C})")}));
}

TEST_F(TaxControlRunTest, RefundRemarks)
{
    programRunning();
    // In a refund run the two original-invoice remarks type these values. The payer, price and
    // item-number remarks type nothing.
    values.originalNumber = QStringLiteral("00001234");
    values.originalCode = QStringLiteral("131001234567");
    settings.steps = {typing(QStringLiteral("输入原发票号码")), typing(QStringLiteral("输入原发票代码")),
                      typing(QStringLiteral("输入付款人")), typing(QStringLiteral("输入单价1")),
                      typing(QStringLiteral("按经营项目编号1"))};
    EXPECT_EQ(run(RunKind::Refund).end, TaxControlRun::End::Completed);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 00001234"), QStringLiteral("keys ^a"), QStringLiteral("type 131001234567")}));
}

// Without a window manager a request for the focus is carried out by
// whoever asks last: the dialog that started the run, still being shown,
// takes the focus back just after the program's window was given it. The
// run asks again and acts only once the window stays active; a window that
// never becomes active stops the run before its first step, having typed
// nothing.
TEST_F(TaxControlRunTest, WaitsForTheProgramWindowToStayActiveBeforeTheFirstStep)
{
    programRunning();
    // Window 8 belongs to this program, like the dialog that started the run, and its title does
    // not match the configured one.
    fake->windows.insert(8, QStringLiteral("税控发票打印"));
    fake->ownWindows.insert(8);
    settings.steps = {login(QStringLiteral("键盘操作"), {}, {}, {}, QStringLiteral("输入用户名")),
                      typing(QStringLiteral("输入付款人"))};
    int activations = 0;
    fake->onEvent = [&](const QString &e) {
        // Only the first activation is undone, one event-loop turn later. The run's second request
        // then sticks, and window 7 is left active.
        if (e.startsWith(u"activate") && ++activations == 1)
            QTimer::singleShot(0, [this] { fake->active = 8; });   // the dialog's own activation comes after
    };
    auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString();
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 上海某某物业有限公司")}));
    EXPECT_EQ(fake->active, 7u);

    fake->events.clear();
    // Every activation is taken back at once, so the window never stays active.
    fake->onEvent = [this](const QString &e) {
        if (e.startsWith(u"activate"))
            fake->active = 8;   // never left to the program
    };
    r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::NotActive);
    // The log-in step is skipped, so the message names the second step, the first one that would
    // have acted.
    EXPECT_TRUE(r.message.contains(QStringLiteral("第 2 步之前"))) << r.message.toStdString();
    EXPECT_TRUE(actions().isEmpty()) << actions().join(u'|').toStdString();
}

TEST_F(TaxControlRunTest, StopsWhenTheProgramWindowIsNotActive)
{
    programRunning();
    // A second window whose title differs from the program's.
    fake->windows.insert(8, QStringLiteral("别的窗口"));
    settings.steps = {typing(QStringLiteral("输入付款人")), typing(QStringLiteral("输入备注"))};
    // The focus moves away right after the first value is typed. The run stops before the remark
    // step, and the message names the expected title.
    fake->onEvent = [this](const QString &e) {
        if (e == u"type 上海某某物业有限公司")
            fake->active = 8;   // another window comes to the front
    };
    const auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::NotActive);
    EXPECT_TRUE(r.message.contains(kTitle));
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("keys ^a"), QStringLiteral("type 上海某某物业有限公司")}));
}

TEST_F(TaxControlRunTest, StartsOnlyAnAllowedExistingProgram)
{
    settings.steps = {typing(QStringLiteral("输入用户名"))};
    fake->programs.insert(settings.programPath, kTitle);
    // The program file exists and is startable, but a different path is allowed. The run stops
    // without recording any event, not even a start.
    settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QStringLiteral("/usr/bin/true"));
    auto r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::ProgramNotAllowed);
    EXPECT_TRUE(r.message.contains(settings.programPath));
    EXPECT_TRUE(fake->events.isEmpty());

    // A path to a file that does not exist stops the run before anything is started or sent.
    settings.programPath = dir.filePath(QStringLiteral("missing"));
    r = run();
    EXPECT_EQ(r.end, TaxControlRun::End::ProgramMissing);
    EXPECT_EQ(r.message, QStringLiteral("未找到税控软件，请确认是否安装了税控发票打印软件"));
    EXPECT_TRUE(fake->events.isEmpty());
}

// The program's window is the one whose title is exactly the configured one:
// a window whose title only begins with it (such as this program's own
// printing dialog) or a window of this program with that very title is not
// it. With the program not running and no program file, nothing is done.
TEST_F(TaxControlRunTest, OnlyTheProgramWindowWithTheExactTitleIsDriven)
{
    // With no program file, failing to find the right window ends the run with ProgramMissing and
    // no events.
    settings.programPath = dir.filePath(QStringLiteral("missing"));
    settings.steps = {step(QStringLiteral("鼠标单击"), QStringLiteral("10"), QStringLiteral("20")),
                      typing(QStringLiteral("输入付款人")), step(QStringLiteral("获取发票编号"))};
    struct Case
    {
        const char *name;
        QString title;       // of the window that is there
        bool ownWindow;      // the window is one of this program's
    };
    // In each case window 5 is active and the only one listed. The capture check must never be
    // called, since the run does not get as far as a capture.
    for (const Case &c : {Case{"begins with the title", kTitle + QStringLiteral("打印"), false},
                          Case{"this program's window with the title", kTitle, true},
                          Case{"this program's window beginning with it", kTitle + QStringLiteral("打印"), true}}) {
        fake->windows.clear();
        fake->ownWindows.clear();
        fake->events.clear();
        fake->windows.insert(5, c.title);
        fake->active = 5;
        if (c.ownWindow)
            fake->ownWindows.insert(5);
        const auto r = run();
        EXPECT_EQ(r.end, TaxControlRun::End::ProgramMissing) << c.name;
        EXPECT_TRUE(fake->events.isEmpty()) << c.name << ": " << fake->events.join(u'|').toStdString();
        EXPECT_TRUE(matched.isEmpty()) << c.name;
    }
    // The window with exactly that title, of another program, is driven.
    fake->windows.insert(6, kTitle);
    fake->events.clear();
    fake->onEvent = [this](const QString &e) {
        if (e == u"keys ^C")
            fake->clipboard = QStringLiteral("00001234");
    };
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
    EXPECT_TRUE(fake->activated.contains(6));
    EXPECT_FALSE(fake->activated.contains(5));
}

// The whole table is checked before the first action: a bad value in a late
// step stops the run before anything is clicked or typed, and names the step.
TEST_F(TaxControlRunTest, ABadStepLateInTheTableStopsBeforeAnythingIsDone)
{
    QList<AutomationStep> steps;
    // Eleven steps that would all act, alternating a click at 5,6 with typing the payer. The bad
    // step is therefore the twelfth, which the message numbers from one.
    for (int i = 0; i < 11; ++i)
        steps << (i % 2 ? typing(QStringLiteral("输入付款人")) : step(QStringLiteral("鼠标单击"), QStringLiteral("5"), QStringLiteral("6")));
    // A click whose X is not a number, a move with no X, and a delay of 40000; each is rejected
    // before the first action.
    for (const auto &bad : {step(QStringLiteral("鼠标单击"), QStringLiteral("abc"), QStringLiteral("1")),
                            step(QStringLiteral("鼠标移动"), QString()),
                            step(QStringLiteral("延时"), QStringLiteral("40000"))}) {
        // The check comes before the program is even started: when the program is not running, no
        // "start" event is recorded either.
        for (bool running : {true, false}) {
            fake->windows.clear();
            fake->events.clear();
            fake->programs.clear();
            if (running)
                programRunning();
            else
                fake->programs.insert(settings.programPath, kTitle);
            settings.steps = steps;
            settings.steps << bad << typing(QStringLiteral("输入备注"));
            const auto r = run();
            EXPECT_EQ(r.end, TaxControlRun::End::BadStep) << bad.Operate_type.toStdString();
            EXPECT_TRUE(r.message.contains(QStringLiteral("第 12 步"))) << r.message.toStdString();
            EXPECT_TRUE(fake->events.isEmpty()) << fake->events.join(u'|').toStdString();
        }
    }
}

// A relative program name is taken in the program's own folder, wherever the
// program was started from, and the file started is exactly the one checked.
TEST_F(TaxControlRunTest, ARelativeProgramPathIsTakenInTheProgramsFolder)
{
    // The program folder is global state; it is saved here and set back at the end of the test.
    const QString before = locations::programFolder();
    QDir(dir.path()).mkpath(QStringLiteral("app/tools"));
    const QString app = dir.filePath(QStringLiteral("app"));
    QFile program(dir.filePath(QStringLiteral("app/tools/taxprog")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // The canonical path of the program file, which is what the run should start.
    const QString full = QFileInfo(program.fileName()).canonicalFilePath();
    locations::setProgramFolder(app);
    fake->programs.insert(full, kTitle);
    settings.steps = {typing(QStringLiteral("输入付款人"))};
    struct Case
    {
        const char *stored, *allowed;
    };
    // The stored path is resolved against the program folder and normalised, "./tools/../"
    // included. The allowed entry may be the same relative name or the full path.
    for (const Case &c : {Case{"tools/taxprog", "tools/taxprog"}, Case{"tools/taxprog", nullptr},
                          Case{"./tools/../tools/taxprog", "tools/taxprog"}}) {
        fake->windows.clear();
        fake->events.clear();
        settings.programPath = QString::fromUtf8(c.stored);
        settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, c.allowed ? QString::fromUtf8(c.allowed) : full);
        const auto r = run();
        EXPECT_EQ(r.end, TaxControlRun::End::Completed) << c.stored << ": " << r.message.toStdString();
        EXPECT_EQ(fake->events.value(0), QStringLiteral("start ") + full) << c.stored;
    }
    // A bare name is never looked up in the search path.
    fake->windows.clear();
    // "sh" is resolved only in the program folder, where no such file exists. So even with /bin/sh
    // allowed, nothing starts.
    settings.programPath = QStringLiteral("sh");
    settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QStringLiteral("/bin/sh"));
    fake->events.clear();
    EXPECT_EQ(run().end, TaxControlRun::End::ProgramMissing);
    EXPECT_TRUE(fake->events.isEmpty());
    locations::setProgramFolder(before);
}

TEST_F(TaxControlRunTest, BadNumbersInAStepStopWithAMessage)
{
    programRunning();
    // Each bad step comes first, so any recorded action would show that it ran before the check. A
    // double click without Y is also rejected.
    for (const auto &bad : {step(QStringLiteral("鼠标单击"), QStringLiteral("abc"), QStringLiteral("1")),
                            step(QStringLiteral("鼠标双击"), QStringLiteral("1"), QString()),
                            step(QStringLiteral("鼠标移动"), QString()),
                            step(QStringLiteral("延时"), QStringLiteral("40000"))}) {
        settings.steps = {bad, typing(QStringLiteral("输入付款人"))};
        fake->events.clear();
        const auto r = run();
        EXPECT_EQ(r.end, TaxControlRun::End::BadStep) << bad.Operate_type.toStdString();
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_TRUE(actions().isEmpty());
    }
    // An empty or zero delay does not pause and is no fault.
    settings.steps = {step(QStringLiteral("延时"), QString()), step(QStringLiteral("延时"), QStringLiteral("0"))};
    EXPECT_EQ(run().end, TaxControlRun::End::Completed);
}

TEST_F(TaxControlRunTest, WaitsAreCountedInTicks)
{
    programRunning();
    settings.steps = {step(QStringLiteral("延时"), QStringLiteral("8"))};
    // No check is passed, because the table has no capture step.
    TaxControlRun r(RunKind::Print, settings, values, {});
    // With 20 ms ticks the run should take at least 15 ticks. The lower bound allows 5 ms of timer
    // slack.
    r.setTickInterval(20);
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QObject::connect(&r, &TaxControlRun::finished, &loop, &QEventLoop::quit);
    r.start();
    loop.exec();
    // 3 after activation, 8 of the step, 4 at the end: 15 ticks.
    EXPECT_GE(t.elapsed(), 15 * 20 - 5);
}

} // namespace
