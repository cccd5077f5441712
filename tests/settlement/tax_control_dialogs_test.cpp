// The tax-control dialogs on both engines: the books and numbers they list,
// the opening checks, the print run handing the bill back, the failure panel,
// and what the refund records.
#include "settlement/frm税控发票打印.h"
#include "settlement/frm税控发票退票处理.h"
#include "settlement/kept_bills.h"
#include "settlement/register_windows.h"
#include "settlement/tax_control_store.h"

#include "collection/bill_stock.h"
#include "collection/collection_recording.h"
#include "collection/printed_bills.h"

#include "common/ledger_guards.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/recording_desktop.h"
#include "platform/clock.h"
#include "settlement/tax_control_run.h"
#include "platform/settings_store.h"
#include "support/desk_clock.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "resources/other_workstation.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <latch>
#include <thread>
#include <tuple>

using namespace taxcontrol;

namespace {

const QString kTitle = QStringLiteral("税控发票开票系统");

class TaxControlDialogsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gDeptCode = QStringLiteral("D01");
        gUserId = QStringLiteral("1001");
        gUserName = QStringLiteral("张敏");
        clock_::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        sql("INSERT INTO 票据类型 (票据类型代号, 票据类型, 定额) VALUES ('SK01', '税控发票', 0)");
        sql("INSERT INTO 票据类型 (票据类型代号, 票据类型, 定额) VALUES ('SKDE', '税控定额', 1)");
        sql("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('L1', 'D01')");
        sql("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('L2', 'D02')");
        sql("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES ('L3', 'D03')");
        sql("INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES (' D02 ', 'D01')");
        sql("INSERT INTO 票据共用设置 (领用部门编号, 共用部门编号) VALUES ('D03', 'D01')");
        const QList<QStringList> batches{{"SK-C", "SK01", "1", "L1"}, {"SK-A", "SK01", "1", "L1"},
                                         {"FP-X", "SK01", "0", "L1"}, {"DE-1", "SKDE", "1", "L1"},
                                         {"SK-R", "SK01", "1", "L1"}, {"SK-B", "SK01", "1", "L2"},
                                         {"FP-D3", "SK01", "0", "L3"}};
        for (const QStringList &b : batches) {
            sql("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控) VALUES (?, ?, ?)", {b[0], b[1], b[2].toInt()});
            sql("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 归还日期) VALUES (?, ?, ?)",
                {b[3], b[0], b[0] == u"SK-R" ? db::dateValue(QDate(2026, 1, 1)) : QVariant()});
        }
        sql("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期) VALUES ('SK-A', '00000001', ?)",
            {db::dateTimeValue(QDateTime(QDate(2026, 2, 1), QTime(9, 0)))});
        for (const char *n : {"00000003", "00000002", "00000004"})
            sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-A', ?)", {QString::fromLatin1(n)});
        sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000101')");
        machine = db::insert("INSERT INTO 票据税控机 (使用单位, 软件名称, 启动后名称) VALUES ('D01', '/nonexistent/taxprog', ?)",
                             {kTitle}, "ID");
        sql("INSERT INTO 票据税控机 (使用单位, 软件名称, 启动后名称, 终止日期) VALUES ('D01', '/old', 'old', ?)",
            {db::dateValue(QDate(2025, 1, 1))});
        sql("INSERT INTO SKOperator (SK_ID, OperatorNum, UserNum, Password) VALUES (?, '1001', 'op01', NULL)", {machine});
        for (const char *table : {"SKStep", "SKTPStep"}) {
            sql(QStringLiteral("INSERT INTO %1 (SK_ID, Stage, Operate_step, Operate_type, Remark) VALUES (?, '开票', 2, "
                               "'获取发票编号', NULL)").arg(QLatin1String(table)), {machine});
            sql(QStringLiteral("INSERT INTO %1 (SK_ID, Stage, Operate_step, Operate_type, Remark) VALUES (?, '开票', 1, "
                               "'键盘操作', ?)").arg(QLatin1String(table)),
                {machine, QLatin1String(table) == u"SKStep" ? QStringLiteral("输入付款人") : QStringLiteral("输入原发票号码")});
        }
        desk->windows.insert(7, kTitle);
    }

    qint64 billId(const QString &batch, const QString &number)
    {
        return db::scalar("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?", {batch, number}).toLongLong();
    }

    static void choose(QWidget *root, const QString &combo, int index)
    {
        auto *c = ui::control<QComboBox>(root, combo);
        c->setCurrentIndex(index);
        Q_EMIT c->activated(index);
    }

    static QStringList items(QWidget *root, const QString &combo)
    {
        QStringList out;
        auto *c = ui::control<QComboBox>(root, combo);
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }

    // The clipboard holds `number` once the run copies.
    void programPrints(const QString &number)
    {
        desk->onEvent = [this, number](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = number;
        };
    }

    static void waitWhileRunning(frm税控发票打印 &d)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunning(), 10000);
    }

    // One line of 300 for 李四, as the settlement fills the printing dialog.
    static TaxInvoiceFill oneLine()
    {
        return {QStringLiteral("李四"), {{"月租", "02", "300.00", "1", "300.00"}}, "2026年3月", "300.00", "叁佰圆整"};
    }

    // The printing dialog filled, shown, with 1 ms ticks and the first book
    // (SK-A, first free number 00000002) chosen.
    static void open(frm税控发票打印 &d, const TaxInvoiceFill &fill = oneLine())
    {
        d.setTickInterval(1);
        d.Fill(fill);
        d.show();
        choose(&d, "Combo2", 0);
    }

    // 打印发票, the closing question answered `answer`, until the run ends.
    static void print(frm税控发票打印 &d, msg::Recorder &rec, msg::Answer answer)
    {
        rec.answer(answer);
        ui::click(&d, "Command1");
        waitWhileRunning(d);
    }

    // 打印发票 with the program printing `number`, and "No" to whether it
    // printed correctly.
    void printAnsweredNo(frm税控发票打印 &d, msg::Recorder &rec, const QString &number = QStringLiteral("00000003"))
    {
        programPrints(number);
        print(d, rec, msg::No);
    }

    // The refund dialog shown for SK-A 00000003 with 1 ms ticks; the
    // negative invoice's book SK-B chosen unless `chooseBook` is false.
    void openRefund(frm税控发票退票处理 &r, const QString &amount = QStringLiteral("300.00"), bool chooseBook = true)
    {
        r.setTickInterval(1);
        r.show();
        r.Prefill({"00000003", "SK-A", billId("SK-A", "00000003"), "打印内容有误", amount});
        if (chooseBook)
            choose(&r, "Combo1", 2);
    }

    // Acts once on the refund dialog the printing dialog opens (modally, so
    // the test's own code waits meanwhile).
    class WhenRefundDialogOpens
    {
    public:
        explicit WhenRefundDialogOpens(std::function<void(QWidget *)> act) : m_act(std::move(act))
        {
            m_poll.setInterval(10);
            QObject::connect(&m_poll, &QTimer::timeout, [this] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == u"frm税控发票退票处理" && w->isVisible()) {
                        m_poll.stop();
                        m_act(w);
                        return;
                    }
            });
            m_poll.start();
        }

    private:
        std::function<void(QWidget *)> m_act;
        QTimer m_poll;
    };

    // The months the settlement's invoice bills (registration 1): a print is
    // kept over them as printed and not recorded.
    TaxInvoiceFill billing()
    {
        sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (901, 1, '02', '202602', 150)");
        sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (902, 1, '02', '202603', 150)");
        TaxInvoiceFill f = oneLine();
        f.registrationId = 1;
        f.months = {901, 902};
        f.amount = Money::fromYuan(300);
        return f;
    }
    static QStringList freeNumbersOf(const QString &batch)
    {
        QStringList out;
        for (const FreeBill &b : LoadFreeBills(batch))
            out << b.票据编号;
        return out;
    }

    // The kept bills not settled: "明细|请求内容" each, oldest first.
    static QStringList openKept()
    {
        QStringList out;
        for (const db::Row &r : db::select("SELECT 明细, 请求内容 FROM 待核实事项 WHERE 核实时间 IS NULL ORDER BY ID"))
            out << r.text(0) + u'|' + r.text(1);
        return out;
    }

    ScopedRecordingDesktop desk;
    qint64 machine = 0;
};

TEST_P(TaxControlDialogsTest, ListsTaxControlBooksAndTheirFreeNumbers)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'|').toStdString();
    // Own books by batch, then the sharing department's; no fixed-amount
    // type, no ordinary batch, no returned batch.
    EXPECT_EQ(items(&d, "Combo2"), (QStringList{"SK-A 税控发票", "SK-C 税控发票", "SK-B 税控发票"}));
    EXPECT_EQ(ui::control<QComboBox>(&d, "Combo2")->currentIndex(), -1);
    EXPECT_EQ(ui::text(&d, "Text17"), QStringLiteral("张敏"));
    choose(&d, "Combo2", 0);
    EXPECT_EQ(items(&d, "Combo1"), (QStringList{"00000002", "00000003", "00000004"}));
    EXPECT_EQ(ui::control<QLabel>(&d, "Label1(1)")->text(), QStringLiteral("00000002"));
    choose(&d, "Combo2", 1);   // a book without free numbers
    EXPECT_TRUE(items(&d, "Combo1").isEmpty());
    EXPECT_EQ(ui::control<QLabel>(&d, "Label1(1)")->text(), QStringLiteral("00000002"));
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());

    frm税控发票退票处理 r;
    EXPECT_EQ(items(&r, "Combo1"), items(&d, "Combo2"));
    choose(&r, "Combo1", 2);
    EXPECT_EQ(items(&r, "Combo2"), QStringList{"00000101"});
}

TEST_P(TaxControlDialogsTest, OpeningWithoutMachineOrOperator)
{
    {
        msg::Recorder rec;
        gUserId = QStringLiteral("1002");
        frm税控发票打印 d;
        EXPECT_EQ(rec.texts(), QStringList{"您未被设置为税控机操作人员"});
        EXPECT_FALSE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
        rec.clear();
        frm税控发票退票处理 r;
        EXPECT_EQ(rec.texts(), QStringList{"您未被设置为税控机操作人员"});
        EXPECT_FALSE(ui::control<QPushButton>(&r, "Command1")->isEnabled());
    }
    {
        msg::Recorder rec;
        gDeptCode = QStringLiteral("D02");
        frm税控发票打印 d;
        EXPECT_EQ(rec.texts(), QStringList{"税控软件的路径及文件名未设置，请设置这些参数"});
        EXPECT_FALSE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
        EXPECT_EQ(items(&d, "Combo2"), QStringList{"SK-B 税控发票"});
    }
}

TEST_P(TaxControlDialogsTest, PrintHandsTheCapturedBillBack)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    d.setTickInterval(1);
    d.Fill(oneLine());
    d.show();
    ui::click(&d, "Command1");
    EXPECT_EQ(rec.texts(), QStringList{"未选择票据簿"});
    rec.clear();
    choose(&d, "Combo2", 0);
    programPrints(QStringLiteral("00000003\r\n"));
    rec.answer(msg::Yes);
    ui::click(&d, "Command1");
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    waitWhileRunning(d);
    EXPECT_EQ(rec.texts(), QStringList{"税控发票是否正确打印了？"});
    EXPECT_TRUE(rec.shown().first().defaultNo) << "Enter alone would record the invoice";
    ASSERT_TRUE(d.issuedBill().has_value());
    EXPECT_EQ(d.issuedBill()->text(), QStringLiteral("SK-A,00000003,%1").arg(billId("SK-A", "00000003")));
    EXPECT_TRUE(desk->events.contains(QStringLiteral("type 李四")));
    EXPECT_FALSE(d.isVisible());
}

TEST_P(TaxControlDialogsTest, MismatchLeavesBothButtonsUsable)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, {});
    printAnsweredNo(d, rec, QStringLiteral("00000009"));
    // The program was filled in before the copy: whether it printed is asked
    // with the reason (answered No here).
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("税控机上的发票号码与数据库内发票号码不匹配！\n可能选择票据簿有无，请重新选择票据簿")))
        << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("税控软件是否已经打印出发票？")));
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    EXPECT_TRUE(ui::control<QLabel>(&d, "Label2(24)")->isVisible());
    EXPECT_FALSE(d.issuedBill().has_value());
}

TEST_P(TaxControlDialogsTest, FailurePanelChoicesAndRefund)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d);
    printAnsweredNo(d, rec);
    EXPECT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    EXPECT_FALSE(ui::control<QCheckBox>(&d, "Check3")->isVisible());

    struct Case { int option; bool refundOn, refundTicked, reprintOn, reprintTicked; };
    for (const Case &c : {Case{0, true, true, true, true}, Case{2, true, true, false, false},
                          Case{3, false, false, true, true}, Case{1, true, true, true, true}}) {
        ui::click(&d, QStringLiteral("Option1(%1)").arg(c.option));
        auto *refund = ui::control<QCheckBox>(&d, "Check1");
        auto *reprint = ui::control<QCheckBox>(&d, "Check2");
        EXPECT_EQ(refund->isEnabled(), c.refundOn) << c.option;
        EXPECT_EQ(refund->isChecked(), c.refundTicked) << c.option;
        EXPECT_EQ(reprint->isEnabled(), c.reprintOn) << c.option;
        EXPECT_EQ(reprint->isChecked(), c.reprintTicked) << c.option;
    }

    // Reason 2: the refund dialog opens with the printed bill; afterwards
    // only 关 闭 is left and the number is gone from the list.
    ui::click(&d, "Option1(2)");
    TaxRefundRequest seen;
    WhenRefundDialogOpens onRefund([&](QWidget *r) {
        seen.number = ui::text(r, "Text1");
        seen.batch = ui::text(r, "Text4");
        seen.reason = ui::text(r, "Text3");
        seen.amount = ui::control<QLineEdit>(r, "Text2")->property("tag").toString();
        seen.billId = ui::control<QLineEdit>(r, "Text3")->property("tag").toString().toLongLong();
        ui::click(r, "Command3");
    });
    ui::click(&d, "Command3");
    EXPECT_EQ(seen.number, QStringLiteral("00000003"));
    EXPECT_EQ(seen.batch, QStringLiteral("SK-A"));
    EXPECT_EQ(seen.reason, QStringLiteral("打印内容有误"));
    EXPECT_EQ(seen.amount, QStringLiteral("300.00"));
    EXPECT_EQ(seen.billId, billId("SK-A", "00000003"));
    EXPECT_FALSE(items(&d, "Combo1").contains(QStringLiteral("00000003")));
    EXPECT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentIndex(), -1);
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command1")->isEnabled());

}

// 重新打印 without a refund: the invoice that came out wrong stays kept
// under its number, which the next print does not expect again; asked about
// first (否 by default), it is handed to the caller to settle with the new
// one's recording.
TEST_P(TaxControlDialogsTest, PrintingAgainWithoutARefundExpectsAFreeNumber)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    printAnsweredNo(d, rec);   // SK-A 00000003 came out wrong
    const qint64 wrong = db::scalar("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL").toLongLong();
    ui::click(&d, "Option1(3)");   // no refund, print again
    QStringList whileDriven;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000004");
        if (e == u"type 李四")
            whileDriven = openKept();
    };
    rec.clear();
    rec.answer(msg::Yes);   // 是否要再打印一张票据？
    rec.answer(msg::Yes);   // 税控发票是否正确打印了？
    ui::click(&d, "Command3");
    waitWhileRunning(d);
    ASSERT_EQ(rec.texts().size(), 2) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.texts().first().startsWith(QStringLiteral("所选月份已打印过票据 SK-A 00000003"))) << rec.texts().first().toStdString();
    EXPECT_TRUE(rec.shown().first().defaultNo);
    EXPECT_EQ(whileDriven, (QStringList{QStringLiteral("SK-A 00000003|结账税控发票没有正确打印，没有记录"),
                                        QStringLiteral("SK-A 00000002（正在打印，结果未知）|结账税控发票正在打印，结果未知")}));
    ASSERT_TRUE(d.issuedBill().has_value());
    EXPECT_EQ(d.issuedBill()->text(), QStringLiteral("SK-A,00000004,%1").arg(billId("SK-A", "00000004")));
    EXPECT_EQ(d.anotherOver(), QList<qint64>{wrong});
    EXPECT_EQ(openKept(), (QStringList{QStringLiteral("SK-A 00000003|结账税控发票没有正确打印，没有记录"),
                                       QStringLiteral("SK-A 00000004|结账税控发票已打印，收款没有记录")}));
}

