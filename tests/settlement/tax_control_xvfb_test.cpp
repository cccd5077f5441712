// The print and the refund against the fake invoicing program, through the
// X11 desktop layer: the program is started (allowed by this workstation's
// settings), logged in once, filled in, and its printed number copied back.
#include "settlement/frm税控发票打印.h"
#include "settlement/frm税控发票退票处理.h"
#include "settlement/tax_control_run.h"

#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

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

// Builds one step; fields left empty stay empty strings, and the flag puts the step in kLoginStage
// instead of the "开票" stage. The refund test relies on login-stage steps not being repeated when
// the program is already running: it expects one "login ok" line across both runs.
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
    // The coordinates fit the fake program's window at the top left. A 键盘操作 step with no KeyString
    // and a Remark has the run type the value the Remark names, here the operator's user number
    // and then the password. "{ENTER}" is a key written in the key-string syntax.
    return {st(click, "220", "53", {}, {}, true), st(keys, {}, {}, {}, QStringLiteral("输入用户名"), true),
            st(click, "220", "93", {}, {}, true), st(keys, {}, {}, {}, QStringLiteral("输入密码"), true),
            st(keys, {}, {}, "{ENTER}", {}, true), st(QStringLiteral("延时"), "2", {}, {}, {}, true)};
}

QList<AutomationStep> printSteps()
{
    const QString click = QStringLiteral("鼠标单击"), keys = QStringLiteral("键盘操作");
    // After the log-in, fields are filled by clicking a box and typing the run value the Remark
    // names. The last three steps click at 220,23, send "^a" and take the selection as the printed
    // number; that number reaches the run's callback.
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
    // The same pattern for a refund: the original number and code are typed, then the new number
    // is selected and captured exactly as for a print.
    return loginSteps()
           + QList<AutomationStep>{st(click, "195", "333"), st(keys, {}, {}, {}, QStringLiteral("输入原发票号码")),
                                   st(click, "355", "333"), st(keys, {}, {}, {}, QStringLiteral("输入原发票代码")),
                                   st(click, "490", "335"), st(QStringLiteral("延时"), "2"),
                                   st(click, "220", "23"), st(keys, {}, {}, "^a"),
                                   st(QStringLiteral("获取发票编号"))};
}

