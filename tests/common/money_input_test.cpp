// What a money box takes (money_input): a figure or the figure a text
// begins with, below the one limit, with at most the box's decimals; and
// that what the boxes take is stored and read back exactly by both engines.
#include "common/money_input.h"
#include "support/test_db.h"

namespace {

using money_input::Refusal;

TEST(MoneyInput, AFigureIsTakenWholeOrRefused)
{
    const struct
    {
        const char *text;
        int decimals;
        Refusal refusal;
        const char *value;   // as stored, four decimals
    } cases[] = {
        {"300", 2, Refusal::None, "300.0000"},
        {" 12.5 ", 2, Refusal::None, "12.5000"},
        {"0.01", 2, Refusal::None, "0.0100"},
        {"12.50000", 2, Refusal::None, "12.5000"},   // trailing zeros are no decimals
        {".5", 2, Refusal::None, "0.5000"},
        {"7.", 2, Refusal::None, "7.0000"},
        {"0", 2, Refusal::None, "0.0000"},
        {"-0", 2, Refusal::None, "0.0000"},
        {"9999999.99", 2, Refusal::None, "9999999.9900"},
        {"9999999.9999", 4, Refusal::None, "9999999.9999"},
        {"0009999999.99", 2, Refusal::None, "9999999.9900"},
        {"300.005", 2, Refusal::TooManyDecimals, "0.0000"},   // below a cent
        {"12.00001", 4, Refusal::TooManyDecimals, "0.0000"},  // a fifth decimal, never rounded
        {"12.00004", 4, Refusal::TooManyDecimals, "0.0000"},
        {"10000000", 2, Refusal::TooLarge, "0.0000"},
        {"9999999.999", 2, Refusal::TooManyDecimals, "0.0000"},
        {"10000000.00", 2, Refusal::TooLarge, "0.0000"},
        {"922337203685477.58", 4, Refusal::TooLarge, "0.0000"},
        {"99999999999999999999999", 4, Refusal::TooLarge, "0.0000"},
        {"-5", 2, Refusal::Negative, "0.0000"},
        {"-.5", 2, Refusal::Negative, "0.0000"},
        {".", 2, Refusal::NotANumber, "0.0000"},
        {"-", 2, Refusal::NotANumber, "0.0000"},
        {"", 2, Refusal::NotANumber, "0.0000"},
        {"12元", 2, Refusal::NotANumber, "0.0000"},
        {"1.2.3", 2, Refusal::NotANumber, "0.0000"},
        {"1e5", 2, Refusal::NotANumber, "0.0000"},
    };
    for (const auto &c : cases) {
        const money_input::Checked got = money_input::figure(QString::fromUtf8(c.text), c.decimals);
        EXPECT_EQ(got.refusal, c.refusal) << c.text;
        EXPECT_EQ(got.value.toSqlText(), QString::fromLatin1(c.value)) << c.text;
    }
}

TEST(MoneyInput, TheLeadingFigureOfATextIsTakenWholeOrRefused)
{
    const struct
    {
        const char *text;
        Refusal refusal;
        const char *plain;
    } cases[] = {
        {"12.5元", Refusal::None, "12.5"},
        {" 15 分钟", Refusal::None, "15"},
        {"abc", Refusal::None, "0"},
        {"", Refusal::None, "0"},
        {".", Refusal::None, "0"},
        {"300.005元", Refusal::TooManyDecimals, "0"},
        {"10000000元", Refusal::TooLarge, "0"},
        {"-3元", Refusal::Negative, "0"},
    };
    for (const auto &c : cases) {
        const money_input::Checked got = money_input::leading(QString::fromUtf8(c.text), money_input::kCents);
        EXPECT_EQ(got.refusal, c.refusal) << c.text;
        EXPECT_EQ(money_input::plain(got.value), QString::fromLatin1(c.plain)) << c.text;
    }
    EXPECT_EQ(money_input::refusalText(Refusal::TooManyDecimals, money_input::kCents), QStringLiteral("最多只能有两位小数（分）"));
    EXPECT_EQ(money_input::refusalText(Refusal::TooManyDecimals, money_input::kFourDecimals), QStringLiteral("最多只能有四位小数"));
    EXPECT_EQ(money_input::refusalText(Refusal::TooLarge, money_input::kCents), QStringLiteral("数值过大"));
}

class MoneyRoundTripTest : public DbTest
{
};

// The limit is safe: the extremes a box takes are stored in a NUMERIC(19,4)
// column and read back exactly on both engines. SQLite keeps the column as a
// REAL and gives it back as fifteen significant digits: an amount of more
// digits, which Money itself could hold, does not come back as typed there.
TEST_P(MoneyRoundTripTest, WhatTheBoxesTakeIsReadBackExactly)
{
    sql(QStringLiteral("CREATE TABLE money_probe (ID INTEGER, v NUMERIC(19,4))"));
    const Money lastUnit = Money::fromUnits(1);
    const QList<Money> extremes{money_input::kLimit - lastUnit,
                                money_input::kLimit - Money::fromUnits(100),
                                Money::fromUnits(1),
                                Money::fromUnits(100),
                                Money::fromUnits(12345678901),
                                Money::fromUnits(99999999999),
                                Money::fromUnits(50000000001),
                                Money()};
    for (int i = 0; i < extremes.size(); ++i) {
        const Money typed = extremes.at(i);
        // As every box's value is bound: the four-decimal text.
        const QString text = money_input::figure(typed.toSqlText(), money_input::kFourDecimals).value.toSqlText();
        ASSERT_EQ(text, typed.toSqlText());
        sql(QStringLiteral("INSERT INTO money_probe (ID, v) VALUES (?, ?)"), {i, typed.toVariant()});
        const auto back = db::first(QStringLiteral("SELECT v FROM money_probe WHERE ID = ?"), {i});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->money(QStringLiteral("v")), typed) << typed.toSqlText().toStdString();
        // The guard of a save compares the stored value with the loaded one.
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM money_probe WHERE ID = ? AND COALESCE(v, 0) = CAST(? AS NUMERIC)"),
                             {i, typed.toSqlText()})
                      .toInt(),
                  1)
            << typed.toSqlText().toStdString();
    }
    if (engine() == db::Engine::SQLite) {
        const Money beyond = *Money::parse(QStringLiteral("99999999999999.9999"));
        sql(QStringLiteral("INSERT INTO money_probe (ID, v) VALUES (100, ?)"), {beyond.toVariant()});
        const auto back = db::first(QStringLiteral("SELECT v FROM money_probe WHERE ID = 100"));
        EXPECT_NE(Money::tryFromVariant(back->value(QStringLiteral("v"))), std::optional<Money>(beyond));
    }
}

VT_DB_TESTS(MoneyRoundTripTest);

} // namespace
