#include "common/worksheet_writer.h"

#include "common/grid.h"
#include "common/workbook.h"
#include "common/database_file.h"

#include <QFileInfo>

QString RangeNom(int col, int row)
{
    if (col < 0 || col >= 156)
        return {};
    QString letters;
    if (col >= 26)
        letters += QChar(u'A' + col / 26 - 1);
    letters += QChar(u'A' + col % 26);
    return letters + QString::number(row);
}

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

// Merges a group title repeated over several columns of the first header
// row, and a column whose two header rows hold the same value.
bool mergeHeader(xlsx::Worksheet &ws, int n, QString *error)
{
    for (int i = 1; i <= n; ++i) {
        int e = i;
        while (e + 1 <= n && sameValue(ws.value(4, e + 1), ws.value(4, i)))
            ++e;
        if (e > i) {
            for (int k = i + 1; k <= e; ++k)
                ws.setText(4, k, QString());
            if (!ws.merge(4, i, 4, e, error))
                return false;
            // The run's last column now lies inside the group title: it is
            // not merged downwards.
            i = e;
            continue;
        }
        if (sameValue(ws.value(4, i), ws.value(5, i))) {
            ws.setText(5, i, QString());
            if (!ws.merge(4, i, 5, i, error))
                return false;
        }
    }
    return true;
}

} // namespace

bool WriteGridToWorkbook(const FlexGrid &grid, const GridExport &options, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;
    // Neither read nor written when it is the database (or one of its files).
    if (const QString refusal = db::databaseFileRefusal(options.path); !refusal.isEmpty())
        return fail(refusal);
    std::optional<xlsx::Workbook> book;
    if (QFileInfo::exists(options.path)) {
        book = xlsx::Workbook::open(options.path, &why);
    } else {
        // A new workbook holds the report's sheet alone.
        if (!xlsx::Workbook::isValidSheetName(options.sheetName, &why))
            return fail(why);
        book = xlsx::Workbook::create(options.path, options.sheetName);
    }
    if (!book)
        return fail(why);

    xlsx::Worksheet *ws = nullptr;
    if (book->sheetNames().contains(options.sheetName))
        ws = book->sheet(options.sheetName, &why);
    else
        ws = book->addSheet(options.sheetName, &why);
    if (!ws)
        return fail(why);
    book->showSheet(options.sheetName);
    ws->clear();

    ws->setText(1, 1, options.title);
    ws->setText(2, 1, options.subtitle);
    ws->setText(3, 1, QStringLiteral("打印日期：") + options.printDate.toString(QStringLiteral("yyyy年MM月dd日")));

    QList<int> columns;   // the exported source columns, in order
    for (int c = 0; c < grid.cols(); ++c)
        if (c < options.ticked.size() && options.ticked.at(c))
            columns << c;
    for (int j = 0; j < columns.size(); ++j)
        ws->setColumnWidth(j + 1, grid.colWidth(columns.at(j)) / 100.0);

    const int rows = grid.rows();
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < columns.size(); ++j) {
            if (RangeNom(j, r + 4).isEmpty())
                return fail(QStringLiteral("输出的列太多：工作表最多输出156列（A到EZ），现在选择了%1列")
                                .arg(columns.size()));
            const int c = columns.at(j);
            // Right-aligned and general columns hold numbers, the others
            // text; a fixed column's numbers are the rows' numbers (序号),
            // whole numbers, not amounts.
            const QString number = c < grid.fixedCols() ? QStringLiteral("0_ ") : QStringLiteral("0.00_ ");
            ws->setNumberFormat(r + 4, j + 1, grid.colAlignment(c) >= 6 ? number : QStringLiteral("@"));
            ws->setValue(r + 4, j + 1, grid.textMatrix(r, c));
        }
    }
    const int n = int(columns.size());
    if (n == 0)
        return fail(QStringLiteral("没有选择要输出的列"));
    for (int row = 1; row <= 3; ++row)
        if (!ws->merge(row, 1, row, n, &why))
            return fail(why);

    ws->setRowAlignment(1, xlsx::HAlign::Center, xlsx::VAlign::Distributed);
    ws->setRowAlignment(2, xlsx::HAlign::Center, xlsx::VAlign::Distributed);
    ws->setRowAlignment(3, xlsx::HAlign::Right, xlsx::VAlign::Distributed);
    ws->setRowAlignment(4, xlsx::HAlign::Center, xlsx::VAlign::Distributed);
    if (rows > 0)
        ws->setRangeBorders(4, 1, rows + 3, n);
    ws->setRowFontSize(1, 18);
    ws->setRowFontSize(2, 12);
    ws->setRowFontSize(3, 10);
    // Rows grow with their font, as the spreadsheet program does when a
    // row's font is set.
    ws->setRowHeight(1, 24);
    ws->setRowHeight(2, 16.5);
    if (rows > 0)
        ws->setRangeFontSize(4, 1, rows + 3, n, 10.5);

    if (grid.fixedRows() == 2 && !mergeHeader(*ws, n, &why))
        return fail(why);
    if (!book->save(&why))
        return fail(why);
    return true;
}
