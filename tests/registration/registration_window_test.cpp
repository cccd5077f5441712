// The registration window driven through its named controls, offscreen, on
// both engines: choosing an office and a garage, the map, the popup and the
// entry panel, registering on a fixed space and without one, the vehicle
// type rule and a space registered meanwhile.
#include "registration_fixture.h"

#include "common/db.h"
#include "platform/clock.h"
#include "registration/register_windows.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTableWidgetItem>
#include <QTextEdit>
#include <QToolButton>

namespace {
const QColor kSelfUse(0xC0, 0xC0, 0xC0);
const QColor kRegistered(0xFF, 0xC0, 0x80);
const QColor kFree(0xC0, 0xFF, 0xFF);
const QColor kNonFixed(0xFF, 0xC0, 0xFF);
const QColor kWhite(255, 255, 255);
} // namespace

class RegistrationWindowTest : public RegistrationTest
{
protected:
    // A cell width that gives the map ten columns at its present size.
    void tenColumns()
    {
        FlexGrid *grid = w->MSFlexGrid2;
        const int inner = grid->width() - 2 * grid->frameWidth()
                          - grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
        ui::setText(w, "Text5", QString::number(FlexGrid::pixelsToTwips(inner) / 10));
    }
    // Fills what a user types for a new registration.
    void fillOwner(const QString &type, const QString &vehicle = QStringLiteral("小型车"))
    {
        ui::setText(w, "Text1(1)", "粤B77777");
        ui::setText(w, "Text1(2)", "林涛");
        ui::setText(w, "Text1(3)", "13900000000");
        choose(w->Combo1, vehicle);
        choose(w->Combo3, type);
    }
};

TEST_P(RegistrationWindowTest, ChoosingAnOfficeAndAGarageDrawsTheMap)
{
    open();
    EXPECT_EQ(w->windowTitle(), "定期车位登记");
    EXPECT_EQ(w->StatusPanels.at(1)->text(), "张敏");
    EXPECT_EQ(w->StatusPanels.at(3)->text(), "滨江花园管理处");
    EXPECT_EQ(w->StatusPanels.at(5)->text(), "收费员");
    EXPECT_EQ(w->state().OfficeCodes, (QStringList{"01", "02", "05"}));
    EXPECT_EQ(w->state().ChargeItemCodes, (QStringList{"P01", "P02", "P03"}));   // current parking items
    EXPECT_FALSE(w->Command3->isEnabled());
    EXPECT_FALSE(w->Command10->isEnabled());

    chooseOffice("02");
    EXPECT_EQ(w->Combo3->count(), 2);   // an empty 商用物业 is a commercial property
    EXPECT_EQ(w->Combo3->itemText(0), "本管理处客户");
    chooseOffice("01");
    ASSERT_EQ(w->Combo3->count(), 3);
    EXPECT_EQ(w->Combo3->itemText(2), "非小区业户");
    ASSERT_EQ(w->Combo2_1->count(), 3);   // by the length of the code, then the code
    EXPECT_EQ(w->Combo2_1->itemText(0), "[1] 地下车库");
    EXPECT_EQ(w->Combo2_1->itemText(1), "[2] 东区车库");
    EXPECT_EQ(w->Combo2_1->itemText(2), "[10] 地面车场");

    chooseGarage("1");
    EXPECT_TRUE(w->Command3->isEnabled());
    EXPECT_TRUE(w->Command10->isEnabled());
    EXPECT_EQ(ui::text(w, "Label3(4)"), "车位编号以：“B1-”字开头");
    EXPECT_EQ(ui::text(w, "Label4(0)"), "固定车位总数：25    可出租数：6    已登记：2   可使用数：4");
    EXPECT_EQ(ui::text(w, "Label4(1)"), "非固定车位登记数:1");
    EXPECT_EQ(spaceColour(1), kFree);
    EXPECT_EQ(spaceColour(2), kRegistered);
    EXPECT_EQ(spaceColour(3), kSelfUse);
    EXPECT_EQ(spaceColour(4), kWhite);
    EXPECT_EQ(spaceColour(9), kWhite);
    EXPECT_EQ(spaceColour(7), kRegistered);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(cellOf(25).y(), cellOf(25).x()), "025");
    EXPECT_EQ(w->state().CellRegistrations.at(1), m_registration);
    EXPECT_EQ(w->state().CellRegistrations.size(), 26);
    // 031 lies beyond the capacity, in the row after the numbered ones:
    // nothing to name.
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    const int cols = w->MSFlexGrid2->cols();
    EXPECT_EQ(w->state().LastFixedRow, 24 / cols);
    EXPECT_EQ(cellOf(31).y(), 30 / cols);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(cellOf(31).y(), cellOf(31).x()), "031");
    EXPECT_EQ(spaceColour(31), kFree);
    // The registration without a fixed space in a row of its own below.
    const int row = w->MSFlexGrid2->rows() - 1;
    EXPECT_EQ(row, cellOf(31).y() + 1);
    EXPECT_EQ(w->MSFlexGrid2->rows(), row + 1);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(row, 0), QString::number(m_nonFixed));
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(row, 0), kNonFixed);

    // Names in place of numbers.
    m_messages.clear();
    ui::click(w, "Check2");
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(cellOf(1).y(), cellOf(1).x()), "名001");

    // A new cell width takes effect at the next build; a width wider than the map gives one column.
    ui::setText(w, "Text5", "100000");
    EXPECT_GT(w->MSFlexGrid2->cols(), 1);
    chooseGarage("1");
    EXPECT_EQ(w->MSFlexGrid2->cols(), 1);
    EXPECT_EQ(w->MSFlexGrid2->rows(), 25 + 1);

    // An office without a department is refused.
    m_messages.clear();
    sql("UPDATE 设置管理处 SET 对应部门代号 = NULL WHERE GYD_DH = '05'");
    chooseOffice("05");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(m_messages.last(), "管理处对应的部门没有设置，请检查！");
    EXPECT_EQ(m_messages.shown().first().title, "系统提示");
    EXPECT_FALSE(m_messages.shown().first().busyPointer);
    EXPECT_EQ(w->Combo2_1->count(), 3);   // the garages of the office before stay
}

