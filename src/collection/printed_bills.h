#pragma once
// Bills out for months whose collection is not recorded: a paper bill, VAT
// invoice, tax-control invoice or e-invoice printed or issued whose
// recording was refused or never came (the program ended, the dialog was
// left), and an export handed to an invoicing program that may print it.
// Each is kept as a "已打印票据" row of 待核实事项 over its months, stored
// by whichever window prints (the front desk, the settlement steps, the
// tax-control dialogs) and read by every way of printing, invoicing or
// recording those months, at any workstation, so that a second bill for the
// same months is issued only after the user said so. A kept bill is settled
// with who, when and what became of it: recorded as the collection, voided,
// or another bill issued in its place.
#include "collection/collection_holds.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace collection {

// What a kept bill is for.
namespace bill_purpose {
inline QString collection() { return QStringLiteral("收款"); }
inline QString refund() { return QStringLiteral("退票"); }   // the negative invoice of a refund
} // namespace bill_purpose

// A VAT export as it was handed to the invoicing program: what the invoice
// printed for it is recorded with once its answer is read, at whichever desk
// and on whatever day, whatever the tax settings say by then: the collection
// date, the bill's date, its buyer's texts, who issued it and who took the
// money, its lines, each month on its line at what it stood at, and the
// import file as written (which an export resumed hands over again).
struct ExportSent
{
    QDate 收款日期, 开票日期;
    QString 付款人, 税号, 地址, 账号, 备注, 开票人, 收款人;
    QList<InvoiceLine> lines;
    QList<SentMonth> months;
    QString importFile;
    // Kept with all of the above. An export kept by an earlier version kept
    // none of it: only its dates are known then (the day it went), and the
    // lines and texts are those of the window recording it.
    bool stored = false;
};

struct PrintedBill
{
    qint64 DJ_ID = 0;
    QList<qint64> receivables;   // ZJ_ID of the months the bill covers
    Money amount;
    // The bill of the stock it is, by key: every guard joins on these. An
    // empty number names none (only a document is known so far).
    QString batch, number;
    // How it is told to people when not as "<batch> <number>" (a number
    // being printed, a VAT export's document).
    QString shown;
    // A VAT export not yet answered: its document number.
    QString document;
    QString what;                // why it is kept ("税控发票已打印，收款没有记录", …)
    QString purpose = bill_purpose::collection();
    // The print is under way, or ended without its outcome: the number is
    // held, but no collection is recorded as this bill until it is known.
    bool outcomeUnknown = false;
    // On paper but never to be recorded as the collection's bill (its print
    // was answered wrong): it can only be answered voided.
    bool notRecordable = false;
    // A refund's negative invoice: the kept bill (its ID) it refunds.
    qint64 refundOf = 0;
    // Kept over those of its months still unpaid only (read under their
    // locks): an e-invoice the service issued after some of its months were
    // collected elsewhere is no bill of those, only one to red-reverse (its
    // 月份 still names them). With none left unpaid it holds no month, and is asked
    // about when its payer is chosen (OpenMattersOfPayer). One its
    // registration has recorded as a bill already (found issued and
    // recorded at another desk while this desk's answer was late) is that
    // bill, nothing to red-reverse: it is not kept at all (KeepPrintedBill
    // returns 0).
    bool overUnpaidOnly = false;
    // A VAT export: what it was sent for (the kind of collection, the
    // payment method and its wallet, the scan payment it is the bill of),
    // so that resuming it records exactly that collection.
    QString kind, method, wallet;
    QString 交易单号, 商户订单号;
    // ... and what it was handed over with.
    std::optional<ExportSent> sent;
    QString user;                // who printed it
    QDateTime when;
    // The day it printed, as its recording at that moment would date the
    // bill (开票日期): a later recording dates it so.
    QDate printedOn;
    // A settlement's tax-control invoice: while it is kept open no writer
    // changes its registration's months or dates (ledger::settlementInvoiceKept).
    bool settlementInvoice = false;
    // Kept only while none of its months is collected or settled (checked
    // under the months' locks): a VAT export kept again for its answer is
    // never kept over months another desk collected meanwhile. Only for a
    // bill that names no number of the stock.
    bool onlyWhileUnpaid = false;
};

