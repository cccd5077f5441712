// Modifying and cancelling registrations, the registration list and the
// pickers, driven through the registration window's named controls on both
// engines.
#include "registration_fixture.h"

#include "common/db.h"
#include "common/login_state.h"
#include "common/frmToExcel.h"
#include "platform/clock.h"
#include "registration/CW地址检索.h"
#include "registration/registration_changes.h"
#include "registration/settlement_handover.h"
#include "settlement/CW结帐.h"
#include "settlement/register_windows.h"
#include "shell/MDIForm1.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/ui.h"
#include "resources/other_workstation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace registration_changes;

namespace {
const QColor kRegistered(0xFF, 0xC0, 0x80);
const QColor kFree(0xC0, 0xFF, 0xFF);
const QColor kNonFixed(0xFF, 0xC0, 0xFF);
} // namespace

class CompletionWindowTest : public RegistrationTest
{
protected:
    void SetUp() override
    {
        RegistrationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const char *more[] = {
            "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('K1', '蓝海贸易')",
            "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('K2', '蓝海')",
            "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 地址2, 字2) VALUES (1, '01', '滨江花园', '3', '栋')",
            "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (11, 1, '2')",
            "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (10, 1, '10')",
            "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明) VALUES ('Z-2', 11, '张三', '新进户')",
        };
        for (const char *s : more)
            sql(QString::fromUtf8(s));
        sql("INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传) VALUES (?, '粤B11111', 0)", {m_registration});
        open();
        chooseOffice("01");
        chooseGarage("1");
        m_messages.clear();   // the map names the space it cannot place
    }
    void TearDown() override
    {
        SetSettlementHandOver({});
        RegistrationTest::TearDown();
    }

    void settle(qint64 id) { sql("UPDATE 车位申请登记表 SET 结账日期 = '2026-11-30' WHERE 登记ID = ?", {id}); }
    // The cashier's post P101 (收费窗口) and the manager's P102, whose granted
    // group enables "停车费结帐处理"; the log-in takes the given post.
    void logInWithPost(const QString &post)
    {
        sql("INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G01', 'P101', 1)");
        sql("INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G02', 'P102', 1)");
        sql("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '停车费收费', 1)");
        sql("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费结帐处理', 1)");
        gPostCode = post;
    }
    // Opens the entry panel in its 修改 mode on a space (or a cell text).
    void openRegistration(qint64 spaceNumber)
    {
        clickSpace(spaceNumber);
        ASSERT_EQ(w->Command6->text(), "注销/查看");
        ui::click(w, "Command6");
        ASSERT_EQ(w->Command1_0->text(), "修改");
    }
    QPoint cellWithText(const QString &text)
    {
        for (int r = 0; r < w->MSFlexGrid2->rows(); ++r)
            for (int c = 0; c < w->MSFlexGrid2->cols(); ++c)
                if (w->MSFlexGrid2->textMatrix(r, c) == text)
                    return QPoint(c, r);
        return QPoint(-1, -1);
    }
    void openNonFixed()
    {
        const QPoint p = cellWithText(QString::number(m_nonFixed));
        ASSERT_GE(p.x(), 0);
        clickCell(p.y(), p.x());
        ui::click(w, "Command6");
        ASSERT_EQ(ui::text(w, "Label3(2)"), "非固定车位登记修改/注销处理");
    }
    QStringList row(qint64 id)
    {
        const auto r = db::first("SELECT * FROM 车位申请登记表 WHERE 登记ID = ?", {id});
        QStringList out;
        for (int i = 0; r && i < r->count(); ++i)
            out << (r->value(i).isNull() ? QStringLiteral("NULL") : r->text(i));
        return out;
    }
    QString field(qint64 id, const QString &column)
    {
        const auto r = db::first("SELECT " + column + " FROM 车位申请登记表 WHERE 登记ID = ?", {id});
        return !r ? "<none>" : r->isNull(column) ? "NULL" : r->text(column);
    }
    QVariant link(const QString &number)
    {
        return db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = ?", {number});
    }
};