// Drives TaxControlRun directly with settings built in code, without the database.
class TaxControlXvfbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The fake writes one line per event to this log, and keeps in the state file what must
        // outlive one run. The refund then finds the program logged in and the number sequence
        // advanced.
        qputenv("VANTREL_FAKE_TAX_LOG", dir.filePath(QStringLiteral("fake.log")).toUtf8());
        qputenv("VANTREL_FAKE_TAX_STATE", dir.filePath(QStringLiteral("fake.state")).toUtf8());
        // The first number the fake issues; the refund gets the next one, 00000004.
        qputenv("VANTREL_FAKE_TAX_FIRST", "00000003");
        // The password holds +, ^, { and }, which act as key syntax in KeyString ("^a",
        // "{ENTER}"). "login ok op01" in the log shows it was typed as literal text.
        qputenv("VANTREL_FAKE_TAX_PASSWORD", "pw+1^{x}");
        // Starting the program is allowed only when this workstation's settings list it.
        settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QStringLiteral(VT_FAKE_TAX_PROGRAM));
        settings.status = TaxProgramSettings::Status::Ok;
        settings.programPath = QStringLiteral(VT_FAKE_TAX_PROGRAM);
        settings.windowTitle = kTitle;
        settings.operatorUserNum = QStringLiteral("op01");
        settings.operatorPassword = QStringLiteral("pw+1^{x}");
        // The run's line code "01" maps to the fake's item 102 车位月租; the print log line must show
        // exactly that.
        settings.items = {{QStringLiteral("01"), QStringLiteral("停车费"), QStringLiteral("102"), QStringLiteral("车位月租"), 2}};
    }

    // Empty when no run has written the log yet; each non-empty line becomes one entry.
    QStringList fakeLog() const
    {
        QFile f(dir.filePath(QStringLiteral("fake.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The callback records every captured number and accepts it by returning true. The loop ends
    // on finished or after 60 s. exec is skipped when start() already finished synchronously,
    // since finished would then have fired before the connection could quit the loop, and the test
    // would sit out the whole timeout.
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
    // Code, price, quantity, amount. The log expects price=12.5 from "12.50" while the amount
    // stays "37.50". The full-width parentheses and the remark's "+" and blank check that they are
    // typed unchanged.
    v.lines[0] = {QStringLiteral("01"), QStringLiteral("12.50"), QStringLiteral("3"), QStringLiteral("37.50")};
    v.remark = QStringLiteral("2026年1-3月 A+B");
    settings.steps = printSteps();
    QStringList seen;
    auto r = run(RunKind::Print, v, &seen);
    ASSERT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString() << "\n"
                                                    << fakeLog().join(u'\n').toStdString();
    EXPECT_TRUE(r.loggedIn);
    // Exactly one capture, the fake's first number.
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
    // loggedIn is false because the program was still running and logged in from the print.
    EXPECT_FALSE(r.loggedIn);
    EXPECT_EQ(seen, QStringList{QStringLiteral("00000004")});
    const QStringList after = fakeLog();
    EXPECT_EQ(after.count(QStringLiteral("login ok op01")), 1);
    EXPECT_TRUE(after.contains(QStringLiteral("refund number=00000004 original=00000003 code=131001234567")))
        << after.join(u'\n').toStdString();
}

// A run that stopped after typing the payer (its copy came back empty)
// leaves the payer in the program's box; the next run replaces it: the
// invoice carries the payer once.
TEST_F(TaxControlXvfbTest, ASecondRunAfterAStopTypesThePayerOnce)
{
    RunValues v;
    v.payer = QStringLiteral("郑浩");
    v.lines[0] = {QStringLiteral("01"), QStringLiteral("300"), QStringLiteral("1"), QStringLiteral("300.00")};
    v.remark = QStringLiteral("结账");
    const QString click = QStringLiteral("鼠标单击"), keys = QStringLiteral("键盘操作");
    // These steps stop after typing the payer and capture with nothing selected, so the copy comes
    // back empty.
    settings.steps = loginSteps()
                     + QList<AutomationStep>{st(click, "270", "173"), st(keys, {}, {}, {}, QStringLiteral("输入付款人")),
                                             st(QStringLiteral("获取发票编号"))};
    QStringList seen;
    auto r = run(RunKind::Print, v, &seen);
    ASSERT_EQ(r.end, TaxControlRun::End::CaptureEmpty) << r.message.toStdString() << "\n"
                                                       << fakeLog().join(u'\n').toStdString();
    // acted records that the run had already typed into the program before it stopped.
    EXPECT_TRUE(r.acted);
    settings.steps = printSteps();
    r = run(RunKind::Print, v, &seen);
    ASSERT_EQ(r.end, TaxControlRun::End::Completed) << r.message.toStdString();
    // Only one print happened. A payer field containing " payer=郑浩 price=" shows the leftover text
    // was replaced, not doubled.
    const QStringList printed = fakeLog().filter(QStringLiteral("print number="));
    ASSERT_EQ(printed.size(), 1) << fakeLog().join(u'\n').toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral(" payer=郑浩 price="))) << printed[0].toStdString();
}

// The same through the two dialogs, with the steps, the operator and the
// bill stock in the database, on both engines.
class TaxControlXvfbDialogTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped engine or a failed base SetUp leaves nothing to set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        qputenv("VANTREL_FAKE_TAX_LOG", dir.filePath(QStringLiteral("fake.log")).toUtf8());
        qputenv("VANTREL_FAKE_TAX_STATE", dir.filePath(QStringLiteral("fake.state")).toUtf8());
        qputenv("VANTREL_FAKE_TAX_FIRST", "00000003");
        // Must match the Password stored for the operator below, which the dialog reads from
        // SKOperator.
        qputenv("VANTREL_FAKE_TAX_PASSWORD", "123456");
        settings::write(QStringLiteral("Vantrel"), kAllowedProgramsKey, QStringLiteral(VT_FAKE_TAX_PROGRAM));
        // D01 matches the requisition's 领用部门代号 and the machine's 使用单位. The user 1001 matches
        // SKOperator's OperatorNum, which maps to the fake's op01.
        gDeptCode = QStringLiteral("D01");
        gUserId = QStringLiteral("1001");
        gUserName = QStringLiteral("张敏");
        sql("INSERT INTO 票据类型 (票据类型代号, 票据类型, 定额) VALUES ('SK01', '税控发票', 0)");
        sql("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('L1', 'D01')");
        // A tax-controlled stock entry in the requisition, holding bills 00000003–00000005: the
        // numbers the fake issues in these tests.
        sql("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控) VALUES ('SK-A', 'SK01', 1)");
        sql("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('L1', 'SK-A')");
        for (const char *n : {"00000003", "00000004", "00000005"})
            sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-A', ?)", {QString::fromLatin1(n)});
        const qint64 machine = db::insert("INSERT INTO 票据税控机 (使用单位, 软件名称, 启动后名称) VALUES ('D01', ?, ?)",
                                          {QStringLiteral(VT_FAKE_TAX_PROGRAM), kTitle}, "ID");
        sql("INSERT INTO SKOperator (SK_ID, OperatorNum, UserNum, Password) VALUES (?, '1001', 'op01', '123456')", {machine});
        // Maps the program's own item 0301 月租停车费 to the fake's 102 车位月租, with the same final field
        // 2 as the fixture above.
        sql("INSERT INTO SKSfxm (税控ID, 项目编号, 项目名称, XM_Num, XM_Name, XM_Xu) VALUES (?, '0301', '月租停车费', '102', "
            "'车位月租', 2)", {machine});
        // Print steps go to SKStep and refund steps to SKTPStep. Operate_step counts from 1 in
        // list order, and each text field is passed through db::textOrNull.
        for (const auto &[table, steps] : {std::pair{QStringLiteral("SKStep"), printSteps()},
                                           std::pair{QStringLiteral("SKTPStep"), refundSteps()}}) {
            int n = 0;
            for (const AutomationStep &s : steps)
                sql(QStringLiteral("INSERT INTO %1 (SK_ID, Stage, Operate_step, Operate_type, X, Y, KeyString, Remark) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(table),
                    {machine, s.Stage, ++n, s.Operate_type, db::textOrNull(s.X), db::textOrNull(s.Y),
                     db::textOrNull(s.KeyString), db::textOrNull(s.Remark)});
        }
    }

    QStringList fakeLog() const
    {
        QFile f(dir.filePath(QStringLiteral("fake.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction, so
    // it is emitted here by hand.
    static void choose(QWidget *root, const QString &combo, int index)
    {
        auto *c = ui::control<QComboBox>(root, combo);
        c->setCurrentIndex(index);
        Q_EMIT c->activated(index);
    }

    QTemporaryDir dir;
};

TEST_P(TaxControlXvfbDialogTest, PrintAndRefundThroughTheDialogs)
{
    // Records every message box, and answers the next question with whatever answer() last set.
    msg::Recorder rec;
    frm税控发票打印 d;
    d.setTickInterval(100);
    // Payer; one line (name, code, price, quantity, amount); remark; total; total in words. The
    // code 0301 is what SKSfxm maps to the fake's item.
    d.Fill({QStringLiteral("王五"), {{QStringLiteral("月租停车费"), QStringLiteral("0301"), QStringLiteral("150.00"),
                                      QStringLiteral("2"), QStringLiteral("300.00")}},
            QStringLiteral("2026年3-4月"), QStringLiteral("300.00"), QStringLiteral("叁佰圆整")});
    // Clicked once on the screen, as a user sees it before clicking.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    choose(&d, "Combo2", 0);
    rec.answer(msg::Yes);
    ui::click(&d, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!d.isRunning(), 60000);
    // The only message is the question after the print; any error would have added texts.
    ASSERT_EQ(rec.texts(), QStringList{QStringLiteral("税控发票是否正确打印了？")}) << fakeLog().join(u'\n').toStdString();
    ASSERT_TRUE(d.issuedBill().has_value());
    const qint64 printedId = db::scalar("SELECT ID FROM 票据 WHERE 票据编号 = '00000003'").toLongLong();
    // The issued bill's text is stock entry, number and the bill's ID, joined by commas.
    EXPECT_EQ(d.issuedBill()->text(), QStringLiteral("SK-A,00000003,%1").arg(printedId));
    EXPECT_TRUE(fakeLog().contains(QStringLiteral("print number=00000003 item=102 车位月租 payer=王五 price=150 quantity=2 "
                                                  "amount=300.00 remark=2026年3-4月")))
        << fakeLog().join(u'\n').toStdString();

    rec.clear();
    frm税控发票退票处理 r;
    r.setTickInterval(100);
    // Number, stock entry and ID of the printed bill, a reason and the amount.
    r.Prefill({QStringLiteral("00000003"), QStringLiteral("SK-A"), printedId, QStringLiteral("打印内容有误"),
               QStringLiteral("300.00")});
    r.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
    choose(&r, "Combo1", 0);
    rec.answer(msg::Yes);
    ui::click(&r, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 60000);
    ASSERT_EQ(rec.texts(), QStringList{QStringLiteral("退票过程是否正确？")}) << fakeLog().join(u'\n').toStdString();
    // The refund's captured number is offered in Combo2.
    EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000004"));
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.last(), QStringLiteral("退票操作完成！"));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据 WHERE 作废原因 = '退票红冲'").toInt(), 2);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据").toInt(), 2);
    EXPECT_TRUE(fakeLog().contains(QStringLiteral("refund number=00000004 original=00000003 code=")))
        << fakeLog().join(u'\n').toStdString();
    // Both dialogs together logged in once.
    EXPECT_EQ(fakeLog().filter(QStringLiteral("login ok")).size(), 1);
}

// The outside program not running, its file missing, and the configured
// title the beginning of this dialog's own title or exactly this dialog's
// title: the run finds no window, clicks and types nothing (the dialog's
// boxes keep their texts) and records nothing.
TEST_P(TaxControlXvfbDialogTest, NeverDrivesAWindowOfThisProgram)
{
    // The two titles are a prefix of this dialog's title and exactly its title. With the program
    // file missing, a title match against this dialog is the only window the run could find.
    for (const QString &title : {QStringLiteral("税控发票"), QStringLiteral("税控发票打印")}) {
        sql("UPDATE 票据税控机 SET 软件名称 = ?, 启动后名称 = ?", {dir.filePath(QStringLiteral("missing")), title});
        msg::Recorder rec;
        frm税控发票打印 d;
        d.setTickInterval(50);
        d.Fill({QStringLiteral("王五"), {{QStringLiteral("月租停车费"), QStringLiteral("0301"), QStringLiteral("150.00"),
                                          QStringLiteral("2"), QStringLiteral("300.00")}},
                QStringLiteral("2026年3-4月"), QStringLiteral("300.00"), QStringLiteral("叁佰圆整")});
        // At the top left, where the steps' coordinates point, so any click or keystroke sent
        // there would land in this dialog's boxes.
        d.move(0, 0);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTest::qWait(200);
        choose(&d, "Combo2", 0);
        rec.answer(msg::Yes);
        ui::click(&d, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunning(), 30000);
        // Gives any late keystrokes time to arrive before the boxes are checked.
        QTest::qWait(300);
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("未找到税控软件，请确认是否安装了税控发票打印软件")})
            << title.toStdString();
        EXPECT_FALSE(d.issuedBill().has_value());
        EXPECT_TRUE(fakeLog().isEmpty()) << fakeLog().join(u'\n').toStdString();
        EXPECT_EQ(ui::text(&d, "Text15"), QStringLiteral("王五"));
        EXPECT_EQ(ui::text(&d, "Text2"), QStringLiteral("150.00"));
        EXPECT_EQ(ui::text(&d, "Text14"), QStringLiteral("2026年3-4月"));
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
        // No bill got an issue or void date, and no invoice data was written.
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL").toInt(), 0);
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据").toInt(), 0);
    }
}

// Instantiates the database tests on both engines.
VT_DB_TESTS(TaxControlXvfbDialogTest);

} // namespace
