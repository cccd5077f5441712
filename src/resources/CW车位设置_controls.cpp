/*
 * Builds the space window's child widgets in code and wires them to the window. Each builder
 * creates one area's widgets with fixed geometry or layouts, gives each widget an object name
 * taken from its control name (such as "Text1(0)"), and connects widget signals to the window's
 * handler methods. Clicks, list choices and date picks therefore all arrive at those handlers.
 * layoutControls dereferences widgets made by buildTopBar, buildPlan and buildOtherPanels, so it
 * must run only after all three. The plan grid paints its cell text through a private delegate
 * that wraps the text inside the cell.
 */
#include "resources/CW车位设置.h"

// The controls of the space window: built, named and laid out here; the
// window's behaviour is in CW车位设置.cpp.

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/ownership_categories.h"
#include "resources/plan_geometry.h"
#include "resources/space_window_widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace space_widgets;

namespace {

// The plan's cells: a text too wide for its cell breaks onto further lines
// anywhere, so that a space's whole name or number stays visible.
class PlanCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the cell's background, focus and grid look with the text removed, then
    // draws the saved text itself, centred and wrapped. A cell with empty text gets only the
    // style's drawing.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // Without clearing, the style would also draw the text as its own single elided line, and
        // the cell would show the text twice.
        opt.text.clear();
        const QWidget *view = opt.widget;
        // An option that carries no widget falls back to the application style, so painting still
        // works outside a view.
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        if (text.isEmpty())
            return;
        // The inset on each side is the style's horizontal focus-frame margin plus one pixel. For
        // example, a metric of 2 narrows the text rectangle by 3 pixels on the left and 3 on the
        // right.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // save and restore keep this cell's font and pen from carrying over to the next cell the
        // painter draws.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        // TextWrapAnywhere breaks inside a word, so a long number with no spaces still wraps onto
        // further lines instead of being cut off.
        painter->drawText(opt.rect.adjusted(margin, 0, -margin, 0), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
        painter->restore();
    }
};

} // namespace

// ---------------------------------------------------------------- building

void CW车位设置::buildTopBar()
{
    Picture9 = new QFrame(this);
    Picture9->setObjectName(QStringLiteral("Picture9"));
    Picture9->setAutoFillBackground(true);
    // The selector names the frame by object name, so only the bar itself gets the background; the
    // combo, captions and buttons inside keep their own look.
    Picture9->setStyleSheet(QStringLiteral("QFrame#Picture9 { background: rgb(217, 225, 155); }"));
    auto *officeCaption = caption(QStringLiteral("管理项目"), Picture9);
    officeCaption->setGeometry(6, 9, 56, 18);
    Combo1_0 = new QComboBox(Picture9);
    Combo1_0->setObjectName(QStringLiteral("Combo1(0)"));
    Combo1_0->setGeometry(64, 5, 190, 24);
    Label8 = new QPushButton(QStringLiteral("编辑产权类别"), Picture9);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setFlat(true);
    Label8->setAutoFillBackground(true);
    Label8->setStyleSheet(QStringLiteral("QPushButton { background: rgb(128, 128, 255); color: white; border: none; }"
                                         "QPushButton:pressed { border: 1px solid black; }"));
    Label8->setGeometry(270, 6, 100, 22);
    auto *legendCaption = caption(QStringLiteral("产权类别："), Picture9);
    // The legend caption ends 2 pixels before the first swatch, Label6_0: it starts 70 pixels to
    // the left and is 68 wide.
    legendCaption->setGeometry(px(7755) - 70, 9, 68, 18);
    Label6_0 = new QLabel(QStringLiteral("产权不明确"), Picture9);
    Label6_0->setObjectName(QStringLiteral("Label6(0)"));
    Label6_0->setAlignment(Qt::AlignCenter);
    Label6_0->setAutoFillBackground(true);
    Label6_0->setFrameShape(QFrame::Box);
    // Label6_0 is the swatch for spaces with no category. The per-category labels in Label6 are
    // not created here.
    setSwatch(Label6_0, kWhite);
    Label6_0->setGeometry(px(7755), px(105), px(1365), px(285));
    Command10 = new QPushButton(QStringLiteral("退出"), Picture9);
    Command10->setObjectName(QStringLiteral("Command10"));
    // Only the size is set here; layoutControls keeps the button at the right end of the bar as
    // the window width changes.
    Command10->resize(70, 25);

    // activated is raised only by a user choice, not by filling the combo or setting its index in
    // code. The argument tells the shared handler that the office list, not the garage list, was
    // used.
    connect(Combo1_0, &QComboBox::activated, this, [this] { Combo1_Click(0); });
    connect(Label8, &QPushButton::clicked, this, &CW车位设置::Label8_Click);
    connect(Command10, &QPushButton::clicked, this, &CW车位设置::Command10_Click);
}

