/*
 * Handles a click on the space map, the popup beside the clicked cell, the entry panel's register
 * and modify/cancel modes, the Command1 dispatcher, the small field rules, and registering a new
 * user. A map click reads the cell's record from m_state and chooses what to show by the cell's
 * background colour. Command6 then opens Picture3 in the mode named by its own caption.
 * Command1(0) checks the fields and calls 登记处理 or 修改处理. 登记处理 stores the registration, then updates
 * m_state's cell, the map colour, the counters and the charge grid. Shared state is m_state
 * (current cell, cell records, counters), m_popupFromCell and the cancel-date pair
 * m_cancelDate/m_heldRegistrationDate.
 */
#include "CW定期车位登记.h"

// The map click, the popup, the entry panel's modes, its dispatcher and
// small rules, and registering a user.

#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "registration/registration_rules.h"
#include "registration/text_limits.h"
#include "registration/window_messages.h"
#include "resources/plan_geometry.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

using namespace registration;

// Builds the cell's rectangle in viewport coordinates and shifts it by the viewport's offset
// inside the grid, giving grid coordinates; callers add the grid's position to get window
// coordinates.
QRect CW定期车位登记::cellRect(FlexGrid *grid, int row, int col) const
{
    const QRect inViewport(grid->columnViewportPosition(col), grid->rowViewportPosition(row), grid->columnWidth(col),
                           grid->rowHeight(row));
    return inViewport.translated(grid->viewport()->pos());
}

// Hiding the control that holds the focus would hand the focus on along the
// main window's chain, into another open window (the settlement window after
// a hand-over), which the work area then brings to the front; so would the
// main window when it is activated again after a question, if the control it
// remembers is hidden meanwhile. The map, or the window itself, takes the
// focus first.
void CW定期车位登记::keepFocusWhenHiding(QWidget *panel)
{
    // Acts only when the focus is inside the panel being hidden, so focus held by any other
    // control is left alone.
    QWidget *focus = window()->focusWidget();
    if (!focus || (focus != panel && !panel->isAncestorOf(focus)))
        return;
    // The map is disabled while the entry panel is open, so callers must re-enable it first if
    // they want the focus to land on it.
    if (MSFlexGrid2->isEnabled() && MSFlexGrid2->isVisible())
        MSFlexGrid2->setFocus();
    else
        setFocus();
}

void CW定期车位登记::setPanelOpen(bool open)
{
    // While the panel is open, the map and both combos are disabled, so the selected cell and
    // garage cannot change underneath it. Closing only re-enables them; the caller hides the
    // panel.
    MSFlexGrid2->setEnabled(!open);
    Combo2_0->setEnabled(!open);
    Combo2_1->setEnabled(!open);
    if (open) {
        Picture3->show();
        Picture3->raise();
        Picture1->hide();
    }
}

// ---------------------------------------------------------------- map click

