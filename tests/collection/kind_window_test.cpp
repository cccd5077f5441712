// The kind of a collection as the cashier meets it in the fee-collection
// window, driven through its named controls against the fake scan-to-pay
// and e-invoice services and the fake VAT invoicing program, on both
// engines: each switch follows the kind chosen, both ways; a scan's
// confirmation collects the months it stamped whatever else is ticked; a
// scan charges what its months add up to and no month goes without a line;
// an e-invoice's months carry the e-invoice; and, over every kind and every
// switch, a combination no kind defines sends and writes nothing while each
// kind records exactly its bill, months, amount and method.
#include "collection/frm增值税发票打印.h"
#include "collection/frm停车费收费.h"
#include "collection/printed_bills.h"
#include "collection/vat_interface.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_vat_invoicer.h"
#include "platform/clock.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "settlement/kept_bills.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>

using namespace collection;

namespace {

QString paidReply(const QString &order, const QString &amount)
{
    return QStringLiteral(R"({"code":"100","msg":"OK","content":{"shddh":"M%1","jysj":"2026-12-14 09:31:00",)"
                          R"("jyddh":"%1","ssje":%2,"openid":"U1"}})")
        .arg(order, amount);
}

QString issuedReply(const QString &code, const QString &number)
{
    QStringEncoder gbk("GB18030");
    const QString inner = QStringLiteral("<FP_DM>%1</FP_DM><FP_HM>%2</FP_HM>").arg(code, number);
    return QStringLiteral("<returnMessage>开票成功</returnMessage><content>") +
           QString::fromLatin1(QByteArray(gbk.encode(inner)).toBase64()) + QStringLiteral("</content>");
}

class KindWindowTest : public DemoDbTest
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
        http.setHandler([this](const FakeHttpRequest &r) {
            if (r.path == "/pay")
                return FakeHttpResponse::text(paidReply(QStringLiteral("T%1").arg(http.requests().size()), payAmount));
            return FakeHttpResponse::text(issuedReply(QStringLiteral("044031900111"),
                                                      QStringLiteral("0001%1").arg(http.requests().size(), 4, 10, QChar(u'0'))));
        });
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
        const QString root = m_dir.filePath(QStringLiteral("vat"));
        dirs = {root + QStringLiteral("/export"), root + QStringLiteral("/writeback"), root + QStringLiteral("/backup"),
                root + QStringLiteral("/manual")};
        for (const QString &d : {dirs.exportDir, dirs.writeBackDir, dirs.backupDir})
            QDir().mkpath(d);
        ASSERT_TRUE(WriteVatInterfaceDirs(QStringLiteral("滨江花园"), dirs));
        sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '888', 起始编号 = 1 WHERE GYD_DH = '01'"));
        frm增值税发票打印::waitSeconds = 20;
        QFile f(locations::dataFile(QStringLiteral("ZPDYPJLX.INI")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("FP01 增值税普通发票\r\n").toUtf8());
    }
    void TearDown() override
    {
        if (vat.state() != QProcess::NotRunning) {
            vat.kill();
            vat.waitForFinished();
        }
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // Office 01 and a payer: 郑浩 (005, registration 1, 202610 to 202612 due
    // at 300.00) unless another node is named; "开始收款" opens the panel,
    // with the first month due alone ticked when `firstMonthOnly`.
    void openPanel(const char *node = "005 ", qint64 registration = 1, bool firstMonthOnly = false)
    {
        delete w;
        w = new frm停车费收费;
        w->show();
        choose("Combo9", QStringLiteral("01 "));
        auto *tree = c<QTreeWidget>("TreeView1");
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QString::fromUtf8(node))) {
                Q_EMIT tree->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, registration);
        if (firstMonthOnly) {
            auto *grid = c<FlexGrid>("MSFlexGrid1");
            bool first = true;
            for (int row = 1; row < grid->rows(); ++row)
                if (w->tickOf(row) == Tick::Selected) {
                    if (!first) {
                        grid->setCurrentCell(row, 1);
                        Q_EMIT grid->cellClicked(row, 1);
                    }
                    first = false;
                }
            ASSERT_EQ(w->state().selectedIds().size(), 1);
        }
        ui::click(w, QStringLiteral("Command2"));
        ASSERT_TRUE(c<QFrame>("Picture4")->isVisible());
    }
    // The VAT dialog, once open: "批量导出文件", the number located, "打印完成".
    void printWhenAsked(const QString &number)
    {
        vat.start(QStringLiteral(FAKE_VAT_INVOICER), {dirs.exportDir, dirs.writeBackDir, QStringLiteral("success"), number});
        ASSERT_TRUE(vat.waitForStarted());
        QTimer::singleShot(0, w, [this] {
            auto *d = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ui::click(d, QStringLiteral("Command1"));
            QElapsedTimer t;
            t.start();
            while (!d->Command2->isEnabled() && t.elapsed() < 15000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ui::click(d, QStringLiteral("Command2"));
            if (d->isVisible())
                d->done(QDialog::Rejected);
        });
    }
    QString firstFree(const char *book = "FP2026-0101")
    {
        return db::scalar(QStringLiteral("SELECT MIN(票据编号) FROM 票据 WHERE 入库单编号 = ? AND 开票日期 IS NULL "
                                         "AND 作废日期 IS NULL"),
                          {QString::fromUtf8(book)})
            .toString();
    }
    template <class T = QWidget>
    T *c(const char *name) { return ui::control<T>(w, QString::fromUtf8(name)); }
    // An item of a list chosen as the cashier does (its text begins so).
    void choose(const char *combo, const QString &startsWith)
    {
        auto *box = c<QComboBox>(combo);
        const int i = box->findText(startsWith, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << startsWith.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    bool enabled(const char *name) { return c(name)->isEnabled(); }
    bool ticked(const char *name) { return c<QCheckBox>(name)->isChecked(); }
    // "线上收款", then a payment code and Enter in the scan box.
    void scan()
    {
        ui::click(w, QStringLiteral("Command16"));
        ASSERT_TRUE(c<QFrame>("Picture2")->isVisible()) << shown.texts().join(u'\n').toStdString();
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
    }
    int count(const QString &sqlText) { return db::scalar(sqlText).toInt(); }
    // Requests the services and the VAT invoicing program were sent.
    int sent() { return int(http.requests().size()) + int(QDir(dirs.exportDir).entryList(QDir::Files).size()); }
    // What the bills, the ledger, the payments and the holds hold.
    QStringList written()
    {
        QStringList out;
        for (const QString &q :
             {QStringLiteral("SELECT * FROM 票据 ORDER BY ID"), QStringLiteral("SELECT * FROM 票据开票数据 ORDER BY ID"),
              QStringLiteral("SELECT * FROM WYZJ ORDER BY ZJ_ID"), QStringLiteral("SELECT * FROM 待核实事项 ORDER BY ID"),
              QStringLiteral("SELECT * FROM 微信交易记录 ORDER BY 交易单号")})
            for (const db::Row &r : db::select(q)) {
                QStringList cells;
                for (int i = 0; i < r.count(); ++i)
                    cells << r.text(i);
                out << cells.join(u'|');
            }
        return out;
    }

    FakeHttpServer http;
    QString payAmount = QStringLiteral("900");
    QProcess vat;
    VatInterfaceDirs dirs;
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

// With 微信支付 chosen the money is taken by the scan, whatever bill follows:
// "无需打印票据" leaves "线上收款" as it was and takes it back with it; a bill
// issued in advance takes no money, so " 预开票据" turns the scan off and the
// confirmation on, and unticked turns them back. Without a bill there is
// nothing to issue in advance; with the e-invoice there is neither an
// advance bill nor a book, whatever bill type is chosen meanwhile.
TEST_P(KindWindowTest, EachSwitchFollowsTheKindChosenBothWays)
{
    openPanel();
    choose("Combo3", QStringLiteral("微信支付"));
    EXPECT_TRUE(enabled("Command16"));
    EXPECT_FALSE(enabled("Command12"));

    ui::click(w, QStringLiteral("Check6"));
    ASSERT_TRUE(ticked("Check6"));
    EXPECT_TRUE(enabled("Command16"));
    EXPECT_FALSE(enabled("Command12"));
    EXPECT_TRUE(enabled("Combo5"));
    ui::click(w, QStringLiteral("Check6"));
    EXPECT_TRUE(enabled("Command16"));
    EXPECT_FALSE(enabled("Command12"));
    EXPECT_FALSE(enabled("Combo5"));

    ui::click(w, QStringLiteral("Check2"));
    ASSERT_TRUE(ticked("Check2"));
    EXPECT_FALSE(enabled("Command16"));
    EXPECT_TRUE(enabled("Command12"));
    EXPECT_FALSE(enabled("Combo3"));   // no money, no method
    ui::click(w, QStringLiteral("Check2"));
    EXPECT_TRUE(enabled("Command16"));
    EXPECT_FALSE(enabled("Command12"));
    EXPECT_TRUE(enabled("Combo3"));

    // 不记录票据信息: no advance bill; a bill type brings the switch back, unticked.
    ui::click(w, QStringLiteral("Check2"));
    choose("Combo4", QStringLiteral("不记录票据信息"));
    EXPECT_FALSE(ticked("Check2"));
    EXPECT_FALSE(enabled("Check2"));
    EXPECT_TRUE(enabled("Command16"));
    choose("Combo4", QStringLiteral("FP01 "));
    EXPECT_TRUE(enabled("Check2"));
    EXPECT_FALSE(ticked("Check2"));

    // 电子发票: neither switch, also after a bill type is chosen; paper
    // brings both back.
    ui::click(w, QStringLiteral("Check6"));
    ui::click(w, QStringLiteral("Option2(0)"));
    EXPECT_FALSE(ticked("Check6"));
    EXPECT_FALSE(enabled("Check6"));
    EXPECT_FALSE(enabled("Check2"));
    choose("Combo4", QStringLiteral("SJ01 "));
    EXPECT_FALSE(enabled("Check6"));
    EXPECT_FALSE(enabled("Check2"));
    EXPECT_FALSE(enabled("Combo5"));
    EXPECT_TRUE(enabled("Command16"));
    ui::click(w, QStringLiteral("Option2(1)"));
    EXPECT_TRUE(enabled("Check6"));
    EXPECT_TRUE(enabled("Check2"));

    // Cash: no scan, the confirmation.
    choose("Combo3", QStringLiteral("现金"));
    EXPECT_FALSE(enabled("Command16"));
    EXPECT_TRUE(enabled("Command12"));
    EXPECT_EQ(sent(), 0);
}

// 郑浩's three months carry 00012004, issued in advance, and a 微信 scan of
// 900.00 paid them; " 预开票据" is still ticked. The confirmation collects
// the months the scan stamped, as paid by it: under 00012004 (now received,
// no longer in advance), by 微信支付; no second advance bill, and
// "收款记录处理完成！" only because months were collected.
TEST_P(KindWindowTest, AScanConfirmedWithAdvanceTickedCollectsTheStampedMonths)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
        {db::dateTimeValue(QDateTime(QDate(2026, 12, 1), QTime(10, 0)))});
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                       "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    openPanel();
    choose("Combo3", QStringLiteral("微信支付"));
    shown.answer(msg::Yes);   // 所选月份已有预开票据……是否继续扫码收款？
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");

    // Ticked now, by hand and left over: neither takes.
    c<QCheckBox>("Check2")->click();
    EXPECT_FALSE(ticked("Check2"));
    EXPECT_FALSE(enabled("Check2"));
    EXPECT_FALSE(enabled("Combo3"));
    c<QCheckBox>("Check2")->setChecked(true);
    ui::click(w, QStringLiteral("Check6"));
    choose("Combo5", QStringLiteral("FP2026-0101"));
    ASSERT_EQ(c<QComboBox>("Combo8")->currentText(), "00012005");
    shown.clear();
    shown.answer(msg::Yes);   // 确定无需打印发票？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    const QString bill = QStringLiteral("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004，金额 900.00 元，"
                                        "月份 202610,202611,202612），但还没有收款。\n");
    EXPECT_EQ(shown.texts(), (QStringList{"确定无需打印发票？",
                                          bill + "是否按这张票据记录收款？\n是：这次收款记在这张票据上，不再打印或开具票据\n"
                                                 "否：不按这张票据记录",
                                          "收款记录处理完成！"}))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_ID IN (200010, 200011, 200012) "
                                   "AND ZJ_SKRQ IS NOT NULL AND 交易订单号 = 'T1' AND 收款方式 = '微信支付' "
                                   "AND 发票号码 = '00012004' AND 票据入库单编号 = 'FP2026-0101'")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 预开 = 0 AND 收款方式 = '微信支付'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 预开 = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200005 AND 开票日期 IS NULL")), 1);
}

