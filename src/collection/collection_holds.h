#pragma once
// Holds on receivables that must outlive the cashier's window and
// workstation, kept in 待核实事项 and read by every way of collecting or
// invoicing a month: a scan or e-invoice whose outcome is not known, and a
// bill printed whose collection was not recorded. Each names the payer, the
// months, the amount and what identifies it; settling it records who, when
// and the answer. Also the release of a scan payment refunded outside the
// program (扫码收款解除记录).
#include "collection/collection_types.h"
#include "collection/ledger_writeback.h"
#include "common/ledger_guards.h"
#include "common/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace collection {

namespace hold {
inline QString scanPay() { return ledger::scanPayHold(); }
inline QString eInvoice() { return ledger::eInvoiceHold(); }
inline QString printedBill() { return QStringLiteral("已打印票据"); }
// A scan payment that charged for months another desk collected meanwhile:
// the amount to pay back, open until the cashier records that it was paid
// back outside the program.
inline QString scanOvercharge() { return QStringLiteral("扫码多收"); }
} // namespace hold

// A bill out over a request's months as the cashier answered for it when
// the request went, settled with the request's recording: a bill kept as
// printed (`keptHold`) said not voided, settled with `answer`; a bill issued
// in advance (`billId`, `batch`, `number`; `inAdvance` while it was shown
// still issued in advance) said not taken back, voided with `answer` as its
// reason.
struct BillOutAnswer
{
    qint64 keptHold = 0;
    qint64 billId = 0;
    QString batch, number;
    bool inAdvance = false;
    QString answer;
};

// A month an e-invoice request was sent for, as it stood then: the invoice
// line it is on (1-based, in the order sent), its month, charge item and
// amount.
struct SentMonth
{
    qint64 ZJ_ID = 0;
    int line = 0;
    QString 年月, ZJ_LX;
    Money 金额;
};

struct Hold
{
    qint64 ID = 0;
    QString 类型;
    qint64 DJ_ID = 0;
    QList<qint64> receivables;   // ZJ_ID of the months held
    QString 月份;                // the months as shown ("202610,202611"; a long list shortened)
    Money 金额;
    QString 明细;                // payment code and method, payer, or the bill as told to people
    // A kept bill: the bill of the stock it is, by key (empty when only a
    // document is known), and what it is for (收款, or 退票: the negative
    // invoice of a refund).
    QString 票据入库单编号, 票据编号, 票据用途;
    // A kept bill whose print is not known to have come out.
    bool 结果未知 = false;
    // A kept bill on paper that is never recorded as the collection's bill:
    // its print was answered wrong, or a refund of it was started.
    bool 不可记录 = false;
    // A refund's negative invoice: the kept bill it refunds (0: none).
    qint64 退票原事项ID = 0;
    QString 请求内容;            // the request as sent (the e-invoice XML), when kept
    // What a request of unknown outcome was sent for: the kind of
    // collection, the payment method and its wallet ("微信", "支付宝"; empty
    // for a method that is no wallet), the scan payment an e-invoice bills
    // (its order numbers; empty when none), and the answers given about the
    // bills out over its months.
    QString 收款种类, 收款方式, 钱包;
    QString 交易单号, 商户订单号;
    QList<BillOutAnswer> billsOut;
    // A VAT export kept before its answer: its document number, and what
    // the invoicing program answered once that was read (回写结果 empty while
    // not known; "已开出" with the number printed, or "没有开出").
    QString 导出单据号;
    QString 回写结果, 回写号码;
    // What the outside party answered a scan or e-invoice request, stored
    // on it before anything was recorded against its months
    // (KeepRequestAnswer): empty while no answer came.
    QString 答复结果, 答复代码, 答复号码;
    Money 答复金额;
    // An e-invoice request or a VAT export: the collection date it was sent
    // with, the invoice lines as sent and each month on its line as it stood
    // (rows of 待核实事项开票数据 and 待核实事项开票应收; none for one
    // stored before they were kept). OpenHolds reads only 收款日期; the
    // lines and months are read by SentLinesOf.
    QDate 收款日期;
    // A kept print: the day it printed, as its recording then would have
    // dated the bill (开票日期); a later recording dates the bill so. Null
    // on a print kept by an earlier version (PrintedOn takes the day it
    // was kept then).
    QDate 打印日期;
    // A settlement's tax-control invoice (ledger::settlementInvoiceKept):
    // while it is kept open, no writer changes its registration's months.
    bool 结账发票 = false;
    QList<InvoiceLine> lines;
    QList<SentMonth> monthsSent;
    QDateTime 发生时间;
    QString 经办人;
    // A request (or a kept print) on its way: the desk that sent it (工作站)
    // waits for its answer from 等待开始 until 等待截止, both by the database
    // server's clock in UTC as stored (db::fromServerUtc shows them); the
    // wait that applied was 等待秒数 (RecordAttempt stores the wait it is
    // given). `onItsWay` is read with the hold (ReadWait): true while that
    // desk waits.
    bool onItsWay = false;
    QDateTime 等待开始, 等待截止;
    int 等待秒数 = 0;
    QString 工作站, 等待程序;
};

