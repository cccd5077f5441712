// The receivable-generation window driven through its named controls,
// offscreen, on both engines: both grid layouts, the tick-all boxes, the
// month range, and generating from the window while the progress bars move.
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "receivables/CW表单生成.h"
#include "receivables_fixture.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture that seeds the receivables data, sets a logged-in user with special-audit rights, fixes
// the clock and opens the generation window; every test then drives that one window through its
// named controls and checks the grid, the messages and the written rows.
class GenerationWindowTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base set-up may mark the test skipped or fail fatally, and then seeding and opening
        // the window are left out so nothing runs against a missing database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // k holds the keys of the seeded payers; the tests compare them with the hidden key column
        // 12 of the grid and with the DJ_ID and CW_ID of the written receivables.
        k = fixture::seed();
        // The login globals are set before the window is created: the status bar is expected to
        // show this user name, and a run writes this id into CZY_ID (377 counts 11 rows by it).
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        gDeptName = QStringLiteral("滨江花园管理处");
        gPostName = QStringLiteral("管理处主任");
        // Reset in TearDown so the flag does not leak into tests that run later.
        gHasSpecialAudit = true;
        // With the clock at 2024-03-05 both month boxes start at 202403, and the long-range
        // question names 2025年12月, the end of the year after this one.
        clock_::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)));
        // TearDown deletes the instance it finds open through the same registry, so every test
        // starts from a window created in its own SetUp.
        w = windows::single<CW表单生成>();
        w->resize(1200, 700);
        w->show();
        // Lets the events queued by show() run before the controls are looked up and read.
        QCoreApplication::processEvents();
        // The grid and the garage list are looked up once, by name, because nearly every test
        // reads them.
        grid = ui::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
        list = ui::control<QListWidget>(w, QStringLiteral("List1"));
    }
    void TearDown() override
    {
        gHasSpecialAudit = false;
        delete windows::findOpen<CW表单生成>();
        // Lets deferred deletions and other queued events of the window run before the database
        // fixture is torn down under it.
        QCoreApplication::processEvents();
        DbTest::TearDown();
    }

    // Picks the first item whose text starts with the given text, so "01 " with its space matches
    // office code 01 and nothing longer; activated is emitted by hand because Qt emits it only on
    // a user's choice, not on setCurrentIndex, and the window relists on that signal.
    void choose(const QString &combo, const QString &text)
    {
        auto *c = ui::control<QComboBox>(w, combo);
        const int i = c->findText(text, Qt::MatchStartsWith);
        // An ASSERT in a void helper returns from the helper only; the calling test goes on after
        // a failure here.
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        Q_EMIT c->activated(i);
        QCoreApplication::processEvents();
    }
    // Exactly one item must start with the prefix: "[1]" matches "[1] 地下车库" but not "[10] 东区车库",
    // whose fourth character is 0.
    void tickGarage(const QString &startsWith, bool ticked = true)
    {
        const auto found = list->findItems(startsWith, Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << startsWith.toStdString();
        // Only the check state is changed, with no click simulated; the window relists the grid
        // from that change.
        found.first()->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        QCoreApplication::processEvents();
    }
    void clickRow(int row)
    {
        // Column 3 is a data column; the window toggles the row's tick on a click there and puts
        // the current column back to 1 (checked at 228).
        Q_EMIT grid->cellClicked(row, 3);
        QCoreApplication::processEvents();
    }
    QStringList column(int c)
    {
        QStringList out;
        // Row 0 is the header, so the list holds one text per listed payer.
        for (int r = 1; r < grid->rows(); ++r)
            out << grid->textMatrix(r, c);
        return out;
    }
    // Clicks "应收生成" and waits for the run, which goes on off this thread.
    void generate()
    {
        auto *button = ui::control<QPushButton>(w, QStringLiteral("Command1(0)"));
        button->click();
        QElapsedTimer t;
        t.start();
        // Polls in slices of up to 20 ms so the signals of the background run reach the window,
        // giving up after 60 s; the ASSERT below then reports a run that never ended.
        while (w->isGenerating() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(w->isGenerating());
        // Lets anything posted as the run ended, such as the last bar values and the closing
        // message, reach the window before the test reads it.
        QCoreApplication::processEvents();
    }

    fixture::Keys k;
    // Set by SetUp; TearDown deletes the window through the registry, not through this pointer.
    CW表单生成 *w = nullptr;
    FlexGrid *grid = nullptr;
    QListWidget *list = nullptr;
};

TEST_P(GenerationWindowTest, RegistrationLayoutListsTheTickedGaragesInListOrder)
{
    EXPECT_EQ(w->windowTitle(), u"停车费用应收生成处理");
    // Both month boxes start at the fixed clock's month.
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2(0)")), u"202403");
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2(1)")), u"202403");
    EXPECT_EQ(ui::text(w, QStringLiteral("StatusBar1Panel2")), u"李强");
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    auto *owner = ui::control<QComboBox>(w, QStringLiteral("Combo3"));
    // Four owner types are offered for office 01, and none is chosen until the user picks one.
    EXPECT_EQ(owner->count(), 4);
    EXPECT_EQ(owner->currentIndex(), -1);
    ASSERT_EQ(list->count(), 3);
    // Garages are listed by the numeric value of their code, so [10] comes after [2].
    EXPECT_EQ(list->item(0)->text(), u"[1] 地下车库");
    EXPECT_EQ(list->item(1)->text(), u"[2] 地面车场");
    EXPECT_EQ(list->item(2)->text(), u"[10] 东区车库");

    // No owner type yet: ticking cuts the grid to its header.
    tickGarage(QStringLiteral("[1]"));
    // With no owner type the grid is its header alone, with two columns.
    EXPECT_EQ(grid->rows(), 1);
    EXPECT_EQ(grid->cols(), 2);
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    tickGarage(QStringLiteral("[2]"));
    // The registration layout has 13 columns, of which 9 to 12 are hidden by width 0 but still
    // hold the codes and the key read below.
    ASSERT_EQ(grid->cols(), 13);
    EXPECT_EQ(grid->textMatrix(0, 4), u"车位");
    EXPECT_EQ(grid->textMatrix(0, 8), u"注销日期");
    for (int c = 9; c < 13; ++c)
        EXPECT_EQ(grid->colWidth(c), 0) << c;
    // Garage 1 first (list order), the one cancelled in March not listed.
    EXPECT_EQ(column(2), QStringList({"[1] 地下车库", "[1] 地下车库", "[2] 地面车场"}));
    // A registration without a fixed space shows 非固定车位 in the space column.
    EXPECT_EQ(column(3), QStringList({"非固定车位", "002", "001"}));
    EXPECT_EQ(column(4), QStringList({"", "普通2", ""}));
    EXPECT_EQ(column(5), QStringList({"冯刚", "郑浩", "钱程"}));
    EXPECT_EQ(grid->textMatrix(2, 7), u"2024-01-15");
    EXPECT_EQ(column(9), QStringList({"", "KH01", ""}));
    EXPECT_EQ(column(10), QStringList({"ZL9", "", ""}));
    EXPECT_EQ(column(11), QStringList({"ZH9", "", ""}));
    // Column 12 holds each row's registration key, in list order.
    EXPECT_EQ(column(12), QStringList({QString::number(k.fixedless), QString::number(k.twoItems),
                                       QString::number(k.otherGarage)}));
    // A fresh listing ticks no payer.
    for (int r = 1; r < grid->rows(); ++r)
        EXPECT_FALSE(w->isRowTicked(r));

    // From December on, the registration cancelled in March is listed.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202312"));
    EXPECT_EQ(grid->rows(), 4);   // typing rebuilds nothing
    // Choosing the owner type again is what relists: with the first month now 202312 the
    // registration cancelled on 2024-03-10 comes back, giving four rows.
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    EXPECT_EQ(column(3), QStringList({"非固定车位", "001", "002", "001"}));
    EXPECT_EQ(grid->textMatrix(2, 8), u"2024-03-10");
    tickGarage(QStringLiteral("[1]"), false);
    tickGarage(QStringLiteral("[2]"), false);
    // Unticking every garage leaves the header alone.
    EXPECT_EQ(grid->rows(), 1);
}

TEST_P(GenerationWindowTest, OwnershipLayoutListsOwnershipPeriodsWithAnAmount)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("车位产权人"));
    // The first month is set before the garage is ticked, since only the relisting reads it.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202401"));
    tickGarage(QStringLiteral("[1]"));
    EXPECT_EQ(grid->textMatrix(0, 4), u"产权人");
    EXPECT_EQ(grid->textMatrix(0, 5), u"收费项目");
    EXPECT_EQ(grid->textMatrix(0, 6), u"金额");
    EXPECT_EQ(grid->colAlignment(6), 7);
    ASSERT_EQ(grid->rows(), 3);
    EXPECT_EQ(column(4), QStringList({"陈建国", "林小红"}));
    EXPECT_EQ(column(5), QStringList({"P02 停车费", "P02 停车费"}));
    // Amounts are shown as stored, 120.5 and 280, without padded decimals.
    EXPECT_EQ(column(6), QStringList({"120.5", "280"}));
    EXPECT_EQ(column(7), QStringList({"2023-01-01", "2023-12-01"}));
    // The first period was settled on 2024-02-20; the second is still open.
    EXPECT_EQ(column(8), QStringList({"2024-02-20", ""}));
    EXPECT_EQ(column(9), QStringList({"", ""}));
    EXPECT_EQ(column(11), QStringList({"", "ZH10"}));
    EXPECT_EQ(column(12), QStringList({QString::number(k.ownedSettled), QString::number(k.owned)}));

    // Generated from the window: ownership rows, January to March.
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202403"));
    // Ticks every listed payer before the run.
    ui::click(w, QStringLiteral("Check2"));
    msg::Recorder rec;
    generate();
    // The open ownership gets every month of 202401–202403.
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.owned, QStringLiteral("P02")),
              QStringList({"202401", "202402", "202403"}));
    // The period settled on 2024-02-20 gets only January: ownership months stop before the month
    // of settlement.
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.ownedSettled, QStringLiteral("P02")), QStringList({"202401"}));
    // Ownership rows carry CW_ID only, so no row has a DJ_ID.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID IS NOT NULL")), 0);
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("应收生成完成"))) << rec.last().toStdString();
    // Three months plus one month make the four new rows.
    EXPECT_TRUE(rec.last().contains(QStringLiteral("新增应收 4 条"))) << rec.last().toStdString();
}

