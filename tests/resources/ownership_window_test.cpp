// The ownership lifecycle in the space window, driven through its controls
// offscreen on both engines: the owner picker, a new owner after settling
// the previous one, copying to a range, and the uniform fee standard.
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/CW车位设置.h"
#include "resources/estate_tree.h"
#include "resources/ownership_categories.h"
#include "resources/plan_geometry.h"
#include "resources/register_windows.h"
#include "shell/window_registry.h"
#include "support/server_session.h"
#include "support/test_db.h"
#include "support/ui.h"
#include "other_workstation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// The same colour value as 业主产权's 颜色 in the fixture (12648384), so a cell painted in this colour
// shows that category.
const QColor kGreen = categories::colorOf(0x00C0FFC0);
// The settlement date field starts at this date ("2024-03-05"), and settlements confirmed without
// changing it store it.
const QDate kToday(2024, 3, 5);

class OwnershipWindowTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The department code matches 对应部门代号 of office 03 in the fixture.
        gUserId = QStringLiteral("1001");
        gDeptCode = QStringLiteral("D03");
        gHasSpecialAudit = false;
        clock_::setFixed(QDateTime(kToday, QTime(9, 30, 0)));
        // Garage 1's capacity of 25 drives the copy's capacity message. 王五 is marked 迁出, so the
        // owner picker lists that resident as "王五已迁出".
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('03', '翠湖苑', 'D03', 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '1', '地下车库', 25, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '2', '地面车场', 10, 0)",
            "INSERT INTO 车型 (车型, Sc) VALUES ('小型车', 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '车位管理费', '停车收费')",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('开发商产权', 16761024, 1)",
            "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (901, '03', 'A', '区', '1', '栋')",
            "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (902, '03', 'A', '区', '2', '栋')",
            "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (911, 901, '101')",
            "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (912, 901, '102')",
            "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (921, 902, '201')",
            "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('CH01', 911, '李磊', '新进户', '2020-01-01')",
            "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('CH02', 911, '王五', '迁出', '2010-01-01')",
            "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('CH03', 912, '赵六', '新进户', '2021-01-01')",
            "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('CH04', 921, '孙七', '新进户', '2021-01-01')",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));

        // Space 001: an owner settled long ago, then 李磊 with receivables.
        m_space1 = addSpace("1", "001", "业主产权");
        // 老王's period is settled, so on space 001 only 李磊 is open; with the header the history
        // grid has three rows.
        addOwnership(m_space1, "老王", "2019-01-01", "2020-12-31", nullptr);
        m_owner1 = addOwnership(m_space1, "A区1栋101室 李磊", "2021-01-01", nullptr, "CH01");
        link(m_space1, m_owner1, "A区1栋101室 李磊", "CH01");
        // The words are what "结账" gives on 2024-03-05: January paid before the month stays, unpaid
        // February is to be collected, March is adjusted, paid April is refunded and unpaid May is
        // deleted.
        addReceivable(m_owner1, "P01", "202401", true);    // 不变
        addReceivable(m_owner1, "P01", "202402", false);   // 补收
        addReceivable(m_owner1, "P01", "202403", false);   // 调整
        addReceivable(m_owner1, "P01", "202404", true);    // 退款
        m_deleted = addReceivable(m_owner1, "P01", "202405", false);   // 删除
        addReceivable(m_owner1, "X9", "202402", true);     // an item no longer in SETUPSFXM

        // Space 003: two unsettled owners without receivables.
        m_space3 = addSpace("1", "003", "业主产权");
        // Two open periods: the older 甲 is offered for settlement first, and 乙 is the one linked
        // to the space.
        m_owner3a = addOwnership(m_space3, "甲", "2018-01-01", nullptr, nullptr);
        m_owner3b = addOwnership(m_space3, "乙", "2022-01-01", nullptr, nullptr);
        link(m_space3, m_owner3b, "乙", nullptr);

        // Space 005: owned, with a category, in the range of a copy.
        m_space5 = addSpace("1", "005", "开发商产权");
        m_owner5 = addOwnership(m_space5, "丙", "2020-06-01", nullptr, nullptr);
        link(m_space5, m_owner5, "丙", nullptr);

        // A space in garage 2 that neither the copy nor the fee standard of garage 1 may touch.
        m_other = addSpace("2", "002", "业主产权");
    }
    // The window is deleted and its pending events handled before DbTest::TearDown, so no window
    // from this test is left open for the next.
    void TearDown() override
    {
        delete windows::findOpen<CW车位设置>();
        QCoreApplication::processEvents();
        DbTest::TearDown();
    }

    // Returns the generated ID. Each space is live (Sc = 0) with a fee standard of 100.
    qint64 addSpace(const char *garage, const char *number, const char *category)
    {
        return db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 收费标准, Sc) "
                                         "VALUES ('03', ?, ?, '小型车', ?, 100, 0)"),
                          {QString::fromLatin1(garage), QString::fromLatin1(number), QString::fromUtf8(category)},
                          QStringLiteral("ID"));
    }
    // A null settled date leaves the period open, and a null zh records no resident. Every period
    // gets self-use, item P01 and a phone.
    qint64 addOwnership(qint64 space, const char *owner, const char *since, const char *settled, const char *zh)
    {
        return db::insert(QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人, 购买时间, 结账日期, ZH_ID, 自用, 收费项目, 联系电话) "
                                         "VALUES (?, ?, ?, ?, ?, 1, 'P01', '13800000000')"),
                          {space, QString::fromUtf8(owner), QString::fromLatin1(since),
                           settled ? QVariant(QString::fromLatin1(settled)) : QVariant(),
                           zh ? QVariant(QString::fromLatin1(zh)) : QVariant()},
                          QStringLiteral("ID"));
    }
    // Makes the ownership current on the space and copies its owner, resident, phone and item into
    // the space row, as the panel shows them.
    void link(qint64 space, qint64 ownership, const char *owner, const char *zh)
    {
        sql("UPDATE 车位说明表 SET 产权人ID = ?, 产权人 = ?, ZH_ID = ?, 自用 = 1, 收费项目 = 'P01', 联系电话 = '13800000000' "
            "WHERE ID = ?",
            {ownership, QString::fromUtf8(owner), zh ? QVariant(QString::fromLatin1(zh)) : QVariant(), space});
    }
    // Each receivable is 300; a paid one carries 2024-01-10 as its collection date.
    qint64 addReceivable(qint64 ownership, const char *item, const char *month, bool paid)
    {
        return db::insert(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (?, ?, ?, 300, ?)"),
                          {ownership, QString::fromLatin1(item), QString::fromLatin1(month),
                           paid ? db::dateValue(QDate(2024, 1, 10)) : QVariant()},
                          QStringLiteral("ZJ_ID"));
    }

    CW车位设置 *open()
    {
        auto *w = windows::single<CW车位设置>();
        w->resize(1180, 760);
        w->show();
        QCoreApplication::processEvents();
        auto *offices = ui::control<QComboBox>(w, "Combo1(0)");
        // The office is found by its text starting with "03 ", and activated is emitted by hand
        // because setCurrentIndex does not emit it.
        const int i = offices->findText(QStringLiteral("03 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        QCoreApplication::processEvents();
        return w;
    }
    void chooseGarage(CW车位设置 *w, const QString &code)
    {
        auto *list = ui::control<QListWidget>(w, "Combo1(1)");
        // Garage items start with "[code]". itemClicked is emitted by hand because setCurrentItem
        // does not emit it.
        const auto found = list->findItems(u'[' + code + u']', Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.first());
        Q_EMIT list->itemClicked(found.first());
        QCoreApplication::processEvents();
    }
    plan::CellPos cellOf(CW车位设置 *w, qint64 number)
    {
        // A number the plan does not hold falls back to a default CellPos.
        return plan::cellOfNumber(number, w->state().plan).value_or(plan::CellPos{});
    }
    void clickCell(CW车位设置 *w, qint64 number)
    {
        FlexGrid *grid = w->MSFlexGrid1;
        const plan::CellPos p = cellOf(w, number);
        const QModelIndex index = grid->model()->index(p.row, p.col);
        // The cell is scrolled into view before the click, so its visualRect lies inside the
        // viewport.
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    // The edit panel of a space of garage 1.
    CW车位设置 *openSpace(qint64 number)
    {
        CW车位设置 *w = open();
        chooseGarage(w, "1");
        clickCell(w, number);
        ui::click(w, "Command9");
        return w;
    }
    static QStringList column(FlexGrid *grid, int col)
    {
        QStringList out;
        // Row 0 is the header and is skipped.
        for (int r = 1; r < grid->rows(); ++r)
            out << grid->textMatrix(r, col);
        return out;
    }
    static QVariant settledOn(qint64 ownership)
    {
        return db::scalar("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {ownership});
    }
    static bool receivableExists(qint64 id)
    {
        return db::first("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = ?", {id}).has_value();
    }

    qint64 m_space1 = 0, m_owner1 = 0, m_deleted = 0;
    qint64 m_space3 = 0, m_owner3a = 0, m_owner3b = 0;
    qint64 m_space5 = 0, m_owner5 = 0, m_other = 0;
    // Records each message the window shows and gives the answer set with answer(). Where a test
    // sets none, the comments at those clicks read the question as answered Yes.
    msg::Recorder m_messages;
};

TEST_P(OwnershipWindowTest, OwnerPickerShowsTheEstateAndPicksAResident)
{
    CW车位设置 *w = openSpace(1);
    QTreeWidget *tree = w->TreeView1;
    // One top-level item per building, with rooms below and residents under each room.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("A区1栋"));
    QTreeWidgetItem *room101 = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(room101->childCount(), 2);
    EXPECT_EQ(room101->child(0)->text(0), QStringLiteral("李磊"));
    EXPECT_EQ(room101->child(1)->text(0), QStringLiteral("王五已迁出"));

    // The picked owner of the space is selected, with only its building and room open.
    EXPECT_FALSE(tree->isVisible());
    // Opening the tree selects the current owner's resident and expands only that building and
    // room.
    ui::click(w, "Command7");
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->currentItem(), room101->child(0));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());

    // A building picks nothing and the tree stays open.
    tree->setCurrentItem(tree->topLevelItem(1));
    // Double-clicking a building picks nothing: the tree stays open and the owner text keeps its
    // value.
    Q_EMIT tree->itemDoubleClicked(tree->topLevelItem(1), 0);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(ui::text(w, "Text6"), QStringLiteral("A区1栋101室 李磊"));

    // A moved-out resident is picked without the mark.
    tree->setCurrentItem(room101->child(1));
    // A moved-out resident is written as building, room and name without the mark, and its ZH_ID
    // becomes the owner's.
    Q_EMIT tree->itemDoubleClicked(room101->child(1), 0);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(ui::text(w, "Text6"), QStringLiteral("A区1栋101室 王五"));
    EXPECT_EQ(w->state().ownerZhId, QStringLiteral("CH02"));

    // Typed by hand: no resident is selected any more.
    ui::setText(w, "Text6", QStringLiteral("手写"));
    EXPECT_TRUE(w->state().ownerZhId.isEmpty());
    ui::click(w, "Command7");
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    ui::click(w, "Command7");
    EXPECT_FALSE(tree->isVisible());
}

TEST_P(OwnershipWindowTest, NewOwnerSettlesThePreviousOneFirst)
{
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(w->Command8->text(), QStringLiteral("新产权人"));
    // The header plus the two periods of space 001.
    ASSERT_EQ(w->MSFlexGrid3->rows(), 3);

    // No: nothing changes.
    m_messages.answer(msg::No);
    ui::click(w, "Command8");
    EXPECT_EQ(m_messages.last(),
              QStringLiteral("目前，还有A区1栋101室 李磊还未结账，不能添加新的产权人\r\n是否要对A区1栋101室 李磊进行结账处理？"));
    EXPECT_FALSE(w->Picture7->isVisible());
    EXPECT_FALSE(w->Command16->isVisible());

    // Yes: the receivables of that owner, the settlement buttons and today's date.
    ui::click(w, "Command8");
    EXPECT_TRUE(w->Picture7->isVisible());
    EXPECT_TRUE(w->Command16->isVisible());
    EXPECT_TRUE(w->Command17->isVisible());
    EXPECT_FALSE(w->Command17->isEnabled());
    EXPECT_EQ(ui::text(w, "Text12"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(w->MSFlexGrid3->row(), 2);
    FlexGrid *grid = w->MSFlexGrid4;
    // The six receivables in month order. The X9 row shows its code where the item name would be,
    // since SETUPSFXM has no such item.
    EXPECT_EQ(column(grid, 2), (QStringList{"202401", "202402", "202403", "202404", "202405", "202402"}));
    EXPECT_EQ(column(grid, 1).last(), QStringLiteral("X9"));   // listed although its item is missing
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("车位管理费"));
    EXPECT_EQ(grid->textMatrix(1, 3), QStringLiteral("300.00"));

    // "结账" classifies; "结账确定" is refused while February is to be collected.
    ui::click(w, "Command16");
    // The totals are receivable 300 (February), refund 300 (April) and their difference 0.00.
    EXPECT_EQ(column(grid, 5), (QStringList{"不变", "补收", "调整", "退款", "删除", "不变"}));
    EXPECT_EQ(ui::text(w, "Text11(0)"), QStringLiteral("300.00"));
    EXPECT_EQ(ui::text(w, "Text11(1)"), QStringLiteral("300.00"));
    EXPECT_EQ(ui::text(w, "Text11(2)"), QStringLiteral("0.00"));
    // Refused while February is to be collected: the button stays disabled, and neither the date
    // nor the May deletion is written.
    ui::click(w, "Command17");
    EXPECT_EQ(m_messages.last(), QStringLiteral("有要补收的账单，请先到收费窗口进行收款，暂时不能结账"));
    EXPECT_FALSE(w->Command17->isEnabled());
    EXPECT_TRUE(settledOn(m_owner1).isNull());
    EXPECT_TRUE(receivableExists(m_deleted));

    // February is collected; settled from February on.
    sql("UPDATE WYZJ SET ZJ_SKRQ = '2024-03-04' WHERE CW_ID = ? AND ZJ_CNY = '202402'", {m_owner1});
    ui::click(w, "Command16");
    EXPECT_EQ(column(grid, 5), (QStringList{"不变", "不变", "调整", "退款", "删除", "不变"}));
    ui::click(w, "Command17");
    // The period is settled on today's date, May is deleted, the history grid shows the date in
    // column 9, and the panel closes.
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {m_owner1})->date("结账日期"), kToday);
    EXPECT_FALSE(receivableExists(m_deleted));
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 9), QStringLiteral("2024-03-05"));
    EXPECT_FALSE(w->Picture7->isVisible());
    EXPECT_FALSE(w->Command16->isVisible());

    // Every period is settled: the panel waits for the new owner with empty owner fields.
    EXPECT_EQ(w->Command8->text(), QStringLiteral("取消"));
    EXPECT_FALSE(w->Command1_1->isEnabled());
    for (const char *box : {"Text4", "Text5", "Text6", "Text7", "Text8", "Text13"})
        EXPECT_EQ(ui::text(w, box), QString()) << box;
    EXPECT_EQ(w->Combo3->currentIndex(), -1);
    EXPECT_TRUE(w->state().ownerZhId.isEmpty());

    // Shown again, the settled months read "Ok".
    w->MSFlexGrid3->setRow(2);
    // Shown again for period 2: deleted May is gone, March and April read "Ok", and February, paid
    // before the settlement month, is left as it was.
    w->显示应收帐();
    EXPECT_EQ(column(grid, 2), (QStringList{"202401", "202402", "202403", "202404", "202402"}));
    EXPECT_EQ(column(grid, 5), (QStringList{"", "", "Ok", "Ok", ""}));

    // The new owner is stored as a new, open period without the old phone.
    ui::setText(w, "Text6", QStringLiteral("新业主"));
    // The save creates a new open period without the old phone or resident, and Command8 is back
    // to "新产权人".
    ui::click(w, "Command1(2)");
    const auto space = db::first("SELECT * FROM 车位说明表 WHERE ID = ?", {m_space1});
    const auto current = db::first("SELECT * FROM 车位产权 WHERE ID = ?", {space->value("产权人ID")});
    ASSERT_TRUE(current.has_value());
    EXPECT_NE(current->toInt("ID"), m_owner1);
    EXPECT_EQ(current->text("产权人"), QStringLiteral("新业主"));
    EXPECT_TRUE(current->isNull("结账日期"));
    EXPECT_TRUE(current->isNull("联系电话"));
    EXPECT_TRUE(current->isNull("ZH_ID"));
    EXPECT_EQ(w->Command8->text(), QStringLiteral("新产权人"));
}

