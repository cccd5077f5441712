/*
 * Builds the floating customer picker: a search box, a grid of every customer and two sort
 * buttons, with "确定" and "关闭" below. m_customers mirrors the grid's rows shifted by one for the
 * heading row, and m_tag holds the code kept with the box's text. Typing completes against
 * m_customers, clicks and arrow keys pick rows, and "确定" resolves the box text plus m_tag through
 * ConfirmedCustomer before passing the result to the handler. Open must run before use, since the
 * panel starts hidden and empty.
 */
#include "registration/customer_picker_panel.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "resources/window_errors.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {
const QColor kBackground(0xFF, 0xFB, 0xEC);
constexpr int kWidth = 470;
constexpr int kHeight = 360;
} // namespace

CustomerPickerPanel::CustomerPickerPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture9"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);
    resize(kWidth, kHeight);

    Text4 = new QLineEdit(this);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setGeometry(8, 8, 220, 24);

    // The button ids 0 and 1 are passed straight to LoadCustomerList, where 0 means code order and
    // 1 means name order.
    Option1[0] = new QRadioButton(QStringLiteral("按编号排序"), this);
    Option1[0]->setObjectName(QStringLiteral("Option1(0)"));
    Option1[1] = new QRadioButton(QStringLiteral("按名称排序"), this);
    Option1[1]->setObjectName(QStringLiteral("Option1(1)"));
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        group->addButton(Option1[i], i);
        Option1[i]->adjustSize();
    }
    Option1[0]->move(240, 10);
    Option1[1]->move(Option1[0]->geometry().right() + 10, 10);
    Option1[0]->setChecked(true);

    MSFlexGrid4 = new FlexGrid(this);
    MSFlexGrid4->setObjectName(QStringLiteral("MSFlexGrid4"));
    MSFlexGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
    MSFlexGrid4->setCols(3);
    MSFlexGrid4->setRows(1);
    MSFlexGrid4->setFixedRows(1);
    MSFlexGrid4->setFixedCols(1);
    // The blanks after a heading give the column's width.
    const QStringList headings = {QStringLiteral("序").leftJustified(2), QStringLiteral("客户编号").leftJustified(14),
                                  QStringLiteral("客户名称").leftJustified(62)};
    const QFontMetricsF fm(font());
    for (int c = 0; c < 3; ++c) {
        MSFlexGrid4->setTextMatrix(0, c, headings.at(c).trimmed());
        MSFlexGrid4->setColAlignment(c, 1);
        // The cell shows the trimmed heading, but the width is measured on the padded one, scaled
        // by 15 and offset by 90.
        MSFlexGrid4->setColWidth(c, qRound(fm.horizontalAdvance(headings.at(c)) * 15.0 + 90));
    }
    // The grid takes the width less 8 px margins and stops 48 px above the bottom, where the two
    // buttons sit.
    MSFlexGrid4->setGeometry(8, 40, kWidth - 16, kHeight - 88);

    Command24 = new QPushButton(QStringLiteral("确定"), this);
    Command24->setObjectName(QStringLiteral("Command24"));
    Command24->setGeometry(kWidth - 184, kHeight - 40, 80, 28);
    Command25 = new QPushButton(QStringLiteral("关闭"), this);
    Command25->setObjectName(QStringLiteral("Command25"));
    Command25->setGeometry(kWidth - 96, kHeight - 40, 80, 28);

    // Filters catch arrow and Enter keys before the box or grid handle them themselves.
    Text4->installEventFilter(this);
    MSFlexGrid4->installEventFilter(this);
    // textEdited fires only on user edits, so the setText calls made while completing or clicking
    // do not re-enter Text4_Change.
    connect(Text4, &QLineEdit::textEdited, this, [this] { Text4_Change(); });
    connect(Text4, &QLineEdit::returnPressed, this, [this] { Command24_Click(); });
    connect(MSFlexGrid4, &QTableWidget::cellClicked, this, [this](int row, int) { MSFlexGrid4_Click(row); });
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(Command24, &QPushButton::clicked, this, [this] { Command24_Click(); });
    // Closing only hides the panel; the list and m_tag stay for the next Open.
    connect(Command25, &QPushButton::clicked, this, [this] { hide(); });
    hide();
}

