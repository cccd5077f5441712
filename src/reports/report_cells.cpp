/*
 * Fills report grids fast: GridFiller, built over a grid whose rows already exist, blocks the grid
 * model's signals, then put() makes each cell as a ReportCell holding its own text and alignment
 * and tracks each measured column's widest text through TextWidths, which caches one advance per
 * UTF-16 unit. finish() unblocks the model, sends one dataChanged for the whole grid and widens
 * columns. The calls go construct, put for each cell, then finish, in that order.
 */
#include "reports/report_cells.h"

#include "common/grid.h"

namespace reports {
namespace {

// A report cell keeps its text and alignment in members of its own: a plain
// item keeps a list of role values, two allocations more per cell, which
// for ten thousand rows cost as much as the rest of the fill (and again
// when the next build cuts the grid).
class ReportCell : public QTableWidgetItem
{
public:
    // UserType marks the item as a subclass; its text and alignment live in the two members, not
    // in the base item's list of role values.
    ReportCell(const QString &text, Qt::Alignment alignment)
        : QTableWidgetItem(UserType), m_text(text), m_alignment(alignment)
    {
    }
    QTableWidgetItem *clone() const override { return new ReportCell(*this); }
    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_text;
        if (role == Qt::TextAlignmentRole)
            return int(m_alignment);
        return QTableWidgetItem::data(role);
    }
    // Display and edit share one text, so setting either changes both; every other role goes to
    // the base item, which sends its own notification.
    void setData(int role, const QVariant &value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            m_text = value.toString();
        else if (role == Qt::TextAlignmentRole)
            m_alignment = Qt::Alignment(value.toInt());
        else
            return QTableWidgetItem::setData(role, value);
        // Only a cell already in a table tells the view; while GridFiller blocks the model this
        // signal goes nowhere, and the one signal sent by finish() covers it.
        if (QTableWidget *table = tableWidget()) {
            const QModelIndex index = table->indexFromItem(this);
            Q_EMIT table->model()->dataChanged(index, index, {role});
        }
    }

private:
    QString m_text;
    Qt::Alignment m_alignment;
};

} // namespace

Qt::Alignment cellAlignment(int code, const QString &text)
{
    switch (code) {
    case 1: return Qt::AlignLeft | Qt::AlignVCenter;
    case 4: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 7: return Qt::AlignRight | Qt::AlignVCenter;
    default: {
        bool number = false;
        // With a general code, " 12.5 " trims to "12.5", parses as a number and is right-aligned,
        // while "A-3" does not parse and is left-aligned.
        text.trimmed().toDouble(&number);
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    }
}

TextWidths::TextWidths(const QFont &font) : m_metrics(font), m_advance(0x10000, -1) {}

int TextWidths::width(QStringView text)
{
    int sum = 0;
    for (const QChar c : text) {
        if (c.isSurrogate())
            return m_metrics.horizontalAdvance(text.toString());
        // Filled as characters appear: -1 marks a unit not measured yet, so each distinct
        // character is measured once for the life of this TextWidths.
        int &advance = m_advance[c.unicode()];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(c);
        sum += advance;
    }
    return sum;
}

GridFiller::GridFiller(FlexGrid *grid, int fixedCols, const QFont &font, int firstMeasured)
    : m_grid(grid), m_fixedCols(fixedCols), m_firstMeasured(firstMeasured), m_quiet(grid->model()), m_widths(font),
      m_widest(grid->cols(), 0)
{
    m_grid->setFixedCols(fixedCols);
    m_alignment.resize(grid->cols());
    for (int c = 0; c < grid->cols(); ++c)
        m_alignment[c] = grid->colAlignment(c);
}

void GridFiller::put(int row, int col, const QString &text)
{
    // An empty text leaves no item in the cell, and columns beyond those the grid had at
    // construction are ignored.
    if (text.isEmpty() || col < 0 || col >= m_alignment.size())
        return;
    // A fixed column's cell exists already, styled as fixed.
    QTableWidgetItem *item = col < m_fixedCols ? m_grid->item(row, col) : nullptr;
    if (item) {
        item->setText(text);
        item->setTextAlignment(cellAlignment(m_alignment[col], text));
    } else {
        // Any item already at this cell is replaced by the new one.
        m_grid->setItem(row, col, new ReportCell(text, cellAlignment(m_alignment[col], text)));
    }
    // Columns before firstMeasured are not measured and keep their width.
    if (col >= m_firstMeasured)
        m_widest[col] = std::max(m_widest[col], m_widths.width(text));
}

void GridFiller::finish()
{
    // Signals flow again from here, and the single dataChanged that follows repaints every cell
    // put while they were blocked.
    m_quiet.unblock();
    QAbstractItemModel *model = m_grid->model();
    Q_EMIT model->dataChanged(model->index(0, 0), model->index(m_grid->rows() - 1, m_grid->cols() - 1));
    for (int c = m_firstMeasured; c < m_widest.size(); ++c) {
        const int twips = FlexGrid::pixelsToTwips(m_widest[c]) + 90;
        // A column with no measured text keeps its width, and a column already wider than its
        // widest text plus margin is never narrowed.
        if (m_widest[c] > 0 && twips > m_grid->colWidth(c))
            m_grid->setColWidth(c, twips);
    }
}

} // namespace reports
