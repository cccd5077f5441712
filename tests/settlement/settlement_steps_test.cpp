// The writes of the settlement steps on both engines: the bill with the
// months it collects, the refund voucher with each kind of approval path, the
// clearing of the ledger with the registration marked settled, each step run
// twice and (on PostgreSQL) by two workstations at once, and a failure
// injected at every statement of each step leaving that step's data as before.
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "discounts/approval_store.h"
#include "platform/clock.h"
#include "registration/registration_changes.h"
#include "settlement/kept_bills.h"
#include "settlement/settlement_store.h"
#include "support/lock_holder.h"
#include "support/test_db.h"
#include "support/two_desks.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace settlement;

namespace {

// Everything a step may touch, as one text.
QString snapshot()
{
    QStringList out;
    const QStringList queries = {
        QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, ZJ_Jzrq, ZJ_Tzrq, ZJ_Tkrq, 发票号码, 票据入库单编号, 退款凭证编号, 收款方式 FROM WYZJ "
                       "WHERE DJ_ID IN (1, 3) ORDER BY ZJ_ID"),
        QStringLiteral("SELECT ID, 开票日期, 付款人, 金额 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' ORDER BY ID"),
        QStringLiteral("SELECT COUNT(*) FROM 票据开票数据"),
        QStringLiteral("SELECT COUNT(*) FROM 报销单表"),
        QStringLiteral("SELECT COUNT(*) FROM 报销单明细"),
        QStringLiteral("SELECT COUNT(*) FROM 报销附件"),
        QStringLiteral("SELECT COUNT(*) FROM 报销单审批"),
        QStringLiteral("SELECT 登记ID, 结账日期 FROM 车位申请登记表 ORDER BY 登记ID"),
    };
    for (const QString &q : queries)
        for (const db::Row &r : db::select(q)) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << r.text(i);
            out << cells.join(u'|');
        }
    return out.join(u'\n');
}

QDate settledOnOf(qint64 registration)
{
    return db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {registration})
        ->date(QStringLiteral("结账日期"));
}

// The registration as the window lists it, run as of today.
ShownState shownOf(qint64 registration)
{
    ShownState s;
    s.registrationId = registration;
    s.settledOn = LoadRegistration(registration)->settledOn;
    s.settlingAsOf = clock_::today();
    for (const LedgerRow &r : LoadLedger(registration, false))
        s.rows.insert(r.id, r);
    return s;
}

// Runs one step on two connections at once (two workstations); returns how
// many were refused. Each thread's own step is the given function.
template <class Step>
int atOnce(Step first, Step second)
{
    std::atomic<int> refused{0}, other{0};
    std::latch start(2);
    auto run = [&](Step step) {
        try {
            db::WorkerConnection connection;
            start.arrive_and_wait();
            step();
        } catch (const StepRefused &) {
            ++refused;
        } catch (...) {
            ++other;
        }
    };
    std::thread a(run, first), b(run, second);
    a.join();
    b.join();
    EXPECT_EQ(other.load(), 0);
    return refused.load();
}

class SettlementStepsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    }

    BillRecord paperBill()
    {
        const auto free = db::first(QStringLiteral("SELECT ID, 票据编号 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' "
                                                   "AND 开票日期 IS NULL AND 作废日期 IS NULL ORDER BY 票据编号"));
        BillRecord b;
        b.shown = shownOf(1);
        b.paper = true;
        b.batch = QStringLiteral("FP2026-0101");
        b.number = free->text(QStringLiteral("票据编号"));
        b.billId = free->toInt(QStringLiteral("ID"));
        b.department = QStringLiteral("D01");
        b.payer = QStringLiteral("郑浩");
        b.issuer = b.payee = QStringLiteral("李强");
        b.paymentMethod = QStringLiteral("现金");
        b.collectedOn = QDate(2026, 12, 14);
        b.total = Money::fromYuan(600);
        b.lines = {{QStringLiteral("月租停车费"), QStringLiteral("结账补收郑浩(粤B1A001)的月租停车费"), QStringLiteral("6001"),
                    QStringLiteral("0301"), 2, Money::fromYuan(300), Money::fromYuan(600)}};
        b.collectedIds = {200010, 200011};
        return b;
    }

    VoucherInput voucher(const QString &category = QStringLiteral("01"))
    {
        VoucherInput v;
        v.shown = shownOf(3);
        v.maker = v.reimbursee = QStringLiteral("李强");
        v.department = QStringLiteral("D01");
        v.departmentName = QStringLiteral("滨江花园管理处");
        v.categoryCode = category;
        v.categoryName = QStringLiteral("管理处");
        v.userId = QStringLiteral("1002");
        v.lines = {{QStringLiteral("月租停车费"), QStringLiteral("0301"), QStringLiteral("6001"), Money::fromYuan(600)},
                   {QStringLiteral("临时停车费"), QStringLiteral("0303"), QStringLiteral("6001"), Money::fromYuan(100)}};
        v.summaries = {QStringLiteral("结账退周涛(粤B1A003)的月租停车费"), QStringLiteral("结账退周涛(粤B1A003)的临时停车费")};
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 3 AND ZJ_CNY IN ('202609', '202610') ORDER BY ZJ_ID")))
            v.refundedIds << r.value(0).toLongLong();
        return v;
    }

    ClearInput clearing()
    {
        ClearInput c;
        c.shown = shownOf(1);
        c.registrationId = 1;
        c.collect = {200010, 200011};
        c.adjust = {200012};
        c.remove = {200013};
        c.billBatch = QStringLiteral("FP2026-0101");
        c.billNumber = QStringLiteral("00000001");
        c.collectedOn = c.settledOn = c.adjustedOn = c.today = QDate(2026, 12, 14);
        c.userId = QStringLiteral("1002");
        return c;
    }

    // Runs the step once per statement it executes, failing there; each
    // failure must leave everything as before. Returns the statements of a
    // whole run.
    template <class Step>
    void failEveryStatement(Step step)
    {
        const QString before = snapshot();
        db::resetStatementCount();
        for (int n = 1;; ++n) {
            db::failStatementAfter(n);
            bool threw = false;
            try {
                step();
            } catch (const std::exception &) {
                threw = true;
            }
            db::failStatementAfter(0);
            if (!threw)
                return;
            ASSERT_EQ(snapshot(), before) << "failing at statement " << n;
            ASSERT_LT(n, 60);
        }
    }

    // Between the voucher (step 2) and the clearing (step 3) another
    // workstation applies a discount (to 250 from the given date) to the
    // registration being settled. 周涛 (3) paid up to October and owes nothing
    // later; settled as of September, September and October of both items
    // are refunded on the voucher.
    void discountBetweenVoucherAndClearing(const QDate &discountFrom, bool clearingRefused)
    {
        sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 3 AND ZJ_SKRQ IS NULL"));
        // The demo's approved request for 周涛's 0301, to 250 from the start date.
        sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 250, 调整时间 = ? WHERE 编号 = 'TY2026-00000003'"),
            {db::dateValue(discountFrom)});

        const ShownState listed = shownOf(3);   // the window lists, then the steps run
        VoucherInput v = voucher();
        v.shown = listed;
        SaveRefundVoucher(v);
        const QString voucherMonths = QStringLiteral(
            "SELECT ZJ_ID, ZJ_JE FROM WYZJ WHERE DJ_ID = 3 AND ZJ_CNY IN ('202609', '202610') ORDER BY ZJ_ID");
        QStringList before;
        for (const db::Row &r : db::select(voucherMonths))
            before << r.text(0) + u'|' + r.money(QStringLiteral("ZJ_JE")).toString(2);

        // Another workstation, on its own connection.
        std::optional<discounts::ApplyResult> applied;
        std::thread other([&applied] {
            try {
                db::WorkerConnection connection;
                applied = discounts::applyRequest(QStringLiteral("TY2026-00000003"), QStringLiteral("1002"), QDate(2026, 12, 14));
            } catch (...) {
            }
        });
        other.join();
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(applied->leftMonths, (QStringList{QStringLiteral("202609"), QStringLiteral("202610")}));
        QStringList after;
        for (const db::Row &r : db::select(voucherMonths))
            after << r.text(0) + u'|' + r.money(QStringLiteral("ZJ_JE")).toString(2);
        EXPECT_EQ(after, before) << "the months on the voucher are left as they are";

        ClearInput c;
        c.shown = listed;
        c.registrationId = 3;
        c.refund = v.refundedIds;
        c.settledOn = c.adjustedOn = QDate(2026, 9, 30);
        c.today = QDate(2026, 12, 14);
        c.userId = QStringLiteral("1002");
        const QString beforeClearing = snapshot();
        if (clearingRefused) {
            try {
                ClearLedger(c);
                ADD_FAILURE() << "the clearing took a registration with a row it never listed";
            } catch (const StepRefused &e) {
                EXPECT_EQ(e.message(), kRowsChanged);
            }
            EXPECT_EQ(snapshot(), beforeClearing);
            EXPECT_FALSE(settledOnOf(3).isValid());
        } else {
            ClearLedger(c);
            EXPECT_EQ(settledOnOf(3), QDate(2026, 9, 30));
        }
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ w INNER JOIN 车位申请登记表 r ON r.登记ID = w.DJ_ID "
                                            "WHERE w.DJ_ID = 3 AND r.结账日期 IS NOT NULL AND w.ZJ_SKRQ IS NULL AND w.ZJ_Jzrq IS NULL"))
                      .toInt(),
                  0);
    }
};

} // namespace

