// The charge frame of the registration window through its controls: the
// presets, the locks, picking an item and entering an amount, a second
// current row of an item, ending an item, the copy with and without
// overwriting, and the discount request button.
#include "registration_fixture.h"

#include "common/db.h"
#include "resources/other_workstation.h"
#include "registration/registration_rules.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class RegistrationChargesTest : public RegistrationTest
{
protected:
    // The registration of a space in the modify mode.
    void openRegistration(qint64 number)
    {
        open();
        chooseOffice("01");
        chooseGarage("1");
        m_messages.clear();
        clickSpace(number);
        ASSERT_EQ(w->Command6->text(), "注销/查看");
        ui::click(w, "Command6");
    }
    void pickItem(int row, int listRow)
    {
        clickCharge(row, 1);
        ASSERT_TRUE(w->Command8->isVisible());
        ui::click(w, "Command8");
        ASSERT_TRUE(w->List2->isVisible());
        ui::doubleClickRow(w, "List2", listRow);
    }
    void enterAmount(const QString &text)
    {
        ASSERT_TRUE(w->Text3->isVisible());
        w->Text3->setText(text);
        ui::pressKey(w->Text3, Qt::Key_Return, "\r");
        QCoreApplication::processEvents();
    }
    QList<QPair<QString, QString>> currentItems(qint64 registration)
    {
        QList<QPair<QString, QString>> items;
        for (const db::Row &r : db::select("SELECT 项目代号, 实收金额 FROM 车位收费项目表 WHERE 登记ID = ? AND 终止日期 IS NULL "
                                           "ORDER BY 项目代号",
                                           {registration}))
            items.append({r.text("项目代号"), r.money("实收金额").toString(2)});
        return items;
    }
};

TEST_P(RegistrationChargesTest, LockedItemsANewItemASecondRowOfAnItemAndEndingOne)
{
    openRegistration(2);
    EXPECT_EQ(ui::text(w, "Label3(2)"), "修改/注销处理");
    EXPECT_EQ(w->Command1_0->text(), "修改");
    EXPECT_TRUE(w->Frame2->isEnabled());
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);   // two current items and the entry row
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), "月租停车费");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "300.00");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 1), "车位管理费");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 0), ">");
    EXPECT_TRUE(w->state().itemLock);
    EXPECT_TRUE(w->state().amountLock);
    EXPECT_FALSE(w->Command5->isEnabled());   // the entry row
    EXPECT_TRUE(w->Command4->isEnabled());

    // Loaded rows keep item and amount; the garage's item cannot be ended here.
    clickCharge(1, 1);
    EXPECT_FALSE(w->Command8->isVisible());
    EXPECT_FALSE(w->Command5->isEnabled());
    clickCharge(2, 2);
    EXPECT_FALSE(w->Text3->isVisible());
    EXPECT_TRUE(w->Command5->isEnabled());

    // An amount without an item is not stored.
    clickCharge(3, 2);
    enterAmount("10");
    EXPECT_EQ(m_messages.last(), "请确定收费项目");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 2), "10.00");

    // Picking an item on an added row stores nothing: the amount editor
    // opens on the row's amount, and only its confirmation stores the row.
    // A second current row of 车位管理费 is refused then.
    m_messages.clear();
    pickItem(3, 1);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    ASSERT_TRUE(w->Text3->isVisible());
    EXPECT_EQ(w->Text3->text(), "10.00");
    enterAmount("10");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().contains("同一收费项目不能重复设置")) << m_messages.last().toStdString();
    EXPECT_EQ(currentItems(m_registration).size(), 2);

    // After the refusal the right item is picked: still nothing is stored
    // until its amount is typed.
    m_messages.clear();
    pickItem(3, 2);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 1), "充电桩费");
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 2);
    EXPECT_TRUE(w->MSFlexGrid3->textMatrix(3, 4).isEmpty());
    ASSERT_TRUE(w->Text3->isVisible());
    enterAmount("75");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    ASSERT_EQ(w->MSFlexGrid3->rows(), 5);
    EXPECT_FALSE(w->MSFlexGrid3->textMatrix(3, 4).isEmpty());
    // The added row stays editable: a new amount rewrites it.
    clickCharge(3, 2);
    enterAmount("80");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_registration),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}, {"P03", "80.00"}}));
    EXPECT_EQ(db::scalar("SELECT 开始日期 FROM 车位收费项目表 WHERE 项目代号 = 'P03'").toDate(), QDate(2026, 12, 14));
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 2), "80.00");
    EXPECT_EQ(w->MSFlexGrid3->rows(), 5);
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 3);

    // Ending 车位管理费 at the chosen date.
    clickCharge(2, 1);
    w->DTPicker1->setDate(QDate(2026, 12, 31));
    ui::click(w, "Command5");
    EXPECT_EQ(db::scalar("SELECT 终止日期 FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = 'P02'", {m_registration}).toDate(),
              QDate(2026, 12, 31));
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 1), "充电桩费");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 0), "2");
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 3);   // rows are never deleted
}