TEST_P(CompletionWindowTest, ModifyingWritesTheSameRowAndRefreshesPopupAndCell)
{
    openRegistration(2);
    ui::setText(w, "Text1(1)", "粤B00002");
    ui::setText(w, "Text1(2)", "郑浩新");
    ui::setText(w, "Text1(4)", "");
    choose(w->Combo1, "中型车");   // the space's 小型车 admits "小型车, 中型车", blanks trimmed
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    const msg::Shown &q = m_messages.shown().first();
    EXPECT_EQ(q.text, "注意:如果是更换车主必须先注销,再进行登记! 确定对[002]号车位登记信息进行修改?");
    EXPECT_EQ(q.title, "提醒");
    EXPECT_EQ(q.icon, msg::Icon::Warning);
    EXPECT_EQ(q.buttons, msg::Buttons::YesNo);

    EXPECT_EQ(field(m_registration, "车主姓名"), "郑浩新");
    EXPECT_EQ(field(m_registration, "牌照号"), "粤B00002");
    EXPECT_EQ(field(m_registration, "车型"), "中型车");
    EXPECT_EQ(field(m_registration, "身份证"), "NULL");
    EXPECT_EQ(field(m_registration, "ZL_ID"), "Z9");             // 非小区业户: the owner key stays in ZL_ID
    EXPECT_EQ(field(m_registration, "updatedate"), "2026-12-14 09:30:00");
    EXPECT_EQ(link("002").toLongLong(), m_registration);
    EXPECT_EQ(count("车位申请登记表"), 4);   // no row added
    EXPECT_EQ(w->Text2->toPlainText(),
              "车位编号:002\n车牌号:粤B00002\n登记日期:2025/03/01\n姓名:郑浩新\n地址:A栋101\n车型:中型车");
    EXPECT_EQ(w->Command1_0->text(), "修改");   // the panel stays open
    EXPECT_TRUE(w->Picture3->isVisible());

    // The map's record took the new values: a click shows them.
    ui::click(w, "Command1(2)");
    clickSpace(2);
    EXPECT_EQ(ui::text(w, "Text1(2)"), "郑浩新");
    EXPECT_EQ(w->Combo1->currentText(), "中型车");
    EXPECT_EQ(w->Text2->toPlainText().split('\n').value(4), "姓名:郑浩新");
}

// Registrations that hold both owner keys (filled so by the rest of the
// suite, or left so by an earlier change of the user type): the panel takes
// the key of the user type's column, and "修改" leaves the other column as it
// is unless the clerk changes the key or the kind of user.
TEST_P(CompletionWindowTest, ModifyingKeepsBothOwnerKeysInTheirColumns)
{
    const qint64 space = addSpace("02", "1", "003", "业主产权");
    const qint64 customer = addRegistration("02", "1", "003", "蓝海贸易", space);
    sql("UPDATE 车位申请登记表 SET 用户类型 = '本管理处客户', 客户编号 = 'K1', ZL_ID = 'Z9' WHERE 登记ID = ?", {customer});
    sql("UPDATE 车位申请登记表 SET 客户编号 = 'K7' WHERE 登记ID = ?", {m_registration});
    chooseGarage("1");   // the map reads the rows as they are now

    auto keys = [&](qint64 id) { return field(id, "客户编号") + '/' + field(id, "ZL_ID"); };
    auto modifyPhone = [&](const QString &phone) {
        ui::setText(w, "Text1(3)", phone);
        m_messages.clear();
        m_messages.answer(msg::Yes);
        ui::click(w, "Command1(0)");
        ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    };

    // 非小区业户 with ZL_ID Z9 and 客户编号 K7: only the phone changes.
    openRegistration(2);
    modifyPhone("13800000001");
    EXPECT_EQ(field(m_registration, "联系电话"), "13800000001");
    EXPECT_EQ(keys(m_registration), "K7/Z9");

    // 本管理处客户 with 客户编号 K1 and ZL_ID Z9: the key shown is K1.
    ui::click(w, "Command1(2)");
    chooseOffice("02");
    chooseGarage("1");
    openRegistration(3);
    modifyPhone("13800000002");
    EXPECT_EQ(keys(customer), "K1/Z9");
    modifyPhone("13800000003");   // again, from the panel as it stands
    EXPECT_EQ(keys(customer), "K1/Z9");

    // Another kind of user and back before saving changes nothing of the keys.
    choose(w->Combo3, "本管理处车主");
    choose(w->Combo3, "本管理处客户");
    modifyPhone("13800000004");
    EXPECT_EQ(keys(customer), "K1/Z9");

    // The kind of user changed: the key of its column stays, the other goes.
    choose(w->Combo3, "本管理处车主");
    modifyPhone("13800000005");
    EXPECT_EQ(field(customer, "用户类型"), "本管理处车主");
    EXPECT_EQ(keys(customer), "NULL/Z9");

    // The map's record took the stored keys: reopened, the panel shows Z9.
    ui::click(w, "Command1(2)");
    openRegistration(3);
    modifyPhone("13800000006");
    EXPECT_EQ(keys(customer), "NULL/Z9");
}

