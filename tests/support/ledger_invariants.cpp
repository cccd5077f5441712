#include "support/ledger_invariants.h"

#include "common/db.h"
#include "common/open_matters.h"
#include "platform/settings_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace testdb {
namespace {

const QString kCheck = QStringLiteral("vt_ledger_check");

// The tables the checks read; a test that dropped or renamed one for a
// fault of its own leaves the checks of that table out.
const QStringList kTables{QStringLiteral("WYZJ"), QStringLiteral("票据"), QStringLiteral("微信交易记录"),
                          QStringLiteral("待核实事项"), QStringLiteral("待核实事项应收"), QStringLiteral("车位申请登记表"),
                          QStringLiteral("车位产权"), QStringLiteral("扫码收款解除记录")};

// The rows of one read, as db::Row so that amounts are read as the program
// reads them; none when a table it reads is missing.
db::Rows rowsOf(QSqlDatabase &c, const QString &sql, QStringList &problems)
{
    const QStringList present = c.tables();
    for (const QString &t : kTables)
        if (sql.contains(QStringLiteral(" ") + t + u' ') && !present.contains(t, Qt::CaseInsensitive))
            return {};
    QSqlQuery q(c);
    q.setForwardOnly(true);
    db::Rows out;
    if (!q.exec(sql)) {
        problems << QStringLiteral("the check could not read the ledger: ") + q.lastError().text();
        return out;
    }
    while (q.next())
        out << db::Row(q.record());
    return out;
}

// "YYYYMM" of a stored date: a DATE on PostgreSQL, an ISO text on SQLite.
QString monthOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime)
        return v.toDate().toString(QStringLiteral("yyyyMM"));
    QString t = v.toString().left(7);
    t.remove(u'-');
    t.remove(u'/');
    return t;
}

QString bill(const db::Row &r, const QString &batch, const QString &number)
{
    return QStringLiteral("%1 %2").arg(r.text(batch), r.text(number)).trimmed();
}

// The wallet of a payment method or channel ("微信", "支付宝"), as the
// collection window tells them apart; empty for any other method.
QString walletOf(const QString &method)
{
    if (method.contains(QStringLiteral("微信")))
        return QStringLiteral("微信");
    if (method.contains(QStringLiteral("支付宝")))
        return QStringLiteral("支付宝");
    return {};
}

// Who pays a month: its registration, or the ownership period it is of.
const QString kPayerOfMonth = QStringLiteral(
    "CASE WHEN w.DJ_ID IS NOT NULL THEN 'DJ ' || CAST(w.DJ_ID AS VARCHAR(30)) ELSE 'CW ' || CAST(w.CW_ID AS VARCHAR(30)) END");

