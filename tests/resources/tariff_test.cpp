// The temporary-parking tariff window and its period text, on both engines.
#include "master_data_support.h"

#include "common/grid.h"
#include "common/message_box.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/loaded_record.h"
#include "common/money_input.h"
#include "resources/tariff_store.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each period is three fields joined by "|", and periods are joined by "{}". The three rows here
// become "60|5|首小时{}60|3|{}-|0.5|夜间" and split back to the same list. An empty list and an empty
// string map to each other.
TEST(TariffPeriodText, JoinsAndSplitsAsOtherProgramsReadIt)
{
    const QList<tariffs::Period> three{{"60", "5", "首小时"}, {"60", "3", ""}, {"-", "0.5", "夜间"}};
    EXPECT_EQ(tariffs::joinPeriods(three), "60|5|首小时{}60|3|{}-|0.5|夜间");
    EXPECT_EQ(tariffs::splitPeriods("60|5|首小时{}60|3|{}-|0.5|夜间"), three);
    EXPECT_EQ(tariffs::joinPeriods({}), "");
    EXPECT_TRUE(tariffs::splitPeriods("").isEmpty());
    // Rows written elsewhere: fewer fields are empty, more are ignored.
    EXPECT_EQ(tariffs::splitPeriods("30{}60|2|a|b"),
              (QList<tariffs::Period>{{"30", "", ""}, {"60", "2", "a"}}));
    // fitsPeriodText refuses a "|" or the pair "{}". Lone braces and quotes pass, since only "{}"
    // separates periods.
    EXPECT_FALSE(tariffs::fitsPeriodText("a|b"));
    EXPECT_FALSE(tariffs::fitsPeriodText("a{}b"));
    EXPECT_TRUE(tariffs::fitsPeriodText("{a} 'b'"));
}

// Text with no number is not refused: leading() is ok and yields zero, as "abc", "" and "." show.
// "7." comes out as "7", and ".5" as "0.5". Too many digits are refused as TooLarge, and a leading
// minus is refused as Negative rather than skipped.
TEST(TariffNumbers, TheLeadingNumberIsStored)
{
    const struct
    {
        const char *text;
        const char *stored;
    } cases[] = {{"15分钟", "15"}, {" 12.5元", "12.5"}, {"abc", "0"}, {"", "0"}, {".5", "0.5"}, {"7.", "7"}, {".", "0"}};
    for (const auto &c : cases) {
        // Leading spaces are passed over, as " 12.5元" shows. Only the number at the start is kept,
        // and any unit text after it is dropped.
        const money_input::Checked n = money_input::leading(QString::fromUtf8(c.text), money_input::kFourDecimals);
        EXPECT_TRUE(n.ok()) << c.text;
        EXPECT_EQ(money_input::plain(n.value), QString::fromUtf8(c.stored)) << c.text;
    }
    EXPECT_EQ(money_input::leading("123456789012345678901", money_input::kFourDecimals).refusal,
              money_input::Refusal::TooLarge);
    EXPECT_EQ(money_input::leading("-3", money_input::kFourDecimals).refusal, money_input::Refusal::Negative);
}

TEST(TariffNote, WrapsBetweenClausesWhereTheyFit)
{
    // room is exactly the width of a+b. So a+b+b breaks before the second b. One pixel less and
    // a+b no longer fits, so the break moves back to the end of clause a, after its "，".
    const QFontMetrics fm(QApplication::font());
    const QString a = QStringLiteral("一二三四，");
    const QString b = QStringLiteral("五六。");
    const QString c = QStringLiteral("七八九十一二三四五六七八九十。");
    const int room = fm.horizontalAdvance(a + b);
    EXPECT_EQ(WrapAtClauses(a + b + b, fm, room), a + b + u'\n' + b);
    EXPECT_EQ(WrapAtClauses(a + b + b, fm, room - 1), a + u'\n' + b + b);
    // A clause wider than a line is broken inside it, and only there.
    const QString wrapped = WrapAtClauses(a + c, fm, fm.horizontalAdvance(c) / 2);
    EXPECT_TRUE(wrapped.startsWith(a + u'\n')) << wrapped.toStdString();
    EXPECT_EQ(QString(wrapped).remove(u'\n'), a + c);
    for (const QString &line : wrapped.split(u'\n'))
        EXPECT_LE(fm.horizontalAdvance(line), fm.horizontalAdvance(c) / 2) << line.toStdString();
}