// Another workstation sets the phone and the owner key while the panel is
// open: "修改" puts neither back, and works again once the cell is read anew.
TEST_P(CompletionWindowTest, ModifyingIsRefusedAfterAnotherWorkstationsChange)
{
    openRegistration(2);
    ui::setText(w, "Text1(2)", "郑浩新");
    {
        OtherWorkstation other({{"UPDATE 车位申请登记表 SET 联系电话 = ?, ZL_ID = ? WHERE 登记ID = ?",
                                 {"13911112222", "Z10", m_registration}}});
        m_messages.answer(msg::Yes);
        ui::click(w, "Command1(0)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.last(), kChangedElsewhere);
    EXPECT_EQ(field(m_registration, "联系电话"), "13911112222");
    EXPECT_EQ(field(m_registration, "ZL_ID"), "Z10");
    EXPECT_EQ(field(m_registration, "车主姓名"), "郑浩");
    EXPECT_EQ(w->Text2->toPlainText().split('\n').value(4), "姓名:郑浩");

    // Read again from the map: the other workstation's values are shown and kept.
    ui::click(w, "Command1(2)");
    openRegistration(2);
    EXPECT_EQ(ui::text(w, "Text1(3)"), "13911112222");
    ui::setText(w, "Text1(2)", "郑浩新");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(field(m_registration, "车主姓名"), "郑浩新");
    EXPECT_EQ(field(m_registration, "联系电话"), "13911112222");
    EXPECT_EQ(field(m_registration, "ZL_ID"), "Z10");
}

// "注销" with a remark typed over one another workstation changed meanwhile
// is refused; with the remark left as loaded, the stored one stays.
TEST_P(CompletionWindowTest, CancellingPutsBackNoRemarkChangedElsewhere)
{
    settle(m_registration);
    openRegistration(2);
    ui::setText(w, "Text1(7)", "退租");
    sql("UPDATE 车位申请登记表 SET 备注 = '别处的备注' WHERE 登记ID = ?", {m_registration});
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.last(), kChangedElsewhere);
    EXPECT_EQ(field(m_registration, "注销日期"), "NULL");
    EXPECT_EQ(field(m_registration, "备注"), "别处的备注");
    EXPECT_EQ(link("002").toLongLong(), m_registration);
    EXPECT_TRUE(w->Picture3->isVisible());
    // Read again, the stored remark is shown, and a remark typed over it is stored.
    ui::click(w, "Command1(2)");
    openRegistration(2);
    EXPECT_EQ(ui::text(w, "Text1(7)"), "别处的备注");
    ui::setText(w, "Text1(7)", "退租");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(field(m_registration, "备注"), "退租");
    EXPECT_EQ(field(m_registration, "注销日期"), "2026-12-14");

    settle(m_nonFixed);
    ui::click(w, "Command1(2)");
    openNonFixed();
    sql("UPDATE 车位申请登记表 SET 备注 = '别处的备注' WHERE 登记ID = ?", {m_nonFixed});
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(field(m_nonFixed, "注销日期"), "2026-12-14");
    EXPECT_EQ(field(m_nonFixed, "备注"), "别处的备注");
}

TEST_P(CompletionWindowTest, ModifyingIsRefusedByTheSpacesTypesOrByNo)
{
    openRegistration(2);
    const QStringList before = row(m_registration);
    choose(w->Combo1, "大型车");
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.texts(), QStringList{"该车位只能停下列车型\r\n小型车, 中型车"});
    choose(w->Combo1, "小型车");
    ui::setText(w, "Text1(2)", "别人");
    m_messages.clear();
    m_messages.answer(msg::No);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.shown().size(), 1);
    w->Combo3->setCurrentIndex(-1);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "请选择用户类型!");
    EXPECT_EQ(row(m_registration), before);

    // An empty 限停 (not Null) names no type: every type is refused.
    sql("UPDATE 车型 SET 限停 = '' WHERE 车型 = '小型车'");
    choose(w->Combo3, "非小区业户");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.texts(), QStringList{"该车位只能停下列车型\r\n"});
    EXPECT_EQ(row(m_registration), before);
    EXPECT_EQ(w->Text2->toPlainText().split('\n').value(4), "姓名:郑浩");
}

// "修改" with nothing changed writes nothing (the stamps neither) and says
// so, without the question; a change is then written as usual.
TEST_P(CompletionWindowTest, ModifyingWithNothingChangedWritesNothingAndSaysSo)
{
    openRegistration(2);
    const QStringList before = row(m_registration);
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.texts(), QStringList{registration_changes::kNothingChanged});
    EXPECT_EQ(row(m_registration), before);
    ui::setText(w, "Text1(3)", "13700000000");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().startsWith("注意:如果是更换车主")) << m_messages.last().toStdString();
    EXPECT_EQ(field(m_registration, "联系电话"), "13700000000");
}

