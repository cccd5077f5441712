#include "collection/frm停车费收费.h"

// Opening the window, the offices, the garage and payer tree, the payer row,
// the staff and payment-method lists, and the payer search.

#include "collection/bill_stock.h"
#include "collection/payer_store.h"
#include "collection/prepaid.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "common/open_matters.h"
#include "platform/clock.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QStyle>
#include <QTreeWidget>

using namespace collection;

namespace {
constexpr int kKeyRole = Qt::UserRole;       // node key: "C<code>,<office>" or "D<登记ID>"
constexpr int kTagRole = Qt::UserRole + 1;   // node tag: garage ID or entry number

// A payer's node: its space, plate and owner; a cancelled registration
// (listed while it has an open matter) says so, in red.
void markPayerNode(QTreeWidgetItem *node, const RegistrationEntry &e)
{
    QString text = e.车位编号 + QStringLiteral(" 【") + e.牌照号 + QStringLiteral("】  ") + e.车主姓名;
    if (e.cancelled())
        text += QStringLiteral("（已于%1注销，仅处理待处理事项）").arg(e.注销日期.toString(QStringLiteral("yyyy-MM-dd")));
    node->setText(0, text);
    node->setForeground(0, e.cancelled() ? QBrush(Qt::red) : QBrush());
}

QString cancelledOn(const RegistrationEntry &e)
{
    return e.注销日期.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

void frm停车费收费::Form_Load()
{
    StatusBar1->clearMessage();
    const QStringList panels = {QStringLiteral("操作员"), gUserName, QStringLiteral("部门"), gDeptName,
                                QStringLiteral("岗位"), gPostName,
                                clock_::today().toString(QStringLiteral("yyyy-MM-dd")),
                                clock_::now().toString(QStringLiteral("HH:mm"))};
    for (int i = 0; i < panels.size(); ++i) {
        auto *l = new QLabel(panels.at(i), StatusBar1);
        l->setObjectName(QStringLiteral("StatusBar1.Panel(%1)").arg(i + 1));
        StatusBar1->addWidget(l, i % 2 == 1 ? 1 : 0);
    }
    // The date and time panels follow the clock while the window is open.
    auto *clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("StatusClock"));
    connect(clockTimer, &QTimer::timeout, this, [this] {
        if (auto *d = StatusBar1->findChild<QLabel *>(QStringLiteral("StatusBar1.Panel(7)")))
            d->setText(clock_::today().toString(QStringLiteral("yyyy-MM-dd")));
        if (auto *t = StatusBar1->findChild<QLabel *>(QStringLiteral("StatusBar1.Panel(8)")))
            t->setText(clock_::now().toString(QStringLiteral("HH:mm")));
    });
    clockTimer->start(15 * 1000);
    Text2->clear();
    Command11->setEnabled(false);   // until a payer's garage has a barrier interface
    clearGrid(MSFlexGrid1);
    clearGrid(MSFlexGrid2);
    clearGrid(MSFlexGrid3);
    DTPicker1->setDate(clock_::today());
    DTPicker2->setDate(clock_::today());
    m_state.officeDeptCode = gDeptCode;
    LoadPaymentMethods();
    票据类型列表();
    Combo1->setCurrentIndex(0);
    Combo1_Click();
    LoadOfficeList();
    获取扫码支付接口设置();
    获取电子发票接口设置();
}

void frm停车费收费::LoadOfficeList()
{
    m_state.registrations = {RegistrationEntry{}};
    // The department's offices whatever the audit flag; authorised ones follow
    // only without it.
    ::LoadOfficeList(Combo9, OfficeListRule::FeeCollection);
}

void frm停车费收费::Combo9_Click()
{
    if (Combo9->count() == 0 || Combo9->currentIndex() < 0)
        return;
    const QString officeText = Combo9->currentText();
    const QString code = OfficeCodeOf(officeText);
    // Refused, the previous office stays with its tree and its department:
    // a payer chosen from that tree is that office's, never one without a
    // department.
    const QString dept = OfficeDepartment(code);
    if (dept.isEmpty()) {
        msg::show(QStringLiteral("管理处对应的部门没有设置，请检查！"), msg::Icon::Information, msg::Buttons::Ok,
                  QStringLiteral("系统提示"));
        return;
    }
    m_state.officeDeptCode = dept;
    m_state.officeCode = code;
    m_state.officeText = officeText;
    fillPayerTree();
    LoadTaxItems();
    // Without a payer on screen the lists and books are the new office's;
    // with one they stay its own.
    FollowPayerDepartment();
    ReloadBillBooksForPayer();
}

void frm停车费收费::fillPayerTree()
{
    const QString code = m_state.officeCode;
    OfficeTree tree = LoadOfficeTree(code);
    m_state.garages = tree.garages;
    m_state.registrations = tree.registrations;

    TreeView1->clear();
    const QIcon garageIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon payerIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const GarageNode &g : m_state.garages) {
        auto *node = new QTreeWidgetItem(TreeView1, {g.车库编号 + u' ' + g.车库名});
        node->setData(0, kKeyRole, QStringLiteral("C%1,%2").arg(g.车库编号, code));
        node->setData(0, kTagRole, g.ID);
        node->setIcon(0, garageIcon);
        for (int entry : g.entries) {
            const RegistrationEntry &e = m_state.registrations.at(entry);
            auto *child = new QTreeWidgetItem(node);
            child->setData(0, kKeyRole, QStringLiteral("D%1").arg(e.登记ID));
            child->setData(0, kTagRole, entry);
            child->setIcon(0, payerIcon);
            markPayerNode(child, e);
        }
    }
    // The payers show at once; a garage can be folded away.
    TreeView1->expandAll();
}