void CW定期车位登记::MSFlexGrid2_Click()
{
    // Clears everything first, so an empty click, or a cell without a record, leaves no old popup
    // or marker showing.
    Text2->clear();
    Image1->hide();
    Picture1->hide();
    const int row = MSFlexGrid2->currentRow();
    const int col = MSFlexGrid2->currentColumn();
    if (row < 0 || col < 0)
        return;
    const QString cellText = MSFlexGrid2->textMatrix(row, col);
    if (cellText.isEmpty())
        return;
    // Stored before the record lookup, because currentCellIndex is computed from these two values.
    m_state.currentRow = row;
    m_state.currentCol = col;

    // The marker over the cell, the popup beside it.
    const QRect cell = cellRect(MSFlexGrid2, row, col);
    // Image1 is a child of the window, so the grid-relative rectangle is shifted by the grid's
    // position.
    Image1->setGeometry(cell.translated(MSFlexGrid2->pos()));
    Image1->setText(cellText);
    Picture1->move(plan::popupPosition(MSFlexGrid2->geometry(), cell, Picture1->size()));
    Command6->show();

    const qint64 index = m_state.currentCellIndex();
    // Past the last cell the map filled there is no record: the number has
    // no space yet. A numbered cell without a space before it has a blank
    // record and the window background, and opens nothing below.
    const SpaceCell *c = m_state.cell(index);
    if (!c) {
        msg::show(QStringLiteral("尚未设置车位产权属性") + cellText);
        Command6->hide();
        return;
    }
    const QColor colour = MSFlexGrid2->cellBackColor(row, col);
    const QString crlf = QStringLiteral("\n");
    QStringList registeredLines = {QStringLiteral("车牌号:") + c->牌照号, QStringLiteral("登记日期:") + c->登记日期,
                                   QStringLiteral("姓名:") + c->车主姓名, QStringLiteral("地址:") + c->地址,
                                   QStringLiteral("车型:") + c->车型};
    // Chooses the case by the cell's colour: legend entry 1 is registered, 2 is rentable but free,
    // and 4 is non-fixed. Any other colour returns here with the popup still hidden.
    if (colour == legendColour(1)) {
        Text2->setPlainText(QStringLiteral("车位编号:") + c->车位编号 + crlf + QStringLiteral("车位名称:") + c->车位名称 + crlf
                            + registeredLines.join(crlf));
        loadEntryFromCell(*c, false);
        Command6->setText(QStringLiteral("注销/查看"));
    } else if (colour == legendColour(2)) {
        // A free space starts from a blank entry. The vehicle type then comes from the space;
        // findText gives −1 when the type is not in Combo1, which leaves the combo empty.
        loadEntryFromCell(SpaceCell{}, false);
        Combo1->setCurrentIndex(Combo1->findText(c->车位车型, Qt::MatchExactly));
        // 登记处理 checks the chosen vehicle type against this space type.
        m_state.spaceVehicleType = c->车位车型;
        Text1[6]->setText(dateText(clock_::today()));
        Text1[8]->setText(c->车位编号);
        Text1[10]->setText(c->车位名称);
        Text2->setPlainText(QStringLiteral("车位编号:") + c->车位编号 + crlf + QStringLiteral("车位名称:") + c->车位名称 + crlf
                            + QStringLiteral("还未登记过"));
        Command6->setText(QStringLiteral("登记"));
    } else if (colour == legendColour(4)) {
        Text2->setPlainText(QStringLiteral("车位编号: ") + kNoFixedSpace + crlf + registeredLines.join(crlf));
        loadEntryFromCell(*c, true);
        Command6->setText(QStringLiteral("注销/查看"));
    } else {
        return;
    }
    // Tells Picture5_Click to show this popup again when the entry panel closes.
    m_popupFromCell = true;
    Image1->show();
    Image1->raise();
    Picture1->show();
    Picture1->raise();
}

void CW定期车位登记::showPopupForCurrentCell()
{
    // Shows the popup again only when a cell has been chosen; Text2 is not refilled, so it shows
    // what it last held.
    if (m_state.currentRow < 0)
        return;
    Image1->show();
    Image1->raise();
    Picture1->show();
    Picture1->raise();
}

void CW定期车位登记::Command7_Click()
{
    keepFocusWhenHiding(Picture1);
    Picture1->hide();
    Image1->hide();
}

// ---------------------------------------------------------------- entry panel modes

