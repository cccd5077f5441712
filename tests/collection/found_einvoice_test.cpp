// An e-invoice the service issued but answered too late, found issued on the
// e-invoice platform and recorded at the fee-collection window through its
// named controls ("登记已开出的电子发票"), on both engines: it is recorded
// with the lines it was sent with, on the collection date it was sent with,
// whatever the settings say by then; a change of its months since is told
// and closed by a true answer (red-reversed); a request kept before its
// answers about bills out asks them; a code or number not of the service's
// form is refused; a closed period keeps it open. Also the scan panel's
// ways out of an amount that differs and of an overcharge paid back with
// its payment's release.
#include "collection/collection_holds.h"
#include "collection/einvoice_client.h"
#include "collection/found_einvoice_dialog.h"
#include "collection/frm停车费收费.h"
#include "collection/invoice_lines.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <utility>

using namespace collection;

namespace {

const QString kCode = QStringLiteral("044031900111");

// Runs `f` at another workstation: a connection of its own, in a thread of
// its own, finished before the caller goes on.
void atOtherDesk(const std::function<void()> &f)
{
    std::thread t([&] {
        db::WorkerConnection connection;
        f();
    });
    t.join();
}

// Acts on "登记已开出的电子发票" each time it is found open (a refusal keeps
// it open: the next action acts on it again), one action each, in order;
// with no action left it is cancelled.
struct FoundDialogFiller
{
    explicit FoundDialogFiller(QObject *context)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, context, [this] {
            auto *d = dynamic_cast<FoundEInvoiceDialog *>(QApplication::activeModalWidget());
            if (!d || d == last)
                return;
            last = d;
            ++opened;
            if (actions.isEmpty()) {
                d->reject();
                return;
            }
            actions.takeFirst()(d);
            last = nullptr;
        });
        timer.start();
    }
    QTimer timer;
    QList<std::function<void(FoundEInvoiceDialog *)>> actions;
    FoundEInvoiceDialog *last = nullptr;
    int opened = 0;
};

class FoundEInvoiceTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 1);
        ASSERT_TRUE(http.start());
        // The services take longer than the program waits.
        http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    }
    void TearDown() override
    {
        qDeleteAll(windows);
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }

    // A fee-collection window on office 01, payer 郑浩 (registration 1):
    // 202610 to 202612 due at 300.00.
    frm停车费收费 *openDesk()
    {
        auto *w = new frm停车费收费;
        windows << w;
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
        EXPECT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
        return w;
    }
    static void choose(QWidget *w, const char *combo, const QString &text)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(text, Qt::MatchExactly);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // "开始收款", cash, "电子发票" and the confirmation: the service does not
    // answer in time, so the request's outcome is not known. `before` runs
    // once the months are ticked, before anything is chosen or sent.
    frm停车费收费 *unknownEInvoice(const std::function<void(frm停车费收费 *)> &before = {})
    {
        frm停车费收费 *w = openDesk();
        ui::click(w, QStringLiteral("Command2"));
        if (before)
            before(w);
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(0)"));
        shown.clear();
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << shown.texts().join(u'\n').toStdString();
        return w;
    }
    // The cashier answers 否 to "…已在电子发票平台核实没有开出这张发票吗？"
    // and 是 to "已在电子发票平台查到这张电子发票已经开出吗？", then the
    // questions `then` queues.
    void findIssued(frm停车费收费 *w, const QList<msg::Answer> &then = {})
    {
        shown.clear();
        shown.answer(msg::No);
        shown.answer(msg::Yes);
        for (msg::Answer a : then)
            shown.answer(a);
        ui::click(w, QStringLiteral("Command12"));
    }
    // A dialog action: the code and number typed and "登记", with `answers`
    // to the questions that follow (是 to the one that repeats them).
    std::function<void(FoundEInvoiceDialog *)> typed(const QString &code, const QString &number,
                                                     const QList<msg::Answer> &answers = {msg::Yes})
    {
        return [=, this](FoundEInvoiceDialog *d) {
            ui::setText(d, QStringLiteral("foundCode"), code);
            ui::setText(d, QStringLiteral("foundNumber"), number);
            for (msg::Answer a : answers)
                shown.answer(a);
            ui::click(d, QStringLiteral("foundRecord"));
        };
    }
    qint64 openRequest()
    {
        const auto r = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
        return r ? r->toInt(QStringLiteral("ID")) : 0;
    }
    int count(const QString &sqlText, const QVariantList &binds = {}) { return db::scalar(sqlText, binds).toInt(); }
    int collected() { return count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")); }
    bool shownContains(const QString &part) const
    {
        for (const QString &t : shown.texts())
            if (t.contains(part))
                return true;
        return false;
    }
    QString allShown() const { return shown.texts().join(u'\n'); }

    FakeHttpServer http;
    QList<frm停车费收费 *> windows;
    msg::Recorder shown;
};

} // namespace

