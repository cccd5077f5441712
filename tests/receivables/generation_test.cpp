// The generation run without its window, on both engines: the rows it
// writes for registrations and ownerships, the months that qualify, a
// repeated run, its statement count, a failing payer, and two workstations
// generating the same range at once.
#include "common/amount_capitals.h"
#include "common/db.h"
#include "receivables/generation_rows.h"
#include "receivables/generation_worker.h"
#include "receivables/receivable_generation.h"
#include "receivables_fixture.h"
#include "resources/other_workstation.h"
#include "shell/connection.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QThread>
#include <atomic>

using namespace receivables;

namespace {

const QDateTime kWhen{QDate(2024, 3, 5), QTime(9, 30, 0)};
const QString kOperator = QStringLiteral("1002");

class GenerationTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        k = fixture::seed();
    }
    QList<GenerationPayer> garage1(const QString &firstMonth)
    {
        QList<GenerationPayer> out;
        for (const GenerationRow &r : LoadRegistrationRows(QStringLiteral("01"), QStringLiteral("1"),
                                                           QStringLiteral("本小区业户"), firstMonth))
            out << r.payer;
        return out;
    }
    // An ownership period of space 1 billed P02 280 a month from `from`
    // until `settled` (invalid dates: none), listed as such.
    GenerationPayer ownership(qint64 key, const QDate &from = {}, const QDate &settled = {})
    {
        sql(QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 收费项目, 费用, 产权人, ZH_ID, 计费日期, 结账日期) "
                           "VALUES (?, 1, 'P02', 280, ?, ?, ?, ?)"),
            {key, QStringLiteral("产权%1").arg(key), QStringLiteral("ZH%1").arg(key), db::dateValue(from),
             db::dateValue(settled)});
        GenerationPayer p;
        p.kind = PayerKind::Ownership;
        p.key = key;
        p.item = QStringLiteral("P02");
        p.amount = Money::fromYuan(280);
        p.zhId = QStringLiteral("ZH%1").arg(key);
        p.startMonth = MonthKey(from);
        p.endMonth = MonthKey(settled);
        p.label = QStringLiteral("产权%1").arg(key);
        const auto row = db::first(QStringLiteral("SELECT * FROM 车位产权 WHERE ID = ?"), {key});
        p.listedAs = PayerSignature(PayerKind::Ownership, *row);
        return p;
    }
    // A trigger that refuses every receivable of one registration.
    void refuseRegistration(qint64 key)
    {
        if (isPostgres()) {
            sql(QStringLiteral("CREATE FUNCTION vt_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF NEW.dj_id = %1 THEN RAISE EXCEPTION 'refused for the test'; END IF; "
                               "RETURN NEW; END $$")
                    .arg(key));
            sql(QStringLiteral("CREATE TRIGGER vt_refuse BEFORE INSERT ON WYZJ FOR EACH ROW EXECUTE FUNCTION vt_refuse()"));
        } else {
            sql(QStringLiteral("CREATE TRIGGER vt_refuse BEFORE INSERT ON WYZJ WHEN NEW.DJ_ID = %1 "
                               "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END")
                    .arg(key));
        }
    }
    fixture::Keys k;
};

