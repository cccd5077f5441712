// A period closed (封帐, by the accounting program at another workstation)
// while a collection dated in it is on its way: a close and such a
// collection never both go through, whatever their order, on both engines.
// The close is another program's plain INSERT, which stays as it is; it
// totals what it closes in its own transaction (what it sees collected is
// what the period holds). Through the fee window with the close held open at
// another workstation (on PostgreSQL committed only once this desk waits for
// it) a collection, a scan and a found e-invoice's recording, and as races of
// two connections, round after round: a collection, and the request stored
// before a scan charges the customer.
#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/einvoice_client.h"
#include "collection/frm停车费收费.h"
#include "collection/ledger_writeback.h"
#include "collection/scan_pay_client.h"
#include "common/database_file.h"
#include "common/db.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "resources/other_workstation.h"
#include "support/lock_holder.h"
#include "support/test_db.h"
#include <memory>
#include "support/two_desks.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <iostream>
#include <vector>

using namespace collection;

namespace {

const QString kNoBill = QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？");

// The accounting program closing D01's books up to `day`, as another
// workstation: the row added, the months of `months` it finds collected
// (what the closed period holds), and a moment before it commits.
int closeAndTotal(const QDate &day, const QList<qint64> &months)
{
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(day)});
    QVariantList binds;
    const QString marks = db::keyMarks(months, binds);
    const int seen = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL AND ZJ_ID IN (") + marks +
                                    u')',
                                binds)
                         .toInt();
    QThread::usleep(1500);
    t.commit();
    return seen;
}

class PeriodCloseTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 2);
        ASSERT_TRUE(http.start());
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 登记日期) VALUES (900, '01', '1', '2025-01-01')"));
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // 郑浩 (005, registration 1): 202610 to 202612 due and ticked.
    void openPayer()
    {
        w = new frm停车费收费;
        w->show();
        choose("Combo9", QStringLiteral("01 "));
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 "))) {
                Q_EMIT tree->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
        ui::click(w, QStringLiteral("Command2"));
    }
    void choose(const char *combo, const QString &start)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(start, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << combo;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    int unpaid()
    {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL AND ZJ_CNY <= '202612'"))
            .toInt();
    }
    // Round r's three months of 300.00 (registration 900), each of its own.
    static QList<ReceivableRow> roundMonths(int r)
    {
        QList<ReceivableRow> rows;
        for (int k = 0; k < 3; ++k) {
            ReceivableRow row;
            row.ZJ_LX = QStringLiteral("0301");
            row.年月 = QString::number(300000 + r * 3 + k);
            row.金额 = Money::fromYuan(300);
            row.tick = Tick::Selected;
            row.ZJ_ID = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (900, '0301', ?, 300)"),
                                   {row.年月}, QStringLiteral("ZJ_ID"));
            rows << row;
        }
        return rows;
    }
    static QList<qint64> keysOf(const QList<ReceivableRow> &rows)
    {
        QList<qint64> keys;
        for (const ReceivableRow &r : rows)
            keys << r.ZJ_ID;
        return keys;
    }
    // Round r's day: one a round, later than every day closed before it.
    static QDate dayOf(int r) { return QDate(2027, 1, 1).addDays(r); }
    // On SQLite the race runs in both journal modes: the tests' default and
    // the WAL of the program's databases.
    QStringList journalModes() const
    {
        return isPostgres() ? QStringList{QString()} : QStringList{QStringLiteral("DELETE"), QStringLiteral("WAL")};
    }
    void setJournalMode(const QString &mode)
    {
        if (mode.isEmpty())
            return;
        ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=") + mode).toString().toUpper(), mode);
        // Its -wal and -shm files gone (or made) by the switch, not by
        // another hand.
        db::rememberDatabaseFile(db::connection());
    }
    int rounds() const { return isPostgres() ? 150 : 25; }

    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
    FakeHttpServer http;
};

} // namespace

// While the cashier reads "是否继续？", the accounting program closes the
// period at another workstation and is still totalling it (on PostgreSQL its
// row is committed only once this desk waits for it). The collection waits
// for the close and is refused: "该月已封帐,不能收款!", nothing collected.
TEST_P(PeriodCloseTest, ACollectionWaitsForAClosingOfItsPeriodAndIsRefused)
{
    openPayer();
    choose("Combo4", QStringLiteral("不记录票据信息"));
    std::optional<OtherWorkstation> accounting;
    shown.whenShown([&](const QString &text) {
        if (text == kNoBill && !accounting)
            accounting.emplace(QList<OtherWorkstation::Statement>{
                {QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))}}});
    });
    shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    ASSERT_TRUE(accounting.has_value());
    if (isPostgres())
        EXPECT_TRUE(accounting->committedWhileWaitedFor());
    accounting.reset();
    EXPECT_EQ(shown.texts(), (QStringList{kNoBill, QStringLiteral("该月已封帐,不能收款!")}))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(unpaid(), 3);
}

