/*
 * Checks the text values bound to a statement before it runs, against a catalogue of VARCHAR
 * lengths and unique index columns parsed once from the schema's SQLite statements. check() finds
 * the statement's placeholders, maps each bind of a plain INSERT or UPDATE to its column through
 * targetOf, refuses the first bind holding a bad character, then, for writes only, the first text
 * longer than its column allows. The scanners (splitTopLevel, findTopLevel, matching,
 * placeholders) share one loop that skips single- and double-quoted runs and tracks parenthesis
 * depth, and all positions they return are offsets into the whole statement so they can be
 * compared with placeholder positions.
 */
#include "common/db_text.h"

#include "common/schema.h"

#include <QHash>
#include <QRegularExpression>

namespace dbtext {
namespace {

// Both parts are trimmed and lowercased, so (" Users", "Name") and ("users", "name ") give the
// same key "users.name".
QString key(const QString &table, const QString &column)
{
    return table.trimmed().toLower() + u'.' + column.trimmed().toLower();
}

// Splits at commas outside parentheses and quotes; each piece keeps its
// offset in the text.
struct Piece
{
    qsizetype at;
    QString text;
};
// `offset` is added to each piece's start so callers splitting a substring still get positions in
// the full statement.
QList<Piece> splitTopLevel(const QString &text, qsizetype offset = 0)
{
    QList<Piece> out;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            out.append({offset + start, text.mid(start, i - start)});
            start = i + 1;
        }
    }
    // The text after the last comma is always added, so "a, b" gives two pieces and an empty text
    // gives one empty piece.
    out.append({offset + start, text.mid(start)});
    return out;
}

// The position of a keyword outside parentheses and quotes, or -1.
qsizetype findTopLevel(const QString &text, const QString &word, qsizetype from = 0)
{
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            // Both ends must border on a non-letter, non-digit, so "VALUES" inside "MYVALUES1" is
            // not found.
            const bool before = i == 0 || !text.at(i - 1).isLetterOrNumber();
            const qsizetype end = i + word.size();
            const bool after = end >= text.size() || !text.at(end).isLetterOrNumber();
            if (before && after)
                return i;
        }
    }
    return -1;
}

// The closing parenthesis that matches the one at `open`, or -1.
qsizetype matching(const QString &text, qsizetype open)
{
    // Depth starts at 0 and counts the character at `open` itself, so `open` must point at a '('
    // for the result to mean anything; an unbalanced text gives -1.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i;
    }
    return -1;
}

struct Catalogue
{
    QHash<QString, int> lengths;            // "table.column" → n of VARCHAR(n)
    QHash<QString, QStringList> uniques;    // index name → columns
};

int varcharLength(const QString &type)
{
    // Anchored at the start of what follows the column name: "VARCHAR(40) NOT NULL" gives 40,
    // "TEXT" or "INTEGER" gives 0.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:VARCHAR|CHARACTER\\s+VARYING|NVARCHAR|CHAR)\\s*\\(\\s*(\\d+)\\s*\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

Catalogue readSchema()
{
    Catalogue c;
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\S+)\\s*\\("),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alterAdd(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\S+)\\s+ADD\\s+(?:COLUMN\\s+)?(\\S+)\\s+(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression uniqueIndex(
        QStringLiteral("^\\s*CREATE\\s+UNIQUE\\s+INDEX\\s+(\\S+)\\s+ON\\s+\\S+\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression constraintWord(QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    try {
        // A thrown error leaves the catalogue empty, so no length or unique index is ever known
        // for the rest of the run.
        statements = schema::statements(db::Engine::SQLite, false);
    } catch (const db::Error &) {
        return c;   // no schema in this program: nothing is checked by length
    }
    for (const QString &s : statements) {
        if (const QRegularExpressionMatch m = createTable.match(s); m.hasMatch()) {
            // The match ends on the table's opening parenthesis, one before capturedEnd.
            const qsizetype open = m.capturedEnd(0) - 1;
            const qsizetype close = matching(s, open);
            if (close < 0)
                continue;
            for (const Piece &p : splitTopLevel(s.mid(open + 1, close - open - 1))) {
                const QString def = p.text.trimmed();
                // The column name is the text up to the first blank; a definition without one is
                // skipped.
                const qsizetype blank = def.indexOf(QRegularExpression(QStringLiteral("\\s")));
                if (blank < 0)
                    continue;
                const QString column = def.left(blank);
                // Table-level clauses such as "PRIMARY KEY (a, b)" or "CONSTRAINT x UNIQUE (...)"
                // start with one of these words and are not columns.
                if (constraintWord.match(column).hasMatch())
                    continue;
                if (const int n = varcharLength(def.mid(blank)); n > 0)
                    c.lengths.insert(key(m.captured(1), column), n);
            }
        } else if (const QRegularExpressionMatch a = alterAdd.match(s); a.hasMatch()) {
            if (const int n = varcharLength(a.captured(3)); n > 0)
                c.lengths.insert(key(a.captured(1), a.captured(2)), n);
        } else if (const QRegularExpressionMatch u = uniqueIndex.match(s); u.hasMatch()) {
            QStringList columns;
            for (const QString &col : u.captured(2).split(u','))
                columns << col.trimmed();
            // Index names are lowercased to match uniqueIndexColumns; the column names are kept as
            // written.
            c.uniques.insert(u.captured(1).toLower(), columns);
        }
    }
    return c;
}

const Catalogue &catalogue()
{
    // Built on the first call and kept for the process; the local static's initialisation runs
    // once even when several threads call at the same time.
    static const Catalogue c = readSchema();
    return c;
}

// Positions of the placeholders outside quotes, in bind order.
QList<qsizetype> placeholders(const QString &sql)
{
    QList<qsizetype> out;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out.append(i);
        }
    }
    return out;
}

