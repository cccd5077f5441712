// The truthful cashier (truthful_cashier.h) on both engines: a fixed set of
// seeds in every test run, and any seed and number of steps on demand:
//
//   VT_MODEL_SEED=<seed> VT_MODEL_STEPS=<steps> build/tests/collection/vt_truthful_cashier_tests \
//       --gtest_filter='*Replay*'
//
// (under scripts/pg-cluster for PostgreSQL). The long run is the target
// `truthful-cashier-long`.
#include "truthful_cashier.h"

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

// Seeds chosen for what they meet in 30 steps: requests on their way told
// at the other desk, a kept VAT export's unread answer looked up, invoices
// found issued, a settlement, restarts (11); scans found paid and
// confirmed, a VAT export's answer read late (7); scans and rate changes
// between requests, answers late (15).
TEST_P(TruthfulCashierTest, FixedSeedsFirstHalf) { runSeeds({11}, 30); }
TEST_P(TruthfulCashierTest, FixedSeedsSecondHalf) { runSeeds({7, 15}, 30); }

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
