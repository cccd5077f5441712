#pragma once
// What the receivable-generation window lists: an office's kind and
// garages, and the payers of a garage (registrations of a user type, or
// ownership periods) that may owe fees from a first month on.
#include "receivables/receivable_generation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace receivables {

inline const QString kOwnerTypeOwnership = QStringLiteral("车位产权人");

// The owner types offered for an office: residential estates (商用物业 0)
// have the three registration types and the owners of spaces; commercial
// ones (any other value, also none) their two registration types.
QStringList OwnerTypesFor(const std::optional<int> &commercialFlag);
// Whether an owner type lists registrations (else ownerships, or nothing).
bool IsRegistrationType(const QString &ownerType);

// 设置管理处.商用物业 of an office: nullopt without a row; a Null flag is -1.
std::optional<int> LoadOfficeKind(const QString &officeCode);

struct GarageEntry
{
    QString code;   // 车库编号
    QString name;   // 车库名
};
// The office's garages ordered by 车库编号.
QList<GarageEntry> LoadGenerationGarages(const QString &officeCode);

// One grid row: the texts of columns 2 to 8 (the garage column holds the
// bare garage code; the window puts its list text there) and the payer.
struct GenerationRow
{
    QString garageCode;
    QString spaceNumber;     // "非固定车位" for a registration without a space
    QString column4;         // 车位名称 or 产权人
    QString column5;         // 车主姓名 or "item name"
    QString column6;         // 地址 or the amount
    QString startDate;       // 登记日期 or 计费日期 as shown
    QString endDate;         // 注销日期 or 结账日期 as shown
    GenerationPayer payer;
};

// The registrations of a user type in an office's garage that are active or
// were cancelled in a month after `firstMonth`, ordered by garage, the
// length of the space number and the space number. `firstMonth` must be a
// month key.
QList<GenerationRow> LoadRegistrationRows(const QString &officeCode, const QString &garageCode,
                                          const QString &userType, const QString &firstMonth);
// The ownership periods of the garage's spaces not settled or settled in a
// month after `firstMonth`, with a positive amount and a charge item.
QList<GenerationRow> LoadOwnershipRows(const QString &officeCode, const QString &garageCode,
                                       const QString &firstMonth);

} // namespace receivables
