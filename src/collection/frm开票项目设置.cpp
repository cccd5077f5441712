/*
 * A modal dialog that edits, for the office chosen in Combo1, how each charge item in use maps to
 * the tax-control disk (taxable subject, disk item code and name, tax rate). It also has side
 * panels to copy an office's stored settings to other offices, to set the four interface
 * directories through a folder picker, and to set the export numbering. The constructor builds the
 * widgets and loads the subject tree, the office list and the item rows. Choosing an office fills
 * columns 3 to 7 and takes a snapshot in m_loaded, and saving writes only rows that differ from
 * that snapshot. A cell click opens the Text1 overlay editor, and Enter moves it along the row.
 * Handlers that touch the database run inside trapped.
 */
#include "collection/frm开票项目设置.h"

#include "collection/invoicing_items.h"
#include "collection/text_limits.h"
#include "collection/vat_interface.h"
#include "common/database_file.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "common/money_input.h"
#include "common/office_scope.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace collection;

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

constexpr int kItemCodeRole = Qt::UserRole;
// Digits of the export numbering: the prefix, and the serial (an integer).
constexpr int kExportPrefixDigits = 3;
constexpr int kExportSerialDigits = 10;

// Builds a framed panel that starts hidden, with a bold title and a close button. The body layout
// and the close button come back through the references so the caller can fill and connect them.
// The close button is named "Image" plus the panel name's last character, e.g. "Picture3" gives
// "Image3".
QFrame *panel(const QString &name, const QString &title, QToolButton *&close, QWidget *parent, QVBoxLayout *&body)
{
    auto *f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::StyledPanel);
    body = new QVBoxLayout(f);
    body->setContentsMargins(6, 4, 6, 6);
    auto *head = new QHBoxLayout;
    auto *t = new QLabel(title, f);
    t->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    head->addWidget(t, 1);
    close = named(new QToolButton(f), QStringLiteral("Image") + name.right(1));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    head->addWidget(close);
    body->addLayout(head);
    f->hide();
    return f;
}

// Runs a handler; a database failure is shown, the window stays open.
template <class F>
void trapped(F f)
{
    try {
        f();
    } catch (const db::Error &e) {
        // The override cursor is restored before the message, so the message does not appear under
        // a busy cursor set before the failure.
        QApplication::restoreOverrideCursor();
        // Only db::Error is caught here; any other exception leaves the handler uncaught.
        msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
    }
}

} // namespace

