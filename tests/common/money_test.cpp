// Money never wraps: amounts beyond its range are refused by parsing,
// conversions, rounding and arithmetic, and reading one from the database
// is a db::Error on both engines.
#include "common/db.h"
#include "common/money.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

TEST(Money, ParsingRefusesAmountsBeyondTheRange)
{
    // Each text is parsed as a whole; units is the expected count of ten-thousandths ("12.34"
    // gives 123400), and nullopt means parse must refuse the text.
    struct Case { const char *text; std::optional<qint64> units; };
    const Case cases[] = {
        {"922337203685477.5807", Money::kMaxUnits},
        {"-922337203685477.5807", -Money::kMaxUnits},
        {"922337203685477.58074", Money::kMaxUnits},   // rounds down: fits
        {"922337203685477.5808", std::nullopt},
        {"922337203685477.58075", std::nullopt},        // rounds up beyond
        {"922337203685478", std::nullopt},
        {"999999999999999.9999", std::nullopt},         // NUMERIC(19,4)'s largest
        {"-999999999999999.9999", std::nullopt},
        {"92233720368547758070000", std::nullopt},
        {"0000000000000000000012.5", 125000},           // leading zeros are no overflow
        {"12.34", 123400},
    };
    for (const Case &c : cases) {
        const std::optional<Money> m = Money::parse(QString::fromLatin1(c.text));
        // The presence check comes first and is fatal, so *c.units below is only read when a value
        // was expected and one came back.
        ASSERT_EQ(m.has_value(), c.units.has_value()) << c.text;
        if (m)
            EXPECT_EQ(m->units(), *c.units) << c.text;
    }
}

