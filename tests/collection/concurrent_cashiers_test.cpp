// Two cashiers at once, driven through the fee-collection window while
// another workstation's uncommitted rows are in the way (on PostgreSQL the
// other workstation commits only once this window waits for its rows): the
// first e-invoice of a new invoice code, and prepaid months of one payer.
// The window's write goes through, or is told in plain words; never a raw
// database error, never a valid invoice sent for voiding. Then four desks
// running the same recording routines at once on their own connections.
#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/einvoice_client.h"
#include "collection/frm停车费收费.h"
#include "collection/prepaid.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "collection/vat_export_answer.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "discounts/approval_store.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "resources/other_workstation.h"
#include "settlement/kept_bills.h"
#include "settlement/tax_control_store.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace collection;

namespace {

// Runs two desks round after round, each on a connection of its own, both
// let into a round at once; each desk's step gets the round's number, and
// `between` (when given) runs on the test's own thread once both desks ended
// a round, before the next one starts. Returns how many desks failed outside
// their steps (no connection).
int raceRounds(int rounds, const std::function<void(int)> &one, const std::function<void(int)> &other,
               const std::function<void(int)> &between = {})
{
    std::atomic<int> arrived{0}, round{-1}, failures{0};
    const auto desk = [&](const std::function<void(int)> &step) {
        try {
            db::WorkerConnection connection;
            for (int r = 0; r < rounds; ++r) {
                ++arrived;
                while (round.load() < r)
                    std::this_thread::yield();
                step(r);
            }
        } catch (...) {
            ++failures;
        }
    };
    std::thread a(desk, std::cref(one)), b(desk, std::cref(other));
    for (int r = 0; r < rounds; ++r) {
        while (arrived.load() < (r + 1) * 2)
            std::this_thread::yield();
        if (between && r > 0)
            between(r - 1);
        round = r;
    }
    a.join();
    b.join();
    if (between && rounds > 0)
        between(rounds - 1);
    return failures.load();
}

// The ledger's invariants after a round of a race: a broken one fails the
// test, naming the round.
void expectLedgerSound(int round)
{
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << "after round " << round << ": " << v.toStdString();
}

// The months of round r of a race, three of 300.00 (registration 900, item
// 0301), each month of its own.
QList<qint64> insertRoundMonths(int r)
{
    QList<qint64> ids;
    for (int k = 0; k < 3; ++k)
        ids << db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (900, '0301', ?, 300)"),
                          {QString::number(300000 + r * 3 + k)}, QStringLiteral("ZJ_ID"));
    return ids;
}

// Round r of a race: its three months of 300.00 (registration 900, item
// 0301), ticked as a cashier ticks them.
QList<ReceivableRow> roundMonths(const QList<qint64> &ids, int r)
{
    QList<ReceivableRow> rows;
    for (int k = 0; k < 3; ++k) {
        ReceivableRow row;
        row.ZJ_ID = ids.at(k);
        row.ZJ_LX = QStringLiteral("0301");
        row.年月 = QString::number(300000 + r * 3 + k);
        row.金额 = Money::fromYuan(300);
        row.tick = Tick::Selected;
        rows << row;
    }
    return rows;
}

// Round r's months collected without a bill, by `method` (a scan
// confirmation gives its order number), or recorded under the bill `number`
// of `batch` (its ID `billId`) when one is named.
CollectionRecording collectingRound(const QList<qint64> &ids, int r, const QString &method,
                                    const QString &scanOrder = {}, const QString &batch = {}, const QString &number = {},
                                    qint64 billId = 0)
{
    WriteBackInput in;
    in.receivables = roundMonths(ids, r);
    in.withoutLines = true;
    in.无需打印票据 = true;
    in.book = batch;
    in.number = number;
    in.collectionDate = QDate(2026, 12, 14);
    in.today = QDate(2026, 12, 14);
    in.paymentMethod = method;
    in.userName = QStringLiteral("张敏");
    in.登记ID = 900;
    in.scanOrder = scanOrder;
    CollectionRecording rec;
    rec.ledger = 处理WYZJ数据(in).statements;
    if (!number.isEmpty()) {
        BillIssue bill;
        bill.bill = {batch, number, billId};
        bill.开票部门编号 = QStringLiteral("D01");
        bill.管理处 = QStringLiteral("01");
        bill.DJ_ID = 900;
        bill.开票日期 = in.collectionDate;
        bill.付款人 = QStringLiteral("钱程");
        bill.开票人 = in.userName;
        bill.金额 = Money::fromYuan(900);
        bill.收款日期 = in.collectionDate;
        bill.收款人 = in.userName;
        bill.收款方式 = method;
        bill.recordedWithoutPrinting = true;
        rec.issue = bill;
    }
    return rec;
}

class ConcurrentCashiersTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 5);
        ASSERT_TRUE(http.start());
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // Office 01, payer 郑浩 (registration 1): 202610 to 202612 due, 202701 ahead.
    void openPayer()
    {
        w = new frm停车费收费;
        w->show();
        auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 "))) {
                Q_EMIT tree->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
    }
    int count(const QString &sqlText) { return db::scalar(sqlText).toInt(); }

    FakeHttpServer http;
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

QString einvoiceReply(const QString &code, const QString &number)
{
    QStringEncoder gbk("GB18030");
    const QString inner = QStringLiteral("<FP_DM>%1</FP_DM><FP_HM>%2</FP_HM><PDF_URL>http://fp/p.pdf</PDF_URL>").arg(code, number);
    return QStringLiteral("<returnMessage>开票成功</returnMessage><content>") +
           QString::fromLatin1(QByteArray(gbk.encode(inner)).toBase64()) + QStringLiteral("</content>");
}

// The payer of the found-payment races (registration 900, 钱程) and, for
// each round, six months of 300.00 with two scan attempts of unknown outcome
// over three of them each, as the window stores them.
QList<QPair<qint64, qint64>> twoScanAttemptsARound(int rounds)
{
    db::exec(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车主姓名, 登记日期) "
                            "VALUES (900, '01', '1', '钱程', '2025-01-01')"));
    QList<QPair<qint64, qint64>> attempts;
    for (int r = 0; r < rounds; ++r) {
        QList<qint64> ids;
        for (int k = 0; k < 6; ++k)
            ids << db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (900, '0301', ?, 300)"),
                              {QString::number(200000 + r * 6 + k)}, QStringLiteral("ZJ_ID"));
        const auto attempt = [](const QList<qint64> &months) {
            Hold h;
            h.类型 = hold::scanPay();
            h.DJ_ID = 900;
            h.receivables = months;
            h.金额 = Money::fromYuan(900);
            h.明细 = QStringLiteral("金额 900.00 元，条码 1345，微信支付");
            h.发生时间 = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
            h.经办人 = QStringLiteral("张敏");
            return RecordHold(h);
        };
        attempts << qMakePair(attempt(ids.mid(0, 3)), attempt(ids.mid(3, 3)));
    }
    return attempts;
}

// Round r's payment of 900.00 found paid, as typed at the first desk (张敏)
// or the second (李强) for the attempt `hold`, under the transaction number
// typed there.
FoundScanPayment foundAtDesk(qint64 hold, bool first, const QString &transaction, int r)
{
    FoundScanPayment f;
    f.hold = hold;
    f.交易单号 = transaction;
    f.商户订单号 = QStringLiteral("N%1").arg(r);
    f.amount = Money::fromYuan(900);
    f.wallet = Wallet::WeChat;
    f.officeCode = QStringLiteral("01");
    f.user = first ? QStringLiteral("张敏") : QStringLiteral("李强");
    f.when = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    return f;
}

} // namespace

// The other cashier's invoice is the first of code 044031900222; this one,
// issued a moment later with the same code, shares the batch row.
TEST_P(ConcurrentCashiersTest, TheFirstEInvoiceOfACodeAtTwoDesksRecordsBoth)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900222"), QStringLiteral("00000002")));
    });
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    ui::click(w, QStringLiteral("Option2(0)"));
    {
        OtherWorkstation other({
            {QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 入库时间) VALUES ('044031900222', ?)"),
             {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 29)))}},
            {QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, 金额, DJ_ID) VALUES ('044031900222', '00000001', ?, 300, 2)"),
             {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 29)))}},
        });
        EXPECT_TRUE(w->RunEInvoice()) << shown.texts().join(u'\n').toStdString();
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(shown.texts(), QStringList{});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = '044031900222'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900222'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900222' AND 票据编号 = '00000002' "
                                   "AND DJ_ID = 1 AND 金额 = 900")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00000002' "
                                   "AND 票据入库单编号 = '044031900222' AND ZJ_SKRQ IS NOT NULL")),
              3);
}