TEST_P(OwnershipWindowTest, AfterSettlingOneOwnerTheNextUnsettledOneIsOffered)
{
    CW车位设置 *w = openSpace(3);
    // 甲 has no receivables, so the grid has only its header and the net total is 0.00.
    ui::click(w, "Command8");   // Yes: the older owner comes first
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("目前，还有甲还未结账")));
    EXPECT_EQ(w->MSFlexGrid3->row(), 1);
    EXPECT_EQ(w->MSFlexGrid4->rows(), 1);
    ui::click(w, "Command16");
    EXPECT_EQ(ui::text(w, "Text11(2)"), QStringLiteral("0.00"));
    m_messages.answer(msg::No);
    // Once 甲 is settled the next open period, 乙, is offered. Answering No keeps the button as
    // "新产权人", with 甲's fields still shown.
    ui::click(w, "Command17");
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {m_owner3a})->date("结账日期"), kToday);
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("目前，还有乙还未结账")));
    // Declined: no new owner yet.
    EXPECT_EQ(w->Command8->text(), QStringLiteral("新产权人"));
    EXPECT_EQ(ui::text(w, "Text6"), QStringLiteral("甲"));

    ui::click(w, "Command8");
    EXPECT_EQ(w->MSFlexGrid3->row(), 2);
    ui::click(w, "Command16");
    ui::click(w, "Command17");
    EXPECT_FALSE(settledOn(m_owner3b).isNull());
    EXPECT_EQ(w->Command8->text(), QStringLiteral("取消"));
    // "取消" shows the selected period again.
    ui::click(w, "Command8");
    EXPECT_EQ(w->Command8->text(), QStringLiteral("新产权人"));
    EXPECT_EQ(ui::text(w, "Text6"), QStringLiteral("乙"));
    EXPECT_TRUE(w->Check1->isChecked());
}

