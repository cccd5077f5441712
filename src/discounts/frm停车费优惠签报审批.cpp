/*
 * Implements the approval window for parking-fee discount requests. The constructor builds the
 * widgets, connects them to the handlers, puts resize filters on both grid viewports, applies text
 * limits, and finally calls Form_Load, which sets up the grids and the default date range and
 * fills the pending tree. Picking a node in either tree clears the sheet and reloads it from the
 * request number in the node's key. decide then writes the verdict through decideTicket, reloads
 * the pending list, tells an open request window, and clears the sheet. The decided-list panel
 * (Picture2, which holds the calendar) and the status panel (Picture3) float outside the layout
 * and are positioned by placePanels.
 */
#include "discounts/frm停车费优惠签报审批.h"
#include "discounts/text_limits.h"
#include "discounts/window_parts.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "discounts/attachment_files.h"
#include "discounts/frm停车费优惠签报.h"
#include "shell/window_registry.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace discounts;

namespace {

// One format serves the Text6 filter boxes, the calendar round trip and the draft date, so a date
// written by one side parses on the other.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

using discounts::parts::button;
using discounts::parts::label;
// Every box of the sheet shows; none takes typing.
using discounts::parts::lockedBox;
using discounts::parts::showError;

// The locked flag only sets read-only. Tab always moves focus, and the vertical scroll bar appears
// only when the text overflows.
QPlainTextEdit *textArea(const QString &name, QWidget *parent, bool locked)
{
    auto *t = new QPlainTextEdit(parent);
    t->setObjectName(name);
    t->setReadOnly(locked);
    t->setTabChangesFocus(true);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return t;
}

QString keyOf(const QTreeWidgetItem *node)
{
    // A null node yields an empty key. fillTree writes "G"+office for office rows and "Y|"+number
    // for tickets.
    return node ? node->data(0, frm停车费优惠签报审批::kKeyRole).toString() : QString();
}

} // namespace

frm停车费优惠签报审批::frm停车费优惠签报审批(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm停车费优惠签报审批"));
    setWindowTitle(QStringLiteral("停车费优惠签报审批"));
    buildControls();
    resize(1040, 680);

    // currentItemChanged fires for keyboard moves as well as clicks. The lambda passes on only the
    // new item.
    connect(TreeView2, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) { TreeView2_NodeClick(n); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) { TreeView1_NodeClick(n); });
    connect(Command1, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command4_Click);
    // i is captured by value, so each of the four buttons reports its own index to Command5_Click.
    for (int i = 0; i < 4; ++i)
        connect(Command5[i], &QToolButton::clicked, this, [this, i] { Command5_Click(i); });
    connect(Command6, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command7_Click);
    connect(Command10, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &frm停车费优惠签报审批::Command11_Click);
    connect(Image1, &QToolButton::clicked, this, &frm停车费优惠签报审批::Image1_Click);
    // Both clicked and activated go to the same handler, so a single click or Enter picks the
    // date.
    connect(MonthView1, &QCalendarWidget::clicked, this, &frm停车费优惠签报审批::MonthView1_DateClick);
    connect(MonthView1, &QCalendarWidget::activated, this, &frm停车费优惠签报审批::MonthView1_DateClick);
    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, &frm停车费优惠签报审批::MSFlexGrid3_Click);
    connect(MSFlexGrid3, &QTableWidget::cellDoubleClicked, this, [this] { MSFlexGrid3_DblClick(); });

    // The filters watch the viewports, not the grids, because eventFilter sizes the fill column
    // from the viewport width.
    MSFlexGrid3->viewport()->installEventFilter(this);
    MSFlexGrid2->viewport()->installEventFilter(this);
    // The same ApprovalTextBoxes list is checked again by textlimits::refused in decide before
    // anything is written.
    textlimits::apply(this, discounts::ApprovalTextBoxes());
    // Form_Load runs after every connection exists. fillTree blocks the tree's signals, so the
    // initial fill does not trigger a node click.
    Form_Load();
}

