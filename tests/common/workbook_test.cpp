// The worksheet writer and the workbook layer, read back with openpyxl.
#include "common/grid.h"
#include "common/workbook.h"
#include "common/worksheet_writer.h"
#include "xlsx_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A report grid: 序 (left), 编号 (centred), 金额 (right), 备注 (general).
void fillReport(FlexGrid &g)
{
    // One fixed row and no data rows to start with; each addItem then appends a tab-separated row,
    // so the sheet gets the header in row 4 and data in rows 5 to 7.
    g.setCols(4);
    g.setRows(1);
    g.setFixedRows(1);
    g.setFormatString(QStringLiteral("<序|^编号|>金额|备注"));
    g.setColWidth(0, 600);
    g.setColWidth(1, 1500);
    g.setColWidth(2, 1200);
    g.setColWidth(3, 2000);
    // The rows mix cases the writer must tell apart: "0012" with leading zeros in the centred
    // column, "1,234.5" with a group separator that becomes 1234.5, and a third row with an empty
    // 编号, the text "abc" under 金额 and an empty 备注.
    g.addItem(QStringLiteral("1\t0012\t12\t12"));
    g.addItem(QStringLiteral("2\t0013\t1,234.5\t备注文字"));
    g.addItem(QStringLiteral("3\t\tabc\t"));
}

// Builds export options with a fixed title, subtitle and print date so the expected cells can be
// spelled out; ticked gets one true per column, so columns sets how many grid columns are
// exported, and 0 leaves ticked empty.
GridExport options(const QString &path, const QString &sheet, int columns)
{
    GridExport o;
    o.path = path;
    o.title = QStringLiteral("车位实收明细表");
    o.subtitle = QStringLiteral("时段:2024-01-01至2024-03-31");
    o.sheetName = sheet;
    // A fixed date makes row 3 the same on every run.
    o.printDate = QDate(2024, 3, 5);
    for (int i = 0; i < columns; ++i)
        o.ticked << true;
    return o;
}

// Each test writes into its own temporary directory, which goes away with the fixture.
class WorksheetWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const QString &name) const { return dir.filePath(name); }
    // Returns what the reader extracted; an empty object means the read failed, which is recorded
    // without stopping the test, so later lookups simply find nothing.
    QJsonObject readBack(const QString &path)
    {
        QString error;
        const QJsonObject o = xlsx_reader::read(path, &error);
        EXPECT_FALSE(o.isEmpty()) << error.toStdString();
        return o;
    }
    // Walks data, sheet, cells and ref; a missing key anywhere yields an empty object, which
    // several tests use to assert that a cell was never written.
    static QJsonObject cell(const QJsonObject &book, const QString &sheet, const QString &ref)
    {
        return book[QStringLiteral("data")][sheet][QStringLiteral("cells")][ref].toObject();
    }
    // Makes a workbook with openpyxl.
    void make(const QString &path, const QString &script)
    {
        // The script gets sys and openpyxl imported in front, and the scripts here read the target
        // path from sys.argv[1].
        QString error;
        ASSERT_TRUE(xlsx_reader::run(QStringLiteral("import sys, openpyxl\n") + script, path, nullptr, &error))
            << error.toStdString();
    }
    QTemporaryDir dir;
};

