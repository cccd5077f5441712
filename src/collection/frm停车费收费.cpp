/*
 * Builds the parking-fee collection window: the main area, the floating invoice panel and the
 * smaller floating panels. Each control is named, laid out and connected to a handler. The
 * constructor draws the three tick pictures first, because buildControls puts them into Image1 to
 * Image3; it then builds the three parts, applies the FeeCollectionTextBoxes limits and runs
 * Form_Load under RunTrapped. The floating panels are children of the window that sit outside its
 * layouts, and layoutFloating places them on every show and resize. eventFilter lets the invoice
 * panel be dragged and closed with Esc, and lets Space tick a receivable row.
 */
#include "collection/frm停车费收费.h"
#include "collection/text_limits.h"

// The window's controls: built, named and laid out here. Behaviour lives in
// the files by concern (payers, receivables, invoice, bills, later steps).

#include "common/grid.h"
#include "common/db.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/typed_date_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Draws a cell's picture in the middle of the cell (the tick column).
class CentredPicture : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the cell's background and selection with icon and text removed, then
    // paints the DecorationRole pixmap itself, centred on the cell. For a 16×16 picture the offset
    // is 7 each way, so its top left sits 7 pixels up and left of the cell centre. A cell whose
    // decoration holds no pixmap shows only its background.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        o.icon = QIcon();
        o.features &= ~QStyleOptionViewItem::HasDecoration;
        o.text.clear();
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pm.isNull())
            painter->drawPixmap(option.rect.center() - QPoint(pm.width() / 2 - 1, pm.height() / 2 - 1), pm);
    }
};

// Makes a transparent 16×16 pixmap with a 13-wide square from (1,1), outlined in dark blue and
// filled with the given colour. The constructor makes white, red and green ones.
QPixmap tickBox(const QColor &fill)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0, 0, 192), 1));
    p.setBrush(fill);
    p.drawRect(1, 1, 13, 13);
    return pm;
}

template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    return named(new QPushButton(text, parent), name);
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // An empty name leaves the object name unset, as for the plain caption labels.
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A raised, boxed frame that fills its own background, so the controls under it do not show
// through. It starts hidden, and layoutFloating places it.
QFrame *floatingPanel(const QString &name, QWidget *parent)
{
    auto *f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Raised);
    f->setLineWidth(2);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

// A flat tool button showing ×, used as a panel's close control.
QToolButton *closePicture(const QString &name, QWidget *parent)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(QStringLiteral("×"));
    b->setAutoRaise(true);
    return b;
}

} // namespace

void frm停车费收费::RunTrapped(const std::function<void()> &handler)
{
    // A failing statement stops the handler's work and is reported; the
    // window stays open.
    try {
        handler();
    } catch (const db::Error &e) {
        // The override cursor is restored before the message, so a wait cursor set by the handler
        // does not stay over the box; only one level is undone. Exceptions other than db::Error
        // pass on.
        QApplication::restoreOverrideCursor();
        msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
    }
}

frm停车费收费::frm停车费收费(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("停车费收费"));
    resize(1280, 760);
    // The pictures must exist before buildControls copies them into Image1 to Image3: index 0 is
    // white, 1 red and 2 green.
    m_pictures[0] = tickBox(Qt::white);
    m_pictures[1] = tickBox(QColor(230, 0, 0));
    m_pictures[2] = tickBox(QColor(0, 170, 0));
    buildControls();
    buildInvoicePanel();
    buildFloatingPanels();
    // Applied once every box has been built, so each entry's control can be found.
    textlimits::apply(this, collection::FeeCollectionTextBoxes());
    // Form_Load runs last, when all controls exist. A db::Error raised in it is shown, and the
    // window still opens.
    RunTrapped([this] { Form_Load(); });
}