// The request went with the item's rate as the window had loaded it (6 %,
// though the office's rate was changed to 9 % after the payer was chosen);
// by the time it is found issued the item is also renamed and given an end
// date. The invoice is recorded with exactly the lines sent: item name,
// rate, tax and months as they went, and the months collected under it.
TEST_P(FoundEInvoiceTest, AFoundEInvoiceIsRecordedWithTheLinesItWasSentWith)
{
    frm停车费收费 *w = unknownEInvoice([this](frm停车费收费 *) {
        sql(QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 9 WHERE 管理处 = '01' AND DH = '0301'"));
    });
    ASSERT_EQ(http.requests().size(), 1);
    const auto sent = ParseEInvoiceRequest(http.requests().first().formFields().value(QStringLiteral("nextContent")));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->lines.size(), 1);
    EXPECT_EQ(sent->lines.first().税率, Money::parse(QStringLiteral("0.06")));
    sql(QStringLiteral("UPDATE SETUPSFXM SET XM = '月租车位费', 终止日期 = '2026-12-31' WHERE DH = '0301'"));

    FoundDialogFiller filler(w);
    filler.actions << typed(kCode, QStringLiteral("00001234"));
    findIssued(w);
    ASSERT_EQ(filler.opened, 1);
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票代码 044031900111，号码 00001234），它所开的月份已按这张发票收款。") << allShown().toStdString();

    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = '00001234'"), {kCode});
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->money("金额"), Money::fromYuan(900));
    EXPECT_EQ(bill->money("税额"), sent->lines.first().税额);
    const db::Rows lines = db::select(QStringLiteral("SELECT * FROM 票据开票数据 WHERE 票据ID = ?"), {bill->toInt("ID")});
    ASSERT_EQ(lines.size(), 1);
    const db::Row &line = lines.first();
    EXPECT_EQ(line.text("项目"), "月租停车费");
    EXPECT_EQ(line.text("摘要"), "202610,202611,202612");
    EXPECT_EQ(line.toInt("数量"), 3);
    EXPECT_EQ(line.money("单价"), Money::fromYuan(300));
    EXPECT_EQ(line.money("金额"), Money::fromYuan(900));
    EXPECT_EQ(line.money("税率"), sent->lines.first().税率);
    EXPECT_EQ(line.money("税额"), sent->lines.first().税额);
    EXPECT_EQ(line.money("不含税金额"), Money::fromYuan(900) - sent->lines.first().税额);
    EXPECT_EQ(MicrosOfText(line.text("不含税单价")), PricedLine(Money::fromYuan(300), 3, sent->lines.first().税率).不含税单价Micros)
        << line.text("不含税单价").toStdString();
    EXPECT_EQ(line.text("收费项目代号"), "0301");
    EXPECT_EQ(line.text("科目代号"), "6001");
    EXPECT_EQ(line.text("应税科目"), "222101");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00001234' AND 票据入库单编号 = ? "
                                   "AND 收款方式 = '现金' AND 收入 = 300 AND ZJ_SKRQ IS NOT NULL"),
                    {kCode}),
              3);
    EXPECT_EQ(openRequest(), 0);
    EXPECT_EQ(http.requests().size(), 1);
}

