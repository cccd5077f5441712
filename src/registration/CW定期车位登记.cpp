/*
 * Runs the periodic space registration window. The constructor builds the panels and ends with
 * Form_Load, which fills the status bar, the office list, the charge items and the vehicle types.
 * Combo2_Click(1) rebuilds the map for the chosen garage; any other index treats the office as
 * changed, then reloads its user types and garages and empties the map. LoadGrid lays out the
 * garage with garage_map::layout, paints the cells, and records in m_state each cell's SpaceCell
 * and registration id, which later clicks read. entry() gathers the boxes into a
 * RegistrationEntry, and loadEntryFromCell fills them back from a cell.
 */
#include "CW定期车位登记.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "registration/garage_map.h"
#include "registration/registration_list_panel.h"
#include "registration/registration_rules.h"
#include "registration/text_limits.h"
#include "registration/window_messages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace registration;

namespace {

// The hourglass pointer while the window works; released before any
// message, so that a message box opens under the normal pointer.
struct Hourglass
{
    // Override cursors stack, so `up` makes sure this one is restored exactly once, whether by
    // release() or by the destructor.
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { release(); }
    void release()
    {
        if (up)
            QApplication::restoreOverrideCursor();
        up = false;
    }
    bool up = true;
};

// The map is not drawn while it is built.
struct FrozenGrid
{
    // Drawing stays off for as long as this lives; LoadGrid keeps it in an optional so that it can
    // end early, before a message.
    explicit FrozenGrid(QWidget *w) : widget(w) { widget->setUpdatesEnabled(false); }
    ~FrozenGrid() { widget->setUpdatesEnabled(true); }
    QWidget *widget;
};

} // namespace

CW定期车位登记::CW定期车位登记(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW定期车位登记"));
    setWindowTitle(QStringLiteral("定期车位登记"));
    resize(1200, 780);
    buildHeader();
    buildMap();
    buildPopup();
    buildEntryPanel();
    buildCopyPanel();
    buildCompletionPanels();
    m_state.clearMap();
    layoutControls();
    textlimits::apply(this, registration::RegistrationTextBoxes());
    // Runs last because it fills combos, lists and status panels that the build steps create.
    Form_Load();
}

void CW定期车位登记::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void CW定期车位登记::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    MaximiseWhenActivated(this);
}

bool CW定期车位登记::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == Text1[6]) {
            // The date is set by the window and the calendar; Backspace empties it.
            if (key->key() == Qt::Key_Backspace) {
                Text1[6]->clear();
                return true;
            }
            // Navigation keys go through to the date box, so focus and the cursor still move.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Left
                || key->key() == Qt::Key_Right || key->key() == Qt::Key_Home || key->key() == Qt::Key_End)
                return false;
            // F4 or Alt+Down opens the calendar through Command12_Click.
            if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
                Command12_Click();
                return true;
            }
            // Every other key is swallowed, so no date can be typed into the box.
            return true;
        }
        // Enter picks the highlighted charge item and Escape hides the list without a pick.
        if (watched == List2 && enter) {
            List2_Pick();
            return true;
        }
        if (watched == List2 && key->key() == Qt::Key_Escape) {
            List2->hide();
            return true;
        }
        if (watched == Text3 && enter) {
            Text3_Enter();
            return true;
        }
        if (watched == Text3 && key->key() == Qt::Key_Escape) {
            Text3_Escape();
            return true;
        }
        // Enter or Space acts as a click on the map only when a cell is current; the key is
        // swallowed either way.
        if (watched == MSFlexGrid2 && (enter || key->key() == Qt::Key_Space)) {
            if (MSFlexGrid2->currentRow() >= 0)
                MSFlexGrid2_Click();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == Text3) {
        // Selecting all on focus lets typing replace the old text.
        Text3->selectAll();
    } else if ((watched == MSFlexGrid3 || watched == MSFlexGrid3->viewport())
               && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // A move, resize or show of MSFlexGrid3 or its viewport repositions the charge editors so
        // they stay over their cells; the event still goes on to the base filter.
        placeChargeEditors();
    }
    return QWidget::eventFilter(watched, event);
}

QString CW定期车位登记::officeCode() const
{
    // OfficeCodes runs parallel to Combo2_0's rows, so the current row indexes it; the result is
    // empty when nothing is chosen or the index is out of range.
    const int i = Combo2_0->currentIndex();
    return i >= 0 && i < m_state.OfficeCodes.size() ? m_state.OfficeCodes.at(i) : QString();
}

