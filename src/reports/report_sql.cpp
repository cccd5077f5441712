/*
 * Builds SQL fragments and converts column values for the report queries. placeholders and bindAll
 * go together, giving one "?" per bound value in the same order. textOf and isoDate turn row
 * values from either engine into text and dates.
 */
#include "reports/report_sql.h"

#include "common/db.h"

namespace reports {

QString placeholders(qsizetype count)
{
    QString s;
    // Zero values give an empty string; three give "?, ?, ?".
    for (qsizetype i = 0; i < count; ++i)
        s += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return s;
}

void bindAll(QVariantList &binds, const QStringList &values)
{
    for (const QString &v : values)
        binds << v;
}

QString moneyUnits(const QString &column)
{
    // A value of 12.34567 becomes ROUND(123456.7), which is 123457 units.
    return QStringLiteral("CAST(ROUND(%1 * 10000) AS BIGINT)").arg(column);
}

QString bytewise(const QString &expression)
{
    return db::engine() == db::Engine::PostgreSQL ? expression + QStringLiteral(" COLLATE \"C\"") : expression;
}

QString textOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // Fifteen significant digits print 2.0 as "2" and 0.1 as "0.1", without the binary tail
        // that a longer form shows.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QDate isoDate(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    // Any other type is read as text and parsed by the text overload.
    return isoDate(QStringView(value.toString()));
}

QDate isoDate(QStringView text)
{
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    auto number = [&](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text.at(i).unicode();
            // A non-digit makes the whole field -1, which makes the date invalid.
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    // Digits that pass this check but name no real day, such as month 13, still give an invalid
    // QDate.
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

} // namespace reports