// "结账" and "结账确定" settle the owner whose receivables the panel shows,
// wherever the history's cursor has moved since.
TEST_P(OwnershipWindowTest, TheSettlementTakesTheOwnerThePanelShowsNotTheRowUnderTheCursor)
{
    CW车位设置 *w = openSpace(3);
    m_messages.answer(msg::Yes);
    // The panel's label names 甲 as the owner being settled.
    ui::click(w, "Command8");   // 甲 is offered first
    ASSERT_EQ(w->MSFlexGrid3->row(), 1);
    ASSERT_EQ(w->Label产权人->text(), QStringLiteral("产权人：甲"));
    // The arrow key moves the history's cursor to 乙 (its fields follow).
    w->MSFlexGrid3->setFocus();
    // The Down key moves the history to 乙 and its fields follow. The date is set to today so that
    // the settlement day cannot change the outcome.
    ui::pressKey(w->MSFlexGrid3, Qt::Key_Down);
    ASSERT_EQ(w->MSFlexGrid3->row(), 2);
    ASSERT_EQ(ui::text(w, "Text6"), QStringLiteral("乙"));
    ui::setText(w, "Text12", QStringLiteral("2024-03-05"));
    ui::click(w, "Command16");
    // "结账" and "结账确定" still take 甲 from the label, and 乙 stays open.
    EXPECT_EQ(w->Label产权人->text(), QStringLiteral("产权人：甲"));
    ui::click(w, "Command17");
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {m_owner3a})->date("结账日期"), kToday);
    EXPECT_TRUE(settledOn(m_owner3b).isNull());
}

