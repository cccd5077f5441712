/*
 * Builds the registration window's controls in code and gives each one the object name that the
 * rest of the window looks it up by. The header (two combos, the legend and a status bar) and the
 * map grid sit at fixed positions on the window. The popup, the entry panel with its charge frame,
 * and the copy panel are hidden frames arranged by layouts. Each build method ends by connecting
 * its controls' signals to the window's handlers. layoutControls reads the map, both panels,
 * Command3 and Command9, so every build method must run before it.
 */
#include "CW定期车位登记.h"

// The controls of the registration window: built, named and laid out here;
// the behaviour is in the other CW定期车位登记*.cpp files.

#include "common/grid.h"
#include "common/typed_date_edit.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converts twips to pixels through the grid's own conversion, so positions and row heights given
// in twips line up with the grid.
int px(int twips)
{
    return FlexGrid::twipsToPixels(twips);
}

// Names the label and hands it back, so a label can be created and named in one expression; names
// such as "Label3(0)" keep an index in the name.
QLabel *named(QLabel *l, const QString &name)
{
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// A flat 18×18 "×" button used as the close box in the corner of each hidden panel.
QToolButton *closePicture(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("×"));
    b->setAutoRaise(true);
    b->setFixedSize(18, 18);
    b->setToolTip(QStringLiteral("关闭"));
    return b;
}

// Every panel starts hidden and appears only when a handler shows it; the fill colour is applied
// only when one is given, otherwise the palette's own Window colour fills it.
QFrame *panel(const QString &name, QWidget *parent, const QString &background = {})
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    if (!background.isEmpty()) {
        QPalette p = f->palette();
        p.setColor(QPalette::Window, QColor(background));
        f->setPalette(p);
    }
    f->hide();
    return f;
}

} // namespace

