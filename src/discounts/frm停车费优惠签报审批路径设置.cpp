/*
 * Lets the user keep approval paths: a combo box picks a path, the grid lists its steps in order,
 * the row of boxes under it edits one step, and a floating panel edits the path's header (number,
 * name and the adjustment range). Reads and writes go through loadPaths, stepsOf, createPath,
 * savePath, addStep, updateStep, moveStep, deleteStep and deletePath, and after each change the
 * window reloads its lists rather than patching them. Whether the header or the step boxes hold a
 * new entry is known from the caption of Command8[0] or Command2 reading 取消. m_shownPath and
 * m_shownStep hold the stored path and step the boxes show, and saves and deletes go by their
 * keys. A department tree and a post list drop down over the window as pickers for the step boxes.
 */
#include "discounts/frm停车费优惠签报审批路径设置.h"
#include "discounts/text_limits.h"
#include "discounts/window_parts.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "common/office_scope.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace discounts;

namespace {

using discounts::parts::button;
using discounts::parts::label;
using discounts::parts::showError;

// Builds a named line edit. A locked box is read-only and gets a grey base colour, which sets it
// apart from the boxes the user types in.
QLineEdit *box(const QString &name, QWidget *parent, bool locked)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(locked);
    if (locked) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor(240, 240, 240));
        e->setPalette(p);
    }
    return e;
}

} // namespace

frm停车费优惠签报审批路径设置::frm停车费优惠签报审批路径设置(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm停车费优惠签报审批路径设置"));
    setWindowTitle(QStringLiteral("停车费优惠签报审批路径设置"));
    buildControls();
    resize(820, 520);

    // activated fires only on a pick by the user, not on setCurrentIndex, so code that selects a
    // path by index calls Combo1_Click itself afterwards.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, &frm停车费优惠签报审批路径设置::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm停车费优惠签报审批路径设置::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm停车费优惠签报审批路径设置::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm停车费优惠签报审批路径设置::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frm停车费优惠签报审批路径设置::Command5_Click);
    for (int i = 0; i < 2; ++i) {
        connect(Command6[i], &QToolButton::clicked, this, [this, i] { Command6_Click(i); });
        connect(Command7[i], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    }
    for (int i = 0; i < 4; ++i)
        connect(Command8[i], &QPushButton::clicked, this, [this, i] { Command8_Click(i); });
    connect(Image1, &QToolButton::clicked, this, &frm停车费优惠签报审批路径设置::Image1_Click);
    // The clicked row and column are dropped; MSFlexGrid1_Click reads the current row from the
    // grid.
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    // Both a click and an activation pick a node, so the keyboard can choose a department as well
    // as the mouse.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); });
    connect(TreeView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); });
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(List1, &QListWidget::itemActivated, this, [this] { List1_Click(); });

    // Resizes of the grid's viewport reach eventFilter, which widens the department column to fill
    // the room.
    MSFlexGrid1->viewport()->installEventFilter(this);
    textlimits::apply(this, discounts::ApprovalPathTextBoxes());
    Form_Load();
}

