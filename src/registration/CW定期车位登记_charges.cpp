#include "CW定期车位登记.h"

// The charge frame of the entry panel: the presets of a new registration,
// the current items of a registration, the item picker and the amount
// editor, storing a row, ending an item, the discount request and the copy
// to the registrations of a range of spaces.

#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "registration/registration_changes.h"
#include "registration/registration_rules.h"
#include "registration/window_messages.h"
#include "shell/window_registry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

using namespace registration;

namespace {

// The item and amount a stored row of the charge grid holds in the database
// as far as this window knows (loaded, or last stored here), kept on the
// row's ID cell: a rewrite of the row goes through only while they stand.
constexpr int kStoredChargeRole = Qt::UserRole + 11;
// The item name and amount the stored row showed, put back when an edit of
// the row is left unconfirmed.
constexpr int kStoredShownRole = Qt::UserRole + 12;

void rememberStoredCharge(FlexGrid *grid, int row, const QString &code, const QString &amount)
{
    if (QTableWidgetItem *cell = grid->item(row, 4))
        cell->setData(kStoredChargeRole, QStringList{code, amount});
}

void rememberShownCharge(FlexGrid *grid, int row)
{
    if (QTableWidgetItem *cell = grid->item(row, 4))
        cell->setData(kStoredShownRole, QStringList{grid->textMatrix(row, 1), grid->textMatrix(row, 2), grid->textMatrix(row, 3)});
}

std::optional<ChargeRowInput> storedChargeOf(const FlexGrid *grid, int row)
{
    const QTableWidgetItem *cell = grid->item(row, 4);
    const QStringList stored = cell ? cell->data(kStoredChargeRole).toStringList() : QStringList();
    if (stored.size() != 2)
        return std::nullopt;
    return ChargeRowInput{stored.at(0), gridAmount(stored.at(1)).value_or(Money())};
}

} // namespace

void CW定期车位登记::resetChargeGrid()
{
    m_state.chosenChargeRow = 0;
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setColWidth(3, 0);
    MSFlexGrid3->setColWidth(4, 0);
    Command8->hide();
    Text3->hide();
    List2->hide();
}

void CW定期车位登记::appendGridRow(const QString &name, const QString &amount, const QString &code, const QString &id,
                                 int data)
{
    const int row = MSFlexGrid3->rows();
    MSFlexGrid3->setRows(row + 1);
    MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
    MSFlexGrid3->setTextMatrix(row, 1, name);
    MSFlexGrid3->setTextMatrix(row, 2, amount);
    MSFlexGrid3->setTextMatrix(row, 3, code);
    MSFlexGrid3->setTextMatrix(row, 4, id);
    if (!id.isEmpty()) {
        rememberStoredCharge(MSFlexGrid3, row, code, amount);
        rememberShownCharge(MSFlexGrid3, row);
    }
    MSFlexGrid3->setRowData(row, data);
    MSFlexGrid3->setCurrentCell(row, 1);
}

// ---------------------------------------------------------------- presets and loading

void CW定期车位登记::PresetFixedCharge()
{
    resetChargeGrid();
    appendGridRow({}, {}, {}, {}, 0);
    m_state.itemLock = false;
    const GarageEntry *g = garage();
    const int item = g && !g->收费项目.isEmpty() ? int(m_state.ChargeItemCodes.indexOf(g->收费项目)) : -1;
    if (item >= 0) {
        MSFlexGrid3->setTextMatrix(1, 1, List2->item(item)->text());
        MSFlexGrid3->setTextMatrix(1, 3, m_state.ChargeItemCodes.at(item));
        m_state.itemLock = true;
        MSFlexGrid3->setRowData(1, 1);
    }
    const SpaceCell *c = m_state.cell(m_state.currentCellIndex());
    const Money standard = c ? gridAmount(c->收费标准).value_or(Money()) : Money();
    MSFlexGrid3->setTextMatrix(1, 2, standard.toString(2));
    m_state.amountLock = !standard.isZero();
    if (m_state.amountLock)
        MSFlexGrid3->setRowData(1, 1);
}