// An amount that is not a plain figure above 0 in cents below ten million is
// refused with its reason: nothing is stored, the editor stays open on the
// typed text, and a stored row keeps its amount.
// A row this window stored and another workstation changed meanwhile is
// not written over: a new amount typed for it is refused, the other
// workstation's amount stays, and the registration opened again shows it
// and takes a new amount.
TEST_P(RegistrationChargesTest, AnAmountChangedAtAnotherWorkstationIsNotWrittenOver)
{
    openRegistration(2);
    pickItem(3, 2);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 1), "充电桩费");
    enterAmount("75");
    ASSERT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    const auto p03 = [&] {
        return db::first("SELECT 实收金额 FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = 'P03' AND 终止日期 IS NULL",
                         {m_registration})->money("实收金额").toString(2);
    };
    ASSERT_EQ(p03(), "75.00");
    // This window's own value stands: a new amount rewrites the row.
    clickCharge(3, 2);
    enterAmount("76");
    ASSERT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    ASSERT_EQ(p03(), "76.00");

    clickCharge(3, 2);
    {
        OtherWorkstation other({{"UPDATE 车位收费项目表 SET 实收金额 = 90 WHERE 登记ID = ? AND 项目代号 = 'P03'",
                                 {m_registration}}});
        enterAmount("80");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.texts(), QStringList{"该收费项目已被终止或修改，请重新打开该登记"});
    EXPECT_EQ(p03(), "90.00");

    // Opened again: the stored amount is shown and a new one is stored.
    m_messages.clear();
    ui::click(w, "Command1(2)");
    clickSpace(2);
    ui::click(w, "Command6");
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 2), "90.00");
    EXPECT_EQ(currentItems(m_registration),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}, {"P03", "90.00"}}));
}

// An amount stored elsewhere with more decimals than four (SQLite keeps the
// double 100/3; PostgreSQL's column keeps 33.3333), shown in yuan and
// cents: "删除收费标准" ends the row, compared with the stored amount at
// four decimals.
TEST_P(RegistrationChargesTest, ARowStoredWithMoreDecimalsCanBeEnded)
{
    sql("UPDATE 车位收费项目表 SET 实收金额 = 100.0 / 3 WHERE 登记ID = ? AND 项目代号 = 'P02' AND 终止日期 IS NULL",
        {m_registration});
    openRegistration(2);
    int row = 0;
    for (int r = 1; r < w->MSFlexGrid3->rows(); ++r)
        if (w->MSFlexGrid3->textMatrix(r, 3) == "P02")
            row = r;
    ASSERT_GT(row, 0);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(row, 2), "33.33");
    clickCharge(row, 1);
    ASSERT_TRUE(w->Command5->isEnabled());
    w->Command5->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}}));
}