void CW定期车位登记::Command6_Click()
{
    // A non-fixed registration is recognised by the colour of the current cell, not by any stored
    // flag.
    const bool nonFixedCell = m_state.currentRow >= 0
                              && MSFlexGrid2->cellBackColor(m_state.currentRow, m_state.currentCol) == legendColour(4);
    // The mode follows Command6's caption, which MSFlexGrid2_Click and 登记处理 set.
    if (Command6->text() == QStringLiteral("注销/查看")) {
        Label3_2->setText(nonFixedCell ? QStringLiteral("非固定车位登记修改/注销处理") : QStringLiteral("修改/注销处理"));
        try {
            LoadChargeItems(m_state.shownRegistrationId);
        } catch (const db::Error &e) {
            // A database error is shown, but the panel still opens, with whatever charge rows were
            // loaded.
            showErrorInParentheses(e);
        }
        Command1_0->setText(QStringLiteral("修改"));
        Command1_3->show();
        Frame2->setEnabled(true);
    } else {
        Label3_2->setText(nonFixedCell ? QStringLiteral("非固定车位登记处理") : QStringLiteral("新车主登记处理"));
        // The charge frame stays disabled until the registration is stored; 登记处理 enables it
        // afterwards.
        Frame2->setEnabled(false);
        PresetFixedCharge();
        Command1_0->setText(QStringLiteral("登记"));
        Command1_3->hide();
    }
    m_popupFromCell = true;
    setPanelOpen(true);
    Text1[0]->setFocus();
}

void CW定期车位登记::Command3_Click()
{
    // The date is set to today below, so there is no registration date to restore.
    leaveCancelDate(false);
    Label3_2->setText(QStringLiteral("非固定车位登记处理"));
    Frame2->setEnabled(false);
    PresetNonFixedCharge();
    Command1_0->setText(QStringLiteral("登记"));
    Command1_3->hide();
    setPanelOpen(true);
    loadEntryFromCell(SpaceCell{}, true);
    Combo1->setCurrentIndex(-1);
    Text1[6]->setText(dateText(clock_::today()));
    Command6->setText(QStringLiteral("登记"));
    Image1->hide();
    // This registration comes from no map cell, so closing the panel must not reopen the popup of
    // an earlier cell.
    m_popupFromCell = false;
    Text1[0]->setFocus();
}

void CW定期车位登记::Picture5_Click()
{
    leaveCancelDate(true);
    // Must come before keepFocusWhenHiding: it re-enables the map, which that method checks before
    // handing the focus to it.
    setPanelOpen(false);
    keepFocusWhenHiding(Picture3);
    Picture3->hide();
    MonthView1->hide();
    List2->hide();
    if (m_popupFromCell)
        showPopupForCurrentCell();
}

// ---------------------------------------------------------------- dispatcher

