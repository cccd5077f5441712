// Both report windows driven through their named controls, offscreen: the
// options, the checks and their messages, a build off the window's thread,
// and the export read back with openpyxl.
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "common/xlsx_reader.h"
#include "platform/clock.h"
#include "reports/frm车位应收帐款收款情况.h"
#include "reports/frm车位收款明细统计.h"
#include "reports/register_windows.h"
#include "reports/report_worker.h"
#include "report_fixture.h"
#include "shell/MDIForm1.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDateEdit>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

// Looks the control up by its object name. When it is not a FlexGrid, a non-fatal failure naming
// the control is recorded, and the null is still returned.
FlexGrid *grid(QObject *root, const QString &name)
{
    auto *g = dynamic_cast<FlexGrid *>(ui::findNamed(root, name));
    EXPECT_NE(g, nullptr) << name.toStdString();
    return g;
}

// Office entries are matched on the code followed by a blank, so a code cannot match a longer code
// that starts with the same text. `activated` is emitted by hand because Qt sends it only on user
// interaction, not on `setCurrentIndex`. ASSERT_GE returns from this helper only, not from the
// calling test.
void chooseOffice(QWidget *w, const QString &code)
{
    auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo1"));
    const int i = offices->findText(code + u' ', Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << code.toStdString();
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
}

// Only column 0's check state changes. Any cascade, such as a root ticking its children, comes
// from the window's own handlers.
void tick(QTreeWidget *tree, int topLevel, bool on = true)
{
    tree->topLevelItem(topLevel)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Polls `isBuilding` while running the event loop so the worker's results can be delivered.
// Returns false after 20 seconds if the build has not finished.
template <class W>
bool waitForBuild(W *w)
{
    return QTest::qWaitFor([w] { return !w->isBuilding(); }, 20000);
}

// Presses the report's Command2, which opens the shared frmToExcel window. The window's tag (the
// subtitle) is read before writing. Check1 is unticked, the path is typed into Text1(0), and
// Command2 is pressed to write the file. The file is then parsed into JSON. An empty object means
// reading failed, and `error` says why.
QJsonObject exportAndRead(QWidget *report, const QString &path, QString *sheetTag)
{
    ui::click(report, QStringLiteral("Command2"));
    frmToExcel *x = frmToExcel::instance();
    *sheetTag = x->tag();
    ui::control<QCheckBox>(x, QStringLiteral("Check1"))->setChecked(false);
    ui::setText(x, QStringLiteral("Text1(0)"), path);
    ui::click(x, QStringLiteral("Command2"));
    QString error;
    QJsonObject book = xlsx_reader::read(path, &error);
    EXPECT_FALSE(book.isEmpty()) << error.toStdString();
    return book;
}

// Walks data → sheet → cells → ref → v. Numbers are formatted with two decimals (2040.5 gives
// "2040.50") so they compare with the grid's text. Text comes back as it is, and a missing cell
// gives an empty string.
QString cell(const QJsonObject &book, const QString &sheet, const char *ref)
{
    const QJsonValue v = book[QStringLiteral("data")][sheet][QStringLiteral("cells")][QString::fromLatin1(ref)][QStringLiteral("v")];
    return v.isDouble() ? QString::number(v.toDouble(), 'f', 2) : v.toString();
}

// Every test starts from the fixture ledger, logged in as a system administrator who sees every
// office, at a fixed time. The report windows are registered again after the registry is cleared.
class ReportWindowTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        report_fixture::create();
        login_state::set({"9001", "赵主任", "D09", "财务部", "P901", "系统管理员", "09", "职能部门", "C9", "管理员"});
        gHasSpecialAudit = true;   // every office
        // The fixed date is what the detail window shows as its default from-date (2024-05-20).
        clock_::setFixed(QDateTime(QDate(2024, 5, 20), QTime(9, 30)));
        windows::clearRegistry();
        RegisterReportWindows();
    }
    // Report work is stopped first, while the process state and the database are still in place,
    // and only then are they reset.
    void TearDown() override
    {
        reports::StopReportWork();
        resetProcessState();
        DbTest::TearDown();
    }
    // Records message boxes instead of showing them, so no test waits on a click; each test gets a
    // fresh recorder.
    msg::Recorder messages;
    // Holds the exported workbooks for this test only.
    QTemporaryDir out;
};