// The day a kept print printed, as its recording is to date the bill
// (开票日期) whenever and wherever it is recorded: the day stored with it,
// or for a print kept by an earlier version the day it was kept.
inline QDate PrintedOn(const Hold &h) { return h.打印日期.isValid() ? h.打印日期 : h.发生时间.date(); }

// Keeps a printed bill for its months; returns the row's ID (0 when
// onlyWhileUnpaid and a month was collected: nothing is kept). Throws
// db::Error when it cannot be stored. It names its bill of the stock by key
// only while the stock has that number free and no other kept bill names
// it: a number issued, voided or kept for another collection is never kept
// as this bill (the text then says so, and no key is stored). Returns 0,
// keeping nothing, for an e-invoice already recorded (overUnpaidOnly; its
// turn taken first, TakeTurnOnEInvoice). A VAT export is kept with what it
// is sent with (`sent`).
qint64 KeepPrintedBill(const PrintedBill &bill);

// The bill an answered request issued, kept in place of that request (an
// e-invoice whose recording was refused for good: its months collected or
// changed elsewhere meanwhile), in one transaction: the bill kept as
// KeepPrintedBill keeps it, and the request withdrawn. Nothing is withdrawn
// unless the keeping commits with it: any failure (a lock wait past the
// bound, a lost connection) throws and leaves the request open with its
// answer. Returns what KeepPrintedBill returns.
qint64 KeepInsteadOfRequest(const PrintedBill &bill, qint64 request);

// The kept bills of these months' collection, not settled yet, that cover
// any of them, oldest first. The negative invoice of a refund under way is
// not a bill of the months: the refund dialog settles it.
QList<Hold> PrintedBillsOver(const QList<qint64> &receivables);

// How a kept bill is told: "<batch> <number>" as it was kept (or as it was
// described), and "（退票的负数发票）" after a refund's negative invoice.
QString PrintedBillText(const Hold &h);

// What a kept bill says once more is known of it (the printed number and
// its book, by key, why it is still kept; `shown` as for PrintedBill).
// False when it was settled meanwhile: then it keeps what it said. A number
// that is not free is not named by key, as for KeepPrintedBill.
bool UpdatePrintedBill(qint64 id, const QString &batch, const QString &number, const QString &what,
                       const QString &shown = {});

// Asks, for every kept bill over these months, "所选月份已打印过票据 …，但收款
// 没有记录（该票据应作废）。" followed by `question` ("是否要再打印一张票据？"),
// with 否 as the default. False at the first 否 (nothing is issued then).
// On 是 to all, `accepted` receives the bills' IDs: the caller settles them
// together with the recording of the new bill (CollectionRecording::settles,
// or SettlePrintedBills), so that a new print that is cancelled or refused
// leaves them kept.
bool AskAnotherBill(const QList<qint64> &receivables, const QString &question, QList<qint64> *accepted,
                    QWidget *parent = nullptr);

// A bill issued in advance (预开票据) over months still unpaid: the months
// carry its number until the money is collected under it.
struct AdvanceBill
{
    QString batch, number;        // 票据入库单编号, 发票号码 as the months carry them
    qint64 billId = 0;            // the 票据 row, 0 when the stock has none of that number
    Money amount;                 // the bill's 金额
    QList<qint64> receivables;    // the months among those asked about that carry it
    bool inAdvance = false;       // the 票据 row is issued in advance (预开) and not void
    QList<qint64> unpaidMonths;   // every unpaid month that carries it, asked about or not
};

// The bills issued in advance over any of these months (unpaid months
// carrying a bill number), by batch and number.
QList<AdvanceBill> AdvanceBillsOver(const QList<qint64> &receivables);

// "入库单 …，票据号码 …，金额 … 元，月份 …": the bill and the months still
// unpaid that carry it.
QString AdvanceBillText(const AdvanceBill &b);