// The answers that settle a scan or e-invoice of unknown outcome as found
// not to have gone through (核实结果).
namespace request_answer {
inline QString notPaid() { return QStringLiteral("已核实顾客没有付款"); }
inline QString notIssued() { return QStringLiteral("已核实没有开出发票"); }
// A request apart from its months (ReopenUnknownOutcome's Apart), an e-invoice: not
// issued, or issued and red-reversed since.
inline QString notIssuedOrRedReversed() { return QStringLiteral("已核实没有开出发票或已冲红"); }
} // namespace request_answer

// Stores a hold with its months, in one transaction; returns its ID.
qint64 RecordHold(const Hold &h);

// Stores the attempt of a scan or an e-invoice (a hold of unknown outcome)
// before its request is sent, as on its way for the wait `h.等待秒数` and a
// margin (from the server's clock; 工作站 the workstation sending it). It is
// stored only while every condition the request was built on still holds,
// read under the months' locks taken in key order as the write-back takes
// them: each month unpaid, not written off, of the registration and (when
// `asListed` names it) at the amount, month and item listed, the months
// adding up to `h.金额`, and held by no other request of unknown outcome; a scan's months carry no payment's
// order numbers; an e-invoice's carry none but those of the scan it bills
// (`h.交易单号`), which still stamps exactly those months, and no bill out
// (issued in advance, or kept as printed) that is not among the answers
// stored with it (`h.billsOut`). Returns its ID, or 0 with nothing stored
// and, in `refusal`, what changed. With `day`, the request is for a
// collection on that date: stored only while it lies in no closed period of
// the department, read under the period's lock (PeriodLock: a close being
// committed is waited for, and a close waits for the attempt), else
// PeriodClosed is thrown and nothing is stored or to be sent.
qint64 RecordAttempt(const Hold &h, const QList<ReceivableRow> &asListed = {}, QString *refusal = nullptr,
                     const std::optional<CollectionDay> &day = std::nullopt);

// For tests: what another workstation does in the moment between a
// window's own checks of a request and the attempt's statement (run as
// RecordAttempt starts, outside its transaction); nothing by default.
void SetBeforeAttempt(std::function<void()> f);

// The seconds a desk has, after the wait of its request, to record the
// answer it had before the request stops being on its way.
constexpr int kAnswerMarginSeconds = ledger::kAnswerMarginSeconds;

// The condition, in SQL, that the hold `alias` (a table or alias; empty:
// the columns unqualified) is a request on its way now by the database
// server's clock. No bound value.
QString OnItsWayCondition(const QString &alias);

// The columns of the wait of the hold `alias` (a table or alias; empty: the
// columns unqualified) for a select list: when it began and ends, the wait,
// the workstation and whether it is on its way now ("在途"); ReadWait
// takes them into a hold. No bound value.
QString WaitColumns(const QString &alias);
void ReadWait(Hold &h, const db::Row &r);

// This workstation's name as a request or a print on its way names it
// (工作站): the computer's name, to the column's length.
QString ThisWorkstation();