TEST_P(GenerationWindowTest, CommercialOfficesOfferTheirTwoRegistrationTypes)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("02 "));
    auto *owner = ui::control<QComboBox>(w, QStringLiteral("Combo3"));
    // An office of code 02 offers two registration types in place of the four owner types of
    // office 01.
    ASSERT_EQ(owner->count(), 2);
    EXPECT_EQ(owner->itemText(0), u"本管理处客户");
    EXPECT_EQ(owner->itemText(1), u"本管理处车主");
    choose(QStringLiteral("Combo3"), QStringLiteral("本管理处车主"));
    tickGarage(QStringLiteral("[1]"));
    ASSERT_EQ(grid->rows(), 2);
    EXPECT_EQ(grid->textMatrix(1, 5), u"蓝海贸易");
    // Row 1 is the only listed payer; it is ticked by a click.
    clickRow(1);
    msg::Recorder rec;
    generate();
    // The default range is 202403 to 202403, so that one registration gets the March row alone.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ? AND ZJ_CNY = '202403'"), {k.commercial}), 1);
}

TEST_P(GenerationWindowTest, TickingAllGaragesRebuildsOnceAndTickingAllPayersTicksEveryRow)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    // Counting starts after the office and owner type are chosen, so only the tick-all click is
    // measured.
    db::resetStatementCount();
    ui::click(w, QStringLiteral("Check1"));
    EXPECT_EQ(db::statementCount(), 3);   // one query per garage, one rebuild
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    // Three payers across the three garages, plus the header.
    EXPECT_EQ(grid->rows(), 4);

    // Check2 ticks every row; clicking it again unticks them all.
    ui::click(w, QStringLiteral("Check2"));
    for (int r = 1; r < grid->rows(); ++r)
        EXPECT_TRUE(w->isRowTicked(r)) << r;
    ui::click(w, QStringLiteral("Check2"));
    for (int r = 1; r < grid->rows(); ++r)
        EXPECT_FALSE(w->isRowTicked(r)) << r;
    // A click on a row toggles only that row's tick.
    clickRow(2);
    EXPECT_TRUE(w->isRowTicked(2));
    EXPECT_EQ(grid->col(), 1);
    clickRow(2);
    EXPECT_FALSE(w->isRowTicked(2));
    // The space bar ticks the current row as well.
    grid->setCurrentCell(3, 4);
    ui::pressKey(grid, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(w->isRowTicked(3));
    ui::pressKey(grid, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(w->isRowTicked(3));
    Q_EMIT grid->cellClicked(0, 3);   // the header is no payer
    EXPECT_FALSE(w->isRowTicked(0));

    // Unticking Check1 unticks every garage and relists the grid to its header.
    ui::click(w, QStringLiteral("Check1"));
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
    EXPECT_EQ(grid->rows(), 1);
}

// A relisted grid has no payer ticked: its tick-all box must not claim
// otherwise, nor the garages' box after another office, nor the bars of the
// last run.
TEST_P(GenerationWindowTest, RelistingClearsTheTickAllBoxesAndTheBars)
{
    auto *allGarages = ui::control<QCheckBox>(w, QStringLiteral("Check1"));
    auto *allPayers = ui::control<QCheckBox>(w, QStringLiteral("Check2"));
    auto *bar0 = ui::control<QProgressBar>(w, QStringLiteral("ProgressBar1(0)"));
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    ui::click(w, QStringLiteral("Check1"));
    ui::click(w, QStringLiteral("Check2"));
    ASSERT_TRUE(allPayers->isChecked());
    ASSERT_GT(grid->rows(), 1);
    msg::Recorder rec;
    generate();
    // The bar must have moved during the run, so the reset checked below proves something.
    ASSERT_GT(bar0->value(), bar0->minimum());

    // Switching the owner type relists each time; every relisting must clear Check2, all row ticks
    // and the payer bar.
    for (const QString &ownerType : {QStringLiteral("车位产权人"), QStringLiteral("本小区业户")}) {
        choose(QStringLiteral("Combo3"), ownerType);
        ASSERT_GT(grid->rows(), 1) << ownerType.toStdString();
        EXPECT_FALSE(allPayers->isChecked()) << ownerType.toStdString();
        for (int r = 1; r < grid->rows(); ++r)
            EXPECT_FALSE(w->isRowTicked(r)) << r;
        EXPECT_EQ(bar0->value(), bar0->minimum());
        ui::click(w, QStringLiteral("Check2"));
        EXPECT_TRUE(allPayers->isChecked());
    }
    // Unticking a garage relists as well, and Check2 falls with it.
    tickGarage(QStringLiteral("[1]"), false);
    EXPECT_FALSE(allPayers->isChecked());

    ASSERT_TRUE(allGarages->isChecked());
    // Choosing office 01 again, though it is already chosen, still clears Check1 and every garage.
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    EXPECT_FALSE(allGarages->isChecked());
    EXPECT_FALSE(allPayers->isChecked());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
}

TEST_P(GenerationWindowTest, TheMonthBoxesAreCheckedAndPutInOrder)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202405"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202401"));
    // Ticking relists, and the relisting swaps the reversed range into order: 202405 and 202401
    // become 202401 and 202405.
    tickGarage(QStringLiteral("[1]"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2(0)")), u"202401");
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2(1)")), u"202405");
    ui::click(w, QStringLiteral("Check2"));

    msg::Recorder rec;
    // An empty last month stops the relisting with its own message.
    ui::setText(w, QStringLiteral("Text2(1)"), QString());
    tickGarage(QStringLiteral("[2]"));
    EXPECT_EQ(rec.last(), u"请输入日期范围");

    // Each value is refused: month 00, month 13, five characters, empty, and a dot in place of
    // digits.
    for (const char *bad : {"202400", "202413", "20240", "", "2024.1"}) {
        rec.clear();
        ui::setText(w, QStringLiteral("Text2(1)"), QString::fromLatin1(bad));
        // The button is clicked directly rather than through generate(), since no run should
        // start.
        ui::click(w, QStringLiteral("Command1(0)"));
        EXPECT_EQ(rec.last(), u"请输入正确的年月范围(例200512)") << bad;
        EXPECT_FALSE(w->isGenerating());
    }
    // A first month after the last generates nothing, and says so.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202405"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202401"));
    rec.clear();
    ui::click(w, QStringLiteral("Command1(0)"));
    EXPECT_EQ(rec.last(), u"应收生成完成\n没有新的应收（起始月份晚于结束月份）");
    EXPECT_FALSE(w->isGenerating());
    // A grid of its header alone: nothing, without a message.
    tickGarage(QStringLiteral("[1]"), false);
    tickGarage(QStringLiteral("[2]"), false);
    ASSERT_EQ(grid->rows(), 1);
    rec.clear();
    ui::click(w, QStringLiteral("Command1(0)"));
    EXPECT_TRUE(rec.shown().isEmpty());
    EXPECT_EQ(fixture::count(), 0);
    // Typing: the decimal filter drops letters; Enter moves on.
    auto *from = ui::control<QLineEdit>(w, QStringLiteral("Text2(0)"));
    from->setFocus();
    // The box is cleared first so the filter's effect is read from an empty text.
    from->clear();
    ui::pressKey(from, Qt::Key_A, QStringLiteral("a"));
    ui::pressKey(from, Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(from->text(), u"2");
}

TEST_P(GenerationWindowTest, GeneratingRunsOffTheWindowThreadAndASecondRunReportsNothingNew)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202401"));
    ui::click(w, QStringLiteral("Check1"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202403"));
    // Ticking every garage with a January start lists four payers plus the header.
    ASSERT_EQ(grid->rows(), 5);   // fixedless, cancelled, two items; other garage
    // Rows 1, 3 and 4 are ticked; row 2, the registration cancelled in March, is left unticked.
    clickRow(1);
    clickRow(3);
    clickRow(4);

    QList<int> payerBar, monthBar;
    auto *bar0 = ui::control<QProgressBar>(w, QStringLiteral("ProgressBar1(0)"));
    auto *bar1 = ui::control<QProgressBar>(w, QStringLiteral("ProgressBar1(1)"));
    // Records every value each bar passes through, not only its last one.
    QObject::connect(bar0, &QProgressBar::valueChanged, w, [&](int v) { payerBar << v; });
    QObject::connect(bar1, &QProgressBar::valueChanged, w, [&](int v) { monthBar << v; });

    msg::Recorder rec;
    auto *button = ui::control<QPushButton>(w, QStringLiteral("Command1(0)"));
    // Clicked directly rather than through generate(), so the state while the run goes on can be
    // checked.
    button->click();
    // The click returned at once: the run goes on while the window takes events.
    EXPECT_TRUE(w->isGenerating());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(bar1->value(), 0);
    // The refusal shows a message, which is why it comes first in the recorded list.
    w->close();   // refused while generating
    EXPECT_TRUE(w->isVisible());
    generate();
    EXPECT_TRUE(button->isEnabled());
    ASSERT_GE(rec.shown().size(), 2);
    EXPECT_EQ(rec.shown().at(0).text, u"应收正在生成，请等生成完成后再退出");
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 11 条，共 3 户");
    // At the end the payer bar sits at its maximum of 4, and the month bar at 3, the months 202401
    // to 202403.
    EXPECT_EQ(bar0->maximum(), 4);
    EXPECT_EQ(bar0->value(), 4);
    EXPECT_EQ(bar1->maximum(), 3);
    EXPECT_EQ(bar1->value(), 3);
    EXPECT_GE(payerBar.size(), 2);
    EXPECT_TRUE(monthBar.contains(3));
    // The run leaves the current cell on row 4, the last ticked row, column 1.
    EXPECT_EQ(grid->row(), 4);
    EXPECT_EQ(grid->col(), 1);
    // Ticked rows only: fixedless (3 months), two items (2 × 3), other garage (Feb, Mar).
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.fixedless}), 3);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.twoItems}), 6);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.otherGarage}), 2);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.cancelled}), 0);
    // 3 + 6 + 2 makes the 11 rows, every one written under the fixed user id.
    EXPECT_EQ(fixture::count(QStringLiteral("CZY_ID = '1002'")), 11);

    rec.clear();
    // The same range again: every month is present, so nothing is written.
    generate();
    // Nothing new: no payer is said to have been generated.
    EXPECT_EQ(rec.last(), u"应收生成完成\n没有新的应收");
    EXPECT_EQ(fixture::count(), 11);
}

