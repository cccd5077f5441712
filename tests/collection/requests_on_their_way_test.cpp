// A scan or e-invoice request still on its way at one desk, seen from
// another: told as such there (who sent it, when, "正在等待结果"), neither
// answered, collected nor settled there until its own desk has had its
// answer or its wait is over; an answer coming after another desk settled
// it leaves its months held by what it says. And a request is stored and
// sent only over months that still stand as it was built on. Two fee
// windows (two desks) driven through their named controls, the fake
// services answering while a desk waits, on both engines; and races of two
// connections on PostgreSQL.
#include "collection/collection_holds.h"
#include "collection/collection_types.h"
#include "collection/einvoice_client.h"
#include "collection/frm停车费收费.h"
#include "collection/ledger_writeback.h"
#include "collection/paid_scan_dialog.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/schema.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "support/desk_clock.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QRegularExpression>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSysInfo>
#include <QTableWidget>
#include <QTimer>
#include <QStringEncoder>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <time.h>
#include <utility>

using namespace collection;

namespace {

const QList<qint64> kMonths{200010, 200011, 200012};   // 郑浩's 202610 to 202612, 300.00 each

const QString kPaid = QStringLiteral(
    R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})");

QString einvoiceReply(const QString &code, const QString &number)
{
    QStringEncoder gbk("GB18030");
    const QByteArray inner = gbk.encode(QStringLiteral("<FP_DM>%1</FP_DM><FP_HM>%2</FP_HM>").arg(code, number));
    return QStringLiteral("<returnMessage>开票成功</returnMessage><content>") + QString::fromLatin1(inner.toBase64()) +
           QStringLiteral("</content>");
}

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

// The cashier at a desk while it lives: every box is noted, and the
// questions whose text holds one of `yes` are answered 是; every other box
// gets its default (否, 取消 or OK).
class Cashier
{
public:
    explicit Cashier(QStringList yes = {}) : m_yes(std::move(yes))
    {
        m_boxes.whenShown([this](const QString &text) {
            for (const QString &y : std::as_const(m_yes))
                if (text.contains(y)) {
                    m_boxes.answer(msg::Yes);
                    return;
                }
        });
    }
    const QList<msg::Shown> &shown() const { return m_boxes.shown(); }
    QString all() const { return m_boxes.texts().join(QStringLiteral("\n---\n")); }
    void clear() { m_boxes.clear(); }

private:
    QStringList m_yes;
    msg::Recorder m_boxes;
};

const QString kNotPaid = QStringLiteral("已核实顾客没有付款吗");
const QString kNotIssued = QStringLiteral("已在电子发票平台核实没有开出");

class TwoDesksTest : public DemoDbTest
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
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    }
    void TearDown() override
    {
        SetBeforeAttempt({});
        if (!qEnvironmentVariableIsEmpty("TZ")) {
            qunsetenv("TZ");
            tzset();
        }
        delete a;
        delete b;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }

    // A desk with 郑浩 (registration 1) on screen, "开始收款" pressed: his
    // three months due, 900.00, are ticked.
    void openDesk(frm停车费收费 *&w)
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
        ui::click(w, QStringLiteral("Command2"));
    }
    static void choose(frm停车费收费 *w, const char *combo, const QString &text)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // A scan of the customer's code at desk `w`: "线上收款", the code, Enter.
    void scanAt(frm停车费收费 *w)
    {
        choose(w, "Combo3", QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    }
    // "电子发票" and "收款确定及发票处理" at desk `w`.
    void eInvoiceAt(frm停车费收费 *w)
    {
        ui::click(w, QStringLiteral("Option2(0)"));
        ui::click(w, QStringLiteral("Command12"));
    }
    // Every way the other desk `w` has to take the months: cash on a paper
    // bill, a scan, an e-invoice.
    void everyWayAt(frm停车费收费 *w)
    {
        ui::click(w, QStringLiteral("Option2(1)"));
        choose(w, "Combo3", QStringLiteral("现金"));
        w->Command12_Click();
        choose(w, "Combo3", QStringLiteral("微信支付"));
        w->Command16_Click();
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(0)"));
        w->Command12_Click();
        ui::click(w, QStringLiteral("Option2(1)"));
    }
    // Cash at desk `w` recorded on a bill of book FP2026-0101 without
    // printing it.
    void cashWithoutPrintingAt(frm停车费收费 *w)
    {
        ui::click(w, QStringLiteral("Option2(1)"));
        choose(w, "Combo3", QStringLiteral("现金"));
        if (!ui::control<QCheckBox>(w, QStringLiteral("Check6"))->isChecked())
            ui::click(w, QStringLiteral("Check6"));
        choose(w, "Combo5", QStringLiteral("FP2026-0101"));
        w->Command12_Click();
    }

    int count(const QString &statement, const QVariantList &binds = {}) { return db::scalar(statement, binds).toInt(); }
    int collected() { return count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")); }
    // The last scan or e-invoice request stored.
    std::optional<db::Row> request()
    {
        return db::first(QStringLiteral("SELECT ID, 类型, 核实人, 核实时间, 核实结果, 等待截止, 明细 FROM 待核实事项 "
                                        "WHERE 类型 IN ('扫码支付', '电子发票') ORDER BY ID DESC"));
    }
    // The wait of every request on its way is over by the server's clock
    // (its desk took longer than it may, or ended while it waited).
    void waitsAreOver()
    {
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ? WHERE 等待截止 IS NOT NULL"),
            {db::dateTimeValue(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))});
    }
    // From now on the clock of this desk reads the time of `zone`: the time
    // zone of its database session on PostgreSQL (a workstation's PGTZ, or a
    // log-in's own setting), of the computer the program runs on on SQLite.
    void inZone(const QString &zone)
    {
        if (isPostgres()) {
            db::scalar(QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {zone});
        } else {
            qputenv("TZ", zone.toUtf8());
            tzset();
        }
    }

    // Desk A's request (a scan, or an e-invoice) goes out over months the
    // other desk changes (`change`) in the moment after A's own checks,
    // `first` having run before; A is told what changed (`told`), and
    // nothing is stored or sent.
    void attemptOverMonthsChangedElsewhere(bool scan, const std::function<void()> &first,
                                           const std::function<void()> &change, const QString &told);
    // A's scan paid after B collected one of its months; its other months
    // then confirmed at A, or at B (`atOtherDesk`) taking the payment up.
    void confirmAPaymentThatLostAMonthElsewhere(bool atOtherDesk);

    FakeHttpServer http;
    frm停车费收费 *a = nullptr;
    frm停车费收费 *b = nullptr;
    msg::Recorder shown;
};

// What desk B was told while A's request was out: only that it is on its
// way, with who sent it and when (by the server's clock, never also by A's
// own clock, which reads 2026-12-14 09:30), and no question it could answer.
void expectToldOnItsWay(const QList<msg::Shown> &atB, const char *what)
{
    ASSERT_FALSE(atB.isEmpty());
    for (const msg::Shown &s : atB) {
        EXPECT_TRUE(s.text.startsWith(QStringLiteral("所选月份有一笔") + QString::fromUtf8(what) + QStringLiteral("正在等待结果（"))) << s.text.toStdString();
        EXPECT_TRUE(s.text.contains(gUserName) && desk_clock::sentMoment(s.text).isValid() &&
                    !s.text.contains(QStringLiteral("2026-12-14 09:30")) && s.text.contains(QStringLiteral("900.00")))
            << s.text.toStdString();
        EXPECT_FALSE(s.defaultNo || s.defaultCancel) << s.text.toStdString();
    }
}

} // namespace