// Adds two offices, four charge items and four garages, with 0309 ended by its 终止日期. Only garage
// 12 gets a tariff row, with three periods. Garage 14 belongs to office 02, so choosing another
// office must replace the garage list.
class TariffTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When DbTest skips or fails, the inserts and the cashier login are not run against a
        // database it did not prepare.
        if (IsSkipped() || HasFatalFailure())
            return;
        master_ui::logInCashier();
        // The garage numbers '10', '2' and '1' are text. The list checked later, "[1]", "[2]",
        // "[10]", is therefore in numeric order, not text order.
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '商务中心', 'D01', 1)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0303', '临时停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别, 终止日期) VALUES ('0309', '旧临停费', '停车收费', '2023-12-31')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0101', '物业管理费', '物业收费')",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, Sc) VALUES (11, '01', '10', '十号库', 10, 0)",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, Sc) VALUES (12, '01', '2', '二号库', 10, 0)",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, Sc) VALUES (13, '01', '1', '一号库', 10, 0)",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, Sc) VALUES (14, '02', '1', '商务库', 10, 0)",
            "INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
            "VALUES (12, 15, 1, 50, 30, '60|5|首小时{}60|3|{}120|8|夜间', '0303')",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
    }

    // Every helper below dereferences m_w, so each test calls open() first.
    Frm临停计费标准设置 *open()
    {
        m_w = windows::single<Frm临停计费标准设置>();
        master_ui::show(m_w);
        return m_w;
    }
    FlexGrid *grid() { return master_ui::grid(m_w, "MSFlexGrid1"); }
    // Index 0 is the office list and index 1 is the garage list, as openGarage uses them.
    QComboBox *combo(int i) { return ui::control<QComboBox>(m_w, QStringLiteral("Combo2(%1)").arg(i)); }
    QLineEdit *editor() { return ui::control<QLineEdit>(m_w, "Text4"); }
    bool enabled(const char *name) { return ui::control<QPushButton>(m_w, name)->isEnabled(); }
    // The office must be chosen first, because choosing it fills the garage list. prefix picks a
    // garage such as "[1]".
    void openGarage(const QString &prefix)
    {
        master_ui::choose(combo(0), "01");
        master_ui::choose(combo(1), prefix);
    }
    // Types into the editor box, then Enter.
    void enter(const QString &text)
    {
        EXPECT_TRUE(editor()->isVisible());
        editor()->clear();
        master_ui::typeInto(editor(), text);
        QTest::keyClick(editor(), Qt::Key_Return);
    }
    // Starts at row 1, so row 0 is left out. The trailing blank row is included, which is why the
    // expected lists end in "".
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 1; r < grid()->rows(); ++r)
            out << grid()->textMatrix(r, c);
        return out;
    }
    // Returns nullopt when the garage has no tariff row. Tests use this to prove nothing was
    // inserted.
    std::optional<db::Row> stored(qint64 garage)
    {
        return db::first("SELECT * FROM 车库临停计费标准 WHERE 车库ID = ?", {garage});
    }
    // Opens the item tree with Command5 and clicks the first node at any depth whose text starts
    // with dh. The return inside the loop means only that first match is used, and FAIL is reached
    // only when nothing matched.
    void pickItem(const QString &dh)
    {
        ui::click(m_w, "Command5");
        auto *tree = ui::control<QTreeWidget>(m_w, "TreeView1");
        ASSERT_TRUE(tree->isVisible());
        for (QTreeWidgetItem *node : tree->findItems(dh, Qt::MatchStartsWith | Qt::MatchRecursive)) {
            Q_EMIT tree->itemClicked(node, 0);
            return;
        }
        FAIL() << "no item " << dh.toStdString();
    }

    Frm临停计费标准设置 *m_w = nullptr;
    // Records every message box shown. It also supplies the answer to Yes/No questions through
    // answer().
    msg::Recorder m_messages;
};