// The money was taken on the collection date the cashier set when the
// request went (13 December, sent on the 14th); found on the 20th, the
// months are collected on the 13th and the invoice dated when it was
// issued, the finding on the 20th.
TEST_P(FoundEInvoiceTest, AFoundEInvoiceIsCollectedOnTheDateItWasSentWith)
{
    frm停车费收费 *w = unknownEInvoice([](frm停车费收费 *desk) {
        ui::control<QDateEdit>(desk, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
    });
    clock_::setFixed(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    FoundDialogFiller filler(w);
    QString told;
    filler.actions << [&](FoundEInvoiceDialog *d) {
        told = d->foundAttempt->text();
        typed(kCode, QStringLiteral("00001234"))(d);
    };
    findIssued(w);
    EXPECT_TRUE(told.contains("收款日期 2026-12-13")) << told.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00001234' AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 13))}),
              3)
        << allShown().toStdString();
    const auto bill = db::first(QStringLiteral("SELECT 收款日期, 开票日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = '00001234'"), {kCode});
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->date("收款日期"), QDate(2026, 12, 13));
    EXPECT_EQ(bill->dateTime("开票日期"), QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    const auto h = db::first(QStringLiteral("SELECT 核实时间 FROM 待核实事项 WHERE 类型 = '电子发票'"));
    EXPECT_EQ(h->dateTime("核实时间"), QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
}

// Months changed since the request went (a discount applied, a month
// removed): the invoice is told with what happened, and cannot be recorded
// as their collection. 否 (the default) to its red reversal leaves the
// request open; 是 closes it truthfully: the invoice issued is kept by its
// code and number as red-reversed, and the months are free to be collected
// as they stand.
TEST_P(FoundEInvoiceTest, AFoundEInvoiceOverMonthsChangedSinceIsToldAndClosedOnceRedReversed)
{
    const qint64 november = db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202611'")).toLongLong();
    const qint64 december = db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202612'")).toLongLong();
    const struct {
        const char *meanwhile;
        QString change, told, undo;
        const char *number;
    } cases[] = {
        {"a discount", QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = %1").arg(november),
         QStringLiteral("此后它所开的月份有了变化：202611 的应收金额已由 300.00 元改为 280.00 元"),
         QStringLiteral("UPDATE WYZJ SET ZJ_JE = 300 WHERE ZJ_ID = %1").arg(november), "00001234"},
        {"a month removed", QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = %1").arg(december),
         QStringLiteral("此后它所开的月份有了变化：202612 的应收已删除"), QString(), "00001235"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meanwhile);
        frm停车费收费 *w = unknownEInvoice();
        const qint64 request = openRequest();
        ASSERT_GT(request, 0);
        sql(c.change);
        const QString number = QString::fromUtf8(c.number);
        const QString named = QStringLiteral("发票代码 %1，号码 %2").arg(kCode, number);
        for (const msg::Answer redReversed : {msg::No, msg::Yes}) {
            FoundDialogFiller filler(w);
            // 是 to recording it, OK to what happened, then the red reversal.
            filler.actions << typed(kCode, number, {msg::Yes, msg::Ok, redReversed});
            findIssued(w);
            EXPECT_EQ(filler.opened, 1);
            EXPECT_TRUE(shownContains(QStringLiteral("这张电子发票（%1）是按开具时的月份和金额开出的，").arg(named) + c.told))
                << allShown().toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {kCode}), 0);
            EXPECT_EQ(collected(), 9);
            if (redReversed == msg::No) {
                EXPECT_TRUE(shown.last().startsWith(QStringLiteral("这张电子发票（%1）是否已在电子发票平台冲红？").arg(named)))
                    << allShown().toStdString();
                EXPECT_TRUE(shown.shown().last().defaultNo);
                EXPECT_EQ(openRequest(), request);
            }
        }
        EXPECT_EQ(openRequest(), 0) << allShown().toStdString();
        const auto h = db::first(QStringLiteral("SELECT 核实人, 核实结果 FROM 待核实事项 WHERE ID = ?"), {request});
        EXPECT_EQ(h->text("核实结果"), QStringLiteral("已核实发票已开出（%1），已在电子发票平台冲红").arg(named));
        EXPECT_EQ(h->text("核实人"), gUserName);
        // The invoice issued is on record by its keys, red-reversed.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 票据入库单编号 = ? AND 票据编号 = ? "
                                       "AND 核实结果 = '已在电子发票平台冲红'"),
                        {kCode, number}),
                  1);
        EXPECT_TRUE(shown.last().startsWith("已记录电子发票")) << allShown().toStdString();
        EXPECT_TRUE(OpenHolds({november, december}, {hold::eInvoice(), hold::printedBill()}).isEmpty());
        if (!c.undo.isEmpty())
            sql(c.undo);
    }
}