TEST_P(SettlementStepsTest, TheBillCollectsItsMonthsWithThePaymentMethod)
{
    for (const bool paper : {true, false}) {
        SCOPED_TRACE(paper ? "paper" : "printed");
        BillRecord b = paperBill();
        b.paper = paper;
        RecordSettlementBill(b);
        const auto bill = db::first(QStringLiteral("SELECT 开票日期, 付款人, 金额, 收款人, 收款方式, 开票部门编号, 无需打印票据 FROM 票据 WHERE ID = ?"), {b.billId});
        EXPECT_EQ(bill->text(QStringLiteral("付款人")), "郑浩");
        EXPECT_EQ(bill->money(QStringLiteral("金额")), Money::fromYuan(600));
        EXPECT_EQ(bill->text(QStringLiteral("开票部门编号")), "D01");
        EXPECT_EQ(bill->text(QStringLiteral("收款方式")), "现金");
        EXPECT_EQ(bill->toInt(QStringLiteral("无需打印票据")), paper ? 1 : 0);
        const auto line = db::first(QStringLiteral("SELECT 数量, 单价, 金额, 科目代号, 收费项目代号, 单位, 非日常 FROM 票据开票数据 WHERE 票据ID = ?"), {b.billId});
        EXPECT_EQ(line->toInt(QStringLiteral("数量")), 2);
        EXPECT_EQ(line->money(QStringLiteral("金额")), Money::fromYuan(600));
        EXPECT_TRUE(line->isNull(QStringLiteral("单位")));
        // The months are collected with the bill, as at the front desk: paid,
        // by whom and how, with the bill on them.
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_SKRQ, 收款方式, 收款人, 发票号码, 票据入库单编号, 收入 FROM WYZJ "
                                                          "WHERE ZJ_ID IN (200010, 200011)"))) {
            EXPECT_EQ(r.date(QStringLiteral("ZJ_SKRQ")), QDate(2026, 12, 14));
            EXPECT_EQ(r.text(QStringLiteral("收款方式")), "现金");
            EXPECT_EQ(r.text(QStringLiteral("收款人")), "李强");
            EXPECT_EQ(r.text(QStringLiteral("发票号码")), b.number);
            EXPECT_EQ(r.text(QStringLiteral("票据入库单编号")), "FP2026-0101");
            EXPECT_EQ(r.money(QStringLiteral("收入")), Money::fromYuan(300));
        }

        // Run again (the program ended after the bill; or another
        // workstation settles the same months) with the next free number:
        // refused, nothing written, no second bill.
        const QString before = snapshot();
        BillRecord again = b;
        again.number = QStringLiteral("00012009");
        again.billId = 200009;
        EXPECT_THROW(RecordSettlementBill(again), StepRefused);
        EXPECT_THROW(CheckBillBeforePrinting(again), StepRefused);
        EXPECT_EQ(snapshot(), before);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL "
                           "WHERE ZJ_ID IN (200010, 200011)"));
    }
}

// The bill step while another workstation holds the registration (its own
// settlement step, or a change of the registration, left in the middle):
// the step waits a few seconds, not for good, and is refused saying what it
// waited for and to try again; nothing is written.
TEST_P(SettlementStepsTest, TheBillWaitingForTheRegistrationHeldElsewhereIsToldAndWritesNothing)
{
    const BillRecord b = paperBill();
    const QString before = snapshot();
    LockHolder other({{isPostgres() ? QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = 1 FOR UPDATE")
                                    : QStringLiteral("UPDATE 车位申请登记表 SET 登记ID = 登记ID WHERE 登记ID = 1"),
                       {}}});
    ASSERT_TRUE(other.holding());
    QString told;
    QElapsedTimer timer;
    timer.start();
    try {
        RecordSettlementBill(b);
        ADD_FAILURE() << "recorded";
    } catch (const db::Error &e) {
        told = e.text();
    } catch (const StepRefused &e) {
        told = e.message();
    }
    EXPECT_LT(timer.elapsed(), (isPostgres() ? 5 : 10) * 1000 + 4000);
    EXPECT_TRUE(other.holding()) << "the step waited until the other workstation gave up";
    EXPECT_TRUE(told.contains(isPostgres() ? QStringLiteral("这个登记正被另一台工作站或另一个程序修改、结账或生成应收")
                                           : QStringLiteral("数据库文件正被另一个程序写入")) &&
                told.endsWith(QStringLiteral("这次没有保存任何修改，请稍后再试。")))
        << told.toStdString();
    other.release();
    EXPECT_EQ(snapshot(), before);
}

// The office's period closed (the suite's 封帐) after the settlement's
// check and before its bill is recorded: refused in the write, nothing
// written, and refused by the check before a bill is printed (nothing
// printed that could not be recorded); a period closed before the
// collection date, or another department's, refuses nothing.
TEST_P(SettlementStepsTest, ABillDatedInAPeriodClosedMeanwhileIsRefused)
{
    BillRecord b = paperBill();
    b.officeDepartment = QStringLiteral("D01");
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 14))});
    const QString before = snapshot();
    const auto refusal = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const StepRefused &e) {
            return e.message();
        }
        return QStringLiteral("not refused");
    };
    EXPECT_EQ(refusal([&] { CheckBillBeforePrinting(b); }), QStringLiteral("您所输入的收款日期已封帐,不能收款!"));
    EXPECT_EQ(refusal([&] { RecordSettlementBill(b); }), QStringLiteral("您所输入的收款日期已封帐,不能收款!"));
    EXPECT_EQ(snapshot(), before);
    sql(QStringLiteral("UPDATE 封帐 SET 封帐日期 = ?"), {db::dateValue(QDate(2026, 12, 13))});
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D02', ?)"), {db::dateValue(QDate(2026, 12, 31))});
    EXPECT_NO_THROW(CheckBillBeforePrinting(b));
    RecordSettlementBill(b);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011) AND ZJ_SKRQ IS NOT NULL")).toInt(), 2);
}