void CW定期车位登记::buildHeader()
{
    Label3_0 = named(new QLabel(QStringLiteral("管理项目"), this), QStringLiteral("Label3(0)"));
    Label3_0->setGeometry(6, 9, 60, 18);
    Combo2_0 = new QComboBox(this);
    Combo2_0->setObjectName(QStringLiteral("Combo2(0)"));
    Combo2_0->setGeometry(70, 5, 230, 24);
    Label4_0 = named(new QLabel(QStringLiteral("车位总数"), this), QStringLiteral("Label4(0)"));
    // The width of 520 leaves room for the counter text that is written here later.
    Label4_0->setGeometry(316, 9, 520, 18);
    Command10 = button(QStringLiteral("Command10"), QStringLiteral("登记一栏表"), this);
    Command10->setGeometry(850, 4, 100, 26);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("非固定车位登记"), this);
    Command3->setGeometry(956, 4, 120, 26);
    Command9 = button(QStringLiteral("Command9"), QStringLiteral("退出"), this);
    // Only sized here: layoutControls places it just right of Command3, so it follows that button
    // wherever it goes.
    Command9->resize(70, 26);
    // Both buttons start disabled, so they cannot act before the window enables them.
    Command10->setEnabled(false);
    Command3->setEnabled(false);

    Label3_1 = named(new QLabel(QStringLiteral("车库名"), this), QStringLiteral("Label3(1)"));
    Label3_1->setGeometry(6, 38, 60, 18);
    Combo2_1 = new QComboBox(this);
    Combo2_1->setObjectName(QStringLiteral("Combo2(1)"));
    Combo2_1->setGeometry(70, 34, 230, 24);
    Label4_1 = named(new QLabel(QStringLiteral("已登记数"), this), QStringLiteral("Label4(1)"));
    Label4_1->setGeometry(316, 38, 520, 18);

    // The legend, left to right: 0, 2, 1, 3, 4.
    const QString captions[5] = {QStringLiteral("不可出租的车位"), QStringLiteral("已登记过的车位"),
                                 QStringLiteral("可出租的车位"), QStringLiteral("保留车位"),
                                 QStringLiteral("非固定车位登记")};
    const char *colours[5] = {"#C0C0C0", "#FFC080", "#C0FFFF", "#FFFFFF", "#FFC0FF"};
    // order gives the display position, while captions and colours are indexed by i, so each
    // caption keeps its own colour. For example, k = 1 gives i = 2, and "可出租的车位" is drawn second,
    // at x = 122.
    const int order[5] = {0, 2, 1, 3, 4};
    int x = 6;
    for (int k = 0; k < 5; ++k) {
        const int i = order[k];
        Label2[i] = named(new QLabel(captions[i], this), QStringLiteral("Label2(%1)").arg(i));
        Label2[i]->setAlignment(Qt::AlignCenter);
        Label2[i]->setAutoFillBackground(true);
        Label2[i]->setFrameShape(QFrame::Box);
        QPalette p = Label2[i]->palette();
        p.setColor(QPalette::Window, QColor(QLatin1String(colours[i])));
        p.setColor(QPalette::WindowText, Qt::black);
        Label2[i]->setPalette(p);
        Label2[i]->setGeometry(x, 64, 112, 22);
        // The step is the 112-pixel width plus a 4-pixel gap; after five labels x = 6 + 5 × 116 =
        // 586, and the checkbox, caption and width box follow from there.
        x += 116;
    }
    Check2 = new QCheckBox(QStringLiteral("按车位名称显示"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(x + 10, 66, 130, 20);
    Label3_5 = named(new QLabel(QStringLiteral("单元格尺寸：宽"), this), QStringLiteral("Label3(5)"));
    Label3_5->setGeometry(x + 150, 67, 100, 18);
    // The cell width box starts at 600, the same figure the map uses below for its column widths
    // and row height.
    Text5 = new QLineEdit(QStringLiteral("600"), this);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setGeometry(x + 252, 64, 60, 22);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Nine panels: only indices 0, 2 and 4 carry fixed captions, and the blank ones are there to
    // take text later. Object names run from Panel(1) to Panel(9).
    const QStringList texts = {QStringLiteral("操作员"), {}, QStringLiteral("部门"), {}, QStringLiteral("岗位"), {}, {}, {}, {}};
    for (int i = 0; i < 9; ++i) {
        auto *l = named(new QLabel(texts.at(i), StatusBar1), QStringLiteral("Panel(%1)").arg(i + 1));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Only the seventh panel (index 6) gets a stretch factor, so it takes up all the spare
        // width of the bar.
        StatusBar1->addWidget(l, i == 6 ? 1 : 0);
        StatusPanels.append(l);
    }

    // The first combo passes its fixed index 0 through a lambda, while the second goes straight to
    // ChooseGarage.
    connect(Combo2_0, &QComboBox::activated, this, [this] { Combo2_Click(0); });
    connect(Combo2_1, &QComboBox::activated, this, &CW定期车位登记::ChooseGarage);
    connect(Check2, &QCheckBox::clicked, this, &CW定期车位登记::Check2_Click);
    connect(Command9, &QPushButton::clicked, this, &CW定期车位登记::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &CW定期车位登记::Command10_Click);
    connect(Command3, &QPushButton::clicked, this, &CW定期车位登记::Command3_Click);
}

void CW定期车位登记::buildMap()
{
    Label3_4 = named(new QLabel(QStringLiteral("车库"), this), QStringLiteral("Label3(4)"));
    Label3_4->setGeometry(6, 88, 400, 14);
    MSFlexGrid2 = new FlexGrid(this);
    MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setCellMargin(0);
    // The map has no fixed header rows or columns, so every cell is a space cell; it starts at 2×2
    // and is grown when a garage is drawn.
    MSFlexGrid2->setFixedRows(0);
    MSFlexGrid2->setFixedCols(0);
    MSFlexGrid2->setRows(2);
    MSFlexGrid2->setCols(2);
    // The position is given in twips; layoutControls later uses this x as the margin on both sides
    // and this y as the top of the map.
    MSFlexGrid2->move(px(60), px(1530));
    MSFlexGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    MSFlexGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are fixed at 600 twips, both as the default and as the minimum, so the user cannot drag
    // them smaller.
    MSFlexGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid2->verticalHeader()->setDefaultSectionSize(px(600));
    MSFlexGrid2->verticalHeader()->setMinimumSectionSize(px(600));
    MSFlexGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum column width of 1 pixel keeps narrow widths set in code from being clamped up to
    // the header's default minimum.
    MSFlexGrid2->horizontalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < 2; ++c)
        MSFlexGrid2->setColWidth(c, 600);
    QPalette pal = MSFlexGrid2->palette();
    pal.setColor(QPalette::Base, Qt::white);
    MSFlexGrid2->setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral("QLabel { background: rgb(0, 0, 192); color: white; border: 1px solid black; }"));
    // The marker lies on top of the clicked cell, so it lets mouse events through; a click on the
    // marker still reaches the grid cell underneath.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->hide();

    // The current cell is set before the handler runs, because MSFlexGrid2_Click reads the row and
    // column from currentRow and currentColumn.
    connect(MSFlexGrid2, &QTableWidget::cellClicked, this, [this](int r, int c) {
        MSFlexGrid2->setCurrentCell(r, c);
        MSFlexGrid2_Click();
    });
    // The keyboard: Enter or Space on the current cell clicks it.
    MSFlexGrid2->installEventFilter(this);
}