// Desk A scans; while its request is out desk B is told it is on its way
// at every way of collecting, answers nothing and collects nothing, and a
// settlement's check names it. A's answer decides: none in time makes it an
// outcome not known, which B is then asked about (and may settle); paid
// stamps the months with A's payment.
TEST_P(TwoDesksTest, AScanOnItsWayIsAnsweredOnlyByItsOwnDesk)
{
    openDesk(b);
    openDesk(a);
    bool answer = false;
    int requestsAtB = -1;
    QString blocked;
    QList<msg::Shown> atB;
    bool atDeskB = false;
    http.setHandler([&](const FakeHttpRequest &) {
        // A request desk B sends meanwhile is refused by the service.
        if (std::exchange(atDeskB, true))
            return FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"失败"})"));
        const auto done = qScopeGuard([&] { atDeskB = false; });
        const qsizetype before = http.requests().size();
        {
            Cashier cashier{QStringList{kNotPaid}};
            everyWayAt(b);
            atB = cashier.shown();
        }
        requestsAtB = int(http.requests().size() - before);
        blocked = CollectionBlockedBy(kMonths);
        const auto r = request();
        EXPECT_TRUE(r && r->isNull(QStringLiteral("核实时间"))) << "settled while its desk waits";
        return answer ? FakeHttpResponse::text(kPaid) : FakeHttpResponse::silence();
    });

    // No answer in time.
    scanAt(a);
    expectToldOnItsWay(atB, "扫码支付");
    EXPECT_EQ(requestsAtB, 0);
    EXPECT_TRUE(blocked.contains(QStringLiteral("正在等待结果"))) << blocked.toStdString();
    EXPECT_EQ(collected(), 9);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("扫码支付结果未知"))) << shown.last().toStdString();
    auto r = request();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isNull(QStringLiteral("核实时间")));
    EXPECT_TRUE(r->isNull(QStringLiteral("等待截止")));
    // Unknown now: desk B is asked, and its answer settles it.
    {
        Cashier cashier{QStringList{kNotPaid}};
        ui::click(b, QStringLiteral("Option2(1)"));
        choose(b, "Combo3", QStringLiteral("现金"));
        b->Command12_Click();
        ASSERT_FALSE(cashier.shown().isEmpty());
        EXPECT_TRUE(cashier.shown().first().text.startsWith(QStringLiteral("上次扫码支付的结果未知"))) << cashier.all().toStdString();
        EXPECT_TRUE(cashier.shown().first().defaultNo);
    }
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("核实结果")), "已核实顾客没有付款");

    // Paid: the payment stamps the months, and B still took nothing.
    answer = true;
    atB.clear();
    scanAt(a);
    expectToldOnItsWay(atB, "扫码支付");
    EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1 AND 核实时间 IS NULL")), 0);
    EXPECT_EQ(collected(), 9);
}

// The same for an e-invoice: told on its way at B; none in time leaves an
// outcome not known that B is then asked about; issued, A records it.
TEST_P(TwoDesksTest, AnEInvoiceOnItsWayIsAnsweredOnlyByItsOwnDesk)
{
    openDesk(b);
    openDesk(a);
    bool answer = false;
    int requestsAtB = -1;
    QList<msg::Shown> atB;
    bool atDeskB = false;
    http.setHandler([&](const FakeHttpRequest &) {
        // A request desk B sends meanwhile is refused by the service.
        if (std::exchange(atDeskB, true))
            return FakeHttpResponse::text(QStringLiteral("开票失败"));
        const auto done = qScopeGuard([&] { atDeskB = false; });
        const qsizetype before = http.requests().size();
        {
            Cashier cashier{QStringList{kNotIssued}};
            everyWayAt(b);
            atB = cashier.shown();
        }
        requestsAtB = int(http.requests().size() - before);
        const auto r = request();
        EXPECT_TRUE(r && r->isNull(QStringLiteral("核实时间"))) << "settled while its desk waits";
        return answer ? FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")))
                      : FakeHttpResponse::silence();
    });

    eInvoiceAt(a);
    expectToldOnItsWay(atB, "电子发票开具");
    EXPECT_EQ(requestsAtB, 0);
    EXPECT_EQ(collected(), 9);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("电子发票开具结果未知"))) << shown.last().toStdString();
    {
        Cashier cashier{QStringList{kNotIssued}};
        ui::click(b, QStringLiteral("Option2(1)"));
        choose(b, "Combo3", QStringLiteral("现金"));
        b->Command12_Click();
        ASSERT_FALSE(cashier.shown().isEmpty());
        EXPECT_TRUE(cashier.shown().first().text.startsWith(QStringLiteral("上次电子发票开具的结果未知"))) << cashier.all().toStdString();
    }
    auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("核实结果")), "已核实没有开出发票");

    answer = true;
    atB.clear();
    eInvoiceAt(a);
    expectToldOnItsWay(atB, "电子发票开具");
    EXPECT_EQ(collected(), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
}

// A desk whose program ended while its scan was out left the request on its
// way: until its wait is over by the server's clock, nobody answers it, nor
// records it found paid; then it is an outcome not known like any other.
TEST_P(TwoDesksTest, ARequestLeftOnItsWayIsUnknownOnceItsWaitIsOver)
{
    Hold h;
    h.类型 = hold::scanPay();
    h.DJ_ID = 1;
    h.receivables = kMonths;
    h.金额 = Money::fromYuan(900);
    h.明细 = QStringLiteral("金额 900.00 元，条码 134567890123456789，微信支付，时间 2026-12-14 09:30:00");
    h.收款方式 = QStringLiteral("微信支付");
    h.钱包 = QStringLiteral("微信");
    h.发生时间 = clock_::now();
    h.经办人 = QStringLiteral("李娜");
    h.等待秒数 = 30;
    h.工作站 = QStringLiteral("收费台2");
    const qint64 id = RecordAttempt(h);
    ASSERT_GT(id, 0);

    // Told with when it went by the server's clock (not the sending desk's,
    // which reads 2026-12-14 09:30) and the longest the other desks wait: its
    // wait and the margin, as long as it is on its way by the stored times.
    const QString onItsWay = QStringLiteral("正在等待结果（李娜在工作站 收费台2 于 ");
    EXPECT_FALSE(SettleHold(id, QStringLiteral("张敏"), QStringLiteral("已核实顾客没有付款"), clock_::now()));
    EXPECT_TRUE(WhyNotSettled(id).startsWith(onItsWay)) << WhyNotSettled(id).toStdString();
    EXPECT_TRUE(WhyNotSettled(id).contains(QStringLiteral(" 发出，最长等待 60 秒；"))) << WhyNotSettled(id).toStdString();
    EXPECT_LE(std::abs(desk_clock::sentMoment(WhyNotSettled(id)).secsTo(QDateTime::currentDateTime())), 5)
        << WhyNotSettled(id).toStdString();
    const auto waited = db::first(QStringLiteral("SELECT 等待开始, 等待截止 FROM 待核实事项 WHERE ID = ?"), {id});
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->dateTime(QStringLiteral("等待开始")).secsTo(waited->dateTime(QStringLiteral("等待截止"))), 60);
    FoundScanPayment found;
    found.hold = id;
    found.交易单号 = QStringLiteral("T9");
    found.商户订单号 = QStringLiteral("M9");
    found.amount = Money::fromYuan(900);
    found.wallet = Wallet::WeChat;
    found.officeCode = QStringLiteral("01");
    found.user = QStringLiteral("张敏");
    found.when = clock_::now();
    EXPECT_EQ(RecordFoundScanPayment(found).refusal, QStringLiteral("这笔扫码支付") + WhyNotSettled(id) + QStringLiteral("，没有登记"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);

    openDesk(b);
    {
        Cashier cashier{QStringList{kNotPaid}};
        b->Command12_Click();
        ASSERT_EQ(cashier.shown().size(), 1) << cashier.all().toStdString();
        EXPECT_TRUE(cashier.shown().first().text.startsWith(QStringLiteral("所选月份有一笔扫码支付") + onItsWay)) << cashier.all().toStdString();
    }
    waitsAreOver();
    EXPECT_TRUE(WhyNotSettled(id).isEmpty());
    {
        Cashier cashier{QStringList{kNotPaid}};
        b->Command12_Click();
        ASSERT_FALSE(cashier.shown().isEmpty());
        EXPECT_TRUE(cashier.shown().first().text.startsWith(QStringLiteral("上次扫码支付的结果未知"))) << cashier.all().toStdString();
    }
    const auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("核实结果")), "已核实顾客没有付款");
    EXPECT_EQ(collected(), 9);
}

