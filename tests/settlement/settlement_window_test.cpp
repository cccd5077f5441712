// The settlement window driven through its named controls on both engines:
// a settlement with a paper bill, with a printed bill, with a refund voucher
// (with and without an approval path), cancelling at each step, a closed
// period, the search, the hand-over of a registration, and a failure inside
// a step.
#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/settlement_grid.h"
#include "settlement/CW结帐.h"
#include "settlement/frm结账步骤.h"
#include "settlement/kept_bills.h"
#include "collection/printed_bills.h"
#include "settlement/settlement_bill_printer.h"
#include "support/desk_clock.h"
#include "support/ledger_invariants.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace settlement;

namespace {

void pick(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
}

QStringList column(FlexGrid *grid, int col)
{
    QStringList out;
    for (int r = 1; r < grid->rows(); ++r)
        out << grid->textMatrix(r, col);
    return out;
}

QString settledOn(int id)
{
    return db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {id})->text(QStringLiteral("结账日期"));
}

// What the user does in the steps dialog, one entry per click: "ok",
// "cancel", "esc", "fail-ok" (the next statement fails, then "确定"),
// "sql:..." (another workstation runs the statement; no click), or "other"
// (another workstation runs `other`; no click).
// Records the step the dialog stood at before each click.
struct StepsDriver
{
    QStringList clicks;
    QList<int> stepsSeen;
    int cancelRefused = 0;
    std::function<void()> other;
    QTimer timer;

    explicit StepsDriver(QStringList c) : clicks(std::move(c))
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *d = dynamic_cast<frm结账步骤 *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (clicks.isEmpty()) {
                timer.stop();
                return;
            }
            const QString next = clicks.takeFirst();
            stepsSeen << d->currentStep();
            if (next.startsWith(QLatin1String("sql:"))) {
                db::WorkerConnection other;
                db::exec(next.mid(4));
            } else if (next == QLatin1String("other")) {
                db::WorkerConnection workstation;
                if (other)
                    other();
            } else if (next == QLatin1String("cancel")) {
                // Once a step is done "取消" is disabled: the click does nothing.
                auto *cancel = ui::control<QPushButton>(d, QStringLiteral("Command2"));
                if (cancel->isEnabled())
                    cancel->click();
                else
                    cancelRefused++;
            }
            else if (next == QLatin1String("esc"))
                ui::pressKey(d, Qt::Key_Escape);
            else {
                if (next == QLatin1String("fail-ok"))
                    db::failStatementAfter(1);
                ui::click(d, QStringLiteral("Command1"));
                db::failStatementAfter(0);
            }
            if (clicks.isEmpty() && d->isVisible())
                d->done(QDialog::Rejected);   // the test's safety net: never hang
        });
        timer.start();
    }
};

class SettlementWindowTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        gDeptCode = QStringLiteral("D01");
        gDeptName = QStringLiteral("滨江花园管理处");
        gDeptCategoryCode = QStringLiteral("01");
        gDeptCategoryName = QStringLiteral("管理处");
        gHasSpecialAudit = false;
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        SetSettlementBillPrinter({});
    }
    void TearDown() override
    {
        SetSettlementBillPrinter({});
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    CW结帐 *open()
    {
        w = new CW结帐;
        w->show();
        return w;
    }
    template <class T = QWidget>
    T *c(const QString &name) { return ui::control<T>(w, name); }
    FlexGrid *grid1() { return c<FlexGrid>(QStringLiteral("MSFlexGrid1")); }
    FlexGrid *grid2() { return c<FlexGrid>(QStringLiteral("MSFlexGrid2")); }

    void chooseSpace(const QString &space)
    {
        pick(c<QComboBox>("Combo1"), QStringLiteral("01 "));
        pick(c<QComboBox>("Combo2"), QStringLiteral("[1]"));
        pick(c<QComboBox>("Combo3"), space);
    }
    void setDates(const QDate &settle, const QDate &adjust)
    {
        c<QDateEdit>("DTPicker1(0)")->setDate(settle);
        c<QDateEdit>("DTPicker1(1)")->setDate(adjust);
    }
    // 郑浩 (space 005) settles in December: October and November collected on a paper bill.
    void prepareBill()
    {
        chooseSpace(QStringLiteral("005"));
        setDates(QDate(2026, 12, 14), QDate(2026, 12, 14));
        ui::click(w, QStringLiteral("Command1"));
        c<QCheckBox>("Check4")->click();
        pick(c<QComboBox>("Combo4"), QStringLiteral("FP2026-0101"));
        pick(c<QComboBox>("Combo6"), QStringLiteral("现金"));
    }
    // 周涛 (space 008) settles as of September: September and October refunded.
    void prepareRefund()
    {
        chooseSpace(QStringLiteral("008"));
        setDates(QDate(2026, 9, 14), QDate(2026, 9, 14));
        ui::click(w, QStringLiteral("Command1"));
    }
    QString ledgerOf(int id)
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, ZJ_Jzrq, 发票号码, 退款凭证编号 FROM WYZJ WHERE DJ_ID = ? ORDER BY ZJ_ID"), {id}))
            out << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2) + u'|' + r.text(3) + u'|' + r.text(4);
        return out.join(u'\n');
    }

    // An invoice printed on 12 December for 郑浩's October and November
    // with the settlement's 收款日期 11 December, kept as printed and not
    // recorded (by an earlier version: no day stored), then recorded as the
    // bill by the settlement on 14 December: the bill's 开票日期.
    QDate billDateOfKeptInvoiceRecordedLater(bool earlierVersion)
    {
        clock_::setFixed(QDateTime(QDate(2026, 12, 12), QTime(16, 40)));
        PrintContext printed{1, {200010, 200011}, Money::fromYuan(600), QStringLiteral("李强")};
        printed.billedOn = QDate(2026, 12, 11);
        const qint64 kept = KeepPrint(printed, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), kPrintedNotRecorded);
        if (earlierVersion)
            sql(QStringLiteral("UPDATE 待核实事项 SET 打印日期 = NULL WHERE ID = ?"), {kept});
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        open();
        prepareBill();
        c<QCheckBox>("Check4")->click();   // printed
        int prints = 0;
        SetSettlementBillPrinter([&](const BillRecord &) {
            ++prints;
            return QString();
        });
        shown.answer(msg::Yes);
        {
            StepsDriver steps({"ok", "ok", "ok"});
            ui::click(w, QStringLiteral("Command2"));
        }
        EXPECT_EQ(prints, 0);
        EXPECT_EQ(settledOn(1), "2026-12-14") << shown.texts().join(u'|').toStdString();
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已记录收款");
        return db::first(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE ID = 200004"))->date(QStringLiteral("开票日期"));
    }

    CW结帐 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

TEST_P(SettlementWindowTest, SettleWithAPaperBill)
{
    open();
    EXPECT_EQ(c<QComboBox>("Combo1")->count(), 2);   // the department's two offices
    prepareBill();
    EXPECT_EQ(column(grid1(), 5).mid(8), (QStringList{"不变", "补收", "补收", "调整", "删除"}));
    EXPECT_EQ(ui::text(w, "Text2(0)"), "600.00");
    EXPECT_EQ(ui::text(w, "Text2(2)"), "-600.00");
    // No address: neither "[]" in the summary nor a blank before the payer.
    EXPECT_EQ(grid2()->textMatrix(1, 1), "结账补收郑浩(粤B1A001)的月租停车费");
    EXPECT_EQ(grid2()->textMatrix(1, 3), "2");
    EXPECT_EQ(grid2()->textMatrix(1, 5), "600");
    EXPECT_TRUE(c<QTabWidget>("SSTab1")->isTabEnabled(0));
    EXPECT_FALSE(c<QTabWidget>("SSTab1")->isTabEnabled(1));
    EXPECT_TRUE(c<QLabel>("Picture1(0)")->isVisible());
    EXPECT_EQ(ui::text(w, "Text6"), "郑浩");
    const QString number = c<QComboBox>("Combo5")->currentText();
    EXPECT_EQ(number, "00012004");

    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 2, 3}));
    EXPECT_EQ(shown.last(), "结账处理完成");
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 付款人 FROM 票据 WHERE 票据编号 = ?"), {number}).toString(), "郑浩");
    // The months collected carry the payment method chosen, as at the front desk.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = ? AND ZJ_SKRQ IS NOT NULL "
                                        "AND 收款方式 = '现金' AND 收款人 = '李强'"), {number}).toInt(), 2);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202701'")).toInt(), 0);
    // The used number is gone; the window shows what the steps left.
    EXPECT_EQ(c<QComboBox>("Combo5")->findText(number), -1);
    EXPECT_TRUE(c<QPushButton>("Command1")->isEnabled());   // months generated later can be settled again
    EXPECT_EQ(column(grid1(), 5).mid(8), (QStringList{"", "", "", "Ok"}));
}

TEST_P(SettlementWindowTest, ThePrintedBillComesBackThroughThePrinter)
{
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed after all
    // Printing not available yet: the dialog stays on the bill step.
    StepsDriver first({"ok", "cancel"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(first.stepsSeen, (QList<int>{0, 0}));
    EXPECT_TRUE(shown.texts().contains(kPrintingUnavailable));
    EXPECT_EQ(shown.last(), "结账步骤没有全部完成，该登记未结账");
    EXPECT_EQ(settledOn(1), "");
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());

    // A bill reference without a number keeps the step; a whole one is recorded.
    QStringList replies = {"FP2026-0101,,200004", "FP2026-0101,00012004,200004"};
    SetSettlementBillPrinter([&](const BillRecord &bill) {
        EXPECT_EQ(bill.lines.size(), 1);
        return replies.takeFirst();
    });
    StepsDriver second({"ok", "ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(second.stepsSeen, (QList<int>{0, 0, 2, 3}));
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = 200004")).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004'")).toInt(), 2);
}

