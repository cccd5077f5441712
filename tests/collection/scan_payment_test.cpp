// A scan payment between two desks and beyond its first answer, driven
// through the fee-collection window's named controls against the fake
// scan-to-pay and e-invoice services, on both engines: a payment released
// at one desk is confirmed at no other, a release and a confirmation of one
// payment never both go through, an unknown scan the cashier found paid is
// recorded and confirmed as a paid scan, and a hold or release of many
// months is kept whole.
#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/einvoice_client.h"
#include "collection/found_einvoice_dialog.h"
#include "collection/frm停车费收费.h"
#include "collection/paid_scan_dialog.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "common/db.h"
#include "common/db_text.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/schema.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "resources/other_workstation.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

using namespace collection;

namespace {

QString paidReply(const QString &order, const QString &merchantOrder)
{
    return QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"%2","jysj":"2026-12-14 09:31:00","jyddh":"%1",)"
                          R"("ssje":900,"openid":"U1"}})")
        .arg(order, merchantOrder);
}

QString issuedReply(const QString &number)
{
    QStringEncoder gbk("GB18030");
    const QString inner = QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>%1</FP_HM>").arg(number);
    return QStringLiteral("<returnMessage>开票成功</returnMessage><content>") +
           QString::fromLatin1(QByteArray(gbk.encode(inner)).toBase64()) + QStringLiteral("</content>");
}

// Acts on a dialog of the window ("登记已付款的扫码支付", "登记已开出的电子
// 发票") each time it opens, one action per opening, in order; an opening
// with no action left is cancelled.
template <class Dialog>
struct DialogFiller
{
    explicit DialogFiller(QObject *context)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, context, [this] {
            auto *d = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
            if (!d || d == last)
                return;
            last = d;
            ++opened;
            if (actions.isEmpty()) {
                d->reject();
                return;
            }
            const auto act = actions.takeFirst();
            act(d);
            last = nullptr;   // the same dialog may open again
        });
        timer.start();
    }
    QTimer timer;
    QList<std::function<void(Dialog *)>> actions;
    Dialog *last = nullptr;
    int opened = 0;
};
using PaidScanFiller = DialogFiller<PaidScanDialog>;

class ScanPaymentTest : public DemoDbTest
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
        qDeleteAll(windows);
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // A fee-collection window (a program instance of its own, as far as the
    // database goes) on office 01, payer 郑浩 (registration 1): 202610 to
    // 202612 due at 300.00, 202701 ahead.
    // The desk after an e-invoice for the payer's months, paid in cash, that
    // the service never answered: its outcome is not known.
    frm停车费收费 *deskWithAnUnknownEInvoice()
    {
        http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
        frm停车费收费 *w = openDesk();
        ui::click(w, QStringLiteral("Command2"));
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(0)"));
        EXPECT_FALSE(w->RunEInvoice());
        return w;
    }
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
    // 郑浩's months paid by scan T1/M1, then its e-invoice (the bill of the
    // scan's confirmation) sent and never answered: its outcome unknown.
    void earlierRequestIsRecordedUnderItsScan(bool columnsAddedEmpty);
    frm停车费收费 *scanThenItsEInvoiceUnanswered()
    {
        http.setHandler([](const FakeHttpRequest &r) {
            return r.path == "/pay" ? FakeHttpResponse::text(paidReply(QStringLiteral("T1"), QStringLiteral("M1")))
                                    : FakeHttpResponse::silence();
        });
        frm停车费收费 *w = openDesk();
        scanAt(w);
        EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
        ui::click(w, QStringLiteral("Option2(0)"));
        ui::click(w, QStringLiteral("Command12"));
        if (!shown.last().startsWith(QStringLiteral("电子发票开具结果未知")))
            ADD_FAILURE() << shown.texts().join(u'\n').toStdString();
        return w;
    }
    void closeDesk(frm停车费收费 *w)
    {
        windows.removeAll(w);
        delete w;
    }
    static void choose(QWidget *w, const char *combo, const QString &text, bool contains = false)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(text, contains ? Qt::MatchContains : Qt::MatchExactly);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // "开始收款", a scan-to-pay method, the scan box, a code and Enter.
    static void scanAt(QWidget *w)
    {
        ui::click(w, QStringLiteral("Command2"));
        choose(w, "Combo3", QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    }
    // The other desk answers that the payment was refunded outside the
    // program: 否 to confirming it, 是 to the release, and the reason.
    void releaseAt(QWidget *w)
    {
        ui::click(w, QStringLiteral("Command2"));
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(1)"));
        shown.answer(msg::No);
        shown.answer(msg::Yes);
        shown.answerInput(QStringLiteral("顾客要求退款"));
        ui::click(w, QStringLiteral("Command12"));
    }
    int count(const QString &sqlText, const QVariantList &binds = {}) { return db::scalar(sqlText, binds).toInt(); }
    int collected() { return count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")); }
    static QList<qint64> dueMonths()
    {
        QList<qint64> months;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN "
                                                          "('202610', '202611', '202612') ORDER BY ZJ_ID")))
            months << r.toInt(QStringLiteral("ZJ_ID"));
        return months;
    }

    FakeHttpServer http;
    QList<frm停车费收费 *> windows;
    msg::Recorder shown;
};

} // namespace

// A scan payment taken at this desk and released at another (refunded
// outside the program): "收款确定及发票处理" here, in any of its ways, tells
// who released it, when and why, and records nothing: no month collected by
// 微信, no e-invoice asked for, no VAT print opened.
TEST_P(ScanPaymentTest, AConfirmationOfAPaymentReleasedAtAnotherDeskRecordsNothing)
{
    // Each way with 是 to the question it asks before recording.
    const struct {
        const char *way;
        std::function<void(QWidget *, msg::Recorder &)> press;
    } ways[] = {
        {"e-invoice", [](QWidget *w, msg::Recorder &) {
             ui::click(w, QStringLiteral("Option2(0)"));
             ui::click(w, QStringLiteral("Command12"));
         }},
        {"不记录票据信息", [](QWidget *w, msg::Recorder &r) {
             ui::click(w, QStringLiteral("Option2(1)"));
             choose(w, "Combo4", QStringLiteral("不记录票据信息"));
             r.answer(msg::Yes);
             ui::click(w, QStringLiteral("Command12"));
         }},
        {"paper bill", [](QWidget *w, msg::Recorder &r) {
             ui::click(w, QStringLiteral("Option2(1)"));
             choose(w, "Combo4", QStringLiteral("增值税普通发票"), true);
             r.answer(msg::Yes);
             ui::click(w, QStringLiteral("Command12"));
         }},
    };
    int n = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        ++n;
        const QString order = QStringLiteral("T%1").arg(n), merchant = QStringLiteral("M%1").arg(n);
        http.setHandler([&](const FakeHttpRequest &r) {
            return FakeHttpResponse::text(r.path == "/pay" ? paidReply(order, merchant) : issuedReply(QStringLiteral("00012347")));
        });
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        frm停车费收费 *here = openDesk();
        scanAt(here);
        ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");

        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
        frm停车费收费 *there = openDesk();
        shown.clear();
        releaseAt(there);
        ASSERT_TRUE(shown.last().startsWith("已解除 3 个月份的扫码收款标记")) << shown.texts().join(u'\n').toStdString();
        closeDesk(there);

        const qsizetype requests = http.requests().size();
        shown.clear();
        const ui::ModalCloser closer(here);
        {
            msg::Recorder inner;
            way.press(here, inner);
            EXPECT_EQ(inner.texts().size(), 1) << inner.texts().join(u'\n').toStdString();
            const QString told = inner.last();
            EXPECT_TRUE(told.startsWith(QStringLiteral("这笔扫码收款（交易单号 %1，商户订单号 %2）已由 %3 于 2026-12-14 10:05 "
                                                       "在其他工作站解除")
                                            .arg(order, merchant, gUserName)) &&
                        told.contains("原因：顾客要求退款") && told.contains("收款没有记录"))
                << told.toStdString();
        }
        EXPECT_FALSE(closer.opened);
        EXPECT_EQ(http.requests().size(), requests);
        EXPECT_EQ(collected(), 9);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612') "
                                       "AND ZJ_SKRQ IS NULL AND 收款方式 IS NULL")),
                  3);
        EXPECT_TRUE(here->state().scanPaidReceivables.isEmpty());
        closeDesk(here);
    }
}

// The release refused because the payment was confirmed at another
// workstation while this one asked (on PostgreSQL the confirmation commits
// while the release waits for the months): the cashier is told who
// confirmed it, and nothing is released or recorded.
TEST_P(ScanPaymentTest, AReleaseAfterTheConfirmationAtAnotherDeskIsToldAndReleasesNothing)
{
    if (!isPostgres())
        GTEST_SKIP() << "the confirmation must land while the release runs: PostgreSQL";
    ScanPayRecord rec;
    rec.result.jyddh = QStringLiteral("T1");
    rec.result.shddh = QStringLiteral("M1");
    rec.result.ssje = Money::fromYuan(900);
    rec.officeCode = QStringLiteral("01");
    rec.wallet = Wallet::WeChat;
    rec.DJ_ID = 1;
    for (qint64 id : dueMonths()) {
        ReceivableRow row;
        row.ZJ_ID = id;
        const auto r = db::first(QStringLiteral("SELECT ZJ_CNY, ZJ_LX, ZJ_JE FROM WYZJ WHERE ZJ_ID = ?"), {id});
        row.年月 = r->text(QStringLiteral("ZJ_CNY"));
        row.ZJ_LX = r->text(QStringLiteral("ZJ_LX"));
        row.金额 = r->money(QStringLiteral("ZJ_JE"));
        rec.receivables << row;
    }
    ASSERT_EQ(RecordScanPayment(rec), 3);
    frm停车费收费 *there = openDesk();
    {
        OtherWorkstation other({{QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款方式 = '微信支付', 收款人 = '李强' "
                                                "WHERE 交易订单号 = 'T1'"),
                                 {}}});
        releaseAt(there);
        EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(shown.last().contains("已由 李强 于 2026-12-14 收费确认，扫码收款标记没有解除")) << shown.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NOT NULL")), 3);
}

