#include "collection/prepaid.h"

#include "common/amount_capitals.h"
#include "common/db.h"

#include <QRegularExpression>
#include <QStringList>

namespace collection {

QString NextMonthKey(const QString &month)
{
    int year = month.left(4).toInt();
    int m = month.mid(4, 2).toInt() + 1;
    if (m > 12) {
        m = 1;
        ++year;
    }
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString TargetMonthKey(const QDate &today, int months)
{
    return today.addMonths(months).toString(QStringLiteral("yyyyMM"));
}

std::optional<int> CustomMonthCount(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*(\\d{1,4})\\s*$"));
    const auto m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n < 1 || n > kMaxPrepaidMonths)
        return std::nullopt;
    return n;
}

QList<PrepaidPair> MissingPrepaidPairs(const QString &current, const QString &target,
                                       const QList<PrepaidItem> &items, const QSet<QString> &existing)
{
    QList<PrepaidPair> out;
    for (QString m = NextMonthKey(current); m <= target; m = NextMonthKey(m))
        for (const PrepaidItem &it : items)
            if (!existing.contains(m + u'|' + it.项目代号))
                out.append({m, it.项目代号, AmountCoveringMonth(it.rows, m).value_or(it.实收金额)});
    return out;
}

QString PrepaidLabelText(int missing)
{
    return missing > 0 ? QStringLiteral("需生成%1份账单").arg(missing) : QStringLiteral("无需生成账单");
}

QList<PrepaidItem> LoadCurrentChargeItems(qint64 登记ID)
{
    QList<PrepaidItem> out;
    const db::Rows rows = db::select(QStringLiteral("SELECT ID, 项目代号, 实收金额, 开始日期, 终止日期 FROM 车位收费项目表 c "
                                                    "WHERE 登记ID = ? AND EXISTS (SELECT 1 FROM 车位收费项目表 o WHERE "
                                                    "o.登记ID = c.登记ID AND o.项目代号 = c.项目代号 AND o.终止日期 IS NULL) "
                                                    "ORDER BY 项目代号, ID"),
                                     {登记ID});
    for (const db::Row &r : rows) {
        const QString code = r.text(QStringLiteral("项目代号"));
        const ChargeRow row{r.date(QStringLiteral("开始日期")), r.date(QStringLiteral("终止日期")),
                            r.money(QStringLiteral("实收金额")), r.toInt(QStringLiteral("ID"))};
        if (out.isEmpty() || out.last().项目代号 != code)
            out.append({code, row.amount, {}});
        PrepaidItem &item = out.last();
        item.rows << row;
        if (!row.end.isValid())
            item.实收金额 = row.amount;   // the current row (the last one when several)
    }
    return out;
}

QSet<QString> LoadExistingMonths(qint64 登记ID, const QString &from, const QString &to)
{
    QSet<QString> out;
    const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_CNY, ZJ_LX FROM WYZJ "
                                                    "WHERE DJ_ID = ? AND ZJ_CNY >= ? AND ZJ_CNY <= ?"),
                                     {登记ID, from, to});
    for (const db::Row &r : rows)
        out.insert(r.text(QStringLiteral("ZJ_CNY")) + u'|' + r.text(QStringLiteral("ZJ_LX")));
    return out;
}

QList<PrepaidPair> MissingPrepaidReceivables(qint64 登记ID, const QString &current, const QString &target)
{
    if (target <= current)
        return {};
    return MissingPrepaidPairs(current, target, LoadCurrentChargeItems(登记ID),
                               LoadExistingMonths(登记ID, NextMonthKey(current), target));
}

int InsertPrepaidReceivables(const PrepaidPayer &payer, const QList<PrepaidPair> &pairs, const QString &userId,
                             const QDateTime &now)
{
    // PostgreSQL types the values of a SELECT list from the casts; SQLite
    // takes them as bound.
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    const QString 客户编号 = v("VARCHAR(50)"), ZL = v("VARCHAR(30)"), ZH = v("VARCHAR(30)"), dj = v("BIGINT"),
                  je = v("NUMERIC(19,4)"), dx = v("VARCHAR(200)"), cny = v("VARCHAR(6)"), lx = v("VARCHAR(20)"),
                  at = v("TIMESTAMP(0)"), czy = v("VARCHAR(20)");
    const QString sql =
        QStringLiteral("INSERT INTO WYZJ (客户编号, ZL_ID, ZH_ID, DJ_ID, ZJ_JE, ZJ_DX, ZJ_CNY, ZJ_LX, updatedate, CZY_ID) SELECT ") +
        QStringList{客户编号, ZL, ZH, dj, je, dx, cny, lx, at, czy}.join(QStringLiteral(", ")) +
        QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE ZJ_CNY = ") + cny + QStringLiteral(" AND DJ_ID = ") +
        dj + QStringLiteral(" AND ZJ_LX = ") + lx + QStringLiteral(") ON CONFLICT DO NOTHING");
    int created = 0;
    db::Transaction t;
    for (const PrepaidPair &p : pairs) {
        created += db::exec(sql, {db::textOrNull(payer.客户编号), db::textOrNull(payer.ZL_ID),
                                  db::textOrNull(payer.ZH_ID), payer.登记ID, p.amount.toVariant(),
                                  AmountToChineseCapitals(p.amount), p.month, p.item, db::dateTimeValue(now), userId,
                                  p.month, payer.登记ID, p.item});
    }
    t.commit();
    return created;
}

} // namespace collection
