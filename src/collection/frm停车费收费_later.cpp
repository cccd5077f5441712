#include "collection/frm停车费收费.h"

// The collection steps that build on this window: scan-to-
// pay, prepaid periods, the e-invoice service address and the barrier white
// list. Their controls stand where they belong; the steps here do only what
// the window around them needs so far.

#include "collection/bill_stock.h"
#include "collection/payer_store.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>

using namespace collection;

void frm停车费收费::Command16_Click()
{
    Picture2->show();
    Picture2->raise();
    Text3[0]->clear();
    Text3[0]->setFocus();
    Text3[1]->setText(Text1_1->text());
}

void frm停车费收费::Command8_Click()
{
    Picture2->hide();
}

void frm停车费收费::Text3_Enter()
{
}

void frm停车费收费::Command4_Click()
{
}

void frm停车费收费::Option1_Click(int)
{
}

void frm停车费收费::Text4_Change()
{
}

void frm停车费收费::Command9_Click()
{
}

void frm停车费收费::Command10_Click()
{
    Picture3->hide();
}

void frm停车费收费::Image5_Click()
{
    Picture3->hide();
}

void frm停车费收费::停车场接口信息(const QString &)
{
    // No garage has a barrier interface in this version.
    m_state.barrier = {};
}

QString frm停车费收费::有效截止日期() const
{
    QString item;
    for (const GarageNode &g : m_state.garages)
        if (g.ID == m_state.payerGarageId)
            item = g.收费项目;
    if (item.isEmpty())
        return {};
    for (int i = int(m_state.receivables.size()) - 1; i >= 0; --i) {
        const ReceivableRow &r = m_state.receivables.at(i);
        if (r.ZJ_LX != item || !(r.tick == Tick::Collected || r.金额.isZero()))
            continue;
        const QDate first(r.年月.left(4).toInt(), r.年月.mid(4, 2).toInt(), 1);
        if (!first.isValid())
            return {};
        return first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" 23:59:59");
    }
    return {};
}

void frm停车费收费::获取扫码支付接口设置()
{
    m_state.scanPayUrl = ReadSystemSetting(QStringLiteral("扫码支付接口URL")).value_or(QString());
}

void frm停车费收费::获取电子发票接口设置()
{
    m_state.eInvoiceUrl = ReadSystemSetting(QStringLiteral("电子发票接口URL")).value_or(QString());
}