// The office's period is closed (the suite's 封帐, at another workstation)
// while the scan box is open: the customer is not charged for a collection
// its confirmation could not record. Nothing is sent or written.
TEST_P(KindWindowTest, AScanIsNotSentForADateInAPeriodClosedWhileTheBoxIsOpen)
{
    openPanel();
    choose("Combo3", QStringLiteral("微信支付"));
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_TRUE(c<QFrame>("Picture2")->isVisible()) << shown.texts().join(u'\n').toStdString();
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
    const QStringList before = written();
    shown.clear();
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
    EXPECT_EQ(shown.texts(), QStringList{QStringLiteral("该月已封帐,不能收款!")}) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(written(), before);
}

// 周涛's months: 月租停车费 300.00 and 临时停车费 50.00 for 202611 and
// 202612. With a bill type of one line the 临时 months stay ticked without
// a line, and 合计 leaves them out: no scan charges 600.00 for months worth
// 700.00; the scan box does not open, and nor does a scan pressed all the
// same send or stamp anything. With every month on a line the scan charges
// what the months add up to, whatever a box reads.
TEST_P(KindWindowTest, AScanChargesTheMonthsItStampsAndNoMonthGoesWithoutALine)
{
    sql(QStringLiteral("UPDATE 票据类型 SET 行数 = 1 WHERE 票据类型代号 = 'SJ01'"));
    payAmount = QStringLiteral("700");
    openPanel("008 ", 3);
    choose("Combo4", QStringLiteral("SJ01 "));
    ASSERT_EQ(ui::text(w, QStringLiteral("Text1(1)")), "600.00");
    ASSERT_EQ(w->state().selectedIds().size(), 4);
    choose("Combo3", QStringLiteral("微信支付"));
    const QStringList before = written();
    shown.clear();
    ui::click(w, QStringLiteral("Command16"));
    const QString refusal = QStringLiteral("所选月份中有2个月份没有开票行（SJ01 停车费收据只能输入1个收费项目），"
                                           "请另选票据类型，或取消勾选这些月份");
    EXPECT_EQ(shown.texts(), QStringList{refusal}) << shown.texts().join(u'\n').toStdString();
    EXPECT_FALSE(c<QFrame>("Picture2")->isVisible());
    // The box open all the same (opened before the type was chosen).
    c<QFrame>("Picture2")->show();
    ui::setText(w, QStringLiteral("Text3(1)"), QStringLiteral("600.00"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    shown.clear();
    Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
    EXPECT_EQ(shown.texts(), QStringList{refusal}) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(written(), before) << written().join(u'\n').toStdString();

    // Every month on a line: the box offers 700.00; a total box reading
    // 600.00 and the amount typed to match charge nothing.
    c<QFrame>("Picture2")->hide();
    choose("Combo4", QStringLiteral("FP01 "));
    ui::click(w, QStringLiteral("Command16"));
    ASSERT_TRUE(c<QFrame>("Picture2")->isVisible());
    EXPECT_EQ(ui::text(w, QStringLiteral("Text3(1)")), "700.00");
    c<QLineEdit>("Text1(1)")->setText(QStringLiteral("600.00"));
    ui::setText(w, QStringLiteral("Text3(1)"), QStringLiteral("600.00"));
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    shown.clear();
    Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
    EXPECT_EQ(shown.texts(), QStringList{"收款金额必须等于应收合计 700.00 元"});
    EXPECT_EQ(sent(), 0);
    EXPECT_EQ(written(), before) << written().join(u'\n').toStdString();
    ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
    Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
    ASSERT_EQ(http.requests().size(), 1);
    EXPECT_EQ(http.requests().at(0).formFields().value("money"), "700.00");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND 交易订单号 = 'T1'")), 4);
    EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
}

// 电子发票 unticks and disables "无需打印票据", and a bill type chosen
// afterwards leaves it so. Even with it ticked and a book chosen (left so
// from before), the e-invoice's months carry the e-invoice, never a paper
// number, which stays free in its book.
TEST_P(KindWindowTest, AnEInvoicesMonthsCarryTheEInvoiceNeverABookNumber)
{
    openPanel();
    ui::click(w, QStringLiteral("Option2(0)"));
    EXPECT_FALSE(enabled("Check6"));
    choose("Combo4", QStringLiteral("FP01 "));
    EXPECT_FALSE(enabled("Check6"));
    // Ticked all the same, and a book chosen if that lists them.
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    if (c<QComboBox>("Combo5")->count() > 0) {
        choose("Combo5", QStringLiteral("FP2026-0101"));
        EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00012004");
    }
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(http.requests().size(), 1) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL "
                                   "AND 票据入库单编号 = '044031900111' AND 发票号码 = '00010001' AND 收款方式 = '现金'")),
              3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = '044031900111' AND 票据编号 = '00010001' "
                                   "AND 金额 = 900 AND 预开 = 0 AND 无需打印票据 = 0")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 开票日期 IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004'")), 0);
}

