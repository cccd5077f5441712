// The vehicle-type window driven through its controls, on both engines.
#include "master_data_support.h"

#include "common/message_box.h"
#include "resources/CW车型设置.h"
#include "resources/vehicle_type_store.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

class VehicleTypesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        master_ui::logInCashier();
        sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('小型汽车', '机动车', '小型汽车,', 0)");
        sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('大型汽车', '机动车', '大型汽车,小型汽车,', 0)");
        sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('摩托车', '机动车', NULL, 0)");
    }

    CW车型设置 *open()
    {
        m_w = windows::single<CW车型设置>();
        master_ui::show(m_w);
        return m_w;
    }
    QListWidget *list(const char *name) { return ui::control<QListWidget>(m_w, name); }
    QStringList texts(const char *name)
    {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i)
            out << list(name)->item(i)->text();
        return out;
    }
    QStringList ticked()
    {
        QStringList out;
        for (int i = 0; i < list("List2")->count(); ++i)
            if (list("List2")->item(i)->checkState() == Qt::Checked)
                out << list("List2")->item(i)->text();
        return out;
    }
    void tick(const QString &name, bool on)
    {
        for (int i = 0; i < list("List2")->count(); ++i)
            if (list("List2")->item(i)->text() == name)
                list("List2")->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void select(int row) { list("List1")->setCurrentRow(row); }
    QVariant restrictionOf(const QString &name)
    {
        return db::scalar("SELECT 限停 FROM 车型 WHERE 车型 = ?", {name});
    }
    QString caption() { return ui::text(m_w, "Command1"); }

    CW车型设置 *m_w = nullptr;
    msg::Recorder m_messages;
};

TEST_P(VehicleTypesTest, OpensOnTheFirstCategoryAndShowsItsFirstType)
{
    open();
    EXPECT_EQ(ui::text(m_w, "Combo2"), "机动车");
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型汽车", "摩托车"}));
    EXPECT_EQ(texts("List2"), texts("List1"));
    EXPECT_EQ(ui::text(m_w, "Text1"), "小型汽车");
    EXPECT_EQ(ticked(), QStringList{"小型汽车"});
    EXPECT_EQ(caption(), "新增");
    EXPECT_EQ(m_w->statusText(), "修正");

    select(1);
    EXPECT_EQ(ui::text(m_w, "Text1"), "大型汽车");
    EXPECT_EQ(ticked(), (QStringList{"小型汽车", "大型汽车"}));
    select(2);
    EXPECT_TRUE(ticked().isEmpty());

    // A category without types opens in new mode; 取消新增 then does nothing.
    ui::control<QComboBox>(m_w, "Combo2")->setCurrentIndex(1);
    EXPECT_TRUE(texts("List1").isEmpty());
    EXPECT_EQ(caption(), "取消新增");
    EXPECT_FALSE(ui::control<QPushButton>(m_w, "Command2")->isEnabled());
    ui::click(m_w, "Command1");
    EXPECT_EQ(caption(), "取消新增");
    EXPECT_TRUE(m_messages.shown().isEmpty());
}