// Round after round on two connections: the settlement's bill recorded at
// one workstation, the office's books closed up to its collection date at
// the other by the accounting program (a plain INSERT into 封帐, then the
// months it finds collected, then a moment before it commits), started
// together. What the close totals is what the period holds: a bill recorded
// is seen by the close, a bill the close did not see is refused as
// "您所输入的收款日期已封帐,不能收款!"; neither meets an error.
TEST_P(SettlementStepsTest, ACloseAndASettlementBillDatedInItNeverBothGoThrough)
{
    const BillRecord b = [this] {
        BillRecord p = paperBill();
        p.officeDepartment = QStringLiteral("D01");
        return p;
    }();
    const int rounds = isPostgres() ? 60 : 15;
    std::vector<int> recorded(rounds, -1), seen(rounds, -1);
    std::atomic<int> errors{0};
    const auto settlementDesk = [&](int r) {
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (r % 8)));
        try {
            RecordSettlementBill(b);
            recorded[r] = 1;
        } catch (const StepRefused &e) {
            if (e.message() == kPeriodClosed)
                recorded[r] = 0;
            else
                ++errors;
        } catch (const db::Error &) {
            ++errors;
        }
    };
    const auto accounting = [&](int r) {
        std::this_thread::sleep_for(std::chrono::microseconds(250 * ((r * 3) % 8)));
        try {
            db::Transaction t;
            sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(b.collectedOn)});
            seen[r] = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011) AND ZJ_SKRQ IS NOT NULL"))
                          .toInt();
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
            t.commit();
        } catch (const db::Error &) {
            ++errors;
        }
    };
    // Each round from the same start: the months due, the number free, the
    // period open.
    const auto fresh = [&](int) {
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL, "
                           "收入 = NULL WHERE ZJ_ID IN (200010, 200011)"));
        sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据ID = ?"), {b.billId});
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 金额 = NULL, DJ_ID = NULL, 收款日期 = NULL WHERE ID = ?"), {b.billId});
        sql(QStringLiteral("DELETE FROM 封帐 WHERE ID <> 200001"));
    };
    EXPECT_EQ(two_desks::race(rounds, settlementDesk, accounting, fresh), 0);
    EXPECT_EQ(errors.load(), 0);
    int into = 0, before = 0, refused = 0;
    for (int r = 0; r < rounds; ++r) {
        if (recorded[r] == 1 && seen[r] == 2)
            ++before;
        else if (recorded[r] == 0 && seen[r] == 0)
            ++refused;
        else if (recorded[r] == 1 && seen[r] == 0)
            ++into;
    }
    EXPECT_EQ(into, 0) << "bills recorded into a period closed without them";
    EXPECT_EQ(before + refused, rounds - errors.load());
    std::cout << "recorded before the close " << before << ", refused after it " << refused
              << ", recorded into the closed period " << into << std::endl;
}

TEST_P(SettlementStepsTest, TheBillIsRefusedWhenWhatWasShownChanged)
{
    struct Case
    {
        const char *what;
        const char *statement;
    };
    const Case cases[] = {
        {"a month collected at the front desk", "UPDATE WYZJ SET ZJ_SKRQ = '2026-12-10' WHERE ZJ_ID = 200011"},
        {"a month settled by another settlement", "UPDATE WYZJ SET ZJ_Jzrq = '2026-12-10' WHERE ZJ_ID = 200011"},
        {"a month's amount changed", "UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_ID = 200011"},
        {"a month removed", "DELETE FROM WYZJ WHERE ZJ_ID = 200011"},
        {"the registration settled meanwhile", "UPDATE 车位申请登记表 SET 结账日期 = '2026-12-10' WHERE 登记ID = 1"},
        {"the number taken meanwhile", "UPDATE 票据 SET 开票日期 = '2026-12-10' WHERE ID = 200004"},
        {"a month paid by a scan not yet confirmed", "UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 200011"},
        // Rows the bill does not collect, but the settlement shows and acts on.
        {"a discount's credit added to a month", "INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) "
                                                 "VALUES (290004, 1, '0301', '202612', -50, '2026-12-14')"},
        {"another month's amount changed", "UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_ID = 200012"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BillRecord b = paperBill();
        db::Transaction t;
        sql(QString::fromUtf8(c.statement));
        const QString before = snapshot();
        EXPECT_THROW(RecordSettlementBill(b), StepRefused);
        EXPECT_EQ(snapshot(), before);
        if (QByteArray(c.what).startsWith("the number"))
            EXPECT_NO_THROW(CheckBillBeforePrinting(b));   // the printer takes its own number
        else
            EXPECT_THROW(CheckBillBeforePrinting(b), StepRefused);
    }   // each case rolled back
}

// A settlement's bill is one more way of collecting a month: one paid by a
// scan not yet confirmed, or held by a scan of unknown outcome, is refused
// before anything is printed, naming the payment or the request.
TEST_P(SettlementStepsTest, TheBillLeavesMonthsPaidByAScanOrOfUnknownOutcomeToTheFrontDesk)
{
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 200011"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 300, 1)"));
    const auto refusal = [&](const std::function<void()> &step) {
        try {
            step();
        } catch (const StepRefused &e) {
            return e.message();
        }
        return QString();
    };
    const BillRecord b = paperBill();
    for (const QString &m : {refusal([&] { CheckBillBeforePrinting(b); }), refusal([&] { RecordSettlementBill(b); })})
        EXPECT_TRUE(m.contains("交易单号 T1") && m.contains("商户订单号 M1") && m.contains("300.00")) << m.toStdString();

    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL"));
    const qint64 hold = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间) VALUES ('扫码支付', 1, ?, ?)"),
                                   {QStringLiteral("条码 134567"), db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))},
                                   QStringLiteral("ID"));
    sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, 200010)"), {hold});
    const QString before = snapshot();
    for (const QString &m : {refusal([&] { CheckBillBeforePrinting(b); }), refusal([&] { RecordSettlementBill(b); })})
        EXPECT_TRUE(m.contains("结果未知") && m.contains("条码 134567")) << m.toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementStepsTest, TwoWorkstationsBillingOneRegistrationAtOnceMakeOneBill)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        BillRecord a = paperBill();
        BillRecord b = a;
        b.number = QStringLiteral("00012009");
        b.billId = 200009;
        EXPECT_EQ(atOnce(std::function<void()>([&] { RecordSettlementBill(a); }),
                         std::function<void()>([&] { RecordSettlementBill(b); })),
                  1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID IN (200004, 200009) AND 开票日期 IS NOT NULL")).toInt(), 1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID IN (200004, 200009)")).toInt(), 1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(DISTINCT 发票号码) FROM WYZJ WHERE ZJ_ID IN (200010, 200011)")).toInt(), 1);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL "
                           "WHERE ZJ_ID IN (200010, 200011)"));
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL WHERE ID IN (200004, 200009)"));
        sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据ID IN (200004, 200009)"));
    }
}

TEST_P(SettlementStepsTest, VoucherWaitsAtTheDepartmentHead)
{
    const VoucherOutcome out = SaveRefundVoucher(voucher());
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(out.serial, 1);
    EXPECT_EQ(out.number, "2026-D01-000001");
    const auto v = db::first(QStringLiteral("SELECT * FROM 报销单表 WHERE 报销单ID = ?"), {out.id});
    EXPECT_EQ(v->text(QStringLiteral("审批路径编号")), "JZ01");
    EXPECT_EQ(v->text(QStringLiteral("审批环节序号")), "0");
    EXPECT_EQ(v->toInt(QStringLiteral("审批通过")), 0);
    EXPECT_EQ(v->text(QStringLiteral("报销类型")), "非预算");
    EXPECT_EQ(v->text(QStringLiteral("报销费用类别")), "结账退款");
    EXPECT_TRUE(v->isNull(QStringLiteral("审批日期")));
    const auto approval = db::first(QStringLiteral("SELECT 部门代号, 岗位代号, 审批环节序号, 同意 FROM 报销单审批 WHERE 报销单ID = ?"), {out.id});
    EXPECT_EQ(approval->text(0), "D01");
    EXPECT_EQ(approval->text(1), "P102");
    EXPECT_EQ(approval->text(2), "0");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单明细 WHERE 报销单ID = ?"), {out.id}).toInt(), 2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销附件 WHERE 附件数量 = 1 AND 附件类型 = '临时停车费结账退款'")).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 退款凭证编号 = ?"), {out.number}).toInt(), 4);

    // The next voucher steps over a number already stored.
    sql(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 流水号) VALUES ('2026-D01-000003', 2)"));
    VoucherInput again = voucher();
    again.refundedIds.clear();
    EXPECT_EQ(SaveRefundVoucher(again).number, "2026-D01-000004");
}

