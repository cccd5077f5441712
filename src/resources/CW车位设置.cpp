#include "resources/CW车位设置.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/ownership_categories.h"
#include "resources/plan_geometry.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kWhite(255, 255, 255);
constexpr int kCellPixels = plan::kCellTwips / 15;

int px(int twips) { return FlexGrid::twipsToPixels(twips); }

// The pointer shows an hourglass for as long as it lives.
struct Hourglass
{
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

QString errorNumber(const db::Error &e)
{
    return e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode();
}

// number, a blank, description; information icon, titled with the file name
void showNumberedError(const db::Error &e)
{
    msg::show(errorNumber(e) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

void showDescription(const db::Error &e)
{
    msg::show(e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

QFrame *panel(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

QToolButton *closePicture(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("×"));
    b->setAutoRaise(true);
    return b;
}

void setSwatch(QLabel *swatch, const QColor &c)
{
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, c);
    swatch->setPalette(p);
}

QString hex(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

CW车位设置::CW车位设置(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW车位设置"));
    setWindowTitle(QStringLiteral("车位设置"));
    resize(1180, 760);
    buildTopBar();
    buildPlan();
    buildPopup();
    buildEditPanel();
    buildCategoryEditor();
    buildOtherPanels();
    layoutControls();
    Form_Load();
}

// ---------------------------------------------------------------- building

void CW车位设置::buildTopBar()
{
    Picture9 = new QFrame(this);
    Picture9->setObjectName(QStringLiteral("Picture9"));
    Picture9->setAutoFillBackground(true);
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
    legendCaption->setGeometry(px(7755) - 70, 9, 68, 18);
    Label6_0 = new QLabel(QStringLiteral("产权不明确"), Picture9);
    Label6_0->setObjectName(QStringLiteral("Label6(0)"));
    Label6_0->setAlignment(Qt::AlignCenter);
    Label6_0->setAutoFillBackground(true);
    Label6_0->setFrameShape(QFrame::Box);
    setSwatch(Label6_0, kWhite);
    Label6_0->setGeometry(px(7755), px(105), px(1365), px(285));
    Command10 = new QPushButton(QStringLiteral("退出"), Picture9);
    Command10->setObjectName(QStringLiteral("Command10"));
    Command10->resize(70, 25);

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
    Combo1_1->move(px(90), px(780));
    caption(QStringLiteral("车库车位平面图"), this)->setGeometry(px(3615), 35, 110, 16);
    Label5_1 = new QLabel(QStringLiteral("车位编号以：“”字开头"), this);
    Label5_1->setObjectName(QStringLiteral("Label5(1)"));
    Label5_1->setGeometry(px(3615) + 120, 35, 300, 16);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setFixedRows(0);
    MSFlexGrid1->setFixedCols(0);
    MSFlexGrid1->setRows(0);
    MSFlexGrid1->setCols(0);
    MSFlexGrid1->move(px(3615), px(765));
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    MSFlexGrid1->setShowGrid(true);
    MSFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid1->verticalHeader()->setDefaultSectionSize(kCellPixels);
    MSFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSFlexGrid1->horizontalHeader()->setDefaultSectionSize(kCellPixels);
    QPalette pal = MSFlexGrid1->palette();
    pal.setColor(QPalette::Base, kWhite);
    pal.setColor(QPalette::Text, palette().color(QPalette::Window));   // default text colour
    MSFlexGrid1->setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet(QStringLiteral("QLabel { background: rgb(0, 0, 192); color: white; border: 1px solid black; }"));
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->hide();

    connect(Combo1_1, &QListWidget::itemClicked, this, [this] { Combo1_Click(1); });
    connect(Check4, &QCheckBox::clicked, this, &CW车位设置::Check4_Click);
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) {
        MSFlexGrid1->setCurrentCell(r, c);
        MSFlexGrid1_Click();
    });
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
    Text1_0->setReadOnly(true);
    Text1_2 = line(QStringLiteral("Text1(2)"));
    Combo2 = new QComboBox(Picture8);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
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
    Text1_1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1_1->setFixedHeight(48);
    Text1_3 = line(QStringLiteral("Text1(3)"));
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("全车库统一收费标准"));
    Text6 = line(QStringLiteral("Text6"));
    Command7 = tool(QStringLiteral("Command7"), QStringLiteral("…"));
    Check1 = new QCheckBox(QStringLiteral("产权人自用"), Picture8);
    Check1->setObjectName(QStringLiteral("Check1"));
    Combo3 = new QComboBox(Picture8);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Text4 = line(QStringLiteral("Text4"));
    Text7 = line(QStringLiteral("Text7"));
    Text7->setReadOnly(true);
    Command12 = tool(QStringLiteral("Command12"), QStringLiteral("▾"));
    Text8 = line(QStringLiteral("Text8"));
    Text8->setReadOnly(true);
    Command13 = tool(QStringLiteral("Command13"), QStringLiteral("▾"));
    Text5 = line(QStringLiteral("Text5"));
    Text13 = line(QStringLiteral("Text13"));
    Text12 = line(QStringLiteral("Text12"));
    Text12->setReadOnly(true);
    Command18 = tool(QStringLiteral("Command18"), QStringLiteral("▾"));
    Command16 = button(QStringLiteral("Command16"), QStringLiteral("结账"));
    Command17 = button(QStringLiteral("Command17"), QStringLiteral("结账确定"));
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
    fields->addWidget(Check1, r++, 1);
    row(QStringLiteral("收费项目"), Combo3);
    row(QStringLiteral("金额"), Text4);
    row(QStringLiteral("拥有日期"), Text7, Command12);
    row(QStringLiteral("计费日期"), Text8, Command13);
    row(QStringLiteral("车牌号"), Text5);
    row(QStringLiteral("联系电话"), Text13);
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

    for (QWidget *w : std::initializer_list<QWidget *>{Text1_0, Text1_1, Text1_2, Text1_3, Combo2})
        w->installEventFilter(this);

    connect(Command1_2, &QPushButton::clicked, this, [this] { Command1_Click(2); });
    connect(Command1_1, &QPushButton::clicked, this, [this] { Command1_Click(1); });
    connect(Image2[0], &QToolButton::clicked, this, [this] { Image2_Click(0); });
    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, [this](int r, int) {
        if (r >= 1)
            MSFlexGrid3_Click();
    });
    connect(Text6, &QLineEdit::textChanged, this, &CW车位设置::Text6_Change);
    connect(Command12, &QToolButton::clicked, this, &CW车位设置::Command12_Click);
    connect(Command13, &QToolButton::clicked, this, &CW车位设置::Command13_Click);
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
    m_options = new QButtonGroup(this);
    auto *palette = new QHBoxLayout(Frame2);
    for (int i = 0; i < 7; ++i) {
        Option1[i] = new QRadioButton(Frame2);
        Option1[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        Option1[i]->setAutoFillBackground(true);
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
    Image2[3]->move(Picture5->width() - 24, 2);
    Picture7 = panel(QStringLiteral("Picture7"), this);
    Picture7->resize(px(9000), px(4200));
    Image2[2] = closePicture(QStringLiteral("Image2(2)"), Picture7);
    Image2[2]->move(Picture7->width() - 24, 2);
    connect(Image2[2], &QToolButton::clicked, this, [this] { Image2_Click(2); });
    connect(Image2[3], &QToolButton::clicked, this, [this] { Image2_Click(3); });

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->hide();

    MonthView1 = new QCalendarWidget(this);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->resize(260, 180);
    MonthView1->hide();
    connect(MonthView1, &QCalendarWidget::clicked, this, &CW车位设置::MonthView1_DateClick);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
}

// Form_Resize: the plan and the garage list reach down to the status bar.
void CW车位设置::layoutControls()
{
    const int w = width();
    const int h = height();
    Picture9->setGeometry(0, 0, w, px(495));
    StatusBar1->setGeometry(0, h - 22, w, 22);
    const int status = StatusBar1->height();
    MSFlexGrid1->resize(std::max(w - MSFlexGrid1->x() - 4, 0), std::max(h - status - MSFlexGrid1->y() - 4, 0));
    Combo1_1->resize(px(3525), std::max(h - Combo1_1->y() - status - 4, 0));
    Picture5->move((w - Picture5->width()) / 2, (h - Picture5->height()) / 2);
    Command10->move(w - Command10->width() - 7, 4);
}

void CW车位设置::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void CW车位设置::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void CW车位设置::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Activate();
}

// Form_Activate: the window is maximised inside the main window.
void CW车位设置::Form_Activate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized())
        sub->showMaximized();
}

