// The small rules of a registration: user types, the owner key's column,
// the vehicle types a space admits, the cell width and the entry dates.
#include "registration/registration_rules.h"

#include <gtest/gtest.h>

using namespace registration;

// userTypesFor yields the three-entry list only for a value equal to 0, whether given as the int 0
// or the text "0"; every other value falls to the two-entry list, including 1, 2, Null, a typed
// Null and the empty string.
TEST(RegistrationRules, UserTypesByTheOfficesKind)
{
    const QStringList residential = {"本小区业户", "本小区租赁户", "非小区业户"};
    const QStringList commercial = {"本管理处客户", "本管理处车主"};
    EXPECT_EQ(userTypesFor(0), residential);
    EXPECT_EQ(userTypesFor(QStringLiteral("0")), residential);
    EXPECT_EQ(userTypesFor(1), commercial);
    EXPECT_EQ(userTypesFor(2), commercial);
    EXPECT_EQ(userTypesFor(QVariant()), commercial);                                   // Null
    // A QVariant typed as int but holding no value still gives the two-entry list, so a null int
    // is not read as 0.
    EXPECT_EQ(userTypesFor(QVariant(QMetaType::fromType<int>())), commercial);         // typed Null
    EXPECT_EQ(userTypesFor(QString()), commercial);                                    // empty
}

TEST(RegistrationRules, TheOwnerKeyGoesToExactlyOneColumn)
{
    // Each case pairs a user type and a typed key with the expected contents of the two columns; a
    // Null QVariant means that column must stay Null.
    struct Case
    {
        const char *type;
        const char *key;
        QVariant customer;
        QVariant zl;
    } cases[] = {
        {"本管理处客户", "K001", QStringLiteral("K001"), QVariant()},
        {"本管理处车主", "K001", QVariant(), QStringLiteral("K001")},
        {"非小区业户", "77", QVariant(), QStringLiteral("77")},
        {"本小区租赁户", "77", QVariant(), QStringLiteral("77")},
        {"本管理处客户", "", QVariant(), QVariant()},
        {"本小区业户", "  ", QVariant(), QVariant()},
    };
    // Nullness is compared first, then the text, so each case proves the key lands in one column
    // or in none; an empty or blank key leaves both columns Null.
    for (const Case &c : cases) {
        const OwnerKeys k = ownerKeysFor(QString::fromUtf8(c.type), QString::fromUtf8(c.key));
        SCOPED_TRACE(c.type);
        EXPECT_EQ(k.客户编号.isNull(), c.customer.isNull());
        EXPECT_EQ(k.ZL_ID.isNull(), c.zl.isNull());
        if (!c.customer.isNull())
            EXPECT_EQ(k.客户编号.toString(), c.customer.toString());
        if (!c.zl.isNull())
            EXPECT_EQ(k.ZL_ID.toString(), c.zl.toString());
    }
    // Going by these cases, the empty type sits with the types that fill ZL_ID: a change to or
    // from 本管理处客户 switches columns, and a change among the others does not.
    EXPECT_TRUE(ownerKeyKindChanges("本管理处车主", "本管理处客户"));
    EXPECT_TRUE(ownerKeyKindChanges("本管理处客户", ""));
    EXPECT_FALSE(ownerKeyKindChanges("本小区业户", "非小区业户"));
    EXPECT_FALSE(ownerKeyKindChanges("", "本小区租赁户"));
}

TEST(RegistrationRules, VehicleTypesASpaceAdmits)
{
    struct Case
    {
        // The optional tells a Null limit, which admits every type, from an empty limit, which
        // admits none.
        std::optional<QString> limit;
        const char *type;
        bool admitted;
    } cases[] = {
        {std::nullopt, "大型汽车", true},                 // Null: no restriction
        {QStringLiteral(""), "大型汽车", false},          // empty, not Null: every type refused
        {QStringLiteral(""), "", false},
        {QStringLiteral(" , ,"), "大型汽车", false},      // only separators: no type named
        {QStringLiteral("小型汽车,"), "小型汽车", true},
        {QStringLiteral("小型汽车,"), "大型汽车", false},
        {QStringLiteral("大型汽车, 小型汽车"), "小型汽车", true},   // entries are trimmed
        {QStringLiteral("大型汽车,小型汽车"), "小型", false},       // whole entries only
        {QStringLiteral("大型汽车,小型汽车"), "", false},
    };
    for (const Case &c : cases) {
        // value_or prints <null> in the trace for the unrestricted case.
        SCOPED_TRACE(c.limit.value_or(QStringLiteral("<null>")).toStdString() + " / " + c.type);
        EXPECT_EQ(vehicleTypeAdmitted(c.limit, QString::fromUtf8(c.type)), c.admitted);
    }
    // The entries are trimmed, empty ones are dropped, and their order is kept.
    EXPECT_EQ(admittedTypes(QStringLiteral(" 大型汽车 ,小型汽车,,")), (QStringList{"大型汽车", "小型汽车"}));
}

