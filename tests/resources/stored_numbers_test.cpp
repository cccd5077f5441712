// What the master-data windows store of a number typed into a box (taken
// whole or refused naming the box, never below 0), the keys of the fee
// standard's box, the copy dialog's boxes and the settlement panel's owner.
// Both engines.
#include "master_data_support.h"

#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "resources/CW车位设置.h"
#include "resources/CW车库.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/plan_geometry.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <initializer_list>
#include <tuple>

namespace {

// Drives the master-data windows (the space panel CW车位设置, the garage window CW车库 and the tariff
// form Frm临停计费标准设置) by typing text into named boxes, clicking named buttons and pressing Return in
// grid editors, then checks the recorded messages and the rows in the database. The fixture logs
// in a cashier, fixes the clock and inserts one management office, two fee items, garage 12 with
// its tariff row, and space 002, then space 001 with an owner who is not settled. Each refusal
// case clears the message recorder first, expects exactly one message and then restores the box,
// so the cases do not affect each other. kHuge has 24 digits, more than any money column holds.
const QString kHuge = QStringLiteral("999999999999999999999999");

// The fixture shared by every test below. m_space and m_ownership are filled by SetUp, and
// m_messages collects each message box the windows show.
class StoredNumbersTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // If the base fixture skipped or failed, there is no usable database, so the inserts below
        // are not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        master_ui::logInCashier();
        // A fixed time makes any date or time the windows read from the clock the same on every
        // run.
        clock_::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)));
        // The values here are the ones the tests compare against. Garage 12 holds 250, its tariff
        // row holds 15, 30, 50 and '60|5|首小时', and space 002 has fee standard 100. Together with
        // space 001, that makes the two rows at 100 that several tests count.
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0301', '月租停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('0303', '临时停车费', '停车收费')",
            "INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, 主管审批, Sc) "
            "VALUES (12, '01', '9', '九号库', 30, '0301', 250, 0, 0)",
            "INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
            "VALUES (12, 15, 1, 50, 30, '60|5|首小时', '0303')",
            "INSERT INTO 车型 (车型, 种类, Sc) VALUES ('小型汽车', '机动车', 0)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)",
            "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 收费标准, Sc) "
            "VALUES ('01', '9', '002', '小型汽车', '业主产权', 100, 0)",
        };
        // The literals are UTF-8 bytes, so they are decoded with fromUtf8 before being run.
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
        // Space 001 with its current owner 张三, who is not settled yet.
        std::tie(m_space, m_ownership) = master_ui::insertSpaceOneOfZhangSan(false);
    }
    void TearDown() override
    {
        // Deletes the space panel if one is still open; deleting a null pointer does nothing.
        // processEvents then runs any pending events before the base teardown.
        delete windows::findOpen<CW车位设置>();
        QCoreApplication::processEvents();
        DbTest::TearDown();
    }

    // Formats the scalar through Money with two decimals, so a stored 100 compares as "100.00"
    // whatever numeric text the engine returns.
    static QString money(const QString &sql, const QVariantList &binds = {})
    {
        return Money::fromVariant(db::scalar(sql, binds)).toString(2);
    }

    static CW车位设置 *openSpace() { return master_ui::openSpaceOne(); }

    // One refusal case: the object name of the box, the text to type and the single message
    // expected. All three are UTF-8 literals.
    struct BoxRefusal
    {
        const char *box;
        const char *text;
        const char *message;
    };
    // Each text typed into its box and `button` pressed: the one message
    // says why; the box is then set back.
    void expectRefusals(QWidget *w, const char *button, std::initializer_list<BoxRefusal> cases)
    {
        for (const BoxRefusal &c : cases) {
            SCOPED_TRACE(c.text);
            // The original text is kept so each case starts from it. If a refused value stayed in
            // the box, the next click would report that value too.
            const QString before = ui::text(w, c.box);
            ui::setText(w, c.box, QString::fromUtf8(c.text));
            // Only the messages caused by this click are compared.
            m_messages.clear();
            ui::click(w, button);
            EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(c.message)});
            ui::setText(w, c.box, before);
        }
    }

    // Ids of space 001 and of its current ownership row, as returned by the insert helper.
    qint64 m_space = 0;
    qint64 m_ownership = 0;
    msg::Recorder m_messages;
};