int CW车位设置::planWidthTwips() const
{
    const int inner = MSFlexGrid1->width() - 2 * MSFlexGrid1->frameWidth()
                      - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, MSFlexGrid1);
    return FlexGrid::pixelsToTwips(std::max(inner, 0));
}

QString CW车位设置::officeCode() const
{
    return OfficeCodeOf(Combo1_0->currentText());
}

// ---------------------------------------------------------------- load

void CW车位设置::Form_Load()
{
    try {
        LoadOfficeList(Combo1_0, OfficeListRule::Standard);
        Combo2->clear();
        for (const db::Row &r : db::select(QStringLiteral("SELECT 车型 FROM 车型 ORDER BY ID")))
            Combo2->addItem(r.text(QStringLiteral("车型")));
        Combo2->setCurrentIndex(-1);
        显示产权颜色();
        LoadCategoryList();
        Combo3->clear();
        for (const db::Row &r : db::select(
                 QStringLiteral("SELECT DH, XM FROM SETUPSFXM WHERE 收费类别 = ? AND 终止日期 IS NULL ORDER BY DH"),
                 {QStringLiteral("停车收费")}))
            Combo3->addItem(r.text(QStringLiteral("DH")) + u' ' + r.text(QStringLiteral("XM")));
        Combo3->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误(") + errorNumber(e) + QStringLiteral(") ") + e.text(), msg::Icon::Information);
    }

    // The history grid: one header row and one fixed column.
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setCols(11);
    MSFlexGrid3->setFormatString(
        QStringLiteral("<序 |<变更日期   |<计费日期   |<产权人       |^自用|<收费项目        |>金额     |<车牌号|<联系电话            |<结账日期|"));
    const QFontMetrics fm(font());
    for (int c = 0; c < MSFlexGrid3->cols(); ++c)
        MSFlexGrid3->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(MSFlexGrid3->textMatrix(0, c))) + 120);
    for (FlexGrid *g : {MSFlexGrid2, MSFlexGrid3}) {
        for (int c = 0; c < g->cols(); ++c)
            g->setFixedAlignment(c, 4);
        g->setColWidth(g->cols() - 1, 0);
    }
}