TEST_P(ReportWindowTest, BothReportsOpenTheFrontOneKeepsItsListsOpenAndTheBackOneStaysBehind)
{
    // Both reports open in the main window, the second in front of the first:
    // the one behind must not come to the front on its own (it used to,
    // whenever the work area showed it again, and closed the list the user
    // had just opened in the front one).
    ShowMainWindow();
    // The main window must exist before windows opened through the registry can appear in its work
    // area.
    MDIForm1 *main = mainWindow();
    ASSERT_NE(main, nullptr);
    QMdiArea *area = main->mdiArea();
    windows::open(QStringLiteral("车位应收帐款收款情况"));   // as its menu entry does
    QCoreApplication::processEvents();
    windows::open(QStringLiteral("车位收款明细统计"));
    QCoreApplication::processEvents();
    ASSERT_EQ(area->subWindowList().size(), 2);
    // The detail window, opened last, is expected to be the active, maximised subwindow.
    QMdiSubWindow *front = area->activeSubWindow();
    ASSERT_NE(front, nullptr);
    auto *detail = dynamic_cast<frm车位收款明细统计 *>(front->widget());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(front->isMaximized());

    // Command1 opens the options panel; Combo2 (payment methods) lives on it.
    ui::click(detail, QStringLiteral("Command1"));
    auto *methods = ui::control<QComboBox>(detail, QStringLiteral("Combo2"));
    ASSERT_GT(methods->count(), 0);
    // The short wait lets any pending activation of the window behind run; the popup must stay
    // open and the front window must stay active.
    methods->showPopup();
    QTest::qWait(50);
    EXPECT_TRUE(methods->view()->isVisible());
    EXPECT_EQ(area->activeSubWindow(), front);
    methods->hidePopup();

    // With exactly two subwindows, whichever is not the front one is the back one.
    QMdiSubWindow *back = area->subWindowList().first() == front ? area->subWindowList().last()
                                                                   : area->subWindowList().first();
    area->setActiveSubWindow(back);   // chosen by the user: in front, maximised
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), back);
    EXPECT_TRUE(back->isMaximized());
}