void frm停车费优惠签报审批::buildControls()
{
    auto *body = new QHBoxLayout(this);
    body->setContentsMargins(6, 6, 6, 6);
    body->setSpacing(8);

    // Left column: the pending tickets.
    auto *leftHost = new QWidget(this);
    // placePanels finds the column by this object name to lay Picture2 over it.
    leftHost->setObjectName(QStringLiteral("LeftColumn"));
    auto *left = new QVBoxLayout(leftHost);
    left->setContentsMargins(0, 0, 0, 0);
    Label1_13 = label(QStringLiteral("Label1(13)"), QStringLiteral("待审批停车费优惠签报"), leftHost);
    QFont bold = Label1_13->font();
    bold.setBold(true);
    Label1_13->setFont(bold);
    left->addWidget(Label1_13);
    auto *leftButtons = new QHBoxLayout;
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("查看已审批的记录"), leftHost);
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("刷新"), leftHost);
    Command7->setToolTip(QStringLiteral("重新读取待审批的签报"));
    leftButtons->addWidget(Command1, 1);
    leftButtons->addWidget(Command7);
    left->addLayout(leftButtons);
    TreeView2 = new QTreeWidget(leftHost);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    TreeView2->setMinimumWidth(320);
    left->addWidget(TreeView2, 1);
    // Stretch 0 keeps the left column at its natural width; the right column takes stretch 1.
    body->addWidget(leftHost, 0);

    // Right column: the sheet and the decision.
    auto *right = new QVBoxLayout;
    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *v = new QVBoxLayout(Frame2);
    v->setContentsMargins(8, 6, 8, 8);
    const auto sheet = discounts::parts::sheetTitle(Frame2, 1.2);
    Picture1 = sheet.frame;
    Label2 = sheet.title;
    v->addWidget(Picture1);

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(8);
    // Every sheet box here is locked; the only typing goes into the opinion box Text2 and the
    // filter boxes.
    Text3 = lockedBox(QStringLiteral("Text3"), Frame2);
    Text7 = lockedBox(QStringLiteral("Text7"), Frame2);
    for (int i = 0; i < 2; ++i)
        Text5[i] = lockedBox(QStringLiteral("Text5(%1)").arg(i), Frame2);
    for (int i = 0; i < 10; ++i)
        Text4[i] = lockedBox(QStringLiteral("Text4(%1)").arg(i), Frame2);
    // put returns the label so the caller can style it, as the two red captions below do.
    auto put = [&](const QString &name, const QString &text, int row, int col, QWidget *w, int span = 1) {
        auto *l = label(name, text, Frame2);
        g->addWidget(l, row, col);
        g->addWidget(w, row, col + 1, 1, span);
        return l;
    };
    put(QStringLiteral("Label1(25)"), QStringLiteral("签报文号"), 0, 0, Text3);
    put(QStringLiteral("Label7"), QStringLiteral("拟稿人"), 0, 2, Text7, 2);
    // Text5[1] holds the draft date and Text5[0] the discount start date; 显示签报单 fills them with
    // the same indices.
    put(QStringLiteral("Label8"), QStringLiteral("拟稿日期"), 1, 0, Text5[1]);
    put(QStringLiteral("Label5"), QStringLiteral("优惠开始日期"), 1, 2, Text5[0], 2);
    put(QStringLiteral("Label1(0)"), QStringLiteral("车库"), 2, 0, Text4[0]);
    put(QStringLiteral("Label4"), QStringLiteral("车位"), 2, 2, Text4[1], 2);
    put(QStringLiteral("Label1(1)"), QStringLiteral("车牌号"), 3, 0, Text4[2]);
    put(QStringLiteral("Label1(19)"), QStringLiteral("登记人"), 3, 2, Text4[3], 2);
    put(QStringLiteral("Label1(2)"), QStringLiteral("地址（单位）"), 4, 0, Text4[4], 4);
    put(QStringLiteral("Label1(20)"), QStringLiteral("收费项目"), 5, 0, Text4[5], 4);
    put(QStringLiteral("Label1(21)"), QStringLiteral("收费标准"), 6, 0, Text4[6]);
    put(QStringLiteral("Label1(7)"), QStringLiteral("当前收费标准"), 6, 2, Text4[7], 2);
    put(QStringLiteral("Label1(3)"), QStringLiteral("优惠后金额"), 7, 0, Text4[8])->setStyleSheet(QStringLiteral("color: red;"));
    put(QStringLiteral("Label1(5)"), QStringLiteral("优惠幅度"), 7, 2, Text4[9])->setStyleSheet(QStringLiteral("color: red;"));
    g->addWidget(label(QStringLiteral("Label1(8)"), QStringLiteral("%"), Frame2), 7, 4);
    g->addWidget(label(QStringLiteral("Label1(4)"), QStringLiteral("事  由"), Frame2), 8, 0, Qt::AlignTop);
    // The reason box is read-only while the opinion box Text2 stays editable.
    Text1 = textArea(QStringLiteral("Text1"), Frame2, true);
    Text1->setMinimumHeight(60);
    g->addWidget(Text1, 8, 1, 1, 4);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);
    v->addLayout(g, 1);

    v->addWidget(label(QStringLiteral("Label1(26)"), QStringLiteral("附件"), Frame2));
    auto *attachments = new QHBoxLayout;
    MSFlexGrid3 = new FlexGrid(Frame2);
    MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setMinimumHeight(80);
    MSFlexGrid3->setMaximumHeight(110);
    attachments->addWidget(MSFlexGrid3, 1);
    Command10 = button(QStringLiteral("Command10"), QStringLiteral("查看审批情况"), Frame2);
    attachments->addWidget(Command10, 0, Qt::AlignBottom);
    v->addLayout(attachments);
    right->addWidget(Frame2, 1);

    Frame1 = new QGroupBox(QStringLiteral("审批"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *d = new QHBoxLayout(Frame1);
    auto *opinion = new QVBoxLayout;
    opinion->addWidget(label(QStringLiteral("Label1(6)"), QStringLiteral("审批意见"), Frame1));
    Text2 = textArea(QStringLiteral("Text2"), Frame1, false);
    // A fixed height keeps the decision row from growing when the window is resized.
    Text2->setFixedHeight(64);
    opinion->addWidget(Text2);
    d->addLayout(opinion, 1);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("✔ 同意"), Frame1);
    Command3->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(30, 140, 60); font-weight: bold; "
                                           "padding: 8px 16px; } QPushButton:disabled { background: rgb(170, 200, 176); }"));
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("✘ 不同意"), Frame1);
    Command4->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(200, 40, 40); font-weight: bold; "
                                           "padding: 8px 16px; } QPushButton:disabled { background: rgb(220, 170, 170); }"));
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("关闭"), Frame1);
    d->addWidget(Command3, 0, Qt::AlignBottom);
    d->addWidget(Command4, 0, Qt::AlignBottom);
    d->addWidget(Command2, 0, Qt::AlignBottom);
    right->addWidget(Frame1);
    body->addLayout(right, 1);

    // Decided panel, over the left column.
    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAutoFillBackground(true);
    Picture2->hide();
    auto *p = new QVBoxLayout(Picture2);
    p->setContentsMargins(6, 4, 6, 6);
    auto *head = new QHBoxLayout;
    auto *title = label(QStringLiteral("Label1(10)"), QStringLiteral("已审批的停车费优惠签报"), Picture2);
    title->setFont(bold);
    head->addWidget(title, 1);
    Image1 = new QToolButton(Picture2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setText(QStringLiteral("×"));
    Image1->setToolTip(QStringLiteral("关闭"));
    Image1->setAutoRaise(true);
    head->addWidget(Image1);
    p->addLayout(head);
    TreeView1 = new QTreeWidget(Picture2);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    p->addWidget(TreeView1, 1);
    Frame4 = new QGroupBox(QStringLiteral("列表条件"), Picture2);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto *f = new QGridLayout(Frame4);
    f->setContentsMargins(6, 6, 6, 6);
    f->setHorizontalSpacing(4);
    // The three filters are start-date range, plate, and decided-date range, in that order, and
    // 已审批的签报列表 reads them by these indices.
    const QString checks[3] = {QStringLiteral("优惠开始日期"), QStringLiteral("优惠车辆牌照"), QStringLiteral("审批日期范围")};
    for (int i = 0; i < 3; ++i) {
        Check1[i] = new QCheckBox(checks[i], Frame4);
        Check1[i]->setObjectName(QStringLiteral("Check1(%1)").arg(i));
    }
    for (int i = 0; i < 5; ++i) {
        Text6[i] = new QLineEdit(Frame4);
        Text6[i]->setObjectName(QStringLiteral("Text6(%1)").arg(i));
        Text6[i]->setReadOnly(i != 2);   // dates come from the calendar
        Text6[i]->setMinimumWidth(84);
    }
    for (int i = 0; i < 4; ++i) {
        Command5[i] = new QToolButton(Frame4);
        Command5[i]->setObjectName(QStringLiteral("Command5(%1)").arg(i));
        Command5[i]->setArrowType(Qt::DownArrow);
        Command5[i]->setToolTip(QStringLiteral("选择日期"));
    }
    // dateRow puts the check box across a row, then on the next row: from-box, its button, "至",
    // to-box, its button.
    auto dateRow = [&](int row, QCheckBox *check, int from, int to, int b0, int b1) {
        f->addWidget(check, row, 0, 1, 5);
        f->addWidget(Text6[from], row + 1, 0);
        f->addWidget(Command5[b0], row + 1, 1);
        f->addWidget(label({}, QStringLiteral("至"), Frame4), row + 1, 2);
        f->addWidget(Text6[to], row + 1, 3);
        f->addWidget(Command5[b1], row + 1, 4);
    };
    // Command5[0] and [1] serve Text6[0] and [1]; Command5[2] and [3] serve Text6[3] and [4]. This
    // matches the boxes table in Command5_Click.
    dateRow(0, Check1[0], 0, 1, 0, 1);
    f->addWidget(Check1[1], 2, 0, 1, 5);
    f->addWidget(Text6[2], 3, 0, 1, 4);
    dateRow(4, Check1[2], 3, 4, 2, 3);
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("刷新"), Frame4);
    f->addWidget(Command6, 6, 3, 1, 2);
    f->setColumnStretch(0, 1);
    f->setColumnStretch(3, 1);
    p->addWidget(Frame4);
    // The calendar is a child of Picture2, outside any layout. Command5_Click moves it next to the
    // box it fills.
    MonthView1 = new QCalendarWidget(Picture2);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthView1->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    MonthView1->hide();

    // Status panel, over both columns.
    Picture3 = new QFrame(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::Box);
    Picture3->setAutoFillBackground(true);
    Picture3->hide();
    auto *s = new QVBoxLayout(Picture3);
    s->setContentsMargins(8, 6, 8, 8);
    auto *caption = label(QStringLiteral("Label3(1)"), QStringLiteral("审批情况"), Picture3);
    caption->setFont(bold);
    s->addWidget(caption);
    MSFlexGrid2 = new FlexGrid(Picture3);
    MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
    s->addWidget(MSFlexGrid2, 1);
    auto *foot = new QHBoxLayout;
    foot->addStretch();
    Command11 = button(QStringLiteral("Command11"), QStringLiteral("关闭窗口"), Picture3);
    foot->addWidget(Command11);
    s->addLayout(foot);
}

