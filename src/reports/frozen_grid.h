#pragma once
// A report grid whose header row and leading columns stay in view while the
// rest scrolls. Three views over the grid's own model lie over its edges
// (the header row, the leading columns and the corner where they meet),
// follow its column widths and scroll with it, as in Qt's frozen-column
// example; the grid itself stays the one control that holds the cells.
#include "common/grid.h"

class QTableView;

namespace reports {

class FrozenGrid : public FlexGrid   // the grid's own meta-object suffices
{
public:
    explicit FrozenGrid(QWidget *parent = nullptr);
    ~FrozenGrid() override;

    // Columns kept in view at the left; the grid's fixed rows stay in view
    // at the top. 0 columns and no fixed rows: nothing lies over the grid.
    void setFrozenColumns(int n);
    int frozenColumns() const { return m_frozenCols; }

    // The views over the grid's edges, named "frozenHeader", "frozenColumns"
    // and "frozenCorner".
    QTableView *headerView() const { return m_top; }
    QTableView *columnsView() const { return m_left; }
    QTableView *cornerView() const { return m_corner; }

    // Copies the grid's column widths and hidden columns to the views and
    // lays them out again.
    void syncFrozen();

    // While the grid is cut or filled with thousands of rows, the views need
    // not follow each change: they let go of the model and take it up again,
    // laid out anew, on resume.
    void suspendFrozen();
    void resumeFrozen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *makeView(const QString &name);
    void place();
    int frozenWidth() const;
    int frozenHeight() const;

    int m_frozenCols = 0;
    QTableView *m_top = nullptr;
    QTableView *m_left = nullptr;
    QTableView *m_corner = nullptr;
};

} // namespace reports
