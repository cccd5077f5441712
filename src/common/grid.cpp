/*
 * Gives QTableWidget the addressing of a classic flex grid: fixed header rows and columns are
 * ordinary items painted grey and made unselectable by styleRow, which runs again whenever the
 * row, column or fixed counts change. Items are created only when written through cell(), so reads
 * of untouched cells give empty text, no data and no colour. Three lists parallel to the columns
 * hold the body alignment code, the header code (-1 falls back to the body one) and the width in
 * twips (-1 means the pixel width counts). setCols resizes them, and every text write reapplies
 * alignment because code 9 depends on the text.
 */
#include "common/grid.h"

#include <QHeaderView>
#include <QPainter>

namespace {
// Row data lives on the column-0 item and the picture flag on the cell's own item; hasCellPicture
// reads the flag, not the decoration.
constexpr int kRowDataRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 2;
const QColor kFixedBack(0xF0, 0xF0, 0xF0);

// Codes 0 to 8 map straight to a pair; any other code (9, or -1) is general: the trimmed text is
// parsed as a number, so " 12.5 " aligns right and "abc" or empty aligns left, vertically centred.
Qt::Alignment alignmentOf(int code, const QString &text)
{
    Qt::Alignment h = Qt::AlignLeft;
    Qt::Alignment v = Qt::AlignVCenter;
    switch (code) {
    case 0: h = Qt::AlignLeft; v = Qt::AlignTop; break;
    case 1: h = Qt::AlignLeft; break;
    case 2: h = Qt::AlignLeft; v = Qt::AlignBottom; break;
    case 3: h = Qt::AlignHCenter; v = Qt::AlignTop; break;
    case 4: h = Qt::AlignHCenter; break;
    case 5: h = Qt::AlignHCenter; v = Qt::AlignBottom; break;
    case 6: h = Qt::AlignRight; v = Qt::AlignTop; break;
    case 7: h = Qt::AlignRight; break;
    case 8: h = Qt::AlignRight; v = Qt::AlignBottom; break;
    default: {
        bool number = false;
        text.trimmed().toDouble(&number);
        h = number ? Qt::AlignRight : Qt::AlignLeft;
    }
    }
    return h | v;
}
} // namespace

// Row 0 and column 0 serve as headers, so Qt's own headers are hidden; editing is off and one cell
// is selected at a time. It starts 2×2 with one fixed row and one fixed column.
FlexGrid::FlexGrid(QWidget *parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setRowCount(2);
    setColumnCount(2);
    styleFixedCells();
}

void FlexGrid::setRows(int n)
{
    // Only rows added at the end need styling; removed rows take their items with them.
    const int old = rowCount();
    setRowCount(std::max(n, 0));
    for (int r = old; r < rowCount(); ++r)
        styleRow(r);
}

void FlexGrid::setCols(int n)
{
    const int old = columnCount();
    setColumnCount(std::max(n, 0));
    // New columns get general alignment (9), no header code (-1) and no stored width (-1).
    m_colAlignment.resize(columnCount(), 9);
    m_fixedAlignment.resize(columnCount(), -1);
    m_colWidthTwips.resize(columnCount(), -1);
    for (int c = old; c < columnCount(); ++c)
        setColumnWidth(c, 64);
    // All rows are restyled, since added columns in the fixed rows need grey items.
    styleFixedCells();
}

void FlexGrid::setFixedRows(int n)
{
    m_fixedRows = n;
    styleFixedCells();
}

void FlexGrid::setFixedCols(int n)
{
    m_fixedCols = n;
    styleFixedCells();
}

// A new fixed cell is grey at once; its selectability is settled by styleRow.
QTableWidgetItem *FlexGrid::cell(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        if (row < m_fixedRows || col < m_fixedCols)
            it->setBackground(kFixedBack);
        setItem(row, col, it);
    }
    return it;
}

const QTableWidgetItem *FlexGrid::cellIfAny(int row, int col) const
{
    return item(row, col);
}

QString FlexGrid::textMatrix(int row, int col) const
{
    const QTableWidgetItem *it = cellIfAny(row, col);
    return it ? it->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    // Writes outside the grid are ignored; alignment is reapplied because the general code depends
    // on the new text.
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    cell(row, col)->setText(text);
    applyAlignment(row, col);
}