// A number too large for its column was stored as 0, one below 0 as it
// stood: each is refused naming its box, and nothing is written.
TEST_P(StoredNumbersTest, TheSpacePanelTakesAFeeStandardOrAnAmountWholeOrRefusesIt)
{
    // Picture8 must be visible, so the boxes below are part of a shown panel.
    CW车位设置 *w = openSpace();
    ASSERT_TRUE(w->Picture8->isVisible());
    const struct
    {
        const char *box;
        QString text;
        const char *message;
    } cases[] = {
        {"Text1(3)", kHuge, "停车费收费标准数值过大"},
        {"Text1(3)", QStringLiteral("-50"), "停车费收费标准不能为负数"},
        {"Text4", kHuge, "金额数值过大"},
        {"Text4", QStringLiteral("-350"), "金额不能为负数"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const QString before = ui::text(w, c.box);
        ui::setText(w, c.box, c.text);   // as pasted: the box keeps it whole
        m_messages.clear();
        ui::click(w, "Command1(2)");
        EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(c.message)});
        // After every refusal, all three stored amounts keep their fixture values: the fee
        // standard 100 and the amount 300 in both tables.
        EXPECT_EQ(money("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space}), "100.00");
        EXPECT_EQ(money("SELECT 费用 FROM 车位说明表 WHERE ID = ?", {m_space}), "300.00");
        EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), "300.00");
        // Restored so the next case is refused only for its own box.
        ui::setText(w, c.box, before);
    }

    // "全车库统一收费标准" refuses the same, before asking and before writing.
    for (const QString &text : {kHuge, QStringLiteral("-50")}) {
        ui::setText(w, "Text1(3)", text);
        m_messages.clear();
        ui::click(w, "Command6");
        // Exactly one message must be shown. Only its prefix is checked, because the huge and the
        // negative texts get different messages.
        ASSERT_EQ(m_messages.shown().size(), 1);
        EXPECT_TRUE(m_messages.last().startsWith("停车费收费标准")) << m_messages.last().toStdString();
        // Both spaces still at 100 shows that Command6 wrote to no row.
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 收费标准 = 100").toInt(), 2);
    }
}

// The garage box Text7 and the tariff boxes refuse a negative or oversized number with a message
// naming the box, and the stored values stay as they were.
TEST_P(StoredNumbersTest, GarageAndTariffNumbersBelowZeroOrTooLargeAreRefusedNamingTheBox)
{
    auto *garage = windows::single<CW车库>();
    master_ui::show(garage);
    master_ui::choose(ui::control<QComboBox>(garage, "Combo1"), "01");
    // Clicking row 1, column 2 of the listed garages selects garage 12; its stored 250 is checked
    // after the refused save.
    master_ui::clickCell(master_ui::grid(garage, "MSFlexGrid1"), 1, 2);
    ui::setText(garage, "Text7", "-50");
    ui::click(garage, "Command1(0)");
    EXPECT_EQ(m_messages.texts(), QStringList{"无固定车位收费标准不能为负数"});
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), "250.00");

    auto *tariff = windows::single<Frm临停计费标准设置>();
    master_ui::show(tariff);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    // "[9]" is garage number '9' from the fixture, shown in brackets.
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    const struct
    {
        const char *box;
        QString text;
        const char *message;
    } boxes[] = {
        {"Text1", kHuge, "免费时间数值过大，请重新输入！"},
        {"Text2", QStringLiteral("-5"), "忽略零点时长不能为负数，请重新输入！"},
        {"Text3", QStringLiteral("-5"), "封顶金额不能为负数，请重新输入！"},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.message);
        const QString before = ui::text(tariff, b.box);
        ui::setText(tariff, b.box, b.text);
        m_messages.clear();
        ui::click(tariff, "Command3");
        EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(b.message)});
        ui::setText(tariff, b.box, before);
    }
    // A period below 0: not taken into its cell, and refused when stored so.
    auto *grid = master_ui::grid(tariff, "MSFlexGrid1");
    auto *editor = ui::control<QLineEdit>(tariff, "Text4");
    // Clicking a period cell sets up the editor Text4 for that cell. Return commits the edit, and
    // a refused value leaves the cell at its old "60".
    master_ui::clickCell(grid, 1, 1);
    editor->setText("-5");
    m_messages.clear();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(m_messages.texts(), QStringList{"时长不能为负数"});
    EXPECT_EQ(grid->textMatrix(1, 1), "60");
    // A negative period is written straight into the stored string. Resetting the combo to no
    // selection makes choosing "[9]" again a change, so the form reloads the row.
    sql(QStringLiteral("UPDATE 车库临停计费标准 SET 时段计费标准 = '60|-5|' WHERE 车库ID = 12"));
    ui::control<QComboBox>(tariff, "Combo2(1)")->setCurrentIndex(-1);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    m_messages.clear();
    ui::click(tariff, "Command3");
    // last() is used because the save may show other messages before the refusal.
    EXPECT_EQ(m_messages.last(), "第1行的时段收费标准不能为负数，请核对！");
    const auto row = db::first("SELECT * FROM 车库临停计费标准 WHERE 车库ID = 12");
    ASSERT_TRUE(row);
    // The boxes still hold the fixture values, and the refused save left 15, 30 and 50 unchanged.
    EXPECT_EQ(row->money("免费时间").toString(2), "15.00");
    EXPECT_EQ(row->money("计零点时间").toString(2), "30.00");
    EXPECT_EQ(row->money("上限额").toString(2), "50.00");
}

