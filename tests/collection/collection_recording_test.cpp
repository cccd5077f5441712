// Recording a collection: bill row, lines and ledger in one transaction.
// A number issued or voided meanwhile, or a receivable paid meanwhile,
// stores nothing; a failure at any statement leaves the database as it was;
// four cashiers collecting at once from one bill book never share a number
// nor a receivable (PostgreSQL).
#include "collection/bill_stock.h"
#include "collection/collection_recording.h"
#include "collection/invoice_lines.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "support/test_db.h"
#include "support/text_corpus.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <gtest/gtest.h>
#include <thread>

using namespace collection;

namespace {

struct Pick
{
    qint64 zjId;
    QString code, name, month;
    Money amount;
};

// Builds what the cashier's window builds for the picked receivables and
// the chosen bill: the lines, the ledger statements and the bill issue.
CollectionRecording collecting(const QList<Pick> &picks, const IssuedBillRef &bill, bool withoutPrinting = true)
{
    QList<ReceivableRow> rows;
    QList<InvoiceLine> lines;
    for (const Pick &p : picks) {
        ReceivableRow r;
        r.ZJ_ID = p.zjId;
        r.ZJ_LX = p.code;
        r.收费项目 = p.name;
        r.年月 = p.month;
        r.金额 = p.amount;
        r.tick = Tick::Selected;
        int lineRow = 0;
        ToggleInvoiceLine(lines, r, true, Money::fromUnits(600), {}, 200, lineRow);
        r.onLine = true;
        rows << r;
        摘要处理(lines, rows, lineRow);
    }
    WriteBackInput in;
    in.receivables = rows;
    in.lines = lines;
    in.无需打印票据 = true;
    in.book = bill.入库单编号;
    in.number = bill.票据编号;
    in.collectionDate = QDate(2026, 12, 14);
    in.today = QDate(2026, 12, 14);
    in.paymentMethod = QStringLiteral("现金");
    in.userName = QStringLiteral("张敏");
    const WriteBackResult wb = 处理WYZJ数据(in);
    EXPECT_TRUE(wb.ok()) << wb.message.toStdString();

    CollectionRecording rec;
    BillIssue b;
    b.bill = bill;
    b.开票部门编号 = QStringLiteral("D01");
    b.管理处 = QStringLiteral("01");
    // Issued to the registration whose months it collects, as the window
    // issues it to the payer it lists.
    if (!picks.isEmpty())
        b.DJ_ID = db::scalar(QStringLiteral("SELECT DJ_ID FROM WYZJ WHERE ZJ_ID = ?"), {picks.first().zjId}).toLongLong();
    b.开票日期 = QDate(2026, 12, 14);
    b.付款人 = QStringLiteral("郑浩");
    b.开票人 = QStringLiteral("张敏");
    const InvoiceTotals t = TotalsOf(lines);
    b.金额 = t.合计;
    b.税额 = t.合计税额;
    b.收款日期 = QDate(2026, 12, 14);
    b.收款人 = QStringLiteral("张敏");
    b.收款方式 = QStringLiteral("现金");
    b.recordedWithoutPrinting = withoutPrinting;
    b.printed = !withoutPrinting;
    rec.issue = b;
    for (const InvoiceLine &l : lines) {
        BillLineRecord x;
        x.项目 = l.项目;
        x.摘要 = l.摘要;
        x.单位 = l.单位;
        x.数量 = l.数量;
        x.单价 = l.单价;
        x.金额 = l.金额;
        x.税率 = l.税率;
        x.税额 = l.税额;
        x.不含税单价Micros = l.不含税单价Micros;
        x.不含税金额 = l.不含税金额;
        x.收费项目代号 = l.收费项目代号;
        rec.lines << x;
    }
    rec.ledger = wb.statements;
    return rec;
}

QStringList snapshot()
{
    QStringList out;
    for (const QString &q : {QStringLiteral("SELECT * FROM 票据 ORDER BY ID"), QStringLiteral("SELECT * FROM 票据开票数据 ORDER BY ID"),
                             QStringLiteral("SELECT * FROM WYZJ ORDER BY ZJ_ID")})
        for (const db::Row &r : db::select(q)) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << r.text(i);
            out << cells.join(u'|');
        }
    return out;
}

