#pragma once
// The invoicing items of an office (税控盘收费项目设置): each charge item in
// use with its number and name on the tax-control disk, its rate and its
// taxable account; copying one office's settings to others; the account
// subjects; the export numbering of the VAT interface (设置管理处.编号字,
// 起始编号). Plain functions; the settings window shows and collects.
#include "common/money.h"

#include <QList>
#include <QString>
#include <optional>

namespace collection {

// A charge item in use with its default taxable account.
struct ChargeItemRow
{
    QString DH, XM, 显示名称;
    QString 科目代号, 科目名称;   // the item's own default subject, empty when none
};
QList<ChargeItemRow> LoadChargeItemsInUse();

// A stored setting of an office.
struct TaxItemSetting
{
    qint64 ID = 0;
    QString DH, 应税科目, 科目名称, SKDH, SKXM, 税率;
    bool rateNull = false;   // 税率 is Null (税率 then empty)
};
QList<TaxItemSetting> LoadTaxItemSettings(const QString &office);

// What the grid holds for one item the user changed, when it is saved.
struct TaxItemEdit
{
    qint64 ID = 0;     // the stored row, 0 for a new one
    QString DH, 应税科目, SKDH, SKXM, 税率;
    TaxItemSetting loaded;   // the stored row as the grid loaded it (with ID)
};
// Stores the rows the user changed, all or nothing, in one transaction: a
// stored row is updated by its ID only while it still holds what the grid
// loaded, and a new one is inserted only while the item has no row (the
// unique index of office and item). Returns the item (DH) whose row another
// workstation changed, deleted or stored meanwhile, when nothing was
// written; nullopt when stored. Throws db::Error (a rate out of range).
std::optional<QString> SaveTaxItemSettings(const QString &office, const QList<TaxItemEdit> &rows);

// Replaces the settings of each target office with the source office's
// stored ones, all in one transaction; returns the number of offices
// changed (0 when the source has none).
int ApplyTaxItemSettings(const QString &sourceOffice, const QStringList &targets);

struct AccountSubject
{
    QString 科目代号, 科目名称, 上级科目代号;
};
QList<AccountSubject> LoadAccountSubjects();

// A tax rate in percent: a number from 0 to 100.
bool IsValidTaxRate(const QString &text);

struct ExportNumbering
{
    QString 编号字;   // "888" when none is set
    QString 起始编号; // "1" when none is set
    bool prefixNull = true, startNull = true;   // nothing stored yet
};
ExportNumbering LoadExportNumbering(const QString &office);
// The largest serial the integer column holds with room for the next one.
inline constexpr qint64 kMaxExportSerial = 2147483646;
inline const QString kNumberingChanged =
    QStringLiteral("编号字或起始编号已被其他工作站修改（例如开票时已使用了编号），请按现在的编号重新设置");
// Checks and stores the numbering typed over `loaded` (what the panel
// showed); returns the message that refuses it, empty when stored or when
// nothing was changed. The row is written only while it still holds what
// was loaded, so a serial a VAT export took meanwhile is never set back
// (kNumberingChanged).
QString SaveExportNumbering(const QString &office, const QString &prefix, const QString &start,
                            const ExportNumbering &loaded);

} // namespace collection
