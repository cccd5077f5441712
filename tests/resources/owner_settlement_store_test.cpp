#include "other_workstation.h"
#include "platform/clock.h"
#include "resources/owner_settlement_store.h"
#include "support/test_db.h"

#include <tuple>

using namespace settlement;

namespace {

class OwnerSettlementStore : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clock_::setFixed(QDateTime(QDate(2026, 7, 15), QTime(10, 0)));
        sql("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('TC01', '车位管理费', '停车收费')");
        sql("INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, 产权人ID) VALUES (1, '01', 'A', '001', 10)");
        sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人) VALUES (10, 1, '陈建国')");
        sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人) VALUES (11, 1, '林小红')");
        sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人) VALUES (12, 1, '无应收')");
        add(100, 10, "TC01", "202603", "100", false);          // unpaid before S: 补收
        add(101, 10, "TC01", "202604", "100", true);           // 不变
        add(102, 10, "TC01", "202605", "100", false);          // 调整 (S)
        add(103, 10, "TC01", "202606", "100", true);           // 退款
        add(104, 10, "TC01", "202607", "100", false);          // 调整 (A)
        add(105, 10, "TC01", "202608", "100", false);          // 删除
        add(106, 10, "TC01", "202602", "100", false, true);    // settled earlier: Ok
        add(107, 10, "ZZ99", "202609", "50", false);           // item missing from SETUPSFXM: 删除
        add(108, 11, "TC01", "202608", "100", false);          // another ownership
    }

    void add(int id, int cw, const char *item, const char *month, const char *amount, bool paid, bool settled = false)
    {
        sql("INSERT INTO WYZJ (ZJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, ZJ_Jzrq) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {id, cw, QString::fromLatin1(item), QString::fromLatin1(month), QString::fromLatin1(amount),
             paid ? db::dateValue(QDate(2026, 1, 10)) : QVariant(),
             settled ? db::dateValue(QDate(2026, 2, 28)) : QVariant()});
    }

    static QDate settlementDay() { return QDate(2026, 5, 20); }
    static bool exists(int id) { return db::first("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = ?", {id}).has_value(); }
    static db::Row wyzj(int id) { return *db::first("SELECT * FROM WYZJ WHERE ZJ_ID = ?", {id}); }
    static QVariant settledOn(int ownership)
    {
        return db::scalar("SELECT 结账日期 FROM 车位产权 WHERE ID = ?", {ownership});
    }
    static int unsettledRows() { return db::scalar("SELECT COUNT(*) FROM WYZJ WHERE ZJ_Jzrq IS NULL").toInt(); }
};

TEST_P(OwnerSettlementStore, ListsEveryReceivableOfTheOwnershipAlsoWithAMissingItem)
{
    const QList<SettlementRow> rows = LoadOwnershipReceivables(10);
    QStringList seen;
    for (const auto &r : rows)
        seen << r.itemName + u':' + r.month + u':' + r.action;
    EXPECT_EQ(seen, (QStringList{"车位管理费:202602:Ok", "车位管理费:202603:", "车位管理费:202604:",
                                 "车位管理费:202605:", "车位管理费:202606:", "车位管理费:202607:",
                                 "车位管理费:202608:", "ZZ99:202609:"}));
    EXPECT_EQ(rows.at(1).amount.toString(2), QStringLiteral("100.00"));
    EXPECT_TRUE(rows.at(2).paid());
    EXPECT_FALSE(rows.at(1).paid());
}