frm开票项目设置::frm开票项目设置(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm开票项目设置"));
    setWindowTitle(QStringLiteral("开票项目设置"));
    setModal(true);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("请选择项目"), this));
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(220);
    top->addWidget(Combo1);
    top->addStretch();
    left->addLayout(top);

    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    // Columns: 0 serial, 1 "DH XM" of the charge item, 2 display name, 3 taxable subject, 4 disk
    // item code, 5 disk item name, 6 rate, 7 the stored setting's ID.
    MSFlexGrid1->setCols(8);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFormatString(QStringLiteral("^序|<收费项目|<显示名称|<应税科目|<税控盘对应项目编号|<税控盘对应项目名称|>税率（%）|"));
    // Width 0 keeps column 7 (the stored ID) out of sight; it is still read when saving.
    const int widths[] = {450, 1800, 1100, 2400, 2300, 1700, 950, 0};
    for (int c = 0; c < 8; ++c) {
        MSFlexGrid1->setColWidth(c, widths[c]);
        MSFlexGrid1->setFixedAlignment(c, 4);
    }
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(MSFlexGrid1, 1);
    // The editor is a child of the viewport, so the cell rectangle from visualRect can be used
    // directly as its geometry. The event filter limits what can be typed into it.
    Text1 = named(new QLineEdit(MSFlexGrid1->viewport()), QStringLiteral("Text1"));
    Text1->hide();
    Text1->installEventFilter(this);
    // The "…" button is placed at the right edge of a subject cell (column 3) and toggles the
    // subject tree panel.
    Command3 = named(new QPushButton(QStringLiteral("…"), MSFlexGrid1->viewport()), QStringLiteral("Command3"));
    Command3->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Command1 = named(new QPushButton(QStringLiteral("保存"), this), QStringLiteral("Command1"));
    Command2 = named(new QPushButton(QStringLiteral("退出"), this), QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    left->addLayout(buttons);
    outer->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    const QString sides[] = {QStringLiteral("应用到其他项目"), QStringLiteral("接口文件目录设置"), QStringLiteral("接口文件编号设置")};
    for (int i = 0; i < 3; ++i) {
        // The three side buttons stay disabled until an office is chosen, because each of them
        // works on officeCode() or officeName().
        Label2[i] = named(new QPushButton(sides[i], this), QStringLiteral("Label2(%1)").arg(i));
        Label2[i]->setFlat(true);
        Label2[i]->setEnabled(false);
        right->addWidget(Label2[i]);
    }
    QVBoxLayout *b = nullptr;

    Picture1 = panel(QStringLiteral("Picture1"), QStringLiteral("应用到其他项目"), Image1, this, b);
    b->addWidget(new QLabel(QStringLiteral("请选择应用到的项目"), Picture1));
    List1 = named(new QListWidget(Picture1), QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    b->addWidget(List1);
    Command4 = named(new QPushButton(QStringLiteral("应用"), Picture1), QStringLiteral("Command4"));
    b->addWidget(Command4, 0, Qt::AlignRight);
    right->addWidget(Picture1);

    Picture2 = panel(QStringLiteral("Picture2"), QStringLiteral("接口文件目录设置"), Image2, this, b);
    auto *g2 = new QGridLayout;
    // The order (export, write-back, backup, manual) is also the order of Text2, Command6 and
    // VatInterfaceDirs used when loading and saving.
    const QString dirLabels[] = {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
                                 QStringLiteral("手动导出目录")};
    const QString dirLabelNames[] = {QStringLiteral("Label1(4)"), QStringLiteral("Label1(5)"), QStringLiteral("Label1(6)"),
                                     QStringLiteral("Label1(13)")};
    for (int i = 0; i < 4; ++i) {
        g2->addWidget(named(new QLabel(dirLabels[i], Picture2), dirLabelNames[i]), i, 0);
        Text2[i] = named(new QLineEdit(Picture2), QStringLiteral("Text2(%1)").arg(i));
        Text2[i]->setMinimumWidth(220);
        g2->addWidget(Text2[i], i, 1);
        Command6[i] = named(new QPushButton(QStringLiteral("…"), Picture2), QStringLiteral("Command6(%1)").arg(i));
        Command6[i]->setFixedWidth(30);
        g2->addWidget(Command6[i], i, 2);
    }
    b->addLayout(g2);
    Command5 = named(new QPushButton(QStringLiteral("保存"), Picture2), QStringLiteral("Command5"));
    b->addWidget(Command5, 0, Qt::AlignRight);
    right->addWidget(Picture2);

    Picture3 = panel(QStringLiteral("Picture3"), QStringLiteral("接口文件目录设置"), Image3, this, b);
    // The panel's title names the directory being picked.
    Label1_7 = named(Picture3->findChild<QLabel *>(), QStringLiteral("Label1(7)"));
    Drive1 = named(new QComboBox(Picture3), QStringLiteral("Drive1"));
    // One entry per filesystem root; choosing one lists that root in Dir1.
    for (const QFileInfo &d : QDir::drives())
        Drive1->addItem(d.absolutePath());
    b->addWidget(Drive1);
    Dir1 = named(new QListWidget(Picture3), QStringLiteral("Dir1"));
    Dir1->setMinimumHeight(140);
    b->addWidget(Dir1);
    Text3 = named(new QLineEdit(Picture3), QStringLiteral("Text3"));
    b->addWidget(Text3);
    Text4 = named(new QLineEdit(Picture3), QStringLiteral("Text4"));
    // Text4 stays hidden until a new folder has been made and is waiting for its name.
    Text4->hide();
    b->addWidget(Text4);
    auto *pb = new QHBoxLayout;
    Command9 = named(new QPushButton(QStringLiteral("新建文件夹"), Picture3), QStringLiteral("Command9"));
    Command8 = named(new QPushButton(QStringLiteral("取消"), Picture3), QStringLiteral("Command8"));
    Command7 = named(new QPushButton(QStringLiteral("确定"), Picture3), QStringLiteral("Command7"));
    pb->addWidget(Command9);
    pb->addStretch();
    pb->addWidget(Command8);
    pb->addWidget(Command7);
    b->addLayout(pb);
    right->addWidget(Picture3);

    Picture4 = panel(QStringLiteral("Picture4"), QStringLiteral("接口文件编号设置"), Image4, this, b);
    auto *g4 = new QGridLayout;
    g4->addWidget(new QLabel(QStringLiteral("编号字"), Picture4), 0, 0);
    g4->addWidget(new QLabel(QStringLiteral("起始编号"), Picture4), 0, 1);
    for (int i = 0; i < 2; ++i) {
        Text5[i] = named(new QLineEdit(Picture4), QStringLiteral("Text5(%1)").arg(i));
        Text5[i]->installEventFilter(this);
        g4->addWidget(Text5[i], 1, i);
    }
    // Typing stops at the numbers' lengths. Pasted or dropped text is held to
    // digits too (the key filter sees only typed keys) but is never cut: a
    // number that does not fit stays whole and is refused at saving.
    textlimits::limitTyping(Text5[0], kExportPrefixDigits);
    textlimits::limitTyping(Text5[1], kExportSerialDigits);
    for (QLineEdit *e : Text5)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]*")), e));
    b->addLayout(g4);
    // The "at most 3 digits" hint applies to the prefix; the serial box allows kExportSerialDigits
    // digits.
    b->addWidget(new QLabel(QStringLiteral("（数字，最多3位，第一位不能为0）"), Picture4));
    Label1_11 = named(new QLabel(QStringLiteral("【说明】导出文件的编号将从000000001开始"), Picture4), QStringLiteral("Label1(11)"));
    Label1_11->setWordWrap(true);
    b->addWidget(Label1_11);
    Command10 = named(new QPushButton(QStringLiteral("确定"), Picture4), QStringLiteral("Command10"));
    b->addWidget(Command10, 0, Qt::AlignRight);
    right->addWidget(Picture4);

    Picture5 = panel(QStringLiteral("Picture5"), QStringLiteral("应税科目选择"), Image5, this, b);
    TreeView1 = named(new QTreeWidget(Picture5), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumHeight(180);
    b->addWidget(TreeView1);
    Text6 = named(new QLineEdit(Picture5), QStringLiteral("Text6"));
    b->addWidget(Text6);
    Command11 = named(new QPushButton(QStringLiteral("确定"), Picture5), QStringLiteral("Command11"));
    b->addWidget(Command11, 0, Qt::AlignRight);
    right->addWidget(Picture5);
    right->addStretch();
    auto *rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(360);
    outer->addWidget(rightBox);
    resize(1200, 600);
    // Saving needs an office, so the save button waits for Combo1_Click to enable it.
    Command1->setEnabled(false);
    // Enter belongs to the cell editor and the boxes, never to a button.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // activated fires only on a user choice, so the setCurrentIndex(-1) during loading does not
    // run Combo1_Click.
    connect(Combo1, &QComboBox::activated, this, [this] { trapped([this] { Combo1_Click(); }); });
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) { MSFlexGrid1_Click(r, c); });
    // Scrolling moves the cell away from the overlay editor, so the editor is hidden instead of
    // being left over a different cell.
    connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
    connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { Text1_Enter(); });
    connect(Command1, &QPushButton::clicked, this, [this] { trapped([this] { Command1_Click(); }); });
    // Exit just accepts the dialog; edits that were not saved are dropped without asking.
    connect(Command2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(Label2[i], &QPushButton::clicked, this, [this, i] { trapped([this, i] { Label2_Click(i); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { trapped([this] { Command4_Click(); }); });
    // Picture1 is shown with the grid disabled (Label2_Click), so closing it has to enable the
    // grid again.
    connect(Image1, &QToolButton::clicked, this, [this] {
        Picture1->hide();
        MSFlexGrid1->setEnabled(true);
    });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { Text6->setText(n->text(0)); });
    connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(Image5, &QToolButton::clicked, Picture5, &QWidget::hide);
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    for (int i = 0; i < 4; ++i)
        connect(Command6[i], &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
    connect(Image2, &QToolButton::clicked, Picture2, &QWidget::hide);
    connect(Drive1, &QComboBox::activated, this, [this] { showFolder(Drive1->currentText()); });
    // Each Dir1 item carries its absolute path (or the parent's path for "..") in Qt::UserRole.
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        showFolder(item->data(Qt::UserRole).toString());
    });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command8, &QPushButton::clicked, Picture3, &QWidget::hide);
    connect(Image3, &QToolButton::clicked, Picture3, &QWidget::hide);
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Text4, &QLineEdit::returnPressed, this, [this] { Text4_Enter(); });
    connect(Text5[0], &QLineEdit::textChanged, this, [this] { updatePreview(); });
    connect(Text5[1], &QLineEdit::textChanged, this, [this] { updatePreview(); });
    connect(Command10, &QPushButton::clicked, this, [this] { trapped([this] { Command10_Click(); }); });
    connect(Image4, &QToolButton::clicked, Picture4, &QWidget::hide);

    // A database failure while loading is shown, and the dialog still opens with whatever was
    // filled before the failure.
    trapped([this] {
        科目列表();
        ::LoadOfficeList(Combo1, OfficeListRule::InvoicingItems);
        // No office starts selected; the item columns beyond 2 stay empty until the user chooses
        // one.
        Combo1->setCurrentIndex(-1);
        const QList<ChargeItemRow> items = LoadChargeItemsInUse();
        // One row per charge item in use, plus the header row 0.
        MSFlexGrid1->setRows(1 + int(items.size()));
        for (int i = 0; i < items.size(); ++i) {
            const ChargeItemRow &it = items.at(i);
            const int r = i + 1;
            MSFlexGrid1->setTextMatrix(r, 0, QString::number(r));
            // Later code finds the item by the text before the first space of this cell (its DH).
            MSFlexGrid1->setTextMatrix(r, 1, it.DH + u' ' + it.XM);
            MSFlexGrid1->setTextMatrix(r, 2, it.显示名称);
            MSFlexGrid1->setTextMatrix(r, 3, it.科目代号.isEmpty() ? QString() : it.科目代号 + u' ' + it.科目名称);
            // The item's own default subject, which an office without a
            // stored one shows.
            MSFlexGrid1->setRowData(r, MSFlexGrid1->textMatrix(r, 3));
        }
    });
}