// ---------------------------------------------------------------- office, garage, plan

void CW车位设置::Combo1_Click(int index)
{
    Picture1->hide();
    if (index == 1) {
        BuildGaragePlan();
        MSFlexGrid1->setEnabled(true);
        return;
    }
    if (index != 0)
        return;
    // LoadGarageList
    MSFlexGrid1->clearContents();
    MSFlexGrid1->setCols(0);
    MSFlexGrid1->setRows(0);
    Combo1_1->clear();
    Text1_0->clear();
    Text1_1->clear();
    // Without a plan there is no space to edit.
    Picture8->hide();
    Image1->hide();
    m_state.garageCode.clear();
    m_state.clearSelection();
    m_state.officeCode = officeCode();
    try {
        m_state.GarageCodes.clear();
        for (const spaces::GarageItem &g : spaces::loadGarageList(m_state.officeCode)) {
            Combo1_1->addItem(u'[' + g.code + QStringLiteral("] ") + g.name);
            m_state.GarageCodes.append(g.code);
        }
        LoadEstateTree();
    } catch (const db::Error &e) {
        showNumberedError(e);
    }
}

void CW车位设置::Check4_Click()
{
    if (Combo1_0->currentIndex() >= 0 && Combo1_1->currentRow() >= 0)
        Combo1_Click(1);
}