TEST_P(TariffTest, ChoosingAGarageShowsItsTariff)
{
    open();
    // Before a garage is chosen, save, add and delete are all disabled and Text1 shows "0".
    EXPECT_FALSE(enabled("Command3")) << "保存 waits for a garage";
    EXPECT_FALSE(enabled("Command1"));
    EXPECT_FALSE(enabled("Command2"));
    EXPECT_EQ(ui::text(m_w, "Text1"), "0");
    EXPECT_EQ(master_ui::items(combo(0)), (QStringList{"01 滨江花园", "02 商务中心"}));
    auto *tree = ui::control<QTreeWidget>(m_w, "TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "停车收费");
    // 0309 has a 终止日期, so only two of the three 停车收费 items are children.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2) << "ended items are not offered";
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "物业收费");

    // The count is reset so that only statements run by choosing the office are counted. Exactly
    // one means the combo is filled without a garage being chosen as a side effect.
    db::resetStatementCount();
    master_ui::choose(combo(0), "01");
    EXPECT_EQ(db::statementCount(), 1) << "the garage list only: filling it chooses no garage";
    EXPECT_EQ(master_ui::items(combo(1)), (QStringList{"[1] 一号库", "[2] 二号库", "[10] 十号库"}));
    EXPECT_EQ(combo(1)->currentIndex(), -1);
    EXPECT_FALSE(enabled("Command3"));

    master_ui::choose(combo(1), "[2]");
    EXPECT_TRUE(enabled("Command3"));
    EXPECT_TRUE(enabled("Command1"));
    EXPECT_FALSE(enabled("Command2"));
    // These values come from garage 12's fixture row. 免费时间 15 goes to Text1, 计零点时间 30 to Text2,
    // 上限额 50 to Text3, and 零点计费 1 checks Check1.
    EXPECT_EQ(ui::text(m_w, "Text1"), "15");
    EXPECT_EQ(ui::text(m_w, "Text2"), "30");
    EXPECT_EQ(ui::text(m_w, "Text3"), "50");
    EXPECT_TRUE(ui::control<QCheckBox>(m_w, "Check1")->isChecked());
    EXPECT_EQ(ui::text(m_w, "Text5"), "0303 临时停车费");
    // Three stored periods plus one trailing blank row. Column 0 holds the period numbers.
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", ""}));
    EXPECT_EQ(column(1), (QStringList{"60", "60", "120", ""}));
    EXPECT_EQ(column(3), (QStringList{"首小时", "", "夜间", ""}));
    // gridTag holds the ID of the loaded tariff row and is empty when the garage has none.
    EXPECT_EQ(m_w->gridTag(), stored(12)->text("ID"));

    // A garage without a tariff shows empty values, not the garage before.
    master_ui::choose(combo(1), "[1]");
    EXPECT_EQ(ui::text(m_w, "Text1"), "0");
    EXPECT_EQ(ui::text(m_w, "Text2"), "0");
    EXPECT_EQ(ui::text(m_w, "Text3"), "0");
    EXPECT_FALSE(ui::control<QCheckBox>(m_w, "Check1")->isChecked());
    EXPECT_EQ(ui::text(m_w, "Text5"), "");
    // A header plus one blank row, with the editor already open on row 1, column 1, ready for the
    // first 时长.
    EXPECT_EQ(grid()->rows(), 2);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(grid()->row(), 1);
    EXPECT_EQ(grid()->col(), 1);
    EXPECT_EQ(m_w->gridTag(), "");

    // Choosing an office again disables the buttons until a garage is chosen.
    master_ui::choose(combo(0), "02");
    EXPECT_EQ(master_ui::items(combo(1)), QStringList{"[1] 商务库"});
    EXPECT_FALSE(enabled("Command3"));
    EXPECT_FALSE(enabled("Command1"));
    // Only row 0 is left until a garage of the new office is chosen.
    EXPECT_EQ(grid()->rows(), 1);
}