TEST(RegistrationRules, CellWidthFromTheWidthBox)
{
    // Per these cases, an empty, zero or non-numeric width and one that rounds to 0 give 600. A
    // negative width is made positive. Halves round to even (650.5 to 650, 651.5 to 652). Blanks
    // are trimmed, and the leading figure is read, so "700px" gives 700 and "1.2.3" gives 1.
    const std::pair<const char *, int> cases[] = {
        {"", 600}, {"0", 600}, {"abc", 600}, {"600", 600}, {"-800", 800}, {"650.5", 650},
        {"651.5", 652}, {"700px", 700}, {" 900 ", 900}, {"0.4", 600}, {"1.2.3", 1},
    };
    for (const auto &[text, twips] : cases)
        EXPECT_EQ(cellWidthTwips(QString::fromUtf8(text)), twips) << text;
}

TEST(RegistrationRules, EntryDatesAndAmounts)
{
    // Slashes and dashes both separate the parts, and one-digit months and days are accepted. An
    // impossible day such as 30 February, or empty text, gives no date. dateText writes slashes
    // with zero padding.
    EXPECT_EQ(parseDate("2026/12/14"), QDate(2026, 12, 14));
    EXPECT_EQ(parseDate("2026-2-3"), QDate(2026, 2, 3));
    EXPECT_FALSE(parseDate("2026/02/30"));
    EXPECT_FALSE(parseDate(""));
    EXPECT_EQ(dateText(QDate(2026, 2, 3)), "2026/02/03");

    // Blank grid text gives no amount, not a zero amount.
    EXPECT_FALSE(gridAmount(""));
    EXPECT_FALSE(gridAmount("  "));
    EXPECT_EQ(gridAmount("300.00"), Money::fromYuan(300));
}

// A typed monthly amount is a plain figure above 0, in cents, below ten
// million; everything else is refused with its reason and gives no amount.
TEST(RegistrationRules, TypedAmounts)
{
    // A nullptr in taken marks a refusal, checked against the exact refusal text. Zeros past the
    // cents are accepted (12.3400) but any other digit there is refused (12.34001). A leading sign
    // is allowed, so -50 is refused as not positive rather than as not a figure. An overlong
    // figure is refused as too large.
    const struct
    {
        const char *typed;
        const char *taken;   // nullptr: refused with `refusal`
        QString refusal;
    } cases[] = {
        {"300", "300.00", {}},
        {" 12.5 ", "12.50", {}},
        {"0.01", "0.01", {}},
        {"+80", "80.00", {}},
        {"80.", "80.00", {}},
        {".5", "0.50", {}},
        {"9999999.99", "9999999.99", {}},
        {"12.3400", "12.34", {}},
        {"10000000", nullptr, kAmountTooLarge},
        {"99999999999999999999999", nullptr, kAmountTooLarge},
        {"-50", nullptr, kAmountNotPositive},
        {"0", nullptr, kAmountNotPositive},
        {"0.00", nullptr, kAmountNotPositive},
        {"12.345", nullptr, kAmountCents},
        {"12.34001", nullptr, kAmountCents},
        {"abc", nullptr, kAmountNotAFigure.arg("abc")},
        {"80元", nullptr, kAmountNotAFigure.arg("80元")},
        {"元80", nullptr, kAmountNotAFigure.arg("元80")},
        {"1e5", nullptr, kAmountNotAFigure.arg("1e5")},
        {"1,000", nullptr, kAmountNotAFigure.arg("1,000")},
        {"", nullptr, kAmountNotAFigure.arg("")},
        {".", nullptr, kAmountNotAFigure.arg(".")},
    };
    for (const auto &c : cases) {
        const TypedAmount t = typedAmount(QString::fromUtf8(c.typed));
        if (c.taken) {
            // ASSERT stops this case before the dereference below, and it prints the refusal that
            // explains why no amount came back.
            ASSERT_TRUE(t.amount) << c.typed << " " << t.refusal.toStdString();
            EXPECT_EQ(t.amount->toString(2), c.taken) << c.typed;
            EXPECT_TRUE(t.refusal.isEmpty()) << c.typed;
        } else {
            // A refused figure must carry no amount at all, and its reason must match the expected
            // text exactly.
            EXPECT_FALSE(t.amount) << c.typed;
            EXPECT_EQ(t.refusal, c.refusal) << c.typed;
        }
    }
}
