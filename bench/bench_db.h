#pragma once
// The benchmarks' own databases: an empty database the program's
// connection is opened on, dropped again at the end.
#include "common/db.h"

#include <QString>

namespace bench_db {

// Opens the program's connection on an empty database of its own: a SQLite
// file in a temporary folder, or a PostgreSQL database named `name`_<pid>,
// created from the PG* variables. With VT_BENCH_KEEP set the database is
// kept and named on stderr. Ends the program when it cannot be opened.
// Opening again first drops the previous one.
void open(db::Engine engine, const QString &name);
// Closes the connection and drops the database (unless kept).
void drop();

} // namespace bench_db