const QList<Pick> kTwoItems = {
    {200040, QStringLiteral("0301"), QStringLiteral("月租停车费"), QStringLiteral("202611"), Money::fromYuan(300)},
    {200041, QStringLiteral("0301"), QStringLiteral("月租停车费"), QStringLiteral("202612"), Money::fromYuan(300)},
    {200056, QStringLiteral("0303"), QStringLiteral("临时停车费"), QStringLiteral("202611"), Money::fromYuan(50)},
    {200057, QStringLiteral("0303"), QStringLiteral("临时停车费"), QStringLiteral("202612"), Money::fromYuan(50)}};

class RecordingTest : public DemoDbTest
{
};

} // namespace

TEST_P(RecordingTest, StoresBillLinesAndLedgerTogether)
{
    RecordCollection(collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 0}));
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(bill.text("付款人"), "郑浩");
    EXPECT_EQ(bill.money("金额"), Money::fromYuan(700));
    EXPECT_EQ(bill.toInt("无需打印票据"), 1);
    EXPECT_EQ(bill.toInt("预开"), 0);
    EXPECT_EQ(bill.text("收款方式"), "现金");
    const db::Rows lines = db::select(QStringLiteral("SELECT * FROM 票据开票数据 WHERE 票据ID = 200004 ORDER BY ID"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).text("摘要"), "202611,202612");
    EXPECT_EQ(lines.at(0).money("金额"), Money::fromYuan(600));
    EXPECT_EQ(lines.at(1).text("项目"), "临时停车费");
    EXPECT_EQ(lines.at(0).toInt("非日常"), 0);
    const db::Rows paid = db::select(QStringLiteral("SELECT * FROM WYZJ WHERE ZJ_ID IN (200040, 200041, 200056, 200057) ORDER BY ZJ_ID"));
    for (const db::Row &r : paid) {
        EXPECT_EQ(r.text("发票号码"), "00012004");
        EXPECT_EQ(r.text("票据入库单编号"), "FP2026-0101");
        EXPECT_EQ(r.date("ZJ_SKRQ"), QDate(2026, 12, 14));
        EXPECT_EQ(r.money("收入"), r.money("ZJ_JE"));
    }
}

TEST_P(RecordingTest, ATakenNumberOrAPaidReceivableStoresNothing)
{
    const QStringList before = snapshot();
    // Issued, voided and unknown numbers.
    for (const char *number : {"00012001", "00012003", "99999999"}) {
        EXPECT_THROW(RecordCollection(collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QString::fromUtf8(number), 0})),
                     BillNumberTaken)
            << number;
        EXPECT_EQ(snapshot(), before) << number;
    }
    // One of the four months was collected elsewhere meanwhile.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-13' WHERE ZJ_ID = 200057"));
    const QStringList paidElsewhere = snapshot();
    EXPECT_THROW(RecordCollection(collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 0})),
                 ReceivableChanged);
    EXPECT_EQ(snapshot(), paidElsewhere);
}

TEST_P(RecordingTest, AFailureAtAnyStatementLeavesTheDatabaseAsItWas)
{
    const QStringList before = snapshot();
    const CollectionRecording rec = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 0}, false);
    int failures = 0;
    for (int n = 1; n < 50; ++n) {
        db::failStatementAfter(n);
        try {
            RecordCollection(rec);
            db::failStatementAfter(0);
            break;
        } catch (const db::Error &) {
            ++failures;
        }
        db::failStatementAfter(0);
        ASSERT_EQ(snapshot(), before) << "failing at statement " << n;
    }
    // The number's lock, the bill update, its ID, two lines, the months'
    // lock and one update of the four ledger rows.
    EXPECT_GE(failures, 7);
    EXPECT_NE(snapshot(), before);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004'")).toInt(), 4);
}

// The unit price without tax keeps its six decimals exactly, however large:
// it is never carried through floating point.
TEST_P(RecordingTest, TheNetUnitPriceIsStoredExactly)
{
    CollectionRecording rec = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 0}, false);
    rec.lines[0].不含税单价Micros = 8999999999999999;   // 8999999999.999999
    rec.lines[1].不含税单价Micros = 47169811;
    RecordCollection(rec);
    const db::Rows lines = db::select(QStringLiteral("SELECT CAST(不含税单价 AS VARCHAR(40)) FROM 票据开票数据 "
                                                     "WHERE 票据ID = 200004 ORDER BY ID"));
    ASSERT_EQ(lines.size(), 2);
    // SQLite keeps a NUMERIC column's fraction as a double of its own; the
    // server keeps every decimal that was sent.
    if (isPostgres())
        EXPECT_EQ(lines.at(0).text(0), "8999999999.999999");
    EXPECT_EQ(lines.at(1).text(0), "47.169811");
}

