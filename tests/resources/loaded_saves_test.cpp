// Saves of a loaded record in the master-data windows, driven through their
// controls on both engines: the record the fields show is the one written,
// by the key it was loaded with; what another workstation stored meanwhile
// is never put back (a change of another value stays, a change of the same
// value refuses the save); a name still in use is not renamed; a record in
// use is not deleted, also while another workstation stores a space naming
// it.
#include "master_data_support.h"
#include "other_workstation.h"

#include "common/grid.h"
#include "common/message_box.h"
#include "resources/CW车位设置.h"
#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/plan_geometry.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <tuple>
#include <QTreeWidget>

namespace {

const QString kChanged = QStringLiteral("该记录已被其他工作站修改，请重新读取！");

class LoadedSavesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        master_ui::logInCashier();
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0303', '临时停车费', '停车收费')",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, 收费项目, 主管审批, Sc) "
            "VALUES (11, '01', '1', '一号库', 120, 'X99', 0, 0)",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, Sc) "
            "VALUES (12, '01', '9', '九号库', '北区', 30, 'N', '0301', 250, 1, 0)",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, 主管审批, Sc) VALUES (13, '01', '10', '十号库', 40, 0, 0)",
            "INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
            "VALUES (12, 15, 1, 50, 30, '60|5|首小时', '0303')",
            "INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('小型汽车', '机动车', '小型汽车,', 0)",
            "INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('大型汽车', '机动车', '大型汽车,小型汽车,', 0)",
            "INSERT INTO 车型 (车型, 种类, 限停, Sc) VALUES ('摩托车', '机动车', NULL, 0)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('开发商产权', 16761024, 1)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('公共车位', 16777152, 0)",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
        // Space 001 of 九号库 with its current owner 张三.
        std::tie(m_space, m_ownership) = master_ui::insertSpaceOneOfZhangSan(true);
    }
    void TearDown() override
    {
        // The space window goes first, with the popups its combos own.
        delete windows::findOpen<CW车位设置>();
        QCoreApplication::processEvents();
        DbTest::TearDown();
    }

    static QVariant value(const QString &sql, const QVariantList &binds = {}) { return db::scalar(sql, binds); }
    static QString text(const QString &sql, const QVariantList &binds = {}) { return db::scalar(sql, binds).toString(); }
    static QString money(const QString &sql, const QVariantList &binds = {})
    {
        return Money::fromVariant(db::scalar(sql, binds)).toString(2);
    }

    static CW车位设置 *openSpace() { return master_ui::openSpaceOne(); }

    qint64 m_space = 0;
    qint64 m_ownership = 0;
    msg::Recorder m_messages;
};

// ---------------------------------------------------------------- the record shown

// Click 九号库, move the grid's cursor with the arrow keys, press 确定: the
// garage the fields show is saved, and 删除 deletes that one too.
TEST_P(LoadedSavesTest, GarageWindowSavesAndDeletesTheGarageShownWhereverTheCursorIs)
{
    sql(QStringLiteral("DELETE FROM 车位产权"));
    sql(QStringLiteral("DELETE FROM 车位说明表"));   // 九号库 may go
    auto *w = windows::single<CW车库>();
    master_ui::show(w);
    master_ui::choose(ui::control<QComboBox>(w, "Combo1"), "01");
    FlexGrid *grid = master_ui::grid(w, "MSFlexGrid1");
    ASSERT_EQ(master_ui::gridRow(grid, 2).mid(1, 2), (QStringList{"9", "九号库"}));
    master_ui::clickCell(grid, 2, 2);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Up);
    ASSERT_EQ(grid->row(), 1) << "the cursor is on 一号库";
    ASSERT_EQ(ui::text(w, "Text1"), "九号库") << "the fields still show 九号库";

    ui::setText(w, "Text1", "九号车库");
    ui::click(w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 车库名 FROM 车库名 WHERE ID = 12"), "九号车库");
    const auto first = db::first("SELECT * FROM 车库名 WHERE ID = 11");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text("车库名"), "一号库");
    EXPECT_EQ(first->toInt("容量"), 120);
    EXPECT_EQ(first->text("收费项目"), "X99");
    EXPECT_EQ(first->money("无固定车位收费标准"), Money());
    EXPECT_TRUE(first->isNull("车位编号字"));
    EXPECT_EQ(first->toInt("主管审批"), 0);
    EXPECT_EQ(grid->textMatrix(1, 2), "一号库");
    EXPECT_EQ(grid->textMatrix(2, 2), "九号车库");

    // 删除 with the cursor moved again: the garage shown goes.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(grid->row(), 3) << "the cursor is on 十号库";
    ASSERT_EQ(ui::text(w, "Text1"), "九号车库");
    m_messages.clear();
    m_messages.answer(msg::Ok);
    ui::click(w, "Command1(1)");
    EXPECT_EQ(m_messages.texts(), (QStringList{"是否要删除该车库？", "记录删除成功"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车库名 WHERE ID = 12").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车库名 WHERE ID IN (11, 13)").toInt(), 2);
}