void CW车位设置::BuildGaragePlan()
{
    const int listIndex = Combo1_1->currentRow();
    if (listIndex < 0 || listIndex >= m_state.GarageCodes.size())
        return;
    Text1_0->clear();
    Text1_1->clear();
    Combo2->setCurrentIndex(-1);
    const QString office = officeCode();
    const QString garage = m_state.GarageCodes.at(listIndex);

    Hourglass hourglass;
    MSFlexGrid1->setUpdatesEnabled(false);
    QStringList skipped;
    try {
        const auto info = spaces::loadGarage(office, garage);
        MSFlexGrid1->clearContents();
        MSFlexGrid1->setRows(1);
        MSFlexGrid1->setCols(1);
        m_state.officeCode = office;
        m_state.garageCode.clear();
        m_state.plan = plan::Layout{};
        m_state.PlanCells.clear();
        m_state.clearSelection();
        if (!info) {
            MSFlexGrid1->setUpdatesEnabled(true);
            return;
        }
        Label5_1->setText(info->prefix ? QStringLiteral("车位编号以：“") + *info->prefix + QStringLiteral("”字开头")
                                       : QString());
        const plan::Layout layout = plan::layoutFor(info->capacity, planWidthTwips());
        MSFlexGrid1->setRows(layout.rows);
        MSFlexGrid1->setCols(layout.columns);
        for (int c = 0; c < layout.columns; ++c) {
            MSFlexGrid1->setColWidth(c, plan::kCellTwips);
            MSFlexGrid1->setColAlignment(c, 4);
        }
        const QColor buttonText = palette().color(QPalette::ButtonText);
        for (qint64 k = 1; k <= layout.cellCount(); ++k) {
            const plan::CellPos p = plan::cellOfIndex(k - 1, layout);
            if (k <= layout.capacity) {
                MSFlexGrid1->setTextMatrix(p.row, p.col, plan::cellNumberText(k));
                MSFlexGrid1->setCellForeColor(p.row, p.col, buttonText);
            }
            MSFlexGrid1->setCellBackColor(p.row, p.col, kWhite);
        }
        m_state.garageCode = garage;
        m_state.plan = layout;
        m_state.PlanCells = QList<PlanCell>(qsizetype(layout.cellCount()));

        const QList<spaces::PlanSpace> rows = spaces::loadPlanSpaces(office, garage);
        QList<QString> numbers;
        numbers.reserve(rows.size());
        for (const spaces::PlanSpace &s : rows)
            numbers.append(s.cell.车位编号);
        const plan::Placement placement = plan::placeSpaces(numbers, layout);
        const bool byName = Check4->isChecked();
        for (int i = 0; i < rows.size(); ++i) {
            if (!placement.cellOf.at(i)) {
                skipped << (numbers.at(i).isEmpty() ? QStringLiteral("(空)") : numbers.at(i));
                continue;
            }
            const qint64 index = *placement.cellOf.at(i);
            const plan::CellPos p = plan::cellOfIndex(index, layout);
            const spaces::PlanSpace &s = rows.at(i);
            m_state.PlanCells[index] = s.cell;
            MSFlexGrid1->setTextMatrix(p.row, p.col, byName ? s.cell.车位名称 : s.cell.车位编号);
            MSFlexGrid1->setCellBackColor(p.row, p.col, s.colour ? categories::colorOf(*s.colour) : kWhite);
        }
    } catch (const db::Error &e) {
        MSFlexGrid1->setUpdatesEnabled(true);
        showNumberedError(e);
        return;
    }
    MSFlexGrid1->setUpdatesEnabled(true);
    Picture8->hide();
    Picture1->hide();
    Image1->hide();
    if (!skipped.isEmpty()) {
        const int shown = 20;
        QString list = QStringList(skipped.mid(0, shown)).join(QStringLiteral("、"));
        if (skipped.size() > shown)
            list += QStringLiteral(" 等%1个").arg(skipped.size());
        msg::show(QStringLiteral("以下车位的编号不在平面图的车位范围内或与其他车位重复，未能显示：\n") + list,
                  msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
    }
}

void CW车位设置::Image2_Click(int index)
{
    switch (index) {
    case 0:
        Picture8->hide();
        TreeView1->hide();
        MonthView1->hide();
        Picture1->show();
        Picture1->raise();
        MSFlexGrid1->setEnabled(true);
        break;
    case 1:
        Picture3->hide();
        break;
    case 2:
        Picture7->hide();
        break;
    case 3:
        Picture5->hide();
        Picture8->setEnabled(true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- selection and popup

void CW车位设置::resetEditPanel()
{
    Text1_0->clear();
    Text1_1->clear();
    Text1_2->clear();
    Text1_3->clear();
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QString());
    ImageCombo1->setCurrentIndex(-1);
    ImageCombo1->setEditText(QString());
    setSwatch(Picture4, palette().color(QPalette::Button));
    Check1->setChecked(false);
    Combo3->setCurrentIndex(-1);
    for (QLineEdit *e : {Text4, Text6, Text5, Text7, Text8, Text12, Text13})
        e->clear();
}

void CW车位设置::MSFlexGrid1_Click()
{
    Image1->hide();
    Picture1->hide();
    Picture8->hide();
    TreeView1->hide();
    MonthView1->hide();
    m_state.ownerZhId.clear();
    const int row = MSFlexGrid1->currentRow();
    const int col = MSFlexGrid1->currentColumn();
    if (m_state.garageCode.isEmpty() || row < 0 || col < 0) {
        m_state.clearSelection();
        return;
    }
    // Every field is reset, the fee standard too: an empty cell starts a new space.
    resetEditPanel();

    const QString cellText = MSFlexGrid1->textMatrix(row, col);
    QTableWidgetItem *item = MSFlexGrid1->item(row, col);
    const QRect inViewport = item ? MSFlexGrid1->visualItemRect(item)
                                  : QRect(MSFlexGrid1->columnViewportPosition(col), MSFlexGrid1->rowViewportPosition(row),
                                          MSFlexGrid1->columnWidth(col), MSFlexGrid1->rowHeight(row));
    const QRect cellInGrid = inViewport.translated(MSFlexGrid1->viewport()->pos());
    Image1->setGeometry(cellInGrid.translated(MSFlexGrid1->pos()));
    Image1->setText(cellText);
    Image1->show();
    Image1->raise();
    Picture1->move(plan::popupPosition(MSFlexGrid1->geometry(), cellInGrid, Picture1->size()));
    Picture1->show();
    Picture1->raise();

    Text1_0->setText(cellText);
    m_state.selectedRow = row;
    m_state.selectedCol = col;
    m_state.spaceId.reset();
    m_state.currentOwnershipId.reset();
    MSFlexGrid3->setRows(1);

    const PlanCell empty;
    const PlanCell *e = m_state.selectedCell();
    if (!e)
        e = &empty;
    const QString number = e->车位编号.isEmpty() ? cellText : e->车位编号;
    QString popup = QStringLiteral("编号:") + e->车位编号 + QStringLiteral("\n名称:") + e->车位名称;
    Text2->setPlainText(popup);
    try {
        const auto s = number.isEmpty() ? std::nullopt : spaces::loadSpace(m_state.officeCode, m_state.garageCode, number);
        if (!s) {
            Command8->setText(QStringLiteral("取消"));
            return;
        }
        popup += QStringLiteral("\n车型:") + s->车型.value_or(QString());
        popup += QStringLiteral("\n产权类别:") + s->产权类别;
        popup += QStringLiteral("\n产权人:") + s->产权人;
        popup += QStringLiteral("\n自用车位:") + (s->自用.value_or(0) != 0 ? QStringLiteral("是") : QStringLiteral("否"));
        Text2->setPlainText(popup);

        Text1_0->setText(s->车位编号);
        Text1_1->setPlainText(s->位置说明);
        Text1_2->setText(s->车位名称);
        Text1_3->setText(spaces::plainAmount(s->收费标准));
        Combo2->setCurrentIndex(s->车型 ? Combo2->findText(*s->车型, Qt::MatchExactly) : -1);
        if (Combo2->currentIndex() < 0)
            Combo2->setEditText(QString());
        ImageCombo1->setCurrentIndex(ImageCombo1->findText(s->产权类别, Qt::MatchExactly));
        ImageCombo1->setEditText(s->产权类别);
        setSwatch(Picture4, MSFlexGrid1->cellBackColor(row, col));
        Check1->setChecked(s->自用.value_or(0) != 0);
        Combo3->setCurrentIndex(
            s->收费项目 ? int(chargeItems().indexOf(spaces::itemWithCode(chargeItems(), *s->收费项目))) : -1);
        Text4->setText(s->费用 ? spaces::plainAmount(*s->费用) : QString());
        Text6->setText(s->产权人);
        m_state.ownerZhId = s->ZH_ID;
        Text5->setText(s->车牌号);
        Text7->setText(spaces::dateText(s->购买时间));
        Text8->setText(spaces::dateText(s->计费日期));
        Text13->setText(s->联系电话);
        m_state.currentOwnershipId = s->产权人ID;
        m_state.spaceId = s->id;
    } catch (const db::Error &e) {
        showNumberedError(e);
    }
}

void CW车位设置::MSFlexGrid1_Scroll()
{
    Image1->hide();
    Picture1->hide();
}

void CW车位设置::Picture2_Click()
{
    Image1->hide();
    Picture1->hide();
}

void CW车位设置::Command11_Click()
{
    Picture1->hide();
    Image1->hide();
}

void CW车位设置::Command10_Click()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// ---------------------------------------------------------------- edit panel

QStringList CW车位设置::chargeItems() const
{
    QStringList items;
    for (int i = 0; i < Combo3->count(); ++i)
        items << Combo3->itemText(i);
    return items;
}

spaces::PanelInput CW车位设置::panelInput() const
{
    spaces::PanelInput in;
    in.number = Text1_0->text();
    in.name = Text1_2->text();
    in.vehicleType = Combo2->currentText();
    in.location = Text1_1->toPlainText();
    in.category = ImageCombo1->currentText();
    in.feeStandard = Text1_3->text();
    in.selfUse = Check1->isChecked();
    in.chargeItem = Combo3->currentIndex() >= 0 ? Combo3->currentText() : QString();
    in.amount = Text4->text();
    in.owner = Text6->text();
    in.ownerZhId = m_state.ownerZhId;
    in.plate = Text5->text();
    in.ownedSince = Text7->text();
    in.billedFrom = Text8->text();
    in.phone = Text13->text();
    return in;
}

void CW车位设置::fillHistoryRow(int row, const spaces::OwnershipRecord &r)
{
    const QStringList texts = spaces::historyRowTexts(r, chargeItems());
    for (int c = 0; c < texts.size(); ++c)
        MSFlexGrid3->setTextMatrix(row, c + 1, texts.at(c));
    MSFlexGrid3->setRowData(row, r.id);
}

void CW车位设置::Command9_Click()
{
    MonthView1->hide();
    if (!m_state.spaceId) {
        Command8->setText(QStringLiteral("取消"));
    } else {
        try {
            Hourglass hourglass;
            const QList<spaces::OwnershipRecord> history = spaces::loadHistory(*m_state.spaceId);
            MSFlexGrid3->setRows(1);
            int current = 0;
            for (const spaces::OwnershipRecord &r : history) {
                const int row = MSFlexGrid3->rows();
                MSFlexGrid3->setRows(row + 1);
                MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
                fillHistoryRow(row, r);
                if (m_state.currentOwnershipId && *m_state.currentOwnershipId == r.id)
                    current = row;
            }
            AutoFitGridColumns(MSFlexGrid3, this);
            MSFlexGrid3->setColWidth(MSFlexGrid3->cols() - 1, 0);
            if (MSFlexGrid3->rows() <= 1) {
                Command8->setText(QStringLiteral("取消"));
            } else {
                if (current == 0)
                    current = MSFlexGrid3->rows() - 1;
                Command8->setText(QStringLiteral("新产权人"));
                MSFlexGrid3->setRow(current);
                MSFlexGrid3_Click();
            }
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                      msg::Icon::Information);
            return;
        }
    }
    Command1_1->setEnabled(MSFlexGrid3->rows() > 1 && Command8->text() == QStringLiteral("新产权人"));
    Picture8->move((width() - Picture8->width()) / 2,
                   MSFlexGrid1->y() + (MSFlexGrid1->height() - Picture8->height()) / 2);
    Picture8->show();
    Picture8->raise();
    Command16->hide();
    Command17->hide();
    Text12->clear();
    Picture1->hide();
    Picture7->hide();
}

void CW车位设置::MSFlexGrid3_Click()
{
    const int row = MSFlexGrid3->row();
    if (MSFlexGrid3->rows() <= 1 || row < 1)
        return;
    Command8->setText(QStringLiteral("新产权人"));
    Text6->setText(MSFlexGrid3->textMatrix(row, 3));
    m_state.ownerZhId = MSFlexGrid3->textMatrix(row, 10);
    const QString item = MSFlexGrid3->textMatrix(row, 5);
    if (!item.isEmpty()) {
        const int i = int(chargeItems().indexOf(spaces::itemWithCode(chargeItems(), spaces::codeOf(item))));
        if (i >= 0)
            Combo3->setCurrentIndex(i);
    }
    Text4->setText(MSFlexGrid3->textMatrix(row, 6));
    Text7->setText(MSFlexGrid3->textMatrix(row, 1));
    Text8->setText(MSFlexGrid3->textMatrix(row, 2));
    Text5->setText(MSFlexGrid3->textMatrix(row, 7));
    Text13->setText(MSFlexGrid3->textMatrix(row, 8));
    Text12->setText(MSFlexGrid3->textMatrix(row, 9));
    Command1_1->setEnabled(true);
}

void CW车位设置::Text6_Change()
{
    m_state.ownerZhId.clear();
}

bool CW车位设置::CheckData()
{
    const auto failure = spaces::checkPanel(panelInput());
    if (!failure)
        return true;
    msg::show(failure->message, msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
    if (!failure->focus.isEmpty())
        if (auto *w = findChild<QWidget *>(failure->focus))
            w->setFocus();
    return false;
}

void CW车位设置::Command1_Click(int index)
{
    Picture1->hide();
    if (index == 2) {
        if (!CheckData())
            return;
        if (m_state.garageCode.isEmpty())
            return;
        spaces::SaveRequest req;
        req.office = m_state.officeCode;
        req.garage = m_state.garageCode;
        req.spaceId = m_state.spaceId;
        req.panel = panelInput();
        const bool editing = Command8->text() == QStringLiteral("新产权人");
        const int historyRow = MSFlexGrid3->row();
        if (editing && historyRow >= 1 && historyRow < MSFlexGrid3->rows())
            req.ownershipId = MSFlexGrid3->rowData(historyRow).toLongLong();
        try {
            const spaces::SaveOutcome out = spaces::saveSpace(req);
            if (!out.refusal.isEmpty()) {
                msg::show(out.refusal, msg::Icon::Information);
                return;
            }
            m_state.spaceId = out.spaceId;
            if (req.ownershipId) {
                fillHistoryRow(historyRow, out.stored);
            } else {
                const int row = MSFlexGrid3->rows();
                MSFlexGrid3->setRows(row + 1);
                MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
                fillHistoryRow(row, out.stored);
                MSFlexGrid3->setRow(row);
                m_state.currentOwnershipId = out.ownershipId;
            }
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                      msg::Icon::Information);
            return;
        }
        Command8->setText(QStringLiteral("新产权人"));
        Command1_1->setEnabled(true);
        // The cell shows the saved space; its record follows, so that the
        // other panels see the space without a redraw.
        const int row = m_state.selectedRow;
        const int col = m_state.selectedCol;
        MSFlexGrid1->setTextMatrix(row, col, Text1_0->text());
        MSFlexGrid1->setCellBackColor(row, col, Picture4->palette().color(QPalette::Window));
        if (const PlanCell *cell = m_state.selectedCell()) {
            PlanCell updated = *cell;
            updated.ID = *m_state.spaceId;
            updated.车位编号 = Text1_0->text();
            updated.车位名称 = Text1_2->text();
            updated.车型 = Combo2->currentText();
            updated.产权类别 = ImageCombo1->currentText();
            if (m_state.currentOwnershipId == req.ownershipId || !req.ownershipId) {
                updated.产权人 = Text6->text().trimmed();
                updated.车牌号 = Text5->text().trimmed();
                updated.联系电话 = Text13->text();
                updated.ZH_ID = m_state.ownerZhId;
            }
            m_state.PlanCells[qsizetype(row) * m_state.plan.columns + col] = updated;
        }
        return;
    }
    if (index != 1)
        return;
    if (msg::show(QStringLiteral("是否要删除产权人信息？"), msg::Icon::None, msg::Buttons::YesNo) != msg::Yes)
        return;
    const int row = MSFlexGrid3->row();
    if (row < 1 || row >= MSFlexGrid3->rows())
        return;
    const qint64 id = MSFlexGrid3->rowData(row).toLongLong();
    const QString currentMessage = Text6->text() + QStringLiteral("是当前的产权人，不能删除");
    if (m_state.currentOwnershipId && *m_state.currentOwnershipId == id) {
        msg::show(currentMessage);
        return;
    }
    try {
        switch (spaces::deleteOwnership(id)) {
        case spaces::DeleteOutcome::HasReceivables:
            msg::show(spaces::kHasReceivables, msg::Icon::Information);
            return;
        case spaces::DeleteOutcome::IsCurrent:
            msg::show(currentMessage);
            return;
        case spaces::DeleteOutcome::Deleted:
        case spaces::DeleteOutcome::Gone:
            break;
        }
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                  msg::Icon::Information);
        return;
    }
    if (MSFlexGrid3->rows() <= 2) {
        MSFlexGrid3->setRows(1);
        Command8->setText(QStringLiteral("取消"));
        Command1_1->setEnabled(false);
    } else {
        MSFlexGrid3->removeItem(row);
        for (int r = row; r < MSFlexGrid3->rows(); ++r)
            MSFlexGrid3->setTextMatrix(r, 0, QString::number(r));
    }
}

// ---------------------------------------------------------------- calendar and keys

void CW车位设置::toggleCalendar(QLineEdit *box, const QString &tag)
{
    const QPoint at = box->mapTo(this, QPoint(0, 0));
    MonthView1->move(at.x(), at.y() - 1 - MonthView1->height());
    MonthView1->setVisible(!MonthView1->isVisible());
    m_calendarTag = tag;
    if (MonthView1->isVisible()) {
        const auto d = spaces::parseDate(box->text());
        MonthView1->setSelectedDate(d ? *d : clock_::today());
    }
    MonthView1->raise();
}

void CW车位设置::Command12_Click()
{
    toggleCalendar(Text7, QStringLiteral("7"));
}

void CW车位设置::Command13_Click()
{
    toggleCalendar(Text8, QStringLiteral("8"));
}

void CW车位设置::MonthView1_DateClick(const QDate &date)
{
    QLineEdit *box = m_calendarTag == QStringLiteral("7")    ? Text7
                     : m_calendarTag == QStringLiteral("8")  ? Text8
                     : m_calendarTag == QStringLiteral("12") ? Text12
                                                             : nullptr;
    if (box) {
        box->setText(spaces::dateText(date));
        box->setFocus();
    }
    MonthView1->hide();
}

bool CW车位设置::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == Combo2) {
        if (enter) {
            focusNextChild();
            return true;
        }
        return false;
    }
    Picture1->hide();
    if (enter) {
        focusNextChild();
        return true;
    }
    if (watched == Text1_3 && !key->text().isEmpty()) {
        const QChar ch = key->text().at(0);
        if (ch.isDigit() || key->key() == Qt::Key_Backspace)
            return false;
        if (ch == u'.' && !Text1_3->text().contains(u'.'))
            return false;
        return true;   // dropped silently
    }
    return false;
}