// The top row, the grid, the step row and the button row go in the layout. The two pickers and the
// path panel are children of the dialog outside any layout, start hidden and are placed by hand in
// dropDown and Command1_Click.
void frm停车费优惠签报审批路径设置::buildControls()
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("Label1"), QStringLiteral("审批路径"), this));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(320);
    top->addWidget(Combo1, 1);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("编辑路径"), this);
    top->addWidget(Command1);
    v->addLayout(top);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    v->addWidget(MSFlexGrid1, 1);

    auto *step = new QGridLayout;
    step->setHorizontalSpacing(6);
    // All three step boxes are locked: the number is written by enterNewStep and loadStep, the
    // department and post only by the pickers.
    Text1[0] = box(QStringLiteral("Text1(0)"), this, true);
    Text1[0]->setMaximumWidth(60);
    Text1[0]->setToolTip(QStringLiteral("新环节排在最后；顺序用↑↓调整"));
    Text1[1] = box(QStringLiteral("Text1(1)"), this, true);
    Text1[2] = box(QStringLiteral("Text1(2)"), this, true);
    for (int i = 0; i < 2; ++i) {
        Command6[i] = new QToolButton(this);
        Command6[i]->setObjectName(QStringLiteral("Command6(%1)").arg(i));
        Command6[i]->setArrowType(Qt::DownArrow);
    }
    Command6[0]->setToolTip(QStringLiteral("选择部门"));
    Command6[1]->setToolTip(QStringLiteral("选择岗位"));
    step->addWidget(label(QStringLiteral("Label2(0)"), QStringLiteral("序号"), this), 0, 0);
    step->addWidget(Text1[0], 0, 1);
    step->addWidget(label(QStringLiteral("Label2(1)"), QStringLiteral("部门"), this), 0, 2);
    auto *deptRow = new QHBoxLayout;
    deptRow->setSpacing(1);
    deptRow->addWidget(Text1[1], 1);
    deptRow->addWidget(Command6[0]);
    step->addLayout(deptRow, 0, 3);
    step->addWidget(label(QStringLiteral("Label2(2)"), QStringLiteral("岗位"), this), 0, 4);
    auto *postRow = new QHBoxLayout;
    postRow->setSpacing(1);
    postRow->addWidget(Text1[2], 1);
    postRow->addWidget(Command6[1]);
    step->addLayout(postRow, 0, 5);
    step->setColumnStretch(3, 3);
    step->setColumnStretch(5, 3);
    v->addLayout(step);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(label(QStringLiteral("Label2(3)"), QStringLiteral("顺序调整"), this));
    Command7[0] = button(QStringLiteral("Command7(0)"), QStringLiteral("↑"), this);
    Command7[1] = button(QStringLiteral("Command7(1)"), QStringLiteral("↓"), this);
    for (QPushButton *b : Command7) {
        b->setMaximumWidth(40);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("新增"), this);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("保存"), this);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("删除"), this);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("退出"), this);
    // Auto-default is turned off so that Enter pressed in the dialog does not press one of these
    // buttons.
    for (QPushButton *b : {Command2, Command3, Command4, Command5}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    for (QPushButton *b : Command7)
        b->setAutoDefault(false);
    Command1->setAutoDefault(false);
    v->addLayout(buttons);

    // Drop-down pickers, laid over the steps.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();

    // The path editor panel.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setAutoFillBackground(true);
    Picture1->hide();
    auto *p = new QVBoxLayout(Picture1);
    p->setContentsMargins(10, 6, 10, 10);
    auto *head = new QHBoxLayout;
    auto *title = label(QStringLiteral("Label3(0)"), QStringLiteral("审批路径编辑"), Picture1);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title, 1);
    Image1 = new QToolButton(Picture1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setText(QStringLiteral("×"));
    Image1->setToolTip(QStringLiteral("关闭"));
    Image1->setAutoRaise(true);
    head->addWidget(Image1);
    p->addLayout(head);
    auto *g = new QGridLayout;
    // The header boxes can be typed in; Combo1_Click makes the number box read-only while a stored
    // path is shown.
    for (int i = 0; i < 4; ++i)
        Text2[i] = box(QStringLiteral("Text2(%1)").arg(i), Picture1, false);
    g->addWidget(label(QStringLiteral("Label3(1)"), QStringLiteral("审批路径编号"), Picture1), 0, 0);
    g->addWidget(Text2[0], 0, 1, 1, 4);
    g->addWidget(label(QStringLiteral("Label3(2)"), QStringLiteral("审批路径名称"), Picture1), 1, 0);
    g->addWidget(Text2[1], 1, 1, 1, 4);
    g->addWidget(label(QStringLiteral("Label3(3)"), QStringLiteral("调整幅度"), Picture1), 2, 0);
    g->addWidget(label(QStringLiteral("Label3(4)"), QStringLiteral("大于"), Picture1), 2, 1);
    g->addWidget(Text2[2], 2, 2);
    g->addWidget(label(QStringLiteral("Label3(5)"), QStringLiteral("小于"), Picture1), 2, 3);
    g->addWidget(Text2[3], 2, 4);
    auto *hint = label(QStringLiteral("Label3(6)"), QStringLiteral("调整幅度是百分数最高100"), Picture1);
    hint->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    g->addWidget(hint, 3, 0, 1, 5);
    g->setColumnStretch(2, 1);
    g->setColumnStretch(4, 1);
    p->addLayout(g);
    auto *pathButtons = new QHBoxLayout;
    pathButtons->addStretch();
    const QString captions[4] = {QStringLiteral("新增"), QStringLiteral("保存"), QStringLiteral("删除"), QStringLiteral("退出")};
    for (int i = 0; i < 4; ++i) {
        Command8[i] = button(QStringLiteral("Command8(%1)").arg(i), captions[i], Picture1);
        Command8[i]->setAutoDefault(false);
        pathButtons->addWidget(Command8[i]);
    }
    p->addLayout(pathButtons);
}

