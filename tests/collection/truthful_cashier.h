#pragma once
// The truthful cashier: a model-based test of the fee window at two desks
// whose oracle is what really happened outside the program.
//
// Two desks (two fee windows in this process, each on a database connection
// of its own, each its own cashier) take random steps over a few payers:
// collect by every kind (a paper bill printed by the VAT invoicing program,
// a bill recorded without printing, no bill, a bill in advance, an
// e-invoice, a scan), let the outside party answer on time, late or never,
// leave a payer mid-question and come back, let the other desk act while a
// request is on its way or a question is open, create prepaid months,
// apply a discount, change a tax rate, settle a registration. Every
// question is answered truthfully from the fakes' record of what happened
// (is the invoice issued? was the customer charged? is the paper back?);
// where a question leaves a choice (record under this bill, go on, leave),
// the choice is random. A cashier who does something outside the program
// (red-reverses an invoice, pays money back, takes a bill back) does it in
// the fakes' world first, then says so.
//
// After every step the ledger's invariants hold. At the end every open
// matter is closed with true answers, and the ledger equals the outside
// record: every invoice issued is in exactly one record, every payment
// taken is collected once or recorded as paid back, every paper number
// printed is issued or voided. A state the truth cannot be recorded in
// fails the run, with the seed and the steps for replay.
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/outside_services.h"
#include "fakes/recording_desktop.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <random>

class frm停车费收费;
class frm增值税发票打印;
class frm结账步骤;
class frm税控发票打印;
class frm税控发票退票处理;
class QTimer;
class QWidget;
namespace collection {
class FoundEInvoiceDialog;
class PaidScanDialog;
} // namespace collection