// A request stored by an earlier version over a bill issued in advance
// (the cashier had answered "没有收回" when it went, but the answer was not
// kept): recording it as found asks that question again, with three
// buttons opening on 取消 (which records nothing), and settles the bill as
// answered: voided with the invoice's recording.
TEST_P(FoundEInvoiceTest, ARequestKeptWithoutItsAnswersAsksAboutTheBillOutWhenRecorded)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-10 09:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1 WHERE ID = 200004"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612')"));
    // Not under the bill issued in advance; another e-invoice; not taken back.
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << allShown().toStdString();
    const qint64 request = openRequest();
    ASSERT_GT(request, 0);
    // As the earlier version kept it.
    sql(QStringLiteral("DELETE FROM 待核实事项票据 WHERE 事项ID = ?"), {request});
    sql(QStringLiteral("DELETE FROM 待核实事项开票数据 WHERE 事项ID = ?"), {request});
    sql(QStringLiteral("DELETE FROM 待核实事项开票应收 WHERE 事项ID = ?"), {request});
    sql(QStringLiteral("UPDATE 待核实事项 SET 收款日期 = NULL WHERE ID = ?"), {request});

    FoundDialogFiller filler(w);
    // 取消, the default: nothing recorded, the dialog not opened.
    findIssued(w);
    EXPECT_EQ(filler.opened, 0);
    ASSERT_FALSE(shown.shown().isEmpty());
    const msg::Shown asked = shown.shown().last();
    EXPECT_TRUE(asked.text.contains("预开票据 FP2026-0101 00012004 是否已经收回作废？")) << allShown().toStdString();
    EXPECT_TRUE(asked.defaultCancel);
    EXPECT_EQ(asked.buttonTexts, (QStringList{"已收回作废", "没有收回，登记这张电子发票", "取消"}));
    EXPECT_EQ(openRequest(), request);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NULL AND 预开 = 1")), 1);

    // Not taken back: voided with the recording, the months collected under
    // the invoice found.
    filler.actions << typed(kCode, QStringLiteral("00001234"));
    findIssued(w, {msg::No});
    EXPECT_EQ(filler.opened, 1);
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票代码 044031900111，号码 00001234），它所开的月份已按这张发票收款。") << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NOT NULL AND 作废原因 = '再开具一张电子发票'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00001234' AND 票据入库单编号 = ? "
                                   "AND ZJ_SKRQ IS NOT NULL"),
                    {kCode}),
              3);
    EXPECT_EQ(openRequest(), 0);
}

// A kept bill over the found invoice's months is answered for at another
// desk while this desk's cashier reads the question about it: the answer
// given here is told as it was settled there, and while that is told the
// program holds nothing another desk's change waits for (on SQLite the
// file's write lock, which every desk's every change needs).
TEST_P(FoundEInvoiceTest, AKeptBillSettledElsewhereIsToldWithoutHoldingOtherDesksBack)
{
    frm停车费收费 *w = unknownEInvoice();
    const qint64 request = openRequest();
    ASSERT_GT(request, 0);
    sql(QStringLiteral("DELETE FROM 待核实事项票据 WHERE 事项ID = ?"), {request});
    collection::PrintedBill b;
    b.DJ_ID = 1;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {request}))
        b.receivables << r.toInt(QStringLiteral("ZJ_ID"));
    b.amount = Money::fromYuan(300 * int(b.receivables.size()));
    b.batch = QStringLiteral("FP2026-0101");
    b.number = QStringLiteral("00012005");
    b.what = QStringLiteral("税控发票已打印，收款没有记录");
    b.user = QStringLiteral("张敏");
    b.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    const qint64 kept = collection::KeepPrintedBill(b);
    ASSERT_GT(kept, 0);

    // Another desk: a change of another payer's months, on a connection of
    // its own in a thread of its own; "" when it was saved.
    const auto otherDeskChanges = [this] {
        return std::async(std::launch::async, [postgres = isPostgres()] {
            QString failed;
            {
                QSqlDatabase c = QSqlDatabase::cloneDatabase(QStringLiteral("vantrel"), QStringLiteral("vt_other_desk"));
                if (!postgres)
                    c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
                if (!c.open()) {
                    failed = c.lastError().text();
                } else {
                    QSqlQuery q(c);
                    if (!q.exec(QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE DJ_ID = 2")))
                        failed = q.lastError().text();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("vt_other_desk"));
            return failed.isEmpty() ? QString() : failed + QStringLiteral(" ");
        }).get();
    };
    QString otherDesk = QStringLiteral("never asked");
    shown.whenShown([&](const QString &text) {
        if (text.contains(QStringLiteral("所选月份已打印过票据"))) {
            // Answered voided there, its number voided with it.
            const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 35)));
            sql(QStringLiteral("UPDATE 待核实事项 SET 核实时间 = ?, 核实人 = '李强', 核实结果 = ? WHERE ID = ?"),
                {at, printed_answer::voided(), kept});
            sql(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '打印错误', 作废人 = '1002' "
                               "WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005'"),
                {at});
        } else if (text.contains(QStringLiteral("李强")))
            otherDesk = otherDeskChanges();
    });
    FoundDialogFiller filler(w);   // not recorded this time
    findIssued(w, {msg::Yes, msg::Ok});
    shown.whenShown({});
    EXPECT_TRUE(shownContains(QStringLiteral("所选月份已打印过票据"))) << allShown().toStdString();
    EXPECT_TRUE(otherDesk.isEmpty()) << otherDesk.toStdString() << "\n" << allShown().toStdString();
    EXPECT_FALSE(HoldOpen(kept));
    EXPECT_EQ(openRequest(), request);
}