// Collected once, by one payment: from the month to the scan payment whose
// order number it carries, and from the payment to its months.
void checkPayments(QSqlDatabase &c, QStringList &out)
{
    // A month carrying a scan order number carries the numbers of a payment
    // recorded for its own registration; once collected, it was collected
    // by that payment (its method is the payment's wallet), not in cash or
    // by another one.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.DJ_ID, w.交易订单号, w.ZJ_SKRQ, w.收款方式, p.ID AS 支付ID, p.渠道 "
                               "FROM WYZJ w LEFT JOIN 微信交易记录 p ON p.交易单号 = w.交易订单号 AND p.DJ_ID = w.DJ_ID "
                               "AND COALESCE(p.商户订单号, '') = COALESCE(w.商户订单号, '') "
                               "WHERE COALESCE(w.交易订单号, '') <> ''"),
                out)) {
        const QString what = QStringLiteral("month %1 (ZJ_ID %2) carries scan payment %3")
                                 .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                                      r.text(QStringLiteral("交易订单号")));
        if (r.isNull(QStringLiteral("支付ID")))
            out << what + QStringLiteral(", which is not recorded for its registration %1 under those numbers")
                              .arg(r.text(QStringLiteral("DJ_ID")));
        else if (!r.isNull(QStringLiteral("ZJ_SKRQ")) &&
                 (walletOf(r.text(QStringLiteral("收款方式"))).isEmpty() ||
                  (!r.text(QStringLiteral("渠道")).isEmpty() &&
                   walletOf(r.text(QStringLiteral("收款方式"))) != walletOf(r.text(QStringLiteral("渠道"))))))
            out << what + QStringLiteral(" but was collected by \"%1\", not by that payment (collected twice)")
                              .arg(r.text(QStringLiteral("收款方式")));
    }
    // A scan payment's months are collected together, by its one
    // confirmation (one date, method and bill), or not yet at all.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.交易订单号, COUNT(DISTINCT w.ZJ_SKRQ) AS dates, COUNT(DISTINCT COALESCE(w.收款方式, '')) AS methods, "
                               "COUNT(DISTINCT COALESCE(w.票据入库单编号, '') || ' ' || COALESCE(w.发票号码, '')) AS bills "
                               "FROM WYZJ w WHERE COALESCE(w.交易订单号, '') <> '' AND w.ZJ_SKRQ IS NOT NULL "
                               "GROUP BY w.交易订单号"),
                out)) {
        if (r.toInt(QStringLiteral("dates")) > 1 || r.toInt(QStringLiteral("methods")) > 1 ||
            r.toInt(QStringLiteral("bills")) > 1)
            out << QStringLiteral("the collected months of scan payment %1 were collected apart (%2 dates, %3 methods, "
                                  "%4 bills), not by its one confirmation")
                       .arg(r.text(QStringLiteral("交易订单号")), r.text(QStringLiteral("dates")),
                            r.text(QStringLiteral("methods")), r.text(QStringLiteral("bills")));
    }
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.交易单号, COUNT(*) AS n, COUNT(w.ZJ_SKRQ) AS collected FROM 微信交易记录 p "
                               "JOIN WYZJ w ON w.交易订单号 = p.交易单号 WHERE COALESCE(p.交易单号, '') <> '' "
                               "GROUP BY p.交易单号 HAVING COUNT(w.ZJ_SKRQ) > 0 AND COUNT(w.ZJ_SKRQ) < COUNT(*)"),
                out))
        out << QStringLiteral("scan payment %1 is confirmed over %2 of its %3 months; the others stay unpaid under it")
                   .arg(r.text(QStringLiteral("交易单号")), r.text(QStringLiteral("collected")), r.text(QStringLiteral("n")));
    // A scan payment is recorded once: neither of its numbers is a number of
    // another payment, in either column (a unique index sees one column).
    // A payment answered without a merchant order number has none: an empty
    // one is no number.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT a.交易单号, a.商户订单号, b.交易单号 AS 另一交易单号 FROM 微信交易记录 a JOIN 微信交易记录 b "
                               "ON b.ID > a.ID AND (b.交易单号 = a.交易单号 OR (COALESCE(a.商户订单号, '') <> '' "
                               "AND b.交易单号 = a.商户订单号) OR (COALESCE(b.商户订单号, '') <> '' "
                               "AND b.商户订单号 IN (a.交易单号, a.商户订单号))) "
                               "WHERE COALESCE(a.交易单号, '') <> '' AND COALESCE(b.交易单号, '') <> ''"),
                out))
        out << QStringLiteral("scan payment %1 (merchant order %2) is recorded again as payment %3")
                   .arg(r.text(QStringLiteral("交易单号")), r.text(QStringLiteral("商户订单号")),
                        r.text(QStringLiteral("另一交易单号")));
    // A scan payment confirmed over its months charged what they add up to
    // and what it kept owed back (the confirmation is refused otherwise): a
    // desk that took the money for months another desk collected meanwhile
    // records the payment over those it could still stamp, or none, keeps
    // the rest as an overcharge to pay back, and confirms the months it
    // stamped for what is left.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.交易单号, p.实收金额, SUM(w.ZJ_JE) AS months, "
                               "(SELECT SUM(h.金额) FROM 待核实事项 h WHERE h.类型 = '扫码多收' AND h.交易单号 = p.交易单号) AS over "
                               "FROM 微信交易记录 p JOIN WYZJ w ON w.交易订单号 = p.交易单号 WHERE COALESCE(p.交易单号, '') <> '' "
                               "GROUP BY p.ID, p.交易单号, p.实收金额 HAVING COUNT(w.ZJ_SKRQ) > 0"),
                out)) {
        const Money charged = r.isNull(QStringLiteral("实收金额")) ? Money() : r.money(QStringLiteral("实收金额"));
        const Money over = r.isNull(QStringLiteral("over")) ? Money() : r.money(QStringLiteral("over"));
        if (r.money(QStringLiteral("months")) + over != charged)
            out << QStringLiteral("scan payment %1 charged %2 but the months it was confirmed over add up to %3%4")
                       .arg(r.text(QStringLiteral("交易单号")), charged.toString(2),
                            r.money(QStringLiteral("months")).toString(2),
                            over.isZero() ? QString()
                                          : QStringLiteral(" and its overcharge to pay back to %1").arg(over.toString(2)));
    }
    // A payment that lost months to another desk before it could stamp them
    // keeps what the months it stamped do not cover as an open matter of its
    // payer (an overcharge to pay back, open or recorded paid back), or was
    // released whole: money the customer paid is never left with nothing
    // open, nor paid back beyond what the months do not cover. Read from the
    // payment's side: what it charged, the months that carry it, and its
    // overcharge; for every payment with an overcharge, and for the payments
    // recorded as the program records them (taken by a scan, 收费方式 扫码)
    // that no month carries.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.交易单号, p.实收金额, "
                               "(SELECT SUM(w.ZJ_JE) FROM WYZJ w WHERE w.交易订单号 = p.交易单号) AS months, "
                               "(SELECT SUM(h.金额) FROM 待核实事项 h WHERE h.类型 = '扫码多收' AND h.交易单号 = p.交易单号) AS over "
                               "FROM 微信交易记录 p WHERE COALESCE(p.交易单号, '') <> '' "
                               "AND NOT EXISTS (SELECT 1 FROM 扫码收款解除记录 x WHERE x.交易单号 = p.交易单号) "
                               "AND ((p.收费方式 = '扫码' AND NOT EXISTS (SELECT 1 FROM WYZJ w WHERE w.交易订单号 = p.交易单号)) "
                               "OR EXISTS (SELECT 1 FROM 待核实事项 h WHERE h.类型 = '扫码多收' AND h.交易单号 = p.交易单号))"),
                out)) {
        const Money charged = r.isNull(QStringLiteral("实收金额")) ? Money() : r.money(QStringLiteral("实收金额"));
        const Money months = r.isNull(QStringLiteral("months")) ? Money() : r.money(QStringLiteral("months"));
        const Money over = r.isNull(QStringLiteral("over")) ? Money() : r.money(QStringLiteral("over"));
        if (charged != Money() && months + over != charged)
            out << QStringLiteral("scan payment %1 charged %2 but its months (%3) and its overcharge to pay back (%4) "
                                  "do not add up to it")
                       .arg(r.text(QStringLiteral("交易单号")), charged.toString(2), months.toString(2), over.toString(2));
    }
    // A payment released from its months is paid back whole, once: what its
    // release paid back and what was paid back of it as its overcharge before
    // add up to what it charged, never to more.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.交易单号, p.实收金额, "
                               "(SELECT SUM(x.金额) FROM 扫码收款解除记录 x WHERE x.交易单号 = p.交易单号) AS released, "
                               "(SELECT SUM(h.金额) FROM 待核实事项 h WHERE h.类型 = '扫码多收' AND h.交易单号 = p.交易单号 "
                               "AND h.核实结果 = '已在程序之外退还给顾客') AS repaid "
                               "FROM 微信交易记录 p WHERE COALESCE(p.交易单号, '') <> '' "
                               "AND EXISTS (SELECT 1 FROM 扫码收款解除记录 x WHERE x.交易单号 = p.交易单号 AND x.金额 IS NOT NULL)"),
                out)) {
        const Money charged = r.isNull(QStringLiteral("实收金额")) ? Money() : r.money(QStringLiteral("实收金额"));
        const Money released = r.money(QStringLiteral("released"));
        const Money repaid = r.isNull(QStringLiteral("repaid")) ? Money() : r.money(QStringLiteral("repaid"));
        if (released + repaid != charged)
            out << QStringLiteral("scan payment %1 charged %2 but was paid back %3 (%4 with its release, %5 as its overcharge)")
                       .arg(r.text(QStringLiteral("交易单号")), charged.toString(2), (released + repaid).toString(2),
                            released.toString(2), repaid.toString(2));
    }
    // A payment released from its months (refunded outside the program) is
    // carried by none of them any more.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT x.交易单号, w.ZJ_ID, w.ZJ_CNY FROM 扫码收款解除记录 x "
                               "JOIN WYZJ w ON w.交易订单号 = x.交易单号 WHERE COALESCE(x.交易单号, '') <> ''"),
                out))
        out << QStringLiteral("scan payment %1 was released from its months, but month %2 (ZJ_ID %3) still carries it")
                   .arg(r.text(QStringLiteral("交易单号")), r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")));
}

