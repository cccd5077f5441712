// The truthful cashier (truthful_cashier.h) on both engines: a fixed set of
// seeds in every test run, and any seed and number of steps on demand:
//
//   VT_MODEL_SEED=<seed> VT_MODEL_STEPS=<steps> build/tests/collection/vt_truthful_cashier_tests \
//       --gtest_filter='*Replay*'
//
// (under scripts/pg-cluster for PostgreSQL). The long run is the target
// `truthful-cashier-long`.
#include "truthful_cashier.h"

#include "common/db.h"
#include "support/test_db.h"

#include <QElapsedTimer>
#include <QFile>
#include <iostream>

namespace {

class TruthfulCashierTest : public DemoDbTest
{
protected:
    void runSeeds(const QList<quint64> &seeds, int steps)
    {
        for (quint64 seed : seeds) {
            if (seed != seeds.first()) {
                // Each seed on a fresh database.
                const QString file = m_db.name();
                m_db.drop();
                if (engine() == db::Engine::SQLite)
                    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                        QFile::remove(file + QString::fromLatin1(suffix));
                m_db.create(engine(), true, m_dir.path());
            }
            QElapsedTimer t;
            t.start();
            model::Options o;
            o.seed = seed;
            o.steps = steps;
            o.engine = testdb::engineName(engine());
            const QString report = model::CashierModel(o).run();
            std::cout << "[ model    ] seed " << seed << ", " << steps << " steps, " << t.elapsed() << " ms" << std::endl;
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
            if (!report.isEmpty())
                return;
        }
    }
};

// The fixed seeds, 30 steps each, one case per seed so that they run side
// by side. Each was chosen for the guards a run of it fails without (a
// guard broken on purpose, one at a time, fails the case on both engines).
//
// Seed 11: a request on its way from one desk is answered at the other
// (the front desk's check and the answer's own statement both dropped:
// an unknown box at step 19); a kept print's wait written by the desk's
// local clock (not on its way at the other desk while it prints, step 3);
// also a settlement with a tax-control print and restarts within a wait.
TEST_P(TruthfulCashierTest, FixedSeeds1) { runSeeds({11}, 30); }
// Seed 7: a scan payment taken up later confirmed on the day it is
// confirmed rather than the day the money was taken (end comparison); a
// request on its way answered at the other desk, and a kept print's wait
// by the local clock, as seed 11; scans found paid, a late VAT answer read.
TEST_P(TruthfulCashierTest, FixedSeeds2) { runSeeds({7}, 30); }
// Seed 15: a found e-invoice recorded with its lines priced at today's tax
// rate, not as they were sent (end comparison: its tax); scans and rate
// changes between requests, answers late.
TEST_P(TruthfulCashierTest, FixedSeeds3) { runSeeds({15}, 30); }
// Seed 1: a kept VAT export settled without its answer being read (the
// printed number left free in the stock, end comparison), and an answer
// never read before another bill (the front desk stuck on it, step 20).
TEST_P(TruthfulCashierTest, FixedSeeds4) { runSeeds({1}, 30); }
// Seed 2: a late "issued" answer over months collected elsewhere meanwhile
// that keeps nothing (the e-invoice issued is a valid bill nowhere, end
// comparison); a cancelled registration with an open matter no longer
// listed at the front desk (invariant, step 4).
TEST_P(TruthfulCashierTest, FixedSeeds5) { runSeeds({2}, 30); }

// The accounting program closes the period at the same instant as a desk
// writes (its close written and totalled on a connection of its own, in
// another thread, and committed while the desk's write is under way): a
// scan for a day in the period (seed 14, step 13) and a collection without
// a bill (seed 5, step 15). The desk must wait for the close and be told
// the period is closed; a collection whose lock on the period is skipped
// charges the customer or collects the months for a day the close did not
// see (PostgreSQL), or fails with the database's lock error (SQLite).
TEST_P(TruthfulCashierTest, FixedSeedsPeriodClosedAtTheSameInstant) { runSeeds({14, 5}, 15); }

// The accounting program closes the period up to the desk's today while the
// desk's question before recording is open (nothing of it on its way): a
// scan confirmed with no bill (seed 3, step 1), a collection without a bill
// (seed 9, step 8). The front desk's checks were passed before the
// question; the write itself must refuse a collection dated in the closed
// period, and the desk collects the payer after the period is opened again.
TEST_P(TruthfulCashierTest, FixedSeedsPeriodClosedWhileAQuestionIsOpen) { runSeeds({3, 9}, 10); }

// A scan whose service takes the money only after the other desk looked: the
// desk stalls past its wait, the other desk is told the outcome is unknown,
// answers "not paid" as the platform shows it then, and collects the same
// months by a bill recorded without printing (seed 8, step 1) or an
// e-invoice (seed 4, step 1); the payment then comes, and what its months no
// longer cover must be kept owed back ("扫码多收") and paid back through the
// window. At step 4 of seed 8 the other desk turns to the payer whose scan
// is on its way: it must be told to wait, never asked about the scan.
TEST_P(TruthfulCashierTest, FixedSeedsAScanPaidAfterItsMonthsWereTakenElsewhere) { runSeeds({8, 4}, 6); }

// The other desk acts between a desk's checks and its write, at the
// question the desk asks in between. Seed 28 (10 steps): at step 4 desk A
// sends a scan over payer 7's months, never answered, while desk B's
// "确定无需打印发票？" is open; B's collection must be refused (a write-back
// that no longer refuses a month held by a request of unknown outcome
// collects it). At step 8 desk B bills desk A's months in advance while A's
// scan box is open, and scans them, paid, while A's scan asks about that
// bill; A's scan must be refused as it is stored (an attempt that no longer
// re-checks the scan stamped over its months charges the customer twice).
// (Seed 22 meets the same two moments the other way round, steps 2 and 10.)
TEST_P(TruthfulCashierTest, FixedSeedsAnotherDeskBetweenChecksAndStatement) { runSeeds({28}, 10); }

// An e-invoice request whose checks have all passed; before its statement
// stores it, the other desk scans the same months and the customer pays
// (seed 45, step 1; seed 74 alike). The request must be refused as it is
// stored (an attempt that no longer re-checks the scan stamped over its
// months, for an e-invoice request, issues a second bill for months the
// customer paid).
TEST_P(TruthfulCashierTest, FixedSeedsAnEInvoiceBetweenChecksAndStatement) { runSeeds({45, 74}, 2); }

// The same with one of the scan's two months taken by the other desk (an
// e-invoice, seed 31, step 2): the payment stamps the other month and keeps
// the rest owed back; the other desk then confirms that month with it (step
// 3), for what the payment charged less what it keeps owed back.
TEST_P(TruthfulCashierTest, FixedSeedAScanThatLostAMonthIsConfirmedForTheRest) { runSeeds({31}, 3); }

// The guards of the last writes (truthful_cashier_guards.cpp), each seed
// at the first steps its stream arms.
//
// A late answer after the settlement, then 注销 (seeds 33 and 82, step 1):
// the e-invoice a stalled desk asked for is issued after the other desk
// answered "not issued" and settled the registration; it is kept to be
// red-reversed, and the cancellation must be refused while it is open (a
// cancellation whose statement no longer checks the open matters ends it).
TEST_P(TruthfulCashierTest, FixedSeedsALateAnswerAfterTheSettlementThenCancellation) { runSeeds({33, 82}, 1); }

// While the settlement's tax-control invoice prints (seed 164, step 2;
// seed 322, step 3), the other desk creates months ahead of that
// registration, a discount is applied to it, its registration date is
// edited and the periodic generation runs over it: each must be refused by
// its statement (the settlement-invoice guard of each dropped changes the
// registration under the print).
TEST_P(TruthfulCashierTest, FixedSeedsWritesWhileTheSettlementsInvoicePrints) { runSeeds({164, 322}, 3); }

// A found e-invoice typed by mistake under the number of another request's
// invoice, kept to be red-reversed (seed 56, step 1; seed 186, step 2): the
// recording must refuse it (its insert no longer checking the kept numbers
// records that invoice as this payer's bill).
TEST_P(TruthfulCashierTest, FixedSeedsAFoundEInvoiceTypedUnderAnotherRequestsNumber) { runSeeds({56, 186}, 2); }

// A collection while another program holds the payer's registration and
// months (on SQLite the file) past the bound (seed 61, step 1): the desk's
// write gives up within the bound, is told as a wait for another program's
// lock, and writes nothing (told as a lost connection, it fails).
TEST_P(TruthfulCashierTest, FixedSeedAWriteWhileAnotherProgramHoldsItsLock) { runSeeds({61}, 1); }

// The oracle itself: a cashier who denies every payment and invoice found
// on the platform leaves the ledger unlike the outside record, and the run
// fails (the first seeds that meet such a question).
TEST_P(TruthfulCashierTest, ACashierWhoLiesIsCaught)
{
    for (quint64 seed = 1; seed <= 12; ++seed) {
        if (seed > 1) {
            const QString file = m_db.name();
            m_db.drop();
            if (engine() == db::Engine::SQLite)
                for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                    QFile::remove(file + QString::fromLatin1(suffix));
            m_db.create(engine(), true, m_dir.path());
        }
        model::Options o;
        o.seed = seed;
        o.steps = 15;
        o.engine = testdb::engineName(engine());
        o.liar = true;
        model::CashierModel m(o);
        const QString report = m.run();
        if (m.lies() == 0)
            continue;
        EXPECT_FALSE(report.isEmpty()) << "seed " << seed << ": " << m.lies() << " lies were not caught";
        // The lie leaves the ledger unsound or unlike the outside record;
        // either way the database is left as the lie made it.
        m_db.drop();
        return;
    }
    FAIL() << "no seed met a payment or an invoice to lie about";
}

// The end comparison itself, comparison by comparison: after a short run
// that passed, the ledger is changed as a fault would have left it (one
// case at a time, inside a transaction rolled back after it) and the
// comparison must name the change. The seed meets each kind of record the
// cases change.
TEST_P(TruthfulCashierTest, EachComparisonNamesAWrongRecord)
{
    model::Options o;
    o.seed = qEnvironmentVariableIsEmpty("VT_ORACLE_SEED") ? 11 : qEnvironmentVariable("VT_ORACLE_SEED").toULongLong();
    o.steps = 30;
    o.engine = testdb::engineName(engine());
    model::CashierModel m(o);
    const QString report = m.run();
    ASSERT_TRUE(report.isEmpty()) << report.toStdString();
    ASSERT_TRUE(m.compareAgain().isEmpty()) << m.compareAgain().join(u'\n').toStdString();

    const QString hand = model::handBook(), printer = model::printerBook(), eInvoice = QStringLiteral("044031900111");
    // One valid bill of a book, collected (not in advance).
    const auto validOf = [](const QString &book) {
        return QStringLiteral("(SELECT MIN(ID) FROM 票据 WHERE 入库单编号 = '%1' AND 开票日期 IS NOT NULL AND 作废日期 IS NULL "
                              "AND COALESCE(预开, 0) = 0)")
            .arg(book);
    };
    // The months that carry one of those bills.
    const auto monthsOf = [&](const QString &book) {
        return QStringLiteral("票据入库单编号 = '%1' AND 发票号码 = (SELECT 票据编号 FROM 票据 WHERE ID = %2)").arg(book, validOf(book));
    };
    // A void path at fault: the bill voided by a reason of its own (not
    // taken back), its months set back to unpaid with no bill.
    const auto voidedAnotherWay = [&](const QString &book, const QString &reason) {
        return QStringList{QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL "
                                          "WHERE ") +
                               monthsOf(book),
                           QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-20 10:00:00', 作废原因 = '%1', 作废人 = '9' WHERE ID = ")
                                   .arg(reason) +
                               validOf(book)};
    };
    const QString scan = QStringLiteral("(SELECT MIN(交易单号) FROM 微信交易记录 WHERE 交易单号 LIKE '4200%')");
    // One scan payment that still carries months it collected (not one paid
    // back whole).
    const QString collectedScan = QStringLiteral("(SELECT MIN(交易订单号) FROM WYZJ WHERE 交易订单号 LIKE '4200%' AND ZJ_SKRQ IS NOT NULL)");
    const struct
    {
        const char *what;
        QStringList statements;
        std::string named;   // a part of a finding that must name it
    } cases[] = {
        {"an e-invoice recorded at another tax rate than it was sent with",
         {QStringLiteral("UPDATE 票据开票数据 SET 税率 = 税率 + 0.03 WHERE 票据ID = ") + validOf(eInvoice)},
         ", line 1: 税率 "},
        {"an e-invoice recorded with another tax than it was sent with",
         {QStringLiteral("UPDATE 票据 SET 税额 = 税额 + 1 WHERE ID = ") + validOf(eInvoice)},
         "carries tax "},
        {"an e-invoice recorded for another payer",
         {QStringLiteral("UPDATE 票据 SET DJ_ID = 999 WHERE ID = ") + validOf(eInvoice)},
         "is recorded for payer 999, but was issued to payer "},
        {"a paper bill the VAT invoicing program printed carried by a month less",
         {QStringLiteral("UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL WHERE ZJ_ID = (SELECT MAX(w.ZJ_ID) FROM WYZJ w "
                         "JOIN 票据 p ON p.入库单编号 = w.票据入库单编号 AND p.票据编号 = w.发票号码 WHERE p.ID = ") +
          validOf(printer) + u')'},
         "is carried by months "},
        {"a paper bill printed at another rate than the import file said",
         {QStringLiteral("UPDATE 票据开票数据 SET 税率 = 税率 + 0.03 WHERE 票据ID = ") + validOf(printer)},
         ", line 1: 税率 "},
        {"a bill written by hand recorded with another line amount",
         {QStringLiteral("UPDATE 票据开票数据 SET 金额 = 金额 + 1 WHERE 票据ID = ") + validOf(hand)},
         ", line 1: 金额 "},
        {"a bill written by hand dated another day",
         {QStringLiteral("UPDATE 票据 SET 收款日期 = '2027-03-01' WHERE ID = ") + validOf(hand)},
         "is dated 2027-03-01, but the money was taken on "},
        {"a bill written by hand recorded as issued another day",
         {QStringLiteral("UPDATE 票据 SET 开票日期 = '2027-03-01 10:00:00' WHERE ID = ") + validOf(hand)},
         "is recorded as issued on 2027-03-01, but was made on "},
        {"a scan payment confirmed on another day",
         {QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2027-03-01' WHERE ZJ_SKRQ IS NOT NULL AND 交易订单号 = ") + collectedScan},
         "collected on 2027-03-01"},
        {"a scan payment recorded for another payer",
         {QStringLiteral("UPDATE 微信交易记录 SET DJ_ID = 999 WHERE 交易单号 = ") + scan},
         "is recorded for payer 999, but was taken from payer "},
        {"a scan payment recorded as paid by the other wallet",
         {QStringLiteral("UPDATE 微信交易记录 SET 渠道 = CASE WHEN 渠道 = '微信' THEN '支付宝' ELSE '微信' END WHERE 交易单号 = ") + scan},
         " is recorded as paid by "},
        {"a collection without a bill recorded over a month of another payer",
         {QStringLiteral("UPDATE WYZJ SET DJ_ID = 999 WHERE ZJ_ID = (SELECT MIN(ZJ_ID) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL "
                         "AND DJ_ID IS NOT NULL AND COALESCE(发票号码, '') = '' AND COALESCE(交易订单号, '') = '' "
                         "AND ZJ_SKRQ >= '2026-12-14')")},
         "is of payer 999"},
        {"a paper the cashier took back left issued",
         {QStringLiteral("UPDATE 票据 SET 作废日期 = NULL, 作废原因 = NULL WHERE ID = (SELECT MIN(p.ID) FROM 票据 p "
                         "WHERE p.作废原因 = '预开票据已收回作废' OR EXISTS (SELECT 1 FROM 待核实事项 h WHERE h.核实结果 = '已作废' "
                         "AND h.票据入库单编号 = p.入库单编号 AND h.票据编号 = p.票据编号))")},
         " the cashier took back is left issued in the stock"},
        {"a month billed at another amount than the charge that covers it",
         {QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE + 5 WHERE ZJ_ID = (SELECT MAX(ZJ_ID) FROM WYZJ WHERE ZJ_SKRQ IS NULL "
                         "AND ZJ_Jzrq IS NULL AND DJ_ID IS NOT NULL AND COALESCE(发票号码, '') = '' AND COALESCE(交易订单号, '') = '')")},
         "are billed off their charge"},
        {"a paper the customer keeps recorded as taken back",
         {QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-20 10:00:00', 作废原因 = '预开票据已收回作废' WHERE ID = ") + validOf(hand)},
         " is with the customer, but is recorded as taken back"},
        // A paper the customer keeps voided another way, its months set back
        // to unpaid: the bill written by hand, the VAT invoicing program's.
        {"a bill written by hand voided as misprinted, its months unpaid",
         voidedAnotherWay(hand, QStringLiteral("打印错误")),
         " is with the customer, but is voided in the stock (作废原因 \"打印错误\"): nothing the cashier did replaced it"},
        {"a paper bill printed voided as refunded, its months unpaid",
         voidedAnotherWay(printer, QStringLiteral("退票")),
         " is with the customer, but is voided in the stock (作废原因 \"退票\"): nothing the cashier did replaced it"},
        // A bill's own record: its amount, payer and way of payment.
        {"a bill written by hand recorded for another amount",
         {QStringLiteral("UPDATE 票据 SET 金额 = 金额 + 1 WHERE ID = ") + validOf(hand)},
         " is of "},
        {"a paper bill printed recorded for another amount",
         {QStringLiteral("UPDATE 票据 SET 金额 = 金额 - 1 WHERE ID = ") + validOf(printer)},
         " is of "},
        {"a bill written by hand recorded with another payer's name",
         {QStringLiteral("UPDATE 票据 SET 付款人 = '另一位付款人' WHERE ID = ") + validOf(hand)},
         " names payer \"另一位付款人\", but was issued to "},
        {"a bill written by hand recorded as paid another way",
         {QStringLiteral("UPDATE 票据 SET 收款方式 = '转账支票' WHERE ID = ") + validOf(hand)},
         " is recorded as paid by \"转账支票\", but the money was taken by "},
        {"the months of a paper bill printed recorded as collected another way",
         {QStringLiteral("UPDATE WYZJ SET 收款方式 = '转账支票' WHERE ") + monthsOf(printer)},
         ": its months were collected another way than "},
        {"a collection without a bill recorded as paid another way",
         {QStringLiteral("UPDATE WYZJ SET 收款方式 = '转账支票' WHERE ZJ_ID = (SELECT MIN(ZJ_ID) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL "
                         "AND DJ_ID IS NOT NULL AND COALESCE(发票号码, '') = '' AND COALESCE(交易订单号, '') = '' "
                         "AND ZJ_SKRQ >= '2026-12-14')")},
         " collected by \"转账支票\", not "},
        // The months both ways: each collected month by the record the
        // ledger names, each record's months collected.
        {"a month of a bill written by hand moved under the paper bill printed",
         {QStringLiteral("UPDATE WYZJ SET 票据入库单编号 = '%1', 发票号码 = (SELECT 票据编号 FROM 票据 WHERE ID = %2) "
                         "WHERE ZJ_ID = (SELECT MIN(ZJ_ID) FROM WYZJ WHERE %3)")
              .arg(printer, validOf(printer), monthsOf(hand))},
         " is collected under bill " + printer.toStdString() + " "},
        {"a month of a bill written by hand left collected without it",
         {QStringLiteral("UPDATE WYZJ SET 票据入库单编号 = NULL, 发票号码 = NULL WHERE ZJ_ID = (SELECT MIN(ZJ_ID) FROM WYZJ WHERE %1)")
              .arg(monthsOf(hand))},
         " is collected without a bill, but the cashier collected it only under bill " + hand.toStdString() + " "},
        {"a month of a valid bill written by hand set back to unpaid",
         {QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL WHERE ZJ_ID = (SELECT MIN(ZJ_ID) FROM WYZJ WHERE %1)").arg(monthsOf(hand))},
         " is issued for money taken, but months "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db::Transaction t;   // never committed: the ledger is as the run left it afterwards
        int changed = 0;
        for (const QString &s : c.statements)
            changed += sql(s);
        ASSERT_GT(changed, 0) << "the run met nothing this case could change";

        const QStringList found = m.compareAgain();
        EXPECT_TRUE(found.join(u'\n').contains(QString::fromStdString(c.named)))
            << "expected: " << c.named << "\nfound: " << found.join(u'\n').toStdString();
    }
    EXPECT_TRUE(m.compareAgain().isEmpty());
}

// VT_MODEL_SEED and VT_MODEL_STEPS: one run as asked (skipped without them).
TEST_P(TruthfulCashierTest, Replay)
{
    if (qEnvironmentVariableIsEmpty("VT_MODEL_SEED") && qEnvironmentVariableIsEmpty("VT_MODEL_STEPS"))
        GTEST_SKIP() << "set VT_MODEL_SEED and/or VT_MODEL_STEPS";
    const quint64 seed = qEnvironmentVariableIsEmpty("VT_MODEL_SEED") ? 1 : qEnvironmentVariable("VT_MODEL_SEED").toULongLong();
    const int steps = qEnvironmentVariableIsEmpty("VT_MODEL_STEPS") ? 40 : qEnvironmentVariableIntValue("VT_MODEL_STEPS");
    runSeeds({seed}, steps);
}

VT_DB_TESTS(TruthfulCashierTest);

} // namespace