void CW车位设置::buildPlan()
{
    caption(QStringLiteral("车库名"), this)->setGeometry(6, 36, 50, 16);
    Check4 = new QCheckBox(QStringLiteral("按车位名称显示"), this);
    Check4->setObjectName(QStringLiteral("Check4"));
    Check4->setGeometry(110, 34, 130, 18);
    Combo1_1 = new QListWidget(this);
    Combo1_1->setObjectName(QStringLiteral("Combo1(1)"));
    // Only the position is set; layoutControls gives the list its width and stretches it down to
    // the status bar.
    Combo1_1->move(px(90), px(780));
    caption(QStringLiteral("车库车位平面图"), this)->setGeometry(px(3615), 35, 110, 16);
    Label5_1 = new QLabel(QStringLiteral("车位编号以：“”字开头"), this);
    Label5_1->setObjectName(QStringLiteral("Label5(1)"));
    Label5_1->setGeometry(px(3615) + 120, 35, 300, 16);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setCellMargin(0);   // the plan's cells are squares of a fixed size
    MSFlexGrid1->setItemDelegate(new PlanCellDelegate(MSFlexGrid1));
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    // The plan starts with no rows or columns and no fixed header row or column, so every cell it
    // later gets is a plain space cell.
    MSFlexGrid1->setFixedRows(0);
    MSFlexGrid1->setFixedCols(0);
    MSFlexGrid1->setRows(0);
    MSFlexGrid1->setCols(0);
    MSFlexGrid1->move(px(3615), px(765));
    // Item selection is off; cellClicked still fires, and the Image1 overlay serves as the
    // highlight.
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    MSFlexGrid1->setShowGrid(true);
    // Fixed sections of kCellPixels in both directions keep every cell the same square size, and
    // the user cannot drag them wider.
    MSFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid1->verticalHeader()->setDefaultSectionSize(kCellPixels);
    MSFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid1->horizontalHeader()->setDefaultSectionSize(kCellPixels);
    QPalette pal = MSFlexGrid1->palette();
    pal.setColor(QPalette::Base, kWhite);
    // Cells without their own foreground colour draw their text in the window's background colour.
    pal.setColor(QPalette::Text, palette().color(QPalette::Window));   // default text colour
    MSFlexGrid1->setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral("QLabel { background: rgb(0, 0, 192); color: white; border: 1px solid black; }"));
    // Mouse events pass through the overlay to the grid beneath it, so clicking the highlighted
    // cell still raises cellClicked.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->hide();

    connect(Combo1_1, &QListWidget::itemClicked, this, [this] { Combo1_Click(1); });
    connect(Check4, &QCheckBox::clicked, this, &CW车位设置::Check4_Click);
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) {
        // Making the clicked cell current before the call lets MSFlexGrid1_Click read the clicked
        // row and column from the grid.
        MSFlexGrid1->setCurrentCell(r, c);
        MSFlexGrid1_Click();
    });
    // Both scroll bars call the same handler once per value change, so dragging a bar calls it
    // many times.
    connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &CW车位设置::MSFlexGrid1_Scroll);
    connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CW车位设置::MSFlexGrid1_Scroll);
}

