#include "CW定期车位登记.h"

// Modifying and cancelling a registration, the registration list and its
// export, the owner pickers and the grouped vehicles. The queries and writes
// live in registration_changes, registration_list, customer_picker,
// grouped_vehicles and address_lookup; the panels are their own widgets.

#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "registration/CW地址检索.h"
#include "registration/customer_picker_panel.h"
#include "registration/grouped_vehicles_panel.h"
#include "registration/registration_changes.h"
#include "registration/registration_list_panel.h"
#include "registration/registration_rules.h"
#include "registration/settlement_handover.h"
#include "registration/text_limits.h"
#include "registration/window_messages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>

using namespace registration;
using namespace registration_changes;

namespace {
const QString kNonFixedTitle = QStringLiteral("非固定车位登记修改/注销处理");
const QString kCrLf = QStringLiteral("\r\n");

// The registration as the panel loaded it from the map's record. A plate
// shown from the space stands for a registration without one.
RegistrationRow loadedRow(const SpaceCell &c)
{
    RegistrationRow r;
    r.登记ID = c.登记ID;
    r.车型 = c.车型;
    r.停车证编号 = c.停车证编号;
    r.牌照号 = c.plateFromSpace ? QString() : c.牌照号;
    r.车主姓名 = c.车主姓名;
    r.联系人 = c.联系人;
    r.联系电话 = c.联系电话;
    r.身份证 = c.身份证;
    r.地址 = c.地址;
    r.备注 = c.备注;
    r.用户类型 = c.用户类型;
    r.ZH_ID = c.ZH_ID;
    r.ZL_ID = c.ZL_ID;
    r.客户编号 = c.客户编号;
    r.登记日期 = ParseDateText(c.登记日期).value_or(QDate());
    r.结账日期 = c.结账日期;
    return r;
}

// The values of a stored registration as the panel keeps them.
SpaceCell recordOf(const RegistrationRow &r)
{
    SpaceCell c;
    c.登记ID = r.登记ID;
    c.车型 = r.车型;
    c.停车证编号 = r.停车证编号;
    c.牌照号 = r.牌照号;
    c.车主姓名 = r.车主姓名;
    c.联系人 = r.联系人;
    c.联系电话 = r.联系电话;
    c.身份证 = r.身份证;
    c.地址 = r.地址;
    c.备注 = r.备注;
    c.用户类型 = r.用户类型;
    c.ZH_ID = r.ZH_ID;
    c.ZL_ID = r.ZL_ID;
    c.客户编号 = r.客户编号;
    c.登记日期 = dateText(r.登记日期);
    c.结账日期 = r.结账日期;
    return c;
}

// The popup's summary after a change: the space as the panel shows it, then
// the stored values.
QString summaryOf(const QString &space, const RegistrationRow &r)
{
    return QStringList{QStringLiteral("车位编号:") + space, QStringLiteral("车牌号:") + r.牌照号,
                       QStringLiteral("登记日期:") + dateText(r.登记日期), QStringLiteral("姓名:") + r.车主姓名,
                       QStringLiteral("地址:") + r.地址, QStringLiteral("车型:") + r.车型}
        .join(kCrLf);
}
} // namespace

void CW定期车位登记::buildCompletionPanels()
{
    Picture4 = new RegistrationListPanel(this);
    Picture4->setOpenHandler([this] { Command10_Click(); });
    Picture4->setExportHandler([this] { Command1_Click(1); });
    Picture9 = new CustomerPickerPanel(this);
    Picture9->setConfirmHandler([this](const QString &name, const QString &code) {
        Text1[2]->setText(name);
        m_state.ownerKey = code;
    });
    Picture8 = new GroupedVehiclesPanel(this);
}

// Form_Resize, the list panel: it covers the window down to the status bar.
void CW定期车位登记::layoutCompletionPanels()
{
    Picture4->setGeometry(0, 0, width(), std::max(height() - StatusBar1->height() - FlexGrid::twipsToPixels(30), 0));
}

// ---------------------------------------------------------------- modifying

