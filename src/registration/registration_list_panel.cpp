/*
 * A framed panel that shows, in a FlexGrid, the registrations of the garage last given to
 * setGarage. It has a check box for cancelled registrations, an export button and an exit button.
 * The constructor lays out the controls and the grid's 18 columns, and records each column's
 * heading width in m_headingTwips. LoadRegistrationList reads the rows through registration_list
 * and refills the grid, widening columns from their current widths but capping them by those
 * heading widths. Handlers set from outside can take over what the check box and the export button
 * run.
 */
#include "registration/registration_list_panel.h"

#include "common/db.h"
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "registration/registration_list.h"
#include "resources/window_errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {
constexpr int kGridLeft = 4;    // pixels
constexpr int kGridTop = 34;
constexpr int kEmptyHeadingTwips = 150;
// A column widens to its widest text up to this width; a longer text (a long
// plate, an address) is cut there with "…" and shown whole as a tooltip, so
// that one row never pushes the other columns out of sight.
constexpr int kWidestColumnTwips = 3600;

// Twips are taken as pixels times 15 plus a 90-twip margin: a text 60 pixels wide gives 60 * 15 +
// 90 = 990.
int twipsOf(const QFontMetricsF &fm, const QString &text)
{
    return qRound(fm.horizontalAdvance(text) * 15.0 + 90);
}
} // namespace

RegistrationListPanel::RegistrationListPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture4"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);

    Check1 = new QCheckBox(QStringLiteral("显示已注销信息"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->move(8, 6);
    Check1->adjustSize();

    Command1_1 = new QPushButton(QStringLiteral("输出一栏表"), this);
    Command1_1->setObjectName(QStringLiteral("Command1(1)"));
    Command1_1->setGeometry(Check1->geometry().right() + 16, 4, 100, 26);

    Label1_12 = new QLabel(QStringLiteral("【红色表示已注销的登记】"), this);
    Label1_12->setObjectName(QStringLiteral("Label1(12)"));
    QPalette red = Label1_12->palette();
    red.setColor(QPalette::WindowText, registration_list::kCancelledColour);
    Label1_12->setPalette(red);
    Label1_12->adjustSize();
    // Centres the label on the 26-pixel button row that starts at y 4: a 16-pixel label lands at 4
    // + 5 = 9.
    Label1_12->move(Command1_1->geometry().right() + 16, 4 + (26 - Label1_12->height()) / 2);

    Command11 = new QPushButton(QStringLiteral("退出"), this);
    Command11->setObjectName(QStringLiteral("Command11"));
    Command11->resize(80, 26);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Row 0 holds the headings and column 0 the row numbers; both stay fixed.
    MSFlexGrid1->setCols(registration_list::kColumns);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    const QStringList headings = registration_list::PaddedHeadings();
    const QFontMetricsF fm(font());
    for (int c = 0; c < registration_list::kColumns; ++c) {
        const QString padded = headings.value(c);
        MSFlexGrid1->setTextMatrix(0, c, padded.trimmed());
        MSFlexGrid1->setColAlignment(c, 1);
        MSFlexGrid1->setFixedAlignment(c, 1);
        // Columns 15 to 17 (ZL_ID, 客户编号, 登记ID) hold their texts at width 0, so they are filled but
        // not seen.
        if (c >= registration_list::kFirstHiddenColumn)
            MSFlexGrid1->setColWidth(c, 0);
        else
            MSFlexGrid1->setColWidth(c, padded.isEmpty() ? kEmptyHeadingTwips : twipsOf(fm, padded));
        // The starting widths are kept because LoadRegistrationList lets a wide heading raise its
        // column's cap above kWidestColumnTwips.
        m_headingTwips << MSFlexGrid1->colWidth(c);
    }

    // toggled fires on every change of state, so both ticking and unticking reload the list with
    // the new filter.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Command1_1, &QPushButton::clicked, this, [this] {
        if (m_exportHandler)
            m_exportHandler();
        else
            Export();
    });
    connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
    // The panel starts hidden; Open shows it.
    hide();
}

void RegistrationListPanel::setGarage(const QString &officeCode, const QString &garageCode)
{
    m_office = officeCode;
    m_garage = garageCode;
}

