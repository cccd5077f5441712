#pragma once
// The tax-control invoice printing dialog: the settlement's invoice shown as
// the paper form, the tax-control book and its next free number, 打印发票
// driving the outside invoicing program, and the panel for a print that went
// wrong (refund it, print again). Hands the printed bill back through
// PrintInvoice().
#include "settlement/tax_control_run.h"
#include "settlement/kept_bills.h"
#include "settlement/tax_control_store.h"

#include <QDialog>
#include <QPointer>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// One invoice line as the caller passes it (texts as they are to be typed).
struct TaxInvoiceLine
{
    QString item;       // item name
    QString code;       // charge item code (SETUPSFXM.DH)
    QString price, quantity, amount;
};

struct TaxInvoiceFill
{
    QString payer;
    QList<TaxInvoiceLine> lines;   // the first three are shown and typed
    QString remark;
    QString total;                 // "0.00"
    QString totalInWords;
    QString exactTotal;            // the total to four decimals, the amount a refund records; empty: `total`
    // What the invoice bills: each print is kept over these months as printed
    // and not recorded (待核实事项) from before the program is driven until
    // the caller records it, a refund records it, or the operator says
    // nothing came out. No months: nothing is kept.
    qint64 registrationId = 0;
    QList<qint64> months;
    Money amount;
    // Kept bills over the months the caller's user already chose to print
    // another over: not asked about again.
    QList<qint64> anotherOver;
    // Bills issued in advance over the months the caller's user already
    // chose to print another over.
    QList<collection::AdvanceBillVoid> advanceOver;
    // The months the settlement writes off or removes besides: nothing is
    // printed while anything stands over one of them that its clearing would
    // refuse.
    QList<qint64> writtenOff;
    // The day the bill is dated (开票日期) as its recording will date it:
    // kept with each print, so that one recorded later is dated so.
    QDate billedOn;
    // The settlement's bill as confirmed: nothing is printed that its
    // recording would refuse (the listing changed meanwhile, …).
    std::optional<settlement::BillRecord> bill;
};

class frm税控发票打印 : public QDialog   // no Q_OBJECT: moc reads only ASCII
{
public:
    explicit frm税控发票打印(QWidget *parent = nullptr);
    ~frm税控发票打印() override;

    // Fills the form (after the opening, before showing).
    void Fill(const TaxInvoiceFill &fill);
    // Shows the dialog modally; the bill printed (the operator said it printed
    // correctly), or nullopt when the dialog closed without one.
    std::optional<taxcontrol::IssuedBillRef> PrintInvoice();
    // The bill handed back so far (set just before the dialog closes on Yes).
    const std::optional<taxcontrol::IssuedBillRef> &issuedBill() const { return m_issued; }
    // The kept row of the bill handed back (0: none kept), and the kept bills
    // the user chose to print over, the caller's among them: the caller
    // settles them with its recording.
    qint64 keptBill() const { return m_issued ? m_kept : 0; }
    const QList<qint64> &anotherOver() const { return m_anotherOver; }

    // Tests and the integration run shorten the 250 ms tick.
    void setTickInterval(int ms) { m_tickMs = ms; }
    bool isRunning() const { return m_run && m_run->isRunning(); }

    void 退票处理();
    // However the dialog ends, its print is no longer on its way.
    void done(int r) override;

private:
    void buildForm();
    void LoadBillBooks();
    void Combo2_Click();
    void Combo1_Click();
    void Command1_Click();
    void Command3_Click();
    void Option1_Click(int index);
    void runFinished();
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void reject() override;

    taxcontrol::TaxProgramSettings m_settings;
    QPointer<taxcontrol::TaxControlRun> m_run;
    std::optional<taxcontrol::IssuedBillRef> m_issued;
    QString m_failureReason;
    // The book and number of the run under way or last run: the number the
    // run copied from the program when it copied one (of the book that holds
    // it free, the chosen one first), else the one chosen when it started
    // (the lists are locked meanwhile). The bill is 0 when the stock holds
    // no free bill of that number: it is then kept without its key.
    QString m_runBatch, m_runNumber;
    qint64 m_runBillId = 0;
    // The last run's print was answered at another workstation while it was
    // printed (the months billed there): it can no longer be recorded here.
    bool m_settledElsewhere = false;
    // What the other workstation answered for it then.
    std::optional<collection::PrintedBillSettled> m_elsewhere;
    // Says so and leaves only 关 闭; true when it was.
    bool toldSettledElsewhere();
    settlement::PrintContext m_context;
    qint64 m_kept = 0;                 // the kept row of the last run's invoice, 0: none
    QList<qint64> m_anotherOver;
    // Keeps the last run's invoice as `what` under the number it printed.
    void keepPrinted(const QString &what);
    void forgetPrinted();
    // The print kept before the program is driven is on its way for the
    // other desks until the operator says what came out (renewed meanwhile);
    // then kept anew, or taken back, it no longer is.
    void startOnItsWay();
    void stopOnItsWay();
    // What a keep of this dialog whose commit never answered, and could not
    // be read back, is told as (its 明细): read again before the next print.
    QString m_unansweredKeep;
    QList<qint64> m_keptBeforeUnanswered;   // this run's prints told so before that keep
    collection::OnItsWayRenewal m_onWay{this, settlement::kPrintOnItsWaySeconds, [this](qint64 id) { return id == m_kept; }};
    bool m_panelOpen = false;   // the failure panel waits for a decision
    void endRun();
    bool mayLeave();
    // What became of a printed invoice not recorded here, as the stock and
    // the record of bills that are out hold it now, and what to do with it.
    QString printedBillNow(const QString &number, const QString &batch) const;
    int m_tickMs = 250;

    QFrame *Picture1, *Picture2;
    QComboBox *Combo1, *Combo2;
    QLabel *Label1[5];
    QLabel *Label2[27] = {};
    QLineEdit *Text[18] = {};   // Text1..Text17 (index = number)
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QRadioButton *Option1[5];
    QCheckBox *Check1, *Check2, *Check3;
};