void frm停车费优惠签报审批::Form_Load()
{
    CenterInMdi(this);
    // Row 0 is the header and column 0 the sequence column; one row means the grid starts empty.
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setCols(4);
    // Column 3 has width 0, which hides the attachment id that OpenAttachment reads back.
    MSFlexGrid3->setFormatString(QStringLiteral("^序|<附件|^浏览|"));
    // Widths are in twips, the same unit eventFilter converts the viewport width into.
    MSFlexGrid3->setColWidth(0, 600);
    MSFlexGrid3->setColWidth(1, 6000);
    MSFlexGrid3->setColWidth(2, 900);
    MSFlexGrid3->setColWidth(3, 0);
    for (int c = 0; c < 4; ++c)
        MSFlexGrid3->setFixedAlignment(c, 4);
    MSFlexGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);

    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setCols(5);
    MSFlexGrid2->setFormatString(QStringLiteral("^序|<审批人|<审批意见|<审批日期|^同意"));
    MSFlexGrid2->setColWidth(0, 500);
    MSFlexGrid2->setColWidth(1, 4200);
    MSFlexGrid2->setColWidth(2, 5200);
    MSFlexGrid2->setColWidth(3, 2700);
    MSFlexGrid2->setColWidth(4, 700);
    for (int c = 0; c < 5; ++c)
        MSFlexGrid2->setFixedAlignment(c, 4);
    MSFlexGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // By default the decided list is filtered by decided date, from one month before today to one
    // month after.
    Check1[2]->setChecked(true);
    const QDate today = clock_::today();
    Text6[3]->setText(today.addMonths(-1).toString(kDateFormat));
    Text6[4]->setText(today.addMonths(1).toString(kDateFormat));
    签报列表();
    ClearApprovalSheet();
    // Deciding and status stay disabled until a ticket node loads a sheet.
    for (QPushButton *b : {Command3, Command4, Command10})
        b->setEnabled(false);
}

