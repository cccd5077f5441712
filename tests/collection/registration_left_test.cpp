// A registration that has left the front desk takes nothing new. The
// cashier has 郑浩 (registration 1, 202610 to 202612 due) on screen when
// another desk settles the registration, or settles and cancels it: every
// way of collecting, sending a request, creating months ahead and
// confirming a scan is refused by its own statement, the cashier is told
// the registration was settled or cancelled, and nothing is written. On
// PostgreSQL the other desk holds the months locked, as a settlement's
// clearing does, and commits only once this desk waits for them.
#include "collection/collection_holds.h"
#include "collection/frm停车费收费.h"
#include "collection/paid_scan_dialog.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/open_matters.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "resources/other_workstation.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace collection;

namespace {

class RegistrationLeftTest : public DemoDbTest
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
        http.setHandler([](const FakeHttpRequest &) {
            return FakeHttpResponse::text(QStringLiteral(
                R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})"));
        });
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        // The cashier goes on where asked to (a collection without a bill,
        // a payment found on the merchant's statement and recorded) and
        // says nothing else is known.
        shown.answerWith([](const msg::Shown &box) {
            for (const char *yes : {"不记录票据信息", "已在支付平台或商户对账单上查到", "登记这笔扫码收款"})
                if (box.text.startsWith(QString::fromUtf8(yes)))
                    return msg::Yes;
            return box.buttons == msg::Buttons::Ok ? msg::Ok : msg::No;
        });
    }
    void TearDown() override
    {
        delete w;
        w = nullptr;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    template <class T = QWidget>
    T *c(const QString &name) { return ui::control<T>(w, name); }

    void openPayer()
    {
        delete w;
        w = new frm停车费收费;
        w->show();
        auto *offices = c<QComboBox>(QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        for (QTreeWidgetItemIterator it(c<QTreeWidget>(QStringLiteral("TreeView1"))); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 "))) {
                Q_EMIT c<QTreeWidget>(QStringLiteral("TreeView1"))->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, 1);
    }
    void choose(const QString &combo, const QString &item)
    {
        auto *box = c<QComboBox>(combo);
        const int i = box->findText(item);
        ASSERT_GE(i, 0) << item.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // The other desk: registration 1 settled as of `settledOn` (and
    // cancelled with `cancelled`), its months locked first as the
    // settlement's clearing locks them.
    QList<OtherWorkstation::Statement> leaves(const QDate &settledOn, bool cancelled)
    {
        QList<OtherWorkstation::Statement> s{
            {QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 ORDER BY ZJ_ID") + db::dialect::forUpdate(), {}},
            {QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"), {db::dateValue(settledOn)}}};
        if (cancelled)
            s << OtherWorkstation::Statement{QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = ? WHERE 登记ID = 1"),
                                             {db::dateValue(settledOn)}};
        return s;
    }
    // Back as it was, for the next case (the months left due stay the
    // fixture's own).
    void restore()
    {
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL, 注销日期 = NULL WHERE 登记ID = 1"));
    }
    int count(const QString &sqlText) { return db::scalar(sqlText).toInt(); }
    QString ledgerOf1()
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_SKRQ, 交易订单号, 发票号码 FROM WYZJ WHERE DJ_ID = 1 "
                                                          "ORDER BY ZJ_ID")))
            out << QStringLiteral("%1|%2|%3|%4|%5").arg(r.text(0), r.text(1), r.text(2), r.text(3), r.text(4));
        return out.join(u'\n');
    }

    FakeHttpServer http;
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

// Each writer the cashier can reach from the payer on screen, against a
// settlement and against a settlement with its cancellation.
TEST_P(RegistrationLeftTest, EveryWriterRefusesARegistrationSettledOrCancelledAtAnotherDesk)
{
    const struct
    {
        const char *what;
        std::function<void()> before;   // with the payer on screen, before the other desk
        std::function<void()> act;      // what the cashier presses meanwhile
        bool requestSent;               // whether the service may have been asked (never)
    } writers[] = {
        {"a collection without a bill",
         [&] {
             ui::click(w, QStringLiteral("Command2"));
             choose(QStringLiteral("Combo4"), QStringLiteral("不记录票据信息"));
         },
         [&] { ui::click(w, QStringLiteral("Command12")); }, false},
        {"a scan",
         [&] {
             ui::click(w, QStringLiteral("Command2"));
             choose(QStringLiteral("Combo3"), QStringLiteral("微信支付"));
             ui::click(w, QStringLiteral("Command16"));
             ASSERT_TRUE(c<QFrame>(QStringLiteral("Picture2"))->isVisible());
             ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
         },
         [&] { Q_EMIT c<QLineEdit>(QStringLiteral("Text3(0)"))->returnPressed(); }, false},
    };
    const QString before = ledgerOf1();
    for (const auto &writer : writers) {
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (cancelled ? ", settled and cancelled" : ", settled"));
            openPayer();
            writer.before();
            shown.clear();
            {
                OtherWorkstation other(leaves(QDate(2026, 12, 14), cancelled));
                writer.act();
            }
            const QString told = shown.texts().join(u'\n');
            EXPECT_TRUE(told.contains(QStringLiteral("郑浩【%1】的登记已于 2026-12-14 %2")
                                          .arg(db::scalar(QStringLiteral("SELECT 牌照号 FROM 车位申请登记表 WHERE 登记ID = 1")).toString().trimmed(),
                                               cancelled ? QStringLiteral("注销") : QStringLiteral("结账"))))
                << told.toStdString();
            EXPECT_EQ(ledgerOf1(), before);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE DJ_ID = 1")), 0);
            EXPECT_TRUE(http.requests().isEmpty()) << "nothing is sent for a registration that has left";
            restore();
        }
    }
}

