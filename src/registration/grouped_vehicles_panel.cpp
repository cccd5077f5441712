/*
 * Builds a boxed panel with a title bar and close button, a four-column grid of grouped vehicles,
 * and two buttons at the bottom, plus a line edit and an X button that float over the grid's
 * current cell. ListVehicles fills the grid with one row per stored vehicle and one empty entry
 * row at the end. Column 3 holds each stored vehicle's ID, so an empty column 3 marks a typed row.
 * Clicking a cell moves the editor onto a typed row's plate cell, and its text is copied into the
 * grid as it is typed. Enter appends a new entry row, and nothing here writes to the database.
 */
#include "registration/grouped_vehicles_panel.h"

#include "common/grid.h"
#include "registration/grouped_vehicles.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
// Background colour that Command18_Click gives the plate cell of a listed vehicle.
const QColor kMarked(255, 200, 200);
const QString kCancel = QStringLiteral("取消");
constexpr int kWidth = 330;
constexpr int kHeight = 300;
// The title label's height; the grid's top and height are measured from it.
constexpr int kTitleHeight = 22;
} // namespace

GroupedVehiclesPanel::GroupedVehiclesPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture8"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    resize(kWidth, kHeight);

    Label4_6 = new QLabel(QStringLiteral("收费项目及金额复制"), this);
    Label4_6->setObjectName(QStringLiteral("Label4(6)"));
    Label4_6->setAutoFillBackground(true);
    QPalette title = Label4_6->palette();
    title.setColor(QPalette::Window, QColor(0, 0, 128));
    title.setColor(QPalette::WindowText, Qt::white);
    Label4_6->setPalette(title);
    Label4_6->setGeometry(1, 1, kWidth - 2, kTitleHeight);
    Label4_6->setIndent(6);

    Picture10 = new QToolButton(this);
    Picture10->setObjectName(QStringLiteral("Picture10"));
    Picture10->setText(QStringLiteral("×"));
    Picture10->setAutoRaise(true);
    Picture10->setGeometry(kWidth - 22, 3, 18, 18);
    Picture10->setStyleSheet(QStringLiteral("color: white;"));
    Picture10->setToolTip(QStringLiteral("关闭"));
    Picture10->raise();

    MSFlexGrid5 = new FlexGrid(this);
    MSFlexGrid5->setObjectName(QStringLiteral("MSFlexGrid5"));
    MSFlexGrid5->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid5->setSelectionMode(QAbstractItemView::NoSelection);
    // Hiding the focused editor must not move the current cell on.
    MSFlexGrid5->setTabKeyNavigation(false);
    MSFlexGrid5->setCols(4);
    MSFlexGrid5->setRows(2);
    MSFlexGrid5->setFixedRows(1);
    MSFlexGrid5->setFixedCols(1);
    const QStringList headings = {QStringLiteral("序   "), QStringLiteral("车牌号                    "),
                                  QStringLiteral("取消  "), QString()};
    const int alignment[] = {1, 1, 4, 1};
    const QFontMetricsF fm(font());
    for (int c = 0; c < 4; ++c) {
        // The padded heading only sizes the column; the trimmed text is what shows.
        MSFlexGrid5->setTextMatrix(0, c, headings.at(c).trimmed());
        MSFlexGrid5->setColAlignment(c, alignment[c]);
        // The width is the padded heading's pixel advance times 15, plus 90: a 40-pixel heading
        // gives 40 × 15 + 90 = 690. Column 3 gets width 0, which keeps the ID out of view.
        MSFlexGrid5->setColWidth(c, c == 3 ? 0 : qRound(fm.horizontalAdvance(headings.at(c)) * 15.0 + 90));
    }
    // The grid takes the space under the title and leaves 56 pixels at the bottom for the buttons:
    // 300 − 22 − 56 = 222 high.
    MSFlexGrid5->setGeometry(8, kTitleHeight + 8, kWidth - 16, kHeight - kTitleHeight - 56);

    // Text6 and Command19 are children of the grid's viewport, so the visualRect coordinates that
    // placeOverCell uses put them exactly on a cell.
    Text6 = new QLineEdit(MSFlexGrid5->viewport());
    Text6->setObjectName(QStringLiteral("Text6"));
    Text6->setFrame(false);
    Text6->hide();
    Command19 = new QPushButton(QStringLiteral("X"), MSFlexGrid5->viewport());
    Command19->setObjectName(QStringLiteral("Command19"));
    Command19->hide();

    Command18 = new QPushButton(QStringLiteral("保存/上传"), this);
    Command18->setObjectName(QStringLiteral("Command18"));
    Command18->setGeometry(kWidth - 196, kHeight - 38, 90, 28);
    Command20 = new QPushButton(QStringLiteral("取消"), this);
    Command20->setObjectName(QStringLiteral("Command20"));
    Command20->setGeometry(kWidth - 98, kHeight - 38, 90, 28);

    connect(MSFlexGrid5, &QTableWidget::cellClicked, this, [this] { MSFlexGrid5_Click(); });
    connect(Text6, &QLineEdit::textChanged, this, [this] { Text6_Change(); });
    connect(Text6, &QLineEdit::returnPressed, this, [this] { Text6_Enter(); });
    connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(); });
    connect(Command20, &QPushButton::clicked, this, [this] { hide(); });
    connect(Picture10, &QToolButton::clicked, this, [this] { hide(); });
    // "X" marks nothing: the group is not changed from here.
    hide();
}