// What is typed as the invoice's code and number must be of the form the
// service issues (a code of 10 or 12 digits with an 8-digit number, or a
// fully digital invoice's 20-digit number without a code): anything else is
// refused in the dialog, which stays open, and by the recording itself;
// nothing is written.
TEST_P(FoundEInvoiceTest, AFoundEInvoiceTakesOnlyACodeAndNumberOfTheServicesForm)
{
    frm停车费收费 *w = unknownEInvoice();
    const qint64 request = openRequest();
    const int batches = count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单"));
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    // The recording refuses it whoever calls it.
    FoundEInvoice direct;
    direct.hold = request;
    direct.发票代码 = QStringLiteral("'; drop table x; --");
    direct.发票号码 = QStringLiteral("00001234");
    direct.user = gUserName;
    direct.when = clock_::now();
    EXPECT_TRUE(collection::RecordFoundEInvoice(direct).refusal.startsWith("发票代码“'; drop table x; --”不是电子发票的发票代码"));

    const struct {
        const char *code, *number, *told;
    } refused[] = {
        {"'; drop table x; --", "00001234", "发票代码“'; drop table x; --”不是电子发票的发票代码"},
        {"044031900111", "abc 1.234", "发票号码“abc 1.234”不是电子发票的发票号码"},
        {"04403190011", "00001234", "发票代码“04403190011”不是电子发票的发票代码"},
        {"044031900111", "0000123", "发票号码“0000123”不是电子发票的发票号码"},
        {"０４４０３１９００１１１", "00001234", "不是电子发票的发票代码"},
        {"", "00001234", "请输入电子发票平台上这张发票的发票代码"},
        {"044031900111", "26442000000123456789", "20位号码的全电发票没有发票代码"},
    };
    FoundDialogFiller filler(w);
    for (const auto &r : refused)
        filler.actions << typed(QString::fromUtf8(r.code), QString::fromUtf8(r.number), {});
    // A fully digital invoice: its 20-digit number, no code.
    filler.actions << typed(QString(), QStringLiteral("26442000000123456789"));
    findIssued(w);
    EXPECT_EQ(filler.opened, int(std::size(refused)) + 1);
    for (const auto &r : refused)
        EXPECT_TRUE(shownContains(QString::fromUtf8(r.told))) << r.told << "\n" << allShown().toStdString();
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票号码 26442000000123456789），它所开的月份已按这张发票收款。") << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单")), batches + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '26442000000123456789' "
                                   "AND 票据入库单编号 = '26442000000123456789' AND ZJ_SKRQ IS NOT NULL")),
              3);
}