TEST_P(CompletionWindowTest, ModifyingWithoutAFixedSpace)
{
    openNonFixed();
    choose(w->Combo1, "大型车");   // no space: no vehicle-type rule
    ui::setText(w, "Text1(3)", "13700000000");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_TRUE(m_messages.last().endsWith("确定对[<非固定车位>]号车位登记信息进行修改?")) << m_messages.last().toStdString();
    EXPECT_EQ(field(m_nonFixed, "车型"), "大型车");
    EXPECT_EQ(field(m_nonFixed, "联系电话"), "13700000000");
    EXPECT_EQ(field(m_nonFixed, "车位编号"), "NULL");
    EXPECT_EQ(w->Text2->toPlainText().split('\n').first(), "车位编号:<非固定车位>");
}

TEST_P(CompletionWindowTest, TheCustomerPickerGivesTheOwnerAndItsCode)
{
    chooseOffice("02");
    chooseGarage("1");
    ui::click(w, "Command3");
    choose(w->Combo1, "大型车");
    choose(w->Combo3, "本管理处客户");
    ASSERT_TRUE(w->Command2->isVisible());
    ui::click(w, "Command2");
    QWidget *picker = ui::control<QWidget>(w, "Picture9");
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->pos(), w->Picture3->pos());
    auto *customers = ui::control<FlexGrid>(picker, "MSFlexGrid4");
    ASSERT_EQ(customers->rows(), 3);
    Q_EMIT customers->cellClicked(2, 2);   // 蓝海, though 蓝海贸易 is listed before it
    ui::click(picker, "Command24");
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(ui::text(w, "Text1(2)"), "蓝海");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");   // 登记
    ASSERT_EQ(w->Command1_0->text(), "修改") << m_messages.texts().join("|").toStdString();
    const qint64 id = db::scalar("SELECT MAX(登记ID) FROM 车位申请登记表").toLongLong();
    EXPECT_EQ(field(id, "客户编号"), "K2");

    // Modified to another user type: the customer code does not stay behind.
    choose(w->Combo3, "本管理处车主");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(field(id, "用户类型"), "本管理处车主");
    EXPECT_EQ(field(id, "客户编号"), "NULL");
    EXPECT_EQ(field(id, "ZL_ID"), "NULL");
}

TEST_P(CompletionWindowTest, CancellingASettledFixedRegistrationFreesTheSpaceForANewOne)
{
    settle(m_registration);
    // "已登记" and "可使用数" of the counters above the map.
    auto counted = [&] {
        const QRegularExpressionMatch m =
            QRegularExpression("已登记：(\\d+) +可使用数：(\\d+)").match(ui::text(w, "Label4(0)"));
        return m.hasMatch() ? m.captured(1) + '/' + m.captured(2) : ui::text(w, "Label4(0)");
    };
    const QString before = counted();
    const QStringList n = before.split('/');
    ASSERT_EQ(n.size(), 2) << before.toStdString();
    const QString freed = QString::number(n[0].toInt() - 1) + '/' + QString::number(n[1].toInt() + 1);
    openRegistration(2);
    ui::setText(w, "Text1(7)", "退租");
    EXPECT_EQ(ui::text(w, "Label1(5)"), "登记日期");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2025/03/01");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(m_messages.shown().first().text, "是否要对002车位的登记进行注销?");
    EXPECT_EQ(m_messages.shown().first().title, msg::fileTitle());
    // A cancellation cannot be undone here: Enter alone answers 否.
    EXPECT_TRUE(m_messages.shown().first().defaultNo);
    // "注销" put today into the box as the cancellation date (its label says
    // so while the question is asked); that date is stored.
    EXPECT_EQ(field(m_registration, "注销日期"), "2026-12-14");
    EXPECT_EQ(field(m_registration, "登记日期"), "2025-03-01");
    EXPECT_EQ(ui::text(w, "Label1(5)"), "登记日期");
    EXPECT_EQ(field(m_registration, "备注"), "退租");
    EXPECT_EQ(field(m_registration, "Sc"), "0");
    EXPECT_EQ(field(m_registration, "CZY_ID"), "1001");
    EXPECT_TRUE(link("002").isNull());

    EXPECT_EQ(spaceColour(2), kFree);
    EXPECT_EQ(counted(), freed);
    EXPECT_EQ(w->Text2->toPlainText(), "车位编号:002\n还未登记过");
    EXPECT_EQ(w->Command6->text(), "登记");
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_FALSE(w->Picture3->isVisible());
    EXPECT_TRUE(w->MSFlexGrid2->isEnabled());
    EXPECT_TRUE(w->Combo2_0->isEnabled());
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");
    EXPECT_TRUE(ui::text(w, "Text1(2)").isEmpty());
    EXPECT_EQ(w->Combo3->currentIndex(), -1);

    // The freed space takes a new registration at once.
    ui::click(w, "Command6");
    EXPECT_EQ(w->Command1_0->text(), "登记");
    ui::setText(w, "Text1(2)", "新车主");
    choose(w->Combo1, "小型车");
    choose(w->Combo3, "非小区业户");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    const qint64 next = link("002").toLongLong();
    EXPECT_GT(next, m_registration);
    EXPECT_EQ(field(next, "车主姓名"), "新车主");
    EXPECT_EQ(spaceColour(2), kRegistered);
    EXPECT_EQ(counted(), before);
}