// 郑浩's months 202610 to 202612 listed, and 202611 collected by another
// desk: whether that lands before the press or while the invoice is being
// issued, 202611 is invoiced at most once and never recorded twice; the
// payer is listed anew, and the next e-invoice covers the two months still
// due.
TEST_P(ConcurrentCashiersTest, AMonthCollectedElsewhereGetsNoSecondEInvoice)
{
    const QString collectElsewhere =
        QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = '现金', 收入 = ZJ_JE WHERE DJ_ID = 1 AND ZJ_CNY = '202611'");
    const QVariantList today{db::dateValue(QDate(2026, 12, 14))};
    int issued = 0;
    bool duringTheRequest = false;
    http.setHandler([&](const FakeHttpRequest &) {
        if (duringTheRequest) {
            // The other desk, on its own connection, while the service works.
            std::thread([&] {
                db::WorkerConnection other;
                db::exec(collectElsewhere, today);
            }).join();
        }
        ++issued;
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900333"), QStringLiteral("0000000%1").arg(issued)));
    });
    // The second press: "开始收款" on the list read again, then the e-invoice.
    const auto invoiceWhatIsListed = [&] {
        ui::click(w, QStringLiteral("Command2"));
        ui::click(w, QStringLiteral("Option2(0)"));
        ui::click(w, QStringLiteral("Command12"));
    };
    const auto expectTheOtherTwoInvoicedOnce = [&](const char *number) {
        const QString sent = http.requests().last().formFields().value(QStringLiteral("nextContent"));
        EXPECT_TRUE(sent.contains(QStringLiteral("<JSHJ>600.00</JSHJ>"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("202611"))) << sent.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '%1' AND ZJ_SKRQ IS NOT NULL "
                                       "AND ZJ_CNY IN ('202610', '202612')")
                            .arg(QString::fromUtf8(number))),
                  2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202611' AND 发票号码 IS NULL "
                                       "AND 收款方式 = '现金'")),
                  1);
    };

    // Before the press (on PostgreSQL committed while this desk waits for
    // the row): no invoice is asked for.
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    ui::click(w, QStringLiteral("Option2(0)"));
    {
        OtherWorkstation other({{collectElsewhere, today}});
        ui::click(w, QStringLiteral("Command12"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(http.requests().size(), 0);
    EXPECT_EQ(shown.last(), "所选应收已在其他地方收款或更改，请重新选择");
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), "600.00");
    EXPECT_EQ(w->state().selectedIds().size(), 2);
    invoiceWhatIsListed();
    ASSERT_EQ(http.requests().size(), 1);
    expectTheOtherTwoInvoicedOnce("00000001");

    // While the service issues it: that invoice is told to be voided, and
    // the list is the ledger's again.
    // (The months due again: that collection taken back, its invoice void.)
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收入 = NULL, 发票号码 = NULL, 票据入库单编号 = NULL "
                       "WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612')"));
    sql(QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-14 10:00:00', 作废原因 = '红冲' WHERE 入库单编号 = '044031900333' "
                       "AND 票据编号 = '00000001'"));
    delete w;
    w = nullptr;
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    ui::click(w, QStringLiteral("Option2(0)"));
    duringTheRequest = true;
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    duringTheRequest = false;
    ASSERT_EQ(http.requests().size(), 2);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("电子发票已开具（发票代码 044031900333，号码 00000002），但收款没有记录")))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900333' AND 票据编号 = '00000002'")), 0);
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), "600.00");
    EXPECT_EQ(w->state().selectedIds().size(), 2);
    // The invoice issued and not recorded is kept for its months: the next
    // one for them is issued when the cashier says so.
    shown.clear();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);   // red-reversed on the platform: settled so
    invoiceWhatIsListed();
    EXPECT_TRUE(shown.texts().contains("所选月份已开出电子发票 044031900333 00000002，但收款没有记录（该发票应在电子发票平台冲红）。是否要再开具一张电子发票？"))
        << shown.texts().join(u'\n').toStdString();
    ASSERT_EQ(http.requests().size(), 3);
    expectTheOtherTwoInvoicedOnce("00000003");
}

// A scan or an e-invoice is stored as an attempt of unknown outcome before
// it is sent, and only while its months are still unpaid and free of
// another payment, checked under the months' locks: a cash collection at
// another desk meanwhile is seen (the attempt is refused, nothing is sent
// for months collected there), or it waits and then sees the attempt; a
// second scan of months a scan is out for is refused.
TEST_P(ConcurrentCashiersTest, AnAttemptIsStoredOnlyOverMonthsStillFreeUnderTheirLocks)
{
    const QString collectElsewhere =
        QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = '现金', 收入 = ZJ_JE WHERE DJ_ID = 1 AND ZJ_CNY = '202611'");
    const QVariantList today{db::dateValue(QDate(2026, 12, 14))};
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', "
                                                      "'202612') AND ZJ_SKRQ IS NULL ORDER BY ZJ_ID")))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    ASSERT_EQ(months.size(), 3);
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项"));
    const auto attempt = [&](const QString &kind) {
        Hold h;
        h.类型 = kind;
        h.DJ_ID = 1;
        h.receivables = months;
        h.金额 = Money::fromYuan(900);
        h.明细 = QStringLiteral("金额 900.00 元");
        h.发生时间 = clock_::now();
        h.经办人 = gUserName;
        return RecordAttempt(h);
    };
    for (const QString &kind : {hold::scanPay(), hold::eInvoice()}) {
        SCOPED_TRACE(kind.toStdString());
        {
            OtherWorkstation other({{collectElsewhere, today}});
            EXPECT_EQ(attempt(kind), 0);
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), before);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收入 = NULL WHERE DJ_ID = 1 AND ZJ_CNY = '202611'"));
    }
    const qint64 out = attempt(hold::scanPay());
    EXPECT_GT(out, 0);
    EXPECT_EQ(attempt(hold::scanPay()), 0);
    EXPECT_EQ(attempt(hold::eInvoice()), 0);
    // Once its service answered (the payment taken), the request is not
    // taken back, at any desk, until what records the payment replaces it.
    ASSERT_TRUE(KeepRequestAnswer(out, request_reply::paid(), QStringLiteral("4200000001"), QStringLiteral("M0001"),
                                  Money::fromYuan(900), clock_::now()));
    EXPECT_FALSE(WithdrawHold(out));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = %1 AND 答复代码 = '4200000001'").arg(out)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收 WHERE 事项ID = %1").arg(out)), 3);
    EXPECT_TRUE(WithdrawHold(out, Answer::Replaced));
}

// Both cashiers chose "3个月" for the same payer; the other one's
// "预收停车费账单生成" creates the two missing months first. This one
// creates none twice, says so, and shows the months from the ledger.
TEST_P(ConcurrentCashiersTest, PrepaidMonthsCreatedAtAnotherDeskMeanwhileAreNotCreatedTwice)
{
    openPayer();
    ui::click(w, QStringLiteral("Option1(0)"));   // 3个月: up to 202703
    ASSERT_EQ(ui::text(w, QStringLiteral("Label1(5)")), "需生成2份账单");
    const QString otherRow = QStringLiteral(
        "INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, CZY_ID) VALUES (1, '0301', ?, 300, '叁佰圆整', '1002')");
    {
        OtherWorkstation other({{otherRow, {QStringLiteral("202702")}}, {otherRow, {QStringLiteral("202703")}}});
        ui::click(w, QStringLiteral("Command4"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202702', '202703')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202702', '202703') "
                                   "AND CZY_ID = '1002'")),
              2);
    if (isPostgres())
        EXPECT_EQ(shown.texts(), QStringList{QStringLiteral("有2份账单已由其他工作站同时生成，未重复生成；请核对列表后再收款")});
    else
        EXPECT_EQ(shown.texts(), QStringList{});   // the other desk was first: nothing was missing any more
    // The period now holds the other desk's months, unpaid and ticked.
    EXPECT_EQ(ui::text(w, QStringLiteral("Label1(5)")), "无需生成账单");
    EXPECT_TRUE(ui::control<QPushButton>(w, QStringLiteral("Command2"))->isEnabled());
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), "1800.00");
}

// The payer is on screen with "3个月" chosen ("需生成2份账单") when the
// registration is settled as of today at another workstation, committing
// while "预收停车费账单生成" writes. No month is created, and the window
// says the registration is settled instead of announcing months.
TEST_P(ConcurrentCashiersTest, PrepaidMonthsOfARegistrationSettledElsewhereMeanwhileAreNotCreated)
{
    openPayer();
    ui::click(w, QStringLiteral("Option1(0)"));   // 3个月: up to 202703
    ASSERT_EQ(ui::text(w, QStringLiteral("Label1(5)")), "需生成2份账单");
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1"));
    {
        // The settlement marks the months after its own as written off.
        OtherWorkstation other({{QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"),
                                 {db::dateValue(QDate(2026, 12, 14))}},
                                {QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ? WHERE DJ_ID = 1 AND ZJ_CNY >= '202612' "
                                                "AND ZJ_SKRQ IS NULL"),
                                 {db::dateValue(QDate(2026, 12, 14))}}});
        ui::click(w, QStringLiteral("Command4"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1")), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY > '202701'")), 0);
    EXPECT_EQ(shown.texts(), QStringList{QStringLiteral("该登记已于2026-12-14结账，不再生成预缴月份的账单")});
    EXPECT_EQ(ui::text(w, QStringLiteral("Label1(5)")), "已于2026-12-14结账，不再生成账单");
    EXPECT_FALSE(ui::control<QPushButton>(w, QStringLiteral("Command4"))->isEnabled());
}

