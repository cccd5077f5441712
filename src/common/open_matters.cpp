/*
 * Builds SQL fragments that test whether a registration has an open matter, and turns those
 * matters into readable texts. The fragments nest: MonthDue feeds HoldOverDueMonth, and openHoldOf
 * and scanOrBillMonthOf are ORed by OfRegistration, which ListedAtFrontDesk and Any reuse, so
 * every caller tests the same conditions. Of runs three reads in turn: open holds, then unpaid
 * months grouped by scan order, then by advance bill. Listed numbers the result. The fragments
 * embed aliases and keys as text; only Of and Any bind values.
 */
#include "common/open_matters.h"

#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/money.h"

#include <QStringList>

namespace open_matters {

namespace {

// The three kinds, each over one registration whose key is `key`.
QString openHoldOf(const QString &key)
{
    // A hold is open while its 核实时间 is Null. `key` is pasted in as SQL text, so it may be a column
    // or a "?" placeholder.
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项 om_h WHERE om_h.DJ_ID = %1 AND om_h.核实时间 IS NULL)").arg(key);
}

QString scanOrBillMonthOf(const QString &key)
{
    // A month counts only while it is unpaid and carries a non-empty order number or invoice
    // number; COALESCE makes Null and empty text alike.
    return QStringLiteral("EXISTS (SELECT 1 FROM WYZJ om_w WHERE om_w.DJ_ID = %1 AND om_w.ZJ_SKRQ IS NULL "
                          "AND (COALESCE(om_w.交易订单号, '') <> '' OR COALESCE(om_w.发票号码, '') <> ''))")
        .arg(key);
}

QString money(const db::Row &r, const QString &column)
{
    // A missing or unreadable amount prints as the default Money at two decimals.
    return r.tryMoney(column).value_or(Money()).toString(2);
}

} // namespace

QString MonthDue(const QString &alias)
{
    // Unpaid and not written off by a settlement means both dates are Null.
    return QStringLiteral("(%1.ZJ_SKRQ IS NULL AND %1.ZJ_Jzrq IS NULL)").arg(alias);
}

QString HoldOverDueMonth(const QString &alias)
{
    // Holds reach months through 待核实事项应收, and a hold is over a due month if any linked WYZJ row
    // passes MonthDue.
    return QStringLiteral("EXISTS (SELECT 1 FROM 待核实事项应收 om_a JOIN WYZJ om_d ON om_d.ZJ_ID = om_a.ZJ_ID "
                          "WHERE om_a.事项ID = %1.ID AND %2)")
        .arg(alias, MonthDue(QStringLiteral("om_d")));
}

QString OfRegistration(const QString &key)
{
    return QStringLiteral("(%1 OR %2)").arg(openHoldOf(key), scanOrBillMonthOf(key));
}

QString ListedAtFrontDesk(const QString &alias)
{
    // A cancelled registration stays listed only while OfRegistration holds for its 登记ID.
    return QStringLiteral("(%1.注销日期 IS NULL OR %2)").arg(alias, OfRegistration(alias + QStringLiteral(".登记ID")));
}