TEST_P(GenerationTest, RegistrationsGetTheirOpenItemsForTheirMonths)
{
    const QList<GenerationPayer> payers = garage1(QStringLiteral("202311"));
    // Without a space first, then by space number; the one cancelled in
    // March is listed for a range starting before March.
    ASSERT_EQ(payers.size(), 3);
    EXPECT_EQ(payers.at(0).key, k.fixedless);
    EXPECT_EQ(payers.at(1).key, k.cancelled);
    EXPECT_EQ(payers.at(2).key, k.twoItems);
    EXPECT_EQ(payers.at(2).label, u"[1] 002 郑浩");

    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202404"));
    const GenerationResult r = GenerateReceivables(payers, months, kOperator, kWhen);
    EXPECT_EQ(r.payersDone, 3);
    EXPECT_TRUE(r.failures.isEmpty());
    EXPECT_EQ(r.created, 6 + 8);
    EXPECT_EQ(r.payersWithNew, 2);
    EXPECT_EQ(r.left, QStringList{payers.at(1).label});

    // Two open items, each for every month from the registration month on,
    // at its own amount; the ended item is not billed.
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), k.twoItems, QStringLiteral("P01")),
              QStringList({"202401", "202402", "202403", "202404"}));
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), k.twoItems, QStringLiteral("P02")),
              QStringList({"202401", "202402", "202403", "202404"}));
    EXPECT_TRUE(fixture::monthsOf(QStringLiteral("DJ_ID"), k.twoItems, QStringLiteral("P03")).isEmpty());
    const auto p02 = db::first(QStringLiteral("SELECT ZJ_JE, ZJ_DX, 客户编号, ZL_ID FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = 'P02'"),
                               {k.twoItems});
    ASSERT_TRUE(p02);
    EXPECT_EQ(p02->money(QStringLiteral("ZJ_JE")), Money::fromYuan(50));
    EXPECT_EQ(p02->text(QStringLiteral("ZJ_DX")), AmountToChineseCapitals(Money::fromYuan(50)));
    EXPECT_EQ(p02->text(QStringLiteral("客户编号")), u"KH01");
    EXPECT_TRUE(p02->isNull(QStringLiteral("ZL_ID")));
    // No registration date: every month of the range.
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("DJ_ID"), k.fixedless, QStringLiteral("P01")).size(), 6);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ? AND ZL_ID = 'ZL9' AND ZH_ID = 'ZH9' AND 客户编号 IS NULL"),
                             {k.fixedless}),
              6);
    // Cancelled on 2024-03-10: it has left the front desk, which would
    // collect none of its months, so none is created, not even those
    // before the cancellation.
    EXPECT_TRUE(fixture::monthsOf(QStringLiteral("DJ_ID"), k.cancelled, QStringLiteral("P01")).isEmpty());

    // The same range again creates nothing.
    const GenerationResult again = GenerateReceivables(payers, months, kOperator, kWhen);
    EXPECT_EQ(again.created, 0);
    EXPECT_EQ(again.payersDone, 3);
    EXPECT_EQ(again.payersWithNew, 0);
    EXPECT_EQ(fixture::count(), 14);
    // One month more: each payer still billed then gets one row (the
    // cancelled one none), and only they are counted.
    const GenerationResult more =
        GenerateReceivables(payers, MonthWalk(QStringLiteral("202311"), QStringLiteral("202405")), kOperator, kWhen, {},
                            nullptr, 1);
    EXPECT_EQ(more.created, 1 + 2);
    EXPECT_EQ(more.payersWithNew, 2);
    const QString leftLine =
        QStringLiteral("\n1 户已结账或注销，没有生成（%1）；已结账或注销的登记不再产生应收").arg(payers.at(1).label);
    EXPECT_EQ(GenerationSummary(more), QStringLiteral("应收生成完成\n新增应收 3 条，共 2 户") + leftLine);
    EXPECT_EQ(GenerationSummary(again), QStringLiteral("应收生成完成\n没有新的应收") + leftLine);
}

TEST_P(GenerationTest, MonthsQualifyFromTheStartMonthToBeforeTheEndMonth)
{
    const struct
    {
        QDate start;
        QDate end;
        QStringList months;
    } cases[] = {
        {QDate(2024, 1, 1), {}, {"202401", "202402", "202403"}},                  // no end
        {QDate(2024, 2, 29), {}, {"202402", "202403"}},                           // starts within the range
        {{}, {}, {"202312", "202401", "202402", "202403"}},                        // no start date
        {{}, QDate(2024, 2, 1), {"202312", "202401"}},                            // ends in February
        {QDate(2023, 12, 1), QDate(2023, 12, 31), {}},                            // ended in its start month
        {QDate(2024, 4, 1), {}, {}},                                              // starts after the range
        {QDate(2022, 1, 1), QDate(2023, 12, 20), {}},                             // ended in the first month
        {QDate(2022, 1, 1), QDate(2024, 1, 5), {"202312"}},
    };
    QList<GenerationPayer> payers;
    for (int i = 0; i < int(std::size(cases)); ++i)
        payers << ownership(100 + i, cases[i].start, cases[i].end);
    const GenerationResult r = GenerateReceivables(payers, MonthWalk(QStringLiteral("202312"), QStringLiteral("202403")),
                                                   kOperator, kWhen);
    EXPECT_TRUE(r.failures.isEmpty());
    EXPECT_TRUE(r.changed.isEmpty());
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), 100 + i, QStringLiteral("P02")), cases[i].months)
            << "start " << cases[i].start.toString().toStdString() << " end " << cases[i].end.toString().toStdString();
    // Ownership rows: the ownership only, never a registration or customer.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID IS NOT NULL OR 客户编号 IS NOT NULL OR ZL_ID IS NOT NULL")), 0);
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = 100 AND ZH_ID = 'ZH100' AND ZJ_JE = 280")), 3);
}

