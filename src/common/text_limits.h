#pragma once
// Stored text boxes take their length from the schema's column (db_text.h):
// a window lists its stored boxes once, by control name, and applies the
// list in its constructor. A box never cuts its text: typing (keys and input
// methods) stops at the column's length, but text set by code, loaded from
// the database, pasted or dropped is kept whole and shown as it is. Before a
// write the window asks whether every listed box fits; one that does not is
// refused with a message naming the field, and nothing is written. Lengths
// are counted as the column counts them: in characters (code points), so a
// character outside the basic plane counts once.
//
// QLineEdit::setMaxLength is not used for a stored box: it cuts text set by
// code and pasted text without a word, so the check before a write would
// only ever see text already cut.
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

// Gives each listed box its column's length as its typing limit
// (limitTyping). Boxes not found under `window` are skipped.
void apply(QWidget *window, const Boxes &boxes);

// Stops typing into a box (QLineEdit, QTextEdit, QPlainTextEdit, an editable
// QComboBox) once it holds `limit` characters: a typed key or an input
// method's text that would go beyond it is held back (an input method's text
// is cut to what still fits). Text set by code, pasted or dropped is not
// touched. A limit of 0 or less removes the typing limit.
void limitTyping(QWidget *box, int limit);

// The typing limit a box was given; 0 when none.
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
