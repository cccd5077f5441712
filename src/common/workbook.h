#pragma once
// A small layer over .xlsx workbook files (Office Open XML spreadsheets):
// open or create a workbook, find or add a worksheet, clear it, write values
// and number formats, column widths, merged cells, alignment, font sizes and
// borders, and save. Saving rewrites only the worksheets written to and the
// few package parts that list sheets and formats; every other sheet and
// every other part of the package is kept byte for byte.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace xlsx {

enum class HAlign { None, General, Left, Center, Right, Distributed };
enum class VAlign { None, Top, Center, Bottom, Distributed };

// The format of a cell or of a whole row, as set through this layer.
struct Style
{
    QString numberFormat;          // empty: General
    double fontSize = 0;           // 0: the workbook's normal font
    HAlign horizontal = HAlign::None;
    VAlign vertical = VAlign::None;
    bool thinBorders = false;      // thin lines on all four edges
    bool operator==(const Style &) const = default;
    bool isDefault() const { return *this == Style{}; }
};

struct Cell
{
    QVariant value;                // QString, double, or invalid when empty
    QString formulaXml;            // a formula kept from the file, as written there
    int fileStyle = -1;            // the cell's format index as read from the file
    Style style;                   // a format set here (replaces fileStyle)
    bool styled = false;
};

class Worksheet
{
public:
    const QString &name() const { return m_name; }

    // The used area: the last row and column that hold a cell (1-based);
    // 0 when the sheet is empty.
    int usedRows() const;
    int usedColumns() const;

    // Removes every cell's value and format, the row formats, merged cells,
    // conditional formats, validations, hyperlinks and filters. Column
    // widths stay, as do the sheet's view and page settings.
    void clear();

    // Writes a text as typed into a cell: in a cell formatted "@" it stays
    // text; otherwise it becomes a number when it reads as one ("12",
    // "-3.5", "1,234.50"), and stays text when not. An empty text empties
    // the cell's value (the format stays).
    void setValue(int row, int col, const QString &text);
    void setText(int row, int col, const QString &text);
    void setNumber(int row, int col, double number);
    // QString, double, or an invalid QVariant for an empty cell.
    QVariant value(int row, int col) const;

    void setNumberFormat(int row, int col, const QString &format);
    QString numberFormat(int row, int col) const;
    // Width in characters of the normal font, as a spreadsheet shows it.
    void setColumnWidth(int col, double characters);
    // Merges the rectangle; false (and `error`) when it overlaps a merged
    // area. A single cell is left as it is.
    bool merge(int row1, int col1, int row2, int col2, QString *error = nullptr);
    struct Area { int row1, col1, row2, col2; };
    const QList<Area> &merges() const { return m_merges; }

    // Formats of whole rows: they apply to the row's cells, present and later.
    void setRowAlignment(int row, HAlign h, VAlign v);
    void setRowFontSize(int row, double size);
    // The row's height in points (as a spreadsheet program grows a row for
    // a larger font).
    void setRowHeight(int row, double points);
    // Formats of a rectangle (the cells are created when missing).
    void setRangeFontSize(int row1, int col1, int row2, int col2, double size);
    void setRangeBorders(int row1, int col1, int row2, int col2);

private:
    friend class Workbook;
    struct RowInfo
    {
        QString fileAttributes;    // height and the like, as read
        double height = 0;         // set here; 0 keeps what was read
        Style style;
        bool styled = false;
        std::map<int, Cell> cells;
    };
    struct ColumnInfo
    {
        double width = 0;
        bool customWidth = false;
        QString otherAttributes;   // style, hidden, outline ... as read
    };
    Cell &cellAt(int row, int col);
    const Cell *findCell(int row, int col) const;

    QString m_name;
    QString m_partName;            // "xl/worksheets/sheet2.xml"
    QString m_fileText;            // the worksheet's XML as read ("" for a new sheet)
    bool m_cleared = false;
    bool m_changed = false;
    std::map<int, RowInfo> m_rows;
    std::map<int, ColumnInfo> m_columns;
    QList<Area> m_merges;
    QList<std::pair<int, int>> m_fileFormulas;   // cells that held a formula in the file
    bool lostFileFormulas() const;
};

class Workbook
{
public:
    Workbook();
    ~Workbook();
    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;

    // A new workbook with one empty worksheet (a valid name, see
    // isValidSheetName), written on save.
    static Workbook create(const QString &path, const QString &firstSheet = QStringLiteral("Sheet1"));
    // Reads the workbook file at `path`; nullopt and `error` when it cannot.
    static std::optional<Workbook> open(const QString &path, QString *error);

    const QString &path() const;
    QStringList sheetNames() const;
    // The worksheet of exactly this name (case counts), or null.
    Worksheet *sheet(const QString &name, QString *error = nullptr);
    // Adds an empty worksheet after the last one; null and `error` when the
    // name is not allowed (empty, longer than 31 characters, holding one of
    // [ ] : * ? / \, starting or ending with ') or taken (case ignored).
    Worksheet *addSheet(const QString &name, QString *error);
    // Shows a hidden worksheet.
    void showSheet(const QString &name);

    // Writes the workbook to its path; false and `error` when it cannot.
    bool save(QString *error);

    static bool isValidSheetName(const QString &name, QString *why = nullptr);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace xlsx