// A release takes all of the payment's months or none: with one of them
// collected meanwhile, or held by a request of unknown outcome, nothing is
// released and nothing recorded, and the outcome says why.
TEST_P(ScanPaymentTest, AReleaseIsAllOfThePaymentsMonthsOrNone)
{
    const QList<qint64> months = dueMonths();
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612')"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T1', 'M1', 900, 1)"));
    const auto release = [] {
        return ReleaseScanStamp(1, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("退款"), QStringLiteral("李强"),
                                QDateTime(QDate(2026, 12, 14), QTime(10, 5)));
    };
    const auto nothingReleased = [&] {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);
    };

    // One month confirmed (collected with the payment's numbers).
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款人 = '王五' WHERE ZJ_ID = ?"), {months.at(1)});
    ScanRelease r = release();
    EXPECT_EQ(r.outcome, ScanRelease::Outcome::Confirmed);
    EXPECT_EQ(r.collectedBy, "王五");
    EXPECT_EQ(r.collectedOn, QDate(2026, 12, 14));
    nothingReleased();

    // One month held by an e-invoice whose outcome is not known.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL WHERE ZJ_ID = ?"), {months.at(1)});
    Hold h;
    h.类型 = hold::eInvoice();
    h.DJ_ID = 1;
    h.receivables = {months.at(2)};
    h.明细 = QStringLiteral("付款人 郑浩，金额 300.00 元");
    h.发生时间 = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 held = RecordHold(h);
    r = release();
    EXPECT_EQ(r.outcome, ScanRelease::Outcome::Held);
    EXPECT_TRUE(r.heldBy.contains("付款人 郑浩")) << r.heldBy.toStdString();
    nothingReleased();

    // Settled, the release takes all three, with the months as rows too.
    SettleHold(held, QStringLiteral("张敏"), QStringLiteral("已核实没有开出发票"), QDateTime(QDate(2026, 12, 14), QTime(9, 10)));
    r = release();
    EXPECT_EQ(r.outcome, ScanRelease::Outcome::Released);
    EXPECT_EQ(r.months, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收 a JOIN 扫码收款解除记录 r ON r.ID = a.解除ID "
                                   "WHERE r.交易单号 = 'T1'")),
              3);
    // Released before: a second release finds nothing open.
    EXPECT_EQ(release().outcome, ScanRelease::Outcome::NotOpen);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录")), 1);
}

// A scan of unknown outcome that was in fact paid: the cashier records the
// payment found on the merchant's statement (its numbers and amount), the
// months are stamped with it and the attempt settled with who, when and the
// answer, all at once; "收款确定及发票处理" then confirms exactly those months
// by that method. A wrong amount or a number already recorded is refused
// with a message, and Esc leaves with nothing recorded. Every question that
// records opens with 否.
TEST_P(ScanPaymentTest, AnUnknownScanFoundPaidIsRecordedAndConfirmedAsAScan)
{
    http.setHandler([](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::silence() : FakeHttpResponse::text(issuedReply(QStringLiteral("00012348")));
    });
    frm停车费收费 *w = openDesk();
    scanAt(w);
    ASSERT_TRUE(shown.last().startsWith("扫码支付结果未知")) << shown.last().toStdString();
    // Another payer's payment already recorded under T7 and M7.
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID) VALUES ('T7', 'M7', 300, 2)"));
    ui::click(w, QStringLiteral("Option2(0)"));

    PaidScanFiller filler(w);
    const auto fill = [this](const char *order, const char *merchant, const char *amount, bool yes) {
        return [=, this](PaidScanDialog *d) {
            EXPECT_TRUE(d->paidAttempt->text().contains("134567890123456789") && d->paidAttempt->text().contains("202610"))
                << d->paidAttempt->text().toStdString();
            EXPECT_EQ(d->paidChannel->currentText(), "微信");
            ui::setText(d, QStringLiteral("paidOrder"), QString::fromUtf8(order));
            ui::setText(d, QStringLiteral("paidMerchantOrder"), QString::fromUtf8(merchant));
            ui::setText(d, QStringLiteral("paidAmount"), QString::fromUtf8(amount));
            if (yes)
                shown.answer(msg::Yes);
            ui::click(d, QStringLiteral("paidRecord"));
        };
    };

    // Enter in a box records nothing; Esc leaves: nothing recorded, the
    // attempt still holds the months.
    filler.actions << [](PaidScanDialog *d) {
        ui::setText(d, QStringLiteral("paidOrder"), QStringLiteral("T9"));
        ui::setText(d, QStringLiteral("paidMerchantOrder"), QStringLiteral("M9"));
        ui::setText(d, QStringLiteral("paidAmount"), QStringLiteral("900"));
        QTest::keyClick(d->paidAmount, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->result(), 0);
        QTest::keyClick(d, Qt::Key_Escape);
    };
    shown.clear();
    shown.answer(msg::No);    // not verified that the customer did not pay
    shown.answer(msg::Yes);   // found paid
    ui::click(w, QStringLiteral("Command16"));   // "线上收款" again
    ASSERT_EQ(filler.opened, 1);
    ASSERT_EQ(shown.shown().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.shown().at(0).defaultNo);
    EXPECT_TRUE(shown.shown().at(1).text.startsWith("已在支付平台或商户对账单上查到这笔扫码支付的付款吗")) << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 1);
    EXPECT_FALSE(ui::control<QFrame>(w, QStringLiteral("Picture2"))->isVisible());

    // A wrong amount, then numbers already recorded, then 否 (the default)
    // to recording, then 是.
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    filler.actions << fill("T9", "M9", "800.00", true) << fill("T7", "M9", "900", true) << fill("T9", "M9", "900", false)
                   << fill("T9", "M9", "900", true);
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_EQ(filler.opened, 5);
    const QStringList texts = shown.texts();
    EXPECT_TRUE(texts.contains("金额 800.00 元与上次扫码支付的金额 900.00 元不符，没有登记。请核对商户对账单"))
        << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains("交易单号 T7、商户订单号 M7 的收款已有记录（黄丽，登记ID 2，金额 300.00 元），不能再次登记。请核对商户对账单"))
        << texts.join(u'\n').toStdString();
    int asked = 0;
    for (const msg::Shown &s : shown.shown())
        if (s.text.startsWith("登记这笔扫码收款")) {
            ++asked;
            EXPECT_TRUE(s.defaultNo);
        }
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(shown.last().startsWith("已登记这笔扫码收款（交易单号 T9，商户订单号 M9，金额 900.00 元）")) << shown.last().toStdString();

    // Recorded as a paid scan, in one go.
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(h->text(QStringLiteral("核实人")), gUserName);
    EXPECT_EQ(h->dateTime(QStringLiteral("核实时间")), QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    EXPECT_EQ(h->text(QStringLiteral("核实结果")), "已核实顾客已付款，登记为扫码收款（交易单号 T9）");
    const auto t = db::first(QStringLiteral("SELECT * FROM 微信交易记录 WHERE 交易单号 = 'T9'"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(QStringLiteral("商户订单号")), "M9");
    EXPECT_EQ(t->money(QStringLiteral("实收金额")), Money::fromYuan(900));
    EXPECT_EQ(t->text(QStringLiteral("类型")), "微信扫码支付");
    EXPECT_EQ(t->text(QStringLiteral("渠道")), "微信");
    EXPECT_EQ(t->text(QStringLiteral("管理处代号")), "01");
    EXPECT_EQ(t->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T9' AND 商户订单号 = 'M9' AND ZJ_SKRQ IS NULL")), 3);

    // The window takes it up as after a paid scan: its months ticked, its
    // method chosen; the confirmation records exactly them, by 微信支付.
    EXPECT_EQ(ui::control<QComboBox>(w, QStringLiteral("Combo3"))->currentText(), "微信支付");
    EXPECT_TRUE(ui::control<QPushButton>(w, QStringLiteral("Command12"))->isEnabled());
    EXPECT_FALSE(ui::control<QPushButton>(w, QStringLiteral("Command16"))->isEnabled());
    QList<qint64> ticked = w->state().selectedIds();
    std::sort(ticked.begin(), ticked.end());
    EXPECT_EQ(ticked, dueMonths());
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T9' AND 收款方式 = '微信支付' "
                                   "AND 发票号码 = '00012348' AND ZJ_SKRQ IS NOT NULL")),
              3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(collected(), 12);
}

