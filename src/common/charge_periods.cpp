/*
 * Picks the row covering a "yyyyMM" month key and splits time into runs of months at one amount.
 * Keys compare as strings, which orders them as dates.
 */
#include "common/charge_periods.h"

#include <algorithm>

namespace {

QString keyOf(const QDate &d) { return d.toString(QStringLiteral("yyyyMM")); }

QString monthAfter(const QDate &d) { return keyOf(QDate(d.year(), d.month(), 1).addMonths(1)); }

bool covers(const ChargeRow &r, const QString &month)
{
    return (!r.start.isValid() || keyOf(r.start) <= month) && (!r.end.isValid() || keyOf(r.end) >= month);
}

// A row with a start outranks one without, then the later start, then the larger id.
bool later(const ChargeRow &a, const ChargeRow &b)
{
    if (a.start.isValid() != b.start.isValid())
        return a.start.isValid();
    if (a.start != b.start)
        return a.start > b.start;
    return a.id > b.id;
}

} // namespace

std::optional<Money> AmountCoveringMonth(const QList<ChargeRow> &rows, const QString &month)
{
    const ChargeRow *best = nullptr;
    for (const ChargeRow &r : rows)
        if (covers(r, month) && (!best || later(r, *best)))
            best = &r;
    if (!best)
        return std::nullopt;
    return best->amount;
}

QList<ChargePeriod> ChargePeriods(const QList<ChargeRow> &rows, Money uncovered)
{
    // Which rows cover a month changes only where a row starts or the month
    // after one ends.
    QStringList bounds;
    for (const ChargeRow &r : rows) {
        if (r.start.isValid())
            bounds << keyOf(r.start);
        if (r.end.isValid())
            bounds << monthAfter(r.end);
    }
    std::sort(bounds.begin(), bounds.end());
    // Neighbouring rows share a bound: a row ending in June 2023 and one starting in July 2023
    // both give 202307, which is kept once.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    QList<ChargePeriod> out;
    auto add = [&](const QString &first, const QString &end, const QString &probe) {
        const Money amount = AmountCoveringMonth(rows, probe).value_or(uncovered);
        // Runs of equal amount merge, so one run may span several bounds. With no rows, a single
        // run with both ends empty bills `uncovered`.
        if (!out.isEmpty() && out.last().amount == amount)
            out.last().endMonth = end;
        else
            out << ChargePeriod{first, end, amount};
    };
    // Before the first bound: "000000" sorts before every month key.
    add(QString(), bounds.value(0), QStringLiteral("000000"));
    for (qsizetype i = 0; i < bounds.size(); ++i)
        add(bounds.at(i), bounds.value(i + 1), bounds.at(i));
    return out;
}
