// Amounts in Chinese capitals: the worked examples and the edge cases.
#include "common/amount_capitals.h"

#include <gtest/gtest.h>

// The expectations fix the rules: zero, and any amount that rounds below one 毫, gives empty text;
// a minus sign is dropped; the fifth decimal rounds half up, so 9.99995 becomes 壹拾圆整; from
// 1000000000000000 on there is no text.
TEST(AmountToChineseCapitals, ExamplesAndEdgeCases)
{
    struct Case { const char *amount, *expected; };
    const Case cases[] = {
        {"0", ""},
        {"0.05", "伍分"},
        {"0.5", "伍角"},
        {"1", "壹圆整"},
        {"1.05", "壹圆零伍分"},
        {"1.5", "壹圆伍角"},
        {"10", "壹拾圆整"},
        {"100", "壹佰圆整"},
        {"105", "壹佰零伍圆整"},
        {"100.05", "壹佰圆零伍分"},
        {"1010", "壹仟零壹拾圆整"},
        {"10001", "壹万零壹圆整"},
        {"50000.5", "伍万圆伍角"},
        {"100000.01", "壹拾万圆零壹分"},
        {"100100", "壹拾万零壹佰圆整"},
        {"1000100", "壹佰万零壹佰圆整"},
        {"100000000", "壹亿圆整"},
        {"100010000", "壹亿零壹万圆整"},
        {"20000000000", "贰佰亿圆整"},
        {"1000000000000", "壹万亿圆整"},
        {"12.3456", "壹拾贰圆叁角肆分伍厘陆毫"},
        {"3.14159", "叁圆壹角肆分壹厘陆毫"},
        {"-12.5", "壹拾贰圆伍角"},
        {"12.5", "壹拾贰圆伍角"},
        {"0.00005", "壹毫"},
        {"0.00004", ""},
        {"9.99995", "壹拾圆整"},
        {"999999999999999.9999", "玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分玖厘玖毫"},
        {"100000000000000", "壹佰万亿圆整"},
        {"100000000000000.0001", "壹佰万亿圆零壹毫"},
        // Beyond the units: no text.
        {"1000000000000000", ""},
        {"999999999999999.99995", ""},
        // Texts: the number they start with, else 0.
        {"", ""},
        {"abc", ""},
        {"-", ""},
        {"  7.25", "柒圆贰角伍分"},
        {"12元", "壹拾贰圆整"},
        {".5", "伍角"},
        {"1.2.3", "壹圆贰角"},
        {"0012", "壹拾贰圆整"},
    };
    // The amount is streamed into each failure message so the failing row can be found among the
    // cases.
    for (const Case &c : cases)
        EXPECT_EQ(AmountToChineseCapitals(QString::fromUtf8(c.amount)), QString::fromUtf8(c.expected))
            << "amount " << c.amount;
}

TEST(AmountToChineseCapitals, MoneyGivesTheSameAsItsText)
{
    for (const char *text : {"0", "1.05", "-12.5", "100010000", "12.3456", "922337203685477.5807"}) {
        // Dereferenced without a check, so every text listed here must parse into a Money.
        const Money m = *Money::parse(QString::fromUtf8(text));
        EXPECT_EQ(AmountToChineseCapitals(m), AmountToChineseCapitals(QString::fromUtf8(text))) << text;
    }
    // As the expected text shows, one unit is a ten-thousandth of a yuan: 1050 units is 0.105,
    // read as 壹角零伍厘 with no 圆 part.
    EXPECT_EQ(AmountToChineseCapitals(Money::fromUnits(1050)), QStringLiteral("壹角零伍厘"));
}
