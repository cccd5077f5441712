// The customer picker, the grouped-vehicles panel and the address picker,
// driven through their named controls on both engines.
#include "completion_fixture.h"

#include "common/grid.h"
#include "common/message_box.h"
#include "registration/CW地址检索.h"
#include "registration/customer_picker.h"
#include "registration/customer_picker_panel.h"
#include "registration/grouped_vehicles_panel.h"
#include "support/ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

namespace {

using customer_picker::Customer;

// Fixture that, after the completion fixture's setup, shows a 900 by 700 host widget; the panels
// and the address picker are parented to it so that isVisible and positions can be checked.
class PickersTest : public CompletionTest
{
protected:
    void SetUp() override
    {
        CompletionTest::SetUp();
        // A skipped or failed base setup returns before the host is made, so the tests never see a
        // half-built fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        host = new QWidget;
        host->resize(900, 700);
        host->show();
    }
    QWidget *host = nullptr;   // deleted by the process reset
    // Records the message boxes shown during a test; tests read its texts, its shown entries with
    // their icons, and clear it between steps.
    msg::Recorder messages;
};

// Customer codes in list order, so a load order can be compared as one string list.
QStringList codes(const QList<Customer> &list)
{
    QStringList out;
    for (const Customer &c : list)
        out << c.code;
    return out;
}

// Needs no database: the matching rules work on an in-memory list of four customers, two of them
// sharing the name Alpha公司.
TEST(CustomerChoiceTest, CompletionAndConfirmation)
{
    const QList<Customer> list = {{"C1", "Alpha公司"}, {"C2", "Alpha"}, {"C3", "Beta贸易"}, {"C10", "Alpha公司"}};
    struct Case
    {
        const char *typed;
        int expected;
    };
    // CompleteName gives the index of the first listed name that begins with the typed text,
    // case-sensitively. "Alpha" gives 0, not 1, because Alpha公司 comes first and begins with it.
    // "a" gives -1. Empty text gives 0 on a non-empty list and -1 on an empty one.
    for (const Case &c : {Case{"A", 0}, Case{"Alpha", 0}, Case{"B", 2}, Case{"", 0}, Case{"a", -1}, Case{"Alpha公司X", -1}})
        EXPECT_EQ(customer_picker::CompleteName(list, QString::fromUtf8(c.typed)), c.expected) << c.typed;
    EXPECT_EQ(customer_picker::CompleteName({}, QString()), -1);

    struct Confirm
    {
        const char *name;
        const char *code;
        int expected;
    };
    // ConfirmedCustomer needs a whole name. The code only chooses among customers of that name; a
    // missing or foreign code falls back to the first of the name.
    const Confirm confirms[] = {
        {"Alpha", "C2", 1},          // a name that begins an earlier customer's name
        {"Alpha公司", "C10", 3},     // the second of two customers of one name
        {"Alpha公司", "C2", 0},      // the code belongs to another name: the first of the name
        {"Alpha", "", 1},
        {"Beta", "C3", -1},          // not a whole name
    };
    for (const Confirm &c : confirms)
        EXPECT_EQ(customer_picker::ConfirmedCustomer(list, QString::fromUtf8(c.name), QString::fromUtf8(c.code)),
                  c.expected)
            << c.name << " " << c.code;
}

TEST_P(PickersTest, CustomersInTheCodeOrderOrByName)
{
    // In code order C10 comes after C3, so the order is not the plain string order of the codes.
    EXPECT_EQ(codes(customer_picker::LoadCustomers(false)),
              (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C10")}));
    // By name the order is Alpha (C2), Alpha公司 (C1), Alpha公司 (C10), Beta贸易 (C3): equal names keep
    // their code order.
    EXPECT_EQ(codes(customer_picker::LoadCustomers(true)),
              (QStringList{QStringLiteral("C2"), QStringLiteral("C1"), QStringLiteral("C10"), QStringLiteral("C3")}));
}

TEST_P(PickersTest, TheCustomerPickerCompletesAndConfirmsTheChosenRow)
{
    auto *panel = new CustomerPickerPanel(host);
    QStringList confirmed;
    panel->setConfirmHandler([&](const QString &name, const QString &code) { confirmed << name + u'/' + code; });
    ui::control<QRadioButton>(panel, QStringLiteral("Option1(1)"))->click();   // by name before opening
    panel->Open(QPoint(20, 30));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(20, 30));
    // Open puts the list back in code order, although by-name was clicked before it.
    EXPECT_TRUE(ui::control<QRadioButton>(panel, QStringLiteral("Option1(0)"))->isChecked());
    auto *grid = ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid4"));
    // Five rows are the header plus four customers. Column 0 is the running number, 1 the code and
    // 2 the name.
    ASSERT_EQ(grid->rows(), 5);
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("客户编号"));
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("C1"));
    EXPECT_EQ(grid->textMatrix(4, 0), QStringLiteral("4"));
    EXPECT_EQ(grid->textMatrix(4, 2), QStringLiteral("Alpha公司"));