QVariant FlexGrid::rowData(int row) const
{
    const QTableWidgetItem *it = cellIfAny(row, 0);
    return it ? it->data(kRowDataRole) : QVariant();
}

void FlexGrid::setRowData(int row, const QVariant &data)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    cell(row, 0)->setData(kRowDataRole, data);
}

void FlexGrid::setRow(int row)
{
    // Keeps the current column, or moves to the first non-fixed one when the current column lies
    // left of it; with one fixed column and no current cell (-1) the cursor goes to column 1,
    // given two or more columns.
    setCurrentCell(row, std::max(currentColumn(), std::min(m_fixedCols, columnCount() - 1)));
}

int FlexGrid::colWidth(int col) const
{
    // A hidden column reads 0; a width set by setColWidth reads as stored, otherwise the pixel
    // width times 15, so a 64-pixel default reads 960.
    if (col < 0 || col >= columnCount())
        return 0;
    if (isColumnHidden(col))
        return 0;
    if (col < m_colWidthTwips.size() && m_colWidthTwips.at(col) >= 0)
        return m_colWidthTwips.at(col);
    return pixelsToTwips(columnWidth(col));
}

void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= columnCount())
        return;
    // Stored twips exclude the margin: 1500 twips shows as (1500 + 7) / 15 = 100 pixels plus
    // m_cellMargin, 104 by default, while colWidth still reads 1500. Zero or less is stored as 0
    // and hides the column.
    m_colWidthTwips.resize(columnCount(), -1);
    m_colWidthTwips[col] = std::max(twips, 0);
    if (twips <= 0) {
        setColumnHidden(col, true);
    } else {
        setColumnHidden(col, false);
        setColumnWidth(col, twipsToPixels(twips) + m_cellMargin);
    }
}

int FlexGrid::colAlignment(int col) const
{
    return col >= 0 && col < m_colAlignment.size() ? m_colAlignment.at(col) : 9;
}

void FlexGrid::setColAlignment(int col, int code)
{
    if (col < 0 || col >= columnCount())
        return;
    m_colAlignment.resize(columnCount(), 9);
    m_colAlignment[col] = code;
    // Only body rows are realigned; fixed rows follow fixedAlignment.
    for (int r = m_fixedRows; r < rowCount(); ++r)
        applyAlignment(r, col);
}

int FlexGrid::fixedAlignment(int col) const
{
    if (col < 0 || col >= m_fixedAlignment.size() || m_fixedAlignment.at(col) < 0)
        return colAlignment(col);
    return m_fixedAlignment.at(col);
}

void FlexGrid::setFixedAlignment(int col, int code)
{
    if (col < 0 || col >= columnCount())
        return;
    m_fixedAlignment.resize(columnCount(), -1);
    m_fixedAlignment[col] = code;
    // Also bounded by the row count, since the fixed-row count can exceed it.
    for (int r = 0; r < std::min(m_fixedRows, rowCount()); ++r)
        applyAlignment(r, col);
}

void FlexGrid::applyAlignment(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it)
        return;
    const int code = row < m_fixedRows ? fixedAlignment(col) : colAlignment(col);
    it->setTextAlignment(alignmentOf(code, it->text()));
}

void FlexGrid::setFormatString(const QString &format)
{
    // For "<序|^项目|>金额" the grid grows to at least three columns, codes 1, 4 and 7 are set and row
    // 0 reads 序, 项目, 金额. A field without a prefix keeps its column's alignment and full text;
    // columns are never removed.
    const QStringList fields = format.split(u'|');
    if (columnCount() < fields.size())
        setCols(int(fields.size()));
    for (int c = 0; c < fields.size(); ++c) {
        QString f = fields.at(c);
        int code = -1;
        if (f.startsWith(u'<')) code = 1;
        else if (f.startsWith(u'^')) code = 4;
        else if (f.startsWith(u'>')) code = 7;
        if (code >= 0) {
            f.remove(0, 1);
            setColAlignment(c, code);
        }
        if (rowCount() > 0)
            setTextMatrix(0, c, f);
    }
}