TEST_P(GenerationTest, OwnershipRowsAreListedWithTheirItemAndAmount)
{
    QList<GenerationRow> rows = LoadOwnershipRows(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("202401"));
    // Settled in February: listed from a January range; no fee or no item: never.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).payer.key, k.ownedSettled);
    EXPECT_EQ(rows.at(0).column6, u"120.5");
    EXPECT_EQ(rows.at(0).endDate, u"2024-02-20");
    EXPECT_EQ(rows.at(1).payer.key, k.owned);
    EXPECT_EQ(rows.at(1).column5, u"P02 停车费");
    EXPECT_EQ(rows.at(1).payer.startMonth, u"202312");
    EXPECT_EQ(LoadOwnershipRows(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("202402")).size(), 1);

    QList<GenerationPayer> payers;
    for (const GenerationRow &r : rows)
        payers << r.payer;
    GenerateReceivables(payers, MonthWalk(QStringLiteral("202401"), QStringLiteral("202403")), kOperator, kWhen);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.ownedSettled, QStringLiteral("P02")),
              QStringList({"202401"}));
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = ? AND ZJ_JE = 120.5"), {k.ownedSettled}), 1);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.owned, QStringLiteral("P02")).size(), 3);
}

// A fee stored with more decimals than four (a double written by another
// program; PostgreSQL's column keeps four) is listed and billed at the
// amount it shows, never skipped without a word.
TEST_P(GenerationTest, AnOwnershipFeeWithMoreDecimalsIsBilledAtTheAmountListed)
{
    sql(QStringLiteral("UPDATE 车位产权 SET 费用 = 100.0 / 3 WHERE ID = ?"), {k.owned});
    QList<GenerationPayer> payers;
    for (const GenerationRow &r : LoadOwnershipRows(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("202401")))
        if (r.payer.key == k.owned)
            payers << r.payer;
    ASSERT_EQ(payers.size(), 1);
    EXPECT_EQ(payers.at(0).amount, *Money::parse(QStringLiteral("33.3333")));

    const GenerationResult r =
        GenerateReceivables(payers, MonthWalk(QStringLiteral("202401"), QStringLiteral("202402")), kOperator, kWhen);
    EXPECT_TRUE(r.failures.isEmpty());
    EXPECT_TRUE(r.changed.isEmpty());
    EXPECT_EQ(r.created, 2);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.owned, QStringLiteral("P02")), QStringList({"202401", "202402"}));
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = ? AND ZJ_JE = 33.3333"), {k.owned}), 2);
    EXPECT_EQ(GenerationSummary(r), u"应收生成完成\n新增应收 2 条，共 1 户");
}