void frm停车费收费::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->addWidget(label({}, QStringLiteral("管理处"), this));
    Combo9 = named(new QComboBox(this), QStringLiteral("Combo9"));
    Combo9->setMinimumWidth(220);
    top->addWidget(Combo9);
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("检索"), this);
    top->addWidget(Command6);
    top->addStretch();
    outer->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    TreeView1 = named(new QTreeWidget(split), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(230);

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(4);

    Frame1_0 = named(new QGroupBox(QStringLiteral("登记信息"), right), QStringLiteral("Frame1(0)"));
    auto *f0 = new QVBoxLayout(Frame1_0);
    f0->setContentsMargins(4, 2, 4, 4);
    MSFlexGrid2 = named(new FlexGrid(Frame1_0), QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setCols(14);
    MSFlexGrid2->setRows(1);
    // The last four columns have no caption, and the widths below set them to 0, so they are not
    // seen.
    MSFlexGrid2->setFormatString(QStringLiteral("序|<牌照号|<车主|<登记日期|<地址（单位）|<联系电话|项目（楼盘）|<车库|<车位|<备注||||"));
    const int widths2[] = {400, 1200, 1300, 1300, 2600, 1400, 1800, 1900, 700, 2000, 0, 0, 0, 0};
    for (int c = 0; c < 14; ++c)
        MSFlexGrid2->setColWidth(c, widths2[c]);
    MSFlexGrid2->setFixedHeight(64);
    MSFlexGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    f0->addWidget(MSFlexGrid2);
    rv->addWidget(Frame1_0);

    MSFlexGrid1 = named(new FlexGrid(right), QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(11);
    MSFlexGrid1->setRows(1);
    // Column 1 has no caption; it holds the tick pictures drawn by CentredPicture. Columns 9 and
    // 10 have width 0.
    MSFlexGrid1->setFormatString(QStringLiteral("序||<楼盘|<车库|<车位|<收费项目|<年月|>金额|<缴费日期||"));
    const int widths1[] = {500, 400, 2200, 2400, 900, 1800, 900, 1100, 1400, 0, 0};
    for (int c = 0; c < 11; ++c)
        MSFlexGrid1->setColWidth(c, widths1[c]);
    // The filter adds Space ticking of the current row.
    MSFlexGrid1->installEventFilter(this);
    MSFlexGrid1->setItemDelegateForColumn(1, new CentredPicture(MSFlexGrid1));
    rv->addWidget(MSFlexGrid1, 1);

    Frame1_3 = named(new QGroupBox(QStringLiteral("预缴期选择"), right), QStringLiteral("Frame1(3)"));
    auto *f3 = new QHBoxLayout(Frame1_3);
    f3->setContentsMargins(6, 2, 6, 4);
    const QString periods[] = {QStringLiteral("3个月"), QStringLiteral("6个月"), QStringLiteral("一年"), QStringLiteral("自定义")};
    for (int i = 0; i < 4; ++i) {
        Option1[i] = named(new QRadioButton(periods[i], Frame1_3), QStringLiteral("Option1(%1)").arg(i));
        f3->addWidget(Option1[i]);
    }
    // Starts at 1; only decimal input is allowed, and the count is followed by the "个月" label.
    Text4 = named(new QLineEdit(QStringLiteral("1"), Frame1_3), QStringLiteral("Text4"));
    Text4->setFixedWidth(50);
    InstallDecimalFilter(Text4);
    f3->addWidget(Text4);
    f3->addWidget(label({}, QStringLiteral("个月"), Frame1_3));
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("预收停车费账单生成"), Frame1_3);
    f3->addWidget(Command4);
    Label1_5 = label(QStringLiteral("Label1(5)"), QStringLiteral("无需生成账单"), Frame1_3);
    f3->addWidget(Label1_5);
    f3->addStretch();
    Label1_11 = label(QStringLiteral("Label1(11)"), QString(), Frame1_3);
    Label1_11->setStyleSheet(QStringLiteral("QLabel { color: rgb(0, 0, 192); font-weight: bold; }"));
    f3->addWidget(Label1_11);
    rv->addWidget(Frame1_3);

    Frame1_2 = named(new QGroupBox(QStringLiteral("收费信息"), right), QStringLiteral("Frame1(2)"));
    auto *f2 = new QHBoxLayout(Frame1_2);
    f2->setContentsMargins(6, 2, 6, 4);
    Label1_3 = label(QStringLiteral("Label1(3)"), QStringLiteral("合计收款"), Frame1_2);
    f2->addWidget(Label1_3);
    Text2 = named(new QLineEdit(Frame1_2), QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Text2->setAlignment(Qt::AlignRight);
    Text2->setFixedWidth(120);
    f2->addWidget(Text2);
    f2->addStretch();
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("开始收款"), Frame1_2);
    Command11 = button(QStringLiteral("Command11"), QStringLiteral("上传白名单"), Frame1_2);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("缴费情况"), Frame1_2);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("退出"), Frame1_2);
    for (QPushButton *b : {Command2, Command11, Command5, Command3})
        f2->addWidget(b);
    rv->addWidget(Frame1_2);

    split->addWidget(TreeView1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 1000});
    outer->addWidget(split, 1);

    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    outer->addWidget(StatusBar1);

    Image1 = label(QStringLiteral("Image1"), {}, this);
    Image2 = label(QStringLiteral("Image2"), {}, this);
    Image3 = label(QStringLiteral("Image3"), {}, this);
    // Image1 to Image3 keep the white, red and green pictures and are hidden here.
    QLabel *images[] = {Image1, Image2, Image3};
    for (int i = 0; i < 3; ++i) {
        images[i]->setPixmap(m_pictures[i]);
        images[i]->hide();
    }

    // From the office straight to the payers, their receivables and the
    // collection buttons.
    setTabOrder(Combo9, TreeView1);
    setTabOrder(TreeView1, MSFlexGrid1);
    setTabOrder(MSFlexGrid1, Command2);
    setTabOrder(Command2, Command11);
    setTabOrder(Command11, Command5);
    setTabOrder(Command5, Command3);
    setTabOrder(Command3, Command6);

    connect(Combo9, &QComboBox::activated, this, guard(&frm停车费收费::Combo9_Click));
    connect(Command6, &QPushButton::clicked, this, guard(&frm停车费收费::Command6_Click));
    // A click and an activation (Enter or double-click, depending on the platform) run the same
    // node handler, so a payer can also be opened from the keyboard.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        RunTrapped([&] { TreeView1_NodeClick(item); });
    });
    connect(TreeView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        RunTrapped([&] { TreeView1_NodeClick(item); });
    });
    // Garages show an open folder while expanded; payers keep theirs.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Only items with no parent get the open or closed folder; child items keep their icons.
        if (!item->parent())
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!item->parent())
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this](int r, int) {
        // The current cell is moved to the tick column before the handler runs, so the handler
        // sees column 1 whichever cell was clicked.
        MSFlexGrid1->setCurrentCell(r, 1);
        RunTrapped([this] { MSFlexGrid1_Click(); });
    });
    connect(Command2, &QPushButton::clicked, this, guard(&frm停车费收费::Command2_Click));
    connect(Command11, &QPushButton::clicked, this, guard(&frm停车费收费::Command11_Click));
    connect(Command3, &QPushButton::clicked, this, guard(&frm停车费收费::Command3_Click));
    connect(Command4, &QPushButton::clicked, this, guard(&frm停车费收费::Command4_Click));
    for (int i = 0; i < 4; ++i)
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { RunTrapped([&] { Option1_Click(i); }); });
    // textEdited fires only on the user's edits, not on setText, so filling the box from code does
    // not run Text4_Change.
    connect(Text4, &QLineEdit::textEdited, this, guard(&frm停车费收费::Text4_Change));
}

