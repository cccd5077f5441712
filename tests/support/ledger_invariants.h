#pragma once
// The ledger's invariants, checked after every database test (the fixture's
// tear-down) and between the rounds of the races, so that a test breaking
// one fails whatever it asserts itself:
// - every collected month is collected once, and a scan payment is recorded
//   once and stamps months that add up to what it charged;
// - a collected month that carries a bill carries one valid bill (issued,
//   not void, no longer in advance), and a valid bill's total is the sum of
//   the months it covers;
// - no bill issued in advance or kept as printed stays open over a collected
//   month, and a bill issued in advance is carried by its unpaid months;
// - the number of a bill that is out is never free in the stock: while it is
//   kept it is neither issued nor void, once settled it is issued or void;
// - no month after its registration's settlement month that the settlement
//   did not mark as its own (ZJ_Jzrq);
// - no receivable of an ownership period that no longer exists.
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
