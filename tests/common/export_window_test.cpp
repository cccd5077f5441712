// The export window driven through its controls, offscreen.
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "fakes/recording_desktop.h"
#include "platform/clock.h"
#include "support/test_db.h"
#include "support/ui.h"
#include "xlsx_reader.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QDir>
#include <QTimer>

#include <functional>

namespace {

// Each test gets a fresh export window configured from a five-column, four-row grid with two
// header rows. A temporary folder supplies the output path, and recorders capture the message
// boxes and open requests instead of showing them.
class ExportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process-wide state is cleared both before and after each test, so one test's shared
        // window, tag and grid never carry into the next.
        resetProcessState();
        // A fixed clock makes the print-date row deterministic: 2024-07-09 shows up in cell A3 as
        // 2024年07月09日.
        clock_::setFixed(QDateTime(QDate(2024, 7, 9), QTime(10, 0)));
        // A report grid with two header rows and one column without a header.
        source = new FlexGrid;
        source->setCols(5);
        source->setRows(4);
        // Two fixed rows make rows 0 and 1 the header and rows 2 and 3 the data, so the workbook
        // gets two header rows (4 and 5) and two data rows (6 and 7).
        source->setFixedRows(2);
        source->setFixedCols(0);
        // Columns 1 and 2 share a top text, so they merge across (B4:C4). Column 4 repeats its
        // text in both rows, so it merges down (D4:D5). Column 3 has no header in either row.
        // Column 0 differs between the rows only by blanks.
        const QStringList top = {QStringLiteral("序"), QStringLiteral("2024年1月"), QStringLiteral("2024年1月"),
                                 QString(), QStringLiteral("车位编号")};
        const QStringList second = {QStringLiteral(" 序 "), QStringLiteral("应收"), QStringLiteral("实收"),
                                    QString(), QStringLiteral("车位编号")};
        const int align[] = {1, 7, 7, 1, 4};
        for (int c = 0; c < 5; ++c) {
            source->setTextMatrix(0, c, top[c]);
            source->setTextMatrix(1, c, second[c]);
            source->setColAlignment(c, align[c]);
            source->setFixedAlignment(c, 4);
            // Every column gets the same width, so column 3 ending up at width 0 in the chooser
            // comes from its empty header, not from its width.
            source->setColWidth(c, 1200);
        }
        // Numeric texts such as 300 and 150.5 come back as numbers, while 0012 stays text, so its
        // leading zeros survive in D6.
        source->setTextMatrix(2, 0, QStringLiteral("1"));
        source->setTextMatrix(2, 1, QStringLiteral("300"));
        source->setTextMatrix(2, 2, QStringLiteral("150.5"));
        source->setTextMatrix(2, 3, QStringLiteral("77"));
        source->setTextMatrix(2, 4, QStringLiteral("0012"));
        // Row 3 fills only the first and last columns; its other cells stay empty.
        source->setTextMatrix(3, 0, QStringLiteral("2"));
        source->setTextMatrix(3, 4, QStringLiteral("B-2"));

        // The tag is set before Config, as each reconfiguration in the changed-grid test also
        // does; it becomes the subtitle row A2.
        window = frmToExcel::instance();
        window->setTag(QStringLiteral("时段:2024年1月"));
        // The second argument fills Text1(2) and becomes the sheet name; the third fills Text1(1)
        // and becomes the title in A1.
        window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
        window->show();
        // The file does not exist yet. Tests that want output type this path into Text1(0); the
        // others check that it is still absent.
        path = dir.filePath(QStringLiteral("report.xlsx"));
    }
    void TearDown() override { resetProcessState(); }

    // The chooser grid holds the combined header texts in row 0 and a tick mark in row 1 for each
    // column to export.
    FlexGrid *chooser() { return ui::control<FlexGrid>(window, QStringLiteral("Grid1")); }

    FlexGrid *source = nullptr;   // a window of the caller's; the reset deletes it
    frmToExcel *window = nullptr;
    QTemporaryDir dir;
    QString path;
    // Each message box the window raises is recorded with its text, title and icon, so no modal
    // box blocks the test.
    msg::Recorder messages;
    // Each open request is recorded as "open " plus the file URL instead of launching anything.
    ScopedRecordingDesktop desktop;
};