// This run of the program, as a request or a print it puts on its way
// names the program waiting for it (等待程序): one the computer's name
// names, that another run (or an earlier version) put on its way, was sent
// by an earlier run of the program here (ended while it waited) or by
// another program on this computer.
QString ThisProgramRun();
// This run of the program waits for the kept print or export `id` now (a
// dialog of it has it on its way: KeepOnItsWay, printed_bills.h), or no
// longer.
void WaitingHere(qint64 id, bool waiting);
bool WaitedForHere(qint64 id);
// The hold is on its way from this workstation, and this run of the program
// is not the one waiting for it: another run put it on its way, or (a kept
// print or export) this run did and no dialog of it waits for it now.
bool SentHereEarlier(const Hold &h);

// "扫码支付正在等待结果（张敏在工作站 … 于 … 发出，最长等待 60 秒；明细）": who
// sent it where and when (the server's moment, shown in this workstation's
// time), and the longest the other desks wait for it (its wait and the
// margin; for a print renewed while its dialog is open, how long after that
// dialog stops).
QString OnItsWayText(const Hold &h);

// What a desk meeting the request on its way `h` is to do: `usual` (wait
// for the desk that sent it, "在发出它的工作站收到结果之前……") unless it was
// sent from this very workstation and this program is not waiting for it
// (SentHereEarlier): then that it is this workstation's own earlier request
// (or another program's here), and from when (this workstation's time) it
// can be settled here.
QString OnItsWayAdvice(const Hold &h, const QString &usual);

// The request's desk had an answer it cannot read, or none in time: the
// request is no longer on its way but an outcome not known, which any desk
// may settle. False when it was settled elsewhere already (its wait was
// over).
bool MarkOutcomeUnknown(qint64 id);

// A request whose desk had no readable answer after another desk settled it
// (its wait being over): still of unknown outcome, it holds its months
// again, with `note` (what was answered there) added to what it tells, when
// every month still stands as the request was built on (the attempt's
// conditions, under the months' locks). Open: it was never settled;
// MonthsTaken: a month was collected, paid or held otherwise meanwhile, and
// the answer given there stands (it recorded what was found); Apart: the
// answer there was that nothing went through (request_answer), and a month
// was collected or changed since: the request is open again apart from its
// months, as a copy without them, the answer given there staying on the
// settled one. No way of collecting meets such a copy: it is asked about
// when its payer is chosen (OpenMattersOfPayer); found paid, a scan is
// recorded with all of it owed back to the customer
// (RecordFoundScanPayment), an e-invoice issued is to be red-reversed.
enum class Reopened { Open, Reopened, MonthsTaken, Apart };
Reopened ReopenUnknownOutcome(qint64 id, const QString &note);


// The holds of these kinds not settled yet that cover any of the
// receivables, oldest first.
QList<Hold> OpenHolds(const QList<qint64> &receivables, const QStringList &kinds);

// True when nothing stands over a collection's months now, read in one
// statement from their keys: no open hold of any kind covers one of them, no
// month carries a scan's order number or a bill's number, and `date` lies
// in no closed period of `department`. Every check a collection makes before
// its questions (requests of unknown outcome, a scan payment, the closed
// period, bills out) would then find nothing. False for no months.
bool NothingStandsOver(const QList<qint64> &months, const QString &department, const QDate &date);

// The holds of these IDs, settled or not, with their months, by ID.
QList<Hold> HoldsByIds(const QList<qint64> &ids);

// The answers about bills out stored with request `id`, in the order given.
QList<BillOutAnswer> BillsOutAnswered(qint64 id);

// The invoice lines and months stored with e-invoice request or VAT export
// `id`, as it was sent; both empty for one stored before they were kept.
struct SentLines
{
    QList<InvoiceLine> lines;
    QList<SentMonth> months;
};
SentLines SentLinesOf(qint64 id);

// What an outside party answered a request (答复结果 of 待核实事项).
namespace request_reply {
inline QString issued() { return QStringLiteral("已开出"); }
inline QString paid() { return QStringLiteral("已付款"); }
} // namespace request_reply

// Stores on the open request `id` what its outside party answered, before
// anything is recorded against its months: `result` (request_reply), the
// invoice's code and number or the payment's 交易单号 and 商户订单号, and the
// amount a payment took. One statement on the request's own row, which
// takes no month's lock. False when the request is no longer open.
bool KeepRequestAnswer(qint64 id, const QString &result, const QString &code, const QString &number,
                       const std::optional<Money> &amount, const QDateTime &when);