TEST_P(SettlementWindowTest, SettleWithARefundVoucherAndAnApprovalPath)
{
    open();
    prepareRefund();
    EXPECT_EQ(ui::text(w, "Text2(1)"), "700.00");
    EXPECT_EQ(ui::text(w, "Text1(0)"), "结账退周涛(粤B1A003)的月租停车费");
    EXPECT_EQ(ui::text(w, "Text5(0)"), "600.00");
    EXPECT_EQ(ui::text(w, "Text4(1)"), "临时停车费");
    EXPECT_EQ(ui::text(w, "Text5(2)"), "0.00");
    EXPECT_FALSE(c<QLabel>("Picture1(0)")->isVisible());
    EXPECT_TRUE(c<QLabel>("Picture1(1)")->isVisible());
    EXPECT_TRUE(c<QTabWidget>("SSTab1")->isTabEnabled(1));

    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));   // no bill: none of the bill checks
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 3}));
    EXPECT_EQ(settledOn(3), "2026-09-14");
    const auto v = db::first(QStringLiteral("SELECT 报销单编号, 审批路径编号, 审批环节序号, 制单人 FROM 报销单表"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text(QStringLiteral("审批路径编号")), "JZ01");
    EXPECT_EQ(v->text(QStringLiteral("制单人")), "李强");
    // The stored voucher is named with its number.
    EXPECT_TRUE(shown.texts().contains(QStringLiteral("退款凭证已生成，编号：") + v->text(QStringLiteral("报销单编号"))))
        << shown.texts().join(u'|').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND 退款凭证编号 = ? AND ZJ_Tkrq IS NOT NULL"),
                         {v->text(QStringLiteral("报销单编号"))}).toInt(), 4);
    // Unpaid November and December are gone, the months before September kept.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3")).toInt(), 28);
}

TEST_P(SettlementWindowTest, RefundWithoutAnApprovalPathIsApprovedAtOnce)
{
    gDeptCategoryCode = QStringLiteral("02");
    gDeptCategoryName = QStringLiteral("职能部门");
    open();
    prepareRefund();
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_TRUE(shown.texts().contains("因未设置职能部门的结账退款凭证的审批路径。\r\n\r\n默认采用直接审批通过。"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 审批通过 FROM 报销单表")).toInt(), 1);
    EXPECT_EQ(settledOn(3), "2026-09-14");
}

TEST_P(SettlementWindowTest, CancelOrCloseAtEachStep)
{
    open();
    prepareRefund();
    const QString before = ledgerOf(3);

    // Before the first step: "取消" and Esc both close without writing.
    for (const char *how : {"cancel", "esc"}) {
        StepsDriver steps({QString::fromLatin1(how)});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_EQ(steps.stepsSeen, (QList<int>{1}));
        EXPECT_EQ(shown.last(), "结账步骤没有全部完成，该登记未结账");
        EXPECT_EQ(ledgerOf(3), before);
        EXPECT_EQ(settledOn(3), "");
        EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
    }
    // After the voucher neither "取消" nor Esc ends the dialog halfway.
    StepsDriver steps({"ok", "cancel", "esc", "ok", "cancel", "esc", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(steps.cancelRefused, 2);
    EXPECT_EQ(settledOn(3), "2026-09-14");
    EXPECT_EQ(shown.last(), "结账处理完成");
}

TEST_P(SettlementWindowTest, AFailingStepStaysWhereItWas)
{
    open();
    prepareRefund();
    const QString before = ledgerOf(3);
    StepsDriver steps({"fail-ok", "ok", "fail-ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 1, 2, 2, 3}));
    // The failure told as it is, without a native code the engine never
    // gave ("0 ").
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.startsWith(QStringLiteral("0 "))) << t.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
    EXPECT_EQ(settledOn(3), "2026-09-14");
    EXPECT_NE(ledgerOf(3), before);
}

TEST_P(SettlementWindowTest, ConfirmationChecksAndTheClosedPeriod)
{
    open();
    prepareBill();
    c<QComboBox>("Combo6")->setCurrentIndex(-1);
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "请确定收款方式");
    pick(c<QComboBox>("Combo6"), QStringLiteral("现金"));
    c<QComboBox>("Combo5")->setCurrentIndex(-1);
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "请确定票据编号");
    c<QComboBox>("Combo5")->setCurrentIndex(0);
    ui::setText(w, QStringLiteral("Text6"), QString());
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "请输入付款人信息");
    ui::setText(w, QStringLiteral("Text6"), QStringLiteral("郑浩"));

    // The department closed its books on 2026-10-31: that very day is refused,
    // and nothing at all is written.
    const QString ledger = ledgerOf(1);
    const int lines = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据")).toInt();
    const int issued = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL")).toInt();
    c<QDateEdit>("DTPicker2")->setDate(QDate(2026, 10, 31));
    StepsDriver never({"ok"});   // would run the bill step if the dialog opened
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "您所输入的收款日期已封帐,不能收款!");
    EXPECT_EQ(shown.shown().last().buttons, msg::Buttons::Ok);   // a notice, not a question
    EXPECT_TRUE(never.stepsSeen.isEmpty());
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_EQ(settledOn(1), "");
    EXPECT_EQ(ledgerOf(1), ledger);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据")).toInt(), lines);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL")).toInt(), issued);
}

TEST_P(SettlementWindowTest, APayerPastedLongerThanItsColumnIsKeptWholeAndRefused)
{
    open();
    prepareBill();
    const QString payer = QString(201, u'付');
    auto *box = c<QLineEdit>("Text6");
    box->clear();
    QApplication::clipboard()->setText(payer);
    box->paste();
    EXPECT_EQ(box->text(), payer);
    StepsDriver never({"ok"});   // would run the bill step if the dialog opened
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "“付款人”最多能保存 200 个字，现在有 201 个字，请缩短后再保存。");
    EXPECT_TRUE(never.stepsSeen.isEmpty());
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_EQ(settledOn(1), "");
}

TEST_P(SettlementWindowTest, TheRunStopsWhenTheLinesDoNotFit)
{
    // Five monthly amounts owed: five bill lines, one more than a bill holds.
    for (int m = 1; m <= 5; ++m)
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, '0301', ?, ?)"),
            {QStringLiteral("20250%1").arg(m), 100 + m});
    open();
    chooseSpace(QStringLiteral("005"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.last().contains("票据最多 4 行"));
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
}

TEST_P(SettlementWindowTest, SearchListsTheRegistrationItFound)
{
    open();
    pick(c<QComboBox>("Combo1"), QStringLiteral("01 "));
    c<QCheckBox>("Check3")->setChecked(true);
    ui::setText(w, QStringLiteral("Text8"), QStringLiteral("粤B1A003"));
    ui::click(w, QStringLiteral("Command3"));
    EXPECT_EQ(w->listedRegistration(), 3);
    EXPECT_EQ(c<QComboBox>("Combo3")->currentText(), "008");
    // A cancelled registration is listed itself, not whoever holds its space now.
    ui::setText(w, QStringLiteral("Text8"), QStringLiteral("粤B1A005"));
    ui::click(w, QStringLiteral("Command3"));
    EXPECT_EQ(w->listedRegistration(), 5);
    ui::setText(w, QStringLiteral("Text8"), QStringLiteral("粤Z'00"));
    ui::click(w, QStringLiteral("Command3"));
    EXPECT_EQ(shown.last(), "没有找到相应记录，请核对！");
}

TEST_P(SettlementWindowTest, HandOverChoosesTheSpaceOrListsByKey)
{
    open();
    EXPECT_TRUE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("005"), 1));
    EXPECT_EQ(c<QComboBox>("Combo1")->currentText(), "01 滨江花园");
    EXPECT_EQ(c<QComboBox>("Combo3")->currentText(), "005");
    EXPECT_EQ(grid1()->property("tag").toString(), "1");
    EXPECT_TRUE(c<QPushButton>("Command1")->isEnabled());

    // Without a fixed space: the registration's own receivables by its key.
    EXPECT_TRUE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QString(), 7));
    EXPECT_EQ(w->listedRegistration(), 7);
    EXPECT_TRUE(ui::text(w, "StatusBar1.Panel(2)").endsWith(" 车位：非固定车位"));
    EXPECT_EQ(grid1()->rows(), 11);

    // An address is shown as typed, never as markup.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 地址 = '<b>x</b>' WHERE 登记ID = 7"));
    EXPECT_TRUE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QString(), 7));
    EXPECT_TRUE(ui::text(w, "StatusBar1.Panel(2)").contains("<b>x</b>"));
    EXPECT_EQ(ui::control<QLabel>(w, QStringLiteral("StatusBar1.Panel(2)"))->textFormat(), Qt::PlainText);

    EXPECT_FALSE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QString(), 9999));
    EXPECT_EQ(ui::text(w, "StatusBar1.Panel(2)"), "车位尚未登记过");
    EXPECT_FALSE(c<QPushButton>("Command1")->isEnabled());
}

// Settled at another workstation before the first step: nothing is written,
// and the window no longer shows this run's figures beside 结账确定; the
// registration is listed as it stands now.
TEST_P(SettlementWindowTest, ARegistrationSettledElsewhereBeforeTheFirstStepLeavesNoFiguresToConfirm)
{
    open();
    prepareRefund();
    StepsDriver steps({"sql:UPDATE 车位申请登记表 SET 结账日期 = '2026-12-31' WHERE 登记ID = 3", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    const QString refusal = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(refusal.startsWith(kRegistrationChanged)) << refusal.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 0);
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_FALSE(c<QLabel>("Picture1(1)")->isVisible());
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(ui::text(w, QStringLiteral("Text1(%1)").arg(i)).isEmpty()) << i;
    EXPECT_TRUE(ui::text(w, QStringLiteral("Text2(1)")).isEmpty());
}

TEST_P(SettlementWindowTest, AStepRefusedForGoodEndsTheDialogAndARunAgainContinues)
{
    open();
    prepareRefund();
    // After the voucher another workstation settles 周涛: the clearing is
    // refused for good; the dialog ends and says what stays written.
    StepsDriver steps({"ok", "sql:UPDATE 车位申请登记表 SET 结账日期 = '2026-09-30' WHERE 登记ID = 3", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 2}));
    const QString refusal = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(refusal.startsWith(kRegistrationChanged)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("退款凭证 2026-D01-000001")) << refusal.toStdString();
    EXPECT_EQ(shown.last(), "结账步骤没有全部完成，该登记未结账");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND ZJ_Jzrq IS NOT NULL")).toInt(), 0);

    // Listed again (the window did): the filed months make no second
    // voucher; the clearing is all that is left. Settled on 2026-09-30 by
    // the other workstation, it is settled again as of that day or later.
    EXPECT_TRUE(c<QPushButton>("Command1")->isEnabled());
    setDates(QDate(2026, 9, 30), QDate(2026, 9, 30));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_FALSE(c<QLabel>("Picture1(1)")->isVisible());
    StepsDriver again({"ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(again.stepsSeen, (QList<int>{2, 3}));
    EXPECT_EQ(shown.last(), "结账处理完成");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND 退款凭证编号 = '2026-D01-000001' "
                                        "AND ZJ_Tkrq IS NOT NULL")).toInt(), 4);
    EXPECT_EQ(settledOn(3), "2026-09-30");
}