TEST_F(ExportWindowTest, ConfigFillsTheChooser)
{
    FlexGrid *g = chooser();
    ASSERT_EQ(g->cols(), 5);
    EXPECT_EQ(g->textMatrix(0, 0), QStringLiteral("序"));
    // When the two header rows differ, the chooser joins them as top(second). When they are equal,
    // or differ only by blanks as in column 0, it shows the top text alone.
    EXPECT_EQ(g->textMatrix(0, 1), QStringLiteral("2024年1月(应收)"));
    EXPECT_EQ(g->textMatrix(0, 2), QStringLiteral("2024年1月(实收)"));
    EXPECT_EQ(g->textMatrix(0, 4), QStringLiteral("车位编号"));
    for (int c : {0, 1, 2, 4})
        EXPECT_EQ(g->textMatrix(1, c), QStringLiteral("√")) << c;
    // The column without a header is left unticked and given width 0, which keeps it out of the
    // export.
    EXPECT_EQ(g->textMatrix(1, 3), QString());
    EXPECT_EQ(g->colWidth(3), 0);
    EXPECT_EQ(ui::text(window, QStringLiteral("Text1(1)")), QStringLiteral("停车应收帐款收款情况"));
    EXPECT_EQ(ui::text(window, QStringLiteral("Text1(2)")), QStringLiteral("收款情况"));
    // Check1 starts checked, which makes a successful export ask the desktop to open the file.
    // Most later tests uncheck it so no open event is recorded.
    EXPECT_TRUE(ui::control<QCheckBox>(window, QStringLiteral("Check1"))->isChecked());
}

TEST_F(ExportWindowTest, ConfirmWritesTheWorkbookClosesAndOpensIt)
{
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    ui::click(window, QStringLiteral("Command2"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(frmToExcel::instance()->tag().isEmpty());   // closed: the next caller gets a new window
    ASSERT_EQ(desktop->events.size(), 1);
    EXPECT_EQ(desktop->events.first(), QStringLiteral("open ") + QUrl::fromLocalFile(path).toString());

    QString error;
    // An empty object means the reader failed, with the reason left in error.
    const QJsonObject book = xlsx_reader::read(path, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    // A new workbook holds the report's sheet alone.
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("收款情况")}));
    const QJsonObject sheet = book[QStringLiteral("data")][QStringLiteral("收款情况")].toObject();
    // Looks up the value stored at a cell reference such as B6 in the parsed sheet's cells.
    auto v = [&](const char *ref) -> QJsonValue { return sheet[QStringLiteral("cells")][QString::fromLatin1(ref)][QStringLiteral("v")]; };
    EXPECT_EQ(v("A1").toString(), QStringLiteral("停车应收帐款收款情况"));
    EXPECT_EQ(v("A2").toString(), QStringLiteral("时段:2024年1月"));
    EXPECT_EQ(v("A3").toString(), QStringLiteral("打印日期：2024年07月09日"));
    // The hidden column is left out: four columns, the header merged.
    EXPECT_EQ(sheet[QStringLiteral("merged")].toArray(),
              QJsonArray({QStringLiteral("A1:D1"), QStringLiteral("A2:D2"), QStringLiteral("A3:D3"),
                          QStringLiteral("B4:C4"), QStringLiteral("D4:D5")}));
    EXPECT_EQ(v("A4").toString(), QStringLiteral("序"));
    EXPECT_EQ(v("A5").toString(), QStringLiteral(" 序 "));   // differs in blanks only: not merged
    EXPECT_EQ(v("B4").toString(), QStringLiteral("2024年1月"));
    EXPECT_EQ(v("C5").toString(), QStringLiteral("实收"));
    EXPECT_EQ(v("D4").toString(), QStringLiteral("车位编号"));
    // Source row 2 lands on row 6, below the three title rows and two header rows. Dropping column
    // 3 shifts source column 4 to D.
    EXPECT_EQ(v("B6").toDouble(), 300.0);
    EXPECT_EQ(v("C6").toDouble(), 150.5);
    EXPECT_EQ(v("D6").toString(), QStringLiteral("0012"));
    EXPECT_EQ(v("D7").toString(), QStringLiteral("B-2"));
    // Nothing is written past the four exported columns, so the 77 in the skipped column never
    // appears.
    EXPECT_TRUE(sheet[QStringLiteral("cells")][QStringLiteral("E6")].isUndefined());
}

