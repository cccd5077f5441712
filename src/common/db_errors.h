#pragma once
// Turns what a database says when it refuses a statement into a message a
// user can act on: which value is too long, missing, taken or no longer
// there. Statement text, and whatever part of it a database quotes back, never
// reaches the message.
#include <QString>

namespace dberrors {

// The message for an error of either engine: `code` is the native code
// (PostgreSQL's SQLSTATE, SQLite's extended result code), `databaseText` the
// engine's own description.
QString userMessage(const QString &code, const QString &databaseText);

} // namespace dberrors
