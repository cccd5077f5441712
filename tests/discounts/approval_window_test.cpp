// The approval workflow driven through the windows' named controls, on both
// engines: "提交发送" with each refusal, approving through a two-step path
// with the department head in front, rejecting, a stale decision, applying
// to the ledger and the charge items (unpaid and collected months, a second
// discount over a first, twice), and the path settings window.
#include "discount_fixture.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "discounts/approval_store.h"
#include "discounts/frm停车费优惠签报.h"
#include "discounts/frm停车费优惠签报审批.h"
#include "discounts/frm停车费优惠签报审批路径设置.h"
#include "discounts/path_store.h"
#include "discounts/register_windows.h"
#include "collection/frm停车场系统接口设置.h"
#include "common/grid.h"
#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/CW车位设置.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/master_data_support.h"
#include "collection/prepaid.h"
#include "collection/printed_bills.h"
#include "receivables/receivable_generation.h"
#include "resources/other_workstation.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include <future>
#include <tuple>
#include <thread>

using namespace discounts;

namespace {

// Breadth-first search over every item of the tree, comparing column 0's UserRole data with key.
// The tests use keys such as "Y|<number>", "G01", "SP" or "$D01". The first match in breadth-first
// order wins; nullptr means no item carries the key.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &key)
{
    QList<QTreeWidgetItem *> todo;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        todo << tree->topLevelItem(i);
    while (!todo.isEmpty()) {
        QTreeWidgetItem *n = todo.takeFirst();
        if (n->data(0, Qt::UserRole).toString() == key)
            return n;
        for (int j = 0; j < n->childCount(); ++j)
            todo << n->child(j);
    }
    return nullptr;
}

// Lists only the direct children of the node with that key. A missing node gives an empty list, so
// a comparison against it fails plainly instead of crashing.
QStringList childKeys(QTreeWidget *tree, const QString &key)
{
    QStringList out;
    if (QTreeWidgetItem *g = findNode(tree, key))
        for (int i = 0; i < g->childCount(); ++i)
            out << g->child(i)->data(0, Qt::UserRole).toString();
    return out;
}

// MatchStartsWith takes the first item with that prefix. A prefix ending in a space, such as "01
// ", cannot match "010 …".
void pick(QComboBox *combo, const QString &startsWith)
{
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices. It is emitted
    // by hand so the window reacts as if a user had picked the item.
    Q_EMIT combo->activated(i);
}

class ApprovalTest : public DiscountDbTest
{
protected:
    // Each test starts with a fresh window registry holding the discount windows, logged in as
    // 1002 at post P102. It also has two approval paths split at 20%.
    void SetUp() override
    {
        DiscountDbTest::SetUp();
        // Stops when the base fixture skipped or failed, so none of the SQL below runs against a
        // fixture the base class did not finish.
        if (IsSkipped() || HasFatalFailure())
            return;
        windows::clearRegistry();
        RegisterDiscountWindows();
        logInAs(QStringLiteral("1002"), QStringLiteral("李强"), QStringLiteral("P102"));
        // Two paths: up to 20% the office manager alone, above it the
        // manager and then the finance manager; P102 heads D01.
        for (const char *s : {
                 "INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES ('CQ-00000001', '一般', 0, 20, 1)",
                 "INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES ('CQ-00000002', '较大', 20, 100, 2)",
                 "INSERT INTO 停车费优惠签报审批路径设置详细 (编号, 部门, 岗位, 序) VALUES ('CQ-00000001', 'D01', 'P102', 1)",
                 "INSERT INTO 停车费优惠签报审批路径设置详细 (编号, 部门, 岗位, 序) VALUES ('CQ-00000002', 'D01', 'P102', 1)",
                 "INSERT INTO 停车费优惠签报审批路径设置详细 (编号, 部门, 岗位, 序) VALUES ('CQ-00000002', 'D09', 'P901', 2)",
                 "UPDATE 岗位信息new SET 部门主管 = 1 WHERE 岗位代号 = 'P102'",
             })
            sql(QString::fromUtf8(s));
    }
    // Windows of the three kinds that are still open are deleted, and posted events are processed,
    // before the base class tears the database down.
    void TearDown() override
    {
        delete windows::findOpen<frm停车费优惠签报>();
        delete windows::findOpen<frm停车费优惠签报审批>();
        delete windows::findOpen<frm停车费优惠签报审批路径设置>();
        QCoreApplication::processEvents();
        DiscountDbTest::TearDown();
    }

    // Sets the globals the windows and store functions read as the current user. Tests switch
    // users mid-test by calling this before opening a fresh approval window.
    static void logInAs(const QString &id, const QString &name, const QString &post)
    {
        gUserId = id;
        gUserName = name;
        gPostCode = post;
    }

    // A draft of registration 1 (garage "1 地下车库", 33.33%).
    void draftRequest(const QString &number = QStringLiteral("TY2026-00000001"), qint64 serial = 1)
    {
        addRequest(number, serial);
    }

    // Opens the registered request window. If no office is selected yet, it picks the one starting
    // with "01 ", so the tree lists that office's requests.
    frm停车费优惠签报 *requestWindow()
    {
        auto *w = dynamic_cast<frm停车费优惠签报 *>(windows::open(QStringLiteral("停车费优惠签报")));
        EXPECT_NE(w, nullptr);
        if (w->Combo1->currentIndex() < 0)
            pick(w->Combo1, QStringLiteral("01 "));
        return w;
    }
    // Selecting the node loads that request into the sheet. The Text3 check proves the load
    // happened before the test goes on.
    void showRequest(frm停车费优惠签报 *w, const QString &number)
    {
        QTreeWidgetItem *n = findNode(w->TreeView2, QStringLiteral("Y|") + number);
        ASSERT_NE(n, nullptr) << number.toStdString();
        w->TreeView2->setCurrentItem(n);
        ASSERT_EQ(ui::text(w, "Text3"), number);
    }
    // Any open approval window is deleted and its deletion processed first. windows::open then
    // builds a new one whose list is read for whoever is logged in now, not reused from an earlier
    // user.
    frm停车费优惠签报审批 *approvalWindow()
    {
        delete windows::findOpen<frm停车费优惠签报审批>();
        QCoreApplication::processEvents();
        auto *w = dynamic_cast<frm停车费优惠签报审批 *>(windows::open(QStringLiteral("停车费优惠签报审批")));
        EXPECT_NE(w, nullptr);
        return w;
    }
    void showTicket(frm停车费优惠签报审批 *w, const QString &number)
    {
        QTreeWidgetItem *n = findNode(w->TreeView2, QStringLiteral("Y|") + number);
        ASSERT_NE(n, nullptr) << number.toStdString();
        w->TreeView2->setCurrentItem(n);
        ASSERT_EQ(ui::text(w, "Text3"), number);
    }
    // Submits through the window's Command4. Exactly one message is required, and it must be the
    // confirmation, so any refusal fails here with its text.
    void submit(const QString &number)
    {
        msg::Recorder rec;
        auto *w = requestWindow();
        showRequest(w, number);
        ui::click(w, "Command4");
        // Submitted: said so, with the number and who decides first.
        ASSERT_EQ(rec.shown().size(), 1) << rec.last().toStdString();
        ASSERT_TRUE(rec.last().startsWith(QStringLiteral("签报 %1 已提交发送，等待 ").arg(number)))
            << rec.last().toStdString();
    }
    // The path copied onto the request at submission, as "序:岗位" in step order.
    QStringList path(const QString &number)
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT 序, 岗位 FROM 停车费优惠签报审批路径 WHERE 编号 = ? ORDER BY 序"),
                                           {number}))
            out << r.text(QStringLiteral("序")) + u':' + r.text(QStringLiteral("岗位"));
        return out;
    }
    // The tickets as "序:岗位:结果" ("-" while pending).
    QStringList tickets(const QString &number)
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT 序, 岗位, 审批时间, 审批结果 FROM 停车费优惠签报审批单 "
                                                          "WHERE 编号 = ? ORDER BY ID"),
                                           {number}))
            out << r.text(QStringLiteral("序")) + u':' + r.text(QStringLiteral("岗位")) + u':'
                       + (r.isNull(QStringLiteral("审批时间")) ? QStringLiteral("-") : r.text(QStringLiteral("审批结果")));
        return out;
    }
    // Reads the state from the stored record, not from any window.
    RequestState stateOfRequest(const QString &number) { return loadRequest(number)->state; }
};

