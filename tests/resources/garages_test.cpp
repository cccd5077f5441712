// The garage window driven through its controls, on both engines.
#include "master_data_support.h"

#include "common/grid.h"
#include "common/message_box.h"
#include "resources/CW车库.h"
#include "resources/garage_store.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the garage window through its controls against this fixture. Office 01 holds live garages
// with codes 1, 9 and 10, a withdrawn code 5 (Sc = 1), and office 09 holds code 7. The item table
// has two current parking items, one ended item (0309) and one of another category. Garage 1
// points at item X99, which SETUPSFXM does not have. Garage 10 uses the ended item and has a NULL
// standard.
class GaragesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each save is audited with operator 1001, and the office box lists "01" and "02" but not
        // "09", as the first test asserts.
        master_ui::logInCashier();
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '滨江商务中心', 'D01', 1)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('09', '别处', 'D09', 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0302', '车位管理费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别, 终止日期) VALUES ('0309', '旧停车费', '停车收费', '2023-12-31')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0101', '物业管理费', '物业收费')",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, Sc) "
            "VALUES ('01', '9', '九号库', '北区', 30, 'N', '0301', 250, 1, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, 主管审批, Sc) "
            "VALUES ('01', '10', '十号库', 40, '0309', NULL, 0, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 主管审批, Sc) "
            "VALUES ('01', '1', '一号库', 120, 'X99', 0, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 主管审批, Sc) VALUES ('01', '5', '已撤销', 10, 0, 1)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 主管审批, Sc) VALUES ('09', '7', '别处车库', 10, 0, 0)",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
    }

    // Stores the window in m_w, which grid(), offices(), mode(), fill() and the tests read. open
    // therefore has to run before any of them.
    CW车库 *open()
    {
        m_w = windows::single<CW车库>();
        master_ui::show(m_w);
        return m_w;
    }
    FlexGrid *grid() { return master_ui::grid(m_w, "MSFlexGrid1"); }
    QComboBox *offices() { return ui::control<QComboBox>(m_w, "Combo1"); }
    // Reads Command2's caption. It is "新增" while a stored garage is shown and "取消新增" while a new
    // garage is being entered.
    QString mode() { return ui::text(m_w, "Command2"); }
    // Matches live rows only (Sc = 0), so the withdrawn code 5 is not found here.
    qint64 idOf(const QString &office, const QString &code)
    {
        return db::scalar("SELECT ID FROM 车库名 WHERE 管理处 = ? AND 车库编号 = ? AND Sc = 0", {office, code}).toLongLong();
    }
    void fill(const QString &code, const QString &name, const QString &capacity)
    {
        ui::setText(m_w, "Text3", code);
        ui::setText(m_w, "Text1", name);
        ui::setText(m_w, "Text4", capacity);
    }
    // Counts withdrawn rows too, so any insert or delete changes it.
    int garageCount() { return db::scalar("SELECT COUNT(*) FROM 车库名").toInt(); }

    CW车库 *m_w = nullptr;
    msg::Recorder m_messages;
};

