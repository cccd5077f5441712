/*
 * Runs the ownership lifecycle of a parking space window: the owner picker tree, the start of a
 * new owner, settling a previous owner's period, copying ownership to a range of spaces, and one
 * fee standard for a whole garage. buildOwnershipPanels lays out the copy panel (Picture5) and the
 * settlement panel (Picture7) and connects the buttons. A new owner goes through
 * offerSettlementOrNewOwner, which reads the history from the database and sends each unsettled
 * period through openSettlement first. Settlement takes two clicks that share m_settlement and
 * m_settlementShown: Command16 classifies the receivables and enables Command17, and Command17
 * applies the result and then offers the next period.
 */
#include "resources/CW车位设置.h"

// The ownership lifecycle of the space window: the owner picker, a new owner,
// the settlement of a previous owner, copying ownership to a range of spaces
// and one fee standard for the whole garage. The logic lives in
// estate_tree, new_owner, owner_settlement_store and ownership_copy.

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "resources/estate_tree.h"
#include "resources/new_owner.h"
#include "resources/ownership_copy.h"
#include "resources/settlement_grid.h"
#include "resources/space_window_widgets.h"
#include "shell/connection.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace space_widgets;

namespace {

// Command8's caption also serves as its mode. While it reads kNewOwner, a click starts the
// new-owner flow. startNewOwner swaps in kCancel, and after that a click goes back to the selected
// history row.
const QString kNewOwner = QStringLiteral("新产权人");
const QString kCancel = QStringLiteral("取消");

// Holds the wait cursor for as long as the object is in scope. The destructor also runs during
// stack unwinding, so a thrown db::Error still restores the cursor.
struct Hourglass
{
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// Uses the native error code when the driver gives one, and otherwise the numeric error number.
QString errorNumber(const db::Error &e)
{
    return e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode();
}

// "出现错误(" number ") " description, information icon, the program's title.
void showError(const db::Error &e)
{
    msg::show(QStringLiteral("出现错误(") + errorNumber(e) + QStringLiteral(") ") + e.text(), msg::Icon::Information);
}

QLineEdit *namedLine(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// ---------------------------------------------------------------- building

void CW车位设置::buildOwnershipPanels()
{
    // Copy dialog
    Label4_0 = new QLabel(QStringLiteral("车位产权复制"), Picture5);
    Label4_0->setObjectName(QStringLiteral("Label4(0)"));
    Text9 = namedLine(QStringLiteral("Text9"), Picture5);
    Text10 = namedLine(QStringLiteral("Text10"), Picture5);
    // Only the end box gets the digit filter. Command2_Click fills the start box itself with the
    // number after the current space.
    InstallDigitFilter(Text10);
    Check3 = new QCheckBox(QStringLiteral("只复制产权类别"), Picture5);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check5 = new QCheckBox(QStringLiteral("忽略已有类别"), Picture5);
    Check5->setObjectName(QStringLiteral("Check5"));
    Command14 = new QPushButton(QStringLiteral("确定"), Picture5);
    Command14->setObjectName(QStringLiteral("Command14"));
    Command15 = new QPushButton(QStringLiteral("取消"), Picture5);
    Command15->setObjectName(QStringLiteral("Command15"));
    Label4_3 = new QLabel(QStringLiteral("注：收费项目和收费金额不会复制。"), Picture5);
    Label4_3->setObjectName(QStringLiteral("Label4(3)"));
    {
        auto *range = new QGridLayout;
        range->addWidget(caption(QStringLiteral("起始车位"), Picture5), 0, 0);
        range->addWidget(Text9, 0, 1);
        range->addWidget(caption(QStringLiteral("终止车位"), Picture5), 1, 0);
        range->addWidget(Text10, 1, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Command14);
        buttons->addWidget(Command15);
        auto *v = new QVBoxLayout(Picture5);
        v->setContentsMargins(8, 4, 8, 6);
        v->addWidget(Label4_0);
        v->addLayout(range);
        v->addWidget(Check3);
        v->addWidget(Check5);
        v->addWidget(Label4_3);
        v->addLayout(buttons);
        // As large as its rows need: a smaller panel squeezes the boxes.
        Picture5->resize(Picture5->size().expandedTo(Picture5->minimumSizeHint()));
        // Pins the close image 4 px from the top-right corner once the final width is known. For
        // example, a 300 px panel and a 16 px image give x = 280. raise keeps the image above the
        // widgets the layout manages.
        Image2[3]->move(Picture5->width() - Image2[3]->width() - 4, 2);
        Image2[3]->raise();
    }

    // Settlement panel
    MSFlexGrid4 = new FlexGrid(Picture7);
    MSFlexGrid4->setObjectName(QStringLiteral("MSFlexGrid4"));
    MSFlexGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid is set up here once. FillSettlementGrid later refills its rows for each period
    // shown.
    settlement::SetupSettlementGrid(MSFlexGrid4);
    // The three boxes show receivable, refund and net totals, which Command16_Click writes. They
    // are read-only because they are computed, not typed.
    for (int i = 0; i < 3; ++i) {
        Text11[i] = namedLine(QStringLiteral("Text11(%1)").arg(i), Picture7);
        Text11[i]->setReadOnly(true);
        Text11[i]->setAlignment(Qt::AlignRight);
    }
    Check6 = new QCheckBox(QStringLiteral("不做清账处理"), Picture7);
    Check6->setObjectName(QStringLiteral("Check6"));
    {
        auto *totals = new QHBoxLayout;
        const QStringList labels = {QStringLiteral("应收"), QStringLiteral("应退"), QStringLiteral("应收合计")};
        for (int i = 0; i < 3; ++i) {
            totals->addWidget(caption(labels.at(i), Picture7));
            totals->addWidget(Text11[i]);
        }
        totals->addStretch();
        totals->addWidget(Check6);
        auto *v = new QVBoxLayout(Picture7);
        v->setContentsMargins(6, 4, 6, 6);
        Label产权人 = caption(QStringLiteral("产权人："), Picture7);
        Label产权人->setObjectName(QStringLiteral("Label产权人"));
        v->addWidget(Label产权人);
        // Stretch factor 1 gives the grid all the extra height, so the totals row stays at its
        // natural size.
        v->addWidget(MSFlexGrid4, 1);
        v->addLayout(totals);
        Image2[2]->raise();
    }

    estate::InstallEstateTreePictures(TreeView1);

    connect(Command7, &QToolButton::clicked, this, &CW车位设置::Command7_Click);
    // itemDoubleClicked passes an item and a column, but the slot reads currentItem itself, so a
    // lambda drops both arguments.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    connect(Command8, &QPushButton::clicked, this, &CW车位设置::Command8_Click);
    connect(Command2, &QPushButton::clicked, this, &CW车位设置::Command2_Click);
    connect(Command14, &QPushButton::clicked, this, &CW车位设置::Command14_Click);
    connect(Command15, &QPushButton::clicked, this, &CW车位设置::Command15_Click);
    connect(Command6, &QPushButton::clicked, this, &CW车位设置::Command6_Click);
    connect(Command16, &QPushButton::clicked, this, &CW车位设置::Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &CW车位设置::Command17_Click);
    connect(Command18, &QToolButton::clicked, this, &CW车位设置::Command18_Click);
}

// ---------------------------------------------------------------- owner picker

void CW车位设置::LoadEstateTree()
{
    // The wait cursor stays on until the function returns, which includes while the error box is
    // shown.
    Hourglass hourglass;
    try {
        estate::FillEstateTree(TreeView1, estate::ReadEstateTree(officeCode()));
    } catch (const db::Error &e) {
        msg::show(errorNumber(e) + QStringLiteral("| ") + e.text(), msg::Icon::Critical);
    }
}

void CW车位设置::Command7_Click()
{
    // Places the tree in Text6's column, from the top of MSFlexGrid1 down to the top of Text6,
    // with a height of at least 120. For example, a grid top at 40 and a box top at 100 give 60,
    // which is raised to 120.
    const QPoint box = Text6->mapTo(this, QPoint(0, 0));
    const int top = MSFlexGrid1->y();
    TreeView1->setGeometry(box.x(), top, Text6->width(), std::max(box.y() - top, 120));
    // Collapsing first and then expanding only the current owner's ancestors leaves just the path
    // to that owner open.
    TreeView1->collapseAll();
    if (QTreeWidgetItem *owner = estate::findResident(TreeView1, m_state.ownerZhId)) {
        for (QTreeWidgetItem *p = owner->parent(); p; p = p->parent())
            p->setExpanded(true);
        TreeView1->setCurrentItem(owner);
        TreeView1->scrollToItem(owner);
    }
    // The button toggles the tree, so a second click hides it again.
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
}

void CW车位设置::TreeView1_DblClick()
{
    const auto picked = estate::PickResident(TreeView1->currentItem());
    // When the current item yields no resident, the tree stays open and the owner is unchanged.
    if (!picked)
        return;
    Text6->setText(picked->text);
    m_state.ownerZhId = picked->zhId;   // after the text: a changed text empties it
    TreeView1->hide();
}

// ---------------------------------------------------------------- new owner

void CW车位设置::Command8_Click()
{
    // In cancel mode the click reloads the selected history row into the fields and restores the
    // self-use tick saved by startNewOwner. With an empty history nothing is restored.
    if (Command8->text() != kNewOwner) {
        if (MSFlexGrid3->rows() > 1) {
            MSFlexGrid3_Click();
            Check1->setChecked(m_selfUseBeforeNewOwner);
        }
        return;
    }
    offerSettlementOrNewOwner();
}

// Every ownership period must be settled before a new owner: the first one
// that is not (the earliest first) is offered for settlement.
void CW车位设置::offerSettlementOrNewOwner()
{
    // A space without an id has no stored history, so there is nothing to settle.
    if (!m_state.spaceId) {
        startNewOwner();
        return;
    }
    // The periods as the database holds them now: one settled or added on
    // another workstation since the panel opened counts as it is.
    QList<ownership::HistoryEntry> history;
    try {
        history = ownership::ReadOwnershipHistory(*m_state.spaceId);
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // Gives the index of the unsettled period in history, or nothing when every period is settled.
    const auto unsettled = ownership::FirstUnsettled(history);
    if (!unsettled) {
        startNewOwner();
        return;
    }
    const ownership::HistoryEntry &entry = history.at(*unsettled);
    // Answering No leaves the fields and the mode as they were.
    if (msg::show(ownership::SettleOwnerQuestion(entry.owner), msg::Icon::None, msg::Buttons::YesNo) != msg::Yes)
        return;
    // historyRowOf returns 0, the header row, when the grid lacks the period, for example one
    // added elsewhere. The grid is reloaded once, and if the period is still missing the flow
    // stops without a message.
    int row = historyRowOf(entry.ownershipId);
    if (row == 0) {
        try {
            loadHistoryGrid();
        } catch (const db::Error &e) {
            showError(e);
            return;
        }
        row = historyRowOf(entry.ownershipId);
        if (row == 0)
            return;
    }
    openSettlement(row);
}

void CW车位设置::openSettlement(int historyRow)
{
    const QPoint panel = Picture8->pos();
    const QPoint settle = Command17->mapTo(this, QPoint(0, 0));
    // Centres the panel horizontally over Picture8 and places it px(30) above the settle button,
    // but never above the window's top edge.
    Picture7->move(panel.x() + (Picture8->width() - Picture7->width()) / 2,
                   std::max(settle.y() - px(30) - Picture7->height(), 0));
    selectHistoryRow(historyRow);
    // The history click comes first, then the receivables. Today's date is written last, so it
    // replaces whatever date the click put in Text12.
    MSFlexGrid3_Click();
    显示应收帐();
    Command16->show();
    Command17->show();
    // The apply button stays disabled until Command16 has classified the receivables.
    Command17->setEnabled(false);
    Text12->setText(spaces::dateText(clock_::today()));
}

// The owner fields start empty for the new owner; "确定" stores a new period.
void CW车位设置::startNewOwner()
{
    // Saved so that cancelling the new owner can give back the self-use tick cleared below.
    m_selfUseBeforeNewOwner = Check1->isChecked();
    Command8->setText(kCancel);
    for (QLineEdit *e : {Text4, Text5, Text6, Text7, Text8, Text13, Text12})
        e->clear();
    m_state.ownerZhId.clear();
    // With no loaded ownership id, the next save creates a period instead of updating one.
    m_state.loadedOwnershipId.reset();
    Combo3->setCurrentIndex(-1);
    Check1->setChecked(false);
    Command1_1->setEnabled(false);
}

// ---------------------------------------------------------------- settlement

void CW车位设置::显示应收帐()
{
    const int row = MSFlexGrid3->row();
    // Row 0 is the header. Any row outside 1..rows-1 shows an empty grid for no period.
    showSettlementOf(row >= 1 && row < MSFlexGrid3->rows() ? std::optional<qint64>(MSFlexGrid3->rowData(row).toLongLong())
                                                           : std::nullopt);
}

void CW车位设置::showSettlementOf(std::optional<qint64> ownershipId)
{
    // Showing receivables again makes any earlier classification stale, so the apply button waits
    // for a new Command16 run.
    m_settlement.reset();
    m_settlementShown = ownershipId;
    Command17->setEnabled(false);
    QList<settlement::SettlementRow> rows;
    try {
        if (ownershipId)
            rows = settlement::LoadOwnershipReceivables(*ownershipId);
    } catch (const db::Error &e) {
        // After a database error the panel still opens, with an empty grid.
        showError(e);
    }
    settlement::FillSettlementGrid(MSFlexGrid4, rows);
    // The owner whose receivables these are.
    const int row = ownershipId ? historyRowOf(*ownershipId) : 0;
    Label产权人->setText(QStringLiteral("产权人：") + (row > 0 ? MSFlexGrid3->textMatrix(row, 3) : QString()));
    Picture7->show();
    Picture7->raise();
}

void CW车位设置::Command16_Click()
{
    const auto settledOn = spaces::parseDate(Text12->text().trimmed());
    if (!settledOn) {
        msg::show(QStringLiteral("结账日期非法"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    // The period the panel shows, not the history row the cursor is on now.
    if (!m_settlementShown)
        return;
    try {
        // The receivables are read again, so that months paid since they were
        // shown are classified as they are now.
        m_settlement = settlement::ClassifyOwnershipSettlement(*m_settlementShown, *settledOn, clock_::today());
    } catch (const db::Error &e) {
        // Clearing the result and leaving Command17 disabled means a failed classification cannot
        // be applied.
        m_settlement.reset();
        msg::show(e.text());
        return;
    }
    settlement::FillSettlementGrid(MSFlexGrid4, m_settlement->rows);
    // The totals are shown with two decimals, and the net is computed by totals.net().
    Text11[0]->setText(m_settlement->totals.receivable.toString(2));
    Text11[1]->setText(m_settlement->totals.refund.toString(2));
    Text11[2]->setText(m_settlement->totals.net().toString(2));
    Picture7->show();
    Picture7->raise();
    Command17->setEnabled(true);
}

void CW车位设置::Command17_Click()
{
    // The button is disabled first, so a double click cannot apply twice. Only a successful
    // Command16 run enables it again.
    Command17->setEnabled(false);
    if (!m_settlement)
        return;
    // Any row still to be collected blocks the settlement entirely.
    if (settlement::HasRowsToCollect(m_settlement->rows)) {
        msg::show(QStringLiteral("有要补收的账单，请先到收费窗口进行收款，暂时不能结账"));
        return;
    }
    const auto settledOn = spaces::parseDate(Text12->text().trimmed());
    // The date must be exactly the one classified. Editing Text12 after 结账 forces another
    // classification run.
    if (!settledOn || *settledOn != m_settlement->settlementDate) {
        msg::show(QStringLiteral("结账日期已改变，请重新结账"), msg::Icon::Information);
        return;
    }
    settlement::ApplyOutcome outcome;
    QString heldBy;
    try {
        // Check6 passes the no-clearing option to the store. heldBy receives the months that block
        // settlement.
        outcome = settlement::ApplyOwnershipSettlement(*m_settlement, Check6->isChecked(), &heldBy);
    } catch (const db::Error &e) {
        msg::show(errorNumber(e) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    if (outcome == settlement::ApplyOutcome::Held) {
        // The customer's money or bill would go with the month: the front
        // desk closes it first.
        msg::show(QStringLiteral("以下月份还有没有处理完的收款或票据，暂时不能结账：%1。\n请先到收费窗口处理这些月份，再重新结账").arg(heldBy),
                  msg::Icon::Information);
        // Reloading disables Command17 and shows the receivables as they are now.
        showSettlementOf(m_settlement->ownershipId);
        return;
    }
    if (outcome != settlement::ApplyOutcome::Applied) {
        // Paid, settled, added or removed since "结账": show them as they are now.
        msg::show(QStringLiteral("应收帐已有变动，请重新结账"), msg::Icon::Information);
        showSettlementOf(m_settlement->ownershipId);
        return;
    }
    // Every history row of this period gets the settlement date in column 9. Text12 also takes the
    // date when the cursor is on that row.
    for (int r = 1; r < MSFlexGrid3->rows(); ++r)
        if (MSFlexGrid3->rowData(r).toLongLong() == m_settlement->ownershipId) {
            MSFlexGrid3->setTextMatrix(r, 9, spaces::dateText(m_settlement->settlementDate));
            if (r == MSFlexGrid3->row())
                Text12->setText(spaces::dateText(m_settlement->settlementDate));
        }
    m_settlement.reset();
    Command16->hide();
    Command17->hide();
    Picture7->hide();
    // Another unsettled period is offered before a new owner may start.
    offerSettlementOrNewOwner();
}

void CW车位设置::Command18_Click()
{
    // Opens or closes the calendar for the settlement date box.
    toggleCalendar(Text12, QStringLiteral("12"));
}

// ---------------------------------------------------------------- copy and uniform fee

void CW车位设置::Command2_Click()
{
    // Suggests the space after the current one as the start of the range, and clears the end so
    // the user must type it.
    Text9->setText(QString::number(ownership::leadingWholeNumber(Text1_0->text()) + 1));
    Text10->clear();
    const QPoint button = Command2->mapTo(this, QPoint(0, 0));
    Picture5->move(button.x() + (Command2->width() - Picture5->width()) / 2,
                   std::max(button.y() - Picture5->height(), 0));
    Picture5->show();
    Picture5->raise();
    // The main panel stays disabled while the copy panel is open. Command15_Click enables it
    // again.
    Picture8->setEnabled(false);
}

void CW车位设置::Command15_Click()
{
    Picture5->hide();
    Picture8->setEnabled(true);
}

void CW车位设置::Command14_Click()
{
    // An empty message means the range is acceptable within the plan's capacity. Any other text is
    // the reason for refusing it.
    const QString message =
        ownership::CopyRangeMessage(Text9->text(), Text10->text(), int(m_state.PlanCapacity()));
    if (!message.isEmpty()) {
        msg::show(message);
        return;
    }
    // With no garage there is nothing to copy into, so the panel just closes.
    if (m_state.garageCode.isEmpty()) {
        Command15_Click();
        return;
    }
    // A date the panel shows is copied as it stands or not at all: one that
    // does not exist is never copied as no date.
    for (QLineEdit *date : {Text7, Text8}) {
        if (!date->text().isEmpty() && !spaces::parseDate(date->text())) {
            msg::show(QStringLiteral("日期非法"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
    }
    ownership::CopySource source;
    source.vehicleType = Combo2->currentText();
    source.category = ImageCombo1->currentText();
    source.selfUse = Check1->isChecked();
    source.owner = Text6->text().trimmed();
    source.zhId = m_state.ownerZhId;
    // After the check above, the only text that reaches value_or is empty text, so it is copied as
    // a null QDate.
    source.ownedOn = spaces::parseDate(Text7->text()).value_or(QDate());
    source.billedFrom = spaces::parseDate(Text8->text()).value_or(QDate());
    ownership::CopyRequest request;
    request.officeCode = m_state.officeCode;
    request.garageCode = m_state.garageCode;
    request.categoryOnly = Check3->isChecked();
    request.skipCategorised = Check5->isChecked();
    // A cell that shows a space stands for that space's number, also while
    // the plan shows names.
    request.cells = ownership::CopyRangeCells(
        ownership::leadingWholeNumber(Text9->text()), ownership::leadingWholeNumber(Text10->text()),
        [this](int cell) { return cell < m_state.PlanCells.size() ? m_state.PlanCells.at(cell).车位编号 : QString(); });
    QList<int> painted;
    try {
        // Declared inside the try block, so the cursor is restored before any catch handler shows
        // its message.
        Hourglass hourglass;
        painted = ownership::CopyOwnershipToRange(source, request);
    } catch (const ownership::SpaceNumberTaken &taken) {
        msg::show(spaces::kNumberTaken.arg(taken.number), msg::Icon::Information);
        return;
    } catch (const ownership::GarageGone &) {
        msg::show(spaces::kGarageGone, msg::Icon::Information);
        return;
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // Each copied cell is painted with Picture4's window colour. A cell index becomes row = cell /
    // columns and column = cell % columns, so 8 columns and cell 19 give row 2, column 3. Zero
    // columns stop the loop before the division.
    const QColor colour = Picture4->palette().color(QPalette::Window);
    const int columns = m_state.plan.columns;
    for (int cell : painted) {
        if (columns <= 0)
            break;
        MSFlexGrid1->setCellBackColor(cell / columns, cell % columns, colour);
    }
    // Closes the panel and enables the main panel again, the same as Cancel.
    Command15_Click();
}

void CW车位设置::Command6_Click()
{
    // Without a garage the button does nothing.
    if (m_state.garageCode.isEmpty())
        return;
    // The standard is taken whole or refused, never stored as 0 in its place.
    const money_input::Checked standard = ownership::FeeStandardValue(Text1_3->text());
    // The refusal names the field and the reason, given in cents. Focus returns to the box so the
    // user can correct it.
    if (!standard.ok()) {
        msg::show(QStringLiteral("停车费收费标准") + money_input::refusalText(standard.refusal, money_input::kCents),
                  msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
        Text1_3->setFocus();
        return;
    }
    // Every space of the garage is billed at it from now on: 否 unless asked for.
    if (msg::askDefaultNo(QStringLiteral("是否要将本车库所有车位的停车费收费标准统一设置为%1元？")
                              .arg(money_input::plain(standard.value)))
        != msg::Yes)
        return;
    try {
        // The batch runs on a connection opened just before it.
        ReopenConnection();
        ownership::ApplyUniformFeeStandard(m_state.officeCode, m_state.garageCode, standard.value);
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // Shown only when the batch finished without a database error.
    msg::show(QStringLiteral("收费标准统一设置完成"));
}
