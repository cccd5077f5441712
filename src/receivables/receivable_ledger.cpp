#include "receivables/receivable_ledger.h"

#include "common/amount_capitals.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/db_rows.h"
#include "common/receivable_span.h"

#include <QHash>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>

namespace receivables {

QString TextsJson(const QStringList &texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

QString JsonTextsSource()
{
    return db::engine() == db::Engine::PostgreSQL ? QStringLiteral("json_array_elements_text(CAST(? AS JSON))")
                                                  : QStringLiteral("json_each(?)");
}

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

namespace {

// The month after a month read as a number: year and 13 becomes January of
// the next year. Past 999912 lies no month of six digits.
int nextMonthNumber(int m)
{
    return m % 100 == 12 ? m + 89 : m + 1;
}

QString keyOf(int m)
{
    return QStringLiteral("%1").arg(m, 6, 10, QLatin1Char('0'));
}

} // namespace

QString NextMonth(const QString &monthKey)
{
    if (!IsMonthKey(monthKey))
        return {};
    const int n = nextMonthNumber(monthKey.toInt());
    return n > kLastMonth ? QString() : keyOf(n);
}

QStringList MonthWalk(const QString &first, const QString &last)
{
    QStringList out;
    if (!IsMonthKey(first) || !IsMonthKey(last))
        return out;
    // Compared as numbers: every step grows, and a key is at most 999912.
    const int end = last.toInt();
    for (int m = first.toInt(); m <= end; m = nextMonthNumber(m))
        out << keyOf(m);
    return out;
}

int MonthCount(const QString &first, const QString &last)
{
    if (!IsMonthKey(first) || !IsMonthKey(last))
        return 0;
    auto index = [](const QString &key) { return key.left(4).toInt() * 12 + key.right(2).toInt() - 1; };
    return std::max(index(last) - index(first) + 1, 0);
}

namespace {

// The lines and the months travel as two bound JSON arrays (one parameter
// each, however many lines), unpacked by the engine's JSON table function:
// a line is [key, item, amount, words, first month, end month], a month its
// key.
QString linesSource()
{
    return db::engine() == db::Engine::PostgreSQL ? QStringLiteral("json_array_elements(CAST(? AS JSON))")
                                                  : QStringLiteral("json_each(?)");
}

// A stored identifier as the new row takes it: blank is Null.
QString identifier(const QString &column)
{
    return QStringLiteral("CASE WHEN TRIM(%1) <> '' THEN %1 END").arg(column);
}

// The guarded insert (or the count of what it would insert) over a block
// of lines of one kind and months, joined with the payers' rows as stored.
// It takes no lock of its own: locking every payer row again for each of its
// months costs more than the insert (the caller locks them once).
// The unpacked lines and months are materialised once, not once per month
// and line.
QString selectOf(PayerKind kind, bool forInsert)
{
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const bool registration = kind == PayerKind::Registration;
    const QString keyColumn = registration ? QStringLiteral("DJ_ID") : QStringLiteral("CW_ID");
    QString sql = QStringLiteral(
                      "WITH p AS MATERIALIZED (SELECT CAST(l.value ->> 0 AS BIGINT) AS k, "
                      "CAST(l.value ->> 1 AS VARCHAR(20)) AS lx, CAST(l.value ->> 2 AS NUMERIC(19,4)) AS je, "
                      "CAST(l.value ->> 3 AS VARCHAR(200)) AS dx, "
                      "CAST(l.value ->> 4 AS VARCHAR(6)) AS f, CAST(l.value ->> 5 AS VARCHAR(6)) AS e FROM %1 l), "
                      "m AS MATERIALIZED (SELECT CAST(t.value AS VARCHAR(6)) AS k FROM %2 t) ")
                      .arg(linesSource(), JsonTextsSource());
    if (forInsert) {
        const QString ids = registration
                                ? QStringList{identifier(QStringLiteral("r.客户编号")), identifier(QStringLiteral("r.ZL_ID")),
                                              identifier(QStringLiteral("r.ZH_ID"))}
                                      .join(QStringLiteral(", "))
                                : QStringLiteral("CAST(NULL AS VARCHAR(50)), CAST(NULL AS VARCHAR(30)), ") +
                                      identifier(QStringLiteral("r.ZH_ID"));
        sql += QStringLiteral("INSERT INTO WYZJ (客户编号, ZL_ID, ZH_ID, %1, ZJ_JE, ZJ_DX, ZJ_CNY, ZJ_LX, updatedate, CZY_ID) "
                              "SELECT %2, p.k, p.je, p.dx, m.k, p.lx, %3, CAST(? AS VARCHAR(20))")
                   .arg(keyColumn, ids, pg ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?"));
    } else {
        sql += QStringLiteral("SELECT COUNT(*)");
    }
    sql += registration ? QStringLiteral(" FROM p CROSS JOIN m INNER JOIN 车位申请登记表 r ON r.登记ID = p.k")
                        : QStringLiteral(" FROM p CROSS JOIN m INNER JOIN 车位产权 r ON r.ID = p.k");
    sql += QStringLiteral(" WHERE (p.f IS NULL OR m.k >= p.f) AND (p.e IS NULL OR m.k < p.e) AND ");
    const QString month = QStringLiteral("m.k");
    // A registration whose settlement invoice is kept open (being printed
    // at another desk, or printed and not recorded) gets no month: the
    // settlement's recording would refuse it after the invoice printed.
    // Nor does one that has left the front desk (settled or cancelled, by
    // the time this statement runs), not even a month before its
    // settlement or cancellation: the settlement collected, wrote off or
    // refunded every month it listed, and the front desk collects nothing
    // of it any more, so a month created afterwards would be a debt that
    // no window reaches.
    sql += registration ? receivable_span::RegistrationStarted(QStringLiteral("r"), month) + QStringLiteral(" AND ") +
                              receivable_span::RegistrationStillBilled(QStringLiteral("r"), month) + QStringLiteral(" AND NOT ") +
                              ledger::settlementInvoiceKept(QStringLiteral("r.登记ID")) + QStringLiteral(" AND ") +
                              ledger::registrationLive(QStringLiteral("r.登记ID"))
                        : receivable_span::OwnershipStarted(QStringLiteral("r"), month) + QStringLiteral(" AND ") +
                              receivable_span::OwnershipStillBilled(QStringLiteral("r"), month) +
                              QStringLiteral(" AND r.收费项目 = p.lx AND ") + db::sameMoney(QStringLiteral("r.费用"), QStringLiteral("p.je"));
    sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM WYZJ w WHERE w.ZJ_CNY = m.k AND w.%1 = p.k AND w.ZJ_LX = p.lx)")
               .arg(keyColumn);
    if (forInsert)
        sql += QStringLiteral(" ON CONFLICT DO NOTHING");
    return sql;
}

QJsonValue textOrNull(const QString &text)
{
    return text.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString linesJson(const QList<MonthlyReceivable> &lines, qsizetype from, qsizetype count)
{
    QJsonArray out;
    QHash<qint64, QString> words;   // capital words by amount
    for (qsizetype i = from; i < from + count; ++i) {
        const MonthlyReceivable &l = lines.at(i);
        auto w = words.constFind(l.amount.units());
        if (w == words.constEnd())
            w = words.insert(l.amount.units(), AmountToChineseCapitals(l.amount));
        out.append(QJsonArray{QString::number(l.payerKey), l.item, l.amount.toSqlText(), *w,
                              textOrNull(l.startMonth), textOrNull(l.endMonth)});
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// Runs `block` for each block of lines of one kind and months.
template <class F>
void forEachBlock(const QList<MonthlyReceivable> &all, const QStringList &months, F block)
{
    if (months.isEmpty())
        return;
    for (PayerKind kind : {PayerKind::Registration, PayerKind::Ownership}) {
        QList<MonthlyReceivable> lines;
        for (const MonthlyReceivable &l : all)
            if (l.kind == kind)
                lines << l;
        for (qsizetype i = 0; i < lines.size(); i += kLinesPerStatement) {
            const qsizetype n = std::min<qsizetype>(kLinesPerStatement, lines.size() - i);
            for (qsizetype j = 0; j < months.size(); j += kMonthsPerStatement) {
                const qsizetype k = std::min<qsizetype>(kMonthsPerStatement, months.size() - j);
                block(kind, linesJson(lines, i, n), TextsJson(months.mid(j, k)));
            }
        }
    }
}

} // namespace

int EnsureMonthlyReceivables(const QList<MonthlyReceivable> &lines, const QStringList &months,
                             const QString &operatorId, const QDateTime &when)
{
    int created = 0;
    forEachBlock(lines, months, [&](PayerKind kind, const QString &lineValues, const QString &monthValues) {
        const QVariantList binds{lineValues, monthValues, db::dateTimeValue(when),
                                 operatorId.isNull() ? QStringLiteral("") : operatorId};
        created += db::exec(selectOf(kind, true), binds);
    });
    return created;
}

CreatedReceivables EnsureMonthlyReceivablesByPayer(const QList<MonthlyReceivable> &lines, const QStringList &months,
                                                   const QString &operatorId, const QDateTime &when)
{
    CreatedReceivables created;
    forEachBlock(lines, months, [&](PayerKind kind, const QString &lineValues, const QString &monthValues) {
        const QVariantList binds{lineValues, monthValues, db::dateTimeValue(when),
                                 operatorId.isNull() ? QStringLiteral("") : operatorId};
        QSet<qint64> &payers = kind == PayerKind::Registration ? created.registrations : created.ownerships;
        const QString key = kind == PayerKind::Registration ? QStringLiteral("DJ_ID") : QStringLiteral("CW_ID");
        db::forEachRow(selectOf(kind, true) + QStringLiteral(" RETURNING ") + key, binds,
                       [&](const QVariantList &row) {
                           ++created.rows;
                           payers.insert(row.at(0).toLongLong());
                       });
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
    forEachBlock(lines, months, [&](PayerKind kind, const QString &lineValues, const QString &monthValues) {
        missing += int(db::scalar(selectOf(kind, false), {lineValues, monthValues}).toLongLong());
    });
    return missing;
}

} // namespace receivables
