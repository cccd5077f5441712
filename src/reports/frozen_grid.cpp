/*
 * Keeps a report grid's header row and leading columns in view by laying three extra table views
 * over the edges of its viewport. Each overlay shows the grid's own model and selection. The
 * grid's scroll bars, header resizes and model signals drive the overlays, and place() sets their
 * geometry after every layout change. scrollTo and the wheel filter aim all scrolling at the grid
 * alone. suspendFrozen and resumeFrozen bracket mass edits of the model.
 */
#include "reports/frozen_grid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

namespace reports {

FrozenGrid::FrozenGrid(QWidget *parent) : FlexGrid(parent)
{
    // Whole pixels, so that the views over the edges line up with the cells
    // under them at any position.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_top = makeView(QStringLiteral("frozenHeader"));
    m_left = makeView(QStringLiteral("frozenColumns"));
    m_corner = makeView(QStringLiteral("frozenCorner"));

    // The header row follows the grid sideways, the leading columns up and
    // down; the corner never moves.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_top->horizontalScrollBar(), &QScrollBar::setValue);
    // Setting a new range on the overlay's scroll bar may clamp its position, so the position is
    // set back to the grid's.
    connect(m_top->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_left->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_left->verticalScrollBar()->setValue(verticalScrollBar()->value()); });

    // A resized column or row of the grid is copied to all three overlays so their cells keep
    // lining up; place() follows because frozenWidth or frozenHeight may have changed.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        for (QTableView *v : {m_top, m_left, m_corner})
            v->setColumnWidth(column, size);
        place();
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        for (QTableView *v : {m_top, m_left, m_corner})
            v->setRowHeight(row, size);
        place();
    });
    // These connections go to the model held at construction. Column changes need widths and
    // hidden flags copied again; row changes only move the overlay edges, since frozenHeight
    // depends on the row count.
    QAbstractItemModel *m = model();
    connect(m, &QAbstractItemModel::columnsInserted, this, &FrozenGrid::syncFrozen);
    connect(m, &QAbstractItemModel::columnsRemoved, this, &FrozenGrid::syncFrozen);
    connect(m, &QAbstractItemModel::rowsInserted, this, &FrozenGrid::place);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &FrozenGrid::place);
    connect(m, &QAbstractItemModel::modelReset, this, &FrozenGrid::syncFrozen);
}

FrozenGrid::~FrozenGrid()
{
    // The base classes still signal while they are taken down (the model is
    // reset, the headers go): nothing of this part may answer then.
    for (QObject *sender : {static_cast<QObject *>(model()), static_cast<QObject *>(horizontalHeader()),
                            static_cast<QObject *>(verticalHeader()), static_cast<QObject *>(horizontalScrollBar()),
                            static_cast<QObject *>(verticalScrollBar()),
                            static_cast<QObject *>(m_top->horizontalScrollBar()),
                            static_cast<QObject *>(m_left->verticalScrollBar())})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    // With the views null, place() and syncFrozen() return at once for anything that still reaches
    // them during the base classes' teardown.
    m_top = m_left = m_corner = nullptr;
}

QTableView *FrozenGrid::makeView(const QString &name)
{
    auto *v = new QTableView(this);
    v->setObjectName(name);
    v->setModel(model());
    v->setSelectionModel(selectionModel());
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    v->setFrameShape(QFrame::NoFrame);
    v->setFocusPolicy(Qt::NoFocus);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode(selectionMode());
    v->setSelectionBehavior(selectionBehavior());
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setAutoScroll(false);
    v->setWordWrap(wordWrap());
    v->viewport()->installEventFilter(this);
    v->hide();
    return v;
}

void FrozenGrid::setFrozenColumns(int n)
{
    m_frozenCols = std::max(n, 0);
    syncFrozen();
}

void FrozenGrid::syncFrozen()
{
    if (!m_corner || m_corner->model() != model())
        return;
    for (QTableView *v : {m_top, m_left, m_corner}) {
        v->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // Every column is copied, not only the frozen ones, because the header overlay spans the
        // whole width and must match the grid column by column; only visible columns get a width.
        for (int c = 0; c < columnCount(); ++c) {
            v->setColumnHidden(c, isColumnHidden(c));
            if (!isColumnHidden(c))
                v->setColumnWidth(c, columnWidth(c));
        }
    }
    place();
}