// Codes that are numbers are listed by their value (1, 9, 10), not as texts.
TEST_P(GaragesTest, AnOfficeListsItsLiveGaragesByCodeInNewMode)
{
    open();
    // Office 09 is not offered to this login, and no office is chosen at first.
    EXPECT_EQ(master_ui::items(offices()), (QStringList{"01 滨江花园", "02 滨江商务中心"}));
    EXPECT_EQ(offices()->currentIndex(), -1);
    // Only the header row is present until an office is chosen.
    EXPECT_EQ(grid()->rows(), 1);
    EXPECT_EQ(mode(), "新增");
    const QListWidget *items = ui::control<QListWidget>(m_w, "List1");
    ASSERT_EQ(items->count(), 2) << "current parking items only";
    EXPECT_EQ(items->item(0)->text(), "0301 月租停车费");
    // The item list stays hidden until Command3 opens it.
    EXPECT_FALSE(items->isVisible());

    master_ui::choose(offices(), "01");
    // Header plus the three live garages. The withdrawn code 5 and office 09's code 7 are left
    // out.
    ASSERT_EQ(grid()->rows(), 4);
    EXPECT_EQ(master_ui::gridRow(grid(), 0),
              (QStringList{"序", "车库编号", "车库", "车位数", "编号字", "收费项目", "无固定标准", "主管审批", "说明"}));
    // An item code missing from SETUPSFXM shows blank, a NULL standard shows "0", and 主管审批 shows
    // "是" only when it is 1.
    EXPECT_EQ(master_ui::gridRow(grid(), 1), (QStringList{"1", "1", "一号库", "120", "", "", "0", "", ""}));
    EXPECT_EQ(master_ui::gridRow(grid(), 2),
              (QStringList{"2", "9", "九号库", "30", "N", "0301 月租停车费", "250", "是", "北区"}));
    EXPECT_EQ(master_ui::gridRow(grid(), 3), (QStringList{"3", "10", "十号库", "40", "", "0309 旧停车费", "0", "", ""}));
    // Each row's data holds the garage's ID, which later saves and deletes use.
    EXPECT_EQ(grid()->rowData(2).toLongLong(), idOf("01", "9"));
    // Choosing an office leaves the window in new mode with delete disabled.
    EXPECT_EQ(mode(), "取消新增");
    EXPECT_FALSE(ui::control<QPushButton>(m_w, "Command1(1)")->isEnabled());

    // Clicking a row loads all its values, locks the code box and enables delete.
    master_ui::clickCell(grid(), 2, 2);
    EXPECT_EQ(ui::text(m_w, "Text3"), "9");
    EXPECT_EQ(ui::text(m_w, "Text1"), "九号库");
    EXPECT_EQ(ui::text(m_w, "Text4"), "30");
    EXPECT_EQ(ui::text(m_w, "Text5"), "N");
    EXPECT_EQ(ui::text(m_w, "Text6"), "0301 月租停车费");
    EXPECT_EQ(ui::text(m_w, "Text7"), "250");
    EXPECT_TRUE(ui::control<QCheckBox>(m_w, "Check1")->isChecked());
    EXPECT_EQ(ui::text(m_w, "Text2"), "北区");
    EXPECT_TRUE(ui::control<QLineEdit>(m_w, "Text3")->isReadOnly());
    EXPECT_EQ(mode(), "新增");
    EXPECT_TRUE(ui::control<QPushButton>(m_w, "Command1(1)")->isEnabled());
}

TEST_P(GaragesTest, AddingAGarageStoresItAndAppendsItsRow)
{
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库: its item, standard and tick carry over to 新增
    ui::click(m_w, "Command2");
    EXPECT_EQ(mode(), "取消新增");
    // New mode clears the code but keeps the item, standard and tick from the row shown before.
    EXPECT_EQ(ui::text(m_w, "Text3"), "");
    EXPECT_EQ(ui::text(m_w, "Text6"), "0301 月租停车费");
    EXPECT_FALSE(ui::control<QLineEdit>(m_w, "Text3")->isReadOnly());

    // Code "01" sits beside the stored "1" and is accepted as a different code.
    fill("01", "新车库", "80");
    ui::setText(m_w, "Text5", "A-");
    // Only the leading number of "12.5元" is stored. The assertion below writes that 12.5 as
    // Money::fromUnits(125000).
    ui::setText(m_w, "Text7", "12.5元");
    ui::click(m_w, "Command3");
    auto *items = ui::control<QListWidget>(m_w, "List1");
    EXPECT_TRUE(items->isVisible());
    items->setCurrentRow(1);
    // Clicking an item fills Text6 with "code name" and hides the list again.
    Q_EMIT items->itemClicked(items->item(1));
    EXPECT_EQ(ui::text(m_w, "Text6"), "0302 车位管理费");
    EXPECT_FALSE(items->isVisible());
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();

    // The empty note is stored as NULL, the item as its code alone, the tick as 1, and the
    // operator comes from the login.
    const auto row = db::first("SELECT * FROM 车库名 WHERE 管理处 = '01' AND 车库编号 = '01'");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("车库名"), "新车库");
    EXPECT_EQ(row->toInt("容量"), 80);
    EXPECT_EQ(row->text("车位编号字"), "A-");
    EXPECT_TRUE(row->isNull("说明"));
    EXPECT_EQ(row->text("收费项目"), "0302");
    EXPECT_EQ(row->money("无固定车位收费标准"), Money::fromUnits(125000));
    EXPECT_EQ(row->toInt("主管审批"), 1);
    EXPECT_EQ(row->text("CZY_ID"), "1001");
    EXPECT_EQ(row->toInt("Sc", -1), 0);
    const qint64 id = row->toInt("ID");
    // One audit row per save: the action with the ID, then the table, the window's title and the
    // operator.
    EXPECT_EQ(master_ui::auditRows(), QStringList{QStringLiteral("新增 ID=%1|车库名|车库设置|1001").arg(id)});

    // The new garage is appended as row 4 and made current. The window goes back to 新增 mode and
    // shows the stored values.
    ASSERT_EQ(grid()->rows(), 5);
    EXPECT_EQ(master_ui::gridRow(grid(), 4),
              (QStringList{"4", "01", "新车库", "80", "A-", "0302 车位管理费", "12.5", "是", ""}));
    EXPECT_EQ(ui::text(m_w, "Text7"), "12.5") << "the garage is shown as stored";
    EXPECT_EQ(grid()->rowData(4).toLongLong(), id);
    EXPECT_EQ(grid()->row(), 4);
    EXPECT_EQ(mode(), "新增");
}