TEST_P(SettlementStepsTest, VoucherWithoutPathIsApprovedAtOnce)
{
    const VoucherOutcome out = SaveRefundVoucher(voucher(QStringLiteral("02")));
    EXPECT_EQ(out.message, "因未设置管理处的结账退款凭证的审批路径。\r\n\r\n默认采用直接审批通过。");
    const auto v = db::first(QStringLiteral("SELECT 审批通过, 审批日期, 审批路径编号 FROM 报销单表 WHERE 报销单ID = ?"), {out.id});
    EXPECT_EQ(v->toInt(QStringLiteral("审批通过")), 1);
    EXPECT_EQ(v->date(QStringLiteral("审批日期")).isValid(), true);
    EXPECT_TRUE(v->isNull(QStringLiteral("审批路径编号")));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单审批")).toInt(), 0);
}

TEST_P(SettlementStepsTest, VoucherPathVariants)
{
    // A path's own first step, and one without a step "1".
    sql(QStringLiteral("UPDATE 报销审批路径设置 SET 本部门主管审批 = 0 WHERE 审批路径代号 = 'JZ01'"));
    VoucherOutcome out = SaveRefundVoucher(voucher());
    auto a = db::first(QStringLiteral("SELECT 部门代号, 岗位代号, 审批环节序号 FROM 报销单审批 WHERE 报销单ID = ?"), {out.id});
    EXPECT_EQ(a->text(0), "D09");
    EXPECT_EQ(a->text(1), "P901");
    EXPECT_EQ(a->text(2), "1");
    sql(QStringLiteral("DELETE FROM 报销审批路径"));
    VoucherInput next = voucher();
    next.refundedIds.clear();
    out = SaveRefundVoucher(next);
    a = db::first(QStringLiteral("SELECT 部门代号, 岗位代号 FROM 报销单审批 WHERE 报销单ID = ?"), {out.id});
    EXPECT_EQ(a->text(0), "");
    EXPECT_EQ(a->text(1), "");

    // The head's approval in a department without a head post: unsubmitted.
    sql(QStringLiteral("UPDATE 报销审批路径设置 SET 本部门主管审批 = 1"));
    sql(QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 0"));
    out = SaveRefundVoucher(next);
    EXPECT_EQ(out.message, "未设置滨江花园管理处的审批岗位，请核对。\r\n\r\n本退款凭证不能自动提交审批。");
    const auto v = db::first(QStringLiteral("SELECT 审批通过, 报批日期 FROM 报销单表 WHERE 报销单ID = ?"), {out.id});
    EXPECT_TRUE(v->isNull(QStringLiteral("审批通过")));
    EXPECT_TRUE(v->isNull(QStringLiteral("报批日期")));
}

TEST_P(SettlementStepsTest, AVoucherIsFiledOnceForItsMonths)
{
    const VoucherOutcome first = SaveRefundVoucher(voucher());
    // Run again, as after the program ended past step 2: refused whole, the
    // first voucher stays the one the months point to.
    const QString before = snapshot();
    EXPECT_THROW(SaveRefundVoucher(voucher()), StepRefused);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND 退款凭证编号 = ?"), {first.number}).toInt(), 4);

    // The listing then shows the months as filed: the run makes no voucher
    // line for them, and the clearing takes them with their voucher.
    QList<LedgerRow> rows = LoadLedger(3, false);
    const RunResult run = RunSettlement(rows, QStringLiteral("202609"), QStringLiteral("202609"));
    EXPECT_TRUE(run.ok()) << run.error.toStdString();
    EXPECT_TRUE(run.voucherLines.isEmpty());
    EXPECT_EQ(run.refunded, Money());
    // A later settlement month would leave filed months unrefunded: refused.
    rows = LoadLedger(3, false);
    EXPECT_FALSE(RunSettlement(rows, QStringLiteral("202610"), QStringLiteral("202610")).ok());

    // A month paid back meanwhile or changed: refused too.
    sql(QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = NULL WHERE DJ_ID = 3"));
    const VoucherInput listed = voucher();
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 1 WHERE DJ_ID = 3 AND ZJ_CNY = '202609' AND ZJ_LX = '0303'"));
    const QString changed = snapshot();
    EXPECT_THROW(SaveRefundVoucher(listed), StepRefused);
    EXPECT_EQ(snapshot(), changed);
}

TEST_P(SettlementStepsTest, TwoWorkstationsFilingOneRefundAtOnceMakeOneVoucher)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const VoucherInput v = voucher();
        EXPECT_EQ(atOnce(std::function<void()>([&] { SaveRefundVoucher(v); }),
                         std::function<void()>([&] { SaveRefundVoucher(v); })),
                  1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单明细")).toInt(), 2);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(DISTINCT 退款凭证编号) FROM WYZJ WHERE DJ_ID = 3 AND 退款凭证编号 IS NOT NULL")).toInt(), 1);
        for (const char *table : {"报销附件", "报销单审批", "报销单明细", "报销单表"})
            sql(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(table)));
        sql(QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = NULL WHERE DJ_ID = 3"));
    }
}

TEST_P(SettlementStepsTest, AVoucherNumberTakenMeanwhileIsRetriedWithTheNext)
{
    if (!isPostgres())
        GTEST_SKIP() << "the number is taken by another connection: PostgreSQL";
    // Another workstation has inserted serial 1 and not committed yet: this
    // one's probe does not see it, its insert waits for the other's commit
    // and then meets the unique index; the voucher is filed again with 2.
    std::latch inserted(1);
    std::thread other([&] {
        db::WorkerConnection connection;
        db::Transaction t;
        db::exec(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 流水号) VALUES ('2026-D01-000001', 1)"));
        inserted.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.commit();
    });
    inserted.wait();
    VoucherOutcome out;
    EXPECT_NO_THROW(out = SaveRefundVoucher(voucher()));
    other.join();
    EXPECT_EQ(out.number, "2026-D01-000002");
    EXPECT_EQ(out.serial, 2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单明细")).toInt(), 2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 退款凭证编号 = '2026-D01-000002'")).toInt(), 4);
}