// Why the collection of the months `ticked` cannot be recorded under this
// bill issued in advance, empty when it can: it must be that very bill of
// the stock, still issued in advance, and the months ticked exactly the
// months still unpaid that carry it, each at the amount billed (its income
// written when the bill was issued), together the bill's amount. The
// recording itself checks the same in its statements.
QString AdvanceBillMismatch(const AdvanceBill &b, const QList<qint64> &ticked);

// A bill issued in advance over months that are collected under another
// bill (or none): it may not stay valid, so the recording voids it, and its
// months that are not collected now lose its number (they are due again,
// without a bill). Named as the cashier was shown it.
struct AdvanceBillVoid
{
    qint64 billId = 0;          // the 票据 row, 0 when the stock has none of that number
    QString batch, number;      // 票据入库单编号, 发票号码 as the months carry them
    bool inAdvance = false;     // shown still issued in advance: voided only while it still is
    QString reason;             // 作废原因
};
AdvanceBillVoid VoidOf(const AdvanceBill &bill, const QString &reason);

// A kept bill settled by a recording, with the answer stored for it.
struct KeptBillAnswer
{
    qint64 hold = 0;
    QString answer;
};

// What a recording settles of the bills out over its months. Settled first
// thing in the recording's transaction, before any bill row and any month:
// every writer takes a kept bill's hold, then bill rows, then the ledger, so
// that two workstations settling and recording the same bill take turns
// instead of waiting on each other crosswise. A recording refused leaves them
// as they were.
struct BillsOutSettled
{
    QList<KeptBillAnswer> printed;   // kept bills over the months, each with its answer
    QList<qint64> withdrawn;         // kept exports whose bill this recording is: taken back
    QList<AdvanceBillVoid> advance;  // bills issued in advance that this recording voids
    QString by;                      // who settles them (核实人, 作废人)
    bool isEmpty() const { return printed.isEmpty() && withdrawn.isEmpty() && advance.isEmpty(); }
};

// The answers of `s` as they are stored with a request sent over the
// months (kept bills, then bills issued in advance).
QList<BillOutAnswer> AnswersOf(const BillsOutSettled &s);

// What the recording of a request found issued later settles, from the
// answers stored with it: the kept bills still open and the bills issued in
// advance (each as it stands now: one voided or recorded since is no longer
// voided by it, only its unpaid months are released). Read inside the
// recording's transaction, which then settles them as a recording does.
BillsOutSettled SettlesOfAnswers(const QList<BillOutAnswer> &answers, const QString &by);

// A kept bill that a recording was to settle was settled (or taken back) at
// another workstation meanwhile: what became of it there. Nothing of the
// recording stays.
class PrintedBillSettled : public std::runtime_error
{
public:
    PrintedBillSettled(qint64 hold, QString shown, QString by, QDateTime at, QString answer);
    qint64 hold;
    QString shown, by;
    QDateTime at;
    QString answer;   // empty when it was taken back (no longer kept)
    // Still open, but a bill that is never recorded as a collection's bill
    // (its print was answered wrong, or a refund of it started meanwhile).
    bool notRecordable = false;
    // Still open: a VAT export whose invoicing program's answer has not been
    // read, which no answer about its paper settles until it is.
    bool answerUnknown = false;
    // "票据 … 已由 … 于 … 在其他工作站处理（…）", "…已不再保留",
    // "票据 … 不能记录为收款的票据（…）" or "…开票结果还没有读取…"
    QString message() const;
};

// What became of a kept bill that is no longer open, as PrintedBillSettled
// tells it; nullopt while it is open.
std::optional<PrintedBillSettled> PrintedBillOutcome(qint64 hold);