// Capacity 25 on ten columns: 031 opens a fourth row in column 0, 040 lies
// in row 3, column 9; 055 has no row to reach it and alone is named, once
// per garage choice. The spaces placed are registered like any other.
// The counters belong to the garage they were counted for: another office
// clears them until its garage is chosen.
TEST_P(RegistrationWindowTest, AnOfficeChangeClearsTheCounters)
{
    open();
    chooseOffice("01");
    chooseGarage("1");
    ASSERT_TRUE(ui::text(w, "Label4(0)").contains("固定车位总数")) << ui::text(w, "Label4(0)").toStdString();
    ASSERT_TRUE(ui::text(w, "Label4(1)").contains("非固定车位登记数")) << ui::text(w, "Label4(1)").toStdString();
    chooseOffice("02");
    EXPECT_EQ(ui::text(w, "Label4(0)"), "车位总数");
    EXPECT_EQ(ui::text(w, "Label4(1)"), "已登记数");
    EXPECT_EQ(ui::text(w, "Label3(4)"), "车库");
}

// A registration number wider than its map cell is drawn smaller so that it
// shows whole, and named in the tooltip.
TEST_P(RegistrationWindowTest, ALongNumberInACellWithoutAFixedSpaceShowsWhole)
{
    sql("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 车主姓名, 登记日期, 用户类型, Sc) "
        "VALUES (40123, '01', '1', NULL, '小型车', '长号', '2025-03-01', '非小区业户', 0)");
    open();
    chooseOffice("01");
    chooseGarage("1");
    QTableWidgetItem *item = nullptr;
    for (int r = 0; r < w->MSFlexGrid2->rows() && !item; ++r)
        for (int c = 0; c < w->MSFlexGrid2->cols(); ++c)
            if (w->MSFlexGrid2->textMatrix(r, c) == "40123")
                item = w->MSFlexGrid2->item(r, c);
    ASSERT_NE(item, nullptr);
    const int margin = w->MSFlexGrid2->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->MSFlexGrid2) + 1;
    const QFont font = item->data(Qt::FontRole).isValid() ? item->font() : w->MSFlexGrid2->font();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance("40123"), w->MSFlexGrid2->columnWidth(item->column()) - 2 * margin);
    EXPECT_EQ(item->toolTip(), "40123");
    // A number that fits keeps the grid's type.
    const QTableWidgetItem *first = w->MSFlexGrid2->item(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->data(Qt::FontRole).isValid());
    EXPECT_TRUE(first->toolTip().isEmpty());
}