// A scan dated 2026-12-13 whose answer never came, found paid a week later
// at another desk: the payment is recorded, and its months are collected on
// the date the money was taken as the cashier dated it, not on the day it
// is found or confirmed. That date obeys the closed period: while it is
// closed the confirmation is refused, saying which date and why, and once
// the period is open again it is confirmed, at a third desk (taken up from
// the database), still on that date.
TEST_P(ScanPaymentTest, AScanFoundPaidIsConfirmedOnTheDateItWasSentWith)
{
    http.setHandler([](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::silence() : FakeHttpResponse::text(issuedReply(QStringLiteral("00012348")));
    });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
    choose(w, "Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_TRUE(shown.last().startsWith("扫码支付结果未知")) << shown.last().toStdString();
    closeDesk(w);

    clock_::setFixed(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-15')"));
    frm停车费收费 *other = openDesk();
    ui::click(other, QStringLiteral("Command2"));
    ui::click(other, QStringLiteral("Option2(0)"));
    PaidScanFiller filler(other);
    QString told;
    filler.actions << [&](PaidScanDialog *d) {
        told = d->paidAttempt->text();
        ui::setText(d, QStringLiteral("paidOrder"), QStringLiteral("T9"));
        ui::setText(d, QStringLiteral("paidMerchantOrder"), QStringLiteral("M9"));
        ui::setText(d, QStringLiteral("paidAmount"), QStringLiteral("900"));
        shown.answer(msg::Yes);
        ui::click(d, QStringLiteral("paidRecord"));
    };
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(other, QStringLiteral("Command12"));
    EXPECT_TRUE(told.contains("收款日期 2026-12-13")) << told.toStdString();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T9' AND ZJ_SKRQ IS NULL")), 3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui::control<QDateEdit>(other, QStringLiteral("DTPicker1"))->date(), QDate(2026, 12, 13));
    filler.timer.stop();

    // The period is closed on that date: nothing is confirmed, and the
    // cashier is told which date and what to do.
    shown.clear();
    ui::click(other, QStringLiteral("Command12"));
    EXPECT_TRUE(shown.last().contains("这笔扫码收款的收款日期是 2026-12-13（扫码时的收款日期），该期间已封帐"))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(collected(), 9);
    closeDesk(other);

    sql(QStringLiteral("DELETE FROM 封帐"));
    clock_::setFixed(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    frm停车费收费 *third = openDesk();
    ui::click(third, QStringLiteral("Command2"));
    ui::click(third, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::Yes);   // confirm the payment found unconfirmed
    ui::click(third, QStringLiteral("Command12"));
    ui::click(third, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T9' AND 收款方式 = '微信支付' "
                                   "AND 发票号码 = '00012348' AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 13))}),
              3)
        << shown.texts().join(u'\n').toStdString();
    const auto bill = db::first(QStringLiteral("SELECT 收款日期 FROM 票据 WHERE 票据编号 = '00012348'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->date(QStringLiteral("收款日期")), QDate(2026, 12, 13));
}

// A scan paid at once on a collection date of 2026-12-13, its window closed
// before the confirmation: taken up a week later at another desk, its months
// are collected on the date the money was taken, as at the desk that took it
// (the answered attempt keeps that date), not on the day it is confirmed.
TEST_P(ScanPaymentTest, AScanPaidAtOnceAndConfirmedLaterElsewhereKeepsItsDate)
{
    http.setHandler([](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::text(paidReply(QStringLiteral("T1"), QStringLiteral("M1")))
                                : FakeHttpResponse::text(issuedReply(QStringLiteral("00012349")));
    });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
    choose(w, "Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    // Nothing stands open over the months: the attempt is answered.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    closeDesk(w);

    clock_::setFixed(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    frm停车费收费 *other = openDesk();
    ui::click(other, QStringLiteral("Command2"));
    ui::click(other, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::Yes);   // confirm the payment found unconfirmed
    ui::click(other, QStringLiteral("Command12"));
    EXPECT_EQ(ui::control<QDateEdit>(other, QStringLiteral("DTPicker1"))->date(), QDate(2026, 12, 13));
    ui::click(other, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 收款方式 = '微信支付' "
                                   "AND 发票号码 = '00012349' AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 13))}),
              3)
        << shown.texts().join(u'\n').toStdString();
    const auto bill = db::first(QStringLiteral("SELECT 收款日期 FROM 票据 WHERE 票据编号 = '00012349'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->date(QStringLiteral("收款日期")), QDate(2026, 12, 13));
}

// Paid at once on 2026-12-13 (T1), released at another desk two days later
// (refunded outside the program), scanned again there on 2026-12-15 and paid
// at once (T2), its window closed: taken up at a third desk on 2026-12-20,
// the months are confirmed on the date of the payment that stamps them now,
// never on the released one's nor on the day it is confirmed. With that
// date's period closed the confirmation is refused, saying so.
TEST_P(ScanPaymentTest, APaymentAfterAReleaseIsConfirmedLaterOnItsOwnDate)
{
    QString order = QStringLiteral("T1"), merchant = QStringLiteral("M1");
    http.setHandler([&](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::text(paidReply(order, merchant))
                                : FakeHttpResponse::text(issuedReply(QStringLiteral("00012349")));
    });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
    choose(w, "Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    closeDesk(w);

    clock_::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    frm停车费收费 *there = openDesk();
    shown.clear();
    releaseAt(there);
    ASSERT_TRUE(shown.last().startsWith("已解除 3 个月份的扫码收款标记")) << shown.texts().join(u'\n').toStdString();
    closeDesk(there);
    order = QStringLiteral("T2");
    merchant = QStringLiteral("M2");
    there = openDesk();
    ui::click(there, QStringLiteral("Command2"));
    EXPECT_EQ(ui::control<QDateEdit>(there, QStringLiteral("DTPicker1"))->date(), QDate(2026, 12, 15));
    choose(there, "Combo3", QStringLiteral("微信支付"));
    ui::click(there, QStringLiteral("Command16"));
    ui::setText(there, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(there, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理") << shown.texts().join(u'\n').toStdString();
    closeDesk(there);

    clock_::setFixed(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-15')"));
    frm停车费收费 *third = openDesk();
    ui::click(third, QStringLiteral("Command2"));
    ui::click(third, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(third, QStringLiteral("Command12"));
    EXPECT_EQ(ui::control<QDateEdit>(third, QStringLiteral("DTPicker1"))->date(), QDate(2026, 12, 15));
    shown.clear();
    ui::click(third, QStringLiteral("Command12"));
    EXPECT_TRUE(shown.last().contains("这笔扫码收款的收款日期是 2026-12-15（扫码时的收款日期），该期间已封帐"))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(collected(), 9);
    sql(QStringLiteral("DELETE FROM 封帐"));
    shown.clear();
    ui::click(third, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T2' AND 发票号码 = '00012349' "
                                   "AND ZJ_SKRQ = ?"),
                    {db::dateValue(QDate(2026, 12, 15))}),
              3)
        << shown.texts().join(u'\n').toStdString();
}

// A scan paid at once on 2026-12-13, its confirmation under way when
// another workstation closes the period through 2026-12-15 (after this
// desk's own check, while the cashier reads a question or just before the
// e-invoice request is stored): the write refuses it, and the cashier is told
// the scan's date and what to do, as when the period was closed before.
TEST_P(ScanPaymentTest, APeriodClosedWhileAScanIsConfirmedIsToldWithTheScansDate)
{
    const struct {
        const char *way;
        std::function<void(frm停车费收费 *, msg::Recorder &)> press;
    } ways[] = {
        {"e-invoice", [](frm停车费收费 *w, msg::Recorder &) {
             SetBeforeAttempt([] { db::exec(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-15')")); });
             ui::click(w, QStringLiteral("Option2(0)"));
             ui::click(w, QStringLiteral("Command12"));
             SetBeforeAttempt({});
         }},
        {"不记录票据信息", [](frm停车费收费 *w, msg::Recorder &r) {
             r.whenShown([](const QString &) {
                 if (!db::first(QStringLiteral("SELECT 1 FROM 封帐")))
                     db::exec(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-15')"));
             });
             ui::click(w, QStringLiteral("Option2(1)"));
             choose(w, "Combo4", QStringLiteral("不记录票据信息"));
             r.answer(msg::Yes);
             ui::click(w, QStringLiteral("Command12"));
         }},
    };
    int n = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        ++n;
        const QString order = QStringLiteral("T%1").arg(n), merchant = QStringLiteral("M%1").arg(n);
        http.setHandler([&](const FakeHttpRequest &r) {
            return FakeHttpResponse::text(r.path == "/pay" ? paidReply(order, merchant) : issuedReply(QStringLiteral("00012350")));
        });
        frm停车费收费 *w = openDesk();
        ui::click(w, QStringLiteral("Command2"));
        ui::control<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 12, 13));
        choose(w, "Combo3", QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
        ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
        {
            msg::Recorder inner;
            way.press(w, inner);
            EXPECT_TRUE(inner.last().contains("这笔扫码收款的收款日期是 2026-12-13（扫码时的收款日期），该期间已封帐"))
                << inner.texts().join(u'\n').toStdString();
        }
        EXPECT_EQ(collected(), 9);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = ? AND ZJ_SKRQ IS NULL"), {order}), 3);
        closeDesk(w);
        // Released (refunded) for the next way.
        sql(QStringLiteral("DELETE FROM 封帐"));
        ASSERT_EQ(ReleaseScanStamp(1, order, merchant, QStringLiteral("退款"), gUserName, clock_::now()).outcome,
                  ScanRelease::Outcome::Released);
    }
}

// An e-invoice of unknown outcome found issued on the e-invoice platform:
// the cashier records it (its code and number as the platform shows them,
// and how the money came), and the months it was asked for are collected
// under it, with the bill row and lines an answered request writes, from the
// request as it was sent. Every question opens with 否; Enter in a box
// records nothing; an invoice recorded already, or months that no longer
// make the invoice's lines, are refused with the dialog open again.
TEST_P(ScanPaymentTest, AnUnknownEInvoiceFoundIssuedIsRecordedWithItsMonths)
{
    frm停车费收费 *w = deskWithAnUnknownEInvoice();
    ASSERT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << shown.last().toStdString();
    // The cashier's boxes change meanwhile: the invoice records what was sent.
    const QString payer = ui::text(w, QStringLiteral("Text5(0)"));
    ASSERT_TRUE(payer.startsWith("郑浩")) << payer.toStdString();
    ui::setText(w, QStringLiteral("Text5(0)"), QStringLiteral("另一个付款人"));
    choose(w, "Combo3", QStringLiteral("刷卡"));

    DialogFiller<FoundEInvoiceDialog> filler(w);
    const auto fill = [this](const char *code, const char *number, bool yes) {
        return [=, this](FoundEInvoiceDialog *d) {
            EXPECT_TRUE(d->foundAttempt->text().contains("郑浩") && d->foundAttempt->text().contains("202610"))
                << d->foundAttempt->text().toStdString();
            ui::setText(d, QStringLiteral("foundCode"), QString::fromUtf8(code));
            ui::setText(d, QStringLiteral("foundNumber"), QString::fromUtf8(number));
            choose(d, "foundMethod", QStringLiteral("现金"));
            if (yes)
                shown.answer(msg::Yes);
            ui::click(d, QStringLiteral("foundRecord"));
        };
    };
    // Enter in a box records nothing; Esc leaves.
    filler.actions << [](FoundEInvoiceDialog *d) {
        // The method the request was sent with, not to be chosen again.
        EXPECT_EQ(d->foundMethod->currentText(), "现金");
        EXPECT_EQ(d->foundMethod->count(), 1);
        EXPECT_FALSE(d->foundMethod->isEnabled());
        ui::setText(d, QStringLiteral("foundCode"), QStringLiteral("044031900111"));
        ui::setText(d, QStringLiteral("foundNumber"), QStringLiteral("00001234"));
        QTest::keyClick(d->foundNumber, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->result(), 0);
        QTest::keyClick(d, Qt::Key_Escape);
    };
    const QString unknownQuestion = QStringLiteral("上次电子发票开具的结果未知");
    shown.clear();
    shown.answer(msg::No);    // not verified that no invoice was issued
    shown.answer(msg::Yes);   // found issued
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(filler.opened, 1);
    ASSERT_EQ(shown.shown().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.shown().at(0).text.startsWith(unknownQuestion));
    EXPECT_TRUE(shown.shown().at(0).text.contains("否：先不开票（已查到开出的，接下来可以登记这张发票）"));
    EXPECT_TRUE(shown.shown().at(1).text.startsWith("已在电子发票平台查到这张电子发票已经开出吗？")) << shown.last().toStdString();
    for (const msg::Shown &box : shown.shown())
        EXPECT_TRUE(box.defaultNo) << box.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111'")), 0);

    // A code that is no e-invoice's (a paper book's batch number) is refused
    // in the dialog; 否 (the default) to recording, then 是.
    filler.actions << fill("FP2026-0101", "00012004", false)
                   << fill("044031900111", "00001234", false)
                   << fill("044031900111", "00001234", true);
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(filler.opened, 4);
    const QStringList texts = shown.texts();
    EXPECT_TRUE(texts.contains("发票代码“FP2026-0101”不是电子发票的发票代码：发票代码是10位或12位数字（全电发票没有发票代码，不用填写）。"
                               "请按电子发票平台上这张发票的记录填写"))
        << texts.join(u'\n').toStdString();
    int asked = 0;
    for (const msg::Shown &box : shown.shown())
        if (box.text.startsWith("登记这张电子发票")) {
            ++asked;
            EXPECT_TRUE(box.defaultNo);
        }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票代码 044031900111，号码 00001234），它所开的月份已按这张发票收款。");

    // Recorded as the answered request would have been, from what was sent.
    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = '044031900111' AND 票据编号 = '00001234'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->text("付款人"), payer);
    EXPECT_EQ(bill->money("金额"), Money::fromYuan(900));
    EXPECT_EQ(bill->toInt("DJ_ID"), 1);
    EXPECT_EQ(bill->text("收款方式"), "现金");
    EXPECT_EQ(bill->text("管理处"), "01");
    EXPECT_EQ(bill->toInt("预开"), 0);
    EXPECT_EQ(bill->toInt("无需打印票据"), 0);
    const auto line = db::first(QStringLiteral("SELECT * FROM 票据开票数据 WHERE 票据ID = ?"), {bill->toInt("ID")});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text("摘要"), "202610,202611,202612");
    EXPECT_EQ(line->text("收费项目代号"), "0301");
    EXPECT_EQ(line->money("金额"), Money::fromYuan(900));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = '044031900111'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00001234' AND 票据入库单编号 = '044031900111' "
                                   "AND 收款方式 = '现金' AND 收入 = 300 AND ZJ_SKRQ IS NOT NULL")),
              3);
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(h->text("核实人"), gUserName);
    EXPECT_EQ(h->dateTime("核实时间"), QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    EXPECT_EQ(h->text("核实结果"), "已核实发票已开出，登记为电子发票（发票代码 044031900111，号码 00001234）");
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(collected(), 12);
    // The payer is listed anew: nothing of these months is due.
    EXPECT_TRUE(w->state().selectedIds().isEmpty());
}

// An e-invoice code typed as a paper book's batch number (a paper VAT
// batch is numbered with digits as an invoice code is): whether the book is
// drawn by a department or only of a paper bill type, the invoice is not
// filed in the book; the request stays open, to be recorded under its own
// code.
TEST_P(ScanPaymentTest, AFoundEInvoiceIsNotFiledInAPaperBook)
{
    frm停车费收费 *w = deskWithAnUnknownEInvoice();
    // A book of VAT invoices drawn by the office, and a book of paper
    // receipts not drawn by any department.
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控, 入库时间) VALUES ('4400202130', 'FP01', 0, '2026-01-04 10:00:00')"));
    sql(QStringLiteral("INSERT INTO 票据领用清单 (ID, 领用记录编号, 入库单编号, 核销日期, 归还日期) VALUES (200090, 'LY2026-01', '4400202130', NULL, NULL)"));
    sql(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控, 入库时间) VALUES ('044031900900', 'SJ01', 0, '2026-01-04 10:00:00')"));
    const int bills = count(QStringLiteral("SELECT COUNT(*) FROM 票据"));
    DialogFiller<FoundEInvoiceDialog> filler(w);
    const auto fill = [this](const char *code, const char *number) {
        return [=, this](FoundEInvoiceDialog *d) {
            ui::setText(d, QStringLiteral("foundCode"), QString::fromUtf8(code));
            ui::setText(d, QStringLiteral("foundNumber"), QString::fromUtf8(number));
            choose(d, "foundMethod", QStringLiteral("现金"));
            shown.answer(msg::Yes);
            ui::click(d, QStringLiteral("foundRecord"));
        };
    };
    filler.actions << fill("4400202130", "00099999") << fill("044031900900", "00000001")
                   << [](FoundEInvoiceDialog *d) { QTest::keyClick(d, Qt::Key_Escape); };
    shown.clear();
    shown.answer(msg::No);    // not verified that no invoice was issued
    shown.answer(msg::Yes);   // found issued
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(filler.opened, 3);
    const QStringList texts = shown.texts();
    for (const char *book : {"4400202130 是纸质票据（FP01 增值税普通发票）", "044031900900 是纸质票据（SJ01 停车费收据）"})
        EXPECT_TRUE(texts.contains(QStringLiteral("发票代码 %1入库单的编号，不是电子发票的发票代码，"
                                                  "电子发票不能登记在这个入库单中，没有登记。请核对发票代码")
                                       .arg(QString::fromUtf8(book))))
            << book << "\n" << texts.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据")), bills);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00099999' OR 入库单编号 = '044031900900'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);
    EXPECT_EQ(collected(), 9);
}

// An e-invoice of unknown outcome found issued, over months that meanwhile
// carry a bill out (issued in advance, or printed and not recorded) or a
// scan payment: recording it would make a second valid bill for a month, or
// bill a scan-paid month again. It is refused and writes nothing: no bill
// row, the months unpaid, the request still open.
TEST_P(ScanPaymentTest, AFoundEInvoiceOverMonthsCarryingABillOutOrAScanIsRefused)
{
    frm停车费收费 *w = deskWithAnUnknownEInvoice();
    const auto attempt = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL"));
    ASSERT_TRUE(attempt);
    const struct {
        const char *meanwhile;
        std::function<void()> apply, undo;
    } cases[] = {
        {"a bill issued in advance",
         [&] {
             sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-14 09:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1 WHERE ID = 200004"));
             sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                                "WHERE ZJ_ID IN (200010, 200011, 200012)"));
         },
         [&] {
             sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
             sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL, DJ_ID = NULL WHERE ID = 200004"));
         }},
        {"a bill printed and not recorded",
         [&] {
             PrintedBill paper;
             paper.DJ_ID = 1;
             paper.receivables = {200011};
             paper.amount = Money::fromYuan(300);
             paper.batch = QStringLiteral("FP2026-0101");
             paper.number = QStringLiteral("00012005");
             paper.what = QStringLiteral("票据已打印，收款没有记录");
             paper.user = QStringLiteral("李强");
             paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
             KeepPrintedBill(paper);
         },
         [&] {
             sql(QStringLiteral("DELETE FROM 待核实事项应收 WHERE 事项ID IN (SELECT ID FROM 待核实事项 WHERE 类型 = '已打印票据')"));
             sql(QStringLiteral("DELETE FROM 待核实事项 WHERE 类型 = '已打印票据'"));
         }},
        {"a scan payment",
         [&] {
             sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) SELECT 'T8', 'M8', ZJ_JE, DJ_ID, "
                                "'微信' FROM WYZJ WHERE ZJ_ID = 200012"));
             sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T8', 商户订单号 = 'M8' WHERE ZJ_ID = 200012"));
         },
         [&] {
             sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = 200012"));
             sql(QStringLiteral("DELETE FROM 微信交易记录 WHERE 交易单号 = 'T8'"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meanwhile);
        c.apply();
        FoundEInvoice found;
        found.hold = attempt->toInt(QStringLiteral("ID"));
        found.发票代码 = QStringLiteral("044031900111");
        found.发票号码 = QStringLiteral("00001234");
        found.收款方式 = QStringLiteral("现金");
        found.user = gUserName;
        found.when = QDateTime(QDate(2026, 12, 14), QTime(11, 0));
        const FoundEInvoiceRecorded done = collection::RecordFoundEInvoice(found);
        EXPECT_FALSE(done.refusal.isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111'")), 0);
        EXPECT_EQ(collected(), 9);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL")), 1);
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        c.undo();
    }
}

// The cashier finds the invoice issued on the e-invoice platform and records
// it at the desk: 否 to "已在电子发票平台核实没有开出…", 是 to "已查到…", the
// code and number typed, 是 to recording it. The dialog shows the method the
// request was sent with and offers no other.
namespace {
void recordFoundAt(frm停车费收费 *w, msg::Recorder &shown, const QString &method, const QString &number)
{
    DialogFiller<FoundEInvoiceDialog> filler(w);
    filler.actions << [&](FoundEInvoiceDialog *d) {
        EXPECT_EQ(d->foundMethod->currentText(), method);
        EXPECT_EQ(d->foundMethod->count(), 1);
        EXPECT_FALSE(d->foundMethod->isEnabled());
        ui::setText(d, QStringLiteral("foundCode"), QStringLiteral("044031900111"));
        ui::setText(d, QStringLiteral("foundNumber"), number);
        shown.answer(msg::Yes);
        ui::click(d, QStringLiteral("foundRecord"));
    };
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(filler.opened, 1);
}
} // namespace

// A scan paid, then its e-invoice (the bill of the scan's confirmation)
// answered too late: the request is stored with the scan it bills, its
// method and wallet. Found issued, it is recorded as exactly that: the
// months collected as paid by that scan, by its method, under that invoice,
// with nothing else sent and no false answer given.
TEST_P(ScanPaymentTest, AScansEInvoiceAnsweredLateIsRecordedAsFoundUnderTheScan)
{
    frm停车费收费 *w = scanThenItsEInvoiceUnanswered();
    ASSERT_FALSE(HasFailure());
    const auto sent = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text("交易单号"), "T1");
    EXPECT_EQ(sent->text("商户订单号"), "M1");
    EXPECT_EQ(sent->text("收款方式"), "微信支付");
    EXPECT_EQ(sent->text("钱包"), "微信");
    EXPECT_EQ(sent->text("收款种类"), KindName(CollectionKind::ScanConfirmation));

    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    recordFoundAt(w, shown, QStringLiteral("微信支付"), QStringLiteral("00001234"));
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票代码 044031900111，号码 00001234），它所开的月份已按这张发票收款。")
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 商户订单号 = 'M1' "
                                   "AND 收款方式 = '微信支付' AND 发票号码 = '00001234' AND 票据入库单编号 = '044031900111' "
                                   "AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(collected(), 12);
    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = '044031900111' AND 票据编号 = '00001234'"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->text("收款方式"), "微信支付");
    EXPECT_EQ(bill->money("金额"), Money::fromYuan(900));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    EXPECT_EQ(http.requests().size(), 2);
    // Nothing is left to confirm: leaving asks nothing.
    shown.clear();
    closeDesk(w);
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

// The same request kept by the program before the columns that say what a
// request was sent for: the database is given them on connecting, and the
// request whose months all carry the order numbers of one scan not yet
// confirmed (no other scan can stamp months a request holds) is given that
// scan, its method and its wallet. Found issued, it records the months as
// paid by that scan under the e-invoice, with no false answer given. The
// same for a database that already has the columns, empty, as the version
// that added them left them.
void ScanPaymentTest::earlierRequestIsRecordedUnderItsScan(bool columnsAddedEmpty)
{
    frm停车费收费 *w = scanThenItsEInvoiceUnanswered();
    ASSERT_FALSE(HasFailure());
    if (columnsAddedEmpty) {
        sql(QStringLiteral("UPDATE 待核实事项 SET 收款种类 = NULL, 收款方式 = NULL, 钱包 = NULL, 交易单号 = NULL, 商户订单号 = NULL "
                           "WHERE 类型 = '电子发票'"));
    } else {
        // The earlier schema: the request as it kept it, without those columns.
        for (const char *column : {"收款种类", "收款方式", "钱包", "交易单号", "商户订单号"})
            sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN %1").arg(QString::fromUtf8(column)));
    }
    schema::addMissingTables();
    schema::addMissingTables();
    const auto sent = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text("交易单号"), "T1");
    EXPECT_EQ(sent->text("商户订单号"), "M1");
    EXPECT_EQ(sent->text("收款方式"), "微信支付");
    EXPECT_EQ(sent->text("钱包"), "微信");

    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    recordFoundAt(w, shown, QStringLiteral("微信支付"), QStringLiteral("00001234"));
    EXPECT_EQ(shown.last(), "已登记这张电子发票（发票代码 044031900111，号码 00001234），它所开的月份已按这张发票收款。")
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 商户订单号 = 'M1' "
                                   "AND 收款方式 = '微信支付' AND 发票号码 = '00001234' AND 票据入库单编号 = '044031900111' "
                                   "AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    shown.clear();
    closeDesk(w);
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

TEST_P(ScanPaymentTest, AScansEInvoiceKeptByTheEarlierProgramIsRecordedUnderItsScanAfterTheUpgrade)
{
    earlierRequestIsRecordedUnderItsScan(false);
}

TEST_P(ScanPaymentTest, AScansEInvoiceKeptWithItsColumnsLeftEmptyIsRecordedUnderItsScanAfterTheUpgrade)
{
    earlierRequestIsRecordedUnderItsScan(true);
}

// An e-invoice request kept by the earlier program over months that carry no
// scan is left as it was: no scan, method or wallet is guessed for it.
TEST_P(ScanPaymentTest, AnEarlierEInvoiceRequestOverMonthsOfNoScanIsLeftAsItWas)
{
    frm停车费收费 *w = deskWithAnUnknownEInvoice();
    const qint64 attempt = db::scalar(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL")).toLongLong();
    for (const char *column : {"收款种类", "收款方式", "钱包", "交易单号", "商户订单号"})
        sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN %1").arg(QString::fromUtf8(column)));
    schema::addMissingTables();
    const auto row = db::first(QStringLiteral("SELECT 交易单号, 收款方式, 钱包 FROM 待核实事项 WHERE ID = ?"), {attempt});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isNull(0));
    EXPECT_TRUE(row->isNull(1));
    EXPECT_TRUE(row->isNull(2));
    Q_UNUSED(w);
}

// A bill out over the months when the e-invoice went (issued in advance,
// said not taken back; or kept as printed, said not voided), and the
// e-invoice answered too late: the answers are stored with the request, and
// the invoice found issued settles the bill out as they said, in the same
// transaction as its recording: the bill issued in advance voided with the
// answer as its reason, the kept bill settled with it (its number voided).
TEST_P(ScanPaymentTest, AnEInvoiceFoundIssuedSettlesTheBillsOutAsTheyWereAnsweredWhenItWent)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    const struct {
        const char *billOut;
        std::function<void()> apply;
        QString question;   // the last question before the request goes
    } cases[] = {
        {"issued in advance",
         [&] {
             sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' "
                                "WHERE ID = 200004"));
             sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                                "WHERE ZJ_ID IN (200010, 200011, 200012)"));
         },
         QStringLiteral("预开票据 FP2026-0101 00012004 是否已经收回作废？")},
        {"kept as printed",
         [&] {
             PrintedBill paper;
             paper.DJ_ID = 1;
             paper.receivables = {200010, 200011, 200012};
             paper.amount = Money::fromYuan(900);
             paper.batch = QStringLiteral("FP2026-0101");
             paper.number = QStringLiteral("00012004");
             paper.what = QStringLiteral("票据已打印，收款没有记录");
             paper.user = QStringLiteral("李强");
             paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
             KeepPrintedBill(paper);
         },
         QStringLiteral("票据 FP2026-0101 00012004 是否已经作废？")},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.billOut);
        if (round++ > 0) {
            // The next case starts from the months due again.
            sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                               "票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
            sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 入库单编号 = '044031900111'"));
            sql(QStringLiteral("DELETE FROM 票据 WHERE 入库单编号 = '044031900111'"));
            sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL, DJ_ID = NULL, 开票部门编号 = NULL, "
                               "作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL WHERE ID = 200004"));
        }
        c.apply();
        frm停车费收费 *w = openDesk();
        ui::click(w, QStringLiteral("Command2"));
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(0)"));
        shown.clear();
        shown.answer(msg::No);    // not recorded under it
        shown.answer(msg::Yes);   // another e-invoice
        shown.answer(msg::No);    // not taken back / not voided
        ui::click(w, QStringLiteral("Command12"));
        ASSERT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(shown.texts().at(shown.texts().size() - 2).startsWith(c.question)) << shown.texts().join(u'\n').toStdString();
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项票据 t JOIN 待核实事项 h ON h.ID = t.事项ID "
                                       "WHERE h.类型 = '电子发票' AND h.核实时间 IS NULL AND t.答复 = '再开具一张电子发票'")),
                  1);

        // Found issued: recorded, and the bill out settled as answered.
        recordFoundAt(w, shown, QStringLiteral("现金"), QStringLiteral("0000123") + QString::number(round));
        EXPECT_TRUE(shown.last().startsWith("已登记这张电子发票")) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 票据入库单编号 = '044031900111' "
                                       "AND 收款方式 = '现金' AND ZJ_SKRQ IS NOT NULL")),
                  3);
        const db::Row out = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
        EXPECT_FALSE(out.isNull("作废日期"));
        if (round == 1)
            EXPECT_EQ(out.text("作废原因"), "再开具一张电子发票");
        else
            EXPECT_EQ(db::first(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 类型 = '已打印票据'"))->text(0), "再开具一张电子发票");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        closeDesk(w);
    }
}