// Each case makes its own draft, applies its setup, and checks the refusal text. It also checks
// that no path or ticket row was written and that the request is still a draft. The setup is then
// undone and the draft voided before the next case.
TEST_P(ApprovalTest, SubmitRefusalsWriteNothing)
{
    struct Case
    {
        const char *name;
        QString percent;          // 调整幅度 of the draft
        // Each setup list has a matching undo list, run in the same order after the case.
        QStringList setup, undo;  // fixture changes and how they are taken back
        QString message;
    };
    // headOn makes garage 1 ask for the department head first. The three head cases need it,
    // because the head is only looked up for such a garage.
    const QString headOn = QStringLiteral("UPDATE 车库名 SET 主管审批 = 1 WHERE 车库编号 = '1'");
    const QString headOff = QStringLiteral("UPDATE 车库名 SET 主管审批 = 0 WHERE 车库编号 = '1'");
    // The paths are (0, 20] and (20, 100] with the lower bound excluded, so a 0 discount falls in
    // neither. In the overlap case, X1 (10, 30] holds 15 together with CQ-00000001.
    const QList<Case> cases = {
        {"no path holds 0", QStringLiteral("0"), {}, {}, noPathMessage(QStringLiteral("0"))},
        {"overlapping paths",
         QStringLiteral("15"),
         {QStringLiteral("INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES ('X1', '重叠', 10, 30, 0)")},
         {QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置 WHERE 编号 = 'X1'")},
         severalPathsMessage(QStringLiteral("15"))},
        {"garage gone",
         QStringLiteral("15"),
         {QStringLiteral("UPDATE 车库名 SET 车库名 = '新名' WHERE 车库编号 = '1'")},
         {QStringLiteral("UPDATE 车库名 SET 车库名 = '地下车库' WHERE 车库编号 = '1'")},
         kGarageGoneMessage},
        {"head missing",
         QStringLiteral("15"),
         {headOn, QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 0 WHERE 岗位代号 = 'P102'")},
         {headOff, QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 1 WHERE 岗位代号 = 'P102'")},
         kNoHeadMessage},
        {"head post ended",
         QStringLiteral("15"),
         {headOn, QStringLiteral("UPDATE 岗位信息new SET 终止日期 = '2026-01-31' WHERE 岗位代号 = 'P102'")},
         {headOff, QStringLiteral("UPDATE 岗位信息new SET 终止日期 = NULL WHERE 岗位代号 = 'P102'")},
         kNoHeadMessage},
        {"two heads",
         QStringLiteral("15"),
         {headOn, QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 部门主管) VALUES ('P103', '副主任', 'D01', 1)")},
         {headOff, QStringLiteral("DELETE FROM 岗位信息new WHERE 岗位代号 = 'P103'")},
         kSeveralHeadsMessage},
        {"path without steps",
         QStringLiteral("15"),
         {QStringLiteral("UPDATE 停车费优惠签报审批路径设置详细 SET 编号 = 'none' WHERE 编号 = 'CQ-00000001'")},
         {QStringLiteral("UPDATE 停车费优惠签报审批路径设置详细 SET 编号 = 'CQ-00000001' WHERE 编号 = 'none'")},
         kNoStepsMessage},
    };
    qint64 serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Case 1 gets TY2026-00000101 with serial 101, case 2 TY2026-00000102, so no two cases
        // share a request.
        const QString number = QStringLiteral("TY2026-0000010") + QString::number(++serial);
        addRequest(number, 100 + serial);
        // The amount that gives the percentage of the standard of 150.
        const Money amount = Money::fromYuan(150) - Money::fromUnits(Money::parse(c.percent)->units() * 150 / 100);
        sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 调整幅度 = ?, 实收金额 = ? WHERE 编号 = ?"),
            {c.percent, amount.toVariant(), number});
        for (const QString &s : c.setup)
            sql(s);
        msg::Recorder rec;
        auto *w = requestWindow();
        showRequest(w, number);
        // The button is enabled before the click, so the refusal comes from the submission's own
        // checks and not from a disabled control.
        ASSERT_TRUE(w->Command4->isEnabled());
        ui::click(w, "Command4");
        EXPECT_EQ(rec.texts(), QStringList{c.message});
        EXPECT_EQ(stateOfRequest(number), RequestState::Draft);
        EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径")), 0);
        EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批单")), 0);
        // Still enabled afterwards: a refused submission leaves the sheet as a draft that may be
        // submitted again.
        EXPECT_TRUE(w->Command4->isEnabled());
        // Deleted so the next case opens a new window that reads the fixture after that case's
        // setup.
        delete w;
        for (const QString &s : c.undo)
            sql(s);
        // Voided once its case is done, so only the next case's draft stays live.
        sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 作废日期 = '2026-03-05 09:00:00' WHERE 编号 = ?"), {number});
    }
}

TEST_P(ApprovalTest, ThePathIsChosenOnTheExactDiscount)
{
    // Paths: (0, 20] the manager alone, (20, 100] the manager then finance.
    const struct
    {
        const char *amount;
        const char *stored;   // 调整幅度, rounded
        QStringList path;
    } cases[] = {
        {"240", "20", {"1:P102"}},
        {"239.99", "20", {"1:P102", "2:P901"}},   // 20.0033 %
        {"30", "90", {"1:P102", "2:P901"}},
    };
    qint64 serial = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        const QString number = QStringLiteral("TY2026-0000020") + QString::number(++serial);
        addRequest(number, 200 + serial);
        // The standard is set to 300 so the three amounts give 20%, just over 20%, and 90%.
        sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 收费标准 = 300, 实收金额 = ?, 调整幅度 = ? WHERE 编号 = ?"),
            {QString::fromUtf8(c.amount), QString::fromUtf8(c.stored), number});
        QStringList got;
        for (const ApprovalStep &step : approvalPathOf(number))
            got << QString::number(step.seq) + u':' + step.post;
        EXPECT_EQ(got, c.path);
    }
    // The same amount must fall in (10, 20] and not in (0, 10], checking percentInRange on a ratio
    // just past a bound.
    EXPECT_TRUE(percentInRange(Money::fromYuan(300), Money::fromUnits(2699900), Money::fromYuan(10), Money::fromYuan(20)));
    EXPECT_FALSE(percentInRange(Money::fromYuan(300), Money::fromUnits(2699900), Money::fromYuan(0), Money::fromYuan(10)));
}

TEST_P(ApprovalTest, SubmitRefusesUnsavedEditsAndARequestNoLongerADraft)
{
    draftRequest();
    msg::Recorder rec;
    auto *w = requestWindow();
    showRequest(w, QStringLiteral("TY2026-00000001"));
    // The unsaved 140 would be 6.67% on the 150 standard, a different path from the saved 100.
    // Submission must refuse rather than route by either value.
    ui::setText(w, "Text4(8)", QStringLiteral("140"));   // 6.67%: another path if it were saved
    ui::click(w, "Command4");
    EXPECT_EQ(rec.last(), QStringLiteral("签报已修改，请先保存再提交发送"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批单")), 0);

    // Submitted meanwhile at another workstation: refused and shown as it is now.
    ui::setText(w, "Text4(8)", QStringLiteral("100"));   // as saved
    // No WHERE clause is needed because only one request exists. A submission time marks it as no
    // longer a draft.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = '2026-03-01'"));
    rec.clear();
    ui::click(w, "Command4");
    EXPECT_EQ(rec.texts(), QStringList{kNotDraftMessage});
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批单")), 0);
    // The sheet is reloaded in the request's current state, which no longer offers submission.
    EXPECT_FALSE(w->Command4->isEnabled());
}

// The path follows the discount the submission stores: a draft saved at
// another workstation while it is submitted here (a deeper discount, which
// the finance manager must approve too) is submitted on the path of what it
// now holds, never on the one of what was read just before.
TEST_P(ApprovalTest, ADraftSavedElsewhereWhileSubmittedGoesOnThePathOfWhatItHolds)
{
    draftRequest();
    // Stored at 140 on 150, i.e. 6.67%, which alone would take the one-step path.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 140, 调整幅度 = 6.67 WHERE 编号 = 'TY2026-00000001'"));
    msg::Recorder rec;
    auto *w = requestWindow();
    showRequest(w, QStringLiteral("TY2026-00000001"));
    {
        // The other workstation rewrites the draft to 33.33% while the click runs. On PostgreSQL
        // the test also requires that commit to land while the submission waited, so the
        // submission read the row after it.
        OtherWorkstation other({{QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 100, 调整幅度 = 33.33 "
                                                "WHERE 编号 = 'TY2026-00000001'"),
                                 {}}});
        ui::click(w, "Command4");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 实收金额 FROM 停车费优惠签报记录 WHERE 编号 = 'TY2026-00000001'")).toString().toDouble(),
              100.0);
    // Two steps show the path was chosen from the 33.33% now stored.
    EXPECT_EQ(path(QStringLiteral("TY2026-00000001")), (QStringList{"1:P102", "2:P901"})) << rec.texts().join(u'\n').toStdString();
}

TEST_P(ApprovalTest, TwoStepPathWithTheHeadInFrontApprovedToTheEnd)
{
    // Garage 2 asks for the head of department first; 33.33% takes path CQ-00000002.
    draftRequest();
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 车库 = '2 地面车场'"));
    submit(QStringLiteral("TY2026-00000001"));
    const QString number = QStringLiteral("TY2026-00000001");
    // With the head asked first, the head's step is prepended as 序 0 ahead of the path's own steps
    // 1 and 2. Only step 0's ticket exists until it is decided.
    EXPECT_EQ(path(number), (QStringList{"0:P102", "1:P102", "2:P901"}));
    EXPECT_EQ(tickets(number), QStringList{"0:P102:-"});
    EXPECT_EQ(loadRequest(number)->state, RequestState::UnderApproval);
    // The submission date comes from the fixture's clock, which the expectations of this file read
    // as 2026-03-05.
    EXPECT_EQ(db::first(QStringLiteral("SELECT 提交时间 FROM 停车费优惠签报记录"))->date(QStringLiteral("提交时间")), QDate(2026, 3, 5));
    auto *req = windows::findOpen<frm停车费优惠签报>();
    // The request window, still open from submit, now lists the request under the "SP" node.
    // Submission is disabled there, and Command10 is enabled.
    EXPECT_EQ(childKeys(req->TreeView2, QStringLiteral("SP")), QStringList{"Y|" + number});
    EXPECT_FALSE(req->Command4->isEnabled());
    EXPECT_TRUE(req->Command10->isEnabled());

    msg::Recorder rec;
    // The head approves with blanks only: "同意" is recorded, the next step is the path's first.
    auto *w = approvalWindow();
    ASSERT_NE(findNode(w->TreeView2, QStringLiteral("G01")), nullptr);
    showTicket(w, number);
    EXPECT_TRUE(w->Command3->isEnabled());
    // The amount and Text1 boxes are read-only in the approval window; only the opinion in Text2
    // is typed.
    EXPECT_TRUE(w->Text4[8]->isReadOnly());
    EXPECT_TRUE(w->Text1->isReadOnly());
    EXPECT_EQ(ui::text(w, "Text5(0)"), QStringLiteral("2026年02月"));
    // An opinion of spaces counts as blank, and approving with a blank opinion records the default
    // wording checked below.
    w->Text2->setPlainText(QStringLiteral("   "));
    ui::click(w, "Command3");
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("已同意签报 TY2026-00000001，已转下一环节：等待 滨江花园管理处 管理处主任 (李强) 审批")});
    rec.clear();
    // Deciding step 0 writes result 1 on its ticket and creates step 1's ticket, still pending.
    EXPECT_EQ(tickets(number), (QStringList{"0:P102:1", "1:P102:-"}));
    auto decided = db::first(QStringLiteral("SELECT 审批意见, 审批人, 审批人工号 FROM 停车费优惠签报审批单 WHERE 序 = 0"));
    EXPECT_EQ(decided->text(QStringLiteral("审批意见")), QStringLiteral("同意"));
    EXPECT_EQ(decided->text(QStringLiteral("审批人")), QStringLiteral("李强"));
    EXPECT_EQ(decided->text(QStringLiteral("审批人工号")), QStringLiteral("1002"));
    // The tree is read again: the same post's next ticket is listed, nothing selected.
    EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("G01")), QStringList{"Y|" + number});
    EXPECT_TRUE(ui::text(w, "Text3").isEmpty());
    EXPECT_FALSE(w->Command3->isEnabled());
    EXPECT_FALSE(w->Command4->isEnabled());

    // Step 1 belongs to the same post, so the same user decides it from the refreshed tree.
    showTicket(w, number);
    w->Text2->setPlainText(QStringLiteral("同意，报财务"));
    ui::click(w, "Command3");
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("已同意签报 TY2026-00000001，已转下一环节：等待 财务部 财务经理 (赵会计) 审批")});
    EXPECT_EQ(tickets(number), (QStringList{"0:P102:1", "1:P102:1", "2:P901:-"}));
    // After handing over to P901, no ticket is left for P102, so the tree is empty.
    EXPECT_EQ(w->TreeView2->topLevelItemCount(), 0);
    EXPECT_EQ(stateOfRequest(number), RequestState::UnderApproval);

    // The finance manager's post decides the last step.
    logInAs(QStringLiteral("1005"), QStringLiteral("赵会计"), QStringLiteral("P901"));
    w = approvalWindow();
    showTicket(w, number);
    rec.clear();
    ui::click(w, "Command3");
    EXPECT_EQ(tickets(number), (QStringList{"0:P102:1", "1:P102:1", "2:P901:1"}));
    // The last approval moves the request to ApprovedPending, awaiting 数据处理, rather than applying
    // it.
    EXPECT_EQ(stateOfRequest(number), RequestState::ApprovedPending);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("已同意签报 TY2026-00000001，签报审批通过，等待数据处理")});

    // The status view lists the three decided steps in order.
    w->Check1[2]->setChecked(false);
    ui::click(w, "Command1");
    ASSERT_TRUE(w->Picture2->isVisible());
    QTreeWidgetItem *done = findNode(w->TreeView1, "Y|" + number);
    ASSERT_NE(done, nullptr);
    w->TreeView1->setCurrentItem(done);
    EXPECT_EQ(w->Text2->toPlainText(), QStringLiteral("同意"));
    EXPECT_FALSE(w->Command3->isEnabled());
    ui::click(w, "Command10");
    // Four rows: the header and the three decided steps, the last of them marked approved in
    // column 4.
    EXPECT_EQ(w->MSFlexGrid2->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(3, 4), QStringLiteral("√"));
}

