// What "收款确定及发票处理" reads before it records, on both engines, through
// the window's named controls: with nothing over the ticked months the
// checks cost one statement, read again once the cashier has been asked
// anything, and a click costs the same number of statements for 3 months as
// for 72; a bill issued in advance at another desk while the cashier reads
// the last question is still asked about, not met only by the update's
// refusal.
#include "collection/frm停车费收费.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kNoBill = QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？");

class ConfirmChecksTest : public DemoDbTest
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
    qint64 unpaid() { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL AND ZJ_CNY <= '202612'")).toLongLong(); }
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

// Three months and seventy-two: the same statements, whatever the number
// of months (the checks in one read before the question and one after it,
// the months' lock, the update, the list reloaded).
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
    EXPECT_LE(counted[1], 5);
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

VT_DB_TESTS(ConfirmChecksTest);

} // namespace