TEST_P(SettlementStepsTest, ClearingSettlesTheLedgerAndTheRegistrationTogether)
{
    RecordSettlementBill(paperBill());
    ClearInput c = clearing();
    c.shown = shownOf(1);
    ClearLedger(c);
    EXPECT_EQ(db::first(QStringLiteral("SELECT ZJ_Jzrq FROM WYZJ WHERE ZJ_ID = 200012"))->date(QStringLiteral("ZJ_Jzrq")), QDate(2026, 12, 14));
    EXPECT_FALSE(db::first(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 200013")).has_value());
    EXPECT_EQ(db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = 1"))->date(QStringLiteral("结账日期")), QDate(2026, 12, 14));

    // A second clearing (another workstation settled first) is refused whole.
    const QString before = snapshot();
    ClearInput again = c;
    again.collect.clear();
    again.adjust.clear();
    again.remove.clear();
    EXPECT_THROW(ClearLedger(again), StepRefused);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementStepsTest, ClearingRefusesRowsChangedMeanwhile)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-01' WHERE ZJ_ID = 200012"));
    const QString before = snapshot();
    EXPECT_THROW(ClearLedger(clearing()), StepRefused);
    EXPECT_EQ(snapshot(), before);

    // Refunded months are cleared only with their voucher. Settled as of
    // September, the run removes the unpaid months after it (November and
    // December of both items), as the window would hand them over.
    ClearInput refund;
    refund.shown = shownOf(3);
    refund.registrationId = 3;
    refund.refund = voucher().refundedIds;
    refund.remove = {200040, 200041, 200056, 200057};
    refund.settledOn = refund.adjustedOn = refund.today = QDate(2026, 9, 14);
    EXPECT_THROW(ClearLedger(refund), StepRefused);
    EXPECT_EQ(snapshot(), before);
    SaveRefundVoucher(voucher());
    refund.shown = shownOf(3);
    EXPECT_NO_THROW(ClearLedger(refund));
}

TEST_P(SettlementStepsTest, ASettledRegistrationIsSettledAgainOnceAtATime)
{
    // 吴斌 (4) was settled on 2026-11-30 and not cancelled; October, not
    // generated yet then, was generated since (generation still bills the
    // months before the settlement's month, none after it).
    sql(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = 200067"));
    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (290001, 4, '0301', '202610', 300)"));
    ClearInput c;
    c.shown = shownOf(4);
    ASSERT_EQ(c.shown.settledOn, QDate(2026, 11, 30));
    c.registrationId = 4;
    c.adjust = {290001};
    c.settledOn = c.adjustedOn = c.today = QDate(2026, 12, 14);
    ClearLedger(c);
    EXPECT_EQ(settledOnOf(4), QDate(2026, 12, 14));
    EXPECT_EQ(db::first(QStringLiteral("SELECT ZJ_Jzrq FROM WYZJ WHERE ZJ_ID = 290001"))->date(QStringLiteral("ZJ_Jzrq")), QDate(2026, 12, 14));

    // A second workstation that listed it before (settled on 2026-11-30):
    // refused, nothing written.
    const QString before = snapshot();
    ClearInput stale = c;
    stale.adjust.clear();
    EXPECT_THROW(ClearLedger(stale), StepRefused);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(settledOnOf(4), QDate(2026, 12, 14));
}

// Between the voucher (step 2) and the clearing (step 3) another workstation
// applies a discount to the registration being settled. 周涛 (3) paid up to
// October and owes nothing later; settled as of September, September and
// October of both items are refunded on the voucher. The discount leaves the
// months on the voucher alone; a difference row it adds to a month the
// settlement keeps (August) refuses the clearing, nothing written. Either
// way no settled registration is left with an open receivable.
// The discount leaves the months on the voucher alone, and the clearing
// settles as listed; no settled registration keeps an open receivable.
TEST_P(SettlementStepsTest, ADiscountAppliedBeforeTheClearingLeavesTheVoucherMonthsAlone)
{
    discountBetweenVoucherAndClearing(QDate(2026, 9, 1), false);
}

// A difference row the discount adds to a month the settlement keeps
// (August) refuses the clearing with its message, nothing written.
TEST_P(SettlementStepsTest, ARowAddedBeforeTheClearingRefusesIt)
{
    discountBetweenVoucherAndClearing(QDate(2026, 8, 1), true);
}

// Between the bill (step 1) and the voucher (step 2) another workstation
// applies a discount from September: September and October, paid and about
// to be refunded, carry no voucher yet and get a credit each. The voucher
// refuses, nothing filed: a full refund of those months plus their credits
// would pay the difference out twice.
TEST_P(SettlementStepsTest, ADiscountAppliedBeforeTheVoucherRefusesIt)
{
    sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 3 AND ZJ_SKRQ IS NULL"));
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 250, 调整时间 = '2026-09-01' WHERE 编号 = 'TY2026-00000003'"));
    const VoucherInput v = voucher();   // the window lists, then the steps run
    std::optional<discounts::ApplyResult> applied;
    std::thread other([&applied] {
        try {
            db::WorkerConnection connection;
            applied = discounts::applyRequest(QStringLiteral("TY2026-00000003"), QStringLiteral("1002"), QDate(2026, 12, 14));
        } catch (...) {
        }
    });
    other.join();
    ASSERT_TRUE(applied.has_value());
    ASSERT_GT(applied->differenceRows, 0);

    const QString before = snapshot();
    try {
        SaveRefundVoucher(v);
        ADD_FAILURE() << "the voucher refunded months that were given a credit since they were listed";
    } catch (const StepRefused &e) {
        EXPECT_EQ(e.message(), kRowsChanged);
    }
    EXPECT_EQ(snapshot(), before);
}

// The voucher and the discount at once, on two workstations, with the
// discount taking the registration first: both wait on a third that holds
// it, the discount queued before the voucher. The voucher, second, sees the
// credits and is refused; never a refunded month with a credit.
TEST_P(SettlementStepsTest, AVoucherWaitingOnADiscountIsRefused)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once need a server";
    sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 3 AND ZJ_SKRQ IS NULL"));
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 250, 调整时间 = '2026-09-01' WHERE 编号 = 'TY2026-00000003'"));
    const VoucherInput v = voucher();
    std::atomic<int> filed{0}, refused{0}, applied{0}, other{0};
    // Connections of this database waiting for a lock (the statistics are
    // read afresh: inside a transaction they would stay as first read).
    const auto waiting = [] {
        db::select(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                  "AND datname = current_database()")).toInt();
    };
    const auto waitFor = [&](int n) {
        for (int i = 0; i < 500 && waiting() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(waiting(), n);
    };
    std::optional<std::thread> discount, filing;
    {
        db::Transaction hold;
        db::select(QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = 3 FOR UPDATE"));
        discount.emplace([&] {
            try {
                db::WorkerConnection connection;
                discounts::applyRequest(QStringLiteral("TY2026-00000003"), QStringLiteral("1002"), QDate(2026, 12, 14));
                ++applied;
            } catch (...) {
                ++other;
            }
        });
        waitFor(1);
        filing.emplace([&] {
            try {
                db::WorkerConnection connection;
                SaveRefundVoucher(v);
                ++filed;
            } catch (const StepRefused &) {
                ++refused;
            } catch (...) {
                ++other;
            }
        });
        waitFor(2);
    }   // released: the discount goes first
    discount->join();
    filing->join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(applied.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    // No month carries a voucher and a row added by the discount.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ d WHERE d.DJ_ID = 3 AND d.ZJ_Bdrq IS NOT NULL AND d.ZJ_SKRQ IS NULL "
                                        "AND EXISTS (SELECT 1 FROM WYZJ s WHERE s.DJ_ID = d.DJ_ID AND s.ZJ_LX = d.ZJ_LX "
                                        "AND s.ZJ_CNY = d.ZJ_CNY AND TRIM(s.退款凭证编号) <> '')"))
                  .toInt(),
              0);
}

// A registration listed by its key shows only the rows of its own charge
// items; the clearing compares the same rows. With 0303 no longer a charge
// item of 周涛 (3), his rows of 0303 are neither shown nor counted as added,
// while a row of 0301 added meanwhile refuses the clearing.
namespace {

// 周涛's months of the item no longer his own (0303) that a settlement in
// December would leave behind, settled at the front desk first: November
// collected, December's month removed with the item.
void collectLeftOutMonthsAtTheFrontDesk()
{
    db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-11-20', 收款方式 = '现金', 收款人 = '张敏', 收入 = 50 WHERE ZJ_ID = 200056"));
    db::exec(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = 200057"));
}

} // namespace

TEST_P(SettlementStepsTest, AListingByKeyIsComparedOnItsOwnItems)
{
    sql(QStringLiteral("DELETE FROM 车位收费项目表 WHERE 登记ID = 3 AND 项目代号 = '0303'"));
    ClearInput c;
    c.shown.registrationId = 3;
    c.shown.ownItemsOnly = true;
    for (const LedgerRow &r : LoadLedger(3, true))
        c.shown.rows.insert(r.id, r);
    ASSERT_FALSE(c.shown.rows.contains(200056));   // 0303, 202611
    c.registrationId = 3;
    // As of December: the months of the item no longer its own (0303) that
    // the listing leaves out lie no later than the settlement's month.
    c.adjust = {200040};   // 202611
    c.remove = {200041};   // 202612
    c.settledOn = c.adjustedOn = QDate(2026, 12, 14);
    c.today = QDate(2026, 12, 14);
    c.userId = QStringLiteral("1002");

    // Its months the listing leaves out still to settle (0303's November
    // and December, unpaid): no settlement leaves them behind.
    {
        const QString before = snapshot();
        try {
            ClearLedger(c);
            ADD_FAILURE() << "settled with months of another item still due";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("临时停车费 202611 50.00 元（未收款）"))) << e.message().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
    collectLeftOutMonthsAtTheFrontDesk();

    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (290003, 3, '0301', '202701', 300)"));
    const QString before = snapshot();
    EXPECT_THROW(ClearLedger(c), StepRefused);
    EXPECT_EQ(snapshot(), before);

    sql(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = 290003"));
    ClearLedger(c);
    EXPECT_EQ(settledOnOf(3), QDate(2026, 12, 14));
    EXPECT_TRUE(db::first(QStringLiteral("SELECT ZJ_Jzrq FROM WYZJ WHERE ZJ_ID = 200056"))->isNull(QStringLiteral("ZJ_Jzrq")));
}

// The clearing neither writes off nor removes a month paid by a scan not
// yet confirmed, or held by a scan of unknown outcome: the customer's money
// would be lost with the month. Refused naming the payment or the request,
// nothing written; the front desk settles it first.
TEST_P(SettlementStepsTest, ClearingLeavesMonthsPaidByAScanOrOfUnknownOutcomeToTheFrontDesk)
{
    sql(QStringLiteral("DELETE FROM 车位收费项目表 WHERE 登记ID = 3 AND 项目代号 = '0303'"));
    collectLeftOutMonthsAtTheFrontDesk();
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 600, 3)"));
    ClearInput c;
    c.shown.registrationId = 3;
    c.shown.ownItemsOnly = true;
    for (const LedgerRow &r : LoadLedger(3, true))
        c.shown.rows.insert(r.id, r);
    c.registrationId = 3;
    c.adjust = {200040};   // 202611, written off
    c.remove = {200041};   // 202612, removed
    // As of December: the months of the item no longer its own (0303), left
    // out of the listing, lie no later than the settlement's month.
    c.settledOn = c.adjustedOn = QDate(2026, 12, 14);
    c.today = QDate(2026, 12, 14);
    c.userId = QStringLiteral("1002");
    const QString ledger = QStringLiteral("SELECT ZJ_ID, ZJ_Jzrq, 交易订单号 FROM WYZJ WHERE DJ_ID = 3 ORDER BY ZJ_ID");
    const auto rowsNow = [&] {
        QStringList out;
        for (const db::Row &r : db::select(ledger))
            out << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2);
        return out.join(u'\n');
    };

    struct Case
    {
        const char *what;
        qint64 month;
        bool scan;   // stamped by a scan; else held by a scan of unknown outcome
        const char *named;
    };
    const Case cases[] = {
        {"a month to remove paid by a scan", 200041, true, "交易单号 T1"},
        {"a month to write off paid by a scan", 200040, true, "交易单号 T1"},
        {"a month to remove held by an unknown scan", 200041, false, "条码 134567"},
        {"a month to write off held by an unknown scan", 200040, false, "条码 134567"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        db::Transaction t;   // each case rolled back
        if (k.scan) {
            sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = ?"), {k.month});
        } else {
            const qint64 hold = db::insert(
                QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间) VALUES ('扫码支付', 3, ?, ?)"),
                {QStringLiteral("条码 134567"), db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))},
                QStringLiteral("ID"));
            sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {hold, k.month});
        }
        const QString before = snapshot() + rowsNow();
        try {
            ClearLedger(c);
            ADD_FAILURE() << "the clearing took a month the customer may have paid";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.named))) << e.message().toStdString();
        }
        EXPECT_EQ(snapshot() + rowsNow(), before);
    }
    // Settled at the front desk, the clearing goes through.
    ClearLedger(c);
    EXPECT_EQ(settledOnOf(3), QDate(2026, 12, 14));
}

