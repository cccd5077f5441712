/*
 * Runs the parking-fee receivable generation window: it lays out the controls, loads the offices,
 * and on an office choice fills the owner types and a checkable garage list. Any change of owner
 * type or garage tick rebuilds the grid, appending for each ticked garage one row per payer and
 * keeping that payer in m_state.payers at index row − 1, with an empty or ticked box picture in
 * column 1. The generate button gathers the ticked rows' payers, checks the month range and starts
 * m_run, whose progressed and finished signals move the two bars and show failures and a summary.
 */
#include "receivables/CW表单生成.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "common/text_limits.h"
#include "platform/clock.h"
#include "receivables/generation_worker.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cmath>

using namespace receivables;

namespace {

// Shown when the first month is not a month key on a rebuild, and when either month is not one on
// generation.
const QString kRangeMessage = QStringLiteral("请输入正确的年月范围(例200512)");
// Shown when no ticked row yields a payer, which includes an owner type that neither registration
// nor ownership generation accepts.
const QString kNobodyTickedMessage = QStringLiteral("没有选择要生成应收的车主，请先在列表中勾选车主");
// Thirteen '|'-separated sections: nine visible headers, each led by an alignment character, and
// four empty ones for the hidden columns that carry the customer code, ZL_ID, ZH_ID and payer key.
const QString kRegistrationFormat = QStringLiteral(
    "<序 |^选择|<车库                     |<车位编号 |<车位          |<车主姓名                      "
    "|<地址                                   |<登记日期      |<注销日期     ||||");
// Same layout as the registration format, but columns 4 to 6 hold the owner, the charge item and
// the right-aligned amount.
const QString kOwnershipFormat = QStringLiteral(
    "<序 |^选择|<车库                     |<车位编号 |<产权人                     |<收费项目              "
    "|>金额      |<计费日期      |<注销日期     ||||");
constexpr int kColumns = 13;
// Columns 9 to 12 are hidden by giving them zero width.
constexpr int kVisibleColumns = kColumns - 4;

// The hourglass pointer while the window reads; released before any
// message, so that a message box opens under the normal pointer.
struct Hourglass
{
    // Qt stacks override cursors, so each push needs exactly one restore; the flag lets an early
    // release() and the destructor share that single restore.
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { release(); }
    void release()
    {
        if (up)
            QApplication::restoreOverrideCursor();
        up = false;
    }
    bool up = true;
};

QString errorNumber(const db::Error &e)
{
    // A driver's own code wins; the numeric code is used only when none is given.
    return e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode();
}

// number, a blank, description; information icon, titled with the file name
void showNumberedError(const db::Error &e)
{
    msg::show(errorNumber(e) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

// The ticked picture comes from the grid; the empty one is a 13×12 white square whose 12×11
// outline, drawn with a one-pixel pen, reaches its last row and column.
QPixmap tickBox(bool ticked)
{
    if (ticked)
        return FlexGrid::tickPicture();
    QPixmap pm(13, 12);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 12, 11);
    return pm;
}

} // namespace

CW表单生成::CW表单生成(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW表单生成"));
    setWindowTitle(QStringLiteral("停车费用应收生成处理"));
    resize(1100, 680);
    // Both pictures must exist before buildControls, which hands them to the hidden Image1 labels.
    m_empty = tickBox(false);
    m_ticked = tickBox(true);
    m_run = new GenerationRun(this);
    // The run's signals are connected before the first start, so no progress or finish can be
    // missed.
    connect(m_run, &GenerationRun::progressed, this, &CW表单生成::generationProgressed);
    connect(m_run, &GenerationRun::finished, this, &CW表单生成::generationFinished);
    buildControls();
    layoutControls();
    // Form_Load comes last because it fills controls that buildControls creates.
    Form_Load();
}

CW表单生成::~CW表单生成() = default;

// ---------------------------------------------------------------- controls

void CW表单生成::buildControls()
{
    // A null parent puts the label on the window itself rather than inside Picture1.
    auto label = [this](const QString &name, const QString &text, QWidget *parent) {
        auto *l = new QLabel(text, parent ? parent : this);
        l->setObjectName(name);
        return l;
    };
    Label1_12 = label(QStringLiteral("Label1(12)"), QStringLiteral("管理项目"), nullptr);
    Label1_12->setGeometry(8, 10, 60, 18);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(70, 6, 230, 24);
    Label1_0 = label(QStringLiteral("Label1(0)"), QStringLiteral("车主类型"), nullptr);
    Label1_0->setGeometry(320, 10, 60, 18);
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setGeometry(382, 6, 160, 24);
    // The list starts as the non-commercial owner types, so Form_Load can select the first type
    // before any office is chosen.
    Combo3->addItems({QStringLiteral("本小区业户"), QStringLiteral("本小区租赁户"), QStringLiteral("非小区业户"),
                      kOwnerTypeOwnership});

    Check1 = new QCheckBox(QStringLiteral("选择全部车库"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(8, 38, 200, 20);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(8, 60, 200, 400);
    Check2 = new QCheckBox(QStringLiteral("选择全部车主"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(216, 38, 200, 20);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setGeometry(216, 60, 860, 400);
    // Rows are 300 twips high and cannot be shrunk below that.
    MSFlexGrid1->verticalHeader()->setDefaultSectionSize(FlexGrid::twipsToPixels(300));
    MSFlexGrid1->verticalHeader()->setMinimumSectionSize(FlexGrid::twipsToPixels(300));
    MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Until an owner type is chosen the grid is only a header row of two columns.
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setCols(2);
    // The filter turns the space bar into a tick toggle.
    MSFlexGrid1->installEventFilter(this);

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->resize(860, 72);
    Label1_9 = label(QStringLiteral("Label1(9)"), QStringLiteral("年月范围 从           到"), Picture1);
    for (int i = 0; i < 2; ++i) {
        Text2[i] = new QLineEdit(Picture1);
        Text2[i]->setObjectName(QStringLiteral("Text2(%1)").arg(i));
        // Typing stops at six characters; a longer pasted text stays whole and
        // is refused as no month key.
        textlimits::limitTyping(Text2[i], 6);
        InstallDecimalFilter(Text2[i]);
        // The filter selects the whole text when the box gets the focus.
        Text2[i]->installEventFilter(this);
    }
    // Placement needs Label1_9 and both boxes, and must come before the buttons, which are
    // positioned from the second box's right edge.
    placeMonthRange();
    Command1_0 = new QPushButton(QStringLiteral("应收生成"), Picture1);
    Command1_0->setObjectName(QStringLiteral("Command1(0)"));
    Command1_0->setGeometry(Text2[1]->geometry().right() + 20, 8, 90, 28);
    Command2 = new QPushButton(QStringLiteral("退出"), Picture1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(Command1_0->geometry().right() + 10, 8, 80, 28);
    for (int i = 0; i < 2; ++i) {
        ProgressBar1[i] = new QProgressBar(Picture1);
        ProgressBar1[i]->setObjectName(QStringLiteral("ProgressBar1(%1)").arg(i));
        // A range of 0 to 1 at value 0 shows an empty bar until a run sets the real ranges.
        ProgressBar1[i]->setRange(0, 1);
        ProgressBar1[i]->setValue(0);
        ProgressBar1[i]->setTextVisible(false);
        ProgressBar1[i]->setFixedHeight(14);
    }
    for (int i = 0; i < 2; ++i) {
        Image1[i] = label(QStringLiteral("Image1(%1)").arg(i), {}, nullptr);
        // setRowPicture draws from these labels and isRowTicked compares against them, so these
        // pixmaps define what "ticked" means in the grid.
        Image1[i]->setPixmap(i == 0 ? m_empty : m_ticked);
        Image1[i]->resize(13, 12);
        Image1[i]->hide();
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Nine panels: labelled user, department and post, a blank stretching panel at index 6, then
    // the date at 7 and the time at 8, which the timer refreshes.
    const QStringList panels{QStringLiteral("操作员"), gUserName, QStringLiteral("部门"), gDeptName,
                             QStringLiteral("岗位"), gPostName, QString(),
                             clock_::today().toString(QStringLiteral("yyyy-MM-dd")),
                             clock_::now().toString(QStringLiteral("HH:mm"))};
    for (int i = 0; i < panels.size(); ++i) {
        auto *p = new QLabel(panels.at(i), StatusBar1);
        p->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        p->setFrameShape(QFrame::StyledPanel);
        p->setMinimumWidth(i == 6 ? 120 : 50);
        StatusBar1->addWidget(p, i == 6 ? 1 : 0);
        m_statusPanels << p;
    }
    auto *clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, [this] {
        m_statusPanels.at(7)->setText(clock_::today().toString(QStringLiteral("yyyy-MM-dd")));
        m_statusPanels.at(8)->setText(clock_::now().toString(QStringLiteral("HH:mm")));
    });
    // With a 30-second tick the HH:mm panel lags the clock by at most 30 seconds.
    clockTimer->start(30000);

    // activated fires only on a user's choice, so the setCurrentIndex calls in Form_Load and
    // Combo1_Click trigger no reload.
    connect(Combo1, &QComboBox::activated, this, &CW表单生成::Combo1_Click);
    connect(Combo3, &QComboBox::activated, this, &CW表单生成::Combo3_Click);
    // itemChanged fires for every check-state change, which is why the bulk fills in Combo1_Click
    // and Check1_Click block the list's signals.
    connect(List1, &QListWidget::itemChanged, this, &CW表单生成::List1_ItemCheck);
    connect(Check1, &QCheckBox::clicked, this, &CW表单生成::Check1_Click);
    connect(Check2, &QCheckBox::clicked, this, &CW表单生成::Check2_Click);
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) {
        // The click's cell becomes current first, because MSFlexGrid1_Click reads the current row.
        MSFlexGrid1->setCurrentCell(r, c);
        MSFlexGrid1_Click();
    });
    connect(Command1_0, &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command2, &QPushButton::clicked, this, &CW表单生成::Command2_Click);
    // Enter in the first month box moves on to the second.
    connect(Text2[0], &QLineEdit::returnPressed, this, [this] { Text2[1]->setFocus(Qt::TabFocusReason); });
    setTabOrder(Combo1, Combo3);
    setTabOrder(Combo3, Check1);
    setTabOrder(Check1, List1);
    setTabOrder(List1, Check2);
    setTabOrder(Check2, MSFlexGrid1);
    setTabOrder(MSFlexGrid1, Text2[0]);
    setTabOrder(Text2[0], Text2[1]);
    setTabOrder(Text2[1], Command1_0);
    setTabOrder(Command1_0, Command2);
}

// The first month box sits in the caption's gap between 从 and 到, the
// second after 到; the caption's letters are spaced out where the font's
// blanks leave too narrow a gap for the box.
void CW表单生成::placeMonthRange()
{
    QFont font = Label1_9->font();
    // Spacing is reset so the gap is measured in the plain font even if the label already carries
    // widened spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString blanks(11, u' ');
    // The box fits seven digits plus 12 px; the gap is the width of the eleven blanks between 从
    // and 到.
    const int boxWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("2000000")) + 12;
    const int gap = QFontMetrics(font).horizontalAdvance(blanks);
    if (gap < boxWidth + 8)
        font.setLetterSpacing(QFont::AbsoluteSpacing, std::ceil(qreal(boxWidth + 8 - gap) / blanks.size()));
    Label1_9->setFont(font);
    const QFontMetrics fm(font);
    const int lead = fm.horizontalAdvance(QStringLiteral("年月范围 从"));
    Label1_9->setGeometry(8, 12, fm.horizontalAdvance(Label1_9->text()) + 4, 20);
    // The first box is centred in the widened gap, measured from the label's left edge at x = 8.
    Text2[0]->setGeometry(8 + lead + (fm.horizontalAdvance(blanks) - boxWidth) / 2, 10, boxWidth, 24);
    // The second box starts 4 px past the label's right edge, i.e. after 到.
    Text2[1]->setGeometry(Label1_9->geometry().right() + 4, 10, boxWidth, 24);
}

// Resizing: the garage list and the grid reach down to the panel, which
// stays above the status bar; failing steps (a window too small) are
// skipped.
void CW表单生成::layoutControls()
{
    const int w = width();
    const int h = height();
    const int status = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, h - status, w, status);
    // The list's bottom stops 3 px above the status bar.
    const int listHeight = h - status - List1->y() - 3;
    if (listHeight > 0)
        List1->resize(List1->width(), listHeight);
    const int gridWidth = w - MSFlexGrid1->x() - 2;
    // The panel is kept at the grid's left edge and bottom-anchored even when the window is too
    // narrow to widen it.
    Picture1->move(MSFlexGrid1->x(), h - status - Picture1->height());
    if (gridWidth > 0) {
        Picture1->resize(gridWidth, Picture1->height());
        // Two bars share the width with 8 px margins: for a width of 860, barWidth is 418, the
        // first bar spans 8 to 426 and the second 434 to 852.
        const int barWidth = (gridWidth - 24) / 2;
        ProgressBar1[0]->setGeometry(8, 46, std::max(barWidth, 10), 14);
        ProgressBar1[1]->setGeometry(16 + barWidth, 46, std::max(barWidth, 10), 14);
    }
    // The grid fills the space between its top and the panel's top.
    const int gridHeight = Picture1->y() - MSFlexGrid1->y();
    if (gridWidth > 0 && gridHeight > 0)
        MSFlexGrid1->resize(gridWidth, gridHeight);
}

void CW表单生成::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void CW表单生成::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    MaximiseWhenActivated(this);
}

void CW表单生成::closeEvent(QCloseEvent *event)
{
    // While a run is active, closing is refused even from the window frame, where setBusy's
    // disabled exit button does not reach.
    if (isGenerating()) {
        msg::show(QStringLiteral("应收正在生成，请等生成完成后再退出"), msg::Icon::Information);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Month boxes: the whole text is selected when one gets the focus. The
// grid: the space bar ticks or unticks the current row, as a click does.
bool CW表单生成::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MSFlexGrid1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        MSFlexGrid1_Click();
        // Returning true keeps the grid from handling the space bar itself.
        return true;
    }
    if (event->type() == QEvent::FocusIn)
        for (QLineEdit *box : Text2)
            if (watched == box)
                QTimer::singleShot(0, box, [box] { box->selectAll(); });
    return QWidget::eventFilter(watched, event);
}

QString CW表单生成::officeCode() const
{
    const int i = Combo1->currentIndex();
    // An empty code results when no office is chosen (index −1) or the code list is shorter than
    // the combo.
    return i >= 0 && i < m_state.OfficeCodes.size() ? m_state.OfficeCodes.at(i) : QString();
}

// ---------------------------------------------------------------- load and choices

void CW表单生成::Form_Load()
{
    try {
        // On a database error the office list may stay partial, but the month boxes and owner type
        // are still set up below.
        LoadOfficeList(Combo1, OfficeListRule::AllPostDepartments);
        m_state.OfficeCodes.clear();
        for (int i = 0; i < Combo1->count(); ++i)
            m_state.OfficeCodes << OfficeCodeOf(Combo1->itemText(i));
        // No office is selected, so the garage list stays empty until the user picks one.
        Combo1->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        showNumberedError(e);
    }
    const QString month = receivables::MonthKey(clock_::today());
    Text2[0]->setText(month);
    Text2[1]->setText(month);
    Combo3->setCurrentIndex(0);
    // Called directly because the setCurrentIndex above does not emit activated; it builds the
    // grid header for the first owner type.
    Combo3_Click();
}

void CW表单生成::Combo1_Click()
{
    Hourglass busy;
    const QString code = officeCode();
    try {
        // An office with no settings row keeps the current owner types; otherwise the list matches
        // its commercial flag and no type is selected, so 车库变更 lists nothing until one is picked.
        if (const std::optional<int> kind = LoadOfficeKind(code)) {
            Combo3->clear();
            Combo3->addItems(OwnerTypesFor(*kind));
            Combo3->setCurrentIndex(-1);
        }
        // Garages are read before the list is touched, so a failing read leaves the old list in
        // place.
        const QList<GarageEntry> garages = LoadGenerationGarages(code);
        // Blocked so that filling and unticking items does not trigger one rebuild per item.
        const QSignalBlocker block(List1);
        List1->clear();
        m_state.GarageCodes.clear();
        Check1->setChecked(false);   // the new office's garages start unticked
        MSFlexGrid1->setRows(1);
        m_state.payers.clear();
        Check2->setChecked(false);
        for (const GarageEntry &g : garages) {
            auto *item = new QListWidgetItem(QStringLiteral("[%1] %2").arg(g.code, g.name), List1);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            // Codes are appended in item order, keeping GarageCodes parallel to List1.
            m_state.GarageCodes << g.code;
        }
    } catch (const db::Error &e) {
        // The hourglass is popped before the message box so the box opens with the normal pointer.
        busy.release();
        msg::show(errorNumber(e) + e.text());
    }
}

void CW表单生成::Combo3_Click() { 车库变更(); }

void CW表单生成::List1_ItemCheck(QListWidgetItem *) { 车库变更(); }

// Ticking every garage rebuilds the grid once, after the last tick.
void CW表单生成::Check1_Click()
{
    MSFlexGrid1->setRows(1);
    m_state.payers.clear();
    {
        // The blocker ends before 车库变更, so later single ticks rebuild again.
        const QSignalBlocker block(List1);
        const Qt::CheckState state = Check1->isChecked() ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < List1->count(); ++i)
            List1->item(i)->setCheckState(state);
    }
    车库变更();
}

