// The ledger's invariants see what they are there to catch: a sound ledger
// of two payers passes, and each case below breaks one invariant on purpose
// (written straight into the tables, as no path of the program may) and
// finds it named by the check; the ledger is then put back, so that the
// fixture's own tear-down passes.
#include "common/db.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace {

// Builds a small ledger whose invariants all hold, then breaks one at a time and rebuilds it from
// empty tables.
class LedgerInvariantsTest : public DbTest
{
protected:
    // Registration 1: 202601 and 202602 paid by scan payment T1 under bill
    // B1 0001; 202603 billed in advance (B1 0002), unpaid; 202604 unpaid;
    // 202605 unpaid, held by a print kept under B1 0004 and by a VAT export
    // known only by its document. Registration 2: 202601 collected in cash
    // under B1 0003; 202602 and 202603 paid by two payments answered
    // without a merchant order number, waiting for their confirmation.
    // B1 0005 is free.
    void seed()
    {
        // Two registrations under one management office and garage, with nothing set for
        // settlement or cancellation.
        sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 登记日期) VALUES (1, '01', '1', '2025-01-01')"));
        sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 登记日期) VALUES (2, '01', '1', '2025-01-01')"));
        // Binds ten values in order: ZJ_ID, DJ_ID, month, collection date, method, income, bill
        // number, bill stock number, payment number and merchant order number. The item is always
        // 0301 and the amount always 100.
        const QString month = QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式, 收入, "
                                             "发票号码, 票据入库单编号, 交易订单号, 商户订单号) "
                                             "VALUES (?, ?, '0301', ?, 100, ?, ?, ?, ?, ?, ?, ?)");
        // A null QVariant binds SQL NULL, for an unpaid or unstamped field.
        const QVariant none;
        // A collected month: the same collection date, income 100, a bill of stock B1, and
        // optionally the scan payment that paid it.
        const auto paid = [&](int id, int dj, const char *m, const char *method, const char *number, const QVariant &scan,
                              const QVariant &merchant) {
            sql(month, {id, dj, QString::fromUtf8(m), QStringLiteral("2026-02-01"), QString::fromUtf8(method), 100,
                        QString::fromUtf8(number), QStringLiteral("B1"), scan, merchant});
        };
        // Months 11 and 12 share payment T1 and bill 0001: two months of 100 against a payment and
        // a bill of 200 each.
        paid(11, 1, "202601", "微信", "0001", QStringLiteral("T1"), QStringLiteral("M1"));
        paid(12, 1, "202602", "微信", "0001", QStringLiteral("T1"), QStringLiteral("M1"));
        // Month 13 is unpaid but carries bill 0002, which is marked as issued in advance (预开 1)
        // below.
        sql(month, {13, 1, QStringLiteral("202603"), none, none, 100, QStringLiteral("0002"), QStringLiteral("B1"), none, none});
        sql(month, {14, 1, QStringLiteral("202604"), none, none, none, none, none, none, none});
        sql(month, {15, 1, QStringLiteral("202605"), none, none, none, none, none, none, none});
        paid(21, 2, "202601", "现金", "0003", none, none);
        // Months 22 and 23 are unpaid but stamped with T8 and T9. The merchant order number is an
        // empty string, not NULL, matching the two payments recorded with ''.
        sql(month, {22, 2, QStringLiteral("202602"), none, none, none, none, none, QStringLiteral("T8"), QString()});
        sql(month, {23, 2, QStringLiteral("202603"), none, none, none, none, none, QStringLiteral("T9"), QString()});
        // T1 charged 200, which equals months 11 and 12. T8 and T9 charged 100 each, one month
        // apiece.
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T1', 'M1', 200, 1, '微信')"));
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道, 收费方式) VALUES ('T8', '', 100, 2, '微信', '扫码')"));
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道, 收费方式) VALUES ('T9', '', 100, 2, '支付宝', '扫码')"));
        const QString bill = QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, 金额, 预开, DJ_ID) "
                                            "VALUES ('B1', ?, ?, ?, ?, ?)");
        // Bill amounts match their months: 0001 for 200 over months 11 and 12, 0003 for 100 over
        // month 21.
        sql(bill, {QStringLiteral("0001"), QStringLiteral("2026-02-01 00:00:00"), 200, 0, 1});
        sql(bill, {QStringLiteral("0002"), QStringLiteral("2026-02-05 00:00:00"), 100, 1, 1});
        sql(bill, {QStringLiteral("0003"), QStringLiteral("2026-02-01 00:00:00"), 100, 0, 2});
        // 0004 and 0005 have no date, amount or registration, so they are unissued; 0004 is kept
        // by hold 1 below.
        sql(bill, {QStringLiteral("0004"), none, none, 0, none});
        sql(bill, {QStringLiteral("0005"), none, none, 0, none});
        // Both holds are printed bills over month 202605 of registration 1.
        const QString hold = QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 票据入库单编号, 票据编号, "
                                            "票据用途) VALUES (?, '已打印票据', 1, '202605', 100, ?, '2026-02-10 09:00:00', ?, ?, '收款')");
        // Hold 1 names its bill by the stock keys B1 and 0004.
        sql(hold, {1, QStringLiteral("B1 0004"), QStringLiteral("B1"), QStringLiteral("0004")});
        // Hold 2 names no stock keys and is known only through its export document, set just
        // below.
        sql(hold, {2, QStringLiteral("增值税发票 单据号 DOC-7"), none, none});
        // Both holds are tied to month 15, which keeps that month unpaid.
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (1, 15)"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (2, 15)"));
        sql(QStringLiteral("UPDATE 待核实事项 SET 导出单据号 = 'DOC-7' WHERE ID = 2"));
        // A scan attempt answered paid, naming payment T1; a refund of B1
        // 0004 whose negative invoice was said not printed, and the one
        // printed and recorded after it.
        sql(QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 金额, 发生时间, 核实时间, 核实结果, 交易单号, 商户订单号) "
                           "VALUES (51, '扫码支付', 1, 200, '2026-02-01 09:00:00', '2026-02-01 09:01:00', "
                           "'扫码支付服务答复支付成功（交易单号 T1）', 'T1', 'M1')"));
        // One settled paid by an earlier version, which kept no numbers with
        // the attempt: its months carry the payment.
        sql(QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 金额, 发生时间, 核实时间, 核实结果) VALUES (54, '扫码支付', 1, 200, "
                           "'2026-02-01 08:00:00', '2026-02-01 08:01:00', '扫码支付服务答复支付成功（交易单号 T1）')"));
        // Hold 54 names no payment, so it reaches T1 only through months 11 and 12, which carry
        // it.
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (54, 11)"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (54, 12)"));
        // Two negative invoices for hold 1. One is settled as not printed and the other as void,
        // so neither counts as a refund; a case below adds a third, which makes two.
        const QString negative = QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 金额, 明细, 发生时间, 票据用途, 退票原事项ID, "
                                                "核实时间, 核实结果) VALUES (?, '已打印票据', 1, -100, ?, '2026-02-12 09:00:00', "
                                                "'退票', 1, '2026-02-12 10:00:00', ?)");
        sql(negative, {52, QStringLiteral("B1 负数发票（退 0004）"), QStringLiteral("负数发票没有打印")});
        sql(negative, {53, QStringLiteral("B1 负数发票（退 0004）"), QStringLiteral("已作废")});
    }

    // Empties the tables seed fills, the tie rows before the holds they point to. The item table
    // is not in the list.
    void clear()
    {
        for (const char *t : {"待核实事项应收", "待核实事项", "扫码收款解除记录", "微信交易记录", "票据", "WYZJ", "车位申请登记表"})
            sql(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(t)));
    }
};