void frm停车费优惠签报审批::placePanels()
{
    // The decided panel covers the left column; the status panel both columns.
    QWidget *leftColumn = findChild<QWidget *>(QStringLiteral("LeftColumn"));
    // If the column is not found, Picture2 keeps its previous geometry.
    if (leftColumn)
        Picture2->setGeometry(leftColumn->geometry().adjusted(-2, -2, 2, 2));
    // The status panel spans the width less 4-pixel margins. Its height is half the window clamped
    // to 220–360: a 680-pixel window gives 340, a 900-pixel one gives 360.
    Picture3->setGeometry(4, 4, width() - 8, std::clamp(height() / 2, 220, 360));
}

bool frm停车费优惠签报审批::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the two watched viewports change a column; every other event passes straight
    // through.
    if (event->type() == QEvent::Resize && (watched == MSFlexGrid3->viewport() || watched == MSFlexGrid2->viewport())) {
        // The name column (attachments) and the opinion column (status) take the room left.
        FlexGrid *g = watched == MSFlexGrid3->viewport() ? MSFlexGrid3 : MSFlexGrid2;
        // The attachments grid stretches column 1 (name); the status grid stretches column 2
        // (opinion).
        const int fill = g == MSFlexGrid3 ? 1 : 2;
        int others = 0;
        for (int c = 0; c < g->cols(); ++c)
            if (c != fill)
                others += g->colWidth(c);
        // room is the viewport width less 2 pixels, in twips, minus the other columns' widths,
        // minus a cell margin on both sides of every column. The column never drops below 1500.
        const int room = FlexGrid::pixelsToTwips(g->viewport()->width() - 2) - others
                       - FlexGrid::pixelsToTwips(FlexGrid::kCellMargin * 2 * g->cols());
        g->setColWidth(fill, std::max(room, 1500));
    }
    // The base filter still runs, so the resize is not swallowed.
    return QWidget::eventFilter(watched, event);
}