TEST_P(SettlementWindowTest, AProgramEndedAfterTheVoucherFilesNoSecondOne)
{
    open();
    prepareRefund();
    {
        StepsDriver steps({"ok"});   // then the dialog is gone, as at a power cut
        ui::click(w, QStringLiteral("Command2"));
    }
    delete w;
    w = nullptr;
    open();
    prepareRefund();
    EXPECT_EQ(ui::text(w, "Text2(1)"), "0.00");
    EXPECT_FALSE(c<QLabel>("Picture1(1)")->isVisible());
    EXPECT_EQ(ui::text(w, "StatusBar1.Panel(1)"), "已有退款凭证：2026-D01-000001");
    StepsDriver steps({"ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{2, 3}));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
    EXPECT_EQ(settledOn(3), "2026-09-14");

    // The same after the bill: the months are paid, the next run only clears.
    prepareBill();
    {
        StepsDriver steps1({"ok"});
        ui::click(w, QStringLiteral("Command2"));
    }
    delete w;
    w = nullptr;
    open();
    prepareBill();
    EXPECT_FALSE(c<QLabel>("Picture1(0)")->isVisible());
    EXPECT_EQ(column(grid1(), 5).mid(8), (QStringList{"不变", "不变", "不变", "调整", "删除"}));
    StepsDriver steps2({"ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps2.stepsSeen, (QList<int>{2, 3}));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 付款人 = '郑浩'")).toInt(), 1);
    EXPECT_EQ(settledOn(1), "2026-12-14");
}

TEST_P(SettlementWindowTest, APrintedInvoiceIsNeverLostNorPrintedTwice)
{
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    qint64 kept = 0;
    SetSettlementBillPrinter([&](const BillRecord &bill) {
        ++prints;
        // The printer keeps what it printed, as the tax-control dialog does.
        SettlementPrint p(QStringLiteral("FP2026-0101,00012004,200004"));
        p.keptBill = kept = KeepPrint({bill.shown.registrationId, bill.collectedIds, bill.total, bill.user},
                                      QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), kPrintedNotRecorded);
        db::failStatementAfter(1);   // the recording right after the print fails once
        return p;
    });
    // First "确定": printed, recording failed: the invoice is named, the
    // step stays. Second "确定": recorded without printing again.
    StepsDriver steps({"ok", "ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    db::failStatementAfter(0);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 0, 2, 3}));
    EXPECT_TRUE(shown.texts().join(u'\n').contains("税控发票 00012004（入库单 FP2026-0101）已打印，尚未记录"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")).toInt(), 2);
    EXPECT_EQ(settledOn(1), "2026-12-14");
    // The kept print is settled as recorded, by the recording.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已记录收款");
}

// The connection lost as the printed invoice's recording commits, the
// commit's answer never coming back (here the commit is made and its answer
// dropped): the recording is read back and stands, so the step goes on as
// recorded; the invoice is not told unrecorded, nor settled as never
// recordable by a second try that finds its own months collected.
TEST_P(SettlementWindowTest, APrintedInvoiceWhoseCommitAnswerWasLostIsReadBack)
{
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    qint64 kept = 0;
    SetSettlementBillPrinter([&](const BillRecord &bill) {
        SettlementPrint p(QStringLiteral("FP2026-0101,00012004,200004"));
        p.keptBill = kept = KeepPrint({bill.shown.registrationId, bill.collectedIds, bill.total, bill.user},
                                      QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), kPrintedNotRecorded);
        db::loseNextCommitAnswer();   // the recording right after the print
        return p;
    });
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 2, 3}));
    EXPECT_FALSE(shown.texts().join(u'\n').contains("尚未记录")) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")).toInt(), 2);
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已记录收款");
}

TEST_P(SettlementWindowTest, RecordingRefusedAfterAPrintNamesTheInvoice)
{
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        // Meanwhile the front desk collected November.
        db::WorkerConnection other;
        db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款方式 = '现金' WHERE ZJ_ID = 200011"));
        return QStringLiteral("FP2026-0101,00012004,200004");
    });
    StepsDriver steps({"ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(steps.stepsSeen, (QList<int>{0}));   // the dialog ended
    const QString refusal = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(refusal.startsWith(kRowsChanged)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("税控发票 00012004（入库单 FP2026-0101）已打印，但没有记录")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("作废")) << refusal.toStdString();
    // What can be done from here: the refund dialog is out of reach.
    EXPECT_TRUE(refusal.contains("请在税控开票程序中作废这张发票")) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("退票处理")) << refusal.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = 200004")).toInt(), 0);
    EXPECT_EQ(settledOn(1), "");
    // November collected elsewhere, the invoice can never be recorded as
    // itself: it is settled at once and its number voided (it is on paper),
    // so no desk is asked about it nor offered its number.
    const auto kept = db::first(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 票据编号 = '00012004'"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(0), kNotRecordable);
    EXPECT_TRUE(collection::PrintedBillsOver({200010, 200011}).isEmpty());
    EXPECT_EQ(db::first(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE ID = 200004"))->text(0), QStringLiteral("打印错误"));
    EXPECT_TRUE(refusal.contains("它的号码已在票据中作废")) << refusal.toStdString();

    // Checked before printing: with a month collected nothing is printed.
    prepareBill();
    c<QCheckBox>("Check4")->click();
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14' WHERE ZJ_ID = 200010"));
    StepsDriver again({"ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(again.stepsSeen, (QList<int>{0}));
    EXPECT_TRUE(shown.texts().value(shown.texts().size() - 2).startsWith(kRowsChanged));
}

TEST_P(SettlementWindowTest, AFailedStepKeepsAWayOut)
{
    open();
    prepareRefund();
    // The voucher is filed, then the clearing fails (a passing fault): "取消"
    // is the way out and says what stays written.
    StepsDriver steps({"ok", "fail-ok", "cancel"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 2}));
    EXPECT_EQ(steps.cancelRefused, 0);
    const QString written = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(written.startsWith("已写入并保留：退款凭证 2026-D01-000001")) << written.toStdString();
    EXPECT_EQ(settledOn(3), "");
}

TEST_P(SettlementWindowTest, ASettlementDateBeforeTheRegistrationIsRefused)
{
    open();
    chooseSpace(QStringLiteral("005"));   // registered on 2025-03-01
    setDates(QDate(2025, 2, 28), QDate(2025, 2, 28));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.last().startsWith("结账日期不能早于登记日期")) << shown.last().toStdString();
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_EQ(column(grid1(), 5).mid(8), (QStringList{"", "", "", "", ""}));
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 1));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
}

TEST_P(SettlementWindowTest, ATypedDateIsTakenWholeOrRefused)
{
    open();
    w->activateWindow();
    struct Case
    {
        const char *box, *typed;
        QDate expected;   // invalid: refused, the date stays
    };
    const Case cases[] = {
        {"DTPicker1(0)", "2025-06-30", QDate(2025, 6, 30)},
        {"DTPicker1(1)", "2027/1/5", QDate(2027, 1, 5)},
        {"DTPicker1(0)", "20261102", QDate(2026, 11, 2)},
        {"DTPicker1(0)", "2026-02-30", QDate()},
        {"DTPicker1(1)", "2026-13-01", QDate()},
        {"DTPicker1(0)", "20", QDate()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.box) + " " + k.typed);
        auto *box = c<QDateEdit>(QString::fromLatin1(k.box));
        box->setDate(QDate(2026, 12, 14));
        box->setFocus();
        shown.clear();
        QTest::keyClicks(box, QString::fromLatin1(k.typed));
        QTest::keyClick(box, Qt::Key_Return);
        if (k.expected.isValid()) {
            EXPECT_EQ(box->date(), k.expected);
            EXPECT_TRUE(shown.texts().isEmpty());
        } else {
            EXPECT_EQ(box->date(), QDate(2026, 12, 14));
            EXPECT_TRUE(shown.last().endsWith("日期非法")) << shown.last().toStdString();
        }
    }
    // Typed and left with Tab: taken the same way.
    auto *settle = c<QDateEdit>("DTPicker1(0)");
    settle->setFocus();
    QTest::keyClicks(settle, QStringLiteral("2025-06-30"));
    QTest::keyClick(settle, Qt::Key_Tab);
    EXPECT_EQ(settle->date(), QDate(2025, 6, 30));
}

TEST_P(SettlementWindowTest, ASettledRegistrationIsSettledAgain)
{
    // 吴斌 (space 009) was settled on 2026-11-30 and stays registered;
    // December was generated since.
    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (290001, 4, '0301', '202612', 300)"));
    open();
    chooseSpace(QStringLiteral("009"));
    EXPECT_TRUE(c<QPushButton>("Command1")->isEnabled());
    setDates(QDate(2026, 12, 14), QDate(2026, 12, 14));
    ui::click(w, QStringLiteral("Command1"));
    StepsDriver steps({"ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{2, 3}));
    EXPECT_EQ(shown.last(), "结账处理完成");
    EXPECT_EQ(settledOn(4), "2026-12-14");
    EXPECT_FALSE(db::first(QStringLiteral("SELECT ZJ_Jzrq FROM WYZJ WHERE ZJ_ID = 290001"))->isNull(QStringLiteral("ZJ_Jzrq")));
}

// Dates changed after "结账处理": "结账确定" classifies the months again as of
// the new dates and shows them before anything is written; the next
// "结账确定" settles as of the dates shown. A new date breaking a rule of the
// run is refused as the run refuses it.
TEST_P(SettlementWindowTest, AChangedSettlementDateIsClassifiedAgainBeforeAnythingIsWritten)
{
    open();
    prepareRefund();   // as of September: September and October refunded
    ASSERT_EQ(c<QLineEdit>("Text2(1)")->text(), "700.00");
    const QString before = ledgerOf(3);
    setDates(QDate(2026, 10, 14), QDate(2026, 10, 14));
    {
        StepsDriver none({"cancel"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_TRUE(none.stepsSeen.isEmpty()) << "the steps opened with months classified as of another date";
    }
    EXPECT_TRUE(shown.last().startsWith("结账日期或调整日期在“结账处理”之后改变了")) << shown.last().toStdString();
    EXPECT_EQ(c<QLineEdit>("Text2(1)")->text(), "350.00");   // October only
    EXPECT_EQ(ledgerOf(3), before);
    EXPECT_EQ(settledOn(3), "");
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());

    // Before the registration date (2025-09-01): refused, nothing written.
    setDates(QDate(2025, 8, 31), QDate(2025, 8, 31));
    {
        StepsDriver none({"cancel"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_TRUE(none.stepsSeen.isEmpty());
    }
    EXPECT_TRUE(shown.last().startsWith("结账日期不能早于登记日期")) << shown.last().toStdString();
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_EQ(ledgerOf(3), before);

    // Run again as of October and confirmed as shown.
    setDates(QDate(2026, 10, 14), QDate(2026, 10, 14));
    ui::click(w, QStringLiteral("Command1"));
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 3}));
    EXPECT_EQ(settledOn(3), "2026-10-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND ZJ_CNY = '202609' AND ZJ_Tkrq IS NOT NULL")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND ZJ_CNY = '202610' AND ZJ_Tkrq IS NOT NULL")).toInt(), 2);
}

// Settling again covers the months generated since the last settlement: an
// earlier settlement date would refund months that settlement kept.
TEST_P(SettlementWindowTest, ASettlementDateBeforeTheLastSettlementIsRefused)
{
    // October, not generated yet when 吴斌 was settled, was generated since
    // (generation bills no month after a settlement).
    sql(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = 200067"));
    sql(QStringLiteral("INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (290001, 4, '0301', '202610', 300)"));
    open();
    chooseSpace(QStringLiteral("009"));   // 吴斌, settled on 2026-11-30
    setDates(QDate(2026, 9, 30), QDate(2026, 9, 30));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), "结账日期不能早于该登记上次的结账日期（2026-11-30），请核对");
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_TRUE(c<QLineEdit>("Text2(1)")->text().isEmpty());
    setDates(QDate(2026, 11, 30), QDate(2026, 11, 30));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
}

// A cancelled registration, found by the search, is settled no later than its
// cancellation (the cancellation asks for a settlement date no later than
// its own): a later date would bill or refund months past it.
TEST_P(SettlementWindowTest, ASettlementDateAfterTheCancellationIsRefused)
{
    open();
    pick(c<QComboBox>("Combo1"), QStringLiteral("01 "));
    c<QCheckBox>("Check3")->setChecked(true);
    ui::setText(w, QStringLiteral("Text8"), QStringLiteral("粤B1A005"));   // 孙悦, settled and cancelled on 2025-12-31
    ui::click(w, QStringLiteral("Command3"));
    ASSERT_EQ(w->listedRegistration(), 5);
    setDates(QDate(2026, 1, 1), QDate(2026, 1, 1));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), "结账日期不能晚于该登记的注销日期（2025-12-31），请核对");
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    setDates(QDate(2025, 12, 31), QDate(2025, 12, 31));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
}