// Two desks receive the money of one bill issued in advance: the other desk
// records it (uncommitted) while this one records it under the same bill.
// The money is recorded once, at the other desk; this one is told and
// records nothing.
TEST_P(ConcurrentCashiersTest, ABillIssuedInAdvanceIsReceivedOnce)
{
    const QVariant issuedAt = db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
        {issuedAt});
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    const QVariant today = db::dateValue(QDate(2026, 12, 14));
    {
        OtherWorkstation other({
            {QStringLiteral("UPDATE 票据 SET 预开 = 0, 收款日期 = ?, 收款人 = '李强', 收款方式 = '现金' WHERE ID = 200004 AND 预开 = 1"),
             {today}},
            {QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = '现金', 收款人 = '李强' WHERE ZJ_ID IN (200010, 200011, 200012) "
                            "AND ZJ_SKRQ IS NULL"),
             {today}},
        });
        // Nothing is printed: a VAT dialog opening is closed at once.
        bool printing = false;
        QTimer::singleShot(0, w, [&] {
            if (auto *d = QApplication::activeModalWidget()) {
                printing = true;
                d->close();
            }
        });
        ui::click(w, QStringLiteral("Command12"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(printing);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    // On the server this desk asked and then found the bill received; on
    // SQLite the other desk was first and the months were no longer due.
    EXPECT_EQ(shown.last(), isPostgres() ? QStringLiteral("票据 FP2026-0101 00012004 已在其他地方收款、作废或更改，收款没有记录，请重新选择")
                                         : QStringLiteral("所选应收已在其他地方收款或更改，请重新选择"))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 收款人 = '李强' AND 预开 = 0")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND 收款人 = '李强'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 开票日期 IS NOT NULL")), 3);
}

// A bill printed and not recorded (kept over 郑浩's three months) is being
// recorded as the collection at this desk while another desk says it was
// voided (uncommitted until this desk waits for it). This desk is told who
// settled the bill, when and how, and records nothing: the bill stays void
// and the months due. On SQLite the other desk is first: the bill is no
// longer asked about.
TEST_P(ConcurrentCashiersTest, AKeptBillVoidedElsewhereWhileItIsRecordedIsToldAsVoided)
{
    PrintedBill paper;
    paper.DJ_ID = 1;
    paper.receivables = {200010, 200011, 200012};
    paper.amount = Money::fromYuan(900);
    paper.batch = QStringLiteral("FP2026-0101");
    paper.number = QStringLiteral("00012004");
    paper.what = QStringLiteral("票据已打印，收款没有记录");
    paper.user = QStringLiteral("李娜");
    paper.when = QDateTime(QDate(2026, 12, 13), QTime(16, 0));
    const qint64 kept = KeepPrintedBill(paper);
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    {
        OtherWorkstation other({
            {QStringLiteral("UPDATE 待核实事项 SET 核实人 = '李强', 核实时间 = ?, 核实结果 = '已作废' WHERE ID = ? AND 核实时间 IS NULL"),
             {at, kept}},
            {QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = '1002' WHERE ID = 200004 "
                            "AND 开票日期 IS NULL AND 作废日期 IS NULL"),
             {at}},
        });
        // Nothing is printed: a VAT dialog opening is closed at once.
        QTimer::singleShot(0, w, [] {
            if (auto *d = QApplication::activeModalWidget())
                d->close();
        });
        ui::click(w, QStringLiteral("Command12"));
        QCoreApplication::processEvents();
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    if (isPostgres())
        EXPECT_EQ(shown.last(), "票据 FP2026-0101 00012004 已由 李强 于 2026-12-14 10:05 在其他工作站处理（已作废），收款没有记录，请重新选择")
            << shown.texts().join(u'\n').toStdString();
    else
        for (const QString &t : shown.texts())
            EXPECT_FALSE(t.contains(QStringLiteral("00012004"))) << t.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 开票日期 IS NULL AND 作废日期 IS NOT NULL")), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已作废");
}

// Another desk keeps a number as printed for payer 2's month (its hold
// written, the number's row locked) while this desk voids it as skipped
// (00012004), or issues it for 郑浩's months (00012005): the number is on
// paper at the other desk, so it is neither voided nor issued here, and the
// other desk's bill keeps it free (on PostgreSQL the other desk commits only
// once this one waits for the number's row).
TEST_P(ConcurrentCashiersTest, ANumberKeptAtAnotherDeskMeanwhileIsNeitherVoidedNorIssued)
{
    const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    const auto keep = [&](const QString &number) {
        return QList<OtherWorkstation::Statement>{
            {QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 金额, 明细, 发生时间, 经办人, 票据入库单编号, 票据编号, 结果未知) "
                            "VALUES ('已打印票据', 2, 300, ?, ?, '李强', 'FP2026-0101', ?, 0)"),
             {QStringLiteral("FP2026-0101 ") + number, at, number}},
            {QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(ID), 200025 FROM 待核实事项"), {}},
            {QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = ?") + db::dialect::forUpdate(),
             {number}},
        };
    };
    {
        SCOPED_TRACE("voided");
        OtherWorkstation other(keep(QStringLiteral("00012004")));
        QList<qint64> voided;
        EXPECT_EQ(VoidBillNumbers({200004}, QStringLiteral("1001"), &voided), 0);
        EXPECT_TRUE(voided.isEmpty());
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    {
        SCOPED_TRACE("issued");
        OtherWorkstation other(keep(QStringLiteral("00012005")));
        WriteBackInput in;
        for (int k = 0; k < 3; ++k) {
            ReceivableRow row;
            row.ZJ_ID = 200010 + k;
            row.ZJ_LX = QStringLiteral("0301");
            row.年月 = QString::number(202610 + k);
            row.金额 = Money::fromYuan(300);
            row.tick = Tick::Selected;
            in.receivables << row;
        }
        in.withoutLines = true;
        in.无需打印票据 = true;
        in.book = QStringLiteral("FP2026-0101");
        in.number = QStringLiteral("00012005");
        in.collectionDate = in.today = QDate(2026, 12, 14);
        in.paymentMethod = QStringLiteral("现金");
        in.userName = QStringLiteral("张敏");
        in.登记ID = 1;
        CollectionRecording rec;
        rec.ledger = 处理WYZJ数据(in).statements;
        BillIssue bill;
        bill.bill = {in.book, in.number, 200005};
        bill.DJ_ID = 1;
        bill.开票日期 = bill.收款日期 = in.collectionDate;
        bill.付款人 = QStringLiteral("郑浩");
        bill.开票人 = bill.收款人 = in.userName;
        bill.金额 = Money::fromYuan(900);
        bill.收款方式 = in.paymentMethod;
        bill.recordedWithoutPrinting = true;
        rec.issue = bill;
        EXPECT_THROW(RecordCollection(rec), BillNumberTaken);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID IN (200004, 200005) AND 开票日期 IS NULL AND 作废日期 IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NULL "
                                   "AND 发票号码 IS NULL")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL AND 票据编号 IS NOT NULL")), 2);
}

// A bill kept as printed over 郑浩's October at the other desk (its hold
// written, the month locked, as a keep locks it) while this desk collects
// it (on PostgreSQL the other desk commits only once this one
// waits for the months): the collection reads the months after the keep
// committed, is told of the bill kept, and writes nothing.
TEST_P(ConcurrentCashiersTest, ACollectionOfMonthsKeptAtAnotherDeskMeanwhileIsRefused)
{
    const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    {
        SCOPED_TRACE("kept at the other desk, then collected here");
        {
            OtherWorkstation other({
                {QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 金额, 明细, 发生时间, 经办人, 结果未知, 票据入库单编号, 票据编号, "
                                "票据用途) VALUES ('已打印票据', 1, 300, 'FP2026-0101 00012009', ?, '李强', 0, 'FP2026-0101', "
                                "'00012009', '收款')"),
                 {at}},
                {QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(ID), 200010 FROM 待核实事项"), {}},
                {QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 200010") + db::dialect::forUpdate(), {}},
            });
            WriteBackInput in;
            ReceivableRow row;
            row.ZJ_ID = 200010;
            row.ZJ_LX = QStringLiteral("0301");
            row.年月 = QStringLiteral("202610");
            row.金额 = Money::fromYuan(300);
            row.tick = Tick::Selected;
            in.receivables << row;
            in.withoutLines = true;
            in.无需打印票据 = true;
            in.collectionDate = in.today = QDate(2026, 12, 14);
            in.paymentMethod = QStringLiteral("现金");
            in.userName = QStringLiteral("张敏");
            in.登记ID = 1;
            CollectionRecording rec;
            rec.ledger = 处理WYZJ数据(in).statements;
            EXPECT_THROW(RecordCollection(rec), ReceivableBillKept);
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200010 AND ZJ_SKRQ IS NULL")), 1);
    }
}

// 郑浩's November changed at the other desk (paid, re-priced, moved to
// another month, item or registration, written off by a settlement) while
// this desk collects October to December in one statement (on PostgreSQL
// the other desk commits only once this one waits for the months): the
// collection is refused for November and writes none of the three months.
TEST_P(ConcurrentCashiersTest, AMonthChangedAtAnotherDeskMeanwhileRefusesTheWholeSetBasedCollection)
{
    const char *changes[] = {
        "UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14' WHERE ZJ_ID = 200011",
        "UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_ID = 200011",
        "UPDATE WYZJ SET ZJ_CNY = '202709' WHERE ZJ_ID = 200011",
        "UPDATE WYZJ SET ZJ_LX = '0399' WHERE ZJ_ID = 200011",
        "UPDATE WYZJ SET DJ_ID = 999 WHERE ZJ_ID = 200011",
        "UPDATE WYZJ SET ZJ_Jzrq = '2026-11-01', ZJ_Tzrq = '2026-12-01' WHERE ZJ_ID = 200011",
    };
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        WriteBackInput in;
        for (int m = 0; m < 3; ++m) {
            ReceivableRow row;
            row.ZJ_ID = 200010 + m;
            row.ZJ_LX = QStringLiteral("0301");
            row.年月 = QStringLiteral("2026%1").arg(10 + m);
            row.金额 = Money::fromYuan(300);
            row.tick = Tick::Selected;
            in.receivables << row;
        }
        in.withoutLines = true;
        in.无需打印票据 = true;
        in.collectionDate = in.today = QDate(2026, 12, 14);
        in.paymentMethod = QStringLiteral("现金");
        in.userName = QStringLiteral("张敏");
        in.登记ID = 1;
        CollectionRecording rec;
        rec.ledger = 处理WYZJ数据(in).statements;
        {
            OtherWorkstation other({{QString::fromUtf8(change), {}}});
            try {
                RecordCollection(rec);
                ADD_FAILURE() << "collected";
            } catch (const ReceivableChanged &e) {
                EXPECT_EQ(e.zjId(), 200011);
            }
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200012) AND ZJ_SKRQ IS NULL "
                                       "AND 收入 IS NULL")), 2);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, ZJ_JE = 300, ZJ_CNY = '202611', ZJ_LX = '0301', DJ_ID = 1, "
                           "ZJ_Jzrq = NULL, ZJ_Tzrq = NULL WHERE ZJ_ID = 200011"));
    }
}