// The office code is taken from the combo's visible text by OfficeCodeOf.
QString frm开票项目设置::officeCode() const { return OfficeCodeOf(Combo1->currentText()); }

QString frm开票项目设置::officeName() const
{
    // Only the second space-separated word of the combo text is used, e.g. "01 总部" gives "总部".
    // This name selects the directory configuration.
    return Combo1->currentText().section(u' ', 1, 1, QString::SectionSkipEmpty);
}

// Rebuilds the subject tree in two passes. The first pass adds every subject at top level and keys
// it by code, with its parent's code in UserRole. The second pass moves each node under its
// parent.
void frm开票项目设置::科目列表()
{
    TreeView1->clear();
    // With duplicate codes the later subject wins in byCode and becomes the parent that children
    // attach to.
    const QList<AccountSubject> subjects = LoadAccountSubjects();
    QHash<QString, QTreeWidgetItem *> byCode;
    QList<QTreeWidgetItem *> nodes;
    for (const AccountSubject &s : subjects) {
        auto *n = new QTreeWidgetItem(TreeView1, {s.科目代号 + u' ' + s.科目名称});
        n->setData(0, Qt::UserRole, s.上级科目代号);
        byCode.insert(s.科目代号, n);
        nodes << n;
    }
    // The walk goes backwards and each node is inserted at child index 0, so siblings keep the
    // list order. For siblings A then B, B is inserted first and A then goes in front of it. A
    // node that is moved takes its already attached children with it.
    for (int i = int(nodes.size()) - 1; i >= 0; --i) {
        QTreeWidgetItem *n = nodes.at(i);
        QTreeWidgetItem *parent = byCode.value(n->data(0, Qt::UserRole).toString());
        // A code that no subject has gives nullptr, and a subject that is its own parent stays at
        // top level.
        if (!parent || parent == n)
            continue;
        // A parent chain that comes back to the node stays where it is.
        bool cycle = false;
        for (QTreeWidgetItem *p = parent; p; p = p->parent())
            cycle = cycle || p == n;
        if (cycle)
            continue;
        // The node is taken out of wherever it lies now before it is inserted under its parent.
        QTreeWidgetItem *taken = n->parent() ? n->parent()->takeChild(n->parent()->indexOfChild(n))
                                             : TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(n));
        parent->insertChild(0, taken);
        parent->setExpanded(false);
    }
}