VT_DB_TESTS(SettlementWindowTest);

// One settlement with both a bill and a refund: the voucher, filed after the
// bill, takes the months the bill collected as its own step's work, not as
// rows changed elsewhere. 郑浩 (1) has also paid for January, refunded.
TEST_P(SettlementWindowTest, ABillAndARefundInOneSettlementBothGoThrough)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-11-20', 收入 = ZJ_JE WHERE ZJ_ID = 200013"));
    open();
    prepareBill();
    EXPECT_EQ(column(grid1(), 5).mid(8), (QStringList{"不变", "补收", "补收", "调整", "退款"}));
    StepsDriver steps({"ok", "ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(settledOn(1), "2026-12-14") << shown.texts().join(u'|').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200013 AND TRIM(退款凭证编号) <> ''")).toInt(), 1);
}

// A settlement invoice printed whose recording is refused while its months
// stay unpaid (the registration date moved after the settlement date at
// another workstation meanwhile) is kept over its months as printed and not
// recorded: the front desk asks about it as about its own, and so does the
// settlement's next run, 否 by default; another invoice is printed only after
// 是, which settles the kept one with the new recording and voids its number.
TEST_P(SettlementWindowTest, APrintWhoseRecordingIsRefusedIsKeptAndAskedAbout)
{
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        db::WorkerConnection other;
        db::exec(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = '2026-12-20' WHERE 登记ID = 1"));
        return QStringLiteral("FP2026-0101,00012004,200004");
    });
    {
        StepsDriver steps({"ok"});
        ui::click(w, QStringLiteral("Command2"));
    }
    ASSERT_EQ(prints, 1);
    const QString refusal = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(refusal.startsWith("结账日期不能早于登记日期（2026-12-20）")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("这张发票已记为“已打印票据”")) << refusal.toStdString();
    const QList<collection::Hold> kept = collection::PrintedBillsOver({200010});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(collection::PrintedBillText(kept[0]), "FP2026-0101 00012004");
    EXPECT_EQ(kept[0].receivables, (QList<qint64>{200010, 200011}));
    shown.clear();
    EXPECT_FALSE(collection::AskAnotherBill({200010}, QStringLiteral("是否要再打印一张票据？"), nullptr));
    EXPECT_TRUE(shown.last().startsWith("所选月份已打印过票据 FP2026-0101 00012004")) << shown.last().toStdString();

    // The date moved back; the next run: asked whether to record the kept
    // invoice as the bill, whether it was voided and whether to print
    // another, all 否 by default: nothing printed.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = '2025-03-01' WHERE 登记ID = 1"));
    prepareBill();
    c<QCheckBox>("Check4")->click();
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        return QStringLiteral("FP2026-0101,00012005,200005");
    });
    shown.clear();
    {
        StepsDriver steps({"ok", "cancel"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 0}));
    }
    EXPECT_EQ(prints, 1);
    ASSERT_GE(shown.shown().size(), 3);
    EXPECT_TRUE(shown.shown()[0].text.contains("是否把它记录为本次结账的票据")) << shown.shown()[0].text.toStdString();
    EXPECT_TRUE(shown.shown()[1].text.contains("是否已经作废")) << shown.shown()[1].text.toStdString();
    EXPECT_TRUE(shown.shown()[2].text.endsWith("是否要再打印一张票据？")) << shown.shown()[2].text.toStdString();
    EXPECT_TRUE(shown.shown()[0].defaultNo && shown.shown()[1].defaultNo && shown.shown()[2].defaultNo);
    EXPECT_EQ(settledOn(1), "");

    // 否 to record it, 否 to voided, 是 to another: printed and recorded, the
    // kept one settled with it and its number voided (it is on paper).
    shown.answer(msg::No);
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(prints, 2);
    EXPECT_EQ(settledOn(1), "2026-12-14") << shown.texts().join(u'|').toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept[0].ID}).toString(), kAnotherBillPrinted);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE ID = 200004"))->text(0), QStringLiteral("打印错误"));
    EXPECT_TRUE(collection::PrintedBillsOver({200010, 200011}).isEmpty());
}

// A settlement invoice kept as printed and not recorded (the program ended
// between print and recording) whose months and amount still fit is recorded
// as the settlement's bill without printing another; one answered voided is
// settled so, its number voided in the stock, and the steps go on.
TEST_P(SettlementWindowTest, AKeptInvoiceThatStillFitsIsRecordedWithoutPrinting)
{
    const qint64 kept = KeepPrint({1, {200010, 200011}, Money::fromYuan(600), QStringLiteral("李强")},
                                  QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), kPrintedNotRecorded);
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        return QString();
    });
    shown.answer(msg::Yes);
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(prints, 0);
    EXPECT_TRUE(shown.shown().first().text.contains("是否把它记录为本次结账的票据")) << shown.shown().first().text.toStdString();
    EXPECT_TRUE(shown.shown().first().defaultNo);
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")).toInt(), 2);
    EXPECT_FALSE(db::first(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE ID = 200004"))->isNull(QStringLiteral("开票日期")));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已记录收款");
}

// A settlement invoice kept as printed and recorded on a later day is dated
// the day it printed, as its recording then would have dated it (the
// settlement's 收款日期 at the printing desk), not the day it is recorded; a
// print kept by an earlier version, which stored no such day, the day it was
// kept.
TEST_P(SettlementWindowTest, AKeptInvoiceRecordedLaterIsDatedTheDayItPrinted)
{
    EXPECT_EQ(billDateOfKeptInvoiceRecordedLater(false), QDate(2026, 12, 11));
}

TEST_P(SettlementWindowTest, AKeptInvoiceOfAnEarlierVersionRecordedLaterIsDatedTheDayItWasKept)
{
    EXPECT_EQ(billDateOfKeptInvoiceRecordedLater(true), QDate(2026, 12, 12));
}

TEST_P(SettlementWindowTest, AKeptInvoiceAnsweredVoidedIsVoidedAndTheStepsGoOn)
{
    const qint64 kept = KeepPrint({1, {200010, 200011}, Money::fromYuan(600), QStringLiteral("李强")},
                                  QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), kPrintedNotRecorded);
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        return QStringLiteral("FP2026-0101,00012004,200004");
    });
    shown.answer(msg::No);    // record it as the bill?
    shown.answer(msg::Yes);   // voided?
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已作废");
    EXPECT_FALSE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200005"))->isNull(QStringLiteral("作废日期")));
}

// A kept invoice whose print is not known to have come out (the program
// ended while it was driven) is never offered as the bill; the question
// whether it was voided says it may never have come out, as the front desk
// does, and once answered voided its outcome is no longer unknown.
TEST_P(SettlementWindowTest, AKeptInvoiceOfUnknownOutcomeIsAskedWhetherItCameOutAtAll)
{
    const qint64 kept = KeepPrint({1, {200010, 200011}, Money::fromYuan(600), QStringLiteral("李强")},
                                  QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), kPrinting,
                                  QStringLiteral("FP2026-0101 ") + NumberWhilePrinting(QStringLiteral("00012005")));
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    SetSettlementBillPrinter([&](const BillRecord &) { return QStringLiteral("FP2026-0101,00012004,200004"); });
    shown.answer(msg::Yes);   // voided (or never came out)?
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_EQ(shown.shown().first().text,
              "所选月份已打印过票据 FP2026-0101 00012005（正在打印，结果未知），但收款没有记录。"
              "这张票据是否已经作废（或并没有开出）？（已在税控开票程序中作废或冲红）");
    EXPECT_TRUE(shown.shown().first().defaultNo);
    EXPECT_EQ(settledOn(1), "2026-12-14");
    const db::Row h = *db::first(QStringLiteral("SELECT 核实结果, 结果未知 FROM 待核实事项 WHERE ID = ?"), {kept});
    EXPECT_EQ(h.text(0), "已作废");
    EXPECT_EQ(h.toInt(QStringLiteral("结果未知")), 0);
}