// The accounting program's close of the period held open (its row
// written, its transaction neither committed nor rolled back: a program
// stopped in the middle, a database tool left so): the collection waits for
// it a few seconds, not for good, and the cashier is told what it waited
// for and to try again; nothing is collected, and the fee window is free
// again. On SQLite the close holds the database file's write lock, and the
// cashier is told that.
TEST_P(PeriodCloseTest, ACollectionIsToldWhenAClosingOfItsPeriodIsHeldOpen)
{
    openPayer();
    choose("Combo4", QStringLiteral("不记录票据信息"));
    LockHolder accounting(
        {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))}}});
    ASSERT_TRUE(accounting.holding());
    shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
    QElapsedTimer timer;
    timer.start();
    ui::click(w, QStringLiteral("Command12"));
    const qint64 ms = timer.elapsed();
    EXPECT_LT(ms, (isPostgres() ? 5 : 10) * 1000 + 4000);
    EXPECT_TRUE(accounting.holding()) << "the collection waited until the accounting program gave up";
    const QString told = shown.last();
    EXPECT_TRUE(told.contains(isPostgres() ? QStringLiteral("另一台工作站或另一个程序（例如财务程序）正在封帐或解除封帐，收款要等它完成")
                                           : QStringLiteral("数据库文件正被另一个程序写入")) &&
                told.contains(QStringLiteral("这次没有保存任何修改，请稍后再试")))
        << shown.texts().join(u'\n').toStdString();
    accounting.release();
    EXPECT_EQ(unpaid(), 3);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 封帐 WHERE 封帐日期 = ?"), {db::dateValue(QDate(2026, 12, 31))}).toInt(), 0);
    // The window works on: the same collection, asked again, goes through.
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(unpaid(), 0) << shown.texts().join(u'\n').toStdString();
}

// The scan box filled and Enter pressed while the accounting program is
// closing the period (on PostgreSQL committed only once this desk waits for
// it): the customer is not charged, nothing is stored or stamped, and the
// cashier is told the period is closed.
TEST_P(PeriodCloseTest, AScanIsNotSentWhileItsPeriodIsBeingClosed)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1",)"
                                                     R"("jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
    });
    openPayer();
    choose("Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    {
        OtherWorkstation accounting(
            {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))}}});
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
        if (isPostgres())
            EXPECT_TRUE(accounting.committedWhileWaitedFor());
    }
    EXPECT_TRUE(http.requests().isEmpty()) << "the customer was charged";
    EXPECT_EQ(shown.last(), QStringLiteral("该月已封帐,不能收款!")) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 IS NOT NULL")).toInt(), 0);
}

