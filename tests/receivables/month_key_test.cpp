// Month keys and the month walk: tables of cases, no database.
#include "receivables/receivable_ledger.h"

#include <gtest/gtest.h>

using namespace receivables;

// Each case gives a first and last month key and the walk expected between them. The empty lists
// stand for rejected ranges: a first month later than the last, month 00 or 13, a malformed key,
// or a walk from 999912 back to 000101. Two of them are long walks that the loop checks by hand.
TEST(MonthKey, WalksFromFirstToLastMonthAcrossYearEnds)
{
    struct Case
    {
        const char *first;
        const char *last;
        QStringList months;
    };
    // The first case crosses a year end: 200511 and 200512, then 200601 and 200602, four keys.
    const Case cases[] = {
        {"200511", "200602", {"200511", "200512", "200601", "200602"}},
        {"200512", "200601", {"200512", "200601"}},
        {"202403", "202403", {"202403"}},
        {"202312", "202312", {"202312"}},
        {"202404", "202403", {}},                       // first later than last
        {"202401", "202412", {"202401", "202402", "202403", "202404", "202405", "202406", "202407", "202408",
                              "202409", "202410", "202411", "202412"}},
        {"200012", "200201", {}},                       // filled below: 14 months
        {"202400", "202403", {}},                       // month 00 is no month
        {"202401", "202413", {}},
        {"999911", "999912", {"999911", "999912"}},     // the last months a key holds
        {"999912", "999912", {"999912"}},
        {"999901", "999912", {}},                       // filled below: 12 months
        {"999912", "000101", {}},
        {"20241", "202403", {}},
        {"2024a1", "202403", {}},
    };
    for (const Case &c : cases) {
        const QStringList walk = MonthWalk(QString::fromLatin1(c.first), QString::fromLatin1(c.last));
        // The two long walks are found by their first key and checked by size and a few positions.
        // continue skips the whole-list comparison, which would fail against their empty lists.
        if (QString::fromLatin1(c.first) == u"999901") {
            ASSERT_EQ(walk.size(), 12);
            EXPECT_EQ(walk.last(), u"999912");
            continue;
        }
        // December 2000 is at index 0, the twelve months of 2001 are at indexes 1 to 12, and
        // January 2002 is at index 13, fourteen keys in all.
        if (QString::fromLatin1(c.first) == u"200012") {
            ASSERT_EQ(walk.size(), 14);
            EXPECT_EQ(walk.at(1), u"200101");
            EXPECT_EQ(walk.at(12), u"200112");
            EXPECT_EQ(walk.last(), u"200201");
            continue;
        }
        EXPECT_EQ(walk, c.months) << c.first << " to " << c.last;
    }
}

TEST(MonthKey, KeysOfDatesAndTheirNeighbours)
{
    // A key is the year padded to four digits followed by the two-digit month, and the day is
    // dropped, so year 987 gives 098712. An invalid date gives an empty key.
    EXPECT_EQ(MonthKey(QDate(2024, 3, 31)), u"202403");
    EXPECT_EQ(MonthKey(QDate(987, 12, 1)), u"098712");
    EXPECT_TRUE(MonthKey(QDate()).isEmpty());
    EXPECT_EQ(NextMonth(QStringLiteral("202412")), u"202501");
    EXPECT_EQ(NextMonth(QStringLiteral("202401")), u"202402");
    EXPECT_TRUE(NextMonth(QStringLiteral("202400")).isEmpty());
    // 999912 has no successor, because its next month would need a five-digit year.
    EXPECT_TRUE(NextMonth(QStringLiteral("999912")).isEmpty());   // no month after it
    EXPECT_EQ(NextMonth(QStringLiteral("999911")), u"999912");
    EXPECT_EQ(FirstDayOf(QStringLiteral("202402")), QDate(2024, 2, 1));
    EXPECT_FALSE(FirstDayOf(QStringLiteral("-")).isValid());

    // Only six digits whose last two are 01 to 12 make a key. Wrong lengths, months 00, 13 and 99,
    // a dot and a leading minus are all refused.
    const struct
    {
        const char *text;
        bool key;
    } keys[] = {{"202401", true}, {"202412", true}, {"202400", false}, {"202413", false}, {"202499", false},
                {"20240", false}, {"2024011", false}, {"", false},     {"2024.1", false}, {"-20401", false}};
    for (const auto &k : keys)
        EXPECT_EQ(IsMonthKey(QString::fromLatin1(k.text)), k.key) << k.text;
}