// The settlement date's rules hold in the clearing itself, whatever the
// window did: not before the registration date, not before the last
// settlement (settling again covers the months generated since).
TEST_P(SettlementStepsTest, ClearingRefusesASettlementDateBeforeTheRegistrationOrTheLastSettlement)
{
    struct Case
    {
        qint64 registration;
        QDate settledOn;
        const char *message;
    };
    const Case cases[] = {
        {1, QDate(2025, 2, 28), "结账日期不能早于登记日期（2025-03-01），请核对"},
        {4, QDate(2026, 9, 30), "结账日期不能早于该登记上次的结账日期（2026-11-30），请核对"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.registration);
        ClearInput c;
        c.shown = shownOf(k.registration);
        c.registrationId = k.registration;
        c.settledOn = c.adjustedOn = k.settledOn;
        c.today = QDate(2026, 12, 14);
        const QString before = snapshot();
        try {
            ClearLedger(c);
            ADD_FAILURE() << "settled as of " << k.settledOn.toString(Qt::ISODate).toStdString();
        } catch (const StepRefused &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(k.message));
        }
        EXPECT_EQ(snapshot(), before);
    }
    // The same day as the last settlement is no earlier.
    ClearInput same;
    same.shown = shownOf(4);
    same.registrationId = 4;
    same.settledOn = same.adjustedOn = QDate(2026, 11, 30);
    same.today = QDate(2026, 12, 14);
    EXPECT_NO_THROW(ClearLedger(same));
}

TEST_P(SettlementStepsTest, TwoWorkstationsClearingAtOnceClearOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    // Nothing to adjust or delete: only the registration row tells the two
    // apart. 吴斌 (4), settled on 2026-11-30, has paid every month up to it,
    // so settling again in December leaves no month after the settlement.
    ClearInput a;
    a.shown = shownOf(4);
    a.registrationId = 4;
    a.settledOn = a.adjustedOn = a.today = QDate(2026, 12, 14);
    a.userId = QStringLiteral("1002");
    ClearInput b = a;
    b.settledOn = QDate(2026, 12, 15);
    EXPECT_EQ(atOnce(std::function<void()>([&] { ClearLedger(a); }), std::function<void()>([&] { ClearLedger(b); })), 1);
    EXPECT_TRUE(settledOnOf(4) == QDate(2026, 12, 14) || settledOnOf(4) == QDate(2026, 12, 15));
}

TEST_P(SettlementStepsTest, AFailureAnywhereInAStepLeavesItsDataAsBefore)
{
    const auto unbill = [&] {
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL, "
                           "收入 = NULL WHERE ZJ_ID IN (200010, 200011)"));
    };
    failEveryStatement([&] { RecordSettlementBill(paperBill()); });
    unbill();
    failEveryStatement([&] { BillRecord b = paperBill(); b.paper = false; RecordSettlementBill(b); });
    unbill();
    failEveryStatement([&] { SaveRefundVoucher(voucher()); });
    sql(QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = NULL WHERE DJ_ID = 3"));
    failEveryStatement([&] { SaveRefundVoucher(voucher(QStringLiteral("02"))); });
    failEveryStatement([&] { ClearLedger(clearing()); });
}

// A registration date moved at another workstation after the run (修改 can
// write it) past the settlement date: every step refuses with the rule's
// message before it writes, under the registration's lock; before, the bill
// and the voucher were written and only the clearing refused.
TEST_P(SettlementStepsTest, ARegistrationDateMovedAfterTheRunRefusesEveryStep)
{
    BillRecord bill = paperBill();            // 郑浩 (1), as of 2026-12-14
    VoucherInput v = voucher();               // 周涛 (3), as of 2026-09-14
    v.shown.settlingAsOf = QDate(2026, 9, 14);
    ClearInput c = clearing();
    std::thread other([] {
        db::WorkerConnection connection;
        db::exec(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = '2026-12-20' WHERE 登记ID = 1"));
        db::exec(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = '2026-10-01' WHERE 登记ID = 3"));
    });
    other.join();
    const QString before = snapshot();
    const auto refusal = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const StepRefused &e) {
            return e.message();
        }
        return QStringLiteral("not refused");
    };
    EXPECT_EQ(refusal([&] { CheckBillBeforePrinting(bill); }), "结账日期不能早于登记日期（2026-12-20），请核对");
    EXPECT_EQ(refusal([&] { RecordSettlementBill(bill); }), "结账日期不能早于登记日期（2026-12-20），请核对");
    EXPECT_EQ(refusal([&] { SaveRefundVoucher(v); }), "结账日期不能早于登记日期（2026-10-01），请核对");
    EXPECT_EQ(refusal([&] { ClearLedger(c); }), "结账日期不能早于登记日期（2026-12-20），请核对");
    EXPECT_EQ(snapshot(), before);
    // Settled as of a date the registration allows, the voucher goes through.
    v.shown.settlingAsOf = QDate(2026, 10, 1);
    EXPECT_NO_THROW(SaveRefundVoucher(v));
}