// The bill step's own question wrote at once (the kept invoice answered
// voided) and the step was then refused (the months re-priced at another
// workstation meanwhile): the refusal says what the question wrote, as the
// settlement's confirmation does, never "没有写入任何数据".
TEST_P(SettlementWindowTest, ABillStepRefusedAfterItsQuestionWroteSaysWhatWasWritten)
{
    const qint64 kept = KeepPrint({1, {200010, 200011}, Money::fromYuan(600), QStringLiteral("李强")},
                                  QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), kPrinting,
                                  QStringLiteral("FP2026-0101 ") + NumberWhilePrinting(QStringLiteral("00012005")));
    open();
    prepareBill();
    c<QCheckBox>("Check4")->click();   // printed
    int prints = 0;
    SetSettlementBillPrinter([&](const BillRecord &) {
        ++prints;
        return QStringLiteral("FP2026-0101,00012004,200004");
    });
    shown.whenShown([&](const QString &t) {
        if (!t.contains(QStringLiteral("是否已经作废")))
            return;
        shown.answer(msg::Yes);
        db::WorkerConnection desk;
        db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 350 WHERE ZJ_ID = 200011"));
    });
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    shown.whenShown({});
    const QString all = shown.texts().join(QStringLiteral("\n---\n"));
    EXPECT_EQ(prints, 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE ID = ?"), {kept}).toString(), "已作废");
    EXPECT_TRUE(all.contains(QStringLiteral("刚才已经处理并保持不变的：票据 FP2026-0101 00012005（正在打印，结果未知） 已记为已作废")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("没有写入任何数据"))) << all.toStdString();
    EXPECT_EQ(settledOn(1), "");
}

// The registration date moved at another workstation between the run and
// step 2 (two connections): the voucher is refused with the date rule's
// message and nothing is filed; listed again and run as of a date the
// registration allows, it is settled.
TEST_P(SettlementWindowTest, ARegistrationDateMovedBeforeTheVoucherFilesNothing)
{
    open();
    prepareRefund();   // as of 2026-09-14
    {
        StepsDriver steps({"sql:UPDATE 车位申请登记表 SET 登记日期 = '2026-10-01' WHERE 登记ID = 3", "ok"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 1}));
    }
    const QString refusal = shown.texts().value(shown.texts().size() - 2);
    EXPECT_TRUE(refusal.startsWith("结账日期不能早于登记日期（2026-10-01），请核对")) << refusal.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND TRIM(退款凭证编号) <> ''")).toInt(), 0);
    EXPECT_EQ(settledOn(3), "");

    chooseSpace(QStringLiteral("008"));
    setDates(QDate(2026, 10, 14), QDate(2026, 10, 14));
    ui::click(w, QStringLiteral("Command1"));
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(steps.stepsSeen, (QList<int>{1, 2, 3}));
    EXPECT_EQ(settledOn(3), "2026-10-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 1);
}

// The first panel of the status bar tells what the last run found of the
// registration it ran for; a new listing shows only that registration's.
TEST_P(SettlementWindowTest, TheStatusBarNamesOnlyTheListedRegistrationsVoucher)
{
    open();
    prepareRefund();
    {
        StepsDriver steps({"ok"});   // the voucher, then the dialog is left
        ui::click(w, QStringLiteral("Command2"));
    }
    prepareRefund();
    EXPECT_EQ(ui::text(w, "StatusBar1.Panel(1)"), "已有退款凭证：2026-D01-000001");
    c<QCheckBox>("Check3")->setChecked(true);
    ui::setText(w, QStringLiteral("Text8"), QStringLiteral("粤B1A001"));   // 郑浩, no voucher
    ui::click(w, QStringLiteral("Command3"));
    ASSERT_EQ(w->listedRegistration(), 1);
    EXPECT_EQ(ui::text(w, "StatusBar1.Panel(1)"), "停车费结帐处理");
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(ui::text(w, "StatusBar1.Panel(1)"), "停车费结帐处理");
}

// Choosing another office or garage empties the listing and with it the
// second panel: the owner, address and "已结账" date of the registration
// listed before are not shown beside an empty grid.
TEST_P(SettlementWindowTest, AnotherOfficeOrGarageClearsTheListedRegistrationsStatus)
{
    open();
    for (const char *combo : {"Combo1", "Combo2"}) {
        SCOPED_TRACE(combo);
        chooseSpace(QStringLiteral("009"));   // 吴斌, settled on 2026-11-30
        ASSERT_EQ(w->listedRegistration(), 4);
        const QString listed = ui::text(w, "StatusBar1.Panel(2)");
        EXPECT_TRUE(listed.startsWith("吴斌") && listed.contains("已结账:2026-11-30")) << listed.toStdString();
        pick(c<QComboBox>(QString::fromLatin1(combo)), QString::fromLatin1(combo) == u"Combo1" ? QStringLiteral("01 ")
                                                                                             : QStringLiteral("[1]"));
        EXPECT_EQ(grid1()->rows(), 1);
        EXPECT_EQ(ui::text(w, "StatusBar1.Panel(2)"), "");
        EXPECT_EQ(ui::text(w, "StatusBar1.Panel(1)"), "停车费结帐处理");
        EXPECT_FALSE(c<QPushButton>("Command1")->isEnabled());
    }
}

// A space without a registration chosen after a run: the figures, the
// payer and the bill or refund panel of the registration listed before are
// cleared with its grid, not left beside the empty one.
TEST_P(SettlementWindowTest, ASpaceWithoutARegistrationClearsThePreviousFigures)
{
    open();
    prepareRefund();
    ASSERT_EQ(ui::text(w, "Text5(0)"), "600.00");
    ASSERT_FALSE(ui::text(w, "Text1(0)").isEmpty());
    pick(c<QComboBox>("Combo3"), QStringLiteral("006"));
    EXPECT_EQ(grid1()->rows(), 1);
    EXPECT_EQ(ui::text(w, "Text2(1)"), "");
    EXPECT_EQ(ui::text(w, "Text1(0)"), "");
    EXPECT_EQ(ui::text(w, "Text5(0)"), "0.00");
    EXPECT_EQ(ui::text(w, "Text4(1)"), "");
    EXPECT_FALSE(c<QPushButton>("Command1")->isEnabled());
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
}

// A month to collect that carries a bill issued in advance: the bill step
// asks first, naming the bill, 否 by default; 否 writes nothing, 是 bills it.
TEST_P(SettlementWindowTest, ABillOverAMonthBilledInAdvanceAsksFirst)
{
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012009', 票据入库单编号 = 'FP2026-0101' WHERE ZJ_ID = 200011"));
    open();
    prepareBill();
    const QString before = ledgerOf(1);
    {
        StepsDriver steps({"ok", "cancel"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 0}));
    }
    ASSERT_GE(shown.shown().size(), 2);
    EXPECT_TRUE(shown.shown()[0].text.contains("票据号码 00012009")) << shown.shown()[0].text.toStdString();
    EXPECT_TRUE(shown.shown()[0].text.endsWith("是否仍要为这些月份另开一张票据？"));
    // 是 voids the bill the customer holds: said before it is answered.
    EXPECT_TRUE(shown.shown()[0].text.contains("预开票据随之作废：顾客手中的预开票据须收回")) << shown.shown()[0].text.toStdString();
    EXPECT_TRUE(shown.shown()[0].defaultNo);
    EXPECT_TRUE(shown.shown()[1].text.contains("没有打印或记录票据")) << shown.shown()[1].text.toStdString();
    EXPECT_EQ(ledgerOf(1), before);
    EXPECT_EQ(settledOn(1), "");

    shown.answer(msg::Yes);
    StepsDriver steps({"ok", "ok", "ok"});
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 发票号码 FROM WYZJ WHERE ZJ_ID = 200011 AND ZJ_SKRQ IS NOT NULL")).toString(),
              "00012004");
}

// An e-invoice issued by the service and kept over the months (its
// collection not recorded, as the front desk keeps it) stays issued at the
// tax service until it is red-reversed: the bill step asks that first, 否 by
// default. 否 stops the step with nothing written or printed and tells the
// cashier to red-reverse it, whatever is answered after; 是 settles it as
// red-reversed and the steps go on. It is never said voided nor settled by
// the settlement's own bill.
TEST_P(SettlementWindowTest, AKeptEInvoiceIsBilledOverOnlyOnceSaidRedReversed)
{
    const auto keepEInvoice = [] {
        collection::PrintedBill e;
        e.DJ_ID = 1;
        e.receivables = {200010, 200011};
        e.amount = Money::fromYuan(600);
        e.batch = QStringLiteral("044002100111");
        e.number = QStringLiteral("31415926");
        e.what = collection::EInvoiceNotRecorded();
        e.user = QStringLiteral("张敏");
        e.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
        return collection::KeepPrintedBill(e);
    };
    const auto answerOf = [](qint64 id) {
        return db::scalar(QStringLiteral("SELECT COALESCE(核实结果, '') FROM 待核实事项 WHERE ID = ?"), {id}).toString();
    };
    const QString question = "电子发票 044002100111 31415926 已在电子发票平台开出，它冲红之前，这些月份不能另行开票或收款。\n"
                             "这张电子发票是否已在电子发票平台冲红？";
    struct Case
    {
        const char *name;
        bool paper;
        QList<msg::Answer> answers;   // the first is the red reversal's
        bool goesOn;
    };
    for (const Case &k : {Case{"no, then yes to everything (printed)", false, {msg::No, msg::Yes, msg::Yes}, false},
                          Case{"no, then yes to everything (paper)", true, {msg::No, msg::Yes, msg::Yes}, false},
                          Case{"nothing answered", false, {}, false},
                          Case{"yes (printed)", false, {msg::Yes}, true}}) {
        SCOPED_TRACE(k.name);
        const qint64 kept = keepEInvoice();
        const QString before = ledgerOf(1);
        open();
        prepareBill();
        if (!k.paper)
            c<QCheckBox>("Check4")->click();   // printed
        int prints = 0;
        SetSettlementBillPrinter([&](const BillRecord &) {
            ++prints;
            return QStringLiteral("FP2026-0101,00012004,200004");
        });
        shown.clear();
        for (msg::Answer a : k.answers)
            shown.answer(a);
        StepsDriver steps(k.goesOn ? QStringList{"ok", "ok", "ok"} : QStringList{"ok"});
        ui::click(w, QStringLiteral("Command2"));
        ASSERT_FALSE(shown.shown().isEmpty());
        EXPECT_TRUE(shown.shown().first().text.startsWith(question)) << shown.shown().first().text.toStdString();
        EXPECT_TRUE(shown.shown().first().defaultNo);
        if (!k.goesOn) {
            EXPECT_EQ(prints, 0);
            EXPECT_EQ(answerOf(kept), "");
            EXPECT_EQ(ledgerOf(1), before);
            EXPECT_TRUE(shown.texts().join("\n").contains("请先在电子发票平台冲红这张发票，然后再继续")) << shown.texts().join("\n---\n").toStdString();
            collection::SettlePrintedBills({kept}, QStringLiteral("张敏"), collection::printed_answer::redReversed(),
                                           clock_::now());   // for the next case
        } else {
            EXPECT_EQ(prints, 1);
            EXPECT_EQ(answerOf(kept), "已在电子发票平台冲红");
            EXPECT_EQ(settledOn(1), "2026-12-14");
        }
        delete w;
        w = nullptr;
    }
}