TEST_P(RecordingTest, VoidingTakesOnlyFreeNumbers)
{
    // 200001 is issued, 200003 void already: only 200005 and 200006 change.
    EXPECT_EQ(VoidBillNumbers({200001, 200003, 200005, 200006}, QStringLiteral("1001")), 2);
    const db::Row r = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200005"));
    EXPECT_EQ(r.text("作废原因"), "打印错误");
    EXPECT_EQ(r.text("作废人"), "1001");
    EXPECT_TRUE(db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200001"))->isNull("作废日期"));
}

// A number printed on a bill whose collection was never recorded is kept
// (待核实事项 "已打印票据") while the stock still has it free: a window that
// listed it as free before it was kept (another workstation's stale list)
// neither issues it for another collection nor voids it as a skipped number.
// Only the recording that settles or takes back that very kept bill
// takes the number.
TEST_P(RecordingTest, ANumberKeptAsPrintedIsNeitherIssuedAgainNorVoided)
{
    const IssuedBillRef bill{QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 200004};
    const auto keep = [] {
        PrintedBill kept;
        kept.DJ_ID = 2;
        kept.receivables = {200040};
        kept.amount = Money::fromYuan(300);
        kept.batch = QStringLiteral("FP2026-0101");
        kept.number = QStringLiteral("00012004");
        kept.what = QStringLiteral("增值税发票已开出，还没有登记到收款中");
        kept.user = QStringLiteral("李娜");
        kept.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        return KeepPrintedBill(kept);
    };
    const qint64 kept = keep();
    const QStringList before = snapshot();
    EXPECT_THROW(RecordCollection(collecting(kTwoItems, bill)), BillNumberTaken);
    EXPECT_THROW(RecordCollection(collecting(kTwoItems, bill, false)), BillNumberTaken);
    EXPECT_EQ(VoidBillNumbers({200004}, QStringLiteral("1001")), 0);
    EXPECT_EQ(snapshot(), before);

    // The recording of that very bill (settling the kept bill, or taking
    // back the export's mark that names it) takes it.
    CollectionRecording settles = collecting(kTwoItems, bill, false);
    settles.settles.printed = {KeptBillAnswer{kept, printed_answer::recorded()}};
    settles.settles.by = QStringLiteral("张敏");
    RecordCollection(settles);
    EXPECT_FALSE(db::first(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE ID = 200004"))->isNull(QStringLiteral("开票日期")));
    EXPECT_FALSE(HoldOpen(kept));

    const IssuedBillRef next{QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), 200005};
    // The months due again (that collection taken back, its bill voided).
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL "
                       "WHERE ZJ_ID IN (200040, 200041, 200056, 200057)"));
    sql(QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-14 09:20:00', 作废原因 = '打印错误' WHERE ID = 200004"));
    PrintedBill mark;
    mark.DJ_ID = 1;
    mark.receivables = {200040, 200041, 200056, 200057};
    mark.amount = Money::fromYuan(700);
    mark.batch = next.入库单编号;
    mark.number = next.票据编号;
    mark.user = QStringLiteral("张敏");
    mark.when = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    const qint64 exportMark = KeepPrintedBill(mark);
    EXPECT_THROW(RecordCollection(collecting(kTwoItems, next, false)), BillNumberTaken);
    CollectionRecording withdraws = collecting(kTwoItems, next, false);
    withdraws.settles.withdrawn = {exportMark};
    RecordCollection(withdraws);
    EXPECT_FALSE(HoldOpen(exportMark));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012005'")).toInt(), 4);
}

// A kept bill settled by another bill printed or recorded over it
// ("再打印一张票据", "另记录一张票据"): its paper exists, so its number, still
// free in the stock, is voided with the answer and never offered or issued
// again.
TEST_P(RecordingTest, AKeptBillSettledByAnotherBillSpendsItsNumber)
{
    PrintedBill paper;
    paper.DJ_ID = 1;
    paper.receivables = {200040, 200041, 200056, 200057};
    paper.amount = Money::fromYuan(700);
    paper.batch = QStringLiteral("FP2026-0101");
    paper.number = QStringLiteral("00012004");
    paper.what = QStringLiteral("票据已打印，收款没有记录");
    paper.user = QStringLiteral("李娜");
    paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 kept = KeepPrintedBill(paper);

    CollectionRecording another = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), 200005}, false);
    another.settles.printed = {KeptBillAnswer{kept, QStringLiteral("再打印一张票据")}};
    another.settles.by = QStringLiteral("张敏");
    RecordCollection(another);
    EXPECT_FALSE(HoldOpen(kept));
    const db::Row first = *db::first(QStringLiteral("SELECT 开票日期, 作废日期, 作废原因 FROM 票据 WHERE ID = 200004"));
    EXPECT_TRUE(first.isNull(QStringLiteral("开票日期")));
    EXPECT_FALSE(first.isNull(QStringLiteral("作废日期")));
    EXPECT_EQ(first.text(QStringLiteral("作废原因")), "打印错误");
    QStringList free;
    for (const BillNumber &n : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        free << n.票据编号;
    EXPECT_FALSE(free.contains(QStringLiteral("00012004")));
    EXPECT_FALSE(free.contains(QStringLiteral("00012005")));
    // The new bill is issued, not voided.
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200005"))->isNull(QStringLiteral("作废日期")));
}

