#pragma once
// The ledger's invariants, checked after every database test (the fixture's
// tear-down) and between the rounds of the races, so that a test breaking
// one fails whatever it asserts itself. Each is read from both sides:
// 1. Collected once, by one payment: a month carrying a scan order number
//    carries the numbers of a payment recorded for its own registration and,
//    once collected, was collected by that payment (its wallet), not in cash
//    or otherwise; a payment's collected months were collected together (one
//    date, method and bill) and never some of its months without the others;
//    no number of a payment is recorded again as either number of another.
// 2. A payment's months add up to what it charged once it is confirmed over
//    them (until then a payment that lost months to another desk may be
//    short); a payment carried by no month, or with an overcharge kept,
//    adds up with the overcharge to what it charged unless it was released;
//    a payment released from its months is carried by none, and its release
//    and its overcharge paid back before it add up to what it charged.
// 3. Under one valid bill: a collected month carries a bill the stock holds,
//    issued, not void and no longer open as issued in advance; an unpaid
//    month carries only a bill issued in advance.
// 4. A bill's months: a valid bill is of the sum of the months carrying it;
//    they are of one payer, the registration it was issued to; a bill issued
//    in advance is carried by unpaid months of its amount; a valid bill no
//    month carries is left over once a month of its payer (its registration,
//    or the account it names) carries another valid bill (billed again and
//    never voided).
// 5. No bill out over a collected month: no print kept and not recorded
//    (but a refund's negative invoice) nor scan or e-invoice of unknown
//    outcome stays open over a collected month.
// 6. No free number of a bill that is out: a kept print's number is neither
//    issued nor void while it is kept, issued or void once it is settled;
//    the stock holds the number a hold names by its keys (an e-invoice, which
//    the stock holds only once recorded, aside); a hold whose text names a
//    stock number names it by its keys (a VAT export known only by its
//    document has none, rightly); only a print known to have come out right
//    is settled as recorded (never one of unknown outcome or marked 不可记录).
// 7. No month after its registration's settlement month that the settlement
//    did not mark as its own (ZJ_Jzrq); no month the settlement wrote off
//    collected afterwards.
// 8. No receivable of an ownership period that no longer exists.
// 9. What an outside party answered stays as it answered: a VAT export
//    answered "已开出" leaves the number printed free in the stock neither
//    once it is settled nor, while it is open, without naming it by its keys
//    (a number the stock holds free could go to another payer); a scan
//    attempt settled as paid names a payment that is recorded (one settled
//    by an earlier version, which named none, holds months a payment
//    recorded for its registration stamped); one kept bill
//    is refunded by one negative invoice (another only once the first is
//    said not printed).
// Reach. Every open matter is reached until it is closed: it belongs to a
//    registration the fee window's payer tree lists (the tree's own
//    condition, open_matters.h), and on a cancelled registration (shown for
//    closing its matters only) it is one the choice of the payer asks about;
//    a scan payment not confirmed or a bill issued in advance is never left
//    on a written-off month or a cancelled registration.
#include <QString>
#include <QStringList>

namespace testdb {

// What is broken in the database `name` of the engine's driver ("QSQLITE"
// or "QPSQL"), one line each; empty when every invariant holds. Reads
// through a connection of its own, so the program's connection and the
// statement counter are left as they are.
QStringList LedgerViolations(const QString &driver, const QString &name);

// The same for the database of the program's connection as the settings
// name it.
QStringList LedgerViolations();

} // namespace testdb
