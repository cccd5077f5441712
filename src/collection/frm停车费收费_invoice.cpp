/*
 * Builds the invoice lines of a collection from the ticked receivables and writes them back to the
 * ledger. LoadTaxItems fills the tax items of the payer's office. 查找当前税率 searches those items, and
 * callers copy fields out of m_state.lastTaxLookup, which is passed to each lookup.
 * ToggleInvoiceLine and RebuildInvoiceLines add or remove receivables on m_state.lines, keeping
 * each row's onLine flag in step. ShowInvoiceLines redraws MSFlexGrid3 and the three totals from
 * those lines. 处理WYZJ数据 hands the receivables, lines and panel choices to the write-back and keeps
 * its allocations.
 */
#include "collection/frm停车费收费.h"

// The invoice lines of the collection in progress: the office's tax items,
// adding and taking off receivables, the summaries, the totals, and the
// ledger write-back statements built from them.

#include "collection/invoice_lines.h"
#include "collection/payer_store.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>

using namespace collection;

namespace collection {
// Shows the invoicing-item settings modally; set by the settings window's
// registration, empty until then.
std::function<void(QWidget *)> gShowInvoicingItemSettings;
} // namespace collection

void frm停车费收费::LoadTaxItems()
{
    // The lines of the payer on screen keep its own office's tax settings,
    // whatever office the list shows now.
    const QString office = m_state.payer > 0 ? m_state.payerOfficeCode : m_state.officeCode;
    // Cleared first, so an empty Combo9 or office code leaves no tax items at all, and later rate
    // lookups search an empty list.
    m_state.taxItems.clear();
    m_state.taxItemsOffice.clear();
    if (Combo9->currentIndex() < 0 || office.isEmpty())
        return;
    m_state.taxItems = collection::LoadTaxItems(office);
    m_state.taxItemsOffice = office;
}

Money frm停车费收费::查找当前税率(const QString &code)
{
    return collection::查找当前税率(m_state.taxItems, code, m_state.lastTaxLookup);
}

bool frm停车费收费::ToggleInvoiceLine(int row, bool add, int &lineRow)
{
    // Rows are 1-based to match the grid, so row 1 is receivables[0].
    if (row < 1 || row > m_state.receivables.size())
        return false;
    ReceivableRow &r = m_state.receivables[row - 1];
    // A row ticked without a line (refused by the line limit) takes nothing
    // off another receivable's line.
    if (!add && !r.onLine) {
        lineRow = 0;
        return true;
    }
    // Adding a row that already has a line, or removing one that has none, reports success with
    // lineRow 0. No line is built or taken off twice.
    if (add && r.onLine) {
        lineRow = 0;
        return true;
    }
    // When the line limit refuses the row, onLine stays unchanged and the caller gets false.
    if (!collection::ToggleInvoiceLine(m_state.lines, r, add, m_state.currentTaxRate, m_state.lastTaxLookup,
                                       m_state.maxInvoiceLines, lineRow)) {
        msg::show(QStringLiteral("您所选发票只能输入%1个收费项目").arg(m_state.maxInvoiceLines));
        return false;
    }
    r.onLine = add;
    ShowInvoiceLines();
    return true;
}

void frm停车费收费::摘要处理(int lineRow)
{
    collection::摘要处理(m_state.lines, m_state.receivables, lineRow);
    // Grid row 0 is the header, so only rows 1 to rows()-1 hold lines.
    if (lineRow >= 1 && lineRow < MSFlexGrid3->rows())
        MSFlexGrid3->setTextMatrix(lineRow, 1, m_state.lines.at(lineRow - 1).摘要);
}

void frm停车费收费::增值税计算(int lineRow)
{
    if (lineRow < 1 || lineRow > m_state.lines.size())
        return;
    // Only the two tax numbers of the latest lookup are copied. Call this right after looking up
    // the rate for this line's item.
    m_state.lines[lineRow - 1].SKDH = m_state.lastTaxLookup.SKDH;
    m_state.lines[lineRow - 1].SKXM = m_state.lastTaxLookup.SKXM;
}

void frm停车费收费::Command22_Click()
{
    if (gShowInvoicingItemSettings)
        gShowInvoicingItemSettings(this);
    LoadTaxItems();
    // New account and tax-item numbers show on every line at once; a changed
    // rate only on lines built afterwards.
    for (int i = 1; i <= m_state.lines.size(); ++i) {
        // The lookup must come first: 应税科目 and 增值税计算 read what it leaves in lastTaxLookup.
        // currentTaxRate ends holding the last line's rate.
        m_state.currentTaxRate = 查找当前税率(m_state.lines.at(i - 1).收费项目代号);
        m_state.lines[i - 1].应税科目 = m_state.lastTaxLookup.应税科目;
        增值税计算(i);
    }
    ShowInvoiceLines();
}