void CW表单生成::Check2_Click()
{
    // Painting is held off while every row's picture is replaced, then resumed once.
    MSFlexGrid1->setUpdatesEnabled(false);
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        setRowPicture(r, Check2->isChecked());
    MSFlexGrid1->setUpdatesEnabled(true);
}

void CW表单生成::MSFlexGrid1_Click()
{
    const int r = MSFlexGrid1->row();
    // Row 0 is the header, and a row whose garage cell is empty is not toggled.
    if (r < 1 || r >= MSFlexGrid1->rows() || MSFlexGrid1->textMatrix(r, 2).isEmpty())
        return;
    // The current cell moves to the tick column, where generation leaves it too.
    MSFlexGrid1->setCurrentCell(r, 1);
    setRowPicture(r, !isRowTicked(r));
}

void CW表单生成::setRowPicture(int row, bool ticked)
{
    // The ticked picture must be Image1[1]'s pixmap, because isRowTicked recognises it by cache
    // key.
    MSFlexGrid1->setCellPicture(row, 1, ticked ? Image1[1]->pixmap() : Image1[0]->pixmap());
}

bool CW表单生成::isRowTicked(int row) const
{
    const QTableWidgetItem *it = MSFlexGrid1->item(row, 1);
    if (!it)
        return false;
    // A copied QPixmap keeps the cache key of the pixmap it shares data with, so only a picture
    // taken from Image1[1] compares equal; an empty-box or missing picture gives false.
    const QPixmap pm = it->data(Qt::DecorationRole).value<QPixmap>();
    return !pm.isNull() && pm.cacheKey() == Image1[1]->pixmap().cacheKey();
}

