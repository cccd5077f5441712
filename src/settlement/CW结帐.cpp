/*
 * A parking-fee settlement window: it lists one registration's ledger months, classifies them as
 * of a settlement date and an adjustment date, and hands the result to the frm结账步骤 dialog.
 * Choosing an office loads its bill books, staff and garages. Choosing a garage loads its spaces.
 * Choosing a space, calling 应收列表, or searching by owner or plate lists a registration through
 * showRegistration, which fills m_rows and MSFlexGrid1. Command1_Click reloads that registration,
 * checks the dates, runs RunSettlement and shows the bill lines, voucher lines and totals.
 * Command2_Click re-runs if the dates have changed, validates the inputs, asks the blocking
 * questions, then executes the steps from plan() and reloads. m_rows, m_run and the run dates
 * carry the state from the run to the confirmation.
 */
#include "settlement/CW结帐.h"

#include "common/typed_date_edit.h"
#include "settlement/kept_bills.h"
#include "settlement/text_limits.h"

#include "collection/bill_stock.h"
#include "collection/ledger_writeback.h"
#include "collection/payer_store.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/settlement_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace settlement;

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Builds a TypedDateEdit with a calendar popup and a yyyy-MM-dd display. Its first constructor
// argument is the label text followed by 非法.
QDateEdit *dateEdit(QWidget *parent, const QString &name, const QString &label)
{
    auto *d = named(new TypedDateEdit(label + QStringLiteral("非法"), parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// Unlike the handlers that build the text themselves, this one shows db::numberedText of the error
// under the program file's title.
void showError(const db::Error &e)
{
    msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

// Shown in the second status panel whenever a space or key lists no registration.
const QString kNotRegistered = QStringLiteral("车位尚未登记过");
const QString kWindowStatus = QStringLiteral("停车费结帐处理");

// "address owner", without a blank at either end when one is empty.
QString JoinedNames(const QString &address, const QString &owner)
{
    // For example, address " A1 " and owner "Li" give "A1 Li". An empty address gives " Li", which
    // the outer trim turns into "Li".
    return (address.trimmed() + u' ' + owner.trimmed()).trimmed();
}

} // namespace

// Form_Load must follow buildControls: it sets the dates, calls Check4_Click and fills Combo1 and
// Combo6, so every widget must already exist.
CW结帐::CW结帐(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW结帐"));
    setWindowTitle(QStringLiteral("结帐"));
    buildControls();
    Form_Load();
}

void CW结帐::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    outer->addLayout(top);
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo2 = named(new QComboBox(this), QStringLiteral("Combo2"));
    Combo3 = named(new QComboBox(this), QStringLiteral("Combo3"));
    Combo1->setMinimumWidth(180);
    Combo2->setMinimumWidth(160);
    // Index 0 holds the settlement date and index 1 the adjustment date. Command1_Click reads
    // both, and Command2_Click compares them with the dates of the last run.
    DTPicker1[0] = dateEdit(this, QStringLiteral("DTPicker1(0)"), QStringLiteral("结账日期"));
    DTPicker1[1] = dateEdit(this, QStringLiteral("DTPicker1(1)"), QStringLiteral("调整日期"));
    top->addWidget(new QLabel(QStringLiteral("管理项目"), this), 0, 0);
    top->addWidget(Combo1, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("车 库 名"), this), 0, 2);
    top->addWidget(Combo2, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("车位编号"), this), 0, 4);
    top->addWidget(Combo3, 0, 5);
    top->addWidget(new QLabel(QStringLiteral("结账日期"), this), 1, 0);
    top->addWidget(DTPicker1[0], 1, 1);
    top->addWidget(new QLabel(QStringLiteral("调整日期"), this), 1, 2);
    top->addWidget(DTPicker1[1], 1, 3);
    top->setColumnStretch(6, 1);

    Frame1 = named(new QGroupBox(QStringLiteral("搜索车主条件设置"), this), QStringLiteral("Frame1"));
    auto *search = new QHBoxLayout(Frame1);
    Check2 = named(new QCheckBox(QStringLiteral("车主姓名"), Frame1), QStringLiteral("Check2"));
    Text7 = named(new QLineEdit(Frame1), QStringLiteral("Text7"));
    Check3 = named(new QCheckBox(QStringLiteral("车辆牌照"), Frame1), QStringLiteral("Check3"));
    Text8 = named(new QLineEdit(Frame1), QStringLiteral("Text8"));
    Command3 = named(new QPushButton(QStringLiteral("查询确定"), Frame1), QStringLiteral("Command3"));
    search->addWidget(Check2);
    search->addWidget(Text7);
    search->addWidget(Check3);
    search->addWidget(Text8);
    search->addWidget(Command3);
    outer->addWidget(Frame1);

    auto *middle = new QHBoxLayout;
    outer->addLayout(middle, 1);
    // Column 7 shows each row's account. Column 8 keeps the item code at zero width. Both are
    // filled per ledger row by showRegistration.
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    SetupSettlementGrid(MSFlexGrid1, 3);
    MSFlexGrid1->setTextMatrix(0, 1, QStringLiteral("缴费项目"));
    MSFlexGrid1->setTextMatrix(0, 2, QStringLiteral("缴费年月"));
    MSFlexGrid1->setTextMatrix(0, 3, QStringLiteral("应收"));
    MSFlexGrid1->setTextMatrix(0, 7, QStringLiteral("对应科目"));
    MSFlexGrid1->setColWidth(6, 0);
    MSFlexGrid1->setColWidth(7, 1400);
    MSFlexGrid1->setColWidth(8, 0);
    MSFlexGrid1->setMinimumWidth(560);
    middle->addWidget(MSFlexGrid1, 1);

    auto *right = new QVBoxLayout;
    middle->addLayout(right, 1);
    auto *totals = new QGridLayout;
    right->addLayout(totals);
    const QStringList totalCaptions = {QStringLiteral("补收"), QStringLiteral("退款"), QStringLiteral("合计退款")};
    for (int i = 0; i < 3; ++i) {
        // Filled by Command1_Click with the run's collected, refunded and net amounts, all to two
        // decimals.
        Text2[i] = named(new QLineEdit(this), QStringLiteral("Text2(%1)").arg(i));
        Text2[i]->setReadOnly(true);
        Text2[i]->setAlignment(Qt::AlignRight);
        totals->addWidget(new QLabel(totalCaptions.at(i), this), 0, i * 2);
        totals->addWidget(Text2[i], 0, i * 2 + 1);
    }
    auto *panels = new QHBoxLayout;
    right->addLayout(panels);
    const QStringList panelCaptions = {QStringLiteral("开具票据"), QStringLiteral("建立退款凭证")};
    for (int i = 0; i < 2; ++i) {
        // Whether each label is visible records whether the last run produced bill lines (index 0)
        // or refund-voucher lines (index 1). plan() and Command2_Click read these flags back.
        Picture1[i] = named(new QLabel(panelCaptions.at(i), this), QStringLiteral("Picture1(%1)").arg(i));
        Picture1[i]->setStyleSheet(QStringLiteral("QLabel { background: #2e7d32; color: white; padding: 4px 10px; font-weight: bold; }"));
        Picture1[i]->hide();
        panels->addWidget(Picture1[i]);
    }
    panels->addStretch();
    Command1 = named(new QPushButton(QStringLiteral("结账处理"), this), QStringLiteral("Command1"));
    Command2 = named(new QPushButton(QStringLiteral("结账确定"), this), QStringLiteral("Command2"));
    panels->addWidget(Command1);
    panels->addWidget(Command2);

    SSTab1 = named(new QTabWidget(this), QStringLiteral("SSTab1"));
    right->addWidget(SSTab1, 1);

    // The bill.
    auto *bill = new QWidget;
    auto *bg = new QGridLayout(bill);
    Check4 = named(new QCheckBox(QStringLiteral("无需打印票据"), bill), QStringLiteral("Check4"));
    Combo4 = named(new QComboBox(bill), QStringLiteral("Combo4"));
    Combo5 = named(new QComboBox(bill), QStringLiteral("Combo5"));
    Combo6 = named(new QComboBox(bill), QStringLiteral("Combo6"));
    Combo7 = named(new QComboBox(bill), QStringLiteral("Combo7"));
    Combo8 = named(new QComboBox(bill), QStringLiteral("Combo8"));
    Text6 = named(new QLineEdit(bill), QStringLiteral("Text6"));
    DTPicker2 = dateEdit(bill, QStringLiteral("DTPicker2"), QStringLiteral("收款日期"));
    bookLabel = new QLabel(QStringLiteral("票据簿"), bill);
    numberLabel = new QLabel(QStringLiteral("票据编号"), bill);
    Combo4->setMinimumWidth(200);
    bg->addWidget(Check4, 0, 0, 1, 2);
    bg->addWidget(bookLabel, 1, 0);
    bg->addWidget(Combo4, 1, 1);
    bg->addWidget(numberLabel, 1, 2);
    bg->addWidget(Combo5, 1, 3);
    bg->addWidget(new QLabel(QStringLiteral("收款方式"), bill), 2, 0);
    bg->addWidget(Combo6, 2, 1);
    bg->addWidget(new QLabel(QStringLiteral("付款人"), bill), 2, 2);
    bg->addWidget(Text6, 2, 3);
    MSFlexGrid2 = named(new FlexGrid(bill), QStringLiteral("MSFlexGrid2"));
    // One header row plus four line rows. Column 7 holds the account and the hidden column 8 the
    // item code. Command2_Click checks the accounts of rows 1 to 4 only.
    MSFlexGrid2->setCols(9);
    MSFlexGrid2->setRows(5);
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(0);
    MSFlexGrid2->setFormatString(QStringLiteral("项  目        |摘  要          |单位|数量 |单价   |金额     ||对应科目         |"));
    MSFlexGrid2->setColWidth(6, 0);
    MSFlexGrid2->setColWidth(8, 0);
    bg->addWidget(MSFlexGrid2, 3, 0, 1, 4);
    bg->addWidget(new QLabel(QStringLiteral("开票人"), bill), 4, 0);
    bg->addWidget(Combo7, 4, 1);
    bg->addWidget(new QLabel(QStringLiteral("收款人"), bill), 4, 2);
    bg->addWidget(Combo8, 4, 3);
    bg->addWidget(new QLabel(QStringLiteral("收款日期"), bill), 5, 0);
    bg->addWidget(DTPicker2, 5, 1);
    bg->setRowStretch(3, 1);
    SSTab1->addTab(bill, QStringLiteral("票据信息"));

    // The refund voucher.
    auto *voucher = new QWidget;
    auto *vg = new QGridLayout(voucher);
    Option1[0] = named(new QRadioButton(QStringLiteral("预算"), voucher), QStringLiteral("Option1(0)"));
    Option1[1] = named(new QRadioButton(QStringLiteral("非预算"), voucher), QStringLiteral("Option1(1)"));
    // Non-budget is the default. plan() takes the budget flag from Option1[0] alone.
    Option1[1]->setChecked(true);
    Combo9 = named(new QComboBox(voucher), QStringLiteral("Combo9"));
    Combo10 = named(new QComboBox(voucher), QStringLiteral("Combo10"));
    vg->addWidget(new QLabel(QStringLiteral("退款凭证类别：结账退款"), voucher), 0, 0, 1, 2);
    vg->addWidget(new QLabel(QStringLiteral("付款方式：现金"), voucher), 0, 2);
    vg->addWidget(new QLabel(QStringLiteral("退款凭证采用自动编号"), voucher), 0, 3);
    auto *types = new QHBoxLayout;
    types->addWidget(new QLabel(QStringLiteral("报销类型"), voucher));
    types->addWidget(Option1[0]);
    types->addWidget(Option1[1]);
    types->addStretch();
    vg->addLayout(types, 1, 0, 1, 2);
    auto *people = new QHBoxLayout;
    people->addWidget(new QLabel(QStringLiteral("制单人"), voucher));
    people->addWidget(Combo9, 1);
    people->addWidget(new QLabel(QStringLiteral("报销人"), voucher));
    people->addWidget(Combo10, 1);
    vg->addLayout(people, 1, 2, 1, 2);
    const QStringList heads = {QStringLiteral("摘  要"), QStringLiteral("科目代号"), QStringLiteral("科目名称"),
                               QStringLiteral("借方金额")};
    for (int c = 0; c < 4; ++c)
        vg->addWidget(new QLabel(heads.at(c), voucher), 2, c);
    // Seven voucher lines. Text1's "tag" property carries the item name, and Text5 starts at 0.00.
    // clearGrid and Command1_Click reset all four fields the same way.
    for (int i = 0; i < 7; ++i) {
        Text1[i] = named(new QLineEdit(voucher), QStringLiteral("Text1(%1)").arg(i));
        Text1[i]->setMinimumWidth(260);
        Text3[i] = named(new QLineEdit(voucher), QStringLiteral("Text3(%1)").arg(i));
        Text4[i] = named(new QLineEdit(voucher), QStringLiteral("Text4(%1)").arg(i));
        Text5[i] = named(new QLineEdit(QStringLiteral("0.00"), voucher), QStringLiteral("Text5(%1)").arg(i));
        Text5[i]->setAlignment(Qt::AlignRight);
        for (QLineEdit *e : {Text1[i], Text3[i], Text4[i], Text5[i]})
            e->setReadOnly(true);
        vg->addWidget(Text1[i], 3 + i, 0);
        vg->addWidget(Text3[i], 3 + i, 1);
        vg->addWidget(Text4[i], 3 + i, 2);
        vg->addWidget(Text5[i], 3 + i, 3);
    }
    vg->setColumnStretch(0, 3);
    vg->setRowStretch(10, 1);
    SSTab1->addTab(voucher, QStringLiteral("退款凭证"));
    // Both tabs stay disabled until a run yields bill or voucher lines.
    SSTab1->setTabEnabled(0, false);
    SSTab1->setTabEnabled(1, false);

    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        statusPanel[i] = named(new QLabel(this), QStringLiteral("StatusBar1.Panel(%1)").arg(i + 1));
        statusPanel[i]->setTextFormat(Qt::PlainText);   // addresses and names are shown as typed
        StatusBar1->addWidget(statusPanel[i], i);
    }
    statusPanel[0]->setText(kWindowStatus);
    outer->addWidget(StatusBar1);
    // Command2_Click checks the same text-box list with textlimits::check before a bill is
    // written.
    textlimits::apply(this, settlement::SettlementTextBoxes());

    // activated fires on user choices only, not on setCurrentIndex. This is why SelectRegistration
    // calls the click handlers itself.
    connect(Combo1, &QComboBox::activated, this, &CW结帐::Combo1_Click);
    connect(Combo2, &QComboBox::activated, this, &CW结帐::Combo2_Click);
    connect(Combo3, &QComboBox::activated, this, &CW结帐::Combo3_Click);
    connect(Combo4, &QComboBox::activated, this, &CW结帐::Combo4_Click);
    connect(Check4, &QCheckBox::clicked, this, &CW结帐::Check4_Click);
    connect(Command1, &QPushButton::clicked, this, &CW结帐::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &CW结帐::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &CW结帐::Command3_Click);
    setMinimumSize(1200, 640);
}