void frm停车费收费::Option2_Click(int index)
{
    const bool paper = index == 1;
    if (!paper) {
        Check2->setChecked(false);
        Check6->setChecked(false);
    }
    Check2->setEnabled(paper);
    Check6->setEnabled(paper);
}

void frm停车费收费::RebuildInvoiceLines()
{
    // Every onLine flag is reset, so each Selected row is added again in list order. A row refused
    // by the limit shows the message once and stays ticked without a line.
    m_state.lines.clear();
    for (ReceivableRow &r : m_state.receivables)
        r.onLine = false;
    for (int row = 1; row <= m_state.receivables.size(); ++row) {
        ReceivableRow &r = m_state.receivables[row - 1];
        if (r.tick != Tick::Selected)
            continue;
        m_state.currentTaxRate = 查找当前税率(r.ZJ_LX);
        int lineRow = 0;
        // A row refused by the new limit stays ticked, without a line.
        if (collection::ToggleInvoiceLine(m_state.lines, r, true, m_state.currentTaxRate, m_state.lastTaxLookup,
                                          m_state.maxInvoiceLines, lineRow)) {
            r.onLine = true;
            collection::摘要处理(m_state.lines, m_state.receivables, lineRow);
        } else {
            msg::show(QStringLiteral("您所选发票只能输入%1个收费项目").arg(m_state.maxInvoiceLines));
        }
    }
    ShowInvoiceLines();
}

void frm停车费收费::ShowInvoiceLines()
{
    // One header row plus one per line, so 3 lines give 4 rows.
    MSFlexGrid3->setRows(1 + int(m_state.lines.size()));
    for (int i = 0; i < m_state.lines.size(); ++i) {
        const InvoiceLine &l = m_state.lines.at(i);
        const int row = i + 1;
        const QString cells[] = {l.项目, l.摘要, l.单位, QString::number(l.数量), l.单价.toString(2),
                                 l.金额.toString(2), l.rateText(), l.税额.toString(2), QString(), l.对应科目,
                                 l.收费项目代号, l.应税科目, l.SKDH, l.SKXM, l.netUnitPriceText(),
                                 l.不含税金额.toString(2)};
        // Sixteen columns. Column 8 is always blank and painted red.
        for (int c = 0; c < 16; ++c)
            MSFlexGrid3->setTextMatrix(row, c, cells[c]);
        MSFlexGrid3->setCellBackColor(row, 8, QColor(255, 0, 0));
        MSFlexGrid3->setRowData(row, l.rowData);
    }
    const InvoiceTotals t = TotalsOf(m_state.lines);
    Text1_1->setText(TotalText(t, &InvoiceTotals::合计));
    Text1_2->setText(TotalText(t, &InvoiceTotals::合计收入));
    Text1_3->setText(TotalText(t, &InvoiceTotals::合计税额));
}

WriteBackResult frm停车费收费::处理WYZJ数据()
{
    WriteBackInput in;
    in.receivables = m_state.receivables;
    in.lines = m_state.lines;
    in.预开票据 = Check2->isChecked();
    in.无需打印票据 = Check6->isChecked();
    if (Combo5->currentIndex() >= 0) {
        const QString text = Combo5->currentText();
        // The book code is the text before the first blank: "A01 普通" gives "A01", and text with no
        // blank is taken whole, then trimmed.
        in.book = text.left(text.indexOf(u' ') < 0 ? text.size() : text.indexOf(u' ')).trimmed();
    }
    in.number = Combo8->currentIndex() >= 0 ? Combo8->currentText() : QString();
    // QList::value yields an empty string when issuedBill has fewer entries.
    in.issuedBatch = m_state.issuedBill.value(0);
    in.issuedNumber = m_state.issuedBill.value(1);
    in.collectionDate = DTPicker1->date();
    in.paymentMethod = Combo3->currentText();
    in.userName = gUserName;
    in.today = clock_::today();
    if (const RegistrationEntry *e = m_state.payerEntry())
        in.登记ID = e->登记ID;
    in.scanOrder = confirmedScanOrder();
    WriteBackResult result = collection::处理WYZJ数据(in);
    // Allocations are kept even when the write-back fails. The message is shown only on failure.
    m_state.lineAllocations = result.allocations;
    if (!result.ok())
        msg::show(result.message);
    return result;
}