TEST_P(TariffTest, ANewTariffIsEnteredThroughTheEditorAndStored)
{
    open();
    openGarage("[1]");
    // Editor open at row 1, column 1: 时长, Enter, 标准, Enter, 说明, Enter.
    enter("30");
    EXPECT_EQ(grid()->col(), 2);
    EXPECT_EQ(grid()->textMatrix(1, 0), "1") << "the first Enter makes it a period row";
    EXPECT_TRUE(enabled("Command2"));
    enter("4.5");
    EXPECT_EQ(grid()->col(), 3);
    enter("首半小时");
    EXPECT_EQ(grid()->col(), 3) << "Enter in 说明 stays there";

    ui::click(m_w, "Command1");   // 添加时段: a blank row, the editor in its first cell
    EXPECT_EQ(grid()->rows(), 3);
    EXPECT_EQ(grid()->row(), 2);
    EXPECT_EQ(grid()->col(), 1);
    enter("60");
    enter("3");
    ui::click(m_w, "Command1");
    // Rows are now the header, two periods and one blank. A second add while the last row is still
    // blank makes no new row.
    ui::click(m_w, "Command1");   // the blank row is reused, not doubled
    EXPECT_EQ(grid()->rows(), 4);

    // "10分钟" is stored as its leading number, 10.
    ui::setText(m_w, "Text1", "10分钟");
    ui::setText(m_w, "Text3", "40");
    ui::control<QCheckBox>(m_w, "Check1")->setChecked(true);
    ui::click(m_w, "Command3");
    // Save is refused until a charge item is chosen, and no row is inserted for garage 13.
    EXPECT_EQ(m_messages.last(), "请选择对应收费项目");
    EXPECT_FALSE(stored(13).has_value());

    ui::click(m_w, "Command5");
    auto *tree = ui::control<QTreeWidget>(m_w, "TreeView1");
    // Clicking a category node picks nothing and leaves the tree open.
    Q_EMIT tree->itemClicked(tree->topLevelItem(0), 0);   // a category: nothing
    EXPECT_EQ(ui::text(m_w, "Text5"), "");
    EXPECT_TRUE(tree->isVisible());
    ui::click(m_w, "Command5");
    pickItem("0303");
    EXPECT_EQ(ui::text(m_w, "Text5"), "0303 临时停车费");
    EXPECT_FALSE(tree->isVisible());

    m_messages.clear();
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    auto row = stored(13);
    ASSERT_TRUE(row.has_value());
    // The trailing blank row is not written. The second period has an empty note, so its text ends
    // in "|".
    EXPECT_EQ(row->text("时段计费标准"), "30|4.5|首半小时{}60|3|");
    EXPECT_EQ(row->text("收费项目"), "0303");
    EXPECT_EQ(row->money("免费时间"), Money::fromYuan(10));
    EXPECT_EQ(row->money("上限额"), Money::fromYuan(40));
    // Text2 was never typed in, so 计零点时间 is stored as zero.
    EXPECT_EQ(row->money("计零点时间"), Money());
    EXPECT_EQ(row->toInt("零点计费"), 1);
    EXPECT_EQ(m_w->gridTag(), row->text("ID"));
    // After the save the window reloads, so Text1 shows the stored 10, not the typed "10分钟".
    EXPECT_EQ(ui::text(m_w, "Text1"), "10");

    // Saving again updates the one row of the garage.
    master_ui::clickCell(grid(), 2, 2);
    enter("2.5");
    ui::click(m_w, "Command3");
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准 WHERE 车库ID = 13").toInt(), 1);
    EXPECT_EQ(stored(13)->text("时段计费标准"), "30|4.5|首半小时{}60|2.5|");
}