TEST_P(VehicleTypesTest, ANewTypeKeepsTheTicksMadeWhileEnteringIt)
{
    open();
    ui::click(m_w, "Command1");
    EXPECT_EQ(caption(), "取消新增");
    EXPECT_EQ(m_w->statusText(), "新增");
    EXPECT_TRUE(ticked().isEmpty()) << "新增 clears the ticks";
    EXPECT_EQ(ui::text(m_w, "Text1"), "");
    EXPECT_FALSE(ui::control<QPushButton>(m_w, "Command2")->isEnabled());

    ui::setText(m_w, "Text1", "中型客车");
    tick("小型汽车", true);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();

    const auto row = db::first("SELECT ID, 种类, 限停, CZY_ID, Sc, interacted, updatedate FROM 车型 WHERE 车型 = '中型客车'");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("种类"), "机动车");
    EXPECT_EQ(row->text("限停"), "小型汽车,中型客车,");
    EXPECT_EQ(row->text("CZY_ID"), "1001");
    EXPECT_EQ(row->toInt("Sc", -1), 0);
    EXPECT_FALSE(row->isNull("updatedate"));
    EXPECT_EQ(master_ui::auditRows(),
              QStringList{QStringLiteral("新增记录 ID=%1|车型|车型设置|1001").arg(row->toInt("ID"))});

    EXPECT_EQ(texts("List1").last(), "中型客车");
    EXPECT_EQ(list("List1")->currentRow(), 3);
    EXPECT_EQ(ticked(), (QStringList{"小型汽车", "中型客车"}));
    EXPECT_EQ(caption(), "新增");
    EXPECT_EQ(m_w->statusText(), "修正");
}

TEST_P(VehicleTypesTest, EditingRenamesInBothListsAndWritesTheTicksOrNull)
{
    open();
    select(1);   // 大型汽车 admits itself and 小型汽车
    ui::setText(m_w, "Text1", "大型客车");
    tick("摩托车", true);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(restrictionOf("大型客车").toString(), "小型汽车,大型客车,摩托车,");
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型客车", "摩托车"}));
    EXPECT_EQ(texts("List2"), texts("List1"));
    // Other types keep the names they hold.
    EXPECT_EQ(restrictionOf("小型汽车").toString(), "小型汽车,");

    for (const QString &n : texts("List2"))
        tick(n, false);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(restrictionOf("大型客车").isNull());
    const qint64 id = db::scalar("SELECT ID FROM 车型 WHERE 车型 = '大型客车'").toLongLong();
    EXPECT_EQ(master_ui::auditRows(), (QStringList{QStringLiteral("修改记录 ID=%1|车型|车型设置|1001").arg(id),
                                                   QStringLiteral("修改记录 ID=%1|车型|车型设置|1001").arg(id)}));
}

// A type renamed or moved to another category at another workstation after
// the list was read: the fields show it as stored when it is chosen, and a
// save of the ticks neither puts the old name nor the old category back.
TEST_P(VehicleTypesTest, ATypeChangedElsewhereAfterListingKeepsItsNameAndCategory)
{
    open();
    const qint64 id = db::scalar("SELECT ID FROM 车型 WHERE 车型 = '摩托车'").toLongLong();
    sql("UPDATE 车型 SET 车型 = '二轮摩托', 种类 = '非机动车' WHERE ID = ?", {id});
    select(2);
    EXPECT_EQ(ui::text(m_w, "Text1"), "二轮摩托");
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型汽车", "二轮摩托"}));
    EXPECT_EQ(texts("List2"), texts("List1"));
    tick("小型汽车", true);
    for (int save = 0; save < 2; ++save) {
        ui::click(m_w, "Command3");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
        const auto r = db::first("SELECT 车型, 种类, 限停 FROM 车型 WHERE ID = ?", {id});
        EXPECT_EQ(r->text("车型"), "二轮摩托");
        EXPECT_EQ(r->text("种类"), "非机动车");
        EXPECT_EQ(r->text("限停"), "小型汽车,");
    }
}

TEST_P(VehicleTypesTest, ASaveWithoutANameOrWithACommaIsRefused)
{
    open();
    const QVariant before = db::scalar("SELECT COUNT(*) FROM 车型");
    ui::click(m_w, "Command1");
    ui::setText(m_w, "Text1", "   ");
    ui::click(m_w, "Command3");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(m_messages.last(), "请输入车型和种类");
    EXPECT_EQ(m_messages.shown().last().title, msg::fileTitle());

    ui::setText(m_w, "Text1", "轿车,货车");
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.last().contains("逗号")) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型"), before);
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

