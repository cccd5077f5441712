#include "collection/frm停车费收费.h"

// The bill stock of the invoice panel: bill types with their notes and line
// limits, "无需打印票据", the books of the office's department (own, then
// shared) and their free numbers, and custom numbers. Books and custom
// numbers are those of the department of the payer on screen, whatever
// office the list shows now.

#include "collection/bill_stock.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "platform/file_locations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace collection;

const BillTypeItem *frm停车费收费::chosenBillType() const
{
    const int i = Combo4->currentIndex();
    return i >= 0 && i < m_state.billTypes.size() ? &m_state.billTypes.at(i) : nullptr;
}

bool frm停车费收费::noBillRecordChosen() const
{
    return Combo4->count() > 0 && Combo4->currentIndex() == Combo4->count() - 1;
}

// The first field of the remembered bill type's line (up to a comma), or
// nullopt when the file is missing or unreadable.
static std::optional<QString> rememberedBillType()
{
    QFile f(locations::dataFile(QStringLiteral("ZPDYPJLX.INI")));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString line = QString::fromUtf8(f.readLine()).remove(u'\r').remove(u'\n');
    const qsizetype comma = line.indexOf(u',');
    if (comma >= 0)
        line.truncate(comma);
    while (line.startsWith(u' '))
        line.remove(0, 1);
    return line;
}

void frm停车费收费::票据类型列表()
{
    // The department's own custom formats are the payer's department's.
    m_state.billTypesDept = payerDepartment();
    m_state.billTypes = LoadBillTypes(m_state.billTypesDept);
    Combo4->clear();
    for (const BillTypeItem &t : m_state.billTypes)
        Combo4->addItem(t.text, t.kind);
    m_state.maxInvoiceLines = 1;
    const std::optional<QString> remembered = rememberedBillType();
    const int index = remembered ? Combo4->findText(*remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) : 0;
    Combo4->setCurrentIndex(index);
    if (index >= 0)
        Combo4_Click();
}

void frm停车费收费::FollowPayerDepartment()
{
    const QString dept = payerDepartment();
    if (m_state.billTypesDept != dept) {
        // Listed anew for the department; the type chosen stays chosen when
        // the department has it too, else the list starts as when the
        // window opens.
        const QString chosen = Combo4->currentText();
        const int limit = m_state.maxInvoiceLines;
        m_state.billTypesDept = dept;
        m_state.billTypes = LoadBillTypes(dept);
        Combo4->clear();
        for (const BillTypeItem &t : m_state.billTypes)
            Combo4->addItem(t.text, t.kind);
        int index = chosen.isEmpty() ? -1 : Combo4->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            Combo4->setCurrentIndex(index);
            m_state.maxInvoiceLines = limit;
        } else {
            m_state.maxInvoiceLines = 1;
            const std::optional<QString> remembered = rememberedBillType();
            index = remembered ? Combo4->findText(*remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) : 0;
            Combo4->setCurrentIndex(index);
            if (index >= 0)
                Combo4_Click();
        }
    }
    if (m_state.staffDept != dept)
        LoadDepartmentStaff();
}

void frm停车费收费::Combo4_Click()
{
    const BillTypeItem *type = chosenBillType();
    if (!type)
        return;
    m_state.maxInvoiceLines = LineLimitOf(*type);
    // A bill type changes nothing of what the prepaid period announces.
    Command4->setEnabled(m_state.prepaidMissing > 0);
    Command2->setEnabled(m_state.prepaidMissing == 0);
    RebuildInvoiceLines();
    if (type->kind == 2 || type->kind == 3 || type->kind == 4) {
        Label1_25->setText(type->kind == 4 ? QStringLiteral("【注】采用打印文件导出方式打印票据。")
                                           : QStringLiteral("【注】自定义票据格式，将采用打印票据模式处理。"));
        Label1_25->show();
        if (Check6->isChecked()) {
            Check6->setChecked(false);
            Check6_Click();
        }
    }
    // "无需打印票据" and " 预开票据" are this type's to take or not (never
    // with the e-invoice, nor " 预开票据" without a bill).
    followKind();
    if (!Check6->isChecked())
        return;
    Combo5->setCurrentIndex(-1);
    Combo8->setCurrentIndex(-1);
    if (type->kind == 1 || type->kind == 3 || type->kind == 4) {
        LoadBillBooks();
    } else {
        Combo5->clear();
        Combo8->clear();
        m_state.billBooks.clear();
        m_state.billNumbers.clear();
    }
}