TEST_P(TariffTest, TheEditorFiltersNumbersAndRefusesSeparatorsInNotes)
{
    open();
    openGarage("[1]");
    // The key filter drops the letter and the second dot, so "1a.2.5" becomes "1.25".
    QTest::keyClicks(editor(), "1a.2.5");
    EXPECT_EQ(editor()->text(), "1.25");
    QTest::keyClick(editor(), Qt::Key_Return);
    // A period is never negative: the minus sign can be typed, not taken.
    QTest::keyClicks(editor(), "-3");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(m_messages.last(), "标准不能为负数");
    // The refused value leaves the cell empty and the editor stays in column 2.
    EXPECT_EQ(grid()->textMatrix(1, 2), "");
    EXPECT_EQ(grid()->col(), 2);
    editor()->setText("3");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The note column has no key filter. Its separators are refused only on Enter.
    master_ui::typeInto(editor(), "白天a.b|c");
    EXPECT_EQ(editor()->text(), "白天a.b|c") << "the note takes every key";
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(m_messages.last(), "说明中不能包含“|”或“{}”，请修改！");
    EXPECT_EQ(grid()->textMatrix(1, 3), "");
    // A pasted non-number is refused as well.
    master_ui::clickCell(grid(), 1, 1);
    // setText bypasses the key filter the way a paste does, so Enter has to refuse it.
    editor()->setText("abc");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(m_messages.last(), "只能输入数字");
    EXPECT_EQ(grid()->textMatrix(1, 1), "1.25");
    // Clicking another cell discards what was typed.
    editor()->setText("99");
    // The unentered "99" is dropped, and the editor now holds the clicked cell's value, "3".
    master_ui::clickCell(grid(), 1, 2);
    EXPECT_EQ(grid()->textMatrix(1, 1), "1.25");
    EXPECT_EQ(editor()->text(), "3");
}

TEST_P(TariffTest, TheNumberBoxesTakeAnyTextAndStoreItsLeadingNumber)
{
    open();
    openGarage("[2]");
    // Text2's "约30" does not start with a number, so zero is stored. The test expects "12.5元" to
    // be stored as 125000 units.
    const struct
    {
        const char *box, *typed;
        const char *column;
        Money stored;
    } cases[] = {
        {"Text1", "15分钟", "免费时间", Money::fromYuan(15)},
        {"Text2", "约30", "计零点时间", Money()},
        {"Text3", "12.5元", "上限额", Money::fromUnits(125000)},
    };
    for (const auto &c : cases) {
        auto *box = ui::control<QLineEdit>(m_w, c.box);
        box->clear();
        box->setFocus();
        master_ui::typeInto(box, QString::fromUtf8(c.typed));
        // The boxes keep the raw text while typing. Only saving reduces it to the leading number.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.typed)) << "no key filter";
    }
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto row = stored(12);
    ASSERT_TRUE(row.has_value());
    for (const auto &c : cases)
        EXPECT_EQ(row->money(QString::fromUtf8(c.column)), c.stored) << c.column;
    // Text3 shows "12.5" after the save because the window reloads the stored row.
    EXPECT_EQ(ui::text(m_w, "Text3"), "12.5") << "the stored row is shown again";
}

// A garage without a tariff, deleted at another workstation while its tariff
// is entered: 保存 is refused with a message and no tariff row is left
// behind without its garage (it was inserted, and nothing was said).
TEST_P(TariffTest, ATariffOfAGarageDeletedElsewhereIsRefused)
{
    open();
    openGarage("[1]");
    enter("30");
    enter("2");
    // An empty note confirms the third cell, so the period row is complete before the garage
    // disappears.
    enter("");
    ui::click(m_w, "Command5");
    auto *tree = ui::control<QTreeWidget>(m_w, "TreeView1");
    // The first child of the first category is a charge item. Any item will do here.
    QTreeWidgetItem *item = tree->topLevelItem(0)->child(0);
    Q_EMIT tree->itemClicked(item, 0);
    // The garage is deleted straight in the database, as another workstation would, after the
    // window has loaded it.
    const qint64 garage = db::scalar("SELECT ID FROM 车库名 WHERE 管理处 = '01' AND 车库编号 = '1'").toLongLong();
    sql("DELETE FROM 车库名 WHERE ID = ?", {garage});
    ui::click(m_w, "Command3");
    // Exactly one message is shown. The garage list is refilled without "[1]".
    EXPECT_EQ(m_messages.texts(), QStringList{tariffs::kGarageGone});
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准 WHERE 车库ID = ?", {garage}).toInt(), 0);
    EXPECT_EQ(master_ui::items(combo(1)), (QStringList{"[2] 二号库", "[10] 十号库"}));

    // The store refuses it the same way, in the statement.
    tariffs::Tariff t;
    t.garageId = garage;
    t.periodText = "30|2|";
    t.chargeItem = "0303";
    EXPECT_EQ(tariffs::save(std::nullopt, t), tariffs::SaveResult::GarageGone);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准 WHERE 车库ID = ?", {garage}).toInt(), 0);
}