TEST_P(RegistrationWindowTest, SpacesBeyondTheCapacityAreOnTheMap)
{
    const qint64 s040 = addSpace("01", "1", "040", "开发商产权");
    addSpace("01", "1", "055", "开发商产权");
    const qint64 taken = addRegistration("01", "1", "040", "陈晨", s040);
    open();
    tenColumns();
    chooseOffice("01");
    m_messages.clear();
    chooseGarage("1");
    ASSERT_EQ(w->MSFlexGrid2->cols(), 10);
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().endsWith("\n055")) << m_messages.last().toStdString();
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 0), "031");
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(3, 0), kFree);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 9), "040");
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(3, 9), kRegistered);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 5), "");
    EXPECT_EQ(w->state().LastFixedRow, 2);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(4, 0), QString::number(m_nonFixed));
    EXPECT_EQ(ui::text(w, "Label4(0)"), "固定车位总数：25    可出租数：7    已登记：3   可使用数：4");

    // A new width of the names rebuilds the map without naming 055 again.
    m_messages.clear();
    ui::click(w, "Check2");
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 0), "名031");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();
    ui::click(w, "Check2");
    EXPECT_TRUE(m_messages.shown().isEmpty());

    // The registration on 040 opens, and 031 is registered.
    clickCell(3, 9);
    EXPECT_EQ(w->Command6->text(), "注销/查看");
    EXPECT_EQ(w->state().shownRegistrationId, taken);
    clickCell(3, 0);
    ASSERT_TRUE(w->Picture1->isVisible());
    EXPECT_EQ(w->Text2->toPlainText(), "车位编号:031\n车位名称:名031\n还未登记过");
    ui::click(w, "Command6");
    ui::setText(w, "Text1(2)", "林涛");
    choose(w->Combo3, "非小区业户");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(w->Command1_0->text(), "修改") << m_messages.texts().join("|").toStdString();
    const qint64 id = db::scalar("SELECT 登记ID FROM 车位申请登记表 WHERE 车位编号 = '031'").toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_EQ(db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE 车位编号 = '031'").toLongLong(), id);
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(3, 0), kRegistered);

    // A new registration without a fixed space goes below the spaces, never
    // among them.
    ui::click(w, "Command1(2)");
    ui::click(w, "Command3");
    ui::setText(w, "Text1(2)", "何静");
    choose(w->Combo1, "小型车");
    choose(w->Combo3, "非小区业户");
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    const qint64 nonFixed = db::scalar("SELECT MAX(登记ID) FROM 车位申请登记表").toLongLong();
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(4, 1), QString::number(nonFixed));
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 1), "");

    // Choosing the garage again names 055 again, once, under the normal pointer.
    ui::click(w, "Command1(2)");
    m_messages.clear();
    chooseGarage("1");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_FALSE(m_messages.shown().first().busyPointer);

    // A failing read of the garage is told under the normal pointer too.
    m_messages.clear();
    db::failStatementAfter(1);
    chooseGarage("1");
    db::failStatementAfter(0);
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().startsWith("出现错误 (")) << m_messages.last().toStdString();
    EXPECT_FALSE(m_messages.shown().first().busyPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(RegistrationWindowTest, DrawingTheMapCostsTheSameStatementsWhateverTheGarageSize)
{
    sql("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, Sc) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "SELECT '01', '10', CAST(i AS VARCHAR(10)), '小型车', '业主产权', 0 FROM n");
    sql("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型, 登记日期, 用户类型) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "SELECT '01', '10', NULL, '小型车', '2026-01-01', '非小区业户' FROM n");
    open();
    chooseOffice("01");
    m_messages.clear();
    db::resetStatementCount();
    chooseGarage("1");
    const qint64 small = db::statementCount();
    db::resetStatementCount();
    chooseGarage("10");
    const qint64 large = db::statementCount();
    EXPECT_EQ(small, 3);
    EXPECT_EQ(large, small);
    EXPECT_EQ(ui::text(w, "Label4(0)"), "固定车位总数：2000    可出租数：2000    已登记：0   可使用数：2000");
    EXPECT_EQ(ui::text(w, "Label4(1)"), "非固定车位登记数:300");
}

TEST_P(RegistrationWindowTest, PopupOfAFreeARegisteredAndANonFixedCell)
{
    open();
    chooseOffice("01");
    chooseGarage("1");
    m_messages.clear();

    clickSpace(1);
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_TRUE(w->Image1->isVisible());
    EXPECT_EQ(w->Text2->toPlainText(), "车位编号:001\n车位名称:名001\n还未登记过");
    EXPECT_EQ(w->Command6->text(), "登记");
    EXPECT_EQ(w->Combo1->currentText(), "小型车");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");
    EXPECT_EQ(ui::text(w, "Text1(8)"), "001");
    EXPECT_TRUE(w->Text1[8]->isReadOnly());

    clickSpace(2);
    EXPECT_EQ(w->Text2->toPlainText(),
              "车位编号:002\n车位名称:名002\n车牌号:粤B郑浩\n登记日期:2025/03/01\n姓名:郑浩\n地址:A栋101\n车型:小型车");
    EXPECT_EQ(w->Command6->text(), "注销/查看");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "郑浩");
    EXPECT_EQ(ui::text(w, "Text1(9)"), "郑浩联系人");
    EXPECT_EQ(w->Combo3->currentText(), "非小区业户");
    EXPECT_EQ(w->state().ownerKey, "Z9");
    EXPECT_EQ(w->state().shownRegistrationId, m_registration);

    const int row = w->MSFlexGrid2->rows() - 1;
    clickCell(row, 0);
    EXPECT_TRUE(w->Text2->toPlainText().startsWith("车位编号: <非固定车位>\n车牌号:粤B冯刚")) << w->Text2->toPlainText().toStdString();
    EXPECT_EQ(ui::text(w, "Text1(8)"), "<非固定车位>");
    EXPECT_EQ(ui::text(w, "Text1(10)"), "");
    EXPECT_EQ(ui::text(w, "Text1(9)"), "冯刚联系人");

    // Self-used and reserved cells open nothing, nor does a numbered cell
    // without a space among the cells the map filled.
    clickSpace(3);
    EXPECT_FALSE(w->Picture1->isVisible());
    EXPECT_EQ(ui::text(w, "Text1(9)"), "冯刚联系人");
    clickSpace(4);
    EXPECT_FALSE(w->Picture1->isVisible());
    clickSpace(20);
    EXPECT_FALSE(w->Picture1->isVisible());
    EXPECT_EQ(ui::text(w, "Text1(9)"), "冯刚联系人");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.texts().join("|").toStdString();

    // Past the last cell the map filled, a numbered cell says that it has no space.
    chooseGarage("2");   // capacity 8, no space and no registration
    clickSpace(2);
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(m_messages.last(), "尚未设置车位产权属性002");
    EXPECT_FALSE(w->Picture1->isVisible());
    chooseGarage("1");

    // The residential owner's address comes from the picker.
    clickSpace(2);
    choose(w->Combo3, "本小区业户");
    EXPECT_EQ(w->state().ownerKey, "Z9");   // still a key of the same column
    EXPECT_FALSE(w->Text1[5]->isEnabled());
    EXPECT_FALSE(w->Command2->isHidden());
    choose(w->Combo3, "本小区租赁户");
    EXPECT_TRUE(w->Text1[5]->isEnabled());
    EXPECT_TRUE(w->Command2->isHidden());
    chooseOffice("01");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "");   // the office change clears the entry
    EXPECT_EQ(w->Combo3->currentIndex(), -1);
}

TEST_P(RegistrationWindowTest, RegisteringAUserOnAFreeSpace)
{
    open();
    chooseOffice("01");
    chooseGarage("1");
    m_messages.clear();
    clickSpace(1);
    ui::click(w, "Command6");
    EXPECT_TRUE(w->Picture3->isVisible());
    EXPECT_FALSE(w->Picture1->isVisible());
    EXPECT_FALSE(w->MSFlexGrid2->isEnabled());
    EXPECT_FALSE(w->Combo2_0->isEnabled());
    EXPECT_EQ(ui::text(w, "Label3(2)"), "新车主登记处理");
    EXPECT_EQ(w->Command1_0->text(), "登记");
    EXPECT_TRUE(w->Command1_3->isHidden());
    EXPECT_FALSE(w->Frame2->isEnabled());
    // The charge row prepared from the garage's item and the space's standard.
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), "月租停车费");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "300.00");
    EXPECT_TRUE(w->state().itemLock);
    EXPECT_TRUE(w->state().amountLock);

    // The checks, in their order.
    ui::pressKey(w->Text1[6], Qt::Key_A, "a");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");   // typing changes nothing
    ui::pressKey(w->Text1[6], Qt::Key_Backspace);
    EXPECT_EQ(ui::text(w, "Text1(6)"), "");
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "请输入合法的登记日期");
    ui::click(w, "Command12");
    ASSERT_TRUE(w->MonthView1->isVisible());
    Q_EMIT w->MonthView1->clicked(QDate(2026, 12, 1));
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/01");
    EXPECT_FALSE(w->MonthView1->isVisible());
    w->Combo1->setCurrentIndex(-1);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "请选择车型");
    choose(w->Combo1, "小型车");
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "请选择用户类型!");
    fillOwner("本小区租赁户");
    m_messages.answer(msg::No);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "确定对001号车位进行登记吗?");
    EXPECT_EQ(count("车位申请登记表"), 4);

    m_messages.clear();
    w->state().ownerKey = QStringLiteral("Z7");   // a key kept with the owner
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 1) << m_messages.texts().join("|").toStdString();
    const auto r = db::first("SELECT * FROM 车位申请登记表 WHERE 车位编号 = '001'");
    ASSERT_TRUE(r);
    const qint64 id = r->toInt("登记ID");
    EXPECT_EQ(r->text("管理处"), "01");
    EXPECT_EQ(r->text("车库编号"), "1");
    EXPECT_EQ(r->text("车型"), "小型车");
    EXPECT_EQ(r->text("牌照号"), "粤B77777");
    EXPECT_EQ(r->text("车主姓名"), "林涛");
    EXPECT_EQ(r->date("登记日期"), QDate(2026, 12, 1));
    EXPECT_EQ(r->text("用户类型"), "本小区租赁户");
    EXPECT_EQ(r->text("ZL_ID"), "Z7");
    EXPECT_TRUE(r->isNull("客户编号"));
    EXPECT_TRUE(r->isNull("身份证"));   // empty boxes are Null
    EXPECT_TRUE(r->isNull("注销日期"));
    EXPECT_EQ(r->text("CZY_ID"), "1001");
    EXPECT_EQ(db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE ID = ?", {m_free}).toLongLong(), id);
    const auto charge = db::first("SELECT * FROM 车位收费项目表 WHERE 登记ID = ?", {id});
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->text("项目代号"), "P01");
    EXPECT_EQ(charge->money("实收金额"), Money::fromYuan(300));
    EXPECT_EQ(charge->date("开始日期"), QDate(2026, 12, 14));
    EXPECT_TRUE(charge->isNull("终止日期"));

    // The panel now shows the registration in the modify mode; the map cell
    // is registered and the counters count it, without drawing the map anew.
    EXPECT_EQ(spaceColour(1), kRegistered);
    EXPECT_EQ(ui::text(w, "Label4(0)"), "固定车位总数：25    可出租数：6    已登记：3   可使用数：3");
    EXPECT_EQ(ui::text(w, "Label4(1)"), "非固定车位登记数:1");
    EXPECT_EQ(w->Command1_0->text(), "修改");
    EXPECT_FALSE(w->Command1_3->isHidden());
    EXPECT_TRUE(w->Frame2->isEnabled());
    EXPECT_EQ(w->Command6->text(), "注销/查看");
    EXPECT_EQ(w->state().shownRegistrationId, id);
    EXPECT_EQ(w->state().SpaceCells.at(0).车主姓名, "林涛");
    EXPECT_EQ(w->state().SpaceCells.at(0).车位编号, "001");
    EXPECT_EQ(w->MSFlexGrid3->rows(), 3);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 4), charge->text("ID"));
    EXPECT_EQ(w->Text2->toPlainText(), "车位编号:001\n车牌号:粤B77777\n登记日期:2026/12/01\n姓名:林涛\n地址:\n车型:小型车");

    // Closing brings the popup back; the map works again.
    ui::click(w, "Command1(2)");
    EXPECT_FALSE(w->Picture3->isVisible());
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_TRUE(w->MSFlexGrid2->isEnabled());
    clickSpace(1);
    EXPECT_EQ(w->Command6->text(), "注销/查看");
}

