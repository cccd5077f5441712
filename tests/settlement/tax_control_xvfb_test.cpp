// The print and the refund against the fake invoicing program, through the
// X11 desktop layer: the program is started (allowed by this workstation's
// settings), logged in once, filled in, and its printed number copied back.
#include "settlement/tax_control_run.h"

#include "platform/desktop.h"
#include "platform/settings_store.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace taxcontrol;

namespace {

const QString kTitle = QStringLiteral("税控发票开票系统");

AutomationStep st(const QString &type, const QString &x = {}, const QString &y = {}, const QString &keys = {},
                  const QString &remark = {}, bool login = false)
{
    AutomationStep s;
    s.Operate_type = type;
    s.X = x;
    s.Y = y;
    s.KeyString = keys;
    s.Remark = remark;
    s.Stage = login ? kLoginStage : QStringLiteral("开票");
    return s;
}

// The steps that fit the fake program's layout (its window at the top left).
QList<AutomationStep> loginSteps()
{
    const QString click = QStringLiteral("鼠标单击"), keys = QStringLiteral("键盘操作");
    return {st(click, "220", "53", {}, {}, true), st(keys, {}, {}, {}, QStringLiteral("输入用户名"), true),
            st(click, "220", "93", {}, {}, true), st(keys, {}, {}, {}, QStringLiteral("输入密码"), true),
            st(keys, {}, {}, "{ENTER}", {}, true), st(QStringLiteral("延时"), "2", {}, {}, {}, true)};
}

QList<AutomationStep> printSteps()
{
    const QString click = QStringLiteral("鼠标单击"), keys = QStringLiteral("键盘操作");
    return loginSteps()
           + QList<AutomationStep>{st(click, "130", "60"), st(keys, "20", {}, {}, QStringLiteral("按经营项目位置1")),
                                   st(click, "270", "173"), st(keys, {}, {}, {}, QStringLiteral("输入付款人")),
                                   st(click, "170", "208"), st(keys, {}, {}, {}, QStringLiteral("输入单价1")),
                                   st(click, "280", "208"), st(keys, {}, {}, {}, QStringLiteral("输入数量1")),
                                   st(click, "390", "208"), st(keys, {}, {}, {}, QStringLiteral("输入金额1")),
                                   st(click, "320", "243"), st(keys, {}, {}, {}, QStringLiteral("输入备注")),
                                   st(click, "170", "285"), st(QStringLiteral("延时"), "2"),
                                   st(click, "220", "23"), st(keys, {}, {}, "^a"),
                                   st(QStringLiteral("获取发票编号"))};
}

QList<AutomationStep> refundSteps()
{
    const QString click = QStringLiteral("鼠标单击"), keys = QStringLiteral("键盘操作");
    return loginSteps()
           + QList<AutomationStep>{st(click, "195", "333"), st(keys, {}, {}, {}, QStringLiteral("输入原发票号码")),
                                   st(click, "355", "333"), st(keys, {}, {}, {}, QStringLiteral("输入原发票代码")),
                                   st(click, "490", "335"), st(QStringLiteral("延时"), "2"),
                                   st(click, "220", "23"), st(keys, {}, {}, "^a"),
                                   st(QStringLiteral("获取发票编号"))};
}

class TaxControlXvfbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VANTREL_FAKE_TAX_LOG", dir.filePath(QStringLiteral("fake.log")).toUtf8());
        qputenv("VANTREL_FAKE_TAX_STATE", dir.filePath(QStringLiteral("fake.state")).toUtf8());
        qputenv("VANTREL_FAKE_TAX_FIRST", "00000003");
        qputenv("VANTREL_FAKE_TAX_PASSWORD", "pw+1^{x}");
        settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QStringLiteral(VT_FAKE_TAX_PROGRAM));
        settings.status = TaxProgramSettings::Status::Ok;
        settings.programPath = QStringLiteral(VT_FAKE_TAX_PROGRAM);
        settings.windowTitle = kTitle;
        settings.operatorUserNum = QStringLiteral("op01");
        settings.operatorPassword = QStringLiteral("pw+1^{x}");
        settings.items = {{QStringLiteral("01"), QStringLiteral("停车费"), QStringLiteral("102"), QStringLiteral("车位月租"), 2}};
    }

    QStringList fakeLog() const
    {
        QFile f(dir.filePath(QStringLiteral("fake.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    TaxControlRun::Result run(RunKind kind, const RunValues &values, QStringList *seen)
    {
        TaxControlRun r(kind, settings, values, [seen](const QString &n) {
            seen->append(n);
            return true;
        });
        r.setTickInterval(100);
        QEventLoop loop;
        QObject::connect(&r, &TaxControlRun::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        r.start();
        if (r.isRunning())
            loop.exec();
        return r.result();
    }

    QTemporaryDir dir;
    TaxProgramSettings settings;
};

TEST_F(TaxControlXvfbTest, PrintsThenRefundsOnTheFakeProgram)
{
    RunValues v;
    v.payer = QStringLiteral("张三（个人）");
    v.lines[0] = {QStringLiteral("01"), QStringLiteral("12.50"), QStringLiteral("3"), QStringLiteral("37.50")};
    v.remark = QStringLiteral("2026年1-3月 A+B");
    settings.steps = printSteps();
    QStringList seen;
    auto r = run(RunKind::Print, v, &seen);
    ASSERT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString() << "\n"
                                                    << fakeLog().join(u'\n').toStdString();
    EXPECT_TRUE(r.loggedIn);
    EXPECT_EQ(seen, QStringList{QStringLiteral("00000003")});
    const QStringList log = fakeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("login ok op01"))) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("print number=00000003 item=102 车位月租 payer=张三（个人） price=12.5 "
                                            "quantity=3 amount=37.50 remark=2026年1-3月 A+B")))
        << log.join(u'\n').toStdString();

    // The refund finds the program running: no second log-in.
    RunValues refund;
    refund.originalNumber = QStringLiteral("00000003");
    refund.originalCode = QStringLiteral("131001234567");
    settings.steps = refundSteps();
    seen.clear();
    r = run(RunKind::Refund, refund, &seen);
    ASSERT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString();
    EXPECT_FALSE(r.loggedIn);
    EXPECT_EQ(seen, QStringList{QStringLiteral("00000004")});
    const QStringList after = fakeLog();
    EXPECT_EQ(after.count(QStringLiteral("login ok op01")), 1);
    EXPECT_TRUE(after.contains(QStringLiteral("refund number=00000004 original=00000003 code=131001234567")))
        << after.join(u'\n').toStdString();
}

} // namespace