void CW结帐::Form_Load()
{
    // Until an office is chosen, bill books, search scope and the period check use the logged-in
    // department.
    officeDeptCode = gDeptCode;
    const QDate today = clock_::today();
    DTPicker1[0]->setDate(today);
    DTPicker1[1]->setDate(today);
    DTPicker2->setDate(today);
    // Brings the book and number controls into line with Check4's initial unchecked state.
    Check4_Click();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    try {
        LoadOfficeList(Combo1);
        Combo6->clear();
        for (const auto &m : LoadPaymentMethods())
            Combo6->addItem(m.first, m.second);
        // No payment method is preselected, so Command2_Click refuses a bill until one is chosen.
        Combo6->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        // A zero error number shows "出现错误 text". Any other number shows "出现错误 (n) text".
        msg::show(e.number() != 0 ? QStringLiteral("出现错误 (%1) %2").arg(e.number()).arg(e.text()) : QStringLiteral("出现错误 ") + e.text(), msg::Icon::Information);
    }
}

QString CW结帐::officeCode() const
{
    // The office code is the part OfficeCodeOf extracts from Combo1's text, trimmed.
    return OfficeCodeOf(Combo1->currentText()).trimmed();
}

QString CW结帐::garageCode() const
{
    const QString t = Combo2->currentText();
    const int a = t.indexOf(u'['), b = t.indexOf(u']');
    // For example, "北区 [G02]" gives "G02". Text with no brackets, or with "]" before "[", gives an
    // empty code.
    return a >= 0 && b > a ? t.mid(a + 1, b - a - 1) : QString();
}