namespace model {

// Faults known and being fixed elsewhere: while a name is listed here, the
// model keeps away from the state it leads to (its step is still there),
// so that the fixed seeds pass; the name is taken out as its fix lands.
// VT_MODEL_AWAITING="name;name" puts names in for one run (to see a seed
// pass that a fault stops), VT_MODEL_FIXED="name;name" takes them out.
QStringList awaitingFix();
// The VAT invoicing program's paper roll, and the book bills are written
// from by hand.
QString printerBook();
QString handBook();
// The other desk keeps away from the payer whose scan or e-invoice request
// is on its way (else it is asked about it, answers "not paid" / "not
// issued" truthfully as things stand, and the answer that comes after
// leaves a payment or an invoice in no record).
inline const QString kOnItsWayAnsweredElsewhere = QStringLiteral("a request on its way is answered at another desk");
// No tax rate change while an e-invoice may have been issued at the old
// rate, and the windows read the rate again after one (else the invoice
// found issued is refused for lines that differ from today's).
inline const QString kFoundEInvoiceAfterRateChange = QStringLiteral("a found e-invoice is refused after a tax rate change");
// The date of a found e-invoice is not compared with the day its money was
// taken.
inline const QString kFoundEInvoiceDatedWhenFound = QStringLiteral("a found e-invoice is dated the day it is found");
// A VAT export kept without its answer is closed only by resuming it: the
// cashier stops (取消) at any other question about it, confirms the scan it
// was sent for rather than releasing it, and no discount changes its
// months (else its printed number is left free in the stock).
inline const QString kKeptExportNumberLeftFree =
    QStringLiteral("a kept VAT export settled by another bill leaves its printed number free");
// Only a payer with nothing open is settled (else the settlement records
// its bill before its clearing refuses a month under a bill out).
inline const QString kSettlementPrintsBeforeRefusing = QStringLiteral("the settlement prints before it refuses a kept print");

// A registration's whole life (truthful_cashier_life.cpp).
// While a settled and cancelled registration's open matters are reached by
// no window, only a payer with nothing open is settled or cancelled, and no
// answer is made to arrive after both.
inline const QString kOpenMattersLostAtCancellation =
    QStringLiteral("an open matter of a settled and cancelled registration is reached by no window");
// A kept print's (a tax-control print's, a refund's negative invoice's, a
// VAT export's) wait is written by the desk's local clock and read in UTC:
// the waits are not checked, and the other desk keeps away from a payer
// whose settlement invoice is being printed.
inline const QString kPrintWaitByLocalClock =
    QStringLiteral("a kept print's wait is written by the desk's local clock and read in UTC");
// A desk whose program ended while its request was on its way, restarted
// within the wait, is told to wait for the workstation that sent it: the
// restarted desk does not turn to that payer within the wait.
inline const QString kRestartedDeskWaitsForItself =
    QStringLiteral("a desk restarted within its wait is told to wait for the workstation that sent it");
// A request on its way is told to wait "最长等待 N 秒" while its wait runs
// N seconds and a margin: the message is not compared with the wait.
inline const QString kWaitLongerThanTold =
    QStringLiteral("a request on its way waits longer than the message says");
// A tax-control invoice kept as printed and recorded afterwards (by the
// settlement run again, or at the front desk) is dated the day it is
// recorded, at the recording desk, not the day it printed: while listed,
// only an invoice recorded by the settlement that printed it is compared by
// its date.
inline const QString kKeptPrintDatedWhenRecorded =
    QStringLiteral("a kept tax-control print recorded afterwards is dated the day it is recorded");
// While the settlement's tax-control invoice prints (the gate before
// printing passed), the other desk creates months of that registration
// ahead: the invoice is printed and then refused at the recording ("应收记录
// 已被其他工作站处理"), printed for a settlement that stops. While listed,
// the other desk keeps away from a payer whose settlement is being printed.
inline const QString kSettlementPrintsOverChangedListing =
    QStringLiteral("the settlement prints before it refuses a listing changed meanwhile");
// After a bill in advance was voided at the settlement's question, a refusal
// says nothing was written: the settlement does not meet advance bills.
inline const QString kSettlementSaysNothingWritten =
    QStringLiteral("the settlement says nothing was written after it voided a bill in advance");
// A VAT export kept without its answer, resumed (at either desk, at once or
// days later), recorded its bill as the resuming window built it then: its
// lines at the tax rate that window had and its dates that day, not the
// lines the import file was sent with (what the invoicing program printed)
// nor the day it was printed and the money taken. (A kept export kept its
// kind, method and scan, but neither its lines nor its collection date; it
// now keeps them, and its import file, as an e-invoice request does.) While
// listed, the lines and dates of a paper bill whose answer came late or
// never are not compared.
inline const QString kResumedExportRebuilt =
    QStringLiteral("a resumed VAT export records the resuming window's lines and date, not those it was sent with");

struct Options
{
    quint64 seed = 1;
    int steps = 40;
    // Both engines run the same steps; the name is in the report.
    QString engine;
    // The oracle's own test: the cashier denies every payment and invoice
    // found on the platform (says not paid, not issued).
    bool liar = false;
};

// The kinds of collection a step may choose.
enum class Kind { Printed, NoPrinting, NoBill, Advance, EInvoice, Scan };
const char *kindName(Kind k);

struct Desk
{
    QString name;          // "A", "B"
    QString connection;    // the connection it works on
    QString userId, userName;
    frm停车费收费 *window = nullptr;
    QString zone;          // the time zone of its computer and database session
};

class CashierModel
{
public:
    explicit CashierModel(const Options &o);
    ~CashierModel();
    CashierModel(const CashierModel &) = delete;
    CashierModel &operator=(const CashierModel &) = delete;

    // Runs the steps, closes every open matter and compares the ledger with
    // the outside record. Empty when all held; else the report (seed,
    // steps, what failed).
    QString run();
    // Lies told (the liar's run).
    int lies() const { return m_lies; }
    // After run(): the end comparison once more, against the ledger as it
    // stands now (what a test changed since); its findings, empty when the
    // ledger still equals the record.
    QStringList compareAgain();