// "预开票据 … 是否已经收回作废？" (and "票据 … 是否已经作废？") says on its
// buttons what each answer does and opens on 取消: Enter, Esc and the frame
// leave with nothing recorded and nothing sent, the bill still out.
TEST_P(ScanPaymentTest, EnterOrEscOnWhetherABillOutCameBackSendsAndRecordsNothing)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' "
                       "WHERE ID = 200004"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(issuedReply(QStringLiteral("00012348"))); });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(0)"));
    shown.clear();
    shown.answer(msg::No);    // not recorded under it
    shown.answer(msg::Yes);   // another e-invoice; then the question is left (Enter, Esc)
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.shown().size(), 3) << shown.texts().join(u'\n').toStdString();
    const msg::Shown &asked = shown.shown().last();
    EXPECT_TRUE(asked.text.startsWith("预开票据 FP2026-0101 00012004 是否已经收回作废？")) << asked.text.toStdString();
    EXPECT_TRUE(asked.defaultCancel);
    EXPECT_EQ(asked.buttonTexts, (QStringList{"已收回作废", "没有收回，再开具一张电子发票", "取消"}));
    EXPECT_EQ(http.requests().size(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), 0);
    EXPECT_EQ(collected(), 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 预开 = 1 AND 作废日期 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NULL")), 3);
}