// The grid was listed; another workstation then settles and cancels a
// registration listed as active. "应收生成" bills it no month at all, not
// even those before its settlement (the front desk would collect none of
// them), nor the one listed as cancelled in March; the closing message says
// that payers changed since the listing and names those that have left.
TEST_P(GenerationWindowTest, AGenerationAfterACancellationElsewhereBillsItNoMonth)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202401"));
    tickGarage(QStringLiteral("[1]"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202404"));
    // Every listed row is ticked, including the registration that is changed below.
    ui::click(w, QStringLiteral("Check2"));
    ASSERT_EQ(column(5), QStringList({"冯刚", "孙悦", "郑浩"}));
    EXPECT_EQ(grid->textMatrix(3, 8), u"");   // 郑浩 listed as active
    // Done straight in the table, after the listing, as another workstation would do it.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2024-02-20', 注销日期 = '2024-02-25' WHERE 登记ID = ?"),
        {k.twoItems});

    msg::Recorder rec;
    generate();
    // Only the registration without a fixed space is generated, January to April; the message
    // counts one payer changed since the listing and names the two registrations that are settled
    // or cancelled.
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 4 条，共 1 户\n1 户在列出后已被修改（如已结账或注销），按现在的记录生成\n"
                          u"2 户已结账或注销，没有生成（[1] 002 郑浩、[1] 001 孙悦）；已结账或注销的登记不再产生应收");
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.twoItems}), 0);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.fixedless}), 4);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.cancelled}), 0);   // cancelled in March
}

