// The fee-collection window driven through its named controls, offscreen, on
// both engines: offices and payers, ticking and unticking with the invoice
// lines following, the skipped-month check, bill types with their books and
// line limits, the payer search, and the statements an office or a payer
// costs however much data there is.
#include "collection/frm停车费收费.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "support/lock_holder.h"
#include "support/server_session.h"
#include "support/test_db.h"
#include "support/ui.h"
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace collection;

namespace {

void pick(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
    QCoreApplication::processEvents();
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &startsWith)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(startsWith))
            return *it;
    return nullptr;
}

void clickNode(QTreeWidget *tree, const QString &startsWith)
{
    QTreeWidgetItem *node = findNode(tree, startsWith);
    ASSERT_NE(node, nullptr) << startsWith.toStdString();
    Q_EMIT tree->itemClicked(node, 0);
}

void clickRow(FlexGrid *grid, int row)
{
    grid->setCurrentCell(row, 1);
    Q_EMIT grid->cellClicked(row, 1);
}

QStringList column(FlexGrid *grid, int col)
{
    QStringList out;
    for (int r = 1; r < grid->rows(); ++r)
        out << grid->textMatrix(r, col);
    return out;
}

void loginAsCashier()
{
    logInAsDemoCashier();
}

class WindowTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loginAsCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    frm停车费收费 *open()
    {
        w = new frm停车费收费;
        w->show();
        return w;
    }
    template <class T = QWidget>
    T *c(const QString &name) { return ui::control<T>(w, name); }
    FlexGrid *grid1() { return c<FlexGrid>(QStringLiteral("MSFlexGrid1")); }
    FlexGrid *grid3() { return c<FlexGrid>(QStringLiteral("MSFlexGrid3")); }
    QTreeWidget *tree() { return c<QTreeWidget>(QStringLiteral("TreeView1")); }
    QString text(const char *name) { return ui::text(w, QString::fromUtf8(name)); }

    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

// Another payer chosen while the ledger cannot be read (PostgreSQL: another
// program holds the table past the lock bound; SQLite: the read failing):
// the refusal is told, and nothing of the payer shown before stays on
// screen to be collected: no total, no "停车费已缴纳到", and 开始收款 off.
TEST_P(WindowTest, APayerReadRefusedLeavesNothingOfThePayerBeforeToCollect)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    ASSERT_EQ(text("Text2"), "900.00");
    ASSERT_EQ(c<QLabel>("Label1(11)")->text(), "停车费已缴纳到 2026-09");
    std::unique_ptr<LockHolder> program;
    if (isPostgres()) {
        // As a database tool altering the ledger's table would hold it.
        sql(QStringLiteral("CREATE OR REPLACE FUNCTION vt_hold_ledger() RETURNS integer LANGUAGE plpgsql AS "
                           "$$ BEGIN LOCK TABLE WYZJ IN ACCESS EXCLUSIVE MODE; RETURN 1; END $$"));
        program = std::make_unique<LockHolder>(QList<LockHolder::Statement>{{QStringLiteral("SELECT vt_hold_ledger()"), {}}});
        ASSERT_TRUE(program->holding());
    } else {
        db::failStatementAfter(1);
    }
    shown.clear();
    clickNode(tree(), "007 ");
    db::failStatementAfter(0);
    if (program) {
        EXPECT_TRUE(program->holding()) << "the read waited until the other program gave up";
        program->release();
    }
    ASSERT_FALSE(shown.texts().isEmpty());
    EXPECT_TRUE(shown.texts().first().startsWith(QStringLiteral("出现错误"))) << shown.texts().first().toStdString();
    EXPECT_TRUE(text("Text2").isEmpty() || text("Text2") == "0.00") << text("Text2").toStdString();
    EXPECT_TRUE(c<QLabel>("Label1(11)")->text().isEmpty()) << c<QLabel>("Label1(11)")->text().toStdString();
    EXPECT_FALSE(c<QPushButton>("Command2")->isEnabled());
    EXPECT_EQ(grid1()->rows(), 1);
    // Chosen again once it can be read: listed as always.
    clickNode(tree(), "005 ");
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_TRUE(c<QPushButton>("Command2")->isEnabled());
}