    // The answers and the dialog drivers (truthful_cashier_answers.cpp).
    msg::Answer answer(const msg::Shown &box);
    std::optional<QString> input(const msg::Shown &box);
    void driveModal();

private:
    // ---- set-up and desks
    void setUp();
    void tearDown();
    // While it lives, the desk is the one at work: its connection is the
    // thread's, its cashier logged in, its time zone the process's.
    struct DeskScope
    {
        DeskScope(CashierModel &m, Desk &d) : m(m), connection(d.connection), userId(gUserId), userName(gUserName)
        {
            gUserId = d.userId;
            gUserName = d.userName;
            m.m_deskStack << &d;
            m.applyZone(true);
        }
        ~DeskScope()
        {
            m.m_deskStack.removeLast();
            m.applyZone();
            gUserId = userId;
            gUserName = userName;
        }
        CashierModel &m;
        db::CurrentConnection connection;
        QString userId, userName;
    };
    Desk &desk(int i) { return m_desks[i]; }
    Desk &other(const Desk &d) { return d.name == m_desks[0].name ? m_desks[1] : m_desks[0]; }
    Desk *current() { return m_deskStack.isEmpty() ? nullptr : m_deskStack.last(); }
    qint64 shownPayer(Desk &d);

    // ---- steps
    struct StepChoice
    {
        int weight;
        std::function<void()> run;
    };
    void step(Desk &d, bool nested);
    void collect(Desk &d, Kind kind, bool nested);
    // "开始收款" (a month skipped before a ticked one ticked first): true
    // when the panel is open.
    bool startCollecting(Desk &d);
    // The panel is open: the kind's switches are set and it is pressed.
    void confirmAs(Desk &d, Kind kind, bool nested);
    void openPayer(Desk &d, qint64 registration);
    void prepaid(Desk &d, int months);
    void prepaidHere(Desk &d, int months);
    void deliverLateVatAnswers();
    void restartDesk(Desk &d);
    void newPayer();
    int payersWithRoom();
    void applyDiscount();
    void changeTaxRate();
    void settle(Desk &d);
    void closeEverything();
    void closePayer(Desk &d, qint64 registration);
    // The other desk acts now (a request of the desk at work on its way, or
    // a question open at it): one step, at the payer `prefer` more often
    // than not; with `modalAllowed` false none that opens a dialog or sends
    // a request.
    void otherDeskActs(bool modalAllowed, qint64 prefer);
    // What an outside party does with the next request.
    outside::Plan drawPlan(bool nested);
    // Sends a request (`send` presses the button) under `plan`: the wait is
    // long for an answer on time, short for one that comes late or never.
    // `key` is what the request carries that names it (a scan's payment
    // code, an e-invoice's remark): the service looks up by it what the
    // request was sent for (m_meant as the step set it) and its plan, so a
    // request read late, while another step is at work, is still the one
    // this desk sent. The desk's wait does not end before its service has
    // read the request, however busy the machine.
    void sendWith(const QString &key, const outside::Plan &plan, const std::function<void()> &send);
    struct Sent
    {
        outside::Meant meant;
        outside::Plan plan;
    };
    QHash<QString, Sent> m_sent;        // by the request's key
    QSet<QString> m_notYetRead;         // keys sent that their service has not read yet
    // What a request was sent for, by its key; a request the model did not
    // send through sendWith takes what the step at work meant.
    outside::Meant sentFor(const QString &key);
    outside::Plan planOf(const QString &key) const;

    // ---- the window's controls
    bool choose(QWidget *root, const QString &combo, const QString &startsWith);
    void setChecked(QWidget *root, const QString &box, bool on);
    bool press(QWidget *root, const QString &button);
    // Ticks exactly `exactly` when given, else unticks the last months.
    void tickPayerMonths(Desk &d, const std::optional<QSet<qint64>> &exactly, int untickLast);

