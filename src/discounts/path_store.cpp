/*
 * Reads and writes the approval path tables: departments with their latest parent, a department's
 * held posts, path headers with their discount ranges, and each path's ordered steps. Every write
 * runs in a db::Transaction. createPath and savePath first take the table lock (lockPathRanges),
 * so overlap checks and commits of different workstations take turns. Step writes first lock their
 * path's header row through lockPath or lockPathOfStep. savePath, updateStep and deleteStep
 * compare the stored row with what the editor loaded and refuse when they differ. After each add,
 * delete or move, renumber rewrites the steps as 1..n.
 */
#include "discounts/path_store.h"

#include "common/db.h"
#include "common/row_delete.h"

#include <QRegularExpression>

namespace discounts {
namespace {

// Shown in place of a department or post name when the step's code no longer matches a row of
// 职能部门新 or 岗位信息new; see stepsOf.
const QString kRemoved = QStringLiteral("(岗位已撤销)");

// An overlap spans rows, so no key can refuse it: on a server, the
// workstations storing a path's range take turns, from the overlap check to
// the commit. The lock lets others read the paths meanwhile and also waits
// for any other uncommitted write to the paths. SQLite has one writer at a
// time anyway.
void lockPathRanges()
{
    // Called right after a transaction opens and before checkNoOverlap, so the lock lasts until
    // the commit; on other engines this does nothing.
    if (db::engine() == db::Engine::PostgreSQL)
        db::exec(QStringLiteral("LOCK TABLE 停车费优惠签报审批路径设置 IN SHARE ROW EXCLUSIVE MODE"));
}

// A NULL bound reads as "0". That matches the COALESCE(…, 0) savePath compares against, so a
// header loaded with a NULL bound still passes the as-loaded checks.
QString boundText(const db::Row &r, const QString &column)
{
    return r.isNull(column) ? QStringLiteral("0") : plainNumber(r.money(column));
}

// Expects a row holding ID, 编号, 名称, 大于, 小于 and 流水号; the bounds become plain-number text, e.g. a
// stored 10.5000 reads as "10.5".
PathHeader headerOf(const db::Row &r)
{
    PathHeader h;
    h.id = r.toInt(QStringLiteral("ID"));
    h.number = r.text(QStringLiteral("编号"));
    h.name = r.text(QStringLiteral("名称"));
    h.above = boundText(r, QStringLiteral("大于"));
    h.upTo = boundText(r, QStringLiteral("小于"));
    h.serial = r.toInt(QStringLiteral("流水号"));
    return h;
}

// Holds the path's header row until the transaction ends (PostgreSQL), so
// the changes of one path's steps and the path's deletion take turns; false
// when the path is gone.
bool lockPath(const QString &pathNumber)
{
    // The row lock comes from the dialect's forUpdate suffix; false when no header carries the
    // number, so callers can refuse with kPathGoneMessage.
    return db::first(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置 WHERE 编号 = ?") + db::dialect::forUpdate(),
                     {pathNumber})
        .has_value();
}

// The step's path, locked (lockPath).
QString lockPathOfStep(qint64 stepId)
{
    // Reads the step's path number first, without a lock, and then locks that path's header by the
    // number; a missing step is refused before anything is locked.
    const auto r = db::first(QStringLiteral("SELECT 编号 FROM 停车费优惠签报审批路径设置详细 WHERE ID = ?"), {stepId});
    if (!r)
        throw Refused(kStepGoneMessage);
    const QString number = r->text(QStringLiteral("编号"));
    lockPath(number);
    return number;
}

// Refuses a step that is gone or no longer holds what the editor loaded.
void checkStepAsLoaded(const PathStepRow &loaded, const QString &pathNumber)
{
    // The path number is compared too, so a step that now belongs to another path is refused as
    // changed.
    const auto r = db::first(QStringLiteral("SELECT 编号, 部门, 岗位 FROM 停车费优惠签报审批路径设置详细 WHERE ID = ?"), {loaded.id});
    if (!r)
        throw Refused(kStepGoneMessage);
    if (r->text(QStringLiteral("编号")) != pathNumber || r->text(QStringLiteral("部门")) != loaded.dept
        || r->text(QStringLiteral("岗位")) != loaded.post)
        throw Refused(kStepChangedMessage);
}

// The steps' keys in their order.
QList<qint64> stepIds(const QString &pathNumber)
{
    QList<qint64> ids;
    // Ordered by 序 and then ID, so steps with equal numbers or gaps still come out in one stable
    // order, which renumber turns into 1..n.
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置详细 WHERE 编号 = ? ORDER BY 序, ID"),
                                       {pathNumber}))
        ids << r.toInt(QStringLiteral("ID"));
    return ids;
}

