/*
 * Answers what fee collection needs from the bill stock: the bill types a desk can choose, the
 * open books of a department, the free numbers of a book, a new custom bill, and whether a date
 * falls in a closed period. Every function reads through db:: statements of its own.
 * CreateCustomBillNumber is the only one that writes, in a separate transaction on each try.
 * Department and type codes are bound via nonNull.
 */
#include "collection/bill_stock.h"

#include "collection/printed_bills.h"
#include "common/db.h"

namespace collection {

QString BillTypeItem::code() const
{
    // The code is the text up to the first space: "A01 收据" gives "A01", and text with no space is
    // returned whole.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

QString BillTypeItem::name() const
{
    // The name is the second space-separated word, so a name that has spaces of its own keeps only
    // its first word; a single word gives a null QString.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    return words.size() > 1 ? words.at(1) : QString();
}

// Turns a null QString into an empty one, so the bound parameter is an empty string rather than a
// null value.
static QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QList<BillTypeItem> LoadBillTypes(const QString &department)
{
    QList<BillTypeItem> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 票据类型代号, 票据类型, 无票据编号, 行数 FROM 票据类型 "
                                                      "WHERE 定额 = 0 ORDER BY 票据类型代号"))) {
        // The kind is 4 when 无票据编号 is set and 1 otherwise; 行数 becomes the line limit that
        // LineLimitOf reads.
        out.append({r.text(QStringLiteral("票据类型代号")) + u' ' + r.text(QStringLiteral("票据类型")),
                    r.flag(QStringLiteral("无票据编号")) ? 4 : 1, int(r.toInt(QStringLiteral("行数")))});
    }
    // Managed formats for everybody, then the department's own; one read.
    for (const db::Row &r :
         db::select(QStringLiteral("SELECT ID, 编号字, 格式名称, 票据管理 FROM 票据自定义格式 "
                                   "WHERE 票据管理 = 1 OR (部门编号 = ? AND 票据管理 = 0) "
                                   "ORDER BY 票据管理 DESC, ID"),
                    {nonNull(department)})) {
        // Managed formats get kind 3 and the department's own get kind 2, both with limit 0, which
        // LineLimitOf treats as 200.
        out.append({r.text(QStringLiteral("编号字")) + u' ' + r.text(QStringLiteral("格式名称")),
                    r.toInt(QStringLiteral("票据管理")) == 1 ? 3 : 2, 0});
    }
    // The no-record entry always comes last, with kind 0.
    out.append({kNoBillRecord, 0, 0});
    return out;
}

QList<BillBook> LoadBillBooks(const QString &department, const QString &typeCode, const QString &typeName)
{
    // The department is bound three times: for its own books, for the sharing lookup, and for the
    // ORDER BY that puts its own books first.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT 票据领用清单.入库单编号, 票据领用记录.领用部门代号 FROM 票据领用记录 "
                       "INNER JOIN 票据领用清单 ON 票据领用记录.票据领用记录编号 = 票据领用清单.领用记录编号 "
                       "INNER JOIN 票据入库单 ON 票据领用清单.入库单编号 = 票据入库单.入库单编号 "
                       "WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL "
                       "AND 票据入库单.票据类型编号 = ? "
                       "AND (票据领用记录.领用部门代号 = ? OR 票据领用记录.领用部门代号 IN "
                       "(SELECT TRIM(领用部门编号) FROM 票据共用设置 WHERE 共用部门编号 = ?)) "
                       "ORDER BY CASE WHEN 票据领用记录.领用部门代号 = ? THEN 0 ELSE 1 END, "
                       "票据领用记录.领用部门代号, 票据领用清单.入库单编号"),
        {nonNull(typeCode), nonNull(department), nonNull(department), nonNull(department)});
    QList<BillBook> out;
    for (const db::Row &r : rows) {
        const QString book = r.text(QStringLiteral("入库单编号"));
        // The batch number is both the key and the start of the label, e.g. "B123 收据".
        out.append({book, book + u' ' + typeName});
    }
    return out;
}

QList<BillNumber> LoadBillNumbers(const QString &book)
{
    QList<BillNumber> out;
    // A number printed on a bill whose collection was never recorded is
    // kept as printed (待核实事项) while the stock still has it free: it is
    // not offered again for another collection (it can still be recorded as
    // the bill it is, or answered voided).
    QVariantList binds{nonNull(book)};
    // BillNotKept appends its binds after the book, matching where its fragment sits behind 入库单编号
    // = ?.
    const QString notKept = BillNotKept(QStringLiteral("票据"), {}, binds);
    for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 开票日期 IS NULL AND "
                                                      "作废日期 IS NULL AND 入库单编号 = ? AND ") +
                                           notKept + QStringLiteral(" ORDER BY 票据编号"),
                                       binds))
        out.append({r.text(QStringLiteral("票据编号")), r.toInt(QStringLiteral("ID"))});
    return out;
}

BillNumber CreateCustomBillNumber(const QString &prefix, const QString &department)
{
    // Gives up after 20 inserts that met a unique violation.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const qint64 largest = db::scalar(QStringLiteral("SELECT MAX(流水号) FROM 票据 WHERE 入库单编号 = ?"),
                                          {nonNull(prefix)})
                                   .toLongLong();
        // With no bills under the prefix, the null maximum converts to 0, so the first number
        // tried is 00000001.
        qint64 n = largest + 1;
        // The numbers of the prefix from there on, to step over in one read.
        QSet<QString> taken;
        // The numbers are compared as strings, which orders correctly only because every number is
        // zero-padded to eight digits.
        for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 >= ?"),
                                           {nonNull(prefix), QStringLiteral("%1").arg(n, 8, 10, QChar(u'0'))}))
            taken.insert(r.text(0));
        // 41 becomes "00000041"; the loop then skips any number already in the taken set.
        QString number = QStringLiteral("%1").arg(n, 8, 10, QChar(u'0'));
        while (taken.contains(number))
            number = QStringLiteral("%1").arg(++n, 8, 10, QChar(u'0'));
        try {
            db::Transaction t;
            const qint64 id = db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票部门编号) VALUES (?, ?, ?)"),
                                         {nonNull(prefix), number, db::textOrNull(department)}, QStringLiteral("ID"));
            t.commit();
            return {number, id};
        } catch (const db::Error &e) {
            // Only a unique violation, meaning another desk got the number first, leads to another
            // try; any other error propagates.
            if (!e.isUniqueViolation())
                throw;
        }
    }
    throw db::Error(QStringLiteral("no free custom bill number"));
}

bool IsPeriodClosed(const QString &department, const QDate &date)
{
    // Any close dated on or after the date counts, so a later close also covers earlier days.
    return db::first(QStringLiteral("SELECT ID FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 >= ?"),
                     {nonNull(department), db::dateValue(date)})
        .has_value();
}

QDate PeriodClosedThrough(const QString &department, const QDate &date)
{
    const auto r = db::first(QStringLiteral("SELECT MAX(封帐日期) AS 至 FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 >= ?"),
                             {nonNull(department), db::dateValue(date)});
    // MAX over no rows yields one null row, which becomes an invalid QDate.
    return r && !r->isNull(QStringLiteral("至")) ? r->date(QStringLiteral("至")) : QDate();
}

} // namespace collection