// The grid's list is old by the time the run writes: another workstation
// has settled, cancelled or changed payers since. Each payer is billed as
// its row is stored when the run writes: no month at all for a registration
// settled or cancelled, none from an ownership's settlement month on, its
// identifiers and amount as they are now; the closing message counts the
// payers that had changed and names those that have left.
TEST_P(GenerationTest, EachPayerIsBilledAsStoredWhenTheRunWrites)
{
    QList<GenerationPayer> payers = garage1(QStringLiteral("202311"));
    for (const GenerationRow &r : LoadOwnershipRows(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("202311")))
        payers << r.payer;
    ASSERT_EQ(payers.size(), 5);
    // At another workstation, after the listing.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2024-02-20' WHERE 登记ID = ?"), {k.twoItems});
    sql(QStringLiteral("UPDATE 车位申请登记表 SET ZL_ID = 'ZL-NEW', 客户编号 = 'KH-NEW', ZH_ID = '' WHERE 登记ID = ?"),
        {k.fixedless});
    sql(QStringLiteral("UPDATE 车位产权 SET 结账日期 = '2024-02-20' WHERE ID = ?"), {k.owned});
    sql(QStringLiteral("UPDATE 车位产权 SET 费用 = 130 WHERE ID = ?"), {k.ownedSettled});

    const GenerationResult r =
        GenerateReceivables(payers, MonthWalk(QStringLiteral("202311"), QStringLiteral("202404")), kOperator, kWhen);
    EXPECT_TRUE(r.failures.isEmpty());
    // Settled on 2024-02-20 since it was listed, and cancelled before it
    // was listed: no month, not even those before the settlement or the
    // cancellation.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID IN (?, ?)"), {k.twoItems, k.cancelled}), 0);
    // The owner keys as stored now.
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ? AND ZL_ID = 'ZL-NEW' AND 客户编号 = 'KH-NEW' AND ZH_ID IS NULL"),
                             {k.fixedless}),
              6);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.fixedless}), 6);
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.owned, QStringLiteral("P02")),
              QStringList({"202312", "202401"}));
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = ? AND ZJ_JE = 130"), {k.ownedSettled}), 3);
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = ?"), {k.ownedSettled}), 3);
    EXPECT_EQ(r.created, 6 + 2 + 3);
    EXPECT_EQ(r.changed.size(), 4);
    EXPECT_EQ(r.left, (QStringList{payers.at(2).label, payers.at(1).label}));
    EXPECT_EQ(GenerationSummary(r),
              QStringLiteral("应收生成完成\n新增应收 11 条，共 3 户\n4 户在列出后已被修改（如已结账或注销），按现在的记录生成\n"
                             "2 户已结账或注销，没有生成（%1、%2）；已结账或注销的登记不再产生应收")
                  .arg(payers.at(2).label, payers.at(1).label));
    // An ownership that lost its amount since bills nothing.
    sql(QStringLiteral("DELETE FROM WYZJ"));
    sql(QStringLiteral("UPDATE 车位产权 SET 费用 = 0 WHERE ID = ?"), {k.ownedSettled});
    const GenerationResult again =
        GenerateReceivables(payers.mid(3), MonthWalk(QStringLiteral("202311"), QStringLiteral("202404")), kOperator, kWhen);
    EXPECT_EQ(fixture::count(QStringLiteral("CW_ID = ?"), {k.ownedSettled}), 0);
    EXPECT_EQ(again.changed.size(), 2);
}

// A settlement committing at another workstation while the run writes: on
// PostgreSQL the run waits for it and then bills the registration nothing,
// the ownership nothing after it.
TEST_P(GenerationTest, ASettlementCommittingWhileTheRunWritesIsSeen)
{
    QList<GenerationPayer> payers = garage1(QStringLiteral("202311"));
    for (const GenerationRow &r : LoadOwnershipRows(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("202311")))
        payers << r.payer;
    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202404"));
    GenerationResult r;
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2024-02-20' WHERE 登记ID = ?"), {k.twoItems}},
                                {QStringLiteral("UPDATE 车位产权 SET 结账日期 = '2024-01-10' WHERE ID = ?"), {k.owned}}});
        r = GenerateReceivables(payers, months, kOperator, kWhen);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(r.failures.isEmpty());
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.twoItems}), 0);
    EXPECT_TRUE(r.left.contains(payers.at(2).label));
    EXPECT_EQ(fixture::monthsOf(QStringLiteral("CW_ID"), k.owned, QStringLiteral("P02")), QStringList({"202312"}));
    EXPECT_EQ(r.changed.size(), 2);
}

TEST_P(GenerationTest, StatementsGrowWithChunksOnly)
{
    QList<GenerationPayer> payers = garage1(QStringLiteral("202301"));
    payers << ownership(101) << ownership(102) << ownership(103);
    // Chunks of two: registrations (their rows, their items, the insert),
    // one mixed (the ownership's row, the registration's row and items, two
    // inserts), ownerships (their rows, the insert).
    const auto run = [&](const QString &from, const QString &to) {
        db::resetStatementCount();
        GenerateReceivables(payers, MonthWalk(from, to), kOperator, kWhen, {}, nullptr, 2);
        return db::statementCount();
    };
    const qint64 twelve = run(QStringLiteral("202301"), QStringLiteral("202312"));
    EXPECT_EQ(twelve, 3 + 5 + 2);
    EXPECT_EQ(run(QStringLiteral("202001"), QStringLiteral("202512")), twelve);   // six years, same count
    EXPECT_EQ(run(QStringLiteral("202001"), QStringLiteral("202512")), twelve);   // nothing new, same count
    db::resetStatementCount();
    GenerateReceivables(payers, MonthWalk(QStringLiteral("202301"), QStringLiteral("202312")), kOperator, kWhen, {},
                        nullptr, 100);
    EXPECT_EQ(db::statementCount(), 5);   // one chunk: three reads, two inserts
}