// Clears the answer stored on the open request `id` (the cashier found it
// not to be this request's): it is then an outcome not known. False when the
// request is no longer open.
bool ForgetRequestAnswer(qint64 id);

// Settles a hold: who, when and the answer. False when it was settled
// meanwhile (by another workstation; the first answer stays), when it is
// a request still on its way (only its own desk answers it then), or when
// `answer` says nothing went through (request_answer) of a request whose
// outside party answered that it did (KeepRequestAnswer).
bool SettleHold(qint64 id, const QString &user, const QString &answer, const QDateTime &when);

// Why SettleHold refused hold `id`, to follow "这笔扫码支付" or "这次电子发票
// 开具": "正在等待结果（…）" for a request on its way, or "已由 … 于 … 核实
// （…）"; empty while it is open to be settled.
QString WhyNotSettled(qint64 id);

// Takes back a hold stored before its request was sent, once the answer is
// known: it, its months and what it was sent with go, in one transaction. A
// hold settled meanwhile (by another workstation) stays with its answer;
// false then. So does a hold that carries its outside party's answer (an
// e-invoice issued, a payment taken, an invoice the VAT program answered
// printed), unless `answer` says the caller replaces it with its record in
// the same transaction.
enum class Answer { Kept, Replaced };
bool WithdrawHold(qint64 id, Answer answer = Answer::Kept);
// True while the open hold carries its outside party's answer.
bool HoldAnswered(qint64 id);

// True while the hold is not settled.
bool HoldOpen(qint64 id);

// The months ("YYYYMM") of these receivables, in month order, joined by ",".
QString MonthsOf(const QList<qint64> &receivables);

// The months as a text of at most `limit` characters: the list joined by ","
// when it fits, else runs of consecutive months ("202601-202712") and the
// count ("202601-202712 共24个月"), the later runs left out ("…等共N个月")
// when even that does not fit. The months themselves are kept as rows.
QString MonthsText(const QStringList &months, int limit);

// What became of a release of a scan payment.
struct ScanRelease
{
    enum class Outcome {
        Released,    // every month the payment stamped is released
        NotOpen,     // no month carries the payment any more (released before)
        Confirmed,   // the payment was confirmed (its months collected) meanwhile
        Held,        // a request of unknown outcome holds one of its months
    };
    Outcome outcome = Outcome::NotOpen;
    int months = 0;          // released
    QString collectedBy;     // Confirmed: 收款人 and 收款日期 of a month collected
    QDate collectedOn;
    QString heldBy;          // Held: the request as the refusal names it ("…的结果未知（…），还没有核实", or on its way)
};

// Releases a scan payment refunded outside the program from the months it
// stamped and has not been confirmed for: records who, when and why (the
// months also as rows of 扫码收款解除记录应收), and clears the order
// numbers, in one transaction. All of the payment's months or none: a
// month confirmed (collected) meanwhile, or held by a request of unknown
// outcome, leaves everything as it was, and the outcome says why.
ScanRelease ReleaseScanStamp(qint64 DJ_ID, const QString &交易单号, const QString &商户订单号, const QString &reason,
                             const QString &user, const QDateTime &when);

// The overcharges of scan payments of this registration not paid back yet,
// oldest first.
QList<Hold> OpenScanOvercharges(qint64 DJ_ID);

// What of a scan payment was recorded paid back as its overcharge.
Money OverchargePaidBack(qint64 DJ_ID, const QString &交易单号);

// Records that an overcharge was paid back outside the program. False when
// it was settled meanwhile (the first answer stays).
bool SettleScanOvercharge(qint64 id, const QString &user, const QDateTime &when);

// How a hold no longer open was settled: who, when and the answer (for an
// overcharge, "已在程序之外退还给顾客", or "随扫码收款解除一并退还" when its
// whole payment was released); nullopt while it is open or when it is gone.
struct HoldSettlement
{
    QString by;
    QDateTime at;
    QString answer;
};
std::optional<HoldSettlement> SettlementOf(qint64 id);

} // namespace collection