// A bill issued in advance (预开) over four months, then the money received
// under that very bill: the bill's receipt and the months are stored
// together, only while the bill is still in advance, not void and of the
// amount shown, and only for every month that carries it; otherwise nothing
// stays, whichever statement fails.
TEST_P(RecordingTest, ACollectionUnderABillIssuedInAdvanceIsStoredWholeOrNotAtAll)
{
    const IssuedBillRef bill{QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 200004};
    CollectionRecording advance = collecting(kTwoItems, bill);
    advance.issue->预开 = true;
    {
        // The write-back of a bill issued in advance writes no receipt columns.
        QList<ReceivableRow> rows;
        QList<InvoiceLine> lines;
        for (const Pick &p : kTwoItems) {
            ReceivableRow r;
            r.ZJ_ID = p.zjId;
            r.ZJ_LX = p.code;
            r.收费项目 = p.name;
            r.年月 = p.month;
            r.金额 = p.amount;
            r.tick = Tick::Selected;
            rows << r;
        }
        WriteBackInput in;
        in.receivables = rows;
        in.withoutLines = true;
        in.预开票据 = true;
        in.无需打印票据 = true;
        in.book = bill.入库单编号;
        in.number = bill.票据编号;
        in.today = QDate(2026, 12, 1);
        advance.ledger = 处理WYZJ数据(in).statements;
    }
    RecordCollection(advance);
    ASSERT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NULL")).toInt(), 4);

    // The money received under it, as the cashier's window records it.
    const auto receipt = [&](Money amount, const QList<Pick> &picks) {
        CollectionRecording r = collecting(picks, bill);
        r.issue.reset();
        r.lines.clear();
        AdvanceReceipt a;
        a.billId = 200004;
        a.入库单编号 = bill.入库单编号;
        a.票据编号 = bill.票据编号;
        a.金额 = amount;
        a.收款日期 = QDate(2026, 12, 14);
        a.收款人 = QStringLiteral("张敏");
        a.收款方式 = QStringLiteral("现金");
        r.advanceReceipt = a;
        return r;
    };
    const QStringList before = snapshot();
    struct Refused
    {
        const char *why;
        QString change, undo;
        Money amount;
        int months;       // of the four, the first ones recorded
        bool byTheBill;   // refused as a bill changed (else as a month changed)
    };
    const Refused refusals[] = {
        {"received at another desk", QStringLiteral("UPDATE 票据 SET 预开 = 0 WHERE ID = 200004"),
         QStringLiteral("UPDATE 票据 SET 预开 = 1 WHERE ID = 200004"), Money::fromYuan(700), 4, true},
        {"voided", QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-13' WHERE ID = 200004"),
         QStringLiteral("UPDATE 票据 SET 作废日期 = NULL WHERE ID = 200004"), Money::fromYuan(700), 4, true},
        {"another amount shown", {}, {}, Money::fromYuan(650), 4, true},
        {"a month of the bill left unpaid", {}, {}, Money::fromYuan(700), 3, true},
        {"a month discounted meanwhile", QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200041"),
         QStringLiteral("UPDATE WYZJ SET ZJ_JE = 300 WHERE ZJ_ID = 200041"), Money::fromYuan(700), 4, false},
    };
    for (const Refused &c : refusals) {
        SCOPED_TRACE(c.why);
        if (!c.change.isEmpty())
            sql(c.change);
        const QStringList changed = snapshot();
        if (c.byTheBill)
            EXPECT_THROW(RecordCollection(receipt(c.amount, kTwoItems.mid(0, c.months))), AdvanceBillChanged);
        else
            EXPECT_THROW(RecordCollection(receipt(c.amount, kTwoItems.mid(0, c.months))), ReceivableChanged);
        EXPECT_EQ(snapshot(), changed);
        if (!c.undo.isEmpty())
            sql(c.undo);
    }
    ASSERT_EQ(snapshot(), before);

    // Recorded, with a failure at every statement first.
    const CollectionRecording r = receipt(Money::fromYuan(700), kTwoItems);
    int failures = 0;
    for (int n = 1; n < 30; ++n) {
        db::failStatementAfter(n);
        try {
            RecordCollection(r);
            db::failStatementAfter(0);
            break;
        } catch (const db::Error &) {
            ++failures;
        }
        db::failStatementAfter(0);
        ASSERT_EQ(snapshot(), before) << "failing at statement " << n;
    }
    EXPECT_GE(failures, 5);   // the bill, the months' lock, one update of four months, the checks
    const db::Row b = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(b.toInt("预开"), 0);
    EXPECT_EQ(b.date("收款日期"), QDate(2026, 12, 14));
    EXPECT_EQ(b.text("收款方式"), "现金");
    EXPECT_EQ(b.money("金额"), Money::fromYuan(700));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND 票据入库单编号 = 'FP2026-0101' "
                                        "AND ZJ_SKRQ = ? AND 收款方式 = '现金'"),
                         {db::dateValue(QDate(2026, 12, 14))})
                  .toInt(),
              4);
    // Once received, it is not received again.
    EXPECT_THROW(RecordCollection(r), AdvanceBillChanged);
}

