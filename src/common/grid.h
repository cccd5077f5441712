#pragma once
// FlexGrid: a grid in the manner of the classic flex grid, over QTableWidget.
// Rows and columns are addressed as the windows expect: fixed rows at the top
// (row 0 is the header) and fixed columns at the left are ordinary cells drawn
// as headers; each row carries row data; column widths are in twips
// (15 twips to the pixel) and a width of 0 hides the column; cells carry
// colours and pictures (the tick of a selected row).
#include <QColor>
#include <QPixmap>
#include <QTableWidget>
#include <QVariant>

class FlexGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    int rows() const { return rowCount(); }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    QVariant rowData(int row) const;
    void setRowData(int row, const QVariant &data);

    // The current cell (Row, Col); -1 when none.
    int row() const { return currentRow(); }
    int col() const { return currentColumn(); }
    void setRow(int row);

    // Widths in twips; 0 hides the column.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    // Alignment codes: 0 left-top, 1 left-centre, 2 left-bottom, 3 centre-top,
    // 4 centre-centre, 5 centre-bottom, 6 right-top, 7 right-centre,
    // 8 right-bottom, 9 general (text left, numbers right).
    int colAlignment(int col) const;
    void setColAlignment(int col, int code);
    int fixedAlignment(int col) const;
    void setFixedAlignment(int col, int code);

    // "<序|^项目|>金额": one header cell per "|" field of row 0; a leading
    // "<", "^" or ">" sets the column's alignment (left, centre, right).
    void setFormatString(const QString &format);

    void setCellBackColor(int row, int col, const QColor &color);
    QColor cellBackColor(int row, int col) const;
    void setCellForeColor(int row, int col, const QColor &color);
    QColor cellForeColor(int row, int col) const;
    void setCellPicture(int row, int col, const QPixmap &picture);
    void clearCellPicture(int row, int col);
    bool hasCellPicture(int row, int col) const;
    // The tick-box picture that marks a selected row.
    static QPixmap tickPicture();

    // AddItem: a row of tab-separated texts, at the end or before `index`.
    void addItem(const QString &tabSeparated, int index = -1);
    void removeItem(int row);
    // Empties the texts of every cell, keeping rows, columns and widths.
    void clearTexts();
    // Merges (row, col) across `rowSpan` × `colSpan` cells.
    void mergeCells(int row, int col, int rowSpan, int colSpan);

    static int twipsToPixels(int twips) { return (twips + 7) / 15; }
    // Widths in twips measure the text; a cell also draws a margin on each
    // side of it, added to every visible column. Grids of fixed-size cells
    // (a plan) set it to 0.
    static constexpr int kCellMargin = 4;
    void setCellMargin(int pixels) { m_cellMargin = pixels; }
    static int pixelsToTwips(int pixels) { return pixels * 15; }

private:
    QTableWidgetItem *cell(int row, int col);
    const QTableWidgetItem *cellIfAny(int row, int col) const;
    void styleFixedCells();
    void styleRow(int row);
    void applyAlignment(int row, int col);

    int m_cellMargin = kCellMargin;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    QList<int> m_colAlignment;
    QList<int> m_fixedAlignment;
    QList<int> m_colWidthTwips;
};