    // ---- the answers' lookups and the dialogs
    QString requestNamed(const QString &details);
    std::optional<bool> keptBillVoided(const QString &bill);
    bool keptExportOfScan(const QString &order);
    void driveVat(frm增值税发票打印 *d);
    void drivePaidScan(collection::PaidScanDialog *d, int times);
    void driveFoundEInvoice(collection::FoundEInvoiceDialog *d, int times);
    void driveSettlementSteps(frm结账步骤 *s);

    // ---- the world and the oracle
    qint64 pickPayer(bool quietOnly);
    bool mayTake(qint64 payer, bool quietOnly);
    bool payerHasOpenMatter(qint64 registration);
    bool keptExportOver(qint64 registration);
    QList<qint64> payersWithOpenMatters();
    void checkInvariants(const QString &when);
    QString summary();
    void compareWithOutsideRecord();
    void note(const QString &line);      // the step log
    void fail(const QString &what);      // a finding: ends the run
    int rnd(int n);                      // 0..n-1
    bool chance(double p);
    void advanceClock();
    bool fixed(const QString &fault) const { return !m_awaiting.contains(fault); }
    // The payer whose request is on its way, for the other desk to turn to
    // (none while that is awaiting its fix).
    qint64 onItsWayPayer() const { return fixed(kOnItsWayAnsweredElsewhere) ? m_onItsWay : 0; }

    // Truth about a bill's paper: back with the cashier (voided) or with
    // the customer; decided the first time it is asked, and kept.
    bool paperBack(const QString &bill);
    void settleRefunds();

    // ---- the oracle's record and the end comparison (truthful_cashier_oracle.cpp)
    // What a request is sent for is stamped on it as it reaches its fake
    // service: a step sets m_meant (meantHere) before it sends one. What the
    // cashier does by hand (a bill written from the book or numbered by the
    // program, a bill in advance, no bill, the settlement's bill) is the
    // model's own record, kept once the program says it is recorded.
    struct Handed
    {
        outside::Meant meant;
        QString kind;                     // kindName(), or "settlement's bill"
        QString book, number;             // the bill written (empty: no bill)
        qint64 customAfter = 0;           // a custom number: made after this ID
        bool advance = false;
        QList<outside::SentLine> lines;   // the lines shown, as written on it
        QString underEarlier;             // recorded under this bill out instead
        QString buyer;                    // the payer written on it (付款人)
    };
    outside::Meant meantHere(Desk &d);
    // Presses 确定 of a collection by hand (no bill, a bill written or in
    // advance), recording what was handed over once the program says so.
    void confirmByHand(Desk &d, Kind kind);
    void expectSettlementBill(Desk &d, QWidget *settlement, qint64 registration);
    // The program said the collection at the desk at work is recorded.
    void handedOver();
    // The cashier said yes to recording the collection under a bill out.
    void recordedUnder(const QString &bill);
    // Boxes that only tell (确定): those the program shows as it works; any
    // other fails the run.
    bool knownNotice(const QString &text) const;
    QString paperKey(const QString &bill) const;
    void compareWhatWasIssued();
    void comparePapers();
    void compareMonthsCollected();
    // Every month is billed (with the rows a discount added to it) at the
    // charge of its item that covers it: the months, as texts, that are not.
    QStringList monthsOffTheirCharge(QSet<QString> *keys = nullptr);
    // The months collected before the run began (the demo data's), and the
    // months billed off their charge then.
    void noteLedgerAtStart();
    QSet<qint64> m_collectedAtStart;
    QSet<QString> m_offChargeAtStart;
    std::optional<outside::Meant> m_meant;
    QHash<QString, Handed> m_confirming;   // desk -> what its 确定 records
    QList<Handed> m_handed;