const GarageEntry *CW定期车位登记::garage() const
{
    // The pointer goes into GarageEntries and is good only until that list changes; Combo2_Click
    // clears it when the office changes.
    const int i = Combo2_1->currentIndex();
    return i >= 0 && i < m_state.GarageEntries.size() ? &m_state.GarageEntries.at(i) : nullptr;
}

QColor CW定期车位登记::legendColour(int index) const
{
    // The map takes its colours from Label2's backgrounds so that it matches the legend. LoadGrid
    // uses 0 for self-use, 1 for registered, 2 for free and 4 for non-fixed cells.
    return Label2[index]->palette().color(QPalette::Window);
}

int CW定期车位登记::mapWidthTwips() const
{
    // The usable width is the grid's width less both frames and a vertical scroll bar, clamped at
    // 0. For example, 800 px with a 1 px frame and a 17 px bar gives 781 px, which is then
    // converted to twips.
    const int inner = MSFlexGrid2->width() - 2 * MSFlexGrid2->frameWidth()
                      - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, MSFlexGrid2);
    return FlexGrid::pixelsToTwips(std::max(inner, 0));
}

void CW定期车位登记::paintCell(int row, int col, const QColor &colour, const QString &text)
{
    MSFlexGrid2->setTextMatrix(row, col, text);
    MSFlexGrid2->setCellBackColor(row, col, colour);
    MSFlexGrid2->setCellForeColor(row, col, Qt::black);
    // A text wider than its cell (a long registration number below the
    // numbered cells, a long space number) is drawn in a smaller type so that
    // it shows whole; the tooltip names it as well.
    QTableWidgetItem *item = MSFlexGrid2->item(row, col);
    if (!item)
        return;
    const int margin = MSFlexGrid2->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, MSFlexGrid2) + 1;
    const int room = MSFlexGrid2->columnWidth(col) - 2 * margin;
    QFont font = MSFlexGrid2->font();
    qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    // The font shrinks by half a point until the text fits or the size reaches 5. A 9 pt start
    // goes 8.5, 8.0 and so on. A font set in pixels reports no point size, so 9 is assumed.
    while (size > 5 && QFontMetrics(font).horizontalAdvance(text) > room) {
        size -= 0.5;
        font.setPointSizeF(size);
    }
    const bool smaller = font != MSFlexGrid2->font();
    // The font and the tooltip are cleared when the text fits, so a repainted cell keeps no
    // smaller font from an earlier text.
    item->setData(Qt::FontRole, smaller ? QVariant(font) : QVariant());
    item->setToolTip(smaller ? text : QString());
}

// ---------------------------------------------------------------- start-up

void CW定期车位登记::Form_Load()
{
    StatusPanels[1]->setText(gUserName);
    StatusPanels[3]->setText(gDeptName);
    StatusPanels[5]->setText(gPostName);
    auto showNow = [this] {
        StatusPanels[7]->setText(clock_::today().toString(kDateForm));
        StatusPanels[8]->setText(clock_::now().toString(QStringLiteral("HH:mm")));
    };
    showNow();
    // The timer refreshes the date and time every 30 seconds, so the minute shown can lag by up to
    // that long.
    auto *clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, showNow);
    clockTimer->start(30 * 1000);
    // The login department holds until an office is chosen and its own department is loaded.
    m_state.OfficeDepartment = gDeptCode;
    DTPicker1->setDate(clock_::today());
    resetChargeGrid();
    try {
        LoadOfficeList(Combo2_0, OfficeListRule::Standard);
        // OfficeCodes is built row for row from Combo2_0's texts; officeCode() depends on the two
        // staying in step.
        m_state.OfficeCodes.clear();
        for (int i = 0; i < Combo2_0->count(); ++i)
            m_state.OfficeCodes.append(OfficeCodeOf(Combo2_0->itemText(i)));
        Combo2_0->setCurrentIndex(-1);

        List2->clear();
        // ChargeItemCodes runs parallel to List2's rows, one code for each name.
        m_state.ChargeItemCodes.clear();
        for (const ChargeItem &item : loadChargeItems()) {
            List2->addItem(item.name);
            m_state.ChargeItemCodes.append(item.code);
        }
        Combo1->clear();
        Combo1->addItems(loadVehicleTypes());
        Combo1->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        showErrorInParentheses(e);
    }
}

// ---------------------------------------------------------------- office and garage