TEST(Money, TextRoundsHalfAwayFromZeroToTheDecimalsAsked)
{
    // Units are ten-thousandths: 125000 is 12.5000, which becomes 13 at 0 decimals, and -124999
    // (-12.4999) becomes -12; -49 (-0.0049) rounds to zero and shows no minus sign; asking 9
    // decimals of 7 units still yields "0.0007".
    const struct
    {
        std::int64_t units;
        int decimals;
        const char *text;
    } cases[] = {
        {0, 2, "0.00"},          {125000, 2, "12.50"},     {125000, 0, "13"},
        {-125000, 0, "-13"},     {-124999, 0, "-12"},      {1234567, 4, "123.4567"},
        {1234567, 3, "123.457"}, {1234567, 1, "123.5"},    {-50, 2, "-0.01"},
        {-49, 2, "0.00"},        {99995, 2, "10.00"},      {5, 4, "0.0005"},
        {7, 9, "0.0007"},        {-3000000, 2, "-300.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromUnits(c.units).toString(c.decimals), QString::fromLatin1(c.text))
            << c.units << " with " << c.decimals;
}

TEST(Money, ConversionsRoundingAndArithmeticRefuseInsteadOfWrapping)
{
    // kMaxUnits divided by 10000 gives the largest whole yuan whose units still fit, so one more
    // yuan must be refused in either sign.
    const qint64 maxYuan = Money::kMaxUnits / 10000;   // 922337203685477
    EXPECT_EQ(Money::fromYuan(maxYuan).units(), maxYuan * 10000);
    // The try forms answer with an empty result where the plain forms throw Money::RangeError.
    EXPECT_FALSE(Money::tryFromYuan(maxYuan + 1));
    EXPECT_FALSE(Money::tryFromYuan(-maxYuan - 1));
    EXPECT_THROW(Money::fromYuan(maxYuan + 1), Money::RangeError);
    // INT64_MIN is refused although it fits in qint64, since the lowest value kept is -kMaxUnits,
    // as the parse cases show.
    EXPECT_THROW(Money::fromUnits(INT64_MIN), Money::RangeError);

    // One out-of-range value per variant kind: an integer one yuan past the top, the largest
    // unsigned value, doubles of magnitude 1e15 (above 922337203685477), NaN and a string.
    const QVariant beyond[] = {QVariant(qlonglong(maxYuan + 1)), QVariant(qulonglong(UINT64_MAX)),
                               QVariant(1e15), QVariant(-1e15), QVariant(qQNaN()),
                               QVariant(QStringLiteral("999999999999999.9999"))};
    for (const QVariant &v : beyond) {
        EXPECT_FALSE(Money::tryFromVariant(v)) << v.toString().toStdString();
        EXPECT_THROW(Money::fromVariant(v), Money::RangeError) << v.toString().toStdString();
    }
    // A double converts here as its value: 12.5 yuan is 125000 units.
    EXPECT_EQ(Money::fromVariant(QVariant(12.5)).units(), 125000);
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("abc"))).units(), 0);   // no number: 0, as before
    // An empty QVariant is treated like a value with no number: 0, not an error.
    EXPECT_EQ(Money::fromVariant(QVariant()).units(), 0);

    // 922337203685477.5807 rounds to 922337203685478: beyond the range.
    EXPECT_FALSE(Money::max().tryRounded(0));
    // min() mirrors max(): -922337203685477.5807 rounds away from zero to -922337203685478, also
    // beyond the range.
    EXPECT_FALSE(Money::min().tryRounded(0));
    // At two decimals the last two digits drop, so ...5807 becomes ...5800: kMaxUnits - 7 below
    // zero, which fits.
    EXPECT_EQ(Money::min().rounded(2).units(), -Money::kMaxUnits + 7);
    EXPECT_THROW(Money::max().rounded(0), Money::RangeError);
    // Rounding to all four stored decimals leaves the value as it is, even at the top.
    EXPECT_EQ(Money::max().rounded(4), Money::max());
    EXPECT_EQ(Money::fromUnits(Money::kMaxUnits - 7).rounded(3).units(), Money::kMaxUnits - 7);   // ...5800
    // Its text is still shown right.
    EXPECT_EQ(Money::max().toString(0), QStringLiteral("922337203685478"));
    EXPECT_EQ(Money::min().toString(2), QStringLiteral("-922337203685477.58"));
    // -40 units is -0.004, which rounds to zero and shows without a sign.
    EXPECT_EQ(Money::fromUnits(-40).toString(2), QStringLiteral("0.00"));

    EXPECT_THROW(Money::max() + Money::fromUnits(1), Money::RangeError);
    EXPECT_THROW(Money::min() - Money::fromUnits(1), Money::RangeError);
    // 922337203685477 yuan doubled exceeds the range, so multiplication is checked as well.
    EXPECT_THROW(Money::fromYuan(maxYuan) * 2, Money::RangeError);
    // A compound assignment that would overflow must leave its target as it was.
    Money sum = Money::max();
    EXPECT_THROW(sum += Money::fromYuan(1), Money::RangeError);
    EXPECT_EQ(sum, Money::max());   // unchanged after the refusal
    // Subtracting equal extremes must not trip the range check.
    EXPECT_EQ((Money::max() - Money::max()).units(), 0);
}

class MoneyDbTest : public DbTest
{
};

// A stored amount beyond the range is a database error, never a wrapped value.
TEST_P(MoneyDbTest, ReadingAnAmountBeyondTheRangeIsAnError)
{
    // NUMERIC(19,4) accepts 999999999999999.9999, more than Money holds, so the database can store
    // an amount that reading must refuse.
    sql(QStringLiteral("CREATE TABLE vt_amounts (id INTEGER, amount NUMERIC(19,4))"));
    sql(QStringLiteral("INSERT INTO vt_amounts VALUES (1, 12.34)"));
    sql(QStringLiteral("INSERT INTO vt_amounts VALUES (2, 999999999999999.9999)"));
    // Ordering by id fixes rows[1] as the out-of-range row.
    const db::Rows rows = db::select(QStringLiteral("SELECT id, amount FROM vt_amounts ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].money(QStringLiteral("amount")), *Money::parse(QStringLiteral("12.34")));
    // The refusal surfaces as db::Error from the row accessor rather than as Money::RangeError.
    EXPECT_THROW(rows[1].money(QStringLiteral("amount")), db::Error);
}

VT_DB_TESTS(MoneyDbTest);