// The refund dialog closed without recording (取消 before its run): the
// printing dialog names the invoice that stays printed and unrecorded before
// it goes on (prints again here).
TEST_P(TaxControlDialogsTest, ARefundClosedWithoutRecordingIsNamed)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d);
    printAnsweredNo(d, rec);
    ASSERT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    ui::click(&d, "Option1(0)");   // refund, then print again
    WhenRefundDialogOpens onRefund([](QWidget *r) { ui::click(r, "Command3"); });
    rec.clear();
    programPrints(QStringLiteral("00000004"));
    rec.answer(msg::Ok);
    rec.answer(msg::No);
    ui::click(&d, "Command3");
    waitWhileRunning(d);
    ASSERT_GE(rec.texts().size(), 2) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("00000003"))) << rec.texts().first().toStdString();
    EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("没有退票"))) << rec.texts().first().toStdString();
    EXPECT_EQ(rec.texts().at(1), QStringLiteral("税控发票是否正确打印了？"));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据").toInt(), 0);
    EXPECT_EQ(LoadFreeBills("SK-A").size(), 3);
}

// After a print answered No, the reason 装错税控发票 shows 作废装错的发票 and
// takes 确定 away while it is picked: another reason gives 确定 back (and
// hides 作废装错的发票), with the choices it offers when picked first. With
// 装错税控发票 picked the frame and Esc stay a way out, and they say first
// that nothing is recorded and the printed invoice must be voided.
TEST_P(TaxControlDialogsTest, AWronglyLoadedInvoiceKeepsAWayOut)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d);
    printAnsweredNo(d, rec);
    ASSERT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    auto *confirm = ui::control<QPushButton>(&d, "Command3");
    auto *voidWrong = ui::control<QPushButton>(&d, "Command4");
    struct Case { int option; bool refundOn, reprintOn; };
    for (const Case &c : {Case{0, true, true}, Case{2, true, false}, Case{3, false, true}, Case{1, true, true}}) {
        SCOPED_TRACE(c.option);
        ui::click(&d, "Option1(4)");
        EXPECT_FALSE(voidWrong->isHidden());
        EXPECT_FALSE(confirm->isEnabled());
        ui::click(&d, QStringLiteral("Option1(%1)").arg(c.option));
        EXPECT_TRUE(confirm->isEnabled());
        EXPECT_TRUE(voidWrong->isHidden());
        EXPECT_EQ(ui::control<QCheckBox>(&d, "Check1")->isEnabled(), c.refundOn);
        EXPECT_EQ(ui::control<QCheckBox>(&d, "Check1")->isChecked(), c.refundOn);
        EXPECT_EQ(ui::control<QCheckBox>(&d, "Check2")->isEnabled(), c.reprintOn);
        EXPECT_EQ(ui::control<QCheckBox>(&d, "Check2")->isChecked(), c.reprintOn);
    }
    ui::click(&d, "Option1(4)");
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command2")->isEnabled());

    // Esc: the question names the printed invoice and what stays; No keeps
    // the dialog, Yes closes it without a bill.
    rec.clear();
    rec.answer(msg::No);
    QTest::keyClick(&d, Qt::Key_Escape);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("00000003"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("作废"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.shown().last().defaultNo) << "Enter would leave the printed invoice unrecorded";
    EXPECT_TRUE(d.isVisible());
    rec.answer(msg::Yes);
    EXPECT_TRUE(d.close());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.issuedBill().has_value());
    EXPECT_EQ(LoadFreeBills("SK-A").size(), 3);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据").toInt(), 0);
}

// Leaving the failure panel names the invoice the run printed, whatever the
// lists above it show now (another book chosen for the next print).
TEST_P(TaxControlDialogsTest, LeavingThePanelNamesTheInvoiceTheRunPrinted)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d);
    printAnsweredNo(d, rec);   // SK-A 00000003 printed, not right
    ASSERT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    choose(&d, "Combo2", 2);   // SK-B, its first free number 00000101 shown
    ASSERT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentText(), QStringLiteral("00000101"));
    rec.clear();
    rec.answer(msg::No);
    QTest::keyClick(&d, Qt::Key_Escape);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("税控发票 00000003（入库单 SK-A）"))) << rec.last().toStdString();
    EXPECT_FALSE(rec.last().contains(QStringLiteral("00000101"))) << rec.last().toStdString();
    EXPECT_TRUE(d.isVisible());
}

// 确定 on the failure panel with neither 退票 nor 重新打印 ticked records
// nothing: it says so, naming the invoice the run printed, before only 关 闭
// is left (which then closes without asking again).
TEST_P(TaxControlDialogsTest, ConfirmingThePanelWithoutRefundOrReprintNamesTheInvoiceLeftPrinted)
{
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, billing());
    printAnsweredNo(d, rec);   // SK-A 00000003 printed, not right
    ASSERT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    ui::click(&d, "Option1(1)");
    ui::control<QCheckBox>(&d, "Check1")->setChecked(false);
    ui::control<QCheckBox>(&d, "Check2")->setChecked(false);
    choose(&d, "Combo2", 2);   // another book shown above the panel
    rec.clear();
    ui::click(&d, "Command3");
    ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("税控发票 00000003（入库单 SK-A）"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("没有退票"))) << rec.last().toStdString();
    EXPECT_FALSE(rec.last().contains(QStringLiteral("00000101"))) << rec.last().toStdString();
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000003|结账税控发票没有正确打印，没有记录")});
    // Never the collection's bill, at any desk: only to be answered voided.
    EXPECT_EQ(db::scalar("SELECT 不可记录 FROM 待核实事项 WHERE 核实时间 IS NULL").toInt(), 1);
    rec.clear();
    EXPECT_TRUE(d.close());
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_FALSE(d.issuedBill().has_value());
}

// The program not running and a window whose title only begins with the
// configured one (or a window of this program with that title): nothing is
// clicked or typed, nothing recorded, and 打印发票 stays usable.
TEST_P(TaxControlDialogsTest, OnlyTheExactTitleIsTheProgramsWindow)
{
    desk->windows.clear();
    for (bool own : {false, true}) {
        msg::Recorder rec;
        desk->windows.clear();
        desk->ownWindows.clear();
        desk->events.clear();
        desk->windows.insert(9, own ? kTitle : kTitle + QStringLiteral("打印"));
        desk->active = 9;
        if (own)
            desk->ownWindows.insert(9);
        programPrints(QStringLiteral("00000003"));
        frm税控发票打印 d;
        open(d);
        print(d, rec, msg::Yes);
        EXPECT_EQ(rec.texts(), QStringList{"未找到税控软件，请确认是否安装了税控发票打印软件"}) << own;
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_FALSE(d.issuedBill().has_value());
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
        EXPECT_EQ(LoadFreeBills("SK-A").size(), 3);
    }
}

// While a run is under way the book and the number cannot be changed; Yes
// hands back the number of this run, not what the list shows afterwards.
TEST_P(TaxControlDialogsTest, TheListsAreLockedDuringARun)
{
    sql("DELETE FROM SKStep WHERE Operate_type = '获取发票编号'");   // a table without a capture
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d);
    ASSERT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentText(), QStringLiteral("00000002"));
    bool booksOpen = true, numbersOpen = true;
    desk->onEvent = [&](const QString &e) {
        if (e != u"type 李四")
            return;
        auto *numbers = ui::control<QComboBox>(&d, "Combo1");
        booksOpen = ui::control<QComboBox>(&d, "Combo2")->isEnabled();
        numbersOpen = numbers->isEnabled();
        if (numbersOpen)   // the cashier picks another number meanwhile
            numbers->setCurrentIndex(2);
    };
    print(d, rec, msg::Yes);
    EXPECT_FALSE(booksOpen);
    EXPECT_FALSE(numbersOpen);
    ASSERT_TRUE(d.issuedBill().has_value());
    EXPECT_EQ(d.issuedBill()->text(), QStringLiteral("SK-A,00000002,%1").arg(billId("SK-A", "00000002")));
}

// A run that stops after it typed into the program asks first whether an
// invoice came out; Yes opens the panel for a print that went wrong (refund,
// print again), No leaves both buttons usable.
TEST_P(TaxControlDialogsTest, AStopMidRunAsksWhetherAnInvoiceWasPrinted)
{
    const TaxInvoiceFill fill = billing();
    for (bool printed : {false, true}) {
        msg::Recorder rec;
        frm税控发票打印 d;
        open(d, fill);
        programPrints(QString());   // the copy comes back empty
        print(d, rec, printed ? msg::Yes : msg::No);
        ASSERT_FALSE(rec.texts().isEmpty());
        EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("税控软件是否已经打印出发票？")))
            << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("未能获取税控机上的发票号码")));
        // Enter does not go on to the refund of an invoice that may never
        // have come out; what was typed may still be in the program.
        EXPECT_TRUE(rec.shown().first().defaultNo);
        EXPECT_TRUE(rec.texts().first().contains(taxcontrol::kLeftInProgram));
        // Kept while the program was driven; taken back on 否, kept on 是.
        EXPECT_EQ(openKept(), printed ? QStringList{QStringLiteral("SK-A 00000002|结账税控发票没有正确打印，没有记录")}
                                      : QStringList{})
            << openKept().join(u'\n').toStdString();
        // Kept under a number never captured: never the collection's bill.
        if (printed)
            EXPECT_EQ(db::scalar("SELECT 不可记录 FROM 待核实事项 WHERE 核实时间 IS NULL").toInt(), 1);
        EXPECT_EQ(ui::control<QFrame>(&d, "Picture2")->isVisible(), printed);
        EXPECT_EQ(ui::control<QPushButton>(&d, "Command1")->isEnabled(), !printed);
        EXPECT_EQ(ui::control<QPushButton>(&d, "Command2")->isEnabled(), !printed);
        EXPECT_FALSE(d.issuedBill().has_value());
        // The number of an invoice that came out is spent: not offered again.
        EXPECT_EQ(LoadFreeBills("SK-A").size(), printed ? 2 : 3);
        sql("DELETE FROM 待核实事项应收");
        sql("DELETE FROM 待核实事项");
    }
}

// The settlement's invoice is kept over its months before the program is
// driven (a print whose answer never comes stays known), under the number
// it printed once out, and handed back with the bill for the caller's
// recording to settle. A stop before anything was typed takes it back.
TEST_P(TaxControlDialogsTest, APrintIsKeptFromBeforeTheProgramIsDriven)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    QStringList whileDriven;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000003");
        if (e == u"type 李四")
            whileDriven = openKept();
    };
    print(d, rec, msg::Yes);
    EXPECT_EQ(whileDriven, QStringList{QStringLiteral("SK-A 00000002（正在打印，结果未知）|结账税控发票正在打印，结果未知")});
    ASSERT_TRUE(d.issuedBill().has_value());
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000003|结账税控发票已打印，收款没有记录")});
    EXPECT_EQ(d.keptBill(), db::scalar("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL").toLongLong());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项应收 WHERE 事项ID = ?", {d.keptBill()}).toInt(), 2);
    // Its number is spent on paper: not offered again as a free number.
    QStringList free;
    for (const FreeBill &b : LoadFreeBills("SK-A"))
        free << b.票据编号;
    EXPECT_EQ(free, (QStringList{"00000002", "00000004"}));

    // The program not there: nothing typed, nothing kept.
    sql("DELETE FROM 待核实事项应收");
    sql("DELETE FROM 待核实事项");
    desk->windows.clear();
    msg::Recorder again;
    frm税控发票打印 d2;
    open(d2, fill);
    print(d2, again, msg::Yes);
    EXPECT_EQ(again.texts(), QStringList{"未找到税控软件，请确认是否安装了税控发票打印软件"});
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
}

// While the program prints, the number expected is kept by its key: no desk
// is offered it, no recording issues it for another customer, nor is it
// voided as unused; so it stays if the program (or this one) ends mid-print.
// The program printing another number of the book gives the expected one
// back and keeps the printed one.
TEST_P(TaxControlDialogsTest, APrintUnderWayKeepsItsNumberFromEveryDesk)
{
    const TaxInvoiceFill fill = billing();
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (903, 2, '02', '202603', 150)");
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    QStringList kept, frontDesk, ownList;
    bool issuedElsewhere = true;
    int voidedAsUnused = -1;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000003");
        if (e != u"type 李四")
            return;
        for (const db::Row &r : db::select("SELECT 票据入库单编号, 票据编号, 明细 FROM 待核实事项 WHERE 核实时间 IS NULL"))
            kept << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2);
        for (const collection::BillNumber &b : collection::LoadBillNumbers("SK-A"))
            frontDesk << b.票据编号;
        for (const FreeBill &b : LoadFreeBills("SK-A"))
            ownList << b.票据编号;
        // Another cashier records 王五's March under that number.
        collection::CollectionRecording other;
        collection::BillIssue issue;
        issue.bill = {QStringLiteral("SK-A"), QStringLiteral("00000002"), billId("SK-A", "00000002")};
        issue.开票日期 = issue.收款日期 = QDate(2026, 3, 5);
        issue.付款人 = QStringLiteral("王五");
        issue.开票人 = issue.收款人 = QStringLiteral("王芳");
        issue.收款方式 = QStringLiteral("现金");
        issue.金额 = Money::fromYuan(150);
        other.issue = issue;
        collection::Statement month;
        month.sql = QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-03-05' WHERE ZJ_ID = 903 AND ZJ_SKRQ IS NULL");
        month.key = 903;
        other.ledger = {month};
        try {
            db::WorkerConnection connection;
            collection::RecordCollection(other);
        } catch (const collection::BillNumberTaken &) {
            issuedElsewhere = false;
        }
        db::WorkerConnection connection;
        voidedAsUnused = collection::VoidBillNumbers({billId("SK-A", "00000002")}, QStringLiteral("1002"));
    };
    print(d, rec, msg::Yes);
    EXPECT_EQ(kept, QStringList{QStringLiteral("SK-A|00000002|SK-A 00000002（正在打印，结果未知）")});
    EXPECT_EQ(frontDesk, (QStringList{"00000003", "00000004"}));
    EXPECT_EQ(ownList, (QStringList{"00000003", "00000004"}));
    EXPECT_FALSE(issuedElsewhere);
    EXPECT_EQ(voidedAsUnused, 0);
    // 00000003 printed: kept under it, 00000002 free again.
    ASSERT_TRUE(d.issuedBill().has_value());
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000003|结账税控发票已打印，收款没有记录")});
    EXPECT_EQ(db::scalar("SELECT 票据编号 FROM 待核实事项 WHERE 核实时间 IS NULL").toString(), QStringLiteral("00000003"));
    EXPECT_EQ(freeNumbersOf("SK-A"), (QStringList{"00000002", "00000004"}));
}

