// What "收款确定及发票处理" reads before it records, on both engines, through
// the window's named controls: with nothing over the ticked months the
// checks cost one statement, read again (once the cashier has been asked
// anything) by the statement that locks the months, and a click costs the
// same number of statements for 3 months as for 72; a bill issued in advance
// at another desk while the cashier reads the last question is still asked
// about, not met only by the update's refusal. The one read sees whatever a check would act on; the months bound
// as one value find and lock each row once, in key order; a month taken at
// another desk while a question is open is not collected; Enter and Esc at
// the click's questions collect nothing.
#include "collection/collection_holds.h"
#include "collection/frm停车费收费.h"
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "collection/bill_stock.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "support/test_db.h"
#include "support/ui.h"
#include "resources/other_workstation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

const QString kNoBill = QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？");

class ConfirmWindowTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // 郑浩 (005, registration 1): every month due ticked, "不记录票据信息".
    void openPayer()
    {
        delete w;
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
        choose("Combo4", QStringLiteral("不记录票据信息"));
    }
    void choose(const char *combo, const QString &start)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(start, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << combo;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // An open matter over one of 郑浩's months (a request of unknown
    // outcome, a bill kept as printed), as the program stores one.
    QList<OtherWorkstation::Statement> holdOver(const QString &kind, qint64 month, const QString &number = {})
    {
        const QVariant at = db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 31)));
        return {{QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 金额, 明细, 发生时间, 经办人, 结果未知, 票据入库单编号, 票据编号, "
                                "票据用途) VALUES (?, 1, 300, ?, ?, '李强', ?, ?, ?, '收款')"),
                 {kind, number.isEmpty() ? QStringLiteral("付款人 郑浩，金额 300.00 元") : QStringLiteral("FP2026-0101 ") + number, at,
                  number.isEmpty() ? 1 : 0, number.isEmpty() ? QVariant() : QVariant(QStringLiteral("FP2026-0101")),
                  number.isEmpty() ? QVariant() : QVariant(number)}},
                {QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(ID), ? FROM 待核实事项"), {month}},
                {QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_ID = ?") + db::dialect::forUpdate(), {month}}};
    }
    // 郑浩's October to December as the demo has them, no matter open.
    void restoreMonths()
    {
        sql(QStringLiteral("DELETE FROM 待核实事项应收 WHERE 事项ID IN (SELECT ID FROM 待核实事项 WHERE 经办人 = '李强')"));
        sql(QStringLiteral("DELETE FROM 待核实事项 WHERE 经办人 = '李强'"));
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, ZJ_JE = 300, 发票号码 = NULL, "
                           "票据入库单编号 = NULL, 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL, DJ_ID = NULL, 开票部门编号 = NULL WHERE ID = 200004"));
        sql(QStringLiteral("DELETE FROM 封帐 WHERE ID <> 200001"));
    }
    QList<OtherWorkstation::Statement> billedInAdvance()
    {
        return {{QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
                 {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 31)))}},
                {QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                                "WHERE ZJ_ID IN (200010, 200011, 200012)"),
                 {}}};
    }
    void run(const QList<OtherWorkstation::Statement> &statements)
    {
        for (const auto &s : statements)
            sql(s.first, s.second);
    }
    qint64 unpaid() { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL AND ZJ_CNY <= '202612'")).toLongLong(); }
    frm停车费收费 *w = nullptr;
};

class ConfirmChecksTest : public ConfirmWindowTest
{
protected:
    msg::Recorder shown;
};