TEST_P(OwnerSettlementStore, RefusedWhileAMonthIsToBeCollectedThenAppliedInFull)
{
    OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    EXPECT_EQ(s.settlementMonth, QStringLiteral("202605"));
    EXPECT_EQ(s.adjustmentMonth, QStringLiteral("202607"));
    EXPECT_EQ(s.totals.receivable.toString(2), QStringLiteral("100.00"));
    EXPECT_EQ(s.totals.refund.toString(2), QStringLiteral("100.00"));
    const int before = unsettledRows();
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::RowsToCollect);
    EXPECT_EQ(unsettledRows(), before);
    EXPECT_TRUE(settledOn(10).isNull());

    // The cashier collects March; "结账" reads the receivables again.
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    EXPECT_EQ(s.totals.receivable.toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Applied);

    for (int adjusted : {102, 104}) {
        const db::Row r = wyzj(adjusted);
        EXPECT_EQ(r.date("ZJ_Jzrq"), settlementDay()) << adjusted;
        EXPECT_EQ(r.date("ZJ_Tzrq"), QDate(2026, 7, 15)) << adjusted;
        EXPECT_TRUE(r.isNull("ZJ_Tkrq")) << adjusted;
        EXPECT_TRUE(r.isNull("ZJ_SKRQ")) << adjusted;
    }
    EXPECT_FALSE(exists(105));
    EXPECT_FALSE(exists(107));
    const db::Row refunded = wyzj(103);
    EXPECT_EQ(refunded.date("ZJ_Jzrq"), settlementDay());
    EXPECT_EQ(refunded.date("ZJ_Tkrq"), QDate(2026, 7, 15));
    for (int untouched : {100, 101}) {   // paid before the settlement month
        EXPECT_TRUE(wyzj(untouched).isNull("ZJ_Jzrq")) << untouched;
        EXPECT_TRUE(wyzj(untouched).isNull("ZJ_Tzrq")) << untouched;
    }
    EXPECT_EQ(wyzj(106).date("ZJ_Jzrq"), QDate(2026, 2, 28));
    EXPECT_TRUE(wyzj(106).isNull("ZJ_Tzrq"));
    EXPECT_TRUE(wyzj(108).isNull("ZJ_Jzrq"));   // another ownership's row
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = 10")->date("结账日期"), settlementDay());
    EXPECT_TRUE(settledOn(11).isNull());

    // Shown again: the settled rows read "Ok", the months kept as they were do not.
    QStringList words;
    for (const auto &r : LoadOwnershipReceivables(10))
        words << r.month + u':' + r.action;
    EXPECT_EQ(words, (QStringList{"202602:Ok", "202603:", "202604:", "202605:Ok", "202606:Ok", "202607:Ok"}));
}

TEST_P(OwnerSettlementStore, KeepingRefundRowsStillAdjustsAndDeletes)
{
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    const OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    EXPECT_EQ(ApplyOwnershipSettlement(s, true), ApplyOutcome::Applied);
    EXPECT_TRUE(wyzj(103).isNull("ZJ_Jzrq"));
    EXPECT_TRUE(wyzj(103).isNull("ZJ_Tkrq"));
    EXPECT_EQ(wyzj(102).date("ZJ_Jzrq"), settlementDay());
    EXPECT_FALSE(exists(105));
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = 10")->date("结账日期"), settlementDay());
}

TEST_P(OwnerSettlementStore, AMonthPaidAfterClassifyingIsNeverDeleted)
{
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    ASSERT_EQ(s.rows.at(6).month, QStringLiteral("202608"));
    ASSERT_EQ(s.rows.at(6).action, QStringLiteral("删除"));

    // August is collected at the front desk between "结账" and "结账确定".
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 105", {db::dateValue(QDate(2026, 7, 15))});
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Changed);
    ASSERT_TRUE(exists(105));
    EXPECT_FALSE(wyzj(105).isNull("ZJ_SKRQ"));
    EXPECT_TRUE(wyzj(102).isNull("ZJ_Jzrq"));   // nothing else was written either
    EXPECT_TRUE(exists(107));
    EXPECT_TRUE(settledOn(10).isNull());

    // Classified again, the paid month is refunded.
    s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    EXPECT_EQ(s.rows.at(6).action, QStringLiteral("退款"));
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Applied);
    ASSERT_TRUE(exists(105));
    EXPECT_EQ(wyzj(105).date("ZJ_Tkrq"), QDate(2026, 7, 15));
}

TEST_P(OwnerSettlementStore, OtherChangesMeanwhileWriteNothing)
{
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    // Each change meanwhile, and how the fixture is put back after it.
    const QList<std::pair<QString, QString>> changes = {
        {"INSERT INTO WYZJ (ZJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (120, 10, 'TC01', '202609', 100)",
         "DELETE FROM WYZJ WHERE ZJ_ID = 120"},
        {"DELETE FROM WYZJ WHERE ZJ_ID = 104",
         "INSERT INTO WYZJ (ZJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (104, 10, 'TC01', '202607', 100)"},
        {"UPDATE WYZJ SET ZJ_Jzrq = '2026-06-01' WHERE ZJ_ID = 102", "UPDATE WYZJ SET ZJ_Jzrq = NULL WHERE ZJ_ID = 102"},
        // Found only after the receivables were written: those writes are undone too.
        {"UPDATE 车位产权 SET 结账日期 = '2026-06-01' WHERE ID = 10", "UPDATE 车位产权 SET 结账日期 = NULL WHERE ID = 10"},
    };
    for (const auto &[change, revert] : changes) {
        const OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
        sql(change);
        const int before = unsettledRows();
        EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Changed) << change.toStdString();
        EXPECT_EQ(unsettledRows(), before) << change.toStdString();
        EXPECT_TRUE(exists(105)) << change.toStdString();
        EXPECT_TRUE(wyzj(103).isNull("ZJ_Tkrq")) << change.toStdString();
        sql(revert);
    }
}