TEST_P(WindowTest, OfficeTreeAndPayerReceivables)
{
    open();
    auto *offices = c<QComboBox>("Combo9");
    QStringList items;
    for (int i = 0; i < offices->count(); ++i)
        items << offices->itemText(i);
    // The department's offices, then the authorised residential one.
    EXPECT_EQ(items.size(), 3);
    EXPECT_TRUE(items.contains("03 翠湖苑"));
    EXPECT_EQ(offices->currentIndex(), -1);
    EXPECT_EQ(c<QComboBox>("Combo3")->currentText(), "现金");
    EXPECT_EQ(c<QComboBox>("Combo4")->currentText(), "FP01 增值税普通发票");

    pick(offices, "01 ");
    ASSERT_EQ(tree()->topLevelItemCount(), 3);
    QTreeWidgetItem *garage1 = tree()->topLevelItem(0);
    EXPECT_EQ(garage1->text(0), "1 地下一层车库");
    QStringList payers;
    for (int i = 0; i < garage1->childCount(); ++i)
        payers << garage1->child(i)->text(0);
    // Without a space first; the cancelled registration 5 is not there.
    EXPECT_EQ(payers, (QStringList{" 【粤B1A007】  冯刚", " 【粤B1A008】  陈静", "005 【粤B1A001】  郑浩",
                                   "007 【粤B1A002】  黄丽", "008 【粤B1A003】  周涛", "009 【粤B1A004】  吴斌",
                                   "017 【粤B1A006】  钱程", "019 【粤B1A016】  陈建国",
                                   "032 【粤B1A017】  何平"}));
    EXPECT_EQ(c<QComboBox>("Combo6")->currentText(), "张敏");

    clickNode(tree(), "005 ");
    auto *row = c<FlexGrid>("MSFlexGrid2");
    EXPECT_EQ(row->textMatrix(1, 1), "粤B1A001");
    EXPECT_EQ(row->textMatrix(1, 13), "1");
    EXPECT_EQ(text("Text5(0)"), "郑浩【粤B1A001】");
    EXPECT_EQ(column(grid1(), 6), (QStringList{"202609", "202610", "202611", "202612", "202701"}));
    EXPECT_EQ(column(grid1(), 7).first(), "300.00");
    EXPECT_EQ(grid1()->textMatrix(1, 8), "2026-09-05");
    EXPECT_EQ(w->tickOf(1), Tick::Collected);
    EXPECT_EQ(w->tickOf(2), Tick::Selected);
    EXPECT_EQ(w->tickOf(4), Tick::Selected);
    EXPECT_EQ(w->tickOf(5), Tick::Empty);
    EXPECT_EQ(grid1()->rowData(2).toLongLong(), w->state().receivables.at(1).ZJ_ID);
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_EQ(c<QLabel>("Label1(11)")->text(), "停车费已缴纳到 2026-09");
    // One line of three months at 6 %.
    ASSERT_EQ(grid3()->rows(), 2);
    EXPECT_EQ(grid3()->textMatrix(1, 0), "月租停车费");
    EXPECT_EQ(grid3()->textMatrix(1, 1), "202610,202611,202612");
    EXPECT_EQ(grid3()->textMatrix(1, 3), "3");
    EXPECT_EQ(grid3()->textMatrix(1, 5), "900.00");
    EXPECT_EQ(grid3()->textMatrix(1, 6), "0.06");
    EXPECT_EQ(grid3()->textMatrix(1, 14), "283.018868");
    EXPECT_EQ(text("Text1(1)"), "900.00");
    EXPECT_EQ(text("Text1(2)"), "849.06");
    EXPECT_EQ(text("Text1(3)"), "50.94");

    // A garage node empties the grids and keeps the total.
    clickNode(tree(), "1 地下");
    EXPECT_EQ(grid1()->rows(), 1);
    EXPECT_EQ(grid3()->rows(), 1);
    EXPECT_EQ(text("Text2"), "900.00");
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

// The status bar's date and time follow the clock.
TEST_P(WindowTest, StatusBarClockTicks)
{
    open();
    EXPECT_EQ(text("StatusBar1.Panel(7)"), "2026-12-14");
    EXPECT_EQ(text("StatusBar1.Panel(8)"), "09:30");
    clock_::setFixed(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
    auto *timer = w->findChild<QTimer *>(QStringLiteral("StatusClock"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(text("StatusBar1.Panel(7)"), "2026-12-15");
    EXPECT_EQ(text("StatusBar1.Panel(8)"), "00:01");
}

TEST_P(WindowTest, EachReceivableIsListedOnce)
{
    // The 临时停车费 of the latest paid month is still due: both reads return it.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL WHERE DJ_ID = 3 AND ZJ_LX = '0303' AND ZJ_CNY = '202610'"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "008 ");
    EXPECT_EQ(column(grid1(), 6), (QStringList{"202610", "202610", "202611", "202611", "202612", "202612"}));
    EXPECT_EQ(text("Text2"), "750.00");
    EXPECT_EQ(grid3()->textMatrix(1, 0), "临时停车费");
    EXPECT_EQ(grid3()->textMatrix(1, 1), "202610,202611,202612");

    // Paid ahead: the latest paid month is also one from the current month on.
    clickNode(tree(), " 【粤B1A007】");
    EXPECT_EQ(column(grid1(), 6), (QStringList{"202703", "202612", "202701", "202702"}));
    EXPECT_EQ(text("Text2"), "0.00");
    EXPECT_EQ(c<QLabel>("Label1(11)")->text(), "停车费已缴纳到 2027-03");
}

// An unpaid month a settlement wrote off (its settlement date set) is no
// longer due: it is not listed for collection, and the write-back refuses it
// should a window still show it.
TEST_P(WindowTest, AMonthWrittenOffBySettlementIsNotOffered)
{
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ? WHERE DJ_ID = 3 AND ZJ_CNY = '202612'"),
        {db::dateValue(QDate(2026, 12, 1)), db::dateValue(QDate(2026, 12, 14))});
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "008 ");
    EXPECT_EQ(column(grid1(), 6), (QStringList{"202610", "202610", "202611", "202611"}));
    EXPECT_EQ(text("Text2"), "350.00");
}

// After a click on a garage node the total still reads the last payer's
// figure, but no payer is on screen: no way of collecting records anything,
// and no bill number is spent for nobody.
TEST_P(WindowTest, NothingIsRecordedWithoutAPayerOnScreen)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    clickNode(tree(), "1 地下");
    ui::click(w, QStringLiteral("Command2"));
    ASSERT_TRUE(c<QFrame>("Picture4")->isVisible());
    pick(c<QComboBox>("Combo4"), "FP01 ");
    auto *record = c<QCheckBox>("Check6");
    record->setChecked(true);
    Q_EMIT record->clicked(true);
    pick(c<QComboBox>("Combo5"), "FP2026-0101");
    pick(c<QComboBox>("Combo3"), "现金");
    // Whatever total the panel shows, nothing of the last payer is collected.
    c<QLineEdit>("Text1(1)")->setText(QStringLiteral("900.00"));
    shown.clear();
    for (int i = 0; i < 4; ++i)
        shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), QStringList{"没有选择任何收费项目，请至少选择一个收费项目!"});
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012004' AND 开票日期 IS NOT NULL")).toInt(), 0);
}