// Every money box of the master data takes the money boxes' values (below
// 10 000 000, yuan and cents; minutes and the like four decimals): a further
// decimal is refused, never rounded (the ownership amount took 300.005 and
// generation billed 300.0050 a month), and so is 10 000 000.
TEST_P(StoredNumbersTest, EveryMoneyBoxRefusesAFurtherDecimalAndTheLimit)
{
    // Each money box refuses a third decimal and the value 10000000, on both the save button and
    // Command6.
    CW车位设置 *w = openSpace();
    expectRefusals(w, "Command1(2)",
                   {
                       {"Text4", "300.005", "金额最多只能有两位小数（分）"},
                       {"Text4", "10000000", "金额数值过大"},
                       {"Text1(3)", "100.005", "停车费收费标准最多只能有两位小数（分）"},
                       {"Text1(3)", "10000000", "停车费收费标准数值过大"},
                   });
    // After all four refusals, the ownership amount is still 300 and both spaces are still at 100.
    EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), "300.00");
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 收费标准 = 100").toInt(), 2);
    ui::setText(w, "Text1(3)", "100.005");
    m_messages.clear();
    ui::click(w, "Command6");
    EXPECT_EQ(m_messages.texts(), QStringList{"停车费收费标准最多只能有两位小数（分）"});
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 收费标准 = 100").toInt(), 2);

    auto *garage = windows::single<CW车库>();
    master_ui::show(garage);
    master_ui::choose(ui::control<QComboBox>(garage, "Combo1"), "01");
    master_ui::clickCell(master_ui::grid(garage, "MSFlexGrid1"), 1, 2);
    // The first text ends in 元. The garage box accepts that suffix (see the largest-value test),
    // so the refusal here comes from the third decimal alone.
    for (const auto &c : {std::pair{"250.005元", "无固定车位收费标准最多只能有两位小数（分）"},
                          std::pair{"10000000", "无固定车位收费标准数值过大"}}) {
        ui::setText(garage, "Text7", QString::fromUtf8(c.first));
        m_messages.clear();
        ui::click(garage, "Command1(0)");
        EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(c.second)});
    }
    // Compared as a double because engines may return the stored number as different text.
    EXPECT_EQ(db::scalar("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12").toString().toDouble(), 250.0);

    auto *tariff = windows::single<Frm临停计费标准设置>();
    master_ui::show(tariff);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    // The tariff boxes: minutes allow four decimals, yuan allow cents, and each message names its
    // box.
    expectRefusals(tariff, "Command3",
                   {
                       {"Text1", "15.00001", "免费时间最多只能有四位小数，请重新输入！"},
                       {"Text2", "10000000分钟", "忽略零点时长数值过大，请重新输入！"},
                       {"Text3", "50.005", "封顶金额最多只能有两位小数（分），请重新输入！"},
                   });
    // The period cells: minutes with four decimals, yuan with cents.
    auto *grid = master_ui::grid(tariff, "MSFlexGrid1");
    auto *editor = ui::control<QLineEdit>(tariff, "Text4");
    const struct
    {
        int col;
        const char *text;
        const char *message;
    } cellCases[] = {
        {2, "5.005", "标准最多只能有两位小数（分）"},
        {2, "10000000", "标准数值过大"},
        {1, "60.00001", "时长最多只能有四位小数"},
    };
    // Column 2 holds the period's fee and column 1 its minutes. Each refusal must leave the cell
    // text as it was before the edit.
    for (const auto &c : cellCases) {
        SCOPED_TRACE(c.text);
        master_ui::clickCell(grid, 1, c.col);
        const QString before = grid->textMatrix(1, c.col);
        editor->setText(QString::fromUtf8(c.text));
        m_messages.clear();
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(m_messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(grid->textMatrix(1, c.col), before);
    }
    const auto row = db::first("SELECT * FROM 车库临停计费标准 WHERE 车库ID = 12");
    ASSERT_TRUE(row);
    // None of the refused cell edits reached the stored period string.
    EXPECT_EQ(row->text("时段计费标准"), "60|5|首小时");
    EXPECT_EQ(row->money("上限额").toString(2), "50.00");
}