    Options m_o;
    std::mt19937_64 m_rng;
    QStringList m_awaiting;
    QList<Desk> m_desks;
    QList<Desk *> m_deskStack;
    std::unique_ptr<outside::FakeScanService> m_scan;
    std::unique_ptr<outside::FakeEInvoiceService> m_einvoice;
    std::unique_ptr<outside::FakeVatProgram> m_vat;
    std::unique_ptr<msg::Recorder> m_shown;
    std::unique_ptr<QTimer> m_driver;
    QString m_vatRoot;
    QList<qint64> m_payers;          // registrations in play
    QSet<qint64> m_settled;
    QHash<QString, bool> m_paper;    // bill -> back with the cashier
    QHash<qint64, int> m_discounts;  // registration -> discounts applied
    QHash<QString, QDate> m_sentOn;  // e-invoice remark -> the day its money was taken
    QHash<QString, QDate> m_scanSentOn;  // payment code -> the day it was scanned
    QStringList m_log;
    QStringList m_failures;
    QStringList m_truthRefused;      // a true answer the program did not take
    QSet<QString> m_boxesInTransaction;   // boxes shown while a transaction was open
    int m_step = 0;
    int m_serial = 0;                // payment codes, remarks, numbers
    int m_nesting = 0;
    bool m_nestedModalAllowed = true;
    qint64 m_preferPayer = 0;        // the payer the desk at work is at
    bool m_closing = false;          // the end: every matter is closed
    bool m_inVatDialog = false;
    bool m_vatGivingUp = false;
    qint64 m_onItsWay = 0;           // the payer whose request is out now
    std::optional<outside::Plan> m_plan, m_vatPlan;
    QString m_askedCode, m_askedRequest, m_refundPending;
    // Money the cashier said to pay back, paid back once the program has
    // recorded it so.
    struct Refund
    {
        QString order;
        qint64 cents = 0;
        bool release = false;   // the whole payment released, else its overcharge
        QString user;
    };
    QList<Refund> m_refunds;
    QHash<QString, int> m_refundsDone;
    int m_lies = 0;
    QDateTime m_now;
    QSet<QObject *> m_driving;       // dialogs being driven now