TEST_P(OwnershipWindowTest, TheNewOwnerCheckTakesThePeriodsAsTheDatabaseHasThemNow)
{
    CW车位设置 *w = openSpace(3);
    // Another workstation settles 甲 after the panel opened: 乙 is offered.
    sql("UPDATE 车位产权 SET 结账日期 = '2024-03-01' WHERE ID = ?", {m_owner3a});
    m_messages.answer(msg::No);
    ui::click(w, "Command8");
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("目前，还有乙还未结账"))) << m_messages.last().toStdString();
    // ... and then 乙 too: the new owner starts at once.
    sql("UPDATE 车位产权 SET 结账日期 = '2024-03-01' WHERE ID = ?", {m_owner3b});
    m_messages.clear();
    // With every period settled there is no question: the panel goes straight to an empty new
    // owner.
    ui::click(w, "Command8");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(w->Command8->text(), QStringLiteral("取消"));
    EXPECT_EQ(ui::text(w, "Text6"), QString());
}

TEST_P(OwnershipWindowTest, SettlementTotalsAddTheAmountsAsShown)
{
    // Two unpaid months of 10.005 before March are to be collected, and an April paid before
    // settlement is refunded.
    for (const char *month : {"202401", "202402"})
        sql("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 'P01', ?, 10.005)",
            {m_owner3a, QString::fromLatin1(month)});
    sql("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (?, 'P01', '202404', 0.125, '2024-01-10')",
        {m_owner3a});
    CW车位设置 *w = openSpace(3);
    m_messages.answer(msg::Yes);
    ui::click(w, "Command8");
    ui::click(w, "Command16");
    // Each amount is rounded half up for display: 10.005 as 10.01 and 0.125 as 0.13. The totals
    // add the rounded values: 10.01 + 10.01 = 20.02 rather than 20.01, and 20.02 − 0.13 = 19.89.
    EXPECT_EQ(column(w->MSFlexGrid4, 3), (QStringList{"10.01", "10.01", "0.13"}));
    EXPECT_EQ(ui::text(w, "Text11(0)"), QStringLiteral("20.02"));
    EXPECT_EQ(ui::text(w, "Text11(1)"), QStringLiteral("0.13"));
    EXPECT_EQ(ui::text(w, "Text11(2)"), QStringLiteral("19.89"));
}