void CW定期车位登记::PresetNonFixedCharge()
{
    resetChargeGrid();
    appendGridRow({}, {}, {}, {}, 0);
    m_state.itemLock = false;
    const GarageEntry *g = garage();
    const Money standard = g ? g->无固定车位收费标准 : Money();
    MSFlexGrid3->setTextMatrix(1, 2, standard.toString(2));
    m_state.amountLock = !standard.isZero();
    if (!m_state.amountLock)
        return;
    const int item = !g->收费项目.isEmpty() ? int(m_state.ChargeItemCodes.indexOf(g->收费项目)) : -1;
    if (item >= 0) {
        MSFlexGrid3->setTextMatrix(1, 1, List2->item(item)->text());
        MSFlexGrid3->setTextMatrix(1, 3, m_state.ChargeItemCodes.at(item));
        m_state.itemLock = true;
        MSFlexGrid3->setRowData(1, 1);
    }
}

void CW定期车位登记::LoadChargeItems(qint64 registrationId)
{
    resetChargeGrid();
    const QList<ChargeRow> rows = loadCurrentItems(registrationId);
    for (const ChargeRow &r : rows) {
        // Shown in yuan and cents; remembered as stored (a row stored with
        // more decimals is compared with its own amount, never the one shown).
        appendGridRow(r.name, r.amount.value_or(Money()).toString(2), r.code, QString::number(r.id), 1);
        rememberStoredCharge(MSFlexGrid3, MSFlexGrid3->rows() - 1, r.code, r.amount.value_or(Money()).toSqlText());
    }
    // Loaded items keep their item and amount; a registration without items
    // starts unlocked.
    m_state.itemLock = m_state.amountLock = !rows.isEmpty();
    appendGridRow({}, {}, {}, {}, 0);
    MSFlexGrid3_Click();
}

// ---------------------------------------------------------------- row selection, picker, amount

void CW定期车位登记::MSFlexGrid3_Click()
{
    Command5->setEnabled(false);
    Command4->setEnabled(false);
    if (MSFlexGrid3->rows() <= 1)
        return;
    Command8->hide();
    List2->hide();
    Text3->hide();
    int row = MSFlexGrid3->currentRow();
    if (row < 1) {
        row = MSFlexGrid3->rows() - 1;
        MSFlexGrid3->setCurrentCell(row, 1);
    }
    // An edit left for another row was never confirmed: that row shows
    // again what is stored.
    if (m_state.chosenChargeRow != row)
        takeBackUnstoredEdit(m_state.chosenChargeRow);
    m_state.chosenChargeRow = row;
    for (int r = 1; r < MSFlexGrid3->rows(); ++r)
        MSFlexGrid3->setTextMatrix(r, 0, r == row ? QStringLiteral(">") : QString::number(r));
    const bool added = MSFlexGrid3->rowData(row).toInt() == 0;
    if (MSFlexGrid3->currentColumn() != 2) {
        if (added || !m_state.itemLock) {
            Command8->show();
            Command8->raise();
        }
    } else if (added || !m_state.amountLock) {
        Text3->show();
        Text3->raise();
        Text3->setText(MSFlexGrid3->textMatrix(row, 2));
        Text3->setFocus();
    }
    placeChargeEditors();
    const GarageEntry *g = garage();
    const QString defaultItem = g ? g->收费项目 : QString();
    Command5->setEnabled(MSFlexGrid3->textMatrix(row, 3) != defaultItem && row != MSFlexGrid3->rows() - 1);
    Command4->setEnabled(true);
}

