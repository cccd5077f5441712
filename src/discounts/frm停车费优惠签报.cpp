/*
 * Lists an office's requests in a tree grouped by state (TreeView2) and shows the chosen request
 * on a sheet. New drafts are created from an open registration picked in the pop-up panel Picture2
 * with TreeView1. m_state holds the office, the shown request, the picked and confirmed
 * registration with its charge items, and whether the sheet is a new request; showNoRequest resets
 * all of these. Attachment rows in MSFlexGrid3 keep the stored id in hidden column 3, which is
 * empty for files added but not yet saved. Changing office, refreshing, selecting in the tree,
 * starting a new request and closing all ask before such rows are dropped. Saving reads every
 * pending file first, then stores the request and its files in one call and writes the returned
 * ids back into the grid.
 */
#include "discounts/frm停车费优惠签报.h"
#include "discounts/text_limits.h"
#include "discounts/window_parts.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/money_input.h"
#include "common/office_scope.h"
#include "discounts/attachment_files.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include "common/file_dialogs.h"
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

using namespace discounts;

namespace {

// Each node's key lives in column 0 under this role. Group nodes hold stateKey, request nodes hold
// "Y|" plus the number ("Z|" after Command9 moves them), and registration nodes hold "D" plus the
// id.
constexpr int kKeyRole = Qt::UserRole;

// Shows the wait cursor for one scope. The destructor restores it even when a db::Error leaves the
// scope, and nested instances each undo exactly one override.
struct Hourglass
{
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

using discounts::parts::showError;

QString keyOf(const QTreeWidgetItem *node)
{
    // Returns an empty key for a null node, so callers can compare the result without checking for
    // null first.
    return node ? node->data(0, kKeyRole).toString() : QString();
}

// Returns an invalid QColor for the other states; 签报列表 tests isValid and sets no background for
// those groups.
QColor groupColour(RequestState s)
{
    switch (s) {
    case RequestState::Rejected: return QColor(255, 216, 176);
    case RequestState::Applied: return QColor(185, 255, 185);
    case RequestState::Void: return QColor(221, 221, 221);
    default: return {};
    }
}

QIcon groupIcon(RequestState s)
{
    QStyle *st = QApplication::style();
    switch (s) {
    case RequestState::Draft: return st->standardIcon(QStyle::SP_FileDialogNewFolder);
    case RequestState::UnderApproval: return st->standardIcon(QStyle::SP_BrowserReload);
    case RequestState::ApprovedPending: return st->standardIcon(QStyle::SP_DialogApplyButton);
    case RequestState::Rejected: return st->standardIcon(QStyle::SP_DialogNoButton);
    case RequestState::Applied: return st->standardIcon(QStyle::SP_DialogYesButton);
    case RequestState::Void: return st->standardIcon(QStyle::SP_TrashIcon);
    }
    // Reached only for a value outside the listed cases; such a group gets a null icon.
    return {};
}

QIcon requestIcon() { return QApplication::style()->standardIcon(QStyle::SP_FileIcon); }

} // namespace

// The function-local static hook starts as chooseAttachment. Because a reference is returned, a
// caller can reassign the file picker for every window of this class.
std::function<QString(QWidget *)> &frm停车费优惠签报::fileChooser()
{
    static std::function<QString(QWidget *)> chooser = &frm停车费优惠签报::chooseAttachment;
    return chooser;
}

QString frm停车费优惠签报::chooseAttachment(QWidget *parent)
{
    // The program's own dialog, which never opens the files it lists.
    return file_dialogs::openFileName(parent, QStringLiteral("添加附件"));
}

// The controls are built before anything is connected, because every connect needs the widget
// pointers. Form_Load runs last, so its calls such as Combo4_Click find everything wired.
frm停车费优惠签报::frm停车费优惠签报(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm停车费优惠签报"));
    setWindowTitle(QStringLiteral("停车费优惠签报"));
    buildControls();
    resize(1060, 680);

    // activated fires only on a user's choice. Programmatic setCurrentIndex calls, such as
    // Form_Load's -1 or Combo1_Click's restore of the previous office, therefore do not re-enter
    // these handlers.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
    connect(Command13, &QPushButton::clicked, this, &frm停车费优惠签报::Command13_Click);
    // currentItemChanged also passes the previous item, which TreeView2_NodeClick restores when
    // the user keeps unsaved attachments.
    connect(TreeView2, &QTreeWidget::currentItemChanged, this, &frm停车费优惠签报::TreeView2_NodeClick);
    connect(Command8, &QPushButton::clicked, this, &frm停车费优惠签报::Command8_Click);
    connect(Command1, &QPushButton::clicked, this, &frm停车费优惠签报::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &frm停车费优惠签报::Command4_Click);
    connect(Command12, &QPushButton::clicked, this, &frm停车费优惠签报::Command12_Click);
    connect(Command9, &QPushButton::clicked, this, &frm停车费优惠签报::Command9_Click);
    connect(Command2, &QPushButton::clicked, this, &frm停车费优惠签报::Command2_Click);
    connect(Combo6, &QComboBox::activated, this, [this] { Combo6_Click(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    // A click on the item that is already current emits no currentItemChanged, so itemClicked
    // re-picks it as well; picking twice only sets the same id again.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { TreeView1_NodeClick(node); });
    // A double-click confirms the registration only when a pick has enabled Command14.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Command14->isEnabled())
            Command14_Click();
    });
    connect(Command15, &QPushButton::clicked, this, &frm停车费优惠签报::Command15_Click);
    connect(Text2, &QLineEdit::returnPressed, this, &frm停车费优惠签报::Command15_Click);
    connect(Command14, &QPushButton::clicked, this, &frm停车费优惠签报::Command14_Click);
    connect(Image5, &QToolButton::clicked, this, &frm停车费优惠签报::Image5_Click);
    connect(Command5, &QToolButton::clicked, this, &frm停车费优惠签报::Command5_Click);
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(List1, &QListWidget::itemActivated, this, [this] { List1_Click(); });
    // Only the standard (6) and the discounted amount (8) feed the percentage, so only these two
    // are watched.
    for (int i : {6, 8})
        connect(Text4[i], &QLineEdit::textChanged, this, [this, i] { Text4_Change(i); });
    // Text4[8] gets the key filter in eventFilter, and List1 gets the focus-out handling that
    // closes the drop-down.
    Text4[8]->installEventFilter(this);
    List1->installEventFilter(this);
    setTabOrder(DTPicker1, DTPicker2);
    setTabOrder(DTPicker2, Command5);
    setTabOrder(Command5, Text4[8]);
    setTabOrder(Text4[8], Text1);
    setTabOrder(Text1, Command3);
    // The filters are placed on the viewports because resize events arrive there; eventFilter
    // widens one column to fill the width.
    MSFlexGrid3->viewport()->installEventFilter(this);
    MSFlexGrid2->viewport()->installEventFilter(this);
    connect(Command3, &QPushButton::clicked, this, &frm停车费优惠签报::Command3_Click);
    connect(Command7, &QPushButton::clicked, this, &frm停车费优惠签报::Command7_Click);
    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, &frm停车费优惠签报::MSFlexGrid3_Click);
    connect(MSFlexGrid3, &QTableWidget::cellDoubleClicked, this, [this] { MSFlexGrid3_DblClick(); });
    connect(Command10, &QPushButton::clicked, this, &frm停车费优惠签报::Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &frm停车费优惠签报::Command11_Click);

    // The length limits are applied before Form_Load, so they hold from the first value placed in
    // the boxes.
    textlimits::apply(this, discounts::RequestTextBoxes());
    Form_Load();
}

// ---------------------------------------------------------------- opening

void frm停车费优惠签报::Form_Load()
{
    CenterInMdi(this);
    // The panels keep a minimum size even if the widget is still small: Picture3 is at least 600
    // wide, and Picture2 is kept between 300 and 480 high.
    Picture3->setGeometry(4, 2, std::max(width() - 8, 600), 300);
    Picture2->setGeometry(196, 8, 430, std::min(std::max(height() - 16, 300), 480));

    // Attachment grid: 序, 附件, 浏览 and the hidden key.
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setCols(4);
    MSFlexGrid3->setFormatString(QStringLiteral("^序|<附件|^浏览|"));
    MSFlexGrid3->setColWidth(0, 600);
    MSFlexGrid3->setColWidth(1, 7800);
    MSFlexGrid3->setColWidth(2, 900);
    for (int c = 0; c < 4; ++c)
        MSFlexGrid3->setFixedAlignment(c, 4);
    MSFlexGrid3->setColAlignment(1, 1);
    MSFlexGrid3->setColAlignment(2, 4);
    MSFlexGrid3->setColWidth(3, 0);
    MSFlexGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Approval status grid.
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setCols(5);
    MSFlexGrid2->setFormatString(QStringLiteral("^序|<审批人|<审批意见|<审批日期|^同意"));
    MSFlexGrid2->setColWidth(0, 500);
    MSFlexGrid2->setColWidth(1, 4200);
    MSFlexGrid2->setColWidth(2, 5400);
    MSFlexGrid2->setColWidth(3, 2700);
    MSFlexGrid2->setColWidth(4, 700);
    MSFlexGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);