QList<Matter> Of(qint64 DJ_ID)
{
    QList<Matter> out;
    // The CASE columns give each hold row its 在途 and 有应收 flags as 1 or 0 in this one statement.
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT h.ID, h.类型, h.月份, h.金额, h.明细, h.请求内容, h.票据用途, h.经办人, h.答复结果, h.答复代码, h.答复号码, "
                            "CASE WHEN %1 THEN 1 ELSE 0 END AS 在途, CASE WHEN %2 THEN 1 ELSE 0 END AS 有应收 "
                            "FROM 待核实事项 h WHERE h.DJ_ID = ? AND h.核实时间 IS NULL ORDER BY h.ID")
                 .arg(ledger::requestOnItsWay(QStringLiteral("h")), HoldOverDueMonth(QStringLiteral("h"))),
             {DJ_ID})) {
        Matter m;
        m.hold = r.toInt(QStringLiteral("ID"));
        m.type = r.text(QStringLiteral("类型"));
        // The refund flag is set only when 票据用途 is exactly 退票.
        m.refund = r.text(QStringLiteral("票据用途")) == QStringLiteral("退票");
        m.overDueMonth = r.toInt(QStringLiteral("有应收")) == 1;
        const QString months = r.text(QStringLiteral("月份"));
        const QString detail = r.text(QStringLiteral("明细")).trimmed();
        // The month suffix is added only when months are recorded, so the texts below never end in
        // an empty "月份".
        const QString ofMonths = months.isEmpty() ? QString() : QStringLiteral("，月份 ") + months;
        // The text depends on the hold's type, and the first matching branch wins. A kept bill
        // that is a refund is tested before the plain kept bill, so it gets its own wording.
        if (m.type == QStringLiteral("扫码多收")) {
            m.text = QStringLiteral("扫码收款多收 %1 元，还没有退还给顾客（%2）").arg(money(r, QStringLiteral("金额")), detail);
        } else if (m.type == ledger::scanPayHold() || m.type == ledger::eInvoiceHold()) {
            const bool scan = m.type == ledger::scanPayHold();
            const QString what = scan ? QStringLiteral("扫码支付") : QStringLiteral("电子发票开具");
            // Answered (issued, paid) and not recorded: told as what it is,
            // never as an outcome not known.
            const QString answered =
                r.text(QStringLiteral("答复结果")).isEmpty()
                    ? QString()
                    : scan ? QStringLiteral("已付款（交易单号 %1，商户订单号 %2），支付记录没有保存")
                                 .arg(r.text(QStringLiteral("答复代码")), r.text(QStringLiteral("答复号码")))
                           : QStringLiteral("已开出发票（发票代码 %1，号码 %2），收款没有记录")
                                 .arg(r.text(QStringLiteral("答复代码")), r.text(QStringLiteral("答复号码")));
            // Its detail names the amount as it was sent: told once.
            const QString amount = detail.contains(QStringLiteral("金额"))
                                       ? QString()
                                       : QStringLiteral("，金额 %1 元").arg(money(r, QStringLiteral("金额")));
            // The status part is chosen in order: a recorded answer, then "still waiting" when the
            // request is on its way, then "outcome unknown". For example: 扫码支付正在等待结果（detail，金额
            // …，收款人 …）.
            m.text = QStringLiteral("%1%2（%3%4%5，收款人 %6）")
                         .arg(what,
                              !answered.isEmpty()                   ? answered
                              : r.toInt(QStringLiteral("在途")) == 1 ? QStringLiteral("正在等待结果")
                                                                    : QStringLiteral("的结果未知"),
                              detail, amount, ofMonths, r.text(QStringLiteral("经办人")));
        } else if (m.type == ledger::keptBillHold() && m.refund) {
            // Months are named when known; otherwise the amount is.
            m.text = QStringLiteral("退票的负数发票 %1 已打印，退票没有记录（%2）")
                         .arg(detail, months.isEmpty() ? QStringLiteral("金额 %1 元").arg(money(r, QStringLiteral("金额")))
                                                       : QStringLiteral("月份 ") + months);
        } else if (m.type == ledger::keptBillHold()) {
            const QString why = r.text(QStringLiteral("请求内容")).trimmed();
            // A recorded request text replaces the default wording of "printed, payment not
            // recorded".
            m.text = QStringLiteral("票据 %1：%2（金额 %3 元%4）")
                         .arg(detail, why.isEmpty() ? QStringLiteral("已打印，收款没有记录") : why,
                              money(r, QStringLiteral("金额")), ofMonths);
        } else {
            m.text = QStringLiteral("待核实的%1（%2%3）").arg(m.type, detail, ofMonths);
        }
        out << m;
    }
    // Months paid by a scan and not confirmed, one matter per payment; months
    // carrying a bill issued in advance, one per bill.
    const db::Rows months =
        db::select(QStringLiteral("SELECT ZJ_CNY, 交易订单号, 票据入库单编号, 发票号码, ZJ_Jzrq FROM WYZJ WHERE DJ_ID = ? "
                                  "AND ZJ_SKRQ IS NULL AND (COALESCE(交易订单号, '') <> '' OR COALESCE(发票号码, '') <> '') "
                                  "ORDER BY ZJ_CNY, ZJ_ID"),
                   {DJ_ID});
    // Groups the month rows by one key per kind: the order number for scans, or the stock-in
    // number and invoice number joined by \x1f for bills. keys, monthsOf and due are parallel
    // lists indexed alike, and groups keep the order of their first month.
    const auto gather = [&](Matter::Kind kind) {
        QStringList keys;
        QList<QStringList> monthsOf;
        QList<bool> due;
        for (const db::Row &r : months) {
            const QString key = kind == Matter::Kind::UnconfirmedScan
                                    ? r.text(QStringLiteral("交易订单号"))
                                    : (r.text(QStringLiteral("票据入库单编号")) + u'\x1f' + r.text(QStringLiteral("发票号码")));
            // A row without this kind's key is skipped; a key of "\x1f" alone means both bill
            // parts are empty.
            if (key.isEmpty() || key == QStringLiteral("\x1f"))
                continue;
            int i = int(keys.indexOf(key));
            if (i < 0) {
                keys << key;
                monthsOf << QStringList();
                due << false;
                i = int(keys.size()) - 1;
            }
            monthsOf[i] << r.text(QStringLiteral("ZJ_CNY"));
            // A group is over a due month if any of its months lacks ZJ_Jzrq, since the query
            // already requires ZJ_SKRQ to be Null.
            due[i] = due[i] || r.isNull(QStringLiteral("ZJ_Jzrq"));
        }
        for (int i = 0; i < keys.size(); ++i) {
            Matter m;
            m.kind = kind;
            m.overDueMonth = due[i];
            if (kind == Matter::Kind::UnconfirmedScan) {
                m.text = QStringLiteral("已扫码收款（交易单号 %1），还没有收费确认（月份 %2）").arg(keys[i], monthsOf[i].join(u','));
            } else {
                // The key is split back at the separator; value() gives an empty text if a part is
                // missing.
                const QStringList bill = keys[i].split(u'\x1f');
                m.text = QStringLiteral("预开票据（入库单 %1，票据号码 %2）还没有收款（月份 %3）")
                             .arg(bill.value(0), bill.value(1), monthsOf[i].join(u','));
            }
            out << m;
        }
    };
    // Scans come before bills, so a month carrying both an order number and a bill number appears
    // in one matter of each kind.
    gather(Matter::Kind::UnconfirmedScan);
    gather(Matter::Kind::AdvanceBill);
    return out;
}

QString Listed(const QList<Matter> &matters)
{
    QStringList lines;
    // Numbering starts at 1 and follows the order of `matters`.
    for (int i = 0; i < matters.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(matters.at(i).text);
    return lines.join(u'\n');
}

bool Any(qint64 DJ_ID)
{
    // OfRegistration("?") places the key once in each EXISTS, so DJ_ID is bound twice.
    return db::scalar(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(OfRegistration(QStringLiteral("?"))),
                      {DJ_ID, DJ_ID})
               .toInt() == 1;
}

} // namespace open_matters