TEST_P(RegistrationWindowTest, RegisteringWithoutAFixedSpace)
{
    open();
    chooseOffice("02");
    chooseGarage("1");
    m_messages.clear();
    const int rowsBefore = w->MSFlexGrid2->rows();
    ui::click(w, "Command3");
    EXPECT_EQ(ui::text(w, "Label3(2)"), "非固定车位登记处理");
    EXPECT_EQ(ui::text(w, "Text1(8)"), "<非固定车位>");
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/12/14");
    EXPECT_EQ(w->Combo1->currentIndex(), -1);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), "月租停车费");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "500.00");

    fillOwner("本管理处客户", "大型车");   // no space: no vehicle-type rule
    w->state().ownerKey = QStringLiteral("K001");   // as the customer picker leaves it
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.shown().first().text, "确定对<非固定车位>号车位进行登记吗?");
    const auto r = db::first("SELECT * FROM 车位申请登记表 WHERE 管理处 = '02'");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isNull("车位编号"));
    EXPECT_EQ(r->text("客户编号"), "K001");
    EXPECT_TRUE(r->isNull("ZL_ID"));
    EXPECT_EQ(count("车位说明表", "DJ_ID = ?", {r->toInt("登记ID")}), 0);
    EXPECT_EQ(count("车位收费项目表", "登记ID = ? AND 实收金额 = 500", {r->toInt("登记ID")}), 1);
    // A new row below the numbered cells shows the new key.
    EXPECT_EQ(w->MSFlexGrid2->rows(), rowsBefore + 1);
    const int row = w->MSFlexGrid2->rows() - 1;
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(row, 0), r->text("登记ID"));
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(row, 0), kNonFixed);
    EXPECT_EQ(ui::text(w, "Label3(2)"), "非固定车位登记修改/注销处理");
    const qint64 nonFixed = count("车位申请登记表", "管理处 = '02' AND 车库编号 = '1' AND 车位编号 IS NULL AND 注销日期 IS NULL");
    EXPECT_EQ(ui::text(w, "Label4(1)"), QStringLiteral("非固定车位登记数:%1").arg(nonFixed));
    EXPECT_EQ(w->state().SpaceCells.at(qint64(row) * w->state().MapColumns).客户编号, "K001");
    // Another kind of user type empties the customer's key.
    choose(w->Combo3, "本管理处车主");
    EXPECT_TRUE(w->state().ownerKey.isEmpty());

    // The next one takes the next cell of that row; after "关闭" no popup comes back.
    ui::click(w, "Command1(2)");
    EXPECT_FALSE(w->Picture1->isVisible());
    ui::click(w, "Command3");
    fillOwner("本管理处车主");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(w->MSFlexGrid2->rows(), rowsBefore + 1);
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(row, 1), kNonFixed);
    EXPECT_EQ(count("车位申请登记表", "管理处 = '02' AND 车位编号 IS NULL"), 2);
    EXPECT_EQ(ui::text(w, "Label4(1)"), QStringLiteral("非固定车位登记数:%1").arg(nonFixed + 1));
}

