#include "collection/frm停车费收费.h"

// The steps around the collection that need little more than this window:
// the scan box, the service addresses and the white-list dialog's fill.
// Prepaid periods, scan-to-pay, the e-invoice and the relay upload are in
// frm停车费收费_online.cpp, the confirmation in frm停车费收费_confirm.cpp.

#include "collection/bill_stock.h"
#include "collection/payer_store.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>

using namespace collection;

void frm停车费收费::Command16_Click()
{
    if (!MayScanAgain())
        return;
    // Months already paid by a scan are confirmed, never scanned again.
    if (const auto earlier = PendingScanOrder(m_state.selectedIds())) {
        ResumeScanPayment(earlier->交易单号, earlier->商户订单号);
        return;
    }
    // A scan charges only for a collection a kind defines (no bill in
    // advance, every month on a line): refused before the box opens.
    if (const QString refusal = ScanRefusal(switches()); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Information);
        return;
    }
    m_state.scanBillsAsked.clear();
    if (!askAboutBillsBeforeScan(m_state.selectedIds()))
        return;
    Picture2->show();
    Picture2->raise();
    Text3[0]->clear();
    Text3[0]->setFocus();
    // What the ticked months add up to, as the scan will charge.
    Text3[1]->setText(m_state.selectedTotal().toString(2));
}

bool frm停车费收费::askAboutBillsBeforeScan(const QList<qint64> &months)
{
    // A bill exists already for some of these months: the money is taken
    // only when the cashier knows it (the confirmation then asks whether to
    // record the collection under that bill). Asked again only about a bill
    // not asked about yet for this scan.
    QStringList bills;
    for (const AdvanceBill &a : AdvanceBillsOver(months))
        bills << QStringLiteral("预开票据（%1），还没有收款").arg(AdvanceBillText(a));
    for (const Hold &h : PrintedBillsOver(months))
        bills << QStringLiteral("已打印票据 %1，收款没有记录").arg(PrintedBillText(h));
    bool known = true;
    for (const QString &b : std::as_const(bills))
        known = known && m_state.scanBillsAsked.contains(b);
    if (!known &&
        msg::askDefaultNo(QStringLiteral("所选月份已有%1。\n扫码收款后按[收款确定及发票处理]时，再选择是否按这张票据记录收款。\n"
                                         "是否继续扫码收款？")
                              .arg(bills.join(QStringLiteral("；"))),
                          msg::Icon::Question) != msg::Yes)
        return false;
    m_state.scanBillsAsked = bills;
    return true;
}

void frm停车费收费::Command8_Click()
{
    Picture2->hide();
}

void frm停车费收费::Command10_Click()
{
    Picture3->hide();
}

void frm停车费收费::Image5_Click()
{
    Picture3->hide();
}

QString frm停车费收费::有效截止日期() const
{
    return 有效截止日期(m_state.receivables);
}

QString frm停车费收费::有效截止日期(const QList<ReceivableRow> &rows) const
{
    const QString item = m_state.payerGarageItem;
    if (item.isEmpty())
        return {};
    // The latest month of the item that is paid for (or costs nothing),
    // wherever its row is listed: the permit must not end before what was
    // paid, nor after it (a month a settlement paid back is not paid for).
    const QString latest = PermitEndMonth(rows, item);
    if (latest.isEmpty())
        return {};
    const QDate first(latest.left(4).toInt(), latest.mid(4, 2).toInt(), 1);
    if (!first.isValid())
        return {};
    return first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

void frm停车费收费::获取扫码支付接口设置()
{
    m_state.scanPayUrl = ReadSystemSetting(QStringLiteral("扫码支付接口URL")).value_or(QString());
}

void frm停车费收费::获取电子发票接口设置()
{
    const auto url = ReadSystemSetting(QStringLiteral("电子发票接口URL"));
    m_state.eInvoiceUrl = url.value_or(QString());
    if (url) {
        Option2[0]->setEnabled(true);
        Option2[1]->setEnabled(true);
    }
}