TEST_P(WindowTest, TickUntickAndTheSkippedMonth)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    clickRow(grid1(), 3);   // untick 202611
    EXPECT_EQ(w->tickOf(3), Tick::Empty);
    EXPECT_EQ(text("Text2"), "600.00");
    EXPECT_EQ(grid3()->textMatrix(1, 1), "202610,202612");
    EXPECT_EQ(grid3()->textMatrix(1, 3), "2");

    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "您遗漏202611这份账单，请核对！");
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());

    clickRow(grid1(), 1);   // a collected month stays as it is
    EXPECT_EQ(w->tickOf(1), Tick::Collected);
    clickRow(grid1(), 3);
    clickRow(grid1(), 5);   // a later month may be ticked too
    EXPECT_EQ(text("Text2"), "1200.00");
    EXPECT_EQ(grid3()->textMatrix(1, 3), "4");
    shown.clear();
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_TRUE(shown.texts().isEmpty());
    EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());
    // A click on the grid closes the panel again.
    clickRow(grid1(), 5);
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
    // So does Esc from any box of the panel, as its close button does.
    clickRow(grid1(), 5);
    ui::click(w, QStringLiteral("Command2"));
    ASSERT_TRUE(c<QFrame>("Picture4")->isVisible());
    c<QLineEdit>("Text5(0)")->setFocus();
    QTest::keyClick(c<QLineEdit>("Text5(0)"), Qt::Key_Escape);
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
    clickRow(grid1(), 5);

    for (int r = 2; r <= 4; ++r)
        clickRow(grid1(), r);
    EXPECT_EQ(text("Text2"), "0.00");
    EXPECT_EQ(grid3()->rows(), 1);
    EXPECT_EQ(text("Text1(1)"), "0");
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_EQ(shown.last(), "请选择要收费的记录");
}

