#pragma once
// The records the fee-collection window works on: the open registrations of
// the chosen office, the payer's receivables with their ticks, the invoice
// lines, the charge items with their tax settings, and the bill stock items.
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace collection {

// One open registration of the chosen office, numbered from 1 in tree order.
// Empty columns are empty texts; ZH_ID and ZL_ID keep their value (empty when
// Null), 客户编号 likewise; nothing here is pasted into SQL.
struct RegistrationEntry
{
    qint64 登记ID = 0;
    QString 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址,
        登记日期, 备注, ZH_ID, 客户编号, ZL_ID;
    // Cancelled (注销) with an open matter still to close: listed for closing
    // it only, never for collecting. Invalid while not cancelled.
    QDate 注销日期;
    bool cancelled() const { return 注销日期.isValid(); }
};

// A garage of the chosen office with its registrations (indexes into the
// window's registration list, which is numbered from 1).
struct GarageNode
{
    qint64 ID = 0;
    QString 车库编号;
    QString 车库名;
    QString 收费项目;   // the garage's default charge item, empty when none
    QList<int> entries;
};

// The state of a receivable in the collection grid (the picture of its tick
// cell): not selected, selected for this collection, already collected, or
// no picture (a due row whose invoice line was refused while listing).
enum class Tick { None, Empty, Selected, Collected };

struct ReceivableRow
{
    qint64 ZJ_ID = 0;
    QString 楼盘, 车库, 车位;
    QString 收费项目;      // SETUPSFXM.XM, empty when the item is unknown
    QString 年月;          // ZJ_CNY
    Money 金额;
    QString 缴费日期;      // empty while unpaid
    bool refunded = false; // collected, then paid back by a settlement (not paid for)
    QString 对应科目;
    QString ZJ_LX;
    Tick tick = Tick::Empty;
    bool onLine = false;   // counted on an invoice line

    QString amountText() const { return 金额.toString(2); }
};

// A charge item with its tax settings for the chosen office.
struct TaxItemEntry
{
    QString DH, XM, 对应科目, 收费类别;
    Money 税率;            // percent
    QString 应税科目, SKDH, SKXM;
};

// What the last successful tax lookup found.
struct TaxLookup
{
    QString 应税科目, SKDH, SKXM, 对应科目;
};

// One invoice line: the ticked receivables of one charge item at one monthly
// amount.
struct InvoiceLine
{
    QString 项目;
    QString 摘要;
    QString 单位 = QStringLiteral("月");
    int 数量 = 0;
    Money 单价;
    Money 金额;
    Money 税率;              // a fraction: 0.06 for 6 %
    Money 税额;
    QString 对应科目;
    QString 收费项目代号;
    QString 应税科目, SKDH, SKXM;
    qint64 不含税单价Micros = 0;   // unit price without tax, six decimals
    Money 不含税金额;
    int rowData = 1;          // 1: built from receivables

    QString netUnitPriceText() const;   // "0.000000"
    QString rateText() const;           // "0.06", "0"
};

struct InvoiceTotals
{
    Money 合计;       // with tax
    Money 合计收入;   // without tax
    Money 合计税额;
    bool any = false; // false: the boxes read "0"
};

// The bill-type list: kind 1 numbered types, 4 types without numbers, 3
// managed custom formats, 2 the department's own custom formats, 0 the last
// item "不记录票据信息".
struct BillTypeItem
{
    QString text;
    int kind = 0;
    int lineLimit = 0;
    QString code() const;   // the text before the first blank
    QString name() const;   // the second blank-separated word
};

struct BillBook
{
    QString 入库单编号;
    QString text;   // "入库单编号 type name"
};

struct BillNumber
{
    QString 票据编号;
    qint64 ID = 0;
};

} // namespace collection