// The request window open beside the approval window lists a request by its
// state as soon as it is decided, without 刷新, and the sheet showing it
// offers what that state allows (数据处理 once approved).
TEST_P(ApprovalTest, TheRequestWindowListsARequestAsDecidedAtOnce)
{
    // The request window stays open throughout. Both approvals happen in approval windows that
    // each replace the previous one, and the request window must follow without any refresh click.
    const QString number = QStringLiteral("TY2026-00000001");
    draftRequest();
    submit(number);
    auto *req = windows::findOpen<frm停车费优惠签报>();
    ASSERT_NE(req, nullptr);
    ASSERT_EQ(ui::text(req, "Text3"), number);
    ASSERT_EQ(childKeys(req->TreeView2, QStringLiteral("SP")), QStringList{"Y|" + number});
    ASSERT_FALSE(req->Command12->isEnabled());

    msg::Recorder rec;
    // The two posts on the 33.33% path, decided in order, each by a user logged in at that post.
    for (const auto &[id, name, post] : {std::tuple{"1002", "李强", "P102"}, std::tuple{"1005", "赵会计", "P901"}}) {
        logInAs(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(post));
        auto *w = approvalWindow();
        showTicket(w, number);
        ui::click(w, "Command3");
    }
    ASSERT_EQ(stateOfRequest(number), RequestState::ApprovedPending);
    EXPECT_TRUE(childKeys(req->TreeView2, QStringLiteral("SP")).isEmpty());
    // The request moved from "SP" to "WCL" and stays the selected node, so the sheet keeps showing
    // it with Command12 enabled.
    EXPECT_EQ(childKeys(req->TreeView2, QStringLiteral("WCL")), QStringList{"Y|" + number});
    EXPECT_EQ(ui::text(req, "Text3"), number);
    ASSERT_NE(req->TreeView2->currentItem(), nullptr);
    EXPECT_EQ(req->TreeView2->currentItem()->data(0, Qt::UserRole).toString(), "Y|" + number);
    EXPECT_TRUE(req->Command12->isEnabled());
}

TEST_P(ApprovalTest, RejectNeedsAnOpinionAndEndsTheRequest)
{
    draftRequest();
    submit(QStringLiteral("TY2026-00000001"));
    msg::Recorder rec;
    auto *w = approvalWindow();
    showTicket(w, QStringLiteral("TY2026-00000001"));
    // Rejecting, unlike approving, needs a typed opinion. With none, the ticket stays pending and
    // nothing is written.
    ui::click(w, "Command4");
    EXPECT_EQ(rec.texts(), QStringList{"请输入审批意见"});
    EXPECT_EQ(tickets(QStringLiteral("TY2026-00000001")), QStringList{"1:P102:-"});

    w->Text2->setPlainText(QStringLiteral("幅度过大，不同意"));
    rec.clear();
    ui::click(w, "Command4");
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("已不同意签报 TY2026-00000001，签报审批未通过")});
    // Result 0 on the only decided ticket. No further ticket is created, and the request's 审批通过 is
    // stored as 0.
    EXPECT_EQ(tickets(QStringLiteral("TY2026-00000001")), QStringList{"1:P102:0"});
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::Rejected);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 审批通过 FROM 停车费优惠签报记录"))->toInt(QStringLiteral("审批通过")), 0);
    EXPECT_EQ(w->TreeView2->topLevelItemCount(), 0);
    EXPECT_FALSE(w->Command3->isEnabled());
}

TEST_P(ApprovalTest, AStaleDecisionIsRefusedAndTheListRefreshed)
{
    // Two requests, so each case acts on a ticket that the other case did not touch.
    draftRequest(QStringLiteral("TY2026-00000001"), 1);
    draftRequest(QStringLiteral("TY2026-00000002"), 2);
    submit(QStringLiteral("TY2026-00000001"));
    submit(QStringLiteral("TY2026-00000002"));
    struct Case
    {
        const char *name;
        QString meanwhile;   // what another workstation did after the ticket was shown
    };
    // In the first case the ticket is marked decided directly in SQL, so the request's own state
    // does not move. In the second the ticket is moved to another post.
    const QList<Case> cases = {
        {"decided meanwhile", QStringLiteral("UPDATE 停车费优惠签报审批单 SET 审批时间 = '2026-03-05 09:00:00', 审批结果 = 1 "
                                             "WHERE 编号 = 'TY2026-00000001'")},
        {"readdressed", QStringLiteral("UPDATE 停车费优惠签报审批单 SET 岗位 = 'P901' WHERE 编号 = 'TY2026-00000002'")},
    };
    const QStringList numbers = {QStringLiteral("TY2026-00000001"), QStringLiteral("TY2026-00000002")};
    msg::Recorder rec;
    auto *w = approvalWindow();
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The ticket is shown first and then changed behind the window. Only the decision click
        // can detect the change.
        showTicket(w, numbers[i]);
        sql(cases[i].meanwhile);
        const QStringList before = tickets(numbers[i]);
        rec.clear();
        w->Text2->setPlainText(QStringLiteral("同意"));
        ui::click(w, "Command3");
        EXPECT_EQ(rec.texts(), QStringList{kStaleTicketMessage});
        EXPECT_EQ(tickets(numbers[i]), before);
        EXPECT_EQ(stateOfRequest(numbers[i]), RequestState::UnderApproval);
        // The refused ticket is gone from the list, because the refusal re-reads the tree.
        EXPECT_EQ(findNode(w->TreeView2, "Y|" + numbers[i]), nullptr);
    }
}

TEST_P(ApprovalTest, ADecisionFromASecondConnectionWinsOverTheWindow)
{
    draftRequest();
    submit(QStringLiteral("TY2026-00000001"));
    msg::Recorder rec;
    auto *w = approvalWindow();
    showTicket(w, QStringLiteral("TY2026-00000001"));
    // The only ticket in the table is step 1 of the one request.
    const qint64 ticket = db::scalar(QStringLiteral("SELECT ID FROM 停车费优惠签报审批单")).toLongLong();
    {
        db::WorkerConnection other;   // another workstation, its own connection
        // Decided on a separate connection that is closed at the end of the block, before the
        // window's click.
        decideTicket(ticket, false, QStringLiteral("不同意"), Decider{"P102", "1009", "别人", clock_::now()});
    }
    // The window still shows the ticket as pending. Its approval must be refused, and the other
    // connection's rejection must stand.
    ui::click(w, "Command3");
    EXPECT_EQ(rec.texts(), QStringList{kStaleTicketMessage});
    EXPECT_EQ(tickets(QStringLiteral("TY2026-00000001")), QStringList{"1:P102:0"});
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::Rejected);
}

TEST_P(ApprovalTest, TreesKeyedByTicketListEveryTicket)
{
    // The head and the path's first step are the same post: two decisions of one post on one request.
    draftRequest();
    // Garage 2 asks for the head, and 10% takes CQ-00000001, whose only step is also P102. The
    // post therefore holds two tickets for one request, steps 0 and 1.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 车库 = '2 地面车场', 调整幅度 = 10, 实收金额 = 135"));
    submit(QStringLiteral("TY2026-00000001"));
    // A request of an office that has no row of its own.
    addRequest(QStringLiteral("TY2026-00000002"), 2, QStringLiteral("2026-03-01"), {}, {}, {}, {}, QStringLiteral("09"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序) VALUES ('TY2026-00000002', 'D01', 'P102', 1)"));

    msg::Recorder rec;
    auto *w = approvalWindow();
    ASSERT_NE(findNode(w->TreeView2, QStringLiteral("G09")), nullptr);
    // With no office row to name it, the node shows the office code alone.
    EXPECT_EQ(findNode(w->TreeView2, QStringLiteral("G09"))->text(0), QStringLiteral("09"));
    EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("G09")), QStringList{"Y|TY2026-00000002"});
    // First approval with a blank opinion, then the second ticket of the same request with its own
    // opinion.
    showTicket(w, QStringLiteral("TY2026-00000001"));
    ui::click(w, "Command3");
    showTicket(w, QStringLiteral("TY2026-00000001"));
    w->Text2->setPlainText(QStringLiteral("再次同意"));
    ui::click(w, "Command3");
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::ApprovedPending);

    ui::click(w, "Command1");
    QTreeWidgetItem *office = findNode(w->TreeView1, QStringLiteral("G01"));
    ASSERT_NE(office, nullptr);
    // Two children, one per ticket. A tree keyed by request would show a single node here and lose
    // one opinion.
    ASSERT_EQ(office->childCount(), 2);
    QStringList opinions;
    for (int i = 0; i < 2; ++i) {
        w->TreeView1->setCurrentItem(office->child(i));
        opinions << w->Text2->toPlainText();
    }
    EXPECT_EQ(opinions, (QStringList{"同意", "再次同意"}));
    EXPECT_EQ(rec.texts(), (QStringList{QStringLiteral("已同意签报 TY2026-00000001，已转下一环节：等待 滨江花园管理处 管理处主任 (李强) 审批"),
                                        QStringLiteral("已同意签报 TY2026-00000001，签报审批通过，等待数据处理")}));
}