// Sets up a five-column grid whose widths are given in twips. Column 4 has width 0 and holds each
// step's id out of sight. Departments and paths are then loaded; a db::Error is shown and the
// dialog still opens with what was loaded.
void frm停车费优惠签报审批路径设置::Form_Load()
{
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setCols(5);
    MSFlexGrid1->setFormatString(QStringLiteral("^序|<部门|<岗位|<审批人|"));
    MSFlexGrid1->setColWidth(0, 600);
    MSFlexGrid1->setColWidth(1, 4200);
    MSFlexGrid1->setColWidth(2, 3600);
    MSFlexGrid1->setColWidth(3, 1800);
    MSFlexGrid1->setColWidth(4, 0);
    for (int c = 0; c < 5; ++c)
        MSFlexGrid1->setFixedAlignment(c, 4);
    MSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    try {
        LoadDepartmentTree();
        刷新审批流程();
    } catch (const db::Error &e) {
        showError(e);
    }
    // setCurrentIndex does not emit activated, so the first path's header and steps are loaded by
    // calling Combo1_Click directly.
    if (Combo1->count() > 0) {
        Combo1->setCurrentIndex(0);
        Combo1_Click();
    }
}

// ---------------------------------------------------------------- departments and posts

void frm停车费优惠签报审批路径设置::LoadDepartmentTree()
{
    // Roots are the departments with an empty parent. The seen set is shared with
    // addChildDepartments, so a code listed more than once is placed only the first time.
    m_departments = loadDepartments();
    TreeView1->clear();
    QSet<QString> known;
    for (const Department &d : m_departments)
        known.insert(d.code);
    QSet<QString> seen;
    for (const Department &d : m_departments) {
        if (!d.parent.isEmpty() || seen.contains(d.code))
            continue;
        seen.insert(d.code);
        auto *n = new QTreeWidgetItem(TreeView1, {d.text()});
        n->setData(0, Qt::UserRole, QStringLiteral("$") + d.code);
        n->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
        addChildDepartments(n, d.code, seen);
    }
    TreeView1->expandAll();
}

// Walks depth first through the departments whose parent is the given code. A department whose
// parent is never placed, either as a root or below one, does not appear in the tree.
void frm停车费优惠签报审批路径设置::addChildDepartments(QTreeWidgetItem *parent, const QString &code, QSet<QString> &seen)
{
    for (const Department &d : m_departments) {
        // A department is placed once, so a cycle in the history cannot recurse for ever.
        if (d.parent != code || seen.contains(d.code))
            continue;
        seen.insert(d.code);
        auto *n = new QTreeWidgetItem(parent, {d.text()});
        n->setData(0, Qt::UserRole, QStringLiteral("$") + d.code);
        n->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
        addChildDepartments(n, d.code, seen);
    }
}

// Fills the post list with the posts of the department whose code OfficeCodeOf takes from the
// shown department text.
void frm停车费优惠签报审批路径设置::员工列表(const QString &departmentText)
{
    List1->clear();
    for (const PostHolder &p : postsOf(OfficeCodeOf(departmentText)))
        List1->addItem(p.text());
}