void frm停车费优惠签报审批::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanels();
}

void frm停车费优惠签报审批::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_sized limits the sub-window sizing to the first show, so later shows keep the user's size.
    if (!m_sized) {
        m_sized = true;
        // Sizing applies only inside an MDI area and only when the window is neither maximized nor
        // minimized. The size is capped at 1100×740 and at the area, and the window is centered
        // with no negative offset.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea()
        && !sub->isMaximized() && !sub->isMinimized()) {
            const QSize area = sub->mdiArea()->viewport()->size();
            sub->resize(std::min(1100, area.width()), std::min(740, area.height()));
            sub->move(std::max(0, (area.width() - sub->width()) / 2), std::max(0, (area.height() - sub->height()) / 2));
        }
    }
    // Panels are repositioned on every show, since the window may have been resized while hidden.
    placePanels();
}

// ---------------------------------------------------------------- the trees

void frm停车费优惠签报审批::fillTree(QTreeWidget *tree, const QList<ListedTicket> &tickets, bool decided)
{
    // The blocker stops clear and refill from emitting currentItemChanged into the node-click
    // handlers.
    const QSignalBlocker block(tree);
    tree->clear();
    QStyle *st = QApplication::style();
    QHash<QString, QTreeWidgetItem *> offices;
    for (const ListedTicket &t : tickets) {
        // The reference into the hash means the first ticket of an office creates its group row
        // and later tickets reuse it. Offices appear in the order they first occur in tickets.
        QTreeWidgetItem *&office = offices[t.office];
        if (!office) {
            // An office without its row is listed by its code alone.
            office = new QTreeWidgetItem(tree, {(t.office + u' ' + t.officeName).trimmed()});
            office->setData(0, kKeyRole, QStringLiteral("G") + t.office);
            office->setIcon(0, st->standardIcon(QStyle::SP_DirIcon));
        }
        auto *n = new QTreeWidgetItem(office, {t.nodeText()});
        // The key carries the request number for 显示签报单. kTicketRole carries the ticket id that
        // decide sends to decideTicket.
        n->setData(0, kKeyRole, QStringLiteral("Y|") + t.number);
        n->setData(0, kTicketRole, t.id);
        // Only the decided tree stores the opinion; TreeView1_NodeClick reads it back into Text2.
        if (decided)
            n->setData(0, kOpinionRole, t.opinion);
        n->setIcon(0, st->standardIcon(QStyle::SP_FileIcon));
        n->setToolTip(0, t.nodeText());
    }
    // Only the first office opens; the others stay collapsed.
    if (tree->topLevelItemCount() > 0)
        tree->topLevelItem(0)->setExpanded(true);
}

