// Every open matter of a payer stays reachable until it is closed: money
// owed back from a scan, a request of unknown outcome, an e-invoice to
// red-reverse, a refund's negative invoice to record. The settlement
// ("结账确定" and its steps) and the cancellation ("注销") refuse over every
// one of them, naming each; an answer that arrives after the registration was
// settled and cancelled leaves it listed at the front desk (marked cancelled,
// for closing only) until the cashier has closed it there; a desk whose tree
// was read earlier reads the registration again when it is chosen. Driven
// through the windows' named controls with the fake services, on both
// engines; and a late answer against the cancellation on two connections.
#include "collection/collection_holds.h"
#include "collection/frm停车费收费.h"
#include "collection/payer_store.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "common/open_matters.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "registration/CW定期车位登记.h"
#include "registration/registration_changes.h"
#include "settlement/CW结帐.h"
#include "settlement/frm结账步骤.h"
#include "settlement/settlement_store.h"
#include "settlement/tax_control_store.h"
#include "support/test_db.h"
#include "support/two_desks.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <iostream>
#include <thread>

using namespace collection;

namespace {

const QString kOvercharge = QStringLiteral("这笔款项是否已在程序之外退还给顾客");
const QString kNotPaid = QStringLiteral("已核实顾客没有付款吗");
const QString kRedReversed = QStringLiteral("这张电子发票是否已在电子发票平台冲红");
const QString kRecordRefund = QStringLiteral("是否现在记录这次退票");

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

// The cashier: every box is noted; a question holding one of `yes` is
// answered 是, every other box gets its default.
class Cashier
{
public:
    explicit Cashier(QStringList yes = {}) : m_yes(std::move(yes))
    {
        m_boxes.answerWith([this](const msg::Shown &box) {
            for (const QString &y : std::as_const(m_yes))
                if (box.text.contains(y))
                    return msg::Yes;
            return box.defaultCancel ? msg::Cancel : box.defaultNo ? msg::No : msg::Ok;
        });
    }
    const QList<msg::Shown> &shown() const { return m_boxes.shown(); }
    QString all() const { return m_boxes.texts().join(QStringLiteral("\n---\n")); }
    bool saw(const QString &part) const { return all().contains(part); }

private:
    QStringList m_yes;
    msg::Recorder m_boxes;
};

// Presses "确定" on each step of "结账步骤" while it is open, so that a
// settlement that starts runs to its end (and never hangs a test).
struct StepsRunner
{
    QTimer timer;
    int clicks = 0;
    StepsRunner()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *d = dynamic_cast<frm结账步骤 *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (++clicks > 8) {
                d->done(QDialog::Rejected);
                return;
            }
            ui::click(d, QStringLiteral("Command1"));
        });
        timer.start();
    }
};

void pick(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
    QCoreApplication::processEvents();
}

class ReachTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        asCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 1);
        ASSERT_TRUE(http.start());
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
        SetRefundRecorder(taxcontrol::RecordKeptRefund);
    }
    void TearDown() override
    {
        SetRefundRecorder({});
        for (QWidget *w : std::as_const(windows))
            delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // 张敏, cashier of 滨江花园; 李强, its manager, who settles.
    void asCashier() { logInAsDemoCashier(); }
    void asManager()
    {
        login_state::set({"1002", "李强", "D01", "滨江花园管理处", "P102", "管理处主任", "01", "管理处", "C1", "管理处主任"});
        gHasSpecialAudit = false;
    }
    template <class W>
    W *keep(W *w)
    {
        windows << w;
        w->resize(1280, 860);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    int count(const QString &statement, const QVariantList &binds = {}) { return db::scalar(statement, binds).toInt(); }

    // A paid month of the registration (the latest ones first).
    qint64 paidMonth(qint64 registration, int skip = 0)
    {
        return db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NOT NULL ORDER BY ZJ_CNY DESC, ZJ_ID"),
                          {registration})
            .at(skip)
            .toInt(QStringLiteral("ZJ_ID"));
    }

    // The four matters of the report, none over a month still due: money a
    // scan charged beyond its months (payment T<id>, 900.00, owed back), a
    // scan of unknown outcome apart from its months, an e-invoice issued
    // after another desk collected its months, and a refund's negative
    // invoice (SK2026-0101 000000<30+id>) printed and not recorded.
    void leaveFourMatters(qint64 registration)
    {
        const QString order = QStringLiteral("T%1").arg(registration);
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 应收金额, 实收金额, DJ_ID, 渠道, 收费方式) "
                           "VALUES (?, ?, 900, 900, ?, '微信', '扫码')"),
            {order, QStringLiteral("M%1").arg(registration), registration});
        Hold over;
        over.类型 = hold::scanOvercharge();
        over.DJ_ID = registration;
        over.月份 = QStringLiteral("202610,202611,202612");
        over.金额 = Money::fromYuan(900);
        over.明细 = QStringLiteral("微信扫码收款多收（交易单号 %1，商户订单号 M%2，实收 900.00 元）").arg(order).arg(registration);
        over.交易单号 = order;
        over.商户订单号 = QStringLiteral("M%1").arg(registration);
        over.发生时间 = clock_::now();
        over.经办人 = QStringLiteral("张敏");
        RecordHold(over);
        Hold scan;
        scan.类型 = hold::scanPay();
        scan.DJ_ID = registration;
        scan.月份 = QStringLiteral("202610");
        scan.金额 = Money::fromYuan(300);
        scan.明细 = QStringLiteral("付款码 134567890123456789，微信支付");
        scan.收款方式 = QStringLiteral("微信支付");
        scan.钱包 = QStringLiteral("微信");
        scan.发生时间 = clock_::now();
        scan.经办人 = QStringLiteral("张敏");
        RecordHold(scan);
        PrintedBill e;
        e.DJ_ID = registration;
        e.receivables = {paidMonth(registration)};
        e.amount = Money::fromYuan(300);
        e.batch = QStringLiteral("044031900111");
        e.number = QStringLiteral("0001234%1").arg(registration);
        e.what = EInvoiceNotRecorded();
        e.overUnpaidOnly = true;
        e.user = QStringLiteral("张敏");
        e.when = clock_::now();
        ASSERT_GT(KeepPrintedBill(e), 0);
        PrintedBill negative;
        negative.DJ_ID = registration;
        negative.receivables = {paidMonth(registration, 1)};
        negative.amount = Money::fromYuan(300);
        negative.batch = QStringLiteral("SK2026-0101");
        negative.number = QStringLiteral("000000%1").arg(30 + registration);
        negative.what = QStringLiteral("结账退票的负数发票已打印，退票没有记录");
        negative.purpose = bill_purpose::refund();
        negative.user = QStringLiteral("李强");
        negative.when = clock_::now();
        ASSERT_GT(KeepPrintedBill(negative), 0);
    }
    static QStringList fourMatterTexts(qint64 registration)
    {
        return {QStringLiteral("扫码收款多收 900.00 元，还没有退还给顾客（微信扫码收款多收（交易单号 T%1").arg(registration),
                QStringLiteral("扫码支付的结果未知（付款码 134567890123456789"),
                QStringLiteral("票据 044031900111 0001234%1：电子发票已开具，收款没有记录").arg(registration),
                QStringLiteral("退票的负数发票 SK2026-0101 000000%1 已打印，退票没有记录").arg(30 + registration)};
    }

    // The front desk with office 01's tree.
    frm停车费收费 *frontDesk()
    {
        auto *w = keep(new frm停车费收费);
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo9")), QStringLiteral("01 "));
        return w;
    }
    static QTreeWidgetItem *nodeOf(frm停车费收费 *w, const QString &space)
    {
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(space + u' ') && !(*it)->isHidden())
                return *it;
        return nullptr;
    }
    static void choose(frm停车费收费 *w, QTreeWidgetItem *node)
    {
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        Q_EMIT tree->itemClicked(node, 0);
    }

    // 注销 of space `space` in 定期用户登记, answered 是.
    void cancelInRegistrationWindow(int space)
    {
        auto *w = keep(new CW定期车位登记);
        pick(w->Combo2_0, QStringLiteral("01 "));
        pick(w->Combo2_1, QStringLiteral("[1]"));
        const int cols = w->state().MapColumns;
        const QModelIndex index = w->MSFlexGrid2->model()->index((space - 1) / cols, (space - 1) % cols);
        w->MSFlexGrid2->scrollTo(index);
        QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {}, w->MSFlexGrid2->visualRect(index).center());
        ASSERT_EQ(w->Command6->text(), "注销/查看");
        ui::click(w, QStringLiteral("Command6"));
        ui::click(w, QStringLiteral("Command1(3)"));
    }

    // 郑浩 settled as of 2026-12-14 at another workstation (202610 and 202611
    // collected on a paper bill, 202612 written off, 202701 removed) and
    // cancelled there.
    void settleAndCancelZhengHao()
    {
        using namespace settlement;
        ShownState s;
        s.registrationId = 1;
        s.settlingAsOf = QDate(2026, 12, 14);
        for (const LedgerRow &r : LoadLedger(1, false))
            s.rows.insert(r.id, r);
        s.writtenOff = {200012, 200013};
        const auto free = db::first(QStringLiteral("SELECT ID, 票据编号 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' "
                                                   "AND 开票日期 IS NULL AND 作废日期 IS NULL ORDER BY 票据编号"));
        BillRecord b;
        b.shown = s;
        b.paper = true;
        b.batch = QStringLiteral("FP2026-0101");
        b.number = free->text(QStringLiteral("票据编号"));
        b.billId = free->toInt(QStringLiteral("ID"));
        b.department = b.officeDepartment = QStringLiteral("D01");
        b.payer = QStringLiteral("郑浩");
        b.issuer = b.payee = b.user = QStringLiteral("李强");
        b.paymentMethod = QStringLiteral("现金");
        b.collectedOn = QDate(2026, 12, 14);
        b.total = Money::fromYuan(600);
        b.lines = {{QStringLiteral("月租停车费"), QStringLiteral("结账补收郑浩(粤B1A001)的月租停车费"), QStringLiteral("6001"),
                    QStringLiteral("0301"), 2, Money::fromYuan(300), Money::fromYuan(600)}};
        b.collectedIds = {200010, 200011};
        RecordSettlementBill(b);
        ClearInput c;
        c.shown = s;
        c.registrationId = 1;
        c.collect = {200010, 200011};
        c.adjust = {200012};
        c.remove = {200013};
        c.billBatch = b.batch;
        c.billNumber = b.number;
        c.collectedOn = c.settledOn = c.adjustedOn = c.today = QDate(2026, 12, 14);
        c.userId = QStringLiteral("1002");
        ClearLedger(c);
        const auto out = registration_changes::CancelRegistration(1, QStringLiteral("2026-12-14"), QString(), QString());
        ASSERT_EQ(out.status, registration_changes::CancelStatus::Cancelled) << out.message.toStdString();
    }

    // 结账确定 of 郑浩 (space 005) as of 2026-12-14, on a paper bill, by the
    // manager (the boxes answered by the Cashier that lives meanwhile); the
    // steps are run to their end if they start. How many were pressed.
    int confirmZhengHaosSettlement()
    {
        asManager();
        auto *w = keep(new CW结帐);
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo1")), QStringLiteral("01 "));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo2")), QStringLiteral("[1]"));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo3")), QStringLiteral("005"));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1(0)"))->setDate(QDate(2026, 12, 14));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1(1)"))->setDate(QDate(2026, 12, 14));
        ui::click(w, QStringLiteral("Command1"));
        ui::control<QCheckBox>(w, QStringLiteral("Check4"))->click();
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo4")), QStringLiteral("FP2026-0101"));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo6")), QStringLiteral("现金"));
        StepsRunner steps;
        ui::click(w, QStringLiteral("Command2"));
        asCashier();
        return steps.clicks;
    }

    enum class Late { Paid, Issued, Unknown };
    void lateAnswer(Late late, const QString &toldAtTheDesk, const QString &closing);

    FakeHttpServer http;
    QList<QWidget *> windows;
};

} // namespace