    try {
        LoadOfficeList(Combo1, OfficeListRule::DiscountRequest);
    } catch (const db::Error &e) {
        // A failed office list leaves Combo1 empty, and the form stays open without one.
        showError(e);
    }
    // With no office chosen, 签报列表 returns early and nothing is listed until the user picks one.
    Combo1->setCurrentIndex(-1);
    TreeView1->clear();
    Text7->setText(gUserName);
    Text14->setText(clock_::today().toString(QStringLiteral("yyyyMM")));
    Combo4->setCurrentIndex(0);
    // The call is explicit because setCurrentIndex does not emit activated. It enables Text14 only
    // when index 0 is also the last (custom) entry.
    Combo4_Click();
    ClearRequestSheet();
    showNoRequest();

    // Everything stays disabled until an office is chosen, after which Combo1_Click enables
    // Command8.
    for (QPushButton *b : {Command8, Command1, Command4, Command9, Command12, Command3, Command7})
        b->setEnabled(false);
    Command14->setEnabled(true);
    Command5->hide();
}

// ---------------------------------------------------------------- the sheet

void frm停车费优惠签报::ClearRequestSheet()
{
    // Clears only the typed and shown fields. The grids, the list and m_state are reset by
    // showNoRequest, so callers that leave a request call both.
    for (QLineEdit *e : Text4)
        e->clear();
    Text2->clear();
    Text1->clear();
    Label2->clear();
    DTPicker1->setDate(clock_::today());
    DTPicker2->setDate(clock_::today());
    Shape1_2->hide();
}