TEST_P(CompletionWindowTest, CancellingASettledRegistrationWithoutAFixedSpaceEmptiesItsCell)
{
    settle(m_nonFixed);
    const QPoint cell = cellWithText(QString::number(m_nonFixed));
    openNonFixed();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.last(), "是否要对<非固定车位>车位的登记进行注销?");
    EXPECT_EQ(field(m_nonFixed, "注销日期"), "2026-12-14");
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(cell.y(), cell.x()), "");
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(cell.y(), cell.x()), kNonFixed);
    EXPECT_EQ(ui::text(w, "Label4(1)"), "非固定车位登记数:0");
    EXPECT_FALSE(w->Picture1->isVisible());
    EXPECT_FALSE(w->Picture3->isVisible());
    EXPECT_TRUE(w->MSFlexGrid2->isEnabled());
    EXPECT_EQ(link("002").toLongLong(), m_registration);   // no space changed
}

TEST_P(CompletionWindowTest, AnUnsettledRegistrationGoesToSettlementFirst)
{
    logInWithPost(QStringLiteral("P102"));
    QList<SettlementHandOver> handed;
    for (int withHook = 0; withHook < 2; ++withHook) {
        if (withHook)
            SetSettlementHandOver([&](const SettlementHandOver &h) { handed << h; });
        for (const bool fixed : {true, false}) {
            if (fixed)
                openRegistration(2);
            else
                openNonFixed();
            const qint64 id = fixed ? m_registration : m_nonFixed;
            const QStringList before = row(id);
            m_messages.clear();
            m_messages.answer(msg::Yes);
            ui::click(w, "Command1(3)");
            ASSERT_EQ(m_messages.shown().size(), 2);
            EXPECT_EQ(m_messages.last(), fixed ? "郑浩还未结账，请先结账再办理注销" : "冯刚还未结账，请先结账再办理注销");
            EXPECT_EQ(row(id), before);
            EXPECT_EQ(link("002").toLongLong(), m_registration);
            // The panel stays in its 修改 mode, so 注销 can be pressed again once settled.
            EXPECT_TRUE(w->Picture3->isVisible());
            EXPECT_EQ(w->Command1_0->text(), "修改");
            ui::click(w, "Command1(2)");
        }
    }
    // The settlement window gets office, garage and space by their codes.
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[0].登记ID, m_registration);
    EXPECT_EQ(handed[0].officeCode, "01");
    EXPECT_EQ(handed[0].garageCode, "1");
    EXPECT_EQ(handed[0].spaceNumber, "002");
    EXPECT_EQ(handed[1].登记ID, m_nonFixed);
    EXPECT_TRUE(handed[1].spaceNumber.isEmpty());
}

// In the program's main window: the hand-over shows the settlement window in
// front and leaves the registration window open behind it, never minimised;
// back in the registration window, cancelling and closing the popup keep the
// focus there, so the settlement window does not come to the front again.
// A post whose menu does not offer "停车费结帐处理" (the cashier) is told that
// the registration must first be settled by one who may; the settlement
// window does not open, nothing is written.
TEST_P(CompletionWindowTest, APostThatMayNotSettleIsToldWhoMust)
{
    logInWithPost(QStringLiteral("P101"));
    QList<SettlementHandOver> handed;
    SetSettlementHandOver([&](const SettlementHandOver &h) { handed << h; });
    openRegistration(2);
    const QStringList before = row(m_registration);
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    ASSERT_EQ(m_messages.shown().size(), 2);
    EXPECT_EQ(m_messages.last(), SettleFirstByOneWhoMayMessage(QStringLiteral("郑浩")));
    EXPECT_TRUE(m_messages.last().contains("没有“停车费结帐处理”的权限")) << m_messages.last().toStdString();
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(row(m_registration), before);
    EXPECT_TRUE(w->Picture3->isVisible());
    // The hand-over itself refuses such a post, whoever calls it.
    EXPECT_FALSE(HandOverToSettlement({m_registration, "01", "1", "002"}));
    EXPECT_TRUE(handed.isEmpty());
    // The super user may.
    gUserId = kSuperUserId;
    EXPECT_TRUE(HandOverToSettlement({m_registration, "01", "1", "002"}));
    EXPECT_EQ(handed.size(), 1);
}

