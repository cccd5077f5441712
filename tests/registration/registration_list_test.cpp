// The registration list panel: its query, the cancelled rows in red, the
// column widths, a failed fill, and the export read back from the workbook.
#include "completion_fixture.h"

#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "common/xlsx_reader.h"
#include "fakes/recording_desktop.h"
#include "registration/registration_list.h"
#include "registration/registration_list_panel.h"
#include "support/ui.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {

// Places a RegistrationListPanel for garage A1/1 inside a host widget over the CompletionTest data
// and reads back its grid.
class RegistrationListTest : public CompletionTest
{
protected:
    void SetUp() override
    {
        CompletionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host = new QWidget;
        host->resize(1200, 700);
        panel = new RegistrationListPanel(host);
        // The garage is set before the panel is shown or opened, so every fill reads A1/1 until a
        // test changes it.
        panel->setGarage(QStringLiteral("A1"), QStringLiteral("1"));
        panel->resize(1200, 650);
        host->show();
    }

    // Row 0 holds the headings, so only the data rows are collected.
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 1; r < grid()->rows(); ++r)
            out << grid()->textMatrix(r, c);
        return out;
    }
    // The grid is looked up by name on each call rather than kept.
    FlexGrid *grid() { return ui::control<FlexGrid>(panel, QStringLiteral("MSFlexGrid1")); }

    QWidget *host = nullptr;   // deleted by the process reset
    RegistrationListPanel *panel = nullptr;
    msg::Recorder messages;
};