void frm开票项目设置::hideEditor()
{
    Text1->hide();
    Command3->hide();
}

// With false, the apply panel (and the grid it disabled) is left as it is.
void frm开票项目设置::hidePanels(bool includingApply)
{
    if (includingApply)
        Picture1->hide();
    for (QFrame *p : {Picture2, Picture3, Picture4, Picture5})
        p->hide();
}

// Loads the chosen office's settings into the grid and records what the grid showed, which is what
// saving compares against.
void frm开票项目设置::Combo1_Click()
{
    hideEditor();
    hidePanels(true);
    const QList<TaxItemSetting> settings = LoadTaxItemSettings(officeCode());
    // Repainting is paused while every row is rewritten, and resumed once the snapshot is taken.
    MSFlexGrid1->setUpdatesEnabled(false);
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        // Columns 4 to 7 are cleared so that values from the office shown before do not carry over
        // to rows this office has no setting for.
        for (int c = 4; c < 8; ++c)
            MSFlexGrid1->setTextMatrix(r, c, QString());
        // Each office starts from the item's own subject, not the one of the
        // office shown before.
        MSFlexGrid1->setTextMatrix(r, 3, MSFlexGrid1->rowData(r).toString());
    }
    // One snapshot per data row, rebuilt from scratch for each office choice.
    m_loaded = QList<LoadedRow>(qMax(0, MSFlexGrid1->rows() - 1));
    for (const TaxItemSetting &s : settings) {
        for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
            // A setting is matched to a row by the DH before the first space in column 1.
            if (MSFlexGrid1->textMatrix(r, 1).section(u' ', 0, 0) != s.DH)
                continue;
            MSFlexGrid1->setTextMatrix(r, 4, s.SKDH);
            MSFlexGrid1->setTextMatrix(r, 5, s.SKXM);
            MSFlexGrid1->setTextMatrix(r, 6, s.税率);
            // A stored subject that names no account leaves the text shown.
            if (!s.科目名称.isEmpty())
                MSFlexGrid1->setTextMatrix(r, 3, s.应税科目 + u' ' + s.科目名称);
            MSFlexGrid1->setTextMatrix(r, 7, QString::number(s.ID));
            m_loaded[r - 1].stored = s;
            // Each stored setting fills at most the first row with its DH.
            break;
        }
    }
    // The snapshot is taken after filling, so a row without a setting records its default subject
    // and empty columns 4 to 6.
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        for (int c = 3; c <= 6; ++c)
            m_loaded[r - 1].texts[c - 3] = MSFlexGrid1->textMatrix(r, c);
    MSFlexGrid1->setUpdatesEnabled(true);
    Command1->setEnabled(true);
    MSFlexGrid1->setEnabled(true);
    for (QPushButton *l : Label2)
        l->setEnabled(true);
    // The copy targets are every other office in the combo. Selections made for the office shown
    // before are lost.
    List1->clear();
    for (int i = 0; i < Combo1->count(); ++i)
        if (i != Combo1->currentIndex())
            List1->addItem(Combo1->itemText(i));
}