// Applying: registration 1, item P01 (120 a month), approved at 100 from April 2026.
class ApplyTest : public ApprovalTest
{
protected:
    // Adds the request already approved (the tests find it ApprovedPending). It then sets the
    // amount it was approved at and the date the discount starts from.
    void approved(const QString &number, qint64 serial, const QString &amount, const QDate &start)
    {
        addRequest(number, serial, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02 10:00:00"), 1);
        sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = ?, 调整时间 = ? WHERE 编号 = ?"),
            {amount, db::dateValue(start), number});
    }
    // A row for the month, item and registration. A null paid date leaves it unpaid. ZJ_DX '原' and
    // 备注 '备' let the tests see which columns a difference row copies.
    void receivable(const QString &month, const QString &amount, const QVariant &paid = {}, const QString &item = "P01",
                    qint64 registration = 1)
    {
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 备注) VALUES (?, 'Z1', ?, ?, ?, '原', ?, '备')"),
            {registration, item, month, amount, paid});
    }
    // Each row as "month amount paid|- changed|-", in month and key order.
    QStringList ledger(const QString &item = "P01")
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_CNY, ZJ_JE, ZJ_SKRQ, ZJ_Bdrq FROM WYZJ WHERE DJ_ID = 1 AND ZJ_LX = ? "
                                                          "ORDER BY ZJ_CNY, ZJ_ID"),
                                           {item}))
            out << r.text(QStringLiteral("ZJ_CNY")) + u' ' + plainNumber(r.money(QStringLiteral("ZJ_JE"))) + u' '
                       + (r.isNull(QStringLiteral("ZJ_SKRQ")) ? QStringLiteral("-") : QStringLiteral("paid")) + u' '
                       + (r.isNull(QStringLiteral("ZJ_Bdrq")) ? QStringLiteral("-") : r.text(QStringLiteral("ZJ_Bdrq")));
        return out;
    }
    // Registration 1's P01 rows in creation order as "amount start end". An open row ends with an
    // empty end.
    QStringList chargeItems()
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT 实收金额, 开始日期, 终止日期 FROM 车位收费项目表 WHERE 登记ID = 1 "
                                                          "AND 项目代号 = 'P01' ORDER BY ID")))
            out << plainNumber(r.money(QStringLiteral("实收金额"))) + u' ' + r.text(QStringLiteral("开始日期")) + u' '
                       + r.text(QStringLiteral("终止日期"));
        return out;
    }
    // "数据处理" refused with `message`: the request stays approved, under
    // "未处理的签报", and may be applied once what stopped it is settled.
    void refusedInWindow(const QString &number, const QString &message)
    {
        msg::Recorder rec;
        auto *w = requestWindow();
        // Command13 is clicked before the request is selected, as in every apply helper here.
        ui::click(w, "Command13");
        showRequest(w, number);
        ASSERT_TRUE(w->Command12->isEnabled());
        ui::click(w, "Command12");
        EXPECT_EQ(rec.texts(), QStringList{message});
        EXPECT_TRUE(w->Command12->isEnabled());
        EXPECT_EQ(stateOfRequest(number), RequestState::ApprovedPending);
        // Deleted and processed so a later helper opens a window that reads the store afresh.
        delete w;
        QCoreApplication::processEvents();
    }
    void applyInWindow(const QString &number, const QString &message)
    {
        msg::Recorder rec;
        auto *w = requestWindow();
        ui::click(w, "Command13");
        showRequest(w, number);
        ASSERT_TRUE(w->Command12->isEnabled());
        ui::setText(w, "Text4(8)", QStringLiteral("1"));   // the sheet does not count, the record does
        ui::click(w, "Command12");
        EXPECT_EQ(rec.texts(), QStringList{message});
        // After a successful application, Command12 is disabled and the request is listed under
        // the "JS" node.
        EXPECT_FALSE(w->Command12->isEnabled());
        EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("JS")).contains("Y|" + number), true);
    }
};

TEST_P(ApplyTest, UnpaidMonthsTakeTheAmountCollectedMonthsGetADifferenceRow)
{
    // Start 2026-04-15 gives start month 202604. March is before it, so it is untouched. April was
    // collected at 120, so it gets a difference row of 100 − 120 = −20 dated on the clock's day.
    // May is unpaid, so it becomes 100.
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 15));
    receivable("202603", "120", QStringLiteral("2026-03-01"));   // before the start month: untouched
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");
    receivable("202605", "120", {}, "P02");                      // another item: untouched
    sql(QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 收费项目, 费用) VALUES (1, 1, 'P01', 120)"));
    // A row keyed by CW_ID rather than DJ_ID belongs to the ownership and must keep its 120.
    sql(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, 'P01', '202605', 120)"));   // an ownership's
    applyInWindow(QStringLiteral("TY2026-00000001"), QStringLiteral("处理完成!\r\n将从2026年04月起调整收费标准"));

    EXPECT_EQ(ledger(), (QStringList{"202603 120 paid -", "202604 120 paid -", "202604 -20 - 2026-03-05", "202605 100 - -"}));
    EXPECT_EQ(ledger("P02"), QStringList{"202605 120 - -"});
    EXPECT_EQ(count(QStringLiteral("WYZJ"), QStringLiteral("CW_ID = 1 AND ZJ_JE = 120")), 1);
    auto diff = db::first(QStringLiteral("SELECT ZH_ID, ZJ_DX, 备注, DJ_ID FROM WYZJ WHERE ZJ_Bdrq IS NOT NULL"));
    // The difference row copies ZH_ID and 备注 from the month's original but leaves ZJ_DX empty,
    // while the replaced May row gets ZJ_DX rewritten for 100.
    EXPECT_TRUE(diff->isNull(QStringLiteral("ZJ_DX"))) << "a difference row carries no words";
    EXPECT_EQ(diff->text(QStringLiteral("ZH_ID")), QStringLiteral("Z1"));
    EXPECT_EQ(diff->text(QStringLiteral("备注")), QStringLiteral("备"));
    EXPECT_EQ(db::first(QStringLiteral("SELECT ZJ_DX FROM WYZJ WHERE ZJ_CNY = '202605' AND ZJ_LX = 'P01' AND DJ_ID = 1"))
                  ->text(QStringLiteral("ZJ_DX")),
              QStringLiteral("壹佰圆整"));
    // The old charge row ends the day before the start, 2026-04-14, and a new open row at 100
    // starts on 2026-04-15.
    EXPECT_EQ(chargeItems(), (QStringList{"120 2025-01-01 2026-04-14", "100 2026-04-15 "}));
    auto rec = db::first(QStringLiteral("SELECT 数据处理时间, 数据处理人 FROM 停车费优惠签报记录"));
    EXPECT_EQ(rec->date(QStringLiteral("数据处理时间")), QDate(2026, 3, 5));
    EXPECT_EQ(rec->text(QStringLiteral("数据处理人")), QStringLiteral("1002"));
}

TEST_P(ApplyTest, NoReceivablesOnlyTheChargeItemChanges)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 6, 1));
    applyInWindow(QStringLiteral("TY2026-00000001"), QStringLiteral("处理完成!\r\n将从2026年06月起调整收费标准"));
    EXPECT_EQ(count(QStringLiteral("WYZJ")), 0);
    // Start 2026-06-01: the old row ends 2026-05-31. No receivable exists, so WYZJ stays empty and
    // the request is still marked applied.
    EXPECT_EQ(chargeItems(), (QStringList{"120 2025-01-01 2026-05-31", "100 2026-06-01 "}));
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::Applied);
}

// Both discounts start 2026-04-01. The second sees April already at 120 − 20 = 100 through the
// first's difference row and adds 90 − 100 = −10. May, unpaid, goes 120 → 100 → 90.
TEST_P(ApplyTest, ASecondDiscountCountsTheFirstsDifferenceRows)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    approved(QStringLiteral("TY2026-00000002"), 2, QStringLiteral("90"), QDate(2026, 4, 1));
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");
    applyInWindow(QStringLiteral("TY2026-00000001"), QStringLiteral("处理完成!\r\n将从2026年04月起调整收费标准"));
    applyInWindow(QStringLiteral("TY2026-00000002"), QStringLiteral("处理完成!\r\n将从2026年04月起调整收费标准"));
    // April: 120 collected, −20 from the first, −10 more from the second; May unpaid at 90.
    EXPECT_EQ(ledger(), (QStringList{"202604 120 paid -", "202604 -20 - 2026-03-05", "202604 -10 - 2026-03-05",
                                     "202605 90 - -"}));
    // The first discount's row, replaced on its first day, keeps that day: no row ends before it starts.
    EXPECT_EQ(chargeItems(), (QStringList{"120 2025-01-01 2026-03-31", "100 2026-04-01 2026-04-01", "90 2026-04-01 "}));
}

TEST_P(ApplyTest, ApplyingTwiceChangesNothingTheSecondTime)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");
    auto *w = requestWindow();
    // The window loads the request while it is approved. Then applyRequest applies it directly, so
    // the window's view is stale when Command12 is clicked.
    showRequest(w, QStringLiteral("TY2026-00000001"));   // shown as approved at this workstation
    applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today());   // elsewhere first
    const QStringList before = ledger();
    const QStringList items = chargeItems();

    msg::Recorder rec;
    ui::click(w, "Command12");
    EXPECT_EQ(rec.texts(), QStringList{kNotApprovedMessage});
    EXPECT_FALSE(w->Command12->isEnabled());
    // Applying an applied request again throws Refused and changes neither the ledger nor the
    // charge rows.
    EXPECT_THROW(applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today()), Refused);
    EXPECT_EQ(ledger(), before);
    EXPECT_EQ(chargeItems(), items);
}

TEST_P(ApplyTest, AFailureLeavesNothingApplied)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");
    const QStringList before = ledger();
    const QStringList items = chargeItems();
    // n = 1 fails the first statement, n = 2 the second, and so on. This goes on until
    // applyRequest runs past every statement, so each possible failure point is tried once.
    for (int n = 1;; ++n) {
        db::failStatementAfter(n);
        try {
            applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today());
            db::failStatementAfter(0);
            break;   // ran past every statement
        } catch (const db::Error &) {
        }
        // Failure injection is switched off before the checks, so the checking queries themselves
        // run normally.
        db::failStatementAfter(0);
        // After any failing statement, the ledger, the charge rows and the state are exactly as
        // before: the application is all or nothing.
        EXPECT_EQ(ledger(), before) << n;
        EXPECT_EQ(chargeItems(), items) << n;
        EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::ApprovedPending) << n;
    }
    // The loop only ends through the successful run, which leaves the request applied.
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::Applied);
}

TEST_P(ApplyTest, RefusedWithTheLedgerUntouched)
{
    struct Case
    {
        const char *name;
        QString fixture;     // what changed since the request was approved
        QString amount;
        QDate start;
        QString message;
    } cases[] = {
        // Told which registration left the front desk, when and how.
        {"settled", "UPDATE 车位申请登记表 SET 结账日期 = '2026-03-01' WHERE 登记ID = 1", "100", QDate(2026, 4, 1),
         QStringLiteral("张三【粤B00001】的登记已于 2026-03-01 结账（可能是在其他工作站办理的），不能再调整收费标准："
                        "这张签报没有做数据处理，应收和收费标准都没有改变。")},
        {"cancelled", "UPDATE 车位申请登记表 SET 注销日期 = '2026-03-01' WHERE 登记ID = 1", "100", QDate(2026, 4, 1),
         QStringLiteral("张三【粤B00001】的登记已于 2026-03-01 注销（可能是在其他工作站办理的），不能再调整收费标准："
                        "这张签报没有做数据处理，应收和收费标准都没有改变。")},
        {"item ended", "UPDATE 车位收费项目表 SET 终止日期 = '2026-02-28' WHERE 登记ID = 1 AND 项目代号 = 'P01'", "100",
         QDate(2026, 4, 1), kItemNotCurrentMessage},
        {"before the item's row", {}, "100", QDate(2024, 6, 1), startBeforeItemMessage(QDate(2025, 1, 1))},
        {"item changed later", "UPDATE 车位收费项目表 SET 终止日期 = '2026-04-30' WHERE 登记ID = 1 AND 项目代号 = 'P01'|"
                               "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (1, 'P01', 110, '2026-05-01')",
         "100", QDate(2026, 4, 1), startBeforeItemMessage(QDate(2026, 5, 1))},
        {"more than cents", {}, "240.555", QDate(2026, 4, 1), kAmountCentsMessage},
    };
    // Each case rebuilds a clean registration, one open P01 row from 2025-01-01 at 120, a fresh
    // approved request and two months. Its fixture then changes the state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM WYZJ"));
        sql(QStringLiteral("DELETE FROM 停车费优惠签报记录"));
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL, 注销日期 = NULL WHERE 登记ID = 1"));
        sql(QStringLiteral("DELETE FROM 车位收费项目表 WHERE 登记ID = 1 AND 项目代号 = 'P01'"));
        sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (1, 'P01', 120, '2025-01-01', NULL)"));
        approved(QStringLiteral("TY2026-00000001"), 1, c.amount, c.start);
        receivable("202604", "120", QStringLiteral("2026-03-01"));
        receivable("202605", "120");
        // A fixture may hold several statements separated by '|'; an empty one adds nothing.
        for (const QString &f : c.fixture.split(u'|', Qt::SkipEmptyParts))
            sql(f);
        const QStringList before = ledger();
        const QStringList items = chargeItems();

        msg::Recorder rec;
        auto *w = requestWindow();
        ui::click(w, "Command13");
        showRequest(w, QStringLiteral("TY2026-00000001"));
        ui::click(w, "Command12");
        EXPECT_EQ(rec.texts(), QStringList{c.message});
        EXPECT_EQ(ledger(), before);
        EXPECT_EQ(chargeItems(), items);
        EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::ApprovedPending);
        delete w;
        QCoreApplication::processEvents();
    }
}