TEST_P(WindowTest, BillTypesBooksAndLineLimits)
{
    sql(QStringLiteral("UPDATE 票据类型 SET 行数 = 1 WHERE 票据类型代号 = 'SJ01'"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "008 ");   // two items: two lines
    ASSERT_EQ(grid3()->rows(), 3);
    EXPECT_EQ(text("Text2"), "700.00");

    pick(c<QComboBox>("Combo4"), "SJ01 ");
    EXPECT_EQ(shown.last(), "您所选发票只能输入1个收费项目");
    EXPECT_EQ(grid3()->rows(), 2);
    EXPECT_EQ(w->tickOf(4), Tick::Selected);   // refused rows stay ticked

    // A type printed through an export file shows its note and unticks
    // "无需打印票据".
    auto *record = c<QCheckBox>("Check6");
    record->setChecked(true);
    Q_EMIT record->clicked(true);
    pick(c<QComboBox>("Combo4"), "ZD01 ");
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(c<QLabel>("Label1(25)")->text(), "【注】采用打印文件导出方式打印票据。");
    EXPECT_FALSE(c<QComboBox>("Combo5")->isEnabled());
    EXPECT_EQ(grid3()->rows(), 3);

    // Recording a numbered bill: the department's open books, then a book's
    // free numbers.
    pick(c<QComboBox>("Combo4"), "FP01 ");
    record->setChecked(true);
    Q_EMIT record->clicked(true);
    auto *books = c<QComboBox>("Combo5");
    QStringList bookTexts;
    for (int i = 0; i < books->count(); ++i)
        bookTexts << books->itemText(i);
    EXPECT_EQ(bookTexts, (QStringList{"FP2026-0101 增值税普通发票", "FP2026-0102 增值税普通发票"}));
    EXPECT_EQ(c<QLabel>("Label1(25)")->text(), "【注】采用打印文件导出方式打印票据。");   // the last note stays
    pick(books, "FP2026-0101");
    EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00012004");
    EXPECT_EQ(c<QComboBox>("Combo8")->count(), 17);

    // "不记录票据信息": the lines follow the ticks too, so that the panel's
    // lines and totals are those of the months ticked.
    pick(c<QComboBox>("Combo4"), "不记录票据信息");
    ASSERT_EQ(grid3()->rows(), 3);
    clickRow(grid1(), grid1()->rows() - 1);
    EXPECT_EQ(text("Text2"), text("Text1(1)"));
    Money lines;
    for (int r = 1; r < grid3()->rows(); ++r)
        lines += *Money::parse(grid3()->textMatrix(r, 5));
    EXPECT_EQ(lines.toString(2), text("Text1(1)"));
}

// The bill types (a department's own custom formats) and the 开票人 and
// 收款人 lists are those of the payer's department: another office chosen
// while the payer is on screen changes neither; another payer does.
TEST_P(WindowTest, BillTypesAndStaffFollowThePayersDepartment)
{
    open();
    const auto items = [&](const char *name) {
        QStringList out;
        auto *combo = c<QComboBox>(QString::fromUtf8(name));
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    pick(c<QComboBox>("Combo9"), "03 ");
    clickNode(tree(), "006 ");
    ASSERT_EQ(w->state().payerDeptCode, "D02");
    EXPECT_TRUE(items("Combo4").contains("CHTC 翠湖停车收据"));
    EXPECT_FALSE(items("Combo4").contains("BJTC 滨江停车收据"));
    EXPECT_EQ(items("Combo6"), (QStringList{"张敏", "王芳"}));
    EXPECT_EQ(items("Combo7"), (QStringList{"张敏", "王芳"}));
    // A name chosen stays chosen while the department has it.
    pick(c<QComboBox>("Combo6"), "王芳");

    // Office 01 in the list, the 翠湖苑 payer on screen.
    pick(c<QComboBox>("Combo9"), "01 ");
    EXPECT_TRUE(items("Combo4").contains("CHTC 翠湖停车收据"));
    EXPECT_FALSE(items("Combo4").contains("BJTC 滨江停车收据"));
    EXPECT_EQ(items("Combo6"), (QStringList{"张敏", "王芳"}));
    EXPECT_EQ(c<QComboBox>("Combo6")->currentText(), "王芳");

    // A payer of 01: D01's formats and staff.
    clickNode(tree(), "005 ");
    EXPECT_TRUE(items("Combo4").contains("BJTC 滨江停车收据"));
    EXPECT_FALSE(items("Combo4").contains("CHTC 翠湖停车收据"));
    EXPECT_EQ(items("Combo6"), (QStringList{"张敏", "张敏", "李强"}));
    EXPECT_EQ(c<QComboBox>("Combo6")->currentText(), "张敏");
    EXPECT_EQ(c<QComboBox>("Combo4")->currentText(), "FP01 增值税普通发票");
}

TEST_P(WindowTest, CustomNumbersAndPaymentMethods)
{
    sql(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES ('扫码支付接口URL', 'http://127.0.0.1:1/pay')"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");

    // A scan-to-pay method with a configured service takes the money first.
    auto *online = c<QPushButton>("Command16");
    auto *confirm = c<QPushButton>("Command12");
    pick(c<QComboBox>("Combo3"), "微信支付");
    EXPECT_TRUE(online->isEnabled());
    EXPECT_FALSE(confirm->isEnabled());
    pick(c<QComboBox>("Combo3"), "现金");
    EXPECT_FALSE(online->isEnabled());
    EXPECT_TRUE(confirm->isEnabled());

    // The department's own format: no books; the number is made at issue.
    auto *record = c<QCheckBox>("Check6");
    pick(c<QComboBox>("Combo4"), "BJTC ");
    EXPECT_EQ(c<QLabel>("Label1(25)")->text(), "【注】自定义票据格式，将采用打印票据模式处理。");
    record->setChecked(true);
    Q_EMIT record->clicked(true);
    EXPECT_EQ(c<QComboBox>("Combo5")->count(), 0);
    EXPECT_FALSE(online->isEnabled());
    const QString id = w->获取自定义编号();
    EXPECT_EQ(c<QComboBox>("Combo5")->currentText(), "BJTC 自定义票据");
    EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00000001");
    const auto row = db::first(QStringLiteral("SELECT 入库单编号, 开票部门编号 FROM 票据 WHERE ID = ?"), {id.toLongLong()});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text("入库单编号"), "BJTC");
    EXPECT_EQ(row->text("开票部门编号"), "D01");
}

TEST_P(WindowTest, ARowWithoutALineTakesNothingOffAnotherLine)
{
    sql(QStringLiteral("UPDATE 票据类型 SET 行数 = 1 WHERE 票据类型代号 = 'SJ01'"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "008 ");
    pick(c<QComboBox>("Combo4"), "SJ01 ");
    // Rows 3 and 5 (月租停车费) are on the one line; 4 and 6 (临时停车费) are
    // ticked without one.
    ASSERT_EQ(grid3()->rows(), 2);
    clickRow(grid1(), 3);
    clickRow(grid1(), 5);
    EXPECT_EQ(grid3()->rows(), 1);
    clickRow(grid1(), 4);   // untick: nothing to take off
    clickRow(grid1(), 4);   // tick: now it gets the line
    ASSERT_EQ(grid3()->rows(), 2);
    EXPECT_EQ(grid3()->textMatrix(1, 3), "1");
    clickRow(grid1(), 6);   // untick a row that never had a line
    ASSERT_EQ(grid3()->rows(), 2);
    EXPECT_EQ(grid3()->textMatrix(1, 3), "1");
    EXPECT_EQ(grid3()->textMatrix(1, 1), "202611");
    EXPECT_EQ(text("Text2"), "50.00");
}

TEST_P(WindowTest, PayerSearch)
{
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 牌照号 = '粤B1A003' WHERE 登记ID = 6"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    ui::click(w, QStringLiteral("Command6"));
    EXPECT_TRUE(c<QWidget>("Frame1(1)")->isVisible());
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("粤B1A003"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid2")->textMatrix(1, 13), "3");
    EXPECT_EQ(c<QPushButton>("Command1")->text(), "下一个");
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid2")->textMatrix(1, 13), "6");
    EXPECT_EQ(tree()->currentItem()->text(0), "017 【粤B1A003】  钱程");
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), "没有匹配的登记信息");
    EXPECT_EQ(c<QPushButton>("Command1")->text(), "检索");

    // Another field restarts the search; a partial text finds nothing.
    pick(c<QComboBox>("Combo1"), "车主姓名");
    EXPECT_EQ(c<QLabel>("Label1(2)")->text(), "车主姓名");
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("黄"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), "没有匹配的登记信息");
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("黄丽"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid2")->textMatrix(1, 13), "2");
    ui::click(w, QStringLiteral("Command7"));
    EXPECT_FALSE(c<QWidget>("Frame1(1)")->isVisible());
}

// The search box opens empty, also after a collection was recorded.
TEST_P(WindowTest, TheSearchBoxOpensEmpty)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    ui::click(w, QStringLiteral("Command6"));
    EXPECT_EQ(text("Text1(0)"), "");
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("粤B1A00"));
    ui::click(w, QStringLiteral("Command7"));
    ui::click(w, QStringLiteral("Command6"));
    EXPECT_EQ(text("Text1(0)"), "");

    clickNode(tree(), "005 ");
    ui::click(w, QStringLiteral("Command2"));
    w->state().issuedBill = {QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), QStringLiteral("200004")};
    ASSERT_TRUE(w->票据最终处理()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(text("Text1(0)"), "");
}