// Places Text1 over the cell with the cell's text selected. The subject column (3) is read-only
// there and gets the "…" button, so a subject can only come from the tree.
void frm开票项目设置::openEditor(int row, int col)
{
    m_editRow = row;
    m_editCol = col;
    MSFlexGrid1->setCurrentCell(row, col);
    const QRect cell = MSFlexGrid1->visualRect(MSFlexGrid1->model()->index(row, col));
    Text1->setGeometry(cell);
    // Typing stops at the column's length; a longer stored text stays whole
    // (and is refused when the settings are saved).
    textlimits::limitTyping(Text1, collection::InvoicingItemsCellLimit(col));
    Text1->setText(MSFlexGrid1->textMatrix(row, col));
    Text1->setReadOnly(col == 3);
    Text1->show();
    Text1->raise();
    Text1->setFocus();
    Text1->selectAll();
    if (col == 3) {
        // cell.right() is the last pixel of the cell, so starting 24 pixels before it with a width
        // of 25 makes the button end exactly at the cell's right edge.
        Command3->setGeometry(cell.right() - 24, cell.top(), 25, cell.height());
        Command3->show();
        Command3->raise();
    } else {
        Command3->hide();
    }
}

void frm开票项目设置::MSFlexGrid1_Click(int row, int col)
{
    hideEditor();
    hidePanels(false);
    // Clicks on the header row, or on a grid with no item rows, open nothing. Only columns 3 to 6
    // can be edited.
    if (MSFlexGrid1->rows() < 2 || row < 1)
        return;
    if (col >= 3 && col <= 6)
        openEditor(row, col);
}

// Writes the editor's text into its cell and moves the editor to the next column, closing it after
// the rate column (6). Enter on the read-only subject cell therefore just moves on to column 4.
void frm开票项目设置::Text1_Enter()
{
    if (m_editRow < 1 || !Text1->isVisible())
        return;
    // Settings edited but not saved cannot be copied to other offices.
    Label2[0]->setEnabled(false);
    // Copying stays disabled until Combo1_Click runs again, which happens after a successful save.
    MSFlexGrid1->setTextMatrix(m_editRow, m_editCol, Text1->text());
    if (m_editCol == 6) {
        hideEditor();
        return;
    }
    const int next = m_editCol + 1;
    Picture5->hide();
    openEditor(m_editRow, next);
    // An empty disk item name is offered from the charge item's name, e.g. "A01 水费" gives "水费".
    // The offer is only in the editor; it is not in the cell until Enter or saving takes it.
    if (next == 5 && Text1->text().isEmpty())
        Text1->setText(MSFlexGrid1->textMatrix(m_editRow, 1).section(u' ', 1));
}