// The print's keep commits but its answer never comes (the connection lost
// as the commit went): read back, it is kept as it committed and the print
// goes on, never told "没有保存" with its number held. A print this very run
// kept and no dialog of it waits for (such a keep, left) is this program's
// own: told as such, never as another workstation's.
TEST_P(TaxControlDialogsTest, APrintKeptWhoseCommitAnswerWasLostIsReadBackAndKnownAsItsOwn)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    {
        frm税控发票打印 d;
        open(d, fill);
        programPrints(QStringLiteral("00000002"));
        db::loseNextCommitAnswer();
        print(d, rec, msg::Yes);
        ASSERT_TRUE(d.issuedBill().has_value()) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(d.issuedBill()->票据编号, "00000002");
        for (const QString &t : rec.texts())
            EXPECT_FALSE(t.contains(QStringLiteral("没有保存")) || t.contains(QStringLiteral("其他工作站"))) << t.toStdString();
        EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000002|结账税控发票已打印，收款没有记录")});
        settlement::ForgetPrint(d.keptBill());
    }

    // Kept by this run, on its way, and no dialog waits for it.
    const settlement::PrintContext c{1, {901, 902}, Money::fromYuan(300), QStringLiteral("张敏")};
    const qint64 left = settlement::KeepPrint(c, QStringLiteral("SK-A"), QStringLiteral("00000003"), settlement::kPrinting,
                                  QStringLiteral("SK-A ") + settlement::NumberWhilePrinting(QStringLiteral("00000003")));
    ASSERT_TRUE(collection::KeepOnItsWay(left, settlement::kPrintOnItsWaySeconds));
    rec.clear();
    QList<qint64> accepted;
    EXPECT_FALSE(settlement::AskAnotherBillOver({901, 902}, QStringLiteral("是否要再打印一张票据？"), &accepted));
    ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
    EXPECT_FALSE(rec.texts()[0].contains(QStringLiteral("其他工作站"))) << rec.texts()[0].toStdString();
    EXPECT_TRUE(rec.texts()[0].contains(QStringLiteral("它是本程序发出的"))) << rec.texts()[0].toStdString();
    settlement::ForgetPrint(left);
}

// A settlement's print and a refund's negative invoice kept as being
// printed by another program (another desk, or another run of the program
// here): its wait is neither taken over while it lasts (the other desk is
// named) nor ended by this program's dialog stopping; once it is over, it
// is taken over, and then this program alone ends it.
TEST_P(TaxControlDialogsTest, AKeptPrintOnItsWayFromAnotherProgramIsThatProgramsUntilItsWaitIsOver)
{
    billing();
    const auto waiter = [](qint64 id) {
        const db::Row r = *db::first(QStringLiteral("SELECT 等待程序, CASE WHEN ") + ledger::requestOnItsWay(QString()) +
                                         QStringLiteral(" THEN 1 ELSE 0 END FROM 待核实事项 WHERE ID = ?"),
                                     {id});
        return std::make_pair(r.text(0), r.toInt(1) != 0);
    };
    struct Case { const char *name; QString what, number, purpose; };
    const QList<Case> cases{{"settlement invoice", settlement::kPrinting, QStringLiteral("00000002"), collection::bill_purpose::collection()},
                            {"refund's negative invoice", settlement::kNegativePrinting, QStringLiteral("00000004"), collection::bill_purpose::refund()}};
    const QString other = QStringLiteral("desk-b-run");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const settlement::PrintContext c{1, {901, 902}, Money::fromYuan(300), QStringLiteral("王芳")};
        const qint64 id = settlement::KeepPrint(c, QStringLiteral("SK-A"), k.number, k.what, QStringLiteral("SK-A ") + settlement::NumberWhilePrinting(k.number),
                                    k.purpose);
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待开始 = %1, 等待截止 = %2, 等待秒数 = ?, 工作站 = 'DESK-B', 等待程序 = ? WHERE ID = ?")
                .arg(ledger::requestClock(), ledger::requestWaitEnds()),
            {ledger::waitValue(settlement::kPrintOnItsWaySeconds), settlement::kPrintOnItsWaySeconds, other, id});
        QString elsewhere;
        EXPECT_FALSE(collection::KeepOnItsWay(id, settlement::kPrintOnItsWaySeconds, &elsewhere));
        EXPECT_TRUE(elsewhere.contains(QStringLiteral("王芳在工作站 DESK-B"))) << elsewhere.toStdString();
        {
            QObject owner;
            collection::OnItsWayRenewal renewal(&owner, settlement::kPrintOnItsWaySeconds, [](qint64) { return true; });
            renewal.start(id);
            renewal.stop();
        }
        EXPECT_EQ(waiter(id), std::make_pair(other, true));

        // Its wait over (that program ended there).
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ? WHERE ID = ?"),
            {db::dateTimeValue(QDateTime(QDate(2026, 1, 1), QTime(9, 0))), id});
        EXPECT_TRUE(collection::KeepOnItsWay(id, settlement::kPrintOnItsWaySeconds, &elsewhere));
        EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.toStdString();
        EXPECT_EQ(waiter(id), std::make_pair(collection::ThisProgramRun(), true));
        collection::NoLongerOnItsWay(id);
        EXPECT_FALSE(waiter(id).second);
        settlement::ForgetPrint(id);
    }
}

// Another desk collects the months while the program prints, once the
// print's time on its way is over (its desk stopped renewing it): it is
// asked about the print under way, and its recording settles it and voids
// its number. The print coming out afterwards is not kept open over months
// collected there, nor handed back: the dialog says so, and only 关 闭 is
// left.
TEST_P(TaxControlDialogsTest, AnotherDeskCollectingDuringAPrintLeavesNoPrintOpen)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    QString asked;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000002");
        if (e != u"type 李四")
            return;
        sql("UPDATE 待核实事项 SET 等待截止 = NULL");   // its time on its way is over
        QList<qint64> accepted;
        rec.answer(msg::Yes);
        collection::AskAnotherBill({901, 902}, QStringLiteral("是否要再打印一张票据？"), &accepted);
        asked = rec.last();
        db::WorkerConnection connection;
        db::Transaction t;
        collection::SettlePrintedBills(accepted, QStringLiteral("王芳"), QStringLiteral("再打印一张票据"), clock_::now());
        db::exec("UPDATE WYZJ SET ZJ_SKRQ = '2026-03-05', 收款方式 = '现金' WHERE ZJ_ID IN (901, 902)");
        t.commit();
    };
    rec.clear();
    print(d, rec, msg::Yes);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("所选月份已打印过票据 SK-A 00000002（正在打印，结果未知）"))) << asked.toStdString();
    EXPECT_FALSE(d.issuedBill().has_value());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(rec.last().contains(QStringLiteral("其他工作站"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("请在税控开票程序中作废这张发票"))) << rec.last().toStdString();
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
    EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000002'")->text(0),
              QStringLiteral("打印错误"));
    EXPECT_FALSE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
}

// Another desk answers the print under way "voided" (once its time on its
// way is over) and bills nothing: the print that came out can no longer be recorded (its number is voided), and
// the dialog says who answered what; the months still unpaid, 打印发票 stays
// so that they can be printed again.
TEST_P(TaxControlDialogsTest, APrintAnsweredVoidedElsewhereTellsItAndMayBePrintedAgain)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000002");
        if (e != u"type 李四")
            return;
        sql("UPDATE 待核实事项 SET 等待截止 = NULL");   // its time on its way is over
        db::WorkerConnection connection;
        db::Transaction t;
        const qint64 kept = db::scalar("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL").toLongLong();
        collection::SettlePrintedBills({kept}, QStringLiteral("王芳"), collection::printed_answer::voided(), clock_::now());
        collection::VoidBillNumbers({billId("SK-A", "00000002")}, QStringLiteral("1002"));
        t.commit();
    };
    rec.clear();
    print(d, rec, msg::Yes);
    EXPECT_FALSE(d.issuedBill().has_value());
    EXPECT_EQ(rec.last(), "税控发票 00000002（入库单 SK-A）打印期间，王芳 于 2026-03-05 10:00 在其他工作站把正在打印的票据答复为“已作废”："
                          "这张发票不能再记录为本次的票据，它的号码已在票据中作废。\n请在税控开票程序中作废这张发票。\n"
                          "这些月份仍未收款：可以选择发票号码重新打印。");
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    EXPECT_EQ(items(&d, "Combo1"), (QStringList{"00000003", "00000004"}));

    // Printed again: kept and handed back as this run's bill.
    programPrints(QStringLiteral("00000003"));
    print(d, rec, msg::Yes);
    ASSERT_TRUE(d.issuedBill().has_value()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(d.issuedBill()->票据编号, "00000003");
}

// Desk A prints the settlement's invoice (00000002) when desk B meets its
// months: the tax-control program shows nothing printed yet, so "已作废或没有开出"
// would be B's true answer at that moment. It settled the print and voided
// its number, and A's run, printing it the next moment, kept it settled: the
// customer's invoice recorded as void, the settlement left without its bill.
// While A's run and its questions last the print is on its way: B is told so
// and asked nothing (at 结账确定 and before another bill), its answer is
// refused in the write itself, and A's print is handed back under its number.
TEST_P(TaxControlDialogsTest, ASettlementInvoiceBeingPrintedIsOnItsWayAtAnotherDesk)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    rec.whenShown([&](const QString &t) {
        if (t.contains(QStringLiteral("是否")))
            rec.answer(msg::Yes);   // 已作废或没有开出, 再打印一张, 正确打印了
    });
    frm税控发票打印 d;
    open(d, fill);
    QStringList atB;
    bool goneOnAtB = true, settledAtB = true;
    int waitingDuringRun = 0;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000002");
        if (e != u"type 李四")
            return;
        waitingDuringRun = db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL").toInt();
        // Desk B, meanwhile.
        db::WorkerConnection connection;
        const qsizetype before = rec.texts().size();
        QList<qint64> accepted;
        goneOnAtB = settlement::AskBillsOutOverWrittenOffMonths({901, 902});
        goneOnAtB = collection::AskAnotherBill({901, 902}, QStringLiteral("是否要再打印一张票据？"), &accepted) || goneOnAtB;
        atB = rec.texts().mid(before);
        const qint64 kept = db::scalar("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL").toLongLong();
        settledAtB = collection::SettlePrintedBills({kept}, QStringLiteral("王芳"), collection::printed_answer::voided(),
                                                    clock_::now()) != 0;
    };
    ui::click(&d, "Command1");
    waitWhileRunning(d);
    EXPECT_EQ(waitingDuringRun, 1);
    ASSERT_EQ(atB.size(), 2) << atB.join(u'|').toStdString();
    for (const QString &t : atB)
        EXPECT_TRUE(t.startsWith(QStringLiteral("所选月份的票据正在其他工作站打印：税控发票打印正在等待结果（张敏在工作站 ")))
            << t.toStdString();
    EXPECT_FALSE(goneOnAtB);
    EXPECT_FALSE(settledAtB);
    ASSERT_TRUE(d.issuedBill().has_value()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(d.issuedBill()->票据编号, "00000002");
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000002|结账税控发票已打印，收款没有记录")});
    EXPECT_TRUE(db::first("SELECT 作废日期 FROM 票据 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000002'")->isNull(0));
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL AND 核实时间 IS NULL").toInt(), 0);

    // Asked of B in turn: at the bill step, the same.
    rec.clear();
    msg::Recorder again;
    again.whenShown([&](const QString &t) {
        if (t.contains(QStringLiteral("是否")))
            again.answer(msg::Yes);
    });
    frm税控发票打印 d2;
    open(d2, fill);
    QStringList atB2;
    bool goneOnAtB2 = true;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000003");
        if (e != u"type 李四")
            return;
        db::WorkerConnection connection;
        const qsizetype before = again.texts().size();
        QList<qint64> accepted;
        goneOnAtB2 = settlement::AskAnotherBillOver({901, 902}, QStringLiteral("是否要再打印一张票据？"), &accepted);
        atB2 = again.texts().mid(before);
    };
    ui::click(&d2, "Command1");
    waitWhileRunning(d2);
    EXPECT_FALSE(goneOnAtB2);
    ASSERT_FALSE(atB2.isEmpty());
    EXPECT_TRUE(atB2.last().contains(QStringLiteral("正在其他工作站打印"))) << atB2.join(u'|').toStdString();
    d2.done(QDialog::Rejected);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL AND 核实时间 IS NULL").toInt(), 0);
}

// The print's wait is reckoned by the server's clock in UTC whatever time
// zone the desk that prints it reads (its database session, its computer),
// as every other desk reads it: a desk east of UTC (UTC+8) keeps it on its
// way for the minute and a half it is told, not for eight hours more; at a
// desk west of UTC it is on its way at all, so that the other desk is told
// so (and asked nothing) while the program prints. The other desk reads
// another zone still; the time it is told the print went is the server's
// moment as it reads the time.
TEST_P(TaxControlDialogsTest, APrintIsOnItsWayByTheServersClockWhateverTheDesksZone)
{
    const TaxInvoiceFill fill = billing();
    struct Zones { const char *printing, *other; };
    for (const Zones z : {Zones{"Etc/GMT-8", "Etc/GMT+5"}, Zones{"Etc/GMT+5", "Etc/GMT-8"}}) {
        SCOPED_TRACE(z.printing);
        sql("DELETE FROM 待核实事项应收");
        sql("DELETE FROM 待核实事项");
        desk_clock::inZone(QString::fromLatin1(z.printing));
        msg::Recorder rec;
        rec.whenShown([&](const QString &t) {
            if (t.contains(QStringLiteral("是否")))
                rec.answer(msg::Yes);   // printed correctly (and, told otherwise at B, another print)
        });
        frm税控发票打印 d;
        open(d, fill);
        qint64 ahead = -1;
        QStringList atB;
        desk->onEvent = [&](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000002");
            if (e != u"type 李四")
                return;
            // Desk B, meanwhile, in its own zone.
            db::WorkerConnection connection;
            desk_clock::sessionInZone(QString::fromLatin1(z.other));
            ahead = desk_clock::secondsAheadOfServer(
                db::first("SELECT 等待截止 FROM 待核实事项 WHERE 核实时间 IS NULL")->dateTime(QStringLiteral("等待截止")));
            const qsizetype before = rec.texts().size();
            QList<qint64> accepted;
            collection::AskAnotherBill({901, 902}, QStringLiteral("是否要再打印一张票据？"), &accepted);
            atB = rec.texts().mid(before);
        };
        ui::click(&d, "Command1");
        waitWhileRunning(d);
        EXPECT_GT(ahead, 0);
        EXPECT_LE(ahead, settlement::kPrintOnItsWaySeconds + collection::kAnswerMarginSeconds);
        ASSERT_EQ(atB.size(), 1) << atB.join(u'|').toStdString();
        EXPECT_TRUE(atB[0].startsWith(QStringLiteral("所选月份的票据正在其他工作站打印：税控发票打印正在等待结果（张敏在工作站 ")))
            << atB[0].toStdString();
        EXPECT_TRUE(atB[0].contains(QStringLiteral("程序在那里中断的，最长再等 90 秒"))) << atB[0].toStdString();
        EXPECT_LE(std::abs(desk_clock::sentMoment(atB[0]).secsTo(QDateTime::currentDateTime())), 5) << atB[0].toStdString();
        ASSERT_TRUE(d.issuedBill().has_value()) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000002|结账税控发票已打印，收款没有记录")});
        desk_clock::restore();
    }
}

