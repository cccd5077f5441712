/*
 * Loads the customer list in one of two orders and finds list positions for a typed prefix or for
 * a confirmed name and code pair.
 */
#include "registration/customer_picker.h"

#include "common/db.h"

namespace customer_picker {

QList<Customer> LoadCustomers(bool byName)
{
    // By name, customers sharing a name still fall into code order, shorter codes first.
    const QString order = byName ? QStringLiteral(" ORDER BY 客户名称, LENGTH(客户编号), 客户编号")
                                 : QStringLiteral(" ORDER BY LENGTH(客户编号), 客户编号");
    const db::Rows rows = db::select(QStringLiteral("SELECT 客户编号, 客户名称 FROM 客户信息") + order);
    QList<Customer> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows)
        out << Customer{r.text(QStringLiteral("客户编号")), r.text(QStringLiteral("客户名称"))};
    return out;
}

int CompleteName(const QList<Customer> &list, const QString &typed)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name.startsWith(typed, Qt::CaseSensitive))
            return i;
    return -1;
}

int ConfirmedCustomer(const QList<Customer> &list, const QString &name, const QString &code)
{
    // The first pass needs both code and name to match. A kept code whose customer has since been
    // renamed in the box falls through to the name search. With two customers named 王 and the code
    // of the second, index 1 is returned, not 0.
    if (!code.isEmpty())
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).code == code && list.at(i).name == name)
                return i;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name == name)
            return i;
    return -1;
}

} // namespace customer_picker