TEST_P(RegistrationChargesTest, TypedAmountsAreCheckedBeforeAnythingIsStored)
{
    openRegistration(2);
    const struct
    {
        const char *typed;
        QString message;
    } refused[] = {
        {"99999999999999999999", registration::kAmountTooLarge},
        {"10000000", registration::kAmountTooLarge},
        {"-50", registration::kAmountNotPositive},
        {"0", registration::kAmountNotPositive},
        {"abc", registration::kAmountNotAFigure.arg("abc")},
        {"80元", registration::kAmountNotAFigure.arg("80元")},
        {"", registration::kAmountNotAFigure.arg("")},
        {"12.345", registration::kAmountCents},
    };
    pickItem(3, 2);
    for (const auto &c : refused) {
        m_messages.clear();
        enterAmount(QString::fromUtf8(c.typed));
        ASSERT_EQ(m_messages.shown().size(), 1) << c.typed;
        EXPECT_EQ(m_messages.last(), c.message) << c.typed;
        EXPECT_TRUE(w->Text3->isVisible()) << c.typed;
        EXPECT_EQ(w->Text3->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 2) << c.typed;
        EXPECT_TRUE(w->MSFlexGrid3->textMatrix(3, 4).isEmpty()) << c.typed;
    }
    m_messages.clear();
    enterAmount(" 9999999.99 ");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_registration),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}, {"P03", "9999999.99"}}));

    // A stored row keeps its amount when a new one is refused.
    clickCharge(3, 2);
    enterAmount("-50");
    EXPECT_EQ(m_messages.last(), registration::kAmountNotPositive);
    EXPECT_EQ(currentItems(m_registration).last().second, "9999999.99");
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 3);
}

// Three clicks of "删除收费标准": the first ends the chosen item; then no row
// is chosen and the button waits for one, so the items that move up, the
// garage's default item last of all, stay current.
// "删除收费标准" on a row that a discount applied at another workstation
// meanwhile ended and replaced by a new row of the same item: refused with
// the message that the registration was changed elsewhere, the new row stays
// current and is shown instead of being dropped from the grid.
TEST_P(RegistrationChargesTest, EndingARowReplacedElsewhereIsRefusedAndShowsTheNewRow)
{
    openRegistration(2);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P02");
    clickCharge(2, 1);
    ASSERT_TRUE(w->Command5->isEnabled());
    w->DTPicker1->setDate(QDate(2026, 12, 31));
    {
        OtherWorkstation other({{"UPDATE 车位收费项目表 SET 终止日期 = '2026-12-13' WHERE 登记ID = ? AND 项目代号 = 'P02' "
                                 "AND 终止日期 IS NULL",
                                 {m_registration}},
                                {"INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (?, 'P02', 40, '2026-12-14')",
                                 {m_registration}}});
        ui::click(w, "Command5");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.texts(), QStringList{"该登记信息已被其他工作站修改，请重新读取！"});
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "40.00"}}));
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 终止日期 = '2026-12-31'", {m_registration}), 0);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P02");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 2), "40.00");

    // The row now shown ends.
    m_messages.clear();
    clickCharge(2, 1);
    ui::click(w, "Command5");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}}));
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 终止日期 = '2026-12-31'", {m_registration}), 1);
}

// A new charge row and the copy are written only while the registration is
// still neither settled nor cancelled, checked in the writing statement: a
// settlement at another workstation meanwhile leaves its items as they are.
TEST_P(RegistrationChargesTest, NoChargeRowIsAddedToARegistrationSettledMeanwhile)
{
    openRegistration(2);
    pickItem(3, 2);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 1), "充电桩费");
    {
        OtherWorkstation other({{"UPDATE 车位申请登记表 SET 结账日期 = '2026-12-13' WHERE 登记ID = ?", {m_registration}}});
        enterAmount("75");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.texts(), QStringList{"该登记已经结账或注销，不能再设置收费项目，请重新选择车位！"});
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}}));

    // The copy: a target settled meanwhile keeps what it has.
    sql("UPDATE 车位申请登记表 SET 结账日期 = NULL WHERE 登记ID = ?", {m_registration});
    m_messages.clear();
    ui::click(w, "Command13");
    ui::setText(w, "Text9", "1");
    ui::setText(w, "Text10", "25");
    {
        OtherWorkstation other({{"UPDATE 车位申请登记表 SET 结账日期 = '2026-12-13' WHERE 登记ID = ?", {m_secondRegistration}}});
        ui::click(w, "Command14");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_secondRegistration), (QList<QPair<QString, QString>>{{"P01", "280.00"}}));
}

