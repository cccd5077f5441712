#pragma once
// Settlement invoices printed, or being printed, and not recorded. They are
// kept in the collection's one record of such bills (待核实事项, "已打印票据",
// collection/printed_bills.h) over the months they bill: stored before the
// tax-control program is driven, given the printed number once it is known,
// taken back when the operator says nothing came out, and settled with the
// recording of the bill (or of its refund). Every later print or recording of
// those months asks about them first, at any workstation; here they can be
// recorded as the settlement's bill (when they still fit it) or answered as
// voided.
#include "collection/collection_holds.h"
#include "collection/printed_bills.h"
#include "settlement/settlement_store.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace settlement {

// What a print of the settlement's invoice covers.
struct PrintContext
{
    qint64 registrationId = 0;
    QList<qint64> months;   // ZJ_ID of the months billed; empty: nothing is kept
    Money amount;
    QString user;           // who prints
    // What the user already chose to print over: kept bills (their holds)
    // and bills issued in advance over the months.
    QList<qint64> keptOver;
    QList<collection::AdvanceBillVoid> advanceOver;
    // A refund's negative invoice: the kept print (its ID) it refunds.
    qint64 refundOf = 0;
    // A settlement's invoice: the months its settlement writes off or
    // removes besides (ShownState::writtenOff).
    QList<qint64> writtenOff;
    // The day the bill is dated (开票日期) as its recording now would date
    // it: kept with the print, so that a later recording dates it so.
    QDate billedOn;
    // A settlement's invoice: its bill as confirmed. The print is refused
    // unless the bill's recording (RecordSettlementBill) would take it, by
    // the recording's own checks (CheckBillAsRecorded).
    std::optional<BillRecord> bill;
    bool keeps() const { return registrationId > 0 && !months.isEmpty(); }
};

// The texts a kept settlement invoice carries as why it is kept: the first
// while the program is driven, the others once it is known to be out.
inline const QString kPrinting = QStringLiteral("结账税控发票正在打印，结果未知");
inline const QString kPrintedNotRecorded = QStringLiteral("结账税控发票已打印，收款没有记录");
inline const QString kPrintedWrongly = QStringLiteral("结账税控发票没有正确打印，没有记录");
inline const QString kNegativePrinting = QStringLiteral("结账退票的负数发票正在打印，结果未知");
inline const QString kNegativeNotRecorded = QStringLiteral("结账退票的负数发票已打印，退票没有记录");

// How long a print being printed (the settlement's invoice, a refund's
// negative invoice) stays on its way for the other desks after each renewal
// (its dialog renews it every half of it) when its desk stops renewing it
// (the program ended there): it is then asked about at any desk.
inline constexpr int kPrintOnItsWaySeconds = 60;

// How a number is told while the program is driven: the outcome is not
// known. The number itself is kept by key all the same, so that it is
// neither offered nor issued elsewhere while it may be on paper.
QString NumberWhilePrinting(const QString &number);

// Keeps a print for its months before the program is driven (or once it is
// out), naming the bill of the stock by `batch` and `number` (empty number:
// not known yet) and telling it as `shown` when not "<batch> <number>";
// returns the kept row's ID. Throws db::Error when it cannot be stored.
qint64 KeepPrint(const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                 const QString &shown = {}, const QString &purpose = collection::bill_purpose::collection());
// Why a print is refused before the program is driven.
struct PrintRefusal
{
    QString message;        // for the cashier
    bool number = false;    // the number chosen is no longer the book's to print
};

