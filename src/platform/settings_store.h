#pragma once
#include <QString>
#include <QVariant>

// Per-user settings store. The database settings live under application
// "Quillon2011", group "DBConfig"; our own settings under group "Vantrel".
// Backed by an INI file in the user's configuration folder.
namespace settings {

// A value as the store wrote it, or as a person wrote it by hand: in double
// quotes (with \" for a quote and \\ for a backslash) any text stands,
// blanks at its ends included; without quotes, everything after "=" up to
// the line's end, blanks at the ends dropped ("," ";" "=" and '"' included).
QString read(const QString &group, const QString &key, const QString &fallback = {});
void write(const QString &group, const QString &key, const QVariant &value);
bool contains(const QString &group, const QString &key);

// The INI file itself, for tools and tests.
QString filePath();
// Redirects the store to another folder (tests, the demo setup).
void setFolder(const QString &folder);

} // namespace settings