// Column indexes are zero-based: 0 is A, 26 is AA, 52 is BA; letters stop at EZ, index 155, so 156
// columns in all (26 single letters plus A to E times 26), and any index past that gives an empty
// string.
TEST(RangeNom, LettersUpToEZ)
{
    struct Case { int col, row; const char *expected; };
    const Case cases[] = {{0, 4, "A4"}, {25, 1, "Z1"}, {26, 7, "AA7"}, {51, 4, "AZ4"}, {52, 4, "BA4"},
                          {77, 4, "BZ4"}, {78, 4, "CA4"}, {130, 12, "EA12"}, {155, 4, "EZ4"},
                          {156, 4, ""}, {300, 4, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(RangeNom(c.col, c.row), QString::fromUtf8(c.expected)) << c.col;
}

// The row numbers of a grid's fixed column (序号, general as in the
// collection details and the registration list) are whole numbers in the
// sheet (1, 2), not amounts (1.00, 2.00); the amounts keep two decimals.
TEST_F(WorksheetWriterTest, RowNumbersAreWholeNumbersAndAmountsKeepTwoDecimals)
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(1);
    g.setFixedRows(1);
    // 序号 has no alignment prefix, so it is a general column; its "1" and "2" are written as
    // numbers with the whole-number format, while the centred 车位编号 stays text.
    g.setFormatString(QStringLiteral("序号|^车位编号|>金额"));
    g.addItem(QStringLiteral("1\t001\t300.00"));
    g.addItem(QStringLiteral("2\t002\t1200.50"));
    const QString path = file(QStringLiteral("rows.xlsx"));
    QString error;
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("明细"), 3), &error)) << error.toStdString();
    const QJsonObject book = readBack(path);
    const QString s = QStringLiteral("明细");
    auto fmt = [&](const char *ref) { return cell(book, s, QString::fromLatin1(ref))[QStringLiteral("fmt")].toString(); };
    auto v = [&](const char *ref) -> QJsonValue { return cell(book, s, QString::fromLatin1(ref))[QStringLiteral("v")]; };
    // Rows 1 to 3 are the title rows and row 4 the header, so the two data rows land in rows 5 and
    // 6.
    for (const char *ref : {"A5", "A6"})
        EXPECT_EQ(fmt(ref), QStringLiteral("0_ ")) << ref;
    EXPECT_EQ(v("A6").toDouble(), 2.0);
    EXPECT_EQ(fmt("B5"), QStringLiteral("@"));
    EXPECT_EQ(fmt("C6"), QStringLiteral("0.00_ "));
    EXPECT_EQ(v("C6").toDouble(), 1200.5);
}

