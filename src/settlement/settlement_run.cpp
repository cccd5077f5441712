/*
 * Turns the settlement grid into bill and voucher lines: RunSettlement walks the rows once,
 * writing each action and adding collected months to bill lines and refunded ones to voucher
 * lines; plainNumber and the summaries format what those lines show.
 */
#include "settlement/settlement_run.h"

namespace settlement {

RunResult RunSettlement(QList<LedgerRow> &rows, const QString &settlementMonth, const QString &adjustmentMonth)
{
    RunResult out;
    for (LedgerRow &r : rows) {
        if (r.settled) {
            r.action = kSettled;
            continue;
        }
        r.action = SettlementAction(r.month, r.paid(), settlementMonth, adjustmentMonth);
        if (!r.refundVoucher.isEmpty()) {
            // Filed already: no second voucher for it, and no other action.
            if (r.action != kRefund && out.error.isEmpty())
                out.error = QStringLiteral("%1年月%2已列入退款凭证%3，结账日期不能晚于该月，请核对")
                                .arg(r.itemName, r.month, r.refundVoucher);
            continue;
        }
        if (r.action == kRefund) {
            // A new voucher line starts whenever the item differs from the last voucher line's;
            // rows come in item order, so each item's refunds share one line.
            if (out.voucherLines.isEmpty() || out.voucherLines.last().itemName != r.itemName) {
                // The line past the limit is still appended; only the first error is kept, and
                // ok() then refuses confirmation.
                if (out.voucherLines.size() == kMaxVoucherLines && out.error.isEmpty())
                    out.error = QStringLiteral("退款凭证最多 %1 行，本次结账的退款超过 %1 行，不能处理结账")
                                    .arg(kMaxVoucherLines);
                out.voucherLines.append({r.itemName, r.itemCode, r.account, Money()});
            }
            out.voucherLines.last().amount += r.amount;
            out.refunded += r.amount;
        } else if (r.action == kCollect) {
            // Collected months merge by item name and monthly amount anywhere in the list: three
            // months of 150 under one item make one line with months 3, amount 450.
            auto it = std::find_if(out.billLines.begin(), out.billLines.end(), [&](const BillLine &l) {
                return l.itemName == r.itemName && l.monthly == r.amount;
            });
            if (it != out.billLines.end()) {
                ++it->months;
                it->itemCode = r.itemCode;
                it->account = r.account;
            } else {
                if (out.billLines.size() == kMaxBillLines && out.error.isEmpty())
                    out.error = QStringLiteral("票据最多 %1 行，本次结账的补收超过 %1 行，不能处理结账")
                                    .arg(kMaxBillLines);
                out.billLines.append({r.itemName, r.itemCode, r.account, r.amount, 1});
            }
            out.collected += r.amount;
        }
    }
    return out;
}

QString plainNumber(const Money &m)
{
    // With a decimal point, trailing zeros go, then a bare point: 62.5000 becomes 62.5 and
    // 150.0000 becomes 150; a string without a point keeps its zeros.
    QString s = m.toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

QString billSummary(const QString &summaryName, const QString &plate, const QString &itemName)
{
    return QStringLiteral("结账补收%1(%2)的%3").arg(summaryName, plate, itemName);
}

QString voucherSummary(const QString &summaryName, const QString &plate, const QString &itemName)
{
    return QStringLiteral("结账退%1(%2)的%3").arg(summaryName, plate, itemName);
}

} // namespace settlement
