// The online steps of the fee-collection window driven through its named
// controls against real peers on loopback: prepaid months, scan-to-pay and
// the e-invoice service (HTTP), and the white-list upload (the relay), each
// checked by the request bytes and the database afterwards, on both engines.
#include "collection/collection_holds.h"
#include "collection/frm停车费收费.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/office_scope.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_relay_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <thread>

using namespace collection;

namespace {

QByteArray gbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

class OnlineWindowTest : public DemoDbTest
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
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("BarrierRelayTimeoutSeconds"), 1);
        ASSERT_TRUE(http.start());
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    template <class T = QWidget>
    T *c(const QString &name) { return ui::control<T>(w, name); }
    QString text(const char *name) { return ui::text(w, QString::fromUtf8(name)); }

    // Office 01, payer 郑浩 (registration 1): 202610 to 202612 due, 202701 ahead.
    void openPayer(const QString &node = QStringLiteral("005 "), int registration = 1)
    {
        w = new frm停车费收费;
        w->show();
        auto *offices = c<QComboBox>(QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        for (QTreeWidgetItemIterator it(c<QTreeWidget>(QStringLiteral("TreeView1"))); *it; ++it)
            if ((*it)->text(0).startsWith(node)) {
                Q_EMIT c<QTreeWidget>(QStringLiteral("TreeView1"))->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, registration);
    }
    void choosePayment(const QString &method)
    {
        auto *combo = c<QComboBox>(QStringLiteral("Combo3"));
        const int i = combo->findText(method);
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
    }
    // "开始收款" with the e-invoice chosen.
    void openEInvoicePanel()
    {
        ui::click(w, QStringLiteral("Command2"));
        ui::click(w, QStringLiteral("Option2(0)"));
    }
    // "开始收款" with a scan-to-pay method, and the scan box opened.
    void openScanBox()
    {
        ui::click(w, QStringLiteral("Command2"));
        choosePayment(QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
    }
    // A payment code typed into the scan box, and Enter.
    void scan(const QString &code = QStringLiteral("134567890123456789"))
    {
        ui::setText(w, QStringLiteral("Text3(0)"), code);
        Q_EMIT c<QLineEdit>(QStringLiteral("Text3(0)"))->returnPressed();
    }
    // Another office of the same department, chosen while the payer is on
    // screen: the tree changes, the payer and its receivables stay.
    void chooseOtherOffice()
    {
        auto *offices = c<QComboBox>(QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("02 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        ASSERT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid2"))->textMatrix(1, 13), "1");
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
    }
    int count(const QString &sqlText) { return db::scalar(sqlText).toInt(); }
    int collected() { return count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")); }
    void chooseThePayerOnScreenAgain(const FakeHttpResponse &answer, const QString &told);

    FakeHttpServer http;
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

QString einvoiceReply(const QString &inner, const QString &word = QStringLiteral("开票成功"))
{
    return QStringLiteral("<returnMessage>") + word + QStringLiteral("</returnMessage><content>") +
           QString::fromLatin1(gbk(inner).toBase64()) + QStringLiteral("</content>");
}

} // namespace

TEST_P(OnlineWindowTest, PrepaidPeriodAnnouncesAndCreatesTheMissingMonths)
{
    openPayer();
    ui::click(w, QStringLiteral("Option1(0)"));   // 3个月: up to 202703
    EXPECT_EQ(text("Label1(5)"), "需生成2份账单");
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    EXPECT_EQ(w->tickOf(5), Tick::Selected);   // 202701 joins the due months
    EXPECT_EQ(text("Text2"), "1200.00");

    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202702', '202703') "
                                   "AND ZJ_LX = '0301' AND ZJ_JE = 300 AND CZY_ID = '1001' AND ZJ_SKRQ IS NULL")),
              2);
    EXPECT_EQ(text("Label1(5)"), "无需生成账单");
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    EXPECT_EQ(text("Text2"), "1800.00");
    EXPECT_EQ(text("Text1(1)"), "1800.00");
    ASSERT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid3"))->rows(), 2);
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid3"))->textMatrix(1, 3), "6");

    // A shorter period unticks the later months again; nothing more is created.
    ui::click(w, QStringLiteral("Option1(3)"));
    ui::setText(w, QStringLiteral("Text4"), QStringLiteral("1"));
    Q_EMIT c<QLineEdit>(QStringLiteral("Text4"))->textEdited(QStringLiteral("1"));
    EXPECT_EQ(text("Text2"), "1200.00");
    EXPECT_EQ(text("Label1(5)"), "无需生成账单");
    // Five months need two more; a count outside 1 to 120, or no whole
    // number, is no period: the label says so, the months ahead are
    // unticked and nothing can be generated.
    for (const char *typed : {"0", "121", "2.5", ""}) {
        ui::setText(w, QStringLiteral("Text4"), QStringLiteral("5"));
        Q_EMIT c<QLineEdit>(QStringLiteral("Text4"))->textEdited(QStringLiteral("5"));
        EXPECT_EQ(text("Label1(5)"), "需生成2份账单");
        ui::setText(w, QStringLiteral("Text4"), QString::fromUtf8(typed));
        Q_EMIT c<QLineEdit>(QStringLiteral("Text4"))->textEdited(QString::fromUtf8(typed));
        EXPECT_EQ(text("Label1(5)"), "自定义预缴月数必须是1到120之间的整数") << typed;
        EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled()) << typed;
        EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled()) << typed;
        EXPECT_EQ(w->tickOf(5), Tick::Empty) << typed;
        EXPECT_EQ(text("Text2"), "900.00") << typed;
        EXPECT_EQ(text("Text1(1)"), "900.00") << typed;
    }
    // The button refuses such a count too, should it be pressed.
    w->Command4_Click();
    EXPECT_EQ(shown.last(), "自定义预缴月数必须是1到120之间的整数");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1")), 15);
}

// Choosing a bill type changes nothing of what the period announces: months
// still to be created keep "开始收款" closed and "预收停车费账单生成" open, and
// with nothing to create the button stays off; the next payer starts with
// no period, so "开始收款" is open for it.
TEST_P(OnlineWindowTest, ABillTypeChosenKeepsTheButtonsThePeriodSets)
{
    openPayer();
    auto *types = c<QComboBox>(QStringLiteral("Combo4"));
    auto chooseType = [&](const QString &start) {
        const int i = types->findText(start, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << start.toStdString();
        types->setCurrentIndex(i);
        Q_EMIT types->activated(i);
    };
    chooseType(QStringLiteral("不记录票据信息"));
    EXPECT_EQ(text("Label1(5)"), "无需生成账单");
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled());

    ui::click(w, QStringLiteral("Option1(0)"));   // 3个月: two months to create
    ASSERT_EQ(text("Label1(5)"), "需生成2份账单");
    chooseType(QStringLiteral("FP01 "));
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled());

    for (QTreeWidgetItemIterator it(c<QTreeWidget>(QStringLiteral("TreeView1"))); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("007 "))) {
            Q_EMIT c<QTreeWidget>(QStringLiteral("TreeView1"))->itemClicked(*it, 0);
            break;
        }
    ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 2);
    EXPECT_EQ(text("Label1(5)"), "无需生成账单");
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled());
}

// A registration settled as of 2026-12-14 before it was listed: no period
// announces or creates a month from December on; the label says it is
// settled, and "开始收款" stays open for the months already due.
TEST_P(OnlineWindowTest, APeriodOfASettledRegistrationOffersNoMonthAfterTheSettlement)
{
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"), {db::dateValue(QDate(2026, 12, 14))});
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1"));
    openPayer();
    for (const char *option : {"Option1(0)", "Option1(1)", "Option1(2)"}) {
        ui::click(w, QString::fromLatin1(option));
        EXPECT_EQ(text("Label1(5)"), "已于2026-12-14结账，不再生成账单") << option;
        EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled()) << option;
        EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command2"))->isEnabled()) << option;
    }
    // Pressed all the same: refused with the reason, nothing created, and
    // the receivables listed again as the settlement left them (it removed
    // January).
    sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202701'"));
    const int listed = c<FlexGrid>(QStringLiteral("MSFlexGrid1"))->rows();
    w->Command4_Click();
    EXPECT_EQ(shown.last(), "该登记已于2026-12-14结账，不再生成预缴月份的账单");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1")), before - 1);
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid1"))->rows(), listed - 1);

    // Settled as of a later month: the registration has left the front desk
    // all the same, and no month before the settlement is created either.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"), {db::dateValue(QDate(2027, 3, 2))});
    ui::click(w, QStringLiteral("Option1(2)"));   // 一年: up to 202712
    EXPECT_EQ(text("Label1(5)"), "已于2027-03-02结账，不再生成账单");
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command4"))->isEnabled());
    shown.clear();
    w->Command4_Click();
    EXPECT_EQ(shown.last(), "该登记已于2027-03-02结账，不再生成预缴月份的账单");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1")), before - 1);
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL WHERE 登记ID = 1"));
}