    // ---- a registration's whole life (truthful_cashier_life.cpp): the
    // settlement with a printed bill (the tax-control program driven
    // through the desktop) and every way of payment, its red reversal, the
    // cancellation, a period closed and opened again, a program ending while
    // its request is on its way, late answers, and each desk in a time zone
    // of its own.
    void lifeSetUp();
    void lifeTearDown();
    void addLifeSteps(QList<StepChoice> &choices, Desk &d, bool nested, bool quiet);
    // The desk at work (none: the back office, in desk A's zone) sets the
    // process's time zone and the workstation clock; entering, its
    // database session's too.
    void applyZone(bool entering = false);
    // A registration settled as of today at desk `d` (any payer that may
    // be: 0), its bill printed by the tax-control program or recorded
    // without printing, paid in any way the settlement offers.
    void settleWithBill(Desk &d, qint64 payer = 0);
    // A settled registration cancelled (注销) in the registration window.
    void cancelRegistration(Desk &d, qint64 payer = 0);
    void closePeriod();
    void openPeriod();
    // Now and then (drawn from a stream of its own, so that a run that
    // never meets it takes the steps it took before) a step of desk `d`
    // is a write at the same instant as the accounting program closes the
    // period: true when it was.
    bool sameInstantPreempts(Desk &d);
    // Desk `d` collects (no bill, a bill written, in advance, a scan, an
    // e-invoice) on its today while, on a connection of its own in another
    // thread, the accounting program closes D01's period up to that day and
    // commits while the desk's write is under way; nothing the close did not
    // see may then be recorded on a day in the closed period.
    void closeAtTheSameInstant(Desk &d);
    // Now and then (a stream of its own again, one draw per step) a step of
    // the desk at work meets, at its first question whose 是 records a
    // collection by hand (no bill, a bill written or in advance), the
    // accounting program closing D01's period up to the desk's today
    // meanwhile: the collection must be refused by its write, nothing
    // recorded in the closed period; after the step the period is opened
    // again and the desk collects that payer again.
    void closeWhileAsked(const msg::Shown &box);
    void periodOpensAfterTheQuestion();
    // Now and then (a stream of its own) a step is a scan whose service
    // takes the money only after the other desk looked: the desk stalls
    // past its wait, the other desk is told the outcome is unknown, answers
    // "not paid" as the platform shows it then, and collects the same
    // months by another kind; then the payment comes, and what its months
    // no longer cover is owed back to the customer.
    void scanPaidAfterItsMonthsWereTakenElsewhere(Desk &d);
    // The draws of these steps' streams, one each per step of a desk at
    // work (not of one acting meanwhile): true when the step was one of
    // theirs.
    bool lifePreempts(Desk &d);
    // The program of desk `d` ends while its scan or e-invoice request is on
    // its way; it starts again, and turns to that payer within the wait now
    // and then.
    void endMidWait(Desk &d);
    // A VAT export's late answer, read at the front desk.
    void lateAnswerRead(Desk &d);
    // Desk `d` stalls past the wait of its request; the other desk answers
    // it as things stand, and (while open matters stay reachable after it)
    // settles and cancels the registration; then the answer comes.
    void lateAnswerAfterSettlement(Desk &d);
    void turnToCancelledPayer(Desk &d);
    qint64 settleablePayer();
    bool lifeMayTake(qint64 payer);
    void lifeOpensPayer(Desk &d, qint64 registration);
    // Runs `act` at the other desk while the desk at work waits.
    void asOtherDesk(const std::function<void(Desk &)> &act);
    // Boxes: every one is seen first (checks of what is told), the
    // questions of the new steps are answered, the tax-control print's and
    // refund's dialogs and the settlement steps are driven.
    void lifeSees(const msg::Shown &box);
    std::optional<msg::Answer> lifeAnswer(const msg::Shown &box);
    // The boxes that only tell, of the settlement, the cancellation, the
    // tax-control dialogs and the closed period.
    bool lifeKnowsNotice(const QString &text) const;
    std::optional<bool> taxBillVoided(const QString &bill);
    bool lifeDrives(QWidget *modal);
    bool lifeDrivesSteps(frm结账步骤 *s);
    void driveTaxPrint(frm税控发票打印 *d);
    void driveTaxRefund(frm税控发票退票处理 *d);
    void taxProgramEvent(const QString &event);
    void taxPrints(bool negative);
    // A request on its way from the desk at work: its program may end now,
    // or stall past its wait.
    void lifeWhileOnItsWay(const outside::Plan &plan);
    void lifeAfterSend();
    void waitsPass();
    void lifeBeforeClosing();
    void lifeCompare();
    // Every wait as long as it promises, by the clock its readers use.
    void checkWaits(const QString &when);
    // The print or export on its way from the desk at work over `payer`'s
    // months is on its way for every other desk.
    void checkPrintOnItsWay(qint64 payer, const QString &what);
    QString lifeSummary();