// Two bills out over the months (a print kept and a bill issued in advance)
// and the customer holds only the bill issued in advance: the cashier says
// the kept print was voided (nothing else is asked first), and the
// collection is then offered under the bill the customer holds. No yes to
// a bill nobody wants, nothing sent. 取消 (the default) leaves both as
// they were.
TEST_P(ScanPaymentTest, WithTwoBillsOutTheOneVoidedIsSaidSoAndTheOtherIsTheCollectionsBill)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' "
                       "WHERE ID = 200004"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    PrintedBill paper;
    paper.DJ_ID = 1;
    paper.receivables = {200010, 200011, 200012};
    paper.amount = Money::fromYuan(900);
    paper.batch = QStringLiteral("FP2026-0101");
    paper.number = QStringLiteral("00012005");
    paper.what = QStringLiteral("票据已打印，收款没有记录");
    paper.user = QStringLiteral("李强");
    paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    KeepPrintedBill(paper);
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(issuedReply(QStringLiteral("00012348"))); });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("现金"));
    ui::click(w, QStringLiteral("Option2(0)"));
    const QString several = QStringLiteral("所选月份有多张票据，只有一张还在顾客手中时，才能按那一张记录收款。\n");

    // 取消, the default: nothing.
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.last().startsWith(several + "票据 FP2026-0101 00012005 是否已经作废？")) << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().last().defaultCancel);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);

    // The print voided; the bill issued in advance is the collection's.
    shown.clear();
    shown.answer(msg::Yes);   // 已作废
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_GE(shown.shown().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004")) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).contains("是否按这张票据记录收款？"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND 收款方式 = '现金' "
                                   "AND ZJ_SKRQ IS NOT NULL")),
              3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(db::first(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 类型 = '已打印票据'"))->text(0), "已作废");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200005 AND 作废日期 IS NOT NULL")), 1);
    EXPECT_EQ(http.requests().size(), 0);
}