// ---------------------------------------------------------------- categories

void CW车位设置::LoadCategoryList()
{
    const QString pickerText = ImageCombo1->currentText();
    try {
        const QList<categories::Category> list = categories::load();
        ImageCombo1->clear();
        MSFlexGrid2->setRows(1);
        const QFontMetrics fm(font());
        for (const categories::Category &c : list) {
            const int row = MSFlexGrid2->rows();
            MSFlexGrid2->setRows(row + 1);
            MSFlexGrid2->setTextMatrix(row, 0, QString::number(row));
            MSFlexGrid2->setTextMatrix(row, 1, c.name);
            MSFlexGrid2->setTextMatrix(row, 2, QString());
            MSFlexGrid2->setCellBackColor(row, 2, categories::colorOf(c.colour));
            MSFlexGrid2->setTextMatrix(row, 3, c.shown ? QStringLiteral("是") : QStringLiteral("否"));
            MSFlexGrid2->setTextMatrix(row, 4, QString::number(c.id));
            for (int col = 0; col < 3; ++col) {
                const int need = FlexGrid::pixelsToTwips(fm.horizontalAdvance(MSFlexGrid2->textMatrix(row, col))) + 90;
                if (need > MSFlexGrid2->colWidth(col))
                    MSFlexGrid2->setColWidth(col, need);
            }
            ImageCombo1->addItem(c.name, c.colour);
        }
        MSFlexGrid2->setColWidth(4, 0);
        MSFlexGrid2->clearSelection();
    } catch (const db::Error &e) {
        showDescription(e);
    }
    ImageCombo1->setCurrentIndex(ImageCombo1->findText(pickerText, Qt::MatchExactly));
    ImageCombo1->setEditText(pickerText);
    m_chosenCategory.reset();
}

