#include "support/ledger_invariants.h"

#include "common/db.h"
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
                          QStringLiteral("车位产权")};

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

void check(QSqlDatabase &c, QStringList &out)
{
    // Every collected month collected once.
    for (const db::Row &r : rowsOf(c,
                                   QStringLiteral("SELECT DJ_ID, CW_ID, ZJ_LX, ZJ_CNY, COUNT(*) AS n FROM WYZJ "
                                                  "WHERE ZJ_SKRQ IS NOT NULL AND ZJ_Bdrq IS NULL "
                                                  "GROUP BY DJ_ID, CW_ID, ZJ_LX, ZJ_CNY HAVING COUNT(*) > 1"),
                                   out))
        out << QStringLiteral("month %1 of item %2 (DJ_ID %3, CW_ID %4) collected %5 times")
                   .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_LX")), r.text(QStringLiteral("DJ_ID")),
                        r.text(QStringLiteral("CW_ID")), r.text(QStringLiteral("n")));
    // A scan payment recorded once.
    for (const db::Row &r : rowsOf(c,
                                   QStringLiteral("SELECT 交易单号, COUNT(*) AS n FROM 微信交易记录 "
                                                  "WHERE COALESCE(交易单号, '') <> '' GROUP BY 交易单号 HAVING COUNT(*) > 1"),
                                   out))
        out << QStringLiteral("scan payment %1 recorded %2 times").arg(r.text(0), r.text(1));

    // A collected month that carries a bill carries one valid bill.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT w.ZJ_ID, w.ZJ_CNY, w.票据入库单编号, w.发票号码, p.ID AS 票据ID, p.开票日期, p.作废日期, "
                               "p.预开 FROM WYZJ w LEFT JOIN 票据 p ON p.入库单编号 = COALESCE(w.票据入库单编号, '') "
                               "AND p.票据编号 = w.发票号码 "
                               "WHERE w.ZJ_SKRQ IS NOT NULL AND COALESCE(w.发票号码, '') <> ''"),
                out)) {
        const QString what = QStringLiteral("collected month %1 (ZJ_ID %2) carries bill %3")
                                 .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                                      bill(r, QStringLiteral("票据入库单编号"), QStringLiteral("发票号码")));
        if (r.isNull(QStringLiteral("票据ID")))
            out << what + QStringLiteral(", which the stock does not hold");
        else if (r.isNull(QStringLiteral("开票日期")))
            out << what + QStringLiteral(", which is not issued");
        else if (!r.isNull(QStringLiteral("作废日期")))
            out << what + QStringLiteral(", which is void");
        else if (r.toInt(QStringLiteral("预开")) == 1)
            out << what + QStringLiteral(", which is still open as issued in advance");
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
    // its hold is settled, it is issued or void.
    for (const db::Row &r :
         rowsOf(c,
                QStringLiteral("SELECT h.ID, h.明细, h.核实时间, h.核实结果, h.票据入库单编号, h.票据编号, p.开票日期, p.作废日期 "
                               "FROM 待核实事项 h JOIN 票据 p ON p.入库单编号 = h.票据入库单编号 AND p.票据编号 = h.票据编号 "
                               "WHERE h.类型 = '已打印票据'"),
                out)) {
        const bool free = r.isNull(QStringLiteral("开票日期")) && r.isNull(QStringLiteral("作废日期"));
        const QString name = bill(r, QStringLiteral("票据入库单编号"), QStringLiteral("票据编号"));
        if (r.isNull(QStringLiteral("核实时间")) && !free)
            out << QStringLiteral("bill %1 is kept as printed (hold %2) but the stock has it %3")
                       .arg(name, r.text(QStringLiteral("ID")),
                            r.isNull(QStringLiteral("作废日期")) ? QStringLiteral("issued") : QStringLiteral("void"));
        else if (!r.isNull(QStringLiteral("核实时间")) && free)
            out << QStringLiteral("bill %1 on paper (hold %2, settled \"%3\") is left free in the stock")
                       .arg(name, r.text(QStringLiteral("ID")), r.text(QStringLiteral("核实结果")));
    }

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
