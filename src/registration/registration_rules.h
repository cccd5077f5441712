#pragma once
// Small rules of a periodic registration that every registration panel
// shares: the user types an office offers, which column receives the owner
// key, the vehicle types a space admits, the dates and amounts of the entry
// panel.
#include "common/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace registration {

inline const QString kCustomerType = QStringLiteral("本管理处客户");
inline const QString kResidentOwnerType = QStringLiteral("本小区业户");
// Text1(8) of a registration without a fixed space.
inline const QString kNoFixedSpace = QStringLiteral("<非固定车位>");
// Dates as the entry panel and the map show them.
inline const QString kDateForm = QStringLiteral("yyyy/MM/dd");

// The user types of an office by its 商用物业: 0 is a residential estate;
// any other value, Null or empty included, a commercial property.
QStringList userTypesFor(const QVariant &商用物业);

// The owner key goes to 客户编号 for "本管理处客户", to ZL_ID for every
// other type; the other column is always Null.
struct OwnerKeys
{
    QVariant 客户编号;   // Null or the key
    QVariant ZL_ID;      // Null or the key
};
bool isCustomerType(const QString &userType);
OwnerKeys ownerKeysFor(const QString &userType, const QString &ownerKey);
// Whether a change of the user type makes the kept owner key belong to the
// other column (it must then be emptied).
bool ownerKeyKindChanges(const QString &fromType, const QString &toType);

// The vehicle types a space's own type admits (its 车型.限停): split at
// commas, each entry trimmed, empty entries dropped. A Null 限停 (nullopt)
// admits every type; a text that names none (empty, or only commas and
// blanks) admits no type.
QStringList admittedTypes(const QString &limit);
bool vehicleTypeAdmitted(const std::optional<QString> &limit, const QString &vehicleType);

// The cell width of the map from the width box: the value the text starts
// with; 0, empty or no number gives 600; otherwise its absolute value
// rounded to a whole number, halves to the even neighbour.
int cellWidthTwips(const QString &text);

// A date of the entry panel ("2026/12/14", also "2026-12-14"); nullopt when
// the text is not a date.
std::optional<QDate> parseDate(const QString &text);
QString dateText(const QDate &d);

// A monthly amount as typed into the charge grid: a plain figure ("300",
// "12.5", blanks around it), more than 0, in whole cents, below 10,000,000.
// Anything else is refused with the message to show, and nothing is taken.
struct TypedAmount
{
    std::optional<Money> amount;   // nullopt: refused
    QString refusal;
};
TypedAmount typedAmount(const QString &typed);
inline const QString kAmountNotAFigure = QStringLiteral("收费金额“%1”不是正确的数字，请重新输入");
inline const QString kAmountNotPositive = QStringLiteral("收费金额必须大于0，请重新输入");
inline const QString kAmountTooLarge = QStringLiteral("收费金额过大，每月金额不能超过9999999.99元，请核对");
inline const QString kAmountCents = QStringLiteral("收费金额最多只能有两位小数（分），请核对");
// The stored form of a grid amount; nullopt for an empty or unreadable text.
std::optional<Money> gridAmount(const QString &text);

} // namespace registration