// A bill issued in advance over four months, two of them then collected
// under another bill: the recording that voids the bill issued in advance
// collects them, in one transaction with the void and with the release of
// the two months left (due again, without a number or its income). Without
// the void the months are refused; a recording refused for any reason, or
// failing at any statement, leaves the bill issued in advance valid over all
// four months; a bill received or voided meanwhile is not voided again.
TEST_P(RecordingTest, AnotherBillOverABillIssuedInAdvanceVoidsItWithTheRecording)
{
    const IssuedBillRef advanceBill{QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 200004};
    {
        CollectionRecording advance = collecting(kTwoItems, advanceBill);
        advance.issue->预开 = true;
        QList<ReceivableRow> rows;
        for (const Pick &p : kTwoItems) {
            ReceivableRow r;
            r.ZJ_ID = p.zjId;
            r.ZJ_LX = p.code;
            r.收费项目 = p.name;
            r.年月 = p.month;
            r.金额 = p.amount;
            r.tick = Tick::Selected;
            rows << r;
        }
        WriteBackInput in;
        in.receivables = rows;
        in.withoutLines = true;
        in.预开票据 = true;
        in.无需打印票据 = true;
        in.book = advanceBill.入库单编号;
        in.number = advanceBill.票据编号;
        in.today = QDate(2026, 12, 1);
        advance.ledger = 处理WYZJ数据(in).statements;
        RecordCollection(advance);
    }
    const QList<Pick> november = {kTwoItems.at(0), kTwoItems.at(2)};
    const CollectionRecording unasked = collecting(november, {QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), 200005});
    const QStringList before = snapshot();
    EXPECT_THROW(RecordCollection(unasked), ReceivableBilledInAdvance);
    EXPECT_EQ(snapshot(), before);

    const QList<AdvanceBill> over = AdvanceBillsOver({200040, 200056});
    ASSERT_EQ(over.size(), 1);
    EXPECT_TRUE(over.at(0).inAdvance);
    CollectionRecording another = unasked;
    another.settles.advance = {VoidOf(over.at(0), QStringLiteral("再记录一张票据"))};
    another.settles.by = QStringLiteral("张敏");
    // The new number taken meanwhile, the bill received or voided meanwhile:
    // nothing stays.
    const struct
    {
        const char *what;
        QString change, undo;
    } refusals[] = {
        {"number taken", QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-13' WHERE ID = 200005"),
         QStringLiteral("UPDATE 票据 SET 开票日期 = NULL WHERE ID = 200005")},
        {"received", QStringLiteral("UPDATE 票据 SET 预开 = 0 WHERE ID = 200004"), QStringLiteral("UPDATE 票据 SET 预开 = 1 WHERE ID = 200004")},
        {"voided", QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-13' WHERE ID = 200004"),
         QStringLiteral("UPDATE 票据 SET 作废日期 = NULL WHERE ID = 200004")},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.what);
        sql(c.change);
        const QStringList changed = snapshot();
        EXPECT_THROW(RecordCollection(another), BillNumberTaken);
        EXPECT_EQ(snapshot(), changed);
        sql(c.undo);
    }
    int failures = 0;
    for (int n = 1; n < 40; ++n) {
        db::failStatementAfter(n);
        try {
            RecordCollection(another);
            db::failStatementAfter(0);
            break;
        } catch (const db::Error &) {
            ++failures;
        }
        db::failStatementAfter(0);
        ASSERT_EQ(snapshot(), before) << "failing at statement " << n;
    }
    EXPECT_GE(failures, 5);   // the void, the bill, the release, two months

    const db::Row voided = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_FALSE(voided.isNull("作废日期"));
    EXPECT_EQ(voided.text("作废原因"), "再记录一张票据");
    EXPECT_EQ(voided.text("作废人"), "张敏");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200040, 200056) AND 发票号码 = '00012005' "
                                        "AND ZJ_SKRQ IS NOT NULL"))
                  .toInt(),
              2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200041, 200057) AND 发票号码 IS NULL "
                                        "AND 票据入库单编号 IS NULL AND 收入 IS NULL AND ZJ_SKRQ IS NULL"))
                  .toInt(),
              2);
    EXPECT_TRUE(AdvanceBillsOver({200040, 200041, 200056, 200057}).isEmpty());
}

