#pragma once
// "结账处理": classifies the receivables of a registration under settlement
// and prepares the bill lines (the months collected now, one line per item
// and monthly amount) and the refund-voucher lines (the months paid back, one
// line per item run). Nothing is written to the database here.
#include "resources/settlement_action.h"

#include <QList>
#include <QString>

namespace settlement {

inline constexpr int kMaxBillLines = 4;      // rows 1 to 4 of the bill grid
inline constexpr int kMaxVoucherLines = 7;   // the seven voucher lines

// One receivable of the settlement grid.
struct LedgerRow : SettlementRow
{
    QString account;         // SETUPSFXM.对应科目
    QString refundVoucher;   // 退款凭证编号: a refund already filed for this month
};

struct BillLine
{
    QString itemName;
    QString itemCode;
    QString account;
    Money monthly;
    int months = 0;
    Money amount() const { return monthly * months; }
};

struct VoucherLine
{
    QString itemName;
    QString itemCode;
    QString account;
    Money amount;
};

struct RunResult
{
    QList<BillLine> billLines;
    QList<VoucherLine> voucherLines;
    Money collected;   // "补收"
    Money refunded;    // "退款"
    Money net() const { return refunded - collected; }   // "合计退款"
    // Not empty when the lines do not fit the window; then nothing may be
    // confirmed.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Writes each unsettled row's action and builds the lines. Rows are in grid
// order (by item, month). A month refunded on a voucher filed earlier (a
// settlement that stopped after its voucher) stays "退款" but is on no new
// voucher line and in no total: the clearing picks it up.
RunResult RunSettlement(QList<LedgerRow> &rows, const QString &settlementMonth, const QString &adjustmentMonth);

// Numbers of the bill grid: plain decimals without trailing zeros ("150", "62.5").
QString plainNumber(const Money &m);

// The summaries the lines carry.
QString billSummary(const QString &summaryName, const QString &plate, const QString &itemName);
QString voucherSummary(const QString &summaryName, const QString &plate, const QString &itemName);

} // namespace settlement