// Bind index → column, for the binds a plain INSERT or UPDATE puts straight
// into a column.
struct Target
{
    QString table;
    QHash<int, QString> columns;
};

int bindIndexAt(const QList<qsizetype> &marks, qsizetype position)
{
    // -1 when the position is not a placeholder.
    return int(marks.indexOf(position));
}

void mapItems(const QList<Piece> &items, const QStringList &columns, const QList<qsizetype> &marks, Target &t)
{
    // Nothing is mapped when the value list and column list differ in length, since items cannot
    // then be paired by position.
    if (items.size() != columns.size())
        return;
    for (int i = 0; i < items.size(); ++i) {
        const QString trimmed = items.at(i).text.trimmed();
        // Only a bare "?" counts as straight into the column; "lower(?)" or "? || 'x'" is left
        // unmapped and not length-checked.
        if (trimmed != QLatin1String("?"))
            continue;
        const qsizetype at = items.at(i).at + items.at(i).text.indexOf(u'?');
        const int index = bindIndexAt(marks, at);
        if (index >= 0)
            t.columns.insert(index, columns.at(i));
    }
}

Target targetOf(const QString &sql, const QList<qsizetype> &marks)
{
    Target t;
    static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+([^\\s(]+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression update(QStringLiteral("^\\s*UPDATE\\s+(\\S+)\\s+SET\\s"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = insert.match(sql); m.hasMatch()) {
        t.table = m.captured(1);
        const qsizetype open = m.capturedEnd(0) - 1;
        const qsizetype close = matching(sql, open);
        if (close < 0)
            return t;
        QStringList columns;
        for (const Piece &p : splitTopLevel(sql.mid(open + 1, close - open - 1)))
            columns << p.text.trimmed();
        const QString rest = sql.mid(close + 1);
        const qsizetype restAt = close + 1;
        const qsizetype values = findTopLevel(rest, QStringLiteral("VALUES"));
        const qsizetype select = findTopLevel(rest, QStringLiteral("SELECT"));
        // VALUES must follow the column list directly, with nothing but blanks between.
        if (values >= 0 && rest.left(values).trimmed().isEmpty()) {
            // One or more rows: (?, ?), (?, ?)
            qsizetype i = values + 6;
            while (true) {
                while (i < rest.size() && rest.at(i).isSpace())
                    ++i;
                if (i >= rest.size() || rest.at(i) != u'(')
                    break;
                const qsizetype end = matching(rest, i);
                if (end < 0)
                    break;
                // restAt + i + 1 turns the row's start in `rest` back into a position in `sql`.
                mapItems(splitTopLevel(rest.mid(i + 1, end - i - 1), restAt + i + 1), columns, marks, t);
                i = end + 1;
                while (i < rest.size() && rest.at(i).isSpace())
                    ++i;
                if (i >= rest.size() || rest.at(i) != u',')
                    break;
                ++i;
            }
        } else if (select >= 0 && rest.left(select).trimmed().isEmpty()) {
            // 6 skips "SELECT"; the select list ends at a top-level FROM, else WHERE, else the end
            // of the statement.
            const qsizetype from = select + 6;
            qsizetype end = findTopLevel(rest, QStringLiteral("FROM"), from);
            if (end < 0)
                end = findTopLevel(rest, QStringLiteral("WHERE"), from);
            if (end < 0)
                end = rest.size();
            mapItems(splitTopLevel(rest.mid(from, end - from), restAt + from), columns, marks, t);
        }
        return t;
    }
    if (const QRegularExpressionMatch m = update.match(sql); m.hasMatch()) {
        t.table = m.captured(1);
        const qsizetype from = m.capturedEnd(0);
        // The SET list ends at the first WHERE outside parentheses and quotes.
        qsizetype end = findTopLevel(sql, QStringLiteral("WHERE"), from);
        if (end < 0)
            end = sql.size();
        for (const Piece &p : splitTopLevel(sql.mid(from, end - from), from)) {
            const qsizetype eq = p.text.indexOf(u'=');
            // Only "col = ?" is mapped; "col = col + ?" has more than "?" after the '=' and is
            // skipped.
            if (eq < 0 || p.text.mid(eq + 1).trimmed() != QLatin1String("?"))
                continue;
            const int index = bindIndexAt(marks, p.at + p.text.indexOf(u'?', eq));
            if (index >= 0)
                t.columns.insert(index, p.text.left(eq).trimmed());
        }
    }
    return t;
}

// The column a placeholder is compared with (`col = ?`, `t.col LIKE ?`), or
// empty: names the field of a bad character in a search.
QString comparedColumn(const QString &sql, qsizetype mark)
{
    qsizetype i = mark - 1;
    auto skipSpaces = [&] {
        while (i >= 0 && sql.at(i).isSpace())
            --i;
    };
    skipSpaces();
    // Walks back over the comparison operator; when none is there the placeholder must follow
    // LIKE.
    const qsizetype opEnd = i;
    while (i >= 0 && QStringView(u"=<>!").contains(sql.at(i)))
        --i;
    if (i == opEnd) {
        // LIKE
        if (i < 3 || sql.mid(i - 3, 4).compare(QLatin1String("LIKE"), Qt::CaseInsensitive) != 0)
            return {};
        // Example "name LIKE ?": from the 'E' this steps back to the blank before LIKE, then the
        // identifier "name" is read backwards.
        i -= 4;
    }
    skipSpaces();
    const qsizetype end = i + 1;
    // Stops at '.', so "t.col = ?" gives "col".
    while (i >= 0 && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_'))
        --i;
    return sql.mid(i + 1, end - i - 1);
}

} // namespace

int columnLength(const QString &table, const QString &column)
{
    // 0 when the column has no declared length or the schema was not read.
    return catalogue().lengths.value(key(table, column), 0);
}

QStringList uniqueIndexColumns(const QString &indexName)
{
    // An empty list when no such index is known.
    return catalogue().uniques.value(indexName.trimmed().toLower());
}

int storedLength(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair counts once and a lone surrogate counts as one: "a😀" has size 3
        // and length 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

qsizetype badCharacterAt(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        // Other_Control is Unicode category Cc, which takes in NUL and the other C0 and C1
        // controls.
        if (c.category() == QChar::Other_Control)
            return i;
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            // A high surrogate not followed by a low one, or a low surrogate met on its own, is
            // half a pair.
            return i;
        }
        if (c.isLowSurrogate())
            return i;
    }
    return -1;
}

QString badCharacterMessage(const QString &field, const QString &text, qsizetype at)
{
    // The UTF-16 unit at `at`, four hex digits at least, uppercased: NUL gives "U+0000".
    const QString code = QStringLiteral("U+%1").arg(text.at(at).unicode(), 4, 16, QChar(u'0')).toUpper();
    // Without a field name the message speaks of the entered text in general.
    const QString where = field.isEmpty() ? QStringLiteral("输入的文字") : QStringLiteral("“%1”").arg(field);
    return QStringLiteral("%1中含有不能保存的控制字符（%2），请删除后再保存。").arg(where, code);
}

QString tooLongMessage(const QString &field, int limit, int length)
{
    return QStringLiteral("“%1”最多能保存 %2 个字，现在有 %3 个字，请缩短后再保存。").arg(field).arg(limit).arg(length);
}

Refusal check(const QString &sql, const QVariantList &binds)
{
    bool anyText = false;
    for (const QVariant &v : binds)
        anyText = anyText || v.typeId() == QMetaType::QString;
    // Statements without any text bind are never checked, nor is the statement parsed.
    if (!anyText)
        return {};
    const QList<qsizetype> marks = placeholders(sql);
    // The INSERT/UPDATE parse runs only once a bind needs its column, and at most once.
    std::optional<Target> target;
    auto columnOf = [&](int index) {
        if (!target)
            target = targetOf(sql, marks);
        return target->columns.value(index);
    };
    // Bad characters are checked on every statement, searches included, and before any length; the
    // first offending bind decides the message.
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString text = v.toString();
        if (const qsizetype at = badCharacterAt(text); at >= 0) {
            QString field = columnOf(i);
            // When the bind is not written straight into a column, the column it is compared with
            // names the field; the size guard covers binds without a matching placeholder.
            if (field.isEmpty() && i < marks.size())
                field = comparedColumn(sql, marks.at(i));
            return {badCharacterMessage(field, text, at), QStringLiteral("22021")};
        }
    }
    static const QRegularExpression writes(QStringLiteral("^\\s*(INSERT|UPDATE)\\s"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Lengths are checked only for INSERT and UPDATE; other statements store nothing.
    if (!writes.match(sql).hasMatch())
        return {};
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString column = columnOf(i);
        if (column.isEmpty())
            continue;
        // `target` is set by now, since columnOf has just run.
        const int limit = columnLength(target->table, column);
        const QString text = v.toString();
        // UTF-16 size is never below the code point count, so a text within the limit by size
        // needs no counting; "😀😀" against a limit of 2 has size 4, is counted as 2, and passes.
        if (limit > 0 && text.size() > limit) {
            if (const int length = storedLength(text); length > limit)
                return {tooLongMessage(column, limit, length), QStringLiteral("22001")};
        }
    }
    return {};
}

} // namespace dbtext