TEST_P(ReportWindowTest, ReceivablesFromTheMenuWithChecksBuildAndExport)
{
    auto *w = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
    ASSERT_NE(w, nullptr);
    // Opening by the same name a second time returns the window already open.
    EXPECT_EQ(windows::open(QStringLiteral("车位应收帐款收款情况")), w);   // single instance
    EXPECT_EQ(w->windowTitle(), QStringLiteral("收款情况"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel2")), QStringLiteral("赵主任"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel4")), QStringLiteral("财务部"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel6")), QStringLiteral("系统管理员"));
    auto *period = ui::control<QComboBox>(w, QStringLiteral("Combo3"));
    // No period is chosen when the window opens; the list has seven entries.
    EXPECT_EQ(period->currentIndex(), -1);
    EXPECT_EQ(period->count(), 7);
    auto *items = ui::control<QTreeWidget>(w, QStringLiteral("TreeView2"));
    ASSERT_EQ(items->topLevelItemCount(), 1);
    EXPECT_EQ(items->topLevelItem(0)->text(0), QStringLiteral("收费项目"));
    // Only P1 and P2 appear, because Z9's category is 物业收费.
    ASSERT_EQ(items->topLevelItem(0)->childCount(), 2);   // parking items only
    EXPECT_EQ(items->topLevelItem(0)->child(1)->text(0), QStringLiteral("P2 管理费"));

    // The checks, in their order.
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择管理处！"));
    chooseOffice(w, QStringLiteral("A1"));
    auto *garages = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    // Office A1 has two garages; B2's G1 is not listed.
    ASSERT_EQ(garages->topLevelItemCount(), 2);
    EXPECT_EQ(garages->topLevelItem(0)->text(0), QStringLiteral("G1 一号库"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择车库！"));
    EXPECT_EQ(messages.shown().last().title, QStringLiteral("系统提示"));
    tick(garages, 0);
    tick(items, 0);   // the root ticks its items
    EXPECT_EQ(items->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
    items->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    items->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
    // With both children unticked the root can stay ticked on its own, and the build still refuses
    // it because no item is chosen.
    EXPECT_EQ(items->topLevelItem(0)->checkState(0), Qt::Checked);   // the root alone
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择收费项目！"));
    ui::click(w, QStringLiteral("Check3"));   // 全选
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择统计时段！"));
    // Before any build the grid has only three columns.
    EXPECT_EQ(grid(w, QStringLiteral("Grid1"))->cols(), 3);

    // Index 3 with the year taken from 2024-08-15 gives the first quarter of 2024. The export's
    // tag below reads 2024年第一季度 even though August lies outside that quarter.
    period->setCurrentIndex(3);
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 8, 15));
    messages.clear();
    ui::click(w, QStringLiteral("Command1"));
    // Checked straight after the click: the build runs off the window's thread, and Picture3 is
    // shown while it runs.
    EXPECT_TRUE(w->isBuilding());
    EXPECT_TRUE(ui::control<QWidget>(w, QStringLiteral("Picture3"))->isVisible());
    ASSERT_TRUE(waitForBuild(w));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
    EXPECT_FALSE(ui::control<QWidget>(w, QStringLiteral("Picture3"))->isVisible());
    EXPECT_EQ(ui::text(w, QStringLiteral("Panel7")), QStringLiteral("统计完成!"));
    FlexGrid *g = grid(w, QStringLiteral("Grid1"));
    // Nine rows are the header, the four A1 payers (registrations 1–3 and ownership 1), and four
    // trailing rows. Registration 4 and office B2 do not appear.
    ASSERT_EQ(g->rows(), 9);
    EXPECT_EQ(g->textMatrix(2, 2), QStringLiteral("10"));
    // 2040.50 equals 950.50 (registration 1's P1 and P2 rows for January to March) + 500
    // (registration 2) + 430 (registration 3 after the −30 row) + 160 (ownership 1).
    EXPECT_EQ(g->textMatrix(5, 12), QStringLiteral("2040.50"));
    EXPECT_EQ(g->textMatrix(8, 13), QStringLiteral("80.00%"));

    const QString path = out.filePath(QStringLiteral("收款情况.xlsx"));
    QString tag;
    const QJsonObject book = exportAndRead(w, path, &tag);
    EXPECT_EQ(tag, QStringLiteral("时段:2024年第一季度"));
    const QString sheet = QStringLiteral("停车应收帐款收款情况");
    // The sheet puts the title in A1 and the period in A2, with grid row r on sheet row r+4 and
    // grid column c on letter c+1. So grid (2,2) is C6, (5,12) is M9, and row 8 is row 12.
    EXPECT_EQ(cell(book, sheet, "A1"), sheet);
    EXPECT_EQ(cell(book, sheet, "A2"), QStringLiteral("时段:2024年第一季度"));
    EXPECT_EQ(cell(book, sheet, "B4"), QStringLiteral("车库及收费项目  "));   // headers keep their blanks
    EXPECT_EQ(cell(book, sheet, "C6"), QStringLiteral("10"));
    EXPECT_EQ(cell(book, sheet, "M9"), QStringLiteral("2040.50"));
    EXPECT_EQ(cell(book, sheet, "B12"), QStringLiteral("按应缴户数统计收缴率"));
}

TEST_P(ReportWindowTest, ReceivablesErrorIsReportedAndTheWindowStays)
{
    auto *w = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
    chooseOffice(w, QStringLiteral("A1"));
    ui::click(w, QStringLiteral("Check2"));
    ui::click(w, QStringLiteral("Check3"));
    ui::control<QComboBox>(w, QStringLiteral("Combo3"))->setCurrentIndex(2);
    // Makes a later statement fail with "injected failure". It is set back to 0 after the wait so
    // the remaining queries are not affected.
    db::failStatementAfter(2);   // the second of the three queries
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(waitForBuild(w));
    db::failStatementAfter(0);
    // Exactly one message: the error, shown once, and no completion message.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("车位收费统计出错！\n错误代码：0 错误描述：injected failure")))
        << messages.last().toStdString();
    EXPECT_FALSE(ui::control<QWidget>(w, QStringLiteral("Picture3"))->isVisible());
    // After a failure the grid is back to its header row alone, and Command1 is usable again.
    EXPECT_EQ(grid(w, QStringLiteral("Grid1"))->rows(), 1);
    EXPECT_TRUE(ui::control<QWidget>(w, QStringLiteral("Command1"))->isEnabled());
}

TEST_P(ReportWindowTest, DetailPanelChecksBuildAndExport)
{
    auto *w = dynamic_cast<frm车位收款明细统计 *>(windows::open(QStringLiteral("车位收款明细统计")));
    ASSERT_NE(w, nullptr);
    auto *panel = ui::control<QWidget>(w, QStringLiteral("Picture2"));
    // The options panel Picture2 is hidden until Command1 opens it; Command4 closes it.
    EXPECT_FALSE(panel->isVisible());
    auto *methods = ui::control<QComboBox>(w, QStringLiteral("Combo2"));
    EXPECT_EQ(methods->currentText(), QStringLiteral("选择全部"));
    // "选择全部" plus the three methods from 收款方式列表.
    EXPECT_EQ(methods->count(), 4);
    EXPECT_EQ(ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->date(), QDate(2024, 5, 20));
    EXPECT_FALSE(ui::control<QRadioButton>(w, QStringLiteral("Option1(0)"))->isChecked());
    // Neither date basis is chosen at first.
    EXPECT_FALSE(ui::control<QRadioButton>(w, QStringLiteral("Option1(1)"))->isChecked());

    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(panel->isVisible());
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_FALSE(panel->isVisible());
    ui::click(w, QStringLiteral("Command1"));

    ui::click(w, QStringLiteral("Command5"));
    // Same order of checks: office, garage, item, then the from-date against the to-date. A failed
    // check leaves the panel open, and every refusal shows one message, four in all.
    EXPECT_EQ(messages.last(), QStringLiteral("请选择管理项目！"));
    chooseOffice(w, QStringLiteral("A1"));
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择车库！"));
    tick(ui::control<QTreeWidget>(w, QStringLiteral("TreeView1")), 0);
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_EQ(messages.last(), QStringLiteral("请选择收费项目！"));
    tick(ui::control<QTreeWidget>(w, QStringLiteral("TreeView2")), 0);
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 4, 1));
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker2"))->setDate(QDate(2024, 3, 31));
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_EQ(messages.last(), QStringLiteral("收费开始日期不能大于截止日期，请核对！"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(messages.shown().size(), 4);

    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 1, 1));
    // Option1(1) makes the build go by collection date.
    ui::control<QRadioButton>(w, QStringLiteral("Option1(1)"))->setChecked(true);
    ui::click(w, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(w));
    // A good build adds no message, and the panel closes.
    EXPECT_EQ(messages.shown().size(), 4);
    EXPECT_FALSE(panel->isVisible());
    FlexGrid *g = grid(w, QStringLiteral("GridMX"));
    ASSERT_EQ(g->rows(), 8);
    EXPECT_EQ(g->textMatrix(1, 3), QStringLiteral("10"));   // by collection date
    // Registration 1's P1 months 202401 and 202402, both collected on 2024-01-05, appear as one
    // range.
    EXPECT_EQ(g->textMatrix(1, 8), QStringLiteral("202401-202402"));
    EXPECT_EQ(g->textMatrix(7, 1), QStringLiteral("合计"));
    // Row 7 is the 合计 row, the last of the eight.
    EXPECT_EQ(g->textMatrix(7, 9), QStringLiteral("1250.50"));

    // One method; the options stay on the panel.
    ui::click(w, QStringLiteral("Command1"));
    // Opening the panel again keeps the from-date of the last build.
    EXPECT_EQ(ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->date(), QDate(2024, 1, 1));
    methods->setCurrentIndex(methods->findText(QStringLiteral("现金")));
    ui::click(w, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(w));
    ASSERT_EQ(g->rows(), 4);
    // 650.50 = 300 + 300 + 50.5, registration 1's cash collections. The cash rows of registration
    // 4 (999) and of office B2 (888) are not counted.
    EXPECT_EQ(g->textMatrix(3, 9), QStringLiteral("650.50"));

    const QString path = out.filePath(QStringLiteral("明细.xlsx"));
    QString tag;
    const QJsonObject book = exportAndRead(w, path, &tag);
    EXPECT_EQ(tag, QStringLiteral("时段:2024年01月01日至2024年03月31日"));
    const QString sheet = QStringLiteral("车位实收明细表");
    EXPECT_EQ(cell(book, sheet, "A1"), sheet);
    EXPECT_EQ(cell(book, sheet, "A2"), tag);
    // Headers are written with their blanks kept.
    EXPECT_EQ(cell(book, sheet, "B4"), QStringLiteral("  车库名   "));
    EXPECT_EQ(cell(book, sheet, "D5"), QStringLiteral("10"));
    EXPECT_EQ(cell(book, sheet, "J5"), QStringLiteral("600.00"));
    EXPECT_EQ(cell(book, sheet, "B7"), QStringLiteral("合计"));
    EXPECT_EQ(cell(book, sheet, "J7"), QStringLiteral("650.50"));
}