TEST_P(GenerationWindowTest, AFailingPayerIsNamedAndTheOthersAreGenerated)
{
    // Each engine gets a trigger that refuses any WYZJ insert for the two-item registration, so
    // that payer fails while the others are written.
    if (isPostgres()) {
        sql(QStringLiteral("CREATE FUNCTION vt_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.dj_id = %1 THEN RAISE EXCEPTION 'refused for the test'; END IF; RETURN NEW; END $$")
                .arg(k.twoItems));
        sql(QStringLiteral("CREATE TRIGGER vt_refuse BEFORE INSERT ON WYZJ FOR EACH ROW EXECUTE FUNCTION vt_refuse()"));
    } else {
        sql(QStringLiteral("CREATE TRIGGER vt_refuse BEFORE INSERT ON WYZJ WHEN NEW.DJ_ID = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END")
                .arg(k.twoItems));
    }
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    tickGarage(QStringLiteral("[1]"));
    ui::click(w, QStringLiteral("Check2"));
    msg::Recorder rec;
    generate();
    // Two messages: first the list of payers that failed, then the closing one.
    ASSERT_EQ(rec.shown().size(), 2);
    EXPECT_TRUE(rec.shown().at(0).text.startsWith(QStringLiteral("以下车主的应收没有生成：\n[1] 002 郑浩：")))
        << rec.shown().at(0).text.toStdString();
    EXPECT_EQ(rec.shown().at(0).icon, msg::Icon::Information);
    // The default range is March alone, so the registration without a fixed space gets one row.
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 1 条，共 1 户\n失败 1 户");
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.twoItems}), 0);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.fixedless}), 1);
}