void CW表单生成::Command2_Click() { close(); }

// ---------------------------------------------------------------- the grid

void CW表单生成::车库变更()
{
    // With a month box empty the grid is left as it was.
    if (Text2[0]->text().isEmpty() || Text2[1]->text().isEmpty()) {
        msg::show(QStringLiteral("请输入日期范围"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    // Months are put in order as numbers.
    if (receivables::IsMonthKey(Text2[0]->text()) && receivables::IsMonthKey(Text2[1]->text())
        && Text2[0]->text().toInt() > Text2[1]->text().toInt()) {
        const QString first = Text2[1]->text();
        Text2[1]->setText(Text2[0]->text());
        Text2[0]->setText(first);
    }
    // Grid rows and payers are cleared together, keeping payers[r − 1] matched to row r.
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setCols(2);
    m_state.payers.clear();
    // A relisted grid starts with no payer ticked, and so does its tick-all
    // box; the bars of an earlier run no longer say anything.
    Check2->setChecked(false);
    for (QProgressBar *bar : ProgressBar1)
        bar->setValue(bar->minimum());
    // With no owner type chosen the grid stays a two-column header.
    if (Combo3->currentIndex() < 0)
        return;
    const bool ownership = Combo3->currentText() == kOwnerTypeOwnership;
    const QString format = ownership ? kOwnershipFormat : kRegistrationFormat;
    MSFlexGrid1->setCols(kColumns);
    MSFlexGrid1->setFormatString(format);
    // The header's trailing blanks give each column its first width.
    const QFontMetrics fm(MSFlexGrid1->font());
    const QStringList headers = format.split(u'|');
    for (int c = 0; c < kColumns; ++c) {
        if (c >= kVisibleColumns) {
            MSFlexGrid1->setColWidth(c, 0);
            continue;
        }
        QString h = headers.at(c);
        h.remove(0, 1);
        // The alignment character is removed before measuring; the width is the header text's
        // advance, trailing blanks included, plus 90 twips.
        MSFlexGrid1->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(h)) + 90);
        MSFlexGrid1->setTextMatrix(0, c, h.trimmed());
    }
    // The header is already shown when an invalid first month stops the listing.
    if (!receivables::IsMonthKey(Text2[0]->text())) {
        msg::show(kRangeMessage, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    // Ticked garages are listed in list order, each appending its rows; the size check guards the
    // parallel code list.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked && i < m_state.GarageCodes.size())
            LoadReceivableGridRows(m_state.GarageCodes.at(i));
}

void CW表单生成::LoadReceivableGridRows(const QString &garageCode)
{
    Hourglass busy;
    QList<GenerationRow> rows;
    const QString ownerType = Combo3->currentText();
    try {
        // The ownership type reads ownership periods; any other type is passed as the registration
        // user type.
        if (ownerType == kOwnerTypeOwnership)
            rows = LoadOwnershipRows(officeCode(), garageCode, Text2[0]->text());
        else
            rows = LoadRegistrationRows(officeCode(), garageCode, ownerType, Text2[0]->text());
    } catch (const db::Error &e) {
        // No rows are added for this garage; the caller continues with the next ticked garage.
        busy.release();
        showNumberedError(e);
        return;
    }
    // The garage column shows the garage's list text.
    QString garageText = garageCode;
    const QString bracket = u'[' + garageCode + u']';
    // The list item whose first word is "[code]" supplies the text; the last match wins, and
    // without one the bare code is shown.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->text().section(u' ', 0, 0) == bracket)
            garageText = List1->item(i)->text();

    MSFlexGrid1->setUpdatesEnabled(false);
    const QFontMetrics fm(MSFlexGrid1->font());
    QList<int> widths(kVisibleColumns, 0);
    for (const GenerationRow &g : rows) {
        // The current row count is the index of the row being added, so column 0 numbers data rows
        // from 1.
        const int r = MSFlexGrid1->rows();
        MSFlexGrid1->setRows(r + 1);
        const bool ownership = g.payer.kind == PayerKind::Ownership;
        const QStringList cells{QString::number(r), QString(), garageText, g.spaceNumber, g.column4, g.column5,
                                g.column6, g.startDate, g.endDate,
                                ownership ? QString() : g.payer.customerCode,
                                ownership ? QString() : g.payer.zlId, g.payer.zhId, QString::number(g.payer.key)};
        for (int c = 0; c < kColumns; ++c)
            MSFlexGrid1->setTextMatrix(r, c, cells.at(c));
        MSFlexGrid1->setCellPicture(r, 1, Image1[0]->pixmap());
        for (int c = 0; c < kVisibleColumns; ++c)
            widths[c] = std::max(widths[c], fm.horizontalAdvance(cells.at(c)));
        GenerationPayer p = g.payer;
        p.gridRow = r;
        // Appending in step with the grid rows keeps this payer at index r − 1, and gridRow lets
        // the run report which row it is at.
        m_state.payers << p;
    }
    // Widths only grow.
    for (int c = 0; c < kVisibleColumns; ++c) {
        const int wanted = FlexGrid::pixelsToTwips(widths.at(c)) + 90;
        // Column 1 keeps its header width because it holds only the tick picture.
        if (c != 1 && wanted > MSFlexGrid1->colWidth(c))
            MSFlexGrid1->setColWidth(c, wanted);
    }
    if (MSFlexGrid1->rows() > 1)
        MSFlexGrid1->setCurrentCell(MSFlexGrid1->rows() - 1, 1);
    MSFlexGrid1->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- the run

bool CW表单生成::isGenerating() const { return m_run && m_run->isRunning(); }

void CW表单生成::setBusy(bool busy)
{
    // Every input is disabled during a run, so the grid and payers cannot change under it.
    for (QWidget *w : std::initializer_list<QWidget *>{Combo1, Combo3, Check1, List1, Check2, MSFlexGrid1, Text2[0],
                                                        Text2[1], Command1_0, Command2})
        w->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CW表单生成::Command1_Click(int)
{
    if (isGenerating())
        return;
    const QString from = Text2[0]->text();
    const QString to = Text2[1]->text();
    if (!receivables::IsMonthKey(from) || !receivables::IsMonthKey(to)) {
        msg::show(kRangeMessage);
        return;
    }
    // Bar 0 counts data rows, at least 1 so an empty grid still gives a valid range; it is reset
    // even when the grid is empty and nothing runs.
    ProgressBar1[0]->setRange(0, std::max(MSFlexGrid1->rows() - 1, 1));
    ProgressBar1[0]->setValue(0);
    if (MSFlexGrid1->rows() <= 1)
        return;
    QList<GenerationPayer> payers;
    const QString ownerType = Combo3->currentText();
    // An owner type outside both kinds, including no choice at all, collects no payers and so ends
    // in the nobody-ticked message.
    const bool generates = IsRegistrationType(ownerType) || ownerType == kOwnerTypeOwnership;
    for (int r = 1; r < MSFlexGrid1->rows() && generates; ++r)
        if (isRowTicked(r) && r - 1 < m_state.payers.size())
            payers << m_state.payers.at(r - 1);
    // The months are walked by the run, off this thread; keys compare as
    // numbers, and a first month after the last gives none.
    m_runLastRow = MSFlexGrid1->rows() - 1;
    if (payers.isEmpty()) {
        msg::show(kNobodyTickedMessage);
        return;
    }
    // The months may have been retyped after the grid was built, so a reversed range can still
    // reach this point; e.g. 200612 to 200501 produces nothing.
    if (from.toInt() > to.toInt()) {
        msg::show(QStringLiteral("应收生成完成\n没有新的应收（起始月份晚于结束月份）"));
        MSFlexGrid1->setCurrentCell(m_runLastRow, 1);
        return;
    }
    // A range typed wrong (years instead of months) would bill decades: 是
    // writes receivables, so Enter answers 否.
    const QString question = LongRangeQuestion(from, to, clock_::today(), int(payers.size()));
    // An empty question means the range needs no confirmation; any answer other than Yes cancels.
    if (!question.isEmpty() && msg::askDefaultNo(question, msg::Icon::Question, msg::fileTitle()) != msg::Yes)
        return;
    // Bar 1 stays at 0 of 1 until the first progress signal sets the month count.
    ProgressBar1[1]->setRange(0, 1);
    ProgressBar1[1]->setValue(0);
    // Inputs are disabled before the run starts; generationFinished enables them again.
    setBusy(true);
    m_run->start(payers, from, to, gUserId, clock_::now());
}

void CW表单生成::generationProgressed(int, int, int gridRow, int monthsDone, int monthsTotal)
{
    // The row is clamped so a report past the row count cannot push the bar beyond its maximum.
    ProgressBar1[0]->setValue(std::min(gridRow, ProgressBar1[0]->maximum()));
    // A minimum maximum of 1 keeps a zero month count from turning the bar into Qt's busy
    // indicator.
    ProgressBar1[1]->setRange(0, std::max(monthsTotal, 1));
    ProgressBar1[1]->setValue(monthsDone);
}

void CW表单生成::generationFinished()
{
    // Controls are enabled before any message, including the early return on a connection error.
    setBusy(false);
    MSFlexGrid1->setCurrentCell(m_runLastRow, 1);
    if (!m_run->connectionError().isEmpty()) {
        // On a connection error bar 0 is not filled and no summary is shown.
        msg::show(m_run->connectionError(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    const GenerationResult &r = m_run->result();
    ProgressBar1[0]->setValue(ProgressBar1[0]->maximum());
    if (!r.failures.isEmpty()) {
        // One line per failed payer: its label, then the error number and text.
        QStringList lines{QStringLiteral("以下车主的应收没有生成：")};
        for (const GenerationFailure &f : r.failures)
            lines << QStringLiteral("%1：%2 %3").arg(f.label, f.number, f.text);
        msg::show(lines.join(u'\n'), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
    }
    // The summary appears after the failure list, on success and partial failure alike.
    msg::show(GenerationSummary(r));
}