TEST_P(RegistrationListTest, TheQueryListsTheGarageShortNumbersFirstAndCancelledOnlyOnRequest)
{
    using registration_list::LoadRegistrationList;
    // Each row is keyed by its last cell, with x appended when the row is cancelled, so order and
    // cancel state compare as one list.
    auto keys = [](const QList<registration_list::ListRow> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << r.cells.last() + (r.cancelled ? QStringLiteral("x") : QString());
        return out;
    };
    EXPECT_EQ(keys(LoadRegistrationList(QStringLiteral("A1"), QStringLiteral("1"), false)),
              (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2")}));
    // With the flag, the cancelled row 5 appears between 4 and 1; without the flag it is absent.
    EXPECT_EQ(keys(LoadRegistrationList(QStringLiteral("A1"), QStringLiteral("1"), true)),
              (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5x"), QStringLiteral("1"),
                           QStringLiteral("2")}));
    // Garage 9 has no registrations, so the list is empty even when cancelled rows are included.
    EXPECT_TRUE(LoadRegistrationList(QStringLiteral("A1"), QStringLiteral("9"), true).isEmpty());
    // A quote in a code is a value like any other.
    EXPECT_TRUE(LoadRegistrationList(QStringLiteral("A1' OR '1'='1"), QStringLiteral("1"), true).isEmpty());
}

TEST_P(RegistrationListTest, OpeningFillsTheEighteenColumns)
{
    EXPECT_EQ(ui::control<QLabel>(panel, QStringLiteral("Label1(12)"))->text(), QStringLiteral("【红色表示已注销的登记】"));
    EXPECT_EQ(ui::control<QPushButton>(panel, QStringLiteral("Command1(1)"))->text(), QStringLiteral("输出一栏表"));
    EXPECT_EQ(ui::control<QPushButton>(panel, QStringLiteral("Command11"))->text(), QStringLiteral("退出"));
    panel->Open();
    EXPECT_TRUE(panel->isVisible());
    FlexGrid *g = grid();
    // Eighteen columns, the last four of them without headings.
    ASSERT_EQ(g->cols(), 18);
    const QStringList headings = {"序", "车型", "车位编号", "停车证编号", "车牌", "车主", "联系人", "联系电话",
                                  "身份证", "地址", "登记日期", "注销日期", "备注", "用户类型", "", "", "", ""};
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(g->textMatrix(0, c), headings.at(c)) << c;
    // One heading row plus four data rows.
    ASSERT_EQ(g->rows(), 5);
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(column(2), (QStringList{"非固定车位", "非固定车位", "003", "012"}));
    const QStringList first = {"3", "中型车", "非固定车位", "", "粤B00003", "蓝海贸易", "", "", "", "", "2024/03/01",
                               "", "", "本管理处客户", "", "", "C3", "3"};
    const QStringList third = {"3", "小型车", "003", "P-1", "粤B00001", "郑浩", "郑浩", "138", "ID1", "花园3栋2",
                               "2024/01/15", "", "老备注", "本小区业户", "Z-2", "L-9", "", "1"};
    // Column 0 is left out: index 0 of both expected lists is never compared, and the serial
    // numbers are checked through column(0) instead.
    for (int c = 1; c < 18; ++c) {
        EXPECT_EQ(g->textMatrix(1, c), first.at(c)) << c;
        EXPECT_EQ(g->textMatrix(3, c), third.at(c)) << c;
    }
    // Columns 15 to 17 are hidden at width 0, while the unheaded column 14 stays visible.
    for (int c = 15; c < 18; ++c)
        EXPECT_EQ(g->colWidth(c), 0) << c;
    EXPECT_GT(g->colWidth(14), 0);
}

TEST_P(RegistrationListTest, TheCheckBoxListsTheCancelledInRedAndBack)
{
    panel->Open();
    // Checking the box refills the grid with the cancelled row, which lands at row 3.
    ui::control<QCheckBox>(panel, QStringLiteral("Check1"))->setChecked(true);
    FlexGrid *g = grid();
    ASSERT_EQ(g->rows(), 6);
    EXPECT_EQ(g->textMatrix(3, 17), QStringLiteral("5"));
    EXPECT_EQ(g->textMatrix(3, 11), QStringLiteral("2024/05/31"));
    // Red covers every cell of that row except the serial column, and no other row is red.
    for (int c = 1; c < 18; ++c)
        EXPECT_EQ(g->cellForeColor(3, c), QColor(250, 0, 0)) << c;
    EXPECT_NE(g->cellForeColor(3, 0), QColor(250, 0, 0));
    EXPECT_NE(g->cellForeColor(4, 1), QColor(250, 0, 0));

    // Unchecking refills the grid without the cancelled row and drops the red.
    ui::control<QCheckBox>(panel, QStringLiteral("Check1"))->setChecked(false);
    EXPECT_EQ(g->rows(), 5);
    for (int r = 1; r < g->rows(); ++r)
        EXPECT_NE(g->cellForeColor(r, 1), QColor(250, 0, 0)) << r;

    // The window's own "登记一栏表" runs instead when it is set.
    int opened = 0;
    // With an open handler set, ticking the box runs the handler instead of the panel's own fill.
    panel->setOpenHandler([&] { ++opened; });
    ui::control<QCheckBox>(panel, QStringLiteral("Check1"))->setChecked(true);
    EXPECT_EQ(opened, 1);
}

TEST_P(RegistrationListTest, ColumnsWidenToTheirTextAndNeverShrink)
{
    panel->Open();
    // A longer address must widen column 9. Opening an empty garage, which leaves only the heading
    // row, must keep that width.
    const int addressWidth = grid()->colWidth(9);
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 地址 = ? WHERE 登记ID = 2"),
        {QStringLiteral("一个非常非常非常非常非常非常非常非常非常非常非常非常非常非常长的地址")});
    panel->Open();
    const int wide = grid()->colWidth(9);
    EXPECT_GT(wide, addressWidth);
    panel->setGarage(QStringLiteral("A1"), QStringLiteral("9"));   // a garage without registrations
    panel->Open();
    EXPECT_EQ(grid()->rows(), 1);
    EXPECT_EQ(grid()->colWidth(9), wide);
    ui::click(panel, QStringLiteral("Command11"));
    EXPECT_FALSE(panel->isVisible());
}

// One very long plate widens its column only up to a bound: the columns
// after it stay in sight, and the cut text shows whole as a tooltip.
TEST_P(RegistrationListTest, ALongPlateDoesNotPushTheOtherColumnsAway)
{
    // The plate is 粤B followed by 44 eights, 46 characters, long enough to reach the width bound.
    const QString plate = QStringLiteral("粤B") + QString(44, u'8');
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 牌照号 = ? WHERE 登记ID = 2"), {plate});
    panel->Open();
    const int plateColumn = 4;
    // indexOf gives -1 when the plate is missing, so the row becomes 0 and fails the ASSERT;
    // otherwise the +1 skips the heading row.
    const int row = int(column(plateColumn).indexOf(plate)) + 1;
    ASSERT_GT(row, 0);
    EXPECT_LE(grid()->colWidth(plateColumn), 3600);
    EXPECT_EQ(grid()->item(row, plateColumn)->toolTip(), plate);
    // A short cell gets no tooltip.
    EXPECT_TRUE(grid()->item(1, 1)->toolTip().isEmpty());
    // The owner column still starts within the panel's width.
    EXPECT_LT(grid()->columnViewportPosition(plateColumn + 1), grid()->viewport()->width());
}