// After another office was chosen, prepaid months, scan-to-pay and the
// e-invoice are recorded for the registration whose receivables are on
// screen, never for the one at the same place in the new office's list.
TEST_P(OnlineWindowTest, AnOfficeChangeKeepsThePayerForEveryWayOfRecording)
{
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID <> 1"));
    openPayer();
    chooseOtherOffice();
    ui::click(w, QStringLiteral("Option1(0)"));
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202702', '202703')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID <> 1")), before);
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid1"))->textMatrix(1, 2), "01 滨江花园");

    http.setHandler([](const FakeHttpRequest &r) {
        if (r.path == "/pay")
            return FakeHttpResponse::text(QStringLiteral(
                R"({"code":"100","msg":"OK","content":{"shddh":"M7","jysj":"2026-12-14 09:31:00","jyddh":"T7","ssje":1800,"openid":"U1"}})"));
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012346</FP_HM>")));
    });
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    EXPECT_EQ(http.requests().last().formFields().value("glc"), "01");
    EXPECT_EQ(db::first(QStringLiteral("SELECT DJ_ID FROM 微信交易记录 WHERE 交易单号 = 'T7'"))->toInt("DJ_ID"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T7' AND DJ_ID = 1")), 6);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T7'")), 6);

    ui::click(w, QStringLiteral("Option2(0)"));
    ASSERT_TRUE(w->RunEInvoice()) << shown.texts().join(u'\n').toStdString();
    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = '044031900111' AND 票据编号 = '00012346'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(bill->text(QStringLiteral("管理处")), "01");
    EXPECT_EQ(bill->money(QStringLiteral("金额")), Money::fromYuan(1800));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012346' AND DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")), 6);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012346'")), 6);
    // The reload lists the same payer's months, now collected.
    EXPECT_EQ(c<QLabel>(QStringLiteral("Label1(11)"))->text(), "停车费已缴纳到 2027-03");
}

TEST_P(OnlineWindowTest, ScanToPaySuccessRecordsTheTransactionAndOrderNumbers)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(QStringLiteral(
            R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
    });
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("微信支付"));
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled());
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
    EXPECT_EQ(text("Text3(1)"), "900.00");
    scan();

    ASSERT_EQ(http.requests().size(), 1);
    const auto f = http.requests().at(0).formFields();
    EXPECT_EQ(http.requests().at(0).path, "/pay");
    EXPECT_EQ(f.value("type"), "1");
    EXPECT_EQ(f.value("money"), "900.00");
    EXPECT_EQ(f.value("txm"), "134567890123456789");
    EXPECT_EQ(f.value("glc"), "01");
    EXPECT_EQ(f.value("spxq"), "停车收费");
    EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled());
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());

    const auto t = db::first(QStringLiteral("SELECT * FROM 微信交易记录"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(QStringLiteral("交易单号")), "T1");
    EXPECT_EQ(t->text(QStringLiteral("商户订单号")), "M1");
    EXPECT_EQ(t->money(QStringLiteral("实收金额")), Money::fromYuan(900));
    EXPECT_EQ(t->text(QStringLiteral("类型")), "微信扫码支付");
    EXPECT_EQ(t->text(QStringLiteral("渠道")), "微信");
    EXPECT_EQ(t->text(QStringLiteral("收费方式")), "扫码");
    EXPECT_EQ(t->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND 商户订单号 = 'M1' "
                                   "AND ZJ_CNY IN ('202610', '202611', '202612')")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 3);

    // Leaving the payer before the collection is confirmed asks first.
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command3"));
    EXPECT_TRUE(shown.last().startsWith("已扫码收款，但还没有收费确认"));
    EXPECT_TRUE(w->isVisible());
    shown.answer(msg::No);
    EXPECT_FALSE(w->close());   // the window's own close button asks too
    EXPECT_TRUE(w->isVisible());
}

TEST_P(OnlineWindowTest, ScanToPayRefusalsWriteNothing)
{
    const struct {
        const char *name;
        FakeHttpResponse reply;
        const char *message;
    } cases[] = {
        {"failure", FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"余额不足"})")), "支付失败，请改用现金支付方式"},
        {"code refused", FakeHttpResponse::text(QStringLiteral(R"({"code":"103"})")), "支付失败，请正确扫码，或改用现金支付方式"},
        {"not found", FakeHttpResponse::text(QStringLiteral("no such page"), 404),
         "扫码支付服务返回错误（HTTP 404）。支付失败，可能是服务器没有工作，请改用现金支付方式"},
    };
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("支付宝"));
    for (const auto &c_ : cases) {
        http.setHandler([&](const FakeHttpRequest &) { return c_.reply; });
        ui::click(w, QStringLiteral("Command16"));
        scan(QStringLiteral("28001"));
        EXPECT_EQ(shown.last(), QString::fromUtf8(c_.message)) << c_.name;
        EXPECT_EQ(http.requests().last().formFields().value("type"), "2") << c_.name;
        EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled()) << c_.name;
        EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled()) << c_.name;
    }
    // An amount other than the total is not sent.
    const qsizetype sent = http.requests().size();
    ui::setText(w, QStringLiteral("Text3(1)"), QStringLiteral("0.01"));
    scan(QStringLiteral("28001"));
    EXPECT_EQ(shown.last(), "收款金额必须等于应收合计 900.00 元");
    EXPECT_EQ(http.requests().size(), sent);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
}

// A code refused (for its amount, by the service, or not sent at all) does
// not stay in the scan box: a stray Enter afterwards charges nothing.
TEST_P(OnlineWindowTest, ARefusedScanLeavesNoCodeForAStrayEnter)
{
    const QString paid = QStringLiteral(
        R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})");
    const struct {
        const char *name;
        const char *amount;
        std::optional<FakeHttpResponse> reply;   // none: the paid answer, to a stray Enter
        const char *message;
    } cases[] = {
        {"amount", "0.01", std::nullopt, "收款金额必须等于应收合计 900.00 元"},
        {"failure", "900.00", FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"余额不足"})")),
         "支付失败，请改用现金支付方式"},
        {"not found", "900.00", FakeHttpResponse::text(QStringLiteral("no such page"), 404),
         "扫码支付服务返回错误（HTTP 404）。支付失败，可能是服务器没有工作，请改用现金支付方式"},
    };
    openPayer();
    openScanBox();
    for (const auto &c_ : cases) {
        SCOPED_TRACE(c_.name);
        http.setHandler([&](const FakeHttpRequest &) { return c_.reply ? *c_.reply : FakeHttpResponse::text(paid); });
        ui::click(w, QStringLiteral("Command16"));
        ui::setText(w, QStringLiteral("Text3(1)"), QString::fromUtf8(c_.amount));
        scan();
        EXPECT_EQ(shown.last(), QString::fromUtf8(c_.message));
        EXPECT_EQ(text("Text3(0)"), "");
        // The box now holds the amount due: Enter again sends nothing.
        http.setHandler([&](const FakeHttpRequest &) { return FakeHttpResponse::text(paid); });
        const qsizetype sent = http.requests().size();
        Q_EMIT c<QLineEdit>(QStringLiteral("Text3(0)"))->returnPressed();
        EXPECT_EQ(http.requests().size(), sent);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
}

namespace {
const QString kPaid = QStringLiteral(
    R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})");

// A scan payment as the service answered it, for the given months of
// registration 1 in office 01.
ScanPayRecord paidByScan(const char *order, const char *merchantOrder, int yuan, Wallet wallet, const QList<qint64> &months)
{
    ScanPayRecord rec;
    rec.result.jyddh = QString::fromUtf8(order);
    rec.result.shddh = QString::fromUtf8(merchantOrder);
    rec.result.ssje = Money::fromYuan(yuan);
    rec.officeCode = QStringLiteral("01");
    rec.wallet = wallet;
    rec.DJ_ID = 1;
    // The months as listed now.
    for (qint64 id : months) {
        const auto r = db::first(QStringLiteral("SELECT ZJ_CNY, ZJ_LX, ZJ_JE FROM WYZJ WHERE ZJ_ID = ?"), {id});
        ReceivableRow row;
        row.ZJ_ID = id;
        row.年月 = r->text(QStringLiteral("ZJ_CNY"));
        row.ZJ_LX = r->text(QStringLiteral("ZJ_LX"));
        row.金额 = r->money(QStringLiteral("ZJ_JE"));
        rec.receivables << row;
    }
    return rec;
}
void clickRow(FlexGrid *grid, int row)
{
    grid->setCurrentCell(row, 1);
    Q_EMIT grid->cellClicked(row, 1);
}
} // namespace

// A payment taken fixes its months: no second scan for them, in this window
// or a later one, and the confirmation records exactly the months and the
// amount that were paid.
TEST_P(OnlineWindowTest, AScanPaymentFixesItsMonthsUntilConfirmed)
{
    http.setHandler([](const FakeHttpRequest &r) {
        if (r.path == "/pay")
            return FakeHttpResponse::text(kPaid);
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012347</FP_HM>")));
    });
    openPayer();
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");

    // No second scan: the button stays off, and the scan box sends nothing.
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled());
    choosePayment(QStringLiteral("支付宝"));
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled());
    choosePayment(QStringLiteral("微信支付"));
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled());
    w->Command16_Click();
    scan(QStringLiteral("134567890123450000"));
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_TRUE(shown.last().contains("T1")) << shown.last().toStdString();

    // The months paid stay ticked and no other month joins them.
    clickRow(c<FlexGrid>(QStringLiteral("MSFlexGrid1")), 3);
    clickRow(c<FlexGrid>(QStringLiteral("MSFlexGrid1")), 5);
    ui::click(w, QStringLiteral("Option1(0)"));
    EXPECT_EQ(w->tickOf(3), Tick::Selected);
    EXPECT_EQ(w->tickOf(5), Tick::Empty);
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_TRUE(shown.last().contains("T1")) << shown.last().toStdString();

    // The confirmation records the three months paid, by WeChat, once.
    openEInvoicePanel();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 商户订单号 = 'M1' "
                                   "AND 发票号码 = '00012347' AND 收款方式 = '微信支付' AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012347'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202701' AND ZJ_SKRQ IS NULL "
                                   "AND 交易订单号 IS NULL")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 1);
}

