/*
 * Works out which management offices the logged-in staff member may see and fills office combo
 * boxes with "code name" items. LoadSpecialAuditFlag and LoadAuthorisedOffices set the shared
 * globals gHasSpecialAudit and gAuthorisedOffices from the database. LoadOfficeList reads the flag
 * to pick each rule's queries, so the flag must be loaded first to widen any list.
 * AddAuthorisedOffices reloads the authorised list for gUserId on every call, and OfficeCodeOf
 * reads the code back out of an item text.
 */
#include "common/office_scope.h"

#include "common/db.h"
#include "common/login_state.h"

#include <QComboBox>

namespace {
// An empty log-in text is compared as an empty text, never as Null.
QString bound(const QString &text)
{
    // Without this, a staff member with no department code would bind Null, and "= ?" would then
    // match no row instead of the rows whose code is empty.
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

// The flag stays false until LoadSpecialAuditFlag runs, so every rule that checks it shows the
// restricted set until then.
bool gHasSpecialAudit = false;
QList<AuthorisedOffice> gAuthorisedOffices{AuthorisedOffice{}};

void LoadSpecialAuditFlag()
{
    // The flag is set when any 专项审核权限表 row of type Vantrel matches both codes; the selected
    // columns are never read.
    gHasSpecialAudit = db::first(QStringLiteral("SELECT ID, 类型, 部门代号, 岗位代号 FROM 专项审核权限表 "
                                                "WHERE 部门代号 = ? AND 岗位代号 = ? AND 类型 = 'Vantrel'"),
                                 {bound(gDeptCode), bound(gPostCode)})
                           .has_value();
}

void LoadAuthorisedOffices(const QString &staffNumber)
{
    // Rows are sorted by code length and then by code, so a short code comes before a longer one:
    // "9" before "10".
    const db::Rows rows = db::select(
        QStringLiteral("SELECT 授权小区.管理处代号, 设置管理处.GYD_Name, 设置管理处.商用物业 FROM 授权小区 "
                       "INNER JOIN 设置管理处 ON 授权小区.管理处代号 = 设置管理处.GYD_DH "
                       "WHERE 授权小区.工号 = ? ORDER BY LENGTH(授权小区.管理处代号), 授权小区.管理处代号"),
        {bound(staffNumber)});
    // The list is reset to its single empty entry before appending, so repeated loads replace the
    // entries instead of adding to them.
    gAuthorisedOffices = {AuthorisedOffice{}};
    for (const db::Row &r : rows) {
        // An office whose kind is not recorded counts as commercial, as it
        // does everywhere else in the system; a missing name stays empty.
        const int commercial = r.isNull(QStringLiteral("商用物业")) ? 1 : int(r.toInt(QStringLiteral("商用物业")));
        gAuthorisedOffices.append({r.text(QStringLiteral("管理处代号")), r.text(QStringLiteral("GYD_Name")), commercial});
    }
}

void AddAuthorisedOffices(QComboBox *list)
{
    LoadAuthorisedOffices(gUserId);
    // The loop starts at 1 to skip the empty entry at index 0.
    for (int i = 1; i < gAuthorisedOffices.size(); ++i) {
        const AuthorisedOffice &o = gAuthorisedOffices.at(i);
        // Commercial offices are left out, and so are those of unrecorded kind, since the loader
        // stores those as 1.
        if (o.商用物业 == 1)
            continue;
        // Listed even when the own department's query listed it already.
        list->addItem(OfficeItemText(o.管理处代号, o.GYD_Name));
    }
}

namespace {
void addRows(QComboBox *list, const db::Rows &rows)
{
    for (const db::Row &r : rows)
        list->addItem(OfficeItemText(r.text(QStringLiteral("GYD_DH")), r.text(QStringLiteral("GYD_Name"))));
}

// Each query is built from these fragments as select, then an optional WHERE, then an optional
// ORDER BY, with at most one bound value.
const QString kSelect = QStringLiteral("SELECT GYD_DH, GYD_Name FROM 设置管理处");
const QString kOrder = QStringLiteral(" ORDER BY GYD_DH");
const QString kOfDept = QStringLiteral(" WHERE 对应部门代号 = ?");
// The departments of the posts the staff member holds now.
const QString kOfPostDepts = QStringLiteral(
    " WHERE 对应部门代号 IN (SELECT 岗位信息new.职能部门代号 FROM 岗位员工new "
    "INNER JOIN 岗位信息new ON 岗位员工new.岗位代号 = 岗位信息new.岗位代号 "
    "WHERE 岗位员工new.员工代号 = ? AND 岗位员工new.离岗日期 IS NULL)");
} // namespace

void LoadOfficeList(QComboBox *list, OfficeListRule rule)
{
    list->clear();
    switch (rule) {
    case OfficeListRule::Standard:
        // With the flag, every office is listed and the authorised ones are not appended.
        if (gHasSpecialAudit) {
            addRows(list, db::select(kSelect + kOrder));
        } else {
            addRows(list, db::select(kSelect + kOfDept + kOrder, {bound(gDeptCode)}));
            AddAuthorisedOffices(list);
        }
        break;
    case OfficeListRule::AllPostDepartments:
        if (gHasSpecialAudit) {
            addRows(list, db::select(kSelect + kOrder));
        } else {
            addRows(list, db::select(kSelect + kOfPostDepts + kOrder, {bound(gUserId)}));
            AddAuthorisedOffices(list);
        }
        break;
    case OfficeListRule::FeeCollection:
    case OfficeListRule::DiscountRequest:
        // The own department's offices whatever the flag; fee collection
        // takes them in the database's order.
        addRows(list, db::select(kSelect + kOfDept + (rule == OfficeListRule::DiscountRequest ? kOrder : QString()),
                                 {bound(gDeptCode)}));
        if (!gHasSpecialAudit)
            AddAuthorisedOffices(list);
        break;
    // This rule has no ORDER BY, so rows come in the database's order, and authorised offices are
    // never added.
    case OfficeListRule::InvoicingItems:
        if (gHasSpecialAudit)
            addRows(list, db::select(kSelect));
        else
            addRows(list, db::select(kSelect + kOfPostDepts, {bound(gUserId)}));
        break;
    // This rule ignores both the flag and the staff member's department.
    case OfficeListRule::AllOffices:
        addRows(list, db::select(kSelect + kOrder));
        break;
    }
    // Index -1 clears the selection that adding the first item to an empty combo box makes.
    list->setCurrentIndex(-1);
}

QString OfficeItemText(const QString &code, const QString &name)
{
    return code + u' ' + name;
}

QString OfficeCodeOf(const QString &itemText)
{
    // The code is the text up to the first blank, trimmed; a text with no blank is taken whole:
    // "A01 Name" gives "A01".
    const qsizetype blank = itemText.indexOf(u' ');
    return (blank < 0 ? itemText : itemText.left(blank)).trimmed();
}