// Filters typed keys only. Keys with no text, Backspace, Enter, Delete and Tab always pass, and a
// refused key is swallowed by returning true.
bool frm开票项目设置::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const QString t = k->text();
    const bool control = t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return ||
                         k->key() == Qt::Key_Enter || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Tab;
    // isDigit also accepts digits of other scripts, so the code point below 128 keeps input to
    // ASCII 0–9.
    const bool digit = t.size() == 1 && t.at(0).isDigit() && t.at(0).unicode() < 128;
    if (watched == Text1 && !control) {
        // In the disk code column only digits are accepted. In the rate column, digits and a
        // single decimal point are accepted.
        if (m_editCol == 4 && !digit)
            return true;
        if (m_editCol == 6 && !digit && !(t == QStringLiteral(".") && !Text1->text().contains(u'.')))
            return true;
    }
    if ((watched == Text5[0] || watched == Text5[1]) && !control) {
        auto *box = static_cast<QLineEdit *>(watched);
        // A 0 typed at the start of a numbering box is refused, so the first digit is never 0,
        // matching the validator.
        if (!digit || (t == QStringLiteral("0") && box->cursorPosition() == 0))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Checks every row before writing anything; the first row with a problem stops the save with a
// message that names it. Rows whose columns 4 to 6 are all empty are not checked for completeness
// and are not written.
void frm开票项目设置::Command1_Click()
{
    // A value still in the cell editor (typed without Enter, or the name
    // offered from the item) is taken as Enter takes it.
    if (Text1->isVisible() && m_editRow >= 1 && m_editRow < MSFlexGrid1->rows()
        && Text1->text() != MSFlexGrid1->textMatrix(m_editRow, m_editCol))
        Text1_Enter();
    QList<TaxItemEdit> rows;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        const QString c4 = MSFlexGrid1->textMatrix(r, 4), c5 = MSFlexGrid1->textMatrix(r, 5),
                      c6 = MSFlexGrid1->textMatrix(r, 6);
        const bool any = !c4.isEmpty() || !c5.isEmpty() || !c6.isEmpty();
        // The rate is read with four decimals allowed. Text that is not a number is reported as
        // incomplete data rather than as a bad rate.
        const money_input::Checked rate = money_input::figure(c6, money_input::kFourDecimals);
        if (any && (c4.isEmpty() || c5.isEmpty() || c6.isEmpty() || rate.refusal == money_input::Refusal::NotANumber)) {
            msg::show(QStringLiteral("第%1行，数据不完整，请核对").arg(r));
            return;
        }
        if (any && rate.refusal == money_input::Refusal::TooManyDecimals) {
            msg::show(QStringLiteral("第%1行，税率").arg(r) + money_input::refusalText(rate.refusal, money_input::kFourDecimals)
                      + QStringLiteral("，请核对"));
            return;
        }
        if (any && !IsValidTaxRate(c6)) {
            msg::show(QStringLiteral("第%1行，税率必须在0到100之间，请核对").arg(r));
            return;
        }
        // A cell longer than its column (typed cells stop at it, a stored
        // one is shown whole) is refused here, naming the row and the field.
        for (const int col : {4, 5}) {
            // The field in the message is named by the column's header text, and the length is
            // checked against column SKDH or SKXM of 税控盘收费项目设置.
            const QString problem = textlimits::checkValue(
                MSFlexGrid1->textMatrix(0, col).trimmed(), QStringLiteral("税控盘收费项目设置"),
                col == 4 ? QStringLiteral("SKDH") : QStringLiteral("SKXM"), MSFlexGrid1->textMatrix(r, col));
            if (!problem.isEmpty()) {
                msg::show(QStringLiteral("第%1行，").arg(r) + problem, msg::Icon::Information);
                return;
            }
        }
        // Reaching this point with c4 empty means columns 4 to 6 are all empty, because a partly
        // filled row already returned above.
        if (c4.isEmpty())
            continue;
        // A row the user did not change is not written: what another
        // workstation stored for it meanwhile stays.
        const LoadedRow *loaded = r - 1 < m_loaded.size() ? &m_loaded.at(r - 1) : nullptr;
        bool changed = !loaded;
        for (int c = 3; c <= 6 && !changed; ++c)
            changed = MSFlexGrid1->textMatrix(r, c) != loaded->texts[c - 3];
        if (!changed)
            continue;
        // The ID comes from hidden column 7 and is 0 when the row had no stored setting. The
        // subject is sent as its code, the text before the first space.
        TaxItemEdit edit{MSFlexGrid1->textMatrix(r, 7).toLongLong(), MSFlexGrid1->textMatrix(r, 1).section(u' ', 0, 0),
                         MSFlexGrid1->textMatrix(r, 3).section(u' ', 0, 0), c4, c5, c6, {}};
        if (loaded)
            edit.loaded = loaded->stored;
        rows.append(edit);
    }
    // When nothing differs from the snapshot, nothing is written and no message is shown.
    if (rows.isEmpty())
        return;
    hideEditor();
    // A returned item code means another workstation changed that item's setting since it was
    // loaded, and nothing was saved. The message names the item by its full "DH XM" text when a
    // row has that code.
    if (const std::optional<QString> item = SaveTaxItemSettings(officeCode(), rows)) {
        QString name = *item;
        for (int r = 1; r < MSFlexGrid1->rows(); ++r)
            if (MSFlexGrid1->textMatrix(r, 1).section(u' ', 0, 0) == *item)
                name = MSFlexGrid1->textMatrix(r, 1);
        msg::show(QStringLiteral("“") + name + QStringLiteral("”的开票设置已被其他工作站修改，本次没有保存，请重新选择项目后再修改"),
                  msg::Icon::Information);
        return;
    }
    // Reloading after a save refreshes the IDs and the snapshot, so a second save writes only
    // newer changes.
    Combo1_Click();
}

// Index 0 copies settings to other offices and disables the grid while its panel shows, index 1
// edits the directories, and any other index edits the numbering.
void frm开票项目设置::Label2_Click(int index)
{
    hidePanels(false);
    hideEditor();
    if (index == 0) {
        MSFlexGrid1->setEnabled(false);
        Picture1->show();
    } else if (index == 1) {
        // The boxes are cleared first, so an office with no directory configuration shows blanks
        // instead of the previous office's folders.
        for (QLineEdit *t : Text2)
            t->clear();
        if (const std::optional<VatInterfaceDirs> d = ReadVatInterfaceDirs(officeName())) {
            Text2[0]->setText(d->exportDir);
            Text2[1]->setText(d->writeBackDir);
            Text2[2]->setText(d->backupDir);
            Text2[3]->setText(d->manualDir);
        }
        Picture2->show();
    } else {
        获取编号();
        Picture4->show();
    }
}

