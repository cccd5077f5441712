#include "receivables/receivable_ledger.h"

#include "common/amount_capitals.h"
#include "common/db.h"

#include <QHash>

namespace receivables {

bool IsMonthKey(const QString &text)
{
    if (text.size() != 6)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int month = text.right(2).toInt();
    return month >= 1 && month <= 12;
}

QString MonthKey(int year, int month)
{
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString MonthKey(const QDate &date)
{
    return date.isValid() ? MonthKey(date.year(), date.month()) : QString();
}

QDate FirstDayOf(const QString &monthKey)
{
    if (!IsMonthKey(monthKey))
        return {};
    return QDate(monthKey.left(4).toInt(), monthKey.right(2).toInt(), 1);
}

QString NextMonth(const QString &monthKey)
{
    if (!IsMonthKey(monthKey))
        return {};
    int n = monthKey.toInt() + 1;
    if (n % 100 == 13)
        n += 88;   // year and 13 becomes January of the next year
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QStringList MonthWalk(const QString &first, const QString &last)
{
    QStringList out;
    if (!IsMonthKey(first) || !IsMonthKey(last))
        return out;
    for (QString m = first; m <= last; m = NextMonth(m))
        out << m;
    return out;
}

namespace {

// The guarded insert over a block of lines (one kind) and months. The lines
// and months travel as bound VALUES rows; every value is a parameter.
//   p.column1 key, 2 item, 3 amount, 4 words, 5 客户编号, 6 ZL_ID, 7 ZH_ID,
//   8 first month, 9 end month;  m.column1 the month.
QString selectOf(PayerKind kind, int lineCount, int monthCount, bool forInsert)
{
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const QString keyColumn = kind == PayerKind::Registration ? QStringLiteral("DJ_ID") : QStringLiteral("CW_ID");
    QString sql;
    if (forInsert) {
        sql = QStringLiteral("INSERT INTO WYZJ (客户编号, ZL_ID, ZH_ID, %1, ZJ_JE, ZJ_DX, ZJ_CNY, ZJ_LX, updatedate, CZY_ID) "
                             "SELECT CAST(p.column5 AS VARCHAR(50)), CAST(p.column6 AS VARCHAR(30)), "
                             "CAST(p.column7 AS VARCHAR(30)), CAST(p.column1 AS BIGINT), "
                             "CAST(p.column3 AS NUMERIC(19,4)), CAST(p.column4 AS VARCHAR(200)), "
                             "CAST(m.column1 AS VARCHAR(6)), CAST(p.column2 AS VARCHAR(20)), %2, CAST(? AS VARCHAR(20))")
                  .arg(keyColumn, pg ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?"));
    } else {
        sql = QStringLiteral("SELECT COUNT(*)");
    }
    sql += QStringLiteral(" FROM (VALUES ");
    for (int i = 0; i < lineCount; ++i)
        sql += i == 0 ? QStringLiteral("(?,?,?,?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?,?,?,?)");
    sql += QStringLiteral(") p CROSS JOIN (VALUES ");
    for (int i = 0; i < monthCount; ++i)
        sql += i == 0 ? QStringLiteral("(?)") : QStringLiteral(",(?)");
    sql += QStringLiteral(") m WHERE (p.column8 IS NULL OR m.column1 >= p.column8) "
                          "AND (p.column9 IS NULL OR m.column1 < p.column9) "
                          "AND NOT EXISTS (SELECT 1 FROM WYZJ w WHERE w.ZJ_CNY = m.column1 "
                          "AND w.%1 = CAST(p.column1 AS BIGINT) AND w.ZJ_LX = p.column2)")
               .arg(keyColumn);
    if (forInsert)
        sql += QStringLiteral(" ON CONFLICT DO NOTHING");
    return sql;
}

QVariantList lineBinds(const QList<MonthlyReceivable> &lines, qsizetype from, qsizetype count)
{
    QVariantList binds;
    binds.reserve(count * 9);
    QHash<qint64, QString> words;   // capital words by amount
    for (qsizetype i = from; i < from + count; ++i) {
        const MonthlyReceivable &l = lines.at(i);
        const bool registration = l.kind == PayerKind::Registration;
        auto w = words.constFind(l.amount.units());
        if (w == words.constEnd())
            w = words.insert(l.amount.units(), AmountToChineseCapitals(l.amount));
        binds << QString::number(l.payerKey) << l.item << l.amount.toSqlText() << *w
              << (registration ? db::textOrNull(l.customerCode) : QVariant())
              << (registration ? db::textOrNull(l.zlId) : QVariant()) << db::textOrNull(l.zhId)
              << db::textOrNull(l.startMonth) << db::textOrNull(l.endMonth);
    }
    return binds;
}

// Runs `block` for each block of lines of one kind and months.
template <class F>
void forEachBlock(const QList<MonthlyReceivable> &all, const QStringList &months, F block)
{
    for (PayerKind kind : {PayerKind::Registration, PayerKind::Ownership}) {
        QList<MonthlyReceivable> lines;
        for (const MonthlyReceivable &l : all)
            if (l.kind == kind)
                lines << l;
        for (qsizetype i = 0; i < lines.size(); i += kLinesPerStatement) {
            const qsizetype n = std::min<qsizetype>(kLinesPerStatement, lines.size() - i);
            for (qsizetype j = 0; j < months.size(); j += kMonthsPerStatement) {
                const qsizetype k = std::min<qsizetype>(kMonthsPerStatement, months.size() - j);
                QVariantList monthBinds;
                for (qsizetype x = j; x < j + k; ++x)
                    monthBinds << months.at(x);
                block(kind, lineBinds(lines, i, n), int(n), monthBinds);
            }
        }
    }
}

} // namespace

int EnsureMonthlyReceivables(const QList<MonthlyReceivable> &lines, const QStringList &months,
                             const QString &operatorId, const QDateTime &when)
{
    int created = 0;
    forEachBlock(lines, months, [&](PayerKind kind, const QVariantList &lineValues, int n, const QVariantList &monthValues) {
        QVariantList binds;
        binds << db::dateTimeValue(when) << (operatorId.isNull() ? QStringLiteral("") : operatorId);
        binds << lineValues << monthValues;
        created += db::exec(selectOf(kind, n, int(monthValues.size()), true), binds);
    });
    return created;
}

int EnsureMonthlyReceivable(const MonthlyReceivable &line, const QStringList &months, const QString &operatorId,
                            const QDateTime &when)
{
    return EnsureMonthlyReceivables({line}, months, operatorId, when);
}

int CountMissingReceivables(const QList<MonthlyReceivable> &lines, const QStringList &months)
{
    int missing = 0;
    forEachBlock(lines, months, [&](PayerKind kind, const QVariantList &lineValues, int n, const QVariantList &monthValues) {
        missing += int(db::scalar(selectOf(kind, n, int(monthValues.size()), false), lineValues + monthValues).toLongLong());
    });
    return missing;
}

} // namespace receivables