TEST_P(VehicleTypesTest, DeletingAnUnusedTypeAsksAndRemovesIt)
{
    open();
    select(2);   // 摩托车, named by nothing
    m_messages.answer(msg::No);
    ui::click(m_w, "Command2");
    EXPECT_EQ(m_messages.last(), "是否要删除 摩托车车型设置？");
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '摩托车'").toInt(), 1);

    const qint64 id = db::scalar("SELECT ID FROM 车型 WHERE 车型 = '摩托车'").toLongLong();
    m_messages.answer(msg::Yes);
    ui::click(m_w, "Command2");
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '摩托车'").toInt(), 0);
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型汽车"}));
    EXPECT_EQ(texts("List2"), texts("List1"));
    EXPECT_EQ(list("List1")->currentRow(), -1);
    EXPECT_EQ(ui::text(m_w, "Text1"), "");
    EXPECT_FALSE(ui::control<QPushButton>(m_w, "Command2")->isEnabled());
    EXPECT_EQ(master_ui::auditRows(), QStringList{QStringLiteral("删除记录 ID=%1|车型|车型设置|1001").arg(id)});

    // With no type selected, 确定 in edit mode says so and stores nothing.
    m_messages.clear();
    ui::setText(m_w, "Text1", "新车型");
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '新车型'").toInt(), 0);
}

TEST_P(VehicleTypesTest, ATypeStillNamedElsewhereIsNotDeleted)
{
    struct Case
    {
        const char *fixture;
        int row;            // in List1
        const char *said;   // part of the message
    };
    const Case cases[] = {
        {"INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型) VALUES ('01', '1', '001', '摩托车')", 2, "1个车位"},
        {"INSERT INTO 车位申请登记表 (管理处, 车库编号, 车型) VALUES ('01', '1', '摩托车')", 2, "1条定期登记"},
        {"UPDATE 车型 SET 限停 = NULL WHERE 车型 = '摩托车'", 0, "大型汽车"},   // 大型汽车 admits 小型汽车
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        sql("DELETE FROM 车位说明表");
        sql("DELETE FROM 车位申请登记表");
        sql(QString::fromUtf8(c.fixture));
        select(c.row);
        const QString name = ui::text(m_w, "Text1");
        m_messages.clear();
        m_messages.answer(msg::Yes);
        ui::click(m_w, "Command2");
        ASSERT_EQ(m_messages.shown().size(), 2);
        EXPECT_TRUE(m_messages.last().contains(QString::fromUtf8(c.said))) << m_messages.last().toStdString();
        EXPECT_TRUE(m_messages.last().contains("不能删除"));
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = ?", {name}).toInt(), 1);
        EXPECT_EQ(texts("List1").size(), 3);
    }
    EXPECT_TRUE(master_ui::auditRows().isEmpty());

    // A second row of the same name (a withdrawn one, as the suite may hold)
    // still stands for it: the first may go.
    sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('小型汽车', '非机动车', NULL, 1)");
    const vehicle_types::Dependants d =
        vehicle_types::remove(db::scalar("SELECT MIN(ID) FROM 车型 WHERE 车型 = '小型汽车'").toLongLong());
    EXPECT_FALSE(d.any());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '小型汽车'").toInt(), 1);
}

TEST_P(VehicleTypesTest, DeletingTheLastTypeOfACategoryEntersNewMode)
{
    sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('自行车', '非机动车', '自行车,', 0)");
    open();
    ui::control<QComboBox>(m_w, "Combo2")->setCurrentIndex(1);
    EXPECT_EQ(texts("List1"), QStringList{"自行车"});
    m_messages.answer(msg::Yes);
    ui::click(m_w, "Command2");
    EXPECT_TRUE(texts("List1").isEmpty());
    EXPECT_TRUE(texts("List2").isEmpty());
    EXPECT_EQ(caption(), "取消新增");

    // The next save adds a type of that category.
    ui::setText(m_w, "Text1", "电动自行车");
    ui::click(m_w, "Command3");
    EXPECT_EQ(db::scalar("SELECT 种类 FROM 车型 WHERE 车型 = '电动自行车'").toString(), "非机动车");
    EXPECT_EQ(restrictionOf("电动自行车").toString(), "电动自行车,");
}