TEST_F(WorksheetWriterTest, AMissingFileIsCreatedWithTheLayout)
{
    FlexGrid g;
    fillReport(g);
    const QString path = file(QStringLiteral("new.xlsx"));
    QString error;
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("实收"), 4), &error)) << error.toStdString();
    const QJsonObject book = readBack(path);
    // A created workbook holds only the exported sheet.
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("实收")}));
    const QString s = QStringLiteral("实收");
    auto v = [&](const char *ref) -> QJsonValue { return cell(book, s, QString::fromLatin1(ref))[QStringLiteral("v")]; };
    auto fmt = [&](const char *ref) { return cell(book, s, QString::fromLatin1(ref))[QStringLiteral("fmt")].toString(); };
    auto size = [&](const char *ref) { return cell(book, s, QString::fromLatin1(ref))[QStringLiteral("size")].toDouble(); };

    EXPECT_EQ(v("A1").toString(), QStringLiteral("车位实收明细表"));
    EXPECT_EQ(v("A2").toString(), QStringLiteral("时段:2024-01-01至2024-03-31"));
    EXPECT_EQ(v("A3").toString(), QStringLiteral("打印日期：2024年03月05日"));
    // Header and data from row 4; text cells in left and centred columns,
    // number cells in right-aligned and general ones.
    EXPECT_EQ(v("A4").toString(), QStringLiteral("序"));
    EXPECT_EQ(v("C4").toString(), QStringLiteral("金额"));
    EXPECT_EQ(v("B5").toString(), QStringLiteral("0012"));
    EXPECT_EQ(cell(book, s, QStringLiteral("B5"))[QStringLiteral("t")].toString(), QStringLiteral("str"));
    // "1" stays text because 序 is left-aligned, and "0012" keeps its leading zeros in the centred
    // column; the right-aligned "12" becomes a number stored as an integer yet formatted with two
    // decimals.
    EXPECT_EQ(v("A5").toString(), QStringLiteral("1"));
    EXPECT_EQ(v("C5").toDouble(), 12.0);
    EXPECT_EQ(cell(book, s, QStringLiteral("C5"))[QStringLiteral("t")].toString(), QStringLiteral("int"));
    EXPECT_EQ(v("C6").toDouble(), 1234.5);
    EXPECT_EQ(v("C7").toString(), QStringLiteral("abc"));
    EXPECT_EQ(v("D5").toDouble(), 12.0);
    EXPECT_EQ(v("D6").toString(), QStringLiteral("备注文字"));
    // The empty 编号 of the third row leaves no value, while D7, also empty, still carries the
    // number format, font and border checked below.
    EXPECT_TRUE(v("B7").isNull());
    EXPECT_EQ(fmt("A5"), QStringLiteral("@"));
    EXPECT_EQ(fmt("B6"), QStringLiteral("@"));
    EXPECT_EQ(fmt("C5"), QStringLiteral("0.00_ "));
    EXPECT_EQ(fmt("D7"), QStringLiteral("0.00_ "));

    // Each title row is merged across the exported columns, here A to D.
    EXPECT_EQ(book[QStringLiteral("data")][s][QStringLiteral("merged")].toArray(),
              QJsonArray({QStringLiteral("A1:D1"), QStringLiteral("A2:D2"), QStringLiteral("A3:D3")}));
    // Font sizes step down from title (18) to subtitle (12) and print date (10); header and data
    // use 10.5.
    EXPECT_EQ(size("A1"), 18);
    EXPECT_EQ(size("A2"), 12);
    EXPECT_EQ(size("A3"), 10);
    EXPECT_EQ(size("A4"), 10.5);
    EXPECT_EQ(size("D7"), 10.5);
    // The title rows grow with their fonts, so the title and subtitle do not overlap.
    const QJsonObject heights = book[QStringLiteral("data")][s][QStringLiteral("heights")].toObject();
    EXPECT_EQ(heights[QStringLiteral("1")].toDouble(), 24);
    EXPECT_EQ(heights[QStringLiteral("2")].toDouble(), 16.5);
    // The title is centred and vertically distributed, the print date sits at the right, and the
    // header cell of the right-aligned 金额 column is centred.
    EXPECT_EQ(cell(book, s, QStringLiteral("A1"))[QStringLiteral("h")].toString(), QStringLiteral("center"));
    EXPECT_EQ(cell(book, s, QStringLiteral("A1"))[QStringLiteral("vert")].toString(), QStringLiteral("distributed"));
    EXPECT_EQ(cell(book, s, QStringLiteral("A3"))[QStringLiteral("h")].toString(), QStringLiteral("right"));
    EXPECT_EQ(cell(book, s, QStringLiteral("C4"))[QStringLiteral("h")].toString(), QStringLiteral("center"));
    const QJsonArray thin = {QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin")};
    for (const char *ref : {"A4", "D4", "B6", "D7"})
        EXPECT_EQ(cell(book, s, QString::fromLatin1(ref))[QStringLiteral("border")].toArray(), thin) << ref;
    // The title rows carry no grid border, and nothing is written below the last data row, so A8
    // is absent.
    EXPECT_NE(cell(book, s, QStringLiteral("A3"))[QStringLiteral("border")].toArray(), thin);
    EXPECT_TRUE(cell(book, s, QStringLiteral("A8")).isEmpty());

    // Widths: the grid's twips / 100 characters (as stored, with the padding).
    const QJsonObject widths = book[QStringLiteral("data")][s][QStringLiteral("widths")].toObject();
    // From the widths set in fillReport: 600, 1500, 1200 and 2000 twips give 6, 15, 12 and 20; the
    // stored value, the third element of each entry, may exceed these by up to one for padding but
    // must not fall below.
    const double expected[] = {6, 15, 12, 20};
    for (int i = 0; i < 4; ++i) {
        const QString letter(QChar(u'A' + i));
        ASSERT_TRUE(widths.contains(letter)) << i;
        EXPECT_NEAR(widths[letter].toArray()[2].toDouble(), expected[i], 1.0) << i;
        EXPECT_GE(widths[letter].toArray()[2].toDouble(), expected[i]) << i;
    }
}