void CW定期车位登记::buildPopup()
{
    Picture1 = panel(QStringLiteral("Picture1"), this, QStringLiteral("#FFE0C0"));
    // The size is given in twips, like the map, so the popup scales with it.
    Picture1->resize(px(3135), px(2865));
    Label3_3 = named(new QLabel(QStringLiteral("车位登记信息"), Picture1), QStringLiteral("Label3(3)"));
    Picture2 = closePicture(QStringLiteral("Picture2"), Picture1);
    Text2 = new QTextEdit(Picture1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("登记"), Picture1);
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("关闭"), Picture1);
    auto *v = new QVBoxLayout(Picture1);
    v->setContentsMargins(4, 2, 4, 4);
    auto *head = new QHBoxLayout;
    head->addWidget(Label3_3);
    head->addStretch();
    head->addWidget(Picture2);
    v->addLayout(head);
    v->addWidget(Text2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command6);
    buttons->addWidget(Command7);
    v->addLayout(buttons);

    // The corner close box and the "关闭" button share one handler, which moves the focus away
    // before it hides the popup.
    connect(Picture2, &QToolButton::clicked, this, &CW定期车位登记::Command7_Click);
    connect(Command7, &QPushButton::clicked, this, &CW定期车位登记::Command7_Click);
    connect(Command6, &QPushButton::clicked, this, &CW定期车位登记::Command6_Click);
}

