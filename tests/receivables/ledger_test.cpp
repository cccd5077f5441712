// The guarded insert of the ledger on both engines: the row it writes, what
// it skips, the payer's row it reads, the unique index behind it and its
// statement count.
#include "common/amount_capitals.h"
#include "common/db.h"
#include "receivables/receivable_ledger.h"
#include "receivables_fixture.h"

using namespace receivables;

namespace {

// Fixture with a fixed timestamp and helpers that build ledger lines and payer rows for the
// guarded insert.
class LedgerTest : public DbTest
{
protected:
    // Written into updatedate and compared back exactly.
    const QDateTime kWhen{QDate(2024, 3, 5), QTime(9, 30, 0)};

    // By default a registration line bills item P01 at 150 yuan.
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
    // Registrations with these keys (the ledger reads their rows).
    void registrations(qint64 first, qint64 last, const QString &customer = {}, const QString &zh = {})
    {
        // The recursive query makes the keys first to last, both included, all in office 01 and
        // garage 1; an empty customer or ZH is stored through db::textOrNull.
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(? AS BIGINT) UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 客户编号, ZH_ID) "
                           "SELECT i, '01', '1', ?, ? FROM n"),
            {first, last, db::textOrNull(customer), db::textOrNull(zh)});
    }
    void ownership(qint64 key, const QString &item, const QString &amount, const QVariant &zh = {},
                   const QVariant &from = {}, const QVariant &settled = {})
    {
        // Every ownership is on space 1; its billing and settlement dates are left null unless
        // given.
        sql(QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 收费项目, 费用, ZH_ID, 计费日期, 结账日期) VALUES (?, 1, ?, ?, ?, ?, ?)"),
            {key, item, amount, zh, from, settled});
    }
};

TEST_P(LedgerTest, WritesOneRowPerMonthWithItsValuesAndSkipsMonthsPresent)
{
    registrations(7, 8);
    // A quote is a value like any other.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 客户编号 = ?, ZH_ID = 'ZH7', ZL_ID = ' ' WHERE 登记ID = 7"),
        {QStringLiteral("O'Brien")});
    const MonthlyReceivable l = registrationLine(7);
    // 202311 to 202402 is four months, so four rows are expected.
    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202402"));
    EXPECT_EQ(EnsureMonthlyReceivable(l, months, QStringLiteral("1002"), kWhen), 4);

    const auto row = db::first(QStringLiteral("SELECT * FROM WYZJ WHERE ZJ_CNY = '202312'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt(QStringLiteral("DJ_ID")), 7);
    EXPECT_TRUE(row->isNull(QStringLiteral("CW_ID")));
    EXPECT_EQ(row->text(QStringLiteral("客户编号")), u"O'Brien");
    // The ZL_ID set to a single space comes back null in the written row.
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
    // 6 + 4 + 4 makes 14: keys and items are kept apart.
    EXPECT_EQ(fixture::count(), 14);
}

TEST_P(LedgerTest, OwnershipRowsCarryTheOwnershipOnly)
{
    ownership(42, QStringLiteral("P02"), QStringLiteral("120.5"), QStringLiteral("ZH42"));
    // A registration with the same key and a customer number exists; the ownership row must take
    // none of its values.
    registrations(42, 42, QStringLiteral("KH"));
    MonthlyReceivable l;
    l.kind = PayerKind::Ownership;
    l.payerKey = 42;
    l.item = QStringLiteral("P02");
    // The amount in units that the check below matches against the text 120.5.
    l.amount = Money::fromUnits(1205000);
    EXPECT_EQ(EnsureMonthlyReceivable(l, {QStringLiteral("202401")}, QStringLiteral("1002"), kWhen), 1);
    const auto row = db::first(QStringLiteral("SELECT * FROM WYZJ"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt(QStringLiteral("CW_ID")), 42);
    EXPECT_TRUE(row->isNull(QStringLiteral("DJ_ID")));
    EXPECT_TRUE(row->isNull(QStringLiteral("客户编号")));
    EXPECT_TRUE(row->isNull(QStringLiteral("ZL_ID")));
    EXPECT_EQ(row->text(QStringLiteral("ZH_ID")), u"ZH42");
    EXPECT_EQ(row->money(QStringLiteral("ZJ_JE")), Money::fromUnits(1205000));
    // The capitals are written from the amount.
    EXPECT_EQ(row->text(QStringLiteral("ZJ_DX")), AmountToChineseCapitals(QStringLiteral("120.5")));
    // A registration with the same number is another payer.
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(42, QStringLiteral("P02")), {QStringLiteral("202401")},
                                      QStringLiteral("1002"), kWhen),
              1);
}