void GroupedVehiclesPanel::ShowOver(const QWidget *over)
{
    // The position is taken from over's x and y, which are in its parent's coordinates. Over 600
    // wide at x 100 gives 100 + (600 − 330) / 2 = 235. With a null over, the panel stays where it
    // was.
    if (over)
        move(over->x() + (over->width() - width()) / 2, over->y() + (over->height() - height()) / 2);
    show();
    raise();
}

void GroupedVehiclesPanel::ListVehicles(const QString &registrationId)
{
    bool isKey = false;
    // Empty or non-numeric text leaves isKey false, so no query runs.
    const qint64 id = registrationId.trimmed().toLongLong(&isKey);
    // A registration not stored yet has no grouped vehicles.
    const QList<grouped_vehicles::Vehicle> vehicles =
        isKey ? grouped_vehicles::LoadGroupedVehicles(id) : QList<grouped_vehicles::Vehicle>();
    Text6->hide();
    Command19->hide();
    MSFlexGrid5->setUpdatesEnabled(false);
    MSFlexGrid5->setRows(1);
    // The body is rebuilt from the heading row. Three vehicles give rows 1–3 and an empty entry
    // row 4.
    MSFlexGrid5->setRows(int(vehicles.size()) + 2);
    for (int i = 0; i < vehicles.size(); ++i) {
        const int r = i + 1;
        MSFlexGrid5->setTextMatrix(r, 0, QString::number(r));
        MSFlexGrid5->setTextMatrix(r, 1, vehicles.at(i).plate);
        MSFlexGrid5->setTextMatrix(r, 2, kCancel);
        // A non-empty ID in the hidden column makes the row read-only in MSFlexGrid5_Click.
        MSFlexGrid5->setTextMatrix(r, 3, QString::number(vehicles.at(i).id));
    }
    // The entry row has an empty ID, so the click that follows opens the editor on its plate cell.
    MSFlexGrid5->setCurrentCell(MSFlexGrid5->rows() - 1, 1);
    MSFlexGrid5->setUpdatesEnabled(true);
    MSFlexGrid5_Click();
}

void GroupedVehiclesPanel::placeOverCell(QWidget *w)
{
    const QRect cell = MSFlexGrid5->visualRect(MSFlexGrid5->model()->index(MSFlexGrid5->row(), MSFlexGrid5->col()));
    w->setGeometry(cell);
    w->show();
    w->raise();
}