// A refund's negative invoice kept and not recorded (the refund dialog was
// left, the program ended while the refund was printed): its kept row, in
// whatever state it was left (printed with its number, printed without one,
// or of unknown outcome), and the bill it refunds, whatever became of that
// since (still kept, answered voided, billed over, or not kept at all). Its
// refund can be recorded later, at any desk that meets its months or its
// payer: a negative invoice printed is recordable whatever became of its
// original.
struct UnrecordedRefund
{
    Hold negative;
    // The kept bill it refunds, as it was kept (its keys name the refunded
    // bill of the stock); ID 0 when none is named or the row is gone.
    Hold refunded;
    // What became of that kept bill when it is no longer open.
    std::optional<PrintedBillSettled> refundedSettled;
    // The negative invoice's number as the cashier read it from the
    // program, when the kept row names none (or is of unknown outcome):
    // recorded in place of the kept one.
    QString negativeNumber;
    bool printing() const { return negative.结果未知; }
    bool numbered() const { return !negative.票据编号.isEmpty(); }
};
// The negative invoices kept over any of these months, oldest first.
QList<UnrecordedRefund> UnrecordedRefundsOver(const QList<qint64> &receivables);
// ... and those of a registration, whatever its months.
QList<UnrecordedRefund> UnrecordedRefundsOf(qint64 DJ_ID);
// "所选月份的票据 … 已打印退票的负数发票 …，但退票没有记录。是否现在记录这次退票？…"
// (`whose` in place of "所选月份的"): the question for a negative invoice
// printed with its number.
QString UnrecordedRefundQuestion(const UnrecordedRefund &refund, const QString &whose = QStringLiteral("所选月份的"));

// Records such a refund: the negative invoice voided with its line, the
// refunded bill voided as 退票红冲 with its line while it is still unused in
// the stock (one voided, issued or not named is left and told), both kept
// rows settled, in one transaction (the tax-control part's routine, set when
// the program starts; none set: refunds are not offered). Returns what the
// cashier is told beyond "退票操作完成！" (empty when nothing). Throws
// db::Error with a message for the cashier when the negative invoice's number
// is not a free number of the stock, or the refund was recorded elsewhere.
using RefundRecorder = std::function<QString(const UnrecordedRefund &refund, const QString &user)>;
void SetRefundRecorder(RefundRecorder recorder);
bool RefundsRecordable();
QString RecordUnrecordedRefund(const UnrecordedRefund &refund, const QString &user);

// The negative invoice of a refund said not to have come out (its run was
// stopped or the program ended mid-run, and the program shows none): its
// kept row is settled so (NegativeNotPrintedAnswer), naming no number any
// more. False when it was settled meanwhile.
inline QString NegativeNotPrintedAnswer() { return QStringLiteral("负数发票没有打印"); }
bool SettleNegativeNotPrinted(qint64 negative, const QString &user, const QDateTime &when);

// Asks about each of these refunds the question that closes it, as it was
// left (否, or 取消, by default: nothing is written then): printed with its
// number, whether to record it now; printed without one, its number; of
// unknown outcome, whether the program printed it (its number then) or not.
// `whose` names the months ("所选月份的") or the payer ("该登记的"). Tells the
// outcome of each. Records through `recorder`, or the one set when the
// program started (none: nothing is asked).
void AskAboutUnrecordedRefunds(const QList<UnrecordedRefund> &refunds, const QString &whose, QWidget *parent = nullptr,
                               const RefundRecorder &recorder = {});


// Locks what `s` settles, in the order every writer takes them (the holds by
// ID, then the bills issued in advance), and checks each is still as shown:
// throws PrintedBillSettled or AdvanceBillChanged otherwise. For a caller
// that reads or locks ledger rows before its recording; the recording then
// settles what is already its own.
void LockBillsOut(const BillsOutSettled &s);

// Settles the kept bills and voids the bills issued in advance of `s`,
// inside the caller's transaction (holds by ID first, then the bill rows).
// Throws PrintedBillSettled or AdvanceBillChanged when one was settled,
// collected, voided or changed meanwhile.
void SettleBillsOut(const BillsOutSettled &s, const QDateTime &when);