QTreeWidgetItem *frm停车费收费::nodeOfEntry(int entry) const
{
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = TreeView1->topLevelItem(i);
        for (int j = 0; j < g->childCount(); ++j)
            if (g->child(j)->data(0, kTagRole).toInt() == entry)
                return g->child(j);
    }
    return nullptr;
}

void frm停车费收费::showPayerInTree()
{
    // By registration, not by entry number: after another office was chosen
    // the numbers belong to that office's list, which may not hold the payer.
    QTreeWidgetItem *shown = nullptr;
    if (const RegistrationEntry *e = m_state.payerEntry()) {
        const QString key = QStringLiteral("D%1").arg(e->登记ID);
        for (QTreeWidgetItemIterator it(TreeView1); *it && !shown; ++it)
            if ((*it)->data(0, kKeyRole).toString() == key)
                shown = *it;
    }
    if (shown) {
        TreeView1->setCurrentItem(shown);
        TreeView1->scrollToItem(shown);
    } else {
        TreeView1->setCurrentItem(nullptr);
        TreeView1->clearSelection();
    }
}

void frm停车费收费::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Choosing the payer on screen again reads it anew: the cashier stays
    // with it, so nothing is asked about leaving it, and what is pending for
    // it (a scan paid and not confirmed, an outcome not known) stays.
    const RegistrationEntry *onScreen = m_state.payerEntry();
    const bool samePayer =
        onScreen && node->data(0, kKeyRole).toString() == QStringLiteral("D%1").arg(onScreen->登记ID);
    if (!samePayer && !ConfirmLeavingPendingScan()) {
        // The window stays with the payer on screen, and so does the tree.
        showPayerInTree();
        return;
    }
    // Nothing of the payer on screen stays to be collected.
    const auto forgetPayer = [this] {
        clearGrid(MSFlexGrid1);
        clearGrid(MSFlexGrid2);
        clearGrid(MSFlexGrid3);
        m_state.receivables.clear();
        m_state.lines.clear();
        ShowInvoiceLines();
        m_state.payer = 0;
    };
    forgetPayer();
    for (QRadioButton *o : Option1) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    // No period is chosen for the next payer, so none is announced.
    m_state.prepaidMonths = 0;
    m_state.prepaidMissing = 0;
    Label1_5->setText(PrepaidLabelText(0));
    Picture3->hide();
    Picture4->hide();
    Command4->setEnabled(false);
    Command2->setEnabled(true);
    // A permit is for the payer on screen: none until one is chosen, and
    // nothing of the previous payer's garage or plate is kept for it.
    Command11->setEnabled(false);
    m_state.barrier = {};
    for (QLineEdit *box : Text8)
        box->clear();
    if (!node->data(0, kKeyRole).toString().startsWith(u'D'))
        return;

    const int entry = node->data(0, kTagRole).toInt();
    if (entry <= 0 || entry >= m_state.registrations.size())
        return;
    try {
        showPayer(node, entry);
        // The months a scan paid stay ticked, as after a refused recording.
        if (samePayer && m_state.payerEntry() && scanPaymentPending()) {
            tickScanMonths();
            followKind();
        }
    } catch (const db::Error &) {
        // Read in part, or not at all (a lock wait, a lost connection):
        // nothing of this payer, nor of the one before, stays on screen to
        // be collected.
        forgetPayer();
        m_state.paidUpTo.clear();
        Text2->clear();
        Label1_11->clear();
        Command2->setEnabled(false);
        Command11->setEnabled(false);
        throw;
    }
}