// Garage 12 already has a tariff from the fixture.
TEST_P(TariffTest, ASecondTariffForAGarageIsRefusedByTheIndexAndTheFirstStays)
{
    tariffs::Tariff t;
    t.garageId = 12;
    t.cap = Money::fromYuan(60);
    t.periodText = "30|2|";
    t.chargeItem = "0303";
    // The insert alone, as after a check that did not see the other row.
    EXPECT_FALSE(tariffs::insertFirst(t).has_value());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准 WHERE 车库ID = 12").toInt(), 1);
    // The connection is still usable (PostgreSQL ends a transaction on an
    // error), and a save that found no tariff never writes over the one
    // another workstation stored meanwhile.
    EXPECT_EQ(tariffs::save(std::nullopt, t), tariffs::SaveResult::ChangedElsewhere);
    EXPECT_EQ(stored(12)->money("上限额"), Money::fromYuan(50));
    EXPECT_EQ(stored(12)->text("时段计费标准"), "60|5|首小时{}60|3|{}120|8|夜间");
}

TEST_P(TariffTest, TwoWorkstationsAddingAGaragesTariffAtOnceKeepTheFirstAndSaySo)
{
    // Skipped unless on PostgreSQL, since the race needs two connections writing at the same time.
    if (!isPostgres())
        GTEST_SKIP() << "SQLite locks the whole file; the race needs a server";
    open();
    openGarage("[1]");   // no tariff yet
    enter("30");
    enter("4");
    pickItem("0303");
    ui::setText(m_w, "Text3", "40");
    // The other insert is not visible to the check; the index waits for its commit.
    master_ui::OtherWorkstation other(
        "INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
        "VALUES (13, 0, 0, 99, 0, '60|9|', '0301')",
        {}, 300);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    // The window's insert waits on the unique index, then fails once the other insert commits.
    ui::click(m_w, "Command3");
    // Never written over: the window says so and shows the stored tariff.
    EXPECT_EQ(m_messages.texts(), QStringList{loaded::kChangedElsewhere});
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车库临停计费标准 WHERE 车库ID = 13").toInt(), 1);
    const auto row = stored(13);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("时段计费标准"), "60|9|");
    EXPECT_EQ(row->money("上限额"), Money::fromYuan(99));
    // The window reloads the other workstation's row, so gridTag and Text3 ("99") show that row.
    EXPECT_EQ(m_w->gridTag(), row->text("ID"));
    EXPECT_EQ(ui::text(m_w, "Text3"), "99");
}

TEST_P(TariffTest, TheNoteWrapsBetweenClauses)
{
    open();
    // With the breaks removed, the note equals the full text. So wrapping only inserts line breaks
    // and never drops or adds characters.
    const QString note = ui::text(m_w, "Label说明");
    EXPECT_EQ(QString(note).remove(u'\n'),
              "1、过零点重新计费是指停车时间跨过零时，停车费将重新开始计费。如到零时停车费15元，零点后10元，则收25元。"
              "如未设该选项，将按实际停车时间计算停车费。2、忽略零点时长是指虽然停车时间跨过零时，"
              "但总停车时间少于设置时间，不重新计费，仍按实计费。");
    auto *label = ui::control<QLabel>(m_w, "Label说明");
    const QFontMetrics fm(label->font());
    const QStringList lines = note.split(u'\n');
    EXPECT_GE(lines.size(), 2);
    // Each line ends at a clause mark "，" or "。" and fits the label's width. All lines together
    // fit its height.
    for (const QString &line : lines) {
        EXPECT_TRUE(line.endsWith(u'，') || line.endsWith(u'。')) << line.toStdString();
        EXPECT_LE(fm.horizontalAdvance(line), label->width()) << line.toStdString();
    }
    EXPECT_LE(lines.size() * fm.lineSpacing(), label->height());
}