// The item ended at another workstation ("删除收费标准") while the discount
// is being applied: refused, nothing applied, and the ended item is not
// started again at the discounted amount.
TEST_P(ApplyTest, AnItemEndedMeanwhileElsewhereIsNotStartedAgain)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");
    const QStringList before = ledger();
    QString refusal;
    {
        // Ends P01 at another workstation while the application runs. The 终止日期 IS NULL condition
        // lets it touch only the open row.
        OtherWorkstation other({{QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = '2026-03-31' WHERE 登记ID = 1 "
                                                "AND 项目代号 = 'P01' AND 终止日期 IS NULL"),
                                 {}}});
        try {
            applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today());
        } catch (const Refused &r) {
            refusal = r.message();
        }
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(refusal, kItemNotCurrentMessage);
    // Only the ended row remains: no row at 100 was started after the refusal.
    EXPECT_EQ(chargeItems(), (QStringList{"120 2025-01-01 2026-03-31"}));
    EXPECT_EQ(ledger(), before);
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::ApprovedPending);
}

TEST_P(ApplyTest, TwoApplicationsOnOneRegistrationRunOneAfterTheOther)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite locks the whole file; the race needs a server";
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    approved(QStringLiteral("TY2026-00000002"), 2, QStringLiteral("90"), QDate(2026, 4, 1));
    receivable("202604", "120", QStringLiteral("2026-03-01"));
    receivable("202605", "120");

    // Another workstation applies the 90 and holds its transaction open a while.
    std::promise<QString> applied;
    std::thread other([&applied] {
        // told stops a later exception, such as one from commit, from setting the promise a second
        // time, which would throw.
        bool told = false;
        try {
            db::WorkerConnection connection;
            db::Transaction t;
            applyRequest(QStringLiteral("TY2026-00000002"), QStringLiteral("1005"), QDate(2026, 3, 5));
            applied.set_value({});
            told = true;
            // The transaction is held open 400 ms after the promise is set, so the main thread's
            // application starts while the other's locks are still held.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            t.commit();
        } catch (const std::exception &e) {
            if (!told)
                applied.set_value(QString::fromUtf8(e.what()));
        }
    });
    const QString error = applied.get_future().get();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // This one waits for the other's commit and then reads the ledger it left.
    applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today());
    other.join();

    // The 90 applied first: April −30 (90 − 120), May 90. Then the 100: April +10 (100 − 90), May
    // 100. April sums to 120 − 30 + 10 = 100.
    EXPECT_EQ(ledger(), (QStringList{"202604 120 paid -", "202604 -30 - 2026-03-05", "202604 10 - 2026-03-05",
                                     "202605 100 - -"}));
    Money april;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_JE FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = '202604'")))
        april += r.money(QStringLiteral("ZJ_JE"));
    EXPECT_EQ(april, Money::fromYuan(100));
    // A single open P01 row means the second application closed the first one's row instead of
    // leaving two open.
    EXPECT_EQ(count(QStringLiteral("车位收费项目表"), QStringLiteral("登记ID = 1 AND 项目代号 = 'P01' AND 终止日期 IS NULL")), 1);
}

// A month whose money may already have moved cannot take the new amount
// now: one the customer has paid by a scan not yet confirmed (its own
// receivable, or an open difference row of it), one held by an e-invoice or
// scan whose outcome is not known. Left out, nothing would ever bring the
// discount to it: "数据处理" is refused with nothing written, the message
// names those months and what to do first, and the request stays approved
// (a settled request holds nothing).
TEST_P(ApplyTest, MonthsPaidByScanOrOfUnknownOutcomeRefuseTheApplication)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    // April has its own scan numbers matching a payment record (paid by scan, not yet confirmed).
    // May is held by an e-invoice with no 核实时间. June is collected but has an open difference row
    // carrying scan numbers. July's scan has been checked, so July is not listed.
    receivable("202604", "120");
    receivable("202605", "120");
    receivable("202606", "120", QStringLiteral("2026-03-01"));
    receivable("202607", "120");
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq, 交易订单号, 商户订单号) "
                       "VALUES (1, 'P01', '202606', -10, '2026-03-01', 'T2', 'M2')"));
    sql(QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T1', 商户订单号 = 'M1' WHERE ZJ_CNY = '202604'"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T1', 'M1', 120, 1, '微信')"));
    sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T2', 'M2', -10, 1, '微信')"));
    // Adds a pending-check item of the given kind for registration 1 and links it to every WYZJ
    // row of that month. settled fills 核实时间, which releases the month.
    const auto holdOn = [&](const char *kind, const char *month, bool settled) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间, 核实时间) VALUES (?, 1, '付款码', ?, ?)"),
                                     {QString::fromUtf8(kind), db::dateTimeValue(QDateTime(QDate(2026, 3, 4), QTime(9, 0))),
                                      settled ? db::dateTimeValue(QDateTime(QDate(2026, 3, 4), QTime(9, 5))) : QVariant()},
                                     QStringLiteral("ID"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT ?, ZJ_ID FROM WYZJ WHERE ZJ_CNY = ?"),
            {id, QString::fromUtf8(month)});
    };
    holdOn("电子发票", "202605", false);
    holdOn("扫码支付", "202607", true);
    const QStringList before = ledger();
    const QStringList items = chargeItems();
    refusedInWindow(QStringLiteral("TY2026-00000001"),
                    QStringLiteral("签报没有处理，没有做任何调整：\r\n202604、202605、202606 "
                                   "已扫码收款尚未收费确认，或有结果未知的扫码支付或电子发票"
                                   "\r\n这些月份的金额现在不能调整。请先在收费窗口对这些扫码收款收费确认"
                                   "（或核实这些扫码支付、电子发票的结果），然后再按“数据处理”：优惠从2026年04月起全部调整。"));
    EXPECT_EQ(ledger(), before);
    EXPECT_EQ(chargeItems(), items);
}

// A month held by a scan or e-invoice still on its way (its desk waits for
// the service's answer) refuses the application too, and the message says
// it waits for that answer, not that its outcome is unknown (nothing can be
// settled at the front desk before the answer).
TEST_P(ApplyTest, AMonthOfARequestOnItsWayIsToldAsWaiting)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    receivable("202604", "120");
    receivable("202605", "120");
    receivable("202606", "120");
    // waitEnds far ahead makes the item one still waiting for its answer. A null waitEnds leaves
    // it of unknown outcome.
    const auto holdOn = [&](const char *month, const QVariant &waitEnds) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 明细, 发生时间, 等待截止, 等待秒数, 工作站) "
                                                    "VALUES ('扫码支付', 1, '金额 120.00 元', ?, ?, 30, '收费台2')"),
                                     {db::dateTimeValue(QDateTime(QDate(2026, 3, 4), QTime(9, 0))), waitEnds}, QStringLiteral("ID"));
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT ?, ZJ_ID FROM WYZJ WHERE ZJ_CNY = ?"),
            {id, QString::fromUtf8(month)});
    };
    holdOn("202604", QStringLiteral("2999-01-01 00:00:00"));   // on its way
    const QStringList before = ledger();
    refusedInWindow(QStringLiteral("TY2026-00000001"),
                    QStringLiteral("签报没有处理，没有做任何调整：\r\n202604 有正在等待结果的扫码支付或电子发票"
                                   "（发出它的收费窗口还在等待支付或开票服务的答复）"
                                   "\r\n这些月份的金额现在不能调整。请先等正在等待结果的扫码支付、电子发票在发出它的收费窗口有了结果，"
                                   "然后再按“数据处理”：优惠从2026年04月起全部调整。"));
    // With both kinds present, the message lists the unknown-outcome month first and the waiting
    // one second, each with its own instruction, joined into one final request.
    holdOn("202605", QVariant());   // of unknown outcome
    refusedInWindow(QStringLiteral("TY2026-00000001"),
                    QStringLiteral("签报没有处理，没有做任何调整：\r\n202605 已扫码收款尚未收费确认，或有结果未知的扫码支付或电子发票"
                                   "\r\n202604 有正在等待结果的扫码支付或电子发票（发出它的收费窗口还在等待支付或开票服务的答复）"
                                   "\r\n这些月份的金额现在不能调整。请先在收费窗口对这些扫码收款收费确认（或核实这些扫码支付、电子发票的结果），"
                                   "并等正在等待结果的扫码支付、电子发票在发出它的收费窗口有了结果，然后再按“数据处理”：优惠从2026年04月起全部调整。"));
    EXPECT_EQ(ledger(), before);
}

