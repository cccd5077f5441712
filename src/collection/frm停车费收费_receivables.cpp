/*
 * Lists the payer's receivables in MSFlexGrid1 and keeps each row's tick, its cell picture and the
 * invoice lines in step. Grid row r is receivables[r-1], with row 0 as the header. 应收列表 reads the
 * ledger, ticks every uncollected month up to the current one and records the latest collected
 * month; MSFlexGrid1_Click then toggles one row at a time. Command2_Click refuses to go on while
 * an unticked month lies before the last ticked one, and otherwise opens the payment panel.
 */
#include "collection/frm停车费收费.h"

// The payer's receivables: listing them with the due months ticked, ticking
// and unticking, and "开始收款" with its check for a skipped month.

#include "collection/invoice_lines.h"
#include "collection/payer_store.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace collection;

Tick frm停车费收费::tickOf(int row) const
{
    // Row 0 (the header) and rows past the list read as Tick::None instead of indexing outside the
    // list.
    return row >= 1 && row <= m_state.receivables.size() ? m_state.receivables.at(row - 1).tick : Tick::None;
}

void frm停车费收费::setTick(int row, Tick tick)
{
    // Unchecked index: callers pass a row in 1..receivables.size().
    m_state.receivables[row - 1].tick = tick;
    switch (tick) {
    case Tick::Empty: MSFlexGrid1->setCellPicture(row, 1, m_pictures[0]); break;
    case Tick::Selected: MSFlexGrid1->setCellPicture(row, 1, m_pictures[1]); break;
    case Tick::Collected: MSFlexGrid1->setCellPicture(row, 1, m_pictures[2]); break;
    case Tick::None: MSFlexGrid1->clearCellPicture(row, 1); break;
    }
    MSFlexGrid1->setColAlignment(1, 4);
}

void frm停车费收费::showReceivables()
{
    MSFlexGrid1->setUpdatesEnabled(false);
    // One header row plus one row per receivable; updates stay off while filling, so the grid
    // repaints once.
    MSFlexGrid1->setRows(1 + int(m_state.receivables.size()));
    for (int i = 0; i < m_state.receivables.size(); ++i) {
        const ReceivableRow &r = m_state.receivables.at(i);
        const int row = i + 1;
        const QString cells[] = {QString::number(row), QString(), r.楼盘, r.车库, r.车位, r.收费项目, r.年月,
                                 r.amountText(), r.缴费日期, r.对应科目, r.ZJ_LX};
        for (int c = 0; c < 11; ++c)
            MSFlexGrid1->setTextMatrix(row, c, cells[c]);
        // The row data carries the ledger's ZJ_ID, linking each grid row back to its entry.
        MSFlexGrid1->setRowData(row, r.ZJ_ID);
        setTick(row, r.tick);
    }
    MSFlexGrid1->setUpdatesEnabled(true);
}

void frm停车费收费::应收列表(qint64 登记ID, const QString &officeText, const QString &garageText, const QString &space)
{
    const QString current = MonthOf(clock_::today());
    m_state.receivables = LoadReceivables(登记ID, current, officeText, garageText, space);
    m_state.lines.clear();
    m_state.paidUpTo.clear();
    Money total;
    for (int i = 0; i < m_state.receivables.size(); ++i) {
        ReceivableRow &r = m_state.receivables[i];
        // Looked up for every row, so after the loop currentTaxRate holds the last row's rate.
        m_state.currentTaxRate = 查找当前税率(r.ZJ_LX);
        if (r.tick == Tick::Collected) {
            // The latest collected month, wherever its row is listed; a
            // month a settlement paid back is not paid for.
            if (!r.refunded && r.年月 > m_state.paidUpTo)
                m_state.paidUpTo = r.年月;
        } else if (r.年月.toLongLong() <= current.toLongLong()) {
            // Due months are ticked at once, whatever the bill type.
            int lineRow = 0;
            // When the bill's line limit is reached, the row stays unticked and the message is
            // shown again for each further due row.
            if (collection::ToggleInvoiceLine(m_state.lines, r, true, m_state.currentTaxRate, m_state.lastTaxLookup,
                                              m_state.maxInvoiceLines, lineRow)) {
                r.tick = Tick::Selected;
                r.onLine = true;
                collection::摘要处理(m_state.lines, m_state.receivables, lineRow);
                // The total counts only the rows that got onto a line.
                total += r.金额;
            } else {
                msg::show(QStringLiteral("您所选发票只能输入%1个收费项目").arg(m_state.maxInvoiceLines));
                r.tick = Tick::None;
            }
        }
    }
    showReceivables();
    ShowInvoiceLines();
    Text2->setText(total.toString(2));
    if (!m_state.paidUpTo.isEmpty()) {
        // "202405" is shown as "2024-05".
        Label1_11->setText(QStringLiteral("停车费已缴纳到 ") + m_state.paidUpTo.left(4) + u'-' + m_state.paidUpTo.mid(4));
        Label1_11->show();
    } else {
        Label1_11->clear();
    }
    // Re-applies the payment method's buttons to the new list.
    Combo3_Click();
    Command4->setEnabled(false);
}