void CW定期车位登记::buildEntryPanel()
{
    Picture3 = panel(QStringLiteral("Picture3"), this);
    // A fixed pixel size; layoutControls keeps the panel centred in the window.
    Picture3->resize(940, 480);
    Label3_2 = named(new QLabel(QStringLiteral("新车主登记处理"), Picture3), QStringLiteral("Label3(2)"));
    QFont big = Label3_2->font();
    big.setBold(true);
    Label3_2->setFont(big);
    Picture5 = closePicture(QStringLiteral("Picture5"), Picture3);

    Frame1 = new QFrame(Picture3);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    // Eleven edits, Text1(0) to Text1(10). Their indices are the field identities that the other
    // handlers use, so they are placed by index in the grid below, not in numeric order.
    for (int i = 0; i < 11; ++i) {
        Text1[i] = new QLineEdit(Frame1);
        Text1[i]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
    }
    Text1[8]->setReadOnly(true);    // the clicked cell's number
    Text1[10]->setReadOnly(true);   // the space's name, shown only
    Text1[6]->setReadOnly(true);    // set by the window and the calendar; Backspace empties it
    Text1[6]->installEventFilter(this);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo3 = new QComboBox(Frame1);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Command2 = new QToolButton(Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setText(QStringLiteral("…"));
    // Hidden at first; Combo3_Click shows it only for the resident-owner type and customer types.
    Command2->hide();
    Command12 = new QToolButton(Frame1);
    Command12->setObjectName(QStringLiteral("Command12"));
    Command12->setText(QStringLiteral("▾"));
    Command12->setToolTip(QStringLiteral("日历"));
    Label1_5 = named(new QLabel(QStringLiteral("登记日期"), Frame1), QStringLiteral("Label1(5)"));

    auto *fields = new QGridLayout(Frame1);
    fields->setContentsMargins(8, 8, 8, 8);
    fields->setHorizontalSpacing(6);
    // Each call fills two grid columns, with the caption in column col*2 and the field in col*2+1,
    // so col 0 and col 1 give four columns. When there is an extra button, it shares the field's
    // cell through a row layout in which the field stretches. For example, put(3, 0, …, Text1[2],
    // Command2) puts the caption at (3,0) and the name field with its "…" button at (3,1).
    auto put = [&](int row, int col, const QString &caption, QWidget *w, QWidget *extra = nullptr,
                   QLabel *label = nullptr) {
        fields->addWidget(label ? label : new QLabel(caption, Frame1), row, col * 2);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->setSpacing(2);
            h->addWidget(w, 1);
            h->addWidget(extra);
            fields->addLayout(h, row, col * 2 + 1);
        } else {
            fields->addWidget(w, row, col * 2 + 1);
        }
    };
    put(0, 0, QStringLiteral("车位编号"), Text1[8]);
    put(0, 1, QStringLiteral("名称"), Text1[10]);
    put(1, 0, QStringLiteral("停车证编号"), Text1[0]);
    put(1, 1, QStringLiteral("车牌号"), Text1[1]);
    put(2, 0, QStringLiteral("车型"), Combo1);
    put(2, 1, QStringLiteral("车主类型"), Combo3);
    put(3, 0, QStringLiteral("车主姓名（单位）"), Text1[2], Command2);
    put(3, 1, QStringLiteral("联系人"), Text1[9]);
    put(4, 0, QStringLiteral("联系电话"), Text1[3]);
    put(4, 1, QStringLiteral("身份证号"), Text1[4]);
    fields->addWidget(new QLabel(QStringLiteral("车主地址"), Frame1), 5, 0);
    // The address spans columns 1 to 3, across both field columns.
    fields->addWidget(Text1[5], 5, 1, 1, 3);
    // Label1_5 is passed in instead of a new caption, so enterCancelDate and leaveCancelDate can
    // switch the label between "登记日期" and "注销日期".
    put(6, 0, QString(), Text1[6], Command12, Label1_5);
    put(6, 1, QStringLiteral("备注"), Text1[7]);
    // Only the two field columns stretch; the caption columns stay as narrow as their text.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    Frame2 = new QGroupBox(QStringLiteral("收费设置"), Picture3);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    buildChargeFrame(Frame2);

    Command1_0 = button(QStringLiteral("Command1(0)"), QStringLiteral("登记"), Picture3);
    Command1_3 = button(QStringLiteral("Command1(3)"), QStringLiteral("注销"), Picture3);
    Command1_2 = button(QStringLiteral("Command1(2)"), QStringLiteral("关闭"), Picture3);
    Command13 = button(QStringLiteral("Command13"), QStringLiteral("收费项目及金额复制到其他车主"), Picture3);
    Command16 = button(QStringLiteral("Command16"), QStringLiteral("分组车辆信息"), Picture3);
    // Hidden in the register mode; Command6_Click and 登记处理 show it once a registration exists.
    Command1_3->hide();

    auto *head = new QHBoxLayout;
    head->addWidget(Label3_2);
    head->addStretch();
    head->addWidget(Picture5);
    auto *body = new QHBoxLayout;
    // The fields take three fifths of the width and the charge frame two fifths.
    body->addWidget(Frame1, 3);
    body->addWidget(Frame2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command13);
    buttons->addWidget(Command16);
    buttons->addStretch();
    buttons->addWidget(Command1_0);
    buttons->addWidget(Command1_3);
    buttons->addWidget(Command1_2);
    auto *v = new QVBoxLayout(Picture3);
    v->setContentsMargins(8, 4, 8, 8);
    v->addLayout(head);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    // The calendar is left out of every layout and floats over the panel; Command12_Click places
    // it under the date field each time it opens.
    MonthView1 = new QCalendarWidget(Picture3);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->resize(280, 190);
    MonthView1->hide();

    // The tab order follows the fields as they stand.
    QWidget *order[] = {Text1[0], Text1[1], Combo1, Combo3, Text1[2], Command2, Text1[9], Text1[3], Text1[4],
                        Text1[5], Text1[6], Command12, Text1[7], Command1_0, Command1_3, Command1_2};
    // Chains each control to the next one. The read-only Text1[8] and Text1[10] are left out, so
    // Tab never stops on them.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(Picture5, &QToolButton::clicked, this, &CW定期车位登记::Picture5_Click);
    connect(Command1_0, &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command1_2, &QPushButton::clicked, this, [this] { Command1_Click(2); });
    connect(Command1_3, &QPushButton::clicked, this, [this] { Command1_Click(3); });
    // Passes byUser = true, so only a pick the user makes can move the owner key to the other kind
    // of user.
    connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(true); });
    connect(Command12, &QToolButton::clicked, this, &CW定期车位登记::Command12_Click);
    connect(MonthView1, &QCalendarWidget::clicked, this, &CW定期车位登记::MonthView1_DateClick);
    connect(MonthView1, &QCalendarWidget::activated, this, &CW定期车位登记::MonthView1_DateClick);
    connect(Command2, &QToolButton::clicked, this, &CW定期车位登记::Command2_Click);
    connect(Command13, &QPushButton::clicked, this, &CW定期车位登记::Command13_Click);
    connect(Command16, &QPushButton::clicked, this, &CW定期车位登记::Command16_Click);
}