// A month a bill that is out covers keeps the amount the customer's bill
// says until the bill is settled: one printed and not recorded (kept over
// the month), one issued in advance that the month carries. "数据处理" is
// refused with nothing written and names the months and the bills (a
// refund's negative invoice kept over a month is no bill of it). Once the
// front desk has recorded the kept print as the collection and voided the
// bill issued in advance, the same request, still approved, brings every
// month to the new amount: the month collected under the print gets its
// difference row, the other takes the amount.
TEST_P(ApplyTest, MonthsUnderABillThatIsOutRefuseTheApplicationUntilTheBillIsSettled)
{
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
    for (const char *month : {"202604", "202605", "202606", "202607"})
        receivable(QString::fromLatin1(month), "120");
    // The ledger row id of a month of registration 1, used to tie bills to that month.
    const auto monthId = [&](const char *month) {
        return db::scalar(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY = ?"), {QString::fromLatin1(month)})
            .toLongLong();
    };
    // May: a tax-control invoice printed and not recorded.
    for (const char *number : {"00000003", "00000004"})
        sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-A', ?)"), {QString::fromLatin1(number)});
    collection::PrintedBill printed;
    printed.DJ_ID = 1;
    printed.receivables = {monthId("202605")};
    printed.amount = Money::fromYuan(120);
    printed.batch = QStringLiteral("SK-A");
    printed.number = QStringLiteral("00000003");
    printed.what = QStringLiteral("结账税控发票已打印，收款没有记录");
    printed.user = QStringLiteral("张敏");
    printed.when = clock_::now();
    const qint64 kept = collection::KeepPrintedBill(printed);
    // June: a bill issued in advance.
    sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号, 开票日期, 预开, 金额, DJ_ID) VALUES ('FP-1', '00000009', '2026-03-02', 1, 120, 1)"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00000009', 票据入库单编号 = 'FP-1', 收入 = 120 WHERE DJ_ID = 1 AND ZJ_CNY = '202606'"));
    // July: a refund's negative invoice, no bill of the month.
    collection::PrintedBill negative = printed;
    negative.receivables = {monthId("202607")};
    negative.number = QStringLiteral("00000004");
    negative.purpose = collection::bill_purpose::refund();
    collection::KeepPrintedBill(negative);
    const QStringList before = ledger();
    const QStringList items = chargeItems();
    refusedInWindow(QStringLiteral("TY2026-00000001"),
                    QStringLiteral("签报没有处理，没有做任何调整：\r\n202605、202606 有已开出、还没有收款记录的票据（SK-A 00000003；"
                                   "预开票据 FP-1 00000009）\r\n这些月份的金额现在不能调整。请先在收费窗口按这些票据收款，"
                                   "或记录、作废这些票据，然后再按“数据处理”：优惠从2026年04月起全部调整。"));
    EXPECT_EQ(ledger(), before);
    EXPECT_EQ(chargeItems(), items);

    // At the front desk: May collected under the kept print, June's bill
    // issued in advance voided (its month due again, without a bill).
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-03-06', 金额 = 120, DJ_ID = 1, 收款日期 = '2026-03-06' "
                       "WHERE 入库单编号 = 'SK-A' AND 票据编号 = '00000003'"));
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-03-06', 收款方式 = '现金', 收入 = 120, 发票号码 = '00000003', "
                       "票据入库单编号 = 'SK-A' WHERE ZJ_ID = ?"),
        {monthId("202605")});
    collection::SettlePrintedBills({kept}, QStringLiteral("张敏"), collection::printed_answer::recorded(), clock_::now());
    sql(QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-03-06', 作废原因 = '预开票据作废' WHERE 入库单编号 = 'FP-1'"));
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = NULL, 票据入库单编号 = NULL, 收入 = NULL WHERE ZJ_ID = ?"), {monthId("202606")});
    applyInWindow(QStringLiteral("TY2026-00000001"), QStringLiteral("处理完成!\r\n将从2026年04月起调整收费标准"));
    // With nothing out, the same approved request applies: April, June and July take 100, and
    // collected May gets a −20 difference row.
    EXPECT_EQ(ledger(), (QStringList{"202604 100 - -", "202605 120 paid -", "202605 -20 - 2026-03-05", "202606 100 - -",
                                     "202607 100 - -"}));
    EXPECT_EQ(stateOfRequest(QStringLiteral("TY2026-00000001")), RequestState::Applied);
}

// A scan stamping a month, or a bill kept over one, at another workstation
// while the discount is being applied (on PostgreSQL committed while the
// discount waits for the month's row) is seen: the application is refused
// whole, nothing of it written.
TEST_P(ApplyTest, APaymentOrABillReachingAMonthMeanwhileRefusesTheApplication)
{
    struct Case
    {
        const char *name;
        QList<OtherWorkstation::Statement> elsewhere;
        QString message;
    };
    // The shared middle and end of the refusal message. Each case supplies the month line and the
    // instruction in between.
    const QString amounts = QStringLiteral("\r\n这些月份的金额现在不能调整。请先在收费窗口");
    const QString then = QStringLiteral("，然后再按“数据处理”：优惠从2026年04月起全部调整。");
    const Case cases[] = {
        {"a scan",
         {{QStringLiteral("UPDATE WYZJ SET 交易订单号 = 'T9', 商户订单号 = 'M9' WHERE DJ_ID = 1 AND ZJ_CNY = '202605'"), {}}},
         QStringLiteral("签报没有处理，没有做任何调整：\r\n202605 已扫码收款尚未收费确认，或有结果未知的扫码支付或电子发票") +
             amounts + QStringLiteral("对这些扫码收款收费确认（或核实这些扫码支付、电子发票的结果）") + then},
        {"a bill kept as printed",
         {{QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE DJ_ID = 1 AND ZJ_CNY = '202605'"), {}},
          {QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 票据入库单编号, 票据编号, 票据用途) "
                          "VALUES ('已打印票据', 1, '202605', 120, 'SK-A 00000002', '2026-03-05 09:00:00', 'SK-A', '00000002', '收款')"),
           {}},
          {QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) SELECT MAX(h.ID), MAX(w.ZJ_ID) FROM 待核实事项 h, WYZJ w "
                          "WHERE w.DJ_ID = 1 AND w.ZJ_CNY = '202605'"),
           {}}},
         QStringLiteral("签报没有处理，没有做任何调整：\r\n202605 有已开出、还没有收款记录的票据（SK-A 00000002）") + amounts +
             QStringLiteral("按这些票据收款，或记录、作废这些票据") + then},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty holds, ledger, payments, bills and requests. The rows the
        // other workstation needs (payment T9/M9, bill SK-A 00000002) are then inserted.
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
        sql(QStringLiteral("DELETE FROM WYZJ"));
        sql(QStringLiteral("DELETE FROM 微信交易记录"));
        sql(QStringLiteral("DELETE FROM 票据"));
        sql(QStringLiteral("DELETE FROM 停车费优惠签报记录"));
        approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 4, 1));
        receivable("202604", "120");
        receivable("202605", "120");
        sql(QStringLiteral("INSERT INTO 微信交易记录 (交易单号, 商户订单号, 实收金额, DJ_ID, 渠道) VALUES ('T9', 'M9', 120, 1, '微信')"));
        sql(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('SK-A', '00000002')"));
        const QStringList items = chargeItems();
        {
            OtherWorkstation other(c.elsewhere);
            refusedInWindow(QStringLiteral("TY2026-00000001"), c.message);
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        // Both months keep 120 whatever the concurrent change did, so nothing of the application
        // was written.
        EXPECT_EQ(ledger(), (QStringList{"202604 120 - -", "202605 120 - -"}));
        EXPECT_EQ(chargeItems(), items);
    }
}

// Generation and prepaid billing bill each month at the charge row covering it.
TEST_P(ApplyTest, AFutureStartBillsTheMonthsBeforeItAtTheOldAmount)
{
    // Applied in March for June.
    approved(QStringLiteral("TY2026-00000001"), 1, QStringLiteral("100"), QDate(2026, 6, 1));
    // Applied on the clock's March day for a June start, so only the charge rows change now.
    applyRequest(QStringLiteral("TY2026-00000001"), QStringLiteral("1002"), clock_::today());

    receivables::GenerationPayer payer;
    payer.kind = receivables::PayerKind::Registration;
    payer.key = 1;
    payer.startMonth = QStringLiteral("202501");
    // Generates 202604 to 202607 for registration 1. April and May fall under the old 120 row,
    // June and July under the new 100 row.
    const auto result = receivables::GenerateReceivables({payer}, receivables::MonthWalk("202604", "202607"),
                                                         QStringLiteral("1002"), clock_::now());
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(ledger(), (QStringList{"202604 120 - -", "202605 120 - -", "202606 100 - -", "202607 100 - -"}));

    // Prepaid at the cashier's desk for the months after: the same amounts.
    sql(QStringLiteral("DELETE FROM WYZJ"));
    // The ledger is emptied so the prepaid query finds every month from 202604 to 202607 missing,
    // with the amount of the charge row covering each.
    const QList<collection::PrepaidPair> pairs =
        collection::MissingPrepaidReceivables(1, QStringLiteral("202603"), QStringLiteral("202607"));
    EXPECT_EQ(pairs, (QList<collection::PrepaidPair>{{"202604", "P01", Money::fromYuan(120)},
                                                     {"202605", "P01", Money::fromYuan(120)},
                                                     {"202606", "P01", Money::fromYuan(100)},
                                                     {"202607", "P01", Money::fromYuan(100)}}));
}

// The path settings window.
class PathSettingsTest : public ApprovalTest
{
protected:
    // A new window each time, shown, after the previous one is deleted and its deletion processed.
    frm停车费优惠签报审批路径设置 *open()
    {
        delete windows::findOpen<frm停车费优惠签报审批路径设置>();
        QCoreApplication::processEvents();
        auto *w = windows::single<frm停车费优惠签报审批路径设置>();
        w->show();
        return w;
    }
    QStringList steps(const QString &path)
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT 序, 岗位 FROM 停车费优惠签报审批路径设置详细 WHERE 编号 = ? "
                                                          "ORDER BY 序, ID"),
                                           {path}))
            out << r.text(QStringLiteral("序")) + u':' + r.text(QStringLiteral("岗位"));
        return out;
    }
    // Picks the department in the tree opened by Command6(0), then the post in the list opened by
    // Command6(1). The trailing space in the prefix keeps "P10" from matching "P102 …".
    void chooseDepartmentAndPost(frm停车费优惠签报审批路径设置 *w, const QString &dept, const QString &post)
    {
        ui::click(w, "Command6(0)");
        QTreeWidgetItem *n = findNode(w->TreeView1, QStringLiteral("$") + dept);
        ASSERT_NE(n, nullptr) << dept.toStdString();
        Q_EMIT w->TreeView1->itemClicked(n, 0);
        ui::click(w, "Command6(1)");
        const auto found = w->List1->findItems(post + u' ', Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty()) << post.toStdString();
        w->List1->setCurrentItem(found.first());
        Q_EMIT w->List1->itemClicked(found.first());
    }
};

TEST_P(PathSettingsTest, IsRegisteredAsAModalWindow)
{
    EXPECT_TRUE(windows::isRegistered(QStringLiteral("停车费优惠签报审批路径设置")));
    auto *w = open();
    EXPECT_TRUE(w->isModal() || qobject_cast<QDialog *>(w));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("停车费优惠签报审批路径设置"));
}