// A month added for the ownership while "结账确定" runs: the other
// workstation holds the ownership's row while it adds the month, and commits
// once this one waits for that row. The month is never left unsettled after
// the ownership's settlement: the months left open are compared inside the
// transaction, after the ownership's row is taken.
TEST_P(OwnerSettlementStore, AMonthAddedWhileApplyingStopsIt)
{
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    const OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    const int before = unsettledRows();
    ApplyOutcome outcome = ApplyOutcome::Applied;
    {
        OtherWorkstation other({
            {QStringLiteral("UPDATE 车位产权 SET 产权人 = 产权人 WHERE ID = 10"), {}},
            {QStringLiteral("INSERT INTO WYZJ (ZJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (120, 10, 'TC01', '202610', 100)"), {}},
        });
        outcome = ApplyOwnershipSettlement(s, false);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(outcome, ApplyOutcome::Changed);
    EXPECT_TRUE(settledOn(10).isNull());
    EXPECT_EQ(unsettledRows(), before + 1);
    EXPECT_TRUE(exists(105));
    EXPECT_TRUE(wyzj(102).isNull("ZJ_Jzrq"));
}

// A month whose money may have moved at the front desk is neither deleted
// nor settled: paid by a scan whose collection is not yet confirmed, held by
// a scan or e-invoice whose outcome is not known, billed in advance, or
// under a bill kept as printed. The settlement is refused naming the month,
// and nothing is written, until the front desk has closed what stands over
// it (the customer's money or bill would otherwise go with the month).
TEST_P(OwnerSettlementStore, AMonthWhoseMoneyMayHaveMovedStopsTheSettlement)
{
    sql("UPDATE WYZJ SET ZJ_SKRQ = ? WHERE ZJ_ID = 100", {db::dateValue(QDate(2026, 7, 14))});
    const auto hold = [](const char *kind, int month) {
        return QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 发生时间, 经办人) VALUES ('%1', 0, '%2', 100, "
                              "'2026-07-14 09:00:00', '张敏'); "
                              "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(ID), %3 FROM 待核实事项")
            .arg(QString::fromUtf8(kind), month == 105 ? QStringLiteral("202608") : QStringLiteral("202605"))
            .arg(month);
    };
    const QString noHolds = QStringLiteral("DELETE FROM 待核实事项应收; DELETE FROM 待核实事项");
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 105",
         "UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = 105", "202608"},
        {hold("电子发票", 105), noHolds, "202608"},
        {hold("扫码支付", 102), noHolds, "202605"},
        {"UPDATE WYZJ SET 发票号码 = '00000001', 票据入库单编号 = 'B1' WHERE ZJ_ID = 104",
         "UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL WHERE ZJ_ID = 104", "202607"},
        {hold("已打印票据", 105), noHolds, "202608"},
    };
    for (const auto &[change, revert, month] : cases) {
        // Made before "结账" or between it and "结账确定": refused either way.
        for (bool meanwhile : {false, true}) {
            if (!meanwhile)
                for (const QString &st : change.split(QStringLiteral("; ")))
                    sql(st);
            const OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
            if (meanwhile)
                for (const QString &st : change.split(QStringLiteral("; ")))
                    sql(st);
            const int before = unsettledRows();
            QString why;
            EXPECT_EQ(ApplyOwnershipSettlement(s, false, &why), ApplyOutcome::Held) << change.toStdString();
            EXPECT_TRUE(why.contains(month)) << why.toStdString();
            EXPECT_EQ(unsettledRows(), before) << change.toStdString();
            EXPECT_TRUE(exists(105)) << change.toStdString();
            EXPECT_TRUE(exists(107)) << change.toStdString();
            EXPECT_TRUE(settledOn(10).isNull()) << change.toStdString();
            for (const QString &st : revert.split(QStringLiteral("; ")))
                sql(st);
        }
    }
    // Closed at the front desk, the settlement goes through.
    const OwnershipSettlement s = ClassifyOwnershipSettlement(10, settlementDay(), clock_::today());
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Applied);
    EXPECT_FALSE(exists(105));
}

TEST_P(OwnerSettlementStore, AnOwnershipWithoutReceivablesGetsOnlyItsDate)
{
    const OwnershipSettlement s = ClassifyOwnershipSettlement(12, settlementDay(), clock_::today());
    EXPECT_TRUE(s.rows.isEmpty());
    EXPECT_EQ(s.totals.net().toString(2), QStringLiteral("0.00"));
    const qint64 before = db::statementCount();
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Applied);
    EXPECT_LE(db::statementCount() - before, 2);
    EXPECT_EQ(db::first("SELECT 结账日期 FROM 车位产权 WHERE ID = 12")->date("结账日期"), settlementDay());
}

} // namespace

VT_DB_TESTS(OwnerSettlementStore);