void frm停车费优惠签报审批::签报列表()
{
    try {
        fillTree(TreeView2, pendingTickets(gPostCode), false);
    } catch (const db::Error &e) {
        // On a database error the tree is emptied rather than left stale, and then the error is
        // shown.
        TreeView2->clear();
        showError(e);
    }
}

void frm停车费优惠签报审批::已审批的签报列表()
{
    DecidedFilter f;
    f.byStart = Check1[0]->isChecked();
    // Text that does not match kDateFormat gives an invalid QDate, which is passed on as it is.
    f.startFrom = QDate::fromString(Text6[0]->text(), kDateFormat);
    f.startTo = QDate::fromString(Text6[1]->text(), kDateFormat);
    f.byPlate = Check1[1]->isChecked();
    f.plate = Text6[2]->text();
    f.byDecision = Check1[2]->isChecked();
    f.decidedFrom = QDate::fromString(Text6[3]->text(), kDateFormat);
    f.decidedTo = QDate::fromString(Text6[4]->text(), kDateFormat);
    try {
        fillTree(TreeView1, decidedTickets(gPostCode, f), true);
    } catch (const db::Error &e) {
        TreeView1->clear();
        showError(e);
    }
}

void frm停车费优惠签报审批::TreeView2_NodeClick(QTreeWidgetItem *node)
{
    // The status panel belonged to the previous request, so it is hidden before another loads.
    Picture3->hide();
    ClearApprovalSheet();
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    // Office rows and a null node leave the sheet empty with every button disabled.
    if (!node || keyOf(node).startsWith(u'G')) {
        Command10->setEnabled(false);
        return;
    }
    显示签报单(keyOf(node));
    // Text3 stays empty when the record is missing or the load failed, so its contents decide
    // whether the buttons wake.
    const bool shown = !Text3->text().isEmpty();
    Command3->setEnabled(shown);
    Command4->setEnabled(shown);
    Command10->setEnabled(shown);
    if (shown)
        Text2->setFocus();
}

void frm停车费优惠签报审批::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    Picture3->hide();
    ClearApprovalSheet();
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    if (!node || keyOf(node).startsWith(u'G')) {
        Command10->setEnabled(false);
        return;
    }
    显示签报单(keyOf(node));
    Command10->setEnabled(!Text3->text().isEmpty());
    // This runs after 显示签报单, which clears Text2, so the stored opinion is not wiped.
    Text2->setPlainText(node->data(0, kOpinionRole).toString());
}

// ---------------------------------------------------------------- the sheet

void frm停车费优惠签报审批::ClearApprovalSheet()
{
    for (QLineEdit *e : Text4)
        e->clear();
    Text1->clear();
    Text2->clear();
    Label2->clear();
    Text5[0]->clear();
    Text5[1]->clear();
    Text3->clear();
    Text7->clear();
    // Only the header row is kept.
    MSFlexGrid3->setRows(1);
}

QString frm停车费优惠签报审批::显示收费项目(const QString &code)
{
    return chargeItemText(code);
}

void frm停车费优惠签报审批::显示签报单(const QString &key)
{
    // The number is whatever follows the first '|': "Y|A1" gives "A1". With no '|', indexOf
    // returns -1 and the whole key is used.
    const QString number = key.mid(key.indexOf(u'|') + 1);
    ClearApprovalSheet();
    try {
        const std::optional<RequestRecord> r = loadRequest(number);
        // A missing record leaves the sheet as cleared above.
        if (!r)
            return;
        Label2->setText(requestTitle(r->space, r->owner, r->plate));
        Text1->setPlainText(r->reason);
        Text5[1]->setText(r->draftDate.toString(kDateFormat));
        Text3->setText(r->number);
        // The start date is shown as year and month only.
        Text5[0]->setText(r->startDate.toString(QStringLiteral("yyyy年MM月")));
        Text4[0]->setText(r->garage);
        Text4[1]->setText(r->space);
        Text4[2]->setText(r->plate);
        Text4[3]->setText(r->owner);
        Text4[4]->setText(r->address);
        Text4[5]->setText(显示收费项目(r->item));
        Text4[6]->setText(r->standard);
        Text4[7]->setText(r->current);
        Text4[8]->setText(r->amount);
        Text4[9]->setText(r->percent);
        Text7->setText(r->drafter);
        // Repaints are suspended while rows are appended one by one, then resumed after the loop.
        MSFlexGrid3->setUpdatesEnabled(false);
        for (const StoredAttachment &a : attachmentsOf(r->number)) {
            const int row = MSFlexGrid3->rows();
            MSFlexGrid3->setRows(row + 1);
            // Row numbers double as sequence numbers because the header occupies row 0.
            MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
            MSFlexGrid3->setTextMatrix(row, 1, a.name);
            MSFlexGrid3->setTextMatrix(row, 2, QStringLiteral("浏览"));
            // The id goes into the hidden column 3 for OpenAttachment.
            MSFlexGrid3->setTextMatrix(row, 3, QString::number(a.id));
        }
        MSFlexGrid3->setUpdatesEnabled(true);
    } catch (const db::Error &e) {
        ClearApprovalSheet();
        showError(e);
    }
}

