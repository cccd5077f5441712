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
// IF NOT EXISTS (and their indexes), in one transaction; throws db::Error.
void addMissingTables();
// Statements of one SQL text (split at ";" ending a line), tokens filled in.
QStringList split(const QString &sqlText, db::Engine engine);

} // namespace schema