void frm停车费收费::showPayer(QTreeWidgetItem *node, int entry)
{
    // The registration as it stands now: another desk may have cancelled it
    // since this tree was read, or closed the last open matter of a
    // cancelled one. A cancelled registration without one is never chosen.
    RegistrationEntry &listed = m_state.registrations[entry];
    const PayerStanding standing = ReadPayerStanding(listed.登记ID);
    if (!standing.exists || (standing.注销日期.isValid() && !standing.openMatter)) {
        msg::show(!standing.exists ? QStringLiteral("%1【%2】的登记记录已不存在，不能收费").arg(listed.车主姓名, listed.牌照号)
                                   : QStringLiteral("%1【%2】的登记已于 %3 注销，没有待处理的事项，不能再收费")
                                         .arg(listed.车主姓名, listed.牌照号,
                                              standing.注销日期.toString(QStringLiteral("yyyy-MM-dd"))),
                  msg::Icon::Information);
        node->setHidden(true);
        TreeView1->setCurrentItem(nullptr);
        TreeView1->clearSelection();
        return;
    }
    if (standing.注销日期 != listed.注销日期) {
        listed.注销日期 = standing.注销日期;
        markPayerNode(node, listed);
    }
    QTreeWidgetItem *garage = node->parent();
    m_state.payer = entry;
    m_state.payerRecord = m_state.registrations.at(entry);
    m_state.payerOfficeCode = m_state.officeCode;
    m_state.payerOfficeText = m_state.officeText;   // the tree's office
    m_state.payerDeptCode = m_state.officeDeptCode;
    m_state.payerGarageText = garage ? garage->text(0) : QString();
    m_state.payerGarageId = garage ? garage->data(0, kTagRole).toLongLong() : 0;
    m_state.payerGarageItem.clear();
    for (const GarageNode &g : m_state.garages)
        if (g.ID == m_state.payerGarageId)
            m_state.payerGarageItem = g.收费项目;
    const RegistrationEntry &e = m_state.payerRecord;
    if (m_state.taxItemsOffice != m_state.payerOfficeCode)
        LoadTaxItems();

    MSFlexGrid2->setRows(2);
    const QString cells[] = {QStringLiteral("1"), e.牌照号, e.车主姓名, e.登记日期, e.地址, e.联系电话,
                             m_state.payerOfficeText, m_state.payerGarageText, e.车位编号, e.备注, e.ZH_ID,
                             e.ZL_ID, e.客户编号, QString::number(e.登记ID)};
    for (int c = 0; c < 14; ++c)
        MSFlexGrid2->setTextMatrix(1, c, cells[c]);
    MSFlexGrid2->selectRow(1);
    Text5[0]->setText(e.车主姓名 + QStringLiteral("【") + e.牌照号 + QStringLiteral("】"));
    Text5[2]->setText(e.地址);
    // What was typed about one payer (tax number, account, remark, the
    // e-invoice's phone and mail) is not offered for another one; the
    // cashier's own choices (bill, payment method, dates, staff) stay.
    if (e.登记ID != m_state.payerTextsOf) {
        for (QLineEdit *box : {Text5[1], Text5[3], Text5[4], Text6[0], Text6[1]})
            box->clear();
        m_state.payerTextsOf = e.登记ID;
    }

    FollowPayerDepartment();
    ReloadBillBooksForPayer();
    if (e.cancelled()) {
        OfferMattersOfCancelled(node);
        return;
    }
    应收列表(e.登记ID, m_state.payerOfficeText, m_state.payerGarageText, e.车位编号);
    停车场接口信息(QString::number(m_state.payerGarageId));
    // Its open matters that no way of collecting meets, read only when it
    // has any (the standing read above says so).
    if (standing.openMatter) {
        OfferPayerMatters(e.登记ID);
        OfferUnrecordedRefundsOf(e.登记ID);
    }
    Command11->setEnabled(!m_state.barrier.port().isEmpty());
}