// The picker button, its list and the amount editor lie over the cells of
// the chosen row, the row they write. The grid's cells move when the frame is
// laid out (the panel's first opening comes after the grid was filled), is
// resized or scrolled, so they are placed again then.
void CW定期车位登记::placeChargeEditors()
{
    const int row = m_state.chosenChargeRow;
    if (row < 1 || row >= MSFlexGrid3->rows())
        return;
    const QRect item = cellRect(MSFlexGrid3, row, 1).translated(MSFlexGrid3->pos());
    Command8->setGeometry(item.right() - item.height() + 1, item.top(), item.height(), item.height());
    Text3->setGeometry(cellRect(MSFlexGrid3, row, 2).translated(MSFlexGrid3->pos()));
    const int below = Command8->y() + Command8->height();
    List2->move(item.left(), below + List2->height() > Frame2->height() ? Command8->y() - List2->height() : below);
}

// A row whose edit was not confirmed shows what is stored: the entry row
// (never stored) is empty again, a stored row shows its stored item and
// amount. Nothing is written.
void CW定期车位登记::takeBackUnstoredEdit(int row)
{
    if (row < 1 || row >= MSFlexGrid3->rows())
        return;
    QTableWidgetItem *idCell = MSFlexGrid3->item(row, 4);
    const QStringList shown = idCell ? idCell->data(kStoredShownRole).toStringList() : QStringList();
    if (MSFlexGrid3->textMatrix(row, 4).isEmpty()) {
        // Only the entry row is unstored; a preset row waits for registering.
        if (row != MSFlexGrid3->rows() - 1 || MSFlexGrid3->rowData(row).toInt() != 0)
            return;
        for (int c : {1, 2, 3})
            MSFlexGrid3->setTextMatrix(row, c, QString());
    } else if (shown.size() == 3) {
        for (int c : {1, 2, 3})
            MSFlexGrid3->setTextMatrix(row, c, shown.at(c - 1));
    }
}

// Esc in the amount editor: the edit is not stored, and the row shows what
// is stored again; the entry row offers the picker again.
void CW定期车位登记::Text3_Escape()
{
    const int row = chargeRow();
    MSFlexGrid3->setFocus();
    Text3->hide();
    List2->hide();
    takeBackUnstoredEdit(row);
    if (row >= 1 && row < MSFlexGrid3->rows()) {
        MSFlexGrid3->setCurrentCell(row, 1);
        MSFlexGrid3_Click();
    }
}

int CW定期车位登记::chargeRow() const
{
    const int chosen = m_state.chosenChargeRow;
    return chosen >= 1 && chosen < MSFlexGrid3->rows() ? chosen : MSFlexGrid3->currentRow();
}

void CW定期车位登记::Command8_Click()
{
    const int row = chargeRow();
    if (List2->isVisible()) {
        List2->hide();
        return;
    }
    List2->show();
    List2->raise();
    placeChargeEditors();
    List2->setCurrentRow(-1);
    if (row != MSFlexGrid3->rows() - 1)
        List2->setCurrentRow(int(m_state.ChargeItemCodes.indexOf(MSFlexGrid3->textMatrix(row, 3))));
    List2->setFocus();
}

void CW定期车位登记::List2_Pick()
{
    const int item = List2->currentRow();
    if (item < 0 || item >= m_state.ChargeItemCodes.size())
        return;   // nothing chosen: nothing to take
    const int row = chargeRow();
    MSFlexGrid3->setTextMatrix(row, 1, List2->item(item)->text());
    MSFlexGrid3->setTextMatrix(row, 3, m_state.ChargeItemCodes.at(item));
    List2->hide();
    // A prepared or loaded row whose amount is locked is stored at once with
    // that amount. A row the user added is stored only once its amount has
    // been typed and confirmed in the amount editor.
    const bool prepared = MSFlexGrid3->rowData(row).toInt() != 0;
    if (prepared && m_state.amountLock && !MSFlexGrid3->textMatrix(row, 2).trimmed().isEmpty()) {
        if (SaveChargeItemRow())
            m_state.itemLock = true;
        return;
    }
    MSFlexGrid3->setCurrentCell(row, 2);
    MSFlexGrid3_Click();
}