// A kept bill that the recording settles was settled at another workstation
// meanwhile (said voided there): the recording stops before it writes
// anything, and says who settled it, when and how.
TEST_P(RecordingTest, AKeptBillSettledElsewhereMeanwhileStopsTheRecordingAndIsTold)
{
    PrintedBill paper;
    paper.DJ_ID = 1;
    paper.receivables = {200040, 200041, 200056, 200057};
    paper.amount = Money::fromYuan(700);
    paper.batch = QStringLiteral("FP2026-0101");
    paper.number = QStringLiteral("00012004");
    paper.what = QStringLiteral("票据已打印，收款没有记录");
    paper.user = QStringLiteral("李娜");
    paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 kept = KeepPrintedBill(paper);
    CollectionRecording under = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 200004}, false);
    under.settles.printed = {KeptBillAnswer{kept, printed_answer::recorded()}};
    under.settles.by = QStringLiteral("张敏");
    // Without settling it, the months are refused, naming the bill.
    CollectionRecording unsettled = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), 200005}, false);
    try {
        RecordCollection(unsettled);
        ADD_FAILURE() << "recorded";
    } catch (const ReceivableBillKept &e) {
        EXPECT_EQ(e.hold, kept);
        EXPECT_EQ(e.message(), "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）");
    }
    ASSERT_EQ(SettlePrintedBills({kept}, QStringLiteral("李强"), printed_answer::voided(), QDateTime(QDate(2026, 12, 14), QTime(10, 5))), 1);
    VoidBillNumbers({200004}, QStringLiteral("1002"));
    const QStringList before = snapshot();
    try {
        RecordCollection(under);
        ADD_FAILURE() << "recorded";
    } catch (const PrintedBillSettled &e) {
        EXPECT_EQ(e.message(), "票据 FP2026-0101 00012004 已由 李强 于 2026-12-14 10:05 在其他工作站处理（已作废）");
    }
    EXPECT_EQ(snapshot(), before);
}

VT_DB_TESTS(RecordingTest);

namespace {
class CashiersTest : public DbTest
{
};
} // namespace