// The collection date the request went with lies in a period closed since:
// the cashier is told so and what to do, nothing is recorded and the
// request stays open; closed while the dialog was open, the recording is
// refused alike. Once the period is open again it is recorded on that date.
TEST_P(FoundEInvoiceTest, AFoundEInvoiceDatedInAClosedPeriodStaysOpenUntilThePeriodIsOpen)
{
    frm停车费收费 *w = unknownEInvoice();
    const qint64 request = openRequest();
    const QString close = QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-31')");
    const QString told = QStringLiteral("这张电子发票所开月份的收款日期是 2026-12-14（开具时的收款日期），该期间已封帐（封帐至 2026-12-31），不能登记。");
    sql(close);
    clock_::setFixed(QDateTime(QDate(2027, 1, 5), QTime(10, 0)));
    FoundDialogFiller filler(w);
    filler.actions << typed(kCode, QStringLiteral("00001234"));
    findIssued(w);
    EXPECT_EQ(filler.opened, 0);
    EXPECT_TRUE(shown.last().startsWith(told)) << allShown().toStdString();

    // Closed at another workstation while "登记这张电子发票？" is read.
    sql(QStringLiteral("DELETE FROM 封帐"));
    shown.whenShown([&](const QString &text) {
        if (text.startsWith(QStringLiteral("登记这张电子发票")))
            sql(close);
    });
    findIssued(w);
    shown.whenShown({});
    EXPECT_EQ(filler.opened, 1);
    EXPECT_TRUE(shown.last().startsWith(told)) << allShown().toStdString();
    EXPECT_EQ(openRequest(), request);
    EXPECT_EQ(collected(), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {kCode}), 0);

    sql(QStringLiteral("DELETE FROM 封帐"));
    filler.actions << typed(kCode, QStringLiteral("00001234"));
    findIssued(w);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00001234' AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 14))}),
              3)
        << allShown().toStdString();
    EXPECT_EQ(openRequest(), 0);
}

// A request another desk is still waiting for is neither recorded as found
// nor closed as red-reversed here: only that desk has its answer.
TEST_P(FoundEInvoiceTest, ARequestOnItsWayIsNeitherRecordedNorRedReversedElsewhere)
{
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612') "
                                                      "ORDER BY ZJ_ID")))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    Hold h;
    h.类型 = hold::eInvoice();
    h.DJ_ID = 1;
    h.receivables = months;
    h.金额 = Money::fromYuan(900);
    h.明细 = QStringLiteral("付款人 郑浩，金额 900.00 元");
    h.发生时间 = clock_::now();
    h.经办人 = QStringLiteral("李强");
    h.收款方式 = QStringLiteral("现金");
    h.等待秒数 = 600;
    h.工作站 = QStringLiteral("DESK-2");
    const qint64 request = RecordAttempt(h);
    ASSERT_GT(request, 0);
    FoundEInvoice found;
    found.hold = request;
    found.发票代码 = kCode;
    found.发票号码 = QStringLiteral("00001234");
    found.user = gUserName;
    found.when = clock_::now();
    for (const FoundEInvoiceRecorded &done : {collection::RecordFoundEInvoice(found), SettleFoundEInvoiceRedReversed(found)}) {
        EXPECT_TRUE(done.refusal.startsWith("这次电子发票开具正在等待结果（李强在工作站 DESK-2")) << done.refusal.toStdString();
        EXPECT_EQ(openRequest(), request);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), {kCode}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据'")), 0);
    EXPECT_EQ(collected(), 9);
}