// "输出" and "导出Excel" name the period the grid's figures were built for,
// not the one the controls show afterwards, and wait while a build runs.
TEST_P(ReportWindowTest, TheExportNamesThePeriodTheFiguresWereBuiltFor)
{
    auto *d = dynamic_cast<frm车位收款明细统计 *>(windows::open(QStringLiteral("车位收款明细统计")));
    ASSERT_NE(d, nullptr);
    auto *detailExport = ui::control<QPushButton>(d, QStringLiteral("Command2"));
    ui::click(d, QStringLiteral("Command1"));
    chooseOffice(d, QStringLiteral("A1"));
    tick(ui::control<QTreeWidget>(d, QStringLiteral("TreeView1")), 0);
    tick(ui::control<QTreeWidget>(d, QStringLiteral("TreeView2")), 0);
    auto *from = ui::control<QDateEdit>(d, QStringLiteral("DTPicker1"));
    from->setDate(QDate(2024, 1, 1));
    ui::control<QDateEdit>(d, QStringLiteral("DTPicker2"))->setDate(QDate(2024, 3, 31));
    // Pressed without running the event loop: a quick build could otherwise
    // finish before the checks below look.
    ui::control<QPushButton>(d, QStringLiteral("Command5"))->click();
    ASSERT_TRUE(d->isBuilding());
    // Export stays disabled while a build runs and is enabled again once it ends.
    EXPECT_FALSE(detailExport->isEnabled());
    ASSERT_TRUE(waitForBuild(d));
    EXPECT_TRUE(detailExport->isEnabled());
    ASSERT_EQ(grid(d, QStringLiteral("GridMX"))->rows(), 8);
    // The from-date changed on the panel, then "取消": the grid still holds January to March.
    ui::click(d, QStringLiteral("Command1"));
    from->setDate(QDate(2024, 3, 1));
    // Command4 closes the panel without building, so the grid and its period remain January to
    // March.
    ui::click(d, QStringLiteral("Command4"));
    QString tag;
    QJsonObject book = exportAndRead(d, out.filePath(QStringLiteral("明细.xlsx")), &tag);
    EXPECT_EQ(tag, QStringLiteral("时段:2024年01月01日至2024年03月31日"));
    EXPECT_EQ(cell(book, QStringLiteral("车位实收明细表"), "A2"), QStringLiteral("时段:2024年01月01日至2024年03月31日"));
    // Grid row 7 (合计) of the eight-row build lands on sheet row 11.
    EXPECT_EQ(cell(book, QStringLiteral("车位实收明细表"), "B11"), QStringLiteral("合计"));
    EXPECT_EQ(cell(book, QStringLiteral("车位实收明细表"), "J11"), QStringLiteral("1250.50"));

    auto *r = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
    ASSERT_NE(r, nullptr);
    auto *receivablesExport = ui::control<QPushButton>(r, QStringLiteral("Command2"));
    chooseOffice(r, QStringLiteral("A1"));
    tick(ui::control<QTreeWidget>(r, QStringLiteral("TreeView1")), 0);
    ui::click(r, QStringLiteral("Check3"));   // 全选
    auto *period = ui::control<QComboBox>(r, QStringLiteral("Combo3"));
    auto *year = ui::control<QDateEdit>(r, QStringLiteral("DTPicker1"));
    period->setCurrentIndex(3);
    year->setDate(QDate(2024, 8, 15));
    ui::control<QPushButton>(r, QStringLiteral("Command1"))->click();
    ASSERT_TRUE(r->isBuilding());
    EXPECT_FALSE(receivablesExport->isEnabled());
    ASSERT_TRUE(waitForBuild(r));
    EXPECT_TRUE(receivablesExport->isEnabled());
    // The period and year are changed only after the build; the export must still name the built
    // quarter.
    period->setCurrentIndex(2);
    year->setDate(QDate(2025, 1, 1));
    book = exportAndRead(r, out.filePath(QStringLiteral("收款情况.xlsx")), &tag);
    EXPECT_EQ(tag, QStringLiteral("时段:2024年第一季度"));
    EXPECT_EQ(cell(book, QStringLiteral("停车应收帐款收款情况"), "A2"), QStringLiteral("时段:2024年第一季度"));
    EXPECT_EQ(cell(book, QStringLiteral("停车应收帐款收款情况"), "M9"), QStringLiteral("2040.50"));
}