void renumber(const QList<qint64> &ids)
{
    // Writes 序 as position + 1; the 序 <> ? condition skips rows already in place. E.g. stored 1,
    // 3, 4 become 1, 2, 3 with two updates, and the first row is left alone.
    for (int i = 0; i < ids.size(); ++i)
        db::exec(QStringLiteral("UPDATE 停车费优惠签报审批路径设置详细 SET 序 = ? WHERE ID = ? AND 序 <> ?"),
                 {i + 1, ids.at(i), i + 1});
}

} // namespace

QString PostHolder::text() const
{
    // E.g. post "P102", name "管理处主任" and no holder give "P102 管理处主任[岗位无人]".
    return post + u' ' + postName + u'[' + (holder.isEmpty() ? QStringLiteral("岗位无人") : holder) + u']';
}

QList<Department> loadDepartments()
{
    QList<Department> out;
    // The inner subquery finds, for each department, the latest 起始日期 in 上级部门new. When several rows
    // share that date, MIN picks one parent. The LEFT JOIN keeps departments that have no parent
    // row.
    const db::Rows rows = db::select(QStringLiteral(
        "SELECT d.职能部门编号, d.职能部门名称, p.上级部门编号 FROM 职能部门new d "
        "LEFT JOIN (SELECT u.职能部门编号, MIN(u.上级部门编号) AS 上级部门编号 FROM 上级部门new u "
        "INNER JOIN (SELECT 职能部门编号, MAX(起始日期) AS 设置日期 FROM 上级部门new GROUP BY 职能部门编号) l "
        "ON u.职能部门编号 = l.职能部门编号 AND u.起始日期 = l.设置日期 GROUP BY u.职能部门编号) p "
        "ON p.职能部门编号 = d.职能部门编号 ORDER BY d.职能部门编号"));
    // Only the parent code is trimmed; code and name are taken as stored.
    for (const db::Row &r : rows)
        out << Department{r.text(QStringLiteral("职能部门编号")), r.text(QStringLiteral("职能部门名称")),
                          r.text(QStringLiteral("上级部门编号")).trimmed()};
    return out;
}

QList<PostHolder> postsOf(const QString &dept)
{
    QList<PostHolder> out;
    // Joins each current holding (离岗日期 NULL) to its live post (终止日期 NULL), so a post with two
    // current holders gives two entries. The LEFT JOIN on 员工档案 keeps a holding whose employee has
    // no archive row. Sorting by LENGTH first puts "P9" before "P10".
    const db::Rows rows = db::select(
        QStringLiteral("SELECT p.岗位代号, p.岗位名称, e.姓名 FROM 岗位员工new h "
                       "INNER JOIN 岗位信息new p ON h.岗位代号 = p.岗位代号 "
                       "LEFT JOIN 员工档案 e ON h.员工代号 = e.工号 "
                       "WHERE p.职能部门代号 = ? AND h.离岗日期 IS NULL AND p.终止日期 IS NULL "
                       "ORDER BY LENGTH(p.岗位代号), p.岗位代号, h.员工代号"),
        {dept});
    for (const db::Row &r : rows)
        out << PostHolder{r.text(QStringLiteral("岗位代号")), r.text(QStringLiteral("岗位名称")), r.text(QStringLiteral("姓名"))};
    return out;
}

QList<PathHeader> loadPaths()
{
    QList<PathHeader> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 编号, 名称, 大于, 小于, 流水号 FROM 停车费优惠签报审批路径设置 "
                                                      "ORDER BY 编号")))
        out << headerOf(r);
    return out;
}

