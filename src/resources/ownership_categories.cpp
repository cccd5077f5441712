#include "resources/ownership_categories.h"

#include "common/db.h"

namespace categories {

QColor colorOf(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int bgrOf(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

std::optional<int> paletteIndexOf(int bgr)
{
    for (int i = 0; i < int(kPalette.size()); ++i)
        if (kPalette[i] == bgr)
            return i;
    return std::nullopt;
}

QList<Category> load()
{
    QList<Category> list;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 类别, 颜色, 显示 FROM 车位产权类别 ORDER BY ID"))) {
        Category c;
        c.id = r.toInt(QStringLiteral("ID"));
        c.name = r.text(QStringLiteral("类别"));
        c.colour = r.isNull(QStringLiteral("颜色")) ? kWhite : int(r.toInt(QStringLiteral("颜色")));
        c.shown = r.flag(QStringLiteral("显示"));
        list.append(c);
    }
    return list;
}

std::optional<Refusal> save(std::optional<qint64> id, const QString &name, int colour, bool shown, qint64 *newId)
{
    const QString trimmed = name.trimmed();
    db::Transaction t;
    const QVariant other = db::scalar(QStringLiteral("SELECT ID FROM 车位产权类别 WHERE 类别 = ? AND ID <> ?"),
                                      {trimmed, id.value_or(0)});
    if (other.isValid())
        return Refusal{kDuplicateName};
    try {
        if (id) {
            if (db::exec(QStringLiteral("UPDATE 车位产权类别 SET 类别 = ?, 颜色 = ?, 显示 = ? WHERE ID = ?"),
                         {trimmed, colour, shown ? 1 : 0, *id}) == 0)
                return Refusal{kGone};
        } else {
            const qint64 key = db::insert(QStringLiteral("INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES (?, ?, ?)"),
                                          {trimmed, colour, shown ? 1 : 0}, QStringLiteral("ID"));
            if (newId)
                *newId = key;
        }
    } catch (const db::Error &e) {
        // Another workstation took the name after the check.
        if (e.isUniqueViolation())
            return Refusal{kDuplicateName};
        throw;
    }
    t.commit();
    return std::nullopt;
}

std::optional<Refusal> remove(qint64 id)
{
    // One statement, so that a space given the category meanwhile still stops it.
    const int deleted = db::exec(
        QStringLiteral("DELETE FROM 车位产权类别 WHERE ID = ? AND NOT EXISTS ("
                       "SELECT 1 FROM 车位说明表 s WHERE s.产权类别 = 车位产权类别.类别 AND s.Sc = 0)"),
        {id});
    if (deleted > 0)
        return std::nullopt;
    if (db::scalar(QStringLiteral("SELECT ID FROM 车位产权类别 WHERE ID = ?"), {id}).isValid())
        return Refusal{kInUse};
    return Refusal{kGone};
}

} // namespace categories