// The export window is left open while the report is built again for
// another period: its "输出到Excel" then writes nothing (the grid it would
// write is no longer the one named by its subtitle); "输出" again exports the
// new figures under their own period.
TEST_P(ReportWindowTest, AnExportWindowLeftOpenDoesNotWriteAGridBuiltAgain)
{
    auto *d = dynamic_cast<frm车位收款明细统计 *>(windows::open(QStringLiteral("车位收款明细统计")));
    ASSERT_NE(d, nullptr);
    ui::click(d, QStringLiteral("Command1"));
    chooseOffice(d, QStringLiteral("A1"));
    tick(ui::control<QTreeWidget>(d, QStringLiteral("TreeView1")), 0);
    tick(ui::control<QTreeWidget>(d, QStringLiteral("TreeView2")), 0);
    auto *from = ui::control<QDateEdit>(d, QStringLiteral("DTPicker1"));
    from->setDate(QDate(2024, 1, 1));
    ui::control<QDateEdit>(d, QStringLiteral("DTPicker2"))->setDate(QDate(2024, 3, 31));
    ui::click(d, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(d));
    ui::click(d, QStringLiteral("Command2"));
    // Stays open while the report is built again below.
    frmToExcel *x = frmToExcel::instance();
    EXPECT_EQ(x->tag(), QStringLiteral("时段:2024年01月01日至2024年03月31日"));

    // March alone, built while the export window stays open.
    ui::click(d, QStringLiteral("Command1"));
    from->setDate(QDate(2024, 3, 1));
    ui::click(d, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(d));
    const QString path = out.filePath(QStringLiteral("留着的输出窗口.xlsx"));
    ui::control<QCheckBox>(x, QStringLiteral("Check1"))->setChecked(false);
    ui::setText(x, QStringLiteral("Text1(0)"), path);
    messages.clear();
    ui::click(x, QStringLiteral("Command2"));
    // The open export window refuses because its grid has changed. It writes no file and shows
    // this one message.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输出到Execl失败: 要输出的表格内容已经改变，请关闭本窗口后重新输出")});
    EXPECT_FALSE(QFile::exists(path));

    // Command3 closes the export window, so the next Command2 on the report opens it afresh with
    // the new period.
    ui::click(x, QStringLiteral("Command3"));
    QString tag;
    const QJsonObject book = exportAndRead(d, path, &tag);
    EXPECT_EQ(tag, QStringLiteral("时段:2024年03月01日至2024年03月31日"));
    EXPECT_EQ(cell(book, QStringLiteral("车位实收明细表"), "A2"), QStringLiteral("时段:2024年03月01日至2024年03月31日"));
}