TEST_P(CompletionWindowTest, TheHandOverLeavesTheRegistrationWindowOpenAndInFocus)
{
    logInWithPost(QStringLiteral("P102"));
    ShowMainWindow();
    MDIForm1 *main = mainWindow();
    ASSERT_NE(main, nullptr);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QMdiArea *area = main->mdiArea();
    windows::showChild(w);
    QCoreApplication::processEvents();
    auto *registrationFrame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(registrationFrame, nullptr);
    // The settlement window as the program registers it.
    RegisterSettlementWindows();

    openRegistration(2);
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    QCoreApplication::processEvents();
    auto *settlement = windows::findOpen<CW结帐>();
    ASSERT_NE(settlement, nullptr);
    auto *settlementFrame = qobject_cast<QMdiSubWindow *>(settlement->parentWidget());
    ASSERT_NE(settlementFrame, nullptr);
    EXPECT_EQ(area->activeSubWindow(), settlementFrame);
    // Restored behind the maximised settlement window, the registration
    // window is a whole window, not a title bar.
    EXPECT_FALSE(registrationFrame->isMinimized());
    EXPECT_TRUE(registrationFrame->isVisible());
    EXPECT_GE(registrationFrame->width(), area->viewport()->width() / 2) << registrationFrame->width();
    EXPECT_GE(registrationFrame->height(), area->viewport()->height() / 2) << registrationFrame->height();

    // Settled meanwhile; the clerk goes back to the registration window.
    settle(m_registration);
    area->setActiveSubWindow(registrationFrame);
    QCoreApplication::processEvents();
    m_messages.clear();
    m_messages.answer(msg::Yes);
    w->Command1_3->setFocus();
    // The question is a window of its own: the main window is not active
    // while it is answered, and is activated again afterwards.
    QWidget question;
    question.show();
    question.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    ui::click(w, "Command1(3)");
    question.close();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    ASSERT_TRUE(w->Picture1->isVisible());
    EXPECT_EQ(area->activeSubWindow(), registrationFrame);
    EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
    w->Command7->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->Command7);
    ui::click(w, "Command7");
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), registrationFrame);
    EXPECT_EQ(QApplication::focusWidget(), w->MSFlexGrid2);
    EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    EXPECT_FALSE(registrationFrame->isMinimized());

    SetSettlementHandOver({});
    w = nullptr;   // the main window takes its children along
    delete main;
    QCoreApplication::processEvents();
}

TEST_P(CompletionWindowTest, NoOrABadDateCancelsNothing)
{
    settle(m_registration);
    openRegistration(2);
    const QStringList before = row(m_registration);
    m_messages.answer(msg::No);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.shown().size(), 1);
    // "否" leaves the box on the cancellation date, for the clerk to change.
    EXPECT_EQ(ui::text(w, "Label1(5)"), "注销日期");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");

    w->MonthView1_DateClick(QDate(2025, 2, 28));   // a day before the registration date
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.last(), kCancelDateEarly.arg("2025-03-01"));
    // Settled on 2026-11-30: no cancellation before that day.
    w->MonthView1_DateClick(QDate(2026, 11, 29));
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.last(), kCancelDateBeforeSettlement.arg("2026-11-30"));
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/11/29");   // the chosen date stays for a correction
    QTest::keyClick(w->Text1[6], Qt::Key_Backspace);   // Backspace empties the date box
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(m_messages.last(), kCancelDateEmpty);
    EXPECT_EQ(row(m_registration), before);
    EXPECT_EQ(link("002").toLongLong(), m_registration);
    EXPECT_EQ(spaceColour(2), kRegistered);
    EXPECT_TRUE(w->Picture3->isVisible());
}

// After "注销" → "否" the date box holds the cancellation date; "修改" and
// closing the panel give it back the registration date, which is what is
// stored and shown again.
TEST_P(CompletionWindowTest, TheRegistrationDateComesBackAfterACancellationNotMade)
{
    settle(m_registration);
    openRegistration(2);
    ui::setText(w, "Text1(6)", "2025/03/02");   // a corrected registration date
    m_messages.answer(msg::No);
    ui::click(w, "Command1(3)");
    ASSERT_EQ(ui::text(w, "Label1(5)"), "注销日期");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(ui::text(w, "Label1(5)"), "登记日期");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2025/03/02");
    EXPECT_EQ(field(m_registration, "登记日期"), "2025-03-02");
    EXPECT_EQ(field(m_registration, "注销日期"), "NULL");

    m_messages.answer(msg::No);
    ui::click(w, "Command1(3)");
    ASSERT_EQ(ui::text(w, "Label1(5)"), "注销日期");
    ui::click(w, "Command1(2)");
    EXPECT_EQ(ui::text(w, "Label1(5)"), "登记日期");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2025/03/02");
}