// Three months and seventy-two: the same statements, whatever the number
// of months (the checks in one read before the question, the period's lock,
// the months' lock that reads them again, the update, the list reloaded).
TEST_P(ConfirmChecksTest, AClickCostsTheSameStatementsForThreeMonthsAndForSeventyTwo)
{
    qint64 counted[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Six years more due before them.
            db::Transaction t;
            for (int y = 2020; y <= 2025; ++y)
                for (int m = 1; m <= 12; ++m)
                    if (y < 2025 || m < 10)
                        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, '0301', ?, 300)"),
                            {QStringLiteral("%1%2").arg(y).arg(m, 2, 10, QChar(u'0'))});
            t.commit();
            sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL "
                               "WHERE DJ_ID = 1 AND ZJ_CNY IN ('202610', '202611', '202612')"));
        }
        openPayer();
        const qint64 due = unpaid();
        ASSERT_EQ(w->state().selectedIds().size(), due);
        shown.clear();
        shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
        db::resetStatementCount();
        ui::click(w, QStringLiteral("Command12"));
        counted[round] = db::statementCount();
        EXPECT_EQ(shown.texts(), (QStringList{kNoBill, QStringLiteral("收款记录处理完成！")}))
            << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(unpaid(), 0);
        EXPECT_EQ(round == 0 ? due : due - 3, round == 0 ? 3 : 69);
    }
    EXPECT_EQ(counted[1], counted[0]);
    EXPECT_EQ(counted[1], 5);
}

// While the cashier reads "是否继续？", another desk issues a bill in
// advance for the ticked months. What the checks read before the question
// is not trusted after it: the bill is asked about (the cashier declines
// it and records nothing), never met only by the update's refusal.
TEST_P(ConfirmChecksTest, ABillIssuedInAdvanceWhileTheQuestionIsOpenIsAskedAbout)
{
    openPayer();
    shown.whenShown([this](const QString &text) {
        if (text != kNoBill)
            return;
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 预开 = 1, 金额 = 900, DJ_ID = 1, 开票部门编号 = 'D01' WHERE ID = 200004"),
            {db::dateTimeValue(QDateTime(QDate(2026, 12, 14), QTime(9, 31)))});
        sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012004', 票据入库单编号 = 'FP2026-0101', 收入 = 300 "
                           "WHERE ZJ_ID IN (200010, 200011, 200012)"));
    });
    shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    const QString bill = QStringLiteral("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004，金额 900.00 元，"
                                        "月份 202610,202611,202612），但还没有收款。\n");
    EXPECT_EQ(shown.texts(), (QStringList{kNoBill,
                                          bill + "是否按这张票据记录收款？\n是：这次收款记在这张票据上，不再打印或开具票据\n"
                                                 "否：不按这张票据记录",
                                          bill + "是否不记录票据，只记录收款？"}))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(unpaid(), 3);
}

// The same while the cashier reads "确定无需打印发票？" with a number of the
// book chosen: the bill issued in advance is asked about, and answered
// "another bill" the collection is recorded once under the number chosen
// and the bill issued in advance is voided.
TEST_P(ConfirmChecksTest, ABillIssuedInAdvanceWhileRecordingWithoutPrintingIsAskedAbout)
{
    openPayer();
    choose("Combo4", QStringLiteral("FP01 "));
    auto *check6 = ui::control<QCheckBox>(w, QStringLiteral("Check6"));
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    choose("Combo5", QStringLiteral("FP2026-0101"));
    choose("Combo8", QStringLiteral("00012005"));
    const QString noPrint = QStringLiteral("确定无需打印发票？");
    shown.whenShown([&](const QString &text) {
        if (text == noPrint)
            run(billedInAdvance());
    });
    shown.answer(msg::Yes);   // 确定无需打印发票？
    shown.answer(msg::No);    // 是否按这张票据记录收款？
    shown.answer(msg::Yes);   // 是否要再记录一张票据？
    shown.answer(msg::No);    // 是否已经收回作废？ 没有收回：记录时同时作废
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    const QStringList texts = shown.texts();
    ASSERT_EQ(texts.size(), 5) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.at(0), noPrint);
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("所选月份已预开票据"))) << texts.at(1).toStdString();
    EXPECT_TRUE(texts.at(2).endsWith(QStringLiteral("是否要再记录一张票据？"))) << texts.at(2).toStdString();
    EXPECT_TRUE(texts.at(3).startsWith(QStringLiteral("预开票据 FP2026-0101 00012004 是否已经收回作废？"))) << texts.at(3).toStdString();
    EXPECT_EQ(texts.at(4), QStringLiteral("收款记录处理完成！"));
    EXPECT_EQ(unpaid(), 0);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012005' "
                                        "AND ZJ_SKRQ IS NOT NULL")).toInt(),
              3);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NOT NULL")).toInt(), 1);
}