// Places a picker under a box, at least 280 px wide and at most 240 px high. Example in an 820×520
// dialog: a 200 px box at (100, 300), 24 px high, gives w = 280, x = clamp(100, 0, 540) = 100, h =
// 240 and below = 325; 325 + 240 exceeds 516, so y = max(4, 300 − 240 − 1) = 59 and the panel
// opens above the box.
void frm停车费优惠签报审批路径设置::dropDown(QWidget *panel, QLineEdit *under)
{
    const QPoint top = under->mapTo(this, QPoint(0, 0));
    const int w = std::max(under->width() + 24, 280);
    const int x = std::clamp(top.x(), 0, std::max(0, width() - w));
    const int h = std::min(240, height() - 16);
    const int below = top.y() + under->height() + 1;
    // Below the box when it fits, else above it, over the steps.
    const int y = below + h <= height() - 4 ? below : std::max(4, top.y() - h - 1);
    panel->setGeometry(x, y, w, h);
    panel->show();
    panel->raise();
    panel->setFocus();
}

// Index 0 opens the department tree under Text1[1] and index 1 the post list under Text1[2]. The
// other picker is hidden first so that only one is open, and a second press on the same button
// closes its picker.
void frm停车费优惠签报审批路径设置::Command6_Click(int index)
{
    QWidget *panel = index == 0 ? static_cast<QWidget *>(TreeView1) : static_cast<QWidget *>(List1);
    QWidget *other = index == 0 ? static_cast<QWidget *>(List1) : static_cast<QWidget *>(TreeView1);
    other->hide();
    if (panel->isVisible()) {
        panel->hide();
        return;
    }
    dropDown(panel, Text1[index + 1]);
}

void frm停车费优惠签报审批路径设置::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The old text is compared before it is overwritten; picking the same department again keeps
    // the post.
    if (Text1[1]->text() != node->text(0))
        Text1[2]->clear();   // a post of the department chosen before no longer fits
    Text1[1]->setText(node->text(0));
    try {
        // The post list is reloaded for the new department, so the post picker offers only its
        // posts.
        员工列表(node->text(0));
    } catch (const db::Error &e) {
        showError(e);
    }
    TreeView1->hide();
}

// Does nothing when no item is current.
void frm停车费优惠签报审批路径设置::List1_Click()
{
    if (!List1->currentItem())
        return;
    Text1[2]->setText(List1->currentItem()->text());
    List1->hide();
}

// ---------------------------------------------------------------- paths

void frm停车费优惠签报审批路径设置::刷新审批流程()
{
    m_paths = loadPaths();
    m_shownPath.reset();
    Combo1->clear();
    for (const PathHeader &h : m_paths)
        Combo1->addItem(h.itemText(), h.id);
    // Nothing is selected here; each caller picks a path by id and then calls Combo1_Click.
    Combo1->setCurrentIndex(-1);
    if (m_paths.isEmpty()) {
        MSFlexGrid1->setRows(1);
        m_steps.clear();
        enterNewPath();
        Picture1->show();
        Picture1->raise();
    }
}

// The combo index is used as an index into m_paths, which works because the items were added in
// m_paths order. Index −1 or out of range gives no path.
std::optional<PathHeader> frm停车费优惠签报审批路径设置::chosenPath() const
{
    const int i = Combo1->currentIndex();
    if (i < 0 || i >= m_paths.size())
        return std::nullopt;
    return m_paths.at(i);
}

// The mode lives only in the button caption, which enterNewPath and Combo1_Click set.
bool frm停车费优惠签报审批路径设置::isNewPath() const
{
    return Command8[0]->text() == QStringLiteral("取消");
}

bool frm停车费优惠签报审批路径设置::isNewStep() const
{
    return Command2->text() == QStringLiteral("取消");
}

// Puts the header boxes into new-path mode: the number box gets kAutoNumber and can be typed in,
// the range starts at 0 to 0, and delete is off because nothing is stored yet.
void frm停车费优惠签报审批路径设置::enterNewPath()
{
    Text2[0]->setText(kAutoNumber);
    Text2[0]->setReadOnly(false);
    Text2[1]->clear();
    Text2[2]->setText(QStringLiteral("0"));
    Text2[3]->setText(QStringLiteral("0"));
    Command8[2]->setEnabled(false);
    Command8[0]->setText(QStringLiteral("取消"));
    Text2[1]->setFocus();
}