// The insert reads the payer's row: a registration settled or cancelled
// gets no month at all, not even one before its settlement (the front desk
// collects nothing of it, so the month would be a debt no window reaches);
// an ownership's months end before the month of its settlement; both begin
// with the month of the registration or billing date.
TEST_P(LedgerTest, ASettledOrCancelledRegistrationGetsNoMonthAndOwnershipsEndBeforeTheirSettlement)
{
    // Each case sets the dates of one registration and the months it should end with over the
    // range 202311 to 202404.
    const struct
    {
        const char *name;
        QDate registered, cancelled, settled;
        QStringList months;
    } registrationCases[] = {
        {"open", {}, {}, {}, {"202311", "202312", "202401", "202402", "202403", "202404"}},
        {"settled on 2024-02-20", {}, {}, QDate(2024, 2, 20), {}},
        {"settled on the 1st", {}, {}, QDate(2024, 2, 1), {}},
        {"settled, then cancelled a month later", {}, QDate(2024, 3, 10), QDate(2024, 2, 29), {}},
        {"cancelled before its settlement", {}, QDate(2023, 12, 5), QDate(2024, 3, 1), {}},
        {"cancelled without a settlement", {}, QDate(2024, 3, 10), {}, {}},
        {"settled after the range", {}, {}, QDate(2024, 8, 1), {}},
        {"registered in January", QDate(2024, 1, 15), {}, {}, {"202401", "202402", "202403", "202404"}},
        {"registered and settled in January", QDate(2024, 1, 15), {}, QDate(2024, 1, 20), {}},
    };
    // Six months, 202311 to 202404.
    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202404"));
    QList<MonthlyReceivable> lines;
    for (int i = 0; i < int(std::size(registrationCases)); ++i) {
        const auto &c = registrationCases[i];
        registrations(100 + i, 100 + i);
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = ?, 注销日期 = ?, 结账日期 = ? WHERE 登记ID = ?"),
            {db::dateValue(c.registered), db::dateValue(c.cancelled), db::dateValue(c.settled), 100 + i});
        lines << registrationLine(100 + i);
    }
    lines << registrationLine(99);   // no registration row: nothing
    // Ownerships: billed from 计费日期 to before 结账日期, and only while the
    // period still bills the line's item at the line's amount.
    ownership(200, QStringLiteral("P02"), QStringLiteral("280"), {}, {}, QDate(2024, 2, 20));
    // Billed from 2023-12-01 and settled 2024-03-01: December, January and February.
    ownership(201, QStringLiteral("P02"), QStringLiteral("280"), {}, QDate(2023, 12, 1), QDate(2024, 3, 1));
    ownership(202, QStringLiteral("P02"), QStringLiteral("300"));   // amount changed since
    ownership(203, QStringLiteral("P01"), QStringLiteral("280"));   // item changed since
    // Key 204 has no ownership row and must get nothing.
    for (qint64 key : {200, 201, 202, 203, 204}) {
        MonthlyReceivable l;
        l.kind = PayerKind::Ownership;
        l.payerKey = key;
        l.item = QStringLiteral("P02");
        l.amount = Money::fromYuan(280);
        lines << l;
    }
    // 6 for the open registration, 4 for the one registered in January, 3 and 3 for ownerships 200
    // and 201.
    EXPECT_EQ(CountMissingReceivables(lines, months), 6 + 4 + 3 + 3);
    EXPECT_EQ(EnsureMonthlyReceivables(lines, months, QStringLiteral("1002"), kWhen), 6 + 4 + 3 + 3);
    for (int i = 0; i < int(std::size(registrationCases)); ++i) {
        const auto &c = registrationCases[i];
        EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), 100 + i, QStringLiteral("P01")), c.months) << c.name;
    }
    // Settled at another workstation after a first run: a second run over a
    // wider range adds nothing, before the settlement month or after it.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2024-06-10' WHERE 登记ID = 100"));
    const QStringList wider = MonthWalk(QStringLiteral("202301"), QStringLiteral("202406"));
    // Registration 100 already got all six months; its settlement now blocks even the earlier 2023
    // months of the wider range.
    EXPECT_EQ(CountMissingReceivables({registrationLine(100)}, wider), 0);
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(100), wider, QStringLiteral("1002"), kWhen), 0);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = 99")), 0);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), 200, QStringLiteral("P02")),
              QStringList({"202311", "202312", "202401"}));
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), 201, QStringLiteral("P02")),
              QStringList({"202312", "202401", "202402"}));
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID IN (202, 203, 204)")), 0);
    // After the run every line's months are present or blocked, so nothing is missing.
    EXPECT_EQ(CountMissingReceivables(lines, months), 0);
}

