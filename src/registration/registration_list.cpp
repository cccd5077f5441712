/*
 * Builds the registration list of one office's garage. PaddedHeadings gives the 18 grid headings,
 * with blanks that set each column's starting width. LoadRegistrationList runs one query and turns
 * each row into 17 display texts plus a cancelled flag. The order of those texts is the order of
 * grid columns 1 to 17.
 */
#include "registration/registration_list.h"

#include "common/db.h"

namespace registration_list {

QStringList PaddedHeadings()
{
    // split keeps the blanks inside each heading, and the trailing "||||" yields four empty
    // headings: 14 named plus 4 empty gives 18, matching kColumns.
    return QStringLiteral("序  |车型     |车位编号     |停车证编号   |车牌         |车主                               |"
                          "联系人    |联系电话            |身份证                    |"
                          "地址                                         |登记日期       |注销日期      |"
                          "备注                     |用户类型      ||||")
        .split(u'|');
}

QList<ListRow> LoadRegistrationList(const QString &officeCode, const QString &garageCode, bool withCancelled)
{
    // A registration without a space has no number: length 0, listed first
    // on both engines.
    QString sql = QStringLiteral(
        "SELECT 登记ID, 车型, 车位编号, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, "
        "登记日期, 注销日期, 备注, 用户类型, ZH_ID, ZL_ID, 客户编号 "
        "FROM 车位申请登记表 WHERE 车库编号 = ? AND 管理处 = ?");
    if (!withCancelled)
        sql += QStringLiteral(" AND 注销日期 IS NULL");
    // Length first, then text, so "9" comes before "10", which plain text order would reverse. A
    // Null 车位编号 counts as length 0 and sorts first. 登记ID breaks ties.
    sql += QStringLiteral(" ORDER BY COALESCE(LENGTH(车位编号), 0), COALESCE(车位编号, ''), 登记ID");
    const db::Rows rows = db::select(sql, {garageCode, officeCode});

    // cells[0] is 车型 for grid column 1, and so on up to 登记ID in column 17. ZL_ID, 客户编号 and 登记ID
    // fall in columns 15 to 17.
    static const char *const columns[] = {"车型", "车位编号", "停车证编号", "牌照号", "车主姓名", "联系人",
                                          "联系电话", "身份证", "地址", "登记日期", "注销日期", "备注",
                                          "用户类型", "ZH_ID", "ZL_ID", "客户编号", "登记ID"};
    QList<ListRow> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows) {
        ListRow row;
        for (const char *c : columns) {
            const QString name = QString::fromUtf8(c);
            // Both date columns end in 日期 and are shown as yyyy/MM/dd.
            if (name == QStringLiteral("车位编号") && r.isNull(name))
                row.cells << kNoFixedSpace;
            else if (name.endsWith(QStringLiteral("日期")))
                row.cells << r.date(name).toString(kDateForm);
            else
                row.cells << r.text(name);
        }
        // The panel paints rows with this flag red.
        row.cancelled = !r.isNull(QStringLiteral("注销日期"));
        out << row;
    }
    return out;
}

} // namespace registration_list
