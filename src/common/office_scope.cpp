#include "common/office_scope.h"

#include "common/db.h"
#include "common/login_state.h"

#include <QComboBox>

bool gHasSpecialAudit = false;
QList<AuthorisedOffice> gAuthorisedOffices{AuthorisedOffice{}};

void LoadSpecialAuditFlag()
{
    gHasSpecialAudit = db::first(QStringLiteral("SELECT ID, 类型, 部门代号, 岗位代号 FROM 专项审核权限表 "
                                                "WHERE 部门代号 = ? AND 岗位代号 = ? AND 类型 = 'Vantrel'"),
                                 {gDeptCode, gPostCode})
                           .has_value();
}

void LoadAuthorisedOffices(const QString &staffNumber)
{
    const db::Rows rows = db::select(
        QStringLiteral("SELECT 授权小区.管理处代号, 设置管理处.GYD_Name, 设置管理处.商用物业 FROM 授权小区 "
                       "INNER JOIN 设置管理处 ON 授权小区.管理处代号 = 设置管理处.GYD_DH "
                       "WHERE 授权小区.工号 = ? ORDER BY LENGTH(授权小区.管理处代号), 授权小区.管理处代号"),
        {staffNumber});
    gAuthorisedOffices = {AuthorisedOffice{}};
    for (const db::Row &r : rows)
        gAuthorisedOffices.append({r.text(QStringLiteral("管理处代号")), r.text(QStringLiteral("GYD_Name")),
                                   int(r.toInt(QStringLiteral("商用物业")))});
}

void AddAuthorisedOffices(QComboBox *list)
{
    LoadAuthorisedOffices(gUserId);
    for (int i = 1; i < gAuthorisedOffices.size(); ++i) {
        const AuthorisedOffice &o = gAuthorisedOffices.at(i);
        if (o.商用物业 == 1)
            continue;
        list->addItem(OfficeItemText(o.管理处代号, o.GYD_Name));
    }
}

namespace {
void addRows(QComboBox *list, const db::Rows &rows)
{
    for (const db::Row &r : rows)
        list->addItem(OfficeItemText(r.text(QStringLiteral("GYD_DH")), r.text(QStringLiteral("GYD_Name"))));
}
} // namespace

void LoadOfficeList(QComboBox *list, OfficeListRule rule)
{
    list->clear();
    const QString all = QStringLiteral("SELECT GYD_DH, GYD_Name FROM 设置管理处 ORDER BY GYD_DH");
    const QString ofDept = QStringLiteral("SELECT GYD_DH, GYD_Name FROM 设置管理处 WHERE 对应部门代号 = ? ORDER BY GYD_DH");
    switch (rule) {
    case OfficeListRule::AllOffices:
        addRows(list, db::select(all));
        break;
    default:
        if (gHasSpecialAudit) {
            addRows(list, db::select(all));
        } else {
            addRows(list, db::select(ofDept, {gDeptCode}));
            AddAuthorisedOffices(list);
        }
        break;
    }
    list->setCurrentIndex(-1);
}

QString OfficeItemText(const QString &code, const QString &name)
{
    return code + u' ' + name;
}

QString OfficeCodeOf(const QString &itemText)
{
    const qsizetype blank = itemText.indexOf(u' ');
    return (blank < 0 ? itemText : itemText.left(blank)).trimmed();
}
