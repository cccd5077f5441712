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
};
QList<TaxItemSetting> LoadTaxItemSettings(const QString &office);

// What the grid holds for one item when it is saved.
struct TaxItemEdit
{
    qint64 ID = 0;     // the stored row, 0 for a new one
    QString DH, 应税科目, SKDH, SKXM, 税率;
};
// Stores the rows (updates by ID within the office, inserts new ones) in
// one transaction. Throws db::Error; a row changed meanwhile throws too.
void SaveTaxItemSettings(const QString &office, const QList<TaxItemEdit> &rows);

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
};
ExportNumbering LoadExportNumbering(const QString &office);
// The largest serial the integer column holds with room for the next one.
inline constexpr qint64 kMaxExportSerial = 2147483646;
// Checks and stores; returns the message that refuses it, empty when stored.
QString SaveExportNumbering(const QString &office, const QString &prefix, const QString &start);

} // namespace collection