TEST_P(VehicleTypesTest, ASecondTypeOfTheSameNameIsRefused)
{
    const QStringList before = master_ui::auditRows();
    const QVariant count = db::scalar("SELECT COUNT(*) FROM 车型");
    open();
    struct Case
    {
        int category;    // in Combo2
        int row;         // in List1, -1 for a new type
        const char *name;
    };
    const Case cases[] = {
        {0, -1, "大型汽车"},   // added in its own category
        {1, -1, "小型汽车"},   // or in the other one
        {0, 2, "小型汽车"},    // 摩托车 renamed to a name in use
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::control<QComboBox>(m_w, "Combo2")->setCurrentIndex(c.category);
        if (c.row >= 0)
            select(c.row);
        else if (caption() == "新增")
            ui::click(m_w, "Command1");
        const QStringList listed = texts("List1");
        ui::setText(m_w, "Text1", QString::fromUtf8(c.name));
        m_messages.clear();
        ui::click(m_w, "Command3");
        ASSERT_EQ(m_messages.shown().size(), 1);
        EXPECT_EQ(m_messages.last(), "车型已存在，请重新输入！");
        EXPECT_EQ(texts("List1"), listed);
        EXPECT_EQ(texts("List2"), listed);
    }
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型"), count);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '摩托车'").toInt(), 1);
    EXPECT_EQ(master_ui::auditRows(), before);

    // The unique index refuses what the check would have: another workstation
    // wrote the name between this one's check and its insert.
    EXPECT_THROW(vehicle_types::insertRow("大型汽车", "机动车", {}), vehicle_types::DuplicateName);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型"), count);
    // A withdrawn type's name is free.
    sql("UPDATE 车型 SET Sc = 1 WHERE 车型 = '摩托车'");
    EXPECT_NO_THROW(vehicle_types::add("摩托车", "机动车", {"摩托车"}));
}

TEST_P(VehicleTypesTest, TwoWorkstationsAddingOneNameAtOnceGetTheSameMessage)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite locks the whole file; the race needs a server";
    open();
    ui::click(m_w, "Command1");
    ui::setText(m_w, "Text1", "中型客车");
    // The other insert is not visible to the check; the index waits for its commit.
    master_ui::OtherWorkstation other("INSERT INTO 车型 (车型, 种类, Sc) VALUES ('中型客车', '机动车', 0)", {}, 300);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{"车型已存在，请重新输入！"});
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型汽车", "摩托车"}));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '中型客车'").toInt(), 1);
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

TEST_P(VehicleTypesTest, SavingATypeAnotherWorkstationDeletedStopsWithAnError)
{
    open();
    select(2);   // 摩托车
    const qint64 id = list("List1")->currentItem()->data(Qt::UserRole).toLongLong();
    sql("DELETE FROM 车型 WHERE ID = ?", {id});
    ui::setText(m_w, "Text1", "摩托");
    tick("小型汽车", true);
    ui::click(m_w, "Command3");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().startsWith("出现错误(3021) ")) << m_messages.last().toStdString();
    EXPECT_EQ(m_messages.shown().last().icon, msg::Icon::Information);
    EXPECT_EQ(texts("List1"), (QStringList{"小型汽车", "大型汽车", "摩托车"})) << "nothing renamed";
    EXPECT_EQ(texts("List2"), texts("List1"));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '摩托'").toInt(), 0);
    EXPECT_TRUE(master_ui::auditRows().isEmpty());
}