TEST_P(GenerationTest, AFailingPayerLeavesNoneOfItsRowsAndTheOthersAreGenerated)
{
    refuseRegistration(k.twoItems);
    const QList<GenerationPayer> payers = garage1(QStringLiteral("202311"));
    const GenerationResult r =
        GenerateReceivables(payers, MonthWalk(QStringLiteral("202311"), QStringLiteral("202404")), kOperator, kWhen);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures.first().label, u"[1] 002 郑浩");
    EXPECT_TRUE(r.failures.first().text.contains(QStringLiteral("refused for the test"))) << r.failures.first().text.toStdString();
    EXPECT_EQ(r.payersDone, 2);
    EXPECT_EQ(fixture::count(QStringLiteral("DJ_ID = ?"), {k.twoItems}), 0);
    // The cancelled registration gets nothing either way.
    EXPECT_EQ(fixture::count(), 6);
    EXPECT_EQ(r.created, 6);
}

TEST_P(GenerationTest, AFailureAtAnyStatementLeavesEachPayerWholeOrEmpty)
{
    const QList<GenerationPayer> payers = garage1(QStringLiteral("202311"));
    const QStringList months = MonthWalk(QStringLiteral("202311"), QStringLiteral("202404"));
    const QMap<qint64, int> expected{{k.fixedless, 6}, {k.cancelled, 0}, {k.twoItems, 8}};
    db::resetStatementCount();
    GenerateReceivables(payers, months, kOperator, kWhen, {}, nullptr, 2);
    const qint64 statements = db::statementCount();
    ASSERT_EQ(statements, 6);
    for (qint64 n = 1; n <= statements; ++n) {
        sql(QStringLiteral("DELETE FROM WYZJ"));
        db::failStatementAfter(n);
        const GenerationResult r = GenerateReceivables(payers, months, kOperator, kWhen, {}, nullptr, 2);
        db::failStatementAfter(0);
        EXPECT_EQ(r.payersDone + r.failures.size(), 3) << "failing statement " << n;
        QStringList failed;
        for (const GenerationFailure &f : r.failures)
            failed << f.label;
        for (const GenerationPayer &p : payers) {
            const qint64 rows = fixture::count(QStringLiteral("DJ_ID = ?"), {p.key});
            EXPECT_EQ(rows, failed.contains(p.label) ? 0 : expected.value(p.key))
                << "failing statement " << n << ", payer " << p.label.toStdString();
        }
        // Only a payer written alone can fail: the last chunk holds one.
        EXPECT_EQ(r.failures.size(), n >= 4 ? 1 : 0) << "failing statement " << n;
    }
}

TEST_P(GenerationTest, TwoWorkstationsGeneratingTheSameRangeAtOnceCreateNoDuplicate)
{
    if (!isPostgres())
        GTEST_SKIP() << "two connections writing at once: PostgreSQL";
    QList<GenerationPayer> payers = garage1(QStringLiteral("202301"));
    for (int i = 1; i <= 400; ++i)
        payers << ownership(1000 + i);
    const QStringList months = MonthWalk(QStringLiteral("202301"), QStringLiteral("202412"));
    std::atomic<int> ready{0};
    GenerationResult results[2];
    QString errors[2];
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t) {
        threads << QThread::create([&, t] {
            try {
                db::WorkerConnection connection;
                ++ready;
                while (ready.load() < 2)
                    QThread::yieldCurrentThread();
                results[t] = GenerateReceivables(payers, months, kOperator, kWhen, {}, nullptr, 50);
            } catch (const db::Error &e) {
                errors[t] = e.text();
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    const int expected = 400 * 24 + 24 + 2 * 12;   // ownerships; fixedless, two items (the cancelled one none)
    for (int t = 0; t < 2; ++t) {
        EXPECT_TRUE(errors[t].isEmpty()) << errors[t].toStdString();
        EXPECT_TRUE(results[t].failures.isEmpty()) << results[t].failures.value(0).text.toStdString();
        EXPECT_EQ(results[t].payersDone, payers.size());
    }
    EXPECT_EQ(results[0].created + results[1].created, expected);
    EXPECT_EQ(fixture::count(), expected);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT DJ_ID, CW_ID, ZJ_LX, ZJ_CNY FROM WYZJ "
                                        "GROUP BY DJ_ID, CW_ID, ZJ_LX, ZJ_CNY HAVING COUNT(*) > 1) d"))
                  .toInt(),
              0);
}