TEST_P(ReportWindowTest, AFailedDetailBuildShowsOnlyTheHeader)
{
    // January to March built, then March alone fails: the grid must not
    // keep the first figures (nor their 合计) under the new period.
    auto *w = dynamic_cast<frm车位收款明细统计 *>(windows::open(QStringLiteral("车位收款明细统计")));
    ui::click(w, QStringLiteral("Command1"));
    chooseOffice(w, QStringLiteral("A1"));
    tick(ui::control<QTreeWidget>(w, QStringLiteral("TreeView1")), 0);
    tick(ui::control<QTreeWidget>(w, QStringLiteral("TreeView2")), 0);
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 1, 1));
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker2"))->setDate(QDate(2024, 3, 31));
    ui::click(w, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(w));
    FlexGrid *g = grid(w, QStringLiteral("GridMX"));
    ASSERT_EQ(g->rows(), 8);

    // Runs twice, failing the first and then the second query of a March-only build after a good
    // January-to-March build.
    for (int failing : {1, 2}) {   // the first or the second query
        SCOPED_TRACE(failing);
        messages.clear();
        ui::click(w, QStringLiteral("Command1"));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 3, 1));
        db::failStatementAfter(failing);
        ui::click(w, QStringLiteral("Command5"));
        ASSERT_TRUE(waitForBuild(w));
        db::failStatementAfter(0);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.last(), QStringLiteral("0 injected failure"));
        // Only the header row stays, so neither the January-to-March rows nor their 合计 remain
        // under the new period.
        EXPECT_EQ(g->rows(), 1);
        EXPECT_EQ(g->textMatrix(0, 1), QStringLiteral("  车库名   "));
        // The panel closes after a failed build as after a good one.
        EXPECT_FALSE(ui::control<QWidget>(w, QStringLiteral("Picture2"))->isVisible());
    }
}