// The last months a key can hold: the walk ends at 999912 and the run
// finishes like any other.
TEST_P(GenerationWindowTest, TheMonthRangeReachesItsUpperEnd)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    // The range is set before the garage is ticked, so the listing already uses it.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("999911"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("999912"));
    tickGarage(QStringLiteral("[1]"));
    ui::click(w, QStringLiteral("Check2"));
    ASSERT_GE(grid->rows(), 2);
    msg::Recorder rec;
    // The answer is set before the run, since the question comes from the click.
    rec.answer(msg::Yes);   // far beyond next year: asked first
    generate();
    ASSERT_EQ(rec.shown().size(), 2);
    EXPECT_EQ(rec.shown().first().buttons, msg::Buttons::YesNo);
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 6 条，共 2 户");
    // Three rows a month: one for the registration without a fixed space and two for the
    // registration with two items.
    EXPECT_EQ(fixture::count(QStringLiteral("ZJ_CNY = '999911'")), 3);
    EXPECT_EQ(fixture::count(QStringLiteral("ZJ_CNY = '999912'")), 3);
    EXPECT_EQ(fixture::count(), 6);

    // From 999912 to itself: that month alone.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("999912"));
    // Unticking and ticking the garage relists with the new first month.
    tickGarage(QStringLiteral("[1]"), false);
    tickGarage(QStringLiteral("[1]"));
    ui::click(w, QStringLiteral("Check2"));
    rec.clear();
    rec.answer(msg::Yes);
    generate();
    // 999912 is already present for both payers, so nothing is new.
    EXPECT_EQ(rec.last(), u"应收生成完成\n没有新的应收");
    EXPECT_EQ(fixture::count(), 6);
}