// A's scan took longer than its wait (the desk stalled): B, told it is of
// unknown outcome, answered that the customer did not pay. A's answer then
// comes and is no answer either: the request holds its months again, with
// what B answered in what it tells, and B is asked again.
TEST_P(TwoDesksTest, AScanStillUnknownAfterItWasAnsweredElsewhereHoldsItsMonthsAgain)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid}};
        ui::click(b, QStringLiteral("Option2(1)"));
        choose(b, "Combo3", QStringLiteral("现金"));
        b->Command12_Click();
        EXPECT_TRUE(!cashier.shown().isEmpty() && cashier.shown().first().text.startsWith(QStringLiteral("上次扫码支付的结果未知")))
            << cashier.all().toStdString();
        return FakeHttpResponse::silence();
    });
    scanAt(a);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("扫码支付结果未知")) &&
                shown.last().contains(QStringLiteral("等待结果期间，这笔扫码支付已由 张敏 于 ")) &&
                shown.last().contains(QStringLiteral("核实（已核实顾客没有付款）。它的月份已重新保留")))
        << shown.last().toStdString();
    const auto r = request();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isNull(QStringLiteral("核实时间")));
    EXPECT_TRUE(r->text(QStringLiteral("明细")).contains(QStringLiteral("其他工作站曾答复：已由 张敏"))) << r->text(QStringLiteral("明细")).toStdString();
    Cashier cashier;
    b->Command12_Click();
    ASSERT_FALSE(cashier.shown().isEmpty());
    EXPECT_TRUE(cashier.shown().first().text.startsWith(QStringLiteral("上次扫码支付的结果未知"))) << cashier.all().toStdString();
    EXPECT_TRUE(cashier.shown().first().text.contains(QStringLiteral("其他工作站曾答复")));
    EXPECT_EQ(collected(), 9);
}

// The same, but B collected the months in cash after its answer: they are
// not held again (B's answer stays on the request), and A's cashier is told
// the scan is still to be settled, apart from its months (see below).
TEST_P(TwoDesksTest, AScanStillUnknownAfterItsMonthsWereCollectedElsewhereIsToldSo)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid, QStringLiteral("确定无需打印发票")}};
        cashWithoutPrintingAt(b);
        EXPECT_EQ(cashier.shown().last().text, "收款记录处理完成！") << cashier.all().toStdString();
        return FakeHttpResponse::silence();
    });
    scanAt(a);
    EXPECT_TRUE(shown.last().contains(QStringLiteral("它的月份已在其他地方收款或更改。它仍待核实"))) << shown.last().toStdString();
    const auto r = db::first(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 类型 = '扫码支付' ORDER BY ID"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("核实结果")), "已核实顾客没有付款");
    EXPECT_EQ(collected(), 12);
}

// A's e-invoice billing its scan is on its way: the scan is not released
// meanwhile, and the refusal says the request is on its way.
TEST_P(TwoDesksTest, AScansEInvoiceOnItsWayKeepsTheScanFromBeingReleased)
{
    openDesk(a);
    std::optional<ScanRelease> release;
    http.setHandler([&](const FakeHttpRequest &r) {
        if (r.path == "/pay")
            return FakeHttpResponse::text(kPaid);
        atOtherDesk([&] {
            release = ReleaseScanStamp(1, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("顾客要求退款"),
                                       QStringLiteral("李强"), clock_::now());
        });
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
    });
    scanAt(a);
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    eInvoiceAt(a);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->outcome, ScanRelease::Outcome::Held);
    EXPECT_TRUE(release->heldBy.startsWith(QStringLiteral("电子发票开具正在等待结果（"))) << release->heldBy.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);
}

// A's scan took longer than its wait: B answered "not paid" and collected
// the months in cash. A's answer then says paid: the payment is recorded,
// and all of it is owed back to the customer, open for the payer.
TEST_P(TwoDesksTest, APaymentAnsweredAfterTheMonthsWereCollectedElsewhereIsOwedBack)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid, QStringLiteral("确定无需打印发票")}};
        cashWithoutPrintingAt(b);
        EXPECT_EQ(cashier.shown().last().text, "收款记录处理完成！") << cashier.all().toStdString();
        return FakeHttpResponse::text(kPaid);
    });
    scanAt(a);
    EXPECT_EQ(collected(), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T1'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 0);
    const auto owed = db::first(QStringLiteral("SELECT 金额 FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = 'T1' AND 核实时间 IS NULL"));
    ASSERT_TRUE(owed);
    EXPECT_EQ(owed->money(QStringLiteral("金额")), Money::fromYuan(900));
    EXPECT_TRUE(shown.last().contains(QStringLiteral("请核对后为顾客退回多收的款项"))) << shown.last().toStdString();
}