void frm停车费优惠签报::showNoRequest()
{
    Text3->clear();
    Label1_12->clear();
    // Setting rows to 1 drops attachment rows not yet saved, so callers run
    // confirmDroppingAttachments before reaching this.
    MSFlexGrid3->setRows(1);
    MSFlexGrid2->setRows(1);
    Picture3->hide();
    List1->hide();
    List1->clear();
    Command5->hide();
    m_state.items.clear();
    m_state.registration.reset();
    m_state.shown.reset();
    m_state.isNew = false;
    setRequestButtons(buttonsFor(RequestState::Void));   // everything off
}

// The save flag also decides whether the sheet is editable, so a request that cannot be saved
// cannot be typed into.
void frm停车费优惠签报::setRequestButtons(const RequestButtons &b)
{
    Command1->setEnabled(b.save);
    Command4->setEnabled(b.submit);
    Command9->setEnabled(b.voidRequest);
    Command12->setEnabled(b.apply);
    Command3->setEnabled(b.addAttachment);
    Command7->setEnabled(b.deleteAttachment);
    Command10->setEnabled(b.viewApproval);
    Command5->setVisible(b.itemList);
    setSheetEditable(b.save);
}

void frm停车费优惠签报::setSheetEditable(bool editable)
{
    // Only a draft (or a new request) may change what goes under approval.
    Text4[8]->setReadOnly(!editable);
    Text1->setReadOnly(!editable);
    DTPicker2->setReadOnly(!editable);
}

bool frm停车费优惠签报::hasUnsavedAttachments() const
{
    // Row 0 is the header, so the scan starts at row 1.
    for (int r = 1; r < MSFlexGrid3->rows(); ++r)
        if (MSFlexGrid3->textMatrix(r, 3).isEmpty())
            return true;
    return false;
}

bool frm停车费优惠签报::confirmDroppingAttachments()
{
    // Returns true without asking when every row already has a stored id; the question defaults to
    // No.
    if (!hasUnsavedAttachments())
        return true;
    return msg::askDefaultNo(QStringLiteral("添加的附件还没有保存，放弃这些附件吗？")) == msg::Yes;
}

// A linear search that returns the first matching code. nullopt for an unknown code makes callers
// fall back to the combo text or the current amount.
std::optional<GarageEntry> frm停车费优惠签报::garageOf(const QString &code) const
{
    for (const GarageEntry &g : m_state.garages)
        if (g.code == code)
            return g;
    return std::nullopt;
}

// ---------------------------------------------------------------- office and list

void frm停车费优惠签报::Combo1_Click()
{
    if (Combo1->currentIndex() < 0)
        return;
    const QString office = OfficeCodeOf(Combo1->currentText()).trimmed();
    // Only a change of office asks about dropping attachments.
    if (office != m_state.officeCode && !confirmDroppingAttachments()) {
        // Combo items start with the office code and a space. With no earlier office, back is -1
        // and the combo is left empty; setCurrentIndex emits no activated, so this handler is not
        // re-entered.
        const int back = Combo1->findText(m_state.officeCode + u' ', Qt::MatchStartsWith);
        Combo1->setCurrentIndex(back);
        return;
    }
    Hourglass wait;
    ClearRequestSheet();
    showNoRequest();
    TreeView1->clear();
    Picture2->hide();
    // The office is recorded before the garages load, so after a load error the form still works
    // with the new office and an empty garage list.
    m_state.officeCode = office;
    m_state.pickedRegistration.reset();
    try {
        Combo6->clear();
        m_state.garages = loadGarages(office);
        for (const GarageEntry &g : m_state.garages)
            Combo6->addItem(g.itemText(), g.ID);
        Combo6->setCurrentIndex(-1);
        签报列表();
    } catch (const db::Error &e) {
        showError(e);
    }
    Command8->setEnabled(true);
    for (QPushButton *b : {Command1, Command9, Command4, Command12})
        b->setEnabled(false);
}

void frm停车费优惠签报::Combo4_Click()
{
    // The last entry means a custom month, and only that entry lets the user type into Text14,
    // which listRange reads together with the index.
    const bool custom = Combo4->currentIndex() == Combo4->count() - 1;
    Text14->setEnabled(custom);
    Label1_15->setEnabled(custom);
    if (custom) {
        Text14->setFocus();
        Text14->selectAll();
    }
}

void frm停车费优惠签报::Command13_Click()
{
    if (!confirmDroppingAttachments())
        return;
    // The tree is rebuilt; the sheet shows nothing until a request is chosen again.
    ClearRequestSheet();
    showNoRequest();
    Picture2->hide();
    try {
        签报列表();
    } catch (const db::Error &e) {
        showError(e);
    }
}