void frm停车费收费::buildInvoicePanel()
{
    Picture4 = floatingPanel(QStringLiteral("Picture4"), this);
    Picture4->resize(900, 560);
    // The filter receives the panel's own mouse and key events, which it uses for dragging and for
    // Esc.
    Picture4->installEventFilter(this);
    auto *v = new QVBoxLayout(Picture4);
    v->setContentsMargins(8, 4, 8, 8);
    v->setSpacing(6);

    auto *head = new QHBoxLayout;
    auto *title = label({}, QStringLiteral("收款及开票"), Picture4);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    head->addWidget(title);
    head->addStretch();
    Image4 = closePicture(QStringLiteral("Image4"), Picture4);
    head->addWidget(Image4);
    v->addLayout(head);

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    // Puts a right-aligned label in column col and its widget in col+1, spanning `span` columns.
    // Pairs start at columns 0, 2 and 4, so the grid has six columns.
    auto addPair = [&](int row, int col, QLabel *l, QWidget *w, int span = 1) {
        g->addWidget(l, row, col, Qt::AlignRight);
        g->addWidget(w, row, col + 1, 1, span);
    };

    Combo4 = named(new QComboBox(Picture4), QStringLiteral("Combo4"));
    Combo4->setMinimumWidth(200);
    addPair(0, 0, label(QStringLiteral("Label1(17)"), QStringLiteral("票据类型"), Picture4), Combo4);
    Label1_18 = label(QStringLiteral("Label1(18)"), QStringLiteral("票据簿"), Picture4);
    Combo5 = named(new QComboBox(Picture4), QStringLiteral("Combo5"));
    Combo5->setMinimumWidth(180);
    addPair(0, 2, Label1_18, Combo5);
    Label1_19 = label(QStringLiteral("Label1(19)"), QStringLiteral("票据"), Picture4);
    Combo8 = named(new QComboBox(Picture4), QStringLiteral("Combo8"));
    Combo8->setMinimumWidth(110);
    addPair(0, 4, Label1_19, Combo8);

    Check6 = named(new QCheckBox(QStringLiteral("无需打印票据"), Picture4), QStringLiteral("Check6"));
    g->addWidget(Check6, 1, 1);
    Check2 = named(new QCheckBox(QStringLiteral(" 预开票据"), Picture4), QStringLiteral("Check2"));
    g->addWidget(Check2, 1, 3);
    auto *kinds = new QHBoxLayout;
    Option2[0] = named(new QRadioButton(QStringLiteral("电子发票"), Picture4), QStringLiteral("Option2(0)"));
    Option2[1] = named(new QRadioButton(QStringLiteral("纸质发票"), Picture4), QStringLiteral("Option2(1)"));
    // Both stay off, on paper, until the e-invoice service is set up.
    Option2[0]->setEnabled(false);
    Option2[1]->setEnabled(false);
    // Paper stays the checked kind until then.
    Option2[1]->setChecked(true);
    kinds->addWidget(Option2[0]);
    kinds->addWidget(Option2[1]);
    g->addLayout(kinds, 1, 5);
    Label1_25 = label(QStringLiteral("Label1(25)"), QString(), Picture4);
    Label1_25->setStyleSheet(QStringLiteral("QLabel { color: rgb(192, 0, 0); }"));
    // The note's row keeps its height, so the panel does not jump when a
    // note appears.
    QSizePolicy keep = Label1_25->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Label1_25->setSizePolicy(keep);
    Label1_25->hide();
    g->addWidget(Label1_25, 2, 1, 1, 5);

    Combo3 = named(new QComboBox(Picture4), QStringLiteral("Combo3"));
    addPair(3, 0, label({}, QStringLiteral("收款方式"), Picture4), Combo3);
    // Both dates are stored with the collection: a typed date is taken whole
    // or refused with "<caption>非法", never corrected.
    DTPicker1 = named(new TypedDateEdit(QStringLiteral("收款日期非法"), Picture4), QStringLiteral("DTPicker1"));
    DTPicker2 = named(new TypedDateEdit(QStringLiteral("开票日期非法"), Picture4), QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    addPair(3, 2, label({}, QStringLiteral("收款日期"), Picture4), DTPicker1);
    addPair(3, 4, label({}, QStringLiteral("开票日期"), Picture4), DTPicker2);
    Combo6 = named(new QComboBox(Picture4), QStringLiteral("Combo6"));
    Combo7 = named(new QComboBox(Picture4), QStringLiteral("Combo7"));
    addPair(4, 0, label({}, QStringLiteral("开票人"), Picture4), Combo6);
    addPair(4, 2, label({}, QStringLiteral("收款人"), Picture4), Combo7);

    const QString payerLabels[] = {QStringLiteral("付款人"), QStringLiteral("税   号"), QStringLiteral("地   址"),
                                   QStringLiteral("账   号"), QStringLiteral("备注")};
    for (int i = 0; i < 5; ++i)
        Text5[i] = named(new QLineEdit(Picture4), QStringLiteral("Text5(%1)").arg(i));
    addPair(5, 0, label({}, payerLabels[0], Picture4), Text5[0], 3);
    addPair(5, 4, label({}, payerLabels[1], Picture4), Text5[1]);
    addPair(6, 0, label({}, payerLabels[2], Picture4), Text5[2], 3);
    addPair(6, 4, label({}, payerLabels[3], Picture4), Text5[3]);
    addPair(7, 0, label({}, payerLabels[4], Picture4), Text5[4], 3);
    Text6[0] = named(new QLineEdit(Picture4), QStringLiteral("Text6(0)"));
    Text6[1] = named(new QLineEdit(Picture4), QStringLiteral("Text6(1)"));
    addPair(8, 0, label({}, QStringLiteral("移动电话"), Picture4), Text6[0]);
    addPair(8, 2, label({}, QStringLiteral("邮箱地址"), Picture4), Text6[1]);
    g->addWidget(label({}, QStringLiteral("电子发票必填"), Picture4), 8, 4, 1, 2);
    // The widget columns 1, 3 and 5 take the spare width, while the label columns keep their
    // natural size.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);
    v->addLayout(g);

    MSFlexGrid3 = named(new FlexGrid(Picture4), QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setCols(16);
    MSFlexGrid3->setRows(1);
    // With no fixed column, the first column (项目) is an ordinary cell.
    MSFlexGrid3->setFixedCols(0);
    MSFlexGrid3->setFormatString(QStringLiteral("<项  目|<摘  要|^单位|>数量|>单价|>金额|>税率|>税额||<对应科目||||||"));
    // Column 8 is a 30-wide strip whose header cell is painted black; columns 10 to 15 have width
    // 0.
    const int widths3[] = {1500, 2600, 500, 500, 900, 1000, 600, 800, 30, 900, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 16; ++c)
        MSFlexGrid3->setColWidth(c, widths3[c]);
    MSFlexGrid3->setCellBackColor(0, 8, Qt::black);
    v->addWidget(MSFlexGrid3, 1);

    auto *totals = new QHBoxLayout;
    // The three totals start at 0.00 and are read-only, right-aligned boxes.
    Text1_1 = named(new QLineEdit(QStringLiteral("0.00"), Picture4), QStringLiteral("Text1(1)"));
    Text1_2 = named(new QLineEdit(QStringLiteral("0.00"), Picture4), QStringLiteral("Text1(2)"));
    Text1_3 = named(new QLineEdit(QStringLiteral("0.00"), Picture4), QStringLiteral("Text1(3)"));
    const QString totalLabels[] = {QStringLiteral("合计"), QStringLiteral("合计收入"), QStringLiteral("合计税额")};
    QLineEdit *totalBoxes[] = {Text1_1, Text1_2, Text1_3};
    for (int i = 0; i < 3; ++i) {
        totalBoxes[i]->setReadOnly(true);
        totalBoxes[i]->setAlignment(Qt::AlignRight);
        totalBoxes[i]->setFixedWidth(110);
        totals->addWidget(label({}, totalLabels[i], Picture4));
        totals->addWidget(totalBoxes[i]);
    }
    totals->addStretch();
    v->addLayout(totals);

    auto *buttons = new QHBoxLayout;
    Command22 = button(QStringLiteral("Command22"), QStringLiteral("开票项目设置"), Picture4);
    Command13 = button(QStringLiteral("Command13"), QStringLiteral("已开票据查询"), Picture4);
    Command16 = button(QStringLiteral("Command16"), QStringLiteral("线上收款"), Picture4);
    Command12 = button(QStringLiteral("Command12"), QStringLiteral("收款确定及发票处理"), Picture4);
    buttons->addWidget(Command22);
    buttons->addWidget(Command13);
    buttons->addStretch();
    buttons->addWidget(Command16);
    buttons->addWidget(Command12);
    v->addLayout(buttons);

    connect(Image4, &QToolButton::clicked, this, guard(&frm停车费收费::Image4_Click));
    connect(Combo4, &QComboBox::activated, this, guard(&frm停车费收费::Combo4_Click));
    connect(Combo5, &QComboBox::activated, this, guard(&frm停车费收费::Combo5_Click));
    connect(Check6, &QCheckBox::clicked, this, guard(&frm停车费收费::Check6_Click));
    connect(Check2, &QCheckBox::clicked, this, guard(&frm停车费收费::Check2_Click));
    connect(Combo3, &QComboBox::activated, this, guard(&frm停车费收费::Combo3_Click));
    connect(Option2[0], &QRadioButton::clicked, this, [this] { Option2_Click(0); });
    connect(Option2[1], &QRadioButton::clicked, this, [this] { Option2_Click(1); });
    connect(Command22, &QPushButton::clicked, this, guard(&frm停车费收费::Command22_Click));
    connect(Command16, &QPushButton::clicked, this, guard(&frm停车费收费::Command16_Click));
    connect(Command12, &QPushButton::clicked, this, guard(&frm停车费收费::Command12_Click));
}

void frm停车费收费::buildFloatingPanels()
{
    // Search frame
    Frame1_1 = floatingPanel(QStringLiteral("Frame1(1)"), this);
    auto *s = new QGridLayout(Frame1_1);
    auto *searchTitle = label({}, QStringLiteral("检索"), Frame1_1);
    searchTitle->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    s->addWidget(searchTitle, 0, 0, 1, 2);
    s->addWidget(label(QStringLiteral("Label1(1)"), QStringLiteral("检索方式"), Frame1_1), 1, 0);
    Combo1 = named(new QComboBox(Frame1_1), QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("车牌号"), QStringLiteral("车主姓名"), QStringLiteral("联系电话"), QStringLiteral("地址")});
    s->addWidget(Combo1, 1, 1);
    // The label starts with the caption of the first search method, which the combo shows first.
    Label1_2 = label(QStringLiteral("Label1(2)"), QStringLiteral("车牌号"), Frame1_1);
    s->addWidget(Label1_2, 2, 0);
    Text1_0 = named(new QLineEdit(Frame1_1), QStringLiteral("Text1(0)"));
    s->addWidget(Text1_0, 2, 1);
    auto *sb = new QHBoxLayout;
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("检索"), Frame1_1);
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("关闭"), Frame1_1);
    sb->addStretch();
    sb->addWidget(Command1);
    sb->addWidget(Command7);
    s->addLayout(sb, 3, 0, 1, 2);
    Frame1_1->resize(320, Frame1_1->sizeHint().height());
    connect(Combo1, &QComboBox::activated, this, guard(&frm停车费收费::Combo1_Click));
    connect(Command1, &QPushButton::clicked, this, guard(&frm停车费收费::Command1_Click));
    // Enter in the search box runs the same search as the 检索 button.
    connect(Text1_0, &QLineEdit::returnPressed, this, guard(&frm停车费收费::Command1_Click));
    connect(Command7, &QPushButton::clicked, this, guard(&frm停车费收费::Command7_Click));

    // White-list dialog
    Picture3 = floatingPanel(QStringLiteral("Picture3"), this);
    auto *w = new QGridLayout(Picture3);
    auto *wTitle = label(QStringLiteral("Label1(4)"), QStringLiteral("白名单同步处理"), Picture3);
    wTitle->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    w->addWidget(wTitle, 0, 0, 1, 2);
    Image5 = closePicture(QStringLiteral("Image5"), Picture3);
    w->addWidget(Image5, 0, 2, Qt::AlignRight);
    const QString fields[] = {QStringLiteral("* 车牌号"), QStringLiteral("* 姓名"), QStringLiteral("地址"),
                              QStringLiteral("电话"), QStringLiteral("开始日期"), QStringLiteral("* 截止日期")};
    for (int i = 0; i < 6; ++i) {
        w->addWidget(label({}, fields[i], Picture3), i + 1, 0, Qt::AlignRight);
        Text8[i] = named(new QLineEdit(Picture3), QStringLiteral("Text8(%1)").arg(i));
        w->addWidget(Text8[i], i + 1, 1, 1, 2);
    }
    w->addWidget(label(QStringLiteral("Label2(13)"), QStringLiteral("* 为必输项"), Picture3), 7, 0, 1, 2);
    Command9 = button(QStringLiteral("Command9"), QStringLiteral("上传"), Picture3);
    Command10 = button(QStringLiteral("Command10"), QStringLiteral("取消"), Picture3);
    auto *wb = new QHBoxLayout;
    wb->addStretch();
    wb->addWidget(Command9);
    wb->addWidget(Command10);
    w->addLayout(wb, 8, 0, 1, 3);
    Picture3->resize(400, 290);
    connect(Command9, &QPushButton::clicked, this, guard(&frm停车费收费::Command9_Click));
    connect(Command10, &QPushButton::clicked, this, guard(&frm停车费收费::Command10_Click));
    connect(Image5, &QToolButton::clicked, this, guard(&frm停车费收费::Image5_Click));

    // Scan-to-pay overlay
    Picture2 = named(new QFrame(this), QStringLiteral("Picture2"));
    // The translucent tint is given to Picture2 by its object name, so it does not spread to the
    // Picture5 frame inside. layoutFloating stretches Picture2 over the whole window; Picture5
    // itself is shown, so showing Picture2 shows both.
    Picture2->setStyleSheet(QStringLiteral("QFrame#Picture2 { background: rgba(0, 0, 0, 90); }"));
    Picture2->hide();
    Picture5 = floatingPanel(QStringLiteral("Picture5"), Picture2);
    Picture5->show();
    auto *p = new QGridLayout(Picture5);
    p->addWidget(label(QStringLiteral("Label1(10)"), QStringLiteral("条码"), Picture5), 0, 0);
    p->addWidget(label(QStringLiteral("Label1(12)"), QStringLiteral("金额"), Picture5), 1, 0);
    for (int i = 0; i < 3; ++i)
        Text3[i] = named(new QLineEdit(Picture5), QStringLiteral("Text3(%1)").arg(i));
    p->addWidget(Text3[0], 0, 1);
    p->addWidget(Text3[1], 1, 1);
    // Text3(2) is made but never placed in the layout, and stays hidden.
    Text3[2]->hide();
    p->addWidget(label(QStringLiteral("Label1(13)"), QStringLiteral("扫码前请把光标置于条码框内"), Picture5), 2, 0, 1, 2);
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("取消"), Picture5);
    p->addWidget(Command8, 3, 1, Qt::AlignRight);
    Picture5->resize(360, 160);
    connect(Command8, &QPushButton::clicked, this, guard(&frm停车费收费::Command8_Click));
    // Enter in the barcode box calls Text3_Enter; the note above asks that the focus be in that
    // box before scanning.
    connect(Text3[0], &QLineEdit::returnPressed, this, guard(&frm停车费收费::Text3_Enter));
}