// Under one valid bill: from the month to the bill it carries, and from
// the bill to the months that carry it.
void checkBills(QSqlDatabase &c, QStringList &out)
{
    // A collected month that carries a bill carries one valid bill; an
    // unpaid month carries only a bill issued in advance.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.ZJ_SKRQ, w.票据入库单编号, w.发票号码, p.ID AS 票据ID, p.开票日期, "
                               "p.作废日期, p.预开 FROM WYZJ w LEFT JOIN 票据 p ON p.入库单编号 = COALESCE(w.票据入库单编号, '') "
                               "AND p.票据编号 = w.发票号码 WHERE COALESCE(w.发票号码, '') <> ''"),
                out)) {
        const bool collected = !r.isNull(QStringLiteral("ZJ_SKRQ"));
        const QString what = QStringLiteral("%1 month %2 (ZJ_ID %3) carries bill %4")
                                 .arg(collected ? QStringLiteral("collected") : QStringLiteral("unpaid"),
                                      r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                                      bill(r, QStringLiteral("票据入库单编号"), QStringLiteral("发票号码")));
        if (r.isNull(QStringLiteral("票据ID")))
            out << what + QStringLiteral(", which the stock does not hold");
        else if (r.isNull(QStringLiteral("开票日期")))
            out << what + QStringLiteral(", which is not issued");
        else if (!r.isNull(QStringLiteral("作废日期")))
            out << what + QStringLiteral(", which is void");
        else if (collected && r.toInt(QStringLiteral("预开")) == 1)
            out << what + QStringLiteral(", which is still open as issued in advance");
        else if (!collected && r.toInt(QStringLiteral("预开")) != 1)
            out << what + QStringLiteral(", which is not a bill issued in advance (a bill of a collection over a month "
                                         "not collected)");
    }
    // A valid bill's total is the sum of the months it covers, each at four
    // decimals as it was listed (a double stored elsewhere, such as 100/3,
    // is billed at 33.3333).
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.ID, p.入库单编号, p.票据编号, p.金额, SUM(ROUND(w.ZJ_JE, 4)) AS months FROM 票据 p "
                               "JOIN WYZJ w ON COALESCE(w.票据入库单编号, '') = p.入库单编号 AND w.发票号码 = p.票据编号 "
                               "WHERE p.开票日期 IS NOT NULL AND p.作废日期 IS NULL "
                               "GROUP BY p.ID, p.入库单编号, p.票据编号, p.金额"),
                out)) {
        const Money total = r.isNull(QStringLiteral("金额")) ? Money() : r.money(QStringLiteral("金额"));
        if (total != r.money(QStringLiteral("months")))
            out << QStringLiteral("bill %1 is of %2 but its months add up to %3")
                       .arg(bill(r, QStringLiteral("入库单编号"), QStringLiteral("票据编号")), total.toString(2),
                            r.money(QStringLiteral("months")).toString(2));
    }
    // A bill's months are of one payer, the registration it was issued to.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.入库单编号, p.票据编号, p.DJ_ID, COUNT(DISTINCT ") + kPayerOfMonth +
                    QStringLiteral(") AS payers, MIN(w.DJ_ID) AS first, MAX(w.DJ_ID) AS last, "
                                   "SUM(CASE WHEN p.DJ_ID IS NOT NULL AND COALESCE(w.DJ_ID, -1) <> p.DJ_ID THEN 1 ELSE 0 END) "
                                   "AS others FROM 票据 p JOIN WYZJ w ON COALESCE(w.票据入库单编号, '') = p.入库单编号 "
                                   "AND w.发票号码 = p.票据编号 GROUP BY p.ID, p.入库单编号, p.票据编号, p.DJ_ID "
                                   "HAVING COUNT(DISTINCT ") +
                    kPayerOfMonth +
                    QStringLiteral(") > 1 OR SUM(CASE WHEN p.DJ_ID IS NOT NULL AND COALESCE(w.DJ_ID, -1) <> p.DJ_ID "
                                   "THEN 1 ELSE 0 END) > 0"),
                out))
        out << QStringLiteral("bill %1 of registration %2 is carried by months of %3 payers (%4 months not of its "
                              "registration; registrations %5 to %6)")
                   .arg(bill(r, QStringLiteral("入库单编号"), QStringLiteral("票据编号")), r.text(QStringLiteral("DJ_ID")),
                        r.text(QStringLiteral("payers")), r.text(QStringLiteral("others")), r.text(QStringLiteral("first")),
                        r.text(QStringLiteral("last")));
    // A valid bill no month carries is left over months that went to another
    // bill once a month of its payer carries another valid bill: the months
    // it was for were billed again, and it was never voided. Its payer is the
    // registration it was issued to, or, for a bill issued to none, the
    // account (ZH_ID) it names. Which bill came first is not asked: 开票日期
    // is a date the cashier chooses.
    // The valid bills no month carries that name a payer first (rarely
    // any), then, for each, a month of that payer carrying another valid
    // bill (a collected one named first): read by its key, never by
    // comparing every bill with every month.
    for (const db::Row &p :
         rowsOf(c,
                QStringLiteral("SELECT p.入库单编号, p.票据编号, p.DJ_ID, p.ZH_ID FROM 票据 p "
                               "WHERE p.开票日期 IS NOT NULL AND p.作废日期 IS NULL "
                               "AND (p.DJ_ID IS NOT NULL OR COALESCE(p.ZH_ID, '') <> '') "
                               "AND NOT EXISTS (SELECT 1 FROM WYZJ m WHERE COALESCE(m.票据入库单编号, '') = p.入库单编号 "
                               "AND m.发票号码 = p.票据编号) ORDER BY p.入库单编号, p.票据编号"),
                out)) {
        const bool byRegistration = !p.isNull(QStringLiteral("DJ_ID"));
        QSqlQuery q(c);
        q.prepare(QStringLiteral("SELECT w.票据入库单编号, w.发票号码 FROM WYZJ w JOIN 票据 o ON o.入库单编号 = COALESCE(w.票据入库单编号, '') "
                                 "AND o.票据编号 = w.发票号码 WHERE ") +
                  (byRegistration ? QStringLiteral("w.DJ_ID = ?") : QStringLiteral("w.ZH_ID = ?")) +
                  QStringLiteral(" AND COALESCE(w.发票号码, '') <> '' AND o.开票日期 IS NOT NULL AND o.作废日期 IS NULL "
                                 "ORDER BY CASE WHEN w.ZJ_SKRQ IS NULL THEN 1 ELSE 0 END, w.票据入库单编号, w.发票号码"));
        q.addBindValue(p.value(byRegistration ? QStringLiteral("DJ_ID") : QStringLiteral("ZH_ID")));
        if (!q.exec()) {
            out << QStringLiteral("the check could not read the ledger: ") + q.lastError().text();
            continue;
        }
        if (!q.next())
            continue;
        const QString named = byRegistration ? QStringLiteral("registration") : QStringLiteral("account");
        out << QStringLiteral("bill %1 of %2 %3 is valid but no month carries it, while its %2's months carry bill %4 "
                              "(left over months billed again, not voided)")
                   .arg(bill(p, QStringLiteral("入库单编号"), QStringLiteral("票据编号")), named,
                        p.text(byRegistration ? QStringLiteral("DJ_ID") : QStringLiteral("ZH_ID")),
                        QStringLiteral("%1 %2").arg(q.value(0).toString(), q.value(1).toString()).trimmed());
    }
    // A bill issued in advance is carried by its unpaid months: once they
    // are collected under another bill it may not stay valid.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT p.ID, p.入库单编号, p.票据编号, p.金额, "
                               "(SELECT SUM(ROUND(w.ZJ_JE, 4)) FROM WYZJ w WHERE COALESCE(w.票据入库单编号, '') = p.入库单编号 "
                               "AND w.发票号码 = p.票据编号 AND w.ZJ_SKRQ IS NULL) AS unpaid FROM 票据 p "
                               "WHERE p.预开 = 1 AND p.开票日期 IS NOT NULL AND p.作废日期 IS NULL"),
                out)) {
        const QString name = bill(r, QStringLiteral("入库单编号"), QStringLiteral("票据编号"));
        if (r.isNull(QStringLiteral("unpaid")))
            out << QStringLiteral("bill %1 is still open as issued in advance, but no unpaid month carries it").arg(name);
        else if (r.money(QStringLiteral("unpaid")) != r.money(QStringLiteral("金额")))
            out << QStringLiteral("bill %1 issued in advance is of %2 but its unpaid months add up to %3")
                       .arg(name, r.money(QStringLiteral("金额")).toString(2),
                            r.money(QStringLiteral("unpaid")).toString(2));
    }
}