void frm停车费收费::OfferMattersOfCancelled(QTreeWidgetItem *node)
{
    const RegistrationEntry e = m_state.payerRecord;
    // Shown for closing its matters only: no month is listed or collected.
    Text2->setText(Money().toString(2));
    Label1_11->clear();
    Command2->setEnabled(false);
    StatusBar1->showMessage(QStringLiteral("该登记已于 %1 注销，只能处理它待处理的事项，不能收费").arg(cancelledOn(e)));
    QList<open_matters::Matter> open;
    try {
        open = open_matters::Of(e.登记ID);
    } catch (const db::Error &err) {
        msg::show(QStringLiteral("该登记待处理的事项没有读出：") + err.text(), msg::Icon::Warning);
        return;
    }
    msg::show(QStringLiteral("%1【%2】的登记已于 %3 注销，不能再收费。它还有待处理的事项：\n%4\n"
                             "下面逐一询问。处理完之前，它仍列在收费窗口的车库下（标为“已注销”），以后选择它时会再次询问。")
                  .arg(e.车主姓名, e.牌照号, cancelledOn(e), open_matters::Listed(open)),
              msg::Icon::Information);
    // Its months are listed nowhere: the requests over those still due are
    // asked here too.
    OfferPayerMatters(e.登记ID, true);
    OfferUnrecordedRefundsOf(e.登记ID);
    bool stillOpen = true;
    try {
        stillOpen = open_matters::Any(e.登记ID);
    } catch (const db::Error &) {
        // Listed as before: choosing it again reads it anew.
    }
    if (stillOpen)
        return;
    msg::show(QStringLiteral("%1【%2】的登记的待处理事项已全部处理完。该登记已于 %3 注销，收费窗口不再列出它")
                  .arg(e.车主姓名, e.牌照号, cancelledOn(e)),
              msg::Icon::Information);
    node->setHidden(true);
    TreeView1->setCurrentItem(nullptr);
    TreeView1->clearSelection();
    // Nothing of it stays on screen.
    clearGrid(MSFlexGrid2);
    m_state.payer = 0;
    StatusBar1->clearMessage();
}

QString frm停车费收费::keepPayerListed()
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return {};
    PayerStanding standing;
    try {
        standing = ReadPayerStanding(payer->登记ID);
    } catch (const db::Error &) {
        return {};
    }
    if (!standing.exists || !standing.注销日期.isValid())
        return {};
    m_state.payerRecord.注销日期 = standing.注销日期;
    // Listed by the tree of its own office; one read before the matter was
    // born (or that hid the registration) reads it anew.
    if (m_state.officeCode == m_state.payerOfficeCode && standing.openMatter) {
        const QString key = QStringLiteral("D%1").arg(payer->登记ID);
        QTreeWidgetItem *shown = nullptr;
        for (QTreeWidgetItemIterator it(TreeView1); *it && !shown; ++it)
            if ((*it)->data(0, kKeyRole).toString() == key && !(*it)->isHidden())
                shown = *it;
        if (!shown) {
            try {
                fillPayerTree();
            } catch (const db::Error &) {
                // Read again when the office is chosen again.
            }
        }
        showPayerInTree();
    }
    return QStringLiteral("\n该登记已于 %1 注销：在这些事项处理完之前，它仍列在收费窗口的车库下（标为“已注销”），选择它即可处理。")
        .arg(standing.注销日期.toString(QStringLiteral("yyyy-MM-dd")));
}

void frm停车费收费::LoadDepartmentStaff()
{
    // The payer's department's staff (the office's while no payer is
    // chosen); a name chosen stays chosen when that department has it too.
    m_state.staffDept = payerDepartment();
    const QStringList staff = collection::LoadDepartmentStaff(m_state.staffDept);
    for (QComboBox *c : {Combo6, Combo7}) {
        const QString chosen = c->count() > 0 ? c->currentText().trimmed() : QString();
        c->clear();
        c->addItem(gUserName);
        c->addItems(staff);
        int index = -1;
        for (int i = 0; i < c->count() && index < 0; ++i)
            if (!chosen.isEmpty() && c->itemText(i).trimmed() == chosen)
                index = i;
        for (int i = 0; i < c->count() && index < 0; ++i)
            if (c->itemText(i).trimmed() == gUserName.trimmed())
                index = i;
        c->setCurrentIndex(index);
    }
}