void CW定期车位登记::buildChargeFrame(QWidget *parent)
{
    MSFlexGrid3 = new FlexGrid(parent);
    MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
    // One fixed row and one fixed column, and only the header row to begin with; charge rows are
    // added later.
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setCols(5);
    // Five columns: the last two have blank headers. The entry code reads the charge item from
    // column 3 and writes the stored charge row id to column 4.
    MSFlexGrid3->setFormatString(QStringLiteral("^序|<项目|>金额||"));
    MSFlexGrid3->setColWidth(0, 450);
    MSFlexGrid3->setColWidth(1, 2400);
    MSFlexGrid3->setColWidth(2, 1300);
    // The grid itself never edits. Text3, List2 and Command8 are hidden editors placed over the
    // current cell instead.
    MSFlexGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    List2 = new QListWidget(parent);
    List2->setObjectName(QStringLiteral("List2"));
    List2->resize(200, 140);
    List2->hide();
    List2->installEventFilter(this);
    Command8 = new QToolButton(parent);
    Command8->setObjectName(QStringLiteral("Command8"));
    Command8->setText(QStringLiteral("▾"));
    Command8->hide();
    Text3 = new QLineEdit(parent);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text3->hide();
    Text3->installEventFilter(this);
    Label1_11 = named(new QLabel(QStringLiteral("调整或删除日期"), parent), QStringLiteral("Label1(11)"));
    // The end date "删除收费标准" stores: a typed date is taken whole or
    // refused, never corrected.
    DTPicker1 = new TypedDateEdit(QStringLiteral("调整或删除日期非法"), parent);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("调整收费标准"), parent);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("删除收费标准"), parent);
    // Both start disabled until the window enables them.
    Command4->setEnabled(false);
    Command5->setEnabled(false);

    auto *date = new QHBoxLayout;
    date->addWidget(Label1_11);
    date->addWidget(DTPicker1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command5);
    buttons->addWidget(Command4);
    auto *v = new QVBoxLayout(parent);
    v->setContentsMargins(6, 6, 6, 6);
    v->addWidget(MSFlexGrid3, 1);
    v->addLayout(date);
    v->addLayout(buttons);

    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, [this](int r, int c) {
        // Row 0 is the header, so clicks on it do nothing.
        if (r < 1)
            return;
        MSFlexGrid3->setCurrentCell(r, c);
        MSFlexGrid3_Click();
    });
    MSFlexGrid3->installEventFilter(this);
    // The viewport gets its own filter because mouse events arrive there, not at the grid widget.
    MSFlexGrid3->viewport()->installEventFilter(this);
    for (QScrollBar *bar : {MSFlexGrid3->verticalScrollBar(), MSFlexGrid3->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { placeChargeEditors(); });
    for (QHeaderView *header : {MSFlexGrid3->verticalHeader(), MSFlexGrid3->horizontalHeader()})
        connect(header, &QHeaderView::sectionResized, this, [this] { placeChargeEditors(); });
    connect(Command8, &QToolButton::clicked, this, &CW定期车位登记::Command8_Click);
    connect(List2, &QListWidget::itemDoubleClicked, this, [this] { List2_Pick(); });
    connect(Command5, &QPushButton::clicked, this, &CW定期车位登记::Command5_Click);
    connect(Command4, &QPushButton::clicked, this, &CW定期车位登记::Command4_Click);
}