void CW结帐::clearGrid()
{
    // The second panel describes the registration listed: an empty grid
    // lists none, so no owner, address or settlement date stays beside it.
    MSFlexGrid1->setRows(1);
    m_rows.clear();
    statusPanel[1]->clear();
    // So do the figures and the bill and refund lines of the last run.
    MSFlexGrid2->setRows(1);
    // Reset to the header row and back to four blank line rows, exactly as Command1_Click does
    // before it fills the grid.
    MSFlexGrid2->setRows(5);
    Text6->clear();
    for (QLineEdit *t : Text2)
        t->clear();
    for (int i = 0; i < 7; ++i) {
        Text1[i]->clear();
        // The tag is cleared together with the text, so no item name from an old voucher line
        // survives.
        Text1[i]->setProperty("tag", QString());
        Text3[i]->clear();
        Text4[i]->clear();
        Text5[i]->setText(QStringLiteral("0.00"));
    }
}

void CW结帐::disableRun()
{
    // The first panel tells what the last run found of the registration
    // listed then: a choice or a new listing starts from the window's name.
    statusPanel[0]->setText(kWindowStatus);
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Picture1[0]->hide();
    Picture1[1]->hide();
    SSTab1->setTabEnabled(0, false);
    SSTab1->setTabEnabled(1, false);
}