// The grid and the step boxes are cleared before the lookup, so when no path is chosen nothing of
// the previous path stays on screen. A chosen path fills the header boxes, ends new-path and
// new-step mode and loads its steps.
void frm停车费优惠签报审批路径设置::Combo1_Click()
{
    MSFlexGrid1->setRows(1);
    m_steps.clear();
    m_shownStep.reset();
    for (QLineEdit *e : Text1)
        e->clear();
    Command4->setEnabled(false);
    const std::optional<PathHeader> h = chosenPath();
    // This copy of the header is what saves and deletes use, even if the combo is later changed
    // without activation.
    m_shownPath = h;
    if (!h)
        return;
    Command2->setText(QStringLiteral("新增"));
    Command4->setEnabled(true);
    Text2[0]->setText(h->number);
    Text2[0]->setReadOnly(true);
    Text2[1]->setText(h->name);
    Text2[2]->setText(h->above);
    Text2[3]->setText(h->upTo);
    Command8[0]->setText(QStringLiteral("新增"));
    Command8[2]->setEnabled(true);
    try {
        路径刷新();
    } catch (const db::Error &e) {
        showError(e);
    }
}

// Reloads the steps of the shown path by its number and refills the grid with painting switched
// off. A path with no steps goes into new-step mode; otherwise the last step is loaded into the
// boxes.
void frm停车费优惠签报审批路径设置::路径刷新()
{
    const std::optional<PathHeader> h = m_shownPath;
    if (!h)
        return;
    m_steps = stepsOf(h->number);
    m_shownStep.reset();
    MSFlexGrid1->setUpdatesEnabled(false);
    MSFlexGrid1->setRows(1);
    for (const PathStepRow &s : m_steps) {
        const int row = MSFlexGrid1->rows();
        MSFlexGrid1->setRows(row + 1);
        // Grid rows start at 1 below the header row, so a step's row number is its index plus one;
        // the first step goes in row 1 and shows "1".
        MSFlexGrid1->setTextMatrix(row, 0, QString::number(row));
        MSFlexGrid1->setTextMatrix(row, 1, s.deptText());
        MSFlexGrid1->setTextMatrix(row, 2, s.postText());
        MSFlexGrid1->setTextMatrix(row, 3, s.approver);
        MSFlexGrid1->setTextMatrix(row, 4, QString::number(s.id));
    }
    MSFlexGrid1->setUpdatesEnabled(true);
    if (m_steps.isEmpty())
        enterNewStep();
    else
        loadStep(int(m_steps.size()));
}

// Centres the 440 px panel across the dialog; at the initial width of 820 it starts at x = 190.
void frm停车费优惠签报审批路径设置::Command1_Click()
{
    Picture1->setGeometry(width() / 2 - 220, 44, 440, 210);
    Picture1->show();
    Picture1->raise();
}

void frm停车费优惠签报审批路径设置::Image1_Click()
{
    Picture1->hide();
}