void CW定期车位登记::修改处理()
{
    const RegistrationEntry e = entry();
    const std::optional<QDate> date = checkedEntryDate(e);
    if (!date)
        return;
    try {
        if (!e.spaceVehicleType.isEmpty()) {
            const auto limit = vehicleTypeLimit(e.spaceVehicleType);
            if (!vehicleTypeAdmitted(limit, e.车型)) {
                msg::show(QStringLiteral("该车位只能停下列车型\r\n") + limit.value_or(QString()));
                return;
            }
        }
    } catch (const db::Error &err) {
        showNumberedError(err);
        return;
    }
    ModifyInput in;
    in.登记ID = e.登记ID;
    in.车型 = e.车型;
    in.停车证编号 = e.停车证编号;
    in.牌照号 = e.牌照号;
    in.车主姓名 = e.车主姓名;
    in.联系人 = e.联系人;
    in.联系电话 = e.联系电话;
    in.身份证 = e.身份证;
    in.地址 = e.地址;
    in.备注 = e.备注;
    in.用户类型 = e.用户类型;
    in.登记日期 = *date;
    in.ownerKey = e.ownerKey;
    in.ZH_ID = e.residentKey;
    in.loaded = loadedRow(m_state.loadedRecord);
    // Nothing changed: nothing is written (the stamps neither), and no question asked.
    if (ModifiesNothing(in)) {
        msg::show(kNothingChanged, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    if (!msg::askYesNo(QStringLiteral("注意:如果是更换车主必须先注销,再进行登记! 确定对[") + e.车位编号
                           + QStringLiteral("]号车位登记信息进行修改?"),
                       QStringLiteral("提醒"), msg::Icon::Warning))
        return;
    ModifyOutcome out;
    try {
        out = ModifyRegistration(in);
    } catch (const db::Error &err) {
        showNumberedError(err);
        return;
    }
    if (!out.refusal.isEmpty()) {
        // Changed at another workstation: the map's record takes the stored
        // row, so that the cell opened again shows what is stored now.
        if (out.changedElsewhere)
            storeInCurrentCell(out.stored);
        msg::show(out.refusal, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    const RegistrationRow &r = out.stored;
    Text2->setPlainText(summaryOf(e.车位编号, r));
    m_state.loadedUserType = r.用户类型;
    m_state.loaded客户编号 = r.客户编号;
    m_state.loadedZL_ID = r.ZL_ID;
    // The cell's text and colour do not depend on the changed values.
    storeInCurrentCell(r);
    m_state.loadedRecord = recordOf(r);
}

// The map's record of the current cell takes a stored registration.
void CW定期车位登记::storeInCurrentCell(const RegistrationRow &r)
{
    const qint64 index = m_state.currentCellIndex();
    if (index < 0 || index >= m_state.SpaceCells.size() || m_state.SpaceCells[index].登记ID != r.登记ID)
        return;
    SpaceCell &c = m_state.SpaceCells[index];
    c.牌照号 = r.牌照号;
    c.plateFromSpace = false;
    c.车型 = r.车型;
    c.地址 = r.地址;
    c.车主姓名 = r.车主姓名;
    c.登记日期 = dateText(r.登记日期);
    c.用户类型 = r.用户类型;
    c.停车证编号 = r.停车证编号;
    c.联系人 = r.联系人;
    c.联系电话 = r.联系电话;
    c.身份证 = r.身份证;
    c.备注 = r.备注;
    c.ZH_ID = r.ZH_ID;
    c.客户编号 = r.客户编号;
    c.ZL_ID = r.ZL_ID;
}

// ---------------------------------------------------------------- cancelling

void CW定期车位登记::注销处理()
{
    // The remark is written with the cancellation: a remark longer than its
    // column (pasted, or set by code) is refused before anything is asked.
    if (const QString tooLong = textlimits::checkValue(QStringLiteral("备注"), QStringLiteral("车位申请登记表"),
                                                       QStringLiteral("备注"), Text1[7]->text());
        !tooLong.isEmpty()) {
        msg::show(tooLong, msg::Icon::Information);
        return;
    }
    // The date box now holds the cancellation date: today unless the clerk
    // chose another one after answering "否".
    enterCancelDate();
    const RegistrationEntry e = entry();
    // A cancellation cannot be undone here: Enter alone must not make one.
    if (msg::askDefaultNo(QStringLiteral("是否要对") + e.车位编号 + QStringLiteral("车位的登记进行注销?"), msg::Icon::Question,
                          msg::fileTitle())
        != msg::Yes)
        return;
    CancelOutcome out;
    try {
        out = CancelRegistration(e.登记ID, e.登记日期, e.备注, m_state.loadedRecord.备注);
    } catch (const db::Error &err) {
        showNumberedError(err);
        return;
    }
    if (out.status == CancelStatus::NotSettled) {
        // A post that may not settle is told who must; it is not shown the
        // settlement window.
        if (!MaySettle()) {
            msg::show(SettleFirstByOneWhoMayMessage(e.车主姓名));
            return;
        }
        msg::show(NotSettledMessage(e.车主姓名));
        // The settlement window takes the registration by its codes; until
        // it is there the message is all.
        HandOverToSettlement({out.registration.登记ID, out.registration.管理处, out.registration.车库编号,
                              out.registration.车位编号});
        return;
    }
    if (out.status == CancelStatus::Refused) {
        // A remark changed at another workstation: the map's record takes
        // the stored row, so that the cell opened again shows it.
        if (out.message == kChangedElsewhere)
            storeInCurrentCell(out.registration);
        msg::show(out.message, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        if (out.badDate)
            Text1[6]->setFocus();
        return;
    }

    m_state.shownRegistrationId = 0;
    const int row = m_state.currentRow;
    const int col = m_state.currentCol;
    if (out.registration.isFixed()) {
        // The space is free again: the popup offers a new registration on it.
        if (row >= 0 && col >= 0)
            MSFlexGrid2->setCellBackColor(row, col, legendColour(2));
        const qint64 index = m_state.currentCellIndex();
        if (index >= 0 && index < m_state.CellRegistrations.size())
            m_state.CellRegistrations[index] = 0;
        if (const SpaceCell *cell = m_state.cell(index); cell && cell->rentable)
            m_state.RegisteredSpaces = std::max(m_state.RegisteredSpaces - 1, 0);
        Text2->setPlainText(QStringLiteral("车位编号:") + e.车位编号 + kCrLf + QStringLiteral("还未登记过"));
        Command6->setText(QStringLiteral("登记"));
        Command6->setEnabled(true);
        setPanelOpen(false);
        keepFocusWhenHiding(Picture3);
        Picture3->hide();
        m_popupFromCell = true;
        showPopupForCurrentCell();
    } else {
        // The cell below the numbered ones is emptied; its colour stays.
        if (row >= 0 && col >= 0)
            MSFlexGrid2->setTextMatrix(row, col, QString());
        m_state.NonFixedRegistrations = std::max(m_state.NonFixedRegistrations - 1, 0);
        setPanelOpen(false);
        keepFocusWhenHiding(Picture1);
        keepFocusWhenHiding(Picture3);
        Image1->hide();
        Picture1->hide();
        Picture3->hide();
    }

    showCounters();
    leaveCancelDate(false);
    Text1[6]->setText(dateText(clock_::today()));
    Text1[0]->clear();
    Combo3->setCurrentIndex(-1);
    for (int i : {1, 2, 5, 3, 4, 7, 9})
        Text1[i]->clear();
    m_state.residentKey.clear();
    m_state.ownerKey.clear();
    m_state.loadedUserType.clear();
    m_state.loaded客户编号.clear();
    m_state.loadedZL_ID.clear();
    m_state.loadedRecord = SpaceCell{};
}

// ---------------------------------------------------------------- registration list

// "登记一栏表", also "显示已注销信息"
void CW定期车位登记::Command10_Click()
{
    const GarageEntry *g = garage();
    Picture4->setGarage(officeCode(), g ? g->车库编号 : QString());
    Picture4->Open();
    keepFocusWhenHiding(Picture1);
    Image1->hide();
    Picture1->hide();
    if (Picture3->isVisible()) {
        setPanelOpen(false);
        keepFocusWhenHiding(Picture3);
        Picture3->hide();
    }
}

// "输出一栏表"
void CW定期车位登记::输出一栏表()
{
    Picture4->Export();
}

// ---------------------------------------------------------------- owner pickers

// "…": the customer picker for "本管理处客户", the address picker for "本小区业户".
void CW定期车位登记::Command2_Click()
{
    const QString type = Combo3->currentIndex() >= 0 ? Combo3->currentText() : QString();
    if (type.isEmpty()) {
        msg::show(QStringLiteral("请确定车主类型"));
        return;
    }
    try {
        if (type == kResidentOwnerType) {
            CW地址检索 picker(this);
            picker.LoadBuildings(officeCode());
            if (picker.exec() != QDialog::Accepted || !picker.choice())
                return;
            const CW地址检索::Choice &c = *picker.choice();
            // Without a current resident no earlier owner stays with the new address.
            Text1[2]->setText(c.ownerName);
            m_state.residentKey = c.zhId;
            Text1[5]->setText(c.address);
        } else if (isCustomerType(type)) {
            Picture9->Open(Picture3->pos());
        }
    } catch (const db::Error &err) {
        showErrorInParentheses(err);
    }
}

// ---------------------------------------------------------------- grouped vehicles

void CW定期车位登记::分组车辆列表()
{
    try {
        Picture8->ListVehicles(m_state.shownRegistrationId ? QString::number(m_state.shownRegistrationId) : QString());
    } catch (const db::Error &err) {
        showNumberedError(err);
    }
}

// "分组车辆信息"
void CW定期车位登记::Command16_Click()
{
    Picture8->ShowOver(Picture3);
    分组车辆列表();
}
