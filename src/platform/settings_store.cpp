#include "platform/settings_store.h"

#include <QFile>
#include <QSettings>
#include <optional>

namespace settings {
namespace {
constexpr auto kOrganisation = "Quillon2011";

struct RawEntry
{
    QString group;
    QString key;
    QString raw;   // the text after "=", as it stands
};

// Every key line of the user's file, in file order.
QList<RawEntry> rawEntries()
{
    QList<RawEntry> entries;
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QString text = QString::fromUtf8(f.readAll());
    QString section;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView l = line.trimmed();
        if (l.startsWith(u'[')) {
            const qsizetype end = l.indexOf(u']');
            section = (end > 0 ? l.mid(1, end - 1) : l.mid(1)).trimmed().toString();
            continue;
        }
        const qsizetype eq = l.indexOf(u'=');
        if (eq > 0 && !l.startsWith(u';') && !l.startsWith(u'#'))
            entries.append({section, l.left(eq).trimmed().toString(), l.mid(eq + 1).trimmed().toString()});
    }
    return entries;
}

// The text after "=" of the key's line in [group] (the last such line);
// nullopt when the file has none.
std::optional<QString> rawValue(const QString &group, const QString &key)
{
    std::optional<QString> found;
    for (const RawEntry &e : rawEntries())
        if (e.group == group && e.key == key)
            found = e.raw;
    return found;
}

// The escapes the settings store writes: \\ \" \n \t and the like.
QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar e = s.at(++i);
        switch (e.unicode()) {
        case 'a': out += u'\a'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'v': out += u'\v'; break;
        case '"': case '\'': case '?': case '\\': out += e; break;
        case 'x': {
            qsizetype j = i + 1;
            uint code = 0;
            auto hex = [](char16_t h) {
                return h >= '0' && h <= '9' ? int(h - '0')
                     : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? int((h | 0x20) - 'a' + 10) : -1;
            };
            while (j < s.size() && j < i + 5 && hex(s.at(j).unicode()) >= 0)
                code = code * 16 + uint(hex(s.at(j++).unicode()));
            if (j == i + 1) {
                out += u'\\';
                out += e;
            } else {
                out += QChar(char16_t(code));
                i = j - 1;
            }
            break;
        }
        default:
            if (e >= u'0' && e <= u'7') {
                qsizetype j = i;
                uint code = 0;
                while (j < s.size() && j < i + 3 && s.at(j) >= u'0' && s.at(j) <= u'7')
                    code = code * 8 + (s.at(j++).unicode() - '0');
                out += QChar(char16_t(code));
                i = j - 1;
            } else {
                out += u'\\';   // not an escape: the backslash stays
                out += e;
            }
        }
    }
    return out;
}

bool bareQuoteAt(QStringView s, qsizetype i)
{
    qsizetype backslashes = 0;
    for (qsizetype j = i - 1; j >= 0 && s.at(j) == u'\\'; --j)
        ++backslashes;
    return s.at(i) == u'"' && backslashes % 2 == 0;
}

// A value as the store wrote it ("quoted" when it holds , ; = or outer
// blanks, escapes inside) or as a person typed it: a value that is not one
// quoted text is taken as it stands up to the line's end, "," ";" and bare
// '"' included (the store's own reader would take them for a list, a
// comment or an open quote running into the next lines). A backslash
// starts an escape in both forms. nullopt: leave it to the store (its
// "@Type(...)" values).
std::optional<QString> decode(const QString &raw)
{
    const QStringView v(raw);
    QList<qsizetype> quotes;
    for (qsizetype i = 0; i < v.size(); ++i)
        if (bareQuoteAt(v, i))
            quotes << i;
    if (quotes.size() == 2 && quotes.first() == 0 && quotes.last() == v.size() - 1)
        return unescape(v.mid(1, v.size() - 2));
    const bool typed = !quotes.isEmpty() || v.contains(u',') || v.contains(u';');
    if (!typed && v.startsWith(u'@'))
        return v.startsWith(QStringLiteral("@@")) ? std::optional<QString>(unescape(v.mid(1))) : std::nullopt;
    return unescape(v);
}

} // namespace

QString read(const QString &group, const QString &key, const QString &fallback)
{
    if (const std::optional<QString> raw = rawValue(group, key))
        if (const std::optional<QString> value = decode(*raw))
            return *value;
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    s.beginGroup(group);
    return s.value(key, fallback).toString();
}

void write(const QString &group, const QString &key, const QVariant &value)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    // The store writes the whole file back as it read it: values written by
    // hand that its reader takes otherwise (a list at ",", a comment at ";",
    // a quote running on) are put back first, as they are meant, in the
    // store's own form.
    for (const RawEntry &e : rawEntries()) {
        if (e.group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<QString> meant = decode(e.raw);
        const QString name = e.group + u'/' + e.key;
        if (meant && (s.value(name).typeId() != QMetaType::QString || s.value(name).toString() != *meant))
            s.setValue(name, *meant);
    }
    s.beginGroup(group);
    s.setValue(key, value);
    s.sync();
}

bool contains(const QString &group, const QString &key)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    s.beginGroup(group);
    return s.contains(key);
}

QString filePath()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    return s.fileName();
}

void setFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace settings