// What the cashier types about one payer (tax number, account, remark, the
// e-invoice's phone and mail) never reaches another payer's bill; the
// cashier's own choices stay.
TEST_P(WindowTest, APayersTextsStayWithThatPayer)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    ui::click(w, QStringLiteral("Command2"));
    const char *typed[] = {"Text5(1)", "Text5(3)", "Text5(4)", "Text6(0)", "Text6(1)"};
    for (const char *box : typed)
        ui::setText(w, QString::fromUtf8(box), QStringLiteral("郑浩的") + QString::fromUtf8(box));
    pick(c<QComboBox>("Combo3"), "微信支付");
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);

    // Folding through the garage node and back to the same payer keeps them.
    clickNode(tree(), "1 地下");
    clickNode(tree(), "005 ");
    EXPECT_EQ(text("Text5(1)"), "郑浩的Text5(1)");

    clickNode(tree(), "007 ");
    EXPECT_EQ(text("Text5(0)"), "黄丽【粤B1A002】");
    for (const char *box : typed)
        EXPECT_EQ(text(box), "") << box;
    EXPECT_EQ(c<QComboBox>("Combo3")->currentText(), "微信支付");
    EXPECT_TRUE(check6->isChecked());
    EXPECT_EQ(c<QComboBox>("Combo4")->currentText(), "FP01 增值税普通发票");

    // 黄丽's bill, recorded without printing, carries nothing of 郑浩's.
    pick(c<QComboBox>("Combo3"), "现金");
    ui::click(w, QStringLiteral("Command2"));
    pick(c<QComboBox>("Combo5"), "FP2026-0101");
    ASSERT_EQ(c<QComboBox>("Combo8")->currentText(), "00012004");
    shown.answer(msg::Yes);   // 确定无需打印发票？
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    ASSERT_TRUE(bill.has_value());
    EXPECT_EQ(bill->toInt("DJ_ID"), 2);
    EXPECT_EQ(bill->text("付款人"), "黄丽【粤B1A002】");
    for (const char *column : {"税号", "账号", "备注"})
        EXPECT_TRUE(bill->isNull(QString::fromUtf8(column))) << column << " " << bill->text(QString::fromUtf8(column)).toStdString();

    // The search finds another payer: the same rule.
    ui::setText(w, QStringLiteral("Text5(1)"), QStringLiteral("91440300黄丽"));
    ui::click(w, QStringLiteral("Command6"));
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("粤B1A001"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(text("Text5(0)"), "郑浩【粤B1A001】");
    EXPECT_EQ(text("Text5(1)"), "");
}