// "删除收费标准" on a registration settled at another workstation meanwhile:
// refused, checked in the writing statement as the other charge-row writes
// are; its items stay as they were (the row was ended and success reported).
TEST_P(RegistrationChargesTest, NoChargeRowOfARegistrationSettledMeanwhileIsEnded)
{
    openRegistration(2);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P02");
    clickCharge(2, 1);
    ASSERT_TRUE(w->Command5->isEnabled());
    w->DTPicker1->setDate(QDate(2026, 12, 31));
    {
        OtherWorkstation other({{"UPDATE 车位申请登记表 SET 结账日期 = '2026-12-13' WHERE 登记ID = ?", {m_registration}}});
        ui::click(w, "Command5");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.texts(), QStringList{"该登记已经结账或注销，不能再设置收费项目，请重新选择车位！"});
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}}));
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 终止日期 IS NOT NULL", {m_registration}), 0);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P02");

    // Cancelled: the same.
    sql("UPDATE 车位申请登记表 SET 结账日期 = NULL, 注销日期 = '2026-12-14' WHERE 登记ID = ?", {m_registration});
    m_messages.clear();
    clickCharge(2, 1);
    ui::click(w, "Command5");
    EXPECT_EQ(m_messages.texts(), QStringList{"该登记已经结账或注销，不能再设置收费项目，请重新选择车位！"});
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 终止日期 IS NOT NULL", {m_registration}), 0);
}

TEST_P(RegistrationChargesTest, EndingAnItemLeavesNothingChosen)
{
    const qint64 id = addRegistration("01", "1", "006", "周敏", m_small);
    addItem(id, "P02", 50);
    addItem(id, "P03", 30);
    addItem(id, "P01", 300);   // the garage's default item, listed last
    openRegistration(6);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 5);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "P02");
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 3), "P01");

    clickCharge(1, 1);
    ASSERT_TRUE(w->Command5->isEnabled());
    for (int i = 0; i < 3; ++i) {
        w->Command5->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(currentItems(id), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P03", "30.00"}}));
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "P03");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 0), "1");
    EXPECT_EQ(w->MSFlexGrid3->currentRow(), -1);
    EXPECT_FALSE(w->Command5->isEnabled());

    // Choosing a row enables it again; never on the default item, not even
    // when the handler runs there.
    clickCharge(1, 1);
    EXPECT_TRUE(w->Command5->isEnabled());
    clickCharge(2, 1);
    EXPECT_FALSE(w->Command5->isEnabled());
    w->Command5_Click();
    EXPECT_EQ(currentItems(id), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P03", "30.00"}}));
    EXPECT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
}

// The row chosen (marked ">") is the one "删除收费标准" ends and the amount
// editor stores, wherever the grid's cursor has moved with the keys since.
TEST_P(RegistrationChargesTest, TheChosenRowIsEndedOrStoredNotTheRowUnderTheCursor)
{
    const qint64 id = addRegistration("01", "1", "006", "周敏", m_small);
    addItem(id, "P02", 50);
    addItem(id, "P03", 30);
    addItem(id, "P01", 300);   // the garage's default item, listed last
    openRegistration(6);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "P02");
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P03");

    clickCharge(1, 1);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(1, 0), ">");
    ASSERT_TRUE(w->Command5->isEnabled());
    w->MSFlexGrid3->setFocus();
    ui::pressKey(w->MSFlexGrid3, Qt::Key_Down);
    ASSERT_EQ(w->MSFlexGrid3->currentRow(), 2);
    ui::click(w, "Command5");
    EXPECT_EQ(currentItems(id), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P03", "30.00"}}));

    // The amount editor of a new row, then the cursor moved up to the
    // default item's row: the typed amount goes to the new item, and the
    // default item keeps its amount.
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P01");
    pickItem(3, 1);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 3), "P02");
    ASSERT_TRUE(w->Text3->isVisible());
    w->MSFlexGrid3->setFocus();
    ui::pressKey(w->MSFlexGrid3, Qt::Key_Up);
    ASSERT_EQ(w->MSFlexGrid3->currentRow(), 2);
    enterAmount("75");
    EXPECT_EQ(currentItems(id),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "75.00"}, {"P03", "30.00"}}));
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 2), "300.00");
}