    // Typing completes to the first listed name that begins with the text.
    auto *box = ui::control<QLineEdit>(panel, QStringLiteral("Text4"));
    QTest::keyClicks(box, QStringLiteral("A"));
    EXPECT_EQ(box->text(), QStringLiteral("Alpha公司"));
    // The completed tail is selected, so the next keystroke replaces it rather than appending
    // after it. The grid row and searchTag follow the completed customer.
    EXPECT_EQ(box->selectedText(), QStringLiteral("lpha公司"));
    EXPECT_EQ(panel->searchTag(), QStringLiteral("C1"));
    EXPECT_EQ(grid->row(), 1);
    QTest::keyClicks(box, QStringLiteral("B"));   // "AB": no customer, the text stays
    EXPECT_EQ(box->text(), QStringLiteral("AB"));
    // With the whole text selected, "B" replaces it and completes to Beta贸易 on row 3.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("B"));
    EXPECT_EQ(box->text(), QStringLiteral("Beta贸易"));
    EXPECT_EQ(grid->row(), 3);

    // A clicked row is the choice, also where typing cannot reach it.
    Q_EMIT grid->cellClicked(2, 1);
    // Typing "Alpha" would complete to Alpha公司 on row 1, so row 2 is reachable only by a click.
    EXPECT_EQ(box->text(), QStringLiteral("Alpha"));
    ui::click(panel, QStringLiteral("Command24"));
    // Row 4 is the second Alpha公司, and the confirmation carries C10, not C1: the row's code tells
    // the two customers apart.
    Q_EMIT grid->cellClicked(4, 2);
    ui::click(panel, QStringLiteral("Command24"));   // hidden after a choice, but still a button
    EXPECT_EQ(confirmed, (QStringList{QStringLiteral("Alpha/C2"), QStringLiteral("Alpha公司/C10")}));
    EXPECT_FALSE(panel->isVisible());
}

TEST_P(PickersTest, AnUnknownNameIsRefusedAndCloseChoosesNothing)
{
    auto *panel = new CustomerPickerPanel(host);
    int confirmed = 0;
    panel->setConfirmHandler([&](const QString &, const QString &) { ++confirmed; });
    panel->Open(QPoint(0, 0));
    ui::setText(panel, QStringLiteral("Text4"), QStringLiteral("Gamma"));
    ui::click(panel, QStringLiteral("Command24"));
    // An unknown name shows kNotFound and the panel stays open. Command25 then closes it without
    // calling the handler.
    EXPECT_EQ(messages.texts(), QStringList{customer_picker::kNotFound});
    EXPECT_TRUE(panel->isVisible());
    ui::click(panel, QStringLiteral("Command25"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(confirmed, 0);

    // The name order keeps the box and its code; the row stays chosen.
    panel->Open(QPoint(0, 0));
    auto *grid = ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid4"));
    // Row 4 is C10 in code order. In name order (C2, C1, C10, C3) the same customer moves to row
    // 3, and the selection follows it.
    Q_EMIT grid->cellClicked(4, 1);   // C10
    ui::control<QRadioButton>(panel, QStringLiteral("Option1(1)"))->click();
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("C2"));
    EXPECT_EQ(grid->row(), 3);
    EXPECT_EQ(panel->searchTag(), QStringLiteral("C10"));
    ui::click(panel, QStringLiteral("Command24"));
    EXPECT_EQ(confirmed, 1);
}

TEST_P(PickersTest, TheCustomerPickerWorksFromTheKeyboard)
{
    auto *panel = new CustomerPickerPanel(host);
    QStringList confirmed;
    panel->setConfirmHandler([&](const QString &name, const QString &code) { confirmed << name + u'/' + code; });
    panel->Open(QPoint(0, 0));
    auto *box = ui::control<QLineEdit>(panel, QStringLiteral("Text4"));
    // Two Down presses reach the second customer row, Alpha/C2. Return confirms it and hides the
    // panel.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->text(), QStringLiteral("Alpha"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("Alpha/C2")});
    EXPECT_FALSE(panel->isVisible());
    panel->Open(QPoint(0, 0));
    // Escape hides the panel without confirming, so the list still holds one confirmation.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

// Each row below the header as its four columns joined by '|'. An empty entry row reads "|||".
QStringList rowsOf(FlexGrid *g)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r)
        out << g->textMatrix(r, 0) + u'|' + g->textMatrix(r, 1) + u'|' + g->textMatrix(r, 2) + u'|' + g->textMatrix(r, 3);
    return out;
}