// While the cashier reads "是否继续？", the office's period is closed (the
// suite's 封帐, at another workstation). The write itself refuses a
// collection dated in it: "该月已封帐,不能收款!", nothing collected.
TEST_P(ConfirmChecksTest, APeriodClosedWhileTheQuestionIsOpenTakesNoCollection)
{
    openPayer();
    shown.whenShown([this](const QString &text) {
        if (text == kNoBill)
            sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
    });
    shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    EXPECT_EQ(shown.texts(), (QStringList{kNoBill, QStringLiteral("该月已封帐,不能收款!")}))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(unpaid(), 3);
}

// Whatever one of the checks before the questions would act on over the
// ticked months, the one read sees: an open matter of any kind linked to one
// of them, a scan's order number or a bill's number on one of them, the date
// in a closed period of the department (an empty department as the check
// reads it). What it calls clear, every check finds nothing on.
TEST_P(ConfirmChecksTest, TheOneReadSeesWhateverACheckWouldActOn)
{
    using namespace collection;
    const QList<qint64> months = {200012, 200010, 200011};
    const QDate day(2026, 12, 14);
    struct Case
    {
        const char *what;
        QList<OtherWorkstation::Statement> state;
        QString department;
        QDate date;
        bool clear;
    };
    const QList<Case> cases = {
        {"nothing over them", {}, QStringLiteral("D01"), day, true},
        {"a scan payment of unknown outcome", holdOver(hold::scanPay(), 200011), QStringLiteral("D01"), day, false},
        {"an e-invoice of unknown outcome", holdOver(hold::eInvoice(), 200012), QStringLiteral("D01"), day, false},
        {"a bill kept as printed", holdOver(hold::printedBill(), 200010, QStringLiteral("00012009")), QStringLiteral("D01"), day,
         false},
        {"a matter settled already",
         holdOver(hold::eInvoice(), 200011) +
             QList<OtherWorkstation::Statement>{{QStringLiteral("UPDATE 待核实事项 SET 核实时间 = ?, 核实人 = '李强', 核实结果 = '已核实没有开出发票' "
                                                                 "WHERE 经办人 = '李强'"),
                                                 {db::dateTimeValue(QDateTime(day, QTime(9, 40)))}}},
         QStringLiteral("D01"), day, true},
        {"a matter over a month not ticked", holdOver(hold::eInvoice(), 200001), QStringLiteral("D01"), day, true},
        {"a scan's order number", {{QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T9', 商户订单号 = 'M9' WHERE ZJ_ID = 200011"), {}}},
         QStringLiteral("D01"), day, false},
        {"a bill issued in advance", billedInAdvance(), QStringLiteral("D01"), day, false},
        {"a closed period", {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(day)}}},
         QStringLiteral("D01"), day, false},
        {"a period closed the day before", {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(day.addDays(-1))}}},
         QStringLiteral("D01"), day, true},
        {"another department's closed period", {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D02', ?)"), {db::dateValue(day)}}},
         QStringLiteral("D01"), day, true},
        {"no department, a period closed without one", {{QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('', ?)"), {db::dateValue(day)}}},
         QString(), day, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.state);
        const bool clear = NothingStandsOver(months, c.department, c.date);
        EXPECT_EQ(clear, c.clear);
        // The statement that locks the months reads the same (a recording
        // whose checks trusted a read made before a question reads it so).
        {
            db::Transaction t;
            EXPECT_EQ(LockMonthsFindingNothingOver(months, CollectionDay{c.department, c.date}), c.clear);
        }
        if (clear) {
            EXPECT_TRUE(OpenHolds(months, {hold::scanPay(), hold::eInvoice(), hold::printedBill()}).isEmpty());
            EXPECT_FALSE(PendingScanOrder(months).has_value());
            EXPECT_FALSE(IsPeriodClosed(c.department, c.date));
            EXPECT_TRUE(AdvanceBillsOver(months).isEmpty());
        }
        restoreMonths();
    }
    EXPECT_FALSE(NothingStandsOver({}, QStringLiteral("D01"), day));
}

// The months bound as one value, on both engines: no key, one, thousands
// (unsorted, repeated, most of them in no row); the lock takes each row
// there once, in key order.
TEST_P(ConfirmChecksTest, MonthsBoundAsOneListFindAndLockEachRowOnceInKeyOrder)
{
    const auto count = [](const QList<qint64> &keys) {
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), keys, binds);
        EXPECT_EQ(binds.size(), 1);
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ") + which, binds).toLongLong();
    };
    EXPECT_EQ(count({}), 0);
    EXPECT_EQ(count({200011}), 1);
    EXPECT_EQ(count({-1, 0, 999999999999}), 0);
    QList<qint64> many;
    for (qint64 k = 1; k <= 40000; ++k)
        many << 900000000 + k;
    many << 200012 << 200010 << 200011 << 200010;
    std::reverse(many.begin(), many.end());
    EXPECT_EQ(count(many), 3);
    db::Transaction t;
    QList<qint64> locked;
    for (const db::Row &r : collection::LockMonths(many))
        locked << r.toInt(QStringLiteral("ZJ_ID"));
    EXPECT_EQ(locked, (QList<qint64>{200010, 200011, 200012}));
    EXPECT_TRUE(collection::LockMonths({}).isEmpty());
    t.commit();
    EXPECT_TRUE(collection::NothingStandsOver(many, QStringLiteral("D01"), QDate(2026, 12, 14)));
    run(holdOver(collection::hold::eInvoice(), 200012));
    EXPECT_FALSE(collection::NothingStandsOver(many, QStringLiteral("D01"), QDate(2026, 12, 14)));
    restoreMonths();
}