void frm停车费收费::LoadPaymentMethods()
{
    m_state.paymentMethods = collection::LoadPaymentMethods();
    Combo3->clear();
    int cash = -1;
    for (const auto &[text, id] : m_state.paymentMethods) {
        Combo3->addItem(text, id);
        if (text.contains(QStringLiteral("现金")))
            cash = Combo3->count() - 1;
    }
    Combo3->setCurrentIndex(cash);
    if (cash >= 0)
        Combo3_Click();
}

void frm停车费收费::Command3_Click()
{
    if (!ConfirmLeavingPendingScan())
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void frm停车费收费::Command6_Click()
{
    Frame1_1->show();
    Frame1_1->raise();
    Command1->setProperty("Tag", QStringLiteral("0"));
    Command1->setText(QStringLiteral("检索"));
    Text1_0->clear();
    Text1_0->setFocus();
}

void frm停车费收费::Command7_Click()
{
    Frame1_1->hide();
}

void frm停车费收费::Image4_Click()
{
    Picture4->hide();
}

void frm停车费收费::Combo1_Click()
{
    Command1->setProperty("Tag", QStringLiteral("0"));
    Command1->setText(QStringLiteral("检索"));
    Label1_2->setText(Combo1->currentText());
}

void frm停车费收费::Command1_Click()
{
    static const SearchField fields[] = {SearchField::Plate, SearchField::Owner, SearchField::Phone, SearchField::Address};
    const int f = std::clamp(Combo1->currentIndex(), 0, 3);
    const int start = Command1->property("Tag").toString().toInt();
    const int hit = FindRegistration(m_state.registrations, fields[f], Text1_0->text(), start);
    if (hit == 0) {
        Command1->setProperty("Tag", QStringLiteral("0"));
        Command1->setText(QStringLiteral("检索"));
        msg::show(QStringLiteral("没有匹配的登记信息"));
        return;
    }
    Command1->setProperty("Tag", QString::number(hit + 1));
    Command1->setText(QStringLiteral("下一个"));
    if (QTreeWidgetItem *node = nodeOfEntry(hit)) {
        TreeView1->setCurrentItem(node);
        TreeView1->scrollToItem(node);
        TreeView1_NodeClick(node);
    }
}

void frm停车费收费::Combo3_Click()
{
    // A wallet's money is taken by the scan first (a payment taken is
    // confirmed, never taken again): the buttons follow the kind.
    followKind();
}

void frm停车费收费::Command11_Click()
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return;
    if (m_state.barrier.port().isEmpty()) {
        msg::show(QStringLiteral("没有设置停车场系统接口"));
        return;
    }
    // Read as the registration and its ledger stand now, not as the list on
    // screen shows them: one settled or cancelled at another desk meanwhile
    // gets no permit, and months collected or paid back since count as they
    // are now (the list on screen stays as it is).
    if (const QString refusal = WhiteListRefusal(payer->登记ID); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Information);
        return;
    }
    fillWhiteList(LoadReceivables(payer->登记ID, MonthOf(clock_::today()), m_state.payerOfficeText,
                                  m_state.payerGarageText, payer->车位编号));
    Picture3->show();
    Picture3->raise();
}

void frm停车费收费::fillWhiteList(const QList<ReceivableRow> &rows)
{
    if (MSFlexGrid2->rows() < 2)
        return;
    Text8[0]->setText(MSFlexGrid2->textMatrix(1, 1));
    Text8[1]->setText(MSFlexGrid2->textMatrix(1, 2));
    Text8[2]->setText(MSFlexGrid2->textMatrix(1, 4));
    Text8[3]->setText(MSFlexGrid2->textMatrix(1, 5));
    const QString registered = MSFlexGrid2->textMatrix(1, 3);
    Text8[4]->setText(registered.isEmpty() ? clock_::today().toString(QStringLiteral("yyyy-MM-dd")) : registered);
    Text8[5]->setText(有效截止日期(rows));
}