void CW定期车位登记::Combo2_Click(int index)
{
    // Every call, whether for an office or a garage, hides the pictures and drops the map state
    // before anything is reloaded.
    Picture1->hide();
    Image1->hide();
    Picture4->hide();
    m_state.clearMap();
    // The counters and the caption belong to the map they were built with;
    // they wait for the next one.
    Label4_0->setText(QStringLiteral("车位总数"));
    Label4_1->setText(QStringLiteral("已登记数"));
    Label3_4->setText(QStringLiteral("车库"));
    const QString office = officeCode();
    if (office.isEmpty())
        return;
    // The garage path: after LoadGrid succeeds, Command10 and Command3 are enabled; on a db::Error
    // they keep their state.
    if (index == 1) {
        // The map shows its own hourglass and puts it away before a message.
        try {
            LoadGrid();
        } catch (const db::Error &e) {
            showErrorInParentheses(e);
            return;
        }
        Command10->setEnabled(true);
        Command3->setEnabled(true);
        return;
    }
    Hourglass hourglass;
    try {
        const auto info = loadOffice(office);
        m_state.OfficeDepartment = info ? info->department : QString();
        // Both a missing office row and an empty department stop here, before the user types and
        // garages are reloaded.
        if (m_state.OfficeDepartment.isEmpty()) {
            hourglass.release();
            msg::show(QStringLiteral("管理处对应的部门没有设置，请检查！"), msg::Icon::Information, msg::Buttons::Ok,
                      QStringLiteral("系统提示"));
            return;
        }
        Combo2_1->clear();
        m_state.GarageEntries.clear();
        Combo3->clear();
        Combo3->addItems(userTypesFor(info->商用物业));
        Combo3->setCurrentIndex(-1);
        // The user types are refilled with none chosen, and Combo3_Click(false) is then run for
        // that empty choice.
        Combo3_Click(false);
        for (const GarageEntry &g : loadGarages(office)) {
            // Each garage shows as "[车库编号] 车库名", and GarageEntries keeps the same order so that
            // garage() can index it.
            Combo2_1->addItem(u'[' + g.车库编号 + QStringLiteral("] ") + g.车库名);
            m_state.GarageEntries.append(g);
        }
        Combo2_1->setCurrentIndex(-1);
        // Until a garage is chosen, the map shrinks to a single empty cell, with no current cell,
        // empty entry boxes, and Command10 and Command3 disabled.
        MSFlexGrid2->clearContents();
        MSFlexGrid2->setRows(1);
        MSFlexGrid2->setCols(1);
        m_state.MapColumns = 1;
        m_state.currentRow = m_state.currentCol = -1;
        ClearEntryFields();
        Command10->setEnabled(false);
        Command3->setEnabled(false);
    } catch (const db::Error &e) {
        hourglass.release();
        showErrorInParentheses(e);
    }
}

// The display mode rebuilds the map of the garage chosen; what it cannot
// place was named at the garage choice already.
void CW定期车位登记::ChooseGarage()
{
    // Clearing the remembered garage makes the next LoadGrid name the spaces it cannot place.
    // Check2_Click does not clear it, so switching the display mode shows no repeat of the
    // message.
    m_skipsNamedFor.clear();
    Combo2_Click(1);
}

void CW定期车位登记::Check2_Click()
{
    // The map is rebuilt only when both an office and a garage are chosen.
    if (!officeCode().isEmpty() && garage())
        Combo2_Click(1);
}