// While the cashier reads "是否继续？", the other desk pays a month, re-prices
// it, holds it by a request, keeps a bill printed over it or bills the months
// in advance (on PostgreSQL committed only once this desk waits for the
// months, so that no read before the write can see it). Nothing of the
// collection is written, and the cashier is told why.
TEST_P(ConfirmChecksTest, AMonthTakenAtAnotherDeskWhileTheQuestionIsOpenIsNotCollected)
{
    struct Case
    {
        const char *what;
        QList<OtherWorkstation::Statement> change;
        // With the change seen only once the months' lock is granted: the
        // statement that locks them reads each month as then committed (a
        // bill's number on it is asked about), the update after it the rest.
        QString toldOnPostgres;
        QString toldOnSQLite;     // with the change committed before the desk reads again
    };
    const QString changed = QStringLiteral("所选应收已在其他地方收款或更改，请重新选择");
    const QList<Case> cases = {
        {"paid",
         {{QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 收款方式 = '现金', 收款人 = '李强', 收入 = 300 WHERE ZJ_ID = 200011"),
           {db::dateValue(QDate(2026, 12, 14))}}},
         changed, changed},
        {"re-priced", {{QStringLiteral("UPDATE WYZJ SET ZJ_JE = 250 WHERE ZJ_ID = 200011"), {}}}, changed, changed},
        {"held by an e-invoice request", holdOver(collection::hold::eInvoice(), 200011), QStringLiteral("请先核实"),
         QStringLiteral("请先核实")},
        {"kept as printed", holdOver(collection::hold::printedBill(), 200010, QStringLiteral("00012009")),
         QStringLiteral("请重新选择"), QStringLiteral("是否不记录票据，只记录收款？")},
        {"billed in advance", billedInAdvance(), QStringLiteral("是否不记录票据，只记录收款？"),
         QStringLiteral("是否不记录票据，只记录收款？")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openPayer();
        shown.clear();
        std::optional<OtherWorkstation> other;
        shown.whenShown([&](const QString &text) {
            if (text == kNoBill && !other)
                other.emplace(c.change);
        });
        shown.answer(msg::Yes);   // 不记录票据信息……是否继续？
        ui::click(w, QStringLiteral("Command12"));
        shown.whenShown({});
        ASSERT_TRUE(other.has_value());
        if (isPostgres())
            EXPECT_TRUE(other->committedWhileWaitedFor());
        other.reset();
        EXPECT_FALSE(shown.texts().contains(QStringLiteral("收款记录处理完成！")));
        EXPECT_TRUE(shown.last().contains(isPostgres() ? c.toldOnPostgres : c.toldOnSQLite))
            << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200012) AND ZJ_SKRQ IS NULL "
                                            "AND 收款人 IS NULL")).toInt(),
                  2);
        delete w;
        w = nullptr;
        restoreMonths();
    }
}

