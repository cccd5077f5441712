#pragma once
// The receivables report's list of a payer's months on SQLite, built by an
// aggregate of the program's own instead of text put together row by row.

namespace reports {

// Registers on this thread's SQLite connection the aggregate
// vt_month_entries(month, amount, collected), which returns a payer's
// receivables summed per month key as "month units date" entries (the
// amount in ten-thousandths) joined by
// ";": per month one entry for what is open (date empty) and one for what
// is collected (the latest collection date), each only when the month has
// such receivables. Rows without a month or an amount add nothing. Sums
// beyond 64 bits end the statement with an error. With it
// vt_first_item(month, item), the least month || item compared byte by
// byte (the payer's first item), as MIN over the joined text gives it. Does
// nothing on other engines; registering again replaces the functions.
// False when the connection's SQLite library cannot be reached (the
// statements then sum in plain SQL).
bool RegisterSqliteMonthEntries();

} // namespace reports