// An e-invoice requested over 郑浩's October at the other desk (its hold
// written, the month locked, as an attempt locks it) while a scan payment
// answered here stamps it (on PostgreSQL the other desk commits only once
// this one waits for the month): the stamp reads the month after the request
// committed and leaves it to the request; the charge is kept to be paid back.
TEST_P(ConcurrentCashiersTest, AScanStampsNoMonthARequestHeldAtAnotherDeskMeanwhile)
{
    const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    {
        OtherWorkstation other({
            {QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 金额, 明细, 发生时间, 经办人) "
                            "VALUES ('电子发票', 1, 300, '电子发票开具结果未知', ?, '李强')"),
             {at}},
            {QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(ID), 200010 FROM 待核实事项"), {}},
            {QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 200010") + db::dialect::forUpdate(), {}},
        });
        ScanPayRecord rec;
        rec.result.jyddh = QStringLiteral("T77");
        rec.result.shddh = QStringLiteral("M77");
        rec.result.ssje = Money::fromYuan(300);
        rec.officeCode = QStringLiteral("01");
        rec.wallet = Wallet::WeChat;
        rec.DJ_ID = 1;
        ReceivableRow row;
        row.ZJ_ID = 200010;
        row.ZJ_LX = QStringLiteral("0301");
        row.年月 = QStringLiteral("202610");
        row.金额 = Money::fromYuan(300);
        rec.receivables << row;
        rec.user = QStringLiteral("张敏");
        rec.when = QDateTime(QDate(2026, 12, 14), QTime(10, 6));
        EXPECT_EQ(RecordScanPayment(rec), 0);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200010 AND 交易订单号 IS NULL")), 1);
    // The request stays open over the month: settle it for the tear-down.
    sql(QStringLiteral("UPDATE 待核实事项 SET 核实时间 = ?, 核实人 = '李强', 核实结果 = '已核实没有开出' WHERE 类型 = '电子发票'"),
        {at});
}

// Started together round after round on two connections: the VAT export's
// mark kept over a round's months at one desk (then the months tried under
// it, and the mark withdrawn when they are gone), their collection in cash
// at the other. Whichever comes first, the ledger stays sound after every
// round: no mark stays open over a month collected, and a collection
// refused is refused for the mark.
TEST_P(ConcurrentCashiersTest, KeepsAgainstCollectionsOfTheSameMonthsLeaveNoBillKeptOverACollectedMonth)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 100;
    QList<QList<qint64>> months;
    for (int r = 0; r < kRounds; ++r)
        months << insertRoundMonths(r);
    std::atomic<int> failures{0}, collected{0}, refused{0}, withdrawn{0}, odd{0};
    const auto keepDesk = [&](int r) {
        PrintedBill paper;
        paper.DJ_ID = 900;
        paper.receivables = months.at(r);
        paper.amount = Money::fromYuan(900);
        paper.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        paper.shown = QStringLiteral("单据号 %1（可能已开出）").arg(r);
        paper.user = QStringLiteral("李强");
        paper.when = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        paper.batch.clear();
        try {
            // As the VAT export keeps its mark: the months are then tried as
            // the collection would take them, under the mark (taken back in
            // the trial), and the mark is withdrawn when they are gone.
            const qint64 kept = KeepPrintedBill(paper);
            BillsOutSettled settles;
            settles.withdrawn << kept;
            settles.by = paper.user;
            try {
                TryWriteBack(collectingRound(months.at(r), r, QStringLiteral("现金")).ledger, settles);
            } catch (const ReceivableChanged &) {
                WithdrawHold(kept);
                ++withdrawn;
            }
        } catch (const db::Error &e) {
            ADD_FAILURE() << "keep, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    const auto cashDesk = [&](int r) {
        // Started a little later round by round, so that the keep comes
        // first in some rounds, in the middle of the collection in others.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (r % 10)));
        try {
            RecordCollection(collectingRound(months.at(r), r, QStringLiteral("现金")));
            ++collected;
        } catch (const ReceivableBillKept &) {
            ++refused;
        } catch (const ReceivableChanged &) {
            ++odd;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "collection, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, keepDesk, cashDesk, expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(collected.load() + refused.load(), kRounds);
    // A mark is withdrawn exactly when its months were collected.
    EXPECT_EQ(withdrawn.load(), collected.load());
    std::cout << "collected " << collected.load() << ", refused for a bill kept " << refused.load() << std::endl;
}

// Four desks, each on its own connection, started together round after
// round: each records an e-invoice of the round's new code and then creates
// the same prepaid months of one payer. No desk meets an error; every code
// has one batch and four bills, every month and item one row.
TEST_P(ConcurrentCashiersTest, FourDesksAtOnceRecordEveryInvoiceAndEachMonthOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kDesks = 4, kRounds = 8;
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 登记日期) VALUES (900, '01', '1', '2025-01-01')"));
    sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (900, '0301', 300, '2025-01-01')"));
    std::atomic<int> failures{0}, created{0}, arrived{0};
    std::atomic<int> round{-1};
    auto desk = [&](int who) {
        try {
            db::WorkerConnection connection;
            for (int r = 0; r < kRounds; ++r) {
                ++arrived;
                while (round.load() < r)
                    std::this_thread::yield();
                EInvoiceRecord rec;
                rec.invoice = {QStringLiteral("0440319%1").arg(r, 5, 10, QChar(u'0')),
                               QStringLiteral("%1").arg(who, 8, 10, QChar(u'0'))};
                rec.金额 = Money::fromYuan(300);
                rec.now = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
                rec.收款日期 = QDate(2026, 12, 14);
                const auto failed = [&](const db::Error &e) {
                    ADD_FAILURE() << "desk " << who << ", round " << r << ": " << e.databaseText().toStdString();
                    ++failures;
                };
                try {
                    RecordEInvoice(rec, {});
                } catch (const db::Error &e) {
                    failed(e);
                }
                try {
                    const QString current = QStringLiteral("2026%1").arg(r + 1, 2, 10, QChar(u'0'));
                    const QList<PrepaidPair> pairs = MissingPrepaidReceivables(900, current, NextMonthKey(NextMonthKey(current)));
                    created += InsertPrepaidReceivables({900}, pairs, QStringLiteral("100%1").arg(who), rec.now);
                } catch (const db::Error &e) {
                    failed(e);
                }
            }
        } catch (...) {
            ++failures;
        }
    };
    std::vector<std::thread> desks;
    for (int i = 0; i < kDesks; ++i)
        desks.emplace_back(desk, i);
    for (int r = 0; r < kRounds; ++r) {
        while (arrived.load() < (r + 1) * kDesks)
            std::this_thread::yield();
        round = r;
    }
    for (std::thread &t : desks)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 LIKE '0440319%'")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 LIKE '0440319%'")), kRounds * kDesks);
    // Rounds 0 to 7 ask for the two months after January to August: February to October.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900")), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ZJ_CNY) FROM WYZJ WHERE DJ_ID = 900")), 9);
    EXPECT_EQ(created.load(), 9);
}