TEST_F(ExportWindowTest, ClickTicksDoubleClickUnticksAndAnUntickedColumnIsNotExported)
{
    FlexGrid *g = chooser();
    // A click followed by a double-click on the same column leaves it unticked.
    Q_EMIT g->cellClicked(1, 2);
    Q_EMIT g->cellDoubleClicked(1, 2);
    EXPECT_EQ(g->textMatrix(1, 2), QString());
    Q_EMIT g->cellClicked(1, 3);   // a click ticks even the hidden column
    EXPECT_EQ(g->textMatrix(1, 3), QStringLiteral("√"));
    // Ticking also gives the chooser column the alignment value 4.
    EXPECT_EQ(g->colAlignment(3), 4);
    // Column 3 is unticked again, so with column 2 also out, source column 4 should land in C
    // (checked below).
    Q_EMIT g->cellDoubleClicked(1, 3);
    // With Check1 off, writing the file records no open event.
    ui::control<QCheckBox>(window, QStringLiteral("Check1"))->setChecked(false);
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    ui::click(window, QStringLiteral("Command2"));
    EXPECT_TRUE(desktop->events.isEmpty());
    const QJsonObject sheet = xlsx_reader::read(path)[QStringLiteral("data")][QStringLiteral("收款情况")].toObject();
    EXPECT_EQ(sheet[QStringLiteral("cells")][QStringLiteral("C4")][QStringLiteral("v")].toString(), QStringLiteral("车位编号"));
    EXPECT_TRUE(sheet[QStringLiteral("cells")][QStringLiteral("D4")].isUndefined());
}

TEST_F(ExportWindowTest, MissingInputIsRefusedAndTheWindowStays)
{
    // An empty path gives two boxes: a prompt under the file title, then the failure notice with
    // an empty reason. The window stays the current instance.
    ui::click(window, QStringLiteral("Command2"));
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("请确定输出的文件名"));
    EXPECT_EQ(messages.shown()[0].title, msg::fileTitle());
    EXPECT_EQ(messages.shown()[1].text, QStringLiteral("输出到Execl失败: "));
    EXPECT_EQ(messages.shown()[1].icon, msg::Icon::Information);
    EXPECT_EQ(frmToExcel::instance(), window);

    messages.clear();
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    // With a path but no title, only the title prompt appears, and nothing is written.
    ui::setText(window, QStringLiteral("Text1(1)"), QString());
    ui::click(window, QStringLiteral("Command2"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请输入标题内容")});
    EXPECT_FALSE(QFile::exists(path));

    messages.clear();
    ui::setText(window, QStringLiteral("Text1(1)"), QStringLiteral("标题"));
    // A sheet name with a colon is refused, and the reason begins with the sheet-name text.
    ui::setText(window, QStringLiteral("Text1(2)"), QStringLiteral("bad:name"));
    ui::click(window, QStringLiteral("Command2"));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("输出到Execl失败: 工作表名称"))) << messages.last().toStdString();
    EXPECT_EQ(frmToExcel::instance(), window);

    // A folder that is not there is named as the reason, in Chinese.
    messages.clear();
    const QString missing = dir.filePath(QStringLiteral("没有的文件夹"));
    ui::setText(window, QStringLiteral("Text1(0)"), missing + QStringLiteral("/report.xlsx"));
    ui::setText(window, QStringLiteral("Text1(2)"), QStringLiteral("收款情况"));
    ui::click(window, QStringLiteral("Command2"));
    // The missing folder is quoted with native separators, and the export does not create it.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输出到Execl失败: 文件夹“%1”不存在")
                                                .arg(QDir::toNativeSeparators(missing))});
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ExportWindowTest, TheFileChooserFillsThePathAndCancelKeepsIt)
{
    ui::setText(window, QStringLiteral("Text1(0)"), QStringLiteral("/kept.xlsx"));
    // The zero-delay timer fires inside the file dialog's own event loop once Command1 has opened
    // CD1, so the lambda can answer the modal dialog.
    QTimer::singleShot(0, [&] { window->findChild<QFileDialog *>(QStringLiteral("CD1"))->reject(); });
    ui::click(window, QStringLiteral("Command1"));
    EXPECT_EQ(ui::text(window, QStringLiteral("Text1(0)")), QStringLiteral("/kept.xlsx"));

    QTimer::singleShot(0, [&] {
        auto *d = window->findChild<QFileDialog *>(QStringLiteral("CD1"));
        d->setDirectory(dir.path());
        // The user types a name that is not there yet.
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("chosen"));
        static_cast<QDialog *>(d)->accept();
        // If accepting left the dialog open, rejecting it lets the click return instead of
        // blocking the test.
        if (d->isVisible()) {
            ADD_FAILURE() << "the file dialog did not take the name";
            d->reject();
        }
    });
    ui::click(window, QStringLiteral("Command1"));
    EXPECT_EQ(ui::text(window, QStringLiteral("Text1(0)")), dir.filePath(QStringLiteral("chosen.xlsx")));
}