void CW结帐::Combo1_Click()
{
    // A combo with no current item reloads nothing.
    if (Combo1->currentIndex() < 0)
        return;
    try {
        // A missing row or a blank department stops here with a prompt. The previous office's
        // lists, grid and department code are left unchanged.
        const auto r = db::first(QStringLiteral("SELECT 对应部门代号 FROM 设置管理处 WHERE GYD_DH = ?"), {officeCode()});
        const QString dept = r ? r->text(0).trimmed() : QString();
        if (dept.isEmpty()) {
            msg::show(QStringLiteral("管理处对应的部门没有设置，请检查！"), msg::Icon::Information, msg::Buttons::Ok,
                      QStringLiteral("系统提示"));
            return;
        }
        // From here on, the bill books, staff lists, search scope and period-closed check follow
        // the chosen office's department.
        officeDeptCode = dept;
        Combo4->clear();
        Combo4->addItems(LoadInvoiceBooks(officeDeptCode));
        Combo4->setCurrentIndex(-1);
        Combo5->clear();
        const QStringList staff = collection::LoadDepartmentStaff(officeDeptCode);
        // Each of the four people combos lists the current user first, then the department staff,
        // with the user selected.
        for (QComboBox *c : {Combo7, Combo8, Combo9, Combo10}) {
            c->clear();
            c->addItem(gUserName);
            c->addItems(staff);
            c->setCurrentIndex(0);
        }
        Combo2->clear();
        Combo3->clear();
        // Spaces and the listing are cleared before the new garages appear, so nothing of the
        // previous office stays beside them.
        clearGrid();
        Combo2->addItems(LoadGarageItems(officeCode()));
        Combo2->setCurrentIndex(-1);
        disableRun();
    } catch (const db::Error &e) {
        showError(e);
    }
}

void CW结帐::Combo2_Click()
{
    // The cursor is restored after the try block, so it is also restored when a db::Error is
    // caught. Other exception types are not caught here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        clearGrid();
        Combo3->clear();
        Combo3->addItems(LoadSpaces(officeCode(), garageCode()));
        Combo3->setCurrentIndex(-1);
        disableRun();
    } catch (const db::Error &e) {
        showError(e);
    }
    QApplication::restoreOverrideCursor();
}

void CW结帐::Combo3_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        clearGrid();
        disableRun();
        // Listing by space: showRegistration receives true, so the ledger is loaded with
        // own-items-only off.
        const auto r = LoadActiveRegistrationOfSpace(officeCode(), garageCode(), Combo3->currentText());
        if (!r)
            statusPanel[1]->setText(kNotRegistered);
        else
            showRegistration(*r, true);
    } catch (const db::Error &e) {
        showError(e);
    }
    QApplication::restoreOverrideCursor();
}

// Lists a registration by its key. With bySpace false, LoadLedger is asked for the registration's
// own charge items only. A missing registration leaves an empty grid and the not-registered note.
void CW结帐::应收列表(qint64 登记ID)
{
    try {
        clearGrid();
        disableRun();
        const auto r = LoadRegistration(登记ID);
        if (!r) {
            statusPanel[1]->setText(kNotRegistered);
            return;
        }
        showRegistration(*r, false);
    } catch (const db::Error &e) {
        showError(e);
    }
}