// 否 to leaving a payer whose scan payment is not confirmed: the window stays
// with that payer, and so does the tree's highlight; in another office's
// tree, which does not hold the payer, nothing stays highlighted.
TEST_P(OnlineWindowTest, NoToLeavingKeepsTheTreeOnThePayerOnScreen)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(kPaid); });
    openPayer();
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    auto *tree = c<QTreeWidget>(QStringLiteral("TreeView1"));
    const auto nodeOf = [tree](const QString &startsWith) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(startsWith))
                return *it;
        return nullptr;
    };
    // A click of the mouse, as the cashier makes it.
    const auto clickOn = [tree](QTreeWidgetItem *node) {
        ASSERT_NE(node, nullptr);
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    };
    shown.clear();
    shown.answer(msg::No);
    clickOn(nodeOf(QStringLiteral("007 ")));
    ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().contains("确定要离开吗")) << shown.last().toStdString();
    EXPECT_EQ(w->state().payerEntry()->登记ID, 1);
    EXPECT_EQ(tree->currentItem(), nodeOf(QStringLiteral("005 ")));
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem *>{nodeOf(QStringLiteral("005 "))});

    chooseOtherOffice();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    ASSERT_GT(tree->topLevelItem(0)->childCount(), 0);
    shown.clear();
    shown.answer(msg::No);
    clickOn(tree->topLevelItem(0)->child(0));
    ASSERT_EQ(shown.shown().size(), 1);
    EXPECT_EQ(w->state().payerEntry()->登记ID, 1);
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid2"))->textMatrix(1, 13), "1");
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
}

// Choosing the payer on screen again reads it anew and asks nothing about
// leaving it, whatever is pending for it: a scan paid and not confirmed
// keeps its months ticked, an outcome not known stays held. Choosing another
// payer still asks, 否 by default.
void OnlineWindowTest::chooseThePayerOnScreenAgain(const FakeHttpResponse &answer, const QString &told)
{
    http.setHandler([answer](const FakeHttpRequest &) { return answer; });
    openPayer();
    openScanBox();
    scan();
    ASSERT_TRUE(shown.last().startsWith(told)) << shown.last().toStdString();
    auto *tree = c<QTreeWidget>(QStringLiteral("TreeView1"));
    const auto clickOn = [tree](const QString &startsWith) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(startsWith)) {
                tree->scrollToItem(*it);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
                return;
            }
        ADD_FAILURE() << "no node " << startsWith.toStdString();
    };
    shown.clear();
    shown.answerWith([](const msg::Shown &) { return msg::No; });
    clickOn(QStringLiteral("005 "));
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("离开"))) << t.toStdString();
    ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_EQ(collected(), count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY < '202610'")));

    // Another payer: the question, 否 first; 否 stays with the payer.
    shown.clear();
    clickOn(QStringLiteral("007 "));
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_TRUE(shown.shown().first().text.contains(QStringLiteral("确定要离开吗"))) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.shown().first().defaultNo);
    EXPECT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
}

TEST_P(OnlineWindowTest, ChoosingThePayerOnScreenAgainWithAScanPaidAsksNothingAboutLeavingIt)
{
    chooseThePayerOnScreenAgain(FakeHttpResponse::text(kPaid), QStringLiteral("支付成功"));
}

TEST_P(OnlineWindowTest, ChoosingThePayerOnScreenAgainWithAnOutcomeNotKnownAsksNothingAboutLeavingIt)
{
    chooseThePayerOnScreenAgain(FakeHttpResponse::silence(), QStringLiteral("扫码支付结果未知"));
}

// Months whose scan payment was left unconfirmed are not charged again by a
// later window; the order numbers already on them stay.
TEST_P(OnlineWindowTest, MonthsPaidByScanAreNotScannedAgainLater)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(kPaid); });
    openPayer();
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    shown.answer(msg::Yes);
    ASSERT_TRUE(w->close());
    delete w;
    w = nullptr;

    http.setHandler([](const FakeHttpRequest &r) {
        if (r.path == "/pay")
            return FakeHttpResponse::text(QStringLiteral(
                R"({"code":"100","msg":"OK","content":{"shddh":"M2","jysj":"2026-12-14 09:40:00","jyddh":"T2","ssje":900,"openid":"U1"}})"));
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012348</FP_HM>")));
    });
    openPayer();
    clickRow(c<FlexGrid>(QStringLiteral("MSFlexGrid1")), 3);   // 202611 unticked
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("微信支付"));
    // "线上收款" offers to confirm the payment taken instead of a new scan.
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_TRUE(shown.last().contains("T1") && shown.last().contains("M1")) << shown.last().toStdString();
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
    EXPECT_EQ(w->tickOf(3), Tick::Selected);
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled());
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled());
    w->Command16_Click();
    scan(QStringLiteral("134567890123450000"));
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_TRUE(shown.last().contains("T1") && shown.last().contains("M1")) << shown.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND 商户订单号 = 'M1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 1);

    // The payment is confirmed for its three months.
    ui::click(w, QStringLiteral("Option2(0)"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 发票号码 = '00012348' "
                                   "AND 收款方式 = '微信支付' AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(http.requests().size(), 2);
}

// A payment whose answer named no merchant order number is kept without
// one: a later window (or another desk) still finds it, offers to confirm
// or release it, and confirms it for its months.
TEST_P(OnlineWindowTest, AScanPaymentWithoutAMerchantOrderNumberIsFoundAgainLater)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(QStringLiteral(
            R"({"code":"100","msg":"OK","content":{"jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
    });
    openPayer();
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);
    shown.answer(msg::Yes);
    ASSERT_TRUE(w->close());
    delete w;
    w = nullptr;

    // Found again: not confirmed now, the release is offered (declined).
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("微信支付"));
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_GE(shown.shown().size(), 1);
    EXPECT_TRUE(shown.shown().at(0).text.contains(QStringLiteral("是否现在按这笔收款收费确认"))) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().contains(QStringLiteral("是否已在程序之外退还给顾客"))) << shown.texts().join(u'\n').toStdString();

    // Confirmed for its three months.
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled()) << shown.texts().join(u'\n').toStdString();
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012348</FP_HM>")));
    });
    ui::click(w, QStringLiteral("Option2(0)"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND ZJ_SKRQ IS NOT NULL")), 3)
        << shown.texts().join(u'\n').toStdString();
}

// The order numbers go only on receivables that have none: one stamped by
// another workstation's payment meanwhile keeps it, and the count says so.
TEST_P(OnlineWindowTest, AScanPaymentStampsOnlyReceivablesWithoutOne)
{
    const QList<qint64> ids = {db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202610'")).toLongLong(),
                               db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202611'")).toLongLong()};
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) SELECT 'T0', 'M0', ZJ_JE, 1, '微信' "
                       "FROM WYZJ WHERE ZJ_ID = ?"),
        {ids.at(1)});
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T0', 商户订单号 = 'M0' WHERE ZJ_ID = ?"), {ids.at(1)});
    EXPECT_EQ(RecordScanPayment(paidByScan("T9", "M9", 600, Wallet::WeChat, ids)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T9'")), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 交易订单号 FROM WYZJ WHERE ZJ_ID = ?"), {ids.at(1)}).toString(), "T0");
    const auto pending = PendingScanOrder(ids);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->交易单号, "T9");
    const auto p = LoadUnconfirmedScanPayment(1, *pending);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->receivables, QList<qint64>{ids.at(0)});
    EXPECT_EQ(p->amount, Money::fromYuan(600));
    EXPECT_EQ(p->channel, "微信");
}