// ---------------------------------------------------------------- changes made elsewhere

TEST_P(LoadedSavesTest, GarageSaveKeepsAStandardChangedElsewhereAndRefusesToWriteOverIt)
{
    auto *w = windows::single<CW车库>();
    master_ui::show(w);
    master_ui::choose(ui::control<QComboBox>(w, "Combo1"), "01");
    FlexGrid *grid = master_ui::grid(w, "MSFlexGrid1");
    master_ui::clickCell(grid, 2, 2);   // 九号库, standard 250
    ui::setText(w, "Text1", "九号车库");
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车库名 SET 无固定车位收费标准 = 300 WHERE ID = 12"), {}}});
        ui::click(w, "Command1(0)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 车库名 FROM 车库名 WHERE ID = 12"), "九号车库");
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), "300.00");
    // After the save the window shows the garage as stored, the standard
    // stored elsewhere too.
    EXPECT_EQ(ui::text(w, "Text7"), "300");

    // The standard itself, changed from the 300 this window showed while
    // another workstation stored 320: refused, and shown as stored.
    sql(QStringLiteral("UPDATE 车库名 SET 无固定车位收费标准 = 320 WHERE ID = 12"));
    ui::setText(w, "Text7", "280");
    ui::click(w, "Command1(0)");
    EXPECT_EQ(m_messages.texts(), QStringList{kChanged});
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), "320.00");
    EXPECT_EQ(ui::text(w, "Text7"), "320");
    EXPECT_EQ(ui::text(w, "Text1"), "九号车库");
    // Shown as stored, the next change goes through.
    m_messages.clear();
    ui::setText(w, "Text7", "280");
    ui::click(w, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), "280.00");
}

