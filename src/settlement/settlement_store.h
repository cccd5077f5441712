#pragma once
// The settlement window's queries and the writes of the settlement steps.
// Each step is one transaction: when any statement fails, nothing of that
// step stays.
#include "collection/collection_holds.h"
#include "collection/printed_bills.h"
#include "settlement/settlement_run.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

namespace settlement {

struct Registration
{
    qint64 id = 0;
    QString office, garage, space;   // space empty for a registration without a fixed space
    QString owner, address, plate, vehicleType;
    QDate registeredOn;
    QDate settledOn;                 // 结账日期
    QDate cancelledOn;               // 注销日期
    bool cancelled = false;
};

QStringList LoadGarageItems(const QString &office);           // "[code] name"
QStringList LoadSpaces(const QString &office, const QString &garage);
std::optional<Registration> LoadActiveRegistrationOfSpace(const QString &office, const QString &garage,
                                                          const QString &space);
std::optional<Registration> LoadRegistration(qint64 id);
// Every ledger row of the registration (by item, month, amount), or only the
// rows of its current charge items (by item, month).
QList<LedgerRow> LoadLedger(qint64 registrationId, bool ownItemsOnly);

// The first registration of the department's offices matching the owner's
// name and/or the plate (an empty text is no condition).
std::optional<Registration> SearchRegistration(const QString &department, const QString &owner,
                                               const QString &plate);

// Open invoice books of the department, then of those that share theirs with it.
QStringList LoadInvoiceBooks(const QString &department);
QList<QPair<QString, qint64>> LoadPaymentMethods();

// A failure a step reports with its own message; nothing of the step stays.
class StepRefused : public std::runtime_error
{
public:
    explicit StepRefused(const QString &message, const QString &detail = {});
    const QString &message() const { return m_message; }
    // What changed, when known ("202705 新增（300.00）"): empty otherwise.
    const QString &detail() const { return m_detail; }

private:
    QString m_message, m_detail;
};

// What the window showed when the user confirmed: the registration with its
// settlement date as listed, and the amount of every receivable listed. Each
// step holds the registration's row locked while it re-checks this and
// writes, so two workstations settling one registration take turns, and a
// step finds the rows changed by the other one.
// Why a settlement as of `settlingAsOf` of a registration listed by its key
// (`ownItemsOnly`) cannot go on: months of it outside the listing (of a
// charge item it no longer has) still due, or paid for months the
// settlement would refund; named, with what to do. Empty when none (or when
// the listing carries every row of the registration).
QString MonthsLeftOutRefusal(qint64 registrationId, bool ownItemsOnly, const QDate &settlingAsOf);

struct ShownState
{
    qint64 registrationId = 0;
    QDate settledOn;                 // 结账日期 as listed; null: never settled
    // The settlement date the months were classified with. Each step checks
    // it against the registration's dates as they stand under its lock (the
    // run's and the clearing's one rule, SettlementDateProblem): a
    // registration date moved meanwhile refuses the step before it writes.
    QDate settlingAsOf;
    QHash<qint64, LedgerRow> rows;   // by ZJ_ID, as listed (amount, item)
    // The listing held only the rows of the registration's own charge items
    // (a registration listed by its key); otherwise every row of it.
    bool ownItemsOnly = false;
    // The months the clearing writes off ("调整") or removes ("删除"). Every
    // step refuses, before it writes or prints, while anything stands over
    // one of them that the clearing would refuse (WriteOffBlockedBy): no
    // step does its part of a settlement that cannot be finished.
    QList<qint64> writtenOff;
};

// A bill line as it is recorded.
struct RecordedLine
{
    QString item, summary, account, itemCode;
    int quantity = 0;
    Money price, amount;
};

struct BillRecord
{
    ShownState shown;
    QString batch, number;
    qint64 billId = 0;
    QString department;            // 开票部门编号
    QString officeDepartment;      // the office's department, whose closed periods (封帐) refuse it
    QString payer, issuer, payee, paymentMethod;
    QDate collectedOn;
    // The bill's 开票日期 when it is not collectedOn: a print kept and
    // recorded later is dated the day it printed (collection::PrintedOn).
    QDate billedOn;
    Money total;
    QList<RecordedLine> lines;
    QList<qint64> collectedIds;    // the "补收" months, collected with the bill
    bool paper = false;            // "无需打印票据": recorded without printing
    QString user;                  // who records it (settles the kept bills below)
    // The bill kept as printed and not recorded (待核实事项, "已打印票据") for
    // this very print: settled as recorded with the recording, in its
    // transaction. 0: none.
    qint64 keptBill = 0;
    // Bills kept as printed and not recorded over these months that the user
    // chose to issue this bill over (after 是 to a question that opens with
    // 否): settled with the recording too. Any other kept bill over the
    // months refuses the bill.
    QList<qint64> anotherOver;
    // Bills issued in advance (预开票据) over these months that the user
    // chose to bill over with this one: voided with the recording, in its
    // transaction (their months not collected lose their number). Any other
    // bill issued in advance over the months refuses the bill.
    QList<collection::AdvanceBillVoid> advanceOver;
};

// Before printing: the registration and the months to collect are still as
// shown (unpaid, unsettled, same amounts), no row of the registration was
// added or changed since it was listed, the registration's dates still allow
// the settlement date, no month carries a bill issued in advance or a bill
// kept as printed and not recorded that the user did not choose to bill
// over, the clearing could write off and remove its months
// (shown.writtenOff), and the number is free. Throws StepRefused otherwise;
// writes nothing.
void CheckBillBeforePrinting(const BillRecord &bill);
// The same but for the months billed in advance and the kept bills, which the
// user is asked about next: so that nothing is asked about months that could
// not be billed anyway.
void CheckBillBeforeAsking(const BillRecord &bill);

// For the print of the bill (the tax-control dialog's gate), inside the
// caller's transaction with the period's lock (collection::PeriodLock)
// taken first: LockForBill takes what the recording takes, in its order (the
// registration, the bill's number, then the months listed, billed and
// written off in one statement), and CheckBillAsRecorded then checks, with
// the print kept (bill.keptBill), exactly what RecordSettlementBill will
// check before it records (the one routine both run): a print passes only
// where its recording would. Throw StepRefused as the recording refuses.
void LockForBill(const BillRecord &bill);
void CheckBillAsRecorded(const BillRecord &bill);

// Records the bill through the collection's recording, as the front desk
// does: the bill row (only while its number is free), its lines and the
// collected months (only while unpaid), carrying the payment method and the
// payee, with the kept bills and the bills issued in advance it settles.
// One transaction, taking the registration, then the kept bills and the
// bills (the numbers of the kept bills it voids, then its own), then the
// ledger rows (the order of every writer); the months are
// claimed here, so a second run or a second workstation finds them paid.
// Refused, as before printing, when any row of the registration was added
// or changed since it was listed, or a kept bill was settled meanwhile
// (saying what became of it).
void RecordSettlementBill(const BillRecord &bill);

// After a recording of `bill` whose commit never answered (the connection
// lost as it went): true when it stands, every "补收" month collected on
// that bill; false when it does not or cannot be read now.
bool SettlementBillStands(const BillRecord &bill);

struct VoucherInput
{
    ShownState shown;
    bool budget = false;            // "预算", else "非预算"
    QString maker, reimbursee;
    QString department, departmentName, categoryCode, categoryName, userId;
    QList<VoucherLine> lines;       // with their summaries below
    QStringList summaries;
    QList<qint64> refundedIds;      // only months without a voucher yet
    QList<qint64> collectedByBill;  // months the bill of this settlement collects
};

struct VoucherOutcome
{
    qint64 id = 0;
    QString number;
    int serial = 0;
    QString message;                // shown after the voucher is filed (no path, no head post)
};

// Files the refund voucher with its lines and attachments, marks the
// refunded rows and submits it (or approves it when no path is set). The
// months are claimed first: only paid, unsettled months without a voucher
// and with the amount shown; otherwise StepRefused and nothing stays. Also
// refused when any row of the registration was added or changed since it was
// listed, other than the bill of this settlement collecting its months (a
// discount's credit to a month about to be refunded would be paid twice),
// when the registration's dates no longer allow the settlement date, and
// when the clearing could not write off or remove its months
// (shown.writtenOff).
VoucherOutcome SaveRefundVoucher(const VoucherInput &in);
// "YYYY-dept-000001".
QString VoucherNumber(int year, const QString &department, int serial);

struct ClearInput
{
    ShownState shown;
    qint64 registrationId = 0;
    // "补收" months are collected with the bill; the clearing leaves them.
    QList<qint64> collect, adjust, remove, refund;
    QString billBatch, billNumber;
    QDate collectedOn, settledOn, adjustedOn, today;
    QString userId;
};

// Clears the ledger and marks the registration settled, together. Refunded
// months must carry their voucher. Refused (StepRefused, nothing written)
// when any row of the registration was added or changed since it was listed
// (other than by the earlier steps: the bill collecting its months, the
// voucher filing its months), when the settlement date lies before the
// registration date or before the registration's last settlement date, and
// when anything stands over a month to write off or remove
// (WriteOffBlockedBy: the refusal names it).
void ClearLedger(const ClearInput &in);

// The settlement date's rules, as the run and the clearing apply them: not
// before the registration date, not before the last settlement date, not
// after the cancellation date (a cancelled registration is settled no later
// than its cancellation, as the cancellation requires). An empty text when
// the date is fine, else the message that refuses it.
QString SettlementDateProblem(const QDate &settledOn, const QDate &registeredOn, const QDate &lastSettledOn,
                              const QDate &cancelledOn);

// The registration's row stays locked until the caller's transaction ends;
// refused unless it exists with the settlement date listed, and (with the
// rule's own message) unless its dates as they stand allow settling as of
// shown.settlingAsOf.
void LockRegistration(const ShownState &shown);

// "所选月份已预开票据（入库单 …，票据号码 …），但还没有收款" for the first bill
// issued in advance over these months; empty when none.
QString AdvanceBillOver(const QList<qint64> &months);

// Why the clearing may not write off or remove these months now, as it
// would refuse them (the message, saying what to do at the front desk), or
// empty: a month paid by a scan not yet confirmed, held by a scan or
// e-invoice request of unknown outcome (or still on its way), carrying a
// bill issued in advance, or covered by a bill kept as printed and not
// recorded (an e-invoice kept as issued included). Read through the
// routines every way of collecting reads (CollectionBlockedBy,
// AdvanceBillsOver, PrintedBillsOver).
QString WriteOffBlockedBy(const QList<qint64> &months);
// What of that no answer of the settlement's questions about bills out
// (AskBillsOutOverWrittenOffMonths) settles: a scan payment or a request
// over a month, a VAT export whose answer is unread, a print on its way at
// its desk, a matter of another kind. Read before anything is asked, so
// that no bill is settled for a settlement refused anyway.
QString WriteOffBlockedWhateverIsAnswered(const QList<qint64> &months);

// A VAT export kept over these months whose answer has not been read (known
// by its document only, no number of the stock named yet): its invoicing
// program may have printed an invoice whose number would be left free, so
// the settlement never settles it by an answer nor bills over it; its
// result is read at the front desk first. The refusal, or empty when none.
QString UnreadExportOver(const QList<qint64> &months);

// Why the settlement may not go on while the registration has an open matter
// that neither its month checks nor its own questions meet (open_matters.h):
// one that holds no month still due (money owed back from a scan, a request
// of unknown outcome apart from its months, an e-invoice to red-reverse, a
// bill kept over months no longer due), and a refund's negative invoice not
// recorded, wherever its months are. The refusal lists each and says to
// close them at the front desk; empty when none. "结账确定" and every step
// check it, so that no settlement ends with a matter left where nothing asks
// about it. With `refundsAsked` (before "结账确定" asks its questions, which
// ask about the refunds), empty while the refunds are all there is: what
// refuses then is what no answer there settles, and it refuses before
// anything is asked.
QString OpenMattersRefusal(qint64 registrationId, bool refundsAsked = false);

// True while a scan or e-invoice request over these months is on its way
// (its desk waits for the answer): it is waited for, not settled elsewhere.
bool RequestOnItsWayOver(const QList<qint64> &months);
// One whose answer was read (回写结果 stored) but whose number was not
// located is no longer unread: it is a kept bill without a number of the
// stock, asked about as one that may have been voided.
inline bool IsUnreadExport(const collection::Hold &h)
{
    return !h.导出单据号.isEmpty() && h.票据编号.trimmed().isEmpty() && h.回写结果.isEmpty();
}

// Why a bill is refused over a bill kept as printed and not recorded that
// the user did not choose to bill over (kept meanwhile at another
// workstation).
QString KeptBillRefusal(const collection::Hold &h);
// What the cashier is told when a kept e-invoice over the months was not
// said red-reversed: nothing goes on over them before that.
QString KeptEInvoiceNotRedReversed(const collection::Hold &h);

// The answers stored for kept bills the user chose to bill over.
inline const QString kAnotherBillPrinted = QStringLiteral("再打印一张票据");
inline const QString kAnotherBillRecorded = QStringLiteral("另记录一张票据");

inline const QString kRegistrationChanged = QStringLiteral("该登记已由其他工作站结账或已不存在，请核对");
inline const QString kRowsChanged = QStringLiteral("应收记录已被其他工作站处理，请重新选择车位并结账处理");
// The collection date lies in a closed period (封帐) of the office.
inline const QString kPeriodClosed = QStringLiteral("您所输入的收款日期已封帐,不能收款!");

} // namespace settlement