// The customer pays by scan, and the payment's recording waits for another
// program holding the months (on SQLite, the file) past the bound: the
// cashier is told the payment was taken and not recorded, why (what was
// waited for), and that these months are not to be collected again; never
// "这次没有保存任何修改，请稍后再试", which would send the cashier to charge
// the customer again. The payment stays held as a request of unknown
// outcome over its months.
TEST_P(PeriodCloseTest, AScanPaidWhoseRecordingWaitedTooLongIsNotToldToTryAgain)
{
    std::unique_ptr<LockHolder> program;
    http.setHandler([&](const FakeHttpRequest &) {
        program = std::make_unique<LockHolder>(QList<LockHolder::Statement>{
            {isPostgres() ? QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 FOR UPDATE") : QStringLiteral("SELECT 1"), {}}});
        return FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1",)"
                                                     R"("jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
    });
    openPayer();
    choose("Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_TRUE(program && program->holding()) << shown.texts().join(u'\n').toStdString();
    program->release();
    const QString told = shown.texts().join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("支付成功（交易单号 T1，商户订单号 M1，金额 900.00 元），但支付记录没有保存"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("这些月份不要再次收款"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("请稍后再试")) || told.contains(QStringLiteral("请再试一次"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("。。"))) << told.toStdString();
    EXPECT_EQ(unpaid(), 3);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1 AND 核实时间 IS NULL")).toInt(), 1);
}

// An e-invoice whose service did not answer in time, found issued on the
// platform and recorded while the accounting program is closing its period
// (on PostgreSQL committed only once this desk waits for it): the recording
// waits for the close and records nothing ("…该期间已封帐…"), and the request
// stays open, to be recorded once the date it collects on is open.
TEST_P(PeriodCloseTest, AFoundEInvoiceWaitsForAClosingOfItsPeriodAndIsNotRecorded)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    openPayer();
    choose("Combo3", QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(0)"));
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_TRUE(shown.last().startsWith(QStringLiteral("电子发票开具结果未知"))) << shown.texts().join(u'\n').toStdString();
    const qint64 request =
        db::scalar(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL")).toLongLong();
    ASSERT_GT(request, 0);
    FoundEInvoice found;
    found.hold = request;
    found.发票代码 = QStringLiteral("044031900111");
    found.发票号码 = QStringLiteral("00001234");
    found.user = QStringLiteral("张敏");
    found.when = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    FoundEInvoiceRecorded recorded;
    {
        OtherWorkstation accounting(
            {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))}}});
        recorded = RecordFoundEInvoice(found);
        if (isPostgres())
            EXPECT_TRUE(accounting.committedWhileWaitedFor());
    }
    EXPECT_TRUE(recorded.periodClosed) << recorded.refusal.toStdString();
    EXPECT_TRUE(recorded.refusal.contains(QStringLiteral("该期间已封帐"))) << recorded.refusal.toStdString();
    EXPECT_EQ(unpaid(), 3);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111'")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 核实时间 IS NULL"), {request}).toInt(), 1);
    // Once the period is open again, it is recorded on its own date.
    sql(QStringLiteral("DELETE FROM 封帐 WHERE ID <> 200001"));
    recorded = RecordFoundEInvoice(found);
    EXPECT_TRUE(recorded.refusal.isEmpty()) << recorded.refusal.toStdString();
    EXPECT_EQ(unpaid(), 0);
}

// Round after round on two connections: a collection of three months dated
// on the round's day at one desk, the closing of the books up to that day at
// the other, started together. Whichever comes first, what the close totals
// is what the period holds: a collection committed is seen by the close, a
// collection the close did not see is refused as "该月已封帐,不能收款!";
// neither desk meets an error.
TEST_P(PeriodCloseTest, ACloseAndACollectionDatedInItNeverBothGoThrough)
{
    for (const QString &mode : journalModes()) {
        SCOPED_TRACE(mode.toStdString());
        setJournalMode(mode);
        const int n = rounds();
        std::vector<QList<ReceivableRow>> months;
        for (int r = 0; r < n; ++r)
            months.push_back(roundMonths(r + (mode == QLatin1String("WAL") ? 1000 : 0)));
        std::vector<int> collected(n, -1), seen(n, -1);
        std::atomic<int> errors{0};
        const auto cashDesk = [&](int r) {
            std::this_thread::sleep_for(std::chrono::microseconds(250 * (r % 8)));
            WriteBackInput in;
            in.receivables = months[r];
            in.withoutLines = true;
            in.无需打印票据 = true;
            in.collectionDate = in.today = dayOf(r);
            in.paymentMethod = QStringLiteral("现金");
            in.userName = QStringLiteral("张敏");
            in.登记ID = 900;
            in.openPeriodOf = QStringLiteral("D01");
            CollectionRecording rec;
            rec.ledger = 处理WYZJ数据(in).statements;
            try {
                RecordCollection(rec);
                collected[r] = 1;
            } catch (const PeriodClosed &) {
                collected[r] = 0;
            } catch (const std::exception &e) {
                std::cout << "collection, round " << r << ": " << e.what() << std::endl;
                ++errors;
            }
        };
        const auto accounting = [&](int r) {
            std::this_thread::sleep_for(std::chrono::microseconds(250 * ((r * 3) % 8)));
            try {
                seen[r] = closeAndTotal(dayOf(r), keysOf(months[r]));
            } catch (const db::Error &e) {
                std::cout << "close, round " << r << ": " << e.databaseText().toStdString() << std::endl;
                ++errors;
            }
        };
        EXPECT_EQ(two_desks::race(n, cashDesk, accounting), 0);
        EXPECT_EQ(errors.load(), 0);
        int into = 0, before = 0, refused = 0;
        for (int r = 0; r < n; ++r) {
            if (collected[r] == 1 && seen[r] == 3)
                ++before;
            else if (collected[r] == 0 && seen[r] == 0)
                ++refused;
            else if (collected[r] == 1 && seen[r] == 0)
                ++into;
        }
        EXPECT_EQ(into, 0) << "collections committed into a period closed without them";
        EXPECT_EQ(before + refused, n - errors.load());
        std::cout << mode.toStdString() << " collected before the close " << before << ", refused after it " << refused
                  << ", committed into the closed period " << into << std::endl;
        sql(QStringLiteral("DELETE FROM 封帐 WHERE ID <> 200001"));
    }
}

// The same race for a scan: the request stored before the customer is
// charged (then the payment stamped on the months, as a success does) at one
// desk, the close at the other. A scan charged is seen by the close (its
// request or its stamp over the months); a scan the close did not see is not
// sent: "该月已封帐,不能收款!".
TEST_P(PeriodCloseTest, ACloseAndAScanForADayInItNeverBothGoThrough)
{
    for (const QString &mode : journalModes()) {
        SCOPED_TRACE(mode.toStdString());
        setJournalMode(mode);
        const int n = rounds();
        std::vector<QList<ReceivableRow>> months;
        for (int r = 0; r < n; ++r)
            months.push_back(roundMonths(r + (mode == QLatin1String("WAL") ? 1000 : 0)));
        std::vector<int> sent(n, -1), seen(n, -1);
        std::atomic<int> errors{0};
        const QString tag = mode.isEmpty() ? QStringLiteral("P") : mode.left(1);
        const auto scanDesk = [&](int r) {
            std::this_thread::sleep_for(std::chrono::microseconds(250 * (r % 8)));
            Hold h;
            h.类型 = hold::scanPay();
            h.DJ_ID = 900;
            h.receivables = keysOf(months[r]);
            h.金额 = Money::fromYuan(900);
            h.明细 = QStringLiteral("金额 900.00 元，条码 134567890123456789，微信支付");
            h.发生时间 = QDateTime(dayOf(r), QTime(9, 30));
            h.经办人 = QStringLiteral("张敏");
            try {
                const qint64 attempt = RecordAttempt(h, {}, nullptr, CollectionDay{QStringLiteral("D01"), dayOf(r)});
                if (attempt == 0) {
                    ++errors;
                    return;
                }
                sent[r] = 1;
                ScanPayRecord paid;
                paid.result.jyddh = QStringLiteral("T%1%2").arg(tag).arg(r);
                paid.result.shddh = QStringLiteral("M%1%2").arg(tag).arg(r);
                paid.result.jysj = QStringLiteral("2027-01-01 09:31:00");
                paid.result.ssje = Money::fromYuan(900);
                paid.officeCode = QStringLiteral("01");
                paid.wallet = Wallet::WeChat;
                paid.DJ_ID = 900;
                paid.receivables = months[r];
                paid.attempt = attempt;
                paid.user = h.经办人;
                paid.when = h.发生时间;
                if (RecordScanPayment(paid) != 3)
                    ++errors;
            } catch (const PeriodClosed &) {
                sent[r] = 0;
            } catch (const std::exception &e) {
                std::cout << "scan, round " << r << ": " << e.what() << std::endl;
                ++errors;
            }
        };
        const auto accounting = [&](int r) {
            std::this_thread::sleep_for(std::chrono::microseconds(250 * ((r * 3) % 8)));
            try {
                db::Transaction t;
                db::exec(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(dayOf(r))});
                QVariantList binds;
                const QString which = db::keyMarks(keysOf(months[r]), binds);
                // A payment taken for the period, or a request that may take one.
                seen[r] = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ w WHERE w.ZJ_ID IN (") + which +
                                         QStringLiteral(") AND (COALESCE(w.交易订单号, '') <> '' OR EXISTS (SELECT 1 FROM "
                                                        "待核实事项应收 a JOIN 待核实事项 h ON h.ID = a.事项ID WHERE a.ZJ_ID = w.ZJ_ID "
                                                        "AND h.核实时间 IS NULL))"),
                                     binds)
                              .toInt();
                QThread::usleep(1500);
                t.commit();
            } catch (const db::Error &e) {
                std::cout << "close, round " << r << ": " << e.databaseText().toStdString() << std::endl;
                ++errors;
            }
        };
        EXPECT_EQ(two_desks::race(n, scanDesk, accounting), 0);
        EXPECT_EQ(errors.load(), 0);
        int into = 0, before = 0, refused = 0;
        for (int r = 0; r < n; ++r) {
            if (sent[r] == 1 && seen[r] == 3)
                ++before;
            else if (sent[r] == 0 && seen[r] == 0)
                ++refused;
            else if (sent[r] == 1 && seen[r] == 0)
                ++into;
        }
        EXPECT_EQ(into, 0) << "scans sent for a period closed without them";
        EXPECT_EQ(before + refused, n - errors.load());
        std::cout << mode.toStdString() << " sent before the close " << before << ", refused after it " << refused
                  << ", sent into the closed period " << into << std::endl;
        sql(QStringLiteral("DELETE FROM 封帐 WHERE ID <> 200001"));
    }
}

VT_DB_TESTS(PeriodCloseTest);