VT_DB_TESTS(ConfirmChecksTest);

// The questions the click asks answered with Enter or Esc, in real boxes:
// each leaves with nothing written (the months unpaid, the bill issued in
// advance over them still out), and asks nothing further.
class ConfirmKeysTest : public ConfirmWindowTest
{
protected:
    using Act = std::function<void(QMessageBox *)>;
    const Act yes = [](QMessageBox *b) { b->button(QMessageBox::Yes)->click(); };
    const Act enter = [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); };
    const Act esc = [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); };
    // Clicks "收款确定及发票处理" and answers the boxes it shows with `acts`,
    // one each in turn (any further one with 否); the texts asked.
    QStringList confirmAnswering(const QList<Act> &acts)
    {
        QStringList asked;
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            asked << box->text().remove(QChar(0x200B));
            if (asked.size() <= acts.size())
                acts.at(asked.size() - 1)(box);
            else if (QAbstractButton *no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
        });
        answerer.start();
        ui::click(w, QStringLiteral("Command12"));
        answerer.stop();
        return asked;
    }
    void expectNothingCollected()
    {
        EXPECT_EQ(unpaid(), 3);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NULL")).toInt(), 3);
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NULL AND 预开 = 1")).toInt(), 1);
    }
};

TEST_P(ConfirmKeysTest, EnterAndEscAtEveryQuestionCollectNothing)
{
    run(billedInAdvance());
    const QList<QPair<const char *, QList<Act>>> runs = {
        {"Enter at 是否继续？", {enter}},
        {"Esc at 是否继续？", {esc}},
        {"Enter at the bill issued in advance", {yes, enter, enter}},
        {"Esc at the bill issued in advance", {yes, esc, esc}},
    };
    for (const auto &[what, acts] : runs) {
        SCOPED_TRACE(what);
        openPayer();
        const QStringList asked = confirmAnswering(acts);
        EXPECT_EQ(asked.size(), acts.size()) << asked.join(u'\n').toStdString();
        expectNothingCollected();
    }
}

// The same in a real box, which a person reads for as long as it takes: a
// bill issued in advance at another desk meanwhile is asked about after it.
TEST_P(ConfirmKeysTest, ABillIssuedInAdvanceWhileARealBoxIsOpenIsAskedAbout)
{
    openPayer();
    const QStringList asked = confirmAnswering({[&](QMessageBox *b) {
                                                    run(billedInAdvance());
                                                    yes(b);
                                                },
                                                enter, enter});
    ASSERT_EQ(asked.size(), 3) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked.at(1).startsWith(QStringLiteral("所选月份已预开票据"))) << asked.at(1).toStdString();
    expectNothingCollected();
}

VT_DB_TESTS(ConfirmKeysTest);

} // namespace