// What the clearing (or the bill) would refuse is refused by "结账确定"
// before the steps open: a bill kept as printed, a scan payment not yet
// confirmed, a request of unknown outcome over a month the settlement
// writes off ("调整") or removes ("删除"), and a scan payment over a month it
// collects ("补收"). Nothing is printed, recorded or filed, and 结账日期
// stays empty. Each step checks the same again under the registration's
// lock: what another workstation puts over the months after "结账确定"
// stops the first step before it prints or writes.
TEST_P(SettlementWindowTest, WhatTheStepsWouldRefuseIsRefusedBeforeAnythingIsPrintedOrWritten)
{
    const auto keptPrint = [](qint64 month) {
        KeepPrint({month >= 200040 ? 3 : 1, {month}, Money::fromYuan(300), QStringLiteral("张敏")}, QStringLiteral("FP2026-0101"),
                  QStringLiteral("00012009"), kPrintedNotRecorded);
    };
    const auto scanOver = [this](qint64 month) {
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道, 收费方式) "
                           "VALUES ('T5', 'M5', 300, 1, '微信', '扫码')"));
        sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T5', 商户订单号 = 'M5' WHERE ZJ_ID = ?"), {month});
    };
    const auto exportOver = [](qint64 month) {
        collection::PrintedBill b;
        b.DJ_ID = 1;
        b.receivables = {month};
        b.amount = Money::fromYuan(300);
        b.shown = QStringLiteral("单据号 88800000007（可能已开出）");
        b.document = QStringLiteral("88800000007");
        b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        b.user = QStringLiteral("张敏");
        b.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
        collection::KeepPrintedBill(b);
    };
    // A request of unknown outcome, or (waitingUntil) one still on its way
    // from another desk.
    const auto requestOver = [this](qint64 month, const QVariant &waitingUntil = {}) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 等待截止, "
                                                    "等待秒数, 工作站) VALUES ('扫码支付', 1, '202701', 300, "
                                                    "'微信 付款码 134567890123456789', ?, '张敏', ?, 30, 'DESK-B')"),
                                     {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0))), waitingUntil},
                                     QStringLiteral("ID"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, month});
    };
    struct Case
    {
        const char *name;
        std::function<void()> fixture;
        bool refund;            // 周涛's refund (voucher first), else 郑浩's bill
        bool printed;           // the bill printed on the tax-control program, else a paper bill
        bool elsewhereLater;    // put there by another workstation after "结账确定"
        const char *told;
    };
    const Case cases[] = {
        {"a kept print over the month written off, printed bill", [&] { keptPrint(200012); }, false, true, false,
         "202612 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份"},
        {"a kept print over the month removed, paper bill", [&] { keptPrint(200013); }, false, false, false,
         "202701 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份"},
        {"a kept print over the month removed, refund", [&] { keptPrint(200041); }, true, false, false,
         "202612 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份"},
        {"a scan not yet confirmed over the month written off", [&] { scanOver(200012); }, false, true, false,
         "结账不能调整或删除这些月份"},
        {"a scan not yet confirmed over a month collected", [&] { scanOver(200010); }, false, true, false,
         "请先在收费窗口处理"},
        {"a request of unknown outcome over the month removed", [&] { requestOver(200013); }, false, false, false,
         "结账不能调整或删除这些月份"},
        {"a request on its way at another desk over the month written off",
         [&] { requestOver(200012, db::dateTimeValue(QDateTime(QDate(2099, 1, 1), QTime(0, 0)))); }, false, false, false,
         "在发出它的工作站收到结果之前，这些月份不能收款、开票或核实，请稍后再试，结账不能调整或删除这些月份。"},
        {"a VAT export whose answer is unread over the month removed", [&] { exportOver(200013); }, false, false, false,
         "202701 已导出增值税发票（单据号 88800000007），还没有读取开票软件的结果"},
        {"a VAT export whose answer is unread over a month collected", [&] { exportOver(200010); }, false, true, false,
         "202610 已导出增值税发票（单据号 88800000007），还没有读取开票软件的结果"},
        {"a VAT export whose answer is unread over a month collected, kept elsewhere after the confirmation",
         [&] { exportOver(200010); }, false, true, true,
         "202610 已导出增值税发票（单据号 88800000007），还没有读取开票软件的结果"},
        {"a kept print over the month written off, kept elsewhere after the confirmation", [&] { keptPrint(200012); },
         false, true, true, "202612 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份"},
        {"a kept print over the month removed, kept elsewhere after the confirmation (refund)", [&] { keptPrint(200041); },
         true, false, true, "202612 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.elsewhereLater)
            k.fixture();
        const int registration = k.refund ? 3 : 1;
        const QString before = ledgerOf(registration);
        open();
        if (k.refund) {
            prepareRefund();
        } else {
            prepareBill();
            if (k.printed)
                c<QCheckBox>("Check4")->click();
        }
        int prints = 0;
        SetSettlementBillPrinter([&](const BillRecord &) {
            ++prints;
            return QStringLiteral("FP2026-0101,00012004,200004");
        });
        shown.clear();
        // Put there after the confirmation: before the first "确定".
        auto steps = std::make_unique<StepsDriver>(k.elsewhereLater ? QStringList{"other", "ok", "ok", "ok"}
                                                                    : QStringList{"ok", "ok", "ok"});
        steps->other = k.fixture;
        ui::click(w, QStringLiteral("Command2"));
        const QString all = shown.texts().join(QStringLiteral("\n---\n"));
        EXPECT_TRUE(all.contains(QString::fromUtf8(k.told))) << all.toStdString();
        if (k.elsewhereLater)
            EXPECT_TRUE(all.contains("本次结账步骤没有写入任何数据")) << all.toStdString();
        else {
            EXPECT_TRUE(steps->stepsSeen.isEmpty()) << "the steps opened";
            EXPECT_TRUE(all.contains("结账步骤没有开始，没有打印或写入任何数据")) << all.toStdString();
        }
        EXPECT_EQ(prints, 0);
        EXPECT_EQ(ledgerOf(registration), before);
        EXPECT_EQ(settledOn(registration), "");
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 付款人 IN ('郑浩', '周涛')")).toInt(), 0);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 0);
        // Put back for the next case.
        steps.reset();
        delete w;
        w = nullptr;
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
        sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE 交易订单号 = 'T5'"));
        sql(QStringLiteral("DELETE FROM 微信交易记录 WHERE 交易单号 = 'T5'"));
    }
}

// The bills out over the months the settlement writes off or removes are
// asked about at "结账确定" (否 by default, which refuses as above): the
// front desk reaches them only by collecting those months. Said voided
// (red-reversed, taken back), each is settled so, its number voided, and
// the settlement goes through; 郑浩's January is removed, December written
// off.
TEST_P(SettlementWindowTest, BillsOutOverTheMonthsWrittenOffAreAskedAboutAndSettledOnYes)
{
    struct Case
    {
        const char *name;
        std::function<void()> fixture;
        const char *asked;
        std::function<void()> expect;
    };
    const auto answerOf = [] {
        return db::scalar(QStringLiteral("SELECT COALESCE(MAX(核实结果), '') FROM 待核实事项")).toString();
    };
    const auto voidReason = [](const char *number) {
        return db::scalar(QStringLiteral("SELECT COALESCE(作废原因, '') FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = ?"),
                          {QString::fromUtf8(number)})
            .toString();
    };
    const Case cases[] = {
        {"a print kept over the month removed",
         [] {
             KeepPrint({1, {200013}, Money::fromYuan(300), QStringLiteral("张敏")}, QStringLiteral("FP2026-0101"),
                       QStringLiteral("00012009"), kPrintedNotRecorded);
         },
         "202701 已打印过票据 FP2026-0101 00012009，但收款没有记录，结账不能调整或删除这些月份。\n"
         "这张票据是否已经作废（已在税控开票程序中作废或冲红）？",
         [&] {
             EXPECT_EQ(answerOf(), "已作废");
             EXPECT_NE(voidReason("00012009"), "");
         }},
        {"a print under way kept over the month written off",
         [] {
             KeepPrint({1, {200012}, Money::fromYuan(300), QStringLiteral("张敏")}, QStringLiteral("FP2026-0101"),
                       QStringLiteral("00012009"), kPrinting, NumberWhilePrinting(QStringLiteral("FP2026-0101 00012009")));
         },
         "这张票据是否已经作废（或并没有开出）？",
         [&] {
             EXPECT_EQ(answerOf(), "已作废");
             EXPECT_NE(voidReason("00012009"), "");
         }},
        {"an e-invoice kept as issued over the month written off",
         [] {
             collection::PrintedBill e;
             e.DJ_ID = 1;
             e.receivables = {200012};
             e.amount = Money::fromYuan(300);
             e.batch = QStringLiteral("044002100111");
             e.number = QStringLiteral("31415926");
             e.what = collection::EInvoiceNotRecorded();
             e.user = QStringLiteral("张敏");
             e.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
             collection::KeepPrintedBill(e);
         },
         "202612 已开出电子发票 044002100111 31415926，但收款没有记录，结账不能调整或删除这些月份。\n"
         "这张电子发票是否已在电子发票平台冲红？",
         [&] { EXPECT_EQ(answerOf(), "已在电子发票平台冲红"); }},
        {"a bill issued in advance over the month written off",
         [this] {
             sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 300, DJ_ID = 1, 开票部门编号 = 'D01' "
                                "WHERE ID = 200009"));
             sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012009', 票据入库单编号 = 'FP2026-0101', 收入 = 300 WHERE ZJ_ID = 200012"));
         },
         "所选月份已预开票据（入库单 FP2026-0101，票据号码 00012009），但还没有收款，结账不能调整或删除这些月份。\n"
         "这张预开票据是否已经收回作废？",
         [&] {
             EXPECT_EQ(voidReason("00012009"), "预开票据已收回作废");
             EXPECT_EQ(db::scalar(QStringLiteral("SELECT COALESCE(发票号码, '') FROM WYZJ WHERE ZJ_ID = 200012")).toString(), "");
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        db::Transaction each;   // rolled back: every case starts from the demo
        k.fixture();
        open();
        prepareBill();
        shown.clear();
        shown.answer(msg::Yes);
        {
            StepsDriver steps({"ok", "ok", "ok"});
            ui::click(w, QStringLiteral("Command2"));
            EXPECT_EQ(steps.stepsSeen, (QList<int>{0, 2, 3}));
        }
        ASSERT_FALSE(shown.shown().isEmpty());
        EXPECT_TRUE(shown.shown().first().text.contains(QString::fromUtf8(k.asked))) << shown.shown().first().text.toStdString();
        EXPECT_TRUE(shown.shown().first().defaultNo);
        EXPECT_EQ(shown.last(), "结账处理完成") << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(settledOn(1), "2026-12-14");
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200013")).toInt(), 0);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200012 AND ZJ_Jzrq IS NOT NULL")).toInt(), 1);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")).toInt(), 0);
        k.expect();
        delete w;
        w = nullptr;
    }
}

