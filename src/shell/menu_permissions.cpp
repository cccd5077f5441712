/*
 * Decides which menu entries a post may use: isAlwaysEnabled names the entries left on in any
 * case, and LoadGrants reads the post's permission rows in an order meant to be applied one after
 * another.
 */
#include "shell/menu_permissions.h"

#include "common/db.h"

#include <QSet>

namespace menu_permissions {

bool isAlwaysEnabled(const QString &controlName, bool isSeparator)
{
    static const QSet<QString> names = {
        QStringLiteral("注销"),     QStringLiteral("关于"),     QStringLiteral("关于软件"),
        QStringLiteral("联系我们"), QStringLiteral("退出"),     QStringLiteral("退出系统"),
        QStringLiteral("其它模块"),
    };
    // Names match exactly; a separator passes whatever its name.
    return isSeparator || names.contains(controlName);
}

QList<Grant> LoadGrants(const QString &postCode)
{
    // Ordered by the truth value rather than the stored number, so that any
    // non-zero Popedom (1 or -1) counts as granting and comes last.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT GroupPrivilege.FormName, "
                       "CASE WHEN COALESCE(GroupPrivilege.Popedom, 0) <> 0 THEN 1 ELSE 0 END AS 授予 "
                       "FROM 岗位权限设置 INNER JOIN GroupPrivilege ON 岗位权限设置.组代号 = GroupPrivilege.GroupID "
                       "WHERE 岗位权限设置.授权 = 1 AND 岗位权限设置.岗位代号 = ? "
                       "ORDER BY 授予, GroupPrivilege.FormName"),
        {postCode.isNull() ? QStringLiteral("") : postCode});
    QList<Grant> grants;
    grants.reserve(rows.size());
    for (const db::Row &r : rows)
        grants.append({r.text(QStringLiteral("FormName")), r.flag(QStringLiteral("授予"))});
    return grants;
}

} // namespace menu_permissions