// KeepPrint before the program is driven, in one transaction with the checks
// that the bill is still what was shown, under the locks of the bill's number
// and of its months (on PostgreSQL, until kept): every month still there,
// unpaid and unsettled, adding up to the amount printed, paid by no scan nor
// held by a request of unknown outcome, carrying no bill issued in advance
// and under no other print kept over them (but those the user chose to print
// over, `c.keptOver` and `c.advanceOver`); and the number chosen (when one
// is) still free in the stock and kept as printed by no other bill. Another
// workstation collecting, re-pricing (a discount) or billing the months
// (issuing a bill in advance, printing at the same moment), or taking the
// number, since the bill was checked refuses the print: of two desks
// printing the same months at one moment, one prints and the other is told.
// The months the settlement writes off or removes (`c.writtenOff`) are
// locked with them and checked in a statement of their own: each still
// there, unpaid and unsettled, and nothing over one of them that the
// clearing would refuse (WriteOffBlockedBy: a print kept over it at another
// desk while the dialog waited, a bill issued in advance, a scan, a
// request): no invoice is printed for a settlement that would then stop.
// With the settlement's bill (`c.bill`), the print is refused too whenever
// its recording would refuse it: the period's lock, the registration, the
// number and every month listed are taken first, as the recording takes
// them, and the recording's own checks run with the print kept
// (CheckBillAsRecorded): a listing changed meanwhile (a month added ahead,
// re-priced, removed), the registration's dates, a closed period. The
// refusal says what changed.
// Returns 0 and *refusal then, with nothing kept. A print kept as kPrinting
// is on its way from this workstation (collection::KeepOnItsWay, for
// kPrintOnItsWaySeconds) from the same moment: the caller renews it while
// the program is driven and until the operator says what came out.
qint64 KeepPrintOfUnpaidMonths(const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                               const QString &shown, PrintRefusal *refusal);

// The kept print `id` given the number printed (or what became known): kept
// anew in one transaction, the new ID returned. One settled meanwhile at
// another workstation (the months billed or recorded over it there) keeps
// its answer: the print is then stored settled at once, with
// kSettledWhilePrinting, so that its number, still free, is voided (it is
// on paper and can no longer be recorded); 0 is returned and
// *settledElsewhere set.
qint64 RekeepPrint(qint64 id, const PrintContext &c, const QString &batch, const QString &number, const QString &what,
                   const QString &shown = {}, const QString &purpose = collection::bill_purpose::collection(),
                   bool *settledElsewhere = nullptr);
inline const QString kSettledWhilePrinting = QStringLiteral("打印期间已由其他工作站处理，应作废");

// A print the settlement steps could not record (refused for good): once
// one of its months is collected, or its number is no longer free, it can
// never be recorded as itself. It is settled then with kNotRecordable, its
// number (while still free) voided, in one transaction: it is on paper.
// True when this call settled it; a print still recordable stays kept.
bool SettleUnrecordablePrint(qint64 id, const QString &user);
inline const QString kNotRecordable = QStringLiteral("结账没有记录（月份已收款或号码已用），应作废");
// Takes back a print kept before the program was driven, once nothing came
// out.
void ForgetPrint(qint64 id);
// The prints of the registration kept by this run of the program as being
// printed (KeepPrintOfUnpaidMonths, kPrinting, told as `shown`) that no
// dialog of it waits for, oldest first: read before a keep and again after
// one whose commit never answered, the one that keep left is the one not
// there before. A null `shown`: however they are told; `what`: kNegativePrinting
// for a refund's negative invoice being printed. nullopt when the database
// cannot be read now.
std::optional<QList<qint64>> PrintsKeptHereUnawaited(const PrintContext &c, const QString &shown,
                                                     const QString &what = kPrinting);

// A refund of the kept print `id` is started: from now on it is never
// recorded as a collection's bill (its negative invoice may come out), at
// any desk. Inside the caller's transaction; nothing when `id` is 0.
void KeepFromRecording(qint64 id);

// A kept bill over the months of a settlement's bill, as the steps offer it.
struct KeptBill
{
    collection::Hold hold;
    QString batch, number;   // as kept
    qint64 billId = 0;       // its 票据 row while the number is still free, else 0
    // A settlement invoice printed for exactly these months and this amount
    // whose number is still free: it can be recorded as this settlement's
    // bill instead of printing another.
    bool recordable = false;
};