TEST_P(GaragesTest, ADuplicateCodeIsRefusedByTheWindowAndByTheDatabase)
{
    open();
    master_ui::choose(offices(), "01");
    const int before = garageCount();
    fill("10", "重复", "5");
    ui::click(m_w, "Command1(0)");
    // "10" is a live code in office 01, so the window refuses it before any insert.
    EXPECT_EQ(m_messages.last(), "车库编号已存在，请重新输入！");
    EXPECT_EQ(garageCount(), before);

    // A withdrawn garage's code, another office's code and "01" beside "1" are free.
    for (const char *code : {"5", "7", "01"}) {
        // One click of Command2 may only leave new mode when the previous save left a garage
        // shown. A second click then enters new mode again, so every code is tried as a new
        // garage.
        ui::click(m_w, "Command2");
        if (mode() == "新增")
            ui::click(m_w, "Command2");
        fill(QString::fromUtf8(code), "可以", "5");
        m_messages.clear();
        ui::click(m_w, "Command1(0)");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << code << ": " << m_messages.last().toStdString();
    }
    EXPECT_EQ(garageCount(), before + 3);

    // Two workstations: the second insert of a live code fails in the database itself.
    EXPECT_THROW(sql("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '9', '另一台', 1, 0)"), db::Error);
    garages::Garage g;
    g.office = "01";
    g.code = "9";
    g.name = "另一台";
    // garages::add reports the same clash as DuplicateCode, and insertRow, which goes straight to
    // the insert, throws it too.
    EXPECT_THROW(garages::add(g), garages::DuplicateCode);
    // The index path itself, as when the other workstation wrote between this
    // one's check and its insert: the same refusal, nothing stored.
    EXPECT_THROW(garages::insertRow(g), garages::DuplicateCode);
    EXPECT_EQ(garageCount(), before + 3);
}