void FlexGrid::setCellBackColor(int row, int col, const QColor &color)
{
    if (row >= 0 && col >= 0 && row < rowCount() && col < columnCount())
        cell(row, col)->setBackground(color);
}

QColor FlexGrid::cellBackColor(int row, int col) const
{
    const QTableWidgetItem *it = cellIfAny(row, col);
    return it ? it->background().color() : QColor();
}

void FlexGrid::setCellForeColor(int row, int col, const QColor &color)
{
    if (row >= 0 && col >= 0 && row < rowCount() && col < columnCount())
        cell(row, col)->setForeground(color);
}

QColor FlexGrid::cellForeColor(int row, int col) const
{
    const QTableWidgetItem *it = cellIfAny(row, col);
    return it ? it->foreground().color() : QColor();
}

void FlexGrid::setCellPicture(int row, int col, const QPixmap &picture)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    QTableWidgetItem *it = cell(row, col);
    it->setData(Qt::DecorationRole, picture);
    it->setData(kPictureRole, true);
}

void FlexGrid::clearCellPicture(int row, int col)
{
    if (QTableWidgetItem *it = item(row, col)) {
        it->setData(Qt::DecorationRole, QVariant());
        it->setData(kPictureRole, QVariant());
    }
}

bool FlexGrid::hasCellPicture(int row, int col) const
{
    const QTableWidgetItem *it = cellIfAny(row, col);
    return it && it->data(kPictureRole).toBool();
}

// Drawn once into a function-local static and reused: a 13×13 white square with a black border and
// a two-stroke tick.
QPixmap FlexGrid::tickPicture()
{
    static QPixmap pm;
    if (pm.isNull()) {
        pm = QPixmap(13, 13);
        pm.fill(Qt::white);
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 12, 12);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(3, 6, 5, 9);
        p.drawLine(5, 9, 10, 3);
    }
    return pm;
}

void FlexGrid::addItem(const QString &tabSeparated, int index)
{
    // A negative index or one past the last row appends; tab fields beyond the column count are
    // dropped, and the row is styled after its texts are set.
    const int row = (index < 0 || index > rowCount()) ? rowCount() : index;
    insertRow(row);
    const QStringList parts = tabSeparated.split(u'\t');
    for (int c = 0; c < parts.size() && c < columnCount(); ++c)
        setTextMatrix(row, c, parts.at(c));
    styleRow(row);
}

void FlexGrid::removeItem(int row)
{
    if (row >= 0 && row < rowCount())
        removeRow(row);
}

// Only existing items are touched; colours, pictures and row data stay.
void FlexGrid::clearTexts()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem *it = item(r, c))
                it->setText(QString());
}

void FlexGrid::mergeCells(int row, int col, int rowSpan, int colSpan)
{
    // A 1×1 request does nothing, leaving any earlier span of that cell in place.
    if (rowSpan > 1 || colSpan > 1)
        setSpan(row, col, rowSpan, colSpan);
}

void FlexGrid::styleRow(int r)
{
    for (int c = 0; c < columnCount(); ++c) {
        // Fixed cells are created even when empty so they are painted grey and unselectable; body
        // cells are touched only if they exist, and restoring a former fixed cell also clears any
        // background set on it.
        const bool fixed = r < m_fixedRows || c < m_fixedCols;
        QTableWidgetItem *it = fixed ? cell(r, c) : item(r, c);
        if (!it)
            continue;
        if (fixed) {
            it->setBackground(kFixedBack);
            it->setFlags(it->flags() & ~Qt::ItemIsSelectable);
        } else if (!(it->flags() & Qt::ItemIsSelectable)) {
            // A cell that was fixed before the fixed rows or columns changed.
            it->setBackground(QBrush());
            it->setFlags(it->flags() | Qt::ItemIsSelectable);
        }
        applyAlignment(r, c);
    }
}

// Called after any change of the fixed counts or the column count, since each moves the boundary
// between header and body.
void FlexGrid::styleFixedCells()
{
    for (int r = 0; r < rowCount(); ++r)
        styleRow(r);
}