void GroupedVehiclesPanel::MSFlexGrid5_Click()
{
    // Both floating widgets are hidden first, so at most one shows, and none shows after a click
    // on the heading row.
    Text6->hide();
    Command19->hide();
    const int row = MSFlexGrid5->row();
    const int col = MSFlexGrid5->col();
    if (row < MSFlexGrid5->fixedRows())
        return;
    if (col == 1 && MSFlexGrid5->textMatrix(row, 3).isEmpty()) {
        // Only a typed row can be edited.
        MSFlexGrid5->scrollToItem(MSFlexGrid5->item(row, col));
        placeOverCell(Text6);
        {
            // The blocker stops Text6_Change from writing the loaded text straight back into the
            // cell.
            const QSignalBlocker block(Text6);
            Text6->setText(MSFlexGrid5->textMatrix(row, 1));
        }
        // The cursor is put at the end, so typing adds to the plate.
        Text6->setCursorPosition(int(Text6->text().size()));
        Text6->setFocus();
    } else if (col == 2) {
        // The X button covers the current row's 取消 cell, on any body row.
        placeOverCell(Command19);
    }
}

void GroupedVehiclesPanel::Text6_Change()
{
    const int row = MSFlexGrid5->row();
    const int col = MSFlexGrid5->col();
    // This writes to whatever cell is current, which is the plate cell while the editor shows. A
    // column of −1 means there is no current cell.
    if (row >= MSFlexGrid5->fixedRows() && col >= 0)
        MSFlexGrid5->setTextMatrix(row, col, Text6->text());
}

void GroupedVehiclesPanel::Text6_Enter()
{
    const int last = MSFlexGrid5->rows() - 1;
    // Enter on the last row numbers it and appends a new empty entry row. With rows() 2, Enter on
    // row 1 writes "1" and makes 3 rows. Enter on any other row only jumps to the last row.
    if (MSFlexGrid5->row() == last) {
        MSFlexGrid5->setTextMatrix(last, 0, QString::number(last));
        MSFlexGrid5->setRows(last + 2);
    }
    MSFlexGrid5->setCurrentCell(MSFlexGrid5->rows() - 1, 1);
    MSFlexGrid5_Click();
}

void GroupedVehiclesPanel::Command18_Click()
{
    const int row = MSFlexGrid5->row();
    if (row < MSFlexGrid5->fixedRows())
        return;
    // An ID in column 3 tells a listed vehicle from a typed one.
    if (!MSFlexGrid5->textMatrix(row, 3).isEmpty()) {
        // A listed vehicle is marked, not removed.
        MSFlexGrid5->setCurrentCell(row, 1);
        MSFlexGrid5->setCellBackColor(row, 1, kMarked);
        return;
    }
    Text6->hide();
    // With more than one body row, the current typed row is removed and the rows below it are
    // renumbered, except the last row. With 4 rows, removing row 1 leaves 3 rows, last = 2, and
    // row 1 becomes "1".
    if (MSFlexGrid5->rows() > 2) {
        MSFlexGrid5->removeRow(row);
        const int last = MSFlexGrid5->rows() - 1;
        for (int r = row; r < last; ++r)
            MSFlexGrid5->setTextMatrix(r, 0, QString::number(r));
        // The current index is kept, which now points at the row that followed. The editor is not
        // reopened here.
        MSFlexGrid5->setCurrentCell(std::min(row, last), 1);
    } else {
        // When only the entry row is left, it is rebuilt empty and the editor is reopened on it.
        MSFlexGrid5->setRows(1);
        MSFlexGrid5->setRows(2);
        MSFlexGrid5->setCurrentCell(1, 1);
        MSFlexGrid5_Click();
    }
}

// Esc closes the panel.
void GroupedVehiclesPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    // Every key other than Esc gets QFrame's usual handling.
    QFrame::keyPressEvent(event);
}