void CW结帐::showRegistration(const Registration &r, bool bySpace)
{
    statusPanel[0]->setText(kWindowStatus);
    // The registration, settlement and cancellation dates kept here feed SettlementDateProblem in
    // Command1_Click.
    m_registrationId = r.id;
    m_bySpace = bySpace;
    m_registeredOn = r.registeredOn;
    m_listedSettledOn = r.settledOn;
    m_cancelledOn = r.cancelledOn;
    // The grid's tag holds the listed id; SelectRegistration compares it with the id it was asked
    // for.
    MSFlexGrid1->setProperty("tag", QString::number(r.id));
    m_payerProposal = JoinedNames(r.address, r.owner);
    QString status = r.owner + u' ' + r.address + QStringLiteral(" 登记日期:") + r.registeredOn.toString(QStringLiteral("yyyy-MM-dd"));
    if (bySpace)
        status += u' ' + r.vehicleType;
    else
        status += QStringLiteral(" 车位：") + (r.space.isEmpty() ? QStringLiteral("非固定车位") : r.space);
    if (r.settledOn.isValid())
        status += QStringLiteral(" 已结账:") + r.settledOn.toString(QStringLiteral("yyyy-MM-dd"));
    statusPanel[1]->setText(status);
    // For example, by space with address "A1" and owner "Li" this gives "[A1] Li". Otherwise it is
    // just "Li". Together with the plate, it feeds the bill and voucher summaries.
    summaryName = bySpace && !r.address.trimmed().isEmpty() ? QStringLiteral("[%1] %2").arg(r.address, r.owner) : r.owner;
    summaryPlate = r.plate;
    // m_rows keeps the full ledger rows, whose actions the run sets later. A copy converted to
    // SettlementRow feeds the shared grid fill.
    m_rows = LoadLedger(r.id, !bySpace);
    QList<SettlementRow> plain(m_rows.begin(), m_rows.end());
    FillSettlementGrid(MSFlexGrid1, plain);
    for (int i = 0; i < m_rows.size(); ++i) {
        MSFlexGrid1->setTextMatrix(i + 1, 7, m_rows.at(i).account);
        MSFlexGrid1->setTextMatrix(i + 1, 8, m_rows.at(i).itemCode);
    }
    MSFlexGrid1->resizeColumnToContents(1);
    // A registration settled before may be settled again (months generated
    // since); the steps re-check what was listed.
    Command1->setEnabled(true);
    Command2->setEnabled(false);
}

// Sets the office, garage and space combos as a user would, calling each click handler because
// setCurrentIndex alone triggers none. Returns true only when the listing ends on registration
// 登记ID. An office or garage not found leaves that combo as it was.
bool CW结帐::SelectRegistration(const QString &office, const QString &garage, const QString &space, qint64 登记ID)
{
    for (int i = 0; i < Combo1->count(); ++i)
        if (OfficeCodeOf(Combo1->itemText(i)).trimmed() == office) {
            Combo1->setCurrentIndex(i);
            Combo1_Click();
            break;
        }
    for (int i = 0; i < Combo2->count(); ++i)
        if (Combo2->itemText(i).contains(QStringLiteral("[%1]").arg(garage))) {
            Combo2->setCurrentIndex(i);
            Combo2_Click();
            break;
        }
    // An empty space never matches, so a registration without a fixed space is always listed by
    // key.
    const int s = space.isEmpty() ? -1 : Combo3->findText(space, Qt::MatchExactly);
    if (s >= 0) {
        Combo3->setCurrentIndex(s);
        Combo3_Click();
        // A listing by space counts only if it shows that very registration and showRegistration
        // enabled Command1 for it.
        if (m_registrationId == 登记ID && Command1->isEnabled())
            return true;
    }
    // No fixed space, or the space now lists another registration.
    应收列表(登记ID);
    // Success needs both the member and the grid tag to name 登记ID. The tag is empty when 应收列表
    // found nothing.
    return m_registrationId == 登记ID && MSFlexGrid1->property("tag").toString() == QString::number(登记ID);
}

void CW结帐::Check4_Click()
{
    // The book and number controls are enabled only while Check4 is checked. Command2_Click
    // demands a book and a number in that state.
    const bool on = Check4->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Combo4), static_cast<QWidget *>(Combo5), static_cast<QWidget *>(bookLabel),
                       static_cast<QWidget *>(numberLabel)})
        w->setEnabled(on);
}

void CW结帐::Combo4_Click()
{
    Combo5->clear();
    try {
        // The book code is the first blank-separated word of the entry. For example, "B001 收据"
        // gives "B001".
        const QString book = Combo4->currentText().section(u' ', 0, 0).trimmed();
        for (const auto &n : collection::LoadBillNumbers(book))
            Combo5->addItem(n.票据编号, n.ID);
        // The first number is preselected. An empty list leaves -1, which Command2_Click refuses
        // while Check4 is checked.
        Combo5->setCurrentIndex(Combo5->count() > 0 ? 0 : -1);
    } catch (const db::Error &e) {
        // Only the error text is shown here, with no number and no title.
        msg::show(e.text());
    }
}

void CW结帐::Command3_Click()
{
    try {
        // An unchecked criterion is passed as an empty string. The search is scoped to
        // officeDeptCode.
        const auto r = SearchRegistration(officeDeptCode, Check2->isChecked() ? Text7->text() : QString(),
                                          Check3->isChecked() ? Text8->text() : QString());
        if (!r) {
            msg::show(QStringLiteral("没有找到相应记录，请核对！"));
            return;
        }
        SelectRegistration(r->office, r->garage, r->space, r->id);
        // If the selection left a different registration listed, it is listed by its key directly.
        if (m_registrationId != r->id)
            应收列表(r->id);
    } catch (const db::Error &e) {
        showError(e);
    }
}