// A's scan of the three months (900.00) took longer than its wait: B
// answered "not paid" and collected 202610 alone in cash. A's answer then
// says paid: the payment stamps 202611 and 202612 and keeps the 300.00 they
// do not cover owed back. The payment less that overcharge pays the two
// months exactly: confirmed for them (at A at once, or at B taking it up
// after choosing the payer), they are collected under the payment, and the
// overcharge stays open on its own until it is recorded paid back, once.
void TwoDesksTest::confirmAPaymentThatLostAMonthElsewhere(bool atOtherDesk)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &r) {
        if (r.path != "/pay")
            return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid, QStringLiteral("确定无需打印发票")}};
        // 202612 and 202611 unticked at B, the last one first.
        auto *grid = ui::control<QTableWidget>(b, QStringLiteral("MSFlexGrid1"));
        for (const qint64 month : {kMonths.at(2), kMonths.at(1)}) {
            int row = 0;
            for (int i = 0; i < b->state().receivables.size() && row == 0; ++i)
                if (b->state().receivables.at(i).ZJ_ID == month)
                    row = i + 1;
            EXPECT_GT(row, 0);
            grid->setCurrentCell(row, 1);
            Q_EMIT grid->cellClicked(row, 1);
        }
        EXPECT_EQ(b->state().selectedIds(), QList<qint64>{kMonths.at(0)});
        cashWithoutPrintingAt(b);
        EXPECT_EQ(cashier.shown().last().text, "收款记录处理完成！") << cashier.all().toStdString();
        return FakeHttpResponse::text(kPaid);
    });
    scanAt(a);
    ASSERT_EQ(collected(), 10);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200010 AND ZJ_SKRQ IS NOT NULL")), 1);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 2);
    EXPECT_TRUE(shown.last().contains(QStringLiteral("多收的 300.00 元已记为该登记的待退还款项")) &&
                shown.last().contains(QStringLiteral("其余 600.00 元付的是另外2份账单，请按[收费确认]按钮")))
        << shown.last().toStdString();
    const QString overcharge = QStringLiteral("SELECT 金额, 核实时间, 核实结果 FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = 'T1'");
    ASSERT_TRUE(db::first(overcharge));
    EXPECT_EQ(db::first(overcharge)->money(QStringLiteral("金额")), Money::fromYuan(300));

    frm停车费收费 *at = a;
    Cashier cashier{QStringList{QStringLiteral("是否现在按这笔收款收费确认")}};
    if (atOtherDesk) {
        delete b;
        b = nullptr;
        openDesk(b);
        at = b;
        eInvoiceAt(b);   // takes the payment up, its months ticked
        EXPECT_TRUE(cashier.all().contains(QStringLiteral("但还没有收费确认（金额 900.00 元，其中多收 300.00 元另行退还）")))
            << cashier.all().toStdString();
    }
    eInvoiceAt(at);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 发票号码 = '00012345' "
                                   "AND ZJ_SKRQ IS NOT NULL")),
              2)
        << cashier.all().toStdString();
    ASSERT_EQ(collected(), 12);
    // The overcharge is its own matter: still open, then paid back
    // through its own question, and asked about no more.
    EXPECT_TRUE(db::first(overcharge)->isNull(QStringLiteral("核实时间")));
    EXPECT_EQ(ReleaseScanStamp(1, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("退款"), gUserName, clock_::now())
                  .outcome,
              ScanRelease::Outcome::Confirmed);
    for (int again = 0; again < 2; ++again) {
        delete a;
        a = nullptr;
        Cashier paidBack{QStringList{QStringLiteral("该登记有一笔扫码收款多收了 300.00 元")}};
        openDesk(a);
        const auto asked = std::count_if(paidBack.shown().cbegin(), paidBack.shown().cend(), [](const msg::Shown &m) {
            return m.text.startsWith(QStringLiteral("该登记有一笔扫码收款多收了"));
        });
        EXPECT_EQ(asked, again == 0 ? 1 : 0) << paidBack.all().toStdString();
    }
    EXPECT_EQ(db::first(overcharge)->text(QStringLiteral("核实结果")), "已在程序之外退还给顾客");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);
}

TEST_P(TwoDesksTest, APaymentThatLostAMonthElsewhereIsConfirmedAtOnceForTheRest)
{
    confirmAPaymentThatLostAMonthElsewhere(false);
}

TEST_P(TwoDesksTest, APaymentThatLostAMonthElsewhereIsTakenUpAndConfirmedForTheRest)
{
    confirmAPaymentThatLostAMonthElsewhere(true);
}

// A's scan, dated 2026-12-13, took longer than its wait: B answered that
// the customer did not pay, and collected nothing. A's answer then says
// paid: the months are stamped with the payment, and B's answer stays on the
// attempt, which names the payment all the same. A's window closes before
// the confirmation: taken up a week later at another desk, the months are
// collected on the date the money was taken, not on the day it is confirmed.
TEST_P(TwoDesksTest, APaymentAnsweredAfterAnotherDeskSaidNotPaidIsConfirmedLaterOnItsDate)
{
    openDesk(b);
    openDesk(a);
    ui::control<QDateEdit>(a, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
    http.setHandler([&](const FakeHttpRequest &r) {
        if (r.path != "/pay")
            return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid}};
        ui::click(b, QStringLiteral("Option2(1)"));
        choose(b, "Combo3", QStringLiteral("现金"));
        b->Command12_Click();
        return FakeHttpResponse::text(kPaid);
    });
    scanAt(a);
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3);
    const auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("核实结果")), "已核实顾客没有付款");
    delete a;
    a = nullptr;
    delete b;
    b = nullptr;

    clock_::setFixed(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    openDesk(b);
    Cashier cashier{QStringList{QStringLiteral("是否现在按这笔收款收费确认")}};
    eInvoiceAt(b);
    EXPECT_EQ(ui::control<QDateEdit>(b, QStringLiteral("DTPicker1"))->date(), QDate(2026, 12, 13)) << cashier.all().toStdString();
    eInvoiceAt(b);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 发票号码 = '00012345' "
                                   "AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 13))}),
              3)
        << cashier.all().toStdString();
}

// A's e-invoice took longer than its wait: B answered "not issued" and
// collected nothing. A's answer then says issued: it is recorded as the
// months' bill.
TEST_P(TwoDesksTest, AnEInvoiceIssuedAfterItWasAnsweredElsewhereIsRecorded)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotIssued}};
        ui::click(b, QStringLiteral("Option2(1)"));
        b->Command12_Click();
        EXPECT_TRUE(!cashier.shown().isEmpty() && cashier.shown().first().text.startsWith(QStringLiteral("上次电子发票开具的结果未知")))
            << cashier.all().toStdString();
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
    });
    eInvoiceAt(a);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(collected(), 12);
}

void TwoDesksTest::attemptOverMonthsChangedElsewhere(bool scan, const std::function<void()> &first,
                                                     const std::function<void()> &change, const QString &told)
{
    openDesk(a);
    http.setHandler([](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::text(kPaid)
                                : FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
    });
    if (first)
        first();
    bool once = false;
    SetBeforeAttempt([&] {
        if (!std::exchange(once, true))
            atOtherDesk(change);
    });
    const qsizetype sent = http.requests().size();
    const int requests = count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 IN ('扫码支付', '电子发票')"));
    shown.clear();
    if (scan)
        scanAt(a);
    else
        eInvoiceAt(a);
    EXPECT_TRUE(once);
    EXPECT_EQ(http.requests().size(), sent);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 IN ('扫码支付', '电子发票')")), requests);
    const QString refused = (scan ? QStringLiteral("扫码支付没有发出：") : QStringLiteral("电子发票没有开具：")) + told;
    EXPECT_TRUE(std::any_of(shown.shown().cbegin(), shown.shown().cend(), [&](const msg::Shown &m) { return m.text.startsWith(refused); }))
        << refused.toStdString() << "\n" << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111'")), 0);
}