void CW定期车位登记::Text3_Enter()
{
    const int row = chargeRow();
    if (row < 1)
        return;
    const TypedAmount typed = typedAmount(Text3->text());
    if (!typed.amount) {
        // Nothing is stored: the editor stays open on the typed text.
        msg::show(typed.refusal);
        Text3->setFocus();
        Text3->selectAll();
        return;
    }
    MSFlexGrid3->setTextMatrix(row, 2, typed.amount->toString(2));
    Text3->hide();
    SaveChargeItemRow();
}

// ---------------------------------------------------------------- storing and ending

bool CW定期车位登记::SaveChargeItemRow()
{
    const int row = chargeRow();
    if (row < 1)
        return false;
    if (MSFlexGrid3->textMatrix(row, 1).isEmpty()) {
        msg::show(QStringLiteral("请确定收费项目"));
        MSFlexGrid3->setCurrentCell(row, 1);
        MSFlexGrid3_Click();
        return false;
    }
    const auto amount = gridAmount(MSFlexGrid3->textMatrix(row, 2));
    if (!amount) {
        msg::show(QStringLiteral("请输入收费金额"));
        MSFlexGrid3->setCurrentCell(row, 2);
        MSFlexGrid3_Click();
        return false;
    }
    if (m_state.shownRegistrationId == 0)
        return false;
    const bool wasLast = row == MSFlexGrid3->rows() - 1;
    bool ok = false;
    const qint64 id = MSFlexGrid3->textMatrix(row, 4).toLongLong(&ok);
    try {
        const qint64 stored = saveChargeItemRow(m_state.shownRegistrationId, ok ? std::optional<qint64>(id) : std::nullopt,
                                                {MSFlexGrid3->textMatrix(row, 3), *amount}, clock_::today(),
                                                ok ? storedChargeOf(MSFlexGrid3, row) : std::nullopt);
        MSFlexGrid3->setTextMatrix(row, 4, QString::number(stored));
        rememberStoredCharge(MSFlexGrid3, row, MSFlexGrid3->textMatrix(row, 3), amount->toSqlText());
        rememberShownCharge(MSFlexGrid3, row);
    } catch (const DuplicateItem &) {
        msg::show(QStringLiteral("该登记已有") + MSFlexGrid3->textMatrix(row, 1) + QStringLiteral("，同一收费项目不能重复设置"));
        return false;
    } catch (const ChargeRowChanged &) {
        msg::show(QStringLiteral("该收费项目已被终止或修改，请重新打开该登记"));
        return false;
    } catch (const RegistrationClosed &) {
        msg::show(kRegistrationClosedMessage);
        return false;
    } catch (const db::Error &e) {
        showDescription(e);
        return false;
    }
    if (wasLast)
        appendGridRow({}, {}, {}, {}, 0);
    MSFlexGrid3->setCurrentCell(MSFlexGrid3->rows() - 1, 1);
    MSFlexGrid3_Click();
    return true;
}

// "删除收费标准": ends the item of the chosen row, only while its stored row
// is still the one shown (a discount applied meanwhile replaces the row: the
// new one is shown again instead of being dropped). Afterwards no row is
// chosen and the button waits for the next choice, so a repeated click never
// ends the row that moved up; the garage's default item is never ended here.
void CW定期车位登记::Command5_Click()
{
    const int row = chargeRow();
    bool ok = false;
    const qint64 id = row >= 1 ? MSFlexGrid3->textMatrix(row, 4).toLongLong(&ok) : 0;
    const GarageEntry *g = garage();
    const QString defaultItem = g ? g->收费项目 : QString();
    if (!ok || (!defaultItem.isEmpty() && MSFlexGrid3->textMatrix(row, 3) == defaultItem))
        return;
    Command5->setEnabled(false);
    try {
        const EndOutcome ended = endChargeItem(id, DTPicker1->date(), defaultItem, storedChargeOf(MSFlexGrid3, row));
        if (ended == EndOutcome::Changed) {
            msg::show(registration_changes::kChangedElsewhere);
            // The item's rows as they are stored now.
            LoadChargeItems(m_state.shownRegistrationId);
            return;
        }
        if (ended == EndOutcome::RegistrationClosed) {
            // Settled or cancelled at another workstation: its items stay.
            msg::show(kRegistrationClosedMessage);
            return;
        }
        if (ended == EndOutcome::AlreadyEnded)
            msg::show(QStringLiteral("该收费项目已经终止"));
    } catch (const db::Error &e) {
        showDescription(e);
        return;
    }
    Command8->hide();
    List2->hide();
    Text3->hide();
    if (MSFlexGrid3->rows() < 3) {
        resetChargeGrid();
        appendGridRow({}, {}, {}, {}, 0);
    } else {
        MSFlexGrid3->removeItem(row);
        for (int r = 1; r < MSFlexGrid3->rows(); ++r)
            MSFlexGrid3->setTextMatrix(r, 0, QString::number(r));
    }
    MSFlexGrid3->setCurrentCell(-1, -1);
    MSFlexGrid3->clearSelection();
    m_state.chosenChargeRow = 0;
    Command5->setEnabled(false);
}