// Each case's statements break the ledger, and the check must produce a line containing the
// expected text; the seed is then rebuilt before the next case.
TEST_P(LedgerInvariantsTest, ASoundLedgerPassesAndEachBrokenInvariantIsNamed)
{
    seed();
    // LedgerViolations returns one line per broken invariant, and none for a sound ledger.
    const QStringList sound = testdb::LedgerViolations();
    ASSERT_TRUE(sound.isEmpty()) << "the sound ledger: " << sound.join(u'\n').toStdString();

    // Worked sums behind the expected lines. With T1 raised to 300 and month 14 stamped, T1 covers
    // 3 months of which 2 are collected. With T1 at 300 and an open overcharge of 50, 200 + 50
    // falls short of 300. With T9 released for 200 after a 100 overcharge was paid back, 300 was
    // paid back against 200 charged.
    const struct
    {
        // Shown by SCOPED_TRACE so that a failure names the broken invariant.
        const char *what;
        // Run in order before the check; some depend on the ones before them, such as the bill
        // being moved before the months are pointed at it.
        QStringList statements;
        // Matched as a substring of all the lines joined, so the check may name more than this one
        // fault.
        const char *named;   // a part of the line that must name it
    } cases[] = {
        // Collected once, by one payment.
        {"a month collected in cash and also stamped by a recorded scan payment",
         {"UPDATE WYZJ SET 收款方式 = '现金' WHERE ZJ_ID = 12"},
         "month 202602 (ZJ_ID 12) carries scan payment T1 but was collected by \"现金\""},
        {"the months of one scan payment collected apart",
         {"UPDATE WYZJ SET ZJ_SKRQ = '2026-02-03' WHERE ZJ_ID = 12"},
         "the collected months of scan payment T1 were collected apart"},
        {"a scan payment confirmed over some of its months only",
         {"UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 14", "UPDATE 微信交易记录 SET 实收金额 = 300"},
         "scan payment T1 is confirmed over 2 of its 3 months"},
        {"a month stamped by a payment not recorded for its registration",
         {"UPDATE 微信交易记录 SET DJ_ID = 2"},
         "month 202601 (ZJ_ID 11) carries scan payment T1, which is not recorded for its registration 1"},
        {"a scan payment recorded again under its merchant order number",
         {"INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('M1', 'X9', 0, 1)"},
         "scan payment T1 (merchant order M1) is recorded again as payment M1"},
        // A payment's months add up to what it charged.
        {"a scan payment confirmed over months that do not add up to what it charged",
         {"UPDATE 微信交易记录 SET 实收金额 = 250"},
         "scan payment T1 charged 250.00 but the months it was confirmed over add up to 200.00"},
        {"a scan payment confirmed over months that with its overcharge do not add up to what it charged",
         {"UPDATE 微信交易记录 SET 实收金额 = 300 WHERE 交易单号 = 'T1'",
          "INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 交易单号, 商户订单号) "
          "VALUES (3, '扫码多收', 1, '202603', 50, '微信扫码收款多收', '2026-02-10 09:00:00', 'T1', 'M1')"},
         "scan payment T1 charged 300.00 but the months it was confirmed over add up to 200.00 and its overcharge to pay back "
         "to 50.00"},
        {"a scan payment that stamped none of its months, with nothing to pay back open",
         {"UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = 22"},
         "scan payment T8 charged 100.00 but its months (0.00) and its overcharge to pay back (0.00) do not add up to it"},
        {"a scan payment that lost a month to another desk, with an overcharge of the wrong amount",
         {"UPDATE 微信交易记录 SET 实收金额 = 200 WHERE 交易单号 = 'T9'",
          "INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 交易单号, 商户订单号) "
          "VALUES (3, '扫码多收', 2, '202604', 50, '微信扫码收款多收', '2026-02-10 09:00:00', 'T9', '')"},
         "scan payment T9 charged 200.00 but its months (100.00) and its overcharge to pay back (50.00) do not add up to it"},
        {"an overcharge paid back on a payment whose months add up to what it charged",
         {"INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 核实时间, 核实结果, 交易单号, 商户订单号) "
          "VALUES (3, '扫码多收', 1, '202603', 50, '微信扫码收款多收', '2026-02-10 09:00:00', '2026-02-11 09:00:00', "
          "'已在程序之外退还给顾客', 'T1', 'M1')"},
         "scan payment T1 charged 200.00 but its months (200.00) and its overcharge to pay back (50.00) do not add up to it"},
        {"an overcharge paid back, then the whole payment paid back again by its release",
         {"UPDATE 微信交易记录 SET 实收金额 = 200 WHERE 交易单号 = 'T9'",
          "INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 核实时间, 核实结果, 交易单号, 商户订单号) "
          "VALUES (3, '扫码多收', 2, '202604', 100, '支付宝扫码收款多收', '2026-02-10 09:00:00', '2026-02-11 09:00:00', "
          "'已在程序之外退还给顾客', 'T9', '')",
          "INSERT INTO 扫码收款解除记录 (交易单号, 商户订单号, DJ_ID, 金额, 解除人, 解除时间, 原因) "
          "VALUES ('T9', '', 2, 200, '李强', '2026-02-12 09:00:00', '已在程序之外退款')",
          "UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = 23"},
         "scan payment T9 charged 200.00 but was paid back 300.00 (200.00 with its release, 100.00 as its overcharge)"},
        {"a scan payment released from its months that a month still carries",
         {"INSERT INTO 扫码收款解除记录 (交易单号, 商户订单号, DJ_ID, 金额, 解除人, 解除时间, 原因) "
          "VALUES ('T1', 'M1', 1, 200, '李强', '2026-02-02 09:00:00', '已在程序之外退款')"},
         "scan payment T1 was released from its months, but month 202601 (ZJ_ID 11) still carries it"},
        // Under one valid bill, month to bill.
        {"an unpaid month carrying an issued bill that is not one issued in advance",
         {"UPDATE 票据 SET 预开 = 0 WHERE 票据编号 = '0002'"},
         "unpaid month 202603 (ZJ_ID 13) carries bill B1 0002, which is not a bill issued in advance"},
        {"a collected month carrying a void bill",
         {"UPDATE 票据 SET 作废日期 = '2026-02-02 00:00:00' WHERE 票据编号 = '0003'"},
         "collected month 202601 (ZJ_ID 21) carries bill B1 0003, which is void"},
        {"a collected month carrying a number the stock does not hold",
         {"UPDATE WYZJ SET 发票号码 = '0099' WHERE ZJ_ID = 21"},
         "collected month 202601 (ZJ_ID 21) carries bill B1 0099, which the stock does not hold"},
        {"a collected month under a bill still open as issued in advance",
         {"UPDATE WYZJ SET ZJ_SKRQ = '2026-02-06', 收款方式 = '现金' WHERE ZJ_ID = 13"},
         "collected month 202603 (ZJ_ID 13) carries bill B1 0002, which is still open as issued in advance"},
        // Bill to months: its total, its payer, its months.
        {"a valid bill whose months do not add up to it",
         {"UPDATE 票据 SET 金额 = 150 WHERE 票据编号 = '0001'"},
         "bill B1 0001 is of 150.00 but its months add up to 200.00"},
        {"a bill carried by months of another registration",
         {"UPDATE WYZJ SET ZJ_SKRQ = '2026-02-01', 收款方式 = '现金', 收入 = 100, 发票号码 = '0003', 票据入库单编号 = 'B1' "
          "WHERE ZJ_ID = 14",
          "UPDATE 票据 SET 金额 = 200 WHERE 票据编号 = '0003'"},
         "bill B1 0003 of registration 2 is carried by months of 2 payers (1 months not of its registration"},
        {"a valid bill left over months that another valid bill now carries",
         {"UPDATE 票据 SET 开票日期 = '2026-03-01 00:00:00', 金额 = 200, DJ_ID = 1 WHERE 票据编号 = '0005'",
          "UPDATE WYZJ SET 发票号码 = '0005' WHERE ZJ_ID IN (11, 12)"},
         "bill B1 0001 of registration 1 is valid but no month carries it, while its registration's months carry bill "
         "B1 0005"},
        {"a valid bill left over months billed again under a bill dated before it",
         {"UPDATE 票据 SET 开票日期 = '2026-01-15 00:00:00', 金额 = 200, DJ_ID = 1 WHERE 票据编号 = '0005'",
          "UPDATE WYZJ SET 发票号码 = '0005' WHERE ZJ_ID IN (11, 12)"},
         "bill B1 0001 of registration 1 is valid but no month carries it, while its registration's months carry bill "
         "B1 0005"},
        {"a valid bill of a payer known by its account only, left over months billed again",
         {"UPDATE 票据 SET DJ_ID = NULL, ZH_ID = 'Z1' WHERE 票据编号 = '0001'",
          "UPDATE WYZJ SET ZH_ID = 'Z1' WHERE DJ_ID = 1",
          "UPDATE 票据 SET 开票日期 = '2026-03-01 00:00:00', 金额 = 200, ZH_ID = 'Z1' WHERE 票据编号 = '0005'",
          "UPDATE WYZJ SET 发票号码 = '0005' WHERE ZJ_ID IN (11, 12)"},
         "bill B1 0001 of account Z1 is valid but no month carries it, while its account's months carry bill B1 0005"},
        {"a bill issued in advance that its unpaid months no longer carry",
         {"UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL WHERE ZJ_ID = 13"},
         "bill B1 0002 is still open as issued in advance, but no unpaid month carries it"},
        // No bill out over a collected month.
        {"a print kept and not recorded over a collected month",
         {"UPDATE WYZJ SET ZJ_SKRQ = '2026-02-11', 收款方式 = '现金' WHERE ZJ_ID = 15"},
         "bill B1 0004 kept as printed (hold 1) is still open over collected month 202605 (ZJ_ID 15)"},
        {"a scan of unknown outcome open over a collected month",
         {"INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 金额, 发生时间) VALUES (3, '扫码支付', 2, 100, '2026-02-01 09:00:00')",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (3, 21)"},
         "扫码支付 of unknown outcome (hold 3) is still open over collected month 202601 (ZJ_ID 21)"},
        // No free number of a bill that is out; a hold names its number by
        // its keys, and the stock holds it.
        {"a number kept as printed and issued in the stock",
         {"UPDATE 票据 SET 开票日期 = '2026-02-12 00:00:00' WHERE 票据编号 = '0004'"},
         "bill B1 0004 is kept as printed (hold 1) but the stock has it issued"},
        {"a settled print whose number is left free",
         {"UPDATE 待核实事项 SET 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已作废' WHERE ID = 1"},
         "bill B1 0004 on paper (hold 1, settled \"已作废\") is left free in the stock"},
        {"a settled print naming a number the stock does not hold",
         {"UPDATE 待核实事项 SET 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已作废', 票据编号 = '0098' WHERE ID = 1"},
         "bill B1 0098 kept as printed (hold 1, settled \"已作废\") is not a number the stock holds"},
        {"a settled print naming a number the stock does not hold, of a book with no number left unissued",
         {"UPDATE 票据 SET 开票日期 = '2026-02-12 00:00:00', 作废日期 = '2026-02-12 00:00:00' WHERE 票据编号 IN ('0004', '0005')",
          "UPDATE 待核实事项 SET 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已作废', 票据编号 = '0098' WHERE ID = 1"},
         "bill B1 0098 kept as printed (hold 1, settled \"已作废\") is not a number the stock holds"},
        {"a print never to be recorded, recorded as the collection's bill",
         {"UPDATE 待核实事项 SET 不可记录 = 1, 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已记录收款' WHERE ID = 1"},
         "bill B1 0004 (hold 1) is never to be recorded as a collection's bill, but was settled as recorded"},
        {"a print of unknown outcome recorded as the collection's bill",
         {"UPDATE 待核实事项 SET 结果未知 = 1, 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已记录收款' WHERE ID = 1"},
         "bill B1 0004 (hold 1) is of unknown outcome, but was settled as recorded"},
        {"a print kept by its text only, its keys empty",
         {"UPDATE 待核实事项 SET 票据入库单编号 = NULL, 票据编号 = NULL WHERE ID = 1"},
         "hold 1 of bill B1 0004 names a number of the stock by its text only"},
        {"a print under way kept by its text only, its keys empty",
         {"UPDATE 待核实事项 SET 票据入库单编号 = NULL, 票据编号 = NULL, 明细 = 'B1 0004（正在打印，结果未知）' WHERE ID = 1"},
         "hold 1 of bill B1 0004（正在打印，结果未知） names a number of the stock by its text only"},
        // What an outside party answered stays as it answered.
        {"a VAT export answered printed, settled with the number printed left free",
         {"UPDATE 待核实事项 SET 回写结果 = '已开出', 回写号码 = '0005', 核实时间 = '2026-02-12 00:00:00', 核实结果 = '已作废' "
          "WHERE ID = 2"},
         "VAT export DOC-7 (hold 2) answered printed on 0005 is settled \"已作废\", but number 0005 is left free in the stock"},
        {"a VAT export answered printed, open without naming the free number by its keys",
         {"UPDATE 待核实事项 SET 回写结果 = '已开出', 回写号码 = '0005' WHERE ID = 2"},
         "VAT export DOC-7 (hold 2) answered printed on 0005 is open, but does not name that number by its keys"},
        {"a scan attempt settled as paid whose payment is not recorded",
         {"UPDATE 待核实事项 SET 交易单号 = 'T7', 商户订单号 = 'M7' WHERE ID = 51"},
         "scan attempt 51 is settled as paid (\"扫码支付服务答复支付成功（交易单号 T1）\"), but its payment T7 is not recorded"},
        {"a scan attempt settled as paid that names no payment",
         {"UPDATE 待核实事项 SET 交易单号 = NULL, 商户订单号 = NULL WHERE ID = 51"},
         "scan attempt 51 is settled as paid (\"扫码支付服务答复支付成功（交易单号 T1）\"), but names no payment, and none is "
         "recorded for its months"},
        {"a scan attempt settled paid by an earlier version whose months carry no recorded payment",
         {"UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL, 收款方式 = '现金' WHERE ZJ_ID IN (11, 12)",
          "DELETE FROM 待核实事项 WHERE ID = 51", "DELETE FROM 微信交易记录 WHERE 交易单号 = 'T1'"},
         "scan attempt 54 is settled as paid (\"扫码支付服务答复支付成功（交易单号 T1）\"), but names no payment, and none is "
         "recorded for its months"},
        {"one bill refunded by two negative invoices",
         {"INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 金额, 明细, 发生时间, 票据用途, 退票原事项ID) "
          "VALUES (55, '已打印票据', 1, -100, 'B1 负数发票（退 0004）', '2026-02-13 09:00:00', '退票', 1)"},
         "bill B1 0004 (hold 1) is refunded by 2 negative invoices (holds 53 to 55)"},
        // No month after a settlement, none collected once it wrote it off,
        // no receivable of a vanished period.
        {"a month the settlement wrote off, collected afterwards",
         {"UPDATE WYZJ SET ZJ_Jzrq = '2026-02-20', ZJ_Tzrq = '2026-02-20' WHERE ZJ_ID = 14",
          "UPDATE WYZJ SET ZJ_SKRQ = '2026-02-25', 收款方式 = '现金' WHERE ZJ_ID = 14"},
         "month 202604 (ZJ_ID 14) was written off by a settlement (2026-02-20) but is collected"},
        {"a month after its registration's settlement month",
         {"UPDATE 车位申请登记表 SET 结账日期 = '2026-04-30' WHERE 登记ID = 1"},
         "month 202605 (ZJ_ID 15) of registration 1 is after its settlement month 202604"},
        {"a receivable of an ownership period that no longer exists",
         {"INSERT INTO WYZJ (ZJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (31, 999, '0301', '202601', 100)"},
         "month 202601 (ZJ_ID 31) belongs to ownership period 999, which no longer exists"},
    };
    // Each case starts from the sound seed, because the previous case ended by rebuilding it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &s : c.statements)
            sql(s);
        // The statements leave the ledger broken until it is rebuilt below.
        const QStringList broken = testdb::LedgerViolations();
        EXPECT_TRUE(broken.join(u'\n').contains(QString::fromUtf8(c.named)))
            << "expected: " << c.named << "\nnamed: " << broken.join(u'\n').toStdString();
        // Rebuilding from empty tables undoes whatever a case touched, including the hold row with
        // ID 3 that several cases insert and that would otherwise collide.
        clear();
        seed();
        const QStringList back = testdb::LedgerViolations();
        // A rebuild that is not sound would make every later case be judged against a broken
        // ledger, so the test stops here.
        ASSERT_TRUE(back.isEmpty()) << "the ledger put back: " << back.join(u'\n').toStdString();
    }
    // Sound: a payment that lost a month to another desk, confirmed over the
    // months it stamped for what it charged less its overcharge, paid back.
    sql(QStringLiteral("UPDATE 微信交易记录 SET 实收金额 = 300 WHERE 交易单号 = 'T1'"));
    // T1 now charged 300: its months give 200, and the 100 overcharge is settled as paid back, so
    // 200 + 100 matches and no line is expected.
    sql(QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 核实时间, 核实结果, 交易单号, 商户订单号) "
                       "VALUES (3, '扫码多收', 1, '202603', 100, '微信扫码收款多收', '2026-02-10 09:00:00', '2026-02-11 09:00:00', "
                       "'已在程序之外退还给顾客', 'T1', 'M1')"));
    // The split payment must pass as sound, not just avoid the lines checked above.
    const QStringList split = testdb::LedgerViolations();
    EXPECT_TRUE(split.isEmpty()) << split.join(u'\n').toStdString();
}