TEST_P(RegistrationWindowTest, TheSpacesVehicleTypesAndASpaceTakenMeanwhile)
{
    open();
    chooseOffice("01");
    chooseGarage("1");
    m_messages.clear();

    // 005 takes only 大型车.
    clickSpace(5);
    ui::click(w, "Command6");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 2), "0.00");   // no standard: the amount stays open
    EXPECT_FALSE(w->state().amountLock);
    fillOwner("非小区业户", "小型车");
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.last(), "该车位只能停下列车型\n大型车,");
    EXPECT_EQ(count("车位申请登记表"), 4);
    ui::click(w, "Command1(2)");

    // 006 (小型车) admits "小型车, 中型车": entries are trimmed.
    clickSpace(6);
    ui::click(w, "Command6");
    fillOwner("非小区业户", "中型车");
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(count("车位申请登记表", "车位编号 = '006'"), 1);
    ui::click(w, "Command1(2)");

    // 001 is registered by another workstation after the map was drawn.
    clickSpace(1);
    ui::click(w, "Command6");
    fillOwner("非小区业户");
    const qint64 other = addRegistration("01", "1", "001", "别人", m_free);
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 2);
    EXPECT_TRUE(m_messages.last().contains("刚刚已被其他人登记")) << m_messages.last().toStdString();
    EXPECT_EQ(count("车位申请登记表", "车位编号 = '001'"), 1);
    EXPECT_EQ(db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE ID = ?", {m_free}).toLongLong(), other);
    EXPECT_EQ(count("车位收费项目表", "登记ID NOT IN (SELECT 登记ID FROM 车位申请登记表)"), 0);
    EXPECT_EQ(spaceColour(1), kFree);
    EXPECT_EQ(w->Command1_0->text(), "登记");
}