// The export window stays open while its grid is built or read again (a
// report built for another period, a list refreshed): what it would write is
// no longer what its chooser and subtitle describe, so it writes nothing.
TEST_F(ExportWindowTest, AGridChangedSinceConfigIsNotExported)
{
    ui::control<QCheckBox>(window, QStringLiteral("Check1"))->setChecked(false);
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    using Change = std::function<void()>;
    // Three kinds of change are tried in turn: a figure in a data cell, the row count and the
    // column count.
    const Change changes[] = {
        [&] { source->setTextMatrix(2, 1, QStringLiteral("999")); },
        [&] { source->setRows(2); },
        [&] { source->setCols(7); },
    };
    for (const Change &change : changes) {
        // Each round reconfigures first, so the change always happens after Config.
        window->setTag(QStringLiteral("时段:2024年1月"));
        window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
        change();
        messages.clear();
        ui::click(window, QStringLiteral("Command2"));
        // The refusal tells the user to close the window and export again. Nothing is written, and
        // the same window stays in place.
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输出到Execl失败: 要输出的表格内容已经改变，请关闭本窗口后重新输出")});
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(frmToExcel::instance(), window);
    }

    // Configured again for the grid as it is now, it exports.
    messages.clear();
    // A fresh Config takes the grid as it now stands, so the same grid exports again.
    window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
    source->item(1, 1)->setBackground(Qt::yellow);   // a cell highlighted is no change of the figures
    ui::click(window, QStringLiteral("Command2"));
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// A grid configured without a subtitle of its own (the registration list)
// does not go out under the period of a report configured before it.
TEST_F(ExportWindowTest, ASubtitleBelongsToTheGridItWasSetFor)
{
    EXPECT_EQ(window->tag(), QStringLiteral("时段:2024年1月"));
    // The list is owned by the window, unlike the fixture's source grid.
    auto *list = new FlexGrid(window);
    list->setCols(1);
    list->setRows(2);
    list->setTextMatrix(0, 0, QStringLiteral("车位编号"));
    list->setTextMatrix(1, 0, QStringLiteral("001"));
    frmToExcel::instance()->Config(list, QStringLiteral("登记"), QStringLiteral("登记"));
    // Configuring a different grid clears the tag, so the earlier report's period is gone.
    EXPECT_TRUE(window->tag().isEmpty());
    ui::control<QCheckBox>(window, QStringLiteral("Check1"))->setChecked(false);
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    ui::click(window, QStringLiteral("Command2"));
    const QJsonObject sheet = xlsx_reader::read(path)[QStringLiteral("data")][QStringLiteral("登记")].toObject();
    // Row 2 of the list's sheet must not carry the old period.
    EXPECT_NE(sheet[QStringLiteral("cells")][QStringLiteral("A2")][QStringLiteral("v")].toString(),
              QStringLiteral("时段:2024年1月"));
}

TEST_F(ExportWindowTest, ExitClosesWithoutWriting)
{
    ui::setText(window, QStringLiteral("Text1(0)"), path);
    // Command3 hides the window and clears its tag, just as a successful export does, but writes
    // no file.
    ui::click(window, QStringLiteral("Command3"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(frmToExcel::instance()->tag().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
