/*
 * Builds the collection-detail window: a titled FlexGrid with 统计, 输出 and 退出 buttons, and a hidden
 * options panel (office, garage and charge-item trees, collection date range, payment method,
 * sort) that 统计 floats over the grid. 确定 checks the options into a DetailSelection, and
 * BuildCollectionDetail cuts the grid to its header and runs LoadCollectionDetail through
 * RunInWorker. The completion callback fills the grid or shows the failure, then hides the panel.
 * m_building makes 确定 and 输出 return early during a run, and m_gridPeriod holds the last build's
 * date range for the export's subtitle.
 */
#include "reports/frm车位收款明细统计.h"

#include "common/db.h"
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "reports/report_options.h"
#include "reports/report_worker.h"
#include "resources/window_close.h"
#include "shell/MDIForm1.h"
#include "shell/window_registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Names the widget and returns the same pointer, so creation and naming fit in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}
} // namespace

frm车位收款明细统计::frm车位收款明细统计(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm车位收款明细统计"));
    setWindowTitle(QStringLiteral("车位收款明细统计"));

    Label1 = named(new QLabel(QStringLiteral("车位收款明细表"), this), QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont titleFont = Label1->font();
    titleFont.setPointSize(titleFont.pointSize() + 5);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    GridMX = named(new FlexGrid(this), QStringLiteral("GridMX"));
    GridMX->setTabKeyNavigation(false);

    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    auto *buttons = new QHBoxLayout(Picture1);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->setSpacing(0);
    Command1 = named(new QPushButton(QStringLiteral("统计"), Picture1), QStringLiteral("Command1"));
    Command2 = named(new QPushButton(QStringLiteral("输出"), Picture1), QStringLiteral("Command2"));
    Command3 = named(new QPushButton(QStringLiteral("退出"), Picture1), QStringLiteral("Command3"));
    buttons->addStretch(1);
    // All three buttons get the same 88-pixel minimum width and sit right-aligned after the
    // stretch.
    for (QPushButton *b : {Command1, Command2, Command3}) {
        b->setMinimumWidth(88);
        buttons->addWidget(b);
    }
    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(Label1);
    layout->addWidget(GridMX, 1);
    layout->addWidget(Picture1);
    layout->addWidget(StatusBar1);

    // The options panel floats over the grid, hidden until "统计".
    Picture2 = named(new QFrame(this), QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAutoFillBackground(true);
    auto *panel = new QVBoxLayout(Picture2);
    panel->setContentsMargins(0, 0, 0, 8);
    Label2 = named(new QLabel(QStringLiteral("统计条件"), Picture2), QStringLiteral("Label2"));
    Label2->setAutoFillBackground(true);
    Label2->setStyleSheet(QStringLiteral("background: #1f4e8c; color: white; padding: 3px;"));
    panel->addWidget(Label2);
    auto *form = new QGridLayout;
    form->setContentsMargins(10, 6, 10, 0);
    Combo1 = named(new QComboBox(Picture2), QStringLiteral("Combo1"));
    TreeView1 = named(new QTreeWidget(Picture2), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView2 = named(new QTreeWidget(Picture2), QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    DTPicker1 = named(new QDateEdit(Picture2), QStringLiteral("DTPicker1"));
    DTPicker2 = named(new QDateEdit(Picture2), QStringLiteral("DTPicker2"));
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    Combo2 = named(new QComboBox(Picture2), QStringLiteral("Combo2"));
    Frame1 = named(new QGroupBox(QStringLiteral("排序"), Picture2), QStringLiteral("Frame1"));
    auto *sort = new QHBoxLayout(Frame1);
    // Neither radio button starts checked, so the sort stays DetailSort::None unless the user
    // picks one.
    Option1[0] = named(new QRadioButton(QStringLiteral("按车位编号"), Frame1), QStringLiteral("Option1(0)"));
    Option1[1] = named(new QRadioButton(QStringLiteral("按收款日期"), Frame1), QStringLiteral("Option1(1)"));
    sort->addWidget(Option1[0]);
    sort->addWidget(Option1[1]);
    sort->addStretch(1);

    form->addWidget(new QLabel(QStringLiteral("管理项目"), Picture2), 0, 0);
    form->addWidget(Combo1, 0, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("车库"), Picture2), 1, 0, Qt::AlignTop);
    form->addWidget(TreeView1, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("收费项目"), Picture2), 1, 2, Qt::AlignTop);
    form->addWidget(TreeView2, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("收费时段"), Picture2), 2, 0);
    auto *dates = new QHBoxLayout;
    dates->addWidget(DTPicker1, 1);
    dates->addWidget(new QLabel(QStringLiteral("至"), Picture2));
    dates->addWidget(DTPicker2, 1);
    form->addLayout(dates, 2, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("收款方式"), Picture2), 3, 0);
    form->addWidget(Combo2, 3, 1, 1, 3);
    form->addWidget(Frame1, 4, 0, 1, 4);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    panel->addLayout(form, 1);
    auto *panelButtons = new QHBoxLayout;
    panelButtons->setContentsMargins(10, 4, 10, 0);
    Command5 = named(new QPushButton(QStringLiteral("确定"), Picture2), QStringLiteral("Command5"));
    Command4 = named(new QPushButton(QStringLiteral("取消"), Picture2), QStringLiteral("Command4"));
    panelButtons->addStretch(1);
    panelButtons->addWidget(Command5);
    panelButtons->addWidget(Command4);
    panel->addLayout(panelButtons);
    Picture2->resize(600, 440);
    // Kept outside the layout; Command1_Click sizes and positions it each time it is shown.
    Picture2->hide();

    connect(Combo1, &QComboBox::activated, this, &frm车位收款明细统计::Combo1_Click);
    // Only TreeView2's check changes reach a handler in this window.
    connect(TreeView2, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node, int) { TreeView2_NodeCheck(node); });
    connect(Command1, &QPushButton::clicked, this, &frm车位收款明细统计::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm车位收款明细统计::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm车位收款明细统计::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frm车位收款明细统计::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frm车位收款明细统计::Command5_Click);

    resize(1000, 640);
    Form_Load();
}