// A scan payment stamping three months at one desk against a cash
// collection of the same months at another, started together round after
// round on their own connections: each month is collected once or stamped
// once, never both; the scan that loses stamps nothing (the window then
// tells the cashier to refund), and the cash collection that loses is
// refused naming the payment.
TEST_P(ConcurrentCashiersTest, AScanAgainstACashCollectionOfTheSameMonthsWinsOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 200;
    QList<QList<qint64>> months;
    for (int r = 0; r < kRounds; ++r)
        months << insertRoundMonths(r);
    std::atomic<int> failures{0}, scanWins{0}, cashWins{0}, partial{0}, cashRefusedNamed{0};
    const auto scanDesk = [&](int r) {
        ScanPayRecord rec;
        rec.result.jyddh = QStringLiteral("T%1").arg(r);
        rec.result.shddh = QStringLiteral("M%1").arg(r);
        rec.result.ssje = Money::fromYuan(900);
        rec.officeCode = QStringLiteral("01");
        rec.wallet = Wallet::WeChat;
        rec.DJ_ID = 900;
        rec.receivables = roundMonths(months.at(r), r);
        try {
            const int stamped = RecordScanPayment(rec);
            if (stamped == 3)
                ++scanWins;
            else if (stamped != 0)
                ++partial;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "scan, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    const auto cashDesk = [&](int r) {
        const CollectionRecording rec = collectingRound(months.at(r), r, QStringLiteral("现金"));
        try {
            RecordCollection(rec);
            ++cashWins;
        } catch (const ReceivablePaidByScan &e) {
            if (e.交易单号 == QStringLiteral("T%1").arg(r) && e.amount == Money::fromYuan(900))
                ++cashRefusedNamed;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "cash, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, scanDesk, cashDesk);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(scanWins.load() + cashWins.load(), kRounds);
    EXPECT_EQ(cashRefusedNamed.load(), scanWins.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL")), cashWins.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND 交易订单号 IS NOT NULL")), scanWins.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL AND 交易订单号 IS NOT NULL")), 0);
    // Every payment is recorded, whichever side won.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE DJ_ID = 900")), kRounds);
}

// A scan payment released at one desk (refunded outside the program)
// against its confirmation at another, started together round after round
// on their own connections: exactly one of the two goes through each round,
// never both. The losing confirmation collects nothing and is told of the
// release; the losing release leaves nothing (no record, the months keep
// the payment's numbers) and is told of the confirmation.
TEST_P(ConcurrentCashiersTest, AReleaseAgainstTheConfirmationOfOnePaymentWinsOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 200;
    QList<QList<qint64>> months;
    for (int r = 0; r < kRounds; ++r) {
        QList<qint64> ids;
        for (int k = 0; k < 3; ++k)
            ids << db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, 交易订单号, 商户订单号) "
                                             "VALUES (900, '0301', ?, 300, ?, ?)"),
                              {QString::number(300000 + r * 3 + k), QStringLiteral("R%1").arg(r), QStringLiteral("N%1").arg(r)},
                              QStringLiteral("ZJ_ID"));
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES (?, ?, 900, 900)"),
            {QStringLiteral("R%1").arg(r), QStringLiteral("N%1").arg(r)});
        months << ids;
    }
    std::atomic<int> failures{0}, confirmWins{0}, releaseWins{0}, confirmToldReleased{0},
        releaseToldConfirmed{0}, odd{0};
    const auto confirmDesk = [&](int r) {
        const CollectionRecording rec =
            collectingRound(months.at(r), r, QStringLiteral("微信支付"), QStringLiteral("R%1").arg(r));
        try {
            RecordCollection(rec);
            ++confirmWins;
        } catch (const ReceivableScanReleased &e) {
            if (e.交易单号 == QStringLiteral("R%1").arg(r) && e.原因 == QStringLiteral("退款"))
                ++confirmToldReleased;
            else
                ++odd;
        } catch (const ReceivableChanged &) {
            ++odd;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "confirmation, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    const auto releaseDesk = [&](int r) {
        try {
            const ScanRelease done = ReleaseScanStamp(900, QStringLiteral("R%1").arg(r), QStringLiteral("N%1").arg(r),
                                                      QStringLiteral("退款"), QStringLiteral("李强"),
                                                      QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
            if (done.outcome == ScanRelease::Outcome::Released && done.months == 3)
                ++releaseWins;
            else if (done.outcome == ScanRelease::Outcome::Confirmed)
                ++releaseToldConfirmed;
            else
                ++odd;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "release, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, confirmDesk, releaseDesk);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(confirmWins.load() + releaseWins.load(), kRounds);
    EXPECT_EQ(confirmToldReleased.load(), releaseWins.load());
    EXPECT_EQ(releaseToldConfirmed.load(), confirmWins.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL AND 交易订单号 IS NOT NULL")),
              confirmWins.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NULL AND 交易订单号 IS NULL")),
              releaseWins.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL AND 交易订单号 IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), releaseWins.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收")), releaseWins.load() * 3);
    // Both sides won some rounds: the race was run.
    std::cout << "confirmations " << confirmWins.load() << ", releases " << releaseWins.load() << std::endl;
}

// A bill printed and not recorded (kept over its months) is recorded as the
// collection at one desk while another desk says it was voided, started
// together round after round on their own connections. Both take the kept
// bill's hold before its bill row and the months, so they take turns: one
// of them goes through each round, never a database error (no deadlock), and
// the other is told what became of the bill. The recording that loses writes
// nothing (the bill void, the months due); the void that loses leaves the
// recording (the bill issued, the months collected under it).
TEST_P(ConcurrentCashiersTest, RecordingUnderAKeptBillAgainstItsVoidElsewhereWinsOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 200;
    const QString batch = QStringLiteral("RACE-01");
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号) VALUES (?)"), {batch});
    QList<QList<qint64>> months;
    QList<qint64> holds, bills;
    const auto numberOf = [](int r) { return QStringLiteral("%1").arg(r + 1, 8, 10, QChar(u'0')); };
    for (int r = 0; r < kRounds; ++r) {
        const QList<qint64> ids = insertRoundMonths(r);
        months << ids;
        bills << db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"), {batch, numberOf(r)},
                            QStringLiteral("ID"));
        PrintedBill paper;
        paper.DJ_ID = 900;
        paper.receivables = ids;
        paper.amount = Money::fromYuan(900);
        paper.batch = batch;
        paper.number = numberOf(r);
        paper.what = QStringLiteral("票据已打印，收款没有记录");
        paper.user = QStringLiteral("李娜");
        paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        holds << KeepPrintedBill(paper);
    }
    std::atomic<int> failures{0}, recorded{0}, voided{0}, recordingTold{0}, voidTold{0}, odd{0};
    const auto recordingDesk = [&](int r) {
        CollectionRecording rec = collectingRound(months.at(r), r, QStringLiteral("现金"), {}, batch, numberOf(r), bills.at(r));
        rec.settles.printed = {KeptBillAnswer{holds.at(r), printed_answer::recorded()}};
        rec.settles.by = QStringLiteral("张敏");
        try {
            RecordCollection(rec);
            ++recorded;
        } catch (const PrintedBillSettled &e) {
            if (e.answer == printed_answer::voided() && e.by == QStringLiteral("李强")
                && e.message().startsWith(QStringLiteral("票据 RACE-01 %1 已由 李强 于 ").arg(numberOf(r))))
                ++recordingTold;
            else
                ++odd;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "recording, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "recording, round " << r << ": " << e.what();
            ++odd;
        }
    };
    const auto voidDesk = [&](int r) {
        try {
            db::Transaction t;
            if (SettlePrintedBills({holds.at(r)}, QStringLiteral("李强"), printed_answer::voided(),
                                   QDateTime(QDate(2026, 12, 14), QTime(10, 5)))
                == 1) {
                VoidBillNumbers({bills.at(r)}, QStringLiteral("1002"));
                t.commit();
                ++voided;
                return;
            }
            t.commit();
            const auto outcome = PrintedBillOutcome(holds.at(r));
            if (outcome && outcome->answer == printed_answer::recorded() && outcome->by == QStringLiteral("张敏"))
                ++voidTold;
            else
                ++odd;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "void, round " << r << ": " << e.databaseText().toStdString();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, recordingDesk, voidDesk, expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(recorded.load() + voided.load(), kRounds);
    EXPECT_EQ(recordingTold.load(), voided.load());
    EXPECT_EQ(voidTold.load(), recorded.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL AND 票据入库单编号 = 'RACE-01'")),
              recorded.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-01' AND 开票日期 IS NOT NULL")), recorded.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-01' AND 作废日期 IS NOT NULL")), voided.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    std::cout << "recorded " << recorded.load() << ", voided " << voided.load() << std::endl;
}

// A scan of unknown outcome found paid, its numbers typed at two desks at
// once, each for an attempt of its own (two attempts over other months of
// the payer), round after round on their own connections: the payment is
// recorded once, over one attempt's months; the other desk records nothing
// and is told the payment was recorded, with its months and amount.
TEST_P(ConcurrentCashiersTest, AFoundScanPaymentTypedAtTwoDesksIsRecordedOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 200;
    const QList<QPair<qint64, qint64>> attempts = twoScanAttemptsARound(kRounds);
    std::atomic<int> failures{0}, recorded{0}, told{0}, odd{0};
    const auto desk = [&](bool first) {
        return [&, first](int r) {
            const FoundScanPayment f = foundAtDesk(first ? attempts.at(r).first : attempts.at(r).second, first,
                                                   QStringLiteral("F%1").arg(r), r);
            try {
                const FoundScanRecorded done = RecordFoundScanPayment(f);
                if (done.refusal.isEmpty())
                    ++recorded;
                else if (done.refusal.startsWith(
                             QStringLiteral("交易单号 F%1、商户订单号 N%1 的收款已有记录（钱程，登记ID 900，月份 ").arg(r))
                         && done.refusal.endsWith(QStringLiteral("金额 900.00 元），不能再次登记。请核对商户对账单")))
                    ++told;
                else {
                    ADD_FAILURE() << "round " << r << ": " << done.refusal.toStdString();
                    ++odd;
                }
            } catch (const db::Error &e) {
                ADD_FAILURE() << "round " << r << ": " << e.databaseText().toStdString();
                ++failures;
            }
        };
    };
    failures += raceRounds(kRounds, desk(true), desk(false), expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(recorded.load(), kRounds);
    EXPECT_EQ(told.load(), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE DJ_ID = 900")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND 交易订单号 IS NOT NULL")), kRounds * 3);
    // The losing attempt still holds its months, to be settled by the cashier.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), kRounds);
}

// The same payment found paid and typed at two desks at once, its
// transaction number mistyped at one: the merchant order number names it
// too, so it is recorded once, and the other desk is told as by the check
// before the insert.
TEST_P(ConcurrentCashiersTest, AFoundScanPaymentWithItsTransactionNumberMistypedAtOneDeskIsRecordedOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 150;
    const QList<QPair<qint64, qint64>> attempts = twoScanAttemptsARound(kRounds);
    std::atomic<int> failures{0}, recorded{0}, told{0}, odd{0};
    const auto desk = [&](bool first) {
        return [&, first](int r) {
            const FoundScanPayment f = foundAtDesk(first ? attempts.at(r).first : attempts.at(r).second, first,
                                                   (first ? QStringLiteral("F%1") : QStringLiteral("G%1")).arg(r), r);
            try {
                const FoundScanRecorded done = RecordFoundScanPayment(f);
                if (done.refusal.isEmpty())
                    ++recorded;
                else if (QRegularExpression(QStringLiteral("^交易单号 [FG]%1、商户订单号 N%1 的收款已有记录（钱程，登记ID 900，月份 .*"
                                                           "金额 900\\.00 元），不能再次登记。请核对商户对账单$")
                                                .arg(r))
                             .match(done.refusal)
                             .hasMatch())
                    ++told;
                else {
                    ADD_FAILURE() << "round " << r << ": " << done.refusal.toStdString();
                    ++odd;
                }
            } catch (const db::Error &e) {
                ADD_FAILURE() << "round " << r << ": " << e.databaseText().toStdString();
                ++failures;
            }
        };
    };
    failures += raceRounds(kRounds, desk(true), desk(false), expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(recorded.load(), kRounds);
    EXPECT_EQ(told.load(), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE DJ_ID = 900")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND 交易订单号 IS NOT NULL")), kRounds * 3);
}

namespace {

// Round r of a race over an e-invoice of unknown outcome: three months of
// 300.00 of registration 1 (office 01, item 0301) and the request stored over
// them as the window stores it (its XML from the lines the months make),
// sent with `method`; when `scan` is set, the months are first paid by that
// scan (R<r>, N<r>) and the request is its bill. Returns the request's ID and
// fills `ids` with the months.
qint64 unknownEInvoiceRound(int r, const QString &method, bool scan, QList<qint64> &ids)
{
    const QString order = QStringLiteral("R%1").arg(r), merchant = QStringLiteral("N%1").arg(r);
    ids.clear();
    QList<ReceivableRow> rows;
    const QString item = db::scalar(QStringLiteral("SELECT XM FROM SETUPSFXM WHERE DH = '0301'")).toString();
    for (int k = 0; k < 3; ++k) {
        const QString month = QString::number(300000 + r * 3 + k);
        const qint64 id = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, 交易订单号, 商户订单号) "
                                                    "VALUES (1, '0301', ?, 300, ?, ?)"),
                                     {month, scan ? QVariant(order) : QVariant(), scan ? QVariant(merchant) : QVariant()},
                                     QStringLiteral("ZJ_ID"));
        ids << id;
        ReceivableRow row;
        row.ZJ_ID = id;
        row.年月 = month;
        row.金额 = Money::fromYuan(300);
        row.ZJ_LX = QStringLiteral("0301");
        row.收费项目 = item;
        row.tick = Tick::Selected;
        rows << row;
    }
    if (scan)
        db::exec(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES (?, ?, 900, 1, '微信')"),
                 {order, merchant});
    EInvoiceRequest req;
    req.付款人 = QStringLiteral("郑浩");
    req.开票人 = req.收款人 = QStringLiteral("张敏");
    req.合计 = QStringLiteral("900.00");
    req.lines = LinesOfMonths(rows, QStringLiteral("01"));
    Hold h;
    h.类型 = hold::eInvoice();
    h.DJ_ID = 1;
    h.receivables = ids;
    h.金额 = Money::fromYuan(900);
    h.明细 = QStringLiteral("付款人 郑浩，金额 900.00 元");
    h.请求内容 = EInvoiceXml(req);
    h.发生时间 = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    h.经办人 = QStringLiteral("张敏");
    h.收款方式 = method;
    h.钱包 = WalletWord(WalletOf(method));
    if (scan) {
        h.交易单号 = order;
        h.商户订单号 = merchant;
    }
    return RecordHold(h);
}