// A range longer than a year, or ending after next year, is asked about
// before anything is written; a year's range up to next December is not.
TEST(LongRangeQuestion, AsksAboutRangesLongerThanAYearOrBeyondNextYear)
{
    const QDate today(2024, 3, 5);
    const struct
    {
        const char *first, *last;
        const char *question;   // empty: none
    } cases[] = {
        {"202403", "202403", ""},
        {"202401", "202412", ""},
        {"202501", "202512", ""},
        {"202312", "202412", "年月范围从 202312 到 202412，共 13 个月，超过一年。\n确定要为选中的 2 户生成这些月份的应收吗？"},
        {"202601", "202601", "年月范围从 202601 到 202601，共 1 个月，结束月份晚于2025年12月。\n确定要为选中的 2 户生成这些月份的应收吗？"},
        {"202701", "209912",
         "年月范围从 202701 到 209912，共 876 个月，超过一年，结束月份晚于2025年12月。\n确定要为选中的 2 户生成这些月份的应收吗？"},
        {"202405", "202401", ""},   // no months at all
        {"000101", "999912",
         "年月范围从 000101 到 999912，共 119988 个月，超过一年，结束月份晚于2025年12月。\n确定要为选中的 2 户生成这些月份的应收吗？"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LongRangeQuestion(QString::fromLatin1(c.first), QString::fromLatin1(c.last), today, 2),
                  QString::fromUtf8(c.question))
            << c.first << "-" << c.last;
}

// The question counts the months of the widest range at once: it is asked on
// the window's thread, before anything runs.
TEST(LongRangeQuestion, CountsTheMonthsWithoutWalkingThem)
{
    const QDate today(2024, 3, 5);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(LongRangeQuestion(QStringLiteral("000101"), QStringLiteral("999912"), today, 1).isEmpty());
    EXPECT_LT(clock.elapsed(), 1000) << "500 questions over 000101-999912 took " << clock.elapsed() << " ms";

    // The count is the walk's, wherever the range lies.
    const char *ranges[][2] = {{"202401", "202401"}, {"202312", "202401"}, {"202401", "202312"}, {"199901", "202412"},
                               {"000101", "000112"}, {"999901", "999912"}, {"202413", "202501"}, {"2024", "202501"}};
    for (const auto &r : ranges)
        EXPECT_EQ(MonthCount(QString::fromLatin1(r[0]), QString::fromLatin1(r[1])),
                  MonthWalk(QString::fromLatin1(r[0]), QString::fromLatin1(r[1])).size())
            << r[0] << "-" << r[1];
}


// The program ends (退出 hides the windows without asking them, and the
// generation window's refusal to close while it generates is not asked)
// while a generation runs: before the program's connection is closed the
// run is stopped between two payers' chunks and its thread ended, its
// connection closed with it; never left writing while the program goes.
TEST_P(GenerationTest, ARunUnderWayEndsBeforeTheProgramsConnectionIsClosed)
{
    QList<GenerationPayer> payers;
    for (int i = 0; i < 400; ++i)
        payers << ownership(1000 + i);
    GenerationRun run;
    std::atomic<bool> started{false};
    QObject::connect(&run, &GenerationRun::progressed, &run, [&started] { started = true; }, Qt::DirectConnection);
    ASSERT_TRUE(run.start(payers, QStringLiteral("200001"), QStringLiteral("202412"), kOperator, kWhen));
    QElapsedTimer waited;
    waited.start();
    while (!started && waited.elapsed() < 30000)
        QThread::msleep(5);
    ASSERT_TRUE(started);

    connection::closeProgramConnection();   // as at the end of the program
    QStringList workers;
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QStringLiteral("vantrel-worker")))
            workers << name;
    EXPECT_TRUE(workers.isEmpty()) << workers.join(u' ').toStdString();
}

} // namespace

VT_DB_TESTS(GenerationTest);