void frm停车费收费::MSFlexGrid1_Click()
{
    // The months of a scan payment taken stay as they were paid.
    if (scanPaymentPending()) {
        msg::show(scanPaymentText() + QStringLiteral("，所付月份不能更改，请按[收款确定及发票处理]完成收费"),
                  msg::Icon::Information);
        return;
    }
    Picture4->hide();
    const int row = MSFlexGrid1->currentRow();
    if (m_state.receivables.isEmpty() || row < 1 || row > m_state.receivables.size())
        return;
    MSFlexGrid1->setCurrentCell(row, 1);
    const Tick tick = tickOf(row);
    // Collected months cannot be toggled.
    if (tick == Tick::Collected)
        return;
    const ReceivableRow &r = m_state.receivables.at(row - 1);
    m_state.currentTaxRate = 查找当前税率(r.ZJ_LX);
    // The lines follow every tick, whatever the bill type ("不记录票据信息"
    // included): the panel's lines, 合计收入 and 合计税额 always add up to
    // its 合计.
    int lineRow = 0;
    if (tick == Tick::Empty) {
        if (ToggleInvoiceLine(row, true, lineRow)) {
            setTick(row, Tick::Selected);
            摘要处理(lineRow);
        }
    } else if (ToggleInvoiceLine(row, false, lineRow)) {
        setTick(row, Tick::Empty);
        // A lineRow of 0 means no line is left to re-summarise after the untick.
        if (lineRow > 0)
            摘要处理(lineRow);
    }
    ShowInvoiceLines();
    showTotalOfSelected();
}

void frm停车费收费::linesFollowTicks()
{
    RebuildInvoiceLines();
    showTotalOfSelected();
}

void frm停车费收费::showTotalOfSelected()
{
    Text2->setText(m_state.selectedTotal().toString(2));
}

void frm停车费收费::Command2_Click()
{
    // Works from the shown total, so a list with nothing ticked (total 0) is refused.
    if (LeadingNumber(Text2->text()).isZero()) {
        msg::show(QStringLiteral("请选择要收费的记录"));
        return;
    }
    DTPicker1->setDate(clock_::today());
    DTPicker2->setDate(clock_::today());
    int last = 0;
    // Finds the last selected row by scanning from the bottom.
    for (int row = int(m_state.receivables.size()); row >= 1; --row)
        if (tickOf(row) == Tick::Selected) {
            last = row;
            break;
        }
    for (int row = 1; row <= last; ++row) {
        // Only Empty rows count as gaps: rows with None (left off by the line limit) or Collected
        // do not. For example, row 1 Empty and row 2 Selected refuses and names row 1's month.
        if (tickOf(row) == Tick::Empty) {
            msg::show(QStringLiteral("您遗漏") + m_state.receivables.at(row - 1).年月 + QStringLiteral("这份账单，请核对！"));
            return;
        }
    }
    Picture3->hide();
    layoutFloating();
    Picture4->show();
    Picture4->raise();
}