// Index 0 is new or cancel, 1 save, 2 delete, and any other index hides the panel.
void frm停车费优惠签报审批路径设置::Command8_Click(int index)
{
    switch (index) {
    case 0:
        // Cancel with a chosen path reloads it through Combo1_Click, which also ends new-path
        // mode; with no path chosen the boxes stay in new mode.
        if (!isNewPath()) {
            enterNewPath();
        } else if (chosenPath()) {
            Combo1_Click();
        }
        return;
    case 1: {
        // Stops before any store call when refused reports that a box breaks its text limit.
        if (textlimits::refused(this, discounts::ApprovalPathTextBoxes()))
            return;
        try {
            if (isNewPath()) {
                // After a create the list is reloaded and the new path is selected by its id.
                const PathHeader h = createPath(Text2[0]->text(), Text2[1]->text(), Text2[2]->text(), Text2[3]->text());
                刷新审批流程();
                Combo1->setCurrentIndex(Combo1->findData(h.id));
                Combo1_Click();
            } else {
                // The path whose header the boxes show, by its key.
                const std::optional<PathHeader> h = m_shownPath;
                if (!h) {
                    msg::show(QStringLiteral("请先选择审批路径"));
                    return;
                }
                savePath(*h, Text2[1]->text(), Text2[2]->text(), Text2[3]->text());
                刷新审批流程();
                Combo1->setCurrentIndex(Combo1->findData(h->id));
                Combo1_Click();
            }
        } catch (const Refused &r) {
            msg::show(r.message());
            // When the store refuses because the path changed, the id is kept before 刷新审批流程 resets
            // m_shownPath and the path is reloaded by it. If it no longer exists, findData gives
            // −1 and Combo1_Click clears the grid and the step boxes.
            if (r.message() == kPathChangedMessage && m_shownPath) {
                // Shows the path as it is stored now.
                const qint64 id = m_shownPath->id;
                try {
                    刷新审批流程();
                    Combo1->setCurrentIndex(Combo1->findData(id));
                    Combo1_Click();
                } catch (const db::Error &e) {
                    showError(e);
                }
            }
        } catch (const db::Error &e) {
            showError(e);
        }
        return;
    }
    case 2: {
        // Nothing is deleted while the header boxes hold a new, unsaved path.
        const std::optional<PathHeader> h = m_shownPath;
        if (!h || isNewPath())
            return;
        if (msg::askDefaultNo(QStringLiteral("确认要删除") + h->name + QStringLiteral("这个审批路径？")) != msg::Yes)
            return;
        try {
            deletePath(h->id);
        } catch (const Refused &r) {
            msg::show(r.message());
        } catch (const db::Error &e) {
            showError(e);
            return;
        }
        MSFlexGrid1->setRows(1);
        m_steps.clear();
        for (QLineEdit *e : Text1)
            e->clear();
        try {
            刷新审批流程();
        } catch (const db::Error &e) {
            showError(e);
        }
        // The panel closes only while paths remain; with none left, 刷新审批流程 has opened it in
        // new-path mode.
        if (!m_paths.isEmpty())
            Picture1->hide();
        msg::show(QStringLiteral("删除完成！"));
        return;
    }
    default:
        Picture1->hide();
        return;
    }
}

// ---------------------------------------------------------------- steps

void frm停车费优惠签报审批路径设置::loadStep(int row)
{
    TreeView1->hide();
    List1->hide();
    if (row < 1 || row > m_steps.size())
        return;
    const PathStepRow &s = m_steps.at(row - 1);
    m_shownStep = s;
    MSFlexGrid1->setRow(row);
    MSFlexGrid1->selectRow(row);
    Text1[0]->setText(QString::number(row));
    Text1[1]->setText(s.deptText());
    // The approver is appended in brackets; Command3 reads the post back through OfficeCodeOf.
    Text1[2]->setText(s.postText() + u'[' + s.approver + u']');
    Command2->setText(QStringLiteral("新增"));
    for (QPushButton *b : {Command4, Command7[0], Command7[1]})
        b->setEnabled(true);
    try {
        员工列表(s.deptText());
    } catch (const db::Error &e) {
        showError(e);
    }
}

// The number shown is one past the last step, e.g. 4 for a path with 3 steps. Delete and move are
// off because no stored step is shown.
void frm停车费优惠签报审批路径设置::enterNewStep()
{
    m_shownStep.reset();
    Text1[0]->setText(QString::number(m_steps.size() + 1));
    Text1[1]->clear();
    Text1[2]->clear();
    Command2->setText(QStringLiteral("取消"));
    for (QPushButton *b : {Command4, Command7[0], Command7[1]})
        b->setEnabled(false);
}

void frm停车费优惠签报审批路径设置::MSFlexGrid1_Click()
{
    loadStep(MSFlexGrid1->row());
}

// Toggles new-step mode. Cancel returns to the grid's current row clamped into 1..steps, so row 0
// becomes 1; with no steps the boxes stay in new mode.
void frm停车费优惠签报审批路径设置::Command2_Click()
{
    if (!isNewStep())
        enterNewStep();
    else if (!m_steps.isEmpty())
        loadStep(std::clamp(MSFlexGrid1->row(), 1, int(m_steps.size())));
}