// Every kind over every switch that bears on it, through the panel's
// controls. A combination no kind defines is refused with its reason:
// nothing is sent to a service or the VAT invoicing program, no dialog
// opens, nothing is written. Each kind records exactly its own: 钱程's
// months are collected one by one, each under the bill its kind takes (the
// VAT dialog's printed number, a number of the book, a custom number, the
// e-invoice, none), for the amount the month is of, with the kind's method
// (the scan's for a scan, none for a bill in advance, whose month stays
// unpaid and carries it).
TEST_P(KindWindowTest, EveryKindRecordsItsOwnAndARefusedCombinationNothing)
{
    sql(QStringLiteral("UPDATE 票据类型 SET 行数 = 1 WHERE 票据类型代号 = 'SJ01'"));
    const auto tick = [this](const char *box) {
        auto *b = c<QCheckBox>(box);
        b->setChecked(true);
        Q_EMIT b->clicked(true);
    };
    const auto press = [this] { ui::click(w, QStringLiteral("Command12")); };
    const auto payByScan = [this] {
        choose("Combo3", QStringLiteral("微信支付"));
        scan();
        ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
        shown.clear();
    };
    const QString noLine = QStringLiteral("所选月份中有2个月份没有开票行（SJ01 停车费收据只能输入1个收费项目），"
                                          "请另选票据类型，或取消勾选这些月份");

    // ---- refused: 周涛 (two items), or 钱程's first month
    const struct {
        const char *name;
        bool zhouTao;
        std::function<void()> setup, act;
        QString refusal;
    } refused[] = {
        {"paper, a month without a line", true, [&] { choose("Combo4", QStringLiteral("SJ01 ")); }, press, noLine},
        {"no printing, a month without a line", true,
         [&] {
             choose("Combo4", QStringLiteral("SJ01 "));
             tick("Check6");
             choose("Combo5", QStringLiteral("SJ2026-0101"));
         },
         press, noLine},
        {"advance bill, a month without a line", true,
         [&] {
             choose("Combo4", QStringLiteral("SJ01 "));
             tick("Check2");
         },
         press, noLine},
        {"e-invoice, a month without a line", true,
         [&] {
             choose("Combo4", QStringLiteral("SJ01 "));
             ui::click(w, QStringLiteral("Option2(0)"));
         },
         press, noLine},
        {"scan, a month without a line", true,
         [&] {
             choose("Combo4", QStringLiteral("SJ01 "));
             choose("Combo3", QStringLiteral("微信支付"));
         },
         [&] { w->Command16_Click(); }, noLine},
        {"a type that cannot be printed", false, [&] { choose("Combo4", QStringLiteral("ZD01 ")); }, press,
         QStringLiteral("ZD01 导出打印发票这个票据类型无法打印，请另选票据类型")},
        {"an advance bill without a bill", false,
         [&] {
             choose("Combo4", QStringLiteral("不记录票据信息"));
             c<QCheckBox>("Check2")->setChecked(true);
         },
         press, QStringLiteral("不记录票据信息时不能预开票据，请取消“预开票据”或另选票据类型")},
        {"no payment method", false, [&] { c<QComboBox>("Combo3")->setCurrentIndex(-1); }, press,
         QStringLiteral("请选择收款方式!")},
        {"e-invoice without a payment method", false,
         [&] {
             ui::click(w, QStringLiteral("Option2(0)"));
             c<QComboBox>("Combo3")->setCurrentIndex(-1);
         },
         [&] { w->RunEInvoice(); }, QStringLiteral("请选择收款方式!")},
        {"a wallet's money not yet scanned", false, [&] { choose("Combo3", QStringLiteral("微信支付")); },
         [&] { w->Command12_Click(); }, QStringLiteral("收款方式为“微信支付”，请先按[线上收款]扫码收款")},
        {"an e-invoice of a wallet's money not yet scanned", false,
         [&] {
             choose("Combo3", QStringLiteral("支付宝"));
             ui::click(w, QStringLiteral("Option2(0)"));
         },
         [&] { w->RunEInvoice(); }, QStringLiteral("收款方式为“支付宝”，请先按[线上收款]扫码收款")},
        {"a scan for a bill in advance", false,
         [&] {
             choose("Combo3", QStringLiteral("微信支付"));
             tick("Check2");
         },
         [&] { w->Command16_Click(); }, QStringLiteral("预开票据时还没有收款，不能扫码收款。请先取消“预开票据”")},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        openPanel(r.zhouTao ? "008 " : "017 ", r.zhouTao ? 3 : 6, !r.zhouTao);
        r.setup();
        const QStringList before = written();
        const int sentBefore = sent();
        shown.clear();
        const ui::ModalCloser watch(w);
        r.act();
        QCoreApplication::processEvents();
        EXPECT_FALSE(watch.opened);
        EXPECT_EQ(shown.texts(), QStringList{r.refusal}) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(sent(), sentBefore);
        EXPECT_EQ(written(), before) << written().join(u'\n').toStdString();
        EXPECT_FALSE(c<QFrame>("Picture2")->isVisible());
    }

    // ---- recorded: 钱程's months one by one
    struct Bill
    {
        QString batch, number;   // empty batch: none
    };
    const struct {
        const char *name;
        std::function<void()> setup;
        std::function<Bill()> act;
        bool collects;
        QString method, scanOrder;
    } recorded[] = {
        {"paper bill printed through the VAT dialog", [] {},
         [&] {
             const QString n = firstFree();
             printWhenAsked(n);
             shown.answer(msg::Yes);   // 是否要开始打印票据？
             press();
             return Bill{QStringLiteral("FP2026-0101"), n};
         },
         true, QStringLiteral("现金"), {}},
        {"no printing, a number of the book",
         [&] {
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
         },
         [&] {
             const QString n = c<QComboBox>("Combo8")->currentText();
             shown.answer(msg::Yes);   // 确定无需打印发票？
             press();
             return Bill{QStringLiteral("FP2026-0101"), n};
         },
         true, QStringLiteral("现金"), {}},
        {"no printing, a custom number, by card",
         [&] {
             choose("Combo4", QStringLiteral("BJTC "));
             tick("Check6");
             choose("Combo3", QStringLiteral("刷卡"));
         },
         [&] {
             shown.answer(msg::Yes);
             press();
             return Bill{QStringLiteral("BJTC"), QStringLiteral("00000001")};
         },
         true, QStringLiteral("刷卡"), {}},
        {"no bill recorded, 无需打印票据 ignored",
         [&] {
             tick("Check6");
             choose("Combo4", QStringLiteral("不记录票据信息"));
         },
         [&] {
             shown.answer(msg::Yes);   // 不记录票据信息：只记录收款……
             press();
             return Bill{};
         },
         true, QStringLiteral("现金"), {}},
        {"e-invoice, the book switches ignored",
         [&] {
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
             ui::click(w, QStringLiteral("Option2(0)"));
             choose("Combo3", QStringLiteral("银行转账"));
         },
         [&] {
             press();
             return Bill{QStringLiteral("044031900111"),
                         QStringLiteral("0001%1").arg(http.requests().size(), 4, 10, QChar(u'0'))};
         },
         true, QStringLiteral("银行转账"), {}},
        {"scan confirmed with a number of the book, 预开票据 ticked",
         [&] {
             payAmount = QStringLiteral("300");
             payByScan();
             c<QCheckBox>("Check2")->setChecked(true);
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
         },
         [&] {
             const QString n = c<QComboBox>("Combo8")->currentText();
             shown.answer(msg::Yes);
             press();
             return Bill{QStringLiteral("FP2026-0101"), n};
         },
         true, QStringLiteral("微信支付"), QStringLiteral("T%1")},
        {"scan confirmed without a bill, 预开票据 ticked",
         [&] {
             payByScan();
             choose("Combo4", QStringLiteral("不记录票据信息"));
             c<QCheckBox>("Check2")->setChecked(true);
         },
         [&] {
             shown.answer(msg::Yes);
             press();
             return Bill{};
         },
         true, QStringLiteral("微信支付"), QStringLiteral("T%1")},
        {"scan confirmed by an e-invoice, another method in the list",
         [&] {
             payByScan();
             ui::click(w, QStringLiteral("Option2(0)"));
             c<QComboBox>("Combo3")->setCurrentIndex(c<QComboBox>("Combo3")->findText(QStringLiteral("现金")));
         },
         [&] {
             press();
             return Bill{QStringLiteral("044031900111"),
                         QStringLiteral("0001%1").arg(http.requests().size(), 4, 10, QChar(u'0'))};
         },
         true, QStringLiteral("微信支付"), QStringLiteral("T%1")},
        {"advance bill of the book, the method ignored",
         [&] {
             tick("Check2");
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
             choose("Combo3", QStringLiteral("刷卡"));
         },
         [&] {
             const QString n = c<QComboBox>("Combo8")->currentText();
             shown.answer(msg::Yes);
             press();
             return Bill{QStringLiteral("FP2026-0101"), n};
         },
         false, {}, {}},
    };
    for (const auto &r : recorded) {
        SCOPED_TRACE(r.name);
        openPanel("017 ", 6, true);
        const qint64 month = w->state().selectedIds().first();
        const Money amount = db::first(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE ZJ_ID = ?"), {month})->money(QStringLiteral("ZJ_JE"));
        const int billsBefore = count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"));
        const QString touched = QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 6 AND (ZJ_SKRQ IS NOT NULL "
                                               "OR 发票号码 IS NOT NULL OR 交易订单号 IS NOT NULL)");
        const int touchedBefore = count(touched);
        shown.clear();
        r.setup();
        const int requestsBefore = int(http.requests().size());
        const Bill b = r.act();
        const QString done = r.collects ? QStringLiteral("收款记录处理完成！") : QStringLiteral("预开票据记录处理完成！所选月份还没有收款");
        if (!b.batch.isEmpty() && b.batch.startsWith(QStringLiteral("FP")) && shown.texts().contains(QStringLiteral("是否要开始打印票据？")))
            EXPECT_FALSE(shown.texts().contains(done));   // a printed bill says nothing more
        else if (b.batch != QStringLiteral("044031900111"))
            EXPECT_EQ(shown.last(), done) << shown.texts().join(u'\n').toStdString();
        const db::Row m = *db::first(QStringLiteral("SELECT * FROM WYZJ WHERE ZJ_ID = ?"), {month});
        EXPECT_EQ(!m.isNull(QStringLiteral("ZJ_SKRQ")), r.collects);
        EXPECT_EQ(m.text(QStringLiteral("收款方式")), r.method);
        EXPECT_EQ(m.money(QStringLiteral("收入")), amount);
        EXPECT_EQ(m.text(QStringLiteral("票据入库单编号")), b.batch);
        EXPECT_EQ(m.text(QStringLiteral("发票号码")), b.number);
        EXPECT_EQ(m.text(QStringLiteral("交易订单号")), r.scanOrder.isEmpty() ? QString() : r.scanOrder.arg(requestsBefore));
        // Exactly that month, and one bill or none.
        EXPECT_EQ(count(touched), touchedBefore + 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL")), billsBefore + (b.batch.isEmpty() ? 0 : 1));
        if (!b.batch.isEmpty()) {
            const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {b.batch, b.number});
            ASSERT_TRUE(bill);
            EXPECT_EQ(bill->money(QStringLiteral("金额")), amount);
            EXPECT_EQ(bill->toInt(QStringLiteral("预开")), r.collects ? 0 : 1);
            EXPECT_EQ(bill->text(QStringLiteral("收款方式")), r.method);
        }
    }
}

// While a settlement's tax-control invoice of 钱程 is kept at another desk
// (being printed, or printed and not recorded) over his last two months,
// the front desk collects his first month due, which the print does not
// hold, by every kind: each is refused with who prints it where, before
// anything is exported or sent to a service, and nothing is written (the
// settlement's recording re-checks his whole listing). The same with a
// bill kept at the front desk over those months instead: recorded as ever.
TEST_P(KindWindowTest, NoKindCollectsAMonthOfARegistrationWhoseSettlementInvoiceIsKept)
{
    const QList<qint64> printed{200091, 200092};
    const auto tick = [this](const char *box) {
        auto *b = c<QCheckBox>(box);
        b->setChecked(true);
        Q_EMIT b->clicked(true);
    };
    const auto press = [this] { ui::click(w, QStringLiteral("Command12")); };
    payAmount = QStringLiteral("300");
    const struct {
        const char *name;
        std::function<void()> before;   // before the invoice is kept
        std::function<void(bool recorded)> act;
        // The scan taken once, confirmed in the same window after each
        // refusal.
        bool oneWindow = false;
    } kinds[] = {
        {"paper bill through the VAT dialog", [] {},
         [&](bool recorded) {
             if (recorded)
                 printWhenAsked(firstFree());
             press();
         }},
        {"no printing, a number of the book",
         [&] {
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
         },
         [&](bool) { press(); }},
        {"no bill recorded", [&] { choose("Combo4", QStringLiteral("不记录票据信息")); }, [&](bool) { press(); }},
        {"e-invoice", [&] { ui::click(w, QStringLiteral("Option2(0)")); }, [&](bool) { press(); }},
        {"scan", [&] { choose("Combo3", QStringLiteral("微信支付")); },
         [&](bool recorded) {
             ui::click(w, QStringLiteral("Command16"));
             if (!c<QFrame>("Picture2")->isVisible())
                 return;
             ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
             Q_EMIT c<QLineEdit>("Text3(0)")->returnPressed();
             // Taken: confirmed at once, so that the next scan finds its
             // months collected.
             if (recorded) {
                 choose("Combo4", QStringLiteral("不记录票据信息"));
                 press();
             }
         }},
        {"scan confirmed without a bill",
         [&] {
             choose("Combo3", QStringLiteral("微信支付"));
             scan();
             ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
             choose("Combo4", QStringLiteral("不记录票据信息"));
         },
         [&](bool) { press(); }, true},
        // Last: the month it bills stays due, billed in advance.
        {"advance bill of the book",
         [&] {
             tick("Check2");
             tick("Check6");
             choose("Combo5", QStringLiteral("FP2026-0101"));
         },
         [&](bool) { press(); }},
    };
    enum class Kept { SettlementPrinting, SettlementPrinted, FrontDeskBill };
    // Collected, billed or stamped by a scan.
    const auto monthAsItStands = [](qint64 id) {
        const auto m = db::first(QStringLiteral("SELECT ZJ_SKRQ, 发票号码, 交易订单号 FROM WYZJ WHERE ZJ_ID = ?"), {id});
        return m->text(0) + u'|' + m->text(1) + u'|' + m->text(2);
    };
    const auto keep = [&](Kept k) {
        if (k == Kept::FrontDeskBill) {
            PrintedBill b;
            b.DJ_ID = 6;
            b.receivables = printed;
            b.amount = Money::fromYuan(600);
            b.what = QStringLiteral("税控发票已打印，收款没有记录");
            b.user = QStringLiteral("张敏");
            b.when = clock_::now();
            return KeepPrintedBill(b);
        }
        const settlement::PrintContext pc{6, printed, Money::fromYuan(600), QStringLiteral("李强")};
        const bool printing = k == Kept::SettlementPrinting;
        const qint64 id = settlement::KeepPrint(pc, QStringLiteral("FP2026-0101"), {},
                                                printing ? settlement::kPrinting : settlement::kPrintedNotRecorded);
        if (printing) {
            // On its way as the settlement's dialog has it (it waits for it).
            KeepOnItsWay(id, settlement::kPrintOnItsWaySeconds);
            WaitingHere(id, true);
        }
        return id;
    };
    shown.answerWith([](const msg::Shown &) { return msg::Yes; });
    for (const auto &k : kinds) {
        for (const Kept kept : {Kept::SettlementPrinting, Kept::SettlementPrinted, Kept::FrontDeskBill}) {
            const bool recorded = kept == Kept::FrontDeskBill;
            SCOPED_TRACE(std::string(k.name) + (recorded ? ", a front desk's bill kept" : kept == Kept::SettlementPrinting
                                                                                             ? ", the settlement's invoice printing"
                                                                                             : ", the settlement's invoice printed"));
            if (!k.oneWindow || kept == Kept::SettlementPrinting) {
                openPanel("017 ", 6, true);
                k.before();
                if (HasFatalFailure())
                    return;
            }
            ASSERT_FALSE(w->state().selectedIds().isEmpty());
            const qint64 month = w->state().selectedIds().first();
            const qint64 hold = keep(kept);
            const QStringList before = written();
            const QString monthBefore = monthAsItStands(month);
            const int sentBefore = sent();
            shown.clear();
            // A dialog opened for a refused collection (the VAT export's)
            // is closed at once, and counts against it.
            std::optional<ui::ModalCloser> watch;
            if (!recorded)
                watch.emplace(w);
            k.act(recorded);
            QCoreApplication::processEvents();
            if (watch)
                EXPECT_FALSE(watch->opened);
            if (recorded) {
                EXPECT_NE(monthAsItStands(month), monthBefore) << shown.texts().join(u'\n').toStdString();
            } else {
                EXPECT_EQ(written(), before) << written().join(u'\n').toStdString();
                EXPECT_EQ(sent(), sentBefore);
                const QString told = kept == Kept::SettlementPrinting ? QStringLiteral("该登记的结账税控发票正在打印（李强")
                                                                      : QStringLiteral("该登记的结账税控发票已打印，结账还没有记录（李强");
                const QStringList texts = shown.texts();
                EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(told); }))
                    << texts.join(u'\n').toStdString();
            }
            if (vat.state() != QProcess::NotRunning) {
                vat.kill();
                vat.waitForFinished();
            }
            WithdrawHold(hold);
        }
    }
}