TEST_P(RegistrationWindowTest, TheKeyboardAlone)
{
    open();
    chooseOffice("01");
    chooseGarage("1");
    m_messages.clear();
    // Arrow keys move on the map, Enter opens the cell.
    const QPoint first = cellOf(1);
    w->MSFlexGrid2->setFocus();
    w->MSFlexGrid2->setCurrentCell(first.y(), first.x());
    QTest::keyClick(w->MSFlexGrid2, Qt::Key_Right);
    QTest::keyClick(w->MSFlexGrid2, Qt::Key_Return);
    ASSERT_TRUE(w->Picture1->isVisible());
    EXPECT_TRUE(w->Text2->toPlainText().startsWith("车位编号:002"));
    // F4 in the date box opens the calendar; Enter there takes the date.
    clickSpace(1);
    ui::click(w, "Command6");
    QTest::keyClick(w->Text1[6], Qt::Key_F4);
    ASSERT_TRUE(w->MonthView1->isVisible());
    w->MonthView1->setSelectedDate(QDate(2026, 11, 30));
    QWidget *days = w->MonthView1->findChild<QAbstractItemView *>();   // the calendar's day table has the keys
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(ui::text(w, "Text1(6)"), "2026/11/30");
    EXPECT_FALSE(w->MonthView1->isVisible());
    // 退出 closes the window.
    ui::click(w, "Command9");
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

TEST_P(RegistrationWindowTest, TheMenuOpensOneWindow)
{
    windows::clearRegistry();
    RegisterRegistrationWindows();
    ASSERT_TRUE(windows::isRegistered("定期用户登记"));
    QWidget *first = windows::open("定期用户登记");
    QWidget *second = windows::open("定期用户登记");
    EXPECT_EQ(first, second);
    EXPECT_NE(dynamic_cast<CW定期车位登记 *>(first), nullptr);
    delete first;
    windows::clearRegistry();
}

VT_DB_TESTS(RegistrationWindowTest);