// Two workstations scan the same months: the other one's payment comes back
// while this one's request, stored before it was sent, still holds the
// months. That payment is recorded (the money moved) but stamps nothing,
// and that cashier is told to refund; this payment then stamps the months
// and is confirmed once.
TEST_P(OnlineWindowTest, TwoWorkstationsScanningTheSameMonthsStampThemOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN "
                                                      "('202610', '202611', '202612') ORDER BY ZJ_ID")))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    ASSERT_EQ(months.size(), 3);
    int otherStamped = -1;
    http.setHandler([&](const FakeHttpRequest &r) {
        if (r.path != "/pay")
            return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012347</FP_HM>")));
        std::thread other([&] {
            db::WorkerConnection connection;
            otherStamped = RecordScanPayment(paidByScan("T0", "M0", 900, Wallet::Alipay, months));
        });
        other.join();
        return FakeHttpResponse::text(kPaid);
    });
    openPayer();
    openScanBox();
    scan();
    EXPECT_EQ(otherStamped, 0);
    EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 IN ('T0', 'T1')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND 商户订单号 = 'M1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T0'")), 0);
    shown.clear();
    ui::click(w, QStringLiteral("Option2(0)"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(collected(), 12) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NOT NULL")), 3);

    // The other desk's customer paid for months this desk took: what was
    // charged stays open for the payer as an amount to pay back, asked
    // about whenever the payer is chosen (否 by default: it stays open),
    // until the cashier records that it was paid back outside the program.
    const QString overcharge = QStringLiteral("SELECT 金额, 核实时间, 核实人, 核实结果, 商户订单号 FROM 待核实事项 "
                                              "WHERE 类型 = '扫码多收' AND DJ_ID = 1 AND 交易单号 = 'T0'");
    auto open = db::first(overcharge);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->money(QStringLiteral("金额")), Money::fromYuan(900));
    EXPECT_EQ(open->text(QStringLiteral("商户订单号")), "M0");
    EXPECT_TRUE(open->isNull(QStringLiteral("核实时间")));
    for (const msg::Answer answer : {msg::No, msg::Yes}) {
        delete w;
        w = nullptr;
        shown.clear();
        shown.answer(answer);
        openPayer();
        ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(shown.shown().first().defaultNo);
        EXPECT_TRUE(shown.last().startsWith("该登记有一笔扫码收款多收了 900.00 元，还没有记录退还给顾客（")) << shown.last().toStdString();
        EXPECT_TRUE(shown.last().contains("交易单号 T0，商户订单号 M0")) << shown.last().toStdString();
        open = db::first(overcharge);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->isNull(QStringLiteral("核实时间")), answer == msg::No);
    }
    EXPECT_EQ(open->text(QStringLiteral("核实结果")), "已在程序之外退还给顾客");
    EXPECT_EQ(open->text(QStringLiteral("核实人")), gUserName);
    delete w;
    w = nullptr;
    shown.clear();
    openPayer();
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

// A scan without an answer in time, or with an answer that cannot be read,
// may have taken the money: it is told as unknown with what is known, and
// nothing else is offered for the months until the cashier has settled it.
TEST_P(OnlineWindowTest, AScanWithoutAReadableAnswerIsUnknownUntilSettled)
{
    const struct {
        const char *name;
        FakeHttpResponse reply;
    } cases[] = {
        {"no answer", FakeHttpResponse::silence()},
        {"server error", FakeHttpResponse::text(QStringLiteral("oops"), 500)},
        {"unreadable", FakeHttpResponse::text(QStringLiteral("<html/>"))},
        {"another code", FakeHttpResponse::text(QStringLiteral(R"({"code":"1000"})"))},
        // Paid, but the amount taken or the payment's number cannot be read:
        // nothing true could be recorded of it.
        {"paid without an amount",
         FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1","jyddh":"T1"}})"))},
        {"paid with an unreadable amount",
         FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1","jyddh":"T1","ssje":"九百"}})"))},
        {"paid without its number",
         FakeHttpResponse::text(QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M1","ssje":900}})"))},
    };
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    for (const auto &c_ : cases) {
        choosePayment(QStringLiteral("微信支付"));
        http.setHandler([&](const FakeHttpRequest &) { return c_.reply; });
        const qsizetype sent = http.requests().size();
        shown.clear();
        w->Command16_Click();
        scan();
        ASSERT_EQ(http.requests().size(), sent + 1) << c_.name;
        ASSERT_EQ(shown.shown().size(), 1) << c_.name << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(shown.last().startsWith("扫码支付结果未知")) << c_.name << shown.last().toStdString();
        EXPECT_TRUE(shown.last().contains("900.00") && shown.last().contains("134567890123456789")) << c_.name;
        EXPECT_FALSE(shown.last().contains("改用现金")) << c_.name;
        EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled()) << c_.name;

        // Cash is offered only once the cashier says the customer did not pay.
        choosePayment(QStringLiteral("现金"));
        shown.clear();
        shown.answer(msg::No);
        w->Command12_Click();
        // 否 goes on to ask whether the payment was found taken (否 again).
        ASSERT_EQ(shown.shown().size(), 2) << c_.name;
        EXPECT_TRUE(shown.shown().first().text.contains("结果未知") &&
                    shown.shown().first().text.contains("134567890123456789"))
            << c_.name;
        // Enter alone answers 否: the payment may have gone through.
        EXPECT_TRUE(shown.shown().first().defaultNo) << c_.name;
        EXPECT_TRUE(shown.last().startsWith("已在支付平台或商户对账单上查到这笔扫码支付的付款吗")) << c_.name;
        EXPECT_TRUE(shown.shown().last().defaultNo) << c_.name;
        // Another scan is held back the same way.
        choosePayment(QStringLiteral("微信支付"));
        shown.answer(msg::No);
        shown.clear();
        w->Command16_Click();
        EXPECT_TRUE(shown.shown().first().text.contains("结果未知")) << c_.name;
        EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible()) << c_.name;
        EXPECT_EQ(http.requests().size(), sent + 1) << c_.name;
        EXPECT_EQ(collected(), 9) << c_.name;
        // Settled as not paid: the scan box opens again.
        shown.answer(msg::Yes);
        w->Command16_Click();
        EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture2"))->isVisible()) << c_.name;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
}

// A payment taken whose recording fails names its order numbers.
TEST_P(OnlineWindowTest, AScanPaymentNotRecordedNamesItsOrderNumbers)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(kPaid); });
    openPayer();
    openScanBox();
    sql(QStringLiteral("DROP TABLE 微信交易记录"));
    scan();
    const QString m = shown.last();
    EXPECT_TRUE(m.contains("交易单号") && m.contains("T1") && m.contains("商户订单号") && m.contains("M1"))
        << m.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
    // The money was taken: no second scan for these months.
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command16"))->isEnabled());
    // Nor is it forgotten with this window: the attempt stays stored for
    // its months, and no way of collecting them goes on unasked.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 h JOIN 待核实事项应收 a ON a.事项ID = h.ID "
                                   "WHERE h.类型 = '扫码支付' AND h.核实时间 IS NULL")),
              3);
    EXPECT_FALSE(CollectionBlockedBy(w->state().selectedIds()).isEmpty());
}

// A scan is stored before it is sent: should the program end while the
// request is out (the customer's money may be taken), the attempt is there
// to be settled, and meanwhile no other way collects those months at any
// workstation, where it is told as on its way. A known answer, paid or
// refused, takes it back (paid, it is kept settled, naming the payment).
TEST_P(OnlineWindowTest, AScanIsStoredBeforeItIsSentAndTakenBackOnAKnownAnswer)
{
    const struct {
        const char *name;
        FakeHttpResponse reply;
        int stamped;
    } cases[] = {
        {"paid", FakeHttpResponse::text(kPaid), 3},
        {"refused", FakeHttpResponse::text(QStringLiteral(R"({"code":"102","msg":"余额不足"})")), 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        int heldWhileOut = -1;
        QString otherDesk;
        http.setHandler([&](const FakeHttpRequest &) {
            heldWhileOut = count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 h JOIN 待核实事项应收 a ON a.事项ID = h.ID "
                                                "WHERE h.类型 = '扫码支付' AND h.核实时间 IS NULL"));
            otherDesk = CollectionBlockedBy(w->state().selectedIds());
            return k.reply;
        });
        openPayer();
        openScanBox();
        scan();
        EXPECT_EQ(heldWhileOut, 3);
        // On its way: the other desks are told so, and who sent it.
        EXPECT_TRUE(otherDesk.contains("正在等待结果") && otherDesk.contains("条码 134567890123456789") &&
                    otherDesk.contains(gUserName))
            << otherDesk.toStdString();
        // Nothing holds the months any more. Paid, the attempt stays as
        // the record of the payment it became (its numbers, settled);
        // refused, it is gone.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), k.stamped ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码支付' AND 交易单号 = 'T1' "
                                       "AND 商户订单号 = 'M1' AND 核实时间 IS NOT NULL AND 等待截止 IS NULL")),
                  k.stamped ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), k.stamped);
        delete w;
        w = nullptr;
        sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL"));
        sql(QStringLiteral("DELETE FROM 微信交易记录"));
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
    }
}

// Refused connections are one message, in Chinese, naming the service; the
// request was never made, so the other way is offered.
TEST_P(OnlineWindowTest, AServiceThatCannotBeReachedIsOneMessageNamingIt)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 IN ('扫码支付接口URL', '电子发票接口URL')"), {closed});
    openPayer();
    openScanBox();
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    shown.clear();
    Q_EMIT c<QLineEdit>(QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().contains("扫码支付服务")) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("支付失败，可能是服务器没有工作，请改用现金支付方式"));
    EXPECT_FALSE(shown.last().contains("refused", Qt::CaseInsensitive));

    // Cash now, as the message says (a wallet's money comes by the scan).
    choosePayment(QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(0)"));
    shown.clear();
    EXPECT_FALSE(w->RunEInvoice());
    ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().contains("电子发票服务")) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具"));
    EXPECT_FALSE(shown.last().contains("refused", Qt::CaseInsensitive));
    // Nothing went out, so paper is offered without a question.
    shown.clear();
    ui::click(w, QStringLiteral("Option2(1)"));
    EXPECT_TRUE(shown.texts().isEmpty());
}