void CW车位设置::显示产权颜色()
{
    qDeleteAll(Label6);
    Label6.clear();
    const QList<categories::Category> list = categories::load();
    for (int n = 1; n <= list.size(); ++n) {
        const categories::Category &c = list.at(n - 1);
        auto *l = new QLabel(c.name, Picture9);
        l->setObjectName(QStringLiteral("Label6(%1)").arg(n));
        l->setAlignment(Label6_0->alignment());
        l->setAutoFillBackground(true);
        l->setFrameShape(QFrame::Box);
        setSwatch(l, categories::colorOf(c.colour));
        l->setGeometry(Label6_0->x() + n * (Label6_0->width() + px(45)), Label6_0->y(), Label6_0->width(),
                       Label6_0->height());
        l->show();
        Label6.append(l);
    }
}

void CW车位设置::Label8_Click()
{
    Command3->setText(QStringLiteral("新增"));
    Picture3->move(Label8->mapTo(this, QPoint(0, Label8->height() + 2)));
    Picture3->setVisible(!Picture3->isVisible());
    Picture3->raise();
}

void CW车位设置::clearColourOptions()
{
    m_options->setExclusive(false);
    for (QRadioButton *o : Option1)
        o->setChecked(false);
    m_options->setExclusive(true);
}

std::optional<int> CW车位设置::chosenColour() const
{
    for (int i = 0; i < 7; ++i)
        if (Option1[i]->isChecked())
            return categories::kPalette[i];
    return std::nullopt;
}

