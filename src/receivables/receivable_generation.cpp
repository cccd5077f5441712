#include "receivables/receivable_generation.h"

#include "common/charge_periods.h"
#include "common/db.h"

#include <QHash>

namespace receivables {

QList<MonthlyReceivable> LinesOf(const QList<GenerationPayer> &payers)
{
    QList<MonthlyReceivable> lines;
    QStringList registrations;
    QHash<qint64, const GenerationPayer *> byKey;
    for (const GenerationPayer &p : payers) {
        if (p.kind == PayerKind::Ownership) {
            MonthlyReceivable l;
            l.kind = PayerKind::Ownership;
            l.payerKey = p.key;
            l.item = p.item;
            l.amount = p.amount;
            l.zhId = p.zhId;
            l.startMonth = p.startMonth;
            l.endMonth = p.endMonth;
            lines << l;
        } else if (!byKey.contains(p.key)) {
            byKey.insert(p.key, &p);
            registrations << QString::number(p.key);
        }
    }
    if (registrations.isEmpty())
        return lines;
    // Every row of the items that are current: a month is billed at the row
    // covering it, so a discount from a later month bills the months before
    // it at the old amount.
    const db::Rows items = db::select(QStringLiteral("SELECT c.ID, c.登记ID, c.项目代号, c.实收金额, c.开始日期, c.终止日期 "
                                                     "FROM 车位收费项目表 c WHERE c.登记ID IN "
                                                     "(SELECT CAST(value AS BIGINT) FROM %1) AND EXISTS (SELECT 1 FROM "
                                                     "车位收费项目表 o WHERE o.登记ID = c.登记ID AND o.项目代号 = c.项目代号 "
                                                     "AND o.终止日期 IS NULL) ORDER BY c.登记ID, c.ID")
                                          .arg(JsonTextsSource()),
                                      {TextsJson(registrations)});
    struct Item
    {
        qint64 registration = 0;
        QString code;
        qint64 firstCurrentId = 0;   // orders the items as their current rows
        QList<ChargeRow> rows;
    };
    QList<Item> found;
    QHash<QPair<qint64, QString>, qsizetype> index;
    for (const db::Row &r : items) {
        const qint64 registration = r.toInt(QStringLiteral("登记ID"));
        const QString code = r.text(QStringLiteral("项目代号"));
        const auto key = qMakePair(registration, code);
        if (!index.contains(key)) {
            index.insert(key, found.size());
            found.append(Item{registration, code});
        }
        Item &item = found[index.value(key)];
        const ChargeRow row{r.date(QStringLiteral("开始日期")), r.date(QStringLiteral("终止日期")),
                            r.money(QStringLiteral("实收金额")), r.toInt(QStringLiteral("ID"))};
        item.rows << row;
        if (!row.end.isValid() && item.firstCurrentId == 0)
            item.firstCurrentId = row.id;
    }
    std::stable_sort(found.begin(), found.end(), [](const Item &a, const Item &b) {
        return a.registration != b.registration ? a.registration < b.registration : a.firstCurrentId < b.firstCurrentId;
    });
    for (const Item &item : found) {
        const GenerationPayer *p = byKey.value(item.registration);
        if (!p)
            continue;
        // Where no row covers a month, the latest current row bills it.
        std::optional<ChargeRow> current;
        for (const ChargeRow &row : item.rows)
            if (!row.end.isValid() && (!current || row.start > current->start || (row.start == current->start && row.id > current->id)))
                current = row;
        for (const ChargePeriod &period : ChargePeriods(item.rows, current->amount)) {
            MonthlyReceivable l;
            l.kind = PayerKind::Registration;
            l.payerKey = p->key;
            l.item = item.code;
            l.amount = period.amount;
            l.customerCode = p->customerCode;
            l.zlId = p->zlId;
            l.zhId = p->zhId;
            // The payer's months within the period's.
            l.startMonth = std::max(p->startMonth, period.firstMonth);
            l.endMonth = p->endMonth.isEmpty() ? period.endMonth
                         : period.endMonth.isEmpty() ? p->endMonth
                                                     : std::min(p->endMonth, period.endMonth);
            if (!l.startMonth.isEmpty() && !l.endMonth.isEmpty() && l.startMonth >= l.endMonth)
                continue;
            lines << l;
        }
    }
    return lines;
}

QString LongRangeQuestion(const QString &first, const QString &last, const QDate &today, int payers)
{
    const int months = MonthCount(first, last);
    const int lastAllowed = (today.year() + 1) * 100 + 12;
    QStringList reasons;
    if (months > 12)
        reasons << QStringLiteral("超过一年");
    if (IsMonthKey(last) && last.toInt() > lastAllowed)
        reasons << QStringLiteral("结束月份晚于%1年12月").arg(today.year() + 1);
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("年月范围从 %1 到 %2，共 %3 个月，%4。\n确定要为选中的 %5 户生成这些月份的应收吗？")
        .arg(first, last)
        .arg(months)
        .arg(reasons.join(QStringLiteral("，")))
        .arg(payers);
}

QString GenerationSummary(const GenerationResult &r)
{
    QStringList lines{QStringLiteral("应收生成完成")};
    if (r.created > 0)
        lines << QStringLiteral("新增应收 %1 条，共 %2 户").arg(r.created).arg(r.payersWithNew);
    else
        lines << QStringLiteral("没有新的应收");
    if (!r.failures.isEmpty())
        lines << QStringLiteral("失败 %1 户").arg(r.failures.size());
    return lines.join(u'\n');
}

namespace {

CreatedReceivables writeChunk(const QList<GenerationPayer> &payers, const QStringList &months,
                              const QString &operatorId, const QDateTime &when)
{
    db::Transaction t;
    const CreatedReceivables created = EnsureMonthlyReceivablesByPayer(LinesOf(payers), months, operatorId, when);
    t.commit();
    return created;
}

void add(GenerationResult &result, const CreatedReceivables &created)
{
    result.created += created.rows;
    result.payersWithNew += created.payers();
}

GenerationFailure failureOf(const GenerationPayer &p, const db::Error &e)
{
    return {p.label, e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode(), e.text()};
}

} // namespace

GenerationResult GenerateReceivables(const QList<GenerationPayer> &payers, const QStringList &months,
                                     const QString &operatorId, const QDateTime &when,
                                     const std::function<void(const GenerationProgress &)> &progress,
                                     const std::atomic<bool> *cancel, int payersPerChunk)
{
    GenerationResult result;
    GenerationProgress step;
    step.payersTotal = int(payers.size());
    step.monthsTotal = int(months.size());
    const int chunkSize = std::max(1, payersPerChunk);
    auto report = [&](const GenerationPayer &last) {
        step.gridRow = last.gridRow;
        if (progress)
            progress(step);
    };
    for (qsizetype from = 0; from < payers.size(); from += chunkSize) {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            break;
        }
        const QList<GenerationPayer> chunk = payers.mid(from, chunkSize);
        step.monthsDone = 0;
        report(chunk.first());
        try {
            add(result, writeChunk(chunk, months, operatorId, when));
            result.payersDone += int(chunk.size());
        } catch (const db::Error &e) {
            if (chunk.size() == 1) {
                result.failures << failureOf(chunk.first(), e);
            } else {
                // Nothing of the chunk stayed: write its payers one by one to
                // keep all but the failing ones.
                for (const GenerationPayer &p : chunk) {
                    try {
                        add(result, writeChunk({p}, months, operatorId, when));
                        ++result.payersDone;
                    } catch (const db::Error &e2) {
                        result.failures << failureOf(p, e2);
                    }
                }
            }
        }
        step.payersDone = int(from + chunk.size());
        step.monthsDone = step.monthsTotal;
        report(chunk.last());
    }
    return result;
}

} // namespace receivables