TEST_P(GaragesTest, TwoWorkstationsAddingOneCodeAtOnceGetTheSameMessage)
{
    // Runs only on PostgreSQL.
    if (!isPostgres())
        GTEST_SKIP() << "SQLite locks the whole file; the race needs a server";
    open();
    master_ui::choose(offices(), "01");
    fill("12", "新车库", "20");
    const int before = garageCount();
    // The other insert is not visible to the check; the index waits for its commit.
    master_ui::OtherWorkstation other(
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '12', '另一台', 5, 0)", {}, 300);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    ui::click(m_w, "Command1(0)");
    // The user sees the same single message the window's own check gives.
    EXPECT_EQ(m_messages.texts(), QStringList{"车库编号已存在，请重新输入！"});
    // Only the other workstation's row is stored. The grid, the mode and the audit stay as they
    // were.
    EXPECT_EQ(garageCount(), before + 1);
    EXPECT_EQ(grid()->rows(), 4) << "no row appended";
    EXPECT_EQ(mode(), "取消新增");
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

TEST_P(GaragesTest, ASaveWithMissingOrBadValuesIsRefusedWithAMessage)
{
    // A null office means no office is chosen. Every other field is typed as text.
    struct Case
    {
        const char *office;
        const char *code, *name, *capacity, *standard;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, "3", "库", "5", "", "请先选择管理处"},
        {"01", "", "库", "5", "", "请输入车库编号"},
        {"01", "3", "", "5", "", "请输入车库名"},
        {"01", "3", "库", "  ", "", "库容量不能为空"},
        {"01", "3", "库", "32768", "", "车位数不能大于32767"},
        {"01", "3", "库", "12a", "", "车位数只能输入数字"},
        {"01", "3", "库", "5", "99999999999999999999", "无固定车位收费标准数值过大"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts again from a fresh process state and login, so a refusal in one case
        // cannot carry into the next.
        resetProcessState();
        master_ui::logInCashier();
        open();
        if (c.office)
            master_ui::choose(offices(), QString::fromUtf8(c.office));
        else
            ui::click(m_w, "Command2");   // new mode without an office
        fill(QString::fromUtf8(c.code), QString::fromUtf8(c.name), QString::fromUtf8(c.capacity));
        ui::setText(m_w, "Text7", QString::fromUtf8(c.standard));
        m_messages.clear();
        const int before = garageCount();
        ui::click(m_w, "Command1(0)");
        // Exactly one message: the first failed check ends the save, and no row is added.
        ASSERT_EQ(m_messages.shown().size(), 1);
        EXPECT_EQ(m_messages.last(), QString::fromUtf8(c.message));
        EXPECT_EQ(garageCount(), before);
    }
    EXPECT_TRUE(master_ui::auditRows().isEmpty());

    // A capacity of 0 is a capacity.
    fill("3", "空库", "0");
    ui::setText(m_w, "Text7", "");
    m_messages.clear();
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar("SELECT 容量 FROM 车库名 WHERE 车库编号 = '3'").toInt(), 0);
}

TEST_P(GaragesTest, TheCapacityBoxTakesDigitsOnlyAndTheStandardBoxAnyText)
{
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库
    auto *box = ui::control<QLineEdit>(m_w, "Text4");
    box->clear();
    box->setFocus();
    // The key filter drops "a" and "." and shows "只能输入数字" once for each, which gives two messages
    // and leaves "12".
    QTest::keyClicks(box, "1a2.");
    EXPECT_EQ(box->text(), "12");
    EXPECT_EQ(m_messages.texts(), (QStringList{"只能输入数字", "只能输入数字"}));

    // The standard has no key filter; its leading number is stored.
    auto *standard = ui::control<QLineEdit>(m_w, "Text7");
    standard->clear();
    standard->setFocus();
    master_ui::typeInto(standard, "12.5元/月");
    EXPECT_EQ(standard->text(), "12.5元/月");
    m_messages.clear();
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(Money::fromVariant(db::scalar("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = ?", {idOf("01", "9")})),
              Money::fromUnits(125000));
    // After the save, both the grid cell and the box show the stored 12.5 rather than the typed
    // text. Column 3 shows the filtered capacity 12.
    EXPECT_EQ(grid()->textMatrix(2, 6), "12.5") << "the row shows the standard as stored";
    EXPECT_EQ(ui::text(m_w, "Text7"), "12.5");
    EXPECT_EQ(grid()->textMatrix(2, 3), "12");
}