void CW定期车位登记::buildCopyPanel()
{
    Picture6 = panel(QStringLiteral("Picture6"), this);
    Picture6->resize(360, 190);
    Label4_5 = named(new QLabel(QStringLiteral("车位产权复制"), Picture6), QStringLiteral("Label4(5)"));
    Picture7 = closePicture(QStringLiteral("Picture7"), Picture6);
    Text9 = new QLineEdit(Picture6);
    Text9->setObjectName(QStringLiteral("Text9"));
    Text10 = new QLineEdit(Picture6);
    Text10->setObjectName(QStringLiteral("Text10"));
    Check3 = new QCheckBox(QStringLiteral("采用覆盖方法复制"), Picture6);
    Check3->setObjectName(QStringLiteral("Check3"));
    // The warning is always shown, whether or not Check3 is ticked.
    auto *warning = new QLabel(QStringLiteral("原有的收费项目和金额将被覆盖"), Picture6);
    warning->setStyleSheet(QStringLiteral("color: red;"));
    Command14 = button(QStringLiteral("Command14"), QStringLiteral("确定"), Picture6);
    Command15 = button(QStringLiteral("Command15"), QStringLiteral("取消"), Picture6);

    auto *head = new QHBoxLayout;
    head->addWidget(Label4_5);
    head->addStretch();
    head->addWidget(Picture7);
    auto *range = new QGridLayout;
    range->addWidget(new QLabel(QStringLiteral("起始车位"), Picture6), 0, 0);
    range->addWidget(Text9, 0, 1);
    range->addWidget(new QLabel(QStringLiteral("终止车位"), Picture6), 1, 0);
    range->addWidget(Text10, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command14);
    buttons->addWidget(Command15);
    auto *v = new QVBoxLayout(Picture6);
    v->setContentsMargins(8, 4, 8, 8);
    v->addLayout(head);
    v->addLayout(range);
    v->addWidget(Check3);
    v->addWidget(warning);
    v->addStretch();
    v->addLayout(buttons);

    // The corner close box and "取消" share one handler.
    connect(Picture7, &QToolButton::clicked, this, &CW定期车位登记::Command15_Click);
    connect(Command15, &QPushButton::clicked, this, &CW定期车位登记::Command15_Click);
    connect(Command14, &QPushButton::clicked, this, &CW定期车位登记::Command14_Click);
}

// Form_Resize: the map reaches down to the status bar; the entry and copy
// panels stay in the middle; "退出" follows "非固定车位登记".
void CW定期车位登记::layoutControls()
{
    const int w = width();
    const int h = height();
    // The status bar is 24 pixels high and is pinned to the bottom of the window.
    const int status = 24;
    StatusBar1->setGeometry(0, h - status, w, status);
    const int left = MSFlexGrid2->x();
    // The map keeps equal left and right margins and stops px(60) above the status bar; std::max
    // keeps both sizes from going negative in a tiny window. For example, a 1200-pixel-wide window
    // with a map at x = 4 gives a map 1192 pixels wide.
    MSFlexGrid2->resize(std::max(w - 2 * left, 0), std::max(h - MSFlexGrid2->y() - status - px(60), 0));
    // Centred, but clamped at 0 so the panel's top-left corner stays on screen. For example, an
    // 800-pixel-wide window gives (800 − 940) / 2 = −70, which is clamped to 0.
    Picture3->move(std::max((w - Picture3->width()) / 2, 0), std::max((h - Picture3->height()) / 2, 0));
    Picture6->move(std::max((w - Picture6->width()) / 2, 0), std::max((h - Picture6->height()) / 2, 0));
    Command9->move(Command3->x() + Command3->width() + 6, Command3->y());
    layoutCompletionPanels();
}
