#include "collection/barrier_settings.h"

#include "common/db.h"
#include "common/row_delete.h"

#include <QRegularExpression>

namespace collection {

BarrierDbSettings LoadBarrierSettings(qint64 garageId)
{
    const auto row = db::first(
        QStringLiteral("SELECT 车库接口设置.服务器, 车库接口设置.数据库, 车库接口设置.用户名, 车库接口设置.口令, "
                       "停车场系统名称.说明, 停车场系统名称.接口 FROM 车库接口设置 "
                       "INNER JOIN 停车场系统名称 ON 车库接口设置.系统 = 停车场系统名称.名称 "
                       "WHERE 车库接口设置.车库ID = ? ORDER BY 车库接口设置.ID"),
        {garageId});
    if (!row)
        return {};
    BarrierDbSettings s;
    s.服务器 = row->text(QStringLiteral("服务器"));
    s.数据库 = row->text(QStringLiteral("数据库"));
    s.用户名 = row->text(QStringLiteral("用户名"));
    s.口令 = row->text(QStringLiteral("口令"));
    s.说明 = row->text(QStringLiteral("说明")).trimmed();
    s.接口 = row->text(QStringLiteral("接口"));
    return s;
}

QList<BarrierSystem> LoadBarrierSystems()
{
    QList<BarrierSystem> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 名称, 说明, 接口 FROM 停车场系统名称 ORDER BY ID")))
        out.append({r.toInt(QStringLiteral("ID")), r.text(QStringLiteral("名称")), r.text(QStringLiteral("说明")),
                    r.text(QStringLiteral("接口"))});
    return out;
}

QList<GarageInterface> LoadGarageInterfaces()
{
    QList<GarageInterface> out;
    const db::Rows rows = db::select(
        QStringLiteral("SELECT 车库接口设置.ID, 车库接口设置.车库ID, 车库接口设置.系统, 车库接口设置.服务器, "
                       "车库接口设置.数据库, 车库接口设置.用户名, 车库接口设置.口令, 车库名.车库编号, 车库名.车库名, "
                       "车库名.管理处 FROM 车库接口设置 INNER JOIN 车库名 ON 车库接口设置.车库ID = 车库名.ID "
                       "ORDER BY 车库名.管理处, 车库名.车库编号"));
    for (const db::Row &r : rows) {
        GarageInterface g;
        g.ID = r.toInt(QStringLiteral("ID"));
        g.车库ID = r.toInt(QStringLiteral("车库ID"));
        g.管理处 = r.text(QStringLiteral("管理处"));
        g.车库编号 = r.text(QStringLiteral("车库编号"));
        g.车库名 = r.text(QStringLiteral("车库名"));
        g.系统 = r.text(QStringLiteral("系统"));
        g.服务器 = r.text(QStringLiteral("服务器"));
        g.数据库 = r.text(QStringLiteral("数据库"));
        g.用户名 = r.text(QStringLiteral("用户名"));
        g.口令 = r.text(QStringLiteral("口令"));
        out.append(g);
    }
    return out;
}

bool IsValidRelayPort(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    if (!digits.match(t).hasMatch())
        return false;
    const int p = t.toInt();
    return p >= 1 && p <= 65535;
}

namespace {

// Holds the barrier system a garage interface names until the write is
// committed, so that deleting that system meanwhile waits for it (and then
// finds it in use), or the save waits for the delete and finds it gone.
bool lockSystemNamed(const QString &name)
{
    return db::first(QStringLiteral("SELECT ID FROM 停车场系统名称 WHERE 名称 = ?") + db::dialect::forUpdate(), {name})
        .has_value();
}

// A value as loaded, for "COALESCE(column, '') = ?": a Null column is
// loaded as a null text, which the drivers would bind as Null (equal to
// nothing); it is compared as the empty text it stands for.
QString storedAsLoaded(const QString &loaded)
{
    return loaded.isNull() ? QStringLiteral("") : loaded;
}

} // namespace

SaveOutcome AddGarageInterface(const GarageInterface &g)
{
    db::Transaction t;
    if (!lockSystemNamed(g.系统))
        return SaveOutcome::SystemGone;
    try {
        db::exec(QStringLiteral("INSERT INTO 车库接口设置 (车库ID, 系统, 服务器, 数据库, 用户名, 口令) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {g.车库ID, db::textOrNull(g.系统), db::textOrNull(g.服务器), db::textOrNull(g.数据库),
                  db::textOrNull(g.用户名), g.口令.isEmpty() ? QVariant() : QVariant(g.口令)});
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            return SaveOutcome::Duplicate;
        throw;
    }
    t.commit();
    return SaveOutcome::Saved;
}

SaveOutcome UpdateGarageInterface(const GarageInterface &g, const GarageInterface &loaded)
{
    db::Transaction t;
    if (!lockSystemNamed(g.系统))
        return SaveOutcome::SystemGone;
    // The row as the window loaded it: what another workstation stored
    // meanwhile is never put back.
    const int n = loaded.ID != g.ID ? 0
        : db::exec(QStringLiteral("UPDATE 车库接口设置 SET 系统 = ?, 服务器 = ?, 数据库 = ?, 用户名 = ?, 口令 = ? "
                                  "WHERE ID = ? AND COALESCE(系统, '') = ? AND COALESCE(服务器, '') = ? "
                                  "AND COALESCE(数据库, '') = ? AND COALESCE(用户名, '') = ? AND COALESCE(口令, '') = ?"),
                   {db::textOrNull(g.系统), db::textOrNull(g.服务器), db::textOrNull(g.数据库),
                    db::textOrNull(g.用户名), g.口令.isEmpty() ? QVariant() : QVariant(g.口令), g.ID,
                    storedAsLoaded(loaded.系统), storedAsLoaded(loaded.服务器), storedAsLoaded(loaded.数据库),
                    storedAsLoaded(loaded.用户名), storedAsLoaded(loaded.口令)});
    if (n != 1) {
        const bool exists = db::first(QStringLiteral("SELECT ID FROM 车库接口设置 WHERE ID = ?"), {g.ID}).has_value();
        return exists ? SaveOutcome::Changed : SaveOutcome::Gone;
    }
    t.commit();
    return SaveOutcome::Saved;
}

SaveOutcome DeleteGarageInterface(qint64 id)
{
    // The row's lock first, as every delete of settings takes it.
    return db::deleteRow(QStringLiteral("车库接口设置"), QStringLiteral("ID"), id) == db::RowDeleted::Deleted
        ? SaveOutcome::Saved
        : SaveOutcome::Gone;
}

SaveOutcome AddBarrierSystem(const BarrierSystem &s)
{
    try {
        db::exec(QStringLiteral("INSERT INTO 停车场系统名称 (名称, 说明, 接口) VALUES (?, ?, ?)"),
                 {s.名称.trimmed(), db::textOrNull(s.说明.trimmed()), db::textOrNull(s.接口)});
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            return SaveOutcome::Duplicate;
        throw;
    }
    return SaveOutcome::Saved;
}

SaveOutcome UpdateBarrierSystem(const BarrierSystem &s, const BarrierSystem &loaded)
{
    db::Transaction t;
    // Locked until the garages are carried along (a garage interface being
    // saved with the old name waits, then finds the system gone).
    const auto old = db::first(QStringLiteral("SELECT 名称, 说明, 接口 FROM 停车场系统名称 WHERE ID = ?") + db::dialect::forUpdate(),
                               {loaded.ID});
    if (!old)
        return SaveOutcome::Gone;
    // The system as the window loaded it, by its key: a name, port or
    // interface another workstation stored meanwhile is never put back, and
    // only the garages of this system follow a rename.
    if (old->text(QStringLiteral("名称")) != loaded.名称 || old->text(QStringLiteral("说明")) != loaded.说明
        || old->text(QStringLiteral("接口")) != loaded.接口)
        return SaveOutcome::Changed;
    const QString oldName = loaded.名称;
    // A name left as loaded is no rename, also one stored with a blank at
    // its end; a typed one is stored trimmed.
    const QString name = s.名称 == oldName ? oldName : s.名称.trimmed();
    try {
        const int n = db::exec(QStringLiteral("UPDATE 停车场系统名称 SET 名称 = ?, 说明 = ?, 接口 = ? WHERE ID = ? AND 名称 = ? "
                                              "AND COALESCE(说明, '') = ? AND COALESCE(接口, '') = ?"),
                               {name, db::textOrNull(s.说明.trimmed()), db::textOrNull(s.接口), loaded.ID,
                                loaded.名称, storedAsLoaded(loaded.说明), storedAsLoaded(loaded.接口)});
        if (n != 1)
            return SaveOutcome::Changed;
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            return SaveOutcome::Duplicate;
        throw;
    }
    if (oldName != name)
        db::exec(QStringLiteral("UPDATE 车库接口设置 SET 系统 = ? WHERE 系统 = ?"), {name, oldName});
    t.commit();
    return SaveOutcome::Saved;
}

SaveOutcome DeleteBarrierSystem(qint64 id, const QString &shownName)
{
    db::Transaction t;
    // The row's lock first: a garage interface being saved with this system
    // holds it, and the check of the delete then sees that interface. The
    // system is deleted only under the name the window showed.
    QString condition = QStringLiteral("NOT EXISTS (SELECT 1 FROM 车库接口设置 WHERE 车库接口设置.系统 = 停车场系统名称.名称)");
    QVariantList binds;
    if (!shownName.isEmpty()) {
        condition += QStringLiteral(" AND 名称 = ?");
        binds << shownName;
    }
    switch (db::deleteRow(QStringLiteral("停车场系统名称"), QStringLiteral("ID"), id, condition, binds)) {
    case db::RowDeleted::Deleted:
        t.commit();
        return SaveOutcome::Saved;
    case db::RowDeleted::Gone:
        return SaveOutcome::Gone;
    case db::RowDeleted::Refused:
        break;
    }
    const auto row = db::first(QStringLiteral("SELECT 名称 FROM 停车场系统名称 WHERE ID = ?"), {id});
    if (row && !shownName.isEmpty() && row->text(QStringLiteral("名称")) != shownName)
        return SaveOutcome::Changed;
    return SaveOutcome::InUse;
}

} // namespace collection