TEST_F(WorksheetWriterTest, AnExistingWorkbookKeepsItsOtherSheets)
{
    const QString path = file(QStringLiteral("old.xlsx"));
    // Three sheets: Other with a value, a number format, a merge and a column width to keep; 实收
    // filled with 39 rows of 11 old cells and a merge, to be replaced; and Third, to keep.
    make(path, QStringLiteral(R"PY(
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Other"
ws["A1"] = "keep"; ws["B2"] = 42; ws["B2"].number_format = "0.000"; ws.merge_cells("A5:C6")
ws.column_dimensions["B"].width = 33
rep = wb.create_sheet("实收")
for r in range(1, 40):
    for c in range(1, 12):
        rep.cell(row=r, column=c, value=f"old {r},{c}")
rep.merge_cells("E20:H22")
third = wb.create_sheet("Third")
third["C3"] = "third"
wb.save(sys.argv[1])
)PY"));
    QString error;
    // Hashes of the package parts, taken before any export, so untouched sheets can be compared
    // byte for byte.
    const QJsonObject before = xlsx_reader::partHashes(path, &error);
    ASSERT_FALSE(before.isEmpty()) << error.toStdString();

    FlexGrid g;
    fillReport(g);
    // The first export refills the existing 实收 sheet; the second adds 新表, which ends up after the
    // existing sheets.
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("实收"), 4), &error)) << error.toStdString();
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("新表"), 4), &error)) << error.toStdString();

    const QJsonObject after = xlsx_reader::partHashes(path, &error);
    // The other sheets' parts, byte for byte.
    for (const QString &part : {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/worksheets/sheet3.xml")})
        EXPECT_EQ(after[part], before[part]) << part.toStdString();
    // The test takes sheet1, sheet2 and sheet3 to be Other, 实收 and Third in creation order; only
    // 实收's part is expected to change.
    EXPECT_NE(after[QStringLiteral("xl/worksheets/sheet2.xml")], before[QStringLiteral("xl/worksheets/sheet2.xml")]);

    const QJsonObject book = readBack(path);
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(),
              QJsonArray({QStringLiteral("Other"), QStringLiteral("实收"), QStringLiteral("Third"), QStringLiteral("新表")}));
    EXPECT_EQ(cell(book, QStringLiteral("Other"), QStringLiteral("A1"))[QStringLiteral("v")].toString(), QStringLiteral("keep"));
    EXPECT_EQ(cell(book, QStringLiteral("Other"), QStringLiteral("B2"))[QStringLiteral("v")].toInt(), 42);
    EXPECT_EQ(cell(book, QStringLiteral("Other"), QStringLiteral("B2"))[QStringLiteral("fmt")].toString(), QStringLiteral("0.000"));
    EXPECT_EQ(book[QStringLiteral("data")][QStringLiteral("Other")][QStringLiteral("merged")].toArray(),
              QJsonArray({QStringLiteral("A5:C6")}));
    EXPECT_EQ(cell(book, QStringLiteral("Third"), QStringLiteral("C3"))[QStringLiteral("v")].toString(), QStringLiteral("third"));
    // The refilled sheet holds nothing of its old content.
    const QJsonObject refilled = book[QStringLiteral("data")][QStringLiteral("实收")].toObject();
    // Only the three title merges remain; the old E20:H22 merge is gone.
    EXPECT_EQ(refilled[QStringLiteral("merged")].toArray().size(), 3);
    for (const QString &ref : refilled[QStringLiteral("cells")].toObject().keys())
        EXPECT_FALSE(refilled[QStringLiteral("cells")][ref][QStringLiteral("v")].toString().startsWith(QStringLiteral("old")))
            << ref.toStdString();
    // K39, the last old cell (row 39, column 11), is absent, so old cells beyond the new content
    // are removed rather than left behind.
    EXPECT_TRUE(cell(book, QStringLiteral("实收"), QStringLiteral("K39")).isEmpty());
    EXPECT_EQ(cell(book, QStringLiteral("新表"), QStringLiteral("C6"))[QStringLiteral("v")].toDouble(), 1234.5);
}