// The prepaid frame speaks of the payer on screen: another payer starts
// with no period and nothing announced.
TEST_P(WindowTest, AnotherPayerStartsWithoutAPrepaidPeriod)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    ui::click(w, QStringLiteral("Option1(0)"));
    ASSERT_EQ(text("Label1(5)"), "需生成2份账单");
    ui::click(w, QStringLiteral("Option1(3)"));
    ui::setText(w, QStringLiteral("Text4"), QStringLiteral("0"));
    Q_EMIT c<QLineEdit>("Text4")->textEdited(QStringLiteral("0"));
    ASSERT_EQ(text("Label1(5)"), "自定义预缴月数必须是1到120之间的整数");

    clickNode(tree(), "007 ");
    EXPECT_EQ(text("Label1(5)"), "无需生成账单");
    EXPECT_FALSE(c<QPushButton>("Command4")->isEnabled());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(c<QAbstractButton>(QStringLiteral("Option1(%1)").arg(i))->isChecked()) << i;
}

// Notices come with one OK button; only questions offer 是 and 否.
TEST_P(WindowTest, NoticesHaveOneButton)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    ui::click(w, QStringLiteral("Command2"));
    auto lastButtons = [&] {
        return shown.shown().isEmpty() ? msg::Buttons::YesNo : shown.shown().last().buttons;
    };

    // No bill number chosen.
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    pick(c<QComboBox>("Combo5"), "FP2026-0101");
    c<QComboBox>("Combo8")->setCurrentIndex(-1);
    shown.clear();
    shown.answer(msg::Yes);   // 确定无需打印发票？
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.last(), "请选择票据");
    EXPECT_EQ(lastButtons(), msg::Buttons::Ok);

    // No payment method.
    c<QComboBox>("Combo3")->setCurrentIndex(-1);
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.last(), "请选择收款方式!");
    EXPECT_EQ(lastButtons(), msg::Buttons::Ok);

    // A closed period.
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
    shown.clear();
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.last(), "该月已封帐,不能收款!");
    EXPECT_EQ(lastButtons(), msg::Buttons::Ok);
    // None of them recorded anything.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")).toInt(), 9);
}

// "不记录票据信息" prints nothing: the question says so, and 否 leaves
// everything as it was.
TEST_P(WindowTest, CollectingWithoutABillAsksAboutThat)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    clickNode(tree(), "005 ");
    ui::click(w, QStringLiteral("Command2"));
    auto *types = c<QComboBox>("Combo4");
    pick(types, "不记录票据信息");
    ASSERT_FALSE(c<QCheckBox>("Check6")->isChecked());
    const QString question = QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？");
    auto collected = [] {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")).toInt();
    };
    const int before = collected();

    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), QStringList{question});
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_EQ(shown.shown().first().buttons, msg::Buttons::YesNo);
    EXPECT_TRUE(shown.shown().first().defaultNo) << "Enter alone would record the collection";
    EXPECT_EQ(collected(), before);
    EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());

    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), (QStringList{question, "收款记录处理完成！"}));
    EXPECT_EQ(collected(), before + 3);
}

