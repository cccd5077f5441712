#include "collection/prepaid.h"

#include "common/ledger_guards.h"

#include "common/amount_capitals.h"
#include "common/db.h"
#include "common/lock_waits.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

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

receivable_span::End LoadRegistrationEnd(qint64 登记ID)
{
    const auto r = db::first(QStringLiteral("SELECT 注销日期, 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {登记ID});
    if (!r)
        return {};
    return receivable_span::RegistrationEnd(r->date(QStringLiteral("注销日期")), r->date(QStringLiteral("结账日期")));
}

PrepaidPlan PlanPrepaidReceivables(qint64 登记ID, const QString &current, const QString &target)
{
    PrepaidPlan plan;
    const auto r = db::first(QStringLiteral("SELECT 注销日期, 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {登记ID});
    if (!r)
        return plan;
    plan.found = true;
    plan.end = receivable_span::RegistrationEnd(r->date(QStringLiteral("注销日期")), r->date(QStringLiteral("结账日期")));
    if (target <= current)
        return plan;
    // A registration settled or cancelled has left the front desk: it takes
    // no month ahead, not even one before its settlement or cancellation
    // (no window would reach it: the front desk collects nothing of it).
    if (plan.end.kind != receivable_span::End::Kind::None) {
        plan.cut = true;
        return plan;
    }
    // The period up to the last month the registration is billed for.
    QString last = target;
    if (plan.end.excludes(target)) {
        plan.cut = true;
        last = plan.end.lastMonth();
    }
    if (last <= current)
        return plan;
    plan.pairs = MissingPrepaidPairs(current, last, LoadCurrentChargeItems(登记ID),
                                     LoadExistingMonths(登记ID, NextMonthKey(current), last));
    return plan;
}

QList<PrepaidPair> MissingPrepaidReceivables(qint64 登记ID, const QString &current, const QString &target)
{
    return PlanPrepaidReceivables(登记ID, current, target).pairs;
}

namespace {

QString endText(const receivable_span::End &end)
{
    const QString date = end.date.toString(QStringLiteral("yyyy-MM-dd"));
    return end.kind == receivable_span::End::Kind::Cancelled ? QStringLiteral("已于%1注销").arg(date)
                                                              : QStringLiteral("已于%1结账").arg(date);
}

} // namespace

QString PrepaidLabelText(const PrepaidPlan &plan)
{
    if (!plan.cut)
        return PrepaidLabelText(int(plan.pairs.size()));
    if (plan.pairs.isEmpty())
        return endText(plan.end) + QStringLiteral("，不再生成账单");
    return PrepaidLabelText(int(plan.pairs.size())) + QStringLiteral("（") + endText(plan.end) + QStringLiteral("）");
}

QString PrepaidEndMessage(const receivable_span::End &end)
{
    return QStringLiteral("该登记") + endText(end) + QStringLiteral("，不再生成预缴月份的账单");
}

int InsertPrepaidReceivables(qint64 登记ID, const QList<PrepaidPair> &pairs, const QString &userId,
                             const QDateTime &now, QString *refused)
{
    // PostgreSQL types the values of a SELECT list from the casts; SQLite
    // takes them as bound.
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    const auto id = [](const QString &column) {
        return QStringLiteral("CASE WHEN TRIM(r.%1) <> '' THEN r.%1 END").arg(column);
    };
    // The month as a one-row table, so that the registration's dates are
    // compared with it in the statement.
    const QString statement =
        QStringLiteral("INSERT INTO WYZJ (客户编号, ZL_ID, ZH_ID, DJ_ID, ZJ_JE, ZJ_DX, ZJ_CNY, ZJ_LX, updatedate, CZY_ID) SELECT ") +
        QStringList{id(QStringLiteral("客户编号")), id(QStringLiteral("ZL_ID")), id(QStringLiteral("ZH_ID")), QStringLiteral("r.登记ID"), v("NUMERIC(19,4)"),
                    v("VARCHAR(200)"), QStringLiteral("m.k"), QStringLiteral("m.lx"), v("TIMESTAMP(0)"), v("VARCHAR(20)")}
            .join(QStringLiteral(", ")) +
        QStringLiteral(" FROM 车位申请登记表 r CROSS JOIN (SELECT CAST(? AS VARCHAR(6)) AS k, CAST(? AS VARCHAR(20)) AS lx) m "
                       "WHERE r.登记ID = ? AND ") +
        receivable_span::RegistrationStillBilled(QStringLiteral("r"), QStringLiteral("m.k")) +
        QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM WYZJ w WHERE w.ZJ_CNY = m.k AND w.DJ_ID = r.登记ID AND w.ZJ_LX = m.lx)") +
        // Never while the settlement's invoice is kept: its recording
        // would refuse a month created now, after the invoice printed.
        QStringLiteral(" AND NOT ") + ledger::settlementInvoiceKept(QStringLiteral("r.登记ID")) +
        // Nor once the registration is settled or cancelled (perhaps at
        // another desk since its payer was chosen): it takes no new month.
        QStringLiteral(" AND ") + ledger::registrationLive(QStringLiteral("r.登记ID")) +
        db::dialect::forShareOf(QStringLiteral("r")) + QStringLiteral(" ON CONFLICT DO NOTHING");
    int created = 0;
    db::Transaction t;
    // The registration's row first (shared on PostgreSQL, where a discount
    // being applied to it holds it): the charges are then read as stored
    // now, so each month takes the amount that covers it when it is
    // written, not the one planned, and an item ended meanwhile gets none.
    db::selectLocking(lockwait::kRegistration, QStringLiteral("SELECT r.登记ID FROM 车位申请登记表 r WHERE r.登记ID = ?") +
                                                   db::dialect::forShareOf(QStringLiteral("r")),
                                               {登记ID});
    const QList<PrepaidItem> items = LoadCurrentChargeItems(登记ID);
    for (const PrepaidPair &p : pairs) {
        const auto item = std::find_if(items.cbegin(), items.cend(),
                                       [&p](const PrepaidItem &i) { return i.项目代号 == p.item; });
        if (item == items.cend())
            continue;
        const Money amount = AmountCoveringMonth(item->rows, p.month).value_or(item->实收金额);
        created += db::exec(statement, {amount.toVariant(), AmountToChineseCapitals(amount), db::dateTimeValue(now),
                                        userId, p.month, p.item, 登记ID});
    }
    if (refused && created < pairs.size()) {
        *refused = ledger::settlementInvoiceKeptRefusal(登记ID, QStringLiteral("生成预缴月份的账单"));
        // Settled or cancelled meanwhile: the months its end cuts off are
        // told with that end (the caller reads it); any other month was
        // refused because the registration has left the front desk.
        const receivable_span::End end = LoadRegistrationEnd(登记ID);
        const bool cutOnly = std::all_of(pairs.cbegin(), pairs.cend(), [&end](const PrepaidPair &p) { return end.excludes(p.month); });
        if (refused->isEmpty() && !cutOnly)
            *refused = ledger::registrationLeftRefusal(登记ID, QStringLiteral("生成预缴月份的账单"));
    }
    t.commit();
    return created;
}

} // namespace collection