// While the printing dialog waited for 打印发票, another desk met a month
// the settlement writes off or removes (which the bill does not collect): a
// print kept over it there, or it collected, billed in advance or paid by a
// scan. The clearing would refuse that month, so 打印发票 prints nothing
// and keeps nothing: no tax invoice is on paper for a settlement that then
// stops. On PostgreSQL the other desk also changes the month while the
// print waits for its lock.
TEST_P(TaxControlDialogsTest, APrintOverMonthsTheSettlementCannotWriteOffIsRefusedBeforeThePrint)
{
    struct Case { const char *what; QStringList changes; const char *message; };
    const QList<Case> cases{
        {"kept as printed at another desk",
         {"INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 票据入库单编号, 票据编号, 票据用途) "
          "VALUES (900, '已打印票据', 1, '202604', 150, 'SK-A 00000004', '2026-03-05 09:59:00', '王芳', 'SK-A', '00000004', '收款')",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (900, 905)"},
         "202604 已打印过票据 SK-A 00000004，但收款没有记录，结账不能调整或删除这些月份"},
        {"collected", {"UPDATE WYZJ SET ZJ_SKRQ = '2026-03-05', 收款方式 = '现金' WHERE ZJ_ID = 905"},
         "结账要调整或删除的月份 202604 已由其他工作站收款、结账或已删除"},
        {"billed in advance",
         {"UPDATE 票据 SET 开票日期 = '2026-03-05 09:59:00', 预开 = 1, 金额 = 150 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000004'",
          "UPDATE WYZJ SET 发票号码 = '00000004', 票据入库单编号 = 'SK-A', 收入 = 150 WHERE ZJ_ID = 905"},
         "所选月份已预开票据（入库单 SK-A，票据号码 00000004），但还没有收款，结账不能调整或删除这些月份"},
        {"stamped by a scan", {"UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 905"},
         "结账不能调整或删除这些月份"}};
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T1', 'M1', 150, 1, '微信')"));
    for (const bool whileWaiting : {false, true}) {
        if (whileWaiting && !isPostgres())
            continue;   // two workstations at once: PostgreSQL
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QString::fromUtf8(c.what), whileWaiting ? " while waited for" : "").toStdString());
            sql("DELETE FROM 待核实事项应收");
            sql("DELETE FROM 待核实事项");
            sql("DELETE FROM WYZJ");
            sql("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000004'");
            TaxInvoiceFill fill = billing();
            sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (905, 1, '02', '202604', 150)");
            fill.writtenOff = {905};
            msg::Recorder rec;
            desk->events.clear();
            frm税控发票打印 d;
            open(d, fill);
            programPrints(QStringLiteral("00000002"));
            if (whileWaiting) {
                QList<QPair<QString, QVariantList>> steps{{QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 905 FOR UPDATE"), {}}};
                for (const QString &change : c.changes)
                    steps.append({change, {}});
                OtherWorkstation other(steps);
                print(d, rec, msg::Yes);
                EXPECT_TRUE(other.committedWhileWaitedFor());
            } else {
                {
                    db::WorkerConnection other;
                    for (const QString &change : c.changes)
                        db::exec(change);
                }
                print(d, rec, msg::Yes);
            }
            ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
            EXPECT_TRUE(rec.last().contains(QString::fromUtf8(c.message))) << rec.last().toStdString();
            EXPECT_TRUE(rec.last().contains(QStringLiteral("没有打印"))) << rec.last().toStdString();
            EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
            EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE ID <> 900").toInt(), 0);
            EXPECT_FALSE(d.issuedBill().has_value());
            EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
        }
    }
    // The settlement hands the months it writes off to the dialog with the bill.
    settlement::BillRecord bill;
    bill.shown.writtenOff = {905, 906};
    EXPECT_EQ(SettlementInvoiceFill(bill).writtenOff, (QList<qint64>{905, 906}));
}

// While the printing dialog waited for 打印发票, a matter of the payer over
// no month of the bill was born at another desk: a scan's overcharge to pay
// back, a scan of unknown outcome kept apart from its months (a late answer
// after another desk answered it). The bill's recording refuses the
// settlement over it, so 打印发票 prints nothing and keeps nothing: no tax
// invoice is on paper for a settlement that then stops.
TEST_P(TaxControlDialogsTest, APrintForAPayerWithAMatterBornMeanwhileIsRefusedBeforeThePrint)
{
    struct Case { const char *what, *kind, *told; };
    const QList<Case> cases{{"an overcharge owed back", "扫码多收", "扫码收款多收 900.00 元，还没有退还给顾客"},
                            {"a scan of unknown outcome apart", "扫码支付", "扫码支付的结果未知"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM 待核实事项应收");
        sql("DELETE FROM 待核实事项");
        sql("DELETE FROM WYZJ");
        const TaxInvoiceFill fill = billing();
        msg::Recorder rec;
        desk->events.clear();
        frm税控发票打印 d;
        open(d, fill);
        programPrints(QStringLiteral("00000002"));
        {
            db::WorkerConnection other;
            db::exec(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) "
                                    "VALUES (?, 1, '202512', 900, '微信扫码收款（交易单号 T9）', '2026-03-05 09:59:00', '王芳')"),
                     {QString::fromUtf8(c.kind)});
        }
        print(d, rec, msg::Yes);
        ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.last().contains(QStringLiteral("该登记还有待处理的事项，结账不能进行"))) << rec.last().toStdString();
        EXPECT_TRUE(rec.last().contains(QString::fromUtf8(c.told))) << rec.last().toStdString();
        EXPECT_TRUE(rec.last().contains(QStringLiteral("没有打印"))) << rec.last().toStdString();
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据'").toInt(), 0);
        EXPECT_FALSE(d.issuedBill().has_value());
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
        // Closed as it happened, for the ledger's checks.
        sql("UPDATE 待核实事项 SET 核实人 = '王芳', 核实时间 = '2026-03-05 10:01:00', 核实结果 = '顾客没有付款' "
            "WHERE 核实时间 IS NULL AND 类型 <> '已打印票据'");
    }
}

// While the printing dialog waited for 打印发票, another desk changed what
// the settlement listed beside the months it bills: a month of the
// registration created ahead, a listed month re-priced, the registration's
// date moved past the settlement date. The bill's recording would refuse
// ("应收记录已被其他工作站处理…"), so the print, checked by the recording's
// own checks, is refused first and says what changed: nothing printed,
// nothing kept. Unchanged, it prints, kept with the day its recording dates
// the bill (the settlement's 收款日期).
TEST_P(TaxControlDialogsTest, APrintForAListingChangedMeanwhileIsRefusedBeforeThePrint)
{
    using namespace settlement;
    struct Case { const char *what, *change, *told; };
    const QList<Case> cases{
        {"a month created ahead", "INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (903, 1, '02', '202604', 150)",
         "应收记录已被其他工作站处理，请重新选择车位并结账处理（202604 新增（150.00 元））"},
        {"a listed month re-priced", "UPDATE WYZJ SET ZJ_JE = 100 WHERE ZJ_ID = 900",
         "应收记录已被其他工作站处理，请重新选择车位并结账处理（202601 已改变"},
        {"the registration's date moved", "UPDATE 车位申请登记表 SET 登记日期 = '2026-04-01' WHERE 登记ID = 1", "结账日期不能早于登记日期"},
        {"nothing", "", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM 待核实事项应收");
        sql("DELETE FROM 待核实事项");
        sql("DELETE FROM WYZJ");
        sql("DELETE FROM 车位申请登记表");
        sql("INSERT INTO 车位申请登记表 (登记ID, 管理处, 登记日期) VALUES (1, '01', '2025-01-01')");
        sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (900, 1, '02', '202601', 150, '2026-01-05')");
        const TaxInvoiceFill months = billing();
        // The settlement's bill as confirmed: January paid, February and
        // March billed, collected on 4 March.
        BillRecord bill;
        bill.shown.registrationId = 1;
        bill.shown.settlingAsOf = QDate(2026, 3, 31);
        for (const auto &[id, month, paid] : {std::tuple{900, "202601", true}, {901, "202602", false}, {902, "202603", false}}) {
            LedgerRow r;
            r.id = id;
            r.itemCode = QStringLiteral("02");
            r.month = QString::fromLatin1(month);
            r.amount = Money::fromYuan(150);
            if (paid)
                r.collectedOn = QDate(2026, 1, 5);
            bill.shown.rows.insert(id, r);
        }
        bill.payer = QStringLiteral("李四");
        bill.collectedIds = months.months;
        bill.total = months.amount;
        bill.collectedOn = QDate(2026, 3, 4);
        bill.officeDepartment = QStringLiteral("D01");
        bill.lines = {{QStringLiteral("月租"), QStringLiteral("2026年3月"), QStringLiteral("6001"), QStringLiteral("02"), 2,
                       Money::fromYuan(150), Money::fromYuan(300)}};
        const TaxInvoiceFill fill = SettlementInvoiceFill(bill);
        EXPECT_EQ(fill.billedOn, QDate(2026, 3, 4));
        msg::Recorder rec;
        desk->events.clear();
        frm税控发票打印 d;
        open(d, fill);
        programPrints(QStringLiteral("00000002"));
        if (*c.change) {
            db::WorkerConnection other;
            db::exec(QString::fromUtf8(c.change));
        }
        print(d, rec, msg::Yes);
        if (!*c.change) {
            ASSERT_TRUE(d.issuedBill().has_value()) << rec.texts().join(u'|').toStdString();
            EXPECT_FALSE(desk->events.isEmpty());
            EXPECT_EQ(db::first("SELECT 打印日期 FROM 待核实事项 WHERE ID = ?", {d.keptBill()})->date(QStringLiteral("打印日期")),
                      QDate(2026, 3, 4));
            continue;
        }
        ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.last().startsWith(QString::fromUtf8(c.told))) << rec.last().toStdString();
        EXPECT_TRUE(rec.last().contains(QStringLiteral("没有打印"))) << rec.last().toStdString();
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项").toInt(), 0);
        EXPECT_FALSE(d.issuedBill().has_value());
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
    }
}

// A month the bill covers collected, re-priced (a discount applied) or
// stamped by a scan at another workstation after the settlement checked it:
// 打印发票 prints nothing and keeps nothing. On PostgreSQL the other
// workstation also changes the month while the print waits for its lock.
TEST_P(TaxControlDialogsTest, AMonthChangedElsewhereBeforeThePrintRefusesIt)
{
    struct Case { const char *what; QStringList changes; const char *message; };
    const QList<Case> cases{
        {"collected", {"UPDATE WYZJ SET ZJ_SKRQ = '2026-03-05', 收款方式 = '现金' WHERE ZJ_ID = 902"},
         "所选月份 202603 已由其他工作站收款"},
        {"re-priced", {"UPDATE WYZJ SET ZJ_JE = 100 WHERE ZJ_ID = 902"}, "所选月份的金额已由其他工作站改变"},
        {"stamped by a scan", {"UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_ID = 902"}, ""},
        // Another desk printing them at the same moment, kept first (kept
        // before 打印发票, it is asked about instead).
        {"printed at another desk",
         {"INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 票据入库单编号, 票据编号, 票据用途) "
          "VALUES (900, '已打印票据', 1, '202602,202603', 300, 'SK-A 00000004', '2026-03-05 09:59:00', '王芳', 'SK-A', "
          "'00000004', '收款')",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (900, 901)",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (900, 902)"},
         "其他工作站已为所选月份打印票据 SK-A 00000004，"},
        // A bill issued in advance over March: the customer holds it.
        {"billed in advance",
         {"UPDATE 票据 SET 开票日期 = '2026-03-05 09:59:00', 预开 = 1, 金额 = 150 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000004'",
          "UPDATE WYZJ SET 发票号码 = '00000004', 票据入库单编号 = 'SK-A', 收入 = 150 WHERE ZJ_ID = 902"},
         "所选月份 202603 已由其他工作站预开票据 00000004（入库单 SK-A）"}};
    // The payment whose numbers the scan stamps.
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T1', 'M1', 150, 1, '微信')"));
    for (const bool whileWaiting : {false, true}) {
        if (whileWaiting && !isPostgres())
            continue;   // two workstations at once: PostgreSQL
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QString::fromUtf8(c.what), whileWaiting ? " while waited for" : "").toStdString());
            if (!whileWaiting && c.changes.first().startsWith(QStringLiteral("INSERT")))
                continue;
            sql("DELETE FROM 待核实事项应收");
            sql("DELETE FROM 待核实事项");
            sql("DELETE FROM WYZJ");
            sql("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000004'");
            const TaxInvoiceFill fill = billing();
            msg::Recorder rec;
            desk->events.clear();
            frm税控发票打印 d;
            open(d, fill);
            programPrints(QStringLiteral("00000002"));
            if (whileWaiting) {
                QList<QPair<QString, QVariantList>> steps{
                    {QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID IN (901, 902) FOR UPDATE"), {}}};
                for (const QString &change : c.changes)
                    steps.append({change, {}});
                OtherWorkstation other(steps);
                print(d, rec, msg::Yes);
                EXPECT_TRUE(other.committedWhileWaitedFor());
            } else {
                {
                    db::WorkerConnection other;
                    for (const QString &change : c.changes)
                        db::exec(change);
                }
                print(d, rec, msg::Yes);
            }
            ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
            EXPECT_TRUE(rec.last().startsWith(QString::fromUtf8(c.message))) << rec.last().toStdString();
            EXPECT_TRUE(rec.last().contains(QStringLiteral("没有打印"))) << rec.last().toStdString();
            EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
            EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE ID <> 900").toInt(), 0);
            EXPECT_FALSE(d.issuedBill().has_value());
            EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
        }
    }
}

// Two desks keeping a print of the same months at one moment: the second
// keep sees the first (committed first) and prints nothing; a print the
// user chose to print over, or a bill issued in advance the user chose to
// bill over, does not refuse it.
TEST_P(TaxControlDialogsTest, OfTwoPrintsOfTheSameMonthsOnlyTheFirstIsKept)
{
    using namespace settlement;
    billing();
    const PrintContext c{1, {901, 902}, Money::fromYuan(300), QStringLiteral("张敏")};
    PrintRefusal refusal;
    const qint64 first = KeepPrintOfUnpaidMonths(c, "SK-A", "00000002", kPrinting, {}, &refusal);
    ASSERT_GT(first, 0) << refusal.message.toStdString();
    EXPECT_EQ(KeepPrintOfUnpaidMonths(c, "SK-A", "00000003", kPrinting, {}, &refusal), 0);
    EXPECT_TRUE(refusal.message.startsWith(QStringLiteral("其他工作站已为所选月份打印票据 SK-A 00000002"))) << refusal.message.toStdString();
    EXPECT_FALSE(refusal.number);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项").toInt(), 1);

    PrintContext over = c;
    over.keptOver = {first};
    sql("UPDATE 票据 SET 开票日期 = '2026-03-05 09:59:00', 预开 = 1, 金额 = 150 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000004'");
    sql("UPDATE WYZJ SET 发票号码 = '00000004', 票据入库单编号 = 'SK-A', 收入 = 150 WHERE ZJ_ID = 902");
    EXPECT_EQ(KeepPrintOfUnpaidMonths(over, "SK-A", "00000003", kPrinting, {}, &refusal), 0);
    EXPECT_TRUE(refusal.message.startsWith(QStringLiteral("所选月份 202603 已由其他工作站预开票据 00000004（入库单 SK-A）")))
        << refusal.message.toStdString();
    over.advanceOver = {collection::AdvanceBillVoid{billId("SK-A", "00000004"), "SK-A", "00000004", true, {}}};
    EXPECT_GT(KeepPrintOfUnpaidMonths(over, "SK-A", "00000003", kPrinting, {}, &refusal), 0) << refusal.message.toStdString();
}

// The number chosen was issued, or kept as printed, at another desk after
// the list was read: it is not the next number of the book any more, and a
// print kept under it would name a bill on another customer's paper.
// 打印发票 prints and keeps nothing, and lists the free numbers again.
TEST_P(TaxControlDialogsTest, ANumberTakenElsewhereSinceTheListWasReadIsNotPrinted)
{
    const TaxInvoiceFill fill = billing();
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (903, 2, '02', '202603', 150)");
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (904, 3, '02', '202603', 150)");
    struct Case { const char *what, *number; QStringList freeAfter; };
    for (const Case &c : {Case{"issued", "00000002", {"00000003", "00000004"}},
                          Case{"kept as printed", "00000003", {"00000004"}}}) {
        SCOPED_TRACE(c.what);
        msg::Recorder rec;
        desk->events.clear();
        frm税控发票打印 d;
        open(d, fill);
        ASSERT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentText(), QString::fromLatin1(c.number));
        const QString number = QString::fromLatin1(c.number);
        {
            db::WorkerConnection other;
            if (QByteArray(c.what) == "issued") {
                // Another cashier records 王五's March under that number.
                collection::CollectionRecording rec2;
                collection::BillIssue issue;
                issue.bill = {QStringLiteral("SK-A"), number, billId("SK-A", number)};
                issue.开票日期 = issue.收款日期 = QDate(2026, 3, 5);
                issue.付款人 = QStringLiteral("王五");
                issue.开票人 = issue.收款人 = QStringLiteral("王芳");
                issue.收款方式 = QStringLiteral("现金");
                issue.金额 = Money::fromYuan(150);
                rec2.issue = issue;
                collection::Statement month;
                month.sql = QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-03-05' WHERE ZJ_ID = 903 AND ZJ_SKRQ IS NULL");
                month.key = 903;
                rec2.ledger = {month};
                collection::RecordCollection(rec2);
            } else {
                // Another settlement printed it for 赵六 and has not recorded it.
                settlement::KeepPrint({3, {904}, Money::fromYuan(150), QStringLiteral("王芳")}, QStringLiteral("SK-A"), number,
                                      settlement::kPrintedNotRecorded);
            }
        }
        programPrints(number);
        print(d, rec, msg::Yes);
        ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.last().startsWith(QStringLiteral("发票号码 %1（入库单 SK-A）已由其他工作站使用").arg(number)))
            << rec.last().toStdString();
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_FALSE(d.issuedBill().has_value());
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = 1").toInt(), 0);
        EXPECT_EQ(items(&d, "Combo1"), c.freeAfter);
        EXPECT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentIndex(), 0);
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
        EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
        EXPECT_TRUE(testdb::LedgerViolations().isEmpty()) << testdb::LedgerViolations().join(u'\n').toStdString();
    }
}