void CW车位设置::buildPopup()
{
    Picture1 = panel(QStringLiteral("Picture1"), this);
    Picture1->resize(px(3300), px(2800));
    auto *title = caption(QStringLiteral("车位信息"), Picture1);
    Picture2 = closePicture(QStringLiteral("Picture2"), Picture1);
    Text2 = new QTextEdit(Picture1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Command9 = new QPushButton(QStringLiteral("车位信息修改"), Picture1);
    Command9->setObjectName(QStringLiteral("Command9"));
    Command11 = new QPushButton(QStringLiteral("关闭"), Picture1);
    Command11->setObjectName(QStringLiteral("Command11"));
    // The layout positions every child, so only the popup's overall size is set by hand. Text2
    // takes all spare height.
    auto *v = new QVBoxLayout(Picture1);
    v->setContentsMargins(4, 2, 4, 4);
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch();
    head->addWidget(Picture2);
    v->addLayout(head);
    v->addWidget(Text2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command9);
    buttons->addWidget(Command11);
    v->addLayout(buttons);

    connect(Picture2, &QToolButton::clicked, this, &CW车位设置::Picture2_Click);
    connect(Command9, &QPushButton::clicked, this, &CW车位设置::Command9_Click);
    connect(Command11, &QPushButton::clicked, this, &CW车位设置::Command11_Click);
}

void CW车位设置::buildEditPanel()
{
    Picture8 = panel(QStringLiteral("Picture8"), this);
    Picture8->resize(900, 440);
    // These helpers create a child of Picture8 with its object name set, so every field built with
    // them belongs to the edit panel.
    auto line = [this](const QString &name) {
        auto *e = new QLineEdit(Picture8);
        e->setObjectName(name);
        return e;
    };
    auto tool = [this](const QString &name, const QString &text) {
        auto *b = new QToolButton(Picture8);
        b->setObjectName(name);
        b->setText(text);
        return b;
    };
    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, Picture8);
        b->setObjectName(name);
        return b;
    };
    Text1_0 = line(QStringLiteral("Text1(0)"));
    // The space number can only be read in this box, not typed.
    Text1_0->setReadOnly(true);
    Text1_2 = line(QStringLiteral("Text1(2)"));
    Combo2 = new QComboBox(Picture8);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    // The box is editable, so a value not in the list can be typed, but NoInsert stops Enter from
    // adding it to the list.
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    ImageCombo1 = new QComboBox(Picture8);
    ImageCombo1->setObjectName(QStringLiteral("ImageCombo1"));
    ImageCombo1->setEditable(true);
    ImageCombo1->setInsertPolicy(QComboBox::NoInsert);
    Picture4 = new QLabel(Picture8);
    Picture4->setObjectName(QStringLiteral("Picture4"));
    Picture4->setAutoFillBackground(true);
    Picture4->setMinimumSize(60, 20);
    Text1_1 = new QTextEdit(Picture8);
    Text1_1->setObjectName(QStringLiteral("Text1(1)"));
    Text1_1->setAcceptRichText(false);
    // With a fixed 48-pixel height, longer text scrolls inside the box instead of growing the
    // panel.
    Text1_1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1_1->setFixedHeight(48);
    // The validator below also accepts an empty box or a lone "." as typed, so whatever reads this
    // rate must handle both. "12.5" passes, while a second "." as in "12.5." is refused.
    Text1_3 = line(QStringLiteral("Text1(3)"));
    // Digits and one ".": other characters are dropped as typed or pasted,
    // while the editing keys (select all, copy, paste, undo) work as usual.
    Text1_3->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), Text1_3));
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("全车库统一收费标准"));
    Text6 = line(QStringLiteral("Text6"));
    Command7 = tool(QStringLiteral("Command7"), QStringLiteral("…"));
    Check1 = new QCheckBox(QStringLiteral("产权人自用"), Picture8);
    Check1->setObjectName(QStringLiteral("Check1"));
    Combo3 = new QComboBox(Picture8);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Text4 = line(QStringLiteral("Text4"));
    // The date boxes take a typed date ("2021-07-01", "2021/7/1") as well as
    // one picked in the calendar; "确定" checks it.
    Text7 = line(QStringLiteral("Text7"));
    Command12 = tool(QStringLiteral("Command12"), QStringLiteral("▾"));
    Text8 = line(QStringLiteral("Text8"));
    Command13 = tool(QStringLiteral("Command13"), QStringLiteral("▾"));
    Text5 = line(QStringLiteral("Text5"));
    Text13 = line(QStringLiteral("Text13"));
    Text12 = line(QStringLiteral("Text12"));
    // The placeholder shows only while a date box is empty.
    for (QLineEdit *date : {Text7, Text8, Text12})
        date->setPlaceholderText(QStringLiteral("年-月-日"));
    Command18 = tool(QStringLiteral("Command18"), QStringLiteral("▾"));
    Command16 = button(QStringLiteral("Command16"), QStringLiteral("结账"));
    Command17 = button(QStringLiteral("Command17"), QStringLiteral("结账确定"));
    // Both settlement buttons start hidden; nothing in this file shows them.
    Command16->hide();
    Command17->hide();
    MSFlexGrid3 = new FlexGrid(Picture8);
    MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
    MSFlexGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("车位产权复制"));
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("新产权人"));
    Command1_2 = button(QStringLiteral("Command1(2)"), QStringLiteral("确定"));
    Command1_1 = button(QStringLiteral("Command1(1)"), QStringLiteral("删除"));
    Image2[0] = closePicture(QStringLiteral("Image2(0)"), Picture8);

    auto *fields = new QGridLayout;
    int r = 0;
    // Each call adds one grid row: a caption in column 0, the widget in column 1, and an optional
    // button to its right, with the widget taking the spare width. r advances after each call, so
    // the order of the calls below fixes the order of the rows.
    auto row = [&](const QString &label, QWidget *w, QWidget *extra = nullptr) {
        fields->addWidget(caption(label, Picture8), r, 0);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->setSpacing(2);
            h->addWidget(w, 1);
            h->addWidget(extra);
            fields->addLayout(h, r, 1);
        } else {
            fields->addWidget(w, r, 1);
        }
        ++r;
    };
    row(QStringLiteral("车位编号"), Text1_0);
    row(QStringLiteral("车位名称"), Text1_2);
    row(QStringLiteral("车型"), Combo2);
    row(QStringLiteral("产权类别"), ImageCombo1);
    row(QStringLiteral("对应颜色"), Picture4);
    row(QStringLiteral("位置说明"), Text1_1);
    row(QStringLiteral("停车费收费标准"), Text1_3, Command6);
    row(QStringLiteral("产权人"), Text6, Command7);
    // The check box takes a row of its own under the owner field, without a caption.
    fields->addWidget(Check1, r++, 1);
    row(QStringLiteral("收费项目"), Combo3);
    row(QStringLiteral("金额"), Text4);
    row(QStringLiteral("拥有日期"), Text7, Command12);
    row(QStringLiteral("计费日期"), Text8, Command13);
    row(QStringLiteral("车牌号"), Text5);
    row(QStringLiteral("联系电话"), Text13);
    // The settlement row has three extra controls, more than row() accepts, so it is assembled by
    // hand.
    auto *settle = new QHBoxLayout;
    settle->setSpacing(2);
    settle->addWidget(Text12, 1);
    settle->addWidget(Command18);
    settle->addWidget(Command16);
    settle->addWidget(Command17);
    fields->addWidget(caption(QStringLiteral("结账日期"), Picture8), r, 0);
    fields->addLayout(settle, r++, 1);

    auto *divider = new QFrame(Picture8);
    divider->setFrameShape(QFrame::VLine);
    auto *body = new QHBoxLayout;
    auto *left = new QWidget(Picture8);
    left->setLayout(fields);
    // The field column has a fixed width; stretch factor 1 gives the history grid all the
    // remaining width.
    left->setFixedWidth(380);
    body->addWidget(left);
    body->addWidget(divider);
    body->addWidget(MSFlexGrid3, 1);

    auto *head = new QHBoxLayout;
    head->addWidget(caption(QStringLiteral("车位设置"), Picture8));
    head->addStretch();
    head->addWidget(Image2[0]);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {Command2, Command8, Command1_2, Command1_1})
        buttons->addWidget(b);
    auto *v = new QVBoxLayout(Picture8);
    v->setContentsMargins(6, 2, 6, 6);
    v->addLayout(head);
    v->addLayout(body, 1);
    v->addLayout(buttons);
    // Big enough for every field: a panel smaller than its layout would lay
    // its rows over one another.
    Picture8->resize(Picture8->size().expandedTo(Picture8->minimumSizeHint()));
    // Fixing the minimum at this size keeps the panel from later being shrunk below its layout's
    // needs.
    Picture8->setMinimumSize(Picture8->size());

    // The explicit element type is needed because the list mixes QLineEdit, QTextEdit and
    // QComboBox pointers. These five fields pass their events through this window's eventFilter
    // first.
    for (QWidget *w : std::initializer_list<QWidget *>{Text1_0, Text1_1, Text1_2, Text1_3, Combo2})
        w->installEventFilter(this);

    connect(Command1_2, &QPushButton::clicked, this, [this] { Command1_Click(2); });
    connect(Command1_1, &QPushButton::clicked, this, [this] { Command1_Click(1); });
    connect(Image2[0], &QToolButton::clicked, this, [this] { Image2_Click(0); });
    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, [this](int r, int) {
        // Row 0 is the header, so clicks on it are ignored.
        if (r >= 1)
            MSFlexGrid3_Click();
    });
    // Moving to another history row, with the mouse or the keys, shows it.
    connect(MSFlexGrid3, &QTableWidget::currentCellChanged, this, [this](int r, int, int previous, int) {
        // m_fillingHistory suppresses the calls while the window moves the cursor itself. The r !=
        // previous test ignores moves between columns of the same row.
        if (!m_fillingHistory && r >= 1 && r != previous)
            MSFlexGrid3_Click();
    });
    connect(Text6, &QLineEdit::textChanged, this, &CW车位设置::Text6_Change);
    // A typed date that is valid is shown in the form the calendar writes.
    for (QLineEdit *date : {Text7, Text8, Text12})
        connect(date, &QLineEdit::editingFinished, this, [date] {
            // Only text that parses and differs from the calendar's form is rewritten; unparsable
            // text is left as typed. Skipping the rewrite when the text already matches also
            // avoids setText, which would reset the box's undo history.
            if (const auto d = spaces::parseDate(date->text()); d && date->text() != spaces::dateText(*d))
                date->setText(spaces::dateText(*d));
        });
    connect(Command12, &QToolButton::clicked, this, &CW车位设置::Command12_Click);
    connect(Command13, &QToolButton::clicked, this, &CW车位设置::Command13_Click);
    // activated fires only on a user choice, so filling or setting the category combo in code does
    // not call ImageCombo1_Click.
    connect(ImageCombo1, &QComboBox::activated, this, &CW车位设置::ImageCombo1_Click);
}