TEST_P(PickersTest, GroupedVehiclesAreListedWithAnEntryRow)
{
    auto *panel = new GroupedVehiclesPanel(host);
    EXPECT_EQ(ui::text(panel, QStringLiteral("Label4(6)")), QStringLiteral("收费项目及金额复制"));
    panel->ListVehicles(QStringLiteral("1"));
    panel->ShowOver(host);
    auto *g = ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid5"));
    EXPECT_EQ(g->textMatrix(0, 1), QStringLiteral("车牌号"));
    // Vehicles of registration 1 are numbered with "取消" in column 2. An empty entry row comes
    // last, and the editor sits on it as the current row 4.
    EXPECT_EQ(rowsOf(g), (QStringList{"1|粤B11111|取消|1", "2|粤B22222|取消|2", "3||取消|4", "|||"}));
    auto *editor = ui::control<QLineEdit>(panel, QStringLiteral("Text6"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(g->row(), 4);

    // Without vehicles, and before a registration is stored: the entry row alone.
    for (const QString &id : {QStringLiteral("3"), QString()}) {
        panel->ListVehicles(id);
        EXPECT_EQ(rowsOf(g), QStringList{"|||"}) << id.toStdString();
        EXPECT_TRUE(editor->isVisible());
    }
}

TEST_P(PickersTest, TypedPlatesAreNumberedMarkedAndRemovedOnTheScreenOnly)
{
    auto *panel = new GroupedVehiclesPanel(host);
    panel->ListVehicles(QStringLiteral("1"));
    panel->ShowOver(host);
    auto *g = ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid5"));
    auto *editor = ui::control<QLineEdit>(panel, QStringLiteral("Text6"));
    editor->insert(QStringLiteral("粤B77777"));
    QTest::keyClick(editor, Qt::Key_Return);
    editor->insert(QStringLiteral("粤B88888"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Typed plates get the next numbers with empty columns 2 and 3. The entry row moves below them
    // to row 6.
    EXPECT_EQ(rowsOf(g), (QStringList{"1|粤B11111|取消|1", "2|粤B22222|取消|2", "3||取消|4", "4|粤B77777||",
                                      "5|粤B88888||", "|||"}));
    EXPECT_EQ(g->row(), 6);

    // A listed plate cannot be edited; its "取消" cell shows "X", which does nothing.
    g->setCurrentCell(1, 1);
    Q_EMIT g->cellClicked(1, 1);
    EXPECT_FALSE(editor->isVisible());
    g->setCurrentCell(1, 2);
    Q_EMIT g->cellClicked(1, 2);
    auto *x = ui::control<QPushButton>(panel, QStringLiteral("Command19"));
    EXPECT_TRUE(x->isVisible());
    // The click on "X" changes nothing, as the rowsOf check after the next removal shows.
    x->click();
    // "保存/上传" marks a listed vehicle and removes a typed row.
    ui::click(panel, QStringLiteral("Command18"));
    // A listed vehicle is only marked with this background color and stays in the list.
    EXPECT_EQ(g->cellBackColor(1, 1), QColor(255, 200, 200));
    g->setCurrentCell(4, 1);
    Q_EMIT g->cellClicked(4, 1);
    EXPECT_TRUE(editor->isVisible());
    ui::click(panel, QStringLiteral("Command18"));
    // The typed 粤B77777 row is removed and 粤B88888 is renumbered from 5 to 4.
    EXPECT_EQ(rowsOf(g), (QStringList{"1|粤B11111|取消|1", "2|粤B22222|取消|2", "3||取消|4", "4|粤B88888||", "|||"}));
    // Enter on a typed row that is not the last jumps to the entry row.
    g->setCurrentCell(4, 1);
    Q_EMIT g->cellClicked(4, 1);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(g->row(), 5);
    // Return moves to the entry row without adding one: six rows are the header, four vehicles and
    // the entry row.
    EXPECT_EQ(g->rows(), 6);

    // Nothing is stored, and "取消" hides the panel.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 车辆分组信息")).toInt(), 5);
    ui::click(panel, QStringLiteral("Command20"));
    EXPECT_FALSE(panel->isVisible());
    panel->ShowOver(host);
    // Clicking Picture10 also hides the panel, like Command20.
    ui::click(panel, QStringLiteral("Picture10"));
    EXPECT_FALSE(panel->isVisible());
}

TEST_P(PickersTest, RemovingTheOnlyTypedRowLeavesAnEmptyEntryRow)
{
    auto *panel = new GroupedVehiclesPanel(host);
    panel->ListVehicles(QStringLiteral("3"));
    panel->ShowOver(host);
    auto *g = ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid5"));
    auto *editor = ui::control<QLineEdit>(panel, QStringLiteral("Text6"));
    // The text is typed on the entry row of a registration without vehicles. Command18 clears it
    // and leaves the editor visible on an empty entry row.
    editor->insert(QStringLiteral("粤B1"));
    ui::click(panel, QStringLiteral("Command18"));
    EXPECT_EQ(rowsOf(g), QStringList{"|||"});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->text().isEmpty());
}

TEST_P(PickersTest, TheAddressPickerTakesTheRoomAndItsCurrentResident)
{
    CW地址检索 picker(host);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("地址检索"));
    picker.LoadBuildings(QStringLiteral("A1"));
    auto *buildings = ui::control<QComboBox>(&picker, QStringLiteral("Combo1"));
    auto *rooms = ui::control<QListWidget>(&picker, QStringLiteral("List1"));
    ASSERT_EQ(buildings->count(), 2);
    // 花园3栋 is listed before 花园12栋, and room 2 before room 10 further down: neither order is plain
    // text order. No building is current after loading.
    EXPECT_EQ(buildings->itemText(0), QStringLiteral("花园3栋"));
    EXPECT_EQ(buildings->itemText(1), QStringLiteral("花园12栋"));
    EXPECT_EQ(buildings->currentIndex(), -1);

    ui::click(&picker, QStringLiteral("Command1"));
    // With no building chosen, Command1 asks for the building. With a building but no room, it
    // asks for the room with an information icon, and there is still no choice.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择门牌")});
    buildings->setCurrentIndex(0);
    ASSERT_EQ(rooms->count(), 2);
    EXPECT_EQ(rooms->item(0)->text(), QStringLiteral("2"));
    EXPECT_EQ(rooms->item(1)->text(), QStringLiteral("10"));
    messages.clear();
    ui::click(&picker, QStringLiteral("Command1"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择单元（室）")});
    EXPECT_EQ(messages.shown().first().icon, msg::Icon::Information);
    EXPECT_FALSE(picker.choice());

    rooms->setCurrentRow(0);
    ui::click(&picker, QStringLiteral("Command1"));
    ASSERT_TRUE(picker.choice());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // The address is the building name followed by the room. Owner and ZH_ID come from the room's
    // current resident.
    EXPECT_EQ(picker.choice()->address, QStringLiteral("花园3栋2"));
    EXPECT_EQ(picker.choice()->ownerName, QStringLiteral("张三"));
    EXPECT_EQ(picker.choice()->zhId, QStringLiteral("Z-2"));
    EXPECT_TRUE(picker.choice()->hasResident);
}

TEST_P(PickersTest, ARoomWithoutACurrentResidentGivesNoOwnerAndCancelGivesNothing)
{
    CW地址检索 picker(host);
    picker.LoadBuildings(QStringLiteral("A1"));
    ui::control<QComboBox>(&picker, QStringLiteral("Combo1"))->setCurrentIndex(0);
    ui::control<QListWidget>(&picker, QStringLiteral("List1"))->setCurrentRow(1);
    ui::click(&picker, QStringLiteral("Command1"));
    ASSERT_TRUE(picker.choice());
    EXPECT_EQ(picker.choice()->address, QStringLiteral("花园3栋10"));
    // A room without a current resident still gives its address, with an empty owner and ZH_ID.
    EXPECT_FALSE(picker.choice()->hasResident);
    EXPECT_TRUE(picker.choice()->ownerName.isEmpty());
    EXPECT_TRUE(picker.choice()->zhId.isEmpty());

    // Opened again: the buildings anew, and "取消" takes nothing.
    picker.LoadBuildings(QStringLiteral("A1"));
    // Loading again drops the earlier choice and empties the room list until a building is chosen.
    EXPECT_FALSE(picker.choice());
    EXPECT_EQ(ui::control<QListWidget>(&picker, QStringLiteral("List1"))->count(), 0);
    ui::click(&picker, QStringLiteral("Command2"));
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_FALSE(picker.choice());
    // An office without buildings lists none.
    picker.LoadBuildings(QStringLiteral("C9"));
    EXPECT_EQ(ui::control<QComboBox>(&picker, QStringLiteral("Combo1"))->count(), 0);
}

} // namespace

// The TEST_P cases run only for the parameters this macro instantiates. CustomerChoiceTest is a
// plain TEST and runs without a database.
VT_DB_TESTS(PickersTest);
