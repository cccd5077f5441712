// The amount of a charge item for a month: the row covering the month, the
// later one where two touch it, and the runs of months the rows give.
#include "common/charge_periods.h"

#include <gtest/gtest.h>

namespace {

ChargeRow row(const char *start, const char *end, int yuan, qint64 id)
{
    return {QDate::fromString(QString::fromUtf8(start), Qt::ISODate), QDate::fromString(QString::fromUtf8(end), Qt::ISODate),
            Money::fromYuan(yuan), id};
}

TEST(ChargePeriods, TheRowCoveringTheMonthTheLaterWhereTwoTouchIt)
{
    // 120 until the end of May, 100 from the middle of June, an old row that
    // ended before it started (as earlier versions wrote them).
    const QList<ChargeRow> rows{row("2025-01-01", "2026-06-14", 120, 1), row("2026-06-15", "", 100, 2),
                                row("2027-01-01", "2026-12-31", 90, 3)};
    const struct
    {
        const char *month;
        std::optional<int> yuan;
    } cases[] = {
        {"202412", std::nullopt}, {"202501", 120}, {"202605", 120}, {"202606", 100},
        {"202607", 100},          {"202612", 100}, {"202701", 100},
    };
    for (const auto &c : cases) {
        const auto got = AmountCoveringMonth(rows, QString::fromUtf8(c.month));
        EXPECT_EQ(got, c.yuan ? std::optional<Money>(Money::fromYuan(*c.yuan)) : std::nullopt) << c.month;
    }
    // Two rows starting on one day: the later row.
    EXPECT_EQ(AmountCoveringMonth({row("2026-04-01", "2026-04-01", 100, 7), row("2026-04-01", "", 90, 8)}, "202604"),
              Money::fromYuan(90));
    // No start: from any time.
    EXPECT_EQ(AmountCoveringMonth({row("", "", 50, 1)}, "199901"), Money::fromYuan(50));
}

TEST(ChargePeriods, RunsOfMonthsCoverEveryMonth)
{
    const QList<ChargeRow> rows{row("2025-01-01", "2026-05-31", 120, 1), row("2026-06-01", "", 100, 2)};
    EXPECT_EQ(ChargePeriods(rows, Money::fromYuan(100)),
              (QList<ChargePeriod>{{"", "202501", Money::fromYuan(100)},
                                   {"202501", "202606", Money::fromYuan(120)},
                                   {"202606", "", Money::fromYuan(100)}}));
    // One current row: one run, whatever the fallback.
    EXPECT_EQ(ChargePeriods({row("2025-01-01", "", 120, 1)}, Money::fromYuan(120)),
              (QList<ChargePeriod>{{"", "", Money::fromYuan(120)}}));
    // A December end: the next run starts in January.
    EXPECT_EQ(ChargePeriods({row("2025-01-01", "2025-12-31", 120, 1), row("2026-01-01", "", 80, 2)}, Money::fromYuan(80)),
              (QList<ChargePeriod>{{"", "202501", Money::fromYuan(80)},
                                   {"202501", "202601", Money::fromYuan(120)},
                                   {"202601", "", Money::fromYuan(80)}}));
}

} // namespace