TEST_P(LedgerTest, AMonthWithADiscountDifferenceRowCountsAsPresent)
{
    registrations(7, 7);
    // January has a base row with a payment date and a difference row; February has only a
    // difference row with a ZJ_Bdrq date.
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (7, 'P01', '202401', 300, '2024-01-05')"));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (7, 'P01', '202401', -50, '2024-02-01')"));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (7, 'P01', '202402', -50, '2024-02-01')"));
    const QStringList months{QStringLiteral("202401"), QStringLiteral("202402"), QStringLiteral("202403")};
    EXPECT_EQ(CountMissingReceivables({registrationLine(7)}, months), 1);
    EXPECT_EQ(EnsureMonthlyReceivable(registrationLine(7), months, QStringLiteral("1002"), kWhen), 1);
    // The February difference row counts as present, so only March is added.
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), 7, QStringLiteral("P01")),
              QStringList({"202401", "202401", "202402", "202403"}));
}

TEST_P(LedgerTest, TheIndexRefusesASecondBaseRowButNotADifferenceRow)
{
    // A base row has a null ZJ_Bdrq; a difference row carries a date.
    const QString insert = QStringLiteral("INSERT INTO WYZJ (%1, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (5, 'P01', '202401', 1, ?)");
    sql(QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 收费项目, 费用) VALUES (5, 1, 'P01', 1)"));
    for (const QString column : {QStringLiteral("DJ_ID"), QStringLiteral("CW_ID")}) {
        sql(insert.arg(column), {QVariant()});
        try {
            // A second base row for the same payer, item and month must be refused by the unique
            // index.
            sql(insert.arg(column), {QVariant()});
            ADD_FAILURE() << "a second base row of " << column.toStdString() << " was taken";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.text().toStdString();
        }
        // A difference row for the same month is accepted next to the base row.
        EXPECT_NO_THROW(sql(insert.arg(column), {QDate(2024, 2, 1)}));
    }
}

TEST_P(LedgerTest, StatementsGrowWithBlocksOfLinesNotWithMonthsOrRows)
{
    registrations(1, 30);
    // One more registration than a statement takes lines for, for the block test below.
    registrations(1001, 1001 + kLinesPerStatement);
    QList<MonthlyReceivable> lines;
    for (int i = 1; i <= 30; ++i)
        lines << registrationLine(i) << registrationLine(i, QStringLiteral("P02"));
    db::resetStatementCount();
    // 60 lines × 12 months makes 720 rows in a single statement.
    EXPECT_EQ(EnsureMonthlyReceivables(lines, MonthWalk(QStringLiteral("202401"), QStringLiteral("202412")),
                                       QStringLiteral("1002"), kWhen),
              720);
    EXPECT_EQ(db::statementCount(), 1);
    db::resetStatementCount();
    // 202301 to 202512 is 36 months with 2024 already present, so 60 × 24 makes 1440 new rows,
    // again in one statement.
    EXPECT_EQ(EnsureMonthlyReceivables(lines, MonthWalk(QStringLiteral("202301"), QStringLiteral("202512")),
                                       QStringLiteral("1002"), kWhen),
              1440);
    EXPECT_EQ(db::statementCount(), 1);

    // More lines than one statement takes: one statement per block.
    QList<MonthlyReceivable> many;
    // One line more than a block, so two statements.
    for (int i = 1; i <= kLinesPerStatement + 1; ++i)
        many << registrationLine(1000 + i);
    db::resetStatementCount();
    EXPECT_EQ(EnsureMonthlyReceivables(many, {QStringLiteral("202401")}, QStringLiteral("1002"), kWhen),
              kLinesPerStatement + 1);
    EXPECT_EQ(db::statementCount(), 2);
    // Nothing to write: no statement at all.
    db::resetStatementCount();
    // No months: no rows and no statement at all.
    EXPECT_EQ(EnsureMonthlyReceivables(lines, {}, QStringLiteral("1002"), kWhen), 0);
    EXPECT_EQ(db::statementCount(), 0);
}

} // namespace

// Instantiates the suite for each database engine parameter.
VT_DB_TESTS(LedgerTest);