// A refund of a kept invoice over the month written off whose negative
// invoice was left in any state: asked at "结账确定" in the state it was left
// in, with the answers the tax-control program shows (as the front desk asks
// it), never as a negative invoice known to be printed. One of unknown
// outcome answered "没有打印" keeps its number free and the settlement goes
// on (the refunded invoice then asked about as any kept print); "已打印"
// records the number typed, never the number only expected; one kept
// without its number is recorded with the number typed; "取消" starts
// nothing.
TEST_P(SettlementWindowTest, ANegativeInvoiceOverTheMonthWrittenOffIsAskedInTheStateItWasLeftIn)
{
    struct Case
    {
        const char *name;
        QString expected;   // the negative invoice's number kept (empty: none)
        QString what;
        msg::Answer answer;
        QString typed;
        bool settled;
    };
    const Case cases[] = {
        {"unknown outcome, not printed", QStringLiteral("00000005"), kNegativePrinting, msg::No, {}, true},
        {"unknown outcome, printed under another number", QStringLiteral("00000005"), kNegativePrinting, msg::Yes,
         QStringLiteral("00000006"), true},
        {"kept without its number, printed", {}, kNegativeNotRecorded, msg::Yes, QStringLiteral("00000006"), true},
        {"unknown outcome, left as it is", QStringLiteral("00000005"), kNegativePrinting, msg::Cancel, {}, false},
    };
    const auto voidReason = [](const char *book, const char *number) {
        return db::scalar(QStringLiteral("SELECT COALESCE(作废原因, '') FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                          {QString::fromUtf8(book), QString::fromUtf8(number)})
            .toString();
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        db::Transaction each;   // rolled back: every case starts from the demo
        const PrintContext print{1, {200012}, Money::fromYuan(300), QStringLiteral("张敏")};
        const qint64 refunded = KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012009"), kPrintedWrongly);
        PrintContext negative = print;
        negative.amount = Money::fromYuan(-300);
        negative.refundOf = refunded;
        // Its book is the department's tax-control book.
        const qint64 kept = KeepPrint(negative, QStringLiteral("SK2026-0101"), k.expected, k.what,
                                      k.expected.isEmpty() ? QStringLiteral("SK2026-0101 负数发票（退 00012009，号码未知）")
                                                           : QStringLiteral("SK2026-0101 ") + NumberWhilePrinting(k.expected),
                                      collection::bill_purpose::refund());
        open();
        prepareBill();
        shown.clear();
        shown.answer(k.answer);
        if (!k.typed.isEmpty())
            shown.answerInput(k.typed);
        shown.answer(msg::Yes);   // the refunded invoice, if still kept: voided
        {
            StepsDriver steps({"ok", "ok", "ok"});
            ui::click(w, QStringLiteral("Command2"));
        }
        const QString all = shown.texts().join(QStringLiteral("\n---\n"));
        ASSERT_FALSE(shown.shown().isEmpty());
        EXPECT_EQ(shown.shown().first().buttonTexts, (QStringList{"已打印，输入号码", "没有打印", "取消"})) << all.toStdString();
        EXPECT_TRUE(shown.shown().first().defaultCancel) << all.toStdString();
        EXPECT_EQ(settledOn(1), k.settled ? "2026-12-14" : "") << all.toStdString();
        EXPECT_EQ(collection::HoldOpen(kept), !k.settled);
        if (k.answer == msg::No) {
            EXPECT_EQ(voidReason("SK2026-0101", "00000005"), "");
            EXPECT_EQ(voidReason("FP2026-0101", "00012009"), "打印错误");   // voided as the kept print it still was
        } else if (k.answer == msg::Yes) {
            EXPECT_EQ(voidReason("SK2026-0101", "00000006"), "退票红冲");
            EXPECT_EQ(voidReason("FP2026-0101", "00012009"), "退票红冲");
            EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000006' AND 金额 = -300")).toInt(), 1);
            if (!k.expected.isEmpty())
                EXPECT_EQ(voidReason("SK2026-0101", "00000005"), "打印错误");
        } else {
            EXPECT_TRUE(all.contains("结账步骤没有开始，没有打印或写入任何数据")) << all.toStdString();
            EXPECT_TRUE(collection::HoldOpen(refunded));
            EXPECT_EQ(voidReason("FP2026-0101", "00012009"), "");
        }
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        delete w;
        w = nullptr;
    }
}

// A VAT export kept over the month written off whose invoicing program's
// answer was read at the front desk, the number it printed not located in
// the stock (another book's, issued already): what it printed is known, so
// it is no export "还没有读取开票软件的结果" (which nobody could read again),
// but a kept bill without a number of the stock, asked about at "结账确定"
// as one that may have been voided: 是 settles it and the settlement goes
// through.
TEST_P(SettlementWindowTest, AnExportWhoseAnswerWasReadIsAskedAboutNotSentBackToBeRead)
{
    collection::PrintedBill b;
    b.DJ_ID = 1;
    b.receivables = {200012};
    b.amount = Money::fromYuan(300);
    b.shown = QStringLiteral("单据号 88800000007（开票软件回写号码 99999999，未能定位）");
    b.document = QStringLiteral("88800000007");
    b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
    b.user = QStringLiteral("张敏");
    b.when = QDateTime(QDate(2026, 12, 13), QTime(9, 0));
    const qint64 kept = collection::KeepPrintedBill(b);
    sql(QStringLiteral("UPDATE 待核实事项 SET 回写结果 = '已开出', 回写号码 = '99999999', 回写人 = '张敏', 回写时间 = ? WHERE ID = ?"),
        {db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(10, 0))), kept});
    open();
    prepareBill();
    shown.clear();
    shown.answer(msg::Yes);   // voided (or never came out)
    {
        StepsDriver steps({"ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
    }
    const QString all = shown.texts().join(QStringLiteral("\n---\n"));
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_FALSE(all.contains("还没有读取开票软件的结果")) << all.toStdString();
    EXPECT_TRUE(shown.shown().first().text.contains("这张票据是否已经作废（或并没有开出）？")) << all.toStdString();
    EXPECT_TRUE(shown.shown().first().defaultNo);
    EXPECT_EQ(shown.last(), "结账处理完成") << all.toStdString();
    EXPECT_EQ(settledOn(1), "2026-12-14");
    EXPECT_FALSE(collection::HoldOpen(kept));
}

// The refund voucher's date and number, and the record of what was done
// (事务记录), take the server's time: one clock, whatever time zone the
// workstation's database session reads (UTC+8 here, a PGTZ or a log-in's own
// setting), shown as the workstation reads the time (its computer five
// hours west of UTC).
TEST_P(SettlementWindowTest, TheVoucherAndTheRecordTakeTheServersTimeWhateverTheSessionsZone)
{
    desk_clock::sessionInZone(QStringLiteral("Etc/GMT-8"));
    desk_clock::programInZone(QStringLiteral("Etc/GMT+5"));
    open();
    prepareRefund();
    {
        StepsDriver steps({"ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
    }
    EXPECT_EQ(settledOn(3), "2026-09-14");
    const QDateTime now = QDateTime::currentDateTime();
    const auto v = db::first(QStringLiteral("SELECT 报销单编号, 报销日期 FROM 报销单表"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->date(QStringLiteral("报销日期")), now.date());
    EXPECT_TRUE(v->text(QStringLiteral("报销单编号")).startsWith(QString::number(now.date().year()) + u'-'));
    LogTransaction(QStringLiteral("结账"), QStringLiteral("报销单表"), QStringLiteral("结帐"));
    const QDateTime recorded = db::first(QStringLiteral("SELECT 日期 FROM 事务记录 WHERE 操作 = '结账'"))->dateTime(QStringLiteral("日期"));
    EXPECT_LE(std::abs(recorded.secsTo(now)), 60) << recorded.toString(Qt::ISODate).toStdString();
}

// A VAT export over the months whose dialog still waits at the desk that
// exported it (the invoicing program may print it the next moment) is told
// at "结账确定" as on its way there, who exported it from where and since
// when: nobody can read its answer here, nor at the front desk, meanwhile.
// Nothing is asked or written.
TEST_P(SettlementWindowTest, AnExportOnItsWayAtAnotherDeskIsToldAsSuchAtTheSettlement)
{
    for (const qint64 month : {200013, 200010}) {   // removed; collected by the bill
        SCOPED_TRACE(month);
        db::Transaction each;   // rolled back: every case starts from the demo
        collection::PrintedBill b;
        b.DJ_ID = 1;
        b.receivables = {month};
        b.amount = Money::fromYuan(300);
        b.shown = QStringLiteral("单据号 88800000007（可能已开出）");
        b.document = QStringLiteral("88800000007");
        b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        b.user = QStringLiteral("张敏");
        b.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        const qint64 kept = collection::KeepPrintedBill(b);
        // Its dialog waits at DESK-B, by the server's clock.
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ?, 等待秒数 = 90, 工作站 = 'DESK-B' WHERE ID = ?"),
            {db::dateTimeValue(QDateTime::currentDateTimeUtc().addSecs(100)), kept});
        const QString before = ledgerOf(1);
        open();
        prepareBill();
        c<QCheckBox>("Check4")->click();   // printed
        shown.clear();
        StepsDriver steps({"ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
        const QString all = shown.texts().join(QStringLiteral("\n---\n"));
        EXPECT_TRUE(all.contains(QStringLiteral("的增值税发票导出正在等待结果（张敏在工作站 DESK-B 于 "))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("在导出它的工作站收到开票结果之前不能结账，请稍后再试"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("还没有读取开票软件的结果"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("结账步骤没有开始，没有打印或写入任何数据"))) << all.toStdString();
        EXPECT_TRUE(steps.stepsSeen.isEmpty());
        EXPECT_EQ(ledgerOf(1), before);
        EXPECT_TRUE(collection::HoldOpen(kept));
        delete w;
        w = nullptr;
    }
}

namespace {
// 郑浩's December (written off by his settlement) billed in advance on
// 00012009; a scan of unknown outcome over his January (removed).
void advanceBillOverDecember()
{
    db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-01 10:00:00', 预开 = 1, 金额 = 300, DJ_ID = 1, 开票部门编号 = 'D01' "
                            "WHERE ID = 200009"));
    db::exec(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012009', 票据入库单编号 = 'FP2026-0101', 收入 = 300 WHERE ZJ_ID = 200012"));
}
void scanOfUnknownOutcomeOverJanuary()
{
    const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) "
                                                "VALUES ('扫码支付', 1, '202701', 300, '微信 付款码 134567890123456789', ?, '张敏')"),
                                 {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))}, QStringLiteral("ID"));
    db::exec(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, 200013)"), {id});
}
QString advanceBillVoidReason()
{
    return db::scalar(QStringLiteral("SELECT COALESCE(作废原因, '') FROM 票据 WHERE ID = 200009")).toString();
}
const QString kAdvanceBillAsked = QStringLiteral("这张预开票据是否已经收回作废？");
} // namespace

// What no answer of "结账确定"'s questions settles (a scan of unknown
// outcome over the month removed) refuses the settlement before anything is
// asked: no bill is voided for a settlement that does not go on, and the
// refusal, under the window's own title, says truly that nothing was written.
TEST_P(SettlementWindowTest, ARefusalNoAnswerSettlesComesBeforeAnyQuestion)
{
    advanceBillOverDecember();
    scanOfUnknownOutcomeOverJanuary();
    open();
    prepareBill();
    shown.clear();
    shown.whenShown([&](const QString &t) {
        if (t.contains(kAdvanceBillAsked))
            shown.answer(msg::Yes);
    });
    {
        StepsDriver steps({"ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_TRUE(steps.stepsSeen.isEmpty());
    }
    shown.whenShown({});
    const QString all = shown.texts().join(QStringLiteral("\n---\n"));
    EXPECT_FALSE(all.contains(kAdvanceBillAsked)) << all.toStdString();
    ASSERT_EQ(shown.shown().size(), 1) << all.toStdString();
    EXPECT_EQ(shown.shown().last().title, QStringLiteral("结帐"));
    EXPECT_TRUE(all.contains(QStringLiteral("扫码支付的结果未知")) && all.contains(QStringLiteral("结账步骤没有开始，没有打印或写入任何数据。")))
        << all.toStdString();
    EXPECT_EQ(advanceBillVoidReason(), "");
    EXPECT_EQ(settledOn(1), "");
}

// The same for a matter of the payer over no month of the settlement (a scan
// of unknown outcome kept apart from its months after another desk answered
// it, money a scan charged beyond its months): no answer of "结账确定"'s
// questions settles it, so it refuses the settlement before the bills over
// its months are asked about, and the bill issued in advance over December
// is not voided for a settlement that does not go on.
TEST_P(SettlementWindowTest, APayersMatterNoAnswerSettlesRefusesBeforeAnyQuestion)
{
    struct Case { const char *kind, *told; };
    for (const Case c : {Case{"扫码支付", "扫码支付的结果未知"}, Case{"扫码多收", "扫码收款多收 300.00 元，还没有退还给顾客"}}) {
        SCOPED_TRACE(c.kind);
        db::Transaction each;   // rolled back: every case starts from the demo
        advanceBillOverDecember();
        sql(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) "
                           "VALUES (?, 1, '202609', 300, '微信 付款码 134567890123456789', ?, '张敏')"),
            {QString::fromUtf8(c.kind), db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 0)))});
        open();
        prepareBill();
        shown.clear();
        shown.whenShown([&](const QString &t) {
            if (t.contains(kAdvanceBillAsked))
                shown.answer(msg::Yes);
        });
        {
            StepsDriver steps({"ok", "ok", "ok"});
            ui::click(w, QStringLiteral("Command2"));
            EXPECT_TRUE(steps.stepsSeen.isEmpty());
        }
        shown.whenShown({});
        const QString all = shown.texts().join(QStringLiteral("\n---\n"));
        EXPECT_FALSE(all.contains(kAdvanceBillAsked)) << all.toStdString();
        ASSERT_EQ(shown.shown().size(), 1) << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.told)) && all.contains(QStringLiteral("结账步骤没有开始，没有打印或写入任何数据。")))
            << all.toStdString();
        EXPECT_EQ(advanceBillVoidReason(), "");
        EXPECT_EQ(settledOn(1), "");
        delete w;
        w = nullptr;
    }
}