// Locks every ledger row a recording writes, in key order and in one
// statement of its own, before it writes any of them: its own months
// `months` and the unpaid months carrying a bill issued in advance that `s`
// voids (which ReleaseVoidedAdvanceMonths writes). Taken after the holds and
// bill rows (SettleBillsOut, the bill issued), as every writer takes them;
// a writer that took some of these months first (a discount, another
// collection) is waited for, never met crosswise.
void LockMonthsWritten(const QList<qint64> &months, const BillsOutSettled &s);

// The unpaid months that carry a bill voided by SettleBillsOut lose its
// number and the income it wrote: ledger rows, so called after the bill rows
// of the recording, and after LockMonthsWritten.
void ReleaseVoidedAdvanceMonths(const BillsOutSettled &s);

// SettleBillsOut and ReleaseVoidedAdvanceMonths in one transaction of their
// own, without a recording: a bill issued in advance the cashier says came
// back voided (and the kept bills that name it). Throws as SettleBillsOut.
void SettleBillsOutNow(const BillsOutSettled &s, const QDateTime &when);

// The bill of the stock that a kept bill names by key, when the stock
// holds it.
struct StockBill
{
    qint64 id = 0;
    QString batch, number;
    bool free = false;        // neither issued nor void: it can still be recorded
    bool inAdvance = false;   // issued in advance and not void
};
std::optional<StockBill> StockBillOf(const Hold &kept);

// Answers (stored as 核实结果) of kept bills; the front desk stores its own
// "再打印一张票据" / "再开具一张电子发票" for another bill.
namespace printed_answer {
inline QString recorded() { return QStringLiteral("已记录收款"); }
inline QString voided() { return QStringLiteral("已作废"); }
// An e-invoice kept as issued, red-reversed (冲红) on the e-invoice platform.
inline QString redReversed() { return QStringLiteral("已在电子发票平台冲红"); }
} // namespace printed_answer

// Why an e-invoice issued by the service is kept when its collection was
// not recorded: such a bill stays issued at the tax service until it is
// red-reversed there, so no other bill goes over its months before that.
inline QString EInvoiceNotRecorded() { return QStringLiteral("电子发票已开具，收款没有记录"); }
inline bool IsKeptEInvoice(const Hold &h) { return h.请求内容 == EInvoiceNotRecorded(); }

// Takes turns (db::dialect::takeTurn) with every other writer of the
// e-invoice of this code (its batch) and number, inside the caller's
// transaction: its recording as a bill (RecordEInvoice) and its keeping as
// issued and not recorded (KeepPrintedBill) are then never written at once
// at two desks, neither seeing the other's row not yet committed (an
// e-invoice has no row of the stock to lock before it is recorded).
void TakeTurnOnEInvoice(const QString &batch, const QString &number);

// The open matters of a registration that no way of collecting meets (the
// open holds of open_matters.h that hold no month still due: their months
// were collected elsewhere, written off or removed by a settlement, or they
// never held one), asked about each time its payer is chosen, also once the
// registration is cancelled (the payer tree lists it while it has one); each
// list oldest first:
// - `overcharges`: what scan payments charged beyond the months they could
//   stamp, to pay back (as OpenScanOvercharges);
// - `toRedReverse`: e-invoices kept as issued and not recorded
//   (IsKeptEInvoice): their months were collected elsewhere or written off
//   before the service's answer was read; each is to be red-reversed on the
//   e-invoice platform;
// - `requestsApart`: scans and e-invoices of unknown outcome apart from their
//   months (ReopenUnknownOutcome's Apart);
// - `keptApart`: any other bill kept as printed and not recorded whose months
//   are no longer due: it can never be their bill, only voided.
// A refund's negative invoice is asked about by UnrecordedRefundsOf.
struct PayerMatters
{
    QList<Hold> overcharges, toRedReverse, requestsApart, keptApart;
    bool isEmpty() const
    {
        return overcharges.isEmpty() && toRedReverse.isEmpty() && requestsApart.isEmpty() && keptApart.isEmpty();
    }
};
// Read in one statement, by the registration's key. Those over a month
// still due are left to the ways of collecting that month, except with
// `overDueMonthsToo`: a registration that has left the front desk lists no
// month, and everything it still holds is asked through the payer.
PayerMatters OpenMattersOfPayer(qint64 DJ_ID, bool overDueMonthsToo = false);