void CW车位设置::Command3_Click()
{
    Text3->clear();
    clearColourOptions();
    Check2->setChecked(false);
    if (Command3->text() == QStringLiteral("新增")) {
        Command3->setText(QStringLiteral("取消新增"));
        MSFlexGrid2->clearSelection();
        Text3->setFocus();
        return;
    }
    Command3->setText(QStringLiteral("新增"));
    // Back to the category the user had picked, if any.
    if (m_chosenCategory)
        selectCategoryRow(*m_chosenCategory);
}

void CW车位设置::selectCategoryRow(qint64 id)
{
    for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
        if (MSFlexGrid2->textMatrix(r, 4).toLongLong() == id) {
            MSFlexGrid2->setRow(r);
            MSFlexGrid2_Click();
            return;
        }
    }
}

void CW车位设置::MSFlexGrid2_Click()
{
    const int row = MSFlexGrid2->row();
    if (row >= 1 && row < MSFlexGrid2->rows()) {
        Text3->setText(MSFlexGrid2->textMatrix(row, 1));
        Check2->setChecked(MSFlexGrid2->textMatrix(row, 3) == QStringLiteral("是"));
        if (const auto i = categories::paletteIndexOf(categories::bgrOf(MSFlexGrid2->cellBackColor(row, 2))))
            Option1[*i]->setChecked(true);
        MSFlexGrid2->selectRow(row);
        bool ok = false;
        const qint64 id = MSFlexGrid2->textMatrix(row, 4).toLongLong(&ok);
        if (ok)
            m_chosenCategory = id;
    }
    Command3->setText(QStringLiteral("新增"));
}