// A registration cancelled at another workstation after the run, as of a day
// before the settlement date: the settlement would bill or refund months past
// the cancellation and leave a settlement date after it. Every step refuses
// with the rule's message before it writes; as of the cancellation date the
// registration can still be settled.
TEST_P(SettlementStepsTest, ARegistrationCancelledAfterTheRunRefusesEveryStepSettlingLater)
{
    // 吴斌 (4), settled as of 2026-11-30, owes December since; run again as of 2026-12-14.
    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (290001, 4, '0301', '202612', 300)"));
    const ShownState shown = shownOf(4);
    BillRecord bill = paperBill();
    bill.shown = shown;
    bill.collectedIds = {290001};
    bill.total = Money::fromYuan(300);
    bill.lines = {{QStringLiteral("月租停车费"), QStringLiteral("结账补收吴斌(粤B1A004)的月租停车费"), QStringLiteral("6001"),
                   QStringLiteral("0301"), 1, Money::fromYuan(300), Money::fromYuan(300)}};
    VoucherInput v = voucher();
    v.shown = shown;
    v.refundedIds.clear();
    ClearInput c;
    c.shown = shown;
    c.registrationId = 4;
    c.settledOn = c.adjustedOn = c.today = QDate(2026, 12, 14);
    c.userId = QStringLiteral("1002");
    std::optional<registration_changes::CancelStatus> cancelled;
    std::thread other([&cancelled] {
        db::WorkerConnection connection;
        cancelled = registration_changes::CancelRegistration(4, QStringLiteral("2026-12-01"), QString(), QString()).status;
    });
    other.join();
    ASSERT_EQ(cancelled, registration_changes::CancelStatus::Cancelled);
    const QString before = snapshot();
    const auto refusal = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const StepRefused &e) {
            return e.message();
        }
        return QStringLiteral("not refused");
    };
    const QString rule = QStringLiteral("结账日期不能晚于该登记的注销日期（2026-12-01），请核对");
    EXPECT_EQ(refusal([&] { CheckBillBeforePrinting(bill); }), rule);
    EXPECT_EQ(refusal([&] { RecordSettlementBill(bill); }), rule);
    EXPECT_EQ(refusal([&] { SaveRefundVoucher(v); }), rule);
    EXPECT_EQ(refusal([&] { ClearLedger(c); }), rule);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT ZJ_SKRQ FROM WYZJ WHERE ZJ_ID = 290001"))->isNull(QStringLiteral("ZJ_SKRQ")));
    EXPECT_EQ(settledOnOf(4), QDate(2026, 11, 30));
    c.settledOn = c.adjustedOn = QDate(2026, 12, 1);
    EXPECT_NO_THROW(ClearLedger(c));
    EXPECT_EQ(settledOnOf(4), QDate(2026, 12, 1));
}

// The clearing neither writes off nor removes a month billed in advance: the
// customer holds a bill for it. Refused naming the bill, nothing written.
TEST_P(SettlementStepsTest, ClearingRefusesAMonthBilledInAdvance)
{
    for (const qint64 month : {200012, 200013}) {   // written off, removed
        SCOPED_TRACE(month);
        db::Transaction t;   // each case rolled back
        sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012009', 票据入库单编号 = 'FP2026-0101' WHERE ZJ_ID = ?"), {month});
        const QString before = snapshot();
        try {
            ClearLedger(clearing());
            ADD_FAILURE() << "the clearing took a month billed in advance";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().startsWith("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012009）")) << e.message().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

// Nor does it write off or remove a month a bill was printed for and never
// recorded (the customer may have paid with it): refused naming the bill.
TEST_P(SettlementStepsTest, ClearingRefusesAMonthOfABillPrintedAndNotRecorded)
{
    for (const qint64 month : {200012, 200013}) {   // written off, removed
        SCOPED_TRACE(month);
        db::Transaction t;   // each case rolled back
        collection::PrintedBill kept;
        kept.DJ_ID = 1;
        kept.receivables = {month};
        kept.amount = Money::fromYuan(300);
        kept.batch = QStringLiteral("FP2026-0101");
        kept.number = QStringLiteral("00012009");
        kept.what = QStringLiteral("收款没有记录");
        kept.user = QStringLiteral("张敏");
        kept.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        collection::KeepPrintedBill(kept);
        const QString before = snapshot();
        try {
            ClearLedger(clearing());
            ADD_FAILURE() << "the clearing took a month a bill was printed for";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().startsWith((month == 200012 ? QStringLiteral("202612") : QStringLiteral("202701")) +
                                               QStringLiteral(" 已打印过票据 FP2026-0101 00012009")))
                << e.message().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

// A month billed in advance is billed again by the settlement only when the
// user chose so: refused before printing and at recording, naming the bill.
// Chosen, the bill issued in advance is voided with the settlement's bill,
// in its transaction, and its month not collected by it loses its number.
TEST_P(SettlementStepsTest, TheBillRefusesAMonthBilledInAdvanceUnlessChosen)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 600, DJ_ID = 1, 开票部门编号 = 'D01' "
                       "WHERE ID = 200009"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012009', 票据入库单编号 = 'FP2026-0101', 收入 = 300 WHERE ZJ_ID IN (200011, 200012)"));
    BillRecord b = paperBill();
    const QString before = snapshot();
    for (const auto &step : {std::function<void()>([&] { CheckBillBeforePrinting(b); }),
                             std::function<void()>([&] { RecordSettlementBill(b); })}) {
        try {
            step();
            ADD_FAILURE() << "a second bill over a bill issued in advance, unasked";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().contains("票据号码 00012009")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(snapshot(), before);
    for (const collection::AdvanceBill &a : collection::AdvanceBillsOver(b.collectedIds))
        b.advanceOver << collection::VoidOf(a, {});
    ASSERT_EQ(b.advanceOver.size(), 1);
    RecordSettlementBill(b);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 发票号码 FROM WYZJ WHERE ZJ_ID = 200011 AND ZJ_SKRQ IS NOT NULL")).toString(),
              b.number);
    const db::Row advance = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200009"));
    EXPECT_FALSE(advance.isNull("作废日期"));
    EXPECT_EQ(advance.text("作废原因"), kAnotherBillRecorded);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200012 AND 发票号码 IS NULL AND 收入 IS NULL "
                                        "AND ZJ_SKRQ IS NULL"))
                  .toInt(),
              1);
}

// A settlement invoice kept as printed and not recorded is settled only by
// the recording that records it, in its transaction: a recording that fails
// at any statement leaves it kept. A kept bill the user did not choose to
// bill over refuses the bill; one chosen is settled with it.
TEST_P(SettlementStepsTest, AKeptPrintIsSettledOnlyWithTheRecording)
{
    BillRecord b = paperBill();
    b.paper = false;
    b.user = QStringLiteral("李强");
    const auto keep = [&](const QString &number) {
        return KeepPrint({1, b.collectedIds, b.total, b.user}, QStringLiteral("FP2026-0101"), number, kPrintedNotRecorded);
    };
    const auto answerOf = [](qint64 id) {
        return db::scalar(QStringLiteral("SELECT COALESCE(核实结果, '') FROM 待核实事项 WHERE ID = ?"), {id}).toString();
    };
    const qint64 earlier = keep(QStringLiteral("00012005"));   // an earlier print, not recorded
    b.keptBill = keep(b.number);
    const QString before = snapshot();
    for (const auto &step : {std::function<void()>([&] { CheckBillBeforePrinting(b); }),
                             std::function<void()>([&] { RecordSettlementBill(b); })}) {
        try {
            step();
            ADD_FAILURE() << "billed over a kept bill nobody chose to bill over";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().startsWith("所选月份已打印过票据 FP2026-0101 00012005")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(snapshot(), before);

    b.anotherOver = {earlier};
    for (int n = 1;; ++n) {
        db::failStatementAfter(n);
        bool threw = false;
        try {
            RecordSettlementBill(b);
        } catch (const std::exception &) {
            threw = true;
        }
        db::failStatementAfter(0);
        if (!threw)
            break;
        ASSERT_EQ(snapshot(), before) << n;
        ASSERT_EQ(answerOf(b.keptBill), "") << n;
        ASSERT_EQ(answerOf(earlier), "") << n;
        ASSERT_LT(n, 60);
    }
    EXPECT_EQ(answerOf(b.keptBill), "已记录收款");
    EXPECT_EQ(answerOf(earlier), kAnotherBillPrinted);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实人 FROM 待核实事项 WHERE ID = ?"), {b.keptBill}).toString(), "李强");
}

namespace {

struct RecordingAgainstPrint
{
    int recorded = 0, refused = 0, kept = 0, other = 0;
    QString failure;
};

// A third workstation holds `heldMonth`; the settlement's recording of `b`
// is let wait on it first, then a print of the same months being kept under
// `number` at another workstation; the month is then released. Each runs on
// a connection of its own (PostgreSQL).
RecordingAgainstPrint RaceRecordingAgainstPrint(const BillRecord &b, qint64 heldMonth, const QString &number)
{
    const PrintContext print{1, b.collectedIds, b.total, QStringLiteral("王芳")};
    std::atomic<int> recorded{0}, refused{0}, kept{0}, other{0};
    QString failure;
    PrintRefusal refusal;
    const auto waiting = [] {
        db::select(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                         "AND datname = current_database()"))
            .toInt();
    };
    const auto waitFor = [&](int n) {
        for (int i = 0; i < 500 && waiting() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(waiting(), n);
    };
    std::optional<std::thread> recording, printing;
    {
        db::Transaction hold;
        db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = ? FOR UPDATE"), {heldMonth});
        recording.emplace([&] {
            try {
                db::WorkerConnection connection;
                RecordSettlementBill(b);
                ++recorded;
            } catch (const StepRefused &e) {
                failure = e.message();
                ++other;
            } catch (const db::Error &e) {
                failure = e.text();
                ++other;
            }
        });
        waitFor(1);
        printing.emplace([&] {
            try {
                db::WorkerConnection connection;
                if (KeepPrintOfUnpaidMonths(print, QStringLiteral("FP2026-0101"), number, kPrinting, {}, &refusal))
                    ++kept;
                else
                    ++refused;
            } catch (const db::Error &e) {
                failure = e.text();
                ++other;
            }
        });
        waitFor(2);
    }   // released: the recording goes first
    recording->join();
    printing->join();
    return {recorded.load(), refused.load(), kept.load(), other.load(), failure};
}

} // namespace

// A kept e-invoice issued by the service is never billed over by the
// settlement's bill, even when named among the bills chosen to bill over: it
// is settled only by the cashier saying it was red-reversed. Refused before
// printing and at the recording, with nothing written.
TEST_P(SettlementStepsTest, AKeptEInvoiceIsNeverSettledByTheSettlementsBill)
{
    BillRecord b = paperBill();
    collection::PrintedBill e;
    e.DJ_ID = 1;
    e.receivables = b.collectedIds;
    e.amount = b.total;
    e.batch = QStringLiteral("044002100111");
    e.number = QStringLiteral("31415926");
    e.what = collection::EInvoiceNotRecorded();
    e.user = QStringLiteral("张敏");
    e.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    const qint64 kept = collection::KeepPrintedBill(e);
    b.anotherOver = {kept};
    const QString before = snapshot();
    for (const auto &step : {std::function<void()>([&] { CheckBillBeforePrinting(b); }),
                             std::function<void()>([&] { RecordSettlementBill(b); })}) {
        try {
            step();
            ADD_FAILURE() << "billed over a kept e-invoice not said red-reversed";
        } catch (const StepRefused &e) {
            EXPECT_TRUE(e.message().startsWith("电子发票 044002100111 31415926 已在电子发票平台开出，还没有冲红"))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(collection::HoldOpen(kept));
}

// The settlement's recording and a print being kept at another workstation
// take the bill numbers before the months, in one order. Here the print
// names the number of a bill kept over the same months, which the recording
// bills over (and so voids): both wait on a third workstation holding a
// month, the recording queued first. The recording goes through; the print
// waits for it and is then refused in plain words, never ended by a
// deadlock between the two.
TEST_P(SettlementStepsTest, APrintOfAKeptNumberWaitsForTheRecordingThatVoidsIt)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once need a server";
    BillRecord b = paperBill();
    b.paper = false;
    b.user = QStringLiteral("李强");
    const qint64 earlier = KeepPrint({1, b.collectedIds, b.total, b.user}, QStringLiteral("FP2026-0101"),
                                     QStringLiteral("00012005"), kPrintedNotRecorded);
    b.anotherOver = {earlier};

    const RecordingAgainstPrint race = RaceRecordingAgainstPrint(b, 200010, QStringLiteral("00012005"));
    EXPECT_EQ(race.other, 0) << race.failure.toStdString();
    EXPECT_EQ(race.recorded, 1);
    EXPECT_EQ(race.refused, 1);
    EXPECT_EQ(race.kept, 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011) AND ZJ_SKRQ IS NOT NULL "
                                        "AND 发票号码 = ?"),
                         {b.number})
                  .toInt(),
              2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005' "
                                        "AND 作废日期 IS NOT NULL"))
                  .toInt(),
              1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = ? AND 核实时间 IS NULL"),
                         {collection::hold::printedBill()})
                  .toInt(),
              0);
}

