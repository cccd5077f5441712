/*
 * Builds the discount request window's widgets and arranges them: a top bar with the project combo
 * and six action buttons, a left column with the request tree and its list-range group, and a
 * right group box holding the sheet. buildControls puts the outer layout on the window itself,
 * then fills the sheet through buildSheet, then calls buildPicker and buildStatusPanel. Those last
 * two create hidden framed panels as direct children of the window, outside any layout, so
 * whatever shows them must also place them. Widgets get object names that mirror their member
 * names, with array indices written in parentheses such as "Label1(13)", and a style sheet
 * selector relies on this.
 */
#include "discounts/frm停车费优惠签报.h"
#include "discounts/window_parts.h"

// The controls of the discount request window: built, named and laid out
// here; the behaviour is in frm停车费优惠签报.cpp.

#include "common/grid.h"
#include "common/typed_date_edit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using discounts::parts::button;
using discounts::parts::label;

// Tab goes from one typed field to the next.
QLineEdit *box(const QString &name, QWidget *parent, bool locked)
{
    // Locked boxes come from parts::lockedBox; otherwise the result is a plain editable QLineEdit
    // carrying the given object name.
    if (locked)
        return discounts::parts::lockedBox(name, parent);
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A typed date is taken whole or refused with "<caption>非法", as in the
// settlement window.
QDateEdit *datePicker(const QString &name, const QString &caption, QWidget *parent)
{
    // The refusal message is the caption plus "非法", so the caption "拟稿日期" yields "拟稿日期非法".
    auto *d = new TypedDateEdit(caption + QStringLiteral("非法"), parent);
    d->setObjectName(name);
    // A calendar popup plus the fixed yyyy-MM-dd format means a date can be picked as well as
    // typed.
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

void frm停车费优惠签报::buildControls()
{
    // Passing this installs the layout on the window. The bottom margin is 0 so the status bar
    // sits flush with the window edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    outer->setSpacing(4);

    // Buttons along the top.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(label(QStringLiteral("Label3(0)"), QStringLiteral("项目楼盘"), this));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(200);
    buttons->addWidget(Combo1);
    // The stretch keeps the label and Combo1 on the left and pushes the six buttons to the right.
    buttons->addStretch();
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("新签报"), this);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("保存"), this);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("提交发送"), this);
    Command9 = button(QStringLiteral("Command9"), QStringLiteral("作废"), this);
    Command12 = button(QStringLiteral("Command12"), QStringLiteral("数据处理"), this);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("关闭"), this);
    // The order of this list is the left-to-right order of the buttons. Each button gets the same
    // minimum width of 84.
    for (QPushButton *b : {Command8, Command1, Command4, Command9, Command12, Command2}) {
        b->setMinimumWidth(84);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    auto *body = new QHBoxLayout;
    body->setSpacing(8);
    // Stretch factor 1 gives the body all the height left after the button row and the status bar.
    outer->addLayout(body, 1);

    // Left: the request tree and its list range.
    auto *left = new QVBoxLayout;
    left->addWidget(label(QStringLiteral("Label1(13)"), QStringLiteral("停车费优惠签报列表"), this));
    TreeView2 = new QTreeWidget(this);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    TreeView2->setMinimumWidth(300);
    left->addWidget(TreeView2, 1);
    Frame5 = new QGroupBox(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *range = new QGridLayout(Frame5);
    range->setContentsMargins(6, 6, 6, 6);
    range->addWidget(label(QStringLiteral("Label1(14)"), QStringLiteral("列表范围"), Frame5), 0, 0);
    Combo4 = new QComboBox(Frame5);
    Combo4->setObjectName(QStringLiteral("Combo4"));
    // The range choices come from discounts::kListRanges, so changing that list changes the combo.
    Combo4->addItems(discounts::kListRanges);
    range->addWidget(Combo4, 0, 1);
    Command13 = button(QStringLiteral("Command13"), QStringLiteral("刷新"), Frame5);
    range->addWidget(Command13, 0, 2);
    Label1_15 = label(QStringLiteral("Label1(15)"), QStringLiteral("自定义年月"), Frame5);
    range->addWidget(Label1_15, 1, 0);
    Text14 = box(QStringLiteral("Text14"), Frame5, false);
    // Text14 accepts at most 6 characters.
    Text14->setMaxLength(6);
    range->addWidget(Text14, 1, 1);
    // The note spans all three columns of row 2 and wraps, so its long text cannot widen the left
    // column.
    auto *note = label(QStringLiteral("Label1(9)"), QStringLiteral("列表范围修改只影响处理完成及作废记录"), Frame5);
    note->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    note->setWordWrap(true);
    range->addWidget(note, 2, 0, 1, 3);
    // Only column 1 (Combo4 and Text14) grows when the group widens; the labels and the refresh
    // button keep their size.
    range->setColumnStretch(1, 1);
    left->addWidget(Frame5);
    body->addLayout(left);

    // Right: the sheet.
    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // buildSheet installs its own layout on Frame2, so Frame2 must not have one before this call.
    buildSheet(Frame2);
    // Stretch 1 gives the sheet the spare width. The left column keeps its tree's 300-pixel
    // minimum.
    body->addWidget(Frame2, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    outer->addWidget(StatusBar1);

    // Both panels are built after the main layout and are never added to it.
    buildPicker();
    buildStatusPanel();
}

void frm停车费优惠签报::buildSheet(QWidget *host)
{
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(6);

    // sheetTitle returns the title frame, its title label and the row layout inside it. The scale
    // here is 1.25.
    const auto sheet = discounts::parts::sheetTitle(host, 1.25);
    Picture1 = sheet.frame;
    Label2 = sheet.title;
    QHBoxLayout *titleRow = sheet.row;
    // The void stamp: a red frame with "作 废" at the title's right.
    Shape1_2 = new QFrame(Picture1);
    Shape1_2->setObjectName(QStringLiteral("Shape1(2)"));
    // The selector escapes the parentheses of "Shape1(2)" so the red border applies to this frame
    // only and not to the label inside it.
    Shape1_2->setStyleSheet(QStringLiteral("QFrame#Shape1\\(2\\) { border: 3px solid rgb(220, 0, 0); }"));
    auto *stampLayout = new QHBoxLayout(Shape1_2);
    stampLayout->setContentsMargins(10, 2, 10, 2);
    Label1_18 = label(QStringLiteral("Label1(18)"), QStringLiteral("作 废"), Shape1_2);
    QFont stampFont = Label1_18->font();
    // The stamp text is 1.6 times the label's default point size, in bold.
    stampFont.setPointSizeF(stampFont.pointSizeF() * 1.6);
    stampFont.setBold(true);
    Label1_18->setFont(stampFont);
    Label1_18->setStyleSheet(QStringLiteral("color: rgb(220, 0, 0);"));
    stampLayout->addWidget(Label1_18);
    titleRow->addWidget(Shape1_2);
    v->addWidget(Picture1);

    auto *head = new QGridLayout;
    head->setHorizontalSpacing(8);
    head->addWidget(label(QStringLiteral("Label1(25)"), QStringLiteral("签报文号"), host), 0, 0);
    // Text3 is locked. The gray hint label beside it stands in until a number exists.
    Text3 = box(QStringLiteral("Text3"), host, true);
    Text3->setMinimumWidth(150);
    head->addWidget(Text3, 0, 1);
    Label1_12 = label(QStringLiteral("Label1(12)"), QStringLiteral("<保存时自动获取>"), host);
    Label1_12->setStyleSheet(QStringLiteral("color: gray;"));
    head->addWidget(Label1_12, 0, 2);
    head->addWidget(label(QStringLiteral("Label7"), QStringLiteral("拟稿人"), host), 0, 3);
    Text7 = box(QStringLiteral("Text7"), host, true);
    head->addWidget(Text7, 0, 4);
    head->addWidget(label(QStringLiteral("Label8"), QStringLiteral("拟稿日期"), host), 1, 0);
    // Each picker's caption matches its label text, so a refused date names the field the user
    // typed in.
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"), QStringLiteral("拟稿日期"), host);
    head->addWidget(DTPicker1, 1, 1);
    head->addWidget(label(QStringLiteral("Label5"), QStringLiteral("优惠开始日期"), host), 1, 3);
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"), QStringLiteral("优惠开始日期"), host);
    head->addWidget(DTPicker2, 1, 4);
    // Column 1 (Text3 and DTPicker1) takes twice the spare width that column 4 takes.
    head->setColumnStretch(1, 2);
    head->setColumnStretch(4, 1);
    v->addLayout(head);

    Frame3 = new QGroupBox(host);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *g = new QGridLayout(Frame3);
    g->setContentsMargins(8, 8, 8, 8);
    g->setHorizontalSpacing(8);
    // Ten boxes are made; every one is locked except Text4[8], the 优惠后金额 box, which stays
    // editable.
    for (int i = 0; i < 10; ++i)
        Text4[i] = box(QStringLiteral("Text4(%1)").arg(i), Frame3, i != 8);
    // put places a label at (row, col) and its widget at col+1, spanning span columns. It captures
    // g by reference, so it must be called only while g is alive, which holds inside this
    // function.
    auto put = [&](const QString &name, const QString &text, int row, int col, QWidget *w, int span = 1) {
        g->addWidget(label(name, text, Frame3), row, col);
        g->addWidget(w, row, col + 1, 1, span);
    };
    put(QStringLiteral("Label1(0)"), QStringLiteral("车库"), 0, 0, Text4[0]);
    // A span of 2 runs the right-hand box through columns 3 and 4, so it lines up with the rows
    // that use the % label.
    put(QStringLiteral("Label4"), QStringLiteral("车位"), 0, 2, Text4[1], 2);
    put(QStringLiteral("Label1(1)"), QStringLiteral("车牌号"), 1, 0, Text4[2]);
    put(QStringLiteral("Label1(19)"), QStringLiteral("登记人"), 1, 2, Text4[3], 2);
    // A span of 4 fills columns 1 to 4, so the address gets the full width.
    put(QStringLiteral("Label1(2)"), QStringLiteral("地址（单位）"), 2, 0, Text4[4], 4);
    // Text4[5] and the drop-down button share one row layout, which spans columns 1 to 4 like the
    // address box.
    auto *itemRow = new QHBoxLayout;
    itemRow->setSpacing(2);
    itemRow->addWidget(Text4[5], 1);
    Command5 = new QToolButton(Frame3);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setArrowType(Qt::DownArrow);
    Command5->setToolTip(QStringLiteral("选择收费项目"));
    itemRow->addWidget(Command5);
    g->addWidget(label(QStringLiteral("Label1(20)"), QStringLiteral("收费项目"), Frame3), 3, 0);
    g->addLayout(itemRow, 3, 1, 1, 4);
    put(QStringLiteral("Label1(21)"), QStringLiteral("收费标准"), 4, 0, Text4[6]);
    put(QStringLiteral("Label1(7)"), QStringLiteral("当前收费标准"), 4, 2, Text4[7], 2);
    put(QStringLiteral("Label1(3)"), QStringLiteral("优惠后金额"), 5, 0, Text4[8]);
    put(QStringLiteral("Label1(5)"), QStringLiteral("优惠幅度"), 5, 2, Text4[9]);
    // The % sign goes in column 4, right after Text4[9] in column 3.
    g->addWidget(label(QStringLiteral("Label1(8)"), QStringLiteral("%"), Frame3), 5, 4);
    // AlignTop keeps the caption level with the first line of the multi-line Text1.
    g->addWidget(label(QStringLiteral("Label1(4)"), QStringLiteral("事  由"), Frame3), 6, 0, Qt::AlignTop);
    Text1 = new QPlainTextEdit(Frame3);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Tab moves focus instead of inserting a tab character, which keeps the typed-field tab order
    // intact.
    Text1->setTabChangesFocus(true);
    Text1->setMinimumHeight(70);
    g->addWidget(Text1, 6, 1, 1, 4);
    // Columns 1 and 3 share spare width 3:2, so the left boxes grow faster.
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);
    v->addWidget(Frame3, 1);

    // The charge-item list drops below its box, over the fields under it.
    List1 = new QListWidget(Frame3);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();

    auto *attachments = new QHBoxLayout;
    // The attachment grid is held between 100 and 130 pixels high, so the fields above keep their
    // space.
    MSFlexGrid3 = new FlexGrid(host);
    MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setMinimumHeight(100);
    MSFlexGrid3->setMaximumHeight(130);
    attachments->addWidget(MSFlexGrid3, 1);
    auto *side = new QVBoxLayout;
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("添加附件"), host);
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("删除附件"), host);
    Command10 = button(QStringLiteral("Command10"), QStringLiteral("查看审批情况"), host);
    side->addWidget(Command3);
    side->addWidget(Command7);
    // The stretch pushes Command10 to the bottom, level with the grid's last rows, away from the
    // two attachment buttons.
    side->addStretch();
    side->addWidget(Command10);
    attachments->addLayout(side);
    v->addLayout(attachments);
}