// The program printed a number that is not a free number of the book
// chosen: one another book of the department holds free is kept by its key
// there (never offered while on paper), one the stock has not is kept by the
// number copied; either way the number expected is given back.
TEST_P(TaxControlDialogsTest, ANumberPrintedFromAnotherBookIsKeptByItsKey)
{
    const TaxInvoiceFill fill = billing();
    struct Case { const char *printed, *batch, *number, *shown; };
    for (const Case &c : {Case{"00000101", "SK-B", "00000101", "SK-B 00000101"},
                          Case{"00000099", "", "", "SK-A 00000099（不是空白号码）"}}) {
        SCOPED_TRACE(c.printed);
        msg::Recorder rec;
        frm税控发票打印 d;
        open(d, fill);
        programPrints(QString::fromLatin1(c.printed));
        print(d, rec, msg::Yes);   // 税控软件是否已经打印出发票？
        ASSERT_FALSE(rec.texts().isEmpty());
        EXPECT_TRUE(rec.texts().first().startsWith(QStringLiteral("税控机上的发票号码与数据库内发票号码不匹配")));
        const auto row = db::first("SELECT 票据入库单编号, 票据编号, 明细 FROM 待核实事项 WHERE 核实时间 IS NULL");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(0), QString::fromLatin1(c.batch));
        EXPECT_EQ(row->text(1), QString::fromLatin1(c.number));
        EXPECT_EQ(row->text(2), QString::fromUtf8(c.shown));
        EXPECT_TRUE(freeNumbersOf("SK-B").isEmpty() == (QByteArray(c.batch) == "SK-B"));
        EXPECT_EQ(freeNumbersOf("SK-A"), (QStringList{"00000002", "00000003", "00000004"}));
        sql("DELETE FROM 待核实事项应收");
        sql("DELETE FROM 待核实事项");
    }
}

// An invoice that came out wrong stays kept until its refund is recorded,
// which settles it and the negative invoice (kept from before the refund
// run) as voided. Afterwards the printing dialog shows no number: the
// refunded one and the negative one (from the same book) are spent.
TEST_P(TaxControlDialogsTest, ARefundSettlesThePrintAndTheNegativeInvoice)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    printAnsweredNo(d, rec);
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-A 00000003|结账税控发票没有正确打印，没有记录")});
    ui::click(&d, "Option1(2)");   // refund, no reprint
    QStringList duringRefund;
    bool recorded = false;
    WhenRefundDialogOpens onRefund([&](QWidget *w) {
        auto *r = static_cast<frm税控发票退票处理 *>(w);
        r->setTickInterval(1);
        choose(r, "Combo1", 0);   // SK-A: the negative invoice from the same book
        desk->onEvent = [&](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000004");
            if (e == u"type 00000003")
                duringRefund = openKept();
        };
        rec.answer(msg::Yes);   // 退票过程是否正确？
        ui::click(r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r->isRunning(), 10000);
        rec.answer(msg::Yes);   // the negative number
        ui::click(r, "Command2");
        recorded = !r->isVisible();
    });
    ui::click(&d, "Command3");
    EXPECT_TRUE(recorded) << rec.texts().join(u'|').toStdString();
    ASSERT_EQ(duringRefund.size(), 2) << duringRefund.join(u'\n').toStdString();
    EXPECT_TRUE(duringRefund[1].endsWith(QStringLiteral("|结账退票的负数发票正在打印，结果未知"))) << duringRefund[1].toStdString();
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 核实结果 = '已作废'").toInt(), 2);
    EXPECT_EQ(items(&d, "Combo1"), QStringList{"00000002"});
    EXPECT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentIndex(), -1);
    EXPECT_EQ(ui::control<QLabel>(&d, "Label1(1)")->text(), QString());
}

// Desk A's refund run is printing the negative invoice (00000004) when desk
// B meets the payer: the tax-control program shows nothing printed yet, so
// "没有打印" would be B's true answer at that moment. It settled the negative
// invoice and freed its number, and A's run, printing it the next moment, then
// found it settled: the refund was left without its negative invoice's line.
// While A's run lasts the negative invoice is on its way: B is told so, is
// asked nothing and its answer is refused in the write itself; A records the
// refund whole.
TEST_P(TaxControlDialogsTest, ANegativeInvoiceBeingPrintedIsOnItsWayAtAnotherDesk)
{
    // At a desk west of UTC (its database session and its computer): the
    // wait is the server's in UTC all the same.
    desk_clock::inZone(QStringLiteral("Etc/GMT+5"));
    const TaxInvoiceFill fill = billing();
    collection::SetRefundRecorder(taxcontrol::RecordKeptRefund);
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    printAnsweredNo(d, rec);
    ui::click(&d, "Option1(2)");   // refund, no reprint
    QStringList atB;
    bool settledAtB = false, recorded = false;
    int waitingDuringRun = 0;
    WhenRefundDialogOpens onRefund([&](QWidget *w) {
        auto *r = static_cast<frm税控发票退票处理 *>(w);
        r->setTickInterval(1);
        choose(r, "Combo1", 0);   // SK-A: 00000004 expected
        rec.whenShown([&](const QString &t) {
            if (t.contains(QStringLiteral("打印时中断")))
                rec.answer(msg::No);   // 没有打印: nothing shows printed yet
            else if (t == QStringLiteral("退票过程是否正确？") || t.startsWith(QStringLiteral("请确认打印出的负数发票的号码")))
                rec.answer(msg::Yes);
        });
        desk->onEvent = [&](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000004");
            if (e != u"type 00000003")
                return;
            // Desk B, meanwhile: the payer chosen at the front desk.
            waitingDuringRun = db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL").toInt();
            const qsizetype before = rec.texts().size();
            const QList<collection::UnrecordedRefund> open = collection::UnrecordedRefundsOf(1);
            collection::AskAboutUnrecordedRefunds(open, QStringLiteral("该登记的"));
            atB = rec.texts().mid(before);
            for (const collection::UnrecordedRefund &u : open)
                settledAtB = settledAtB || collection::SettleNegativeNotPrinted(u.negative.ID, QStringLiteral("李强"), clock_::now());
        };
        ui::click(r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r->isRunning(), 10000);
        ui::click(r, "Command2");
        recorded = !r->isVisible();
        if (r->isVisible())
            r->done(QDialog::Rejected);   // refused: left so that the test ends
    });
    ui::click(&d, "Command3");
    collection::SetRefundRecorder({});
    EXPECT_EQ(waitingDuringRun, 1);
    ASSERT_EQ(atB.size(), 1) << atB.join(u'|').toStdString();
    EXPECT_TRUE(atB[0].contains(QStringLiteral("正在其他工作站打印"))) << atB[0].toStdString();
    EXPECT_FALSE(settledAtB);
    EXPECT_TRUE(recorded) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 核实结果 = '已作废'").toInt(), 2);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL AND 核实时间 IS NULL").toInt(), 0);
    // The negative invoice recorded with its line, as the refund records it.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000004'").toInt(), 1);
}

// With the panel for a print that went wrong open, the lists above it can
// still be used (another book chosen for the next print): the refund is
// still for the invoice the run printed, never for the number the lists show
// now, which was never printed and would be voided in its place.
TEST_P(TaxControlDialogsTest, TheRefundIsForThePrintedInvoiceWhateverTheListsShowNow)
{
    const TaxInvoiceFill fill = billing();
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, fill);
    printAnsweredNo(d, rec);   // SK-A 00000003 printed, not right
    ASSERT_TRUE(ui::control<QFrame>(&d, "Picture2")->isVisible());
    ASSERT_EQ(items(&d, "Combo2").value(2), QStringLiteral("SK-B 税控发票"));
    choose(&d, "Combo2", 2);   // SK-B, its first free number 00000101 shown
    ASSERT_EQ(ui::control<QComboBox>(&d, "Combo1")->currentText(), "00000101");
    ui::click(&d, "Option1(2)");   // refund, no reprint
    QString opened;
    WhenRefundDialogOpens onRefund([&](QWidget *w) {
        auto *r = static_cast<frm税控发票退票处理 *>(w);
        r->setTickInterval(1);
        opened = ui::control<QLineEdit>(r, "Text4")->text() + u' ' + ui::control<QLineEdit>(r, "Text1")->text();
        choose(r, "Combo1", 0);   // the negative invoice from SK-A
        desk->onEvent = [&](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000004");
        };
        rec.answer(msg::Yes);   // 退票过程是否正确？
        ui::click(r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r->isRunning(), 10000);
        rec.answer(msg::Yes);   // the negative number
        ui::click(r, "Command2");
        if (r->isVisible()) {
            rec.answer(msg::Yes);
            r->close();
        }
    });
    ui::click(&d, "Command3");
    EXPECT_EQ(opened, "SK-A 00000003");
    const auto voided = [](const char *batch, const char *number) {
        return !db::first("SELECT 作废日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?",
                          {QString::fromLatin1(batch), QString::fromLatin1(number)})
                    ->isNull(QStringLiteral("作废日期"));
    };
    EXPECT_TRUE(voided("SK-A", "00000003"));
    EXPECT_TRUE(voided("SK-A", "00000004"));
    EXPECT_FALSE(voided("SK-B", "00000101")) << "a number never printed was voided as the refunded invoice";
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
}

// A bad value in step 12 stops the run before anything is done: one message
// naming the step, no question, both buttons usable.
TEST_P(TaxControlDialogsTest, ABadStepStopsBeforeAnythingIsTyped)
{
    sql("UPDATE SKStep SET Operate_step = 20 WHERE Operate_type = '获取发票编号'");
    for (int n = 2; n <= 11; ++n)
        sql("INSERT INTO SKStep (SK_ID, Stage, Operate_step, Operate_type, Remark) VALUES (?, '开票', ?, '键盘操作', '输入付款人')",
            {machine, n});
    sql("INSERT INTO SKStep (SK_ID, Stage, Operate_step, Operate_type, X, Y) VALUES (?, '开票', 12, '鼠标单击', '12a', '30')",
        {machine});
    msg::Recorder rec;
    frm税控发票打印 d;
    open(d, {});
    ui::click(&d, "Command1");
    waitWhileRunning(d);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("第 12 步"))) << rec.last().toStdString();
    EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command1")->isEnabled());
    EXPECT_TRUE(ui::control<QPushButton>(&d, "Command2")->isEnabled());
}

class TaxRefundRecordingTest : public TaxControlDialogsTest
{
protected:
    // The refund dialog for SK-A 00000003 (amount 300), the run confirmed,
    // negative number 00000101 of SK-B chosen.
    void prepare(frm税控发票退票处理 &r, msg::Recorder &rec)
    {
        openRefund(r);
        prepareRun(r, rec);
    }
    // The run of a refund dialog already open, confirmed, with the negative
    // number 00000101 chosen.
    void prepareRun(frm税控发票退票处理 &r, msg::Recorder &rec)
    {
        desk->onEvent = [this](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000101");
        };
        rec.answer(msg::Yes);
        ui::click(&r, "Command1");
        EXPECT_FALSE(ui::control<QPushButton>(&r, "Command3")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
        EXPECT_EQ(rec.texts(), QStringList{"退票过程是否正确？"});
        EXPECT_TRUE(ui::control<QGroupBox>(&r, "Frame2")->isEnabled());
        EXPECT_FALSE(ui::control<QPushButton>(&r, "Command1")->isEnabled());
        EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000101"));
        EXPECT_TRUE(desk->events.contains(QStringLiteral("type 00000003")));
        rec.clear();
    }

    // The refund dialog for SK-A 00000003 of the settlement's months (May
    // of registration 1, 300), the negative invoice's book SK-B chosen; the
    // refunded invoice kept as printed wrongly when `keptPrint` is set.
    void openRefundOverMonths(frm税控发票退票处理 &r, qint64 *keptPrint = nullptr)
    {
        sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (901, 1, '02', '202605', 300)");
        TaxRefundRequest request{"00000003", "SK-A", billId("SK-A", "00000003"), "打印内容有误", "300.00"};
        request.registrationId = 1;
        request.months = {901};
        if (keptPrint) {
            *keptPrint = settlement::KeepPrint({1, {901}, Money::fromYuan(300), "张敏"}, "SK-A", "00000003",
                                               settlement::kPrintedWrongly);
            request.keptBill = *keptPrint;
        }
        r.setTickInterval(1);
        r.show();
        r.Prefill(request);
        choose(&r, "Combo1", 2);
    }

    // The negative invoice kept and not settled: "batch|number|明细".
    static QString keptNegative()
    {
        const auto row = db::first("SELECT 票据入库单编号, 票据编号, 明细 FROM 待核实事项 WHERE 票据用途 = '退票' AND 核实时间 IS NULL");
        return row ? row->text(0) + u'|' + row->text(1) + u'|' + row->text(2) : QString();
    }

    static QStringList freeNumbers(const QString &batch)
    {
        QStringList out;
        for (const FreeBill &b : LoadFreeBills(batch))
            out << b.票据编号;
        return out;
    }

    QString snapshot()
    {
        QStringList out;
        for (const db::Row &row : db::select("SELECT 入库单编号, 票据编号, 开票日期, 作废日期, 作废原因, 作废人 FROM 票据 ORDER BY ID"))
            out << QStringList{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)}.join(u'/');
        for (const db::Row &row : db::select("SELECT 票据编号, 入库单编号, 票据ID, 摘要, 金额 FROM 票据开票数据 ORDER BY ID"))
            out << QStringList{row.text(0), row.text(1), row.text(2), row.text(3), row.money("金额").toString(2)}.join(u'/');
        return out.join(u'\n');
    }
};

TEST_P(TaxRefundRecordingTest, RecordsBothBillsVoidedWithTheirLines)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    prepare(r, rec);
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.texts(), (QStringList{"请确认打印出的负数发票的号码是否为：00000101?", "退票操作完成！"}));
    EXPECT_TRUE(rec.shown().first().defaultNo) << "Enter alone would record the refund";
    const auto refunded = db::first("SELECT 作废原因, 作废日期, 作废人, 开票日期 FROM 票据 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'");
    ASSERT_TRUE(refunded);
    EXPECT_EQ(refunded->text("作废原因"), QStringLiteral("退票红冲"));
    EXPECT_EQ(refunded->date("作废日期"), QDate(2026, 3, 5));
    EXPECT_EQ(refunded->text("作废人"), QStringLiteral("张敏"));
    const auto negative = db::first("SELECT 作废原因, 作废日期, 作废人, 开票日期 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->text("作废原因"), QStringLiteral("退票红冲"));
    EXPECT_EQ(negative->date("作废日期"), QDate(2026, 3, 5));
    EXPECT_EQ(negative->date("开票日期"), QDate(2026, 3, 5));
    const db::Rows lines = db::select("SELECT 票据编号, 入库单编号, 票据ID, 摘要, 金额 FROM 票据开票数据 ORDER BY ID");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text("票据编号"), QStringLiteral("00000003"));
    EXPECT_EQ(lines[0].text("入库单编号"), QStringLiteral("SK-A"));
    EXPECT_EQ(lines[0].toInt("票据ID"), billId("SK-A", "00000003"));
    EXPECT_EQ(lines[0].text("摘要"), QStringLiteral("打印内容有误 作废"));
    EXPECT_EQ(lines[0].money("金额"), Money::fromYuan(300));
    EXPECT_EQ(lines[1].text("票据编号"), QStringLiteral("00000101"));
    EXPECT_EQ(lines[1].text("入库单编号"), QStringLiteral("SK-B"));
    EXPECT_EQ(lines[1].toInt("票据ID"), billId("SK-B", "00000101"));
    EXPECT_EQ(lines[1].text("摘要"), QStringLiteral("退 00000003"));
    EXPECT_EQ(lines[1].money("金额"), -Money::fromYuan(300));
    EXPECT_TRUE(LoadFreeBills("SK-B").isEmpty());
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM WYZJ").toInt(), 0);
}