// A range of years (202701–209912 for one payer would be 876 months) is
// asked about first: "否" writes nothing, "是" generates and counts it.
TEST_P(GenerationWindowTest, ALongRangeIsAskedAboutBeforeAnythingIsWritten)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    tickGarage(QStringLiteral("[1]"));
    ASSERT_EQ(grid->textMatrix(1, 12), QString::number(k.fixedless));
    clickRow(1);
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202701"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("209912"));

    msg::Recorder rec;
    // 否 is recorded as the answer, and nothing may be written then.
    rec.answer(msg::No);
    ui::click(w, QStringLiteral("Command1(0)"));
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_EQ(rec.shown().first().buttons, msg::Buttons::YesNo);
    EXPECT_TRUE(rec.shown().first().defaultNo);   // 是 writes receivables: Enter is 否
    // 202701 to 209912 spans the 73 years 2027 to 2099, so 73 × 12 gives the 876 months in the
    // question.
    EXPECT_EQ(rec.last(), u"年月范围从 202701 到 209912，共 876 个月，超过一年，结束月份晚于2025年12月。\n"
                          u"确定要为选中的 1 户生成这些月份的应收吗？");
    EXPECT_FALSE(w->isGenerating());
    EXPECT_EQ(fixture::count(), 0);

    // Within a year and this year or next: no question.
    rec.clear();
    // Twelve months, all within next year: no question, and the closing message is the only one.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202501"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202512"));
    generate();
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 12 条，共 1 户");

    rec.clear();
    rec.answer(msg::Yes);
    // Three months within a year, but after 2025年12月, so the question is asked and answered 是.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202601"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("202603"));
    generate();
    ASSERT_EQ(rec.shown().size(), 2);
    EXPECT_TRUE(rec.shown().first().text.contains(QStringLiteral("结束月份晚于2025年12月")));
    EXPECT_EQ(rec.last(), u"应收生成完成\n新增应收 3 条，共 1 户");
    // 12 + 3 makes the 15 rows of the one ticked payer.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.fixedless}), 15);
}

