#pragma once
// The tax-control refund dialog: step one drives the invoicing program
// through the refund steps (it prints a negative invoice equal to the
// refunded one), step two records both bills as voided with their lines.
#include "settlement/tax_control_run.h"
#include "settlement/tax_control_store.h"
#include "settlement/kept_bills.h"
#include "collection/printed_bills.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the printing dialog passes: the invoice to refund.
struct TaxRefundRequest
{
    QString number;      // 原发票号码 (Text1)
    QString batch;       // its 入库单编号 (Text4)
    qint64 billId = 0;   // its 票据.ID (Text3's tag)
    QString reason;      // 退票原因 (Text3)
    QString amount;      // the invoice's total (Text2's tag)
    // What the refunded invoice billed: a negative invoice printed and not
    // recorded is kept over these months (待核实事项) from before the program
    // is driven; `keptBill`, the refunded invoice's own kept row, is settled
    // as voided with the refund. No months: nothing is kept.
    qint64 registrationId = 0;
    QList<qint64> months;
    qint64 keptBill = 0;
};

class frm税控发票退票处理 : public QDialog   // no Q_OBJECT: moc reads only ASCII
{
public:
    explicit frm税控发票退票处理(QWidget *parent = nullptr);
    ~frm税控发票退票处理() override;

    void Prefill(const TaxRefundRequest &request);
    void setTickInterval(int ms) { m_tickMs = ms; }
    bool isRunning() const { return m_run && m_run->isRunning(); }
    // The dialog was left with a message that named the refund as not
    // recorded: the caller need not say it again.
    bool toldUnrecorded() const { return m_toldUnrecorded; }
    // However the dialog ends, its negative invoice is no longer on its way.
    void done(int r) override;
    // The negative invoice the operator said came out (recorded or not), as
    // the program printed it (its number copied when it printed): its book's
    // batch and its number; empty when none or not known.
    QString negativeBatch() const { return m_negativeOut ? m_negative.batch : QString(); }
    QString negativeNumber() const { return m_negativeOut ? m_negative.number : QString(); }

private:
    void LoadBillBooks();
    void Combo1_Click();
    void Command1_Click();
    void Command2_Click();
    void runFinished();
    // Step two: the negative invoice is out and its number is to be recorded.
    void negativeInvoicePrinted();
    // After a run that went wrong or stopped midway: asks whether a negative
    // invoice came out all the same (否 by default).
    void askWhetherPrinted(const QString &lead);
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    // The negative invoice being printed stays on its way for the other desks
    // while this run and its questions last (renewed); stopped once its
    // outcome is known.
    void stopOnItsWay();
    bool mayLeave();
    // Shows why the reason cannot be stored, if it cannot; true when it can.
    bool reasonFits();
    // Refuses, with a message, a 原发票号码 or 入库单编号 other than the bill
    // the dialog was opened for, a bill issued or voided meanwhile, and a
    // code that is not digits; true when the refund may go on. It judges the
    // bill as last read (reloadRefunded).
    bool refundedBillIsTheOneOpened();
    QString refundProblem() const;
    // Reads the bill the dialog was opened for again by its key (locked
    // until the caller's transaction ends when `lock`).
    void reloadRefunded(bool lock);
    QString unrecordedText() const;
    // The bill the dialog was opened for (as loaded by its key), whatever
    // its boxes hold now.
    QString refundedNumber() const;
    QString refundedBatch() const;
    QString BatchOfBook() const;
    // The negative invoice kept over the refunded invoice's months until the
    // refund is recorded.
    void keepNegative(const QString &what);
    void forgetNegative();

    taxcontrol::TaxProgramSettings m_settings;
    QPointer<taxcontrol::TaxControlRun> m_run;
    int m_tickMs = 250;
    QString m_purpose;
    bool m_ranWithoutNegative = false;   // a run printed no negative invoice, as the operator said
    bool m_toldUnrecorded = false;
    bool m_negativeOut = false;          // the operator said a negative invoice came out
    // The bill the dialog was opened for, as loaded by its key.
    struct Refunded
    {
        qint64 id = 0;
        QString batch, number;
        bool found = false, issued = false, voided = false;
    } m_refunded;
    TaxRefundRequest m_request;
    qint64 m_negativeKept = 0;
    // The negative invoice's kept row on its way while this desk prints it.
    collection::OnItsWayRenewal m_onWay{this, settlement::kPrintOnItsWaySeconds, [this](qint64 id) { return id == m_negativeKept; }};
    // The book of the refund run under way or last run, and the number the
    // run copied from the program (empty: none).
    QString m_runBatch, m_captured;
    // The negative invoice as printed, fixed when the operator says it came
    // out: the book of the run and the number copied. The number is empty
    // when none was copied; the bill is 0 when the stock has no free bill of
    // that number (it is then kept without its key).
    struct Negative
    {
        QString batch, number;
        qint64 billId = 0;
        // The number was copied from the program (else it is the one the
        // run expected: the book's first free number when it started).
        bool copied = false;
    } m_negative;
    // The number the run under way (or last run) expects the program to
    // print: the first free number of the book when it started, kept by key
    // while the outcome is not known; 0: none.
    Negative m_expected;
    // Chooses the book and the number of the negative invoice printed.
    void showNegativePrinted();

    QLineEdit *Text1, *Text2, *Text3, *Text4;
    QComboBox *Combo1, *Combo2;
    QPushButton *Command1, *Command2, *Command3;
    QGroupBox *Frame1, *Frame2;
    QLabel *Label1[3];
};