TEST_P(TaxRefundRecordingTest, NoOrATakenNumberOrAFailureWritesNothing)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    prepare(r, rec);
    const QString before = snapshot();

    rec.answer(msg::No);
    ui::click(&r, "Command2");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(r.isVisible() || !r.result());

    // Another workstation used the negative number meanwhile.
    sql("UPDATE 票据 SET 开票日期 = ? WHERE 票据编号 = '00000101'", {db::dateTimeValue(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))});
    const QString taken = snapshot();
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    ASSERT_EQ(rec.texts().size(), 2);
    EXPECT_TRUE(rec.texts().at(1).contains(QStringLiteral("00000101"))) << rec.texts().at(1).toStdString();
    EXPECT_EQ(snapshot(), taken);
    sql("UPDATE 票据 SET 开票日期 = NULL WHERE 票据编号 = '00000101'");

    // A failing statement anywhere leaves nothing behind.
    for (int n = 1; n <= 4; ++n) {
        rec.clear();
        rec.answer(msg::Yes);
        db::failStatementAfter(n);
        ui::click(&r, "Command2");
        db::failStatementAfter(0);
        EXPECT_EQ(snapshot(), before) << n;
        EXPECT_NE(rec.last(), QStringLiteral("退票操作完成！")) << n;
    }
}

// A recording refused for good (the negative number chosen taken meanwhile)
// leaves a way out: 取消 and Esc, after a message that nothing was written
// and that tells both invoices as they stand now.
TEST_P(TaxRefundRecordingTest, ARefusedRecordingKeepsAWayOut)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    prepare(r, rec);
    sql("UPDATE 票据 SET 作废日期 = ?, 作废原因 = '别处作废' WHERE 票据编号 = '00000101'",
        {db::dateTimeValue(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))});
    const QString before = snapshot();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    ASSERT_EQ(rec.texts().size(), 2);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("没有写入任何数据"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("原发票 00000003（入库单 SK-A）没有作废"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("负数发票 00000101（入库单 SK-B）已作废（别处作废）"))) << rec.last().toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled());
    rec.clear();
    rec.answer(msg::No);
    QTest::keyClick(&r, Qt::Key_Escape);
    EXPECT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(r.isVisible());
    rec.answer(msg::Yes);
    ui::click(&r, "Command3");
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(snapshot(), before);
}

// Right after the negative invoice printed (the run confirmed, nothing
// recorded yet) Esc and the frame are a way out too: they ask first, 否 by
// default, naming both invoices; 是 leaves with the negative invoice kept as
// printed.
TEST_P(TaxRefundRecordingTest, RightAfterTheRunEscAsksBeforeLeaving)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    prepare(r, rec);
    const QString before = snapshot();
    rec.answer(msg::No);
    QTest::keyClick(&r, Qt::Key_Escape);
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.shown().last().defaultNo);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("00000003"))) << rec.last().toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("00000101"))) << rec.last().toStdString();
    EXPECT_TRUE(r.isVisible());
    rec.clear();
    rec.answer(msg::Yes);
    EXPECT_TRUE(r.close());
    EXPECT_EQ(rec.texts().size(), 1);
    EXPECT_FALSE(r.isVisible());
    EXPECT_TRUE(r.toldUnrecorded());
    EXPECT_EQ(snapshot(), before);
}

// The refund records only the bill the dialog was opened for: another
// number (another customer's issued bill) or batch typed in is refused
// before the program is driven and again before recording; a bill issued
// meanwhile at another workstation is never voided from here.
TEST_P(TaxRefundRecordingTest, AnEditedNumberIsRefusedBeforeTheProgramIsDriven)
{
    sql("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, 付款人, 金额) VALUES ('SK-A', '00000007', ?, '王某', 600)",
        {db::dateTimeValue(QDateTime(QDate(2026, 2, 20), QTime(9, 0)))});
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefund(r);
    for (const auto &[box, edited] : {std::pair{"Text1", "00000007"}, std::pair{"Text4", "SK-B"}}) {
        SCOPED_TRACE(box);
        const QString was = ui::text(&r, box);
        ui::setText(&r, box, edited);
        rec.clear();
        ui::click(&r, "Command1");
        ASSERT_EQ(rec.texts().size(), 1);
        EXPECT_TRUE(rec.last().contains(QStringLiteral("不是刚刚打印、要退票的发票 00000003"))) << rec.last().toStdString();
        EXPECT_FALSE(r.isRunning());
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_TRUE(ui::control<QPushButton>(&r, "Command1")->isEnabled());
        ui::setText(&r, box, was);
    }
    rec.clear();
    prepareRun(r, rec);
    const QString before = snapshot();
    ui::setText(&r, "Text1", "00000007");
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_TRUE(rec.last().contains(QStringLiteral("不是刚刚打印、要退票的发票 00000003"))) << rec.last().toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled());

    // The printed invoice's number issued meanwhile by another workstation:
    // the negative invoice printed is recorded all the same (it is on
    // paper); the bill issued there is not voided from here, and is named
    // for the finance office.
    ui::setText(&r, "Text1", "00000003");
    sql("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'",
        {db::dateTimeValue(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))});
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.last(), "退票操作完成！\n原发票 00000003（入库单 SK-A）已开出（作为其他收款的票据），没有作废：负数发票红冲了它，请交财务核对。");
    EXPECT_TRUE(db::first("SELECT 作废日期 FROM 票据 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'")->isNull("作废日期"));
    EXPECT_FALSE(db::first("SELECT 作废日期 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'")->isNull("作废日期"));
    EXPECT_TRUE(db::first("SELECT 作废日期 FROM 票据 WHERE 票据编号 = '00000007'")->isNull("作废日期"));
}

// 否 to the negative number's question leaves a way on and a way out:
// another number can be chosen and recorded, and 取消, Esc and the frame
// close the dialog after a question (否 by default) that says what stays
// unrecorded; the negative invoice then stays kept over the months.
TEST_P(TaxRefundRecordingTest, ANoToTheNegativeNumberLeavesAWayOut)
{
    sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000102')");
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (901, 1, '02', '202602', 300)");
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "another number");
        msg::Recorder rec;
        frm税控发票退票处理 r;
        r.setTickInterval(1);
        r.show();
        TaxRefundRequest request{"00000003", "SK-A", billId("SK-A", "00000003"), "打印内容有误", "300.00"};
        request.registrationId = 1;
        request.months = {901};
        r.Prefill(request);
        choose(&r, "Combo1", 2);
        prepareRun(r, rec);
        const QString before = snapshot();
        rec.answer(msg::No);
        ui::click(&r, "Command2");
        EXPECT_TRUE(rec.shown().last().defaultNo);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled());
        EXPECT_TRUE(ui::control<QComboBox>(&r, "Combo2")->isEnabled());
        if (!leave) {
            // The way on: the negative invoice printed, recorded after all.
            rec.clear();
            rec.answer(msg::Yes);
            ui::click(&r, "Command2");
            EXPECT_EQ(rec.texts(), (QStringList{"请确认打印出的负数发票的号码是否为：00000101?", "退票操作完成！"}));
            EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '00000101'")->text(0), QStringLiteral("退票红冲"));
            EXPECT_TRUE(db::first("SELECT 作废日期 FROM 票据 WHERE 票据编号 = '00000102'")->isNull("作废日期"));
            EXPECT_TRUE(openKept().isEmpty());
            // The next round starts from free numbers and no kept bill (a
            // settled one names a number it left voided).
            sql("UPDATE 票据 SET 作废原因 = NULL, 作废日期 = NULL, 作废人 = NULL, 开票日期 = NULL");
            sql("DELETE FROM 票据开票数据");
            sql("DELETE FROM 待核实事项应收");
            sql("DELETE FROM 待核实事项");
            continue;
        }
        rec.clear();
        rec.answer(msg::No);
        QTest::keyClick(&r, Qt::Key_Escape);
        ASSERT_EQ(rec.texts().size(), 1);
        EXPECT_TRUE(rec.shown().last().defaultNo);
        EXPECT_TRUE(rec.last().contains(QStringLiteral("负数发票已记为“已打印票据”"))) << rec.last().toStdString();
        EXPECT_TRUE(r.isVisible());
        rec.answer(msg::Yes);
        EXPECT_TRUE(r.close());
        EXPECT_FALSE(r.isVisible());
        EXPECT_TRUE(r.toldUnrecorded());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-B 00000101|结账退票的负数发票已打印，退票没有记录")});
    }
}

// The negative invoice stays kept as the one the program printed, its
// number copied when it printed (SK-B 00000101): another book and number
// looked at afterwards, 否 to that number, and leaving change nothing of
// it. Its number stays spent, the number looked at stays free, and the
// question on leaving names the one printed.
// A refund run started for a kept print: from then on the print is never
// the collection's bill at any desk. Its negative invoice printed and the
// dialog left unrecorded, the refund stays recordable later (the negative
// invoice names the print it refunds): recorded once, both bills voided with
// their lines and both kept rows settled; a second try records nothing.
TEST_P(TaxRefundRecordingTest, ARefundLeftUnrecordedIsRecordedLater)
{
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (901, 1, '02', '202605', 300)");
    const qint64 print = settlement::KeepPrint({1, {901}, Money::fromYuan(300), "张敏"}, "SK-A", "00000003",
                                               settlement::kPrintedNotRecorded);
    TaxRefundRequest request{"00000003", "SK-A", billId("SK-A", "00000003"), "打印内容有误", "300.00"};
    request.registrationId = 1;
    request.months = {901};
    request.keptBill = print;
    msg::Recorder rec;
    {
        frm税控发票退票处理 r;
        r.setTickInterval(1);
        r.show();
        r.Prefill(request);
        choose(&r, "Combo1", 2);
        prepareRun(r, rec);   // 00000101 of SK-B printed
        EXPECT_EQ(db::scalar("SELECT 不可记录 FROM 待核实事项 WHERE ID = ?", {print}).toInt(), 1);
        rec.answer(msg::Yes);   // leave without recording
        QTest::keyClick(&r, Qt::Key_Escape);
        ASSERT_FALSE(r.isVisible());
    }
    const QList<collection::UnrecordedRefund> left = collection::UnrecordedRefundsOver({901});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].refunded.ID, print);
    EXPECT_EQ(left[0].negative.明细, "SK-B 00000101");
    EXPECT_EQ(collection::UnrecordedRefundQuestion(left[0]),
              "所选月份的票据 SK-A 00000003 已打印退票的负数发票 SK-B 00000101，但退票没有记录。是否现在记录这次退票？\n"
              "是：两张发票都记为作废，并记录退票\n否：现在不记录");

    RecordKeptRefund(left[0], QStringLiteral("王芳"));
    const auto bill = [](const char *batch, const char *number) {
        return *db::first("SELECT 开票日期, 作废日期, 作废原因 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?",
                          {QString::fromLatin1(batch), QString::fromLatin1(number)});
    };
    EXPECT_EQ(bill("SK-A", "00000003").text(QStringLiteral("作废原因")), "退票红冲");
    EXPECT_FALSE(bill("SK-B", "00000101").isNull(QStringLiteral("作废日期")));
    EXPECT_FALSE(bill("SK-B", "00000101").isNull(QStringLiteral("开票日期")));
    QStringList lines;
    for (const db::Row &l : db::select("SELECT 票据编号, 摘要, 金额 FROM 票据开票数据 ORDER BY 票据编号"))
        lines << l.text(0) + u'|' + l.text(1) + u'|' + l.money(QStringLiteral("金额")).toString(2);
    EXPECT_EQ(lines, (QStringList{"00000003|退票后补记 作废|300.00", "00000101|退 00000003|-300.00"}));
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
    EXPECT_TRUE(collection::UnrecordedRefundsOver({901}).isEmpty());
    EXPECT_THROW(RecordKeptRefund(left[0], QStringLiteral("王芳")), db::Error);
}

// The refund's keep takes the bill rows before the months, as a
// settlement's recording does (its kept numbers, then the months): another
// workstation holding the refunded invoice's row and then asking for the
// months is waited for, never met crosswise (PostgreSQL: two connections).
TEST_P(TaxRefundRecordingTest, TheRefundsKeepTakesTheBillBeforeTheMonths)
{
    if (!isPostgres())
        GTEST_SKIP() << "two workstations at once: PostgreSQL";
    msg::Recorder rec;
    frm税控发票退票处理 r;
    qint64 kept = 0;
    openRefundOverMonths(r, &kept);
    const qint64 refunded = billId("SK-A", "00000003");
    std::latch held(1);
    QString otherError;
    std::thread other([&] {
        bool counted = false;
        try {
            db::WorkerConnection connection;
            const QVariant self = db::scalar(QStringLiteral("SELECT pg_backend_pid()"));
            db::Transaction t;
            db::select(QStringLiteral("SELECT ID FROM 票据 WHERE ID = ? FOR UPDATE"), {refunded});
            held.count_down();
            counted = true;
            for (int i = 0; i < 500; ++i) {
                if (db::scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                              "AND wait_event_type = 'Lock' AND pid <> ?"),
                               {self})
                        .toInt() > 0)
                    break;
                QThread::msleep(10);
            }
            db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = 901 FOR UPDATE"));
            t.commit();
        } catch (const db::Error &e) {
            otherError = e.databaseText();
        }
        if (!counted)
            held.count_down();
    });
    held.wait();
    prepareRun(r, rec);   // 00000101 of SK-B printed
    other.join();
    EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    EXPECT_EQ(keptNegative(), QStringLiteral("SK-B|00000101|SK-B 00000101"));
}

TEST_P(TaxRefundRecordingTest, LeavingAfterAnotherBookKeepsTheNegativeInvoicePrinted)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefundOverMonths(r);
    prepareRun(r, rec);   // 00000101 of SK-B printed
    ASSERT_EQ(keptNegative(), QStringLiteral("SK-B|00000101|SK-B 00000101"));
    choose(&r, "Combo1", 0);   // SK-A: 00000002 shown
    ASSERT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000002"));
    rec.answer(msg::No);   // "…是否为：00000002?"
    ui::click(&r, "Command2");
    rec.clear();
    rec.answer(msg::Yes);
    QTest::keyClick(&r, Qt::Key_Escape);
    EXPECT_FALSE(r.isVisible());
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("负数发票 00000101（入库单 SK-B）"))) << rec.last().toStdString();
    EXPECT_FALSE(rec.last().contains(QStringLiteral("00000002"))) << rec.last().toStdString();
    EXPECT_EQ(keptNegative(), QStringLiteral("SK-B|00000101|SK-B 00000101"));
    EXPECT_EQ(r.negativeBatch(), QStringLiteral("SK-B"));
    EXPECT_EQ(r.negativeNumber(), QStringLiteral("00000101"));
    EXPECT_TRUE(freeNumbers("SK-B").isEmpty());
    EXPECT_EQ(freeNumbers("SK-A"), (QStringList{"00000002", "00000003", "00000004"}));
}

