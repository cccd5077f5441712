// The guarded insert of the ledger on both engines: the row it writes, what
// it skips, the unique index behind it and its statement count.
#include "common/amount_capitals.h"
#include "common/db.h"
#include "receivables/receivable_ledger.h"
#include "receivables_fixture.h"

using namespace receivables;

namespace {

class LedgerTest : public DbTest
{
protected:
    const QDateTime kWhen{QDate(2024, 3, 5), QTime(9, 30, 0)};

    MonthlyReceivable registrationLine(qint64 key, const QString &item = QStringLiteral("P01"),
                                       Money amount = Money::fromYuan(150))
    {
        MonthlyReceivable l;
        l.kind = PayerKind::Registration;
        l.payerKey = key;
        l.item = item;
        l.amount = amount;
        return l;
    }
};

TEST_P(LedgerTest, WritesOneRowPerMonthWithItsValuesAndSkipsMonthsPresent)
{
    MonthlyReceivable l = registrationLine(7);
    l.customerCode = QStringLiteral("O'Brien");   // a quote is a value like any other
    l.zhId = QStringLiteral("ZH7");
    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202402"));
    EXPECT_EQ(EnsureMonthlyReceivable(l, months, QStringLiteral("1002"), kWhen), 4);

    const auto row = db::first(QStringLiteral("SELECT * FROM WYZJ WHERE ZJ_CNY = '202312'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt(QStringLiteral("DJ_ID")), 7);
    EXPECT_TRUE(row->isNull(QStringLiteral("CW_ID")));
    EXPECT_EQ(row->text(QStringLiteral("客户编号")), u"O'Brien");
    EXPECT_TRUE(row->isNull(QStringLiteral("ZL_ID")));
    EXPECT_EQ(row->text(QStringLiteral("ZH_ID")), u"ZH7");
    EXPECT_EQ(row->text(QStringLiteral("ZJ_LX")), u"P01");
    EXPECT_EQ(row->money(QStringLiteral("ZJ_JE")), Money::fromYuan(150));
    EXPECT_EQ(row->text(QStringLiteral("ZJ_DX")), AmountToChineseCapitals(Money::fromYuan(150)));
    EXPECT_EQ(row->dateTime(QStringLiteral("updatedate")), kWhen);
    EXPECT_EQ(row->text(QStringLiteral("CZY_ID")), u"1002");
    EXPECT_TRUE(row->isNull(QStringLiteral("ZJ_SKRQ")));

    // Again over a wider range: only the new months.
    EXPECT_EQ(EnsureMonthlyReceivable(l, MonthWalk(QStringLiteral("202310"), QStringLiteral("202403")),
                                      QStringLiteral("1002"), kWhen),
              2);
    EXPECT_EQ(fixture::count(), 6);
    // Another payer, and another item of the same payer, are not blocked.
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(8), months, QStringLiteral("1002"), kWhen), 4);
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(7, QStringLiteral("P02")), months, QStringLiteral("1002"), kWhen), 4);
    EXPECT_EQ(fixture::count(), 14);
}

TEST_P(LedgerTest, OwnershipRowsCarryTheOwnershipOnly)
{
    MonthlyReceivable l;
    l.kind = PayerKind::Ownership;
    l.payerKey = 42;
    l.item = QStringLiteral("P02");
    l.amount = Money::fromUnits(1205000);
    l.customerCode = QStringLiteral("KH");   // never written on ownership rows
    l.zlId = QStringLiteral("ZL");
    l.zhId = QStringLiteral("ZH42");
    EXPECT_EQ(EnsureMonthlyReceivable(l, {QStringLiteral("202401")}, QStringLiteral("1002"), kWhen), 1);
    const auto row = db::first(QStringLiteral("SELECT * FROM WYZJ"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt(QStringLiteral("CW_ID")), 42);
    EXPECT_TRUE(row->isNull(QStringLiteral("DJ_ID")));
    EXPECT_TRUE(row->isNull(QStringLiteral("客户编号")));
    EXPECT_TRUE(row->isNull(QStringLiteral("ZL_ID")));
    EXPECT_EQ(row->text(QStringLiteral("ZH_ID")), u"ZH42");
    EXPECT_EQ(row->money(QStringLiteral("ZJ_JE")), Money::fromUnits(1205000));
    EXPECT_EQ(row->text(QStringLiteral("ZJ_DX")), AmountToChineseCapitals(QStringLiteral("120.5")));
    // A registration with the same number is another payer.
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(42, QStringLiteral("P02")), {QStringLiteral("202401")},
                                      QStringLiteral("1002"), kWhen),
              1);
}

TEST_P(LedgerTest, AMonthWithADiscountDifferenceRowCountsAsPresent)
{
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (7, 'P01', '202401', 300, '2024-01-05')"));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (7, 'P01', '202401', -50, '2024-02-01')"));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (7, 'P01', '202402', -50, '2024-02-01')"));
    const QStringList months{QStringLiteral("202401"), QStringLiteral("202402"), QStringLiteral("202403")};
    EXPECT_EQ(CountMissingReceivables({registrationLine(7)}, months), 1);
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(7), months, QStringLiteral("1002"), kWhen), 1);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), 7, QStringLiteral("P01")),
              QStringList({"202401", "202401", "202402", "202403"}));
}

TEST_P(LedgerTest, TheIndexRefusesASecondBaseRowButNotADifferenceRow)
{
    const QString insert = QStringLiteral("INSERT INTO WYZJ (%1, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (5, 'P01', '202401', 1, ?)");
    for (const QString column : {QStringLiteral("DJ_ID"), QStringLiteral("CW_ID")}) {
        sql(insert.arg(column), {QVariant()});
        try {
            sql(insert.arg(column), {QVariant()});
            ADD_FAILURE() << "a second base row of " << column.toStdString() << " was taken";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.text().toStdString();
        }
        EXPECT_NO_THROW(sql(insert.arg(column), {QDate(2024, 2, 1)}));
    }
}

TEST_P(LedgerTest, StatementsGrowWithBlocksOfLinesNotWithMonthsOrRows)
{
    QList<MonthlyReceivable> lines;
    for (int i = 1; i <= 30; ++i)
        lines << registrationLine(i) << registrationLine(i, QStringLiteral("P02"));
    db::resetStatementCount();
    EXPECT_EQ(EnsureMonthlyReceivables(lines, MonthWalk(QStringLiteral("202401"), QStringLiteral("202412")),
                                       QStringLiteral("1002"), kWhen),
              720);
    EXPECT_EQ(db::statementCount(), 1);
    db::resetStatementCount();
    EXPECT_EQ(EnsureMonthlyReceivables(lines, MonthWalk(QStringLiteral("202301"), QStringLiteral("202512")),
                                       QStringLiteral("1002"), kWhen),
              1440);
    EXPECT_EQ(db::statementCount(), 1);

    // More lines than one statement takes: one statement per block.
    QList<MonthlyReceivable> many;
    for (int i = 1; i <= kLinesPerStatement + 1; ++i)
        many << registrationLine(1000 + i);
    db::resetStatementCount();
    EXPECT_EQ(EnsureMonthlyReceivables(many, {QStringLiteral("202401")}, QStringLiteral("1002"), kWhen),
              kLinesPerStatement + 1);
    EXPECT_EQ(db::statementCount(), 2);
    // Nothing to write: no statement at all.
    db::resetStatementCount();
    EXPECT_EQ(EnsureMonthlyReceivables(lines, {}, QStringLiteral("1002"), kWhen), 0);
    EXPECT_EQ(db::statementCount(), 0);
}

} // namespace

VT_DB_TESTS(LedgerTest);
