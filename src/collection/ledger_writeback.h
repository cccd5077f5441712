#pragma once
// The ledger write-back of a collection: a bound UPDATE of WYZJ for each
// selected receivable, run for all of them as one statement over their keys
// (RunWriteBack), carrying the collection date, payment method, payee,
// the bill that covers it, the change date and its share of the invoice
// line as income. Each update takes its row only as the cashier saw it:
// unpaid, with the amount, month and item listed (and of the payer's
// registration when named), so a receivable changed meanwhile by a discount
// or another workstation is refused, never collected at the old figure.
// Every way of collecting a month passes here, so the update also refuses a
// month paid by a scan payment other than the one being confirmed
// (交易订单号), and a month held by a scan or e-invoice whose outcome is not
// known yet (待核实事项), a month held by a bill printed and not recorded,
// and a month carrying a bill issued in advance that is not the one being
// recorded: the recording settles such a bill first (voids it, records it,
// or says it is voided) in the same transaction, or the month is refused.
// Built as values first (处理WYZJ数据), run by the caller inside its
// transaction (RunWriteBack).
#include "collection/collection_types.h"
#include "common/db.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>
#include <stdexcept>

namespace collection {

struct WriteBackInput
{
    QList<ReceivableRow> receivables;   // grid order; Selected rows are collected, each on a line
    QList<InvoiceLine> lines;
    bool 预开票据 = false;              // bill issued before the money: no receipt columns
    bool 无需打印票据 = false;
    QString book;                       // chosen book (with 无需打印票据), empty when none
    QString number;                     // chosen bill number
    QString issuedBatch;                // the issued bill (without 无需打印票据)
    QString issuedNumber;
    QDate collectionDate;
    QString paymentMethod;
    QString userName;                   // the payee written into the ledger
    QDate today;
    // The registration whose receivables are listed; when set, each row
    // must still belong to it.
    qint64 登记ID = 0;
    // No bill and no invoice lines ("不记录票据信息"): every selected
    // receivable is collected with its own amount as income; the lines are
    // not consulted.
    bool withoutLines = false;
    // The scan payment this collection confirms (its 交易订单号); empty
    // when none. Only months carrying no order number, or this one, are
    // collected.
    QString scanOrder;
    // Only a check before money is taken by a scan, which issues no bill:
    // months that carry a bill out (issued in advance, or kept as printed
    // and not recorded) are not refused for it; the confirmation asks about
    // that bill. Such statements are only ever tried (TryWriteBack), never
    // run as a recording.
    bool trialIgnoresBillsOut = false;
    // When set, the months are written only while the collection date lies
    // in no closed period (封帐) of this department, checked in the write
    // itself: a period closed at another workstation while the cashier was
    // asked something refuses the write (PeriodClosed).
    std::optional<QString> openPeriodOf;
    // The settlement's own bill: its months are collected although the
    // registration is settled (a settlement repeated as of a later date),
    // under the lock the settlement holds on the registration. Any other
    // collection writes only months of a registration neither settled nor
    // cancelled (ledger::registrationLive).
    bool bySettlement = false;
};

// Per invoice line: its receivables (grid rows, 1-based), their keys and
// their shares of the line's amount.
struct LineAllocation
{
    QList<int> rows;
    QList<qint64> keys;
    QList<Money> shares;
};

struct Statement
{
    QString sql;
    QVariantList binds;
    qint64 key = 0;   // the ZJ_ID the statement updates
    QString scanOrder;   // the scan payment confirmed, empty when none
    QString billBatch, billNumber;   // the bill the months are collected under, empty when none
    bool trialOnly = false;          // built with trialIgnoresBillsOut
    bool bySettlement = false;       // built with bySettlement
    // The same write over many months as one statement: RunWriteBack runs
    // the statements of one build as `setSql`, whose months travel as one
    // bound list between `setBindsBefore` and `setBindsAfter`; `rowValues`
    // are this month's in that list (key, amount listed, month, item,
    // income). Empty for a statement made otherwise, which runs on its own.
    QString setSql;
    QVariantList setBindsBefore, setBindsAfter;
    QVariantList rowValues;
    // The department whose closed periods the write checks, and the
    // collection date (openPeriodOf).
    std::optional<QString> periodDepartment;
    QDate collectionDate;
};

struct WriteBackResult
{
    QList<Statement> statements;
    QList<LineAllocation> allocations;   // one per invoice line
    QString message;                     // shown when nothing may be recorded
    bool ok() const { return message.isEmpty(); }
};

WriteBackResult 处理WYZJ数据(const WriteBackInput &in);

// A receivable was collected, or removed, by another workstation since it
// was listed.
class ReceivableChanged : public std::runtime_error
{
public:
    explicit ReceivableChanged(qint64 zjId);
    qint64 zjId() const { return m_zjId; }

private:
    qint64 m_zjId;
};

// The collection date lies in a period closed (封帐) since the check before
// the questions: "该月已封帐,不能收款!".
class PeriodClosed : public ReceivableChanged
{
public:
    explicit PeriodClosed(qint64 zjId) : ReceivableChanged(zjId) {}
    static QString message() { return QStringLiteral("该月已封帐,不能收款!"); }
};

// A receivable that carries a scan payment not yet confirmed (and not the
// one being confirmed): the customer has paid it already.
class ReceivablePaidByScan : public ReceivableChanged
{
public:
    ReceivablePaidByScan(qint64 zjId, QString order, QString merchantOrder, Money amount);
    QString 交易单号, 商户订单号;
    Money amount;   // the payment's 实收金额 (0 when its record is missing)
    // "所选月份已扫码收款（交易单号 …，商户订单号 …，金额 … 元），但还没有收费确认"
    QString message() const;
};

// The scan payment being confirmed was released from its months meanwhile
// (refunded to the customer outside the program, 扫码收款解除记录): who
// released it, when and why.
class ReceivableScanReleased : public ReceivableChanged
{
public:
    ReceivableScanReleased(qint64 zjId, QString order, QString merchantOrder, QString by, QDateTime at, QString why);
    QString 交易单号, 商户订单号, 解除人;
    QDateTime 解除时间;
    QString 原因;
    // "这笔扫码收款（交易单号 …）已由 … 于 … 在其他工作站解除…，原因：…"
    QString message() const;
};

// A receivable held by a scan or e-invoice whose outcome is not known yet,
// or still on its way (its desk waits for the answer: `onItsWay` tells it,
// OnItsWayText).
class ReceivableOnHold : public ReceivableChanged
{
public:
    ReceivableOnHold(qint64 zjId, QString kind, QString detail);
    QString kind, detail;
    QString onItsWay;
    // What to do when it was sent from this workstation by an earlier run of
    // the program (OnItsWayAdvice); empty otherwise.
    QString advice;
    QString message() const;
    // The message, followed by `unknownTail` (what to do about an outcome
    // not known) unless the request is on its way, which nobody here can
    // settle yet.
    QString refusal(const QString &unknownTail) const { return onItsWay.isEmpty() ? message() + unknownTail : message(); }
};

// A receivable held by a bill printed (or issued) and not recorded (a
// "已打印票据" hold) that the recording does not settle: the customer may
// hold a bill for it.
class ReceivableBillKept : public ReceivableChanged
{
public:
    ReceivableBillKept(qint64 zjId, qint64 hold, QString bill, bool eInvoice = false);
    qint64 hold;
    QString bill;   // as the kept bill is told
    bool eInvoice;  // an e-invoice the service issued (red-reversed, never voided)
    // "所选月份已打印过票据 …，但收款没有记录（该票据应作废）", or for an
    // e-invoice "所选月份已开出电子发票 …，但收款没有记录（该发票应在电子发票平台冲红）"
    QString message() const;
};

// A receivable of a registration whose settlement's tax-control invoice is
// kept (being printed, or printed and not recorded, at the settlement;
// ledger::settlementInvoiceKept): that recording re-checks the
// registration's whole listing, so no month of it is collected or billed
// elsewhere meanwhile, whether the print holds that month or not. The
// recording that settles that invoice first is not held back.
class ReceivableSettlementInvoiceKept : public ReceivableChanged
{
public:
    ReceivableSettlementInvoiceKept(qint64 zjId, QString told);
    // ledger::settlementInvoiceKeptRefusal's: who prints it where, since
    // when, and what to do.
    QString told;
    QString message() const { return told; }
};

// A receivable of a registration settled or cancelled since it was listed
// (ledger::registrationLive): told in full like the kept settlement
// invoice (every handler of that one shows `told`), with the date and what
// became of the registration.
class ReceivableRegistrationLeft : public ReceivableSettlementInvoiceKept
{
public:
    ReceivableRegistrationLeft(qint64 zjId, QString told);
};

// A receivable that carries a bill issued in advance other than the one
// being recorded (and not voided by the recording): a bill for it exists
// already.
class ReceivableBilledInAdvance : public ReceivableChanged
{
public:
    ReceivableBilledInAdvance(qint64 zjId, QString batch, QString number);
    QString batch, number;
    // "所选月份已预开票据（入库单 …，票据号码 …），但还没有收款"
    QString message() const;
};

// Why these receivables may not be collected now, before anything is
// printed for them: the refusal text of a scan payment other than
// `scanOrder` on one of them, of `scanOrder` released from them meanwhile,
// or of a request of unknown outcome holding one; empty when none. The
// write-back itself refuses them regardless.
QString CollectionBlockedBy(const QList<qint64> &zjIds, const QString &scanOrder = {});

// The release of scan payment `scanOrder` (扫码收款解除记录) when one of
// these receivables, still unpaid, no longer carries it; nullopt otherwise.
std::optional<ReceivableScanReleased> ScanPaymentReleased(const QList<qint64> &zjIds, const QString &scanOrder);

// Runs the statements inside the caller's transaction (or one of its own):
// a statement written only in an open period takes the period's lock first
// (PeriodLock, unless the caller holds it), then the months are locked in
// key order (unless `monthsLocked`: the caller locked them, with any other
// month it writes, in one statement),
// then the statements of one build are written as one statement over all
// their months. Each month must be updated, still unpaid and as listed,
// else ReceivableChanged (ReceivablePaidByScan, ReceivableOnHold,
// ReceivableBillKept, ReceivableBilledInAdvance when that is why; for the
// first such month by key) is thrown and nothing of the transaction stays.
// Statements built only to be tried (trialOnly) are refused
// (std::logic_error) unless `trial`.
void RunWriteBack(const QList<Statement> &statements, bool trial = false, bool monthsLocked = false);

// The months (ZJ_ID) the statements write, in their order.
QList<qint64> KeysOf(const QList<Statement> &statements);

// Locks the ledger rows `zjIds` in key order, in one statement of its own
// (inside the caller's transaction), and returns them (ZJ_ID, ZJ_SKRQ). The
// write-back and a bill kept as printed over months both lock them so,
// before their checks: neither collects nor keeps over the other between
// its check and its write.
db::Rows LockMonths(const QList<qint64> &zjIds);

// A collection date and the department whose closed periods (封帐) it must
// lie outside of.
struct CollectionDay
{
    QString department;
    QDate date;
};

// The lock that closing a period conflicts with, held by every write that
// records a collection dated on a day (or stores a request that will charge
// or invoice for one) from before its guard to its commit: a close and such
// a write never both go through when the write's date lies in the period
// closed, whatever their order. A close is another program's write to 封帐
// (a row added, or its date moved), which stays as it is.
// - PostgreSQL: 封帐 locked in SHARE mode. A close (ROW EXCLUSIVE) waits
//   until this transaction ends; a close not yet committed is waited for
//   here, so every statement after this one sees it. Collections do not wait
//   for each other. The login needs UPDATE on 封帐 for it (a refusal is told
//   in Chinese).
// - SQLite: the database's write lock, taken by a write that changes
//   nothing. No close commits until this transaction ends, and one being
//   committed is waited for (the connection's busy timeout). Taken before
//   the transaction reads anything it also keeps the transaction from being
//   refused at its first write for another writer (a transaction that has
//   read cannot wait for the write lock).
// Construct it first thing inside the caller's transaction. While one lives
// on this thread the lock is held: another one, or the write-back of a
// period-guarded statement (which otherwise takes the lock itself), takes
// it again without a statement.
class PeriodLock
{
public:
    PeriodLock();
    ~PeriodLock();
    PeriodLock(const PeriodLock &) = delete;
    PeriodLock &operator=(const PeriodLock &) = delete;
    // True while a PeriodLock lives on this thread.
    static bool held();
};

// True when a statement is written only while its collection date lies in
// no closed period (built with openPeriodOf).
bool PeriodGuarded(const QList<Statement> &statements);

// LockMonths that reads, in the same statement, whether anything stands over
// the months now as NothingStandsOver reads it (an open matter of any kind
// over one of them, a scan's order number or a bill's number on one, the
// date of `day` in a closed period of its department): true when nothing
// does. For a recording whose checks trusted what they read before the
// cashier was last asked. On PostgreSQL what another desk committed while
// this statement waited for a month's lock may be seen only by the update
// after it, whose guards refuse it.
bool LockMonthsFindingNothingOver(const QList<qint64> &zjIds, const CollectionDay &day);

// The write-back tried in a transaction of its own and undone: throws as
// RunWriteBack would when a statement would not take its row now, so that
// nothing is printed or sent for months collected, changed, paid by a scan,
// held or billed in advance elsewhere since they were listed. Call it
// outside a transaction.
void TryWriteBack(const QList<Statement> &statements);

} // namespace collection