// The report's four matters on 郑浩's registration: "结账确定" asks about the
// refund (否 by default) and refuses, naming all four, before any step;
// nothing is written. On 吴斌's settled registration "注销" in 定期用户登记
// refuses the same way (the registration stays, its space with it). At the
// front desk each is closed truthfully (paid back, not paid, red-reversed,
// the refund recorded); "注销" then goes through.
TEST_P(ReachTest, TheSettlementAndTheCancellationRefuseOverEveryOpenMatter)
{
    leaveFourMatters(1);
    leaveFourMatters(4);
    asManager();
    {
        auto *w = keep(new CW结帐);
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo1")), QStringLiteral("01 "));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo2")), QStringLiteral("[1]"));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo3")), QStringLiteral("005"));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1(0)"))->setDate(QDate(2026, 12, 14));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1(1)"))->setDate(QDate(2026, 12, 14));
        ui::click(w, QStringLiteral("Command1"));
        ui::control<QCheckBox>(w, QStringLiteral("Check4"))->click();
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo4")), QStringLiteral("FP2026-0101"));
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo6")), QStringLiteral("现金"));
        Cashier manager;
        StepsRunner steps;
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_EQ(steps.clicks, 0) << "the steps started";
        EXPECT_FALSE(manager.saw(QStringLiteral("结账处理完成"))) << manager.all().toStdString();
        const auto refund = std::find_if(manager.shown().cbegin(), manager.shown().cend(),
                                         [](const msg::Shown &s) { return s.text.contains(kRecordRefund); });
        ASSERT_NE(refund, manager.shown().cend()) << manager.all().toStdString();
        EXPECT_TRUE(refund->text.startsWith(QStringLiteral("该登记的")) && refund->defaultNo) << refund->text.toStdString();
        const QString refusal = manager.shown().last().text;
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("该登记还有待处理的事项，结账不能进行")) &&
                    refusal.endsWith(QStringLiteral("结账步骤没有开始，没有打印或写入任何数据。")))
            << refusal.toStdString();
        for (const QString &m : fourMatterTexts(1))
            EXPECT_TRUE(refusal.contains(m)) << m.toStdString() << "\n" << refusal.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 1 AND 结账日期 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1 AND 核实时间 IS NULL")), 4);

    // 吴斌 is settled: 注销 refuses over his four matters, naming each.
    asCashier();
    {
        Cashier clerk{QStringList{QStringLiteral("车位的登记进行注销")}};
        cancelInRegistrationWindow(9);
        const QString refusal = clerk.shown().last().text;
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("吴斌的登记还有待处理的事项，不能注销"))) << clerk.all().toStdString();
        for (const QString &m : fourMatterTexts(4))
            EXPECT_TRUE(refusal.contains(m)) << m.toStdString() << "\n" << refusal.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 4 AND 注销日期 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位说明表 WHERE 车位编号 = '009' AND 管理处 = '01' AND DJ_ID = 4")), 1);

    // At the front desk, each closed as it happened.
    {
        Cashier cashier{QStringList{kOvercharge, kNotPaid, kRedReversed, kRecordRefund}};
        frm停车费收费 *desk = frontDesk();
        QTreeWidgetItem *node = nodeOf(desk, QStringLiteral("009"));
        ASSERT_NE(node, nullptr);
        choose(desk, node);
        for (const QString &q : {kOvercharge, kNotPaid, kRedReversed, kRecordRefund})
            EXPECT_TRUE(cashier.saw(q)) << q.toStdString() << "\n" << cashier.all().toStdString();
        EXPECT_TRUE(cashier.saw(QStringLiteral("退票操作完成！"))) << cashier.all().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 4 AND 核实时间 IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'SK2026-0101' AND 票据编号 = '00000034' "
                                   "AND 作废日期 IS NOT NULL")),
              1);
    {
        Cashier clerk{QStringList{QStringLiteral("车位的登记进行注销")}};
        cancelInRegistrationWindow(9);
        EXPECT_FALSE(clerk.saw(QStringLiteral("待处理的事项"))) << clerk.all().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 4 AND 注销日期 IS NOT NULL")), 1);
}