TEST_P(TwoDesksTest, AnEInvoiceIsNotSentOverMonthsAnotherDeskJustStampedWithAScan)
{
    attemptOverMonthsChangedElsewhere(false, {}, [] {
        ScanPayRecord paid;
        paid.result.jyddh = QStringLiteral("T0");
        paid.result.shddh = QStringLiteral("M0");
        paid.result.ssje = Money::fromYuan(900);
        paid.officeCode = QStringLiteral("01");
        paid.wallet = Wallet::Alipay;
        paid.DJ_ID = 1;
        for (int k = 0; k < 3; ++k) {
            ReceivableRow row;
            row.ZJ_ID = kMonths.at(k);
            row.年月 = QStringLiteral("20261%1").arg(k);
            row.ZJ_LX = QStringLiteral("0301");
            row.金额 = Money::fromYuan(300);
            paid.receivables << row;
        }
        EXPECT_EQ(RecordScanPayment(paid), 3);
    }, QStringLiteral("所选月份已扫码收款（交易单号 T0，商户订单号 M0"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T0' AND ZJ_SKRQ IS NULL")), 3);
}

TEST_P(TwoDesksTest, AScansEInvoiceIsNotSentOverMonthsWhoseScanAnotherDeskJustReleased)
{
    attemptOverMonthsChangedElsewhere(
        false, [&] { scanAt(a); },
        [] {
            const ScanRelease r = ReleaseScanStamp(1, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("顾客要求退款，已原路退回"),
                                                   QStringLiteral("李娜"), clock_::now());
            EXPECT_EQ(r.outcome, ScanRelease::Outcome::Released);
        },
        QStringLiteral("这笔扫码收款（交易单号 T1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
}

TEST_P(TwoDesksTest, AnEInvoiceIsNotSentOverMonthsAnotherDeskJustKeptAPrintedBillFor)
{
    attemptOverMonthsChangedElsewhere(false, {}, [] {
        PrintedBill bill;
        bill.DJ_ID = 1;
        bill.receivables = kMonths;
        bill.amount = Money::fromYuan(900);
        bill.batch = QStringLiteral("FP2026-0101");
        bill.number = QStringLiteral("00012006");
        bill.what = QStringLiteral("票据已打印，收款没有记录");
        bill.user = QStringLiteral("李娜");
        bill.when = clock_::now();
        EXPECT_GT(KeepPrintedBill(bill), 0);
    }, QStringLiteral("所选月份已打印过票据 FP2026-0101 00012006"));
}

TEST_P(TwoDesksTest, AnEInvoiceIsNotSentOverMonthsAnotherDeskJustBilledInAdvance)
{
    attemptOverMonthsChangedElsewhere(false, {}, [] {
        db::Transaction t;
        db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
                 {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 31)))});
        db::exec(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                                "WHERE ZJ_ID IN (200010, 200011, 200012)"));
        t.commit();
    }, QStringLiteral("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004）"));
}

TEST_P(TwoDesksTest, AScanIsNotSentOverAMonthAnotherDeskJustDiscounted)
{
    attemptOverMonthsChangedElsewhere(true, {}, [] {
        db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_ID = 200012"));
    }, QStringLiteral("所选应收已在其他地方收款或更改"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);
}

VT_DB_TESTS(TwoDesksTest);

namespace {

class RequestRaceTest : public DemoDbTest
{
protected:
    // Three new months of 300.00 of registration 1 for round `r`, as listed.
    QList<ReceivableRow> roundMonths(int r)
    {
        QList<ReceivableRow> rows;
        for (int k = 0; k < 3; ++k) {
            ReceivableRow row;
            row.年月 = QString::number(400000 + r * 3 + k);
            row.ZJ_LX = QStringLiteral("0301");
            row.金额 = Money::fromYuan(300);
            row.tick = Tick::Selected;
            row.ZJ_ID = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, '0301', ?, 300)"),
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
    static Hold attemptOver(const QString &kind, const QList<ReceivableRow> &rows)
    {
        Hold h;
        h.类型 = kind;
        h.DJ_ID = 1;
        h.receivables = keysOf(rows);
        h.金额 = Money::fromYuan(900);
        h.明细 = QStringLiteral("金额 900.00 元");
        h.发生时间 = QDateTime::currentDateTime();
        h.经办人 = QStringLiteral("张敏");
        h.等待秒数 = 5;
        h.工作站 = QStringLiteral("收费台1");
        return h;
    }
    static ScanPayRecord paidOver(const QString &order, const QList<ReceivableRow> &rows, qint64 attempt)
    {
        ScanPayRecord rec;
        rec.result.jyddh = order;
        rec.result.shddh = QStringLiteral("M") + order;
        rec.result.ssje = Money::fromYuan(900);
        rec.officeCode = QStringLiteral("01");
        rec.wallet = Wallet::WeChat;
        rec.DJ_ID = 1;
        rec.receivables = rows;
        rec.attempt = attempt;
        rec.user = QStringLiteral("张敏");
        rec.when = QDateTime::currentDateTime();
        return rec;
    }
    int count(const QString &statement, const QVariantList &binds = {}) { return db::scalar(statement, binds).toInt(); }
};

} // namespace

// Desk A sends a scan and waits for its answer while desk B, on a
// connection of its own, tries again and again to answer it "not paid".
// B never settles it before A has had its answer: a paid answer always
// finds its request its own and stamps the months (nothing owed back), an
// answer A cannot read always leaves an outcome not known, which B may then
// settle.
TEST_P(RequestRaceTest, ARequestOnItsWayIsNeverAnsweredAtTheOtherDesk)
{
    if (!isPostgres())
        GTEST_SKIP() << "two connections at once: PostgreSQL";
    const int rounds = 30;
    for (int r = 0; r < rounds; ++r) {
        SCOPED_TRACE(r);
        const QList<ReceivableRow> rows = roundMonths(r);
        const bool paid = r % 2 == 1;
        const QString order = QStringLiteral("T%1").arg(r);
        std::atomic<qint64> hold{0};
        std::atomic<bool> answering{false}, done{false};
        bool stillOpen = false;
        int stamped = -1, settledEarly = 0, settled = 0;
        std::thread deskA([&] {
            db::WorkerConnection connection;
            hold = RecordAttempt(attemptOver(hold::scanPay(), rows), rows);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            answering = true;
            if (paid)
                stamped = RecordScanPayment(paidOver(order, rows, hold));
            else
                stillOpen = MarkOutcomeUnknown(hold);
            done = true;
        });
        std::thread deskB([&] {
            db::WorkerConnection connection;
            while (!done) {
                if (hold == 0)
                    continue;
                if (SettleHold(hold, QStringLiteral("李娜"), QStringLiteral("已核实顾客没有付款"), QDateTime::currentDateTime())) {
                    ++settled;
                    // Settled before A even began to record its answer.
                    if (!answering)
                        ++settledEarly;
                }
            }
        });
        deskA.join();
        deskB.join();
        ASSERT_GT(hold.load(), 0);
        EXPECT_EQ(settledEarly, 0);
        if (paid) {
            EXPECT_EQ(settled, 0);
            EXPECT_EQ(stamped, 3);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = ?"), {order}), 0);
        } else {
            EXPECT_TRUE(stillOpen);
            // Answered by its desk as not known: now anyone may settle it.
            SettleHold(hold, QStringLiteral("李娜"), QStringLiteral("已核实顾客没有付款"), QDateTime::currentDateTime());
        }
    }
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// Desk A checks its e-invoice's months (the trial of its write-back) and
// stores the request, while desk B records a scan just paid for the same
// months. Never both: a request stored over months another payment stamped
// would issue an invoice that can only be voided.
TEST_P(RequestRaceTest, AnEInvoiceIsNeverStoredOverMonthsAScanStampedMeanwhile)
{
    if (!isPostgres())
        GTEST_SKIP() << "two connections at once: PostgreSQL";
    const int rounds = 60;
    int both = 0, stored = 0, stampedRounds = 0;
    for (int r = 0; r < rounds; ++r) {
        const QList<ReceivableRow> rows = roundMonths(r);
        const QString order = QStringLiteral("E%1").arg(r);
        std::atomic<int> arrived{0};
        qint64 id = 0;
        int stamped = 0;
        const auto together = [&] {
            ++arrived;
            while (arrived.load() < 2)
                std::this_thread::yield();
        };
        std::thread deskA([&] {
            db::WorkerConnection connection;
            WriteBackInput in;
            in.receivables = rows;
            in.withoutLines = true;
            in.无需打印票据 = true;
            in.collectionDate = QDate(2026, 12, 14);
            in.today = QDate(2026, 12, 14);
            in.paymentMethod = QStringLiteral("现金");
            in.userName = QStringLiteral("张敏");
            in.登记ID = 1;
            const QList<Statement> trial = 处理WYZJ数据(in).statements;
            together();
            try {
                TryWriteBack(trial);
            } catch (const ReceivableChanged &) {
                return;
            }
            id = RecordAttempt(attemptOver(hold::eInvoice(), rows), rows);
        });
        std::thread deskB([&] {
            db::WorkerConnection connection;
            together();
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (r % 10)));
            stamped = RecordScanPayment(paidOver(order, rows, 0));
        });
        deskA.join();
        deskB.join();
        stored += id > 0 ? 1 : 0;
        stampedRounds += stamped > 0 ? 1 : 0;
        if (id > 0 && stamped > 0)
            ++both;
        // What the stored request still holds ends as not issued.
        if (id > 0)
            WithdrawHold(id);
    }
    EXPECT_EQ(both, 0) << "of " << rounds << " rounds, " << stored << " stored a request and " << stampedRounds << " stamped";
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

VT_DB_TESTS(RequestRaceTest);

// Desks whose clocks read other time zones: A's session (or computer) ten
// hours west of UTC, B's ten hours east. A's scan is on its way at B all the
// same: B is told so, and neither answers nor collects anything.
TEST_P(TwoDesksTest, ARequestIsOnItsWayAtADeskWhoseClockReadsAnotherZone)
{
    openDesk(b);
    openDesk(a);
    QList<msg::Shown> atB;
    bool atDeskB = false;
    http.setHandler([&](const FakeHttpRequest &) {
        if (std::exchange(atDeskB, true))
            return FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"失败"})"));
        inZone(QStringLiteral("Etc/GMT-10"));
        {
            Cashier cashier{QStringList{kNotPaid}};
            everyWayAt(b);
            atB = cashier.shown();
        }
        const auto r = request();
        EXPECT_TRUE(r && r->isNull(QStringLiteral("核实时间"))) << "settled while its desk waits";
        inZone(QStringLiteral("Etc/GMT+10"));
        atDeskB = false;
        return FakeHttpResponse::silence();
    });
    inZone(QStringLiteral("Etc/GMT+10"));
    scanAt(a);
    expectToldOnItsWay(atB, "扫码支付");
    EXPECT_EQ(collected(), 9);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("扫码支付结果未知"))) << shown.last().toStdString();
}

