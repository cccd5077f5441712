#pragma once
// The settlement steps: the bill, the refund voucher, the clearing of the
// ledger (with the registration marked settled), finish. One click of "确定"
// per step; each step is one transaction that claims its own months, so a
// settlement run again after it stopped halfway continues where it stopped.
// "取消" closes the dialog before the first step, and after a step that
// failed; a step refused for good (the registration or its months changed
// meanwhile) ends the dialog. Either way the dialog says what stays written.
#include "settlement/settlement_store.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

namespace settlement {
struct SettlementPlan
{
    bool billDue = false;
    bool refundDue = false;
    BillRecord bill;
    VoucherInput voucher;
    ClearInput clear;
};
} // namespace settlement

class frm结账步骤 : public QDialog   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm结账步骤(settlement::SettlementPlan plan, QWidget *parent = nullptr);

    // True once step 4 was reached: everything was written.
    bool completed() const { return m_completed; }
    // A step was refused for good (the registration settled at another
    // workstation or gone, a bill no longer as shown): the figures shown
    // are no longer the ones to settle.
    bool endedForGood() const { return m_endedForGood; }
    // True once any step has written something.
    bool anyDone() const { return m_anyDone; }
    // The step "确定" runs now: 0 bill, 1 voucher, 2 clearing, 3 finish.
    int currentStep() const { return m_step; }
    const settlement::SettlementPlan &plan() const { return m_plan; }

    void Command1_Click();
    void Command2_Click();

protected:
    void reject() override;
    void showEvent(QShowEvent *e) override;

private:
    void moveTo(int step);
    bool runStep(int step);
    bool runBillStep();
    // Before a bill is printed or recorded: months billed in advance and
    // bills kept as printed and not recorded over them are asked about
    // (否 by default). False: nothing more is done at this step.
    bool askAboutAdvanceBills(settlement::BillRecord &bill);
    enum class Kept { Go, Stop, Recorded };
    Kept askAboutKeptBills(settlement::BillRecord &bill);
    void billRecorded(const settlement::BillRecord &bill);
    // Ends the dialog after a refusal for good, saying what stays written.
    void endForGood(const QString &reason);
    bool m_endedForGood = false;
    QString writtenSoFar() const;

    settlement::SettlementPlan m_plan;
    QLabel *Label1[4] = {};
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    int m_step = 0;
    bool m_anyDone = false;
    bool m_completed = false;
    bool m_failed = false;        // a step failed: "取消" is the way out
    QStringList m_written;        // what the steps done have written
    QStringList m_answered;       // what the steps' questions settled at once (a bill voided, a refund recorded)
    // A printed bill not recorded yet (it is kept as "已打印票据"): the next
    // "确定" records it without printing again.
    std::optional<settlement::BillRecord> m_printed;

};