// Settles kept bills with the answer, inside the caller's transaction when
// one is open; a bill settled meanwhile by another workstation keeps its
// first answer. A bill settled by another bill printed or recorded over it
// (any answer but recorded() and voided()) has its number, when the stock
// still has it free, voided ("打印错误"): the paper exists. Recorded as the
// collection's bill, only one known to have come out right (neither of
// unknown outcome nor marked 不可记录); said voided, its outcome is known
// from then on (结果未知 cleared). A kept VAT export whose invoicing
// program's answer was never read (it names no number and 回写结果 is
// empty) is settled by no answer: the number it may have printed would be
// left free (see vat_export_answer.h). Returns how many this call settled.
int SettlePrintedBills(const QList<qint64> &ids, const QString &user, const QString &answer, const QDateTime &when);

// A kept print whose outcome is awaited at the desk that started it (a VAT
// export handed over, a tax-control run of a settlement invoice or of a
// refund's negative invoice) is on its way while that desk waits: what its
// program shows now may change the next moment. 等待截止 is `seconds` and a
// margin from now by the database server's clock, 工作站 this workstation;
// the desk renews it while it waits and clears it when it stops, so that a
// program ending there frees it once the time is over. No other desk asks
// about it or settles it meanwhile. One on its way for another program (at
// another desk, or another run of the program here) is that program's: it
// is taken over only once its wait is over, by the server's clock, in the
// same statement. False (nothing marked) when it was settled meanwhile, or
// when another program has it on its way: *heldElsewhere then says who
// has it, where and since when (left empty when settled).
bool KeepOnItsWay(qint64 id, int seconds, QString *heldElsewhere = nullptr);
// The kept print or export `id` as another program has it on its way now
// (OnItsWayText and what to do), empty when none but this run has it on
// its way (or it is not on its way, or settled).
QString OnItsWayElsewhere(qint64 id);
// The desk stopped waiting: no longer on its way, when this run of the
// program is the one that has it on its way (never another program's).
void NoLongerOnItsWay(qint64 id);
// A kept row on its way from this desk while a dialog waits on its program:
// renewed every half of `seconds` while `stillOurs(id)` holds (a renewal
// that fails is tried at the next tick), no longer on its way at stop() (or
// once its time is over, when that fails).
class OnItsWayRenewal
{
public:
    OnItsWayRenewal(QObject *owner, int seconds, std::function<bool(qint64)> stillOurs);
    void start(qint64 id);   // 0: nothing on its way
    void stop();

private:
    QTimer *m_timer;
    int m_seconds;
    std::function<bool(qint64)> m_stillOurs;
    qint64 m_id = 0;
};
// A kept print being printed at the desk that prints it (a tax-control run
// of a settlement invoice or of a refund's negative invoice), read with the
// hold: nobody else answers for it, nor prints or records over it, until
// that desk knows whether it came out. (A VAT export on its way is read
// first and told by ReadKeptExportAnswers.)
inline bool PrintOnItsWay(const Hold &h) { return h.onItsWay && h.导出单据号.isEmpty(); }
// What another desk is told of such a print over `whose` months
// ("所选月份的"): who prints it where, and that nothing is done here.
QString PrintOnItsWayMessage(const Hold &h, const QString &whose);

// An SQL condition over the 票据 row `alias`: no bill kept as printed and not
// recorded names that number (by its key columns), but for the kept
// bills `except` (the ones the writing statement records or settles), whose
// IDs are appended to `binds` in the order of the condition's placeholders.
// A number handed to a customer on paper is neither issued for another
// collection nor voided as unused while it is kept: in the writing
// statement, so that a list loaded before it was kept is no guard.
QString BillNotKept(const QString &alias, const QList<qint64> &except, QVariantList &binds);

} // namespace collection