// Desk A's own clock reads 2026-12-14 09:30 (days off the server's), and
// both desks read UTC+8, or a zone west of UTC: what desk B is told of A's
// scan on its way is when it went by the server's clock, as B reads the
// time, and the longest B waits for it (A's wait of 1 second and the 30
// seconds A has to record its answer), never A's clock nor A's wait alone.
TEST_P(TwoDesksTest, ARequestIsToldWhenItWentByTheServersClock)
{
    for (const char *zone : {"Etc/GMT-8", "Etc/GMT+5"}) {
        SCOPED_TRACE(zone);
        desk_clock::inZone(QString::fromLatin1(zone));
        openDesk(b);
        openDesk(a);
        QString atB;
        http.setHandler([&](const FakeHttpRequest &) {
            Cashier cashier;
            b->Command12_Click();
            atB = cashier.all();
            return FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"失败"})"));
        });
        scanAt(a);
        EXPECT_TRUE(atB.startsWith(QStringLiteral("所选月份有一笔扫码支付正在等待结果（"))) << atB.toStdString();
        EXPECT_TRUE(atB.contains(QStringLiteral(" 发出，最长等待 31 秒；"))) << atB.toStdString();
        const QDateTime sent = desk_clock::sentMoment(atB);
        EXPECT_LE(std::abs(sent.secsTo(QDateTime::currentDateTime())), 5) << atB.toStdString();
        EXPECT_EQ(collected(), 9);
        delete a;
        delete b;
        a = b = nullptr;
        desk_clock::restore();
    }
}

// Desk A reads New York's time (UTC-5), desk B UTC: what B is told of A's
// scan on its way names one moment, by one clock (the server's, as B reads
// the time), wherever it tells a time; never also A's own clock.
TEST_P(TwoDesksTest, ARequestOnItsWayIsToldInOneClock)
{
    desk_clock::inZone(QStringLiteral("Etc/GMT+5"));
    openDesk(b);
    openDesk(a);
    QString atB;
    http.setHandler([&](const FakeHttpRequest &) {
        desk_clock::inZone(QStringLiteral("UTC"));
        Cashier cashier;
        b->Command12_Click();
        atB = cashier.all();
        desk_clock::inZone(QStringLiteral("Etc/GMT+5"));
        return FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"失败"})"));
    });
    scanAt(a);
    const QDateTime sent = desk_clock::sentMoment(atB);
    ASSERT_TRUE(sent.isValid()) << atB.toStdString();
    static const QRegularExpression moment(QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}(:\\d{2})?"));
    for (auto it = moment.globalMatch(atB); it.hasNext();) {
        const QString told = it.next().captured(0);
        EXPECT_TRUE(sent.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).startsWith(told)) << told.toStdString() << " in " << atB.toStdString();
    }
    EXPECT_EQ(collected(), 9);
}