bool CustomerPickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Up and Down walk the list from the search box as clicks would.
        if (watched == Text4 && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            // With no current row, row() is negative and is treated as 0, so Down lands on the
            // first customer. Clamping keeps the walk on customer rows: with 5 customers on row 5,
            // Down stays at 5, and Up from row 1 stays at 1.
            const int current = std::max(MSFlexGrid4->row(), 0);
            const int next = std::clamp(current + (key == Qt::Key_Down ? 1 : -1), 1, int(m_customers.size()));
            MSFlexGrid4_Click(next);
            return true;
        }
        if (watched == MSFlexGrid4 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            MSFlexGrid4_Click(MSFlexGrid4->row());
            Command24_Click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CustomerPickerPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

void CustomerPickerPanel::LoadCustomerList(int byName)
{
    // The query runs before m_customers or the grid change, so a throw leaves both as they were.
    const QList<customer_picker::Customer> list = customer_picker::LoadCustomers(byName != 0);
    m_customers = list;
    MSFlexGrid4->setUpdatesEnabled(false);
    MSFlexGrid4->setRows(1);
    MSFlexGrid4->setRows(int(list.size()) + 1);
    for (int i = 0; i < list.size(); ++i) {
        // Grid row i+1 holds customer i, because row 0 is the heading.
        MSFlexGrid4->setTextMatrix(i + 1, 0, QString::number(i + 1));
        MSFlexGrid4->setTextMatrix(i + 1, 1, list.at(i).code);
        MSFlexGrid4->setTextMatrix(i + 1, 2, list.at(i).name);
    }
    MSFlexGrid4->setUpdatesEnabled(true);
    // The customer kept with the box stays the current row.
    const int kept = customer_picker::ConfirmedCustomer(m_customers, Text4->text(), m_tag);
    // ConfirmedCustomer may fall back to a name match, so the row is selected only when its code
    // is m_tag itself, not some other customer of the same name.
    if (kept >= 0 && m_customers.at(kept).code == m_tag)
        selectRow(kept + 1);
}

void CustomerPickerPanel::Open(const QPoint &topLeft)
{
    LoadCustomerList(0);
    {
        // Resets the buttons to code order to match the list just loaded, with the first button's
        // signals blocked.
        const QSignalBlocker block(Option1[0]);
        Option1[0]->setChecked(true);
    }
    move(topLeft);
    show();
    raise();
    Text4->setFocus();
}

void CustomerPickerPanel::selectRow(int row)
{
    // Setting the current cell is what row() reports later for the arrow and Enter keys.
    MSFlexGrid4->setCurrentCell(row, 0);
    MSFlexGrid4->selectRow(row);
    QTableWidgetItem *item = MSFlexGrid4->item(row, 0);
    if (!item)
        return;
    // A row out of sight comes in with ten rows above it where there are.
    if (!MSFlexGrid4->viewport()->rect().contains(MSFlexGrid4->visualItemRect(item))) {
        // For row 25 the grid first puts row 15 at the top, then makes sure 25 is in view; near
        // the start, row 1 is the top.
        if (QTableWidgetItem *top = MSFlexGrid4->item(std::max(1, row - 10), 0))
            MSFlexGrid4->scrollToItem(top, QAbstractItemView::PositionAtTop);
        MSFlexGrid4->scrollToItem(item, QAbstractItemView::EnsureVisible);
    }
}

void CustomerPickerPanel::Text4_Change()
{
    const QString typed = Text4->text();
    // Completion takes the first prefix match in the list's current order, so switching between
    // code and name order can change which customer a prefix completes to.
    const int i = customer_picker::CompleteName(m_customers, typed);
    if (i < 0)
        return;   // the typed text stays
    selectRow(i + 1);
    const customer_picker::Customer &c = m_customers.at(i);
    Text4->setText(c.name);
    m_tag = c.code;
    // The completed part is selected, so typing on replaces it.
    Text4->setSelection(int(typed.size()), int(c.name.size() - typed.size()));
}

void CustomerPickerPanel::MSFlexGrid4_Click(int row)
{
    // Row 0 is the heading and is never a choice.
    if (m_customers.isEmpty() || row < 1 || row > m_customers.size())
        return;
    // The clicked row is the choice, also when an earlier customer's name
    // begins with the same text.
    const customer_picker::Customer &c = m_customers.at(row - 1);
    Text4->setText(c.name);
    m_tag = c.code;
    selectRow(row);
}

void CustomerPickerPanel::Option1_Click(int index)
{
    try {
        LoadCustomerList(index);
    } catch (const db::Error &e) {
        // A database error is reported and the list keeps its previous rows.
        ShowTrappedErrorTitled(e);
    }
}

void CustomerPickerPanel::Command24_Click()
{
    const int i = customer_picker::ConfirmedCustomer(m_customers, Text4->text(), m_tag);
    if (i < 0) {
        msg::show(customer_picker::kNotFound);
        return;
    }
    const customer_picker::Customer &c = m_customers.at(i);
    // When the name search falls back to another customer of the same name, m_tag moves to that
    // customer's code.
    m_tag = c.code;
    // Without a handler the panel just closes.
    if (m_confirmed)
        m_confirmed(c.name, c.code);
    hide();
}