TEST_P(GaragesTest, SavingAGarageAnotherWorkstationDeletedStopsWithAnError)
{
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库
    // The row is deleted behind the window, which still shows it.
    sql("DELETE FROM 车库名 WHERE ID = ?", {idOf("01", "9")});
    const QStringList shown = master_ui::gridRow(grid(), 2);
    ui::setText(m_w, "Text1", "九号车库");
    ui::click(m_w, "Command1(0)");
    ASSERT_EQ(m_messages.shown().size(), 1);
    // The save ends with one information box starting "出现错误(3021) ", writes nothing and adds no
    // audit row.
    EXPECT_TRUE(m_messages.last().startsWith("出现错误(3021) ")) << m_messages.last().toStdString();
    EXPECT_EQ(m_messages.shown().last().icon, msg::Icon::Information);
    EXPECT_EQ(master_ui::gridRow(grid(), 2), shown) << "the row is not rewritten";
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库名 WHERE 车库名 = '九号车库'").toInt(), 0);
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

TEST_P(GaragesTest, EditingUpdatesAllButOfficeAndCode)
{
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库
    const qint64 id = idOf("01", "9");
    ui::setText(m_w, "Text3", "99");     // locked in the window; never written anyway
    ui::setText(m_w, "Text1", "九号车库");
    ui::setText(m_w, "Text4", "35");
    // An empty item and an empty note become NULL, "abc" has no leading number and stores an empty
    // amount, and the unticked box stores 0.
    ui::setText(m_w, "Text6", "");
    ui::setText(m_w, "Text7", "abc");
    ui::setText(m_w, "Text2", "");
    ui::control<QCheckBox>(m_w, "Check1")->setChecked(false);
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();

    const auto row = db::first("SELECT * FROM 车库名 WHERE ID = ?", {id});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("管理处"), "01");
    EXPECT_EQ(row->text("车库编号"), "9");
    EXPECT_EQ(row->text("车库名"), "九号车库");
    EXPECT_EQ(row->toInt("容量"), 35);
    EXPECT_TRUE(row->isNull("收费项目"));
    EXPECT_TRUE(row->isNull("说明"));
    EXPECT_EQ(row->money("无固定车位收费标准"), Money());
    EXPECT_EQ(row->toInt("主管审批"), 0);
    EXPECT_EQ(master_ui::auditRows(), QStringList{QStringLiteral("修改 ID=%1|车库名|车库设置|1001").arg(id)});
    EXPECT_EQ(grid()->textMatrix(2, 2), "九号车库");
    // Editing rewrites the row's name in place, and no row is added.
    EXPECT_EQ(grid()->rows(), 4);
}

// A garage whose charge item is no item of SETUPSFXM shows an empty item
// box: a save of its other values keeps the code it holds, and an item the
// user picks replaces it.
TEST_P(GaragesTest, AnItemCodeTheBoxCannotShowIsKeptByASaveOfOtherValues)
{
    open();
    master_ui::choose(offices(), "01");
    // X99 matches no item, so the item box is empty when the row is loaded.
    master_ui::clickCell(grid(), 1, 1);   // 一号库, item X99
    const qint64 id = idOf("01", "1");
    EXPECT_EQ(ui::text(m_w, "Text6"), "");
    // The second save checks that the first one did not store the empty box in place of X99.
    for (const char *name : {"一号车库", "一号大车库"}) {
        ui::setText(m_w, "Text1", QString::fromUtf8(name));
        ui::click(m_w, "Command1(0)");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
        const auto row = db::first("SELECT 车库名, 收费项目 FROM 车库名 WHERE ID = ?", {id});
        EXPECT_EQ(row->text("车库名"), QString::fromUtf8(name));
        EXPECT_EQ(row->text("收费项目"), "X99");
    }
    // An item the user types replaces X99, stored as its code "0302" only.
    ui::setText(m_w, "Text6", "0302 车位管理费");
    ui::click(m_w, "Command1(0)");
    EXPECT_EQ(db::scalar("SELECT 收费项目 FROM 车库名 WHERE ID = ?", {id}).toString(), "0302");
}

// A garage stored with a blank at the end of its name (written elsewhere):
// a save of another value leaves the name as stored (it was trimmed, a
// rename nobody made, after which the discount requests that name the garage
// as "code name" no longer found it); a name the user types is trimmed.
TEST_P(GaragesTest, ANameLeftAsLoadedIsKeptAlsoWithABlankAtItsEnd)
{
    const qint64 id = idOf("01", "9");
    // The name is stored with a trailing blank, written here past the window.
    sql("UPDATE 车库名 SET 车库名 = '九号库 ' WHERE ID = ?", {id});
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库
    ASSERT_EQ(ui::text(m_w, "Text1"), "九号库 ");
    // Only the capacity changes, so the name goes back exactly as loaded, blank included.
    ui::setText(m_w, "Text4", "31");
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    auto row = db::first("SELECT 车库名, 容量 FROM 车库名 WHERE ID = ?", {id});
    EXPECT_EQ(row->text("车库名"), "九号库 ");
    EXPECT_EQ(row->toInt("容量"), 31);

    // A name the user types is trimmed at both ends before it is stored.
    ui::setText(m_w, "Text1", " 九号车库 ");
    ui::click(m_w, "Command1(0)");
    EXPECT_EQ(db::scalar("SELECT 车库名 FROM 车库名 WHERE ID = ?", {id}).toString(), "九号车库");
}