// Without the e-invoice setting both choices are off, paper chosen.
TEST_P(OnlineWindowTest, TheInvoiceKindIsFixedToPaperWithoutTheEInvoiceSetting)
{
    sql(QStringLiteral("DELETE FROM 系统设置表 WHERE 名称 = '电子发票接口URL'"));
    openPayer();
    EXPECT_FALSE(c<QRadioButton>(QStringLiteral("Option2(0)"))->isEnabled());
    EXPECT_FALSE(c<QRadioButton>(QStringLiteral("Option2(1)"))->isEnabled());
    EXPECT_TRUE(c<QRadioButton>(QStringLiteral("Option2(1)"))->isChecked());
    delete w;
    w = nullptr;
    sql(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', ?)"), {http.url(QStringLiteral("/fp"))});
    openPayer();
    EXPECT_TRUE(c<QRadioButton>(QStringLiteral("Option2(0)"))->isEnabled());
    EXPECT_TRUE(c<QRadioButton>(QStringLiteral("Option2(1)"))->isEnabled());
}

TEST_P(OnlineWindowTest, EInvoiceRecordsBatchBillLinesAndLedger)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral(
            "<FP_DM>044031900111</FP_DM><FP_HM>00012345</FP_HM><PDF_URL><![CDATA[http://fp/p.pdf]]></PDF_URL><SP_URL>http://fp/s</SP_URL>")));
    });
    openPayer();
    openEInvoicePanel();
    ui::setText(w, QStringLiteral("Text6(0)"), QStringLiteral("13800138001"));
    ui::setText(w, QStringLiteral("Text5(4)"), QStringLiteral("A&B <备注>"));
    ASSERT_TRUE(w->RunEInvoice()) << shown.texts().join(u'\n').toStdString();

    ASSERT_EQ(http.requests().size(), 1);
    const FakeHttpRequest &req = http.requests().at(0);
    EXPECT_TRUE(req.body.startsWith("nextContent="));
    const QString x = req.formFields().value(QStringLiteral("nextContent"));
    EXPECT_TRUE(x.startsWith(QStringLiteral("<KPLX>0</KPLX><GMF_NSRSBH/><GMF_MC>郑浩【粤B1A001】</GMF_MC>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<BZ>A&amp;B &lt;备注&gt;</BZ><GMF_SJH>13800138001</GMF_SJH>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<JSHJ>900.00</JSHJ><HJJE>849.06</HJJE><HJSE>50.94</HJSE>")));
    EXPECT_TRUE(x.contains(QStringLiteral("<XMMC>月租停车费</XMMC><GGXH>202610,202611,202612</GGXH><DW>月</DW>"
                                          "<XMSL>3</XMSL><XMDJ>300.000000</XMDJ><XMJE>900.00</XMJE><SL>0.06</SL>")));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = '044031900111'")), 1);
    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = '044031900111' AND 票据编号 = '00012345'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->money(QStringLiteral("金额")), Money::fromYuan(900));
    EXPECT_EQ(bill->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(bill->text(QStringLiteral("管理处")), "01");
    EXPECT_EQ(bill->text(QStringLiteral("PDFURL")), "http://fp/p.pdf");
    EXPECT_EQ(bill->text(QStringLiteral("付款人")), "郑浩【粤B1A001】");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ") +
                    bill->text(QStringLiteral("ID")) + QStringLiteral(" AND 数量 = 3 AND 非日常 = 0")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' "
                                   "AND 票据入库单编号 = '044031900111' AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(text("Text1(1)"), "0");
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid3"))->rows(), 1);
}

TEST_P(OnlineWindowTest, EInvoiceRefusalsWriteNothing)
{
    const struct {
        const char *name;
        FakeHttpResponse reply;
    } cases[] = {
        {"failure", FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>C</FP_DM><FP_HM>N</FP_HM>"), QStringLiteral("开票失败")))},
    };
    openPayer();
    openEInvoicePanel();
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    for (const auto &c_ : cases) {
        http.setHandler([&](const FakeHttpRequest &) { return c_.reply; });
        EXPECT_FALSE(w->RunEInvoice()) << c_.name;
        EXPECT_EQ(shown.last(), "电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具") << c_.name;
        EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled()) << c_.name;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = 'C'")), 0);
    EXPECT_EQ(collected(), 9);

    // A receivable changed while the invoice is being issued (written past
    // the hold, as no writer of the program would): the invoice exists,
    // but nothing of the recording stays.
    http.setHandler([&](const FakeHttpRequest &) {
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE DJ_ID = 1 AND ZJ_CNY = '202611'"));
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>C2</FP_DM><FP_HM>N2</FP_HM>")));
    });
    EXPECT_FALSE(w->RunEInvoice());
    EXPECT_TRUE(shown.last().startsWith("电子发票已开具（发票代码 C2，号码 N2），但收款没有记录"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'C2'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = 'C2'")), 0);
}

// The office's period closed at another workstation while the e-invoice
// request is out: the invoice exists, its recording is refused in the
// write, and nothing of the collection is written. The request stays open
// over its months with the invoice the service issued (recorded once the
// period is opened again, or closed once it is red-reversed): nothing is
// kept to be red-reversed or told to be paid back meanwhile.
TEST_P(OnlineWindowTest, AnEInvoiceIssuedWhileItsPeriodWasClosedStaysOpenWithItsAnswer)
{
    http.setHandler([&](const FakeHttpRequest &) {
        sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>C3</FP_DM><FP_HM>N3</FP_HM>")));
    });
    openPayer();
    openEInvoicePanel();
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    EXPECT_FALSE(w->RunEInvoice());
    EXPECT_TRUE(shown.last().startsWith("电子发票已开具（发票代码 C3，号码 N3），但收款没有记录：该月已封帐,不能收款。\n"
                                        "发票代码和号码已保存在这次开具的记录上"))
        << shown.last().toStdString();
    for (const char *wrong : {"待冲红", "退还"})
        EXPECT_FALSE(shown.last().contains(QString::fromUtf8(wrong))) << wrong;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills);
    EXPECT_EQ(collected(), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = 'N3'")), 0);
    const auto h = db::first(QStringLiteral("SELECT 类型, 答复代码, 答复号码 FROM 待核实事项 WHERE 核实时间 IS NULL"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "电子发票");
    EXPECT_EQ(h->text(QStringLiteral("答复代码")), "C3");
    EXPECT_EQ(h->text(QStringLiteral("答复号码")), "N3");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据'")), 0);
}

// "请选择收款方式" holds for an e-invoice as for paper: without a payment
// method nothing is asked of the service and nothing is recorded.
TEST_P(OnlineWindowTest, AnEInvoiceNeedsAPaymentMethod)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012345</FP_HM>")));
    });
    openPayer();
    openEInvoicePanel();
    c<QComboBox>(QStringLiteral("Combo3"))->setCurrentIndex(-1);
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), QStringList{"请选择收款方式!"});
    EXPECT_EQ(http.requests().size(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills);
    EXPECT_EQ(collected(), 9);

    choosePayment(QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND 收款方式 = '现金'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012345' AND 收款方式 = '现金'")), 1);
}

// An e-invoice request is stored before it is sent (the invoice may exist
// should the program end while it is out) and taken back when it is
// recorded. Issued but not recorded (a month changed while the request was
// out), it stays as a bill issued and not recorded: the next e-invoice for
// those months, at any window, asks first (否 by default) and sends nothing.
TEST_P(OnlineWindowTest, AnEInvoiceIsStoredBeforeItIsSentAndAnIssuedOneNotRecordedIsAskedAbout)
{
    const QString open = QStringLiteral("SELECT COUNT(*) FROM 待核实事项 h JOIN 待核实事项应收 a ON a.事项ID = h.ID "
                                        "WHERE h.类型 = '电子发票' AND h.核实时间 IS NULL");
    int heldWhileOut = -1;
    bool changeAMonth = false;
    int serial = 12345;
    http.setHandler([&](const FakeHttpRequest &) {
        heldWhileOut = count(open);
        if (changeAMonth)   // a discount at another workstation meanwhile
            sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE DJ_ID = 1 AND ZJ_CNY = '202611' AND ZJ_SKRQ IS NULL"));
        return FakeHttpResponse::text(einvoiceReply(
            QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>000%1</FP_HM>").arg(serial++)));
    });
    openPayer();
    openEInvoicePanel();
    changeAMonth = true;
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(heldWhileOut, 3);
    EXPECT_TRUE(shown.last().startsWith("电子发票已开具（发票代码 044031900111，号码 00012345），但收款没有记录")) << shown.last().toStdString();
    EXPECT_EQ(count(open), 0);
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 核实时间 IS NULL"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "已打印票据");
    EXPECT_EQ(h->text(QStringLiteral("明细")), "044031900111 00012345");
    EXPECT_EQ(collected(), 9);
    delete w;
    w = nullptr;

    changeAMonth = false;
    openPayer();
    openEInvoicePanel();
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_EQ(shown.last(), "所选月份已开出电子发票 044031900111 00012345，但收款没有记录（该发票应在电子发票平台冲红）。是否要再开具一张电子发票？");
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(http.requests().size(), 1);

    // 是 to another one: the first stays issued at the tax service until it
    // is red-reversed there, so nothing is sent until the cashier says it
    // was (否 by default).
    const QString reversed = QStringLiteral("电子发票 044031900111 00012345 已在电子发票平台开出，它冲红之前，这些月份不能另行开票或收款。\n"
                                            "这张电子发票是否已在电子发票平台冲红？\n"
                                            "是：记为已冲红，然后再开具一张电子发票\n"
                                            "否：这次不收款，也不开具票据（请先在电子发票平台冲红这张发票）");
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.shown().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(shown.last(), reversed);
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 核实时间 IS NULL")), 1);

    // Said red-reversed, it is settled so, and the invoice is issued and
    // recorded; nothing unknown is left.
    shown.clear();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts().value(1), reversed);
    EXPECT_EQ(http.requests().size(), 2);
    EXPECT_EQ(heldWhileOut, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012346' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    const auto settled = db::first(QStringLiteral("SELECT 核实结果, 核实人 FROM 待核实事项 WHERE 类型 = '已打印票据'"));
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->text(QStringLiteral("核实结果")), "已在电子发票平台冲红");
    EXPECT_EQ(settled->text(QStringLiteral("核实人")), gUserName);
}

// A paper bill printed for these months and never recorded (stored by any
// window or workstation) may be in the customer's hands: an e-invoice for
// them asks first, as another paper bill does, with 否 as the default
// (Enter issues nothing); 是 issues it and settles the mark with who and the
// answer.
TEST_P(OnlineWindowTest, AnEInvoiceOverAPrintedBillNotRecordedAsksFirst)
{
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012345</FP_HM>")));
    });
    const qint64 hold = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 明细, 发生时间, 经办人, 票据入库单编号, "
                                                  "票据编号, 票据用途) VALUES ('已打印票据', 1, '202610,202611,202612', "
                                                  "'FP2026-0101 00012004', ?, '李四', 'FP2026-0101', '00012004', '收款')"),
                                   {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))}, QStringLiteral("ID"));
    sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT ?, ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL"),
        {hold});
    openPayer();
    openEInvoicePanel();
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_EQ(shown.last(), "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）。是否要再开具一张电子发票？");
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(http.requests().size(), 0);
    EXPECT_EQ(collected(), 9);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 核实时间 FROM 待核实事项"))->isNull(QStringLiteral("核实时间")));

    shown.answer(msg::Yes);
    shown.answer(msg::No);   // not voided: settled with the new invoice
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
    const auto settled = db::first(QStringLiteral("SELECT 核实人, 核实时间, 核实结果 FROM 待核实事项"));
    EXPECT_FALSE(settled->isNull(QStringLiteral("核实时间")));
    EXPECT_EQ(settled->text(QStringLiteral("核实结果")), "再开具一张电子发票");
}