QTreeWidgetItem *frm停车费优惠签报::groupNode(const QString &key) const
{
    // Searches only the top level, where group nodes live; returns nullptr when no group has that
    // key.
    for (int i = 0; i < TreeView2->topLevelItemCount(); ++i)
        if (keyOf(TreeView2->topLevelItem(i)) == key)
            return TreeView2->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem *frm停车费优惠签报::requestNode(const QString &number) const
{
    for (int i = 0; i < TreeView2->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = TreeView2->topLevelItem(i);
        for (int j = 0; j < g->childCount(); ++j)
            if (keyOf(g->child(j)).mid(2) == number)
                return g->child(j);
    }
    return nullptr;
}

void frm停车费优惠签报::selectQuietly(QTreeWidgetItem *node)
{
    // Blocking signals keeps TreeView2_NodeClick from running, which would clear the sheet and
    // reload it. A null node clears both the current item and the selection.
    const QSignalBlocker block(TreeView2);
    TreeView2->setCurrentItem(node);
    if (node)
        TreeView2->scrollToItem(node);
    else
        TreeView2->clearSelection();
}

// Rebuilds the list and reselects the shown request without reloading the sheet, so a draft being
// typed keeps its edits. Only a decision on the shown, non-editable request reloads it.
void frm停车费优惠签报::RequestDecided(const QString &number)
{
    try {
        签报列表();
        if (!m_state.shown)
            return;
        QTreeWidgetItem *node = requestNode(m_state.shown->number);
        selectQuietly(node);
        // A request in approval is never being edited: shown again as stored.
        if (node && m_state.shown->number == number && !m_state.isEditable())
            显示签报单(keyOf(node));
    } catch (const db::Error &e) {
        showError(e);
    }
}

void frm停车费优惠签报::签报列表()
{
    // The range is computed before the office test, but it is used only once an office is chosen.
    // listRequests can throw db::Error, which every caller catches.
    const std::optional<MonthRange> range = listRange(Combo4->currentIndex(), clock_::today(), Text14->text());
    if (Combo1->currentIndex() < 0)
        return;
    const QString office = OfficeCodeOf(Combo1->currentText()).trimmed();
    const QList<ListedRequest> requests = listRequests(office, range);
    // clear() would otherwise emit currentItemChanged and run TreeView2_NodeClick on a half-built
    // tree.
    const QSignalBlocker block(TreeView2);
    TreeView2->clear();
    // Every group is created in kGroupOrder, even an empty one, so groupNode finds each state's
    // node for later inserts.
    for (RequestState s : kGroupOrder) {
        auto *g = new QTreeWidgetItem(TreeView2, {groupCaption(s)});
        g->setData(0, kKeyRole, stateKey(s));
        g->setIcon(0, groupIcon(s));
        if (groupColour(s).isValid())
            g->setBackground(0, groupColour(s));
    }
    for (const ListedRequest &r : requests) {
        auto *n = new QTreeWidgetItem(groupNode(stateKey(r.state)), {r.nodeText()});
        // Each listed request gets a "Y|" key whatever its state; only the node that Command9
        // creates uses "Z|".
        n->setData(0, kKeyRole, QStringLiteral("Y|") + r.number);
        n->setIcon(0, requestIcon());
        n->setToolTip(0, r.nodeText());
    }
}

void frm停车费优惠签报::TreeView2_NodeClick(QTreeWidgetItem *node, QTreeWidgetItem *previous)
{
    if (!node)
        return;
    // When the user keeps the unsaved attachments, the tree goes back to the previous item quietly
    // and the sheet is left untouched.
    if (!confirmDroppingAttachments()) {
        selectQuietly(previous);
        return;
    }
    for (QPushButton *b : {Command4, Command9, Command12, Command1})
        b->setEnabled(false);
    Shape1_2->hide();
    List1->hide();
    Picture2->hide();
    Picture3->hide();
    Command5->hide();
    ClearRequestSheet();
    const QString key = keyOf(node);
    // A group node's key yields a state and a request key does not, which tells the two apart;
    // clicking a group empties the sheet.
    if (stateOfKey(key)) {
        showNoRequest();
        return;
    }
    try {
        显示签报单(key);
    } catch (const db::Error &e) {
        showNoRequest();
        showError(e);
    }
}

void frm停车费优惠签报::显示签报单(const QString &nodeKey)
{
    // The number is whatever follows the first "|". For a key without one, indexOf gives -1 and
    // the whole key is used.
    const QString number = nodeKey.mid(nodeKey.indexOf(u'|') + 1);
    ClearRequestSheet();
    showNoRequest();
    const std::optional<RequestRecord> r = loadRequest(number);
    // A request deleted meanwhile simply leaves the sheet empty, because showNoRequest has already
    // run.
    if (!r)
        return;
    Label2->setText(requestTitle(r->space, r->owner, r->plate));
    Text1->setPlainText(r->reason);
    DTPicker1->setDate(r->draftDate.isValid() ? r->draftDate : clock_::today());
    Text3->setText(r->number);
    Label1_12->clear();
    DTPicker2->setDate(r->startDate.isValid() ? r->startDate : clock_::today());
    Text4[0]->setText(r->garage);
    Text4[1]->setText(r->space);
    Text4[2]->setText(r->plate);
    Text4[3]->setText(r->owner);
    Text4[4]->setText(r->address);
    Text4[5]->setText(显示收费项目(r->item));
    {
        // Blocking both boxes stops recomputePercent from running on a half-set pair; the stored
        // percentage is shown as it is.
        const QSignalBlocker b6(Text4[6]), b8(Text4[8]);
        Text4[6]->setText(r->standard);
        Text4[8]->setText(r->amount);
    }
    Text4[7]->setText(r->current);
    Text4[9]->setText(r->percent);
    Text7->setText(r->drafter);
    m_state.shown = r;
    m_state.isNew = false;
    setRequestButtons(buttonsFor(r->state));
    Shape1_2->setVisible(r->state == RequestState::Void);
    if (r->state == RequestState::Draft) {
        // The draft can still change its item: the registration's current items.
        m_state.registration = findOpenRegistration(r->registration, r->office);
        List1->clear();
        m_state.items.clear();
        if (m_state.registration) {
            m_state.items = currentChargeItems(r->registration);
            for (const ChargeItem &i : m_state.items)
                List1->addItem(i.text());
        }
    }
    listAttachments(r->number);
}

QString frm停车费优惠签报::显示收费项目(const QString &code)
{
    return chargeItemText(code);
}

// ---------------------------------------------------------------- new request and the owner picker

void frm停车费优惠签报::Command8_Click()
{
    // Starting a new request discards the shown one, so pending attachments are confirmed first.
    if (!confirmDroppingAttachments())
        return;
    ClearRequestSheet();
    showNoRequest();
    for (QPushButton *b : {Command4, Command9, Command12, Command14})
        b->setEnabled(false);
    for (QPushButton *b : {Command1, Command3, Command7})
        b->setEnabled(true);
    setSheetEditable(true);
    List1->hide();
    Picture3->hide();
    Command5->show();
    // The panel is clamped between 260 and 480 pixels high; for example, a 900-pixel window gives
    // 480.
    Picture2->setGeometry(196, 8, 430, std::clamp(height() - 16, 260, 480));
    // A new request is about the registration confirmed from now on, never an earlier one.
    m_state.pickedRegistration.reset();
    m_state.registration.reset();
    m_state.isNew = true;
    Text7->setText(gUserName);
    Label2->setText(QStringLiteral("新签报"));
    Label1_12->setText(QStringLiteral("<保存时自动获取>"));
    TreeView1->clearSelection();
    selectQuietly(nullptr);   // no listed request is on the sheet now
    Picture2->show();
    Picture2->raise();
    Combo6->setFocus();
}

void frm停车费优惠签报::Combo6_Click()
{
    if (Combo6->currentIndex() < 0)
        return;
    try {
        // OfficeCodeOf is also used here to take the code prefix from the garage's item text.
        登记信息列表(m_state.officeCode, OfficeCodeOf(Combo6->currentText()));
    } catch (const db::Error &e) {
        showError(e);
    }
    Command14->setEnabled(false);
}

void frm停车费优惠签报::登记信息列表(const QString &office, const QString &garage)
{
    const QSignalBlocker block(TreeView1);
    TreeView1->clear();
    // The previous pick may come from another garage, so it is reset and Command14 cannot confirm
    // a registration that is no longer listed.
    m_state.pickedRegistration.reset();
    for (const RegistrationNode &n : loadOpenRegistrations(office, garage)) {
        auto *item = new QTreeWidgetItem(TreeView1, {n.text()});
        item->setData(0, kKeyRole, QStringLiteral("D") + QString::number(n.id));
        item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon));
    }
}