void frm停车费优惠签报审批::MSFlexGrid3_Click(int row, int col)
{
    // Clicks on the header or on an empty grid do nothing.
    if (MSFlexGrid3->rows() <= 1 || row < 1)
        return;
    MSFlexGrid3->setRow(row);
    MSFlexGrid3->selectRow(row);
    // Only a click in column 2, the "浏览" cell, opens the file; other columns just select the row.
    if (col == 2)
        OpenAttachment();
}

void frm停车费优惠签报审批::MSFlexGrid3_DblClick()
{
    // The double-click acts on the current row, which the preceding click has already set.
    if (MSFlexGrid3->rows() > 1)
        OpenAttachment();
}

void frm停车费优惠签报审批::OpenAttachment()
{
    const int row = MSFlexGrid3->row();
    // The row must be a data row, between 1 and rows()-1.
    if (row < 1 || row >= MSFlexGrid3->rows())
        return;
    try {
        openStoredAttachment(MSFlexGrid3->textMatrix(row, 3).toLongLong());
    } catch (const db::Error &e) {
        showError(e);
    }
}

// ---------------------------------------------------------------- deciding

void frm停车费优惠签报审批::Command3_Click()
{
    decide(true);
}

void frm停车费优惠签报审批::Command4_Click()
{
    decide(false);
}

namespace {
// What a decision stored, named by the request's number.
QString decisionMessage(const QString &number, const DecisionResult &r)
{
    // The message is chosen by the state decideTicket reports; unlisted states get the plain
    // "saved" text.
    switch (r.state) {
    case RequestState::UnderApproval: {
        const QString next = pendingApprover(number);
        // The waiting approver's name is added only when pendingApprover returns one.
        return QStringLiteral("已同意签报 %1，已转下一环节").arg(number)
               + (next.isEmpty() ? QString() : QStringLiteral("：等待 %1 审批").arg(next));
    }
    case RequestState::ApprovedPending:
        return QStringLiteral("已同意签报 %1，签报审批通过，等待数据处理").arg(number);
    case RequestState::Rejected:
        return QStringLiteral("已不同意签报 %1，签报审批未通过").arg(number);
    default:
        return QStringLiteral("签报 %1 的审批已保存").arg(number);
    }
}
} // namespace

void frm停车费优惠签报审批::decide(bool approve)
{
    QTreeWidgetItem *node = TreeView2->currentItem();
    // Acting requires a ticket selected in the pending tree (a node with a parent, not an office
    // row) and a loaded sheet.
    if (!node || !node->parent() || Text3->text().isEmpty())
        return;
    // An empty opinion blocks a rejection and asks for text, while an approval gets "同意" filled
    // in.
    if (Text2->toPlainText().trimmed().isEmpty()) {
        if (!approve) {
            msg::show(QStringLiteral("请输入审批意见"));
            Text2->setFocus();
            return;
        }
        Text2->setPlainText(QStringLiteral("同意"));
    }
    // Over-long text stops the decision before anything is written.
    if (textlimits::refused(this, discounts::ApprovalTextBoxes()))
        return;
    const qint64 ticket = node->data(0, kTicketRole).toLongLong();
    const QString number = Text3->text();
    QString done;
    try {
        const DecisionResult r =
            decideTicket(ticket, approve, Text2->toPlainText(), Decider{gPostCode, gUserId, gUserName, clock_::now()});
        done = decisionMessage(number, r);
    } catch (const Refused &r) {
        msg::show(r.message());
    } catch (const db::Error &e) {
        showError(e);
        return;   // nothing was written: the ticket stays on the sheet
    }
    // Decided (here or elsewhere): the list as it now is, nothing selected;
    // the request window, when open, lists the request as it now is too.
    签报列表();
    // findOpen yields the request window only if one is open; otherwise nothing is told.
    if (auto *requests = windows::findOpen<frm停车费优惠签报>())
        requests->RequestDecided(number);
    ClearApprovalSheet();
    for (QPushButton *b : {Command3, Command4, Command10})
        b->setEnabled(false);
    Picture3->hide();
    // The outcome message comes last, after the list and sheet are reset.
    if (!done.isEmpty())
        msg::show(done);
}