// The scan service reports 800.00 taken for months due 900.00: the payment
// is recorded and its months stamped, but no choice at this desk makes the
// amounts agree. "收款确定及发票处理" says so and how to release it, and
// offers the release (否 by default); answered, the months are free again.
TEST_P(FoundEInvoiceTest, AScanPaidAnotherAmountThanItsMonthsSaysHowToReleaseIt)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00",)"
                                                     R"("jyddh":"T1","ssje":800,"openid":"U1"}})"));
    });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    shown.clear();
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付服务报告的实收金额 800.00 元与应收合计 900.00 元不符，请核对后再收费确认");
    ui::click(w, QStringLiteral("Option2(1)"));
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_GE(shown.shown().size(), 2) << allShown().toStdString();
    EXPECT_TRUE(shownContains("所付月份的应收合计 900.00 元与实收金额 800.00 元不符，不能按这笔收款收费确认。\n"
                              "请在支付平台把这笔收款全部退还顾客"))
        << allShown().toStdString();
    EXPECT_TRUE(shown.last().startsWith("这笔扫码收款（交易单号 T1，商户订单号 M1，金额 800.00 元）是否已在程序之外退还给顾客？"))
        << allShown().toStdString();
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);

    shown.clear();
    shown.answer(msg::Ok);
    shown.answer(msg::Yes);
    shown.answerInput(QStringLiteral("已在支付平台全额退款"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_TRUE(shownContains("已解除 3 个月份的扫码收款标记")) << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录 WHERE 交易单号 = 'T1' AND 原因 = '已在支付平台全额退款'")), 1);
    EXPECT_EQ(collected(), 9);
}

// A scan payment of 1,200.00 stamped 900.00 of months and kept 300.00 as an
// overcharge. While this desk asks whether the overcharge was paid back,
// another desk releases the whole payment (paid back whole): the answer
// finds it settled, and says it went back with the release.
TEST_P(FoundEInvoiceTest, AnOverchargePaidBackWithItsPaymentsReleaseIsToldSo)
{
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T0', 'M0', 1200, 1, '微信')"));
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T0', 商户订单号 = 'M0' WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612')"));
    Hold over;
    over.类型 = hold::scanOvercharge();
    over.DJ_ID = 1;
    over.月份 = QStringLiteral("202701");
    over.金额 = Money::fromYuan(300);
    over.明细 = QStringLiteral("微信扫码收款多收（交易单号 T0，商户订单号 M0，实收 1200.00 元）");
    over.交易单号 = QStringLiteral("T0");
    over.商户订单号 = QStringLiteral("M0");
    over.发生时间 = clock_::now();
    over.经办人 = QStringLiteral("李强");
    RecordHold(over);

    shown.whenShown([](const QString &text) {
        if (text.startsWith(QStringLiteral("该登记有一笔扫码收款多收了")))
            EXPECT_EQ(ReleaseScanStamp(1, QStringLiteral("T0"), QStringLiteral("M0"), QStringLiteral("顾客要求退款"), QStringLiteral("李强"),
                                       QDateTime(QDate(2026, 12, 14), QTime(9, 40)))
                          .outcome,
                      ScanRelease::Outcome::Released);
    });
    shown.answer(msg::Yes);
    openDesk();
    shown.whenShown({});
    EXPECT_EQ(shown.last(), "这笔多收款项已随扫码收款（交易单号 T0）的解除一并退还：李强 于 2026-12-14 09:40 在其他工作站解除了这笔扫码收款，"
                            "整笔收款已退还顾客，其中包括这笔多收的 300.00 元，不用再另行退还")
        << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收' AND 核实结果 = '随扫码收款解除一并退还'")), 1);
}

VT_DB_TESTS(FoundEInvoiceTest);

// A request stored by an earlier version over a VAT export whose invoicing
// program's answer was never read (kept over the same months, its answers
// about bills out not stored): recording it as found reads what that
// program answered first, as every way of settling the export does (here
// no answer can be read, so the cashier is asked what the program shows,
// 取消 by default). Said issued, the number it printed is located and asked
// about as a kept bill, voided, and the invoice found is recorded over its
// months: the number is never left free, and no answer about the export's
// paper is taken while what its program answered is unread.
TEST_P(FoundEInvoiceTest, ARequestOverAVatExportWhoseAnswerIsUnreadReadsItFirst)
{
    const struct {
        msg::Answer exportAnswer;   // to "…还不知道开票软件是否开出了这张发票…"
        QString printed;            // the number typed for "已开出"
        const char *number;         // the e-invoice found
    } cases[] = {
        {msg::Yes, QStringLiteral("00012006"), "00001237"},
    };
    for (const auto &c : cases) {
        frm停车费收费 *w = unknownEInvoice();
        const qint64 request = openRequest();
        ASSERT_GT(request, 0);
        // As the earlier version kept it: no answers about bills out stored,
        // and a VAT export kept over the same months whose answer is unread.
        sql(QStringLiteral("DELETE FROM 待核实事项票据 WHERE 事项ID = ?"), {request});
        collection::PrintedBill b;
        b.DJ_ID = 1;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM 待核实事项应收 WHERE 事项ID = ? ORDER BY ZJ_ID"), {request}))
            b.receivables << r.toInt(QStringLiteral("ZJ_ID"));
        b.amount = Money::fromYuan(300 * int(b.receivables.size()));
        b.shown = QStringLiteral("单据号 88800000007（可能已开出）");
        b.document = QStringLiteral("88800000007");
        b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        b.user = QStringLiteral("张敏");
        b.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
        const qint64 exported = collection::KeepPrintedBill(b);
        ASSERT_GT(exported, 0);

        FoundDialogFiller filler(w);
        filler.actions << typed(kCode, QString::fromUtf8(c.number));
        QList<msg::Answer> answers{c.exportAnswer};
        if (c.exportAnswer == msg::Yes) {
            shown.answerInput(c.printed);
            answers << msg::Ok << msg::Yes;   // told it was printed; "已作废"
        } else {
            answers << msg::Ok;               // told it was not issued
        }
        findIssued(w, answers);
        ASSERT_GE(shown.shown().size(), 3) << allShown().toStdString();
        const msg::Shown asked = shown.shown().at(2);
        EXPECT_TRUE(asked.text.contains("还不知道开票软件是否开出了这张发票")) << allShown().toStdString();
        EXPECT_EQ(asked.buttonTexts, (QStringList{"已开出，输入号码", "没有开出", "取消"})) << allShown().toStdString();
        EXPECT_EQ(filler.opened, 1) << allShown().toStdString();
        EXPECT_EQ(openRequest(), 0) << allShown().toStdString();
        EXPECT_FALSE(HoldOpen(exported));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = ? AND 票据入库单编号 = ? AND ZJ_SKRQ IS NOT NULL"),
                        {QString::fromUtf8(c.number), kCode}),
                  int(b.receivables.size()))
            << allShown().toStdString();
        EXPECT_TRUE(shownContains(QStringLiteral("开票软件已为单据号 88800000007 开出增值税发票 %1（入库单").arg(c.printed)))
            << allShown().toStdString();
        if (!c.printed.isEmpty())
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL"),
                            {c.printed}),
                      0)
                << "the number the export printed is left free";
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        windows.removeAll(w);
        delete w;
    }
}

