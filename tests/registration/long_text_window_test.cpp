// Texts longer than their column, through the registration window's named
// controls on both engines: a picked customer, a stored owner, a pasted
// remark and a picked address are shown whole, never cut, and a save of a
// box that does not fit is refused with the message naming the field.
#include "registration_fixture.h"

#include "common/db.h"
#include "common/db_text.h"
#include "registration/CW地址检索.h"
#include "support/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// `count` characters, none of them in the basic plane when `wide`.
QString repeatedText(int count, bool wide = false)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += wide ? QStringLiteral("\U0001F697") : QString(QChar(u'甲' + i % 20));
    return out;
}

class LongTextWindowTest : public RegistrationTest
{
protected:
    void SetUp() override
    {
        RegistrationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        open();
        chooseOffice("01");
        chooseGarage("1");
        m_messages.clear();
    }
    // The entry panel in its 修改 mode on the registration of space 002.
    void openRegistration()
    {
        clickSpace(2);
        ASSERT_EQ(w->Command6->text(), "注销/查看");
        ui::click(w, "Command6");
        ASSERT_EQ(w->Command1_0->text(), "修改");
    }
    QString field(const QString &column)
    {
        const auto r = db::first("SELECT " + column + " FROM 车位申请登记表 WHERE 登记ID = ?", {m_registration});
        return !r ? "<none>" : r->isNull(column) ? "NULL" : r->text(column);
    }
    // 修改 answered 是: refused before the question, or written.
    void modify()
    {
        m_messages.clear();
        m_messages.answer(msg::Yes);
        ui::click(w, "Command1(0)");
    }
};

TEST_P(LongTextWindowTest, ACustomerNameLongerThanTheOwnerColumnIsPickedWholeAndRefused)
{
    const QString name = repeatedText(150);
    sql("INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('K1', ?)", {name});
    chooseOffice("02");
    chooseGarage("1");
    ui::click(w, "Command3");
    choose(w->Combo1, "大型车");
    choose(w->Combo3, "本管理处客户");
    ui::click(w, "Command2");
    QWidget *picker = ui::control<QWidget>(w, "Picture9");
    ASSERT_TRUE(picker->isVisible());
    Q_EMIT ui::control<FlexGrid>(picker, "MSFlexGrid4")->cellClicked(1, 2);
    ui::click(picker, "Command24");
    EXPECT_EQ(ui::text(w, "Text1(2)"), name);   // shown whole
    ui::setText(w, "Text1(1)", "粤B77777");
    const qint64 before = count("车位申请登记表");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");   // 登记
    EXPECT_EQ(m_messages.last(), dbtext::tooLongMessage("车主姓名（单位）", 100, 150));
    EXPECT_EQ(count("车位申请登记表"), before);   // not stored as its first 100
    EXPECT_EQ(w->Command1_0->text(), "登记");
}

TEST_P(LongTextWindowTest, AStoredOwnerOutsideTheBasicPlaneIsLoadedWholeAndKeptByAModifyOfThePhone)
{
    // 60 characters, 120 UTF-16 units: they fit the column of 100.
    const QString owner = repeatedText(60, true);
    sql("UPDATE 车位申请登记表 SET 车主姓名 = ? WHERE 登记ID = ?", {owner, m_registration});
    ASSERT_EQ(field("车主姓名"), owner);
    chooseGarage("1");   // the map is drawn anew from the stored rows
    openRegistration();
    EXPECT_EQ(ui::text(w, "Text1(2)"), owner);
    ui::setText(w, "Text1(3)", "13812345678");
    modify();
    EXPECT_EQ(field("联系电话"), "13812345678") << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(field("车主姓名"), owner);
}

TEST_P(LongTextWindowTest, ARemarkPastedLongerThanItsColumnIsKeptAndRefusedByModifyAndCancel)
{
    openRegistration();
    const QString remark = repeatedText(600);
    QApplication::clipboard()->setText(remark);
    auto *box = ui::control<QLineEdit>(w, "Text1(7)");
    box->clear();
    box->paste();
    EXPECT_EQ(box->text(), remark);
    modify();
    EXPECT_EQ(m_messages.last(), dbtext::tooLongMessage("备注", 500, 600));
    EXPECT_EQ(field("备注"), "NULL");
    m_messages.clear();
    ui::click(w, "Command1(3)");   // 注销
    ASSERT_FALSE(m_messages.shown().isEmpty());
    EXPECT_EQ(m_messages.texts().first(), dbtext::tooLongMessage("备注", 500, 600));
    EXPECT_EQ(field("注销日期"), "NULL");
    EXPECT_EQ(field("备注"), "NULL");
    // Shortened to the column, it is stored whole.
    box->setText(repeatedText(500));
    modify();
    EXPECT_EQ(field("备注"), repeatedText(500)) << m_messages.texts().join("|").toStdString();
}

TEST_P(LongTextWindowTest, AnAddressPickedLongerThanItsColumnIsKeptAndRefused)
{
    const QString part = repeatedText(50), word = repeatedText(10);
    sql("INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2, 地址3, 字3, 地址4, 字4) "
        "VALUES (7, '01', ?, ?, ?, ?, ?, ?, ?, ?)",
        {part, word, part, word, part, word, part, word});
    sql("INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (71, 7, '1201')");
    sql("INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明) VALUES ('Z-71', 71, '张三', '新进户')");
    openRegistration();
    choose(w->Combo3, "本小区业户");
    QTimer::singleShot(0, [] {
        auto *picker = dynamic_cast<CW地址检索 *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        picker->findChild<QComboBox *>("Combo1")->setCurrentIndex(0);
        picker->findChild<QListWidget *>("List1")->setCurrentRow(0);
        picker->findChild<QPushButton *>("Command1")->click();
    });
    ui::click(w, "Command2");
    const QString address = (part + word).repeated(4) + QStringLiteral("1201");
    EXPECT_EQ(ui::text(w, "Text1(5)"), address);   // 244 characters, shown whole
    EXPECT_EQ(ui::text(w, "Text1(2)"), "张三");
    modify();
    EXPECT_EQ(m_messages.last(), dbtext::tooLongMessage("地址", 200, 244));
    EXPECT_EQ(field("地址"), "A栋101");
    EXPECT_EQ(field("车主姓名"), "郑浩");
}

VT_DB_TESTS(LongTextWindowTest);

} // namespace