// A scan of unknown outcome reaches the month removed at another desk while
// "结账确定"'s question about the bill issued in advance over December is
// open, and 是 voided that bill: the settlement is refused after all, and
// the refusal says what was done before it (the bill voided, and it stays
// voided), never that nothing was written.
TEST_P(SettlementWindowTest, WhatWasSettledBeforeARefusalIsToldAndStays)
{
    advanceBillOverDecember();
    open();
    prepareBill();
    shown.clear();
    shown.whenShown([&](const QString &t) {
        if (!t.contains(kAdvanceBillAsked))
            return;
        {
            db::WorkerConnection otherDesk;
            scanOfUnknownOutcomeOverJanuary();
        }
        shown.answer(msg::Yes);
    });
    {
        StepsDriver steps({"ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
        EXPECT_TRUE(steps.stepsSeen.isEmpty());
    }
    shown.whenShown({});
    const QString all = shown.texts().join(QStringLiteral("\n---\n"));
    EXPECT_TRUE(all.contains(kAdvanceBillAsked)) << all.toStdString();
    ASSERT_FALSE(shown.shown().isEmpty());
    const msg::Shown &refusal = shown.shown().last();
    EXPECT_EQ(refusal.title, QStringLiteral("结帐"));
    EXPECT_TRUE(refusal.text.contains(QStringLiteral("扫码支付的结果未知"))) << all.toStdString();
    EXPECT_TRUE(refusal.text.contains(QStringLiteral("结账步骤没有开始，没有打印票据，也没有写入结账的数据。")) &&
                refusal.text.contains(QStringLiteral("刚才已经处理并保持不变的：预开票据 00012009（入库单 FP2026-0101）已记为收回作废")))
        << all.toStdString();
    EXPECT_FALSE(refusal.text.contains(QStringLiteral("没有打印或写入任何数据"))) << all.toStdString();
    EXPECT_EQ(advanceBillVoidReason(), "预开票据已收回作废");
    EXPECT_EQ(settledOn(1), "");
}

// "结账处理" pressed again classifies the months as they stand now: one
// another desk collected since the registration was listed is no longer
// billed again.
TEST_P(SettlementWindowTest, TheRunPressedAgainReadsTheMonthsAsTheyStand)
{
    open();
    chooseSpace(QStringLiteral("005"));
    setDates(QDate(2026, 12, 14), QDate(2026, 12, 14));
    ui::click(w, QStringLiteral("Command1"));
    const QString first = ui::text(w, "Text2(0)");
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-10', 收款方式 = '现金', 收款人 = '张敏' WHERE ZJ_ID = 200011"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(Money::parse(first).value_or(Money()) - Money::parse(ui::text(w, "Text2(0)")).value_or(Money()), Money::fromYuan(300))
        << first.toStdString() << " then " << ui::text(w, "Text2(0)").toStdString();
    const QStringList months = column(grid1(), 2);
    const int november = int(months.indexOf(QStringLiteral("202611")));
    ASSERT_GE(november, 0) << months.join(u',').toStdString();
    EXPECT_NE(grid1()->textMatrix(november + 1, kColAction), kCollect);
}

// 冯刚 (registration 7, no fixed space, listed by its key) whose months of a
// charge item the registration no longer has would be left behind by a
// settlement of its own items' months: still due, or paid ahead and owed
// back. The run refuses, naming them and what to do; a settlement whose run
// went through is refused at its steps when the item changes meanwhile at
// another desk (the clearing's own statement too), and 结账日期 stays unset.
TEST_P(SettlementWindowTest, ASettlementByKeyLeavesNoMonthOfAnotherItemBehind)
{
    const struct
    {
        const char *what;
        QStringList change;
        QStringList named;
    } cases[] = {
        {"its charge item edited to another one: every month paid ahead is owed back",
         {"UPDATE 车位收费项目表 SET 项目代号 = '0303' WHERE 登记ID = 7"},
         {"月租停车费 202612 300.00 元（已于 2026-12-05 预收，结账应退款）", "月租停车费 202703 300.00 元"}},
        {"a month of another item still due, with a scan of unknown outcome over it",
         {"INSERT INTO WYZJ (ZJ_ID, DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (300001, 7, '0303', '202611', 50)",
          "INSERT INTO 待核实事项 (ID, 类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) VALUES (300001, '扫码支付', 7, '202611', 50, "
          "'金额 50.00 元，条码 1345，微信支付', '2026-12-14 09:00:00', '张敏')",
          "INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (300001, 300001)"},
         {"临时停车费 202611 50.00 元（未收款）"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (const QString &s : k.change)
            sql(s);
        open();
        ASSERT_TRUE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QString(), 7));
        setDates(QDate(2026, 12, 14), QDate(2026, 12, 14));
        shown.clear();
        ui::click(w, QStringLiteral("Command1"));
        const QString told = shown.texts().join(u'\n');
        EXPECT_TRUE(told.startsWith(QStringLiteral("该登记还有不在结账列表中的月份"))) << told.toStdString();
        for (const QString &n : k.named)
            EXPECT_TRUE(told.contains(n)) << n.toStdString() << "\n" << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("请先在登记窗口把这些收费项目加回该登记"))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("然后再结账。"))) << told.toStdString();
        EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
        EXPECT_EQ(settledOn(7), "");
        // Put back for the next case.
        sql(QStringLiteral("UPDATE 车位收费项目表 SET 项目代号 = '0301' WHERE 登记ID = 7"));
        sql(QStringLiteral("DELETE FROM 待核实事项应收 WHERE 事项ID = 300001"));
        sql(QStringLiteral("DELETE FROM 待核实事项 WHERE ID = 300001"));
        sql(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID = 300001"));
        delete w;
        w = nullptr;
    }

    // The run goes through with the item as it was; the other desk edits
    // the charge item before the voucher is filed.
    open();
    ASSERT_TRUE(w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), QString(), 7));
    setDates(QDate(2026, 12, 14), QDate(2026, 12, 14));
    ui::click(w, QStringLiteral("Command1"));
    ASSERT_TRUE(c<QPushButton>("Command2")->isEnabled()) << shown.texts().join(u'\n').toStdString();
    shown.clear();
    {
        StepsDriver steps({"sql:UPDATE 车位收费项目表 SET 项目代号 = '0303' WHERE 登记ID = 7", "ok", "ok", "ok"});
        ui::click(w, QStringLiteral("Command2"));
    }
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("该登记还有不在结账列表中的月份"))) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(settledOn(7), "");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 报销单表")).toInt(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 7 AND (ZJ_Jzrq IS NOT NULL OR 退款凭证编号 IS NOT NULL)")).toInt(), 0);
    sql(QStringLiteral("UPDATE 车位收费项目表 SET 项目代号 = '0301' WHERE 登记ID = 7"));
}