// The months too are taken in one order, their keys', by the recording and
// by a print being kept at another workstation. Here the stored order of the
// months differs from their keys' (the first was written again since), the
// print holds the first and waits for the second, which a third workstation
// holds and the recording waits for: the recording, once let in, waits for
// the print or goes first, never meets it crosswise.
TEST_P(SettlementStepsTest, ThePrintAndTheRecordingTakeTheMonthsInKeyOrder)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once need a server";
    BillRecord b = paperBill();
    sql(QStringLiteral("UPDATE WYZJ SET updatedate = updatedate WHERE ZJ_ID = 200010"));
    const auto free = db::first(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 开票日期 IS NULL "
                                               "AND 作废日期 IS NULL AND 票据编号 <> ? ORDER BY 票据编号"),
                                {b.number});
    ASSERT_TRUE(free.has_value());

    const RecordingAgainstPrint race = RaceRecordingAgainstPrint(b, 200011, free->text(0));
    EXPECT_EQ(race.other, 0) << race.failure.toStdString();
    EXPECT_EQ(race.recorded, 1);
    EXPECT_EQ(race.refused, 1);
    EXPECT_EQ(race.kept, 0);
}

// The clearing takes every month it checks in one statement, in key order,
// as a desk collecting some of them does. Here a third workstation holds
// the registration's first month, which the clearing's check of the
// listing waits for; a desk collecting the month before the clearing's and
// that one takes them meanwhile. Released, the clearing waits for the desk
// or goes first; neither is ended by a deadlock between the two.
TEST_P(SettlementStepsTest, TheClearingTakesTheMonthsItChecksInKeyOrder)
{
    if (!isPostgres())
        GTEST_SKIP() << "three workstations at once need a server";
    const qint64 first = db::scalar(QStringLiteral("SELECT MIN(ZJ_ID) FROM WYZJ WHERE DJ_ID = 1")).toLongLong();
    ASSERT_LT(first, 200011);
    const ClearInput c = clearing();
    std::atomic<int> cleared{0}, refused{0}, collected{0}, failed{0};
    QString failure;
    std::mutex failureLock;
    const auto fail = [&](const QString &why) {
        const std::lock_guard<std::mutex> lock(failureLock);
        failure += why + u'\n';
        ++failed;
    };
    const auto waiting = [] {
        db::select(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                         "AND datname = current_database()"))
            .toInt();
    };
    std::optional<std::thread> clearingRun, desk;
    {
        db::Transaction hold;
        db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = ? FOR UPDATE"), {first});
        clearingRun.emplace([&] {
            try {
                db::WorkerConnection connection;
                ClearLedger(c);
                ++cleared;
            } catch (const StepRefused &) {
                ++refused;
            } catch (const db::Error &e) {
                fail(e.text());
            }
        });
        for (int i = 0; i < 500 && waiting() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(waiting(), 1);
        std::atomic<bool> done{false};
        desk.emplace([&] {
            try {
                db::WorkerConnection connection;
                db::Transaction t;
                collection::LockMonths({200012, 200011});
                t.commit();
                ++collected;
            } catch (const db::Error &e) {
                fail(e.text());
            }
            done = true;
        });
        for (int i = 0; i < 100 && !done && waiting() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }   // released
    clearingRun->join();
    desk->join();
    EXPECT_EQ(failed.load(), 0) << failure.toStdString();
    EXPECT_EQ(collected.load(), 1);
    EXPECT_EQ(cleared.load() + refused.load(), 1);
}

VT_DB_TESTS(SettlementStepsTest);