void frm停车费收费::layoutFloating()
{
    const QRect inner = rect();
    // The invoice panel fits a small window too.
    Picture4->resize(std::min(900, inner.width() - 8), std::min(560, inner.height() - 8));
    Picture4->move((inner.width() - Picture4->width()) / 2, (inner.height() - Picture4->height()) / 2);
    Picture3->move((inner.width() - Picture3->width()) / 2, (inner.height() - Picture3->height()) / 2);
    Picture2->setGeometry(inner);
    // Dividing by 2.5 instead of 2 puts the box above the centre: with an overlay 500 high and a
    // box 160 high, the top is at 136 rather than 170.
    Picture5->move((Picture2->width() - Picture5->width()) / 2, int((Picture2->height() - Picture5->height()) / 2.5));
    // The search frame opens just right of the 检索 button, level with its top.
    Frame1_1->move(Command6->geometry().right() + 8, Command6->geometry().top());
}

void frm停车费收费::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The cashier's main window takes the main window's whole work area the
    // first time it is shown.
    if (m_firstShow) {
        m_firstShow = false;
        // qobject_cast gives null when the window is not inside an MDI sub-window, and then
        // nothing is maximised. m_firstShow keeps later shows from maximising a window the user
        // has restored.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->showMaximized();
    }
    // The floating panels are placed on every show, because the window's final size may be known
    // only now.
    layoutFloating();
}