TEST_P(GaragesTest, DeletingAGarageWithoutDependantsRemovesItAndItsTariff)
{
    open();
    master_ui::choose(offices(), "01");
    const qint64 id = idOf("01", "10");
    // A tariff row for garage 10, which must go when the garage is deleted.
    sql("INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
        "VALUES (?, 0, 0, 0, 0, '60|5|', '0303')",
        {id});
    master_ui::clickCell(grid(), 3, 1);
    // With Cancel answered, the question is the only message and all five garages remain.
    m_messages.answer(msg::Cancel);
    ui::click(m_w, "Command1(1)");
    EXPECT_EQ(m_messages.last(), "是否要删除该车库？");
    EXPECT_EQ(m_messages.shown().last().buttons, msg::Buttons::OkCancel);
    EXPECT_EQ(garageCount(), 5);

    m_messages.clear();
    m_messages.answer(msg::Ok);
    ui::click(m_w, "Command1(1)");
    // With Ok, the question is followed by the success message, and the garage and its tariff row
    // are both removed.
    EXPECT_EQ(m_messages.texts(), (QStringList{"是否要删除该车库？", "记录删除成功"}));
    EXPECT_EQ(garageCount(), 4);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准").toInt(), 0);
    EXPECT_EQ(master_ui::auditRows(), QStringList{QStringLiteral("删除 ID=%1|车库名|车库设置|1001").arg(id)});
    // The grid drops the last row, and the row now current is loaded into the boxes.
    ASSERT_EQ(grid()->rows(), 3);
    EXPECT_EQ(master_ui::gridRow(grid(), 2).mid(0, 3), (QStringList{"2", "9", "九号库"}));
    EXPECT_EQ(ui::text(m_w, "Text3"), "9") << "the row now current is shown";
}