void frm车位收款明细统计::Form_Load()
{
    // Runs before the try, so the header-only grid exists even when a query below fails.
    reports::PrepareDetailGrid(GridMX, font());
    try {
        LoadOfficeList(Combo1);
        reports::FillItemTree(TreeView2, 8, 7);
        reports::FillPaymentMethods(Combo2);
        DTPicker1->setDate(clock_::today());
        DTPicker2->setDate(clock_::today());
    } catch (const db::Error &e) {
        msg::show(QString::number(e.number()) + QStringLiteral(" ") + e.text());
    }
}

void frm车位收款明细统计::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // CenterInMdi runs on the first show only, while MaximiseWhenActivated runs on every show.
    if (!m_centred) {
        m_centred = true;
        CenterInMdi(this);
    }
    MaximiseWhenActivated(this);
}

void frm车位收款明细统计::Combo1_Click(int index)
{
    // An activation with index -1 is ignored; otherwise the garage tree is rebuilt for the chosen
    // office.
    if (index < 0)
        return;
    try {
        reports::FillGarageTree(TreeView1, OfficeCodeOf(Combo1->currentText()), 4);
    } catch (const db::Error &e) {
        msg::show(QString::number(e.number()) + QStringLiteral(" ") + e.text());
    }
}

void frm车位收款明细统计::TreeView2_NodeCheck(QTreeWidgetItem *node)
{
    if (!node || node->childCount() == 0)
        return;
    // Stops CheckChildren's edits from emitting itemChanged and re-entering this method.
    const QSignalBlocker quiet(TreeView2);
    reports::CheckChildren(node);
}

void frm车位收款明细统计::Command1_Click()
{
    // The panel is at least 600×440 and never larger than the window, then centred with negative
    // offsets clamped to 0. In a 500×400 window it becomes 500×400 at (0, 0); in a 1000×640
    // window, a 600×440 panel goes to (200, 100).
    const QSize size = Picture2->sizeHint().expandedTo(QSize(600, 440));
    Picture2->resize(size.boundedTo(this->size()));
    Picture2->move(std::max(0, (width() - Picture2->width()) / 2), std::max(0, (height() - Picture2->height()) / 2));
    Picture2->show();
    Picture2->raise();
}

// Only hides the options. A build already started carries on, and its callback hides the panel
// again.
void frm车位收款明细统计::Command4_Click() { Picture2->hide(); }