void frm停车费优惠签报::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // mid(1) strips the "D". A key that is not a number gives 0, which findOpenRegistration must
    // then reject.
    m_state.pickedRegistration = keyOf(node).mid(1).toLongLong();
    Command14->setEnabled(true);
}

void frm停车费优惠签报::Command15_Click()
{
    Command14->setEnabled(false);
    // Without a garage there is nothing to search in: ask for one.
    if (Combo6->currentIndex() < 0) {
        msg::show(QStringLiteral("请先选择车库"));
        Combo6->setFocus();
        return;
    }
    const QString text = Text2->text();
    // The first node whose text contains the typed text wins; the match is case-sensitive, and
    // empty text matches the first node.
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *n = TreeView1->topLevelItem(i);
        if (n->text(0).contains(text)) {
            TreeView1->setCurrentItem(n);
            TreeView1->scrollToItem(n);
            // Called directly because setCurrentItem emits nothing when the node is already
            // current, which would leave Command14 disabled.
            TreeView1_NodeClick(n);
            return;
        }
    }
    msg::show(QStringLiteral("在") + Combo6->currentText()
              + QStringLiteral("车库中没有找到匹配车辆信息，请核对输入的牌照是否正确，或选择其他车库试试"));
}

void frm停车费优惠签报::Command14_Click()
{
    if (!m_state.pickedRegistration)
        return;
    std::optional<Registration> reg;
    try {
        // The registration is looked up again at confirm time, so one that was closed after it was
        // listed is refused here.
        reg = findOpenRegistration(*m_state.pickedRegistration, m_state.officeCode);
        if (!reg) {
            // Cancelled or removed meanwhile: nothing of it stays on the sheet.
            ClearRequestSheet();
            Label2->setText(QStringLiteral("新签报"));
            m_state.registration.reset();
            m_state.pickedRegistration.reset();
            m_state.items.clear();
            List1->clear();
            msg::show(kRegistrationGoneMessage);
            // Rebuilds the list for the current garage, so the registration that is gone
            // disappears from the picker.
            Combo6_Click();
            return;
        }
        m_state.registration = reg;
        const std::optional<GarageEntry> garage = garageOf(reg->garage);
        Text4[0]->setText(garage ? garage->itemText() : Combo6->currentText());
        Text4[1]->setText(reg->space.isEmpty() ? kNonFixedSpace : reg->space);
        Text4[2]->setText(reg->plate);
        Text4[3]->setText(reg->owner);
        Text4[4]->setText(reg->address);
        // The item, the standards, the amount and the percentage all belong to the previous
        // registration, so they are cleared.
        for (int i = 5; i < 10; ++i)
            Text4[i]->clear();
        m_state.items = currentChargeItems(reg->id);
        List1->clear();
        for (const ChargeItem &i : m_state.items)
            List1->addItem(i.text());
        Picture2->hide();
        // With exactly one current item there is nothing to choose, so it is picked at once and
        // the standards are filled in.
        if (m_state.items.size() == 1) {
            List1->setCurrentRow(0);
            pickItem(0);
        }
        Text4[8]->setFocus();
    } catch (const db::Error &e) {
        showError(e);
    }
}