TEST_P(GaragesTest, AGarageWithSpacesRegistrationsOrReceivablesStays)
{
    // Garage 1 is given exactly one kind of dependant per case: a space, a registration, or a
    // registration with a receivable.
    const qint64 id = idOf("01", "1");
    struct Case
    {
        QStringList fixture;
        const char *said;
    };
    const Case cases[] = {
        {{"INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号) VALUES ('01', '1', '001')"}, "1个车位"},
        {{"INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号) VALUES ('01', '1', '')"}, "1条定期登记"},
        {{"INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号) VALUES (500, '01', '1')",
          "INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (500, '0301', '202501', 100)"},
         "1条应收款"},
    };
    open();
    master_ui::choose(offices(), "01");
    for (const Case &c : cases) {
        // The three tables are cleared first, so each case's refusal names only its own dependant,
        // with a count of 1.
        sql("DELETE FROM WYZJ");
        sql("DELETE FROM 车位申请登记表");
        sql("DELETE FROM 车位说明表");
        for (const QString &s : c.fixture)
            sql(s);
        master_ui::clickCell(grid(), 1, 1);
        m_messages.clear();
        m_messages.answer(msg::Ok);
        ui::click(m_w, "Command1(1)");
        // Two messages: the confirmation, then the refusal naming what keeps the garage. The
        // garage and its grid row stay.
        ASSERT_EQ(m_messages.shown().size(), 2);
        EXPECT_TRUE(m_messages.last().contains(QString::fromUtf8(c.said))) << m_messages.last().toStdString();
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库名 WHERE ID = ?", {id}).toInt(), 1);
        EXPECT_EQ(grid()->rows(), 4);
    }
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

// A blanked note or prefix is stored as Null, and the window then shows and
// compares with what is stored: the next change goes through (it was refused
// as changed elsewhere, and the text typed was lost).
TEST_P(GaragesTest, ABlankNoteOrPrefixAndThenAChangeAreBothSaved)
{
    open();
    master_ui::choose(offices(), "01");
    master_ui::clickCell(grid(), 2, 1);   // 九号库, 北区, N
    const qint64 id = idOf("01", "9");
    // Blank-only note and prefix are stored as NULL, and the boxes and grid then show empty text.
    ui::setText(m_w, "Text2", "  ");
    ui::setText(m_w, "Text5", " ");
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto blanked = db::first("SELECT 说明, 车位编号字 FROM 车库名 WHERE ID = ?", {id});
    EXPECT_TRUE(blanked->isNull("说明"));
    EXPECT_TRUE(blanked->isNull("车位编号字"));
    EXPECT_EQ(ui::text(m_w, "Text2"), "");
    EXPECT_EQ(ui::text(m_w, "Text5"), "");
    EXPECT_EQ(grid()->textMatrix(2, 8), "");

    // Two further saves after the blanking, ending with an empty note, must store the name, note
    // and prefix typed each time.
    for (const char *note : {"南区", ""}) {
        ui::setText(m_w, "Text1", QStringLiteral("九号车库") + QString::fromUtf8(note));
        ui::setText(m_w, "Text2", QString::fromUtf8(note));
        ui::setText(m_w, "Text5", "S");
        ui::click(m_w, "Command1(0)");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
        const auto row = db::first("SELECT 车库名, 说明, 车位编号字 FROM 车库名 WHERE ID = ?", {id});
        EXPECT_EQ(row->text("车库名"), QStringLiteral("九号车库") + QString::fromUtf8(note));
        EXPECT_EQ(row->text("说明"), QString::fromUtf8(note));
        EXPECT_EQ(row->text("车位编号字"), "S");
    }
}

// A standard stored beyond what an amount holds (by another program): the
// office's garages are listed all the same (the grid stayed empty with an
// error), the box shows what is stored and refuses it, and a standard typed
// in its place is stored.
TEST_P(GaragesTest, AStandardNoAmountHoldsLeavesTheListAndIsNeverTakenAgain)
{
    const qint64 id = idOf("01", "9");
    // The stored standard is set to a value the amount type cannot hold.
    sql("UPDATE 车库名 SET 无固定车位收费标准 = 922337203685478 WHERE ID = ?", {id});
    open();
    master_ui::choose(offices(), "01");
    // The office still lists all three garages without a message, and the cell shows the stored
    // digits.
    ASSERT_EQ(grid()->rows(), 4);
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(grid()->textMatrix(2, 2), "九号库");
    EXPECT_TRUE(grid()->textMatrix(2, 6).startsWith("922337203685")) << grid()->textMatrix(2, 6).toStdString();
    master_ui::clickCell(grid(), 2, 1);
    ui::setText(m_w, "Text1", "九号车库");
    ui::click(m_w, "Command1(0)");
    // A save that leaves the standard as loaded is refused as too large, and the name is not
    // changed.
    EXPECT_EQ(m_messages.texts(), QStringList{"无固定车位收费标准数值过大"});
    EXPECT_EQ(db::scalar("SELECT 车库名 FROM 车库名 WHERE ID = ?", {id}).toString(), "九号库");

    m_messages.clear();
    // Once a valid standard is typed, the same save stores both the new standard and the pending
    // name change.
    ui::setText(m_w, "Text7", "260");
    ui::click(m_w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(Money::fromVariant(db::scalar("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = ?", {id})), Money::fromYuan(260));
    EXPECT_EQ(db::scalar("SELECT 车库名 FROM 车库名 WHERE ID = ?", {id}).toString(), "九号车库");
    EXPECT_EQ(ui::text(m_w, "Text7"), "260");
}

TEST_P(GaragesTest, DeletingTheOnlyGarageLeavesAnEmptyGridInNewMode)
{
    // Office 02 gets a single garage, so deleting it empties the list.
    sql("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('02', '1', '商务库', 10, 0)");
    open();
    master_ui::choose(offices(), "02");
    master_ui::clickCell(grid(), 1, 1);
    m_messages.answer(msg::Ok);
    ui::click(m_w, "Command1(1)");
    // Only the header remains. The window falls back to new mode with an empty code box and delete
    // disabled.
    EXPECT_EQ(grid()->rows(), 1);
    EXPECT_EQ(mode(), "取消新增");
    EXPECT_EQ(ui::text(m_w, "Text3"), "");
    EXPECT_FALSE(ui::control<QPushButton>(m_w, "Command1(1)")->isEnabled());
    // 取消新增 with no garage does nothing.
    ui::click(m_w, "Command2");
    EXPECT_EQ(mode(), "取消新增");
}

} // namespace

VT_DB_TESTS(GaragesTest);
