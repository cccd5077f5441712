/*
 * Writes the monthly receivables of a list of payers chunk by chunk. GenerateReceivables cuts the
 * payers into chunks and hands each one to writeChunk, which runs in one transaction. Inside it,
 * LinesOf reads the payers' rows again as stored, names those that changed, left or are settling,
 * and turns their open charge items into lines. EnsureMonthlyReceivablesByPayer then inserts those
 * lines for the months. A chunk that throws is written again payer by payer. LongRangeQuestion and
 * GenerationSummary build the texts shown before and after a run.
 */
#include "receivables/receivable_generation.h"

#include "common/charge_periods.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/lock_waits.h"

#include <QHash>
#include <QSet>

namespace receivables {

QString PayerSignature(PayerKind kind, const db::Row &row)
{
    // Joined with the 0x1f separator, so a value moved from one field into the next changes the
    // text, and an empty field still takes its place. For an ownership, a Null 费用 gives an empty
    // part, which differs from any amount's SQL text.
    QStringList parts;
    const auto texts = [&](std::initializer_list<const char16_t *> columns) {
        for (const char16_t *c : columns)
            parts << row.text(QString::fromUtf16(c)).trimmed();
    };
    if (kind == PayerKind::Registration) {
        texts({u"登记日期", u"注销日期", u"结账日期", u"客户编号", u"ZL_ID", u"ZH_ID"});
    } else {
        texts({u"计费日期", u"结账日期", u"收费项目", u"ZH_ID"});
        parts << (row.isNull(QStringLiteral("费用")) ? QString() : row.money(QStringLiteral("费用")).toSqlText());
    }
    return parts.join(u'\x1f');
}

PayerLines LinesOf(const QList<GenerationPayer> &payers)
{
    PayerLines out;
    QStringList registrations, ownerships;
    QHash<qint64, const GenerationPayer *> byRegistration, byOwnership;
    for (const GenerationPayer &p : payers) {
        QHash<qint64, const GenerationPayer *> &byKey =
            p.kind == PayerKind::Registration ? byRegistration : byOwnership;
        // A key listed twice within one kind is kept once: the first listing's label and listedAs
        // are the ones compared.
        if (byKey.contains(p.key))
            continue;
        byKey.insert(p.key, &p);
        (p.kind == PayerKind::Registration ? registrations : ownerships) << QString::number(p.key);
    }
    // The keys travel as one bound JSON array of texts and are cast back to BIGINT by the engine's
    // JSON table function.
    const QString keysSource = QStringLiteral("(SELECT CAST(value AS BIGINT) FROM %1)").arg(JsonTextsSource());
    // A payer whose row is gone, or differs from what the grid listed, is
    // named; its lines follow the row as it is now.
    const auto compare = [&](const QHash<qint64, const GenerationPayer *> &byKey, PayerKind kind, const db::Rows &rows,
                             const QString &keyColumn) {
        // A payer with a returned row is named when its signature differs. A payer whose key came
        // back in no row is named as gone. For ownerships, this includes a row whose 费用 fell to
        // zero or whose 收费项目 became Null, because the query filters those rows out.
        QSet<qint64> seen;
        for (const db::Row &r : rows) {
            const qint64 key = r.toInt(keyColumn);
            seen.insert(key);
            const GenerationPayer *p = byKey.value(key);
            if (p && PayerSignature(kind, r) != p->listedAs)
                out.changed << p->label;
        }
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            if (!seen.contains(it.key()))
                out.changed << it.value()->label;
    };

    if (!ownerships.isEmpty()) {
        const db::Rows rows = db::select(
            QStringLiteral("SELECT o.ID, o.计费日期, o.结账日期, o.收费项目, o.费用, o.ZH_ID FROM 车位产权 o WHERE o.ID IN %1 "
                           "AND o.费用 > 0 AND o.收费项目 IS NOT NULL ORDER BY o.ID%2")
                .arg(keysSource, db::dialect::forShareOf(QStringLiteral("o"))),
            {TextsJson(ownerships)});
        compare(byOwnership, PayerKind::Ownership, rows, QStringLiteral("ID"));
        // Each ownership gives one line with no first or end month. Its bounds come from the
        // insert, which checks the stored row's dates for each month.
        for (const db::Row &r : rows) {
            MonthlyReceivable l;
            l.kind = PayerKind::Ownership;
            l.payerKey = r.toInt(QStringLiteral("ID"));
            l.item = r.text(QStringLiteral("收费项目"));
            l.amount = r.money(QStringLiteral("费用"));
            out.lines << l;
        }
    }
    if (registrations.isEmpty())
        return out;
    // The registrations first, locked on PostgreSQL: their charge rows are
    // then read as a discount applied meanwhile left them.
    const db::Rows stored = db::selectLocking(lockwait::kRegistration, 
        QStringLiteral("SELECT r.登记ID, r.登记日期, r.注销日期, r.结账日期, r.客户编号, r.ZL_ID, r.ZH_ID, "
                       "CASE WHEN %3 THEN 1 ELSE 0 END AS 结账发票中 "
                       "FROM 车位申请登记表 r WHERE r.登记ID IN %1 ORDER BY r.登记ID%2")
            .arg(keysSource, db::dialect::forShareOf(QStringLiteral("r")),
                 ledger::settlementInvoiceKept(QStringLiteral("r.登记ID"))),
        {TextsJson(registrations)});
    compare(byRegistration, PayerKind::Registration, stored, QStringLiteral("登记ID"));
    // Those that have left the front desk, and those whose settlement
    // invoice is kept, which the insert passes over (read under the rows'
    // locks, as the insert then reads them).
    for (const db::Row &r : stored) {
        const GenerationPayer *p = byRegistration.value(r.toInt(QStringLiteral("登记ID")));
        if (!p)
            continue;
        // When a registration is both settled or cancelled and has a kept invoice, it is named
        // only under left.
        if (!r.isNull(QStringLiteral("结账日期")) || !r.isNull(QStringLiteral("注销日期")))
            out.left << p->label;
        else if (r.toInt(QStringLiteral("结账发票中")) != 0)
            out.settling << p->label;
    }
    // Every row of the items that are current: a month is billed at the row
    // covering it, so a discount from a later month bills the months before
    // it at the old amount.
    const db::Rows items = db::select(QStringLiteral("SELECT c.ID, c.登记ID, c.项目代号, c.实收金额, c.开始日期, c.终止日期 "
                                                     "FROM 车位收费项目表 c WHERE c.登记ID IN %1 AND EXISTS (SELECT 1 FROM "
                                                     "车位收费项目表 o WHERE o.登记ID = c.登记ID AND o.项目代号 = c.项目代号 "
                                                     "AND o.终止日期 IS NULL) ORDER BY c.登记ID, c.ID")
                                          .arg(keysSource),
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
    // Rows arrive ordered by 登记ID and ID, so each item's rows ascend by ID. firstCurrentId ends up
    // as the lowest ID among the item's rows with no 终止日期.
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
    // Within a registration, items follow their first current row's ID. For example, item A with
    // rows 3 (ended) and 9 (current) sorts after item B with current row 5. The sort is stable, so
    // ties keep the query's order.
    std::stable_sort(found.begin(), found.end(), [](const Item &a, const Item &b) {
        return a.registration != b.registration ? a.registration < b.registration : a.firstCurrentId < b.firstCurrentId;
    });
    for (const Item &item : found) {
        if (!byRegistration.contains(item.registration))
            continue;
        // Where no row covers a month, the latest current row bills it.
        std::optional<ChargeRow> current;
        // The current row with the latest 开始日期 wins, and a tie goes to the higher ID. For example,
        // current rows (start June, id 2) and (start January, id 4) choose id 2.
        for (const ChargeRow &row : item.rows)
            if (!row.end.isValid() && (!current || row.start > current->start || (row.start == current->start && row.id > current->id)))
                current = row;
        // The registration's own months (its dates as stored) are bounded
        // by the insert.
        for (const ChargePeriod &period : ChargePeriods(item.rows, current->amount)) {
            // Both bounds are month keys, and the insert keeps only months m with f <= m < e. A
            // period from "202305" to "202305" therefore covers no month and gives no line. An
            // empty bound is open.
            if (!period.firstMonth.isEmpty() && !period.endMonth.isEmpty() && period.firstMonth >= period.endMonth)
                continue;
            MonthlyReceivable l;
            l.kind = PayerKind::Registration;
            l.payerKey = item.registration;
            l.item = item.code;
            l.amount = period.amount;
            l.startMonth = period.firstMonth;
            l.endMonth = period.endMonth;
            out.lines << l;
        }
    }
    return out;
}

QString LongRangeQuestion(const QString &first, const QString &last, const QDate &today, int payers)
{
    // MonthCount counts both ends and gives 0 for a bad key, so such a range raises no length
    // reason.
    const int months = MonthCount(first, last);
    // For example, today in 2024 gives 202512, and a last month of "202601" raises the second
    // reason. A range from 202401 to 202501 is 13 months and raises the first reason. Both reasons
    // can appear together.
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
    // Changed payers are only counted, while settling and left payers are also named by label,
    // since those got no month.
    if (!r.changed.isEmpty())
        lines << QStringLiteral("%1 户在列出后已被修改（如已结账或注销），按现在的记录生成").arg(r.changed.size());
    if (!r.settling.isEmpty())
        lines << QStringLiteral("%1 户的结账税控发票正在打印或已打印还没有记录，没有生成（%2）；结账完成（或该发票作废）后可再生成")
                     .arg(r.settling.size())
                     .arg(r.settling.join(QStringLiteral("、")));
    if (!r.left.isEmpty())
        lines << QStringLiteral("%1 户已结账或注销，没有生成（%2）；已结账或注销的登记不再产生应收")
                     .arg(r.left.size())
                     .arg(r.left.join(QStringLiteral("、")));
    if (!r.failures.isEmpty())
        lines << QStringLiteral("失败 %1 户").arg(r.failures.size());
    return lines.join(u'\n');
}

namespace {

// What one committed chunk adds to the result.
struct ChunkWritten
{
    CreatedReceivables created;
    QStringList changed;
    QStringList settling;
    QStringList left;
};

ChunkWritten writeChunk(const QList<GenerationPayer> &payers, const QStringList &months, const QString &operatorId,
                        const QDateTime &when)
{
    // commit is reached only when both the read and the insert succeed. A throw leaves the
    // transaction uncommitted, and nothing of the chunk reaches the result.
    db::Transaction t;
    const PayerLines lines = LinesOf(payers);
    const CreatedReceivables created = EnsureMonthlyReceivablesByPayer(lines.lines, months, operatorId, when);
    t.commit();
    return {created, lines.changed, lines.settling, lines.left};
}

void add(GenerationResult &result, const ChunkWritten &written)
{
    result.created += written.created.rows;
    // payers() comes from the sets of keys that RETURNING gave, so a payer counts once per chunk
    // however many rows it got.
    result.payersWithNew += written.created.payers();
    result.changed += written.changed;
    result.settling += written.settling;
    result.left += written.left;
}

GenerationFailure failureOf(const GenerationPayer &p, const db::Error &e)
{
    // The engine's native code is preferred, and the driver's number is used only when there is
    // none.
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
    // A size of 0 or less becomes 1, so the loop always advances.
    const int chunkSize = std::max(1, payersPerChunk);
    auto report = [&](const GenerationPayer &last) {
        step.gridRow = last.gridRow;
        if (progress)
            progress(step);
    };
    for (qsizetype from = 0; from < payers.size(); from += chunkSize) {
        // Cancellation is seen only here, between chunks. A chunk already started always runs to
        // its commit or its failure.
        if (cancel && cancel->load()) {
            result.cancelled = true;
            break;
        }
        const QList<GenerationPayer> chunk = payers.mid(from, chunkSize);
        step.monthsDone = 0;
        // The start of each chunk is reported with monthsDone at 0 and the grid row of its first
        // payer.
        report(chunk.first());
        try {
            add(result, writeChunk(chunk, months, operatorId, when));
            result.payersDone += int(chunk.size());
        } catch (const db::Error &e) {
            // A chunk of one payer is not tried again: its failure is final.
            if (chunk.size() == 1) {
                result.failures << failureOf(chunk.first(), e);
            } else {
                // Nothing of the chunk stayed: write its payers one by one to
                // keep all but the failing ones.
                for (const GenerationPayer &p : chunk) {
                    try {
                        add(result, writeChunk({p}, months, operatorId, when));
                        // result.payersDone counts only written payers, while step.payersDone
                        // below also counts failed ones. For example, a chunk of 50 at from 100
                        // with one failing payer adds 49 to the result, and the progress shows
                        // 150.
                        ++result.payersDone;
                    } catch (const db::Error &e2) {
                        result.failures << failureOf(p, e2);
                    }
                }
            }
        }
        // The end of each chunk is reported with every month done and the grid row of its last
        // payer.
        step.payersDone = int(from + chunk.size());
        step.monthsDone = step.monthsTotal;
        report(chunk.last());
    }
    return result;
}

} // namespace receivables