TEST_P(TariffTest, DeletingAPeriodAsksAndRenumbers)
{
    // Four periods give six rows: the header, four periods and a blank row.
    sql("UPDATE 车库临停计费标准 SET 时段计费标准 = '10|1|a{}20|2|b{}30|3|c{}40|4|d' WHERE 车库ID = 12");
    open();
    openGarage("[2]");
    master_ui::clickCell(grid(), 2, 1);
    // Answering No leaves all six rows. The question names the selected row, row 2.
    m_messages.answer(msg::No);
    ui::click(m_w, "Command2");
    EXPECT_EQ(m_messages.last(), "确认要删除第2行时段收费标准设置？");
    EXPECT_EQ(m_messages.shown().last().buttons, msg::Buttons::YesNo);
    EXPECT_EQ(grid()->rows(), 6);

    master_ui::clickCell(grid(), 2, 1);
    // With Yes, period "b" is removed and the rest are renumbered 1 to 3. Delete is disabled and
    // the editor hidden until a cell is chosen again.
    m_messages.answer(msg::Yes);
    ui::click(m_w, "Command2");
    EXPECT_FALSE(enabled("Command2"));
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", ""}));
    EXPECT_EQ(column(3), (QStringList{"a", "c", "d", ""}));
    ui::click(m_w, "Command3");
    EXPECT_EQ(stored(12)->text("时段计费标准"), "10|1|a{}30|3|c{}40|4|d");
}

TEST_P(TariffTest, DeletingTheOnlyRowLeavesABlankRowAndSavesTheEmptyText)
{
    // An empty period text loads as a header plus one blank row.
    sql("UPDATE 车库临停计费标准 SET 时段计费标准 = '' WHERE 车库ID = 12");
    open();
    openGarage("[2]");
    ASSERT_EQ(grid()->rows(), 2);
    master_ui::clickCell(grid(), 1, 1);
    // Deleting the only row still leaves a blank row. Saving then writes an empty period text
    // without any message.
    ui::click(m_w, "Command2");
    EXPECT_EQ(grid()->rows(), 2);
    EXPECT_EQ(grid()->textMatrix(1, 0), "");
    m_messages.clear();
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(stored(12)->text("时段计费标准"), "");
}

TEST_P(TariffTest, AnIncompleteRowIsNamedAndNothingIsStored)
{
    open();
    openGarage("[2]");
    // Adds row 4 after the three stored periods. Only its 时长 is entered, so the save names row 4
    // and the stored text stays as before.
    ui::click(m_w, "Command1");
    enter("90");   // 时长 only: row 4 is a period row without 标准
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.last(), "第4行的时段收费标准设置数据不完整，请核对！");
    EXPECT_EQ(stored(12)->text("时段计费标准"), "60|5|首小时{}60|3|{}120|8|夜间");
}

TEST_P(TariffTest, AStoredItemThatEndedMustBeChosenAgain)
{
    // 0309 has ended, so it is not shown in Text5 and saving is refused. The stored item code is
    // left unchanged.
    sql("UPDATE 车库临停计费标准 SET 收费项目 = '0309' WHERE 车库ID = 12");
    open();
    openGarage("[2]");
    EXPECT_EQ(ui::text(m_w, "Text5"), "");
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.last(), "请选择对应收费项目");
    EXPECT_EQ(stored(12)->text("收费项目"), "0309");
}

// 保存 takes what is still in the cell editor as Enter would: a typed value
// is stored, a value Enter refuses stops the save with Enter's message.
TEST_P(TariffTest, SaveTakesWhatIsLeftInTheEditor)
{
    open();
    openGarage("[2]");
    // Cell (2,2) gets "4" without Enter. Save takes it as if Enter had been pressed.
    master_ui::clickCell(grid(), 2, 2);
    editor()->clear();
    master_ui::typeInto(editor(), "4");
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(stored(12)->text("时段计费标准"), "60|5|首小时{}60|4|{}120|8|夜间");
    EXPECT_EQ(column(2), (QStringList{"5", "4", "8", ""})) << "reloaded with the value";

    // A new garage's last note, typed and not entered.
    openGarage("[1]");
    enter("30");
    enter("2");
    // The third Enter is left out, so the note is still in the editor when save runs.
    master_ui::typeInto(editor(), "白天");
    pickItem("0303");
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    ASSERT_TRUE(stored(13).has_value());
    EXPECT_EQ(stored(13)->text("时段计费标准"), "30|2|白天");

    // Typed in 说明, then the grid's cursor moved with the keys: the note
    // belongs to the cell the editor was opened on.
    openGarage("[2]");
    // The note is typed in row 1, then Down moves the grid's cursor to row 2. The save still
    // writes the note to row 1.
    master_ui::clickCell(grid(), 1, 3);
    editor()->clear();
    master_ui::typeInto(editor(), "全天");
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Down);
    ASSERT_EQ(grid()->row(), 2);
    ui::click(m_w, "Command3");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(stored(12)->text("时段计费标准"), "60|5|全天{}60|4|{}120|8|夜间");
}