TEST(VehicleTypeText, RestrictionTextJoinsAndSplits)
{
    EXPECT_EQ(vehicle_types::joinRestriction({"小型汽车", "摩托车"}), QString("小型汽车,摩托车,"));
    EXPECT_FALSE(vehicle_types::joinRestriction({}).has_value());
    EXPECT_EQ(vehicle_types::splitRestriction("小型汽车,摩托车,"), (QStringList{"小型汽车", "摩托车"}));
    EXPECT_EQ(vehicle_types::splitRestriction("小型汽车,摩托车"), (QStringList{"小型汽车", "摩托车"}));
}

// A type stored with a blank at the end of its name (written elsewhere) and
// held by a space: its name box is not changed by the user, so a save of its
// restriction is no rename (it was refused as one, every time).
TEST_P(VehicleTypesTest, ANameLeftAsLoadedIsNoRenameAlsoWithABlankAtItsEnd)
{
    sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('轿车 ', '机动车', NULL, 0)");
    sql("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, Sc) VALUES ('01', '9', '001', '轿车 ', 0)");
    open();
    select(3);
    ASSERT_EQ(ui::text(m_w, "Text1"), "轿车 ");
    tick("小型汽车", true);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(restrictionOf("轿车 ").toString(), "小型汽车,");
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '轿车 '").toInt(), 1);
    // A name the user does change is still a rename, refused while in use.
    ui::setText(m_w, "Text1", "轿车");
    ui::click(m_w, "Command3");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().contains("不能改名")) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车型 WHERE 车型 = '轿车 '").toInt(), 1);
}

// The allowed types of a type as stored, against a list of types read when
// the window opened: a type another workstation added and allowed meanwhile
// (not in the list, so not ticked) stays allowed when the ticks are changed
// (it was dropped without a word); a ticked type another workstation deleted
// meanwhile is refused naming it, and the lists show the types as stored
// (it was stored, naming a type that no longer exists).
TEST_P(VehicleTypesTest, TicksKeepTypesTheListDoesNotShowAndRefuseATypeDeletedMeanwhile)
{
    open();
    sql("INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('中型汽车', '机动车', '中型汽车,', 0)");
    sql("UPDATE 车型 SET 限停 = '大型汽车,小型汽车,中型汽车,' WHERE 车型 = '大型汽车'");
    select(1);   // 大型汽车
    ASSERT_EQ(ticked(), (QStringList{"小型汽车", "大型汽车"}));
    tick("小型汽车", false);
    tick("摩托车", true);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(vehicle_types::splitRestriction(restrictionOf("大型汽车").toString()),
              (QStringList{"大型汽车", "摩托车", "中型汽车"}));

    sql("DELETE FROM 车型 WHERE 车型 = '小型汽车'");
    tick("小型汽车", true);
    m_messages.clear();
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{"车型“小型汽车”已被其他工作站删除或改名，请重新选择"});
    EXPECT_EQ(vehicle_types::splitRestriction(restrictionOf("大型汽车").toString()),
              (QStringList{"大型汽车", "摩托车", "中型汽车"}));
    EXPECT_EQ(texts("List2"), (QStringList{"大型汽车", "摩托车", "中型汽车"}));
    EXPECT_EQ(ui::text(m_w, "Text1"), "大型汽车");
}

// A type ticked while another workstation is deleting it: the save waits for
// that delete and is refused (it went ahead without waiting, and the 限停
// named a type deleted a moment later).
TEST_P(VehicleTypesTest, ATickedTypeBeingDeletedElsewhereIsWaitedForAndRefused)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite locks the whole file; the race needs a server";
    open();
    select(1);   // 大型汽车
    tick("摩托车", true);
    master_ui::OtherWorkstation other("DELETE FROM 车型 WHERE 车型 = '摩托车'", {}, 300);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{"车型“摩托车”已被其他工作站删除或改名，请重新选择"});
    EXPECT_EQ(restrictionOf("大型汽车").toString(), "大型汽车,小型汽车,");
}

} // namespace

VT_DB_TESTS(VehicleTypesTest);
