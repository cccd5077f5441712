#include "reports/report_sql.h"

namespace reports {

QString placeholders(qsizetype count)
{
    QString s;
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
    return QStringLiteral("CAST(ROUND(%1 * 10000) AS BIGINT)").arg(column);
}

} // namespace reports