void frm停车费优惠签报::Image5_Click()
{
    Picture2->hide();
}

// ---------------------------------------------------------------- charge item, amount, percentage

void frm停车费优惠签报::Command5_Click()
{
    // The button toggles the list. eventFilter does not hide the list when focus moves to
    // Command5, so a second press still finds it visible here.
    if (List1->isVisible()) {
        List1->hide();
        return;
    }
    const QRect box = Text4[5]->geometry();
    // The list is placed just below Text4[5] in Frame3's coordinates, and its width spans the box
    // and the button.
    const QPoint at = Text4[5]->mapTo(Frame3, QPoint(0, box.height()));
    List1->setGeometry(at.x(), at.y() + 1, box.width() + Command5->width(), 110);
    List1->show();
    List1->raise();
    List1->setFocus();
}

void frm停车费优惠签报::List1_Click()
{
    if (List1->currentRow() < 0)
        return;
    pickItem(List1->currentRow());
}

void frm停车费优惠签报::pickItem(int index)
{
    // An index outside m_state.items, for example after the items were cleared, is ignored.
    if (index < 0 || index >= m_state.items.size())
        return;
    const ChargeItem &item = m_state.items.at(index);
    Text4[5]->setText(item.text());
    Text4[7]->setText(item.amount.toString(2));
    // The standard defaults to the item's current amount with two decimals. Only the garage's
    // default item can replace it.
    QString standard = Text4[7]->text();
    try {
        const std::optional<GarageEntry> garage =
            m_state.registration ? garageOf(m_state.registration->garage) : std::nullopt;
        if (garage && item.code == garage->defaultItem) {
            // A registration with a space uses that space's own standard when one exists and is
            // not zero; a registration without a space uses the garage's non-fixed standard.
            if (!m_state.registration->space.isEmpty()) {
                const std::optional<Money> own =
                    spaceStandard(m_state.officeCode, garage->code, m_state.registration->space);
                if (own && !own->isZero())
                    standard = plainNumber(*own);
            } else {
                standard = plainNumber(garage->nonFixedStandard);
            }
        }
    } catch (const db::Error &e) {
        showError(e);
    }
    // setText emits textChanged only when the text differs, so the explicit recompute below covers
    // a standard equal to the old one.
    Text4[6]->setText(standard);
    recomputePercent();
    List1->hide();
}

void frm停车费优惠签报::Text4_Change(int index)
{
    if (index == 6 || index == 8)
        recomputePercent();
}

void frm停车费优惠签报::recomputePercent()
{
    const std::optional<Money> s = Money::parse(Text4[6]->text());
    const std::optional<Money> a = Money::parse(Text4[8]->text());
    std::optional<qint64> p;
    // Returns nothing when either box does not parse or discountHundredths gives no value; the
    // percentage box is then left empty.
    if (s && a)
        p = discountHundredths(*s, *a);
    Text4[9]->setText(p ? percentText(*p) : QString());
}

bool frm停车费优惠签报::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text4[8] && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        // Paste is refused, so every character reaches the box through the checks below.
        if (k->matches(QKeySequence::Paste))
            return true;
        if (t.isEmpty())
            return false;   // moving the cursor, Delete
        const QChar c = t.at(0);
        // isDigit also accepts digits of other scripts. Those are swallowed, so only ASCII 0 to 9
        // and backspace get through.
        if (c == u'\b' || c.isDigit())
            return !(c == u'\b' || (c >= u'0' && c <= u'9'));
        // A second dot is refused unless the selection it replaces contains the existing dot; for
        // example, "1.5" with ".5" selected accepts ".".
        if (c == u'.')
            return Text4[8]->text().contains(u'.') && !Text4[8]->selectedText().contains(u'.');
        if (c == u'\t' || k->key() == Qt::Key_Backtab)
            return false;
        // Everything else, including a minus sign, is swallowed, so no negative figure can be
        // typed.
        return true;
    }
    // Focus moving to Command5 is excepted, so its click can toggle the list itself.
    if (watched == List1 && event->type() == QEvent::FocusOut && QApplication::focusWidget() != Command5)
        List1->hide();   // a click elsewhere closes the drop-down list
    if (event->type() == QEvent::Resize
        && (watched == MSFlexGrid3->viewport() || watched == MSFlexGrid2->viewport())) {
        // The name column (attachments) and the opinion column (status) take the room left.
        FlexGrid *g = watched == MSFlexGrid3->viewport() ? MSFlexGrid3 : MSFlexGrid2;
        // Example for the status grid: the other columns are 500 + 4200 + 2700 + 700 = 8100 twips.
        // The opinion column gets the viewport width in twips minus that and minus the cell
        // margins, but never less than 1500.
        const int fill = g == MSFlexGrid3 ? 1 : 2;
        int others = 0;
        for (int c = 0; c < g->cols(); ++c)
            if (c != fill)
                others += g->colWidth(c);
        const int room = FlexGrid::pixelsToTwips(g->viewport()->width() - 2) - others
                       - FlexGrid::pixelsToTwips(FlexGrid::kCellMargin * 2 * g->cols());
        g->setColWidth(fill, std::max(room, 1500));
    }
    return QWidget::eventFilter(watched, event);
}