std::optional<PathHeader> pathById(qint64 id)
{
    // nullopt when no row has the ID; savePath and deletePath use this to tell a deleted path from
    // a changed one.
    const auto r = db::first(QStringLiteral("SELECT ID, 编号, 名称, 大于, 小于, 流水号 FROM 停车费优惠签报审批路径设置 WHERE ID = ?"),
                             {id});
    if (!r)
        return std::nullopt;
    return headerOf(*r);
}

QList<PathStepRow> stepsOf(const QString &pathNumber)
{
    QList<PathStepRow> out;
    // The 现有岗位 and 现有部门 aliases are NULL exactly when the LEFT JOIN found no post or department,
    // which tells a removed code from an empty name. The approver is the current holder with the
    // smallest employee code, so each step gives one row even when its post has several holders.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT s.ID, s.序, s.部门, s.岗位, d.职能部门名称, p.岗位名称, p.岗位代号 AS 现有岗位, "
                       "d.职能部门编号 AS 现有部门, e.姓名 FROM 停车费优惠签报审批路径设置详细 s "
                       "LEFT JOIN 岗位信息new p ON s.岗位 = p.岗位代号 "
                       "LEFT JOIN 职能部门new d ON s.部门 = d.职能部门编号 "
                       "LEFT JOIN (SELECT 岗位代号, MIN(员工代号) AS 工号 FROM 岗位员工new WHERE 离岗日期 IS NULL "
                       "GROUP BY 岗位代号) h ON h.岗位代号 = s.岗位 "
                       "LEFT JOIN 员工档案 e ON e.工号 = h.工号 "
                       "WHERE s.编号 = ? ORDER BY s.序, s.ID"),
        {pathNumber});
    for (const db::Row &r : rows) {
        PathStepRow s;
        s.id = r.toInt(QStringLiteral("ID"));
        s.seq = int(r.toInt(QStringLiteral("序")));
        s.dept = r.text(QStringLiteral("部门"));
        s.post = r.text(QStringLiteral("岗位"));
        s.deptName = r.isNull(QStringLiteral("现有部门")) ? kRemoved : r.text(QStringLiteral("职能部门名称"));
        s.postName = r.isNull(QStringLiteral("现有岗位")) ? kRemoved : r.text(QStringLiteral("岗位名称"));
        s.approver = r.isNull(QStringLiteral("姓名")) ? QStringLiteral("岗位无人") : r.text(QStringLiteral("姓名"));
        out << s;
    }
    return out;
}

bool boundsValid(const QString &above, const QString &upTo, const QString &loadedAbove, const QString &loadedUpTo)
{
    // An optional minus, one to six integer digits and up to two decimals: "-5", "12.5" and
    // "100.25" pass; "12.345" and "1e3" do not.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,6}(\\.\\d{1,2})?$"));
    const auto valid = [](const QString &text, const QString &loaded) {
        // With no loaded text, as in createPath, only the pattern counts.
        return (!loaded.isEmpty() && text == loaded && Money::parse(text)) || number.match(text.trimmed()).hasMatch();
    };
    if (!valid(above, loadedAbove) || !valid(upTo, loadedUpTo))
        return false;
    // Equal bounds fail as well as reversed ones: above 10 with upTo 10 is refused.
    return *Money::parse(above) < *Money::parse(upTo);
}

void checkNoOverlap(qint64 id, Money above, Money upTo)
{
    // (a, b] and (c, d] share a percentage when a < d and c < b.
    const auto other = db::first(QStringLiteral("SELECT 编号, 大于, 小于 FROM 停车费优惠签报审批路径设置 WHERE ID <> ? "
                                                "AND 大于 < ? AND 小于 > ? ORDER BY 编号"),
                                 {id, upTo.toVariant(), above.toVariant()});
    if (other)
        throw Refused(overlapMessage(other->text(QStringLiteral("编号")), plainNumber(other->money(QStringLiteral("大于"))),
                                     plainNumber(other->money(QStringLiteral("小于")))));
}

QString overlapMessage(const QString &number, const QString &above, const QString &upTo)
{
    return QStringLiteral("调整幅度的范围与审批路径") + number + QStringLiteral("（大于") + above + QStringLiteral("、小于") + upTo
           + QStringLiteral("）重叠，一个调整幅度只能适合一个审批路径，请核对");
}

