/*
 * Builds the receivables window: a left options column (office, garage tree, charge-item tree,
 * period and year), a frozen-column grid with export and exit buttons, a nine-panel status bar and
 * a floating wait panel. Choosing an office fills the garage tree. 开始统计 checks the selection, lays
 * the grid out for the chosen period and hands LoadReceivableReport to RunInWorker, whose
 * completion callback calls buildDone to fill the grid. m_building stays set for the whole run and
 * makes the start and export handlers return early, while m_gridPeriod keeps the year and period
 * the grid was laid out for, so that 导出Excel names them rather than the controls' current values.
 */
#include "reports/frm车位应收帐款收款情况.h"

#include "common/db.h"
#include "common/frmToExcel.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "reports/frozen_grid.h"
#include "reports/report_options.h"
#include "reports/report_worker.h"
#include "resources/window_close.h"
#include "shell/MDIForm1.h"
#include "shell/window_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// stored in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}
} // namespace

frm车位应收帐款收款情况::frm车位应收帐款收款情况(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm车位应收帐款收款情况"));
    setWindowTitle(QStringLiteral("收款情况"));

    // Options down the left side.
    Picture5 = named(new QFrame(this), QStringLiteral("Picture5"));
    Picture5->setFixedWidth(270);
    auto *options = new QVBoxLayout(Picture5);
    options->setContentsMargins(4, 4, 4, 4);
    auto *officeRow = new QHBoxLayout;
    Label1 = named(new QLabel(QStringLiteral("管理项目"), Picture5), QStringLiteral("Label1"));
    Combo1 = named(new QComboBox(Picture5), QStringLiteral("Combo1"));
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    officeRow->addWidget(Label1);
    officeRow->addWidget(Combo1, 1);
    options->addLayout(officeRow);

    Frame1 = named(new QGroupBox(QStringLiteral("车库列表"), Picture5), QStringLiteral("Frame1"));
    auto *garages = new QVBoxLayout(Frame1);
    TreeView1 = named(new QTreeWidget(Frame1), QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    Check2 = named(new QCheckBox(QStringLiteral("全选"), Frame1), QStringLiteral("Check2"));
    garages->addWidget(TreeView1, 1);
    garages->addWidget(Check2);
    options->addWidget(Frame1, 1);

    Picture6 = named(new QFrame(Picture5), QStringLiteral("Picture6"));
    auto *lower = new QVBoxLayout(Picture6);
    lower->setContentsMargins(0, 0, 0, 0);
    Frame2 = named(new QGroupBox(QStringLiteral("收费项目"), Picture6), QStringLiteral("Frame2"));
    auto *items = new QVBoxLayout(Frame2);
    TreeView2 = named(new QTreeWidget(Frame2), QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    TreeView2->setMinimumHeight(130);
    Check3 = named(new QCheckBox(QStringLiteral("全选"), Frame2), QStringLiteral("Check3"));
    items->addWidget(TreeView2, 1);
    items->addWidget(Check3);
    lower->addWidget(Frame2);
    auto *period = new QGridLayout;
    Label2 = named(new QLabel(QStringLiteral("统计时段"), Picture6), QStringLiteral("Label2"));
    Combo3 = named(new QComboBox(Picture6), QStringLiteral("Combo3"));
    Combo3->addItems(reports::periodNames());
    Combo3->setCurrentIndex(-1);
    Label3 = named(new QLabel(QStringLiteral("统计年份"), Picture6), QStringLiteral("Label3"));
    DTPicker1 = named(new QDateEdit(Picture6), QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy"));
    Check1 = named(new QCheckBox(QStringLiteral("显示收款日期"), Picture6), QStringLiteral("Check1"));
    period->addWidget(Label2, 0, 0);
    period->addWidget(Combo3, 0, 1);
    period->addWidget(Label3, 1, 0);
    period->addWidget(DTPicker1, 1, 1);
    period->addWidget(Check1, 2, 0, 1, 2);
    period->setColumnStretch(1, 1);
    lower->addLayout(period);
    options->addWidget(Picture6);

    // The grid panel and the button bar under it.
    Picture4 = named(new QFrame(this), QStringLiteral("Picture4"));
    auto *gridPanel = new QVBoxLayout(Picture4);
    gridPanel->setContentsMargins(3, 3, 3, 3);
    Label5 = named(new QLabel(QStringLiteral("车位应收帐款收款情况"), Picture4), QStringLiteral("Label5"));
    Label5->setAlignment(Qt::AlignCenter);
    QFont titleFont = Label5->font();
    titleFont.setPointSize(titleFont.pointSize() + 5);
    titleFont.setBold(true);
    Label5->setFont(titleFont);
    Grid1 = named(new reports::FrozenGrid(Picture4), QStringLiteral("Grid1"));
    Grid1->setTabKeyNavigation(false);   // Tab leaves the grid for the buttons
    gridPanel->addWidget(Label5);
    gridPanel->addWidget(Grid1, 1);

    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    auto *buttons = new QHBoxLayout(Picture1);
    buttons->setContentsMargins(6, 4, 6, 4);
    Command1 = named(new QPushButton(QStringLiteral("开始统计"), Picture1), QStringLiteral("Command1"));
    Command2 = named(new QPushButton(QStringLiteral("导出Excel"), Picture1), QStringLiteral("Command2"));
    Command3 = named(new QPushButton(QStringLiteral("退出"), Picture1), QStringLiteral("Command3"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    buttons->addWidget(Command3);

    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Nine sunken panels, kept in m_panels in index order 0 to 8: 0, 2 and 4 hold the fixed
    // captions set below, and 1, 3 and 5 get the operator, department and post in Form_Load. Panel
    // 6 is the only one that stretches and carries the build progress, and tick writes the date
    // and time into 7 and 8.
    for (int i = 1; i <= 9; ++i) {
        auto *panel = named(new QLabel(StatusBar1), QStringLiteral("Panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(panel, i == 7 ? 1 : 0);
        m_panels << panel;
    }
    m_panels[0]->setText(QStringLiteral("操作员"));
    m_panels[2]->setText(QStringLiteral("部门"));
    m_panels[4]->setText(QStringLiteral("岗位"));

    // The options column spans both grid rows on the left. The grid panel and the button bar share
    // column 1, the only column that stretches, and the status bar runs under both columns in row
    // 2.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Picture5, 0, 0, 2, 1);
    layout->addWidget(Picture4, 0, 1);
    layout->addWidget(Picture1, 1, 1);
    layout->addWidget(StatusBar1, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);

    // The wait panel floats over the window while a build runs.
    Picture3 = named(new QFrame(this), QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::Box);
    Picture3->setAutoFillBackground(true);
    auto *wait = new QVBoxLayout(Picture3);
    wait->setContentsMargins(24, 18, 24, 18);
    Label4 = named(new QLabel(QStringLiteral("正在进行车位收费统计，请稍等......"), Picture3), QStringLiteral("Label4"));
    wait->addWidget(Label4);
    Picture3->adjustSize();
    // It stays out of the layout: it is shown and raised over the other widgets only during a
    // build, and centreWaitPanel positions it by hand.
    Picture3->hide();

    connect(Combo1, &QComboBox::activated, this, &frm车位应收帐款收款情况::Combo1_Click);
    connect(Check2, &QCheckBox::clicked, this, &frm车位应收帐款收款情况::Check2_Click);
    connect(Check3, &QCheckBox::clicked, this, &frm车位应收帐款收款情况::Check3_Click);
    connect(TreeView2, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node, int) { TreeView2_NodeCheck(node); });
    connect(Command1, &QPushButton::clicked, this, &frm车位应收帐款收款情况::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm车位应收帐款收款情况::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm车位应收帐款收款情况::Command3_Click);
    // Refreshes the date and time panels once a second. The timer is a child of the window, so it
    // is deleted with it.
    auto *clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &frm车位应收帐款收款情况::tick);
    clockTimer->start(1000);

    resize(1100, 680);
    // Called last because Form_Load writes into m_panels, the trees and the grid, which must all
    // exist by then.
    Form_Load();
}

void frm车位应收帐款收款情况::Form_Load()
{
    m_panels[1]->setText(gUserName);
    m_panels[3]->setText(gDeptName);
    m_panels[5]->setText(gPostName);
    tick();
    // A db::Error from any step skips the remaining steps and is shown as its number and text; the
    // window still opens.
    try {
        LoadOfficeList(Combo1);
        reports::FillItemTree(TreeView2, 1, 2);
        DTPicker1->setDate(clock_::today());
        // Laid out with index -1, which matches Combo3 starting with no period chosen. The last
        // column is then set to zero width, and syncFrozen is called after that width change.
        reports::PrepareReceivableGrid(Grid1, -1, font());
        Grid1->setColWidth(Grid1->cols() - 1, 0);
        Grid1->syncFrozen();
    } catch (const db::Error &e) {
        msg::show(QString::number(e.number()) + QStringLiteral(" ") + e.text());
    }
}

void frm车位应收帐款收款情况::tick()
{
    const QDateTime now = clock_::now();
    m_panels[7]->setText(now.date().toString(QStringLiteral("yyyy-MM-dd")));
    m_panels[8]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

void frm车位应收帐款收款情况::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, not only the first.
    MaximiseWhenActivated(this);
}

void frm车位应收帐款收款情况::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the wait panel centred whenever the window's size changes, including while it is
    // visible during a build.
    centreWaitPanel();
}

void frm车位应收帐款收款情况::centreWaitPanel()
{
    Picture3->adjustSize();
    // Uses integer centring: in an 1100×680 window, a 300×60 panel goes to (400, 310).
    Picture3->move((width() - Picture3->width()) / 2, (height() - Picture3->height()) / 2);
}

void frm车位应收帐款收款情况::Combo1_Click(int index)
{
    // An activation with index -1 is ignored; otherwise the garage tree is rebuilt for the office
    // code taken from the combo's text.
    if (index < 0)
        return;
    try {
        reports::FillGarageTree(TreeView1, OfficeCodeOf(Combo1->currentText()), 1);
    } catch (const db::Error &e) {
        msg::show(QString::number(e.number()) + QStringLiteral(" ") + e.text());
    }
}

void frm车位应收帐款收款情况::Check2_Click() { reports::SetAllChecked(TreeView1, Check2->isChecked()); }

void frm车位应收帐款收款情况::Check3_Click()
{
    // Blocks TreeView2's signals so the bulk change does not call TreeView2_NodeCheck once per
    // item, and restores them at scope exit. Check2_Click needs no blocker because nothing here
    // listens to TreeView1's itemChanged.
    const QSignalBlocker quiet(TreeView2);
    reports::SetAllChecked(TreeView2, Check3->isChecked());
}

void frm车位应收帐款收款情况::TreeView2_NodeCheck(QTreeWidgetItem *node)
{
    if (!node || node->childCount() == 0)
        return;
    // Without the blocker, CheckChildren's edits would emit itemChanged again and re-enter this
    // method.
    const QSignalBlocker quiet(TreeView2);
    reports::CheckChildren(node);
}

void frm车位应收帐款收款情况::Command1_Click()
{
    if (m_building)
        return;
    if (Combo1->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择管理处！"), msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
        Combo1->setFocus();
        return;
    }
    BuildReceivableReport();
}

void frm车位应收帐款收款情况::BuildReceivableReport()
{
    const int index = Combo3->currentIndex();
    // The grid is reset before the checks below. So a selection that is rejected later still
    // leaves a header-only grid, with m_gridPeriod already naming the new year and period.
    Grid1->suspendFrozen();
    reports::PrepareReceivableGrid(Grid1, index, font());
    Grid1->resumeFrozen();
    // From here the grid belongs to this year and period: the export names
    // them, whatever the year and period controls say later.
    m_gridPeriod = periodTag(DTPicker1->date().year(), index);

    reports::ReceivableSelection selection;
    selection.office = OfficeCodeOf(Combo1->currentText());
    selection.garages = reports::TickedCodes(TreeView1, false);
    // An empty tree selection stops the build before the wait panel appears, so m_building stays
    // false.
    if (selection.garages.isEmpty()) {
        msg::show(QStringLiteral("请选择车库！"), msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
        return;
    }
    selection.items = reports::TickedCodes(TreeView2, true);
    if (selection.items.isEmpty()) {
        msg::show(QStringLiteral("请选择收费项目！"), msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
        return;
    }
    const auto period = reports::periodOf(index, DTPicker1->date().year());
    if (!period) {
        msg::show(QStringLiteral("请选择统计时段！"), msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
        Combo3->setFocus();
        return;
    }
    selection.period = *period;
    // Read now and captured by value, so toggling 显示收款日期 during the run does not change how this
    // build's figures are drawn.
    const bool showDate = Check1->isChecked();

    centreWaitPanel();
    Picture3->show();
    Picture3->raise();
    setCursor(Qt::WaitCursor);
    m_panels[6]->setText(QStringLiteral("正在统计从数据库获取的数据，稍等……"));
    // From here until buildDone, m_building is true and both start and export are disabled.
    // buildDone restores the flag, buttons, cursor and wait panel on success and failure alike.
    m_building = true;
    Command1->setEnabled(false);
    Command2->setEnabled(false);   // no export of a grid still being built

    // The worker gets copies of the selection and period and reads none of the window's controls
    // while it runs.
    const reports::Period p = *period;
    reports::RunInWorker<reports::ReceivableReport>(
        this,
        [selection](const std::atomic<bool> &stop) {
            return reports::LoadReceivableReport(selection, reports::ReceivableQueryForm::Native, &stop);
        },
        [this, p, showDate](const reports::ReceivableReport &report, const reports::WorkerFailure &failure) {
            // -1 stands for success, because buildDone treats any failureNumber of zero or above
            // as an error.
            buildDone(report, p, showDate, failure.failed ? failure.number : -1, failure.text);
        });
}

void frm车位应收帐款收款情况::buildDone(const reports::ReceivableReport &report, const reports::Period &period,
                                        bool showDate, int failureNumber, const QString &failure)
{
    m_building = false;
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    // On failure the grid keeps the header-only layout made in BuildReceivableReport.
    if (failureNumber >= 0) {
        unsetCursor();
        Picture3->hide();
        msg::show(QStringLiteral("车位收费统计出错！\n错误代码：") + QString::number(failureNumber) +
                      QStringLiteral(" 错误描述：") + failure,
                  msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
        return;
    }
    // Filled once, drawn once.
    Grid1->setUpdatesEnabled(false);
    // suspendFrozen and resumeFrozen bracket the fill, just as they bracket the layout change in
    // BuildReceivableReport.
    Grid1->suspendFrozen();
    reports::FillReceivableGrid(Grid1, report, period, showDate, font());
    Grid1->resumeFrozen();
    // The six leading columns (row number to plate) stay in view when the
    // grid scrolls sideways, the header row when it scrolls down.
    Grid1->setFrozenColumns(6);
    Grid1->setUpdatesEnabled(true);
    m_panels[6]->setText(QStringLiteral("统计完成!"));
    unsetCursor();
    Picture3->hide();
}

// "时段:2024年上半年"; the year alone without a period.
QString frm车位应收帐款收款情况::periodTag(int year, int periodIndex) const
{
    QString tag = QStringLiteral("时段:") + QDate(year, 1, 1).toString(QStringLiteral("yyyy年"));
    // An index outside Combo3's range, such as -1, adds no period text: the year 2025 alone gives
    // "时段:2025年".
    if (periodIndex >= 0 && periodIndex < Combo3->count())
        tag += Combo3->itemText(periodIndex);
    return tag;
}

void frm车位应收帐款收款情况::Command2_Click()
{
    if (m_building)
        return;
    frmToExcel *excel = frmToExcel::instance();
    // The year and period the grid was laid out for; before any build the
    // header-only grid goes out under the controls' year and period.
    excel->setTag(m_gridPeriod.isEmpty() ? periodTag(DTPicker1->date().year(), Combo3->currentIndex()) : m_gridPeriod);
    excel->Config(Grid1, QStringLiteral("停车应收帐款收款情况"), QStringLiteral("停车应收帐款收款情况"));
    // A tool window of its own over the main window.
    excel->show();
    if (QWidget *main = mainWindow())
        excel->move(main->geometry().center() - excel->rect().center());
    excel->raise();
    excel->activateWindow();
}

void frm车位应收帐款收款情况::Command3_Click()
{
    CloseWithFrame(this);
}