// An e-invoice sent for a cash collection and found issued is recorded by
// cash, whatever is typed: a wallet's method is a scan's, and the request
// billed none. A request stored before its method was kept offers only
// methods that need no scan, and a wallet's typed anyway is refused.
TEST_P(ScanPaymentTest, AFoundEInvoiceTakesTheMethodItWasSentWithAndNoWalletWithoutItsScan)
{
    frm停车费收费 *w = deskWithAnUnknownEInvoice();
    const qint64 attempt = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL"))->toInt(QStringLiteral("ID"));
    FoundEInvoice found;
    found.hold = attempt;
    found.发票代码 = QStringLiteral("044031900111");
    found.发票号码 = QStringLiteral("00001234");
    found.user = gUserName;
    found.when = QDateTime(QDate(2026, 12, 14), QTime(11, 0));

    // As an older database holds it: no method stored.
    sql(QStringLiteral("UPDATE 待核实事项 SET 收款方式 = NULL, 钱包 = NULL, 收款种类 = NULL WHERE ID = ?"), {attempt});
    found.收款方式 = QStringLiteral("微信支付");
    FoundEInvoiceRecorded done = collection::RecordFoundEInvoice(found);
    EXPECT_EQ(done.refusal, "收款方式“微信支付”是扫码收款，这次电子发票开具没有对应的扫码收款，没有登记。请交财务处理");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111'")), 0);
    EXPECT_EQ(collected(), 9);
    // The dialog offers only the methods that need no scan.
    DialogFiller<FoundEInvoiceDialog> filler(w);
    QStringList offered;
    filler.actions << [&](FoundEInvoiceDialog *d) {
        for (int i = 0; i < d->foundMethod->count(); ++i)
            offered << d->foundMethod->itemText(i);
        EXPECT_TRUE(d->foundMethod->isEnabled());
        d->reject();
    };
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(offered, (QStringList{"现金", "银行转账", "刷卡"}));

    // Stored with its method: that one, whatever is typed.
    sql(QStringLiteral("UPDATE 待核实事项 SET 收款方式 = '现金' WHERE ID = ?"), {attempt});
    done = collection::RecordFoundEInvoice(found);
    EXPECT_TRUE(done.refusal.isEmpty()) << done.refusal.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00001234' AND 收款方式 = '现金' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 收款方式 FROM 票据 WHERE 票据编号 = '00001234'"))->text(0), "现金");
}

// The found-scan dialog presets the channel the attempt was sent through,
// as stored with it.
TEST_P(ScanPaymentTest, AFoundScanIsOfferedWithTheWalletItWasSentThrough)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("支付宝"));
    ui::click(w, QStringLiteral("Command16"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("284567890123456789"));
    Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_TRUE(shown.last().startsWith("扫码支付结果未知")) << shown.last().toStdString();
    EXPECT_EQ(db::first(QStringLiteral("SELECT 钱包 FROM 待核实事项"))->text(0), "支付宝");
    QString preset;
    PaidScanFiller filler(w);
    filler.actions << [&](PaidScanDialog *d) {
        preset = d->paidChannel->currentText();
        d->reject();
    };
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_EQ(filler.opened, 1);
    EXPECT_EQ(preset, "支付宝");
}

