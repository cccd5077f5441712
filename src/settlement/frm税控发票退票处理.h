#pragma once
// The tax-control refund dialog: step one drives the invoicing program
// through the refund steps (it prints a negative invoice equal to the
// refunded one), step two records both bills as voided with their lines.
#include "settlement/tax_control_run.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the printing dialog passes: the invoice to refund.
struct TaxRefundRequest
{
    QString number;      // 原发票号码 (Text1)
    QString batch;       // its 入库单编号 (Text4)
    qint64 billId = 0;   // its 票据.ID (Text3's tag)
    QString reason;      // 退票原因 (Text3)
    QString amount;      // the invoice's total (Text2's tag)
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
    bool mayLeave();
    // Shows why the reason cannot be stored, if it cannot; true when it can.
    bool reasonFits();
    QString unrecordedText() const;

    taxcontrol::TaxProgramSettings m_settings;
    QPointer<taxcontrol::TaxControlRun> m_run;
    int m_tickMs = 250;
    QString m_purpose;
    bool m_ranWithoutNegative = false;   // a run printed no negative invoice, as the operator said
    bool m_toldUnrecorded = false;

    QLineEdit *Text1, *Text2, *Text3, *Text4;
    QComboBox *Combo1, *Combo2;
    QPushButton *Command1, *Command2, *Command3;
    QGroupBox *Frame1, *Frame2;
    QLabel *Label1[3];
};