TEST_P(RegistrationChargesTest, PresetsOfGaragesWithoutAnItemOrAStandard)
{
    addSpace("01", "2", "001", "业主产权", "小型车", 0, 0);
    open();
    chooseOffice("01");
    chooseGarage("2");   // its default item is not a picker item
    m_messages.clear();
    clickSpace(1);
    ui::click(w, "Command6");
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), "");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "0.00");
    EXPECT_FALSE(w->state().itemLock);
    EXPECT_FALSE(w->state().amountLock);
    ui::setText(w, "Text1(2)", "林涛");
    choose(w->Combo1, "小型车");
    choose(w->Combo3, "本小区业户");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    // Stored without a charge row; the user picks the item now.
    EXPECT_EQ(m_messages.last(), "请确定收费项目");
    const qint64 id = db::scalar("SELECT 登记ID FROM 车位申请登记表 WHERE 车库编号 = '2'").toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {id}), 0);
    pickItem(1, 1);
    enterAmount("120");
    EXPECT_EQ(currentItems(id), (QList<QPair<QString, QString>>{{"P02", "120.00"}}));

    // Without a fixed space in a garage without a standard: no item, 0.00.
    ui::click(w, "Command1(2)");
    chooseGarage("10");
    ui::click(w, "Command3");
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), "");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "0.00");
    EXPECT_FALSE(w->state().amountLock);
}

TEST_P(RegistrationChargesTest, CopyingTheItemsToARangeOfSpaces)
{
    const qint64 cancelledSpace = addSpace("01", "1", "008", "开发商产权");
    const qint64 cancelled = addRegistration("01", "1", "008", "已注销", cancelledSpace);
    addItem(cancelled, "P01", 100);
    openRegistration(2);

    ui::click(w, "Command13");
    EXPECT_TRUE(w->Picture6->isVisible());
    EXPECT_FALSE(w->Picture3->isEnabled());
    // Cancelled after the map was drawn: its items stay as they are.
    sql("UPDATE 车位申请登记表 SET 注销日期 = '2026-12-01', 结账日期 = '2026-12-01' WHERE 登记ID = ?", {cancelled});
    ui::setText(w, "Text9", "0");
    ui::setText(w, "Text10", "99");
    ui::click(w, "Command14");
    EXPECT_EQ(m_messages.last(), "请输入正确的起始车位和终止车位");

    // Without overwriting: a target keeps its own amount of an item it has.
    ui::setText(w, "Text9", "1");
    ui::click(w, "Command14");
    EXPECT_EQ(ui::text(w, "Text10"), "25");
    EXPECT_FALSE(w->Picture6->isVisible());
    EXPECT_TRUE(w->Picture3->isEnabled());
    EXPECT_EQ(currentItems(m_secondRegistration),
              (QList<QPair<QString, QString>>{{"P01", "280.00"}, {"P02", "50.00"}}));
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}}));
    EXPECT_EQ(currentItems(cancelled), (QList<QPair<QString, QString>>{{"P01", "100.00"}}));

    // Overwriting asks first; No changes nothing.
    ui::click(w, "Command13");
    w->Check3->setChecked(true);
    m_messages.clear();
    m_messages.answer(msg::No);
    ui::click(w, "Command14");
    EXPECT_EQ(m_messages.last(), "您选择采用覆盖复制，原有的收费项目和金额将被覆盖\n是否继续");
    EXPECT_TRUE(m_messages.shown().last().defaultNo) << "Enter alone would overwrite other registrations' amounts";
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_secondRegistration}), 2);
    // Yes ends every current item of the target today and adds the grid's items.
    m_messages.answer(msg::Yes);
    ui::click(w, "Command14");
    EXPECT_EQ(currentItems(m_secondRegistration),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}}));
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 终止日期 = ?", {m_secondRegistration, db::dateValue(QDate(2026, 12, 14))}),
              2);
    EXPECT_EQ(count("车位收费项目表", "登记ID = ?", {m_registration}), 2);   // the shown one untouched

    // A registration without items has nothing to copy.
    ui::click(w, "Command1(2)");
    sql("UPDATE 车位收费项目表 SET 终止日期 = '2026-12-01' WHERE 登记ID = ?", {m_secondRegistration});
    clickSpace(7);
    ui::click(w, "Command6");
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_FALSE(w->state().itemLock);   // nothing loaded: nothing locked
    ui::click(w, "Command13");
    ui::click(w, "Command14");
    EXPECT_EQ(m_messages.last(), "当前的登记车主没有设置收费项目，无法复制");
    ui::click(w, "Picture7");
    EXPECT_FALSE(w->Picture6->isVisible());
}

