/*
 * Reads from the database what the fee-collection window shows, and adds two helpers that only
 * work on lists already loaded. The database reads cover an office's department, its garages with
 * their registrations, a registration's current standing, its receivables, the charge items with
 * tax settings, department staff, payment methods and settings. String parameters pass through
 * nonNull before binding. LoadOfficeTree returns garages that hold indices into one registrations
 * list whose slot 0 is a blank placeholder. FindRegistration searches that list by the same
 * indices and uses 0 for "none". PermitEndMonth works on the rows LoadReceivables returns.
 */
#include "collection/payer_store.h"

#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/open_matters.h"

#include <QHash>
#include <QSet>

namespace collection {

// Turns a null QString into an empty, non-null one, so a string value is always bound.
static QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QString OfficeDepartment(const QString &officeCode)
{
    const auto row = db::first(QStringLiteral("SELECT 对应部门代号 FROM 设置管理处 WHERE GYD_DH = ?"), {nonNull(officeCode)});
    // With no row the result is a null QString. Otherwise it is the trimmed column, which may be
    // empty.
    return row ? row->text(QStringLiteral("对应部门代号")).trimmed() : QString();
}

OfficeTree LoadOfficeTree(const QString &officeCode)
{
    OfficeTree tree;
    // The blank entry 0 makes real registrations start at 1. GarageNode entries therefore never
    // hold 0, and FindRegistration can return 0 for "not found".
    tree.registrations.append(RegistrationEntry{});
    // Garage codes in their numeric order (1, 2, 10), as the other garage
    // lists show them.
    for (const db::Row &g : db::select(QStringLiteral("SELECT 车库编号, 车库名, ID, 收费项目 FROM 车库名 "
                                                      "WHERE 管理处 = ? AND Sc = 0 ORDER BY ") +
                                           db::dialect::codeOrder(QStringLiteral("车库编号")),
                                       {nonNull(officeCode)})) {
        tree.garages.append({g.toInt(QStringLiteral("ID")), g.text(QStringLiteral("车库编号")),
                             g.text(QStringLiteral("车库名")), g.text(QStringLiteral("收费项目")), {}});
    }
    // All open registrations of the office in one read, distributed to their
    // garages in tree order; a cancelled one too while it has an open matter
    // (open_matters.h), for closing that matter.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT r.登记ID, r.管理处, r.车库编号, r.车位编号, r.车型, r.停车证编号, r.牌照号, r.车主姓名, r.联系人, "
                       "r.联系电话, r.身份证, r.地址, r.登记日期, r.备注, r.ZH_ID, r.客户编号, r.ZL_ID, r.注销日期 "
                       "FROM 车位申请登记表 r WHERE r.管理处 = ? AND %1 "
                       "ORDER BY r.车库编号, COALESCE(LENGTH(r.车位编号), 0), r.车位编号, r.登记ID")
            .arg(open_matters::ListedAtFrontDesk(QStringLiteral("r"))),
        {nonNull(officeCode)});
    // Pointers into `rows`, which lives to the end of the function. Rows whose garage code matches
    // no garage in the list above are read but never placed in the tree.
    QHash<QString, QList<const db::Row *>> byGarage;
    for (const db::Row &r : rows)
        byGarage[r.text(QStringLiteral("车库编号"))].append(&r);
    // Entries are appended garage by garage, so each garage's registrations sit together in
    // tree.registrations, in the query's order.
    for (GarageNode &g : tree.garages) {
        for (const db::Row *r : byGarage.value(g.车库编号)) {
            RegistrationEntry e;
            e.登记ID = r->toInt(QStringLiteral("登记ID"));
            e.管理处 = r->text(QStringLiteral("管理处"));
            e.车库编号 = r->text(QStringLiteral("车库编号"));
            e.车位编号 = r->text(QStringLiteral("车位编号"));
            e.车型 = r->text(QStringLiteral("车型"));
            e.停车证编号 = r->text(QStringLiteral("停车证编号"));
            e.牌照号 = r->text(QStringLiteral("牌照号"));
            e.车主姓名 = r->text(QStringLiteral("车主姓名"));
            e.联系人 = r->text(QStringLiteral("联系人"));
            e.联系电话 = r->text(QStringLiteral("联系电话"));
            e.身份证 = r->text(QStringLiteral("身份证"));
            e.地址 = r->text(QStringLiteral("地址"));
            e.登记日期 = r->text(QStringLiteral("登记日期"));
            e.备注 = r->text(QStringLiteral("备注"));
            e.ZH_ID = r->text(QStringLiteral("ZH_ID"));
            e.客户编号 = r->text(QStringLiteral("客户编号"));
            e.ZL_ID = r->text(QStringLiteral("ZL_ID"));
            e.注销日期 = r->date(QStringLiteral("注销日期"));
            tree.registrations.append(e);
            // The index of the entry just appended. For example, the first registration gets 1
            // because slot 0 is taken.
            g.entries.append(int(tree.registrations.size()) - 1);
        }
    }
    return tree;
}