void frm停车费优惠签报::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing happens only on the first show, so later shows keep whatever size the user gave the
    // window.
    if (m_sized)
        return;
    m_sized = true;
    // First shown inside the main window: as large as the work needs, within
    // its client area (a frame opened maximised is left as it is).
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea()
        && !sub->isMaximized() && !sub->isMinimized()) {
        const QSize area = sub->mdiArea()->viewport()->size();
        sub->resize(std::min(1120, area.width()), std::min(760, area.height()));
        sub->move(std::max(0, (area.width() - sub->width()) / 2), std::max(0, (area.height() - sub->height()) / 2));
    }
}

// ---------------------------------------------------------------- save

void frm停车费优惠签报::Command1_Click()
{
    // A request that is not editable is never saved, even if its button is somehow enabled.
    if (!m_state.isEditable())
        return;
    if (textlimits::refused(this, discounts::RequestTextBoxes()))
        return;
    if (Text4[5]->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请选择收费项目"));
        return;
    }
    if (Text4[8]->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入优惠后的收费标准"));
        Text4[8]->setFocus();
        return;
    }
    if (Text1->toPlainText().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入事由"));
        Text1->setFocus();
        return;
    }
    // A new request must have a confirmed registration; the picker is reopened for the user to
    // choose one.
    if (m_state.isNew && !m_state.registration) {
        msg::show(QStringLiteral("请先在车主选择中选定登记车辆"));
        Picture2->show();
        Picture2->raise();
        return;
    }
    // The money boxes' rule: a figure below the limit, in whole cents (a
    // third decimal is refused, never rounded away).
    const money_input::Checked typed = money_input::figure(Text4[8]->text(), money_input::kCents);
    if (!typed.ok()) {
        switch (typed.refusal) {
        case money_input::Refusal::TooManyDecimals:
            msg::show(kAmountCentsMessage);
            break;
        case money_input::Refusal::TooLarge:
            msg::show(QStringLiteral("优惠后金额过大，请核对"));
            break;
        default:
            msg::show(QStringLiteral("优惠后金额必须是不小于0的数字"));
            break;
        }
        Text4[8]->setFocus();
        Text4[8]->selectAll();
        return;
    }
    // ok() has passed, so typed.value holds a figure and the dereferences below are defined.
    const std::optional<Money> amount = typed.value;
    const std::optional<Money> standard = Money::parse(Text4[6]->text());
    const std::optional<Money> current = Money::parse(Text4[7]->text());
    if (!standard || !current) {
        msg::show(QStringLiteral("收费标准不是有效的数字，请重新选择收费项目"));
        return;
    }
    // nullopt here means the standard is zero, so no percentage exists and the save stops.
    const std::optional<qint64> percent = discountHundredths(*standard, *amount);
    if (!percent) {
        msg::show(QStringLiteral("收费标准为0，无法计算优惠幅度，不能保存"));
        return;
    }
    if (*percent <= -99'999'999) {   // what 调整幅度 holds
        msg::show(QStringLiteral("优惠后金额过大，请核对"));
        Text4[8]->setFocus();
        return;
    }
    Text4[9]->setText(percentText(*percent));
    // A percentage at or below zero is no discount, so saving it needs an explicit Yes.
    if (*percent <= 0
        && !msg::askYesNo(QStringLiteral("优惠幅度为") + percentText(*percent) + QStringLiteral("%，并不是优惠，确定要保存吗？")))
        return;

    // Every file is read before anything is written: one that cannot be read stops the save.
    QList<PendingAttachment> pending;
    QList<int> pendingRows;
    QStringList pendingPaths;
    for (int r = 1; r < MSFlexGrid3->rows(); ++r) {
        if (!MSFlexGrid3->textMatrix(r, 3).isEmpty())
            continue;
        const QString path = MSFlexGrid3->textMatrix(r, 1);
        // A file that grew past the limit since it was added.
        if (QFileInfo(path).size() > kMaxAttachmentBytes) {
            msg::show(attachmentTooLargeMessage(QFileInfo(path).fileName(), QFileInfo(path).size()));
            return;
        }
        QByteArray bytes;
        // If any file fails to read, the whole save stops before anything is written.
        if (!LoadFileIntoField(bytes, path))
            return;
        pending << PendingAttachment{QFileInfo(path).fileName(), bytes};
        pendingRows << r;
        pendingPaths << path;
    }

    RequestInput in;
    in.draftDate = DTPicker1->date();
    // Holds 0 when the sheet has no confirmed registration, which is the case for a draft whose
    // registration has closed.
    in.registration = m_state.registration ? m_state.registration->id : 0;
    in.garage = Text4[0]->text();
    in.space = Text4[1]->text();
    in.plate = Text4[2]->text();
    in.owner = Text4[3]->text();
    in.address = Text4[4]->text();
    in.reason = Text1->toPlainText();
    // Only the code prefix of the shown item text is stored.
    in.item = OfficeCodeOf(Text4[5]->text());
    in.standard = *standard;
    in.current = *current;
    in.amount = *amount;
    in.percentHundredths = *percent;
    in.office = m_state.officeCode;
    in.drafter = Text7->text();
    in.startDate = DTPicker2->date();
    in.operatorId = gUserId;
    in.now = clock_::now();

    Hourglass wait;
    try {
        QList<qint64> ids;
        // A new request's node is added to the drafts group without rebuilding the list, and it is
        // selected quietly so the sheet is not reloaded.
        if (m_state.isNew) {
            const SavedRequest saved = createRequest(in, pending);
            ids = saved.attachmentIds;
            Text3->setText(saved.number);
            Label1_12->clear();
            if (QTreeWidgetItem *drafts = groupNode(stateKey(RequestState::Draft))) {
                const ListedRequest listed{saved.number, Text4[1]->text(), Text4[3]->text(), Text4[2]->text()};
                auto *n = new QTreeWidgetItem(drafts, {listed.nodeText()});
                n->setToolTip(0, listed.nodeText());
                n->setData(0, kKeyRole, QStringLiteral("Y|") + saved.number);
                n->setIcon(0, requestIcon());
                drafts->setExpanded(true);
                selectQuietly(n);
            }
            m_state.isNew = false;
            m_state.shown = loadRequest(saved.number);
        } else {
            // The record as it was loaded is passed along with the new input; a Refused carrying
            // kDraftChangedMessage is handled below.
            ids = saveDraft(m_state.shown->number, in, pending, *m_state.shown);
            m_state.shown = loadRequest(m_state.shown->number);
        }
        Label2->setText(requestTitle(Text4[1]->text(), Text4[3]->text(), Text4[2]->text()));
        // pending and pendingRows were filled in the same loop, so index i names the same file.
        // Each row gets its id, and its full path is replaced by the stored name.
        for (int i = 0; i < pendingRows.size() && i < ids.size(); ++i) {
            MSFlexGrid3->setTextMatrix(pendingRows.at(i), 3, QString::number(ids.at(i)));
            MSFlexGrid3->setTextMatrix(pendingRows.at(i), 1, pending.at(i).name);
        }
        Command4->setEnabled(true);
        Command9->setEnabled(true);
        Command12->setEnabled(false);
        msg::show(QStringLiteral("签报已保存，签报文号：%1").arg(m_state.shown ? m_state.shown->number : Text3->text())
                  + (pending.isEmpty() ? QString() : QStringLiteral("\n新增附件 %1 个").arg(pending.size())));
    } catch (const Refused &r) {
        msg::show(r.message());
        // The registration has closed: the sheet is emptied and left as a new request, ready for
        // another pick.
        if (r.message() == kRegistrationGoneMessage) {
            ClearRequestSheet();
            Label2->setText(QStringLiteral("新签报"));
            m_state.registration.reset();
            m_state.items.clear();
            List1->clear();
        } else if (m_state.shown && (r.message() == kNotDraftMessage || r.message() == kDraftChangedMessage)) {
            // Submitted, voided or saved elsewhere: show it as it now is.
            显示签报单(QStringLiteral("Y|") + m_state.shown->number);
            // A draft saved elsewhere stays a draft: the files added here
            // and not stored are kept on the sheet for the next save.
            if (r.message() == kDraftChangedMessage && m_state.isEditable())
                for (const QString &path : pendingPaths)
                    addAttachmentRow(path, {});
        }
    } catch (const db::Error &e) {
        showError(e);
    }
}