// The largest value each box takes is stored, read back and shown as typed,
// on both engines, and the window saves again over it.
TEST_P(StoredNumbersTest, EveryMoneyBoxGivesBackTheLargestValueItTakes)
{
    // 9999999.99 is the largest value below 10 000 000 with cents, and the minutes value is the
    // largest with four decimals.
    const QString fee = QStringLiteral("9999999.99");
    const QString minutes = QStringLiteral("9999999.9999");
    CW车位设置 *w = openSpace();
    ui::setText(w, "Text1(3)", fee);
    ui::setText(w, "Text4", fee);
    ui::click(w, "Command1(2)");
    // The joined messages are printed if any appear, so a failure shows which box complained.
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
    EXPECT_EQ(money("SELECT 收费标准 FROM 车位说明表 WHERE ID = ?", {m_space}), fee);
    EXPECT_EQ(money("SELECT 费用 FROM 车位产权 WHERE ID = ?", {m_ownership}), fee);
    EXPECT_EQ(money("SELECT 费用 FROM 车位说明表 WHERE ID = ?", {m_space}), fee);
    EXPECT_EQ(ui::text(w, "Text1(3)"), fee);
    EXPECT_EQ(ui::text(w, "Text4"), fee);
    ui::setText(w, "Text5", "粤B12345");   // a further change saves over it
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
    EXPECT_EQ(db::scalar("SELECT 车牌号 FROM 车位产权 WHERE ID = ?", {m_ownership}).toString(), "粤B12345");

    auto *garage = windows::single<CW车库>();
    master_ui::show(garage);
    master_ui::choose(ui::control<QComboBox>(garage, "Combo1"), "01");
    master_ui::clickCell(master_ui::grid(garage, "MSFlexGrid1"), 1, 2);
    // The trailing 元 is accepted; the box then shows the bare number and the column stores it.
    ui::setText(garage, "Text7", fee + QStringLiteral("元"));
    ui::click(garage, "Command1(0)");
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
    EXPECT_EQ(money("SELECT 无固定车位收费标准 FROM 车库名 WHERE ID = 12"), fee);
    EXPECT_EQ(ui::text(garage, "Text7"), fee);
    // Listed again from the database: the same.
    master_ui::choose(ui::control<QComboBox>(garage, "Combo1"), "01");
    master_ui::clickCell(master_ui::grid(garage, "MSFlexGrid1"), 1, 2);
    // After the garage is chosen again from the combo, the box shows the same value reloaded from
    // the database.
    EXPECT_EQ(ui::text(garage, "Text7"), fee);

    auto *tariff = windows::single<Frm临停计费标准设置>();
    master_ui::show(tariff);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    ui::setText(tariff, "Text1", minutes);
    ui::setText(tariff, "Text2", minutes);
    ui::setText(tariff, "Text3", fee);
    auto *grid = master_ui::grid(tariff, "MSFlexGrid1");
    auto *editor = ui::control<QLineEdit>(tariff, "Text4");
    // The first Return commits the minutes into column 1, and the next text goes into column 2.
    // The saved string "minutes|fee|首小时" shows that Return moves the editor on to the fee cell.
    master_ui::clickCell(grid, 1, 1);
    editor->setText(minutes);
    QTest::keyClick(editor, Qt::Key_Return);
    editor->setText(fee);
    QTest::keyClick(editor, Qt::Key_Return);
    ui::click(tariff, "Command3");
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
    const auto row = db::first("SELECT * FROM 车库临停计费标准 WHERE 车库ID = 12");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->money("免费时间").toString(4), minutes);
    EXPECT_EQ(row->money("计零点时间").toString(4), minutes);
    EXPECT_EQ(row->money("上限额").toString(2), fee);
    EXPECT_EQ(row->text("时段计费标准"), minutes + u'|' + fee + QStringLiteral("|首小时"));
    EXPECT_EQ(ui::text(tariff, "Text1"), minutes);
    EXPECT_EQ(ui::text(tariff, "Text3"), fee);
    // Zero is accepted: only values below 0 are refused.
    ui::setText(tariff, "Text3", "0");
    ui::click(tariff, "Command3");
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'|').toStdString();
    EXPECT_EQ(money("SELECT 上限额 FROM 车库临停计费标准 WHERE 车库ID = 12"), "0.00");
}