TEST_P(ReportWindowTest, ReceivablesKeepTheirLeadingColumnsAndHeaderInView)
{
    // Sixty more payers: a whole year scrolls both ways in a small window.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                       "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 地址, 车主姓名) "
                       "SELECT 100 + i, 'A1', 'G1', '楼', '户' FROM n"));
    // Twelve monthly P1 rows of 100 for each new payer, none of them collected.
    for (int m = 1; m <= 12; ++m)
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) SELECT 登记ID, 'P1', ?, 100 "
                           "FROM 车位申请登记表 WHERE 登记ID > 100"),
            {QStringLiteral("2024%1").arg(m, 2, 10, QLatin1Char('0'))});
    auto *w = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
    // A small size so the grid scrolls both ways.
    w->resize(900, 500);
    chooseOffice(w, QStringLiteral("A1"));
    ui::click(w, QStringLiteral("Check2"));
    ui::click(w, QStringLiteral("Check3"));
    ui::control<QComboBox>(w, QStringLiteral("Combo3"))->setCurrentIndex(2);
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 6, 1));
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(waitForBuild(w));
    FlexGrid *g = grid(w, QStringLiteral("Grid1"));
    // 64 payers are the 60 new ones plus the four of the fixture, with the same header and four
    // trailing rows as the nine-row quarter build.
    ASSERT_EQ(g->rows(), 1 + 64 + 4);
    // The frozen header and frozen leading columns are views laid over the grid and are found by
    // their object names.
    auto *header = g->findChild<QTableView *>(QStringLiteral("frozenHeader"));
    auto *columns = g->findChild<QTableView *>(QStringLiteral("frozenColumns"));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(columns, nullptr);
    QCoreApplication::processEvents();

    // Scrolled to the far right and to the bottom.
    ASSERT_GT(g->horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(g->verticalScrollBar()->maximum(), 0);
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect area = g->viewport()->geometry();
    int leading = 0;
    for (int c = 0; c < 6; ++c)
        leading += g->columnWidth(c);

    // The header row lies over the grid's top edge and shows the headers of
    // the columns under it.
    EXPECT_TRUE(header->isVisible());
    // The header view covers the viewport's top edge, one row-0 height tall and as wide as the
    // viewport.
    EXPECT_EQ(header->geometry(), QRect(area.topLeft(), QSize(area.width(), g->rowHeight(0))));
    // After scrolling fully right, the column under x is the last one, 合计已收.
    const int x = area.width() - 5;
    const QModelIndex top = header->indexAt(QPoint(x, 3));
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(top.column(), g->columnAt(x));
    EXPECT_EQ(top.data().toString(), QStringLiteral("合计已收"));

    // The six leading columns lie over its left edge and show the rows
    // under them: the payer is named beside the last months.
    EXPECT_TRUE(columns->isVisible());
    // The frozen columns' width is the sum of the first six column widths, and they cover the
    // whole viewport height.
    EXPECT_EQ(columns->geometry(), QRect(area.topLeft(), QSize(leading, area.height())));
    const int y = area.height() - 5;
    EXPECT_GT(g->rowAt(y), 60);
    EXPECT_GE(g->columnAt(0), 6);   // the grid itself shows later columns there
    for (int c = 0; c < 6; ++c) {
        // Adding the scroll value gives the column's position in the unscrolled frozen view, and
        // the extra 2 lands inside the cell.
        const int cx = g->columnViewportPosition(c) + g->horizontalScrollBar()->value() + 2;
        const QModelIndex cellIndex = columns->indexAt(QPoint(cx, y));
        EXPECT_EQ(cellIndex.row(), g->rowAt(y)) << c;
        EXPECT_EQ(cellIndex.column(), c);
    }
    // Column 0 of the frozen view shows the row's own number.
    EXPECT_EQ(columns->indexAt(QPoint(2, y)).data().toString(), QString::number(g->rowAt(y)));

    // A cell chosen by the keyboard comes out from under them.
    g->setCurrentCell(5, 7);
    QCoreApplication::processEvents();
    EXPECT_GE(g->columnViewportPosition(7), leading);
    EXPECT_GE(g->rowViewportPosition(5), g->rowHeight(0));
}