TEST_P(RegistrationListTest, AFailedFillKeepsTheRowsAndShowsThePanel)
{
    panel->Open();
    panel->hide();
    // The injected failure is armed for this Open only and is set back to 0 before any check
    // queries again.
    db::failStatementAfter(1);
    panel->Open();
    db::failStatementAfter(0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("0 injected failure")));
    EXPECT_EQ(messages.shown().first().title, msg::fileTitle());
    EXPECT_EQ(messages.shown().first().icon, msg::Icon::Information);
    // The rows from the first fill survive, and the panel hidden earlier is shown again.
    EXPECT_EQ(grid()->rows(), 5);
    EXPECT_TRUE(panel->isVisible());
}

TEST_P(RegistrationListTest, TheExportWritesTheListedRowsIntoTheWorkbook)
{
    ScopedRecordingDesktop desktop;
    panel->Open();
    ui::control<QCheckBox>(panel, QStringLiteral("Check1"))->setChecked(true);
    ui::click(panel, QStringLiteral("Command1(1)"));
    // The export opens the frmToExcel instance with the sheet title filled in, and Command2 writes
    // the file named in Text1(0) inside the test's directory.
    frmToExcel *w = frmToExcel::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), QStringLiteral("固定车位登记"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(2)")), QStringLiteral("固定车位登记"));
    const QString path = m_dir.filePath(QStringLiteral("list.xlsx"));
    ui::setText(w, QStringLiteral("Text1(0)"), path);
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();

    QString error;
    const QJsonObject book = xlsx_reader::read(path, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    const QJsonObject cells =
        book[QStringLiteral("data")][QStringLiteral("固定车位登记")][QStringLiteral("cells")].toObject();
    // Reads a cell's value by its A1-style reference.
    auto v = [&](const QString &ref) { return cells[ref][QStringLiteral("v")].toVariant().toString(); };
    EXPECT_EQ(v(QStringLiteral("A1")), QStringLiteral("固定车位登记"));
    // Fourteen headed columns; the four without a heading are left out.
    const QStringList headings = {"序", "车型", "车位编号", "停车证编号", "车牌", "车主", "联系人",
                                  "联系电话", "身份证", "地址", "登记日期", "注销日期", "备注", "用户类型"};
    // The headings fill row 4 from A to N, one letter per column.
    for (int c = 0; c < headings.size(); ++c)
        EXPECT_EQ(v(QString(QChar(u'A' + c)) + u'4'), headings.at(c)) << c;
    // Nothing goes into column O, where the first headless column would fall.
    EXPECT_TRUE(cells[QStringLiteral("O4")].isUndefined());
    EXPECT_TRUE(cells[QStringLiteral("O5")].isUndefined());
    // Grid row r lands on sheet row 4 + r: grid row 1 is C5, the cancelled row 3 is row 7, row 4
    // is row 8 and row 5 is row 9.
    EXPECT_EQ(v(QStringLiteral("C5")), QStringLiteral("非固定车位"));
    EXPECT_EQ(v(QStringLiteral("E7")), QStringLiteral("粤B00005"));     // the cancelled one, listed
    EXPECT_EQ(v(QStringLiteral("L7")), QStringLiteral("2024/05/31"));
    EXPECT_EQ(v(QStringLiteral("F8")), QStringLiteral("郑浩"));
    EXPECT_EQ(v(QStringLiteral("C9")), QStringLiteral("012"));
    // Row 10 is empty because the five listed rows end at row 9.
    EXPECT_TRUE(cells[QStringLiteral("A10")].isUndefined());
}

TEST_P(RegistrationListTest, AnEmptyListExportsItsHeadingRowOnly)
{
    ScopedRecordingDesktop desktop;
    panel->setGarage(QStringLiteral("A1"), QStringLiteral("9"));
    panel->Open();
    int dispatched = 0;
    // The handler wraps Export, so the count shows that the button was routed through it.
    panel->setExportHandler([&] { ++dispatched; panel->Export(); });
    ui::click(panel, QStringLiteral("Command1(1)"));
    EXPECT_EQ(dispatched, 1);
    frmToExcel *w = frmToExcel::instance();
    const QString path = m_dir.filePath(QStringLiteral("empty.xlsx"));
    ui::setText(w, QStringLiteral("Text1(0)"), path);
    ui::click(w, QStringLiteral("Command2"));
    const QJsonObject cells = xlsx_reader::read(path)[QStringLiteral("data")][QStringLiteral("固定车位登记")]
                                  [QStringLiteral("cells")].toObject();
    // The headings still fill row 4, and nothing follows in row 5.
    EXPECT_EQ(cells[QStringLiteral("B4")][QStringLiteral("v")].toString(), QStringLiteral("车型"));
    EXPECT_TRUE(cells[QStringLiteral("A5")].isUndefined());
}

} // namespace

VT_DB_TESTS(RegistrationListTest);