TEST_P(RegistrationChargesTest, AdjustingTheStandardOpensTheDiscountRequest)
{
    windows::clearRegistry();
    openRegistration(2);
    ui::click(w, "Command4");
    EXPECT_TRUE(m_messages.last().contains("暂未提供")) << m_messages.last().toStdString();

    QWidget *discount = nullptr;
    windows::registerWindow("停车费优惠签报", [&] {
        if (!discount)
            discount = new QWidget;
        return discount;
    });
    m_messages.clear();
    ui::click(w, "Command4");
    EXPECT_TRUE(m_messages.shown().isEmpty());
    ASSERT_NE(discount, nullptr);
    EXPECT_TRUE(discount->isVisible());
    delete discount;
    windows::clearRegistry();
}

// "删除收费标准" stores the date of "调整或删除日期": a typed date is taken
// whole or refused with a message naming the box, which keeps its date; the
// item ends on the date the box shows, never on a corrected one.
TEST_P(RegistrationChargesTest, ATypedEndDateIsTakenWholeOrRefused)
{
    const QDate kept(2026, 12, 31);
    const struct
    {
        const char *typed;
        QDate taken;   // invalid: refused
    } cases[] = {
        {"2026-02-30", {}},
        {"2026-11-31", {}},
        {"2026-02-28", QDate(2026, 2, 28)},
        {"2026/2/29", {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        delete w;
        w = nullptr;
        sql("UPDATE 车位收费项目表 SET 终止日期 = '2026-01-01' WHERE 登记ID = ? AND 项目代号 = 'P02' AND 终止日期 IS NULL",
            {m_registration});
        const qint64 item = addItem(m_registration, "P02", 50);
        openRegistration(2);
        w->activateWindow();
        ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 1), "车位管理费");
        clickCharge(2, 1);
        ASSERT_TRUE(w->Command5->isEnabled());
        w->DTPicker1->setDate(kept);
        w->DTPicker1->setFocus();
        m_messages.clear();
        QTest::keyClicks(w->DTPicker1, QString::fromLatin1(k.typed));
        QTest::keyClick(w->DTPicker1, Qt::Key_Return);
        const QDate want = k.taken.isValid() ? k.taken : kept;
        EXPECT_EQ(w->DTPicker1->date(), want);
        if (k.taken.isValid())
            EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
        else
            EXPECT_EQ(m_messages.last(), "调整或删除日期非法");
        ui::click(w, "Command5");
        EXPECT_EQ(db::first("SELECT 终止日期 FROM 车位收费项目表 WHERE ID = ?", {item})->date("终止日期"), want);
    }
}

// A charge row stored with more decimals than cents (by another program, or
// before the amount boxes took cents only) is shown in yuan and cents, and
// "删除收费标准" compares with what is stored: remembered as shown, the row
// was refused as changed elsewhere every time, also after the registration
// was opened again, and could never be ended.
TEST_P(RegistrationChargesTest, ARowStoredWithMoreDecimalsThanCentsEnds)
{
    sql("UPDATE 车位收费项目表 SET 实收金额 = 50.005 WHERE 登记ID = ? AND 项目代号 = 'P02'", {m_registration});
    openRegistration(2);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "P02");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "300.00");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 2), "50.01");
    clickCharge(2, 1);
    ASSERT_TRUE(w->Command5->isEnabled());
    w->DTPicker1->setDate(QDate(2026, 12, 31));
    ui::click(w, "Command5");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    EXPECT_EQ(currentItems(m_registration), (QList<QPair<QString, QString>>{{"P01", "300.00"}}));
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 项目代号 = 'P02' AND 终止日期 = '2026-12-31'", {m_registration}), 1);
}

VT_DB_TESTS(RegistrationChargesTest);