// The refund records the negative invoice the program printed (its number
// copied when it printed), whatever book and number the lists show when
// "负数发票确定" is pressed: another number of the book, or another book, is
// refused before the question, writes nothing, and the lists are set back to
// the one printed, which is then recorded; the numbers looked at stay free.
TEST_P(TaxRefundRecordingTest, TheRefundRecordsTheNegativeInvoicePrintedWhateverTheListsShow)
{
    sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000102')");
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefundOverMonths(r);
    prepareRun(r, rec);   // 00000101 of SK-B printed
    const QString before = snapshot();
    struct Case { int book, number; const char *chosen; };
    for (const Case &c : {Case{2, 1, "00000102（入库单 SK-B）"}, Case{0, 0, "00000002（入库单 SK-A）"}}) {
        SCOPED_TRACE(c.chosen);
        choose(&r, "Combo1", c.book);
        ui::control<QComboBox>(&r, "Combo2")->setCurrentIndex(c.number);
        rec.clear();
        rec.answer(msg::Yes);
        ui::click(&r, "Command2");
        ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_TRUE(rec.last().startsWith(QStringLiteral("税控软件打印的负数发票是 00000101（入库单 SK-B），不是所选的 %1")
                                              .arg(QString::fromUtf8(c.chosen))))
            << rec.last().toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(ui::control<QComboBox>(&r, "Combo1")->currentText().startsWith(QStringLiteral("SK-B ")));
        EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000101"));
        EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled());
        EXPECT_TRUE(r.isVisible());
    }
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.texts(), (QStringList{"请确认打印出的负数发票的号码是否为：00000101?", "退票操作完成！"}));
    EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'")->text(0),
              QStringLiteral("退票红冲"));
    EXPECT_EQ(freeNumbers("SK-B"), QStringList{"00000102"});
    EXPECT_EQ(freeNumbers("SK-A"), (QStringList{"00000002", "00000004"}));
}

// While the program prints the negative invoice, the number it is expected to
// print (the first free number of the book chosen) is kept by its key: no
// desk is offered it, so it stays spent if the program (or this one) ends
// mid-run. Nothing copied but the negative invoice said to have come out: it
// stays kept under that number, and may be recorded under another.
TEST_P(TaxRefundRecordingTest, ARefundUnderWayKeepsTheExpectedNegativeNumberFromEveryDesk)
{
    sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000102')");
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefundOverMonths(r);
    QString kept;
    QStringList frontDesk, ownList;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QString();   // nothing copied
        if (e != u"type 00000003")
            return;
        kept = keptNegative();
        for (const collection::BillNumber &b : collection::LoadBillNumbers("SK-B"))
            frontDesk << b.票据编号;
        ownList = freeNumbers("SK-B");
    };
    rec.answer(msg::Yes);   // 税控软件是否已经打印出负数发票？
    ui::click(&r, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
    EXPECT_EQ(kept, QStringLiteral("SK-B|00000101|SK-B 00000101 负数发票（退 00000003）（正在打印，结果未知）"));
    EXPECT_EQ(frontDesk, QStringList{"00000102"});
    EXPECT_EQ(ownList, QStringList{"00000102"});
    EXPECT_EQ(keptNegative(), QStringLiteral("SK-B|00000101|SK-B 00000101（负数发票，号码没有从税控软件复制，应为该号码）"));
    EXPECT_EQ(freeNumbers("SK-B"), QStringList{"00000102"});
    // Another number may be chosen: the one expected is voided with it.
    ui::control<QComboBox>(&r, "Combo2")->setCurrentIndex(ui::control<QComboBox>(&r, "Combo2")->findText("00000102"));
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    ASSERT_EQ(rec.texts().size(), 2) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("00000101 也已作废"))) << rec.last().toStdString();
    EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000102'")->text(0),
              QStringLiteral("退票红冲"));
    EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'")->text(0),
              QStringLiteral("打印错误"));
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
}

// The refund's keep commits but its answer never comes (the connection lost
// as the commit went): nothing is printed, and the negative invoice it kept
// is read back and taken back, its expected number free again; never left
// held as being printed while the dialog says nothing was saved.
TEST_P(TaxRefundRecordingTest, ARefundKeptWhoseCommitAnswerWasLostIsReadBackAndTakenBack)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefundOverMonths(r);
    int typed = 0;
    desk->onEvent = [&](const QString &e) {
        if (e.startsWith(u"type"))
            ++typed;
    };
    const QStringList free = freeNumbers("SK-B");
    db::loseNextCommitAnswer();
    ui::click(&r, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
    EXPECT_EQ(typed, 0);
    ASSERT_FALSE(rec.texts().isEmpty());
    EXPECT_TRUE(rec.last().contains(QStringLiteral("经核对它已保存，现已撤回"))) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(keptNegative().isEmpty()) << keptNegative().toStdString();
    EXPECT_EQ(freeNumbers("SK-B"), free);
}

// The number a refund run expects, issued at another desk since the list
// was read, is not kept by its key (a kept bill never names a number issued
// for another collection): the negative invoice under way is kept without it.
TEST_P(TaxRefundRecordingTest, ANumberIssuedElsewhereIsNotTheExpectedNegativeOne)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefundOverMonths(r);   // SK-B: 00000101 listed
    {
        db::WorkerConnection other;
        db::exec("UPDATE 票据 SET 开票日期 = ? WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'",
                 {db::dateTimeValue(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))});
    }
    QString kept;
    QStringList broken;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000101");
        if (e != u"type 00000003")
            return;
        kept = keptNegative();
        broken = testdb::LedgerViolations();
    };
    rec.answer(msg::No);   // 退票过程是否正确？
    rec.answer(msg::No);   // 税控软件是否已经打印出负数发票？
    ui::click(&r, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
    EXPECT_EQ(kept, QStringLiteral("||SK-B 负数发票（退 00000003）（正在打印，结果未知）"));
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
}

// The bill to refund is read again, locked, just before the program is
// driven: issued at another workstation since the dialog opened, it is
// refused before anything is printed or kept. A workstation still issuing
// it is waited for, then seen.
TEST_P(TaxRefundRecordingTest, ABillIssuedElsewhereSinceOpeningIsRefusedBeforeTheProgramIsDriven)
{
    const QVariant issuedAt = db::dateTimeValue(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "issued while the dialog runs" : "issued before");
        if (whileOpen && !isPostgres())
            continue;   // two workstations at once: PostgreSQL
        sql("DELETE FROM WYZJ");
        msg::Recorder rec;
        desk->events.clear();
        frm税控发票退票处理 r;
        openRefundOverMonths(r);
        const QString issue = QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 付款人 = '王某', 金额 = 300 "
                                             "WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'");
        std::latch locked(1);
        std::thread other;
        if (whileOpen) {
            other = std::thread([&] {
                db::WorkerConnection connection;
                db::Transaction t;
                db::exec(issue, {issuedAt});
                locked.count_down();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                t.commit();
            });
            locked.wait();
        } else {
            db::WorkerConnection connection;   // another workstation
            db::exec(issue, {issuedAt});
        }
        rec.answer(msg::Yes);
        ui::click(&r, "Command1");
        if (other.joinable())
            other.join();
        EXPECT_FALSE(r.isRunning());
        ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(rec.last(), QStringLiteral("发票 00000003（入库单 SK-A）已由其他工作站开出，不能在这里退票"));
        EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
        EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
        EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled());
        EXPECT_FALSE(ui::control<QGroupBox>(&r, "Frame2")->isEnabled());
        sql("UPDATE 票据 SET 开票日期 = NULL, 付款人 = NULL, 金额 = NULL WHERE 票据编号 = '00000003'");
    }
}

// While the refund stands at step two, the front desk collecting the same
// months is asked only about the refunded invoice (the negative invoice is
// no bill of those months) and voids it with its recording. The refund is
// then recorded all the same ("负数发票确定" failed every time before): the
// negative invoice voided with its line, the refunded invoice left as the
// other desk settled it, and told.
TEST_P(TaxRefundRecordingTest, ARefundIsRecordedWhenItsInvoiceWasAnsweredElsewhereMeanwhile)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    qint64 printed = 0;
    openRefundOverMonths(r, &printed);
    prepareRun(r, rec);   // negative invoice SK-B 00000101 kept

    // The front desk over May: one question, about the refunded invoice.
    QList<qint64> accepted;
    rec.answer(msg::Yes);
    ASSERT_TRUE(collection::AskAnotherBill({901}, QStringLiteral("是否要再打印一张票据？"), &accepted));
    ASSERT_EQ(rec.texts().size(), 1) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.last().contains(QStringLiteral("SK-A 00000003"))) << rec.last().toStdString();
    EXPECT_FALSE(rec.last().contains(QStringLiteral("00000101"))) << rec.last().toStdString();
    EXPECT_EQ(accepted, QList<qint64>{printed});
    collection::SettlePrintedBills(accepted, QStringLiteral("王芳"), QStringLiteral("再打印一张票据"), clock_::now());

    // The refund is recorded all the same: the negative invoice is on paper.
    // The refunded invoice, voided with the other desk's answer, stays as it
    // is and is told.
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    ASSERT_EQ(rec.texts().size(), 2) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(rec.last(), "退票操作完成！\n原发票 00000003（入库单 SK-A）已作废（打印错误），没有再作废；只记录了负数发票。");
    EXPECT_FALSE(r.isVisible());
    const auto negative = db::first("SELECT 作废原因, 作废日期, 开票日期 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'");
    EXPECT_EQ(negative->text("作废原因"), "退票红冲");
    EXPECT_FALSE(negative->isNull("开票日期"));
    EXPECT_EQ(db::scalar("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'").toString(), "打印错误");
    QStringList lines;
    for (const db::Row &l : db::select("SELECT 票据编号, 摘要, 金额 FROM 票据开票数据 ORDER BY ID"))
        lines << l.text(0) + u'|' + l.text(1) + u'|' + l.money(QStringLiteral("金额")).toString(2);
    EXPECT_EQ(lines, QStringList{"00000101|退 00000003|-300.00"});
    EXPECT_TRUE(keptNegative().isEmpty());
    EXPECT_TRUE(openKept().isEmpty()) << openKept().join(u'\n').toStdString();
}

// "发票代码" takes digits only: letters typed are not taken, and a code set
// otherwise with letters is refused before the program is driven.
TEST_P(TaxRefundRecordingTest, TheInvoiceCodeTakesDigitsOnly)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefund(r);
    auto *code = ui::control<QLineEdit>(&r, "Text2");
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("13a1B0"));
    EXPECT_EQ(code->text(), QStringLiteral("1310"));
    code->setText(QStringLiteral("131A"));
    ui::click(&r, "Command1");
    EXPECT_EQ(rec.texts(), QStringList{"发票代码只能是数字，请核对"});
    EXPECT_FALSE(r.isRunning());
    EXPECT_TRUE(desk->events.isEmpty()) << desk->events.join(u'|').toStdString();
}

// The invoice being refunded is printed but still a free number of its book:
// it is not offered as the negative invoice's number.
TEST_P(TaxRefundRecordingTest, TheRefundedNumberIsNotOfferedAsTheNegativeOne)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefund(r, QStringLiteral("300.00"), false);
    choose(&r, "Combo1", 0);   // SK-A, the refunded invoice's own book
    EXPECT_EQ(items(&r, "Combo2"), (QStringList{"00000002", "00000004"}));
    EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000002"));
    choose(&r, "Combo1", 2);   // another book lists all its free numbers
    EXPECT_EQ(items(&r, "Combo2"), QStringList{"00000101"});
}

// The negative invoice this dialog printed is kept under its number, which
// leaves it out of every list of free numbers but this dialog's own: after
// another book is chosen and the negative one's book again, its number is
// offered and the refund recorded under it. A number kept by another print
// of that book stays left out.
TEST_P(TaxRefundRecordingTest, TheDialogsOwnKeptNegativeNumberStaysOffered)
{
    sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000102')");
    sql("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-B', '00000103')");
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (901, 1, '02', '202602', 300)");
    sql("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (902, 2, '02', '202602', 300)");
    settlement::KeepPrint({2, {902}, Money::fromYuan(300), "王五"}, "SK-B", "00000102", settlement::kPrintedNotRecorded);
    msg::Recorder rec;
    frm税控发票退票处理 r;
    r.setTickInterval(1);
    r.show();
    TaxRefundRequest request{"00000003", "SK-A", billId("SK-A", "00000003"), "打印内容有误", "300.00"};
    request.registrationId = 1;
    request.months = {901};
    r.Prefill(request);
    choose(&r, "Combo1", 2);
    EXPECT_EQ(items(&r, "Combo2"), (QStringList{"00000101", "00000103"}));
    prepareRun(r, rec);
    ASSERT_EQ(openKept().size(), 2);
    EXPECT_EQ(openKept().last(), QStringLiteral("SK-B 00000101|结账退票的负数发票已打印，退票没有记录"));

    choose(&r, "Combo1", 0);
    EXPECT_EQ(items(&r, "Combo2"), (QStringList{"00000002", "00000004"}));
    choose(&r, "Combo1", 2);
    EXPECT_EQ(items(&r, "Combo2"), (QStringList{"00000101", "00000103"}));
    EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000101"));
    // Other lists still leave it out.
    EXPECT_EQ(LoadFreeBills("SK-B").size(), 1);

    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.texts(), (QStringList{"请确认打印出的负数发票的号码是否为：00000101?", "退票操作完成！"}));
    EXPECT_EQ(db::first("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'SK-B' AND 票据编号 = '00000101'")->text(0),
              QStringLiteral("退票红冲"));
    EXPECT_EQ(openKept(), QStringList{QStringLiteral("SK-B 00000102|结账税控发票已打印，收款没有记录")});
}

// The original invoice's number is typed into the program as checked:
// blanks around it, which the check ignores, are not typed.
TEST_P(TaxRefundRecordingTest, TheOriginalNumberIsTypedTrimmed)
{
    for (const char *typed : {"00000003 ", " 00000003"}) {
        SCOPED_TRACE(typed);
        desk->events.clear();
        msg::Recorder rec;
        frm税控发票退票处理 r;
        openRefund(r);
        ui::setText(&r, "Text1", QString::fromLatin1(typed));
        prepareRun(r, rec);
        EXPECT_EQ(desk->events.filter(QStringLiteral("type 0")), QStringList{"type 00000003"})
            << desk->events.join(u'|').toStdString();
        EXPECT_FALSE(desk->events.contains(QStringLiteral("type ") + QString::fromLatin1(typed)));
    }
}

// The refund dialog shows every reason of the printing dialog's panel whole,
// and its boxes do not overlap.
TEST_P(TaxRefundRecordingTest, EveryReasonFitsItsBox)
{
    frm税控发票打印 d;
    frm税控发票退票处理 r;
    r.show();
    auto *box = ui::control<QLineEdit>(&r, "Text3");
    const QFontMetrics fm(box->font());
    for (int i = 0; i < 5; ++i) {
        const QString reason = ui::control<QRadioButton>(&d, QStringLiteral("Option1(%1)").arg(i))->text();
        // The line edit's own frame and margins take a few pixels.
        EXPECT_LE(fm.horizontalAdvance(reason) + 12, box->width()) << reason.toStdString();
    }
    QList<QWidget *> fields;
    for (const char *name : {"Text1", "Text2", "Text3", "Text4", "Combo1", "Command1"})
        fields << ui::control<QWidget>(&r, name);
    for (int a = 0; a < fields.size(); ++a) {
        EXPECT_TRUE(fields[a]->parentWidget()->rect().contains(fields[a]->geometry())) << a;
        for (int b = a + 1; b < fields.size(); ++b)
            EXPECT_FALSE(fields[a]->geometry().intersects(fields[b]->geometry())) << a << "/" << b;
    }
}

// The refunded bill's line keeps the reason and " 作废" (500 characters in
// all): a longer reason is refused before the tax-control program prints a
// negative invoice, and again before recording when it grew after the run.
TEST_P(TaxRefundRecordingTest, AReasonTheRecordCannotKeepIsRefusedBeforeThePrint)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefund(r);
    auto *reason = ui::control<QLineEdit>(&r, "Text3");
    reason->setText(QString(498, u'误'));
    ui::click(&r, "Command1");
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("退票原因"))) << rec.texts().first().toStdString();
    EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("497"))) << rec.texts().first().toStdString();
    EXPECT_FALSE(r.isRunning());
    EXPECT_TRUE(desk->events.isEmpty());
    EXPECT_TRUE(ui::control<QPushButton>(&r, "Command1")->isEnabled());
    EXPECT_EQ(reason->text().size(), 498);   // kept whole, to be shortened

    // Shortened to what fits: the run goes on, and after it a reason made
    // too long again is refused before the number's question.
    reason->setText(QString(497, u'误'));
    rec.clear();
    prepareRun(r, rec);
    reason->setText(QString(498, u'误'));
    const QString before = snapshot();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().contains(QStringLiteral("退票原因")));
    EXPECT_EQ(snapshot(), before);
    reason->setText(QString(497, u'误'));
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(&r, "Command2");
    EXPECT_EQ(rec.texts().last(), QStringLiteral("退票操作完成！"));
    EXPECT_EQ(db::scalar("SELECT 摘要 FROM 票据开票数据 WHERE 票据编号 = '00000003'").toString(),
              QString(497, u'误') + QStringLiteral(" 作废"));
}