// The program at this very workstation ended while its request (or its
// print) was on its way, and was started again within the wait: it is not
// waiting for it, and nobody else is. Choosing the payer again it is told
// so, truthfully (its own earlier request, or another program of this
// computer's if one is waiting), with the moment, as it reads the time, from
// which it can settle it here; never to wait for "the workstation that sent
// it", which is itself.
TEST_P(TwoDesksTest, ADeskStartedAgainWithinItsWaitIsToldItIsItsOwnRequest)
{
    struct Case { const char *kind; const char *zone; const char *insert; int seconds; };
    const Case cases[] = {
        {"扫码支付", "Etc/GMT-8",
         "INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 等待截止, 等待秒数, 工作站) "
         "VALUES ('扫码支付', 1, '202610,202611,202612', 900, '金额 900.00 元，条码 134567890123456789，微信支付', ?, '张敏', ?, 30, ?)",
         45},
        {"已打印票据", "Etc/GMT+5",
         "INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, 等待截止, 等待秒数, 工作站, 票据入库单编号, "
         "票据编号, 票据用途, 结果未知) VALUES ('已打印票据', 1, '202610,202611,202612', 900, "
         "'FP2026-0101 00012004（正在打印，结果未知）', '结账税控发票正在打印，结果未知', ?, '张敏', ?, 60, ?, 'FP2026-0101', "
         "'00012004', '收款', 1)",
         75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        desk_clock::inZone(QString::fromLatin1(c.zone));
        const QDateTime ends = QDateTime::currentDateTimeUtc().addSecs(c.seconds);
        const qint64 id = db::insert(QString::fromUtf8(c.insert),
                                     {db::dateTimeValue(clock_::now()), db::dateTimeValue(ends), QSysInfo::machineHostName()},
                                     QStringLiteral("ID"));
        for (qint64 zj : kMonths)
            sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
        openDesk(b);
        QString told;
        {
            Cashier cashier{QStringList{QStringLiteral("是否要开始打印票据")}};
            b->Command12_Click();
            told = cashier.all();
        }
        EXPECT_TRUE(told.contains(QStringLiteral("它是本工作站（%1）发出的，本程序没有在等待它的结果").arg(QSysInfo::machineHostName())))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("在发出它的工作站收到结果之前")) || told.contains(QStringLiteral("其他工作站")))
            << told.toStdString();
        EXPECT_EQ(desk_clock::endMoment(told), ends.toLocalTime().time().addMSecs(-ends.time().msec())) << told.toStdString();
        EXPECT_EQ(collected(), 9);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);
        delete b;
        b = nullptr;
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
        desk_clock::restore();
    }
}

// An earlier version reckoned a kept print's wait by the keeping desk's
// local time: at a desk in UTC+8 its deadline lies eight hours ahead of the
// server's clock in UTC, and the print's months would stay refused for
// hours after its program ended. Connecting brings every open wait back to
// at most its own length and the margin from now (a print still printing
// then stays on its way for that long); a wait of this version, and one
// settled, are left as they are.
TEST_P(TwoDesksTest, AWaitAnEarlierVersionReckonedInLocalTimeEndsWithinItsOwnLength)
{
    const auto keep = [this](const QDateTime &endsUtc, bool settled) {
        const qint64 id = db::insert(
            QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 等待截止, 等待秒数, 工作站, 票据用途, 结果未知, "
                           "核实时间) VALUES ('已打印票据', 1, '202610', 300, 'SK 00000001（正在打印，结果未知）', ?, '张敏', ?, 60, "
                           "'收费台2', '收款', 1, ?)"),
            {db::dateTimeValue(clock_::now()), db::dateTimeValue(endsUtc), settled ? db::dateTimeValue(clock_::now()) : QVariant()},
            QStringLiteral("ID"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, 200010)"), {id});
        return id;
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 earlier = keep(now.addSecs(8 * 3600 + 90), false);
    const qint64 current = keep(now.addSecs(50), false);
    const qint64 settled = keep(now.addSecs(8 * 3600 + 90), true);
    schema::addMissingTables();
    schema::addMissingTables();
    const auto ahead = [](qint64 id) {
        return desk_clock::secondsAheadOfServer(
            db::first(QStringLiteral("SELECT 等待截止 FROM 待核实事项 WHERE ID = ?"), {id})->dateTime(QStringLiteral("等待截止")));
    };
    EXPECT_GT(ahead(earlier), 80);
    EXPECT_LE(ahead(earlier), 90);
    EXPECT_GT(ahead(current), 40);
    EXPECT_LE(ahead(current), 50);
    EXPECT_GT(ahead(settled), 8 * 3600);
}

// The wait told at every other desk is the wait the post applies: the
// setting changed on this workstation (another program of the same user)
// after the request was stored does not lengthen the post beyond it.
TEST_P(TwoDesksTest, ARequestWaitsAsLongAsItIsToldToOtherDesks)
{
    openDesk(a);
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    SetBeforeAttempt([] { settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 2); });
    scanAt(a);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("扫码支付结果未知：扫码支付服务没有在1秒内应答"))) << shown.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码支付' AND 等待秒数 = 1")), 1);
}

namespace {

// Desk `w` chooses 郑浩 in the tree again (the questions about his open
// matters come with the choice).
void choosePayerAgain(frm停车费收费 *w)
{
    auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("005 "))) {
            Q_EMIT tree->itemClicked(*it, 0);
            return;
        }
    ADD_FAILURE() << "payer not in the tree";
}

} // namespace

// A's e-invoice took longer than its wait: B answered "not issued" and
// collected the months in cash. A's answer then says issued: the invoice is
// no bill of months collected under another, so it is kept as issued to be
// red-reversed, over no collected month; A is told to red-reverse it, and
// choosing the payer asks whether it was ("否" by default keeps it open;
// "是" records it red-reversed).
TEST_P(TwoDesksTest, AnEInvoiceIssuedAfterItsMonthsWereCollectedElsewhereIsKeptToBeRedReversed)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotIssued, QStringLiteral("确定无需打印发票")}};
        cashWithoutPrintingAt(b);
        EXPECT_EQ(cashier.shown().last().text, "收款记录处理完成！") << cashier.all().toStdString();
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
    });
    eInvoiceAt(a);
    EXPECT_EQ(collected(), 12);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("电子发票已开具（发票代码 044031900111，号码 00012345），但收款没有记录")) &&
                shown.last().contains(QStringLiteral("冲红")))
        << shown.last().toStdString();
    const QString keptOpen = QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 票据入库单编号 = '044031900111' "
                                            "AND 票据编号 = '00012345' AND 核实时间 IS NULL");
    EXPECT_EQ(count(keptOpen), 1);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();

    const QString asked = QStringLiteral("这张电子发票是否已在电子发票平台冲红");
    {
        Cashier cashier;
        choosePayerAgain(b);
        const auto q = std::find_if(cashier.shown().cbegin(), cashier.shown().cend(),
                                    [&](const msg::Shown &s) { return s.text.contains(asked); });
        ASSERT_NE(q, cashier.shown().cend()) << cashier.all().toStdString();
        EXPECT_TRUE(q->text.contains(QStringLiteral("044031900111 00012345")) && q->defaultNo) << q->text.toStdString();
    }
    EXPECT_EQ(count(keptOpen), 1);
    {
        Cashier cashier{QStringList{asked}};
        choosePayerAgain(b);
    }
    EXPECT_EQ(count(keptOpen), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 票据编号 = '00012345' AND 核实结果 = '已在电子发票平台冲红'")), 1);
}

// A's e-invoice took longer than its wait: B, asked about it, found it
// issued on the e-invoice platform and recorded it as the months' bill. A's
// answer "issued" then names that very invoice: it is the bill of the
// months, recorded once, never one to void or red-reverse, and choosing the
// payer asks nothing about it.
TEST_P(TwoDesksTest, AnEInvoiceIssuedAfterAnotherDeskRecordedItFoundIsLeftAsRecorded)
{
    openDesk(b);
    openDesk(a);
    FoundEInvoiceRecorded found;
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        const auto r = request();
        EXPECT_TRUE(r);
        FoundEInvoice f;
        f.hold = r ? r->toInt(QStringLiteral("ID")) : 0;
        f.发票代码 = QStringLiteral("044031900111");
        f.发票号码 = QStringLiteral("00012345");
        for (const BillTypeItem &t : b->state().billTypes)
            if (t.text.contains(QStringLiteral("电子发票")))
                f.billTypeCode = t.code();
        f.user = QStringLiteral("张敏");
        f.when = clock_::now();
        found = RecordFoundEInvoice(f);
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
    });
    eInvoiceAt(a);
    ASSERT_TRUE(found.refusal.isEmpty()) << found.refusal.toStdString();
    EXPECT_EQ(collected(), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012345' AND 作废日期 IS NULL")), 1);
    // Nothing of it left open: no bill to void or red-reverse.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1 AND 核实时间 IS NULL")), 0);
    EXPECT_TRUE(shown.last().contains(QStringLiteral("已在其他工作站登记为所选月份的票据")) && !shown.last().contains(QStringLiteral("作废")) &&
                !shown.last().contains(QStringLiteral("冲红")))
        << shown.last().toStdString();
    Cashier cashier;
    choosePayerAgain(b);
    EXPECT_FALSE(cashier.all().contains(QStringLiteral("冲红"))) << cashier.all().toStdString();
}