void FrozenGrid::suspendFrozen()
{
    for (QTableView *v : {m_top, m_left, m_corner})
        v->setModel(nullptr);
}

void FrozenGrid::resumeFrozen()
{
    for (QTableView *v : {m_top, m_left, m_corner}) {
        // setModel gives a view a fresh selection model, so the grid's is set again after it;
        // views already on the model are left alone.
        if (v->model() == model())
            continue;
        v->setModel(model());
        v->setSelectionModel(selectionModel());
    }
    syncFrozen();
}

int FrozenGrid::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < std::min(m_frozenCols, columnCount()); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

int FrozenGrid::frozenHeight() const
{
    int h = 0;
    for (int r = 0; r < std::min(fixedRows(), rowCount()); ++r)
        h += rowHeight(r);
    return h;
}

void FrozenGrid::place()
{
    if (!m_corner)
        return;   // still being made
    // The viewport's rectangle in the grid's coordinates, so the overlays cover the cells and
    // leave the grid's headers and scroll bars free.
    const QRect area = viewport()->geometry();
    // Clamped to the viewport: frozen columns 300 pixels wide in a 250-pixel viewport give a left
    // overlay 250 wide.
    const int w = std::min(frozenWidth(), area.width());
    const int h = std::min(frozenHeight(), area.height());
    m_top->setGeometry(area.x(), area.y(), area.width(), h);
    m_left->setGeometry(area.x(), area.y(), w, area.height());
    m_corner->setGeometry(area.x(), area.y(), w, h);
    m_top->setVisible(h > 0);
    m_left->setVisible(w > 0);
    m_corner->setVisible(w > 0 && h > 0);
    m_top->raise();
    m_left->raise();
    m_corner->raise();
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FrozenGrid::resizeEvent(QResizeEvent *event)
{
    FlexGrid::resizeEvent(event);
    place();
}

void FrozenGrid::updateGeometries()
{
    FlexGrid::updateGeometries();
    place();
}

// A cell outside the leading columns and the header row is brought out from
// under them; one inside them is only scrolled to along the other axis.
void FrozenGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    if (m_frozenCols == 0 && fixedRows() == 0) {
        FlexGrid::scrollTo(index, hint);
        return;
    }
    // A cell whose left edge lies under the frozen columns is scrolled back by the overlap: left
    // 150 with frozenWidth 200 lowers the value by 50. One past the right edge moves forward by
    // its overflow, but never so far that its left edge goes under the frozen columns: with a
    // 600-pixel area and frozenWidth 200, a cell at 500 that is 500 wide moves by min(400, 300) =
    // 300. The hint is not used on this path.
    const QRect area = viewport()->rect();
    if (index.column() >= m_frozenCols && !isColumnHidden(index.column())) {
        QScrollBar *h = horizontalScrollBar();
        const int left = columnViewportPosition(index.column());
        const int right = left + columnWidth(index.column());
        if (left < frozenWidth())
            h->setValue(h->value() + left - frozenWidth());
        else if (right > area.width())
            h->setValue(h->value() + std::min(right - area.width(), left - frozenWidth()));
    }
    if (index.row() >= fixedRows()) {
        QScrollBar *v = verticalScrollBar();
        const int top = rowViewportPosition(index.row());
        const int bottom = top + rowHeight(index.row());
        if (top < frozenHeight())
            v->setValue(v->value() + top - frozenHeight());
        else if (bottom > area.height())
            v->setValue(v->value() + std::min(bottom - area.height(), top - frozenHeight()));
    }
}

// The wheel over the header row or the leading columns scrolls the grid.
bool FrozenGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events on any filtered object other than the grid's viewport (the overlays' viewports,
    // installed in makeView) are handed to the grid's viewport, whose scrolling the overlays
    // follow. They are consumed so that an overlay never scrolls itself.
    if (event->type() == QEvent::Wheel && watched != viewport()) {
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    return FlexGrid::eventFilter(watched, event);
}

} // namespace reports