// Four cashiers collect at once from one bill book, each through the same
// functions the window uses, picking among the same few free numbers and
// the same few unpaid receivables, so they meet all the time.
TEST_P(CashiersTest, FourCashiersNeverShareANumberOrAReceivable)
{
    if (!isPostgres())
        GTEST_SKIP() << "several workstations at once: PostgreSQL";
    constexpr int kCashiers = 4;
    constexpr int kEach = 500;
    constexpr int kTotal = kCashiers * kEach;
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) SELECT 'RB-01', LPAD(CAST(i AS TEXT), 8, '0') "
                       "FROM generate_series(1, %1) AS i").arg(kTotal + 50));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) SELECT 1000 + i, '0301', '202612', 100 "
                       "FROM generate_series(1, %1) AS i").arg(kTotal + 50));

    std::atomic<int> conflicts{0}, errors{0};
    std::atomic<bool> failed{false};
    QElapsedTimer clock;
    clock.start();
    auto cashier = [&](int who) {
        try {
            db::WorkerConnection connection;
            int done = 0;
            for (int attempt = 0; done < kEach && attempt < kEach * 20; ++attempt) {
                const QList<BillNumber> numbers = LoadBillNumbers(QStringLiteral("RB-01"));
                const db::Rows due = db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID > 1000 AND ZJ_SKRQ IS NULL "
                                                               "ORDER BY ZJ_ID LIMIT 6"));
                if (numbers.isEmpty() || due.isEmpty())
                    break;
                QRandomGenerator *rnd = QRandomGenerator::global();
                const BillNumber n = numbers.at(int(rnd->bounded(qMin<qsizetype>(4, numbers.size()))));
                const qint64 zj = due.at(int(rnd->bounded(due.size()))).toInt(QStringLiteral("ZJ_ID"));
                try {
                    RecordCollection(collecting({{zj, QStringLiteral("0301"), QStringLiteral("月租停车费"),
                                                  QStringLiteral("202612"), Money::fromYuan(100)}},
                                                {QStringLiteral("RB-01"), n.票据编号, n.ID}));
                    ++done;
                } catch (const BillNumberTaken &) {
                    ++conflicts;
                } catch (const ReceivableChanged &) {
                    ++conflicts;
                } catch (const db::Error &) {
                    ++errors;   // a deadlock chosen as victim: nothing stayed, try again
                }
            }
            if (done != kEach)
                failed = true;
        } catch (...) {
            failed = true;
        }
        (void)who;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kCashiers; ++i)
        threads.emplace_back(cashier, i);
    for (std::thread &t : threads)
        t.join();
    EXPECT_FALSE(failed);
    std::cout << "collections: " << kTotal << ", conflicts met: " << conflicts << ", retried errors: " << errors
              << ", " << clock.elapsed() << " ms" << std::endl;

    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RB-01' AND 开票日期 IS NOT NULL")).toInt(), kTotal);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID > 1000 AND ZJ_SKRQ IS NOT NULL")).toInt(), kTotal);
    // Every issued bill covers exactly one receivable, has its line, and the
    // amounts agree; no receivable carries a bill that is not issued.
    EXPECT_EQ(db::scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM 票据 p WHERE p.入库单编号 = 'RB-01' AND p.开票日期 IS NOT NULL AND ("
                  "(SELECT COUNT(*) FROM WYZJ w WHERE w.票据入库单编号 = p.入库单编号 AND w.发票号码 = p.票据编号) <> 1 OR "
                  "(SELECT COUNT(*) FROM 票据开票数据 l WHERE l.票据ID = p.ID) <> 1 OR "
                  "(SELECT SUM(w.收入) FROM WYZJ w WHERE w.票据入库单编号 = p.入库单编号 AND w.发票号码 = p.票据编号) <> p.金额)"))
                  .toInt(),
              0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ w WHERE w.DJ_ID > 1000 AND w.ZJ_SKRQ IS NOT NULL AND NOT EXISTS "
                                        "(SELECT 1 FROM 票据 p WHERE p.入库单编号 = w.票据入库单编号 AND p.票据编号 = w.发票号码 "
                                        "AND p.开票日期 IS NOT NULL)"))
                  .toInt(),
              0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据")).toInt(), kTotal);
}

VT_DB_TESTS(CashiersTest);

namespace {
class ChangedMeanwhileTest : public DbTest
{
};

// The payer panel's boxes go onto the bill: every text of the corpus in every
// field is stored exactly or refused with a message naming the field, alike
// on both engines, and a refusal records nothing of the collection.
class PayerTextTest : public DemoDbTest
{
};

struct PayerField
{
    QString BillIssue::*member;
    const char *column;
};

} // namespace