// No bill out over a collected month, and no free number of a bill that is
// out: from the hold to its months and to the stock.
void checkHolds(QSqlDatabase &c, QStringList &out)
{
    // No bill kept as printed and not recorded stays open over a collected
    // month (a refund's negative invoice is kept over the months it refunds,
    // which are collected).
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.明细, w.ZJ_ID, w.ZJ_CNY FROM 待核实事项 h "
                               "JOIN 待核实事项应收 a ON a.事项ID = h.ID JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                               "WHERE h.类型 = '已打印票据' AND h.核实时间 IS NULL AND w.ZJ_SKRQ IS NOT NULL "
                               "AND COALESCE(h.票据用途, '') <> '退票'"),
                out))
        out << QStringLiteral("bill %1 kept as printed (hold %2) is still open over collected month %3 (ZJ_ID %4)")
                   .arg(r.text(QStringLiteral("明细")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("ZJ_CNY")),
                        r.text(QStringLiteral("ZJ_ID")));
    // No scan or e-invoice whose outcome is not known stays open over a
    // collected month: the attempt is stored only over months still unpaid,
    // and no collection goes over it until it is settled.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.类型, w.ZJ_ID, w.ZJ_CNY FROM 待核实事项 h "
                               "JOIN 待核实事项应收 a ON a.事项ID = h.ID JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                               "WHERE h.类型 IN ('扫码支付', '电子发票') AND h.核实时间 IS NULL AND w.ZJ_SKRQ IS NOT NULL"),
                out))
        out << QStringLiteral("%1 of unknown outcome (hold %2) is still open over collected month %3 (ZJ_ID %4)")
                   .arg(r.text(QStringLiteral("类型")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("ZJ_CNY")),
                        r.text(QStringLiteral("ZJ_ID")));
    // The number of a bill that is out is never free in the stock: kept, it
    // is neither issued nor void (nor issued for another collection); once
    // its hold is settled, it is issued or void. And the stock holds the
    // number a hold names by its keys.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.明细, h.核实时间, h.核实结果, h.票据入库单编号, h.票据编号, p.ID AS 票据ID, "
                               "p.开票日期, p.作废日期, CASE WHEN COALESCE(h.请求内容, '') = '电子发票已开具，收款没有记录' "
                               "THEN 0 ELSE 1 END AS paper FROM 待核实事项 h LEFT JOIN 票据 p ON p.入库单编号 = h.票据入库单编号 "
                               "AND p.票据编号 = h.票据编号 WHERE h.类型 = '已打印票据' AND COALESCE(h.票据编号, '') <> ''"),
                out)) {
        const QString name = bill(r, QStringLiteral("票据入库单编号"), QStringLiteral("票据编号"));
        if (r.isNull(QStringLiteral("票据ID"))) {
            // An e-invoice kept as issued names the service's invoice, which
            // the stock holds only once it is recorded; any other kept bill
            // is on paper, a number of the stock (whether or not its book
            // still has numbers left unissued).
            if (!r.toInt(QStringLiteral("paper")))
                continue;
            out << QStringLiteral("bill %1 kept as printed (hold %2, %3) is not a number the stock holds")
                       .arg(name, r.text(QStringLiteral("ID")),
                            r.isNull(QStringLiteral("核实时间")) ? QStringLiteral("open")
                                                                  : QStringLiteral("settled \"%1\"").arg(r.text(QStringLiteral("核实结果"))));
            continue;
        }
        const bool free = r.isNull(QStringLiteral("开票日期")) && r.isNull(QStringLiteral("作废日期"));
        if (r.isNull(QStringLiteral("核实时间")) && !free)
            out << QStringLiteral("bill %1 is kept as printed (hold %2) but the stock has it %3")
                       .arg(name, r.text(QStringLiteral("ID")),
                            r.isNull(QStringLiteral("作废日期")) ? QStringLiteral("issued") : QStringLiteral("void"));
        else if (!r.isNull(QStringLiteral("核实时间")) && free)
            out << QStringLiteral("bill %1 on paper (hold %2, settled \"%3\") is left free in the stock")
                       .arg(name, r.text(QStringLiteral("ID")), r.text(QStringLiteral("核实结果")));
    }
    // Recorded as the collection's bill, only a print known to have come
    // out right: never one of unknown outcome, nor one marked never to be
    // recorded (its print answered wrong, or a refund of it started).
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.明细, h.不可记录, h.结果未知 FROM 待核实事项 h WHERE h.类型 = '已打印票据' "
                               "AND h.核实结果 = '已记录收款' AND (COALESCE(h.不可记录, 0) = 1 OR COALESCE(h.结果未知, 0) = 1)"),
                out))
        out << QStringLiteral("bill %1 (hold %2) is %3, but was settled as recorded")
                   .arg(r.text(QStringLiteral("明细")).trimmed(), r.text(QStringLiteral("ID")),
                        r.toInt(QStringLiteral("不可记录")) == 1 ? QStringLiteral("never to be recorded as a collection's bill")
                                                                : QStringLiteral("of unknown outcome"));
    // A hold of a stock number names it by its keys: one whose text names a
    // number of the stock ("入库单编号 票据编号", as holds were kept before
    // the keys, or followed by "（正在打印，结果未知）" while printed) has
    // them. A VAT export kept by its document number before
    // any stock number is known names none, and has none, rightly.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.明细 FROM 待核实事项 h WHERE h.类型 = '已打印票据' "
                               "AND COALESCE(h.票据编号, '') = '' AND EXISTS (SELECT 1 FROM 票据 p "
                               "WHERE TRIM(h.明细) = p.入库单编号 || ' ' || p.票据编号 "
                               "OR TRIM(h.明细) = p.入库单编号 || ' ' || p.票据编号 || '（正在打印，结果未知）')"),
                out))
        out << QStringLiteral("hold %1 of bill %2 names a number of the stock by its text only (its keys are empty)")
                   .arg(r.text(QStringLiteral("ID")), r.text(QStringLiteral("明细")));
}