void CW结帐::Command1_Click()
{
    Command2->setEnabled(false);
    // The months as they stand now, not as first listed: another desk may
    // have collected, billed or changed them since.
    if (m_registrationId > 0) {
        try {
            // A reload that finds nothing leaves an empty grid and stops before any date check.
            const auto r = LoadRegistration(m_registrationId);
            clearGrid();
            disableRun();
            if (!r) {
                statusPanel[1]->setText(kNotRegistered);
                return;
            }
            showRegistration(*r, m_bySpace);
        } catch (const db::Error &e) {
            showError(e);
            return;
        }
        Command2->setEnabled(false);
    }
    const QDate settleOn = DTPicker1[0]->date();
    const QDate adjustOn = DTPicker1[1]->date();
    // Settling again covers the months stored since the last settlement:
    // an earlier date would refund months that settlement kept.
    const QString problem = SettlementDateProblem(settleOn, m_registeredOn, m_listedSettledOn, m_cancelledOn);
    if (!problem.isEmpty()) {
        msg::show(problem, msg::Icon::Information, msg::Buttons::Ok, windowTitle());
        return;
    }
    // A registration listed by its key shows only its own charge items'
    // months: one with months of another item still to settle is not
    // settled from this listing.
    try {
        // The second argument is true for a listing by key, which is the case whose months of
        // other items the check is about.
        if (const QString left = MonthsLeftOutRefusal(m_registrationId, !m_bySpace, settleOn); !left.isEmpty()) {
            msg::show(left + QStringLiteral("。"), msg::Icon::Information, msg::Buttons::Ok, windowTitle());
            return;
        }
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    // RunSettlement works on month keys and sets each row's action in m_rows. The loop below shows
    // those actions in column kColAction.
    const QString s = monthKey(settleOn);
    const QString a = monthKey(adjustOn);
    RunResult run = RunSettlement(m_rows, s, a);
    if (!run.ok()) {
        msg::show(run.error, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    // The run and its dates are kept: Command2_Click compares the pickers with these dates, and
    // plan() builds from them.
    m_run = run;
    m_runSettledOn = settleOn;
    m_runAdjustedOn = adjustOn;
    for (int i = 0; i < m_rows.size(); ++i)
        MSFlexGrid1->setTextMatrix(i + 1, kColAction, m_rows.at(i).action);
    Text2[0]->setText(run.collected.toString(2));
    Text2[1]->setText(run.refunded.toString(2));
    Text2[2]->setText(run.net().toString(2));
    SSTab1->setTabEnabled(0, false);
    SSTab1->setTabEnabled(1, false);

    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setRows(5);
    // This visibility is the bill-due flag plan() and Command2_Click read. It is set even while
    // the bill tab is disabled.
    Picture1[0]->setVisible(!run.billLines.isEmpty());
    for (int k = 0; k < run.billLines.size(); ++k) {
        const BillLine &l = run.billLines.at(k);
        MSFlexGrid2->setTextMatrix(k + 1, 0, l.itemName);
        MSFlexGrid2->setTextMatrix(k + 1, 1, billSummary(summaryName, summaryPlate, l.itemName));
        MSFlexGrid2->setTextMatrix(k + 1, 3, QString::number(l.months));
        MSFlexGrid2->setTextMatrix(k + 1, 4, plainNumber(l.monthly));
        MSFlexGrid2->setTextMatrix(k + 1, 5, plainNumber(l.amount()));
        MSFlexGrid2->setTextMatrix(k + 1, 7, l.account);
        MSFlexGrid2->setTextMatrix(k + 1, 8, l.itemCode);
    }
    if (!run.billLines.isEmpty()) {
        MSFlexGrid2->resizeColumnsToContents();
        MSFlexGrid2->setColWidth(6, 0);
        MSFlexGrid2->setColWidth(8, 0);
        SSTab1->setTabEnabled(0, true);
        // Each run proposes the payer again from the address and owner, overwriting any edit.
        // Command2_Click restores a typed payer after its re-run.
        Text6->setText(m_payerProposal);
    }
    for (int i = 0; i < 7; ++i) {
        Text1[i]->clear();
        Text1[i]->setProperty("tag", QString());
        Text3[i]->clear();
        Text4[i]->clear();
        Text5[i]->setText(QStringLiteral("0.00"));
    }
    Picture1[1]->setVisible(!run.voucherLines.isEmpty());
    for (int i = 0; i < run.voucherLines.size(); ++i) {
        const VoucherLine &l = run.voucherLines.at(i);
        Text1[i]->setText(voucherSummary(summaryName, summaryPlate, l.itemName));
        Text1[i]->setCursorPosition(0);
        // The item name rides on the tag as well as in Text4.
        Text1[i]->setProperty("tag", l.itemName);
        Text3[i]->setText(l.account);
        Text4[i]->setText(l.itemName);
        Text5[i]->setText(l.amount.toString(2));
    }
    if (!run.voucherLines.isEmpty())
        SSTab1->setTabEnabled(1, true);
    // When the run has both, the bill tab is shown first.
    if (!run.billLines.isEmpty())
        SSTab1->setCurrentIndex(0);
    else if (!run.voucherLines.isEmpty())
        SSTab1->setCurrentIndex(1);
    // Months refunded on a voucher filed by an earlier run go on no new one.
    QStringList filed;
    // Collects each distinct voucher already filed for a refunded month, so the status panel can
    // name them once each.
    for (const LedgerRow &r : m_rows)
        if (r.action == kRefund && !r.refundVoucher.isEmpty() && !filed.contains(r.refundVoucher))
            filed << r.refundVoucher;
    if (!filed.isEmpty())
        statusPanel[0]->setText(QStringLiteral("已有退款凭证：%1").arg(filed.join(u',')));
    else
        statusPanel[0]->setText(kWindowStatus);
    // Confirmation becomes possible only after a run that was not refused.
    Command2->setEnabled(true);
}

SettlementPlan CW结帐::plan() const
{
    // Built from the last run and the current inputs. The same ShownState snapshot of the listed
    // rows is copied into the bill, voucher and clearing parts.
    SettlementPlan p;
    // isVisibleTo(this) reports the flag set by Command1_Click, whether or not the window itself
    // is on screen.
    p.billDue = Picture1[0]->isVisibleTo(const_cast<CW结帐 *>(this));
    p.refundDue = Picture1[1]->isVisibleTo(const_cast<CW结帐 *>(this));
    ShownState shown;
    shown.registrationId = m_registrationId;
    shown.settledOn = m_listedSettledOn;
    shown.settlingAsOf = m_runSettledOn;
    shown.ownItemsOnly = !m_bySpace;
    QList<qint64> toFile;   // refunded months without a voucher yet
    for (const LedgerRow &r : m_rows) {
        shown.rows.insert(r.id, r);
        if (r.action == kRefund && r.refundVoucher.isEmpty())
            toFile << r.id;
        // Each row's id goes into the list matching its action. Rows with any other action go into
        // no list.
        if (r.action == kCollect)
            p.clear.collect << r.id;
        else if (r.action == kAdjust)
            p.clear.adjust << r.id;
        else if (r.action == kDelete)
            p.clear.remove << r.id;
        else if (r.action == kRefund)
            p.clear.refund << r.id;
    }
    // Months adjusted or deleted together make up the written-off set.
    shown.writtenOff = p.clear.adjust + p.clear.remove;
    BillRecord &b = p.bill;
    b.shown = shown;
    b.paper = Check4->isChecked();
    // The same first-word parse of the book entry as in Combo4_Click.
    b.batch = Combo4->currentText().section(u' ', 0, 0).trimmed();
    b.number = Combo5->currentText();
    // The bill id is the item data that Combo4_Click stored with each number.
    b.billId = Combo5->currentData().toLongLong();
    // department is the login's department, while officeDepartment is the chosen office's.
    b.department = gDeptCode;
    b.officeDepartment = officeDeptCode;
    b.payer = Text6->text();
    b.issuer = Combo7->currentText();
    b.payee = Combo8->currentText();
    b.paymentMethod = Combo6->currentText();
    b.user = gUserName;
    b.collectedOn = DTPicker2->date();
    b.total = m_run.collected;
    b.collectedIds = p.clear.collect;
    for (const BillLine &l : m_run.billLines)
        b.lines.append({l.itemName, billSummary(summaryName, summaryPlate, l.itemName), l.account, l.itemCode, l.months,
                        l.monthly, l.amount()});

    VoucherInput &v = p.voucher;
    v.shown = shown;
    v.budget = Option1[0]->isChecked();
    v.maker = Combo9->currentText();
    v.reimbursee = Combo10->currentText();
    v.department = gDeptCode;
    v.departmentName = gDeptName;
    v.categoryCode = gDeptCategoryCode;
    v.categoryName = gDeptCategoryName;
    v.userId = gUserId;
    v.lines = m_run.voucherLines;
    for (int i = 0; i < m_run.voucherLines.size(); ++i)
        v.summaries << Text1[i]->text();
    v.refundedIds = toFile;
    if (p.billDue)
        v.collectedByBill = p.clear.collect;

    ClearInput &c = p.clear;
    c.shown = shown;
    c.registrationId = m_registrationId;
    c.collectedOn = DTPicker2->date();
    // Clearing uses the run's dates, not the pickers'. Command2_Click ensures the two agree before
    // planning.
    c.settledOn = m_runSettledOn;
    c.adjustedOn = m_runAdjustedOn;
    c.today = clock_::today();
    c.userId = gUserId;
    return p;
}

void CW结帐::Command2_Click()
{
    // If either picker has moved since the run, the months were classified under other dates, so
    // the run is repeated and nothing is confirmed this time.
    if (DTPicker1[0]->date() != m_runSettledOn || DTPicker1[1]->date() != m_runAdjustedOn) {
        // The months were classified as of other dates: classify them again
        // and show the result before anything is written.
        const QString payer = Text6->text();
        Command1_Click();
        if (!Command2->isEnabled())
            return;   // the run refused the new dates and said why
        // A typed payer survives the re-run only when the new run again has a bill.
        if (!payer.isEmpty() && Picture1[0]->isVisibleTo(this))
            Text6->setText(payer);
        msg::show(QStringLiteral("结账日期或调整日期在“结账处理”之后改变了，已按新的日期重新结账处理。"
                                 "请核对各月的处理和金额，再按“结账确定”。"),
                  msg::Icon::Information, msg::Buttons::Ok, windowTitle());
        return;
    }
    // The checks below apply only when a bill is due. A refund-only settlement skips them.
    const bool billDue = Picture1[0]->isVisibleTo(this);
    if (billDue) {
        QString problem;
        if (Combo6->currentIndex() < 0)
            problem = QStringLiteral("请确定收款方式");
        else if (Combo8->currentText().isEmpty())
            problem = QStringLiteral("请确定收款人");
        else if (Combo7->currentText().isEmpty())
            problem = QStringLiteral("请选择开票人");
        else if (Text6->text().isEmpty())
            problem = QStringLiteral("请输入付款人信息");
        else if (const QString tooLong = textlimits::check(this, settlement::SettlementTextBoxes()); !tooLong.isEmpty())
            problem = tooLong;
        else if (Check4->isChecked() && Combo4->currentIndex() < 0)
            problem = QStringLiteral("请确定票据簿编号");
        else if (Check4->isChecked() && Combo5->currentIndex() < 0)
            problem = QStringLiteral("请确定票据编号");
        else
            for (int r = 1; r <= 4 && r < MSFlexGrid2->rows(); ++r)
                if (!MSFlexGrid2->textMatrix(r, 0).isEmpty() && MSFlexGrid2->textMatrix(r, 7).isEmpty())
                    problem = QStringLiteral("没有设置对应科目，请核对，不能处理结账");
        if (!problem.isEmpty()) {
            msg::show(problem);
            return;
        }
        try {
            // A closed period for the collection date in the office's department stops the
            // settlement before any question is asked.
            if (collection::IsPeriodClosed(officeDeptCode, DTPicker2->date())) {
                msg::show(kPeriodClosed, msg::Icon::Information);
                return;
            }
        } catch (const db::Error &e) {
            showError(e);
            return;
        }
    }
    // What the steps would refuse, refused before the first of them prints
    // or writes anything: a month to collect paid by a scan not yet
    // confirmed or held by a request; a month to write off or remove under
    // anything the clearing refuses (a payment, a request, a bill issued in
    // advance, a bill kept as printed). The bills out over the months to
    // write off or remove are asked about first (否 by default): said voided
    // (red-reversed), they are settled so and the settlement goes on; the
    // front desk could reach them only by collecting those months. Each step
    // checks the same again under the registration's lock.
    const SettlementPlan confirmed = plan();
    // What the questions below settled (a bill voided, a refund recorded)
    // stays so when the settlement is refused after all: said so.
    QStringList done;
    // Reports a refusal. It says nothing was printed or written, or else lists in done what the
    // answered questions already settled and keeps.
    const auto refused = [&](const QString &why) {
        const QString notStarted =
            done.isEmpty() ? QStringLiteral("结账步骤没有开始，没有打印或写入任何数据。")
                           : QStringLiteral("结账步骤没有开始，没有打印票据，也没有写入结账的数据。\r\n刚才已经处理并保持不变的：%1。")
                                 .arg(done.join(QStringLiteral("；")));
        msg::show(why.isEmpty() ? notStarted : why + QStringLiteral("。\r\n\r\n") + notStarted, msg::Icon::Information,
                  msg::Buttons::Ok, windowTitle());
    };
    try {
        const QList<qint64> writtenOff = confirmed.clear.adjust + confirmed.clear.remove;
        // Collection blocks are checked only for a due bill. A request already under way gets no
        // front-desk hint. Without a block, an unread export over the collected months is checked
        // next.
        QString why = confirmed.billDue ? collection::CollectionBlockedBy(confirmed.clear.collect) : QString();
        if (!why.isEmpty() && !RequestOnItsWayOver(confirmed.clear.collect))
            why += QStringLiteral("，请先在收费窗口处理");
        else if (why.isEmpty() && confirmed.billDue)
            why = UnreadExportOver(confirmed.clear.collect);
        // Before anything is asked (and settled on 是): what no answer
        // settles refuses the settlement as it stands.
        if (why.isEmpty())
            why = WriteOffBlockedWhateverIsAnswered(writtenOff);
        // So does a matter of the payer over no month of the settlement that
        // no answer here settles (money owed back, a request apart): no bill
        // over the months is voided for it then; its refunds left unrecorded
        // are still asked about below, and the refusal names every matter.
        const bool refusedAnyway = why.isEmpty() && !OpenMattersRefusal(m_registrationId, true).isEmpty();
        // Stays true unless the user declines the question about bills. A decline refuses the
        // settlement with no separate reason.
        bool answered = true;
        if (why.isEmpty() && !refusedAnyway) {
            answered = AskBillsOutOverWrittenOffMonths(writtenOff, this, &done);
            // Checked again after the answers, since a bill voided on 是 may lift the block.
            why = WriteOffBlockedBy(writtenOff);
        }
        // Every other open matter of the payer: its refunds left unrecorded
        // asked about here, the rest refused (closed at the front desk).
        if (why.isEmpty() && answered) {
            AskRefundsOfRegistration(m_registrationId, this, &done);
            // After the unrecorded refunds are asked about, any open matter still left refuses the
            // settlement.
            why = OpenMattersRefusal(m_registrationId);
        }
        if (!why.isEmpty() || !answered) {
            refused(why);
            return;
        }
    } catch (const db::Error &e) {
        if (!done.isEmpty())
            refused(QString());
        showError(e);
        return;
    }
    Command2->setEnabled(false);
    // Runs the steps modally with the plan confirmed above. Command2 stays disabled during and
    // after, unless the steps did nothing at all.
    frm结账步骤 steps(confirmed, this);
    steps.exec();
    // The settled registration's id, used for the reloads below.
    const qint64 id = m_registrationId;
    if (Check4->isChecked() && billDue)
        Combo4_Click();   // the used number (or one taken meanwhile) is gone from the list
    // Nothing written and nothing refused for good: the same run may be confirmed again, so
    // Command2 is re-enabled and the listing kept.
    if (!steps.completed() && !steps.anyDone() && !steps.endedForGood()) {
        msg::show(QStringLiteral("结账步骤没有全部完成，该登记未结账"), msg::Icon::Information);
        Command2->setEnabled(true);
        return;
    }
    if (!steps.completed()) {
        // Part of it is written, or a step was refused for good (settled at
        // another workstation meanwhile, or changed there): the figures of
        // this run are no longer the ones to settle. The listing shows the
        // registration as it stands now (none when it is gone), and a new
        // run starts from there.
        try {
            // A registration that is gone leaves an empty grid, with Command1 and Command2
            // disabled.
            const auto r = LoadRegistration(id);
            clearGrid();
            disableRun();
            if (r)
                showRegistration(*r, m_bySpace);
        } catch (const db::Error &e) {
            showError(e);
        }
        msg::show(QStringLiteral("结账步骤没有全部完成，该登记未结账"), msg::Icon::Information);
        return;
    }
    // Show what the steps left.
    try {
        // When the registration is no longer found, the listing from before the steps is left on
        // screen.
        if (const auto r = LoadRegistration(id)) {
            clearGrid();
            disableRun();
            showRegistration(*r, m_bySpace);
        }
    } catch (const db::Error &e) {
        showError(e);
    }
    msg::show(QStringLiteral("结账处理完成"));
}