// A cashier collects three months listed at 300.00 while another workstation
// changes their amount (a discount applied to the same months). Every round
// ends either collected at the listed figures, with the bill, its lines and
// each month's income agreeing with the ledger, or refused with nothing of
// the collection written.
TEST_P(ChangedMeanwhileTest, ACollectionAgainstAChangeOfTheAmount)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    constexpr int kRounds = 40;
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) SELECT 'RC-01', LPAD(CAST(i AS TEXT), 8, '0') "
                       "FROM generate_series(1, %1) AS i").arg(kRounds));
    int collectedRounds = 0, refusedRounds = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const qint64 payer = 5000 + round;
        QList<Pick> picks;
        for (int m = 0; m < 3; ++m) {
            const QString month = QStringLiteral("2026%1").arg(10 + m);
            const qint64 id = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, '0301', ?, 300)"),
                                         {payer, month}, QStringLiteral("ZJ_ID"));
            picks << Pick{id, QStringLiteral("0301"), QStringLiteral("月租停车费"), month, Money::fromYuan(300)};
        }
        const QString number = QStringLiteral("%1").arg(round, 8, 10, QChar(u'0'));
        const CollectionRecording rec = collecting(picks, {QStringLiteral("RC-01"), number, 0});

        std::atomic<bool> ready{false}, go{false};
        std::thread discount([&] {
            db::WorkerConnection connection;
            ready = true;
            while (!go)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
            try {
                db::Transaction t;
                int changed = 0;
                for (const Pick &p : picks)
                    changed += db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = ? AND ZJ_SKRQ IS NULL"),
                                        {p.zjId});
                if (changed == 3)
                    t.commit();   // otherwise collected first: the discount stays unapplied
            } catch (const db::Error &) {
            }
        });
        while (!ready)
            std::this_thread::yield();
        go = true;
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
        bool refused = false;
        try {
            RecordCollection(rec);
        } catch (const ReceivableChanged &) {
            refused = true;
        }
        discount.join();

        const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_JE, 收入, ZJ_SKRQ, 发票号码 FROM WYZJ WHERE DJ_ID = ? ORDER BY ZJ_ID"),
                                         {payer});
        const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'RC-01' AND 票据编号 = ?"), {number});
        const int lines = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'RC-01' AND 票据编号 = ?"),
                                     {number})
                              .toInt();
        ASSERT_EQ(rows.size(), 3);
        if (refused) {
            ++refusedRounds;
            EXPECT_TRUE(bill.isNull("开票日期")) << "round " << round;
            EXPECT_EQ(lines, 0) << "round " << round;
            for (const db::Row &r : rows) {
                EXPECT_TRUE(r.isNull("ZJ_SKRQ")) << "round " << round;
                EXPECT_TRUE(r.isNull("收入")) << "round " << round;
            }
        } else {
            ++collectedRounds;
            Money ledger;
            for (const db::Row &r : rows) {
                EXPECT_FALSE(r.isNull("ZJ_SKRQ")) << "round " << round;
                EXPECT_EQ(r.money("收入"), r.money("ZJ_JE")) << "round " << round;
                EXPECT_EQ(r.text("发票号码"), number) << "round " << round;
                ledger += r.money("ZJ_JE");
            }
            EXPECT_EQ(bill.money("金额"), ledger) << "round " << round;
            EXPECT_EQ(lines, 1) << "round " << round;
        }
    }
    std::cout << "collected: " << collectedRounds << ", refused: " << refusedRounds << std::endl;
    EXPECT_EQ(collectedRounds + refusedRounds, kRounds);
}

VT_DB_TESTS(ChangedMeanwhileTest);

TEST_P(PayerTextTest, EveryPayerFieldStoresTheCorpusExactlyOrRefusesIt)
{
    const PayerField fields[] = {{&BillIssue::付款人, "付款人"}, {&BillIssue::税号, "税号"}, {&BillIssue::地址, "地址"},
                                 {&BillIssue::账号, "账号"},     {&BillIssue::备注, "备注"}};
    for (const PayerField &f : fields) {
        for (const corpus::Value &v : corpus::values()) {
            SCOPED_TRACE(std::string(f.column) + " / " + v.name);
            const QString column = QString::fromUtf8(f.column);
            // A case that stores runs inside a transaction that is rolled
            // back, so every case finds the same receivables and bill number;
            // a refusal must leave the database as it was by itself.
            const bool fits = corpus::fits(v.text, QStringLiteral("票据"), column);
            std::optional<db::Transaction> each;
            if (fits)
                each.emplace();
            const QStringList before = snapshot();
            CollectionRecording r = collecting(kTwoItems, {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), 0});
            (*r.issue).*f.member = v.text;
            try {
                RecordCollection(r);
                ASSERT_TRUE(fits) << "stored a text it should refuse";
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 票据 WHERE ID = 200004")).toString(),
                          v.text);
            } catch (const db::Error &e) {
                EXPECT_FALSE(fits) << e.databaseText().toStdString();
                corpus::expectPlainMessage(e.text(), column);
                if (!fits)
                    EXPECT_EQ(snapshot(), before);
            }
        }
    }
}

VT_DB_TESTS(PayerTextTest);
