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
// right (the index is made on a later connection once they are).
QStringList addMissingTables();
// Statements of one SQL text (split at ";" ending a line), tokens filled in.
QStringList split(const QString &sqlText, db::Engine engine);

} // namespace schema
