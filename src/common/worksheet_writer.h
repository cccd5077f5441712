#pragma once
// Writing the ticked columns of a grid, under a title, a subtitle and the
// print date, into a named worksheet of an .xlsx workbook.
#include <QDate>
#include <QList>
#include <QString>

class FlexGrid;

// The cell address of column `col` (from 0) and row `row`: "A4", "AZ10",
// up to column 155 ("EZ"); the empty text for a column of 156 or more.
QString RangeNom(int col, int row);

struct GridExport
{
    QString path;                  // the workbook file; created (with this sheet alone) when missing
    QString title;                 // A1
    QString subtitle;              // A2
    QString sheetName;             // found (case counts) or added after the last
    QList<bool> ticked;            // per source column: exported or not
    QDate printDate;               // A3: "打印日期：yyyy年MM月dd日"
};

// Sheet layout: title, subtitle and print date in rows 1 to 3 (merged over
// the exported columns, 18, 12 and 10 points), the grid from row 4 on (its
// header first) in a bordered table of 10.5 points; a column aligned right
// or general gets number cells "0.00_ ", any other text cells "@"; sheet
// column widths are the grid's twips / 100. Under two fixed rows the header
// is merged: a title repeated to the right becomes one cell, and a column
// with the same text in both header rows becomes one cell two rows high.
// Nothing is written to the file unless everything succeeded; false and
// the reason in `error` otherwise. The database file (and its -wal, -shm and
// -journal files) is refused before anything opens it.
bool WriteGridToWorkbook(const FlexGrid &grid, const GridExport &options, QString *error);