// The scan box was opened on months as listed, and another desk then
// collected or discounted one of them: the customer is not charged for the
// months as they were shown. The request is never sent, nothing is stored,
// and the list is read again.
// A desk holds a 支付宝 payment (T1) waiting for its confirmation; another
// desk releases it (refunded outside the program) and takes the same months
// again by 微信 (T2). At the first desk the confirmation takes up T2 and
// records it as paid by T2's own wallet, never by the released payment's.
TEST_P(ScanPaymentTest, APaymentTakenUpOverOneReleasedElsewhereIsConfirmedByItsOwnWallet)
{
    http.setHandler([](const FakeHttpRequest &r) {
        const bool alipay = r.formFields().value(QStringLiteral("type")) == QLatin1String("2");
        return FakeHttpResponse::text(alipay ? paidReply(QStringLiteral("T1"), QStringLiteral("M1"))
                                             : paidReply(QStringLiteral("T2"), QStringLiteral("M2")));
    });
    frm停车费收费 *here = openDesk();
    ui::click(here, QStringLiteral("Command2"));
    choose(here, "Combo3", QStringLiteral("支付宝"));
    ui::click(here, QStringLiteral("Command16"));
    ui::setText(here, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT ui::control<QLineEdit>(here, QStringLiteral("Text3(0)"))->returnPressed();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");

    frm停车费收费 *there = openDesk();
    releaseAt(there);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录 WHERE 交易单号 = 'T1'")), 1);
    scanAt(there);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T2' AND ZJ_SKRQ IS NULL")), 3);
    closeDesk(there);

    shown.clear();
    shown.answer(msg::Yes);   // …是否现在按这笔收款收费确认？
    ui::click(here, QStringLiteral("Command12"));
    ASSERT_EQ(here->state().scanPaid交易单号, "T2") << shown.texts().join(u'\n').toStdString();
    choose(here, "Combo4", QStringLiteral("不记录票据信息"));
    shown.answer(msg::Yes);   // 不记录票据信息：只记录收款，不打印票据。是否继续？
    ui::click(here, QStringLiteral("Command12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T2' AND ZJ_SKRQ IS NOT NULL "
                                   "AND 收款方式 = '微信支付'")),
              3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 收款方式 = '支付宝'")), 0);
}

TEST_P(ScanPaymentTest, AScanOfMonthsChangedAtAnotherDeskSinceTheyWereListedChargesNothing)
{
    const struct {
        const char *change;
        const char *statement;
    } changes[] = {
        {"collected in cash", "UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款方式 = '现金', 收款人 = '李强' "
                              "WHERE DJ_ID = 1 AND ZJ_CNY = '202611'"},
        {"discounted", "UPDATE WYZJ SET ZJ_JE = 250 WHERE DJ_ID = 1 AND ZJ_CNY = '202612'"},
    };   // each on a month the one before left due
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(paidReply("T1", "M1")); });
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        frm停车费收费 *w = openDesk();
        ui::click(w, QStringLiteral("Command2"));
        choose(w, "Combo3", QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
        ASSERT_TRUE(ui::control<QWidget>(w, QStringLiteral("Picture2"))->isVisible());
        sql(QString::fromUtf8(c.statement));
        const qsizetype requests = http.requests().size();
        shown.clear();
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
        EXPECT_EQ(http.requests().size(), requests);
        EXPECT_EQ(shown.last(), "所选应收已在其他地方收款或更改，请重新选择") << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
        EXPECT_TRUE(w->state().scanPaidReceivables.isEmpty());
        closeDesk(w);
    }
}

// A bill printed for one of the months at another desk after the scan box
// opened (kept, its collection not recorded: the customer may have paid
// with it) is asked about at Enter, 否 by default, before the customer is
// charged; 否 sends nothing, and 是 goes on with the scan.
TEST_P(ScanPaymentTest, ABillKeptAtAnotherDeskAfterTheScanBoxOpenedIsAskedAboutBeforeCharging)
{
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::text(paidReply("T1", "M1")); });
    frm停车费收费 *w = openDesk();
    ui::click(w, QStringLiteral("Command2"));
    choose(w, "Combo3", QStringLiteral("微信支付"));
    shown.clear();
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    // A paper bill of the stock, printed at the other desk.
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('RK01', '00001234')"));
    PrintedBill bill;
    bill.DJ_ID = 1;
    bill.receivables = {dueMonths().at(1)};
    bill.amount = Money::fromYuan(300);
    bill.batch = QStringLiteral("RK01");
    bill.number = QStringLiteral("00001234");
    bill.user = QStringLiteral("李强");
    bill.when = clock_::now();
    KeepPrintedBill(bill);
    const auto enter = [&] {
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    };
    shown.clear();
    enter();   // 否, the default
    ASSERT_EQ(shown.shown().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.shown().first().defaultNo);
    EXPECT_TRUE(shown.last().contains("已打印票据 RK01 00001234，收款没有记录")) << shown.last().toStdString();
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码支付'")), 0);

    shown.answer(msg::Yes);
    enter();
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1'")), 3);
}

VT_DB_TESTS(ScanPaymentTest);

namespace {

class ScanStoreTest : public DbTest
{
};

} // namespace

// A hold and a release of sixty months (a long prepaid period) are stored
// whole: the months as rows, and a list that fits its column.
TEST_P(ScanStoreTest, SixtyMonthsAreHeldAndReleasedWhole)
{
    QList<qint64> months;
    QList<ReceivableRow> listed;
    for (int i = 0; i < 60; ++i) {
        const QString month = QStringLiteral("%1%2").arg(2026 + i / 12).arg(i % 12 + 1, 2, 10, QChar(u'0'));
        months << db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (900, '0301', ?, 300)"), {month},
                             QStringLiteral("ZJ_ID"));
        ReceivableRow r;
        r.ZJ_ID = months.last();
        r.年月 = month;
        r.ZJ_LX = QStringLiteral("0301");
        r.金额 = Money::fromYuan(300);
        listed << r;
    }
    Hold h;
    h.类型 = hold::scanPay();
    h.DJ_ID = 900;
    h.receivables = months;
    h.金额 = Money::fromYuan(18000);
    h.明细 = QStringLiteral("金额 18000.00 元，条码 1345，微信支付");
    h.发生时间 = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
    qint64 id = 0;
    ASSERT_NO_THROW(id = RecordHold(h));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 月份 FROM 待核实事项 WHERE ID = ?"), {id}).toString(), "202601-203012 共60个月");
    EXPECT_EQ(OpenHolds(months, {hold::scanPay()}).value(0).receivables.size(), 60);

    ScanPayRecord rec;
    rec.result.jyddh = QStringLiteral("T1");
    rec.result.shddh = QStringLiteral("M1");
    rec.result.ssje = Money::fromYuan(18000);
    rec.wallet = Wallet::WeChat;
    rec.DJ_ID = 900;
    rec.receivables = listed;
    rec.attempt = id;   // the answer came: the attempt is taken back with the stamps
    ASSERT_EQ(RecordScanPayment(rec), 60);
    const ScanRelease r = ReleaseScanStamp(900, QStringLiteral("T1"), QStringLiteral("M1"), QStringLiteral("退款"),
                                           QStringLiteral("李强"), QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    EXPECT_EQ(r.outcome, ScanRelease::Outcome::Released);
    EXPECT_EQ(r.months, 60);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 月份 FROM 扫码收款解除记录")).toString(), "202601-203012 共60个月");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录应收")).toInt(), 60);
}

// A scan stamps only months still as the cashier was shown them when the
// payment was taken: one discounted, collected or stamped by another payment
// meanwhile keeps what it has, and the window then says to refund.
TEST_P(ScanStoreTest, AScanStampsOnlyMonthsStillAsListed)
{
    QList<ReceivableRow> listed;
    for (int i = 1; i <= 4; ++i) {
        ReceivableRow r;
        r.年月 = QStringLiteral("20260%1").arg(i);
        r.ZJ_LX = QStringLiteral("0301");
        r.金额 = Money::fromYuan(300);
        r.ZJ_ID = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (900, '0301', ?, 300)"), {r.年月},
                             QStringLiteral("ZJ_ID"));
        listed << r;
    }
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_CNY = '202601'"));
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-01-05' WHERE ZJ_CNY = '202602'"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T0', 'M0', 300, 900, '微信')"));
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T0', 商户订单号 = 'M0' WHERE ZJ_CNY = '202603'"));
    ScanPayRecord rec;
    rec.result.jyddh = QStringLiteral("T1");
    rec.result.shddh = QStringLiteral("M1");
    rec.result.ssje = Money::fromYuan(1200);
    rec.wallet = Wallet::WeChat;
    rec.DJ_ID = 900;
    rec.receivables = listed;
    EXPECT_EQ(RecordScanPayment(rec), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT ZJ_CNY FROM WYZJ WHERE 交易订单号 = 'T1'")).toString(), "202604");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = 'T1'")).toInt(), 1);
}