void CW定期车位登记::Command1_Click(int index)
{
    switch (index) {
    case 0:
        // "修改" and "登记" take the registration date, never a cancellation date.
        leaveCancelDate(true);
        // The date is checked first, then the vehicle type, and each failure stops with a message
        // before anything is stored.
        if (!parseDate(Text1[6]->text())) {
            msg::show(QStringLiteral("请输入合法的") + Label1_5->text(), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
        if (Combo1->currentText().isEmpty()) {
            msg::show(QStringLiteral("请选择车型"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
        // The caption decides between modifying and registering; Command6_Click and 登记处理 switch it
        // to "修改".
        if (Command1_0->text() == QStringLiteral("修改"))
            修改处理();
        else
            登记处理();
        break;
    case 1: 输出一栏表(); break;
    case 2: Picture5_Click(); break;
    case 3: 注销处理(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- small rules

void CW定期车位登记::Combo3_Click(bool byUser)
{
    // No selection (index −1) counts as an empty type.
    const QString type = Combo3->currentIndex() >= 0 ? Combo3->currentText() : QString();
    // A key picked for one kind of user never lands in the other kind's
    // column: the key becomes the one the registration holds for this kind.
    if (byUser && ownerKeyKindChanges(m_lastUserType, type))
        m_state.ownerKey = m_state.loadedOwnerKeyFor(type);
    m_lastUserType = type;
    // With an empty type, the address field and the "…" button keep their current state.
    if (type.isEmpty())
        return;
    // The address field is disabled for the resident-owner type.
    Text1[5]->setEnabled(type != kResidentOwnerType);
    Command2->setVisible(type == kResidentOwnerType || isCustomerType(type));
}

void CW定期车位登记::Command12_Click()
{
    if (MonthView1->isVisible()) {
        MonthView1->hide();
        return;
    }
    // Opens on the date already in the field, or on today when the field holds no valid date.
    MonthView1->setSelectedDate(parseDate(Text1[6]->text()).value_or(clock_::today()));
    const QPoint below = Text1[6]->mapTo(Picture3, QPoint(0, Text1[6]->height()));
    // Clamped so the calendar stays inside the panel. For example, with a point below the field at
    // x = 800, a panel 940 wide and a calendar 280 wide, it goes to min(800, 660) = 660.
    MonthView1->move(std::min(below.x(), Picture3->width() - MonthView1->width()),
                     std::min(below.y(), Picture3->height() - MonthView1->height()));
    MonthView1->show();
    MonthView1->raise();
    MonthView1->setFocus();
}

void CW定期车位登记::enterCancelDate()
{
    if (m_cancelDate)
        return;   // keeps the date the clerk chose after a first "否"
    // Holds the registration date, so leaveCancelDate(true) can put it back.
    m_heldRegistrationDate = Text1[6]->text();
    m_cancelDate = true;
    Label1_5->setText(QStringLiteral("注销日期"));
    Text1[6]->setText(dateText(clock_::today()));
}

void CW定期车位登记::leaveCancelDate(bool restoreRegistrationDate)
{
    // Does nothing when not in cancel mode, so callers can call it freely.
    if (!m_cancelDate)
        return;
    m_cancelDate = false;
    Label1_5->setText(QStringLiteral("登记日期"));
    if (restoreRegistrationDate)
        Text1[6]->setText(m_heldRegistrationDate);
    m_heldRegistrationDate.clear();
}

void CW定期车位登记::MonthView1_DateClick(const QDate &date)
{
    Text1[6]->setText(dateText(date));
    Text1[6]->setFocus();
    MonthView1->hide();
}

void CW定期车位登记::ClearEntryFields()
{
    leaveCancelDate(false);
    // Text1[0] (the parking permit number) and Combo1 keep their contents; only fields 1 to 10 are
    // emptied.
    for (int i = 1; i <= 10; ++i)
        Text1[i]->clear();
    Combo3->setCurrentIndex(-1);
    m_lastUserType.clear();
    // The owner and resident keys are cleared as well, so the next registration cannot carry the
    // previous user's keys.
    m_state.ownerKey.clear();
    m_state.residentKey.clear();
    m_state.loadedUserType.clear();
    m_state.loaded客户编号.clear();
    m_state.loadedZL_ID.clear();
    m_state.loadedRecord = SpaceCell{};
}

// ---------------------------------------------------------------- registering

// The fields registering and modifying both need: a user type, a date and a
// vehicle type; the registration date, or nothing after a message.
std::optional<QDate> CW定期车位登记::checkedEntryDate(const RegistrationEntry &e)
{
    // Text lengths are checked first; then the user type, the date and the vehicle type in that
    // order, with the focus moved to the first failing field.
    if (textlimits::refused(this, registration::RegistrationTextBoxes()))
        return std::nullopt;
    if (e.用户类型.isEmpty()) {
        msg::show(QStringLiteral("请选择用户类型!"));
        Combo3->setFocus();
        return std::nullopt;
    }
    const auto date = parseDate(e.登记日期);
    if (!date) {
        msg::show(QStringLiteral("请输入登记日期"));
        Text1[6]->setFocus();
        return std::nullopt;
    }
    if (e.车型.isEmpty()) {
        msg::show(QStringLiteral("请选择车型"));
        Combo1->setFocus();
        return std::nullopt;
    }
    return date;
}

void CW定期车位登记::登记处理()
{
    const RegistrationEntry e = entry();
    const std::optional<QDate> date = checkedEntryDate(e);
    if (!date)
        return;
    const GarageEntry *g = garage();
    // A registration is fixed unless its space number is the non-fixed marker.
    const bool fixed = e.车位编号 != kNoFixedSpace;
    const qint64 index = m_state.currentCellIndex();
    const SpaceCell *spaceCell = fixed ? m_state.cell(index) : nullptr;
    // A fixed registration needs a cell record with a nonzero space ID; a blank record, which has
    // ID 0, is refused.
    if (!g || (fixed && (!spaceCell || spaceCell->车位ID == 0))) {
        msg::show(QStringLiteral("请先在车位图上选择车位"));
        return;
    }
    try {
        // The vehicle type limit is checked only when the space has a type of its own; a database
        // error stops the registration.
        if (!e.spaceVehicleType.isEmpty()) {
            const auto limit = vehicleTypeLimit(e.spaceVehicleType);
            if (!vehicleTypeAdmitted(limit, e.车型)) {
                msg::show(QStringLiteral("该车位只能停下列车型\n") + limit.value_or(QString()));
                return;
            }
        }
    } catch (const db::Error &err) {
        showNumberedError(err);
        return;
    }
    if (!msg::askYesNo(QStringLiteral("确定对") + e.车位编号 + QStringLiteral("号车位进行登记吗?"), msg::fileTitle()))
        return;

    RegistrationInput in;
    in.office = officeCode();
    in.garage = g->车库编号;
    in.spaceNumber = fixed ? spaceCell->车位编号 : QString();
    in.spaceId = fixed ? spaceCell->车位ID : 0;
    in.vehicleType = e.车型;
    in.permit = e.停车证编号;
    in.plate = e.牌照号;
    in.owner = e.车主姓名;
    in.contact = e.联系人;
    in.phone = e.联系电话;
    in.idCard = e.身份证;
    in.address = e.地址;
    in.remark = e.备注;
    in.registered = *date;
    in.userType = e.用户类型;
    in.ownerKey = e.ownerKey;
    in.residentKey = e.residentKey;
    in.operatorId = gUserId;

    // The prepared charge row goes with the registration when it has an item.
    std::optional<ChargeRowInput> charge;
    // Row 0 is the header, so row 1 is the prepared charge row when one exists.
    const int chargeRow = MSFlexGrid3->rows() > 1 ? 1 : -1;
    // A charge row with an item also needs a valid amount, or nothing is stored.
    if (chargeRow > 0 && !MSFlexGrid3->textMatrix(chargeRow, 3).isEmpty()) {
        const auto amount = gridAmount(MSFlexGrid3->textMatrix(chargeRow, 2));
        if (!amount) {
            msg::show(QStringLiteral("请输入收费金额"));
            return;
        }
        charge = ChargeRowInput{MSFlexGrid3->textMatrix(chargeRow, 3), *amount};
    }

    Registered stored;
    try {
        stored = registerUser(in, charge, clock_::now(), clock_::today());
    } catch (const SpaceTaken &) {
        msg::show(QStringLiteral("车位") + in.spaceNumber
                      + QStringLiteral("刚刚已被其他人登记，本次登记没有保存。\n请重新选择车库，刷新车位图后再办理。"),
                  msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    } catch (const db::Error &err) {
        showNumberedError(err);
        return;
    }

    // The record of the cell, as stored.
    SpaceCell stamp;
    stamp.登记ID = stored.登记ID;
    stamp.车型 = in.vehicleType;
    // Fields that are blank after trimming are kept as null strings in the cell record.
    stamp.地址 = in.address.trimmed().isEmpty() ? QString() : in.address;
    stamp.车主姓名 = in.owner.trimmed().isEmpty() ? QString() : in.owner;
    stamp.牌照号 = in.plate.trimmed().isEmpty() ? QString() : in.plate;
    stamp.登记日期 = dateText(in.registered);
    stamp.用户类型 = in.userType;
    stamp.停车证编号 = in.permit.trimmed().isEmpty() ? QString() : in.permit;
    stamp.联系人 = in.contact.trimmed().isEmpty() ? QString() : in.contact;
    stamp.联系电话 = in.phone.trimmed().isEmpty() ? QString() : in.phone;
    stamp.身份证 = in.idCard.trimmed().isEmpty() ? QString() : in.idCard;
    stamp.备注 = in.remark.trimmed().isEmpty() ? QString() : in.remark;
    stamp.ZH_ID = in.residentKey;
    (isCustomerType(in.userType) ? stamp.客户编号 : stamp.ZL_ID) = in.ownerKey;

    const QString crlf = QStringLiteral("\n");
    Text2->setPlainText(QStringList{QStringLiteral("车位编号:") + e.车位编号, QStringLiteral("车牌号:") + stamp.牌照号,
                                    QStringLiteral("登记日期:") + stamp.登记日期, QStringLiteral("姓名:") + stamp.车主姓名,
                                    QStringLiteral("地址:") + stamp.地址, QStringLiteral("车型:") + stamp.车型}
                            .join(crlf));
    m_state.shownRegistrationId = stored.登记ID;
    m_state.loadedUserType = stamp.用户类型;
    m_state.loaded客户编号 = stamp.客户编号;
    m_state.loadedZL_ID = stamp.ZL_ID;
    m_state.loadedRecord = stamp;

    if (fixed) {
        SpaceCell &c = m_state.SpaceCells[index];
        // The registration overwrites the cell, then the space's own fields (ID, type, name,
        // number, charge standard, rentable) are copied back from the saved copy.
        const SpaceCell space = c;
        c = stamp;
        c.车位ID = space.车位ID;
        c.车位车型 = space.车位车型;
        c.车位名称 = space.车位名称;
        c.车位编号 = space.车位编号;
        c.收费标准 = space.收费标准;
        c.rentable = space.rentable;
        // Only rentable spaces add to the registered count.
        if (c.rentable)
            ++m_state.RegisteredSpaces;
        MSFlexGrid2->setCellBackColor(m_state.currentRow, m_state.currentCol, legendColour(1));
        if (index >= 0 && index < m_state.CellRegistrations.size())
            m_state.CellRegistrations[index] = stored.登记ID;
    } else {
        // The first free cell below the numbered ones, or a new row.
        const int cols = m_state.MapColumns;
        int row = -1, col = 0;
        const int lastRow = MSFlexGrid2->rows() - 1;
        // Below the numbered cells and the spaces beyond them, never among them.
        if (MSFlexGrid2->rows() > m_state.LastSpaceRow + 1) {
            for (int c = 0; c < cols; ++c)
                if (MSFlexGrid2->textMatrix(lastRow, c).isEmpty()) {
                    row = lastRow;
                    col = c;
                    break;
                }
        }
        if (row < 0) {
            MSFlexGrid2->setRows(lastRow + 2);
            row = lastRow + 1;
            col = 0;
        }
        m_state.currentRow = row;
        m_state.currentCol = col;
        MSFlexGrid2->setCurrentCell(row, col);
        const qint64 cellIndex = m_state.currentCellIndex();
        // The record list grows to reach the new cell's index.
        if (cellIndex >= m_state.SpaceCells.size())
            m_state.SpaceCells.resize(cellIndex + 1);
        m_state.SpaceCells[cellIndex] = stamp;
        // A non-fixed cell shows its registration ID as its text.
        paintCell(row, col, legendColour(4), QString::number(stored.登记ID));
        ++m_state.NonFixedRegistrations;
        Label3_2->setText(QStringLiteral("非固定车位登记修改/注销处理"));
    }

    showCounters();

    // The panel switches to modify mode for the record just stored.
    Command1_0->setText(QStringLiteral("修改"));
    Command1_3->show();
    Frame2->setEnabled(true);
    Command6->setText(QStringLiteral("注销/查看"));

    // The prepared charge row is stored; without an item the user picks one now.
    if (stored.chargeRowId) {
        MSFlexGrid3->setTextMatrix(1, 4, QString::number(*stored.chargeRowId));
        MSFlexGrid3->addItem(QString());
        MSFlexGrid3->setCurrentCell(MSFlexGrid3->rows() - 1, 1);
        MSFlexGrid3_Click();
    } else {
        msg::show(QStringLiteral("请确定收费项目"));
        MSFlexGrid3->setCurrentCell(std::max(MSFlexGrid3->rows() - 1, 1), 1);
        MSFlexGrid3_Click();
    }
}