// A's scan took longer than its wait; B found it paid on the platform and
// recorded it (the same transaction number and amount). A's answer "paid"
// then finds the payment recorded: it stands once, and A is told so, not
// that its record failed.
TEST_P(TwoDesksTest, AScanPaidAfterAnotherDeskRecordedItFoundIsLeftAsRecorded)
{
    openDesk(b);
    openDesk(a);
    FoundScanRecorded found;
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        const auto r = request();
        EXPECT_TRUE(r);
        FoundScanPayment f;
        f.hold = r ? r->toInt(QStringLiteral("ID")) : 0;
        f.交易单号 = QStringLiteral("T1");
        f.商户订单号 = QStringLiteral("M1");
        f.amount = Money::fromYuan(900);
        f.wallet = Wallet::WeChat;
        f.officeCode = QStringLiteral("01");
        f.user = QStringLiteral("张敏");
        f.when = clock_::now();
        found = RecordFoundScanPayment(f);
        return FakeHttpResponse::text(kPaid);
    });
    scanAt(a);
    ASSERT_TRUE(found.refusal.isEmpty()) << found.refusal.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T1'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1 AND 核实时间 IS NULL")), 0);
    EXPECT_TRUE(shown.last().contains(QStringLiteral("这笔扫码收款已在其他工作站登记（同一交易单号、同一金额）")) &&
                !shown.last().contains(QStringLiteral("没有保存")))
        << shown.last().toStdString();
    EXPECT_TRUE(a->state().scanPaidReceivables.isEmpty());
}

namespace {

// Fills "登记已付款的扫码支付" each time it opens, with the next of `payments`
// (交易单号, 商户订单号, 金额), and presses "登记"; cancels it once none is left.
struct FoundPaymentFiller
{
    explicit FoundPaymentFiller(QStringList payments) : left(std::move(payments))
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *d = dynamic_cast<PaidScanDialog *>(QApplication::activeModalWidget());
            if (!d || d == last)
                return;
            last = d;
            ++opened;
            if (left.isEmpty()) {
                d->reject();
                return;
            }
            const QStringList p = left.takeFirst().split(u' ');
            ui::setText(d, QStringLiteral("paidOrder"), p.at(0));
            ui::setText(d, QStringLiteral("paidMerchantOrder"), p.at(1));
            ui::setText(d, QStringLiteral("paidAmount"), p.at(2));
            last = nullptr;
            ui::click(d, QStringLiteral("paidRecord"));
        });
        timer.start();
    }
    QStringList left;
    QTimer timer;
    PaidScanDialog *last = nullptr;
    int opened = 0;
};

} // namespace

// A's scan took longer than its wait: B answered "not paid" and collected
// the months in cash, and A's desk then had no answer either. The scan is
// still of unknown outcome, apart from its months (which it no longer
// holds): each choice of the payer asks about it ("否" by default), and a
// payment found later is recorded, all of it owed back to the customer.
TEST_P(TwoDesksTest, AScanStillUnknownAfterItsMonthsWereCollectedElsewhereCanStillBeFoundPaid)
{
    openDesk(b);
    openDesk(a);
    http.setHandler([&](const FakeHttpRequest &) {
        waitsAreOver();
        Cashier cashier{QStringList{kNotPaid, QStringLiteral("确定无需打印发票")}};
        cashWithoutPrintingAt(b);
        EXPECT_EQ(cashier.shown().last().text, "收款记录处理完成！") << cashier.all().toStdString();
        return FakeHttpResponse::silence();
    });
    scanAt(a);
    EXPECT_TRUE(shown.last().contains(QStringLiteral("它的月份已在其他地方收款或更改")) &&
                shown.last().contains(QStringLiteral("每次选择该登记时")))
        << shown.last().toStdString();
    const QString open = QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码支付' AND 核实时间 IS NULL");
    EXPECT_EQ(count(open), 1);

    const QString asked = QStringLiteral("它所付的月份已在其他地方收款或更改");
    {
        Cashier cashier;
        choosePayerAgain(b);
        const auto q = std::find_if(cashier.shown().cbegin(), cashier.shown().cend(),
                                    [&](const msg::Shown &s) { return s.text.contains(asked); });
        ASSERT_NE(q, cashier.shown().cend()) << cashier.all().toStdString();
        EXPECT_TRUE(q->text.contains(QStringLiteral("134567890123456789")) && q->text.contains(kNotPaid) && q->defaultNo)
            << q->text.toStdString();
    }
    EXPECT_EQ(count(open), 1);
    {
        Cashier cashier{QStringList{QStringLiteral("查到这笔扫码支付的付款吗"), QStringLiteral("登记这笔扫码收款")}};
        FoundPaymentFiller filler{QStringList{QStringLiteral("T9 M9 900")}};
        choosePayerAgain(b);
        EXPECT_EQ(filler.opened, 1);
        EXPECT_TRUE(cashier.all().contains(QStringLiteral("已全部记为待退还给顾客的多收款项"))) << cashier.all().toStdString();
    }
    EXPECT_EQ(count(open), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T9' AND 实收金额 = 900")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = 'T9' AND 金额 = 900 "
                                   "AND 核实时间 IS NULL")),
              1);
    EXPECT_EQ(collected(), 12);
}

// The desk that waits says so while it waits, in its status bar (what, how
// long at most), and stops saying it once the answer is in: a scan and an
// e-invoice.
TEST_P(TwoDesksTest, TheWaitingDeskSaysItWaits)
{
    openDesk(a);
    QString whileWaiting;
    http.setHandler([&](const FakeHttpRequest &r) {
        whileWaiting = ui::control<QStatusBar>(a, QStringLiteral("StatusBar1"))->currentMessage();
        return r.path == "/pay" ? FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"失败"})"))
                                : FakeHttpResponse::text(QStringLiteral("开票失败"));
    });
    scanAt(a);
    EXPECT_EQ(whileWaiting, "正在等待扫码支付服务的结果（最长 1 秒），请稍候……");
    EXPECT_TRUE(ui::control<QStatusBar>(a, QStringLiteral("StatusBar1"))->currentMessage().isEmpty());
    whileWaiting.clear();
    choose(a, "Combo3", QStringLiteral("现金"));
    eInvoiceAt(a);
    EXPECT_EQ(whileWaiting, "正在等待电子发票服务的结果（最长 1 秒），请稍候……");
    EXPECT_TRUE(ui::control<QStatusBar>(a, QStringLiteral("StatusBar1"))->currentMessage().isEmpty());
}