VT_DB_TESTS(ReportWindowTest);

// The demo database: the office manager's office shows its collections.
class ReportDemoTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // An office manager of office 01 without special audit, at a fixed date in the demo data's
        // year.
        login_state::set({"1002", "李强", "D01", "滨江花园管理处", "P102", "管理处主任", "01", "管理处", "C2", "主任"});
        gHasSpecialAudit = false;
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        windows::clearRegistry();
        RegisterReportWindows();
    }
    void TearDown() override
    {
        reports::StopReportWork();
        resetProcessState();
        DemoDbTest::TearDown();
    }
    msg::Recorder messages;
};

TEST_P(ReportDemoTest, BothReportsShowTheDemoOfficesCollections)
{
    auto *r = dynamic_cast<frm车位应收帐款收款情况 *>(windows::open(QStringLiteral("车位应收帐款收款情况")));
    // The demo office's code is "01".
    chooseOffice(r, QStringLiteral("01"));
    ui::click(r, QStringLiteral("Check2"));
    ui::click(r, QStringLiteral("Check3"));
    ui::control<QComboBox>(r, QStringLiteral("Combo3"))->setCurrentIndex(2);
    ui::click(r, QStringLiteral("Command1"));
    ASSERT_TRUE(waitForBuild(r));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
    FlexGrid *g = grid(r, QStringLiteral("Grid1"));
    QStringList spaces;
    for (int row = 1; row < g->rows(); ++row)
        spaces << g->textMatrix(row, 1) + u'/' + g->textMatrix(row, 2);
    // Row labels read "garage【item】/space"; a payer without a fixed space shows as 非固定车位 with a
    // number in brackets.
    EXPECT_TRUE(spaces.contains(QStringLiteral("地面停车场【月租停车费】/006"))) << spaces.join(u' ').toStdString();
    EXPECT_TRUE(spaces.contains(QStringLiteral("地面停车场【月租停车费】/非固定车位[400003]")));
    EXPECT_TRUE(spaces.contains(QStringLiteral("2【产权车位管理费】/005")));

    auto *d = dynamic_cast<frm车位收款明细统计 *>(windows::open(QStringLiteral("车位收款明细统计")));
    ui::click(d, QStringLiteral("Command1"));
    chooseOffice(d, QStringLiteral("01"));
    auto *garages = ui::control<QTreeWidget>(d, QStringLiteral("TreeView1"));
    for (int i = 0; i < garages->topLevelItemCount(); ++i)
        tick(garages, i);
    tick(ui::control<QTreeWidget>(d, QStringLiteral("TreeView2")), 0);
    // Only the from-date is set; the to-date stays as the window set it.
    ui::control<QDateEdit>(d, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 1, 1));
    ui::click(d, QStringLiteral("Command5"));
    ASSERT_TRUE(waitForBuild(d));
    FlexGrid *mx = grid(d, QStringLiteral("GridMX"));
    ASSERT_GT(mx->rows(), 2);
    // The last row of a detail build is always 合计.
    EXPECT_EQ(mx->textMatrix(mx->rows() - 1, 1), QStringLiteral("合计"));
}

VT_DB_TESTS(ReportDemoTest);

} // namespace