void frm停车费优惠签报审批::Command7_Click()
{
    签报列表();
    ClearApprovalSheet();
    for (QPushButton *b : {Command3, Command4, Command10})
        b->setEnabled(false);
}

// ---------------------------------------------------------------- decided panel

void frm停车费优惠签报审批::Command1_Click()
{
    // The list is filled and the panel placed before it is shown, so it never appears empty or
    // misplaced.
    已审批的签报列表();
    placePanels();
    Picture2->show();
    Picture2->raise();
}

void frm停车费优惠签报审批::Command6_Click()
{
    // The calendar is closed first so it does not float over the refreshed list.
    MonthView1->hide();
    已审批的签报列表();
}

void frm停车费优惠签报审批::Image1_Click()
{
    MonthView1->hide();
    Picture2->hide();
}

void frm停车费优惠签报审批::Command5_Click(int index)
{
    // Button index maps to filter box: 0→0, 1→1, 2→3, 3→4. Box 2 (plate) is typed, so it has no
    // button.
    static const int boxes[4] = {0, 1, 3, 4};
    if (index < 0 || index > 3)
        return;
    const int box = boxes[index];
    // A second click on the same button closes the calendar.
    if (MonthView1->isVisible() && m_calendarBox == box) {
        MonthView1->hide();
        return;
    }
    m_calendarBox = box;
    QLineEdit *e = Text6[box];
    // The calendar is at least 240 pixels wide.
    MonthView1->resize(std::max(MonthView1->sizeHint().width(), 240), MonthView1->sizeHint().height());
    const QPoint at = e->mapTo(Picture2, QPoint(0, 0));
    // x is clamped so the calendar stays inside Picture2. It opens above the box, with y kept at 0
    // or more.
    const int x = std::clamp(at.x(), 0, std::max(0, Picture2->width() - MonthView1->width()));
    MonthView1->move(x, std::max(0, at.y() - MonthView1->height() - 1));
    const QDate current = QDate::fromString(e->text(), kDateFormat);
    // Empty or unparseable text starts the calendar on today.
    MonthView1->setSelectedDate(current.isValid() ? current : clock_::today());
    MonthView1->show();
    MonthView1->raise();
    MonthView1->setFocus();
}

void frm停车费优惠签报审批::MonthView1_DateClick(const QDate &date)
{
    // The date is written only when m_calendarBox names one of the five boxes; the calendar closes
    // either way.
    if (m_calendarBox >= 0 && m_calendarBox < 5)
        Text6[m_calendarBox]->setText(date.toString(kDateFormat));
    MonthView1->hide();
}

// ---------------------------------------------------------------- status and closing

void frm停车费优惠签报审批::Command10_Click()
{
    if (Text3->text().isEmpty())
        return;
    QList<TicketRow> tickets;
    try {
        tickets = ticketsOf(Text3->text());
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // The grid is reset to its header before refilling, so repeated opens don't pile up rows.
    MSFlexGrid2->setRows(1);
    for (const TicketRow &t : tickets) {
        const int row = MSFlexGrid2->rows();
        MSFlexGrid2->setRows(row + 1);
        MSFlexGrid2->setTextMatrix(row, 0, QString::number(row));
        MSFlexGrid2->setTextMatrix(row, 1, t.approver);
        MSFlexGrid2->setTextMatrix(row, 2, t.opinion);
        // Undecided tickets leave date and result blank. A result of 1 shows √, anything else ×.
        if (t.decidedAt.isValid()) {
            MSFlexGrid2->setTextMatrix(row, 3, t.decidedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            MSFlexGrid2->setTextMatrix(row, 4, t.result == 1 ? QStringLiteral("√") : QStringLiteral("×"));
        }
    }
    placePanels();
    Picture3->show();
    Picture3->raise();
}

void frm停车费优惠签报审批::Command11_Click()
{
    Picture3->hide();
}

void frm停车费优惠签报审批::Command2_Click()
{
    // Inside an MDI area the sub-window is closed so its frame goes too; otherwise the widget
    // closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}
