/*
 * Checks how FirstUnsettled picks the first ownership period with no settlement date, the
 * settle-first question built from an owner's name, and the order in which ReadOwnershipHistory
 * returns one space's periods.
 */
#include "resources/new_owner.h"
#include "support/test_db.h"

using namespace ownership;

TEST(NewOwner, TheFirstUnsettledPeriodIsOfferedAndTheCheckRunsAgainAfterSettling)
{
    QList<HistoryEntry> history = {
        {1, QStringLiteral("甲"), QStringLiteral("2024-01-31")},
        {2, QStringLiteral("乙"), QString()},
        {3, QStringLiteral("丙"), QString()},
    };
    EXPECT_EQ(FirstUnsettled(history), 1);   // the older period before the current one
    history[1].settledOn = QStringLiteral("2026-07-15");
    EXPECT_EQ(FirstUnsettled(history), 2);
    history[2].settledOn = QStringLiteral("2026-07-15");
    // Once every entry has a settlement date there is no result, and an empty history also gives
    // none.
    EXPECT_FALSE(FirstUnsettled(history).has_value());
    EXPECT_FALSE(FirstUnsettled({}).has_value());

    // The owner's name appears in both sentences, which are separated by CRLF.
    EXPECT_EQ(SettleOwnerQuestion(QStringLiteral("乙")),
              QStringLiteral("目前，还有乙还未结账，不能添加新的产权人\r\n是否要对乙进行结账处理？"));
}

class OwnershipHistory : public DbTest {};

TEST_P(OwnershipHistory, InTheOrderOfTheHistoryGrid)
{
    sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 购买时间, 结账日期) VALUES (1, 7, '新', '2019-05-01', NULL)");
    sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 购买时间, 结账日期) VALUES (2, 7, '中', '2017-03-01', '2019-04-30')");
    sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 购买时间, 结账日期) VALUES (3, 7, '无日期', NULL, NULL)");
    sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人) VALUES (4, 8, '别的车位')");
    // The row for space 8 is left out. The row with no purchase date comes first, followed by the
    // rest in order of purchase date, so ID 1 (2019) is last.
    const QList<HistoryEntry> h = ReadOwnershipHistory(7);
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h.at(0).owner, QStringLiteral("无日期"));
    EXPECT_EQ(h.at(1).owner, QStringLiteral("中"));
    EXPECT_EQ(h.at(1).settledOn, QStringLiteral("2019-04-30"));
    EXPECT_EQ(h.at(2).ownershipId, 1);
    // Index 0 is the first unsettled entry because the row without dates also has no settlement
    // date.
    EXPECT_EQ(FirstUnsettled(h), 0);
}

VT_DB_TESTS(OwnershipHistory);