TEST_F(WorksheetWriterTest, TwoHeaderRowsAreMerged)
{
    FlexGrid g;
    g.setCols(5);
    g.setRows(3);
    // Two fixed rows make a two-row header in sheet rows 4 and 5.
    g.setFixedRows(2);
    const QStringList top = {QStringLiteral("车位编号"), QStringLiteral("应收"), QStringLiteral("应收"),
                             QStringLiteral("实收"), QStringLiteral("备注")};
    const QStringList second = {QStringLiteral("车位编号"), QStringLiteral("一月"), QStringLiteral("二月"),
                                QStringLiteral("一月"), QStringLiteral("说明")};
    // The headers repeat on purpose: 车位编号 is the same in both rows of column A, 应收 covers columns
    // B and C in the top row, and the two 一月 cells are not adjacent.
    for (int c = 0; c < 5; ++c) {
        g.setTextMatrix(0, c, top[c]);
        g.setTextMatrix(1, c, second[c]);
        g.setColAlignment(c, c == 0 ? 1 : 7);
    }
    g.setTextMatrix(2, 0, QStringLiteral("A-001"));
    g.setTextMatrix(2, 1, QStringLiteral("100"));
    const QString path = file(QStringLiteral("two.xlsx"));
    QString error;
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("应收"), 5), &error)) << error.toStdString();
    const QJsonObject book = readBack(path);
    const QString s = QStringLiteral("应收");
    // Equal neighbours merge: A4:A5 downwards and B4:C4 across; the 一月 in B5 and D5 stay apart,
    // and the single 实收 needs no merge.
    EXPECT_EQ(book[QStringLiteral("data")][s][QStringLiteral("merged")].toArray(),
              QJsonArray({QStringLiteral("A1:E1"), QStringLiteral("A2:E2"), QStringLiteral("A3:E3"),
                          QStringLiteral("A4:A5"), QStringLiteral("B4:C4")}));
    EXPECT_EQ(cell(book, s, QStringLiteral("A4"))[QStringLiteral("v")].toString(), QStringLiteral("车位编号"));
    EXPECT_EQ(cell(book, s, QStringLiteral("B4"))[QStringLiteral("v")].toString(), QStringLiteral("应收"));
    EXPECT_EQ(cell(book, s, QStringLiteral("D4"))[QStringLiteral("v")].toString(), QStringLiteral("实收"));
    EXPECT_EQ(cell(book, s, QStringLiteral("C5"))[QStringLiteral("v")].toString(), QStringLiteral("二月"));
    EXPECT_EQ(cell(book, s, QStringLiteral("A6"))[QStringLiteral("v")].toString(), QStringLiteral("A-001"));
    // Only two data cells are set; "100" is read back as the number 100.
    EXPECT_EQ(cell(book, s, QStringLiteral("B6"))[QStringLiteral("v")].toDouble(), 100.0);
}