void CW车位设置::Command4_Click()
{
    if (Text3->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入类别！"), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        Text3->setFocus();
        return;
    }
    const auto colour = chosenColour();
    if (!colour) {
        msg::show(QStringLiteral("请选择颜色！"), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    const bool adding = Command3->text() == QStringLiteral("取消新增");
    if (!adding && !m_chosenCategory) {
        msg::show(QStringLiteral("请先在列表中选择要修改的类别！"), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
        return;
    }
    try {
        qint64 newId = 0;
        const auto refusal = categories::save(adding ? std::nullopt : m_chosenCategory, Text3->text(), *colour,
                                              Check2->isChecked(), &newId);
        if (refusal) {
            msg::show(refusal->message, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
        const qint64 saved = adding ? newId : *m_chosenCategory;
        LoadCategoryList();
        显示产权颜色();
        Command3->setText(QStringLiteral("新增"));
        m_chosenCategory = saved;
        for (int r = 1; r < MSFlexGrid2->rows(); ++r)
            if (MSFlexGrid2->textMatrix(r, 4).toLongLong() == saved) {
                MSFlexGrid2->setRow(r);
                MSFlexGrid2->selectRow(r);
            }
    } catch (const db::Error &e) {
        showDescription(e);
    }
}

void CW车位设置::Command5_Click()
{
    if (!m_chosenCategory || Command3->text() != QStringLiteral("新增")) {
        msg::show(QStringLiteral("请先在列表中选择要删除的类别！"), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
        return;
    }
    try {
        if (const auto refusal = categories::remove(*m_chosenCategory)) {
            msg::show(refusal->message, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
        LoadCategoryList();
        显示产权颜色();
    } catch (const db::Error &e) {
        showDescription(e);
    }
    Text3->clear();
    clearColourOptions();
    Check2->setChecked(false);
}

void CW车位设置::ImageCombo1_Click()
{
    const int i = ImageCombo1->currentIndex();
    if (i < 0)
        return;
    setSwatch(Picture4, categories::colorOf(ImageCombo1->itemData(i).toInt()));
}

// ---------------------------------------------------------------- stand-ins

// The owner picker fills TreeView1 with the estate of the chosen office.
void CW车位设置::LoadEstateTree()
{
}

// The settlement of a previous owner lists the selected ownership's receivables.
void CW车位设置::显示应收帐()
{
}