TEST_P(OwnershipWindowTest, AMonthPaidBetweenSettleAndConfirmSurvives)
{
    // February is collected first so that "结账确定" is not refused for a month still to be collected.
    sql("UPDATE WYZJ SET ZJ_SKRQ = '2024-03-04' WHERE CW_ID = ? AND ZJ_CNY = '202402'", {m_owner1});
    CW车位设置 *w = openSpace(1);
    ui::click(w, "Command8");
    ui::click(w, "Command16");
    ASSERT_EQ(w->MSFlexGrid4->textMatrix(5, 5), QStringLiteral("删除"));

    // May is collected at the front desk meanwhile.
    sql("UPDATE WYZJ SET ZJ_SKRQ = '2024-03-05' WHERE ZJ_ID = ?", {m_deleted});
    // The payment since "结账" makes the confirmation refuse: May survives, no receivable gets a
    // settlement date, and the grid is reloaded to show May's payment date.
    ui::click(w, "Command17");
    EXPECT_EQ(m_messages.last(), QStringLiteral("应收帐已有变动，请重新结账"));
    EXPECT_TRUE(receivableExists(m_deleted));
    EXPECT_TRUE(settledOn(m_owner1).isNull());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM WYZJ WHERE ZJ_Jzrq IS NOT NULL").toInt(), 0);
    EXPECT_FALSE(w->Command17->isEnabled());
    EXPECT_EQ(w->MSFlexGrid4->textMatrix(5, 4), QStringLiteral("2024-03-05"));   // shown as it is now

    // A changed settlement date needs "结账" again too.
    ui::click(w, "Command16");
    // Classified again, paid May is refunded. Changing the date after "结账" is refused until "结账"
    // runs again.
    EXPECT_EQ(w->MSFlexGrid4->textMatrix(5, 5), QStringLiteral("退款"));
    w->Text12->setText(QStringLiteral("2024-02-01"));
    ui::click(w, "Command17");
    EXPECT_EQ(m_messages.last(), QStringLiteral("结账日期已改变，请重新结账"));
    EXPECT_TRUE(settledOn(m_owner1).isNull());

    ui::click(w, "Command16");
    ui::click(w, "Command17");
    // Settled on the changed date 2024-02-01. May is kept with today as its refund date.
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {m_owner1})->date("结账日期"), QDate(2024, 2, 1));
    ASSERT_TRUE(receivableExists(m_deleted));
    EXPECT_EQ(db::first("SELECT ZJ_Tkrq FROM WYZJ WHERE ZJ_ID = ?", {m_deleted})->date("ZJ_Tkrq"), kToday);
}