// ---------------------------------------------------------------- void

void frm停车费优惠签报::Command9_Click()
{
    // Only a request on the sheet can be voided, and the confirmation repeats its tree text.
    if (!m_state.shown)
        return;
    const QString number = m_state.shown->number;
    QTreeWidgetItem *node = requestNode(number);
    const QString text = node ? node->text(0) : number;
    if (msg::askDefaultNo(text + u'?') != msg::Yes)
        return;
    try {
        voidRequest(number, clock_::now());
    } catch (const Refused &r) {
        msg::show(r.message());
        // The refused request is reloaded, so the sheet and buttons show its actual state.
        显示签报单(QStringLiteral("Y|") + number);
        return;
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // The node is moved, not the list rebuilt. Without a void group, the tree is left unchanged.
    if (QTreeWidgetItem *voided = groupNode(stateKey(RequestState::Void))) {
        // Moving the node must not show another request on the sheet.
        const QSignalBlocker block(TreeView2);
        auto *n = new QTreeWidgetItem(voided, {text});
        n->setData(0, kKeyRole, QStringLiteral("Z|") + number);
        n->setIcon(0, requestIcon());
        delete node;
        voided->setExpanded(true);
        TreeView2->setCurrentItem(n);
        TreeView2->scrollToItem(n);
    }
    // The state is updated locally instead of being reloaded, which is enough for isEditable and
    // for the buttons below.
    m_state.shown->state = RequestState::Void;
    Shape1_2->show();
    for (QPushButton *b : {Command4, Command9, Command1, Command12, Command3, Command7})
        b->setEnabled(false);
    Command5->hide();
    List1->hide();
}

// ---------------------------------------------------------------- closing

void frm停车费优惠签报::Command2_Click()
{
    // Closing the MDI sub-window closes its frame too, and the close reaches closeEvent either
    // way.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void frm停车费优惠签报::closeEvent(QCloseEvent *event)
{
    if (!confirmDroppingAttachments()) {
        // Ignoring the event keeps the window open with its unsaved attachments.
        event->ignore();
        return;
    }
    // Closing must not ask twice (the sub-window closes its widget too).
    MSFlexGrid3->setRows(1);
    QWidget::closeEvent(event);
}