// A server restarted while the window is open (its session ended, on
// PostgreSQL): choosing the payer and collecting work the first time, each
// on a session opened anew.
TEST_P(WindowTest, ACollectionAfterTheServerSessionWasLostWorksTheFirstTime)
{
    if (!isPostgres())
        GTEST_SKIP() << "a server session";
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    server_session::endProgramSession();
    clickNode(tree(), "005 ");
    EXPECT_TRUE(shown.shown().isEmpty()) << shown.texts().join(u'\n').toStdString();
    ASSERT_EQ(grid1()->rows(), 6);
    ui::click(w, QStringLiteral("Command2"));
    pick(c<QComboBox>("Combo4"), "不记录票据信息");
    const int before =
        db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")).toInt();
    server_session::endProgramSession();
    shown.clear();
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), (QStringList{"不记录票据信息：只记录收款，不打印票据。是否继续？", "收款记录处理完成！"}));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")).toInt(),
              before + 3);
}

TEST_P(WindowTest, OfficeWithoutDepartmentKeepsTheTree)
{
    sql(QStringLiteral("UPDATE 设置管理处 SET 对应部门代号 = NULL WHERE GYD_DH = '03'"));
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    pick(c<QComboBox>("Combo9"), "03 ");
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_EQ(shown.shown().last().text, "管理处对应的部门没有设置，请检查！");
    EXPECT_EQ(shown.shown().last().title, "系统提示");
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    // A payer of the tree kept is 01's, with 01's department, whatever
    // the list shows.
    clickNode(tree(), "005 ");
    EXPECT_EQ(w->state().payerOfficeText, "01 滨江花园");
    EXPECT_EQ(w->state().payerDeptCode, "D01");
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid2")->textMatrix(1, 6), "01 滨江花园");
    EXPECT_EQ(grid1()->textMatrix(1, 2), "01 滨江花园");
}

TEST_P(WindowTest, AFailingReadIsReportedAndTheWindowStays)
{
    open();
    pick(c<QComboBox>("Combo9"), "01 ");
    db::failStatementAfter(1);
    clickNode(tree(), "005 ");
    db::failStatementAfter(0);
    ASSERT_FALSE(shown.shown().isEmpty());
    EXPECT_TRUE(shown.last().startsWith("出现错误(")) << shown.last().toStdString();
    clickNode(tree(), "005 ");
    EXPECT_EQ(grid1()->rows(), 6);
}

// Both dates of the invoice panel are stored with a collection recorded
// without printing: a typed date is taken whole or refused with a message
// naming the box, which keeps its date; the bill and the months carry the
// date the box shows, never a corrected one.
TEST_P(WindowTest, ATypedDateIsTakenWholeOrRefused)
{
    sql(QStringLiteral("DELETE FROM 封帐"));   // so that February may be collected
    const QDate kept(2026, 12, 10);
    const struct
    {
        const char *typed, *payer;
        QDate taken;   // invalid: refused, the box keeps its date
    } cases[] = {
        {"2026-02-30", "005 ", {}},
        {"2026-11-31", "007 ", {}},
        {"2026-02-28", "008 ", QDate(2026, 2, 28)},
        {"2026/2/29", "017 ", {}},
    };
    open();
    w->activateWindow();
    pick(c<QComboBox>("Combo9"), "01 ");
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        clickNode(tree(), QString::fromLatin1(k.payer));
        ui::click(w, QStringLiteral("Command2"));
        auto *check6 = c<QCheckBox>("Check6");
        check6->setChecked(true);
        Q_EMIT check6->clicked(true);
        pick(c<QComboBox>("Combo5"), "FP2026-0101");
        const QString number = c<QComboBox>("Combo8")->currentText();
        ASSERT_FALSE(number.isEmpty());
        const QDate want = k.taken.isValid() ? k.taken : kept;
        for (const char *name : {"DTPicker1", "DTPicker2"}) {
            auto *box = c<QDateEdit>(QString::fromLatin1(name));
            box->setDate(kept);
            box->setFocus();
            shown.clear();
            QTest::keyClicks(box, QString::fromLatin1(k.typed));
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(box->date(), want) << name;
            if (k.taken.isValid())
                EXPECT_TRUE(shown.texts().isEmpty()) << name << " " << shown.texts().join(u'|').toStdString();
            else
                EXPECT_EQ(shown.last(), QByteArray(name) == "DTPicker1" ? "收款日期非法" : "开票日期非法") << name;
        }
        shown.clear();
        shown.answer(msg::Yes);   // 确定无需打印发票？
        ui::click(w, QStringLiteral("Command12"));
        ASSERT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
        const auto bill = db::first(QStringLiteral("SELECT 收款日期, 开票日期 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = ?"),
                                    {number});
        ASSERT_TRUE(bill.has_value());
        EXPECT_EQ(bill->date(QStringLiteral("收款日期")), want);
        EXPECT_EQ(bill->date(QStringLiteral("开票日期")), want);
        const QList<db::Row> months = db::select(
            QStringLiteral("SELECT ZJ_SKRQ FROM WYZJ WHERE 票据入库单编号 = 'FP2026-0101' AND 发票号码 = ?"), {number});
        ASSERT_FALSE(months.isEmpty());
        for (const db::Row &m : months)
            EXPECT_EQ(m.date(QStringLiteral("ZJ_SKRQ")), want);
    }
}

