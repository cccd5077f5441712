// The writes of the settlement steps on both engines: the paper bill, the
// refund voucher with each kind of approval path, the clearing of the ledger
// with the registration marked settled, and a failure injected at every
// statement of each step leaving that step's data as before.
#include "common/db.h"
#include "platform/clock.h"
#include "settlement/settlement_store.h"
#include "support/test_db.h"

using namespace settlement;

namespace {

// Everything a step may touch, as one text.
QString snapshot()
{
    QStringList out;
    const QStringList queries = {
        QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, ZJ_Jzrq, ZJ_Tzrq, ZJ_Tkrq, 发票号码, 票据入库单编号, 退款凭证编号 FROM WYZJ "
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
};

} // namespace

TEST_P(SettlementStepsTest, PaperBillIsRecordedOnceItsNumberIsFree)
{
    const BillRecord b = paperBill();
    RecordBill(b);
    const auto bill = db::first(QStringLiteral("SELECT 开票日期, 付款人, 金额, 收款人, 开票部门编号 FROM 票据 WHERE ID = ?"), {b.billId});
    EXPECT_EQ(bill->text(QStringLiteral("付款人")), "郑浩");
    EXPECT_EQ(bill->money(QStringLiteral("金额")), Money::fromYuan(600));
    EXPECT_EQ(bill->text(QStringLiteral("开票部门编号")), "D01");
    const auto line = db::first(QStringLiteral("SELECT 数量, 单价, 金额, 科目代号, 收费项目代号, 单位, 非日常 FROM 票据开票数据 WHERE 票据ID = ?"), {b.billId});
    EXPECT_EQ(line->toInt(QStringLiteral("数量")), 2);
    EXPECT_EQ(line->money(QStringLiteral("金额")), Money::fromYuan(600));
    EXPECT_TRUE(line->isNull(QStringLiteral("单位")));
    // The paper bill leaves the ledger to the clearing.
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 发票号码 FROM WYZJ WHERE ZJ_ID = 200010"))->isNull(QStringLiteral("发票号码")));

    // The same number a second time (another workstation took it): refused, nothing written.
    const QString before = snapshot();
    EXPECT_THROW(RecordBill(b), StepRefused);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementStepsTest, PrintedBillStampsTheCollectedRows)
{
    BillRecord b = paperBill();
    b.stampLedger = true;
    RecordBill(b);
    for (const db::Row &r : db::select(QStringLiteral("SELECT 发票号码, 票据入库单编号, ZJ_SKRQ FROM WYZJ WHERE ZJ_ID IN (200010, 200011)"))) {
        EXPECT_EQ(r.text(0), b.number);
        EXPECT_EQ(r.text(1), "FP2026-0101");
        EXPECT_TRUE(r.isNull(QStringLiteral("ZJ_SKRQ")));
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

TEST_P(SettlementStepsTest, ClearingSettlesTheLedgerAndTheRegistrationTogether)
{
    ClearLedger(clearing());
    const auto collected = db::first(QStringLiteral("SELECT ZJ_SKRQ, 发票号码 FROM WYZJ WHERE ZJ_ID = 200010"));
    EXPECT_EQ(collected->date(QStringLiteral("ZJ_SKRQ")), QDate(2026, 12, 14));
    EXPECT_EQ(collected->text(QStringLiteral("发票号码")), "00000001");
    EXPECT_EQ(db::first(QStringLiteral("SELECT ZJ_Jzrq FROM WYZJ WHERE ZJ_ID = 200012"))->date(QStringLiteral("ZJ_Jzrq")), QDate(2026, 12, 14));
    EXPECT_FALSE(db::first(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 200013")).has_value());
    EXPECT_EQ(db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = 1"))->date(QStringLiteral("结账日期")), QDate(2026, 12, 14));

    // A second clearing (another workstation settled first) is refused whole.
    const QString before = snapshot();
    ClearInput again = clearing();
    again.collect.clear();
    again.adjust.clear();
    again.remove.clear();
    EXPECT_THROW(ClearLedger(again), StepRefused);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementStepsTest, ClearingRefusesRowsChangedMeanwhile)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-01' WHERE ZJ_ID = 200011"));
    const QString before = snapshot();
    EXPECT_THROW(ClearLedger(clearing()), StepRefused);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementStepsTest, AFailureAnywhereInAStepLeavesItsDataAsBefore)
{
    failEveryStatement([&] { RecordBill(paperBill()); });
    failEveryStatement([&] { BillRecord b = paperBill(); b.stampLedger = true; RecordBill(b); });
    failEveryStatement([&] { SaveRefundVoucher(voucher()); });
    failEveryStatement([&] { SaveRefundVoucher(voucher(QStringLiteral("02"))); });
    failEveryStatement([&] { ClearLedger(clearing()); });
}

VT_DB_TESTS(SettlementStepsTest);