// A request kept without its answers about bills out (as an earlier version
// kept it) is found issued; a bill kept over its months since is asked about
// (a paper bill "已作废", an e-invoice "已冲红") and answered, while another
// desk settles that bill in the same moment. What became of it there is
// told once nothing is held any more: no box waits for the cashier inside a
// transaction, and another desk's write goes through while it is open (on
// SQLite a transaction left open holds the file's write lock, and that write
// would be refused after the busy timeout).
TEST_P(FoundEInvoiceTest, ABillOutSettledElsewhereMeanwhileIsToldWithNothingHeld)
{
    struct Case
    {
        const char *name;
        QString batch, number, what, asked;
    };
    const Case cases[] = {
        {"a paper bill", QStringLiteral("FP2026-0101"), QStringLiteral("00012009"), QStringLiteral("税控发票已打印，收款没有记录"),
         QStringLiteral("是否已经作废？")},
        {"an e-invoice", kCode, QStringLiteral("31415926"), EInvoiceNotRecorded(), QStringLiteral("是否已在电子发票平台冲红？")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        qDeleteAll(std::exchange(windows, {}));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        frm停车费收费 *w = unknownEInvoice();
        const qint64 request = openRequest();
        ASSERT_GT(request, 0);
        PrintedBill kept;
        kept.DJ_ID = 1;
        kept.receivables = {200010, 200011, 200012};
        kept.amount = Money::fromYuan(900);
        kept.batch = k.batch;
        kept.number = k.number;
        kept.what = k.what;
        kept.user = QStringLiteral("张敏");
        kept.when = QDateTime(QDate(2026, 12, 14), QTime(9, 40));
        const qint64 keptId = KeepPrintedBill(kept);
        ASSERT_GT(keptId, 0);

        bool wrote = false;
        QString refused;
        shown.whenShown([&](const QString &text) {
            if (text.contains(k.asked)) {
                // Settled at the other desk while the cashier reads this.
                atOtherDesk([&] { SettlePrintedBills({keptId}, QStringLiteral("张敏"), printed_answer::voided(), clock_::now()); });
                shown.answer(msg::Yes);
            } else if (text.contains(QStringLiteral("在其他工作站处理"))) {
                atOtherDesk([&] {
                    try {
                        db::exec(QStringLiteral("UPDATE 待核实事项 SET 明细 = 明细 WHERE ID = ?"), {request});
                        wrote = true;
                    } catch (const db::Error &e) {
                        refused = e.text();
                    }
                });
            }
        });
        FoundDialogFiller filler(w);   // the dialog, if it opens, is left
        findIssued(w);
        shown.whenShown({});
        const auto told = std::find_if(shown.shown().cbegin(), shown.shown().cend(), [](const msg::Shown &s) {
            return s.text.contains(QStringLiteral("在其他工作站处理"));
        });
        ASSERT_NE(told, shown.shown().cend()) << allShown().toStdString();
        EXPECT_FALSE(told->inTransaction);
        EXPECT_TRUE(wrote) << refused.toStdString();
        for (const msg::Shown &s : shown.shown())
            EXPECT_FALSE(s.inTransaction) << s.text.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 核实人 = '张敏'"), {keptId}), 1);
    }
}