TEST_P(OwnershipWindowTest, CopyToARangeWithTheCapacityMessageAndAnOwnedSpace)
{
    CW车位设置 *w = openSpace(1);
    ui::click(w, "Command2");
    EXPECT_TRUE(w->Picture5->isVisible());
    EXPECT_FALSE(w->Picture8->isEnabled());
    // The start defaults to "2" and the end is empty.
    EXPECT_EQ(ui::text(w, "Text9"), QStringLiteral("2"));
    EXPECT_EQ(ui::text(w, "Text10"), QString());

    ui::setText(w, "Text10", QStringLiteral("26"));
    ui::click(w, "Command14");
    // 26 exceeds garage 1's capacity of 25: the message names "025", the panel stays open and no
    // space is created (still 4).
    EXPECT_EQ(m_messages.last(), QStringLiteral("车位最大编号为：025"));
    EXPECT_TRUE(w->Picture5->isVisible());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表").toInt(), 4);

    ui::setText(w, "Text10", QStringLiteral("6"));
    ui::click(w, "Command14");
    EXPECT_FALSE(w->Picture5->isVisible());
    EXPECT_TRUE(w->Picture8->isEnabled());
    // Spaces 002, 004 and 006 are created, and 003 and 005 are overwritten. Each takes 李磊's owner,
    // resident and date and is painted green on the plan.
    for (qint64 n = 2; n <= 6; ++n) {
        const auto s = db::first("SELECT * FROM 车位说明表 WHERE 管理处 = '03' AND 车库编号 = '1' AND 车位编号 = ? AND Sc = 0",
                                 {QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))});
        ASSERT_TRUE(s.has_value()) << n;
        EXPECT_EQ(s->text("产权类别"), QStringLiteral("业主产权")) << n;
        EXPECT_EQ(s->text("产权人"), QStringLiteral("A区1栋101室 李磊")) << n;
        EXPECT_EQ(s->text("ZH_ID"), QStringLiteral("CH01")) << n;
        EXPECT_EQ(s->date("购买时间"), QDate(2021, 1, 1)) << n;
        const auto o = db::first("SELECT * FROM 车位产权 WHERE ID = ?", {s->value("产权人ID")});
        ASSERT_TRUE(o.has_value()) << n;
        EXPECT_EQ(o->toInt("车位ID"), s->toInt("ID")) << n;
        const plan::CellPos p = cellOf(w, n);
        EXPECT_EQ(w->MSFlexGrid1->cellBackColor(p.row, p.col), kGreen) << n;
    }
    // The owned space keeps its one ownership record, which now names the copied owner.
    EXPECT_EQ(db::first("SELECT 产权人ID FROM 车位说明表 WHERE ID = ?", {m_space5})->toInt("产权人ID"), m_owner5);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位产权 WHERE 车位ID = ?", {m_space5}).toInt(), 1);
    EXPECT_EQ(db::first("SELECT 产权人 FROM 车位产权 WHERE ID = ?", {m_owner5})->text("产权人"),
              QStringLiteral("A区1栋101室 李磊"));
    // Spaces 001 (outside the range) and the other garage's 002 are unchanged.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位产权 WHERE 车位ID = ?", {m_space1}).toInt(), 2);
    EXPECT_TRUE(db::first("SELECT ZH_ID FROM 车位说明表 WHERE ID = ?", {m_other})->isNull("ZH_ID"));
}