PathHeader createPath(const QString &number, const QString &name, const QString &above, const QString &upTo)
{
    if (!boundsValid(above, upTo))
        throw Refused(kBoundsMessage);
    const QString typed = number.trimmed();
    // Fixed before the loop, so a unique violation on a typed number ends in a refusal and is not
    // retried.
    const bool generated = typed.isEmpty() || typed == kAutoNumber;
    for (int attempt = 0;; ++attempt) {
        try {
            db::Transaction t;
            lockPathRanges();
            PathHeader h;
            h.name = name;
            h.above = plainNumber(*Money::parse(above));
            h.upTo = plainNumber(*Money::parse(upTo));
            if (generated) {
                // Continues from the highest stored 流水号. E.g. MAX 41 gives n = 42 and
                // "CQ-00000042". The loop skips numbers already taken, and the stored serial is
                // the one actually used.
                qint64 n = db::scalar(QStringLiteral("SELECT MAX(流水号) FROM 停车费优惠签报审批路径设置")).toLongLong() + 1;
                auto candidate = [&n] { return QStringLiteral("CQ-") + QString::number(n).rightJustified(8, u'0'); };
                while (db::first(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置 WHERE 编号 = ?"), {candidate()}))
                    ++n;
                h.number = candidate();
                h.serial = n;
            } else {
                if (db::first(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置 WHERE 编号 = ?"), {typed}))
                    throw Refused(typed + QStringLiteral("已经存在，请输入新的编号"));
                h.number = typed;
                // A typed number stores serial 0, so it never raises MAX(流水号).
                h.serial = 0;
            }
            // Run under the lock and inside the transaction, so the insert below does not race an
            // overlapping range being committed elsewhere.
            checkNoOverlap(0, *Money::parse(above), *Money::parse(upTo));
            h.id = db::insert(QStringLiteral("INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                              {h.number, name, Money::parse(above)->toVariant(), Money::parse(upTo)->toVariant(), h.serial},
                              QStringLiteral("ID"));
            t.commit();
            return h;
        } catch (const db::Error &e) {
            // Another workstation stored the same number between the probe and the insert.
            if (!e.isUniqueViolation() || db::inTransaction())
                throw;
            // Retries only a generated number, and only once the failed transaction is no longer
            // open; a clash on a typed number gives the same refusal as the probe.
            if (!generated)
                throw Refused(typed + QStringLiteral("已经存在，请输入新的编号"));
            // Five attempts in all (0 to 4); after that the database error propagates.
            if (attempt >= 4)
                throw;
        }
    }
}

void savePath(const PathHeader &loaded, const QString &name, const QString &above, const QString &upTo)
{
    if (!boundsValid(above, upTo, loaded.above, loaded.upTo))
        throw Refused(kBoundsMessage);
    db::Transaction t;
    lockPathRanges();
    const qint64 id = loaded.id;
    // Both parses succeed here, because boundsValid parsed both before it accepted them.
    const Money low = *Money::parse(above), high = *Money::parse(upTo);
    // Checked before the write, so the refusal can name the overlapping path.
    checkNoOverlap(id, low, high);
    // The check again in the write, for a workstation that writes paths
    // without the lock; and the path as the editor loaded it, so a name or
    // range stored meanwhile elsewhere is never put back.
    const int n = db::exec(QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 名称 = ?, 大于 = ?, 小于 = ? WHERE ID = ? "
                                          "AND 编号 = ? AND COALESCE(名称, '') = ? AND ") +
                               db::moneyIs(QStringLiteral("COALESCE(大于, 0)")) + QStringLiteral(" AND ") +
                               db::moneyIs(QStringLiteral("COALESCE(小于, 0)")) +
                               QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM 停车费优惠签报审批路径设置 o WHERE o.ID <> ? "
                                              "AND o.大于 < ? AND o.小于 > ?)"),
                           {name, low.toVariant(), high.toVariant(), id, loaded.number, loaded.name,
                            db::moneyBind(Money::parse(loaded.above).value_or(Money())),
                            db::moneyBind(Money::parse(loaded.upTo).value_or(Money())), id, high.toVariant(), low.toVariant()});
    // n is 0 when the header changed, vanished or now overlaps. checkNoOverlap runs again so an
    // overlap is named first; then pathById tells a gone path from a changed one.
    if (n != 1) {
        checkNoOverlap(id, low, high);
        throw Refused(pathById(id) ? kPathChangedMessage : kPathGoneMessage);
    }
    t.commit();
}

void deletePath(qint64 id)
{
    db::Transaction t;
    // Read inside the transaction for the number the steps are stored under.
    const std::optional<PathHeader> h = pathById(id);
    if (!h)
        throw Refused(kPathGoneMessage);
    // The header's lock first (the changes of its steps hold it), then the
    // header under the number it was read with, and its steps with it.
    if (db::deleteRow(QStringLiteral("停车费优惠签报审批路径设置"), QStringLiteral("ID"), id, QStringLiteral("编号 = ?"),
                      {h->number})
        != db::RowDeleted::Deleted)
        throw Refused(kPathGoneMessage);
    // Steps are keyed by the path number, not its ID, so they are deleted by the number read
    // above.
    db::exec(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置详细 WHERE 编号 = ?"), {h->number});
    t.commit();
}

qint64 addStep(const QString &pathNumber, const QString &dept, const QString &post)
{
    db::Transaction t;
    if (!lockPath(pathNumber))
        throw Refused(kPathGoneMessage);
    // Close any gap first, so the new step is numbered right after the last.
    const QList<qint64> ids = stepIds(pathNumber);
    renumber(ids);
    // ids.size() + 1 puts the new step last: after three steps renumbered 1..3, it gets 4.
    const qint64 id = db::insert(QStringLiteral("INSERT INTO 停车费优惠签报审批路径设置详细 (编号, 部门, 岗位, 序) VALUES (?, ?, ?, ?)"),
                                 {pathNumber, dept, post, int(ids.size()) + 1}, QStringLiteral("ID"));
    t.commit();
    return id;
}

void updateStep(const PathStepRow &loaded, const QString &dept, const QString &post)
{
    db::Transaction t;
    const QString path = lockPathOfStep(loaded.id);
    checkStepAsLoaded(loaded, path);
    // One conditional statement as well, for a workstation that writes
    // steps without the lock.
    const int n = db::exec(QStringLiteral("UPDATE 停车费优惠签报审批路径设置详细 SET 部门 = ?, 岗位 = ? WHERE ID = ? "
                                          "AND COALESCE(部门, '') = ? AND COALESCE(岗位, '') = ?"),
                           {dept, post, loaded.id, loaded.dept, loaded.post});
    // n is 0 when the row no longer holds the loaded 部门 and 岗位.
    if (n != 1)
        throw Refused(kStepChangedMessage);
    t.commit();
}

void deleteStep(const PathStepRow &loaded)
{
    db::Transaction t;
    const QString path = lockPathOfStep(loaded.id);
    checkStepAsLoaded(loaded, path);
    // The step's own lock too, and the step as it was shown.
    if (db::deleteRow(QStringLiteral("停车费优惠签报审批路径设置详细"), QStringLiteral("ID"), loaded.id,
                      QStringLiteral("COALESCE(部门, '') = ? AND COALESCE(岗位, '') = ?"), {loaded.dept, loaded.post})
        != db::RowDeleted::Deleted)
        throw Refused(kStepChangedMessage);
    // Renumbers the remaining steps in their stored order, which closes the gap: deleting step 2
    // of 1, 2, 3 leaves 1, 2.
    renumber(stepIds(path));
    t.commit();
}

bool moveStep(qint64 stepId, bool up)
{
    db::Transaction t;
    QList<qint64> ids = stepIds(lockPathOfStep(stepId));
    const int i = int(ids.indexOf(stepId));
    const int j = up ? i - 1 : i + 1;
    // False at either end: moving the first step up or the last step down changes nothing.
    if (i < 0 || j < 0 || j >= ids.size())
        return false;
    // Swapping positions in the ordered list and renumbering everything writes the two swapped
    // numbers and also closes any gap. E.g. A, B, C with 序 1, 2, 5: moving C up gives A, C, B
    // numbered 1, 2, 3.
    ids.swapItemsAt(i, j);
    renumber(ids);
    t.commit();
    return true;
}

} // namespace discounts