// Needs a stored path. Department and post codes come from the box texts through OfficeCodeOf, and
// an empty code means that picker was not used.
void frm停车费优惠签报审批路径设置::Command3_Click()
{
    const std::optional<PathHeader> h = m_shownPath;
    if (!h || isNewPath()) {
        msg::show(QStringLiteral("请先选择或保存审批路径"));
        return;
    }
    const QString dept = OfficeCodeOf(Text1[1]->text());
    const QString post = OfficeCodeOf(Text1[2]->text());
    if (dept.isEmpty()) {
        msg::show(QStringLiteral("请选择部门"));
        return;
    }
    if (post.isEmpty()) {
        msg::show(QStringLiteral("请选择岗位"));
        return;
    }
    try {
        if (isNewStep()) {
            // 路径刷新 then loads the last row into the boxes.
            addStep(h->number, dept, post);
            路径刷新();
        } else {
            // The step whose values the boxes show, by its key.
            if (!m_shownStep)
                return;
            const qint64 id = m_shownStep->id;
            // After the reload the step is found again by its id, because its row can differ from
            // before.
            updateStep(*m_shownStep, dept, post);
            路径刷新();
            loadStep(rowOfStep(id));
        }
    } catch (const Refused &r) {
        msg::show(r.message());
        路径刷新();
    } catch (const db::Error &e) {
        showError(e);
    }
}

// Returns the 1-based grid row of the step with this id, or −1 when it is gone, which loadStep
// ignores.
int frm停车费优惠签报审批路径设置::rowOfStep(qint64 id) const
{
    for (int i = 0; i < m_steps.size(); ++i)
        if (m_steps.at(i).id == id)
            return i + 1;
    return -1;
}

void frm停车费优惠签报审批路径设置::Command4_Click()
{
    if (isNewStep() || !m_shownStep)
        return;
    // The step is copied before the question, so the delete goes by the step shown when the button
    // was pressed.
    const PathStepRow shown = *m_shownStep;
    if (msg::askDefaultNo(QStringLiteral("确认要删除") + Text1[2]->text() + QStringLiteral("这个审批环节？")) != msg::Yes)
        return;
    try {
        deleteStep(shown);
        路径刷新();
    } catch (const Refused &r) {
        msg::show(r.message());
        路径刷新();
    } catch (const db::Error &e) {
        showError(e);
    }
}

// Index 0 moves the shown step up and 1 moves it down. A move with no neighbour stops here: row 1
// up gives other = 0, and the last row down gives other = size + 1. When moveStep returns false
// nothing is reloaded; otherwise the step is found again by id so the selection follows it.
void frm停车费优惠签报审批路径设置::Command7_Click(int index)
{
    if (isNewStep() || !m_shownStep)
        return;
    const qint64 id = m_shownStep->id;
    const int row = rowOfStep(id);
    const int other = index == 0 ? row - 1 : row + 1;
    if (row < 1 || other < 1 || other > m_steps.size())
        return;
    try {
        if (!moveStep(id, index == 0))
            return;
        路径刷新();
        loadStep(rowOfStep(id));
    } catch (const Refused &r) {
        msg::show(r.message());
        路径刷新();
    } catch (const db::Error &e) {
        showError(e);
    }
}

bool frm停车费优惠签报审批路径设置::eventFilter(QObject *watched, QEvent *event)
{
    // Gives column 1 the viewport width in twips less the other columns (600 + 3600 + 1800 + 0 =
    // 6000) and the cell margins, but never less than 3000. If that leaves 10000, the column gets
    // 4000; if it leaves 8000, room is 2000 and 3000 is used.
    if (watched == MSFlexGrid1->viewport() && event->type() == QEvent::Resize) {
        // The department column takes the room the others leave.
        int others = 0;
        for (int c = 0; c < MSFlexGrid1->cols(); ++c)
            if (c != 1)
                others += MSFlexGrid1->colWidth(c);
        const int room = FlexGrid::pixelsToTwips(MSFlexGrid1->viewport()->width() - 2) - others
                       - FlexGrid::pixelsToTwips(FlexGrid::kCellMargin * 2 * MSFlexGrid1->cols());
        MSFlexGrid1->setColWidth(1, std::max(room, 3000));
    }
    return QDialog::eventFilter(watched, event);
}

// Escape first closes an open picker; only when no picker is open does it close the dialog.
void frm停车费优惠签报审批路径设置::reject()
{
    if (TreeView1->isVisible() || List1->isVisible()) {
        TreeView1->hide();
        List1->hide();
        return;
    }
    QDialog::reject();
}

void frm停车费优惠签报审批路径设置::Command5_Click()
{
    close();
}