// Months billed in advance (00012004 issued with " 预开票据", unpaid): the
// e-invoice asks before its request is sent, naming the bill (否 by
// default: nothing is sent); a scan asks before the box opens, and its
// confirmation then records the money under that very bill.
TEST_P(OnlineWindowTest, AnEInvoiceOrAScanOverMonthsBilledInAdvanceAsksFirst)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
        {db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(10, 0)))});
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(QStringLiteral(
            R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
    });
    const QString bill = QStringLiteral("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004，金额 900.00 元，"
                                        "月份 202610,202611,202612），但还没有收款。\n");
    const QString recordUnder =
        QStringLiteral("是否按这张票据记录收款？\n是：这次收款记在这张票据上，不再打印或开具票据\n否：不按这张票据记录");
    openPayer();
    openEInvoicePanel();
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), (QStringList{bill + recordUnder, bill + "是否要再开具一张电子发票？"}));
    for (const msg::Shown &box : shown.shown())
        EXPECT_TRUE(box.defaultNo);
    EXPECT_EQ(http.requests().size(), 0);
    EXPECT_EQ(collected(), 9);

    // The scan: asked before the box opens.
    ui::click(w, QStringLiteral("Option2(1)"));
    choosePayment(QStringLiteral("微信支付"));
    shown.clear();
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_EQ(shown.texts().size(), 1);
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("所选月份已有预开票据（入库单 FP2026-0101，票据号码 00012004，金额 900.00 元")) &&
                shown.last().endsWith(QStringLiteral("是否继续扫码收款？")))
        << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_TRUE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");

    // Confirmed under the bill issued in advance: its receipt, the months
    // paid by the scan with its number.
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？", bill + recordUnder, "收款记录处理完成！"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 预开 = 0 AND 收款方式 = '微信支付'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND 交易订单号 = 'T1' "
                                   "AND 收款方式 = '微信支付' AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(http.requests().size(), 1);
}

// An e-invoice request without an answer in time, or with a success that
// cannot be read, may have issued the invoice: it is told as unknown, and
// neither paper nor another request is offered until the cashier settles it.
TEST_P(OnlineWindowTest, AnEInvoiceWithoutAReadableAnswerIsUnknownUntilSettled)
{
    const struct {
        const char *name;
        FakeHttpResponse reply;
    } cases[] = {
        {"no answer", FakeHttpResponse::silence()},
        {"server error", FakeHttpResponse::text(QStringLiteral("成功"), 502)},
        {"no invoice number", FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>C</FP_DM>")))},
    };
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    for (const auto &c_ : cases) {
        ui::click(w, QStringLiteral("Option2(0)"));
        http.setHandler([&](const FakeHttpRequest &) { return c_.reply; });
        const qsizetype sent = http.requests().size();
        shown.clear();
        EXPECT_FALSE(w->RunEInvoice()) << c_.name;
        ASSERT_EQ(http.requests().size(), sent + 1) << c_.name;
        ASSERT_EQ(shown.shown().size(), 1) << c_.name << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << c_.name << shown.last().toStdString();
        EXPECT_TRUE(shown.last().contains("900.00")) << c_.name;
        EXPECT_FALSE(shown.last().contains("改用纸质发票")) << c_.name;

        // Paper, or another request, only after the cashier says no invoice
        // was issued.
        ui::click(w, QStringLiteral("Option2(1)"));
        shown.clear();
        shown.answer(msg::No);
        ui::click(w, QStringLiteral("Command12"));
        // 否 asks whether it was found issued, 否 again by default.
        ASSERT_EQ(shown.shown().size(), 2) << c_.name << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(shown.shown().at(0).text.contains("结果未知")) << c_.name;
        EXPECT_TRUE(shown.last().startsWith("已在电子发票平台查到这张电子发票已经开出吗？")) << c_.name;
        EXPECT_TRUE(shown.shown().at(1).defaultNo) << c_.name;
        ui::click(w, QStringLiteral("Option2(0)"));
        shown.answer(msg::No);
        EXPECT_FALSE(w->RunEInvoice()) << c_.name;
        EXPECT_EQ(http.requests().size(), sent + 1) << c_.name;
        EXPECT_EQ(collected(), 9) << c_.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills) << c_.name;
        // Settled as not issued: the next request goes out.
        http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(QStringLiteral("失败")); });
        shown.answer(msg::Yes);
        EXPECT_FALSE(w->RunEInvoice()) << c_.name;
        EXPECT_EQ(http.requests().size(), sent + 2) << c_.name;
        EXPECT_EQ(shown.last(), "电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具") << c_.name;
    }
}

TEST_P(OnlineWindowTest, WhiteListUploadTalksToTheRelay)
{
    FakeRelayServer relay;
    ASSERT_TRUE(relay.start());
    relay.setReplies({"Hello", "OK", "SUCCESS"});
    sql(QStringLiteral("UPDATE 停车场系统名称 SET 说明 = ? WHERE 名称 = '捷通道闸'"), {QString::number(relay.port())});
    openPayer();
    ASSERT_TRUE(c<QPushButton>(QStringLiteral("Command11"))->isEnabled());
    ui::click(w, QStringLiteral("Command11"));
    EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture3"))->isVisible());
    EXPECT_EQ(text("Text8(0)"), "粤B1A001");
    EXPECT_EQ(text("Text8(4)"), "2025-03-01");
    EXPECT_EQ(text("Text8(5)"), "2026-09-30 23:59:59");
    ui::click(w, QStringLiteral("Command9"));
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command9"))->isEnabled());   // no second upload meanwhile
    QElapsedTimer t;
    t.start();
    while (!c<QPushButton>(QStringLiteral("Command9"))->isEnabled() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown.texts(), (QStringList{"数据库联接成功", "上传成功"}));
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture3"))->isVisible());
    ASSERT_EQ(relay.messages().size(), 2);
    EXPECT_EQ(relay.messages().at(0), gbk(QStringLiteral(
        "POST{ConString=Provider=SQLOLEDB.1;Password=demo-relay-pw;Persist Security Info=False;User ID=park;"
        "Initial Catalog='ParkDB';Data Source='192.168.10.20'}")));
    EXPECT_EQ(relay.messages().at(1), gbk(QStringLiteral(
        "POST{PlateID=粤B1A001&name=郑浩&Phone=13800138001&BeginDate=2025-03-01&EndDate=2026-09-30 23:59:59}")));

    // A permit that would carry its own end date is refused before connecting.
    ui::click(w, QStringLiteral("Command11"));
    ui::setText(w, QStringLiteral("Text8(0)"), QStringLiteral("粤B1A001&EndDate=2099-12-31"));
    ui::click(w, QStringLiteral("Command9"));
    EXPECT_TRUE(shown.last().startsWith("车牌号含有不能上传的字符"));
    ui::setText(w, QStringLiteral("Text8(0)"), QStringLiteral("粤B1A001"));
    ui::setText(w, QStringLiteral("Text8(5)"), QStringLiteral("2026-02-30"));
    ui::click(w, QStringLiteral("Command9"));
    EXPECT_EQ(shown.last(), "有效截止日期非法，不能上传白名单");
    EXPECT_EQ(relay.connections(), 1);
}