PayerStanding ReadPayerStanding(qint64 登记ID)
{
    PayerStanding out;
    // One statement returns both the cancellation date and the open-matter test, computed as 0 or
    // 1 by CASE.
    const auto r = db::first(QStringLiteral("SELECT r.注销日期, CASE WHEN %1 THEN 1 ELSE 0 END AS 有事项 "
                                            "FROM 车位申请登记表 r WHERE r.登记ID = ?")
                                 .arg(open_matters::OfRegistration(QStringLiteral("r.登记ID"))),
                             {登记ID});
    // With no row, `exists` stays false and the other fields keep their defaults.
    if (!r)
        return out;
    out.exists = true;
    out.注销日期 = r->date(QStringLiteral("注销日期"));
    out.openMatter = r->toInt(QStringLiteral("有事项")) == 1;
    return out;
}

QList<ReceivableRow> LoadReceivables(qint64 登记ID, const QString &currentMonth, const QString &officeText,
                                     const QString &garageText, const QString &space)
{
    // One read: the months of the latest month paid (by item, then key)
    // first, then the unpaid months and those from the current month on (by
    // month, item, key); a month of both is listed once, among the first.
    // An unpaid month a settlement wrote off (ZJ_Jzrq) is not due any more:
    // it is not offered for collection. A month a settlement paid back is
    // not paid for: never the latest month paid.
    const QString latest = QStringLiteral("WYZJ.ZJ_CNY = 最近已收.月份");
    // The CTE is an aggregate, so it always yields one row and the CROSS JOIN keeps every WYZJ
    // row. When nothing is paid, 月份 is NULL and `latest` is never true, so only the unpaid and
    // current-onward branch selects rows. The parameters bind in order: 登记ID for the CTE, 登记ID for
    // the WHERE clause, then the current month. That month is compared as text with ZJ_CNY, which
    // orders correctly for fixed-width "YYYYMM". For example, with 202403 as the latest paid month
    // and current month 202406, the rows of 202403 come first, then each unpaid month and 202406
    // onward.
    const db::Rows rows = db::select(
        QStringLiteral("WITH 最近已收 AS (SELECT MAX(ZJ_CNY) AS 月份 FROM WYZJ r WHERE r.DJ_ID = ? AND r.ZJ_SKRQ IS NOT NULL "
                       "AND NOT %2) "
                       "SELECT WYZJ.ZJ_ID, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_SKRQ, WYZJ.ZJ_LX, SETUPSFXM.XM, SETUPSFXM.对应科目, "
                       "CASE WHEN %3 THEN 1 ELSE 0 END AS 已退款 "
                       "FROM 最近已收 CROSS JOIN WYZJ LEFT JOIN SETUPSFXM ON WYZJ.ZJ_LX = SETUPSFXM.DH "
                       "WHERE WYZJ.DJ_ID = ? AND (%1 OR ((WYZJ.ZJ_SKRQ IS NULL OR WYZJ.ZJ_CNY >= ?) "
                       "AND NOT (WYZJ.ZJ_SKRQ IS NULL AND WYZJ.ZJ_Jzrq IS NOT NULL))) "
                       "ORDER BY CASE WHEN %1 THEN 0 ELSE 1 END, WYZJ.ZJ_CNY, WYZJ.ZJ_LX, WYZJ.ZJ_ID")
            .arg(latest, ledger::monthRefunded(QStringLiteral("r")), ledger::monthRefunded(QStringLiteral("WYZJ"))),
        {登记ID, 登记ID, nonNull(currentMonth)});
    QList<ReceivableRow> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows) {
        ReceivableRow row;
        row.ZJ_ID = r.toInt(QStringLiteral("ZJ_ID"));
        row.楼盘 = officeText;
        row.车库 = garageText;
        row.车位 = space;
        row.收费项目 = r.text(QStringLiteral("XM"));
        row.年月 = r.text(QStringLiteral("ZJ_CNY"));
        row.金额 = r.money(QStringLiteral("ZJ_JE"));
        row.缴费日期 = r.text(QStringLiteral("ZJ_SKRQ"));
        row.对应科目 = r.text(QStringLiteral("对应科目"));
        row.ZJ_LX = r.text(QStringLiteral("ZJ_LX"));
        // A row counts as collected exactly when it has a payment date. Only collected rows can
        // carry `refunded`.
        row.tick = row.缴费日期.isEmpty() ? Tick::Empty : Tick::Collected;
        row.refunded = !row.缴费日期.isEmpty() && r.flag(QStringLiteral("已退款"));
        out.append(row);
    }
    return out;
}

QString PermitEndMonth(const QList<ReceivableRow> &rows, const QString &item)
{
    QString latest;
    for (const ReceivableRow &r : rows)
        if (r.ZJ_LX == item && ((r.tick == Tick::Collected && !r.refunded) || r.金额.isZero()) &&
            r.年月.toInt() > latest.toInt())
            latest = r.年月;
    return latest;
}