// Copies this office's stored settings, not unsaved grid edits, to each selected office, replacing
// theirs. A count of 0 means this office has nothing stored.
void frm开票项目设置::Command4_Click()
{
    QStringList targets;
    for (QListWidgetItem *item : List1->selectedItems())
        targets << OfficeCodeOf(item->text());
    if (targets.isEmpty()) {
        msg::show(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
        return;
    }
    // 是 deletes the chosen offices' own settings: Enter copies nothing.
    if (msg::askDefaultNo(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\r\n是否要继续应用？")) != msg::Yes)
        return;
    if (ApplyTaxItemSettings(officeCode(), targets) == 0) {
        msg::show(QStringLiteral("本项目没有保存过开票设置，没有可应用的内容"));
        return;
    }
    msg::show(QStringLiteral("应用到其他项目完成！"));
    Picture1->hide();
    MSFlexGrid1->setEnabled(true);
}

// Toggles the subject tree and selects the node whose "code name" text equals the cell's text, if
// there is one.
void frm开票项目设置::Command3_Click()
{
    Picture5->setVisible(!Picture5->isVisible());
    Text6->setText(MSFlexGrid1->textMatrix(m_editRow, 3));
    if (Text6->text().isEmpty())
        return;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if ((*it)->text(0) == Text6->text()) {
            TreeView1->setCurrentItem(*it);
            TreeView1->scrollToItem(*it);
            break;
        }
}

void frm开票项目设置::Command11_Click()
{
    // With no row edited yet there is no cell to put the subject into.
    if (m_editRow < 1)
        return;
    // The editor is moved back to the subject column so that Text1_Enter stores the subject there
    // and then moves on to column 4.
    if (m_editCol != 3)
        openEditor(m_editRow, 3);
    Text1->setText(Text6->text());
    Text1_Enter();
}

// The loaded numbering is kept in m_numbering so that saving can tell whether another workstation
// changed it in the meantime.
void frm开票项目设置::获取编号()
{
    m_numbering = LoadExportNumbering(officeCode());
    Text5[0]->setText(m_numbering.编号字);
    Text5[1]->setText(m_numbering.起始编号);
}

void frm开票项目设置::updatePreview()
{
    // The serial is zero-padded to 8 digits after the prefix, e.g. prefix "12" and start "5"
    // preview as "1200000005". An empty start shows the prefix alone.
    const QString start = Text5[1]->text().isEmpty() ? QString()
                                                     : QStringLiteral("%1").arg(Text5[1]->text().toLongLong(), 8, 10, QChar(u'0'));
    Label1_11->setText(QStringLiteral("【说明】导出文件的编号将从") + Text5[0]->text() + start + QStringLiteral("开始"));
}

void frm开票项目设置::Command10_Click()
{
    // An empty result means the numbering was saved; otherwise the result is the text of the
    // refusal.
    const QString refused = SaveExportNumbering(officeCode(), Text5[0]->text(), Text5[1]->text(), m_numbering);
    if (!refused.isEmpty()) {
        msg::show(refused);
        // Changed at another workstation: the boxes show what is stored now.
        if (refused == kNumberingChanged)
            获取编号();
        return;
    }
    Picture4->hide();
}

// Checks the four folders in order, stopping at the first bad one. It then writes the
// configuration by office name and creates any folder that is missing.
void frm开票项目设置::Command5_Click()
{
    // A folder the directory file would read back as another one (a comma,
    // a line break, a leading blank) is refused here, where it can be put
    // right.
    const QString labels[] = {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
                              QStringLiteral("手动导出目录")};
    for (int i = 0; i < 4; ++i) {
        if (const QString problem = VatDirectoryProblem(Text2[i]->text()); !problem.isEmpty()) {
            msg::show(labels[i] + problem + QStringLiteral("，请重新选择"));
            Text2[i]->setFocus();
            return;
        }
        // Each folder is made below when it is not there: never as the
        // database's own file.
        if (const QString refusal = db::databaseFolderRefusal(Text2[i]->text()); !refusal.isEmpty()) {
            msg::show(refusal, msg::Icon::Warning);
            Text2[i]->setFocus();
            return;
        }
    }
    const VatInterfaceDirs d{Text2[0]->text(), Text2[1]->text(), Text2[2]->text(), Text2[3]->text()};
    // The export refuses one folder for both (results would mix with the
    // files handed over): refuse it here, where it can be put right.
    if (!d.exportDir.trimmed().isEmpty() &&
        QDir::cleanPath(d.exportDir.trimmed()) == QDir::cleanPath(d.writeBackDir.trimmed())) {
        msg::show(QStringLiteral("导出文件目录和回写文件目录不能相同，请重新选择"));
        return;
    }
    if (!WriteVatInterfaceDirs(officeName(), d)) {
        msg::show(QStringLiteral("无法写入“") + QDir::toNativeSeparators(VatCfgPath(officeName())) + QStringLiteral("”"));
        return;
    }
    QStringList failed;
    // mkdir creates only the last level, so a folder whose parent is missing is reported. The
    // panel closes anyway, because the configuration has already been written.
    for (QLineEdit *t : Text2)
        if (!t->text().isEmpty() && !QDir(t->text()).exists() && !QDir().mkdir(t->text()))
            failed << t->text();
    if (!failed.isEmpty())
        msg::show(QStringLiteral("无法建立目录：") + failed.join(QStringLiteral("，")));
    Picture2->hide();
}

// Lists the subfolders of path by name, with ".." first unless path is a root. Text3 holds the
// folder being shown, which is what 确定 takes. Any pending rename box is hidden.
void frm开票项目设置::showFolder(const QString &path)
{
    const QDir dir(path);
    Dir1->clear();
    Text3->setText(QDir::cleanPath(dir.absolutePath()));
    Text4->hide();
    if (!dir.isRoot()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), Dir1);
        up->setData(Qt::UserRole, QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(".."))));
    }
    for (const QFileInfo &f : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto *item = new QListWidgetItem(f.fileName(), Dir1);
        item->setData(Qt::UserRole, f.absoluteFilePath());
    }
}