// A period cell takes a number: "." alone is none (it was taken, and saved
// as the period's fee).
TEST_P(StoredNumbersTest, APeriodCellTakesANumber)
{
    // A lone "." typed into either period cell is refused and not taken into the cell.
    auto *tariff = windows::single<Frm临停计费标准设置>();
    master_ui::show(tariff);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    auto *grid = master_ui::grid(tariff, "MSFlexGrid1");
    auto *editor = ui::control<QLineEdit>(tariff, "Text4");
    for (const int col : {1, 2}) {
        master_ui::clickCell(grid, 1, col);
        const QString before = grid->textMatrix(1, col);
        // The dot is typed with key clicks, so it goes through the editor's key filter. The assert
        // confirms the filter lets it through, and the refusal then comes from Return.
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, ".");
        ASSERT_EQ(editor->text(), ".");
        m_messages.clear();
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(m_messages.texts(), QStringList{"只能输入数字"});
        EXPECT_EQ(grid->textMatrix(1, col), before);
    }
    // A "." stored so elsewhere is not saved again as it stands.
    sql(QStringLiteral("UPDATE 车库临停计费标准 SET 时段计费标准 = '60|.|' WHERE 车库ID = 12"));
    // Clearing the selection and choosing "[9]" again reloads the row with the stored ".".
    ui::control<QComboBox>(tariff, "Combo2(1)")->setCurrentIndex(-1);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[9]");
    ASSERT_EQ(grid->textMatrix(1, 2), ".");
    // Text1 is changed so that a save would have something to write. The free time staying at 15
    // shows the whole save was refused.
    ui::setText(tariff, "Text1", "20");
    m_messages.clear();
    ui::click(tariff, "Command3");
    EXPECT_EQ(m_messages.texts(), QStringList{"第1行的标准不是正确的数字，请核对！"});
    EXPECT_EQ(money("SELECT 免费时间 FROM 车库临停计费标准 WHERE 车库ID = 12"), "15.00");
}