TEST_P(OwnershipWindowTest, ASpaceAddedDuringACopyStopsItWithTheNumberMessage)
{
    CW车位设置 *w = openSpace(1);
    ui::click(w, "Command2");
    ui::setText(w, "Text10", QStringLiteral("6"));
    std::unique_ptr<OtherWorkstation> other;
    // On PostgreSQL the other connection's insert of 006 is still uncommitted when the copy reads
    // the garage. On SQLite a trigger inserts a 006 just before the copy's own insert of that
    // number, giving the same clash.
    if (isPostgres()) {
        // Not yet committed when the copy reads the garage.
        other = std::make_unique<OtherWorkstation>(QList<OtherWorkstation::Statement>{
            {QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 产权类别, Sc) VALUES ('03', '1', '006', '开发商产权', 0)"),
             {}}});
    } else {
        sql("CREATE TRIGGER other_workstation BEFORE INSERT ON 车位说明表 WHEN NEW.车位编号 = '006' "
            "BEGIN INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 产权类别, Sc) "
            "VALUES (NEW.管理处, NEW.车库编号, NEW.车位编号, '开发商产权', 0); END");
    }
    ui::click(w, "Command14");
    if (other)
        EXPECT_TRUE(other->committedWhileWaitedFor());
    // The clash is reported with kNumberTaken naming "006". Only space 001 names 李磊, 丙 is kept,
    // and neither 002 nor 004 was created, so no part of the copy remains.
    EXPECT_EQ(m_messages.last(), spaces::kNumberTaken.arg("006"));
    // Nothing of the copy is kept.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 产权人 = 'A区1栋101室 李磊'").toInt(), 1);
    EXPECT_EQ(db::first("SELECT 产权人 FROM 车位产权 WHERE ID = ?", {m_owner5})->text("产权人"), QStringLiteral("丙"));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 车库编号 = '1' AND 车位编号 IN ('002', '004')").toInt(), 0);
}

TEST_P(OwnershipWindowTest, CopyOnlyTheCategoryToSpacesWithoutOne)
{
    CW车位设置 *w = openSpace(1);
    ui::click(w, "Command2");
    ui::setText(w, "Text9", QStringLiteral("3"));
    ui::setText(w, "Text10", QStringLiteral("7"));
    ui::control<QCheckBox>(w, "Check3")->setChecked(true);
    ui::control<QCheckBox>(w, "Check5")->setChecked(true);
    const int ownerships = db::scalar("SELECT COUNT(*) FROM 车位产权").toInt();
    ui::click(w, "Command14");
    // No ownership record is written, and space 005 keeps 开发商产权 and is not painted green.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位产权").toInt(), ownerships);
    EXPECT_EQ(db::first("SELECT 产权类别 FROM 车位说明表 WHERE ID = ?", {m_space5})->text("产权类别"),
              QStringLiteral("开发商产权"));
    const plan::CellPos five = cellOf(w, 5);
    EXPECT_NE(w->MSFlexGrid1->cellBackColor(five.row, five.col), kGreen);

    // The new spaces are live: the plan drawn again shows them in the category's colour.
    chooseGarage(w, "1");
    for (qint64 n : {4, 6, 7}) {
        const plan::CellPos p = cellOf(w, n);
        EXPECT_EQ(w->MSFlexGrid1->cellBackColor(p.row, p.col), kGreen) << n;
        // PlanCells is indexed by number minus one. The new spaces have an ID and no owner.
        EXPECT_NE(w->state().PlanCells.at(n - 1).ID, 0) << n;
        EXPECT_TRUE(w->state().PlanCells.at(n - 1).产权人.isEmpty()) << n;
    }
}

TEST_P(OwnershipWindowTest, UniformFeeStandardForTheLiveSpacesOfTheGarage)
{
    CW车位设置 *w = openSpace(1);
    // A space added elsewhere after the plan was drawn is included.
    const qint64 late = addSpace("1", "020", "业主产权");
    ui::setText(w, "Text1(3)", QStringLiteral("350.5"));
    // Asked first, with 否 as the default: Enter alone changes nothing.
    ui::click(w, "Command6");
    // The first click has no answer set and shows only the question. 否 is its default, and nothing
    // changes.
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(m_messages.last(), QStringLiteral("是否要将本车库所有车位的停车费收费标准统一设置为350.5元？"));
    EXPECT_TRUE(m_messages.shown().last().defaultNo);
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space1})->money("收费标准").toString(2),
              QStringLiteral("100.00"));
    m_messages.answer(msg::Yes);
    ui::click(w, "Command6");
    EXPECT_EQ(m_messages.last(), QStringLiteral("收费标准统一设置完成"));
    // All four live spaces of garage 1 take 350.50; garage 2's space keeps 100.
    for (qint64 id : {m_space1, m_space3, m_space5, late})
        EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {id})->money("收费标准").toString(2),
                  QStringLiteral("350.50"))
            << id;
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_other})->money("收费标准").toString(2),
              QStringLiteral("100.00"));
}