TEST_P(PathSettingsTest, NoPathsOpensTheEditorThenNumbersAreGenerated)
{
    sql(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置详细"));
    sql(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置"));
    msg::Recorder rec;
    auto *w = open();
    // With no paths the header editor opens at once, with an automatic number and a lower bound of
    // 0.
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_EQ(ui::text(w, "Text2(0)"), kAutoNumber);
    EXPECT_EQ(ui::text(w, "Text2(2)"), QStringLiteral("0"));
    EXPECT_EQ(ui::text(w, "Command8(0)"), QStringLiteral("取消"));

    // Bounds that are no numbers, or out of order, are refused.
    ui::setText(w, "Text2(1)", QStringLiteral("小额"));
    ui::setText(w, "Text2(3)", QStringLiteral("abc"));
    ui::click(w, "Command8(1)");
    EXPECT_EQ(rec.last(), kBoundsMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置")), 0);
    // A bound of three decimals: the message says what the box takes.
    ui::setText(w, "Text2(3)", QStringLiteral("19.995"));
    ui::click(w, "Command8(1)");
    EXPECT_TRUE(rec.last().contains(QStringLiteral("最多两位小数"))) << rec.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置")), 0);

    ui::setText(w, "Text2(3)", QStringLiteral("10"));
    ui::click(w, "Command8(1)");
    // The first generated number is CQ-00000001. Since the path has no steps, the step editor
    // opens proposing step 1.
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("CQ-00000001 小额"));
    EXPECT_EQ(ui::text(w, "Command2"), QStringLiteral("取消"));   // no steps: a new step is proposed
    EXPECT_EQ(ui::text(w, "Text1(0)"), QStringLiteral("1"));

    // A typed number that exists is refused; the next generated one skips it.
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES ('CQ-00000002', '手工', 50, 60, 0)"));
    ui::click(w, "Command8(0)");
    ui::setText(w, "Text2(0)", QStringLiteral("CQ-00000002"));
    ui::setText(w, "Text2(1)", QStringLiteral("重复"));
    ui::setText(w, "Text2(2)", QStringLiteral("10"));
    ui::setText(w, "Text2(3)", QStringLiteral("20"));
    rec.clear();
    ui::click(w, "Command8(1)");
    EXPECT_EQ(rec.texts(), QStringList{"CQ-00000002已经存在，请输入新的编号"});
    ui::setText(w, "Text2(0)", kAutoNumber);
    ui::click(w, "Command8(1)");
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("CQ-00000003 重复"));
    // CQ-00000002 is taken, so the next number is CQ-00000003, and its 流水号 is stored as 3.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 流水号 FROM 停车费优惠签报审批路径设置 WHERE 编号 = 'CQ-00000003'")).toInt(), 3);

    // Saving the header; deleting the path with its steps.
    ui::setText(w, "Text2(1)", QStringLiteral("一般优惠"));
    ui::click(w, "Command8(1)");
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("CQ-00000003 一般优惠"));
    chooseDepartmentAndPost(w, QStringLiteral("D01"), QStringLiteral("P102"));
    ui::click(w, "Command3");
    EXPECT_EQ(steps(QStringLiteral("CQ-00000003")), QStringList{"1:P102"});
    rec.clear();
    rec.answer(msg::Yes);
    // Answered 是: the path and its steps are both deleted.
    ui::click(w, "Command8(2)");
    EXPECT_EQ(rec.texts(), (QStringList{"确认要删除一般优惠这个审批路径？", "删除完成！"}));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置"), QStringLiteral("编号 = 'CQ-00000003'")), 0);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置详细"), QStringLiteral("编号 = 'CQ-00000003'")), 0);
}

TEST_P(PathSettingsTest, AnOverlappingRangeIsRefusedAtSave)
{
    // (0, 20] and (20, 100] exist.
    msg::Recorder rec;
    auto *w = open();
    ui::click(w, "Command8(0)");
    ui::setText(w, "Text2(1)", QStringLiteral("重叠"));
    ui::setText(w, "Text2(2)", QStringLiteral("10"));
    ui::setText(w, "Text2(3)", QStringLiteral("30"));
    ui::click(w, "Command8(1)");
    // (10, 30] overlaps CQ-00000001's (0, 20], which the message names with its bounds.
    EXPECT_EQ(rec.texts(), QStringList{overlapMessage(QStringLiteral("CQ-00000001"), QStringLiteral("0"), QStringLiteral("20"))});
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置")), 2);

    // Saving an existing path into its neighbour's range is refused too; touching bounds are not an overlap.
    const struct
    {
        const char *above, *upTo;
        bool refused;
    } cases[] = {{"0", "25", true}, {"20", "100", false}, {"20", "150", false}, {"19.99", "100", true}};
    const qint64 id = db::scalar(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置 WHERE 编号 = 'CQ-00000002'")).toLongLong();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.above);
        if (c.refused)
            EXPECT_THROW(savePath(*pathById(id), QStringLiteral("较大"), QString::fromUtf8(c.above), QString::fromUtf8(c.upTo)), Refused);
        else
            EXPECT_NO_THROW(savePath(*pathById(id), QStringLiteral("较大"), QString::fromUtf8(c.above), QString::fromUtf8(c.upTo)));
    }
    // The last accepted save, (20, 150], is what is stored; the refused fourth case changed
    // nothing.
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置"), QStringLiteral("大于 = 20 AND 小于 = 150")), 1);
}

TEST_P(PathSettingsTest, EndedPostsAreNotOffered)
{
    // P105 has ended but still has a holder, so only the ending date can keep it out of the list.
    sql(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 终止日期) VALUES ('P105', '旧主任', 'D01', '2025-06-30')"));
    sql(QStringLiteral("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1005', 'P105', 0, NULL)"));
    QStringList posts;
    for (const PostHolder &p : postsOf(QStringLiteral("D01")))
        posts << p.post;
    EXPECT_EQ(posts, QStringList{"P102"});
}

TEST_P(PathSettingsTest, StepsStayNumberedWithoutGaps)
{
    msg::Recorder rec;
    auto *w = open();
    pick(w->Combo1, QStringLiteral("CQ-00000002 "));
    // Header row plus the path's two steps.
    ASSERT_EQ(w->MSFlexGrid1->rows(), 3);
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(1, 1), QStringLiteral("D01 滨江花园管理处"));
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(2, 2), QStringLiteral("P901 财务经理"));
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(2, 3), QStringLiteral("赵会计"));   // the current holder, not the one who left

    // A step needs a post; the number proposed is the next after the last.
    ui::click(w, "Command2");
    // The next step number is one past the last, 3, and cannot be typed over.
    EXPECT_EQ(ui::text(w, "Text1(0)"), QStringLiteral("3"));
    EXPECT_TRUE(w->Text1[0]->isReadOnly());
    ui::click(w, "Command6(0)");
    Q_EMIT w->TreeView1->itemClicked(findNode(w->TreeView1, QStringLiteral("$D01")), 0);
    // A department without a post is refused.
    ui::click(w, "Command3");
    EXPECT_EQ(rec.last(), QStringLiteral("请选择岗位"));
    chooseDepartmentAndPost(w, QStringLiteral("D01"), QStringLiteral("P102"));
    ui::click(w, "Command3");
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102", "2:P901", "3:P102"}));
    // The cursor follows the step just saved.
    EXPECT_EQ(w->MSFlexGrid1->row(), 3);

    // Down on row 1, up on row 1 does nothing, down on the last does nothing.
    w->MSFlexGrid1->setRow(1);
    w->MSFlexGrid1_Click();
    // Command7(0) moves up and Command7(1) moves down. Up on the first row and down on the last
    // leave the order as it is.
    ui::click(w, "Command7(0)");
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102", "2:P901", "3:P102"}));
    ui::click(w, "Command7(1)");
    // Steps 1 and 2 swap numbers, and the cursor moves with the step to row 2.
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P901", "2:P102", "3:P102"}));
    EXPECT_EQ(w->MSFlexGrid1->row(), 2);
    w->MSFlexGrid1->setRow(3);
    w->MSFlexGrid1_Click();
    ui::click(w, "Command7(1)");
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P901", "2:P102", "3:P102"}));

    // Deleting step 1 closes the gap.
    w->MSFlexGrid1->setRow(1);
    w->MSFlexGrid1_Click();
    rec.clear();
    rec.answer(msg::Yes);
    ui::click(w, "Command4");
    EXPECT_EQ(rec.texts(), QStringList{"确认要删除P901 财务经理[赵会计]这个审批环节？"});
    // After step 1 is deleted, the rest are renumbered from 1 with no gap.
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102", "2:P102"}));

    // A submitted request copies the path as it is now.
    addRequest(QStringLiteral("TY2026-00000009"), 9);
    submitRequest(QStringLiteral("TY2026-00000009"), clock_::today());
    EXPECT_EQ(path(QStringLiteral("TY2026-00000009")), (QStringList{"1:P102", "2:P102"}));
}

// "保存", "删除" of the step editor act on the step whose values the boxes
// show, however the grid's cursor moved after the click.
TEST_P(PathSettingsTest, TheStepSavedOrDeletedIsTheOneTheBoxesShow)
{
    sql(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES ('P103', '管理处副主任', 'D01')"));
    sql(QStringLiteral("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1005', 'P103', 0, NULL)"));
    msg::Recorder rec;
    auto *w = open();
    pick(w->Combo1, QStringLiteral("CQ-00000002 "));
    // The click loads the row's step into the boxes, and Key_Up then moves only the grid cursor to
    // the row above.
    const auto clickThenArrowUp = [w](int row) {
        w->MSFlexGrid1->setRow(row);
        w->MSFlexGrid1_Click();
        ui::pressKey(w->MSFlexGrid1, Qt::Key_Up);
        ASSERT_EQ(w->MSFlexGrid1->row(), row - 1);
    };
    clickThenArrowUp(2);
    EXPECT_EQ(ui::text(w, "Text1(2)"), QStringLiteral("P901 财务经理[赵会计]"));
    chooseDepartmentAndPost(w, QStringLiteral("D01"), QStringLiteral("P103"));
    ui::click(w, "Command3");
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'\n').toStdString();
    // Step 2, shown in the boxes, got P103, although the cursor was on row 1.
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102", "2:P103"}));

    clickThenArrowUp(2);
    rec.answer(msg::Yes);
    ui::click(w, "Command4");
    EXPECT_EQ(rec.last(), QStringLiteral("确认要删除P103 管理处副主任[赵会计]这个审批环节？"));
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102"}));
}

// A path header or a step saved while another workstation changes it: refused
// with a message, the other workstation's change stays, the window shows it.
TEST_P(PathSettingsTest, SavesNeverPutBackAnotherWorkstationsChange)
{
    sql(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES ('P103', '管理处副主任', 'D01')"));
    sql(QStringLiteral("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1005', 'P103', 0, NULL)"));
    msg::Recorder rec;
    auto *w = open();
    pick(w->Combo1, QStringLiteral("CQ-00000002 "));
    ui::click(w, "Command1");
    // The upper bound is changed to 90 while the other workstation renames the path.
    ui::setText(w, "Text2(3)", QStringLiteral("90"));
    {
        OtherWorkstation other(
            {{QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 名称 = '特大' WHERE 编号 = 'CQ-00000002'"), {}}});
        ui::click(w, "Command8(1)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(rec.last(), kPathChangedMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置"), QStringLiteral("编号 = 'CQ-00000002' AND 名称 = '特大' AND 小于 = 100")), 1);
    // After the refusal the window reloads the header, showing the other's name and the stored
    // bound 100.
    EXPECT_EQ(ui::text(w, "Text2(1)"), QStringLiteral("特大"));
    EXPECT_EQ(ui::text(w, "Text2(3)"), QStringLiteral("100"));
    // Shown again, the change goes through and keeps the new name.
    ui::setText(w, "Text2(3)", QStringLiteral("90"));
    ui::click(w, "Command8(1)");
    // Saved again from the reloaded header, the bound 90 goes through and the name 特大 is kept.
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置"), QStringLiteral("编号 = 'CQ-00000002' AND 名称 = '特大' AND 小于 = 90")), 1);

    // The step: another workstation put P102 on step 2 meanwhile.
    rec.clear();
    w->MSFlexGrid1->setRow(2);
    w->MSFlexGrid1_Click();
    chooseDepartmentAndPost(w, QStringLiteral("D01"), QStringLiteral("P103"));
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 停车费优惠签报审批路径设置详细 SET 部门 = 'D01', 岗位 = 'P102' "
                                                "WHERE 编号 = 'CQ-00000002' AND 序 = 2"),
                                 {}}});
        ui::click(w, "Command3");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(rec.last(), kStepChangedMessage);
    EXPECT_EQ(steps(QStringLiteral("CQ-00000002")), (QStringList{"1:P102", "2:P102"}));
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(2, 2), QStringLiteral("P102 管理处主任"));
}