FoundEInvoice foundRound(qint64 hold, int r)
{
    FoundEInvoice f;
    f.hold = hold;
    f.发票代码 = QStringLiteral("044031999999");
    f.发票号码 = QStringLiteral("%1").arg(r + 1, 8, 10, QChar(u'0'));
    f.user = QStringLiteral("张敏");
    f.when = QDateTime(QDate(2026, 12, 14), QTime(11, 0));
    return f;
}

} // namespace

// A scan's e-invoice of unknown outcome recorded as found issued at one
// desk while another desk releases the scan (refunded outside the program),
// round after round on their own connections: the release is refused while
// the request is open or once the scan is confirmed, so the invoice is
// recorded every round, the months collected as paid by that scan, and no
// release is recorded; never a database error or a deadlock.
TEST_P(ConcurrentCashiersTest, AFoundScanEInvoiceAgainstTheScansReleaseRecordsTheInvoiceOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 100;
    QList<qint64> holds;
    for (int r = 0; r < kRounds; ++r) {
        QList<qint64> ids;
        holds << unknownEInvoiceRound(r, QStringLiteral("微信支付"), true, ids);
    }
    std::atomic<int> failures{0}, found{0}, releaseHeld{0}, releaseConfirmed{0}, odd{0};
    const auto foundDesk = [&](int r) {
        try {
            const FoundEInvoiceRecorded done = collection::RecordFoundEInvoice(foundRound(holds.at(r), r));
            if (done.refusal.isEmpty())
                ++found;
            else {
                ADD_FAILURE() << "round " << r << ": " << done.refusal.toStdString();
                ++odd;
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << "found, round " << r << ": " << e.what();
            ++failures;
        }
    };
    const auto releaseDesk = [&](int r) {
        try {
            const ScanRelease done = ReleaseScanStamp(1, QStringLiteral("R%1").arg(r), QStringLiteral("N%1").arg(r),
                                                      QStringLiteral("退款"), QStringLiteral("李强"),
                                                      QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
            if (done.outcome == ScanRelease::Outcome::Held)
                ++releaseHeld;
            else if (done.outcome == ScanRelease::Outcome::Confirmed)
                ++releaseConfirmed;
            else
                ++odd;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "release, round " << r << ": " << e.what();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, foundDesk, releaseDesk, expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(found.load(), kRounds);
    EXPECT_EQ(releaseHeld.load() + releaseConfirmed.load(), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY >= '300000' AND ZJ_SKRQ IS NOT NULL "
                                   "AND 收款方式 = '微信支付' AND 交易订单号 LIKE 'R%' AND 票据入库单编号 = '044031999999'")),
              kRounds * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    std::cout << "release refused while held " << releaseHeld.load() << ", after the confirmation " << releaseConfirmed.load()
              << std::endl;
}

// An e-invoice of unknown outcome recorded as found issued at one desk while
// another desk says it was not issued and collects the months in cash,
// round after round on their own connections: one of the two goes through
// each round, never both (one bill, each month collected once), never a
// database error or a deadlock; the other is told.
TEST_P(ConcurrentCashiersTest, AFoundEInvoiceAgainstACashCollectionOfItsMonthsWinsOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 100;
    QList<qint64> holds;
    QList<QList<qint64>> months;
    for (int r = 0; r < kRounds; ++r) {
        QList<qint64> ids;
        holds << unknownEInvoiceRound(r, QStringLiteral("现金"), false, ids);
        months << ids;
    }
    std::atomic<int> failures{0}, found{0}, foundTold{0}, cash{0}, cashTold{0}, odd{0};
    const auto foundDesk = [&](int r) {
        try {
            const FoundEInvoiceRecorded done = collection::RecordFoundEInvoice(foundRound(holds.at(r), r));
            if (done.refusal.isEmpty())
                ++found;
            else if (done.refusal.contains(QStringLiteral("核实")))
                ++foundTold;
            else {
                ADD_FAILURE() << "round " << r << ": " << done.refusal.toStdString();
                ++odd;
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << "found, round " << r << ": " << e.what();
            ++failures;
        }
    };
    const auto cashDesk = [&](int r) {
        try {
            if (!SettleHold(holds.at(r), QStringLiteral("李强"), QStringLiteral("已核实没有开出发票"),
                            QDateTime(QDate(2026, 12, 14), QTime(10, 5)))) {
                ++cashTold;
                return;
            }
            WriteBackInput in;
            for (int k = 0; k < 3; ++k) {
                ReceivableRow row;
                row.ZJ_ID = months.at(r).at(k);
                row.ZJ_LX = QStringLiteral("0301");
                row.年月 = QString::number(300000 + r * 3 + k);
                row.金额 = Money::fromYuan(300);
                row.tick = Tick::Selected;
                in.receivables << row;
            }
            in.withoutLines = true;
            in.无需打印票据 = true;
            in.collectionDate = in.today = QDate(2026, 12, 14);
            in.paymentMethod = QStringLiteral("现金");
            in.userName = QStringLiteral("李强");
            in.登记ID = 1;
            CollectionRecording rec;
            rec.ledger = 处理WYZJ数据(in).statements;
            RecordCollection(rec);
            ++cash;
        } catch (const ReceivableChanged &) {
            ++odd;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "cash, round " << r << ": " << e.what();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, foundDesk, cashDesk, expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(found.load() + cash.load(), kRounds);
    EXPECT_EQ(foundTold.load(), cash.load());
    EXPECT_EQ(cashTold.load(), found.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031999999'")), found.load());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY >= '300000' AND ZJ_SKRQ IS NOT NULL "
                                   "AND 票据入库单编号 = '044031999999'")),
              found.load() * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY >= '300000' AND ZJ_SKRQ IS NOT NULL "
                                   "AND 票据入库单编号 IS NULL AND 收款方式 = '现金'")),
              cash.load() * 3);
    std::cout << "found " << found.load() << ", cash " << cash.load() << std::endl;
}

// A collection that voids a bill issued in advance writes the bill's other
// months too; a discount applied at another desk takes the item's months in
// key order. 周涛's November (200040) is held by a third workstation; the
// discount (from November) waits for it first, then the collection of
// November and December, which voids the bill of December and January. Once
// November is let go, the collection, taking every month it writes in key
// order before writing any, waits behind the discount: no deadlock, one goes
// first and the other then reads what it left. (The discount, meeting the
// bill issued in advance over December and January, is refused whole, to be
// applied once the bill is settled; after the collection voided the bill it
// applies.)
TEST_P(ConcurrentCashiersTest, ACollectionVoidingABillIssuedInAdvanceAndADiscountTakeTheMonthsInOneOrder)
{
    if (!isPostgres())
        GTEST_SKIP() << "three workstations at once need a server";
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 调整时间 = '2026-11-01' WHERE 编号 = 'TY2026-00000003'"));
    const qint64 january = db::insert(
        QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX) VALUES (3, '0301', '202701', 300, '叁佰圆整')"), {},
        QStringLiteral("ZJ_ID"));
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 600, DJ_ID = 3, 开票部门编号 = 'D01' WHERE ID = 200004"),
        {db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(10, 0)))});
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 WHERE ZJ_ID IN (200041, ?)"),
        {january});

    WriteBackInput in;
    for (const auto &[id, month] : {std::pair<qint64, const char *>{200040, "202611"}, {200041, "202612"}}) {
        ReceivableRow row;
        row.ZJ_ID = id;
        row.ZJ_LX = QStringLiteral("0301");
        row.年月 = QString::fromLatin1(month);
        row.金额 = Money::fromYuan(300);
        row.tick = Tick::Selected;
        in.receivables << row;
    }
    in.withoutLines = true;
    in.无需打印票据 = true;
    in.collectionDate = in.today = QDate(2026, 12, 14);
    in.paymentMethod = QStringLiteral("现金");
    in.userName = QStringLiteral("张敏");
    in.登记ID = 3;
    CollectionRecording rec;
    rec.ledger = 处理WYZJ数据(in).statements;
    const QList<AdvanceBill> advance = AdvanceBillsOver({200040, 200041});
    ASSERT_EQ(advance.size(), 1);
    rec.settles.advance << VoidOf(advance.first(), QStringLiteral("另开票据"));
    rec.settles.by = QStringLiteral("张敏");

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
    std::atomic<int> recorded{0}, refused{0}, applied{0}, notApplied{0};
    QStringList errors;
    std::mutex errorsLock;
    const auto failed = [&](const QString &who, const QString &text) {
        std::lock_guard<std::mutex> l(errorsLock);
        errors << who + u':' + text;
    };
    std::optional<std::thread> discount, collection;
    {
        db::Transaction third;
        db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 200040 FOR UPDATE"));
        discount.emplace([&] {
            try {
                db::WorkerConnection connection;
                discounts::applyRequest(QStringLiteral("TY2026-00000003"), QStringLiteral("1002"), QDate(2026, 12, 14));
                ++applied;
            } catch (const discounts::Refused &r) {
                if (r.message().contains(QStringLiteral("预开票据 FP2026-0101 00012004")))
                    ++notApplied;
                else
                    failed(QStringLiteral("discount"), r.message());
            } catch (const db::Error &e) {
                failed(QStringLiteral("discount"), e.databaseText());
            } catch (const std::exception &e) {
                failed(QStringLiteral("discount"), QString::fromUtf8(e.what()));
            }
        });
        waitFor(1);
        collection.emplace([&] {
            try {
                db::WorkerConnection connection;
                RecordCollection(rec);
                ++recorded;
            } catch (const ReceivableChanged &) {
                ++refused;
            } catch (const db::Error &e) {
                failed(QStringLiteral("collection"), e.databaseText());
            } catch (const std::exception &e) {
                failed(QStringLiteral("collection"), QString::fromUtf8(e.what()));
            }
        });
        waitFor(2);
    }   // let go: the discount goes first
    discount->join();
    collection->join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(applied.load() + notApplied.load(), 1);
    EXPECT_EQ(recorded.load() + refused.load(), 1);
    // Refused only while the bill issued in advance stood: the collection
    // that voids it then went through.
    if (notApplied.load() == 1)
        EXPECT_EQ(recorded.load(), 1);
    // Whichever way: the bill is void exactly when November and December were
    // collected, and a month collected was collected at what it costs now.
    const bool voided = count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NOT NULL")) == 1;
    EXPECT_EQ(voided, recorded.load() == 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200040, 200041) AND ZJ_SKRQ IS NOT NULL")),
              recorded.load() == 1 ? 2 : 0);
    expectLedgerSound(0);
}