// "调整收费标准": the discount request window, when this installation has it.
void CW定期车位登记::Command4_Click()
{
    const QString discountWindow = QStringLiteral("停车费优惠签报");
    if (windows::isRegistered(discountWindow))
        windows::open(discountWindow);
    else
        msg::show(QStringLiteral("停车费优惠签报窗口暂未提供，现在还不能调整收费标准"), msg::Icon::Information,
                  msg::Buttons::Ok, msg::fileTitle());
}

// ---------------------------------------------------------------- copy

void CW定期车位登记::Command13_Click()
{
    Picture6->show();
    Picture6->raise();
    Picture3->setEnabled(false);
    Text9->setFocus();
}

void CW定期车位登记::Command15_Click()
{
    Picture6->hide();
    Picture3->setEnabled(true);
}

void CW定期车位登记::Command14_Click()
{
    if (MSFlexGrid3->rows() <= 2) {
        msg::show(QStringLiteral("当前的登记车主没有设置收费项目，无法复制"));
        return;
    }
    bool okFrom = false, okTo = false;
    const double from = Text9->text().trimmed().toDouble(&okFrom);
    double to = Text10->text().trimmed().toDouble(&okTo);
    if (!okFrom || !okTo || std::nearbyint(from) < 1 || std::nearbyint(to) < std::nearbyint(from)) {
        msg::show(QStringLiteral("请输入正确的起始车位和终止车位"));
        return;
    }
    const bool overwrite = Check3->isChecked();
    // Overwriting ends the items of other registrations and sets their
    // amounts: Enter alone must not do it.
    if (overwrite
        && msg::askDefaultNo(QStringLiteral("您选择采用覆盖复制，原有的收费项目和金额将被覆盖\n是否继续")) != msg::Yes)
        return;
    if (to > double(m_state.GarageCapacity)) {
        to = double(m_state.GarageCapacity);
        Text10->setText(QString::number(m_state.GarageCapacity));
    }
    const qint64 first = qint64(std::nearbyint(from)) - 1;
    const qint64 last = qint64(std::nearbyint(to)) - 1;
    const qint64 current = m_state.currentCellIndex();
    QList<qint64> targets;
    for (qint64 i = first; i <= last && i < m_state.CellRegistrations.size(); ++i) {
        if (i == current || m_state.CellRegistrations.at(i) == 0
            || m_state.CellRegistrations.at(i) == m_state.shownRegistrationId)
            continue;
        targets.append(m_state.CellRegistrations.at(i));
    }
    QList<ChargeRowInput> items;
    for (int r = 1; r < MSFlexGrid3->rows() - 1; ++r) {
        const auto amount = gridAmount(MSFlexGrid3->textMatrix(r, 2));
        if (!MSFlexGrid3->textMatrix(r, 3).isEmpty() && amount)
            items.append({MSFlexGrid3->textMatrix(r, 3), *amount});
    }
    try {
        copyChargeItems(targets, items, overwrite, clock_::today());
    } catch (const db::Error &e) {
        showDescription(e);
        return;
    }
    Command15_Click();
}