void CW车位设置::buildCategoryEditor()
{
    Picture3 = panel(QStringLiteral("Picture3"), this);
    Picture3->resize(440, 330);
    Image2[1] = closePicture(QStringLiteral("Image2(1)"), Picture3);
    MSFlexGrid2 = new FlexGrid(Picture3);
    MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    Text3 = new QLineEdit(Picture3);
    Text3->setObjectName(QStringLiteral("Text3"));
    Check2 = new QCheckBox(QStringLiteral("显示"), Picture3);
    Check2->setObjectName(QStringLiteral("Check2"));
    Frame2 = new QGroupBox(QStringLiteral("颜色选择"), Picture3);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // Each button's id in the group is its index into categories::kPalette, so the checked id
    // names the palette entry.
    m_options = new QButtonGroup(this);
    auto *palette = new QHBoxLayout(Frame2);
    for (int i = 0; i < 7; ++i) {
        Option1[i] = new QRadioButton(Frame2);
        Option1[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        Option1[i]->setAutoFillBackground(true);
        // Each option's background shows its own palette colour, so the radio buttons work as
        // colour swatches.
        Option1[i]->setStyleSheet(QStringLiteral("QRadioButton { background: %1; padding: 3px; }")
                                      .arg(hex(categories::colorOf(categories::kPalette[i]))));
        m_options->addButton(Option1[i], i);
        palette->addWidget(Option1[i]);
    }
    Command3 = new QPushButton(QStringLiteral("新增"), Picture3);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command4 = new QPushButton(QStringLiteral("保存"), Picture3);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command5 = new QPushButton(QStringLiteral("删除"), Picture3);
    Command5->setObjectName(QStringLiteral("Command5"));

    // The grid starts as just the header row. Column 0 is fixed and holds the row numbers under
    // "序".
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setCols(5);
    const QStringList headers = {QStringLiteral("序"), QStringLiteral("类别"), QStringLiteral("颜色"),
                                 QStringLiteral("显示"), QString()};
    for (int c = 0; c < 5; ++c) {
        MSFlexGrid2->setTextMatrix(0, c, headers.at(c));
        MSFlexGrid2->setColAlignment(c, 1);
    }
    MSFlexGrid2->setColWidth(0, 450);
    MSFlexGrid2->setColWidth(1, 1500);
    MSFlexGrid2->setColWidth(2, 900);
    // The fifth column, with an empty header, keeps its default width.
    MSFlexGrid2->setColWidth(3, 600);

    auto *head = new QHBoxLayout;
    head->addWidget(caption(QStringLiteral("车位产权类别设置"), Picture3));
    head->addStretch();
    head->addWidget(Image2[1]);
    auto *entry = new QHBoxLayout;
    entry->addWidget(caption(QStringLiteral("类别"), Picture3));
    entry->addWidget(Text3, 1);
    entry->addWidget(Check2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    auto *v = new QVBoxLayout(Picture3);
    v->setContentsMargins(6, 2, 6, 6);
    v->addLayout(head);
    v->addWidget(MSFlexGrid2, 1);
    v->addLayout(entry);
    v->addWidget(Frame2);
    v->addLayout(buttons);

    connect(Image2[1], &QToolButton::clicked, this, [this] { Image2_Click(1); });
    connect(Command3, &QPushButton::clicked, this, &CW车位设置::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &CW车位设置::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &CW车位设置::Command5_Click);
    connect(MSFlexGrid2, &QTableWidget::cellClicked, this, [this](int r, int) {
        if (r >= 1) {
            // The clicked row is made current first so MSFlexGrid2_Click reads the category row
            // that was clicked; header clicks are ignored.
            MSFlexGrid2->setRow(r);
            MSFlexGrid2_Click();
        }
    });
}

void CW车位设置::buildOtherPanels()
{
    Picture5 = panel(QStringLiteral("Picture5"), this);
    Picture5->resize(px(4500), px(2600));
    Image2[3] = closePicture(QStringLiteral("Image2(3)"), Picture5);
    // These panels have no layout, so each close picture is placed by hand from its panel's width
    // at build time. Resizing the panels later would not move them.
    Image2[3]->move(Picture5->width() - 24, 2);
    Picture7 = panel(QStringLiteral("Picture7"), this);
    Picture7->resize(px(9000), px(4200));
    Image2[2] = closePicture(QStringLiteral("Image2(2)"), Picture7);
    Image2[2]->move(Picture7->width() - Image2[2]->width() - 4, 2);
    connect(Image2[2], &QToolButton::clicked, this, [this] { Image2_Click(2); });
    connect(Image2[3], &QToolButton::clicked, this, [this] { Image2_Click(3); });

    // The tree and the calendar are children of the window itself, not of a panel, so they can
    // float over any panel. Both start hidden.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();

    MonthView1 = new QCalendarWidget(this);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->resize(260, 180);
    MonthView1->hide();
    // clicked is raised only for a click on a valid date within the calendar's range; moving the
    // selection with the keys does not call the handler.
    connect(MonthView1, &QCalendarWidget::clicked, this, &CW车位设置::MonthView1_DateClick);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    // The owner picker and settlement panels are built last, after the tree, calendar and status
    // bar they can use already exist.
    buildOwnershipPanels();
}

// Form_Resize: the plan and the garage list reach down to the status bar.
void CW车位设置::layoutControls()
{
    const int w = width();
    const int h = height();
    // The top bar always spans the full window width.
    Picture9->setGeometry(0, 0, w, px(495));
    StatusBar1->setGeometry(0, h - 22, w, 22);
    // The status bar's height is read back after placing it, and the grid and list heights below
    // are computed from it.
    const int status = StatusBar1->height();
    // Every size is clamped at 0, so a window smaller than the controls' offsets gives empty
    // controls, not negative sizes. For example, a window 200 high with the grid at y 180 gives
    // max(200 - 22 - 180 - 4, 0) = 0.
    MSFlexGrid1->resize(std::max(w - MSFlexGrid1->x() - 4, 0), std::max(h - status - MSFlexGrid1->y() - 4, 0));
    Combo1_1->resize(px(3525), std::max(h - Combo1_1->y() - status - 4, 0));
    // Of all the panels, only the copy dialog is re-centred on each resize.
    Picture5->move((w - Picture5->width()) / 2, (h - Picture5->height()) / 2);
    // Command10 is a child of Picture9, which starts at x 0 and spans the window, so this keeps
    // the exit button 7 pixels from the window's right edge.
    Command10->move(w - Command10->width() - 7, 4);
}