VT_DB_TESTS(ConcurrentCashiersTest);

// One VAT export kept without its answer, resumed at two desks at once
// round after round on their own connections: both read the same answer
// (the invoice printed) and store it on the export's mark; one stores it and
// records the collection under that invoice (the mark taken back with the
// recording), the other is told the answer was read (or the export
// recorded) elsewhere, and records and keeps nothing. No mark stays over a
// collected month, no printed number is left free.
TEST_P(ConcurrentCashiersTest, AnExportAnswerReadAtTwoDesksAtOnceIsStoredAndRecordedOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 100;
    const QString batch = QStringLiteral("RACE-VAT");
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车主姓名, 登记日期) VALUES (900, '01', '1', '钱程', '2025-01-01')"));
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES (?, 'FP01')"), {batch});
    sql(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('LY2026-01', ?)"), {batch});
    QList<QList<qint64>> months;
    QList<qint64> marks, bills;
    const auto numberOf = [](int r) { return QStringLiteral("7%1").arg(r + 1, 7, 10, QChar(u'0')); };
    for (int r = 0; r < kRounds; ++r) {
        const QList<qint64> ids = insertRoundMonths(r);
        months << ids;
        bills << db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"), {batch, numberOf(r)},
                            QStringLiteral("ID"));
        PrintedBill mark;
        mark.DJ_ID = 900;
        mark.receivables = ids;
        mark.amount = Money::fromYuan(900);
        mark.document = QStringLiteral("8880%1").arg(r + 1, 7, 10, QChar(u'0'));
        mark.shown = QStringLiteral("单据号 %1（可能已开出）").arg(mark.document);
        mark.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        mark.method = QStringLiteral("现金");
        mark.user = QStringLiteral("张敏");
        mark.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        marks << KeepPrintedBill(mark);
    }
    std::atomic<int> failures{0}, stored{0}, told{0}, odd{0};
    const auto desk = [&](const QString &user) {
        return [&, user](int r) {
            try {
                const ExportAnswerStored s =
                    StoreExportAnswer(marks.at(r), export_result::issued(), numberOf(r), user, QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
                if (s.outcome != ExportAnswerStored::Outcome::Stored) {
                    if (!s.message(QStringLiteral("D")).isEmpty())
                        ++told;
                    else
                        ++odd;
                    return;
                }
                if (s.batch != batch) {
                    ADD_FAILURE() << "round " << r << ": located in " << s.batch.toStdString();
                    ++odd;
                    return;
                }
                CollectionRecording rec =
                    collectingRound(months.at(r), r, QStringLiteral("现金"), {}, batch, numberOf(r), bills.at(r));
                rec.settles.withdrawn = {marks.at(r)};
                rec.settles.by = user;
                RecordCollection(rec);
                ++stored;
            } catch (const db::Error &e) {
                ADD_FAILURE() << user.toStdString() << ", round " << r << ": " << e.databaseText().toStdString();
                ++failures;
            } catch (const std::exception &e) {
                ADD_FAILURE() << user.toStdString() << ", round " << r << ": " << e.what();
                ++odd;
            }
        };
    };
    failures += raceRounds(kRounds, desk(QStringLiteral("张敏")), desk(QStringLiteral("李强")), expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(stored.load(), kRounds);
    EXPECT_EQ(told.load(), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 900 AND ZJ_SKRQ IS NOT NULL AND 票据入库单编号 = 'RACE-VAT'")),
              kRounds * 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-VAT' AND 开票日期 IS NOT NULL")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
}

// A refund left at step two of the refund dialog at one desk (its negative
// invoice printed and kept) while another desk answers the refunded invoice:
// in even rounds it says the invoice was voided (as the settlement's and the
// front desk's "是否已经作废" do), in odd rounds it records the same refund
// (as offered when the payer is chosen). Round after round on two
// connections: the refund dialog's recording never fails for the other
// desk's answer; the negative invoice is recorded once, with its line, the
// refunded invoice voided once (by whichever came first), and the desk that
// comes second is told.
TEST_P(ConcurrentCashiersTest, ARefundRecordedAgainstItsInvoiceAnsweredElsewhereRecordsTheNegativeInvoiceOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time; the race needs a server";
    constexpr int kRounds = 100;
    const QString batch = QStringLiteral("RACE-SK");
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车主姓名, 登记日期) VALUES (900, '01', '1', '钱程', '2025-01-01')"));
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控) VALUES (?, 'SK01', 1)"), {batch});
    sql(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('LY2026-01', ?)"), {batch});
    struct Round
    {
        QList<qint64> months;
        qint64 original = 0, negative = 0;   // the kept rows
        qint64 originalBill = 0, negativeBill = 0;
        QString originalNumber, negativeNumber;
    };
    QList<Round> rounds;
    for (int r = 0; r < kRounds; ++r) {
        Round x;
        x.months = insertRoundMonths(r);
        x.originalNumber = QStringLiteral("1%1").arg(r, 7, 10, QChar(u'0'));
        x.negativeNumber = QStringLiteral("2%1").arg(r, 7, 10, QChar(u'0'));
        x.originalBill = db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"), {batch, x.originalNumber},
                                    QStringLiteral("ID"));
        x.negativeBill = db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"), {batch, x.negativeNumber},
                                    QStringLiteral("ID"));
        const settlement::PrintContext print{900, x.months, Money::fromYuan(900), QStringLiteral("李强")};
        x.original = settlement::KeepPrint(print, batch, x.originalNumber, settlement::kPrintedWrongly);
        settlement::PrintContext negative = print;
        negative.amount = Money::fromYuan(-900);
        negative.refundOf = x.original;
        x.negative = settlement::KeepPrint(negative, batch, x.negativeNumber, settlement::kNegativeNotRecorded, {},
                                           bill_purpose::refund());
        rounds << x;
    }
    std::atomic<int> failures{0}, odd{0}, dialogRecorded{0}, dialogTold{0}, voidedElsewhere{0}, voidTold{0}, recordedElsewhere{0},
        recordTold{0};
    const QDate today(2026, 12, 14);
    const auto dialogDesk = [&](int r) {
        const Round &x = rounds.at(r);
        taxcontrol::RefundRecord rec;
        rec.batch = batch;
        rec.number = x.originalNumber;
        rec.billId = x.originalBill;
        rec.reason = QStringLiteral("打印内容有误");
        rec.amount = Money::fromYuan(900);
        rec.negativeBatch = batch;
        rec.negativeNumber = x.negativeNumber;
        rec.negativeBillId = x.negativeBill;
        rec.today = today;
        rec.operatorName = QStringLiteral("张敏");
        rec.settlesPrinted = {x.original, x.negative};
        rec.negativeKept = x.negative;
        try {
            taxcontrol::RecordRefund(rec);
            ++dialogRecorded;
        } catch (const taxcontrol::RefundSettledElsewhere &) {
            ++dialogTold;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "refund dialog, round " << r << ": " << e.text().toStdString() << " / " << e.databaseText().toStdString();
            ++failures;
        }
    };
    const auto otherDesk = [&](int r) {
        const Round &x = rounds.at(r);
        try {
            if (r % 2 == 0) {
                settlement::KeptBill k;
                k.hold.ID = x.original;
                k.billId = x.originalBill;
                if (settlement::VoidKeptBill(k, QStringLiteral("李强"), QStringLiteral("1002")))
                    ++voidedElsewhere;
                else
                    ++voidTold;
                return;
            }
            const QList<UnrecordedRefund> left = UnrecordedRefundsOver(x.months);
            if (left.isEmpty()) {
                ++recordTold;   // recorded by the dialog before it was read
                return;
            }
            taxcontrol::RecordKeptRefund(left.first(), QStringLiteral("李强"));
            ++recordedElsewhere;
        } catch (const taxcontrol::RefundSettledElsewhere &) {
            ++recordTold;
        } catch (const db::Error &e) {
            ADD_FAILURE() << "other desk, round " << r << ": " << e.text().toStdString() << " / " << e.databaseText().toStdString();
            ++failures;
        }
    };
    failures += raceRounds(kRounds, dialogDesk, otherDesk, expectLedgerSound);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(odd.load(), 0);
    // Even rounds: the dialog always records; the void is done or told.
    // Odd rounds: the refund is recorded at exactly one desk.
    EXPECT_EQ(voidedElsewhere.load() + voidTold.load(), kRounds / 2);
    EXPECT_EQ(recordedElsewhere.load() + recordTold.load(), kRounds / 2);
    EXPECT_EQ(dialogRecorded.load(), kRounds / 2 + recordTold.load());
    EXPECT_EQ(dialogTold.load(), recordedElsewhere.load());
    // Every negative invoice voided with its one line; every refunded
    // invoice voided; nothing kept.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-SK' AND 票据编号 LIKE '2%' "
                                   "AND 作废原因 = '退票红冲' AND 开票日期 IS NOT NULL")),
              kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'RACE-SK' AND 金额 < 0")), kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-SK' AND 票据编号 LIKE '1%' "
                                   "AND 作废日期 IS NOT NULL")),
              kRounds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'RACE-SK' AND 金额 > 0")),
              count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'RACE-SK' AND 票据编号 LIKE '1%' AND 作废原因 = '退票红冲'")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    std::cout << "voided elsewhere first " << voidedElsewhere.load() << ", recorded elsewhere first " << recordedElsewhere.load()
              << std::endl;
}

