#include "reports/sqlite_month_entries.h"

#include "common/db.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace reports {
namespace {

struct MonthSums
{
    std::string month;
    bool missingAmount = false;   // a receivable without an amount
    bool hasOpen = false;
    std::int64_t open = 0;
    bool hasCollected = false;
    std::int64_t collected = 0;
    std::string lastCollected;
};

// A payer has a handful of months: a short list searched from its end (rows
// come month by month) beats any map.
struct Months
{
    std::vector<MonthSums> months;
    bool overflow = false;
};

Months *monthsOf(sqlite3_context *context, bool create)
{
    auto **slot = static_cast<Months **>(sqlite3_aggregate_context(context, create ? sizeof(Months *) : 0));
    if (!slot)
        return nullptr;
    if (!*slot && create)
        *slot = new Months;
    return *slot;
}

void monthsStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    Months *m = monthsOf(context, true);
    if (!m) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto *monthText = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int monthBytes = sqlite3_value_bytes(argv[0]);
    const std::string_view month(monthText ? monthText : "", monthText ? size_t(monthBytes) : 0);
    auto it = std::find_if(m->months.rbegin(), m->months.rend(),
                           [&](const MonthSums &s) { return s.month == month; });
    MonthSums *sums = nullptr;
    if (it == m->months.rend()) {
        m->months.push_back({});
        sums = &m->months.back();
        sums->month = month;
    } else {
        sums = &*it;
    }
    // Handed on as an entry without an amount, which the report refuses.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sums->missingAmount = true;
        return;
    }
    // The amount as stored: whole numbers and reals (SQLite keeps the
    // NUMERIC column so) or text, in ten-thousandths rounded half away from
    // zero, as ROUND(amount * 10000) gives it.
    std::int64_t units = 0;
    switch (sqlite3_value_numeric_type(argv[1])) {
    case SQLITE_INTEGER:
        if (__builtin_mul_overflow(sqlite3_value_int64(argv[1]), std::int64_t(10000), &units))
            m->overflow = true;
        break;
    case SQLITE_FLOAT: {
        const double scaled = std::round(sqlite3_value_double(argv[1]) * 10000.0);
        if (!(scaled > -9.2e18 && scaled < 9.2e18))
            m->overflow = true;
        else
            units = std::int64_t(scaled);
        break;
    }
    default:
        return;   // not a number: as a sum of units would, it adds nothing
    }
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sums->hasOpen = true;
        m->overflow |= __builtin_add_overflow(sums->open, units, &sums->open);
        return;
    }
    sums->hasCollected = true;
    m->overflow |= __builtin_add_overflow(sums->collected, units, &sums->collected);
    const auto *dateText = reinterpret_cast<const char *>(sqlite3_value_text(argv[2]));
    const std::string_view date(dateText ? dateText : "", dateText ? std::min(sqlite3_value_bytes(argv[2]), 10) : 0);
    if (date > sums->lastCollected)
        sums->lastCollected = date;
}

void monthsFinal(sqlite3_context *context)
{
    Months *m = monthsOf(context, false);
    if (!m) {
        sqlite3_result_null(context);
        return;
    }
    if (m->overflow) {
        delete m;
        sqlite3_result_error(context, "money amount out of range", -1);
        return;
    }
    std::string out;
    out.reserve(m->months.size() * 48);
    auto entry = [&out](const MonthSums &s, std::int64_t units, const std::string &date) {
        if (!out.empty())
            out += ';';
        out += s.month;
        out += ' ';
        out += std::to_string(units);
        out += ' ';
        out += date;
    };
    for (const MonthSums &s : m->months) {
        if (s.missingAmount) {
            if (!out.empty())
                out += ';';
            out += s.month;
            out += "  ";
        }
        if (s.hasOpen)
            entry(s, s.open, std::string());
        if (s.hasCollected)
            entry(s, s.collected, s.lastCollected);
    }
    delete m;
    sqlite3_result_text(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// vt_first_item(month, item): the least month || item, compared byte by
// byte, without putting the two together for every row.
struct FirstItem
{
    bool any = false;
    std::string best;   // month followed by item
};

// Compares a1 followed by a2 with b, byte by byte.
int compareJoined(std::string_view a1, std::string_view a2, std::string_view b)
{
    const size_t n1 = std::min(a1.size(), b.size());
    if (const int c = a1.substr(0, n1).compare(b.substr(0, n1)); c != 0)
        return c;
    if (a1.size() > b.size())
        return 1;
    return a2.compare(b.substr(a1.size()));
}

std::string_view textArg(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

void firstStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    // As with MIN over the joined text: a Null part makes the row count for
    // nothing.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    auto **slot = static_cast<FirstItem **>(sqlite3_aggregate_context(context, sizeof(FirstItem *)));
    if (!slot) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!*slot)
        *slot = new FirstItem;
    FirstItem &f = **slot;
    const std::string_view month = textArg(argv[0]);
    const std::string_view item = textArg(argv[1]);
    if (!f.any || compareJoined(month, item, f.best) < 0) {
        f.any = true;
        f.best.assign(month);
        f.best.append(item);
    }
}

void firstFinal(sqlite3_context *context)
{
    auto **slot = static_cast<FirstItem **>(sqlite3_aggregate_context(context, 0));
    if (!slot || !*slot) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text(context, (*slot)->best.data(), int((*slot)->best.size()), SQLITE_TRANSIENT);
    delete *slot;
}

} // namespace

bool RegisterSqliteMonthEntries()
{
    if (db::engine() != db::Engine::SQLite)
        return false;
    const QVariant handle = db::connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    // The handle belongs to the system SQLite library the driver and this
    // program share (one copy in the process); a different version means
    // another library, whose handle this one must not touch.
    if (!connection || sqlite3_libversion_number() != SQLITE_VERSION_NUMBER)
        return false;
    for (const auto &[name, args, stepFn, finalFn] :
         {std::tuple{"vt_month_entries", 3, &monthsStep, &monthsFinal}, std::tuple{"vt_first_item", 2, &firstStep, &firstFinal}}) {
        const int rc = sqlite3_create_function_v2(connection, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  nullptr, stepFn, finalFn, nullptr);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace reports