// Ctrl+A then 400 gave 350400: the editing keys work, letters stay out.
TEST_P(StoredNumbersTest, TheFeeStandardBoxTakesTheEditingKeysButNoLetters)
{
    // Ctrl+A followed by typing replaces the whole text, so 100 becomes 400. Copy, delete and
    // paste round-trip it through the clipboard.
    CW车位设置 *w = openSpace();
    auto *box = ui::control<QLineEdit>(w, "Text1(3)");
    ASSERT_EQ(box->text(), "100");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "400");
    EXPECT_EQ(box->text(), "400");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "400");
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), "");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "400");
    // Typing "a-.5.x" after 400 yields 400.5: the letters, the minus and the second dot are
    // dropped, and only ".5" is kept.
    QTest::keyClicks(box, "a-.5.x");
    EXPECT_EQ(box->text(), "400.5");
    // Letters pasted stay out as well.
    QApplication::clipboard()->setText("12abc");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "400.5");
}

// The copy dialog Picture5 lays out its boxes and buttons at full height, inside the dialog and
// not overlapping. Its Command14 refuses an impossible date.
TEST_P(StoredNumbersTest, TheCopyDialogShowsItsBoxesWhole)
{
    CW车位设置 *w = openSpace();
    ui::click(w, "Command2");
    ASSERT_TRUE(w->Picture5->isVisible());
    for (QWidget *box : {static_cast<QWidget *>(w->Text9), static_cast<QWidget *>(w->Text10)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // Each box must be at least as tall as its size hint, at least 60 pixels wide and lie
        // wholly inside Picture5.
        EXPECT_GE(box->height(), box->sizeHint().height());
        EXPECT_GE(box->width(), 60);
        EXPECT_TRUE(w->Picture5->rect().contains(QRect(box->mapTo(w->Picture5, QPoint(0, 0)), box->size())));
    }
    EXPECT_FALSE(QRect(w->Text9->pos(), w->Text9->size()).intersects(QRect(w->Text10->pos(), w->Text10->size())));
    for (QWidget *c : {static_cast<QWidget *>(w->Check3), static_cast<QWidget *>(w->Check5),
                       static_cast<QWidget *>(w->Command14), static_cast<QWidget *>(w->Command15)})
        EXPECT_GE(c->height(), c->minimumSizeHint().height()) << c->objectName().toStdString();
    // The close pictures of the copy dialog and the settlement panel lie whole inside them.
    for (int i : {2, 3}) {
        // Image2 entries 2 and 3 are the close pictures. Each must fit inside its parent and be at
        // most 40 pixels wide.
        QWidget *close = w->Image2[i];
        EXPECT_TRUE(close->parentWidget()->rect().contains(close->geometry())) << i;
        EXPECT_LE(close->width(), 40) << i;
    }
    // Clicking Image2(3) hides the copy dialog.
    ui::click(w, "Image2(3)");
    EXPECT_FALSE(w->Picture5->isVisible());

    // A date of the panel that does not exist is not copied as no date.
    ui::setText(w, "Text7", "2021-02-30");
    ui::click(w, "Command2");
    // Asks for three copies. The refusal must keep the dialog open, leave the owner on one space
    // only and create no space 003.
    ui::setText(w, "Text10", "3");
    m_messages.clear();
    ui::click(w, "Command14");
    EXPECT_EQ(m_messages.texts(), QStringList{"日期非法"});
    EXPECT_TRUE(w->Picture5->isVisible());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 产权人 = '张三'").toInt(), 1);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 车位编号 = '003'").toInt(), 0);
}

TEST_P(StoredNumbersTest, TheSettlementPanelNamesTheOwnerItSettles)
{
    CW车位设置 *w = openSpace();
    // The recorder answers Yes to the question Command8 asks before the settlement panel opens.
    m_messages.answer(msg::Yes);
    ui::click(w, "Command8");   // 张三 is not settled: settle him first
    ASSERT_TRUE(w->Picture7->isVisible());
    QStringList captions;
    // Collects every label in Picture7 that starts with the owner prefix. Exactly one must appear,
    // naming the owner being settled.
    for (QLabel *l : w->Picture7->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("产权人：")))
            captions << l->text();
    EXPECT_EQ(captions, QStringList{"产权人：张三"});
}

} // namespace

// The TEST_P cases above run only once the parameterized suite is instantiated; this macro is
// applied to the fixture for that.
VT_DB_TESTS(StoredNumbersTest);