TEST_F(WorksheetWriterTest, OneHundredFiftySixColumnsReachEZAndOneMoreFails)
{
    FlexGrid g;
    // 157 columns in the grid, but options ticks only the first 156, which fit exactly from A to
    // EZ.
    g.setCols(157);
    g.setRows(2);
    for (int c = 0; c < 157; ++c) {
        g.setTextMatrix(0, c, QStringLiteral("列%1").arg(c + 1));
        g.setTextMatrix(1, c, QString::number(c + 1));
        g.setColAlignment(c, 7);
    }
    const QString path = file(QStringLiteral("wide.xlsx"));
    GridExport o = options(path, QStringLiteral("宽表"), 156);
    QString error;
    ASSERT_TRUE(WriteGridToWorkbook(g, o, &error)) << error.toStdString();
    const QJsonObject book = readBack(path);
    EXPECT_EQ(cell(book, QStringLiteral("宽表"), QStringLiteral("EZ4"))[QStringLiteral("v")].toString(), QStringLiteral("列156"));
    EXPECT_EQ(cell(book, QStringLiteral("宽表"), QStringLiteral("EZ5"))[QStringLiteral("v")].toDouble(), 156.0);
    // The unticked 157th column is not written: FA4 stays empty.
    EXPECT_TRUE(cell(book, QStringLiteral("宽表"), QStringLiteral("FA4")).isEmpty());

    const QString other = file(QStringLiteral("wider.xlsx"));
    o = options(other, QStringLiteral("宽表"), 157);
    // Ticking all 157 must fail before anything is written: the error names the 156-column limit
    // and the new file is not created.
    EXPECT_FALSE(WriteGridToWorkbook(g, o, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("156"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(other));
    // An existing workbook is left as it was.
    const QJsonObject before = xlsx_reader::partHashes(path);
    o.path = path;
    EXPECT_FALSE(WriteGridToWorkbook(g, o, &error));
    EXPECT_EQ(xlsx_reader::partHashes(path), before);
}

TEST_F(WorksheetWriterTest, FailuresSayWhy)
{
    FlexGrid g;
    fillReport(g);
    QString error;
    // With 0 columns options leaves ticked empty; it is then given four false entries so no column
    // is selected, which must be refused.
    GridExport none = options(file(QStringLiteral("none.xlsx")), QStringLiteral("表"), 0);
    none.ticked = {false, false, false, false};
    EXPECT_FALSE(WriteGridToWorkbook(g, none, &error));
    EXPECT_FALSE(error.isEmpty());

    // A sheet name containing a slash is refused, and the message quotes the name.
    EXPECT_FALSE(WriteGridToWorkbook(g, options(file(QStringLiteral("bad.xlsx")), QStringLiteral("a/b"), 4), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("a/b"))) << error.toStdString();

    // A plain text file with an .xlsx name cannot be opened as a workbook; the message mentions
    // the extension.
    const QString text = file(QStringLiteral("notes.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just text");
    f.close();
    EXPECT_FALSE(WriteGridToWorkbook(g, options(text, QStringLiteral("表"), 4), &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".xlsx"))) << error.toStdString();

    // A path into a folder that does not exist fails with a message too.
    EXPECT_FALSE(WriteGridToWorkbook(g, options(file(QStringLiteral("no/such/folder/x.xlsx")), QStringLiteral("表"), 4), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WorksheetWriterTest, AHiddenSheetIsShownAndANameDifferingInCaseIsRefused)
{
    const QString path = file(QStringLiteral("hidden.xlsx"));
    // Data is hidden behind the visible Front sheet.
    make(path, QStringLiteral(R"PY(
wb = openpyxl.Workbook()
wb.active.title = "Front"
h = wb.create_sheet("Data")
h.sheet_state = "hidden"
wb.save(sys.argv[1])
)PY"));
    FlexGrid g;
    fillReport(g);
    QString error;
    // Writing into the hidden sheet makes it visible again.
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("Data"), 4), &error)) << error.toStdString();
    EXPECT_EQ(readBack(path)[QStringLiteral("data")][QStringLiteral("Data")][QStringLiteral("state")].toString(),
              QStringLiteral("visible"));
    // "data" differs from the existing "Data" only in case, so it is refused rather than added,
    // and the message names the existing sheet.
    EXPECT_FALSE(WriteGridToWorkbook(g, options(path, QStringLiteral("data"), 4), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Data"))) << error.toStdString();
}

} // namespace

namespace {

// The spreadsheet program itself opens what we write: LibreOffice turns the
// exported sheet into CSV, and the texts and numbers are there.
// A workbook whose sheets "公式" and "Other" hold formulas, listed in a
// calculation chain as spreadsheet programs write it.
const char *kWorkbookWithCalcChain = R"PY(
import zipfile, shutil
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "公式"
ws["A1"] = 1; ws["B1"] = 2; ws["C1"] = "=A1+B1"
other = wb.create_sheet("Other")
other["A1"] = 5; other["B1"] = "=A1*2"
wb.create_sheet("Plain")["A1"] = "plain"
wb.save(sys.argv[1])
src = sys.argv[1] + ".tmp"
shutil.move(sys.argv[1], src)
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "[Content_Types].xml":
            data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
        if item.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>", b'<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
        zout.writestr(item, data)
    zout.writestr("xl/calcChain.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="C1" i="1"/><c r="B1" i="2"/></calcChain>')
)PY";

// Refilling a sheet that held formulas drops the calculation chain (its part,
// relationship and content type); refilling one without formulas keeps it.
TEST_F(WorksheetWriterTest, RemovedFormulasTakeTheCalculationChainWithThem)
{
    FlexGrid g;
    fillReport(g);
    QString error;
    // Prints part, rel and type, or - for each, depending on whether the calculation chain's part,
    // its relationship and its content-type entry are present; the script ends by loading the
    // package with openpyxl, so a package openpyxl cannot read raises an error in the script.
    auto package = [&](const QString &path) {
        QString out;
        EXPECT_TRUE(xlsx_reader::run(QStringLiteral(R"PY(
import sys, zipfile, openpyxl
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
print("part" if "xl/calcChain.xml" in names else "-")
print("rel" if b"calcChain" in z.read("xl/_rels/workbook.xml.rels") else "-")
print("type" if b"calcChain" in z.read("[Content_Types].xml") else "-")
openpyxl.load_workbook(sys.argv[1])
)PY"), path, &out, &error)) << error.toStdString();
        // One marker per line, such as {"part", "rel", "type"} when all three are present and
        // {"-", "-", "-"} when none are.
        return out.split(u'\n', Qt::SkipEmptyParts);
    };

    const QString keeps = file(QStringLiteral("keeps.xlsx"));
    make(keeps, QString::fromUtf8(kWorkbookWithCalcChain));
    ASSERT_EQ(package(keeps), (QStringList{"part", "rel", "type"}));
    const QJsonObject before = xlsx_reader::partHashes(keeps, &error);
    // Plain holds no formulas, so refilling it keeps the chain byte for byte.
    ASSERT_TRUE(WriteGridToWorkbook(g, options(keeps, QStringLiteral("Plain"), 4), &error)) << error.toStdString();
    EXPECT_EQ(package(keeps), (QStringList{"part", "rel", "type"}));
    EXPECT_EQ(xlsx_reader::partHashes(keeps, &error)[QStringLiteral("xl/calcChain.xml")],
              before[QStringLiteral("xl/calcChain.xml")]);

    const QString drops = file(QStringLiteral("drops.xlsx"));
    make(drops, QString::fromUtf8(kWorkbookWithCalcChain));
    // 公式 held the formula at C1 listed in the chain; refilling it drops the part, the relationship
    // and the content type, although the chain also listed Other's B1.
    ASSERT_TRUE(WriteGridToWorkbook(g, options(drops, QStringLiteral("公式"), 4), &error)) << error.toStdString();
    EXPECT_EQ(package(drops), (QStringList{"-", "-", "-"}));
    const QJsonObject book = readBack(drops);
    EXPECT_EQ(cell(book, QStringLiteral("公式"), QStringLiteral("A1"))[QStringLiteral("v")].toString(),
              QStringLiteral("车位实收明细表"));
    EXPECT_EQ(cell(book, QStringLiteral("Other"), QStringLiteral("B1"))[QStringLiteral("v")].toString(),
              QStringLiteral("=A1*2"));   // other sheets' formulas stay
    // A second export into the same file still works without a chain.
    ASSERT_TRUE(WriteGridToWorkbook(g, options(drops, QStringLiteral("公式"), 4), &error)) << error.toStdString();
    EXPECT_EQ(package(drops), (QStringList{"-", "-", "-"}));
}

TEST_F(WorksheetWriterTest, TheSpreadsheetProgramOpensTheWorkbook)
{
    // findExecutable searches PATH, so the test fails rather than skips when LibreOffice is
    // missing.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (libreoffice-calc-nogui) is installed by scripts/setup";
    FlexGrid g;
    fillReport(g);
    const QString path = file(QStringLiteral("report.xlsx"));
    QString error;
    // A workbook whose only sheet is ours, so the converter shows that sheet.
    make(path, QStringLiteral("wb = openpyxl.Workbook(); wb.active.title = '实收'; wb.save(sys.argv[1])"));
    ASSERT_TRUE(WriteGridToWorkbook(g, options(path, QStringLiteral("实收"), 4), &error)) << error.toStdString();

    QProcess lo;
    lo.setProgram(soffice);
    // A user profile inside the temporary directory keeps the conversion from using or changing
    // any shared profile; the CSV filter string, the output folder and the workbook follow.
    lo.setArguments({QStringLiteral("-env:UserInstallation=file://") + file(QStringLiteral("profile")),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                     QStringLiteral("--outdir"), dir.path(), path});
    lo.start();
    // Waits up to 120000 ms, two minutes, for the conversion.
    ASSERT_TRUE(lo.waitForFinished(120000)) << "LibreOffice did not finish";
    // The converter names its output after the input, so report.xlsx becomes report.csv in the
    // same directory; if it is missing, LibreOffice's error output is shown.
    QFile csv(file(QStringLiteral("report.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("车位实收明细表"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("备注文字"))) << text.toStdString();
    // The amount 1234.5 appears as 1234.50, so the spreadsheet program displays it with the
    // two-decimal format the writer set.
    EXPECT_TRUE(text.contains(QStringLiteral("1234.50"))) << text.toStdString();
}

} // namespace