// What an outside party answered stays as it answered: from the hold that
// kept the answer to the stock and the payments.
void checkAnswersKept(QSqlDatabase &c, QStringList &out)
{
    // A VAT export answered "已开出": the number printed is free in the stock
    // (and issued or void under none of its books) while the export is
    // settled, or open without naming it by its keys. Kept as printed by
    // another hold, it is that hold's.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.导出单据号, h.回写号码, h.核实时间, h.核实结果, h.票据编号 FROM 待核实事项 h "
                               "WHERE h.类型 = '已打印票据' AND COALESCE(h.导出单据号, '') <> '' AND h.回写结果 = '已开出' "
                               "AND COALESCE(h.回写号码, '') <> '' "
                               "AND (h.核实时间 IS NOT NULL OR COALESCE(h.票据编号, '') = '') "
                               "AND EXISTS (SELECT 1 FROM 票据 p WHERE p.票据编号 = h.回写号码 AND p.开票日期 IS NULL "
                               "AND p.作废日期 IS NULL) "
                               "AND NOT EXISTS (SELECT 1 FROM 票据 p WHERE p.票据编号 = h.回写号码 "
                               "AND (p.开票日期 IS NOT NULL OR p.作废日期 IS NOT NULL)) "
                               "AND NOT EXISTS (SELECT 1 FROM 待核实事项 o WHERE o.ID <> h.ID AND o.类型 = '已打印票据' "
                               "AND o.票据编号 = h.回写号码 AND o.核实时间 IS NULL)"),
                out)) {
        if (!r.isNull(QStringLiteral("核实时间")))
            out << QStringLiteral("VAT export %1 (hold %2) answered printed on %3 is settled \"%4\", but number %3 is left free in "
                                  "the stock")
                       .arg(r.text(QStringLiteral("导出单据号")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("回写号码")),
                            r.text(QStringLiteral("核实结果")));
        else
            out << QStringLiteral("VAT export %1 (hold %2) answered printed on %3 is open, but does not name that number by its "
                                  "keys while the stock has it free")
                       .arg(r.text(QStringLiteral("导出单据号")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("回写号码")));
    }
    // A scan attempt settled as paid: the payment it became is recorded.
    // It names that payment by its numbers; one settled by an earlier
    // version, which kept no numbers with it, has its payment among those
    // recorded for its months.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.交易单号, h.核实结果 FROM 待核实事项 h WHERE h.类型 = '扫码支付' AND h.核实时间 IS NOT NULL "
                               "AND ((COALESCE(h.交易单号, '') <> '' AND NOT EXISTS (SELECT 1 FROM 微信交易记录 p "
                               "WHERE p.交易单号 = h.交易单号)) OR (COALESCE(h.交易单号, '') = '' "
                               "AND (h.核实结果 LIKE '扫码支付服务答复支付成功%' OR h.核实结果 LIKE '已核实顾客已付款%') "
                               "AND NOT EXISTS (SELECT 1 FROM 待核实事项应收 a JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                               "JOIN 微信交易记录 p ON p.交易单号 = w.交易订单号 AND p.DJ_ID = h.DJ_ID WHERE a.事项ID = h.ID)))"),
                out))
        out << QStringLiteral("scan attempt %1 is settled as paid (\"%2\"), but %3")
                   .arg(r.text(QStringLiteral("ID")), r.text(QStringLiteral("核实结果")),
                        r.text(QStringLiteral("交易单号")).isEmpty()
                            ? QStringLiteral("names no payment, and none is recorded for its months")
                            : QStringLiteral("its payment %1 is not recorded").arg(r.text(QStringLiteral("交易单号"))));
    // One kept bill, one negative invoice: a second only once the first is
    // said not printed.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.退票原事项ID, o.明细, COUNT(*) AS n, MIN(h.ID) AS first, MAX(h.ID) AS last "
                               "FROM 待核实事项 h LEFT JOIN 待核实事项 o ON o.ID = h.退票原事项ID "
                               "WHERE h.类型 = '已打印票据' AND h.票据用途 = '退票' AND h.退票原事项ID IS NOT NULL "
                               "AND (h.核实时间 IS NULL OR COALESCE(h.核实结果, '') <> '负数发票没有打印') "
                               "GROUP BY h.退票原事项ID, o.明细 HAVING COUNT(*) > 1"),
                out))
        out << QStringLiteral("bill %1 (hold %2) is refunded by %3 negative invoices (holds %4 to %5)")
                   .arg(r.text(QStringLiteral("明细")), r.text(QStringLiteral("退票原事项ID")), r.text(QStringLiteral("n")),
                        r.text(QStringLiteral("first")), r.text(QStringLiteral("last")));
}