// Rows listed but none ticked: said so, and nothing is "完成".
TEST_P(GenerationWindowTest, NobodyTickedIsSaid)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    // The garage is ticked but no row is, so the listing holds payers nobody chose.
    tickGarage(QStringLiteral("[1]"));
    ASSERT_GE(grid->rows(), 2);
    msg::Recorder rec;
    ui::click(w, QStringLiteral("Command1(0)"));
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_EQ(rec.last(), u"没有选择要生成应收的车主，请先在列表中勾选车主");
    EXPECT_FALSE(w->isGenerating());
    EXPECT_EQ(fixture::count(), 0);
    // Ticked and unticked again: the same.
    clickRow(1);
    clickRow(1);
    rec.clear();
    ui::click(w, QStringLiteral("Command1(0)"));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("没有选择要生成应收的车主，请先在列表中勾选车主")});
}

// Garage codes that are numbers are listed by their value, the others
// after them as texts.
TEST_P(GenerationWindowTest, GaragesAreListedByTheirCodesAsNumbers)
{
    // Adds numeric and non-numeric codes to office 01 next to the seeded 1, 2 and 10.
    for (const char *code : {"B1", "100", "03", "A", "9", "0"})
        sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '%1', '库%1', 10, 0)")
                .arg(QLatin1String(code)));
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    QStringList codes;
    for (int i = 0; i < list->count(); ++i)
        codes << list->item(i)->text().section(u' ', 0, 0);
    // Numeric codes come first by value, so 03 sorts as 3 after 2 and 100 after 10; then A and B1
    // as texts.
    EXPECT_EQ(codes, QStringList({"[0]", "[1]", "[2]", "[03]", "[9]", "[10]", "[100]", "[A]", "[B1]"}));
    // The window keeps the codes without brackets, in the same order as the list.
    EXPECT_EQ(w->state().GarageCodes, QStringList({"0", "1", "2", "03", "9", "10", "100", "A", "B1"}));
}