TEST_P(CompletionWindowTest, TheRegistrationListWithAndWithoutTheCancelled)
{
    openRegistration(7);   // the list closes an open entry panel
    ui::click(w, "Command10");
    QWidget *list = ui::control<QWidget>(w, "Picture4");
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(w->Picture3->isVisible());
    EXPECT_TRUE(w->MSFlexGrid2->isEnabled());
    EXPECT_EQ(list->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(list->width(), w->width());
    auto *grid = ui::control<FlexGrid>(list, "MSFlexGrid1");
    ASSERT_EQ(grid->rows(), 4);
    EXPECT_EQ(grid->textMatrix(1, 2), "非固定车位");
    EXPECT_EQ(grid->textMatrix(1, 5), "冯刚");
    EXPECT_EQ(grid->textMatrix(2, 2), "002");
    EXPECT_EQ(grid->textMatrix(3, 2), "007");

    ui::control<QCheckBox>(list, "Check1")->setChecked(true);
    ASSERT_EQ(grid->rows(), 5);
    EXPECT_EQ(grid->textMatrix(2, 5), "孙悦");
    EXPECT_EQ(grid->cellForeColor(2, 5), QColor(250, 0, 0));
    EXPECT_EQ(grid->textMatrix(2, 11), "2025/12/31");

    ui::click(list, "Command1(1)");
    frmToExcel *excel = frmToExcel::instance();
    EXPECT_TRUE(excel->isVisible());
    EXPECT_EQ(ui::text(excel, "Text1(1)"), "固定车位登记");
    EXPECT_EQ(ui::text(excel, "Text1(2)"), "固定车位登记");
    excel->close();

    ui::click(list, "Command11");
    EXPECT_FALSE(list->isVisible());
    ui::click(w, "Command10");
    chooseGarage("2");   // another garage hides the list
    EXPECT_FALSE(list->isVisible());
}

TEST_P(CompletionWindowTest, TheAddressPickerFillsOwnerAndAddressOrClearsAStaleOwner)
{
    openRegistration(2);
    choose(w->Combo3, "本小区业户");
    ASSERT_TRUE(w->Command2->isVisible());
    auto pickRoom = [](int room) {
        QTimer::singleShot(0, [room] {
            auto *picker = dynamic_cast<CW地址检索 *>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), "地址检索");
            auto *buildings = picker->findChild<QComboBox *>("Combo1");
            buildings->setCurrentIndex(0);
            picker->findChild<QListWidget *>("List1")->setCurrentRow(room);
            picker->findChild<QPushButton *>("Command1")->click();
        });
    };
    pickRoom(0);
    ui::click(w, "Command2");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "张三");
    EXPECT_EQ(ui::text(w, "Text1(5)"), "滨江花园3栋2");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(field(m_registration, "ZH_ID"), "Z-2");
    EXPECT_EQ(field(m_registration, "地址"), "滨江花园3栋2");

    pickRoom(1);   // room 10 has no current resident
    ui::click(w, "Command2");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "");
    EXPECT_EQ(ui::text(w, "Text1(5)"), "滨江花园3栋10");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(field(m_registration, "ZH_ID"), "NULL");

    // 取消 writes nothing.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->findChild<QPushButton *>("Command2")->click(); });
    ui::click(w, "Command2");
    EXPECT_EQ(ui::text(w, "Text1(5)"), "滨江花园3栋10");
}

TEST_P(CompletionWindowTest, ThePickButtonByUserType)
{
    openRegistration(2);
    w->Combo3->setCurrentIndex(-1);
    w->Command2->show();
    m_messages.clear();
    ui::click(w, "Command2");
    EXPECT_EQ(m_messages.texts(), QStringList{"请确定车主类型"});
    choose(w->Combo3, "非小区业户");
    w->Command2->show();
    ui::click(w, "Command2");
    EXPECT_EQ(m_messages.shown().size(), 1);
    EXPECT_FALSE(ui::control<QWidget>(w, "Picture9")->isVisible());
}