void RegistrationListPanel::Open()
{
    // The panel is shown even when the load fails; the grid then keeps its previous rows.
    LoadRegistrationList();
    show();
    raise();
}

bool RegistrationListPanel::LoadRegistrationList()
{
    QList<registration_list::ListRow> rows;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        rows = registration_list::LoadRegistrationList(m_office, m_garage, Check1->isChecked());
    } catch (const db::Error &e) {
        QApplication::restoreOverrideCursor();
        ShowTrappedErrorTitled(e);
        return false;   // the rows of the last fill stay
    }
    MSFlexGrid1->setUpdatesEnabled(false);
    // The grid is cut back to the heading row before growing to one row per registration plus the
    // heading, so no row of the last fill is reused.
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setRows(int(rows.size()) + 1);
    const QFontMetricsF fm(font());
    QList<int> widths;
    // Widths start from the current ones, so columns never narrow across reloads. Only columns 0
    // to 13 are measured; the rest keep the width set in the constructor.
    for (int c = 0; c <= registration_list::kLastMeasuredColumn; ++c)
        widths << MSFlexGrid1->colWidth(c);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        const registration_list::ListRow &row = rows.at(i);
        MSFlexGrid1->setTextMatrix(r, 0, QString::number(r));
        for (int c = 1; c < registration_list::kColumns; ++c) {
            MSFlexGrid1->setTextMatrix(r, c, row.cells.value(c - 1));
            // A cancelled row is red in every column but the row number.
            if (row.cancelled)
                MSFlexGrid1->setCellForeColor(r, c, registration_list::kCancelledColour);
        }
        // Columns widen to their widest text, up to the widest column, and
        // never shrink.
        for (int c = 0; c <= registration_list::kLastMeasuredColumn; ++c) {
            const int wanted = twipsOf(fm, MSFlexGrid1->textMatrix(r, c));
            // The cap is 3600 twips, or the heading's width if that is wider. For example, an
            // address measuring 5000 twips under a 3000-twip heading is capped at 3600 and gets a
            // tooltip with its full text.
            const int bound = std::max(kWidestColumnTwips, m_headingTwips.value(c));
            widths[c] = std::max(widths[c], std::min(wanted, bound));
            // The tooltip is cleared when the text fits, so a reused item shows no stale text.
            if (QTableWidgetItem *item = MSFlexGrid1->item(r, c))
                item->setToolTip(wanted > bound ? MSFlexGrid1->textMatrix(r, c) : QString());
        }
    }
    // Only widths that changed are written back to the grid.
    for (int c = 0; c <= registration_list::kLastMeasuredColumn; ++c)
        if (widths[c] != MSFlexGrid1->colWidth(c))
            MSFlexGrid1->setColWidth(c, widths[c]);
    MSFlexGrid1->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    return true;
}

void RegistrationListPanel::Export()
{
    frmToExcel *w = frmToExcel::instance();
    // The same text serves as both the sheet name and the title.
    w->Config(MSFlexGrid1, registration_list::kSheetAndTitle, registration_list::kSheetAndTitle);
    w->show();
    w->raise();
    w->activateWindow();
}

void RegistrationListPanel::Check1_Click()
{
    // A set handler replaces Open entirely.
    if (m_openHandler)
        m_openHandler();
    else
        Open();
}

void RegistrationListPanel::Command11_Click()
{
    hide();
}

void RegistrationListPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QRect inner = contentsRect();
    // The grid fills the contents below the 34-pixel button strip, with a 4-pixel margin on the
    // left, right and bottom. std::max keeps the sizes at 0 or more when the panel is smaller.
    MSFlexGrid1->setGeometry(kGridLeft, kGridTop, std::max(0, inner.width() - 2 * kGridLeft),
                             std::max(0, inner.height() - kGridTop - 4));
    // Keeps the exit button at the top right, 400 twips in from the right edge.
    Command11->move(std::max(0, inner.width() - Command11->width() - FlexGrid::twipsToPixels(400)), 4);
}

// Esc closes the panel.
void RegistrationListPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    // Keys other than Esc go on to QFrame.
    QFrame::keyPressEvent(event);
}
