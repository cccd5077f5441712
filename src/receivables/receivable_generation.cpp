#include "receivables/receivable_generation.h"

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
    const db::Rows items = db::select(QStringLiteral("SELECT 登记ID, 项目代号, 实收金额 FROM 车位收费项目表 "
                                                     "WHERE 终止日期 IS NULL AND 登记ID IN "
                                                     "(SELECT CAST(value AS BIGINT) FROM %1) ORDER BY 登记ID, ID")
                                          .arg(JsonTextsSource()),
                                      {TextsJson(registrations)});
    for (const db::Row &r : items) {
        const GenerationPayer *p = byKey.value(r.toInt(QStringLiteral("登记ID")));
        if (!p)
            continue;
        MonthlyReceivable l;
        l.kind = PayerKind::Registration;
        l.payerKey = p->key;
        l.item = r.text(QStringLiteral("项目代号"));
        l.amount = r.money(QStringLiteral("实收金额"));
        l.customerCode = p->customerCode;
        l.zlId = p->zlId;
        l.zhId = p->zhId;
        l.startMonth = p->startMonth;
        l.endMonth = p->endMonth;
        lines << l;
    }
    return lines;
}

namespace {

int writeChunk(const QList<GenerationPayer> &payers, const QStringList &months, const QString &operatorId,
               const QDateTime &when)
{
    db::Transaction t;
    const int created = EnsureMonthlyReceivables(LinesOf(payers), months, operatorId, when);
    t.commit();
    return created;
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
            result.created += writeChunk(chunk, months, operatorId, when);
            result.payersDone += int(chunk.size());
        } catch (const db::Error &e) {
            if (chunk.size() == 1) {
                result.failures << failureOf(chunk.first(), e);
            } else {
                // Nothing of the chunk stayed: write its payers one by one to
                // keep all but the failing ones.
                for (const GenerationPayer &p : chunk) {
                    try {
                        result.created += writeChunk({p}, months, operatorId, when);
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