void CW定期车位登记::Command9_Click()
{
    // When the window is hosted in an MDI subwindow, the frame is closed; otherwise the widget
    // itself is closed.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// ---------------------------------------------------------------- the map

void CW定期车位登记::LoadGrid()
{
    const GarageEntry *g = garage();
    const QString office = officeCode();
    if (office.isEmpty() || !g)
        return;
    const int cellTwips = cellWidthTwips(Text5->text());
    Hourglass hourglass;
    // The freeze is held in an optional so that it can end before the message box below.
    std::optional<FrozenGrid> frozen(std::in_place, MSFlexGrid2);

    const MapData data = loadMap(office, g->车库编号);
    MSFlexGrid2->clearContents();
    // The map is emptied first; when the garage is not found it stays empty, with a capacity of 0.
    MSFlexGrid2->setRows(0);
    m_state.GarageCapacity = 0;
    m_state.currentRow = m_state.currentCol = -1;
    if (!data.garageFound)
        return;

    QList<garage_map::SpaceInput> inputs;
    inputs.reserve(data.spaces.size());
    for (const MapSpace &s : data.spaces)
        inputs.append({s.cell.车位编号, s.hasCategory, s.selfUse, s.registered});
    const garage_map::Layout l = garage_map::layout(data.capacity, mapWidthTwips(), cellTwips, inputs,
                                                    int(data.nonFixed.size()), MSFlexGrid2->cols());

    // The records reach up to the last cell that holds a space or a
    // registration; a click past it finds no record.
    qint64 lastCell = 0;
    for (const garage_map::PlacedSpace &p : l.spaces)
        lastCell = std::max(lastCell, p.cell);
    for (qint64 c : l.nonFixedCells)
        lastCell = std::max(lastCell, c);
    // CellRegistrations is indexed by cell numbers 1 to capacity, and slot 0 is unused; a capacity
    // of 120 gives 121 zeroed slots. SpaceCells reaches up to the highest placed cell, so every
    // index written below is valid.
    m_state.CellRegistrations = QList<qint64>(qsizetype(l.capacity + 1), 0);
    m_state.GarageCapacity = l.capacity;
    m_state.LastFixedRow = l.lastFixedRow;
    m_state.LastSpaceRow = l.lastSpaceRow;
    m_state.MapColumns = l.columns;
    m_state.SpaceCells = QList<SpaceCell>(qsizetype(lastCell + 1));
    Label3_4->setText(garage_map::numberingCaption(data.prefix));

    MSFlexGrid2->setCols(l.columns);
    MSFlexGrid2->setRows(l.rows);
    for (int c = 0; c < l.columns; ++c) {
        MSFlexGrid2->setColWidth(c, cellTwips);
        MSFlexGrid2->setColAlignment(c, 4);   // centred both ways
    }
    const QColor window(Qt::white);
    const QColor buttonFace = palette().color(QPalette::Button);
    // Cell k is r*columns + c + 1. With 10 columns and a capacity of 95, row 9 holds cells 91 to
    // 100, and cells 96 to 100 get the button face.
    for (int r = 0; r <= l.lastFixedRow; ++r)
        for (int c = 0; c < l.columns; ++c) {
            const qint64 k = qint64(r) * l.columns + c + 1;
            if (k <= l.capacity)
                paintCell(r, c, window, garage_map::cellNumberText(k));
            else
                MSFlexGrid2->setCellBackColor(r, c, buttonFace);
        }
    // Rows opened by spaces beyond the capacity: the window background, a
    // text only where a space lies.
    for (int r = l.lastFixedRow + 1; r <= l.lastSpaceRow; ++r)
        for (int c = 0; c < l.columns; ++c)
            MSFlexGrid2->setCellBackColor(r, c, window);

    const bool byName = Check2->isChecked();
    for (const garage_map::PlacedSpace &p : l.spaces) {
        const SpaceCell &cell = data.spaces.at(p.input).cell;
        m_state.SpaceCells[p.cell] = cell;
        // Only registered and free cells count as rentable; self-use cells and cells with no
        // category do not.
        m_state.SpaceCells[p.cell].rentable =
            p.state == garage_map::CellState::Registered || p.state == garage_map::CellState::Free;
        QColor colour = window;
        switch (p.state) {
        case garage_map::CellState::SelfUse: colour = legendColour(0); break;
        case garage_map::CellState::Registered:
            colour = legendColour(1);
            // Only the numbered cells carry their registration (the copy of
            // charge items goes up to the capacity).
            if (p.cell < m_state.CellRegistrations.size())
                m_state.CellRegistrations[p.cell] = cell.登记ID;
            break;
        case garage_map::CellState::Free: colour = legendColour(2); break;
        default: break;
        }
        paintCell(l.rowOf(p.cell), l.colOf(p.cell), colour, byName ? cell.车位名称 : cell.车位编号);
    }
    m_state.RentableSpaces = l.rentable;
    m_state.RegisteredSpaces = l.registered;

    // Each non-fixed registration goes into the cell the layout gave it, shown by its 登记ID in
    // legend colour 4.
    for (int i = 0; i < data.nonFixed.size(); ++i) {
        const qint64 index = l.nonFixedCells.at(i);
        m_state.SpaceCells[index] = data.nonFixed.at(i);
        paintCell(l.rowOf(index), l.colOf(index), legendColour(4), QString::number(data.nonFixed.at(i).登记ID));
    }
    m_state.NonFixedRegistrations = int(data.nonFixed.size());
    showCounters();

    // What cannot be placed is named once per garage choice, not again when
    // the display mode rebuilds the map.
    const QString garageKey = office + u'\n' + g->车库编号;
    // Office and garage are joined with a newline, so each pair gets its own key.
    const bool named = m_skipsNamedFor == garageKey;
    m_skipsNamedFor = garageKey;
    if (!l.skipped.isEmpty() && !named) {
        // The freeze and the hourglass end first, so the message opens over a drawn map under the
        // normal pointer.
        frozen.reset();
        hourglass.release();
        QStringList names;
        for (int i : l.skipped)
            names << (inputs.at(i).number.isEmpty() ? QStringLiteral("(空)") : inputs.at(i).number);
        // At most 20 numbers are listed; for example, 25 skipped spaces show the first 20 followed
        // by " 等25个". A space with an empty number shows as "(空)".
        QString list = names.mid(0, 20).join(QStringLiteral("、"));
        if (names.size() > 20)
            list += QStringLiteral(" 等%1个").arg(names.size());
        msg::show(QStringLiteral("以下车位的编号不在车位图的范围内或与其他车位重复，未能显示：\n") + list,
                  msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
    }
}

// ---------------------------------------------------------------- the entry panel's contents

// The counters above the map, from the counts as they stand.
void CW定期车位登记::showCounters()
{
    Label4_0->setText(garage_map::spaceCounters(m_state.GarageCapacity, m_state.RentableSpaces, m_state.RegisteredSpaces));
    Label4_1->setText(garage_map::nonFixedCounter(m_state.NonFixedRegistrations));
}

QString RegistrationWindowState::loadedOwnerKeyFor(const QString &userType) const
{
    // Customer user types key the owner by 客户编号, and all other types key it by ZL_ID.
    return isCustomerType(userType) ? loaded客户编号 : loadedZL_ID;
}

RegistrationEntry CW定期车位登记::entry() const
{
    RegistrationEntry e;
    e.停车证编号 = Text1[0]->text();
    e.牌照号 = Text1[1]->text();
    e.车主姓名 = Text1[2]->text();
    e.联系电话 = Text1[3]->text();
    e.身份证 = Text1[4]->text();
    e.地址 = Text1[5]->text();
    e.登记日期 = Text1[6]->text();
    e.备注 = Text1[7]->text();
    e.车位编号 = Text1[8]->text();
    e.联系人 = Text1[9]->text();
    e.车位名称 = Text1[10]->text();
    // With no row chosen, the vehicle type and the user type are empty rather than the combo's
    // text.
    e.车型 = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
    e.用户类型 = Combo3->currentIndex() >= 0 ? Combo3->currentText() : QString();
    e.ownerKey = m_state.ownerKey;
    e.residentKey = m_state.residentKey;
    e.spaceVehicleType = m_state.spaceVehicleType;
    e.登记ID = m_state.shownRegistrationId;
    return e;
}

void CW定期车位登记::loadEntryFromCell(const SpaceCell &c, bool nonFixed)
{
    leaveCancelDate(false);
    Text1[0]->setText(c.停车证编号);
    Text1[1]->setText(c.牌照号);
    Text1[2]->setText(c.车主姓名);
    Text1[3]->setText(c.联系电话);
    Text1[4]->setText(c.身份证);
    Text1[5]->setText(c.地址);
    Text1[6]->setText(c.登记日期);
    Text1[7]->setText(c.备注);
    // A non-fixed registration shows kNoFixedSpace, with no space name and no space vehicle type.
    Text1[8]->setText(nonFixed ? kNoFixedSpace : c.车位编号);
    Text1[9]->setText(c.联系人);
    Text1[10]->setText(nonFixed ? QString() : c.车位名称);
    // A value that is not in the list gives index -1, which leaves the combo with no choice.
    Combo1->setCurrentIndex(Combo1->findText(c.车型, Qt::MatchExactly));
    Combo3->setCurrentIndex(Combo3->findText(c.用户类型, Qt::MatchExactly));
    Combo3_Click(false);
    m_state.spaceVehicleType = nonFixed ? QString() : c.车位车型;
    m_state.residentKey = c.ZH_ID;
    // The owner key of the user type's column; the other column stays as
    // loaded until the clerk changes the key or the kind of user.
    m_state.loadedUserType = c.用户类型;
    m_state.loaded客户编号 = c.客户编号;
    m_state.loadedZL_ID = c.ZL_ID;
    m_state.loadedRecord = c;
    // This comes after both loaded keys are stored, because loadedOwnerKeyFor reads them.
    m_state.ownerKey = m_state.loadedOwnerKeyFor(c.用户类型);
    m_state.shownRegistrationId = c.登记ID;
}