VT_DB_TESTS(WindowTest);

// Statements an office and a payer cost, however many registrations and
// months there are.
class WindowCostTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loginAsCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        sql(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '大社区', 'D01', 0)"));
        sql(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 对应科目) VALUES ('0301', '月租停车费', '6001')"));
        sql(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 对应科目) VALUES ('0303', '临时停车费', '6001')"));
        for (int g = 1; g <= 4; ++g)
            sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, Sc) VALUES ('01', ?, ?, 600, '0301', 0)"),
                {QString::number(g), QStringLiteral("车库%1").arg(g)});
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::processEvents();
        DbTest::TearDown();
    }
    void addRegistrations(int from, int to)
    {
        db::Transaction t;
        for (int i = from; i <= to; ++i)
            sql(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 牌照号, 车主姓名) VALUES ('01', ?, ?, ?, ?)"),
                {QString::number(i % 4 + 1), QStringLiteral("%1").arg(i, 3, 10, QChar(u'0')),
                 QStringLiteral("粤B%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("车主%1").arg(i)});
        t.commit();
    }
    void addMonths(qint64 登记ID, int firstYear, int years)
    {
        db::Transaction t;
        for (int y = firstYear; y < firstYear + years; ++y)
            for (int m = 1; m <= 12; ++m)
                for (const char *item : {"0301", "0303"})
                    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (?, ?, ?, 300, ?)"),
                        {登记ID, QString::fromLatin1(item), QStringLiteral("%1%2").arg(y).arg(m, 2, 10, QChar(u'0')),
                         y < 2026 ? db::dateValue(QDate(y, m, 5)) : QVariant()});
        t.commit();
    }
    qint64 openAndChooseOffice()
    {
        delete w;
        db::resetStatementCount();
        w = new frm停车费收费;
        pick(ui::control<QComboBox>(w, QStringLiteral("Combo9")), QStringLiteral("01 "));
        return db::statementCount();
    }
    qint64 choosePayer(const QString &plate)
    {
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        db::resetStatementCount();
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).contains(plate))
                Q_EMIT tree->itemClicked(*it, 0);
        return db::statementCount();
    }
    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
};

TEST_P(WindowCostTest, FixedStatementsForAnOfficeAndAPayer)
{
    addRegistrations(1, 20);
    const qint64 small = openAndChooseOffice();
    addRegistrations(21, 2000);
    const qint64 large = openAndChooseOffice();
    EXPECT_EQ(large, small);
    EXPECT_LE(large, 12);
    auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    int payers = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        payers += tree->topLevelItem(i)->childCount();
    EXPECT_EQ(payers, 2000);

    addMonths(1, 2026, 1);
    addMonths(2, 2016, 11);   // ten years collected, one due
    const qint64 oneYear = choosePayer(QStringLiteral("粤B00001"));
    EXPECT_EQ(w->state().receivables.size(), 24);
    const qint64 elevenYears = choosePayer(QStringLiteral("粤B00002"));
    EXPECT_EQ(w->state().receivables.size(), 24 + 2);   // the last paid month's two rows, then the due year
    EXPECT_EQ(elevenYears, oneYear);
    EXPECT_LE(elevenYears, 4);   // with the payer's overcharges to pay back
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

// The garages of the tree come in the order of their codes as numbers.
TEST_P(WindowCostTest, TheTreeListsGaragesByTheirCodesAsNumbers)
{
    for (int g = 10; g <= 11; ++g)
        sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, Sc) VALUES ('01', ?, ?, 600, '0301', 0)"),
            {QString::number(g), QStringLiteral("车库%1").arg(g)});
    openAndChooseOffice();
    auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
    QStringList garages;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        garages << tree->topLevelItem(i)->text(0);
    ASSERT_EQ(garages.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(garages.at(i).contains(QStringLiteral("车库%1").arg(i < 4 ? i + 1 : i + 6))) << garages.join(u',').toStdString();
}

VT_DB_TESTS(WindowCostTest);