void frm停车费收费::Check6_Click()
{
    const bool ticked = Check6->isChecked();
    // The scan stays the way a wallet's money comes: the bill of the stock
    // is recorded with its confirmation. The book lists follow the kind.
    followKind();
    if (ticked && !Check6->isChecked())
        return;   // refused by the kind (the e-invoice), and undone
    if (ticked) {
        DTPicker1->setEnabled(true);
        DTPicker2->setEnabled(true);
        const BillTypeItem *type = chosenBillType();
        if (!type || noBillRecordChosen())
            return;
        if (type->kind == 2) {
            Combo5->clear();
            Combo8->clear();
            m_state.billBooks.clear();
            m_state.billNumbers.clear();
        } else {
            LoadBillBooks();
        }
        return;
    }
    // A scan payment taken keeps the date it was sent with.
    const bool scanDated = !m_state.scanPaidReceivables.isEmpty() && m_state.scanPaidDate.isValid();
    DTPicker1->setDate(scanDated ? m_state.scanPaidDate : clock_::today());
    DTPicker2->setDate(clock_::today());
    DTPicker1->setEnabled(false);
    DTPicker2->setEnabled(false);
}

QString frm停车费收费::payerDepartment() const
{
    return m_state.payerEntry() ? m_state.payerDeptCode : m_state.officeDeptCode;
}

void frm停车费收费::ReloadBillBooksForPayer()
{
    if (m_state.billBooksDept == payerDepartment() || !Check6->isChecked() || noBillRecordChosen())
        return;
    const BillTypeItem *type = chosenBillType();
    if (type && (type->kind == 1 || type->kind == 3 || type->kind == 4))
        LoadBillBooks();
}

void frm停车费收费::LoadBillBooks()
{
    const BillTypeItem *type = chosenBillType();
    Combo5->clear();
    Combo8->clear();
    m_state.billNumbers.clear();
    m_state.billBooksDept = payerDepartment();
    m_state.billBooks = type ? collection::LoadBillBooks(m_state.billBooksDept, type->code(), type->name())
                             : QList<BillBook>{};
    for (const BillBook &b : m_state.billBooks)
        Combo5->addItem(b.text);
    Combo5->setCurrentIndex(-1);
}

void frm停车费收费::Combo5_Click()
{
    LoadBillNumbers();
}

void frm停车费收费::LoadBillNumbers()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Combo8->clear();
    const QString text = Combo5->currentText();
    const QString book = text.left(text.indexOf(u' ') < 0 ? text.size() : text.indexOf(u' '));
    try {
        m_state.billNumbers = collection::LoadBillNumbers(book);
    } catch (const db::Error &e) {
        m_state.billNumbers.clear();
        QApplication::restoreOverrideCursor();
        msg::show(e.text());
        return;
    }
    for (const BillNumber &n : m_state.billNumbers)
        Combo8->addItem(n.票据编号, n.ID);
    Combo8->setCurrentIndex(Combo8->count() > 0 ? 0 : -1);
    QApplication::restoreOverrideCursor();
}

QString frm停车费收费::获取自定义编号()
{
    const BillTypeItem *type = chosenBillType();
    if (!type)
        return {};
    const QString prefix = type->code();
    Combo5->addItem(prefix + QStringLiteral(" 自定义票据"));
    Combo5->setCurrentIndex(0);
    LoadBillNumbers();
    const BillNumber n = CreateCustomBillNumber(prefix, payerDepartment());
    Combo8->addItem(n.票据编号, n.ID);
    Combo8->setCurrentIndex(Combo8->count() - 1);
    m_state.billNumbers.append(n);
    return QString::number(n.ID);
}