// Once the permit is out, an answer that never comes leaves the upload
// uncertain, whether the relay hangs up or falls silent: both are told so,
// in the same words, and the dialog stays open for another try.
TEST_P(OnlineWindowTest, APermitWithoutAnAnswerIsUncertain)
{
    QStringList told;
    for (const QList<QByteArray> &replies : {QList<QByteArray>{"Hello", "OK", FakeRelayServer::close()},
                                             QList<QByteArray>{"Hello", "OK"}}) {
        FakeRelayServer relay;
        ASSERT_TRUE(relay.start());
        relay.setReplies(replies);
        sql(QStringLiteral("UPDATE 停车场系统名称 SET 说明 = ? WHERE 名称 = '捷通道闸'"), {QString::number(relay.port())});
        delete w;
        openPayer();
        shown.clear();
        ui::click(w, QStringLiteral("Command11"));
        ui::click(w, QStringLiteral("Command9"));
        auto *upload = c<QPushButton>(QStringLiteral("Command9"));
        QElapsedTimer t;
        t.start();
        while (!upload->isEnabled() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(relay.messages().size(), 2);   // the permit went out
        ASSERT_EQ(shown.texts().size(), 2) << shown.texts().join(u'|').toStdString();
        EXPECT_EQ(shown.texts().first(), "数据库联接成功");
        told << shown.last();
        EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture3"))->isVisible());
    }
    EXPECT_EQ(told.at(0), told.at(1));
    EXPECT_TRUE(told.at(1).contains("不能确定")) << told.at(1).toStdString();
}

// "上传白名单" is for the payer on screen: a click on a garage leaves no
// payer, and the button waits for the next one.
TEST_P(OnlineWindowTest, NoPermitWithoutAPayerOnScreen)
{
    FakeRelayServer relay;
    ASSERT_TRUE(relay.start());
    sql(QStringLiteral("UPDATE 停车场系统名称 SET 说明 = ? WHERE 名称 = '捷通道闸'"), {QString::number(relay.port())});
    openPayer();
    auto *button = c<QPushButton>(QStringLiteral("Command11"));
    ASSERT_TRUE(button->isEnabled());
    ui::click(w, QStringLiteral("Command11"));
    ASSERT_EQ(text("Text8(0)"), "粤B1A001");
    auto *tree = c<QTreeWidget>(QStringLiteral("TreeView1"));
    QTreeWidgetItem *garage = tree->topLevelItem(0);
    ASSERT_NE(garage, nullptr);
    ASSERT_GT(garage->childCount(), 0);   // a garage node, not a payer
    Q_EMIT tree->itemClicked(garage, 0);
    EXPECT_EQ(w->state().payerEntry(), nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture3"))->isVisible());
    EXPECT_EQ(text("Text8(0)"), "");   // nothing of the previous payer's permit

    Q_EMIT tree->itemClicked(garage->child(0), 0);
    ASSERT_NE(w->state().payerEntry(), nullptr);
    EXPECT_TRUE(button->isEnabled());
}

namespace {

// The window with real message boxes (no recorder) under the offscreen
// platform; a watch notes each box shown and closes it with its OK button
// once it has been open for a while.
class RealBoxesTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("BarrierRelayTimeoutSeconds"), 2);
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [this] { look(); });
        watch.start();
    }
    void TearDown() override
    {
        watch.stop();
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    void look()
    {
        QList<QMessageBox *> open;
        for (QWidget *top : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                open << box;
        mostAtOnce = std::max(mostAtOnce, int(open.size()));
        if (open.isEmpty())
            return;
        QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            box = open.last();
        if (box != current) {
            current = box;
            seen << box->text();
            openFor.start();
        } else if (openFor.elapsed() > 600) {
            current = nullptr;
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

    frm停车费收费 *w = nullptr;
    QTimer watch;
    QStringList seen;
    int mostAtOnce = 0;
    QMessageBox *current = nullptr;
    QElapsedTimer openFor;
};

} // namespace

// The boxes of an upload as the cashier meets them: "数据库联接成功" stays
// open while the relay answers, and "上传成功" comes once it is closed,
// never over it; nothing is left open and the upload button is back.
TEST_P(RealBoxesTest, WhiteListUploadShowsOneBoxAtATime)
{
    FakeRelayServer relay;
    ASSERT_TRUE(relay.start());
    relay.setReplies({"Hello", "OK", "SUCCESS"});
    sql(QStringLiteral("UPDATE 停车场系统名称 SET 说明 = ? WHERE 名称 = '捷通道闸'"), {QString::number(relay.port())});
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
    ui::click(w, QStringLiteral("Command11"));
    ASSERT_TRUE(ui::control<QFrame>(w, QStringLiteral("Picture3"))->isVisible());
    ASSERT_EQ(seen, QStringList{});

    auto *upload = ui::control<QPushButton>(w, QStringLiteral("Command9"));
    ui::click(w, QStringLiteral("Command9"));
    QElapsedTimer t;
    t.start();
    while ((!upload->isEnabled() || QApplication::activeModalWidget()) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(seen, (QStringList{"数据库联接成功", "上传成功"}));
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(upload->isEnabled());
    EXPECT_FALSE(ui::control<QFrame>(w, QStringLiteral("Picture3"))->isVisible());
    EXPECT_EQ(relay.messages().size(), 2);
}

VT_DB_TESTS(RealBoxesTest);

// The permit runs to the end of the latest month paid, wherever its row sits
// in the list: 冯刚 has paid ahead up to 2027-03.
TEST_P(OnlineWindowTest, WhiteListEndDateIsTheLatestPaidMonth)
{
    openPayer(QStringLiteral(" 【粤B1A007】"), 7);
    EXPECT_EQ(w->有效截止日期(), "2027-03-31 23:59:59");
    delete w;
    w = nullptr;
    openPayer();
    EXPECT_EQ(w->有效截止日期(), "2026-09-30 23:59:59");
}

VT_DB_TESTS(OnlineWindowTest);

namespace {

QList<qint64> dueMonthsOfPayer1()
{
    QList<qint64> months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN "
                                                      "('202610', '202611', '202612') ORDER BY ZJ_ID")))
        months << r.toInt(QStringLiteral("ZJ_ID"));
    return months;
}
} // namespace

// Months paid by a scan whose collection was never confirmed (the cashier
// left the payer) are refused by every other way of collecting them: the
// refusal names the payment and offers to confirm it, with 否 as default.
TEST_P(OnlineWindowTest, MonthsPaidByAScanAreRefusedByEveryOtherWayOfCollecting)
{
    RecordScanPayment(paidByScan("T1", "M1", 900, Wallet::WeChat, dueMonthsOfPayer1()));
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012349</FP_HM>")));
    });
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    const auto chooseBillType = [&](const QString &text) {
        auto *types = c<QComboBox>(QStringLiteral("Combo4"));
        const int i = types->findText(text, Qt::MatchContains);
        ASSERT_GE(i, 0) << text.toStdString();
        types->setCurrentIndex(i);
        Q_EMIT types->activated(i);
    };
    const struct {
        const char *way;
        std::function<void()> press;
    } ways[] = {
        {"cash, paper bill",
         [&] {
             choosePayment(QStringLiteral("现金"));
             ui::click(w, QStringLiteral("Option2(1)"));
             chooseBillType(QStringLiteral("增值税普通发票"));
             ui::click(w, QStringLiteral("Command12"));
         }},
        {"cash, recorded without printing",
         [&] {
             choosePayment(QStringLiteral("现金"));
             ui::click(w, QStringLiteral("Option2(1)"));
             auto *check6 = c<QCheckBox>(QStringLiteral("Check6"));
             check6->setChecked(true);
             Q_EMIT check6->clicked(true);
             ui::click(w, QStringLiteral("Command12"));
             check6->setChecked(false);
             Q_EMIT check6->clicked(false);
         }},
        {"不记录票据信息",
         [&] {
             choosePayment(QStringLiteral("现金"));
             ui::click(w, QStringLiteral("Option2(1)"));
             chooseBillType(QStringLiteral("不记录票据信息"));
             ui::click(w, QStringLiteral("Command12"));
         }},
        {"e-invoice", [&] {
             choosePayment(QStringLiteral("现金"));
             ui::click(w, QStringLiteral("Option2(0)"));
             ui::click(w, QStringLiteral("Command12"));
         }},
        {"e-invoice, straight", [&] { EXPECT_FALSE(w->RunEInvoice()); }},
    };
    for (const auto &way : ways) {
        shown.clear();
        const ui::ModalCloser closer(w);
        way.press();
        EXPECT_FALSE(closer.opened) << way.way;
        ASSERT_FALSE(shown.shown().isEmpty()) << way.way;
        const msg::Shown &first = shown.shown().first();
        EXPECT_TRUE(first.text.contains("交易单号 T1") && first.text.contains("商户订单号 M1") && first.text.contains("900.00") &&
                    first.text.contains("收费确认"))
            << way.way << ": " << first.text.toStdString();
        EXPECT_TRUE(first.defaultNo) << way.way;
        EXPECT_EQ(collected(), 9) << way.way;
        EXPECT_EQ(http.requests().size(), 0) << way.way;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3)
            << way.way;
    }

    // Confirming a payment (是) ticks its months with its channel; the
    // confirmation records the three months once, by Alipay.
    // (T1 refunded outside the program and released first, as the cashier would.)
    ASSERT_EQ(ReleaseScanStamp(1, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("退款"), QStringLiteral("李强"),
                               QDateTime(QDate(2026, 12, 14), QTime(9, 0)))
                  .outcome,
              ScanRelease::Outcome::Released);
    RecordScanPayment(paidByScan("T0", "M0", 900, Wallet::Alipay, dueMonthsOfPayer1()));
    chooseBillType(QStringLiteral("增值税普通发票"));   // the lines follow the ticks again
    ui::click(w, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(c<QComboBox>(QStringLiteral("Combo3"))->currentText(), "支付宝");
    EXPECT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled());
    http.setHandler([](const FakeHttpRequest &) {
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012350</FP_HM>")));
    });
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T0' AND 发票号码 = '00012350' "
                                   "AND 收款方式 = '支付宝' AND ZJ_SKRQ IS NOT NULL")),
              3)
        << shown.texts().join(u'\n').toStdString();
}

