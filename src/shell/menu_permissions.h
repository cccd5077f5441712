#pragma once
// The menu permissions of a post: which menu entries its permission groups
// enable or disable, keyed by the entry's control name.
#include <QList>
#include <QString>

namespace menu_permissions {

struct Grant
{
    QString formName;   // GroupPrivilege.FormName, a menu control name (case-sensitive)
    bool enabled;       // GroupPrivilege.Popedom as a truth value (Null is false)
};

// Entries the first pass never disables: log-off, exit, the about menu and
// the hand-over to the suite, and every separator.
bool isAlwaysEnabled(const QString &controlName, bool isSeparator);

// The rows of the post's granted groups (岗位权限设置.授权 = 1), the disabling
// ones first, so that applying them in order lets one granting group win
// over another group that disables the same entry. Throws db::Error.
QList<Grant> LoadGrants(const QString &postCode);

} // namespace menu_permissions
