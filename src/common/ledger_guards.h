#pragma once
// The rules every writer of the receivables ledger (WYZJ) obeys about money
// that may already have moved for a month, as SQL conditions to put into the
// writing statement itself, so that a scan stamping a month or a request of
// unknown outcome stored at another workstation meanwhile is seen by the
// write that would otherwise change the month:
// - a month that carries a scan payment's order number (交易订单号) and is
//   not yet collected belongs to that payment: only its confirmation or its
//   release changes it;
// - a month held by a scan or e-invoice whose outcome is not known yet (an
//   open hold of 待核实事项) is changed by nobody until the hold is settled.
// The conditions name no value of their own except where stated (a bound
// "?"), and use aliases of their own inside, so they can be joined with AND
// to any WHERE clause over a WYZJ row.
#include <QString>
#include <QVariant>

namespace ledger {

// The kinds of hold whose outcome is not known (待核实事项.类型).
inline QString scanPayHold() { return QStringLiteral("扫码支付"); }
inline QString eInvoiceHold() { return QStringLiteral("电子发票"); }
inline QString keptBillHold() { return QStringLiteral("已打印票据"); }

// The clock a request's wait is measured by (待核实事项.等待截止, and when
// it began, 等待开始): the database server's clock read in UTC
// (db::dialect::utcNow; on SQLite, the computer's clock in UTC), so that
// every workstation reads the same moment whatever the time zone of its
// database session (a workstation's PGTZ, a log-in's own setting) or of its
// computer. Every wait is written (requestWaitEnds) and read
// (requestOnItsWay) through these, never through a workstation's clock. An
// SQL expression without bound values, of a timestamp without zone; on
// PostgreSQL it is read when the statement runs, not when its transaction
// began.
QString requestClock();

// The seconds a desk has, after the wait of its request, to record the
// answer it had before the request stops being on its way: a wait of N
// seconds holds its months at the other desks for N and this many seconds
// at most.
constexpr int kAnswerMarginSeconds = 30;

// The moment a wait of `seconds` and the margin starts now ends, by
// requestClock(): what 等待截止 is set to. One bound value, waitValue(seconds).
QString requestWaitEnds();
QVariant waitValue(qint64 seconds);

// The latest moment the wait of the hold `alias` (its 等待秒数 and the
// margin) could end if it started now: a deadline further ahead was not
// reckoned by requestClock() (an earlier version stored the keeping desk's
// local time). No bound value.
QString requestLongestWaitEnds(const QString &alias);

// True while the hold `alias` (a table or alias; empty: the columns
// unqualified) is a request on its way: its 等待截止 is after
// requestClock(). No bound value.
QString requestOnItsWay(const QString &alias);

// True when an open hold of unknown outcome covers the row `alias`.ZJ_ID.
QString heldByUnknownOutcome(const QString &alias);

// True when a bill printed (or issued) and not recorded is kept open over
// the row `alias`.ZJ_ID (a "已打印票据" hold): the customer may hold a bill,
// and have paid, for that month. A refund's negative invoice kept over the
// months it refunds is not a bill of them.
QString heldByKeptBill(const QString &alias);

// True while a settlement's tax-control invoice of the registration
// `registration` (an SQL expression of its 登记ID) is kept open: being
// printed, or printed and neither recorded nor voided, and still recordable
// as the settlement's bill (待核实事项.结账发票). Its recording re-checks the
// registration's whole listing and dates: every writer that creates,
// changes or deletes months of a registration, or moves its dates, puts
// `NOT settlementInvoiceKept(...)` into its writing statement, so that the
// invoice printed is never refused afterwards over what another desk
// changed meanwhile. No bound value.
QString settlementInvoiceKept(const QString &registration);

// Why a writer refused `action` ("生成应收", "应用优惠", …) over the
// registration `registrationId`: its settlement invoice being printed at
// another desk, or printed there and not yet recorded, who and since when;
// empty when none is kept (the writer was refused for another reason).
QString settlementInvoiceKeptRefusal(qint64 registrationId, const QString &action);

// True while the registration `registration` (an SQL expression of its
// 登记ID) is still at the front desk: neither settled (结账日期) nor
// cancelled (注销日期). A registration that has left takes nothing new:
// every writer of a collection, a request, a confirmation, a bill and a
// months-ahead creation puts `registrationLive(...)` into its writing
// statement, so that a settlement or a cancellation committed at another
// desk since the payer was chosen is seen by the write itself. The
// settlement's own writes (its bill, its clearing) do not. No bound value.
QString registrationLive(const QString &registration);

// Why a writer refused `action` ("收款或开票", "扫码收款", …) over the
// registration `registrationId`: settled or cancelled on what date;
// empty when it is still live (the writer was refused for another reason).
QString registrationLeftRefusal(qint64 registrationId, const QString &action);

// The row `alias` carries no scan order number and no open hold of unknown
// outcome covers it: no money of its own is waiting for it. Meant for
// unpaid rows (the writer's own condition says ZJ_SKRQ IS NULL); a collected
// row keeps the order number of the payment it was collected with.
QString monthFreeOfPayments(const QString &alias);

// The row `alias` carries the order number of one scan payment (one bound
// value: its 交易订单号) and no open hold of unknown outcome covers it: what
// the confirmation or the release of that payment may write.
QString monthOfScanPayment(const QString &alias);

// No unpaid row of one registration's item in one month (three bound values
// in this order: DJ_ID, ZJ_LX, ZJ_CNY) carries a scan order number or is
// held: the whole month is free, for a writer that changes a month by
// adding a row to it (a discount's difference row) or by changing one of
// several rows it holds.
QString wholeMonthFreeOfPayments();

// The same, for the month of the row `alias` (no bound value).
QString wholeMonthOfRowFreeOfPayments(const QString &alias);

// True when the collected row `alias` was paid back: filed on a
// settlement's refund voucher (退款凭证编号), or marked refunded (ZJ_Tkrq) by
// a settlement's clearing. Such a month is not paid for: what a payer has
// "paid up to" is the latest month collected and not refunded. No bound
// value.
QString monthRefunded(const QString &alias);

} // namespace ledger