// Another workstation's scan of the months while an e-invoice for them is
// being issued finds them held by that request: it stamps nothing (its
// window says to refund), and the e-invoice is recorded for them.
TEST_P(OnlineWindowTest, AScanWhileAnEInvoiceIsOutStampsNothing)
{
    int stampedMeanwhile = -1;
    http.setHandler([&](const FakeHttpRequest &) {
        stampedMeanwhile = RecordScanPayment(paidByScan("T0", "M0", 900, Wallet::Alipay, dueMonthsOfPayer1()));
        return FakeHttpResponse::text(einvoiceReply(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012349</FP_HM>")));
    });
    openPayer();
    openEInvoicePanel();
    EXPECT_TRUE(w->RunEInvoice()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(stampedMeanwhile, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012349' AND ZJ_SKRQ IS NOT NULL "
                                   "AND 交易订单号 IS NULL")),
              3);
    // The losing payment is recorded, to be refunded.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T0'")), 1);
}

// A scan payment refunded outside the program is released from its months
// from the window, with who, when and why; without a reason nothing is.
TEST_P(OnlineWindowTest, AScanPaymentRefundedOutsideIsReleasedWithWhoWhenAndWhy)
{
    RecordScanPayment(paidByScan("T1", "M1", 900, Wallet::WeChat, dueMonthsOfPayer1()));
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(1)"));
    // 否 to confirming, 是 to the release, then no reason: nothing changes.
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    shown.answerInput(QString());
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_GE(shown.shown().size(), 2);
    EXPECT_TRUE(shown.shown().at(1).text.contains("退还") && shown.shown().at(1).text.contains("T1"))
        << shown.shown().at(1).text.toStdString();
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);

    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    shown.answerInput(QStringLiteral("顾客要求退款，已于平台退回"));
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
    const auto r = db::first(QStringLiteral("SELECT * FROM 扫码收款解除记录"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(QStringLiteral("交易单号")), "T1");
    EXPECT_EQ(r->text(QStringLiteral("商户订单号")), "M1");
    EXPECT_EQ(r->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(r->money(QStringLiteral("金额")), Money::fromYuan(900));
    EXPECT_EQ(r->text(QStringLiteral("月份")), "202610,202611,202612");
    EXPECT_EQ(r->text(QStringLiteral("解除人")), gUserName);
    EXPECT_EQ(r->dateTime(QStringLiteral("解除时间")), QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    EXPECT_EQ(r->text(QStringLiteral("原因")), "顾客要求退款，已于平台退回");

    // Now the months are collected in cash, once.
    auto *types = c<QComboBox>(QStringLiteral("Combo4"));
    types->setCurrentIndex(types->findText(QStringLiteral("不记录票据信息")));
    Q_EMIT types->activated(types->currentIndex());
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(collected(), 12) << shown.texts().join(u'\n').toStdString();
}

// A scan whose outcome is not known is stored when it happens and holds its
// months beyond the payer, the window and the workstation: every way of
// collecting them asks first (否 by default) until the cashier settles it,
// and the settling is recorded.
TEST_P(OnlineWindowTest, AnUnknownScanOutlivesThePayerTheWindowAndTheWorkstation)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    openPayer();
    openScanBox();
    scan();
    ASSERT_TRUE(shown.last().startsWith("扫码支付结果未知")) << shown.last().toStdString();
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "扫码支付");
    EXPECT_EQ(h->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(h->text(QStringLiteral("月份")), "202610,202611,202612");
    EXPECT_EQ(h->money(QStringLiteral("金额")), Money::fromYuan(900));
    EXPECT_TRUE(h->text(QStringLiteral("明细")).contains("134567890123456789"));
    EXPECT_EQ(h->dateTime(QStringLiteral("发生时间")), QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    EXPECT_EQ(h->text(QStringLiteral("经办人")), gUserName);
    EXPECT_TRUE(h->isNull(QStringLiteral("核实时间")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收")), 3);

    // Leaving the payer asks, 否 by default; 是 leaves, the record stays.
    shown.clear();
    auto *tree = c<QTreeWidget>(QStringLiteral("TreeView1"));
    QTreeWidgetItem *other = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->parent() && !(*it)->text(0).startsWith(QStringLiteral("005 ")) && (*it)->childCount() == 0)
            other = *it;
    ASSERT_NE(other, nullptr);
    Q_EMIT tree->itemClicked(other, 0);
    ASSERT_EQ(shown.shown().size(), 1);
    EXPECT_TRUE(shown.last().contains("结果未知") && shown.last().contains("确定要离开吗")) << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(w->state().payerEntry()->登记ID, 1);
    shown.answer(msg::Yes);
    Q_EMIT tree->itemClicked(other, 0);
    EXPECT_NE(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
    ASSERT_TRUE(w->close());
    delete w;
    w = nullptr;

    // Another workstation sees it.
    int seen = -1;
    std::thread desk([&] {
        db::WorkerConnection connection;
        seen = int(OpenHolds(dueMonthsOfPayer1(), {QStringLiteral("扫码支付")}).size());
    });
    desk.join();
    EXPECT_EQ(seen, 1);

    // A new window: cash, the e-invoice and a scan each ask first.
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choosePayment(QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(1)"));
    const qsizetype sent = http.requests().size();
    for (const char *way : {"cash", "e-invoice", "scan"}) {
        shown.clear();
        const ui::ModalCloser closer(w);
        if (QString::fromUtf8(way) == "cash") {
            ui::click(w, QStringLiteral("Command12"));
        } else if (QString::fromUtf8(way) == "e-invoice") {
            ui::click(w, QStringLiteral("Option2(0)"));
            EXPECT_FALSE(w->RunEInvoice());
            ui::click(w, QStringLiteral("Option2(1)"));
        } else {
            choosePayment(QStringLiteral("微信支付"));
            w->Command16_Click();
            EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
            choosePayment(QStringLiteral("现金"));
        }
        ASSERT_EQ(shown.shown().size(), 2) << way << shown.texts().join(u'\n').toStdString();
        const msg::Shown &asked = shown.shown().first();
        EXPECT_TRUE(asked.text.contains("结果未知") && asked.text.contains("134567890123456789") && asked.text.contains("202610"))
            << way << asked.text.toStdString();
        EXPECT_TRUE(asked.defaultNo) << way;
        EXPECT_TRUE(shown.shown().last().defaultNo) << way;
        EXPECT_EQ(collected(), 9) << way;
        EXPECT_EQ(http.requests().size(), sent) << way;
        EXPECT_FALSE(closer.opened) << way;
    }

    // Settled: who, when, the answer; then the cash collection goes through.
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    auto *types = c<QComboBox>(QStringLiteral("Combo4"));
    types->setCurrentIndex(types->findText(QStringLiteral("不记录票据信息")));
    Q_EMIT types->activated(types->currentIndex());
    shown.clear();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    const auto settled = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(settled->text(QStringLiteral("核实人")), gUserName);
    EXPECT_EQ(settled->dateTime(QStringLiteral("核实时间")), QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    EXPECT_EQ(settled->text(QStringLiteral("核实结果")), "已核实顾客没有付款");
    EXPECT_EQ(collected(), 12) << shown.texts().join(u'\n').toStdString();
}

// An e-invoice of unknown outcome is stored with the request it sent, and
// a later window asks before invoicing those months again.
TEST_P(OnlineWindowTest, AnUnknownEInvoiceIsStoredWithItsRequest)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    openPayer();
    openEInvoicePanel();
    EXPECT_FALSE(w->RunEInvoice());
    ASSERT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << shown.last().toStdString();
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "电子发票");
    EXPECT_EQ(h->text(QStringLiteral("月份")), "202610,202611,202612");
    EXPECT_TRUE(h->text(QStringLiteral("请求内容")).contains("郑浩")) << h->text(QStringLiteral("请求内容")).toStdString();
    shown.answer(msg::Yes);   // leave anyway
    ASSERT_TRUE(w->close());
    delete w;
    w = nullptr;

    openPayer();
    openEInvoicePanel();
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.shown().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.shown().at(0).text.startsWith("上次电子发票开具的结果未知")) << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().at(0).defaultNo);
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(collected(), 9);
}

// Leaving a payer whose scan payment is not confirmed asks with 否 as the
// default: Enter stays.
TEST_P(OnlineWindowTest, LeavingAnUnconfirmedScanPaymentDefaultsToStaying)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(kPaid); });
    openPayer();
    openScanBox();
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    shown.clear();
    EXPECT_FALSE(w->close());
    ASSERT_EQ(shown.shown().size(), 1);
    EXPECT_TRUE(shown.last().startsWith("已扫码收款，但还没有收费确认"));
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_TRUE(w->isVisible());
}
