#pragma once
// Creates this program's tables (and optionally the demo data) in the open
// connection. The schema is one source for both engines: a handful of tokens
// (@ID@, @MONEY@, @DATE@, @DATETIME@, @BLOB@) become each engine's types.
#include "common/db.h"

#include <QStringList>

namespace schema {

// The statements of every schema file (and the demo files when asked), in
// file order, with the engine's types filled in.
QStringList statements(db::Engine engine, bool withDemoData);
// Runs them in one transaction on db::connection(); throws db::Error.
void create(bool withDemoData);
// Adds to a database made before them the tables the schema declares
// IF NOT EXISTS (and their indexes, and the columns a table made before
// them lacks), in one transaction; throws db::Error. A unique index that
// rows already there break (a key stored twice) is left out, and everything
// else is added all the same: the returned texts say which index is missing,
// on which table, and the first keys stored twice, for a person to put
// right (the index is made on a later connection once they are). The
// version is stored when every index was made.
QStringList addMissingTables();

// The version of the tables this program carries, for `engine`: a digest
// of the upgrade's statements and of the fills' revision. create() stores
// it in 数据库版本, and so does an upgrade that completes with every index
// made.
QString version(db::Engine engine);
// True when the open database is at this program's version, read in one
// statement that takes no lock another desk's writes wait for; false for a
// database made before the version was kept, or at another version.
// Outside a transaction.
bool upToDate();
// The upgrade a log-in runs: nothing but upToDate() when the database is
// up to date. Otherwise, in one transaction, its turn among the programs
// upgrading the same database (waited for within the lock bound, db.h),
// then, unless another program brought the database up to date
// meanwhile, addMissingTables(). Returns its notes; throws db::Error (a
// lock waited for too long is told as the upgrade waiting for another
// workstation).
QStringList upgrade();
// Statements of one SQL text (split at ";" ending a line), tokens filled in.
QStringList split(const QString &sqlText, db::Engine engine);

} // namespace schema