    QDateTime m_utc;                 // the moment, whatever the zone
    QString m_zoneNow;               // the process's time zone now
    QByteArray m_savedTz;
    bool m_hadTz = false;
    // What the tax-control program printed (its paper): positive invoices
    // and the negative invoices of refunds.
    struct TaxInvoice
    {
        QString number;
        bool negative = false;
        QString refunds;             // the number a negative invoice reverses
        bool garbled = false;        // came out wrong, and the cashier sees it
        bool voided = false;         // voided in the program by the cashier
        bool redReversed = false;    // a negative invoice printed for it
        QString desk, payer, amount;
        QDate day;                   // the desk's day it printed on
        qint64 registration = 0;     // the settlement it was printed for
        bool recordedAtOnce = false; // recorded by the settlement that printed it
        qsizetype logMark = 0;       // the step log's length when it printed
    };
    struct TaxPlan
    {
        bool prints = true;
        bool garbled = false;
    };
    QList<TaxInvoice> m_tax;
    QStringList m_taxRoll;           // its paper roll: the numbers to come
    QString m_taxShown;              // its number box: the last printed
    QList<TaxPlan> m_taxPlans, m_refundPlans;   // for the runs to come
    int m_taxRun = -1;               // what the run under way printed (index), -1 none
    QString m_taxField, m_taxPayer, m_taxAmount, m_taxOriginal, m_taxMove;
    qint64 m_printingPayer = 0;      // the settlement being printed for
    QString m_printingDesk;
    std::unique_ptr<ScopedRecordingDesktop> m_desktop;
    QSet<qint64> m_cancelled;
    QList<qint64> m_closedPeriods;   // 封帐 rows the model added, still there
    // A request whose program ended while it was on its way.
    struct Ended
    {
        qint64 hold = 0;
        qint64 payer = 0;
        QString desk;
        QDateTime deadline;          // 等待截止 as it stood when the program ended
        QDateTime until;             // its wait over, by the model's clock
        int step = 0;                // the step it ended at
        bool passed = false;         // its wait is over
    };
    QList<Ended> m_ended;
    bool m_ending = false;           // the desk at work ends when its request returns
    qint64 m_endingHold = 0;
    QString m_restartPending;        // the desk whose program starts again
    bool m_stalling = false;         // the desk at work stalls past its wait
    bool m_stallBoth = false;        // ... and the other desk settles and cancels meanwhile
    QString m_advanceVoided;         // a bill in advance the settlement voided
    std::optional<outside::Plan> m_forcedPlan;   // the next request's, when a step decides it
    qint64 m_forcedPayer = 0;        // the next collection's payer, when a step decides it
    QHash<QString, int> m_lifeCounts; // what the new steps met, for the summary
    std::mt19937_64 m_sameInstantRng; // whether a step is a write at the same instant as a close
    bool m_sameInstantHeld = false;   // the accounting program's close is written and not committed
    // The period closed while a question was open, until the step is over.
    struct ClosedWhileAsked
    {
        qint64 id = 0;               // its 封帐 row
        QDate day;                   // closed up to the desk's today
        QSet<QString> seen;          // what the close totalled
        QString desk;
        qint64 payer = 0;
        Kind kind = Kind::NoBill;    // the collection the question was for
    };
    std::mt19937_64 m_closeWhileAskedRng;  // whether a step meets a close while a question is open
    bool m_closeWhileAskedArmed = false;   // this step does, at its first such question
    std::optional<ClosedWhileAsked> m_closedWhileAsked;
    std::mt19937_64 m_lostElsewhereRng;    // whether a step is a scan paid after its months were taken elsewhere
    Kind m_stallKind = Kind::NoBill;       // how the other desk collects while the desk at work stalls

    // ---- the settlement and the cancellation over open matters
    // (truthful_cashier_matters.cpp). Now and then (a stream of its own, as
    // the close at the same instant) a step of desk `d` settles or cancels a
    // payer that has an open matter: true when it was.
    bool openMatterPreempts(Desk &d);
    // The payer's open matters as this system counts them (a 待核实事项 row
    // not closed, a month paid by a scan and not confirmed, a month under a
    // bill issued in advance), each named by its key; the model closes
    // every one at the end.
    QStringList openMattersOf(qint64 registration);
    // The settlement of `payer` is about to be confirmed, or its
    // registration cancelled: what is open now is known.
    void mattersBefore(qint64 payer) { m_mattersBefore = openMattersOf(payer); }
    // The cancellation of `payer` went through: no matter known before it
    // may still be open.
    void cancelledWithMatters(qint64 payer);
    // Boxes: "结账处理完成" over a matter known open fails the run; the
    // refusals over open matters are known notices.
    void mattersSee(const QString &text);
    bool mattersKnowNotice(const QString &text) const;
    std::mt19937_64 m_openMatterRng;  // whether a step settles or cancels a payer with an open matter
    QStringList m_mattersBefore;      // the open matters of the payer being settled or cancelled