// Every open matter is reached until it is closed: it belongs to a
// registration the fee window's payer tree lists (open_matters.h, the tree's
// own condition: not cancelled, or cancelled while it has an open matter) in
// an office; and on a cancelled registration, which the front desk shows for
// closing its matters only (no month is collected there), it is one the
// choice of the payer asks about: a hold over no month still due, or a
// refund's negative invoice. A month matter (a scan payment not confirmed, a
// bill issued in advance) is met only by collecting its month: never on a
// written-off month nor a cancelled registration.
void checkReach(QSqlDatabase &c, QStringList &out)
{
    const QString listed = open_matters::ListedAtFrontDesk(QStringLiteral("r"));
    // (A fixture's matter of a registration it never made is left aside.)
    const auto unreached = [](const db::Row &r) {
        if (r.toInt(QStringLiteral("列出")) != 1)
            return QStringLiteral("which the front desk's payer tree does not list");
        return QString();
    };
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.类型, h.DJ_ID, h.票据用途, r.注销日期, "
                               "CASE WHEN %1 THEN 1 ELSE 0 END AS 列出, CASE WHEN %2 THEN 1 ELSE 0 END AS 逢月 "
                               "FROM 待核实事项 h JOIN 车位申请登记表 r ON r.登记ID = h.DJ_ID WHERE h.核实时间 IS NULL")
                    .arg(listed, open_matters::HoldOverDueMonth(QStringLiteral("h"))),
                out)) {
        QString why = unreached(r);
        if (why.isEmpty() && !r.isNull(QStringLiteral("注销日期")) && r.toInt(QStringLiteral("逢月")) == 1 &&
            r.text(QStringLiteral("票据用途")) != QStringLiteral("退票"))
            why = QStringLiteral("which is cancelled: the front desk does not reach a matter over a month still due there");
        if (!why.isEmpty())
            out << QStringLiteral("open matter: hold %1 (%2) of registration %3, %4")
                       .arg(r.text(QStringLiteral("ID")), r.text(QStringLiteral("类型")), r.text(QStringLiteral("DJ_ID")), why);
    }
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.DJ_ID, w.交易订单号, w.发票号码, w.ZJ_Jzrq, r.注销日期, CASE WHEN %1 THEN 1 ELSE 0 END AS 列出 "
                               "FROM WYZJ w JOIN 车位申请登记表 r ON r.登记ID = w.DJ_ID WHERE w.DJ_ID IS NOT NULL "
                               "AND w.ZJ_SKRQ IS NULL AND (COALESCE(w.交易订单号, '') <> '' OR COALESCE(w.发票号码, '') <> '')")
                    .arg(listed),
                out)) {
        QString why = unreached(r);
        if (why.isEmpty() && !r.isNull(QStringLiteral("ZJ_Jzrq")))
            why = QStringLiteral("whose month a settlement wrote off: no way of collecting meets it");
        else if (why.isEmpty() && !r.isNull(QStringLiteral("注销日期")))
            why = QStringLiteral("which is cancelled: the front desk collects no month there");
        if (!why.isEmpty())
            out << QStringLiteral("open matter: month %1 (ZJ_ID %2) carries %3 and is unpaid, of registration %4, %5")
                       .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                            r.text(QStringLiteral("交易订单号")).isEmpty()
                                ? QStringLiteral("bill %1").arg(r.text(QStringLiteral("发票号码")))
                                : QStringLiteral("scan payment %1").arg(r.text(QStringLiteral("交易订单号"))),
                            r.text(QStringLiteral("DJ_ID")), why);
    }
}