TEST_P(LoadedSavesTest, TariffSaveKeepsACapChangedElsewhereAndRefusesToWriteOverIt)
{
    auto *w = windows::single<Frm临停计费标准设置>();
    master_ui::show(w);
    master_ui::choose(ui::control<QComboBox>(w, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(w, "Combo2(1)"), "[9]");
    ASSERT_EQ(ui::text(w, "Text3"), "50");
    ui::setText(w, "Text1", "20");
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车库临停计费标准 SET 上限额 = 80 WHERE 车库ID = 12"), {}}});
        ui::click(w, "Command3");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12"), "80.00");
    EXPECT_EQ(money("SELECT 免费时间 FROM 车库临停计费标准 WHERE 车库ID = 12"), "20.00");

    // Changed again elsewhere after this window showed 80: a cap typed here
    // is refused and the stored one shown.
    sql(QStringLiteral("UPDATE 车库临停计费标准 SET 上限额 = 90 WHERE 车库ID = 12"));
    ui::setText(w, "Text3", "60");
    ui::click(w, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{kChanged});
    EXPECT_EQ(money("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12"), "90.00");
    EXPECT_EQ(ui::text(w, "Text3"), "90");
}

// Amounts stored elsewhere with more decimals than four (SQLite keeps the
// double 100/3; PostgreSQL's column keeps 33.3333) and so more than the
// boxes take: shown at four decimals, left as loaded they stay as stored
// while the other fields are saved, and retyped they are saved, compared
// with what was loaded at the column's four decimals.
TEST_P(LoadedSavesTest, AnAmountStoredWithMoreDecimalsIsKeptWhenLeftAndSavedWhenRetyped)
{
    sql(QStringLiteral("UPDATE 车库名 SET 无固定车位收费标准 = 100.0 / 3 WHERE ID = 12"));
    sql(QStringLiteral("UPDATE 车库临停计费标准 SET 上限额 = 100.0 / 3 WHERE 车库ID = 12"));
    sql(QStringLiteral("UPDATE 车位说明表 SET 收费标准 = 100.0 / 3, 费用 = 200.0 / 3 WHERE ID = ?"), {m_space});
    sql(QStringLiteral("UPDATE 车位产权 SET 费用 = 200.0 / 3 WHERE ID = ?"), {m_ownership});
    const auto stored = [](const char *sql, const QVariantList &binds = {}) {
        return db::scalar(QString::fromUtf8(sql), binds).toString();
    };
    const QString garageStandard = stored("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12");
    const QString cap = stored("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12");
    const QString spaceStandard = stored("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space});
    const QString amount = stored("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership});

    auto *garage = windows::single<CW车库>();
    master_ui::show(garage);
    master_ui::choose(ui::control<QComboBox>(garage, "Combo1"), "01");
    master_ui::clickCell(master_ui::grid(garage, "MSFlexGrid1"), 2, 2);   // 九号库
    ASSERT_EQ(ui::text(garage, "Text7"), "33.3333");
    ui::setText(garage, "Text2", "南区");
    ui::click(garage, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 说明 FROM 车库名 WHERE ID = 12"), "南区");
    EXPECT_EQ(stored("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), garageStandard);
    ui::setText(garage, "Text7", "33.33");
    ui::click(garage, "Command1(0)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), "33.33");
    m_messages.clear();

    auto *tariff = windows::single<Frm临停计费标准设置>();
    master_ui::show(tariff);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    ASSERT_EQ(ui::text(tariff, "Text3"), "33.3333");
    ui::setText(tariff, "Text1", "20");
    ui::click(tariff, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 免费时间 FROM 车库临停计费标准 WHERE 车库ID = 12"), "20.00");
    EXPECT_EQ(stored("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12"), cap);
    ui::setText(tariff, "Text3", "33.33");
    ui::click(tariff, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12"), "33.33");
    m_messages.clear();

    CW车位设置 *space = openSpace();
    ASSERT_EQ(ui::text(space, "Text1(3)"), "33.3333");
    ASSERT_EQ(ui::text(space, "Text4"), "66.6667");
    ui::setText(space, "Text5", "粤B12345");
    ui::click(space, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 车牌号 FROM 车位产权 WHERE ID = ?", {m_ownership}), "粤B12345");
    EXPECT_EQ(stored("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space}), spaceStandard);
    EXPECT_EQ(stored("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), amount);
    ui::setText(space, "Text1(3)", "33.33");
    ui::setText(space, "Text4", "66.67");
    ui::click(space, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(money("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space}), "33.33");
    EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), "66.67");
    EXPECT_EQ(money("SELECT 费用 FROM 车位说明表 WHERE ID = ?", {m_space}), "66.67");
}

TEST_P(LoadedSavesTest, VehicleTypeSaveKeepsARestrictionChangedElsewhereAndRefusesToWriteOverIt)
{
    auto *w = windows::single<CW车型设置>();
    master_ui::show(w);
    auto *types = ui::control<QListWidget>(w, "List1");
    auto *ticks = ui::control<QListWidget>(w, "List2");
    types->setCurrentRow(2);   // 摩托车, no restriction
    ASSERT_EQ(ui::text(w, "Text1"), "摩托车");
    ui::setText(w, "Text1", "二轮摩托车");
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车型 SET 限停 = '小型汽车,' WHERE 车型 = '摩托车'"), {}}});
        ui::click(w, "Command3");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 限停 FROM 车型 WHERE 车型 = '二轮摩托车'"), "小型汽车,");
    // After the save the type is shown as stored, the restriction too.
    EXPECT_EQ(ticks->item(0)->checkState(), Qt::Checked);

    // A tick set here on the restriction this window showed, while another
    // workstation stored another one: refused, and the type is shown as stored.
    sql(QStringLiteral("UPDATE 车型 SET 限停 = '二轮摩托车,' WHERE 车型 = '二轮摩托车'"));
    ticks->item(1)->setCheckState(Qt::Checked);   // 大型汽车
    ui::click(w, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{kChanged});
    EXPECT_EQ(text("SELECT 限停 FROM 车型 WHERE 车型 = '二轮摩托车'"), "二轮摩托车,");
    EXPECT_EQ(ui::text(w, "Text1"), "二轮摩托车");
    EXPECT_EQ(ticks->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(ticks->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(ticks->item(2)->checkState(), Qt::Checked);
}

// The ownership as the panel loaded it is what a save compares with, in
// 车位产权 and in the space's copy.
TEST_P(LoadedSavesTest, OwnershipSaveKeepsValuesChangedElsewhereAndRefusesToWriteOverThem)
{
    CW车位设置 *w = openSpace();
    ASSERT_TRUE(w->Picture8->isVisible());
    ASSERT_EQ(ui::text(w, "Text4"), "300");
    ui::setText(w, "Text5", "粤B12345");
    {
        OtherWorkstation other({
            {QStringLiteral("UPDATE 车位产权 SET 费用 = 450 WHERE ID = ?"), {m_ownership}},
            {QStringLiteral("UPDATE 车位说明表 SET 费用 = 450, 车型 = '大型汽车', 产权类别 = '开发商产权', 收费标准 = 120 "
                            "WHERE ID = ?"),
             {m_space}},
        });
        ui::click(w, "Command1(2)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 车牌号 FROM 车位产权 WHERE ID = ?", {m_ownership}), "粤B12345");
    EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), "450.00");
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE ID = ?"), {m_space});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text("车牌号"), "粤B12345");
    EXPECT_EQ(s->money("费用").toString(2), "450.00");
    EXPECT_EQ(s->text("车型"), "大型汽车");
    EXPECT_EQ(s->text("产权类别"), "开发商产权");
    EXPECT_EQ(s->money("收费标准").toString(2), "120.00");
    // After the save the panel shows the space and the period as stored.
    EXPECT_EQ(ui::text(w, "Text4"), "450");
    EXPECT_EQ(ui::text(w, "Combo2"), "大型汽车");
    EXPECT_EQ(ui::text(w, "Text1(3)"), "120");

    // The amount itself, changed from the 450 this panel showed while
    // another workstation stored 480: refused in both tables, and the panel
    // shows the space as stored.
    sql(QStringLiteral("UPDATE 车位产权 SET 费用 = 480 WHERE ID = ?"), {m_ownership});
    sql(QStringLiteral("UPDATE 车位说明表 SET 费用 = 480 WHERE ID = ?"), {m_space});
    ui::setText(w, "Text4", "350");
    ui::click(w, "Command1(2)");
    EXPECT_EQ(m_messages.texts(), QStringList{kChanged});
    EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), "480.00");
    EXPECT_EQ(money("SELECT 费用 FROM 车位说明表 WHERE ID = ?", {m_space}), "480.00");
    EXPECT_EQ(ui::text(w, "Text4"), "480");
    EXPECT_EQ(ui::text(w, "Combo2"), "大型汽车");
}

TEST_P(LoadedSavesTest, CategorySaveKeepsAColourChangedElsewhere)
{
    CW车位设置 *w = openSpace();
    ui::click(w, "Image2(0)");
    ui::click(w, "Label8");
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                      w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(3, 1)).center());
    ASSERT_EQ(ui::text(w, "Text3"), "公共车位");
    ui::click(w, "Check2");   // 显示 on
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车位产权类别 SET 颜色 = 12648447 WHERE 类别 = '公共车位'"), {}}});
        ui::click(w, "Command4");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto c = db::first(QStringLiteral("SELECT 颜色, 显示 FROM 车位产权类别 WHERE 类别 = '公共车位'"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->toInt("颜色"), 12648447);
    EXPECT_EQ(c->toInt("显示"), 1);
}

// ---------------------------------------------------------------- renames

TEST_P(LoadedSavesTest, ATypeOrCategoryThatRecordsNameIsNotRenamed)
{
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型) VALUES ('01', '9', '002', '大型汽车')"));
    sql(QStringLiteral("UPDATE 车位说明表 SET 车型 = '大型汽车' WHERE ID = ?"), {m_space});
    auto *types = windows::single<CW车型设置>();
    master_ui::show(types);
    ui::control<QListWidget>(types, "List1")->setCurrentRow(1);
    ASSERT_EQ(ui::text(types, "Text1"), "大型汽车");
    ui::setText(types, "Text1", "大型客车");
    ui::click(types, "Command3");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_TRUE(m_messages.last().contains("不能改名")) << m_messages.last().toStdString();
    EXPECT_TRUE(m_messages.last().contains("1个车位")) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车型 WHERE 车型 = '大型汽车'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车型 WHERE 车型 = '大型客车'").toInt(), 0);
    EXPECT_EQ(ui::control<QListWidget>(types, "List1")->item(1)->text(), "大型汽车");

    // Named only by another type's 限停, the name still stays.
    sql(QStringLiteral("DELETE FROM 车位申请登记表"));
    sql(QStringLiteral("UPDATE 车位说明表 SET 车型 = '小型汽车' WHERE ID = ?"), {m_space});
    sql(QStringLiteral("UPDATE 车型 SET 限停 = '小型汽车,大型汽车,' WHERE 车型 = '小型汽车'"));
    m_messages.clear();
    ui::click(types, "Command3");
    EXPECT_TRUE(m_messages.last().contains("小型汽车")) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车型 WHERE 车型 = '大型客车'").toInt(), 0);
    delete types;

    // A category that a live space carries keeps its name; its colour may change.
    CW车位设置 *w = openSpace();
    ui::click(w, "Image2(0)");
    ui::click(w, "Label8");
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                      w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(1, 1)).center());
    ASSERT_EQ(ui::text(w, "Text3"), "业主产权");
    ui::setText(w, "Text3", "业主车位");
    m_messages.clear();
    ui::click(w, "Command4");
    EXPECT_EQ(m_messages.texts(), QStringList{"还有车位属于该产权类别，不能改名！"});
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车位产权类别 WHERE 类别 = '业主产权'").toInt(), 1);
    ui::setText(w, "Text3", "业主产权");
    ui::click(w, "Option1(5)");
    m_messages.clear();
    ui::click(w, "Command4");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT 颜色 FROM 车位产权类别 WHERE 类别 = '业主产权'").toInt(), 0x00FFC0C0);
}

// A category stored with a blank at the end of its name (written elsewhere)
// and carried by a live space: a new colour is no rename (it was refused as
// one, every time); the boxes then show the category as stored.
TEST_P(LoadedSavesTest, ACategoryNameLeftAsLoadedIsNoRenameAlsoWithABlankAtItsEnd)
{
    sql(QStringLiteral("UPDATE 车位产权类别 SET 类别 = '业主产权 ' WHERE 类别 = '业主产权'"));
    sql(QStringLiteral("UPDATE 车位说明表 SET 产权类别 = '业主产权 ' WHERE ID = ?"), {m_space});
    CW车位设置 *w = openSpace();
    ui::click(w, "Image2(0)");
    ui::click(w, "Label8");
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                      w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(1, 1)).center());
    ASSERT_EQ(ui::text(w, "Text3"), "业主产权 ");
    ui::click(w, "Option1(5)");
    m_messages.clear();
    ui::click(w, "Command4");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT 颜色 FROM 车位产权类别 WHERE 类别 = '业主产权 '").toInt(), 0x00FFC0C0);
    EXPECT_EQ(ui::text(w, "Text3"), "业主产权 ");
    // Renamed by the user while the space carries it: refused.
    ui::setText(w, "Text3", "业主产权");
    m_messages.clear();
    ui::click(w, "Command4");
    EXPECT_EQ(m_messages.texts(), QStringList{"还有车位属于该产权类别，不能改名！"});
}

// After 确定 the space window shows the space and its period as stored: a
// standard typed "12.5元" as 12.5, an emptied name as empty (Null), an
// owner's blanks trimmed; and the next change, compared with that, goes
// through.
TEST_P(LoadedSavesTest, TheSpaceWindowShowsWhatItStoredAndSavesTheNextChange)
{
    CW车位设置 *w = openSpace();
    ui::setText(w, "Text1(3)", "12.5元");
    ui::setText(w, "Text1(2)", "");
    ui::setText(w, "Text6", " 张三 ");
    ui::setText(w, "Text4", "300.50");
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE ID = ?"), {m_space});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->money("收费标准").toString(2), "12.50");
    EXPECT_TRUE(s->isNull("车位名称"));
    EXPECT_EQ(s->text("产权人"), "张三");
    EXPECT_EQ(ui::text(w, "Text1(3)"), "12.5");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "");
    EXPECT_EQ(ui::text(w, "Text6"), "张三");
    EXPECT_EQ(ui::text(w, "Text4"), "300.5");

    ui::setText(w, "Text1(2)", "一号位");
    ui::setText(w, "Text1(3)", "13");
    ui::setText(w, "Text5", "粤B54321");
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(text("SELECT 车位名称 FROM 车位说明表 WHERE ID = ?", {m_space}), "一号位");
    EXPECT_EQ(money("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space}), "13.00");
    EXPECT_EQ(text("SELECT 车牌号 FROM 车位产权 WHERE ID = ?", {m_ownership}), "粤B54321");
}

// ---------------------------------------------------------------- deletes

// The other workstation stores a space as the space window does: it locks
// the rows of the garage and the vehicle type the space names, then writes
// it, and commits only once this workstation waits for those rows.
TEST_P(LoadedSavesTest, ATypeOrGarageGivenASpaceMeanwhileIsNotDeleted)
{
    auto *types = windows::single<CW车型设置>();
    master_ui::show(types);
    ui::control<QListWidget>(types, "List1")->setCurrentRow(2);   // 摩托车, named by nothing yet
    m_messages.answer(msg::Yes);
    {
        OtherWorkstation other({
            {QStringLiteral("SELECT ID FROM 车型 WHERE 车型 = '摩托车'") + db::dialect::forUpdate(), {}},
            {QStringLiteral("UPDATE 车位说明表 SET 车型 = '摩托车' WHERE ID = ?"), {m_space}},
        });
        ui::click(types, "Command2");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.last().contains("不能删除")) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车型 WHERE 车型 = '摩托车'").toInt(), 1);

    auto *garages = windows::single<CW车库>();
    master_ui::show(garages);
    master_ui::choose(ui::control<QComboBox>(garages, "Combo1"), "01");
    master_ui::clickCell(master_ui::grid(garages, "MSFlexGrid1"), 3, 2);   // 十号库, no spaces yet
    ASSERT_EQ(ui::text(garages, "Text1"), "十号库");
    m_messages.clear();
    m_messages.answer(msg::Ok);
    {
        OtherWorkstation other({
            {QStringLiteral("SELECT ID FROM 车库名 WHERE 管理处 = '01' AND 车库编号 = '10' AND Sc = 0")
                 + db::dialect::forUpdate(),
             {}},
            {QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, Sc) VALUES ('01', '10', '001', 0)"), {}},
        });
        ui::click(garages, "Command1(1)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.last().contains("不能删除")) << m_messages.last().toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM 车库名 WHERE ID = 13").toInt(), 1);
}

} // namespace

VT_DB_TESTS(LoadedSavesTest);
