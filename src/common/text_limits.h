#pragma once
// Stored text boxes take their length from the schema's column (db_text.h):
// a window lists its stored boxes once, by control name, and applies the
// list in its constructor; before a write it may ask whether every listed box
// still fits (text set by code or loaded from elsewhere is not cut by a
// limit), and gets a message naming the field when one does not.
#include <QList>
#include <QString>

class QWidget;

namespace textlimits {

// One stored box: its objectName, the column it is written to, and the name
// of the field as the user sees it (the column's name when empty).
struct Box
{
    const char16_t *control;
    const char16_t *table;
    const char16_t *column;
    const char16_t *field = u"";
};
using Boxes = QList<Box>;

// The limit a box gets: the column's length (0 when the schema has none).
int limitOf(const Box &box);
QString fieldOf(const Box &box);

// Sets each listed box's limit: QLineEdit (and an editable QComboBox's line)
// gets maxLength; a multi-line box (QTextEdit, QPlainTextEdit) keeps it in
// the property "maxLength" and is held to it by check(). Boxes not found
// under `window` are skipped.
void apply(QWidget *window, const Boxes &boxes);

// The maximum length a box was given (maxLength of a line, the property of a
// multi-line box); 0 when none.
int limitOfWidget(const QWidget *box);

// Empty when every listed box under `window` fits its column and holds no
// character a database cannot keep; else the message naming the first field
// that does not.
QString check(QWidget *window, const Boxes &boxes);
// check(), with its message shown to the user; true when something was
// refused (the caller then writes nothing).
bool refused(QWidget *window, const Boxes &boxes);
// The same for one value (for texts a window writes from elsewhere than a box).
QString checkValue(const QString &field, const QString &table, const QString &column, const QString &value);

} // namespace textlimits