// A scan that charged for months another desk took meanwhile keeps what its
// stamped months do not cover as an open matter of the payer, to pay back.
// Recorded paid back, the payment's release is of the rest only; released
// first, the release pays it back whole and closes the overcharge with it.
TEST_P(ScanStoreTest, AnOverchargeIsKeptUntilPaidBackAndNeverPaidBackTwice)
{
    const QDateTime when(QDate(2026, 1, 5), QTime(10, 0));
    enum class Way { PaidBackFirst, ReleasedWithItOpen, PaidBackElsewhereWhileReleased };
    for (const Way way : {Way::PaidBackFirst, Way::ReleasedWithItOpen, Way::PaidBackElsewhereWhileReleased}) {
        SCOPED_TRACE(way == Way::PaidBackFirst        ? "paid back, then released"
                     : way == Way::ReleasedWithItOpen ? "released with the overcharge open"
                                                      : "paid back at another desk while released here");
        const bool paidBackFirst = way != Way::ReleasedWithItOpen;
        const qint64 dj = way == Way::PaidBackFirst ? 900 : way == Way::ReleasedWithItOpen ? 901 : 902;
        const QString order = QStringLiteral("T%1").arg(dj), merchant = QStringLiteral("M%1").arg(dj);
        QList<ReceivableRow> listed;
        for (int i = 1; i <= 3; ++i) {
            ReceivableRow r;
            r.年月 = QStringLiteral("20260%1").arg(i);
            r.ZJ_LX = QStringLiteral("0301");
            r.金额 = Money::fromYuan(300);
            r.ZJ_ID = db::insert(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, '0301', ?, 300)"),
                                 {dj, r.年月}, QStringLiteral("ZJ_ID"));
            listed << r;
        }
        // Two of them collected in cash at another desk meanwhile.
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-01-05', 收款方式 = '现金' WHERE DJ_ID = ? AND ZJ_CNY <> '202603'"), {dj});
        ScanPayRecord rec;
        rec.result.jyddh = order;
        rec.result.shddh = merchant;
        rec.result.ssje = Money::fromYuan(900);
        rec.wallet = Wallet::WeChat;
        rec.DJ_ID = dj;
        rec.receivables = listed;
        rec.user = QStringLiteral("李强");
        rec.when = when;
        ASSERT_EQ(RecordScanPayment(rec), 1);
        const QList<Hold> over = OpenScanOvercharges(dj);
        ASSERT_EQ(over.size(), 1);
        EXPECT_EQ(over.first().金额, Money::fromYuan(600));
        EXPECT_EQ(over.first().交易单号, order);
        EXPECT_EQ(over.first().商户订单号, merchant);
        EXPECT_EQ(over.first().月份, "202601,202602");
        EXPECT_EQ(over.first().经办人, "李强");
        if (way == Way::PaidBackFirst) {
            EXPECT_TRUE(SettleScanOvercharge(over.first().ID, QStringLiteral("王芳"), when));
            EXPECT_FALSE(SettleScanOvercharge(over.first().ID, QStringLiteral("李强"), when));   // the first answer stays
            EXPECT_TRUE(OpenScanOvercharges(dj).isEmpty());
        }
        if (way == Way::PaidBackElsewhereWhileReleased) {
            // The other desk's answer commits once the release waits for it
            // (PostgreSQL): the release is then of the rest, never of the
            // overcharge a second time.
            OtherWorkstation other({{QStringLiteral("UPDATE 待核实事项 SET 核实人 = '张敏', 核实时间 = ?, 核实结果 = '已在程序之外退还给顾客' "
                                                    "WHERE ID = ?"),
                                     {db::dateTimeValue(when), over.first().ID}}});
            EXPECT_EQ(ReleaseScanStamp(dj, order, merchant, QStringLiteral("退款"), QStringLiteral("王芳"), when).outcome,
                      ScanRelease::Outcome::Released);
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        } else {
            EXPECT_EQ(ReleaseScanStamp(dj, order, merchant, QStringLiteral("退款"), QStringLiteral("王芳"), when).outcome,
                      ScanRelease::Outcome::Released);
        }
        EXPECT_EQ(db::first(QStringLiteral("SELECT 金额 FROM 扫码收款解除记录 WHERE 交易单号 = ?"), {order})->money(QStringLiteral("金额")),
                  Money::fromYuan(paidBackFirst ? 300 : 900));
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 交易单号 = ?"), {order}).toString(),
                  paidBackFirst ? "已在程序之外退还给顾客" : "随扫码收款解除一并退还");
        EXPECT_TRUE(OpenScanOvercharges(dj).isEmpty());
    }
}

VT_DB_TESTS(ScanStoreTest);

// The month list of a hold or release: whole while it fits its column,
// else the runs of consecutive months and the count, and never longer than
// the column.
TEST(MonthsTextTest, ShortensOnlyWhatDoesNotFit)
{
    const auto monthsFrom = [](int year, int month, int n, int step = 1) {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const int m = month - 1 + i * step;
            out << QStringLiteral("%1%2").arg(year + m / 12).arg(m % 12 + 1, 2, 10, QChar(u'0'));
        }
        return out;
    };
    const int limit = dbtext::columnLength(QStringLiteral("待核实事项"), QStringLiteral("月份"));
    ASSERT_EQ(limit, 400);
    EXPECT_EQ(MonthsText({"202610", "202611", "202612"}, limit), "202610,202611,202612");
    EXPECT_EQ(MonthsText(monthsFrom(2026, 1, 57), limit).size(), 57 * 7 - 1);   // the longest list that fits whole
    EXPECT_EQ(MonthsText(monthsFrom(2026, 1, 58), limit), "202601-203010 共58个月");
    EXPECT_EQ(MonthsText(monthsFrom(2026, 11, 3) + monthsFrom(2027, 6, 60), limit), "202611-202701,202706-203205 共63个月");
    // Every other month: no runs; as many as fit, and the count.
    const QString gaps = MonthsText(monthsFrom(2026, 1, 80, 2), limit);
    EXPECT_LE(gaps.size(), limit);
    EXPECT_TRUE(gaps.startsWith("202601,202603,")) << gaps.toStdString();
    EXPECT_TRUE(gaps.endsWith("…等共80个月")) << gaps.toStdString();
}

// The amount of a payment found paid is taken to the cent, as the payment
// platform shows it: a figure below a cent is refused in the box, never
// taken and then found to differ from an amount that reads the same.
TEST(PaidScanDialogTest, AnAmountBelowACentIsRefusedInTheBox)
{
    msg::Recorder shown;
    const struct {
        const char *typed;
        bool taken;
    } cases[] = {{"600.001", false}, {"600.0050", false}, {"0.009", false}, {"600.00", true}, {"600.1", true},
                 {"600", true},      {"600.0000", true},  {" 600.50 ", true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        PaidScanDialog d(QStringLiteral("金额 600.00 元"), Wallet::WeChat);
        ui::setText(&d, QStringLiteral("paidOrder"), QStringLiteral("T1"));
        ui::setText(&d, QStringLiteral("paidMerchantOrder"), QStringLiteral("M1"));
        ui::setText(&d, QStringLiteral("paidAmount"), QString::fromUtf8(k.typed));
        shown.clear();
        ui::click(&d, QStringLiteral("paidRecord"));
        EXPECT_EQ(d.result() == QDialog::Accepted, k.taken);
        if (k.taken) {
            EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
            ASSERT_TRUE(d.amount());
            EXPECT_EQ(*d.amount(), d.amount()->rounded(2));
        } else {
            EXPECT_EQ(shown.texts(), QStringList{"金额只能精确到分（最多两位小数），请按支付平台上的金额填写"});
        }
    }
}

// Three matters over one payer's months: a bill out (issued in advance, or
// kept as printed), a scan paid over them after 是 to scanning anyway, and
// the scan's e-invoice (sent after "没有收回" / "没有作废") answered too
// late. Found issued, it closes all of them as they happened: the months
// collected as paid by that scan under that invoice, the bill out settled
// as answered when the request went, nothing left open, no false answer.
TEST_P(ScanPaymentTest, AScansEInvoiceOverABillOutAnsweredLateClosesTheScanAndTheBill)
{
    http.setHandler([](const FakeHttpRequest &r) {
        return r.path == "/pay" ? FakeHttpResponse::text(paidReply(QStringLiteral("T1"), QStringLiteral("M1")))
                                : FakeHttpResponse::silence();
    });
    for (const bool advance : {true, false}) {
        SCOPED_TRACE(advance ? "issued in advance" : "kept as printed");
        if (!advance) {
            sql(QStringLiteral("DELETE FROM 待核实事项票据"));
            sql(QStringLiteral("DELETE FROM 待核实事项应收"));
            sql(QStringLiteral("DELETE FROM 待核实事项"));
            sql(QStringLiteral("DELETE FROM 微信交易记录"));
            sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                               "票据入库单编号 = NULL, 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
            sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 入库单编号 = '044031900111'"));
            sql(QStringLiteral("DELETE FROM 票据 WHERE 入库单编号 = '044031900111'"));
            sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL, DJ_ID = NULL, 开票部门编号 = NULL, "
                               "作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL WHERE ID = 200004"));
            PrintedBill paper;
            paper.DJ_ID = 1;
            paper.receivables = {200010, 200011, 200012};
            paper.amount = Money::fromYuan(900);
            paper.batch = QStringLiteral("FP2026-0101");
            paper.number = QStringLiteral("00012004");
            paper.what = QStringLiteral("票据已打印，收款没有记录");
            paper.user = QStringLiteral("李强");
            paper.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
            KeepPrintedBill(paper);
        } else {
            sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 900, DJ_ID = 1, "
                               "开票部门编号 = 'D01' WHERE ID = 200004"));
            sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                               "WHERE ZJ_ID IN (200010, 200011, 200012)"));
        }
        frm停车费收费 *w = openDesk();
        shown.clear();
        shown.answer(msg::Yes);   // scan anyway, the bill out asked about later
        scanAt(w);
        if (shown.last() != "支付成功，请按[收费确认]按钮，完成票据处理") {
            // Asked first when the box opens: 是 and the scan again.
            shown.answer(msg::Yes);
            ui::click(w, QStringLiteral("Command16"));
            ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
            Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
        }
        ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理") << shown.texts().join(u'\n').toStdString();
        ui::click(w, QStringLiteral("Option2(0)"));
        shown.clear();
        shown.answer(msg::No);    // not recorded under it
        shown.answer(msg::Yes);   // another e-invoice
        shown.answer(msg::No);    // not taken back / not voided
        ui::click(w, QStringLiteral("Command12"));
        ASSERT_TRUE(shown.last().startsWith("电子发票开具结果未知")) << shown.texts().join(u'\n').toStdString();

        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
        recordFoundAt(w, shown, QStringLiteral("微信支付"), advance ? QStringLiteral("00001234") : QStringLiteral("00001235"));
        EXPECT_TRUE(shown.last().startsWith("已登记这张电子发票")) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND 收款方式 = '微信支付' "
                                       "AND 票据入库单编号 = '044031900111' AND ZJ_SKRQ IS NOT NULL")),
                  3);
        EXPECT_FALSE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200004"))->isNull(0));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        closeDesk(w);
    }
}
