#include "collection/frm停车费收费.h"

// The kind of collection the invoice panel's switches choose
// (collection_kind.h), and the switches following it: a switch the kind
// ignores is disabled, one it refuses is unticked as well, and each comes
// back as soon as another kind uses it.

#include "common/grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace collection;

CollectionSwitches frm停车费收费::switches() const
{
    CollectionSwitches s;
    s.eInvoice = Option2[0]->isChecked();
    s.advance = Check2->isChecked();
    s.noPrinting = Check6->isChecked();
    if (const BillTypeItem *t = chosenBillType()) {
        s.billTypeKind = t->kind;
        s.billTypeText = t->text;
    }
    s.billTypeLineLimit = m_state.maxInvoiceLines;
    s.paymentMethod = Combo3->currentIndex() >= 0 ? Combo3->currentText().trimmed() : QString();
    s.scanService = !m_state.scanPayUrl.isEmpty();
    s.scanPaid = !m_state.scanPaidReceivables.isEmpty();
    s.scanMethod = m_state.scanPaidMethod;
    for (const ReceivableRow &r : m_state.receivables)
        if (r.tick == Tick::Selected && !r.onLine)
            ++s.monthsWithoutLine;
    return s;
}

KindChoice frm停车费收费::currentKind() const
{
    return ChooseKind(switches());
}

void frm停车费收费::followKind(bool clearRefused)
{
    // A payment confirmed at another workstation meanwhile is no longer
    // waiting here.
    scanPaymentPending();
    const CollectionSwitches s = switches();
    const SwitchStates st = StatesFor(s);
    if ((st.clearAdvance || (clearRefused && st.advanceRefused)) && Check2->isChecked())
        Check2->setChecked(false);
    Check2->setEnabled(st.advanceEnabled);
    Check6->setEnabled(st.noPrintingEnabled);
    if (st.clearNoPrinting && Check6->isChecked()) {
        Check6->setChecked(false);
        Check6_Click();   // the book lists and dates as without it; follows the kind again
        return;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{Label1_18, Label1_19, Combo5, Combo8})
        w->setEnabled(st.booksEnabled);
    // A scan paid records the method it was paid with.
    if (s.scanPaid && Combo3->currentText() != m_state.scanPaidMethod) {
        const int i = Combo3->findText(m_state.scanPaidMethod, Qt::MatchExactly);
        if (i >= 0)
            Combo3->setCurrentIndex(i);
    }
    // ... on the date it was sent with, shown where the collection's date is.
    if (s.scanPaid && m_state.scanPaidDate.isValid() && DTPicker1->date() != m_state.scanPaidDate)
        DTPicker1->setDate(m_state.scanPaidDate);
    Combo3->setEnabled(st.methodEnabled);
    Command16->setEnabled(st.scanEnabled && !m_state.onlineRequestInFlight);
    Command12->setEnabled(st.confirmEnabled && !m_state.onlineRequestInFlight);
}

void frm停车费收费::Check2_Click()
{
    followKind();
}

void frm停车费收费::tickScanMonths()
{
    bool same = true;
    for (const ReceivableRow &r : m_state.receivables)
        if ((r.tick == Tick::Selected) != m_state.scanPaidReceivables.contains(r.ZJ_ID) &&
            (r.tick == Tick::Selected || r.tick == Tick::Empty))
            same = false;
    if (same)
        return;
    for (int row = 1; row <= m_state.receivables.size(); ++row) {
        const ReceivableRow &r = m_state.receivables.at(row - 1);
        if (r.tick == Tick::Empty || r.tick == Tick::Selected)
            setTick(row, m_state.scanPaidReceivables.contains(r.ZJ_ID) ? Tick::Selected : Tick::Empty);
    }
    linesFollowTicks();
}