// Two matters over the same months: a scan paid and not confirmed, and the
// VAT export of its confirmation out when the program ended, which the
// invoicing program printed afterwards. The next desk confirms the scan and
// resumes the export: the invoice printed is read and recorded as the
// scan's bill, the months collected as paid by that scan; nothing is said
// voided, no second document goes out, nothing stays open.
TEST_P(KindWindowTest, AScanAndItsVatExportAnsweredAfterTheProgramEndedAreClosedAsTheyHappened)
{
    openPanel();
    choose("Combo3", QStringLiteral("微信支付"));
    scan();
    ASSERT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理");
    vat.start(QStringLiteral(FAKE_VAT_INVOICER), {dirs.exportDir, dirs.writeBackDir, QStringLiteral("slow"), QStringLiteral("00012004")});
    ASSERT_TRUE(vat.waitForStarted());
    QTimer::singleShot(0, w, [this] {
        auto *d = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ui::click(d, QStringLiteral("Command1"));
        d->done(QDialog::Rejected);   // the program ends with the export out
    });
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL AND 导出单据号 = '88800000001'")), 1);
    const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
    QElapsedTimer t;
    t.start();
    while (!fake_vat::printedAnswerWhole(answer) && t.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(fake_vat::printedAnswerWhole(answer));
    vat.kill();
    vat.waitForFinished();

    openPanel();
    shown.clear();
    // The VAT dialog, whenever it opens: "批量导出文件", the number located
    // from the answer, "打印完成".
    bool located = false;
    int opened = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, w, [&] {
        auto *d = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
        if (!d || !d->Command1->isEnabled() || opened > 0)
            return;
        ++opened;
        ui::click(d, QStringLiteral("Command1"));
        QElapsedTimer e;
        e.start();
        while (!d->Command2->isEnabled() && e.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        located = d->Command2->isEnabled();
        ui::click(d, QStringLiteral("Command2"));
        if (d->isVisible())
            d->done(QDialog::Rejected);
    });
    watch.start();
    for (int press = 0; press < 2 && opened == 0; ++press) {
        for (int i = 0; i < 3; ++i)
            shown.answer(msg::Yes);   // confirm the scan now; print; resume the export
        ui::click(w, QStringLiteral("Command12"));
    }
    watch.stop();
    EXPECT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    for (const QString &text : shown.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("是否已经作废"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000002.XML")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_ID IN (200010, 200011, 200012) "
                                   "AND ZJ_SKRQ IS NOT NULL AND 交易订单号 = 'T1' AND 收款方式 = '微信支付' "
                                   "AND 发票号码 = '00012004' AND 票据入库单编号 = 'FP2026-0101'")),
              3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
}

VT_DB_TESTS(KindWindowTest);