// The refund dialog records a refund that the other desk recorded while
// this desk's question was open: nothing is recorded twice, and the cashier
// is told the refund was recorded there (by whom, when), not merely that
// its negative invoice was "处理（已作废）".
TEST_P(ConcurrentCashiersTest, ARefundRecordedAtTheOtherDeskIsToldAsRecordedThere)
{
    const QString batch = QStringLiteral("RACE-SK");
    sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车主姓名, 登记日期) VALUES (900, '01', '1', '钱程', '2025-01-01')"));
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控) VALUES (?, 'SK01', 1)"), {batch});
    sql(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号) VALUES ('LY2026-01', ?)"), {batch});
    const QList<qint64> months = insertRoundMonths(0);
    const qint64 originalBill = db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, '10000000')"), {batch},
                                           QStringLiteral("ID"));
    const qint64 negativeBill = db::insert(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, '20000000')"), {batch},
                                           QStringLiteral("ID"));
    const settlement::PrintContext print{900, months, Money::fromYuan(900), QStringLiteral("李强")};
    const qint64 original = settlement::KeepPrint(print, batch, QStringLiteral("10000000"), settlement::kPrintedWrongly);
    settlement::PrintContext negative = print;
    negative.amount = Money::fromYuan(-900);
    negative.refundOf = original;
    const qint64 negativeKept = settlement::KeepPrint(negative, batch, QStringLiteral("20000000"), settlement::kNegativeNotRecorded,
                                                      {}, bill_purpose::refund());
    // Recorded at the other desk first.
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    const QList<UnrecordedRefund> left = UnrecordedRefundsOver(months);
    ASSERT_EQ(left.size(), 1);
    taxcontrol::RecordKeptRefund(left.first(), QStringLiteral("李强"));
    taxcontrol::RefundRecord rec;
    rec.batch = batch;
    rec.number = QStringLiteral("10000000");
    rec.billId = originalBill;
    rec.reason = QStringLiteral("打印内容有误");
    rec.amount = Money::fromYuan(900);
    rec.negativeBatch = batch;
    rec.negativeNumber = QStringLiteral("20000000");
    rec.negativeBillId = negativeBill;
    rec.today = QDate(2026, 12, 14);
    rec.operatorName = QStringLiteral("张敏");
    rec.settlesPrinted = {original, negativeKept};
    rec.negativeKept = negativeKept;
    QString told;
    try {
        taxcontrol::RecordRefund(rec);
        ADD_FAILURE() << "recorded a second time";
    } catch (const taxcontrol::RefundSettledElsewhere &e) {
        told = e.text();
    }
    EXPECT_TRUE(told.startsWith(QStringLiteral("这次退票已由 李强 于 2026-12-14 10:05 在其他工作站记录"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("这里没有再记录"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("处理（已作废）"))) << told.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = 'RACE-SK' AND 金额 < 0")), 1);
}