TEST_P(PathSettingsTest, DepartmentTreeFollowsTheLatestParent)
{
    sql(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('D00', '总部')"));
    // Each department's parent is taken from its row with the latest 起始日期. D01 is under D00 since
    // 2024. D09's latest row, from 2025, has an empty parent, so D09 is a top-level node.
    sql(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D01', NULL, '2020-01-01')"));
    sql(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D01', 'D00', '2024-01-01')"));
    sql(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D09', 'D00', '2020-01-01')"));
    sql(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D09', '', '2025-01-01')"));
    auto *w = open();
    QStringList top;
    for (int i = 0; i < w->TreeView1->topLevelItemCount(); ++i)
        top << w->TreeView1->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"D00 总部", "D09 财务部"}));
    EXPECT_EQ(childKeys(w->TreeView1, QStringLiteral("$D00")), QStringList{"$D01"});
}

TEST_P(PathSettingsTest, ANameLongerThanItsColumnIsKeptWholeAndRefused)
{
    sql(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置详细"));
    sql(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置"));
    msg::Recorder rec;
    auto *w = open();
    ASSERT_TRUE(w->Picture1->isVisible());
    ui::setText(w, "Text2(1)", QString(101, u'审'));
    ui::setText(w, "Text2(3)", QStringLiteral("10"));
    // The box keeps all 101 characters instead of cutting them, so the save can report the real
    // length.
    EXPECT_EQ(ui::text(w, "Text2(1)").size(), 101);
    ui::click(w, "Command8(1)");
    EXPECT_EQ(rec.last(), QStringLiteral("“审批路径名称”最多能保存 100 个字，现在有 101 个字，请缩短后再保存。"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批路径设置")), 0);
}

// A bound stored elsewhere with more decimals than the box takes (SQLite
// keeps the double 20 + 1/3; PostgreSQL's column keeps 20.33) is kept while left
// as loaded: the path's name is saved beside it; typed, it is refused.
TEST_P(PathSettingsTest, ABoundStoredWithMoreDecimalsLeftAsLoadedLetsThePathBeSaved)
{
    // Stores 20 + 1/3, which neither engine keeps at two decimals.
    sql(QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 大于 = 20 + 1.0 / 3 WHERE 编号 = 'CQ-00000002'"));
    msg::Recorder rec;
    auto *w = open();
    pick(w->Combo1, QStringLiteral("CQ-00000002 "));
    const QString shown = ui::text(w, "Text2(2)");
    ASSERT_EQ(shown, isPostgres() ? "20.33" : "20.3333");
    ui::setText(w, "Text2(1)", QStringLiteral("较大优惠"));
    ui::click(w, "Command8(1)");
    // The bound was left as loaded, so saving the name raises no message and the stored bound is
    // not rewritten.
    EXPECT_TRUE(rec.shown().isEmpty()) << rec.last().toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 名称 FROM 停车费优惠签报审批路径设置 WHERE 编号 = 'CQ-00000002'")).toString(),
              "较大优惠");
    // A typed bound with more than two decimals is refused.
    ui::setText(w, "Text2(2)", QStringLiteral("20.3334"));
    ui::click(w, "Command8(1)");
    EXPECT_EQ(rec.last(), kBoundsMessage);
}

// Every question whose 是 deletes or voids, answered with Enter as a user in
// a hurry would: the real box opens with 否 (取消) as its default button and
// nothing is deleted or voided.
TEST_P(PathSettingsTest, EnterOnEveryQuestionThatDeletesOrVoidsDeletesNothing)
{
    // What each window deletes, in this office.
    const char *fixture[] = {
        "INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) "
        "SELECT ID, 0, 0, 0, 0, '10|1|a{}20|2|b', 'P01' FROM 车库名 WHERE 车库编号 = '1'",
        "INSERT INTO 车型 (车型, 种类, Sc) VALUES ('小型汽车', '机动车', 0)",
        "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '9', '九号库', 30, 0)",
        "INSERT INTO 停车场系统名称 (名称, 说明) VALUES ('捷通道闸', '9000')",
        "INSERT INTO 停车场系统名称 (名称, 说明) VALUES ('备用道闸', '9001')",
        "INSERT INTO 车库接口设置 (车库ID, 系统, 服务器) SELECT ID, '捷通道闸', '10.0.0.1' FROM 车库名 WHERE 车库编号 = '1'",
    };
    for (const char *f : fixture)
        sql(QString::fromUtf8(f));
    master_ui::insertSpaceOneOfZhangSan(false);
    draftRequest();
    sql(QStringLiteral("INSERT INTO 停车费优惠签报记录附件 (编号, 附件名称) VALUES ('TY2026-00000001', '证明.pdf')"));

    // What is left after each (the same before and after Enter).
    const QString left = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM 车库名) || '|' || (SELECT COUNT(*) FROM 车型) || '|' || "
        "(SELECT COUNT(*) FROM 车位产权) || '|' || (SELECT 时段计费标准 FROM 车库临停计费标准) || '|' || "
        "(SELECT COUNT(*) FROM 停车场系统名称) || '|' || (SELECT COUNT(*) FROM 车库接口设置) || '|' || "
        "(SELECT COUNT(*) FROM 停车费优惠签报审批路径设置) || '|' || (SELECT COUNT(*) FROM 停车费优惠签报审批路径设置详细) || '|' || "
        "(SELECT COUNT(*) FROM 停车费优惠签报记录附件) || '|' || "
        "(SELECT COUNT(*) FROM 停车费优惠签报记录 WHERE 作废日期 IS NULL)");
    const QString before = db::scalar(left).toString();

    // Presses Enter on the box that is open, noting its text and whether 否
    // or 取消 was the default button.
    QStringList asked;
    QStringList notDefaultNo;
    QTimer enter;
    enter.setInterval(20);
    // Every 20 ms, if a message box is the active modal widget, records its text, notes it when
    // its default button is neither 否 nor 取消, and presses Return on it.
    QObject::connect(&enter, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->text();
        QAbstractButton *d = box->defaultButton();
        if (!d || (d != box->button(QMessageBox::No) && d != box->button(QMessageBox::Cancel)))
            notDefaultNo << box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    enter.start();

    const struct
    {
        const char *question;
        std::function<void()> ask;
    } cases[] = {
        {"确认要删除P102 管理处主任[李强]这个审批环节？", [&] {
             auto *w = open();
             w->MSFlexGrid1->setRow(1);
             w->MSFlexGrid1_Click();
             ui::click(w, "Command4");
         }},
        {"确认要删除一般这个审批路径？", [&] { ui::click(open(), "Command8(2)"); }},
        {"确认要删除 证明.pdf 附件?", [&] {
             auto *w = requestWindow();
             showRequest(w, QStringLiteral("TY2026-00000001"));
             w->MSFlexGrid3_Click(1, 1);
             ui::click(w, "Command7");
         }},
        {"", [&] {   // voiding the request: its node's text and "?"
             auto *w = requestWindow();
             showRequest(w, QStringLiteral("TY2026-00000001"));
             ui::click(w, "Command9");
         }},
        {"是否要删除该车库？", [&] {
             auto *w = windows::single<CW车库>();
             master_ui::show(w);
             master_ui::choose(ui::control<QComboBox>(w, "Combo1"), "01");
             // Row 2 is the garage with nothing in it, so only the question can stop the deletion.
             master_ui::clickCell(master_ui::grid(w, "MSFlexGrid1"), 2, 2);   // 地面车场, nothing in it
             ui::click(w, "Command1(1)");
         }},
        {"确认要删除第1行时段收费标准设置？", [&] {
             auto *w = windows::single<Frm临停计费标准设置>();
             master_ui::show(w);
             master_ui::choose(ui::control<QComboBox>(w, "Combo2(0)"), "01");
             master_ui::choose(ui::control<QComboBox>(w, "Combo2(1)"), "[1]");
             master_ui::clickCell(master_ui::grid(w, "MSFlexGrid1"), 1, 1);
             ui::click(w, "Command2");
         }},
        {"是否要删除 小型汽车车型设置？", [&] {
             auto *w = windows::single<CW车型设置>();
             master_ui::show(w);
             auto *list = ui::control<QListWidget>(w, "List1");
             list->setCurrentRow(0);
             Q_EMIT list->itemClicked(list->item(0));
             ui::click(w, "Command2");
         }},
        {"是否要删除产权人信息？", [&] { ui::click(master_ui::openSpaceOne(), "Command1(1)"); }},
        {"确认要删除《备用道闸》这个系统？", [&] {
             auto *w = new frm停车场系统接口设置;
             ui::click(w, QStringLiteral("Command2"));
             auto *g = ui::control<FlexGrid>(w, QStringLiteral("MSFlexGrid2"));
             // Selects the row whose column 1 reads 备用道闸, the system no garage uses.
             for (int r = 1; r < g->rows(); ++r)
                 if (g->textMatrix(r, 1) == QStringLiteral("备用道闸")) {
                     g->setCurrentCell(r, 1);
                     Q_EMIT g->cellClicked(r, 1);
                 }
             ui::click(w, QStringLiteral("Command3(2)"));
             delete w;
         }},
        {"确认要删除《1 地下车库》的停车场系统接口设置？", [&] {
             auto *w = new frm停车场系统接口设置;
             auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo2(0)"));
             const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
             offices->setCurrentIndex(i);
             Q_EMIT offices->activated(i);
             auto *g = ui::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"));
             g->setCurrentCell(1, 1);
             Q_EMIT g->cellClicked(1, 1);
             ui::click(w, QStringLiteral("Command1(2)"));
             delete w;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.question);
        asked.clear();
        notDefaultNo.clear();
        c.ask();
        // Exactly one question per case. Two would mean Return went through to a further step, and
        // none would mean the action never asked.
        ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
        // An empty question marks the void case, whose text is the node's text, so only its
        // trailing '?' is checked.
        if (*c.question)
            EXPECT_EQ(asked.first(), QString::fromUtf8(c.question));
        else
            EXPECT_TRUE(asked.first().endsWith(u'?')) << asked.first().toStdString();
        EXPECT_TRUE(notDefaultNo.isEmpty()) << notDefaultNo.join(u'\n').toStdString();
        // The counts are unchanged, so pressing Return on the default button deleted and voided
        // nothing.
        EXPECT_EQ(db::scalar(left).toString(), before);
    }
    enter.stop();
    // The master-data windows opened by the cases are deleted here; the fixture's TearDown only
    // handles the three discount windows.
    delete windows::findOpen<CW车位设置>();
    delete windows::findOpen<CW车库>();
    delete windows::findOpen<Frm临停计费标准设置>();
    delete windows::findOpen<CW车型设置>();
    QCoreApplication::processEvents();
}

// Instantiates each suite's parameterized tests; inside them isPostgres() tells which database
// engine runs.
VT_DB_TESTS(ApprovalTest);
VT_DB_TESTS(ApplyTest);
VT_DB_TESTS(PathSettingsTest);

} // namespace