// "结账确定" asks about the payer's refund left unrecorded, and the manager
// records it (是); the settlement is then refused over the other matters.
// The refusal says what was done before it: the refund is recorded and stays
// so, never "没有打印或写入任何数据".
TEST_P(ReachTest, ASettlementRefusedAfterARefundWasRecordedSaysSo)
{
    leaveFourMatters(1);
    Cashier manager{QStringList{kRecordRefund}};
    EXPECT_EQ(confirmZhengHaosSettlement(), 0) << "the steps started";
    ASSERT_TRUE(manager.saw(QStringLiteral("退票操作完成！"))) << manager.all().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'SK2026-0101' AND 票据编号 = '00000031' "
                                   "AND 作废日期 IS NOT NULL")),
              1);
    const QString refusal = manager.shown().last().text;
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("该登记还有待处理的事项，结账不能进行"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("没有打印或写入任何数据"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("刚才已经处理并保持不变的：退票的负数发票 SK2026-0101 00000031 已处理")))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(fourMatterTexts(1).last())) << refusal.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 1 AND 结账日期 IS NULL")), 1);
}

// A desk's request over 郑浩's three months goes out; while it waits its wait
// runs out, another desk answers it (not paid, not issued), settles the
// registration and cancels it. The answer that comes then (paid, issued, or
// none) leaves an open matter with nothing over it: the desk is told so
// truthfully, the registration is listed at every desk's front desk (marked
// cancelled, for closing only; nothing is collected there) and choosing it
// asks the question that closes it (否 by default); closed, it is listed no
// more. The desk whose tree still shows it is told so when it chooses it.
void ReachTest::lateAnswer(Late late, const QString &toldAtTheDesk, const QString &closing)
{
    frm停车费收费 *a = frontDesk();
    QTreeWidgetItem *node = nodeOf(a, QStringLiteral("005"));
    ASSERT_NE(node, nullptr);
    choose(a, node);
    ui::click(a, QStringLiteral("Command2"));
    http.setHandler([&](const FakeHttpRequest &) {
        atOtherDesk([&] {
            // Its wait is over at the other desk, which answers it and then
            // settles and cancels the registration.
            db::exec(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ? WHERE 等待截止 IS NOT NULL"),
                     {db::dateTimeValue(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))});
            const auto request = db::first(QStringLiteral("SELECT ID, 类型 FROM 待核实事项 WHERE 核实时间 IS NULL"));
            ASSERT_TRUE(request);
            ASSERT_TRUE(SettleHold(request->toInt(QStringLiteral("ID")), QStringLiteral("王芳"),
                                   request->text(QStringLiteral("类型")) == hold::scanPay() ? request_answer::notPaid()
                                                                                           : request_answer::notIssued(),
                                   clock_::now()));
            settleAndCancelZhengHao();
        });
        switch (late) {
        case Late::Paid:
            return FakeHttpResponse::text(QStringLiteral(
                R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
        case Late::Issued:
            return FakeHttpResponse::text(einvoiceReply(QStringLiteral("044031900111"), QStringLiteral("00012345")));
        case Late::Unknown:
            break;
        }
        return FakeHttpResponse::silence();
    });
    {
        Cashier cashier;
        if (late == Late::Issued) {
            ui::click(a, QStringLiteral("Option2(0)"));
            ui::click(a, QStringLiteral("Command12"));
        } else {
            pick(ui::control<QComboBox>(a, QStringLiteral("Combo3")), QStringLiteral("微信支付"));
            ui::click(a, QStringLiteral("Command16"));
            ui::setText(a, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
            Q_EMIT ui::control<QLineEdit>(a, QStringLiteral("Text3(0)"))->returnPressed();
        }
        EXPECT_TRUE(cashier.saw(toldAtTheDesk)) << cashier.all().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 1 AND 注销日期 IS NOT NULL")), 1);
    ASSERT_TRUE(open_matters::Any(1));

    // A desk opened now lists the cancelled registration, for closing only.
    frm停车费收费 *b = frontDesk();
    QTreeWidgetItem *listed = nodeOf(b, QStringLiteral("005"));
    ASSERT_NE(listed, nullptr) << "a cancelled registration with an open matter is not listed";
    EXPECT_TRUE(listed->text(0).contains(QStringLiteral("（已于2026-12-14注销，仅处理待处理事项）"))) << listed->text(0).toStdString();
    {
        Cashier cashier;   // 否 to all: it stays open, and listed
        choose(b, listed);
        const auto q = std::find_if(cashier.shown().cbegin(), cashier.shown().cend(),
                                    [&](const msg::Shown &s) { return s.text.contains(closing); });
        ASSERT_NE(q, cashier.shown().cend()) << cashier.all().toStdString();
        EXPECT_TRUE(q->defaultNo);
        EXPECT_FALSE(ui::control<QPushButton>(b, QStringLiteral("Command2"))->isEnabled());
        EXPECT_TRUE(b->state().receivables.isEmpty());
    }
    EXPECT_TRUE(open_matters::Any(1));
    ASSERT_NE(nodeOf(b, QStringLiteral("005")), nullptr);
    {
        Cashier cashier{QStringList{closing}};
        choose(b, listed);
        EXPECT_TRUE(cashier.shown().last().text.contains(QStringLiteral("待处理事项已全部处理完"))) << cashier.all().toStdString();
    }
    EXPECT_FALSE(open_matters::Any(1));
    EXPECT_EQ(nodeOf(b, QStringLiteral("005")), nullptr);
    EXPECT_EQ(b->state().payerEntry(), nullptr);
    // The first desk's tree still shows it: chosen, it is read anew.
    Cashier cashier;
    QTreeWidgetItem *stale = nodeOf(a, QStringLiteral("005"));
    ASSERT_NE(stale, nullptr);
    choose(a, stale);
    EXPECT_EQ(cashier.shown().last().text, "郑浩【粤B1A001】的登记已于 2026-12-14 注销，没有待处理的事项，不能再收费");
    EXPECT_EQ(a->state().payerEntry(), nullptr);
    EXPECT_EQ(nodeOf(a, QStringLiteral("005")), nullptr);
    EXPECT_FALSE(nodeOf(frontDesk(), QStringLiteral("005")));
}

const QString kStillListed = QStringLiteral("该登记已于 2026-12-14 注销：在这些事项处理完之前，它仍列在收费窗口的车库下");

// Paid: all of it owed back, paid back at the front desk.
TEST_P(ReachTest, APaymentAnsweredAfterTheSettlementAndTheCancellationIsPaidBack)
{
    lateAnswer(Late::Paid, kStillListed, kOvercharge);
}

// Issued: the e-invoice is kept over the months the settlement wrote off,
// and red-reversed at the front desk.
TEST_P(ReachTest, AnEInvoiceIssuedAfterTheSettlementWroteItsMonthsOffIsRedReversed)
{
    lateAnswer(Late::Issued, QStringLiteral("这张发票已记为待冲红"), kRedReversed);
}

// No answer: the scan is of unknown outcome apart from its months, asked
// about at the front desk.
TEST_P(ReachTest, AScanLeftUnknownAfterTheSettlementAndTheCancellationIsAnswered)
{
    lateAnswer(Late::Unknown, kStillListed, kNotPaid);
}

// The other desk's tree, read before a settled registration was cancelled
// there, keeps it until it is chosen: then it is read anew, told cancelled,
// and nothing of it is listed or collectable.
TEST_P(ReachTest, ARegistrationCancelledAtAnotherDeskIsToldWhenChosen)
{
    frm停车费收费 *desk = frontDesk();
    ASSERT_NE(nodeOf(desk, QStringLiteral("009")), nullptr);
    atOtherDesk([] {
        const auto out = registration_changes::CancelRegistration(4, QStringLiteral("2026-12-01"), QString(), QString());
        ASSERT_EQ(out.status, registration_changes::CancelStatus::Cancelled) << out.message.toStdString();
    });
    Cashier cashier;
    choose(desk, nodeOf(desk, QStringLiteral("009")));
    EXPECT_EQ(cashier.all(), "吴斌【粤B1A004】的登记已于 2026-12-01 注销，没有待处理的事项，不能再收费");
    EXPECT_EQ(desk->state().payerEntry(), nullptr);
    EXPECT_TRUE(desk->state().receivables.isEmpty());
    EXPECT_EQ(nodeOf(desk, QStringLiteral("009")), nullptr);
    // A desk opened now does not list it at all.
    EXPECT_EQ(nodeOf(frontDesk(), QStringLiteral("009")), nullptr);
}

// Round after round on two connections: a late "paid" answer for 吴斌's
// collected months (all of it owed back) at one desk, "注销" of his settled
// registration at the other, started together. Either the cancellation is
// refused over the money owed back, or it went first and the registration,
// cancelled, is listed at the front desk with the overcharge to close.
TEST_P(ReachTest, ALateAnswerAndTheCancellationAtTwoDesksNeverLeaveTheMatterUnreached)
{
    const int rounds = isPostgres() ? 40 : 12;
    QList<ReceivableRow> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_LX, ZJ_JE FROM WYZJ WHERE DJ_ID = 4 "
                                                      "AND ZJ_CNY IN ('202610', '202611') ORDER BY ZJ_ID"))) {
        ReceivableRow row;
        row.ZJ_ID = r.toInt(QStringLiteral("ZJ_ID"));
        row.年月 = r.text(QStringLiteral("ZJ_CNY"));
        row.ZJ_LX = r.text(QStringLiteral("ZJ_LX"));
        row.金额 = r.money(QStringLiteral("ZJ_JE"));
        months << row;
    }
    ASSERT_EQ(months.size(), 2);
    std::vector<int> cancelled(rounds, -1);
    std::atomic<int> errors{0};
    const auto lateAnswer = [&](int r) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (r % 6)));
        try {
            ScanPayRecord rec;
            rec.result.jyddh = QStringLiteral("L%1").arg(r);
            rec.result.shddh = QStringLiteral("N%1").arg(r);
            rec.result.jysj = QStringLiteral("2026-12-14 09:31:00");
            rec.result.ssje = Money::fromYuan(600);
            rec.officeCode = QStringLiteral("01");
            rec.wallet = Wallet::WeChat;
            rec.DJ_ID = 4;
            rec.receivables = months;
            rec.user = QStringLiteral("张敏");
            rec.when = clock_::now();
            if (RecordScanPayment(rec) != 0)
                ++errors;
        } catch (const db::Error &) {
            ++errors;
        }
    };
    const auto cancellation = [&](int r) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((r * 5) % 6)));
        try {
            const auto out = registration_changes::CancelRegistration(4, QStringLiteral("2026-12-01"), QString(), QString());
            cancelled[r] = out.status == registration_changes::CancelStatus::Cancelled            ? 1
                           : out.message.startsWith(QStringLiteral("吴斌的登记还有待处理的事项，不能注销")) ? 0
                                                                                                      : -2;
        } catch (const db::Error &) {
            ++errors;
        }
    };
    int refusedOver = 0, cancelledFirst = 0;
    const auto between = [&](int r) {
        if (r > 0) {
            // The round before: the overcharge is open, and reached.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 4 AND 类型 = '扫码多收' AND 核实时间 IS NULL")), 1);
            const OfficeTree tree = LoadOfficeTree(QStringLiteral("01"));
            bool listed = false;
            for (const collection::RegistrationEntry &e : tree.registrations)
                listed = listed || e.登记ID == 4;
            EXPECT_TRUE(listed) << "round " << r - 1;
            refusedOver += cancelled[r - 1] == 0;
            cancelledFirst += cancelled[r - 1] == 1;
        }
        sql(QStringLiteral("DELETE FROM 待核实事项 WHERE DJ_ID = 4"));
        sql(QStringLiteral("DELETE FROM 微信交易记录 WHERE DJ_ID = 4"));
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = NULL WHERE 登记ID = 4"));
        sql(QStringLiteral("UPDATE 车位说明表 SET DJ_ID = 4 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '009'"));
    };
    EXPECT_EQ(two_desks::race(rounds, lateAnswer, cancellation, between), 0);
    // The last round, as the others.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 4 AND 类型 = '扫码多收' AND 核实时间 IS NULL")), 1);
    refusedOver += cancelled[rounds - 1] == 0;
    cancelledFirst += cancelled[rounds - 1] == 1;
    EXPECT_TRUE(open_matters::Any(4));
    if (cancelled[rounds - 1] == 1) {
        bool listed = false;
        for (const collection::RegistrationEntry &e : LoadOfficeTree(QStringLiteral("01")).registrations)
            listed = listed || e.登记ID == 4;
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(refusedOver + cancelledFirst, rounds);
    std::cout << "cancellation refused over the money owed back " << refusedOver << ", cancelled before it was owed "
              << cancelledFirst << std::endl;
}

VT_DB_TESTS(ReachTest);