void check(QSqlDatabase &c, QStringList &out)
{
    checkPayments(c, out);
    checkBills(c, out);
    checkHolds(c, out);
    checkAnswersKept(c, out);
    checkReach(c, out);

    // No month after its registration's settlement month that the
    // settlement did not mark as its own.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, r.登记ID, r.结账日期 FROM WYZJ w JOIN 车位申请登记表 r "
                               "ON r.登记ID = w.DJ_ID WHERE r.结账日期 IS NOT NULL AND w.ZJ_Jzrq IS NULL"),
                out)) {
        const QString settled = monthOf(r.value(QStringLiteral("结账日期")));
        if (r.text(QStringLiteral("ZJ_CNY")) > settled)
            out << QStringLiteral("month %1 (ZJ_ID %2) of registration %3 is after its settlement month %4 "
                                  "and not the settlement's")
                       .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                            r.text(QStringLiteral("登记ID")), settled);
    }
    // A registration that has left the front desk keeps no month still due
    // that no window reaches: the front desk collects nothing of a settled
    // or cancelled registration, so only the settlement window (settling it
    // again) reaches such a month, through a listing that carries it: by
    // its key, the months of its own charge items; by its space (while it
    // is not cancelled and is its space's registration), every month. A
    // month of an item it no longer has (a charge row changed after its
    // months were generated) is the one a settlement leaves behind. (Months
    // of its own items that the receivables' generation bills up to a
    // settlement or cancellation are that generation's, as specified; a
    // registration without any charge row, as data brought from elsewhere
    // may hold, is not compared.)
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.ZJ_LX, r.登记ID, r.注销日期 FROM WYZJ w JOIN 车位申请登记表 r "
                               "ON r.登记ID = w.DJ_ID WHERE (r.结账日期 IS NOT NULL OR r.注销日期 IS NOT NULL) AND %1 "
                               "AND NOT EXISTS (SELECT 1 FROM 车位收费项目表 i WHERE i.登记ID = r.登记ID AND i.项目代号 = w.ZJ_LX) "
                               "AND EXISTS (SELECT 1 FROM 车位收费项目表 j WHERE j.登记ID = r.登记ID) "
                               "AND NOT (r.注销日期 IS NULL AND r.车位编号 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM 车位申请登记表 o "
                               "WHERE o.管理处 = r.管理处 AND o.车库编号 = r.车库编号 AND o.车位编号 = r.车位编号 "
                               "AND o.注销日期 IS NULL AND o.登记ID < r.登记ID))")
                    .arg(open_matters::MonthDue(QStringLiteral("w"))),
                out))
        out << QStringLiteral("month %1 (ZJ_ID %2, item %3) of registration %4 is still due, but the registration is %5 "
                              "and no window reaches the month")
                   .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")), r.text(QStringLiteral("ZJ_LX")),
                        r.text(QStringLiteral("登记ID")),
                        r.isNull(QStringLiteral("注销日期")) ? QStringLiteral("settled") : QStringLiteral("cancelled"));
    // Nothing new is written for a registration after its settlement or
    // cancellation: a request of unknown outcome still open over a month of
    // it, or a scan payment stamping one unconfirmed, was sent or taken
    // after it (the settlement and the cancellation refuse over either, in
    // their own statements). A month collected after the settlement month
    // is named above (the settlement marks its own).
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT DISTINCT h.ID, h.类型, r.登记ID FROM 待核实事项 h JOIN 待核实事项应收 a ON a.事项ID = h.ID "
                               "JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID JOIN 车位申请登记表 r ON r.登记ID = w.DJ_ID "
                               "WHERE h.核实时间 IS NULL AND h.类型 IN ('扫码支付', '电子发票') "
                               "AND (r.结账日期 IS NOT NULL OR r.注销日期 IS NOT NULL)"),
                out))
        out << QStringLiteral("request %1 (%2) of unknown outcome is open over a month of registration %3, which is settled or "
                              "cancelled: it was sent after the registration left the front desk")
                   .arg(r.text(QStringLiteral("ID")), r.text(QStringLiteral("类型")), r.text(QStringLiteral("登记ID")));
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT DISTINCT w.交易订单号, r.登记ID FROM WYZJ w JOIN 车位申请登记表 r ON r.登记ID = w.DJ_ID "
                               "WHERE w.ZJ_SKRQ IS NULL AND COALESCE(w.交易订单号, '') <> '' "
                               "AND (r.结账日期 IS NOT NULL OR r.注销日期 IS NOT NULL)"),
                out))
        out << QStringLiteral("scan payment %1 stamps an unpaid month of registration %2, which is settled or cancelled: "
                              "it was taken after the registration left the front desk")
                   .arg(r.text(QStringLiteral("交易订单号")), r.text(QStringLiteral("登记ID")));
    // A month a settlement wrote off (ZJ_Jzrq, not refunded) is no longer
    // due: it is never collected afterwards.
    for (const db::Row &r : rowsOf(c,
                                   QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.ZJ_Jzrq FROM WYZJ w WHERE w.ZJ_Jzrq IS NOT NULL "
                                                  "AND w.ZJ_SKRQ IS NOT NULL AND w.ZJ_Tkrq IS NULL"),
                                   out))
        out << QStringLiteral("month %1 (ZJ_ID %2) was written off by a settlement (%3) but is collected")
                   .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                        r.date(QStringLiteral("ZJ_Jzrq")).toString(QStringLiteral("yyyy-MM-dd")));
    // No receivable of an ownership period that no longer exists.
    for (const db::Row &r : rowsOf(c,
                                   QStringLiteral("SELECT w.ZJ_ID, w.CW_ID, w.ZJ_CNY FROM WYZJ w WHERE w.CW_ID IS NOT NULL "
                                                  "AND NOT EXISTS (SELECT 1 FROM 车位产权 c WHERE c.ID = w.CW_ID)"),
                                   out))
        out << QStringLiteral("month %1 (ZJ_ID %2) belongs to ownership period %3, which no longer exists")
                   .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")), r.text(QStringLiteral("CW_ID")));
}

} // namespace

QStringList LedgerViolations(const QString &driver, const QString &name)
{
    QStringList out;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(driver, kCheck);
        c.setDatabaseName(name);
        if (driver == QStringLiteral("QPSQL")) {
            c.setHostName(qEnvironmentVariable("PGHOST", QStringLiteral("localhost")));
            if (!qEnvironmentVariableIsEmpty("PGPORT"))
                c.setPort(qEnvironmentVariableIntValue("PGPORT"));
            c.setUserName(qEnvironmentVariable("PGUSER"));
            c.setPassword(qEnvironmentVariable("PGPASSWORD"));
        } else {
            c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (!c.open())
            out << QStringLiteral("the check could not open the database: ") + c.lastError().text();
        else
            check(c, out);
        c.close();
    }
    QSqlDatabase::removeDatabase(kCheck);
    return out;
}

QStringList LedgerViolations()
{
    const QString g = QStringLiteral("DBConfig");
    return LedgerViolations(settings::read(g, QStringLiteral("Driver")), settings::read(g, QStringLiteral("DBname")));
}

} // namespace testdb