void frm车位收款明细统计::Command5_Click()
{
    // Returns while a build runs; the button is also disabled during that time.
    if (m_building)
        return;
    if (Combo1->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择管理项目！"));
        return;
    }
    reports::DetailSelection s;
    s.office = OfficeCodeOf(Combo1->currentText());
    s.garages = reports::TickedCodes(TreeView1, false);
    if (s.garages.isEmpty()) {
        msg::show(QStringLiteral("请选择车库！"));
        return;
    }
    s.items = reports::TickedCodes(TreeView2, true);
    if (s.items.isEmpty()) {
        msg::show(QStringLiteral("请选择收费项目！"));
        return;
    }
    s.from = DTPicker1->date();
    s.to = DTPicker2->date();
    // Equal dates pass and select a single day, since both ends are included.
    if (s.from > s.to) {
        msg::show(QStringLiteral("收费开始日期不能大于截止日期，请核对！"));
        return;
    }
    // Index 0, or no entry at all (-1), selects every method and leaves methods empty. Any other
    // entry is passed by its text as the single method.
    if (Combo2->currentIndex() <= 0)
        s.allMethods = true;
    else
        s.methods = {Combo2->currentText()};
    // With neither radio button checked, the sort is None.
    s.sort = Option1[0]->isChecked()   ? reports::DetailSort::BySpace
             : Option1[1]->isChecked() ? reports::DetailSort::ByDate
                                       : reports::DetailSort::None;
    BuildCollectionDetail(s);
}

// "时段:2024年05月01日至2024年05月31日"
static QString detailPeriodTag(const QDate &from, const QDate &to)
{
    const QString format = QStringLiteral("yyyy年MM月dd日");
    return QStringLiteral("时段:") + from.toString(format) + QStringLiteral("至") + to.toString(format);
}

void frm车位收款明细统计::BuildCollectionDetail(const reports::DetailSelection &selection)
{
    // The flag, the disabled 确定 and 输出 buttons and the wait cursor last until the callback, which
    // undoes all of them on both paths.
    m_building = true;
    Command5->setEnabled(false);
    // "输出" waits for the figures; the grid is labelled with the period they
    // are built for, whatever the date boxes say later.
    Command2->setEnabled(false);
    m_gridPeriod = detailPeriodTag(selection.from, selection.to);
    setCursor(Qt::WaitCursor);
    // Cut to the header before the queries: a failed build shows no figures
    // of an earlier one (which "输出" would export under the new period).
    reports::PrepareDetailGrid(GridMX, font());
    StatusBar1->showMessage(QStringLiteral("正在统计，请稍等……"));
    // The selection is captured by copy, and the stop flag's address is passed on so
    // LoadCollectionDetail can check it.
    reports::RunInWorker<reports::DetailResult>(
        this, [selection](const std::atomic<bool> &stop) { return reports::LoadCollectionDetail(selection, &stop); },
        [this](const reports::DetailResult &result, const reports::WorkerFailure &failure) {
            m_building = false;
            Command5->setEnabled(true);
            Command2->setEnabled(true);
            StatusBar1->clearMessage();
            // On failure the grid stays header-only, as PrepareDetailGrid left it, and the error's
            // number and text are shown under the file title.
            if (failure.failed) {
                unsetCursor();
                msg::show(QString::number(failure.number) + QStringLiteral(" ") + failure.text,
                          msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
            } else {
                // Updates are off during the fill, so the grid repaints once when they are turned
                // back on.
                GridMX->setUpdatesEnabled(false);
                reports::FillDetailGrid(GridMX, result);
                GridMX->setUpdatesEnabled(true);
                unsetCursor();
            }
            // Runs on both paths, so the options panel closes whether or not the build succeeded.
            Picture2->hide();
        });
}

void frm车位收款明细统计::Command2_Click()
{
    // No export while a build runs, since the grid is then only a header waiting for its figures.
    if (m_building)
        return;
    frmToExcel *excel = frmToExcel::instance();
    // The period of the figures in the grid; before any build the grid holds
    // its header alone, under the period the date boxes show.
    excel->setTag(m_gridPeriod.isEmpty() ? detailPeriodTag(DTPicker1->date(), DTPicker2->date()) : m_gridPeriod);
    excel->Config(GridMX, QStringLiteral("车位实收明细表"), QStringLiteral("车位实收明细表"));
    // A tool window of its own over the main window.
    excel->show();
    // Centres the export window on the main window; without a main window, it stays where show
    // placed it.
    if (QWidget *main = mainWindow())
        excel->move(main->geometry().center() - excel->rect().center());
    excel->raise();
    excel->activateWindow();
}

void frm车位收款明细统计::Command3_Click() { CloseWithFrame(this); }
