#include "resources/ownership_categories.h"

#include "common/db.h"
#include "common/row_delete.h"
#include "resources/loaded_record.h"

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
        c.colourIsNull = r.isNull(QStringLiteral("颜色"));
        c.colour = c.colourIsNull ? kWhite : int(r.toInt(QStringLiteral("颜色")));
        c.shown = r.flag(QStringLiteral("显示"));
        list.append(c);
    }
    return list;
}

std::optional<Refusal> save(const std::optional<Category> &loaded, const QString &name, int colour, bool shown,
                            qint64 *newId)
{
    // A name left as it was loaded is no rename, also one stored with a
    // blank at its end; a typed name is stored trimmed.
    const QString trimmed = loaded && name == loaded->name ? loaded->name : name.trimmed();
    db::Transaction t;
    const QVariant other = db::scalar(QStringLiteral("SELECT ID FROM 车位产权类别 WHERE 类别 = ? AND ID <> ?"),
                                      {trimmed, loaded ? loaded->id : 0});
    if (other.isValid())
        return Refusal{kDuplicateName};
    try {
        if (loaded) {
            // The row first: a space saved at another workstation holds it
            // until it commits, and is then seen by the check below.
            if (!db::first(QStringLiteral("SELECT ID FROM 车位产权类别 WHERE ID = ?") + db::dialect::forUpdate(),
                           {loaded->id}))
                return Refusal{kGone};
            using loaded::Kind;
            const QList<loaded::Column> columns{
                {QStringLiteral("类别"), Kind::Text, loaded->name, trimmed},
                {QStringLiteral("颜色"), Kind::OptionalMoney, loaded->colourIsNull ? QVariant() : QVariant(loaded->colour),
                 colour},
                {QStringLiteral("显示"), Kind::Integer, loaded->shown ? 1 : 0, shown ? 1 : 0},
            };
            const bool renaming = columns.first().changed();
            const loaded::Outcome outcome = loaded::update(
                QStringLiteral("车位产权类别"), QStringLiteral("ID"), loaded->id, columns, {},
                renaming ? QStringLiteral("NOT EXISTS (SELECT 1 FROM 车位说明表 s WHERE s.产权类别 = ? AND s.Sc = 0)")
                         : QString(),
                renaming ? QVariantList{loaded->name} : QVariantList());
            if (outcome == loaded::Outcome::Refused) {
                if (renaming
                    && db::first(QStringLiteral("SELECT ID FROM 车位说明表 WHERE 产权类别 = ? AND Sc = 0"), {loaded->name}))
                    return Refusal{kRenameInUse};
                return Refusal{loaded::kChangedElsewhere};
            }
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
    // The row's lock first: a space saved at another workstation holds it
    // until it commits, and is then seen by the deleting statement.
    switch (db::deleteRow(QStringLiteral("车位产权类别"), QStringLiteral("ID"), id,
                          QStringLiteral("NOT EXISTS (SELECT 1 FROM 车位说明表 s WHERE s.产权类别 = 车位产权类别.类别 "
                                         "AND s.Sc = 0)"))) {
    case db::RowDeleted::Deleted:
        return std::nullopt;
    case db::RowDeleted::Gone:
        return Refusal{kGone};
    case db::RowDeleted::Refused:
        break;
    }
    return Refusal{kInUse};
}

void lockNamed(const QString &name)
{
    db::select(QStringLiteral("SELECT ID FROM 车位产权类别 WHERE 类别 = ?") + db::dialect::forUpdate(), {name});
}

} // namespace categories