    // ---- the other desk between a desk's checks and its statement
    // (truthful_cashier_races.cpp): now and then (drawn from a stream of its
    // own) a step of desk `d` is a scan or a collection by hand during whose
    // question the other desk scans the same months, or sends a request over
    // them that is never answered: true when it was.
    void racesSetUp();
    bool racesPreempt(Desk &d);
    void scanBetweenChecksAndStatement(Desk &d);
    void unknownOutcomeBetweenChecksAndStatement(Desk &d);
    // Now and then (a stream of its own, drawn first on every step of a desk
    // at work) a step of desk `d` is an e-invoice request whose checks have
    // all passed when, before its statement stores it, the other desk scans
    // the same months and the customer pays: true when it was.
    bool eInvoiceRacePreempts(Desk &d);
    void eInvoiceBetweenChecksAndStatement(Desk &d);
    // Run just before a request's statement (the program's hook before an
    // attempt is stored): the other desk scans the race's months, once.
    void eInvoiceRaceActs();
    QList<qint64> raceOpens(Desk &d, qint64 payer);
    bool raceOtherTicks(Desk &b, qint64 payer, const QList<qint64> &months);
    // The question the race waits for is open: the other desk acts, and the
    // cashier answers.
    std::optional<msg::Answer> racesAnswer(const msg::Shown &box);
    bool racesKnowsNotice(const QString &text) const;
    struct Race
    {
        QString desk;                 // the desk whose question is open
        qint64 payer = 0;
        QList<qint64> months;
        bool scan = false;            // the other desk scans (else sends an e-invoice)
        bool met = false;             // the question was open and the other desk acted
        bool otherStored = false;     // the other desk's request is stored over the months
        QString otherDesk, otherCode;
    };
    std::optional<Race> m_race;
    std::mt19937_64 m_racesRng;
    std::optional<Race> m_eInvoiceRace;   // the e-invoice request's, while its step runs
    std::mt19937_64 m_eInvoiceRaceRng;

    // ---- the guards of the last writes (truthful_cashier_guards.cpp): now
    // and then (one draw per step of a desk at work, from a stream of its
    // own) a step is a late answer after a settlement and then 注销, the
    // other desk writing over a registration while its settlement's
    // tax-control invoice prints, or a write while another program holds
    // its lock past the bound: true when it was.
    void guardsSetUp();
    bool guardsArm();   // the step's draw
    bool guardsPreempt(Desk &d, bool armed);
    void lateAnswerThenCancel(Desk &d);
    void othersWhileSettlementPrints(Desk &d);
    // The settlement's print of `payer` is kept (printing): the other desk
    // tries every write the kept invoice holds back.
    void whileSettlementPrints(qint64 payer);
    void writeWhileLockHeld(Desk &d);
    void foundUnderAnotherNumber(Desk &d);
    // The found e-invoice dialog: the number the cashier types by mistake
    // first (another request's kept e-invoice), once, while a step asks it.
    std::optional<std::pair<QString, QString>> slipNumber(const QString &code, const QString &number);
    void slipRefused(const QString &code, const QString &number, qint64 payer);
    bool m_slipNext = false;
    void guardsSee(const msg::Shown &box);
    bool guardsKnowNotice(const QString &text) const;
    std::mt19937_64 m_guardsRng;      // whether a step is one of these
    std::mt19937_64 m_guardsDrawRng;  // their own draws
    bool m_stallSettleOnly = false;   // the other desk settles (and does not cancel) while the desk stalls
    bool m_settlePrinted = false;     // the next settlement prints its bill, as of today
    qint64 m_printWatch = 0;          // the settlement whose print the other desk writes over
    bool m_printWatched = false;
    bool m_lockHeld = false;          // another program holds the lock the desk at work writes under
    QStringList m_lockTold;           // what the desk at work was told meanwhile
};

} // namespace model