// A scan paid while the registration was live, then the registration
// settled at the other desk before "收费确认": the confirmation is refused
// by the write-back's own statement and told; the payment stays on its
// months, unconfirmed.
TEST_P(RegistrationLeftTest, TheConfirmationOfAScanRefusesARegistrationSettledMeanwhile)
{
    openPayer();
    ui::click(w, QStringLiteral("Command2"));
    choose(QStringLiteral("Combo3"), QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT c<QLineEdit>(QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    ASSERT_TRUE(c<QPushButton>(QStringLiteral("Command12"))->isEnabled());
    choose(QStringLiteral("Combo4"), QStringLiteral("不记录票据信息"));
    shown.clear();
    {
        OtherWorkstation other(leaves(QDate(2026, 12, 14), false));
        ui::click(w, QStringLiteral("Command12"));
    }
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("的登记已于 2026-12-14 结账")))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL AND ZJ_CNY >= '202610'")), 0);
    restore();
}

// Months ahead asked for a registration settled at the other desk as of a
// date after them (so no end of the registration cuts them off): none is
// created, and the cashier is told the registration is settled.
TEST_P(RegistrationLeftTest, MonthsAheadAreNotCreatedForARegistrationSettledMeanwhile)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "settled and cancelled" : "settled");
        openPayer();
        ui::click(w, QStringLiteral("Option1(0)"));   // 3个月: up to 202703
        ASSERT_EQ(ui::text(w, QStringLiteral("Label1(5)")), "需生成2份账单");
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1"));
        shown.clear();
        {
            OtherWorkstation other(leaves(QDate(2027, 6, 30), cancelled));
            ui::click(w, QStringLiteral("Command4"));
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1")), before);
        // Told by the plan (the settlement read before) or by the insert
        // (the settlement committed while it waited for the registration).
        const QString told = shown.texts().join(u'\n');
        // (A cancellation in the month of the settlement is told as the
        // settlement, which ends the months.)
        EXPECT_TRUE(QString(told).remove(u' ').contains(QStringLiteral("已于2027-06-30结账")) ||
                    QString(told).remove(u' ').contains(QStringLiteral("已于2027-06-30注销")))
            << told.toStdString();
        restore();
    }
}

// A scan of unknown outcome sent while the registration was live, found
// paid after another desk settled and cancelled it: the payment is
// recorded (the customer paid), stamps none of its months, and all of it is
// owed back; the questions say so, and the cancelled registration's payer
// choice asks about it.
TEST_P(RegistrationLeftTest, APaymentFoundForACancelledRegistrationIsOwedBackWhole)
{
    Hold h;
    h.类型 = hold::scanPay();
    h.DJ_ID = 1;
    h.receivables = {200010, 200011, 200012};
    h.金额 = Money::fromYuan(900);
    h.明细 = QStringLiteral("金额 900.00 元，条码 1345，微信支付");
    h.发生时间 = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    h.经办人 = QStringLiteral("张敏");
    h.收款方式 = QStringLiteral("微信支付");
    const qint64 attempt = RecordHold(h);
    // Told as a matter of its payer with its amount once (its detail names it).
    const QList<open_matters::Matter> matters = open_matters::Of(1);
    ASSERT_EQ(matters.size(), 1);
    EXPECT_EQ(matters.first().text.count(QStringLiteral("900.00")), 1) << matters.first().text.toStdString();
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2026-12-14', 注销日期 = '2026-12-14' WHERE 登记ID = 1"));
    // Chosen at the front desk: listed for closing its matters only, and
    // the request over its months still due is asked about: not verified
    // unpaid, found on the merchant's statement and recorded.
    QObject context;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &context, [] {
        auto *d = dynamic_cast<PaidScanDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        if (d->property("filled").toBool()) {
            d->reject();   // shown again: what was typed was refused
            return;
        }
        d->setProperty("filled", true);
        ui::setText(d, QStringLiteral("paidOrder"), QStringLiteral("T5"));
        ui::setText(d, QStringLiteral("paidMerchantOrder"), QStringLiteral("M5"));
        ui::setText(d, QStringLiteral("paidAmount"), QStringLiteral("900"));
        ui::click(d, QStringLiteral("paidRecord"));
    });
    timer.start();
    openPayer();
    const QStringList told = shown.texts();
    const QString all = told.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("这笔款项将全部记为待退还给顾客的多收款项"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("再按扫码收款收费确认这些月份"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("登记后这些月份按扫码收款收费确认"))) << all.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND COALESCE(交易订单号, '') <> ''")), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 金额 FROM 待核实事项 WHERE 类型 = '扫码多收' AND DJ_ID = 1 AND 核实时间 IS NULL")).toDouble(), 900.0);
    EXPECT_FALSE(db::scalar(QStringLiteral("SELECT 核实时间 FROM 待核实事项 WHERE ID = ?"), {attempt}).isNull());
    restore();
}

VT_DB_TESTS(RegistrationLeftTest);