// The picker button and the amount editor lie over the chosen row (">"),
// the row they write, also on the panel's first opening, before its frame
// was ever laid out. Esc in the amount editor takes back what was not
// stored: a picked item of the entry row is cleared, a stored row shows its
// stored item and amount again; so does choosing another row.
TEST_P(RegistrationChargesTest, ThePickerSitsBesideTheRowItWritesAndWhatIsNotStoredIsTakenBack)
{
    const auto cellIn = [this](QWidget *frame, int row, int col) {
        const QRect r = w->MSFlexGrid3->visualRect(w->MSFlexGrid3->model()->index(row, col));
        return QRect(w->MSFlexGrid3->viewport()->mapTo(frame, r.topLeft()), r.size());
    };
    // Within the grid line's pixel.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    const auto besideItem = [&](int row) {
        const QRect cell = cellIn(w->Command8->parentWidget(), row, 1);
        const QRect button = w->Command8->geometry();
        return w->Command8->isVisible() && near(button.right(), cell.right()) && near(button.top(), cell.top());
    };
    const auto overAmount = [&](int row) {
        const QRect cell = cellIn(w->Text3->parentWidget(), row, 2);
        const QRect box = w->Text3->geometry();
        return w->Text3->isVisible() && near(box.left(), cell.left()) && near(box.right(), cell.right())
               && near(box.top(), cell.top()) && near(box.bottom(), cell.bottom());
    };
    const auto row = [this](int r) {
        return QStringList{w->MSFlexGrid3->textMatrix(r, 1), w->MSFlexGrid3->textMatrix(r, 2),
                           w->MSFlexGrid3->textMatrix(r, 3)};
    };
    const QList<QPair<QString, QString>> stored{{"P01", "300.00"}, {"P02", "50.00"}};

    openRegistration(2);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    ASSERT_EQ(w->MSFlexGrid3->textMatrix(3, 0), ">");
    EXPECT_TRUE(besideItem(3)) << "button at " << w->Command8->y() << ", row 3 at "
                               << cellIn(w->Command8->parentWidget(), 3, 1).y();

    // Picked beside the entry row, written into it; Esc in the amount
    // editor clears it again and stores nothing.
    ui::click(w, "Command8");
    ASSERT_TRUE(w->List2->isVisible());
    ui::doubleClickRow(w, "List2", 2);
    EXPECT_EQ(row(3), (QStringList{"充电桩费", "", "P03"}));
    EXPECT_EQ(row(1), (QStringList{"月租停车费", "300.00", "P01"}));
    EXPECT_TRUE(overAmount(3));
    ui::pressKey(w->Text3, Qt::Key_Escape);
    EXPECT_FALSE(w->Text3->isVisible());
    EXPECT_EQ(row(3), (QStringList{"", "", ""}));
    EXPECT_TRUE(besideItem(3));
    EXPECT_EQ(currentItems(m_registration), stored);

    // Choosing another row leaves the entry row as it is stored: empty.
    pickItem(3, 2);
    ASSERT_TRUE(w->Text3->isVisible());
    w->Text3->setText("75");
    clickCharge(1, 1);
    EXPECT_EQ(row(3), (QStringList{"", "", ""}));
    EXPECT_FALSE(w->Command8->isVisible());   // row 1's item is locked
    EXPECT_EQ(currentItems(m_registration), stored);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();

    // A stored added row picked anew and left with Esc shows its stored
    // item and amount again.
    pickItem(3, 2);
    enterAmount("75");
    ASSERT_EQ(currentItems(m_registration).size(), 3);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 5);
    EXPECT_TRUE(besideItem(4));
    clickCharge(3, 1);
    EXPECT_TRUE(besideItem(3));
    ui::click(w, "Command8");
    ui::doubleClickRow(w, "List2", 0);
    EXPECT_EQ(row(3), (QStringList{"月租停车费", "75.00", "P01"}));
    ui::pressKey(w->Text3, Qt::Key_Escape);
    EXPECT_EQ(row(3), (QStringList{"充电桩费", "75.00", "P03"}));
    EXPECT_EQ(currentItems(m_registration),
              (QList<QPair<QString, QString>>{{"P01", "300.00"}, {"P02", "50.00"}, {"P03", "75.00"}}));
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
}