// Every open matter is reached: a cancelled registration is listed at the
// front desk while it has one, for closing it only, so a matter the choice
// of its payer does not ask about (one over a month still due, a scan not
// confirmed, a bill issued in advance) is unreached there, as is a month
// matter a settlement wrote off. A matter apart from its months on a
// cancelled registration (money owed back) is reached.
TEST_P(LedgerInvariantsTest, AnOpenMatterTheFrontDeskDoesNotReachIsNamed)
{
    // Each case cancels a registration or writes a month off, leaving an open matter that the
    // front desk no longer reaches.
    seed();
    const struct
    {
        const char *what;
        QStringList statements;
        const char *named;
    } cases[] = {
        {"a registration cancelled while its months wait for the confirmation of a scan",
         {"UPDATE 车位申请登记表 SET 注销日期 = '2026-02-28' WHERE 登记ID = 2"},
         "open matter: month 202602 (ZJ_ID 22) carries scan payment T8 and is unpaid, of registration 2, which is cancelled"},
        {"a registration cancelled with a print kept over a month still due",
         {"UPDATE 车位申请登记表 SET 注销日期 = '2026-02-28' WHERE 登记ID = 1"},
         "open matter: hold 1 (已打印票据) of registration 1, which is cancelled: the front desk does not reach"},
        {"a registration cancelled with a bill issued in advance over a month",
         {"UPDATE 车位申请登记表 SET 注销日期 = '2026-02-28' WHERE 登记ID = 1"},
         "open matter: month 202603 (ZJ_ID 13) carries bill 0002 and is unpaid, of registration 1, which is cancelled"},
        {"a month a settlement wrote off while a scan waits for its confirmation",
         {"UPDATE WYZJ SET ZJ_Jzrq = '2026-02-28' WHERE ZJ_ID = 23"},
         "open matter: month 202603 (ZJ_ID 23) carries scan payment T9 and is unpaid, of registration 2, whose month a "
         "settlement wrote off"},
    };
    // Unlike the first test, the rebuild is not checked here, since the seed itself was checked
    // there.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &s : c.statements)
            sql(s);
        const QStringList broken = testdb::LedgerViolations();
        EXPECT_TRUE(broken.join(u'\n').contains(QString::fromUtf8(c.named)))
            << "expected: " << c.named << "\nnamed: " << broken.join(u'\n').toStdString();
        // Rebuilding from empty tables drops the cancellation, or the write-off, before the next
        // case.
        clear();
        seed();
    }
    // Cancelled with only money owed back (a payment that stamped no month,
    // all of it to pay back): reached, the front desk lists it for that.
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 登记日期, 结账日期, 注销日期) "
                       "VALUES (3, '01', '1', '2025-01-01', '2026-01-31', '2026-01-31')"));
    // T7 charged 100, stamps no month, and its open overcharge is the whole 100, so the payment
    // balances on overcharge alone.
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道, 收费方式) VALUES ('T7', 'M7', 100, 3, '微信', '扫码')"));
    // The only open matter of the cancelled registration is money owed back, which the front desk
    // lists, so the ledger passes.
    sql(QStringLiteral("INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 交易单号, 商户订单号) "
                       "VALUES (7, '扫码多收', 3, '202602', 100, '微信扫码收款多收', '2026-02-10 09:00:00', 'T7', 'M7')"));
    const QStringList reached = testdb::LedgerViolations();
    EXPECT_TRUE(reached.isEmpty()) << reached.join(u'\n').toStdString();
}

