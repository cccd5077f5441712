#pragma once
// The customers of the suite (客户信息) as the customer picker lists them,
// the completion of a typed name and the choice that "确定" confirms.
#include <QList>
#include <QString>

namespace customer_picker {

struct Customer
{
    QString code;   // 客户编号
    QString name;   // 客户名称
};

// Every customer, in the code order (shorter codes first) or by name.
QList<Customer> LoadCustomers(bool byName);

// The first customer whose name begins with `typed` (letter case counts);
// -1 when none does. An empty text completes to the first customer.
int CompleteName(const QList<Customer> &list, const QString &typed);

// The customer "确定" takes for the name in the search box and the code kept
// with it: the customer of that code while its name is the box's name (so a
// row picked in the list is taken even when an earlier customer has the same
// name or a longer one that begins with it), else the first customer of that
// name; -1 when no customer has it.
int ConfirmedCustomer(const QList<Customer> &list, const QString &name, const QString &code);

inline const QString kNotFound =
    QStringLiteral("未找到您所选择的客户，请核对输入或选择的客户名称是否正确。");

} // namespace customer_picker