// The kept bills over the months the bill collects, oldest first.
QList<KeptBill> KeptBillsOver(const BillRecord &bill);

// The user says the kept bill was voided: it is settled so, and its number,
// while still free in the stock, is voided too (it is spent on paper), in one
// transaction. False when another workstation settled it meanwhile.
bool VoidKeptBill(const KeptBill &b, const QString &userName, const QString &userId);
// The same, settled with `answer` (an e-invoice said red-reversed).
bool SettleKeptBill(const KeptBill &b, const QString &answer, const QString &userName, const QString &userId);

// A kept print among `kept` still being printed at another desk
// (collection::PrintOnItsWay): told (who prints it where), and true; nothing
// about those months is asked or settled here meanwhile.
bool TellPrintOnItsWay(const QList<collection::Hold> &kept, QWidget *parent = nullptr);

// An e-invoice issued by the service and kept over the months stays issued
// at the tax service until it is red-reversed on the e-invoice platform:
// nothing goes over its months before the user says it was. Asks, for every
// such e-invoice over these months, whether it was red-reversed (否 by
// default, Esc alike); on 是 it is settled so ("已在电子发票平台冲红"), its
// number voided while still free in the stock, in one transaction. On the
// first 否 tells the user to red-reverse it first and returns false, with
// nothing written for it.
bool AskKeptEInvoicesRedReversed(const QList<qint64> &months, QWidget *parent = nullptr, QStringList *done = nullptr);

// Asks first AskKeptEInvoicesRedReversed (false on 否); then,
// for every kept bill over these months not already in *accepted, the
// question of collection::AskAnotherBill (否 by default); on 是 to all, adds
// them to *accepted and returns true. The caller settles them with the
// recording of the new bill.
bool AskAnotherBillOver(const QList<qint64> &months, const QString &question, QList<qint64> *accepted,
                        QWidget *parent = nullptr, QStringList *done = nullptr);
// Every refund whose negative invoice was left unrecorded over `months`,
// asked about as the front desk asks it; each one closed here is added to
// *done.
void AskRefundsOverMonths(const QList<qint64> &months, QWidget *parent = nullptr, QStringList *done = nullptr);

// Before a settlement writes off ("调整") or removes ("删除") months, which
// the clearing never does under a bill the customer may hold: asks about
// every bill out over them, 否 by default: a refund of a kept invoice whose
// negative invoice came out unrecorded, whether to record it now; an
// e-invoice kept as issued, whether it was red-reversed; a bill kept as
// printed, whether it was voided (or, for one whose print is not known to
// have come out, never came out); a bill issued in advance, whether it came
// back voided. 是 settles each so at once (its number voided while still
// free; a bill issued in advance voided with its months released), and what
// was settled is added to *done (for the caller to tell, should the
// settlement still be refused: it stays settled). False at the first 否: the
// settlement does not start. Nothing is asked (what stands is told), and
// false returned, while anything no answer here settles stands over the
// months (WriteOffBlockedWhateverIsAnswered).
bool AskBillsOutOverWrittenOffMonths(const QList<qint64> &months, QWidget *parent = nullptr, QStringList *done = nullptr);

// The title of the settlement's boxes over `parent`: its window's caption,
// or the program's file name without one.
QString titleOf(const QWidget *parent);

// Before a settlement starts: every refund of the registration whose negative
// invoice was left unrecorded, wherever its months are, asked about as the
// front desk asks it when the payer is chosen (否, or 取消, by default). True
// when none is left open. Each one closed here (recorded, or said not
// printed) is added to *done, as AskBillsOutOverWrittenOffMonths adds what
// it settled.
bool AskRefundsOfRegistration(qint64 registrationId, QWidget *parent = nullptr, QStringList *done = nullptr);

} // namespace settlement