// While the refund run is under way the book of the negative invoice cannot
// be changed (a new book would replace the number the run copies); after the
// run it can, as before.
TEST_P(TaxRefundRecordingTest, TheBookIsLockedDuringARefundRun)
{
    msg::Recorder rec;
    frm税控发票退票处理 r;
    openRefund(r);
    bool bookOpen = true;
    desk->onEvent = [&](const QString &e) {
        if (e == u"keys ^C")
            desk->clipboard = QStringLiteral("00000101");
        if (e != u"type 00000003")
            return;
        auto *books = ui::control<QComboBox>(&r, "Combo1");
        bookOpen = books->isEnabled();
        if (bookOpen)   // the operator picks another book meanwhile
            choose(&r, "Combo1", 0);
    };
    rec.answer(msg::Yes);
    ui::click(&r, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
    EXPECT_FALSE(bookOpen);
    EXPECT_EQ(rec.texts(), QStringList{"退票过程是否正确？"});
    EXPECT_EQ(ui::control<QComboBox>(&r, "Combo1")->currentText(), QStringLiteral("SK-B 税控发票"));
    EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000101"));
    EXPECT_TRUE(ui::control<QComboBox>(&r, "Combo1")->isEnabled());
}

// After a confirmed refund run, a recording refused before anything is
// written (no negative number can be chosen: no book holds it; the amount
// handed over is not a number) leaves 取消 and Esc as a way out, after the
// question that says nothing was written.
TEST_P(TaxRefundRecordingTest, ARefusalOfStepTwoKeepsAWayOut)
{
    for (bool noBook : {true, false}) {
        msg::Recorder rec;
        frm税控发票退票处理 r;
        openRefund(r, noBook ? QStringLiteral("300.00") : QString(), !noBook);
        desk->onEvent = [this](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000101");
        };
        rec.answer(msg::Yes);
        ui::click(&r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
        ASSERT_TRUE(ui::control<QGroupBox>(&r, "Frame2")->isEnabled()) << noBook;
        EXPECT_FALSE(ui::control<QPushButton>(&r, "Command3")->isEnabled()) << noBook;
        const QString before = snapshot();
        rec.clear();
        rec.answer(msg::Yes);
        ui::click(&r, "Command2");
        ASSERT_FALSE(rec.texts().isEmpty());
        EXPECT_TRUE(rec.last().contains(noBook ? QStringLiteral("请选择负数发票号码") : QStringLiteral("不是数字")))
            << rec.last().toStdString();
        EXPECT_EQ(snapshot(), before) << noBook;
        EXPECT_TRUE(ui::control<QPushButton>(&r, "Command3")->isEnabled()) << noBook;
        rec.clear();
        rec.answer(msg::No);
        QTest::keyClick(&r, Qt::Key_Escape);
        ASSERT_EQ(rec.texts().size(), 1) << noBook;
        EXPECT_TRUE(rec.last().contains(QStringLiteral("数据库中没有写入任何数据"))) << rec.last().toStdString();
        EXPECT_TRUE(rec.shown().last().defaultNo) << "Enter would leave the negative invoice unrecorded";
        EXPECT_TRUE(r.isVisible()) << noBook;
        rec.answer(msg::Yes);
        ui::click(&r, "Command3");
        EXPECT_FALSE(r.isVisible()) << noBook;
        EXPECT_EQ(snapshot(), before) << noBook;
    }
}

// A refund run that stops after it typed into the program asks first whether
// the negative invoice came out: Yes goes on to step two (the number to
// record), No lets the run be repeated or the dialog be left. A stop before
// anything was typed only says why.
TEST_P(TaxRefundRecordingTest, AStopMidRunAsksWhetherANegativeInvoiceWasPrinted)
{
    enum class Stop { EmptyCopy, FocusLostAfterTyping, FocusLostBeforeTyping };
    struct Case { Stop stop; msg::Answer answer; };
    for (const Case &c : {Case{Stop::EmptyCopy, msg::Yes}, Case{Stop::EmptyCopy, msg::No},
                          Case{Stop::FocusLostAfterTyping, msg::Yes}, Case{Stop::FocusLostBeforeTyping, msg::Yes}}) {
        const int k = int(c.stop) * 2 + (c.answer == msg::Yes);
        msg::Recorder rec;
        desk->events.clear();
        desk->active = c.stop == Stop::FocusLostBeforeTyping ? 0 : 7;
        desk->windows.insert(7, kTitle);
        frm税控发票退票处理 r;
        openRefund(r);
        desk->onEvent = [this, &c](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard.clear();   // the copy comes back empty
            if (c.stop == Stop::FocusLostAfterTyping && e == u"type 00000003")
                desk->active = 0;   // another window takes the focus
        };
        if (c.stop == Stop::FocusLostBeforeTyping)
            desk->onEvent = [this](const QString &e) {
                if (e.startsWith(u"activate"))
                    desk->active = 0;
            };
        const QString before = snapshot();
        rec.answer(c.answer);
        ui::click(&r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
        ASSERT_FALSE(rec.texts().isEmpty()) << k;
        const bool asked = rec.texts().first().contains(QStringLiteral("税控软件是否已经打印出负数发票？"));
        if (c.stop == Stop::FocusLostBeforeTyping) {
            EXPECT_FALSE(desk->events.join(u'|').contains(u"type ")) << desk->events.join(u'|').toStdString();
            EXPECT_FALSE(asked) << rec.texts().join(u'|').toStdString();
            EXPECT_EQ(rec.texts().size(), 1) << k;
        } else {
            EXPECT_TRUE(asked) << k << rec.texts().join(u'|').toStdString();
            EXPECT_TRUE(rec.texts().first().contains(c.stop == Stop::EmptyCopy ? QStringLiteral("未能获取税控机上的发票号码")
                                                                             : QStringLiteral("不是当前窗口")))
                << rec.texts().first().toStdString();
        }
        const bool printed = asked && c.answer == msg::Yes;
        // Yes: as after a confirmed run, the negative number is chosen and
        // recorded in step two; 取消 stays away as after a confirmed run.
        EXPECT_EQ(ui::control<QGroupBox>(&r, "Frame2")->isEnabled(), printed) << k;
        EXPECT_EQ(ui::control<QPushButton>(&r, "Command1")->isEnabled(), !printed) << k;
        EXPECT_EQ(ui::control<QPushButton>(&r, "Command3")->isEnabled(), !printed) << k;
        EXPECT_EQ(snapshot(), before) << k;
        if (!printed) {
            EXPECT_EQ(rec.texts().size(), 1) << k;
            continue;
        }
        EXPECT_EQ(rec.texts().last(), QStringLiteral("请选择负数发票号码"));
        choose(&r, "Combo2", 0);
        rec.clear();
        rec.answer(msg::Yes);
        ui::click(&r, "Command2");
        EXPECT_EQ(rec.last(), QStringLiteral("退票操作完成！")) << k;
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据 WHERE 作废原因 = '退票红冲'").toInt(), 2) << k;
        EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 票据开票数据").toInt(), 2) << k;
        sql("UPDATE 票据 SET 作废原因 = NULL, 作废日期 = NULL, 作废人 = NULL, 开票日期 = NULL WHERE 作废原因 = '退票红冲'");
        sql("DELETE FROM 票据开票数据");
    }
}

// 否 to "退票过程是否正确？": whether a negative invoice came out all the same
// is asked, 否 by default. 是 goes on to step two as after a run that went
// right; 否 lets the run be repeated or the dialog be left, with a message
// that says what stays unrecorded. Nothing is written either way.
TEST_P(TaxRefundRecordingTest, ANoToTheRunAsksWhetherANegativeInvoiceCameOut)
{
    for (const msg::Answer printed : {msg::Yes, msg::No}) {
        SCOPED_TRACE(printed == msg::Yes ? "printed" : "not printed");
        msg::Recorder rec;
        frm税控发票退票处理 r;
        openRefund(r);
        desk->onEvent = [this](const QString &e) {
            if (e == u"keys ^C")
                desk->clipboard = QStringLiteral("00000101");
        };
        const QString before = snapshot();
        rec.answer(msg::No);    // 退票过程是否正确？
        rec.answer(printed);    // 税控软件是否已经打印出负数发票？
        ui::click(&r, "Command1");
        QTRY_VERIFY_WITH_TIMEOUT(!r.isRunning(), 10000);
        ASSERT_EQ(rec.shown().size(), 2) << rec.texts().join(u'|').toStdString();
        EXPECT_EQ(rec.shown()[0].text, QStringLiteral("退票过程是否正确？"));
        EXPECT_EQ(rec.shown()[1].text, QStringLiteral("税控软件是否已经打印出负数发票？"));
        EXPECT_TRUE(rec.shown()[1].defaultNo);
        const bool yes = printed == msg::Yes;
        EXPECT_EQ(ui::control<QGroupBox>(&r, "Frame2")->isEnabled(), yes);
        EXPECT_EQ(ui::control<QPushButton>(&r, "Command1")->isEnabled(), !yes);
        EXPECT_EQ(ui::control<QPushButton>(&r, "Command3")->isEnabled(), !yes);
        EXPECT_EQ(snapshot(), before);
        if (yes) {
            EXPECT_EQ(ui::control<QComboBox>(&r, "Combo2")->currentText(), QStringLiteral("00000101"));
            continue;
        }
        // The message names the bill the dialog was opened for, also after
        // other values were typed into its boxes.
        ui::setText(&r, "Text1", "00000007");
        ui::setText(&r, "Text4", "SK-B");
        rec.clear();
        ui::pressKey(&r, Qt::Key_Escape);
        EXPECT_FALSE(r.isVisible());
        EXPECT_TRUE(rec.last().startsWith(QStringLiteral("退票没有记录：原发票 00000003（入库单 SK-A）没有作废"))) << rec.last().toStdString();
        EXPECT_TRUE(r.toldUnrecorded());
        EXPECT_EQ(snapshot(), before);
    }
}

settlement::BillRecord billWith(int lines)
{
    const QList<settlement::RecordedLine> all{
        {QStringLiteral("月租停车费"), QStringLiteral("结账补收郑浩(粤B1A001)的月租停车费"), QStringLiteral("5101"),
         QStringLiteral("0301"), 2, Money::parse(QStringLiteral("150")).value(), Money::parse(QStringLiteral("300")).value()},
        {QStringLiteral("管理费"), QStringLiteral("结账补收郑浩(粤B1A001)的管理费"), QStringLiteral("5102"), QStringLiteral("0302"), 3,
         Money::parse(QStringLiteral("33.3333")).value(), Money::parse(QStringLiteral("99.9999")).value()},
        {QStringLiteral("充电费"), QStringLiteral("结账补收郑浩(粤B1A001)的充电费"), QStringLiteral("5103"), QStringLiteral("0303"), 1,
         Money::parse(QStringLiteral("12.5")).value(), Money::parse(QStringLiteral("12.5")).value()},
        {QStringLiteral("卡费"), QStringLiteral("结账补收郑浩(粤B1A001)的卡费"), QStringLiteral("5104"), QStringLiteral("0304"), 1,
         Money::parse(QStringLiteral("20")).value(), Money::parse(QStringLiteral("20")).value()}};
    settlement::BillRecord b;
    b.payer = QStringLiteral("郑浩");
    b.lines = all.mid(0, lines);
    for (const auto &l : b.lines)
        b.total = b.total + l.amount;
    return b;
}

// The invoice of a settlement bill: lines 1 to 3 as plain numbers (four
// decimals kept), the remark their summaries joined by a blank, the total the
// sum of the lines passed.
TEST(SettlementInvoiceFill, LinesRemarkAndTotal)
{
    struct Case
    {
        int lines;
        QStringList prices, amounts;
        QString total, exact;
        int remarkParts;
    };
    for (const Case &c : {Case{1, {"150"}, {"300"}, "300.00", "300", 1},
                          Case{2, {"150", "33.3333"}, {"300", "99.9999"}, "400.00", "399.9999", 2},
                          Case{3, {"150", "33.3333", "12.5"}, {"300", "99.9999", "12.5"}, "412.50", "412.4999", 3},
                          Case{4, {"150", "33.3333", "12.5"}, {"300", "99.9999", "12.5"}, "412.50", "412.4999", 3}}) {
        const TaxInvoiceFill f = SettlementInvoiceFill(billWith(c.lines));
        ASSERT_EQ(f.lines.size(), c.prices.size()) << c.lines;
        for (int k = 0; k < f.lines.size(); ++k) {
            EXPECT_EQ(f.lines[k].price, c.prices[k]) << c.lines << "/" << k;
            EXPECT_EQ(f.lines[k].amount, c.amounts[k]) << c.lines << "/" << k;
        }
        QStringList parts;
        for (int k = 0; k < c.remarkParts; ++k)
            parts << billWith(4).lines[k].summary;
        EXPECT_EQ(f.remark, parts.join(u' ')) << c.lines;
        EXPECT_EQ(f.total, c.total) << c.lines;
        EXPECT_EQ(f.exactTotal, c.exact) << c.lines;
        EXPECT_EQ(f.payer, QStringLiteral("郑浩"));
    }
}

// Printing a bill of three lines types every line's values and the joined
// remark; a refund hands over the amount to four decimals.
TEST_P(TaxControlDialogsTest, PrintsTwoToFourLines)
{
    sql("DELETE FROM SKStep");
    int n = 0;
    for (const char *remark : {"输入单价1", "输入数量1", "输入金额1", "输入单价2", "输入数量2", "输入金额2", "输入单价3",
                               "输入数量3", "输入金额3", "输入备注"})
        sql("INSERT INTO SKStep (SK_ID, Stage, Operate_step, Operate_type, Remark) VALUES (?, '开票', ?, '键盘操作', ?)",
            {machine, ++n, QString::fromUtf8(remark)});
    sql("INSERT INTO SKStep (SK_ID, Stage, Operate_step, Operate_type) VALUES (?, '开票', 99, '获取发票编号')", {machine});
    for (int lines : {2, 3, 4}) {
        msg::Recorder rec;
        desk->events.clear();
        frm税控发票打印 d;
        open(d, SettlementInvoiceFill(billWith(lines)));
        printAnsweredNo(d, rec);
        QStringList typed;
        for (const QString &e : desk->events)
            if (e.startsWith(u"type "))
                typed << e.mid(5);
        const settlement::BillRecord b = billWith(lines);
        QStringList want{"150", "2", "300", "33.3333", "3", "99.9999"};
        QStringList remark{b.lines[0].summary, b.lines[1].summary};
        if (lines >= 3) {
            want << "12.5" << "1" << "12.5";
            remark << b.lines[2].summary;
        }
        want << remark.join(u' ');
        EXPECT_EQ(typed, want) << lines;
        EXPECT_EQ(ui::control<QLabel>(&d, "Label1(4)")->text(), lines == 2 ? QStringLiteral("400.00") : QStringLiteral("412.50"));

        // The refund of this print hands over the total to four decimals.
        ui::click(&d, "Option1(2)");
        QString amount;
        WhenRefundDialogOpens onRefund([&](QWidget *r) {
            amount = ui::control<QLineEdit>(r, "Text2")->property("tag").toString();
            ui::click(r, "Command3");
        });
        ui::click(&d, "Command3");
        EXPECT_EQ(amount, lines == 2 ? QStringLiteral("399.9999") : QStringLiteral("412.4999")) << lines;
    }
}

VT_DB_TESTS(TaxControlDialogsTest);
VT_DB_TESTS(TaxRefundRecordingTest);

} // namespace