void frm开票项目设置::Command6_Click(int index)
{
    const QString labels[] = {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
                              QStringLiteral("手动导出目录")};
    Label1_7->setText(labels[index]);
    // Clicking the same "…" button again hides the picker. The index is recorded so that 确定 knows
    // which box to fill.
    Picture3->setVisible(!Picture3->isVisible());
    m_pickerIndex = index;
    const QString current = Text2[index]->text();
    // The picker starts at the box's folder when it exists, and at the home folder otherwise.
    showFolder(!current.isEmpty() && QDir(current).exists() ? current : QDir::homePath());
}

void frm开票项目设置::Command7_Click()
{
    const int i = m_pickerIndex;
    // The export, write-back and backup folders must differ from each other, compared as text. The
    // manual folder is not compared.
    if (i < 3) {
        for (int j = 0; j < 3; ++j)
            if (j != i && Text3->text() == Text2[j]->text()) {
                msg::show(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
                return;
            }
    }
    Text2[i]->setText(Text3->text());
    Picture3->hide();
}

void frm开票项目设置::Command9_Click()
{
    // Makes a folder in the folder shown, named "新建文件夹", or "新建文件夹1", "新建文件夹2" and so on when the
    // name is taken. It then selects the new folder and opens the rename box.
    const QString base = Text3->text();
    QString name = QStringLiteral("新建文件夹");
    for (int n = 1; QDir(base + u'/' + name).exists(); ++n)
        name = QStringLiteral("新建文件夹%1").arg(n);
    if (!QDir(base).mkdir(name)) {
        msg::show(QStringLiteral("无法在“") + base + QStringLiteral("”建立文件夹"));
        return;
    }
    m_newFolder = base + u'/' + name;
    showFolder(base);
    for (int i = 0; i < Dir1->count(); ++i)
        if (Dir1->item(i)->data(Qt::UserRole).toString() == QDir::cleanPath(m_newFolder))
            Dir1->setCurrentRow(i);
    Text4->setText(name);
    Text4->show();
    Text4->selectAll();
    Text4->setFocus();
}

void frm开票项目设置::Text4_Enter()
{
    // The rename stays in the new folder's parent, and a name containing '/' is refused, so the
    // folder cannot be moved elsewhere.
    const QString base = QFileInfo(m_newFolder).absolutePath();
    const QString target = base + u'/' + Text4->text();
    // A folder named as the database's -journal or -wal file would keep the
    // database from writing.
    if (const QString refusal = db::databaseFileRefusal(target); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning);
        return;
    }
    if (Text4->text().isEmpty() || Text4->text().contains(u'/') || !QDir().rename(m_newFolder, target)) {
        msg::show(QStringLiteral("无法把文件夹改名为“") + Text4->text() + QStringLiteral("”"));
        return;
    }
    // After the rename the list is shown again with the renamed folder selected, and Text3 points
    // at it, so 确定 takes the renamed folder.
    showFolder(base);
    for (int i = 0; i < Dir1->count(); ++i)
        if (Dir1->item(i)->data(Qt::UserRole).toString() == QDir::cleanPath(target))
            Dir1->setCurrentRow(i);
    Text3->setText(QDir::cleanPath(target));
    Text4->hide();
}