// The uniform fee standard opens the connection anew before its batch (on
// both engines). On PostgreSQL, a server session ended while the window is
// open (a server restart) stops neither a save of the space nor the
// uniform fee standard: each opens a new session and works the first time.
TEST_P(OwnershipWindowTest, SavesAfterTheServerSessionWasLostWhileTheWindowWasOpen)
{
    CW车位设置 *w = openSpace(1);
    m_messages.answer(msg::Yes);
    if (isPostgres()) {
        // The program's server session is ended while the window is open, then a save of the space
        // follows. No message is shown and the plate number is stored.
        server_session::endProgramSession();
        ui::setText(w, "Text5", QStringLiteral("粤B55555"));
        ui::click(w, "Command1(2)");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(db::scalar("SELECT 车牌号 FROM 车位说明表 WHERE ID = ?", {m_space1}).toString(), QStringLiteral("粤B55555"));
    }
    // On a session of its own: opened anew even when nothing was lost.
    const int session = isPostgres() ? server_session::programSession() : 0;
    ui::setText(w, "Text1(3)", QStringLiteral("410"));
    ui::click(w, "Command6");
    EXPECT_EQ(m_messages.last(), QStringLiteral("收费标准统一设置完成")) << m_messages.texts().join(u'\n').toStdString();
    // The batch ran on a new session even though none was lost this time.
    if (isPostgres())
        EXPECT_NE(server_session::programSession(), session);
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space1})->money("收费标准"), Money::fromYuan(410));
}

// The same window teardown, on the demo database.
class OwnershipDemoTest : public DemoDbTest
{
protected:
    void TearDown() override
    {
        delete windows::findOpen<CW车位设置>();
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
};

// After a demo log-in the previous owner of 东区车库's space 001 is settled
// from the menu and a resident of the estate becomes the new owner.
TEST_P(OwnershipDemoTest, FromTheMenuAPreviousOwnerIsSettledAndANewOwnerRecorded)
{
    msg::Recorder messages;
    // Logs in as a demo user of office 01 and opens the window through the registered menu entry.
    login_state::set({"1002", "李强", "D01", "滨江花园管理处", "P102", "管理处主任", "01", "管理处", "C2", "管理人员"});
    gHasSpecialAudit = false;
    windows::clearRegistry();
    RegisterSpaceWindows();
    auto *w = dynamic_cast<CW车位设置 *>(windows::open(QStringLiteral("车位设置")));
    ASSERT_NE(w, nullptr);
    w->resize(1180, 760);
    QCoreApplication::processEvents();
    auto *offices = ui::control<QComboBox>(w, "Combo1(0)");
    const int office = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
    ASSERT_GE(office, 0);
    offices->setCurrentIndex(office);
    Q_EMIT offices->activated(office);
    auto *garages = ui::control<QListWidget>(w, "Combo1(1)");
    const auto found = garages->findItems(QStringLiteral("[10]"), Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    garages->setCurrentItem(found.first());
    Q_EMIT garages->itemClicked(found.first());
    const plan::CellPos p = plan::cellOfNumber(1, w->state().plan).value_or(plan::CellPos{});
    const QModelIndex index = w->MSFlexGrid1->model()->index(p.row, p.col);
    QTest::mouseClick(w->MSFlexGrid1->viewport(), Qt::LeftButton, {}, w->MSFlexGrid1->visualRect(index).center());
    ui::click(w, "Command9");
    // Space 001 of garage 10 (row 9001) is owned by 陈建国 through ownership 9002.
    ASSERT_EQ(ui::text(w, "Text6"), QStringLiteral("滨江花园1栋101室 陈建国"));

    ui::click(w, "Command8");   // Yes: settle 陈建国
    ui::click(w, "Command16");
    // Nothing is to be collected, so "结账确定" goes through and settles 9002.
    EXPECT_EQ(ui::text(w, "Text11(0)"), QStringLiteral("0.00"));
    ui::click(w, "Command17");
    EXPECT_FALSE(db::scalar("SELECT 结账日期 FROM 车位产权 WHERE ID = 9002").isNull());
    ASSERT_EQ(w->Command8->text(), QStringLiteral("取消"));

    ui::click(w, "Command7");
    // The resident is found by ZH_ID in the tree, and the save links it to space 9001 as a new
    // period.
    QTreeWidgetItem *resident = estate::findResident(w->TreeView1, QStringLiteral("01-0201-1"));
    ASSERT_NE(resident, nullptr);
    w->TreeView1->setCurrentItem(resident);
    Q_EMIT w->TreeView1->itemDoubleClicked(resident, 0);
    EXPECT_EQ(ui::text(w, "Text6"), QStringLiteral("滨江花园2栋101室 吴芳"));
    ui::click(w, "Command1(2)");
    const auto space = db::first("SELECT 产权人, ZH_ID, 产权人ID FROM 车位说明表 WHERE ID = 9001");
    EXPECT_EQ(space->text("ZH_ID"), QStringLiteral("01-0201-1"));
    EXPECT_NE(space->toInt("产权人ID"), 9002);
    // Only the settlement question was shown during the whole flow.
    EXPECT_EQ(messages.shown().size(), 1) << messages.texts().join(u'|').toStdString();   // the question only
}

} // namespace

// Instantiates the window tests for each engine the parameter takes, then the demo tests.
VT_DB_TESTS(OwnershipWindowTest);
VT_DB_TESTS(OwnershipDemoTest);