void frm停车费收费::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the panels centred and the overlay covering the window after each resize.
    layoutFloating();
}

bool frm停车费收费::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Picture4) {
        // The invoice panel is dragged by any mouse button.
        if (event->type() == QEvent::MouseButtonPress) {
            // Positions are in the panel's own coordinates. As the panel moves with the cursor,
            // the grab point stays at m_dragStart, so each move adds only the new offset. Example:
            // press at (10,10), move to (15,12): the panel moves 5 right and 2 down.
            m_panelDragging = true;
            m_dragStart = static_cast<QMouseEvent *>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_panelDragging) {
            const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
            Picture4->move(Picture4->pos() + p - m_dragStart);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_panelDragging = false;
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
                   && Image4->isEnabled()) {
            // Esc, left over by the box that has the focus, closes the
            // panel as its close button does.
            RunTrapped([this] { Image4_Click(); });
            // Esc closes the panel only while its close button is enabled, and returning true
            // stops the event here.
            return true;
        }
    } else if (watched == MSFlexGrid1 && event->type() == QEvent::KeyPress) {
        // Space ticks and unticks the current row from the keyboard.
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Space && MSFlexGrid1->currentRow() >= 1) {
            RunTrapped([this] { MSFlexGrid1_Click(); });
            // Returning true keeps the grid from also handling Space.
            return true;
        }
    }
    // All other events take their normal path.
    return QWidget::eventFilter(watched, event);
}

void frm停车费收费::clearGrid(FlexGrid *grid)
{
    // Leaves only the header row; the columns and their widths stay.
    grid->setRows(1);
}