TEST_P(TariffTest, SaveStopsAtAValueInTheEditorThatEnterRefuses)
{
    const QString before = "60|5|首小时{}60|3|{}120|8|夜间";
    const struct
    {
        int col;
        const char *text, *message;
    } cases[] = {
        {2, "-3", "标准不能为负数"},
        {1, "abc", "只能输入数字"},   // pasted: the key filter never saw it
        {3, "白天|夜间", "说明中不能包含“|”或“{}”，请修改！"},
    };
    open();
    openGarage("[2]");
    // Text3 is changed to 70, so an unchanged cap of 50 shows that nothing was written.
    ui::setText(m_w, "Text3", "70");
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Each case puts a value into row 1 with setText, which bypasses the key filter, and then
        // saves.
        master_ui::clickCell(grid(), 1, c.col);
        editor()->setText(text);
        m_messages.clear();
        ui::click(m_w, "Command3");
        EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(c.message)}) << c.text;
        EXPECT_TRUE(editor()->isVisible()) << c.text;
        EXPECT_EQ(editor()->text(), text) << "the editor keeps what was typed";
        // The refused value never reaches the grid cell.
        EXPECT_NE(grid()->textMatrix(1, c.col), text);
        EXPECT_EQ(stored(12)->text("时段计费标准"), before) << c.text;
        EXPECT_EQ(stored(12)->money("上限额"), Money::fromYuan(50)) << "nothing is written";
    }
}

} // namespace

// A note longer than the editor's typing limit, stored or pasted, is never
// cut: taking it into the grid is refused and the stored one stays whole. A
// number pasted longer than its box is not cut into another number either.
TEST_P(TariffTest, LongNotesAndNumbersAreKeptWholeAndRefused)
{
    // A 120-character note is written straight into the stored text, past the editor's typing
    // limit.
    const QString note = QString(120, u'注');
    sql("UPDATE 车库临停计费标准 SET 时段计费标准 = ? WHERE 车库ID = 12", {"60|5|" + note});
    open();
    openGarage("[2]");
    ASSERT_EQ(grid()->textMatrix(1, 3), note);
    master_ui::clickCell(grid(), 1, 3);
    // The editor loads the note whole. Enter refuses it with the character count and leaves the
    // cell unchanged.
    EXPECT_EQ(editor()->text(), note);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(m_messages.last(), "“说明”最多能保存 100 个字，现在有 120 个字，请缩短后再保存。");
    EXPECT_EQ(grid()->textMatrix(1, 3), note);
    // Typing stops at the limit.
    editor()->setText(QString(99, u'注'));
    // 99 characters plus "ab" keeps only "a", so typing stops at 100.
    QTest::keyClicks(editor(), "ab");
    EXPECT_EQ(editor()->text(), QString(99, u'注') + "a");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(grid()->textMatrix(1, 3), QString(99, u'注') + "a");

    auto *cap = ui::control<QLineEdit>(m_w, "Text3");
    cap->clear();
    // The pasted 20 digits stay whole in Text3. Save refuses them rather than cutting them to a
    // smaller number, and the stored row is unchanged.
    QApplication::clipboard()->setText("12345678901234567890");
    cap->paste();
    EXPECT_EQ(cap->text(), "12345678901234567890");
    m_messages.clear();
    ui::click(m_w, "Command3");
    EXPECT_EQ(m_messages.last(), "封顶金额数值过大，请重新输入！");
    EXPECT_EQ(stored(12)->money("上限额"), Money::fromYuan(50));
    EXPECT_EQ(stored(12)->text("时段计费标准"), "60|5|" + note);
}

VT_DB_TESTS(TariffTest);
