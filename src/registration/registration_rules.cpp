/*
 * Stateless rules shared by the registration panels. They cover the user types an office offers
 * and which of two columns takes an owner key. They also decide whether a space's 限停 admits a
 * vehicle type and read the map's cell width from a typed text. The rest parse dates and check
 * typed or stored amounts.
 */
#include "registration/registration_rules.h"

#include "common/money_input.h"

#include <QRegularExpression>

#include <cmath>

namespace registration {

QStringList userTypesFor(const QVariant &商用物业)
{
    bool ok = false;
    // A Null 商用物业 is read as 1, and text that is not a number fails ok. So only a value reading as
    // 0, such as "0" or " 0.0 ", gives the residential types.
    const double v = 商用物业.isNull() ? 1 : 商用物业.toString().trimmed().toDouble(&ok);
    if (ok && v == 0)
        return {QStringLiteral("本小区业户"), QStringLiteral("本小区租赁户"), QStringLiteral("非小区业户")};
    return {kCustomerType, QStringLiteral("本管理处车主")};
}

bool isCustomerType(const QString &userType)
{
    return userType == kCustomerType;
}

OwnerKeys ownerKeysFor(const QString &userType, const QString &ownerKey)
{
    OwnerKeys k;
    // Both start as string-typed Null values. A blank key leaves both Null; otherwise the key goes
    // to exactly one column.
    k.客户编号 = QVariant(QMetaType::fromType<QString>());
    k.ZL_ID = QVariant(QMetaType::fromType<QString>());
    if (ownerKey.trimmed().isEmpty())
        return k;
    (isCustomerType(userType) ? k.客户编号 : k.ZL_ID) = ownerKey;
    return k;
}

bool ownerKeyKindChanges(const QString &fromType, const QString &toType)
{
    return isCustomerType(fromType) != isCustomerType(toType);
}

QStringList admittedTypes(const QString &limit)
{
    QStringList types;
    // "小车, ,大车," gives ["小车", "大车"].
    for (const QString &item : limit.split(u',')) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            types.append(t);
    }
    return types;
}

bool vehicleTypeAdmitted(const std::optional<QString> &limit, const QString &vehicleType)
{
    // A Null 限停 admits any type.
    if (!limit)
        return true;
    // A list that names no type (empty, or separators only) admits none.
    return admittedTypes(*limit).contains(vehicleType.trimmed());
}

int cellWidthTwips(const QString &text)
{
    // The number the text starts with: blanks, a sign, digits, a fraction.
    const QString t = text.trimmed();
    int i = 0;
    // For example, " -1234.5px" keeps "-1234.5", which rounds to 1234. "12.5" gives 12 and "13.5"
    // gives 14. A second dot ends the number, so "1.2.3" reads as 1.2.
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        ++i;
    bool dot = false;
    while (i < t.size() && (t.at(i).isDigit() || (t.at(i) == u'.' && !dot))) {
        dot = dot || t.at(i) == u'.';
        ++i;
    }
    bool ok = false;
    const double v = t.left(i).toDouble(&ok);
    // Text with no leading number, such as ".", or zero gives 600; so does a value below 0.5,
    // which rounds to 0.
    if (!ok || v == 0 || !std::isfinite(v))
        return 600;
    const double w = std::nearbyint(std::fabs(v));   // halves to the even neighbour
    if (w < 1)
        return 600;
    // Values above one million are capped at 1000000.
    return w > 1e6 ? 1000000 : int(w);
}

std::optional<QDate> parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // The forms are tried in order. The single-letter forms also accept one-digit months and days,
    // so "2026/1/5" is read by the second form.
    for (const QString &form : {kDateForm, QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-MM-dd"),
                                QStringLiteral("yyyy-M-d")}) {
        const QDate d = QDate::fromString(t, form);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

QString dateText(const QDate &d)
{
    // An invalid date gives an empty text.
    return d.isValid() ? d.toString(kDateForm) : QString();
}

TypedAmount typedAmount(const QString &typed)
{
    const QString t = typed.trimmed();
    // The money boxes' rule: a figure, below the limit, in whole cents.
    const money_input::Checked m = money_input::figure(t, money_input::kCents);
    switch (m.refusal) {
    case money_input::Refusal::NotANumber:
        return {std::nullopt, kAmountNotAFigure.arg(t)};
    case money_input::Refusal::Negative:
        return {std::nullopt, kAmountNotPositive};
    case money_input::Refusal::TooLarge:
        return {std::nullopt, kAmountTooLarge};
    case money_input::Refusal::TooManyDecimals:
        return {std::nullopt, kAmountCents};
    case money_input::Refusal::None:
        break;
    }
    // Zero passes money_input's checks, but "0" and "0.00" are still refused as not positive.
    if (m.value.isZero())
        return {std::nullopt, kAmountNotPositive};
    return {m.value, {}};
}

std::optional<Money> gridAmount(const QString &text)
{
    // Blank text is nullopt without parsing.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return Money::parse(text);
}

} // namespace registration