QString WhiteListRefusal(qint64 登记ID)
{
    const auto r = db::first(QStringLiteral("SELECT 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {登记ID});
    // A missing row is reported first, then cancellation before settlement. A registration both
    // cancelled and settled is therefore reported as cancelled.
    if (!r)
        return QStringLiteral("找不到该登记（可能已在其他工作站删除），不能上传白名单");
    if (!r->isNull(QStringLiteral("注销日期")))
        return QStringLiteral("该登记已于 %1 注销，不能上传白名单").arg(r->date(QStringLiteral("注销日期")).toString(QStringLiteral("yyyy-MM-dd")));
    if (!r->isNull(QStringLiteral("结账日期")))
        return QStringLiteral("该登记已于 %1 结账，不能上传白名单").arg(r->date(QStringLiteral("结账日期")).toString(QStringLiteral("yyyy-MM-dd")));
    return {};
}

QList<TaxItemEntry> LoadTaxItems(const QString &officeCode)
{
    QList<TaxItemEntry> out;
    // The office filter sits inside the joined subquery, so items with no setting for the office
    // still appear, with empty tax fields. An item with several setting rows for the office
    // appears once per row, in s.ID order. Only items without a 终止日期 are listed.
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT SETUPSFXM.DH, SETUPSFXM.XM, SETUPSFXM.对应科目, SETUPSFXM.收费类别, s.税率, s.应税科目, "
                            "s.SKDH, s.SKXM FROM SETUPSFXM LEFT JOIN (SELECT DH, SKDH, SKXM, 税率, 应税科目, ID "
                            "FROM 税控盘收费项目设置 WHERE 管理处 = ?) s ON SETUPSFXM.DH = s.DH "
                            "WHERE SETUPSFXM.终止日期 IS NULL ORDER BY SETUPSFXM.收费类别, SETUPSFXM.DH, s.ID"),
             {nonNull(officeCode)})) {
        out.append({r.text(QStringLiteral("DH")), r.text(QStringLiteral("XM")), r.text(QStringLiteral("对应科目")),
                    r.text(QStringLiteral("收费类别")), r.money(QStringLiteral("税率")), r.text(QStringLiteral("应税科目")),
                    r.text(QStringLiteral("SKDH")), r.text(QStringLiteral("SKXM"))});
    }
    return out;
}

QStringList LoadDepartmentStaff(const QString &department)
{
    QStringList out;
    // Each current post held yields its holder's name. A person holding two current posts of the
    // department appears twice.
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT 员工档案.姓名 FROM 岗位员工new "
                            "INNER JOIN 岗位信息new ON 岗位员工new.岗位代号 = 岗位信息new.岗位代号 "
                            "INNER JOIN 员工档案 ON 岗位员工new.员工代号 = 员工档案.工号 "
                            "WHERE 岗位信息new.职能部门代号 = ? AND 岗位员工new.离岗日期 IS NULL "
                            "ORDER BY 岗位信息new.岗位代号, 岗位员工new.ID"),
             {nonNull(department)}))
        out << r.text(QStringLiteral("姓名"));
    return out;
}

QList<QPair<QString, qint64>> LoadPaymentMethods()
{
    QList<QPair<QString, qint64>> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 收款方式 FROM 收款方式列表 ORDER BY ID")))
        out.append({r.text(QStringLiteral("收款方式")), r.toInt(QStringLiteral("ID"))});
    return out;
}

std::optional<QString> ReadSystemSetting(const QString &name)
{
    // When several rows share the name, the one with the lowest ID is used.
    const auto row = db::first(QStringLiteral("SELECT 名称, 值 FROM 系统设置表 WHERE 名称 = ? ORDER BY ID"), {nonNull(name)});
    if (!row)
        return std::nullopt;
    return row->text(QStringLiteral("值"));
}

int FindRegistration(const QList<RegistrationEntry> &entries, SearchField field, const QString &text, int start)
{
    // `start` is clamped to 1, so slot 0 is never matched. Passing the previous result plus one
    // resumes the search after it, and a start past the end returns 0. The match is exact: no
    // trimming and no case folding.
    for (int i = std::max(start, 1); i < entries.size(); ++i) {
        const RegistrationEntry &e = entries.at(i);
        // Any field other than Plate, Owner and Phone searches the address.
        const QString &value = field == SearchField::Plate   ? e.牌照号
                               : field == SearchField::Owner ? e.车主姓名
                               : field == SearchField::Phone ? e.联系电话
                                                             : e.地址;
        if (value == text)
            return i;
    }
    return 0;
}

QString MonthOf(const QDate &date)
{
    // An invalid date gives an empty string.
    return date.toString(QStringLiteral("yyyyMM"));
}

} // namespace collection
