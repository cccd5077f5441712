#pragma once
// What a text value may hold before it is bound: the schema's text column
// lengths (read from the schema files themselves, so no length is written
// twice), the characters a database cannot keep, and the check the db
// helper runs on every statement before it executes.
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace dbtext {

// The declared length of a text column (VARCHAR(n)) of this program's schema;
// 0 for a column without one (TEXT, numbers, dates) or one the schema lacks.
// Names are matched without regard to case, as PostgreSQL folds them.
int columnLength(const QString &table, const QString &column);
// The columns of a unique index of the schema, in index order.
QStringList uniqueIndexColumns(const QString &indexName);

// Characters as both engines count them for VARCHAR(n): code points, so an
// emoji counts once although it takes two UTF-16 units.
int storedLength(const QString &text);

// The first character no text column may hold: control characters other than
// tab, line feed and carriage return (NUL above all: PostgreSQL cannot keep
// it), and halves of a surrogate pair; -1 when there is none.
qsizetype badCharacterAt(const QString &text);
// "含有不能保存的控制字符" message naming the field (or none), with the
// character's code.
QString badCharacterMessage(const QString &field, const QString &text, qsizetype at);
// "最多能保存 n 个字" message naming the field.
QString tooLongMessage(const QString &field, int limit, int length);

struct Refusal
{
    QString message;    // empty: the statement may run
    QString code;       // SQLSTATE-like code of the refusal (22021, 22001)
};
// Checks every bound text of a statement: no bad characters anywhere; and,
// for a plain INSERT (VALUES or SELECT list) or UPDATE ... SET col = ?,
// each text bound straight to a column fits that column's length. The same
// texts are refused on both engines, before anything is written.
Refusal check(const QString &sql, const QVariantList &binds);

} // namespace dbtext