// Messages of the office and garage choice come under the normal pointer.
TEST_P(GenerationWindowTest, FailuresAreToldUnderTheNormalPointer)
{
    msg::Recorder rec;
    // The database hook makes the office listing fail; it is turned off right after so the
    // following steps run normally.
    db::failStatementAfter(1);
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    db::failStatementAfter(0);
    ASSERT_EQ(rec.shown().size(), 1);
    // The failure message is shown without the busy pointer.
    EXPECT_FALSE(rec.shown().first().busyPointer);

    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    rec.clear();
    db::failStatementAfter(1);
    tickGarage(QStringLiteral("[1]"));
    db::failStatementAfter(0);
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_FALSE(rec.shown().first().busyPointer);
    // No override cursor is left behind after the failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

// A month box stops typing at six characters but cuts nothing: a longer
// pasted month is kept and refused, never generated as its first six.
TEST_P(GenerationWindowTest, AMonthPastedLongerThanSixCharactersIsKeptAndRefused)
{
    choose(QStringLiteral("Combo1"), QStringLiteral("01 "));
    choose(QStringLiteral("Combo3"), QStringLiteral("本小区业户"));
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("202401"));
    tickGarage(QStringLiteral("[1]"));
    auto *last = ui::control<QLineEdit>(w, QStringLiteral("Text2(1)"));
    last->clear();
    // Pasting puts seven characters into the box; the closing check shows typing stops at six.
    QApplication::clipboard()->setText(QStringLiteral("2024011"));
    last->paste();
    EXPECT_EQ(last->text(), u"2024011");
    msg::Recorder rec;
    ui::click(w, QStringLiteral("Command1(0)"));
    EXPECT_EQ(rec.last(), u"请输入正确的年月范围(例200512)");
    EXPECT_FALSE(w->isGenerating());
    // With five characters in the box only one more key is taken: "20240" and "11" give "202401".
    last->setText(QStringLiteral("20240"));
    last->end(false);
    QTest::keyClicks(last, QStringLiteral("11"));
    EXPECT_EQ(last->text(), u"202401");
}

// Instantiates the suite for each database engine parameter.
VT_DB_TESTS(GenerationWindowTest);