void frm停车费优惠签报::buildPicker()
{
    // Auto-fill paints the frame's background so the panel hides the widgets beneath it when
    // shown.
    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAutoFillBackground(true);
    Picture2->hide();
    auto *v = new QVBoxLayout(Picture2);
    v->setContentsMargins(8, 4, 8, 8);
    auto *head = new QHBoxLayout;
    auto *heading = label(QStringLiteral("Label3(2)"), QStringLiteral("车主选择"), Picture2);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    head->addWidget(heading);
    head->addStretch();
    // Image5 is the panel's close control: an auto-raised "×" button in the heading row.
    Image5 = new QToolButton(Picture2);
    Image5->setObjectName(QStringLiteral("Image5"));
    Image5->setText(QStringLiteral("×"));
    Image5->setToolTip(QStringLiteral("关闭"));
    Image5->setAutoRaise(true);
    head->addWidget(Image5);
    v->addLayout(head);
    auto *g = new QGridLayout;
    g->addWidget(label(QStringLiteral("Label3(3)"), QStringLiteral("车库"), Picture2), 0, 0);
    Combo6 = new QComboBox(Picture2);
    Combo6->setObjectName(QStringLiteral("Combo6"));
    // Combo6 spans columns 1 and 2, matching Text2 plus Command15 on the next row.
    g->addWidget(Combo6, 0, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Label1(6)"), QStringLiteral("车牌号"), Picture2), 1, 0);
    Text2 = box(QStringLiteral("Text2"), Picture2, false);
    g->addWidget(Text2, 1, 1);
    Command15 = button(QStringLiteral("Command15"), QStringLiteral("搜索"), Picture2);
    g->addWidget(Command15, 1, 2);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    TreeView1 = new QTreeWidget(Picture2);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Without root decoration the owner tree reads as a flat list.
    TreeView1->setRootIsDecorated(false);
    v->addWidget(TreeView1, 1);
    auto *foot = new QHBoxLayout;
    foot->addStretch();
    Command14 = button(QStringLiteral("Command14"), QStringLiteral("确定"), Picture2);
    foot->addWidget(Command14);
    v->addLayout(foot);
}

void frm停车费优惠签报::buildStatusPanel()
{
    // Same pattern as Picture2: boxed, filled, hidden, and outside any layout.
    Picture3 = new QFrame(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::Box);
    Picture3->setAutoFillBackground(true);
    Picture3->hide();
    auto *v = new QVBoxLayout(Picture3);
    v->setContentsMargins(8, 6, 8, 8);
    auto *caption = label(QStringLiteral("Label3(1)"), QStringLiteral("审批情况"), Picture3);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    v->addWidget(caption);
    // Stretch 1 lets the approval grid take all the panel height between the caption and the close
    // button.
    MSFlexGrid2 = new FlexGrid(Picture3);
    MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
    v->addWidget(MSFlexGrid2, 1);
    auto *foot = new QHBoxLayout;
    foot->addStretch();
    Command11 = button(QStringLiteral("Command11"), QStringLiteral("关闭窗口"), Picture3);
    foot->addWidget(Command11);
    v->addLayout(foot);
}