TEST_P(CompletionWindowTest, GroupedVehiclesOfTheShownRegistration)
{
    openRegistration(2);
    ui::click(w, "Command16");
    QWidget *group = ui::control<QWidget>(w, "Picture8");
    ASSERT_TRUE(group->isVisible());
    auto *grid = ui::control<FlexGrid>(group, "MSFlexGrid5");
    ASSERT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(1, 1), "粤B11111");
    EXPECT_EQ(grid->textMatrix(1, 2), "取消");
    EXPECT_TRUE(ui::control<QLineEdit>(group, "Text6")->isVisible());
    ui::click(group, "Command20");
    EXPECT_FALSE(group->isVisible());
}

VT_DB_TESTS(CompletionWindowTest);

// On the demo database: the settled registration 4 (space 009 of 滨江花园's
// garage 1) is cancelled from the menu's window and its space registered again.
#include "common/login_state.h"
#include "common/office_scope.h"
#include "registration/register_windows.h"
#include "shell/window_registry.h"

class CompletionDemoTest : public DemoDbTest
{
protected:
    void TearDown() override
    {
        delete windows::findOpen<CW定期车位登记>();
        windows::clearRegistry();
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
};

TEST_P(CompletionDemoTest, ASettledRegistrationIsCancelledAndItsSpaceRegisteredAgain)
{
    login_state::set({"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"});
    gHasSpecialAudit = false;
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    RegisterRegistrationWindows();
    auto *w = dynamic_cast<CW定期车位登记 *>(windows::open("定期用户登记"));
    ASSERT_NE(w, nullptr);
    w->resize(1200, 780);
    QCoreApplication::processEvents();
    msg::Recorder messages;
    auto choose = [](QComboBox *combo, const QString &startsWith) {
        const int i = combo->findText(startsWith, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << startsWith.toStdString();
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
        QCoreApplication::processEvents();
    };
    choose(w->Combo2_0, "01 ");
    choose(w->Combo2_1, "[1]");
    const int cols = w->state().MapColumns;
    const QModelIndex index = w->MSFlexGrid2->model()->index((9 - 1) / cols, (9 - 1) % cols);
    auto clickSpace = [&] {
        w->MSFlexGrid2->scrollTo(index);
        QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {}, w->MSFlexGrid2->visualRect(index).center());
    };
    clickSpace();
    ASSERT_EQ(w->Command6->text(), "注销/查看");
    EXPECT_TRUE(w->Text2->toPlainText().contains("吴斌"));
    ui::click(w, "Command6");
    w->MonthView1_DateClick(QDate(2026, 12, 14));
    messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(messages.shown().size(), 1) << messages.texts().join("|").toStdString();
    EXPECT_EQ(db::first("SELECT 注销日期 FROM 车位申请登记表 WHERE 登记ID = 4")->text(0), "2026-12-14");
    EXPECT_TRUE(db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '009'").isNull());
    ASSERT_EQ(w->Command6->text(), "登记");

    ui::click(w, "Command6");
    ui::setText(w, "Text1(2)", "周新");
    choose(w->Combo1, "小型汽车");
    choose(w->Combo3, "非小区业户");
    messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    const QVariant linked = db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '009'");
    ASSERT_FALSE(linked.isNull()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(db::first("SELECT 车主姓名 FROM 车位申请登记表 WHERE 登记ID = ?", {linked})->text(0), "周新");
}

VT_DB_TESTS(CompletionDemoTest);

// The panel's loaded record follows this window's own writes: "修改" right
// after "登记", "修改" after "修改" and "注销" after them all go through
// without reading the registration again (a long name outside the basic
// plane, a blank remark and an emptied phone compare as stored).
TEST_P(CompletionWindowTest, TheLoadedRecordFollowsThisWindowsOwnWrites)
{
    settle(m_registration);
    openRegistration(2);
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    ASSERT_TRUE(link("002").isNull());
    ui::click(w, "Command6");
    ui::setText(w, "Text1(2)", QString(60, QChar(u'字')) + QStringLiteral("\U0001F600 "));
    ui::setText(w, "Text1(7)", "  ");
    choose(w->Combo1, "小型车");
    choose(w->Combo3, "非小区业户");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    const qint64 next = link("002").toLongLong();
    ASSERT_GT(next, m_registration);
    for (const char *phone : {"13800000001", "13800000002", ""}) {
        m_messages.clear();
        ui::setText(w, "Text1(3)", phone);
        m_messages.answer(msg::Yes);
        ui::click(w, "Command1(0)");
        EXPECT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
        EXPECT_EQ(field(next, "联系电话"), *phone ? phone : "NULL") << phone;
    }
    // Cancel after own modifies, with a remark typed.
    settle(next);
    ui::setText(w, "Text1(7)", "走了");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(3)");
    EXPECT_EQ(field(next, "备注"), "走了") << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(field(next, "注销日期"), "2026-12-14");
}