// A registration that has left the front desk: a month of it still due
// that no window reaches (of an item the registration no longer has, which
// a listing by its key does not carry), a request sent or a scan payment
// taken after it. A settled
// registration whose due month the settlement window lists again (its own
// item) is reached.
TEST_P(LedgerInvariantsTest, WhatARegistrationThatLeftTheFrontDeskStillHoldsOrTookIsNamed)
{
    // Checks what a settled or cancelled registration still holds: due months no window reaches,
    // and requests or payments after it left.
    seed();
    // Item rows give both registrations item 0301, so their months belong to an item they still
    // have, and the seed alone passes.
    sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (1, '0301', 100, '2025-01-01')"));
    sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (2, '0301', 100, '2025-01-01')"));
    // The added item rows must not break anything on their own.
    ASSERT_TRUE(testdb::LedgerViolations().isEmpty()) << testdb::LedgerViolations().join(u'\n').toStdString();
    const struct
    {
        const char *what;
        QStringList statements;
        const char *named;
    } cases[] = {
        {"a cancelled registration with a month still due of an item it no longer has",
         {"UPDATE 车位申请登记表 SET 结账日期 = '2026-03-31', 注销日期 = '2026-03-31' WHERE 登记ID = 1",
          "UPDATE 车位收费项目表 SET 项目代号 = '0303' WHERE 登记ID = 1"},
         "month 202604 (ZJ_ID 14, item 0301) of registration 1 is still due, but the registration is cancelled and no window "
         "reaches the month"},
        {"a settled registration with a month still due of an item it no longer has, listed by its key",
         {"UPDATE 车位申请登记表 SET 结账日期 = '2026-03-31' WHERE 登记ID = 1",
          "UPDATE 车位收费项目表 SET 项目代号 = '0303' WHERE 登记ID = 1"},
         "month 202604 (ZJ_ID 14, item 0301) of registration 1 is still due, but the registration is settled"},
        {"a scan request of unknown outcome sent after the settlement",
         {"UPDATE 车位申请登记表 SET 结账日期 = '2026-12-31' WHERE 登记ID = 1",
          "INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间) VALUES (9, '扫码支付', 1, '202604', 100, "
          "'金额 100.00 元', '2026-02-10 09:00:00')",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (9, 14)"},
         "request 9 (扫码支付) of unknown outcome is open over a month of registration 1, which is settled or cancelled"},
        {"a scan payment taken after the settlement, stamping a month unconfirmed",
         {"UPDATE 车位申请登记表 SET 结账日期 = '2026-12-31' WHERE 登记ID = 2"},
         "scan payment T8 stamps an unpaid month of registration 2, which is settled or cancelled"},
    };
    // Cases that change the item code to 0303 leave the months on 0301, so no listing by the
    // registration's items carries them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &s : c.statements)
            sql(s);
        const QStringList broken = testdb::LedgerViolations();
        EXPECT_TRUE(broken.join(u'\n').contains(QString::fromUtf8(c.named)))
            << "expected: " << c.named << "\nnamed: " << broken.join(u'\n').toStdString();
        // clear leaves the item table alone, so it is emptied here, and the two item rows are put
        // back after the seed.
        clear();
        sql(QStringLiteral("DELETE FROM 车位收费项目表"));
        seed();
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (1, '0301', 100, '2025-01-01')"));
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (2, '0301', 100, '2025-01-01')"));
    }
    // Settled with its months still due of its own item: the settlement
    // window lists them again by its key (settling it again).
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2026-12-31' WHERE 登记ID = 1"));
    // Settling registration 1 may raise other lines; only the "no window reaches" kind is what
    // this check is about.
    QStringList reached = testdb::LedgerViolations();
    // Lines of every other kind are dropped, so only "no window reaches" lines are left to test.
    reached.removeIf([](const QString &l) { return !l.contains(QStringLiteral("no window reaches")); });
    EXPECT_TRUE(reached.isEmpty()) << reached.join(u'\n').toStdString();
    // The item table is emptied here as well, since clear does not touch it.
    clear();
    sql(QStringLiteral("DELETE FROM 车位收费项目表"));
}

VT_DB_TESTS(LedgerInvariantsTest);

} // namespace
