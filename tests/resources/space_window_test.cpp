// The space window driven through its controls, offscreen, on both engines:
// the garage list and the plan, selection and popup, the edit panel with its
// history, saving and deleting, and the category editor.
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/CW车位设置.h"
#include "resources/ownership_categories.h"
#include "resources/register_windows.h"
#include "shell/window_registry.h"
#include "support/test_db.h"
#include "support/ui.h"
#include "other_workstation.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QFontMetrics>
#include <QTest>
#include <memory>
#include <tuple>
#include <QTextEdit>
#include <QTableWidgetItem>

namespace {

// kGreen and kBlue are built from the same colour values the fixture stores for 业主产权 and 开发商产权
// (12648384 and 16761024 in decimal). kWhite is what cells of no known category show.
const QColor kGreen = categories::colorOf(0x00C0FFC0);
const QColor kBlue = categories::colorOf(0x00FFC0C0);
const QColor kWhite(255, 255, 255);

// Selects the first item whose text starts with the prefix. It emits activated by hand because
// setCurrentIndex does not emit it, and the window reacts to activation. A failed ASSERT here ends
// only this helper, not the calling test.
void pick(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
    QCoreApplication::processEvents();
}

// The window goes first, with the popups its combos and calendar own; the
// general reset deletes every top-level widget in one list and would then
// meet those popups again.
void closeSpaceWindow()
{
    // Deleting a null pointer is a no-op, so this also runs when the test never opened the window.
    delete windows::findOpen<CW车位设置>();
    QCoreApplication::processEvents();
}


// The controls a user sees inside `container`, with their rectangles in its
// coordinates: a plain QWidget that only groups others is looked into, every
// other visible widget counts whole.
void collectControls(QWidget *container, QWidget *parent, QList<QPair<QWidget *, QRect>> &out)
{
    // Children that are windows or hidden relative to the container are skipped, so popups and
    // closed panels do not count. Only widgets of the exact class QWidget are descended into;
    // subclasses are taken whole.
    for (QObject *o : parent->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (!c || c->isWindow() || !c->isVisibleTo(container))
            continue;
        if (QByteArray(c->metaObject()->className()) == "QWidget") {
            collectControls(container, c, out);
            continue;
        }
        out.append({c, QRect(c->mapTo(container, QPoint(0, 0)), c->size())});
    }
}

// Every pair of controls of `container` that overlap, and every control that
// reaches out of it, as "name/name" texts.
QStringList overlaps(QWidget *container, const QList<QWidget *> &skip = {})
{
    QList<QPair<QWidget *, QRect>> controls;
    collectControls(container, container, controls);
    // Label text names unnamed labels, so a failure message points at the visible caption rather
    // than a bare class name.
    auto name = [](QWidget *w) {
        const QString own = w->objectName();
        if (!own.isEmpty())
            return own;
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return QString::fromLatin1(w->metaObject()->className());
    };
    QStringList found;
    // Each pair is compared once (j > i). Skipped widgets are left out of both the outside check
    // and the pair check.
    for (int i = 0; i < controls.size(); ++i) {
        if (skip.contains(controls.at(i).first))
            continue;
        if (!container->rect().contains(controls.at(i).second))
            found << name(controls.at(i).first) + QStringLiteral(" (outside)");
        for (int j = i + 1; j < controls.size(); ++j)
            if (!skip.contains(controls.at(j).first) && controls.at(i).second.intersects(controls.at(j).second))
                found << name(controls.at(i).first) + u'/' + name(controls.at(j).first);
    }
    return found;
}

class SpaceWindowTest : public DbTest
{
protected:
    // The window is closed before the base teardown runs its general reset.
    void TearDown() override
    {
        closeSpaceWindow();
        DbTest::TearDown();
    }
    // The department D03 matches the 对应部门代号 of both offices, which is why both appear in the
    // office list. The fixed clock gives the date an empty calendar box opens on. Office 04 has no
    // garages. Garage 1 holds 25 spaces with the prefix B1, garage 2 has capacity 0, and garage 10
    // holds 2000.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1001");
        gDeptCode = QStringLiteral("D03");
        gHasSpecialAudit = false;
        clock_::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)));
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('03', '翠湖苑', 'D03', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('04', '空管理处', 'D03', 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 车位编号字, Sc) VALUES ('03', '1', '地下车库', 25, 'B1', 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '2', '空车库', 0, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '10', '地面车场', 2000, 0)",
            "INSERT INTO 车型 (车型, Sc) VALUES ('小型车', 0)",
            "INSERT INTO 车型 (车型, Sc) VALUES ('大型车', 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '车位管理费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P02', '停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('W01', '水费', '物业收费')",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('业主产权', 12648384, 1)",
            "INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('开发商产权', 16761024, 0)",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
        m_space1 = addSpace(QStringLiteral("001"), QStringLiteral("业主产权"), QStringLiteral("张三"), QStringLiteral("贵宾1"));
        // Fills the charge fields of space 001 so the panel's load of each one can be checked.
        sql(QStringLiteral("UPDATE 车位说明表 SET 收费标准 = 300, 自用 = 1, 收费项目 = 'P02', 费用 = 120.5, "
                           "车牌号 = '粤B12345', ZH_ID = 'CH01', 购买时间 = '2019-05-01' WHERE ID = ?"),
            {m_space1});
        addSpace(QStringLiteral("005"), QStringLiteral("开发商产权"));
        addSpace(QStringLiteral("5"), QStringLiteral("业主产权"));     // same cell as 005, read later
        addSpace(QStringLiteral("A12"), QStringLiteral("业主产权"));   // no leading number
        addSpace(QStringLiteral("010"), QStringLiteral("已改名类别"));  // no such category: white
    }

    // Inserts a space in office 03 with type 小型车. Empty owner and name become null, and the garage
    // defaults to 1.
    qint64 addSpace(const QString &number, const QString &category, const QString &owner = {},
                    const QString &name = {}, const QString &garage = QStringLiteral("1"))
    {
        return db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称, 车型, 产权类别, 产权人, Sc) "
                                         "VALUES ('03', ?, ?, ?, '小型车', ?, ?, 0)"),
                          {garage, number, db::textOrNull(name), category, db::textOrNull(owner)}, QStringLiteral("ID"));
    }
    // Periods added here have 自用 1 and item P01, which the history tests read back in the panel.
    qint64 addOwnership(qint64 space, const QString &owner, const QVariant &since)
    {
        return db::insert(QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人, 购买时间, 自用, 收费项目) VALUES (?, ?, ?, 1, 'P01')"),
                          {space, owner, since}, QStringLiteral("ID"));
    }
    qint64 count(const QString &table)
    {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    CW车位设置 *open()
    {
        auto *w = windows::single<CW车位设置>();
        w->resize(1180, 760);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    // The office items start with the code and a space, so "03 " cannot match a longer code that
    // begins with 03.
    void chooseOffice(CW车位设置 *w, const QString &code)
    {
        pick(ui::control<QComboBox>(w, "Combo1(0)"), code + u' ');
    }
    // Garage items read "[code] name". The bracket keeps "1" from also matching "[10]", and
    // exactly one match is required. itemClicked is emitted by hand because setCurrentItem does
    // not emit it.
    void chooseGarage(CW车位设置 *w, const QString &code)
    {
        auto *list = ui::control<QListWidget>(w, "Combo1(1)");
        const auto found = list->findItems(u'[' + code + u']', Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.first());
        Q_EMIT list->itemClicked(found.first());
        QCoreApplication::processEvents();
    }
    // EXPECT rather than ASSERT because the helper returns a value; a missing cell falls back to a
    // default position and the caller's check then fails.
    plan::CellPos cellOf(CW车位设置 *w, qint64 number)
    {
        const auto p = plan::cellOfNumber(number, w->state().plan);
        EXPECT_TRUE(p);
        return p.value_or(plan::CellPos{});
    }
    // A mouse click on the cell of a number.
    void clickCell(CW车位设置 *w, qint64 number)
    {
        FlexGrid *grid = w->MSFlexGrid1;
        const plan::CellPos p = cellOf(w, number);
        const QModelIndex index = grid->model()->index(p.row, p.col);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    QString cellText(CW车位设置 *w, qint64 number)
    {
        const plan::CellPos p = cellOf(w, number);
        return w->MSFlexGrid1->textMatrix(p.row, p.col);
    }
    QColor cellColour(CW车位设置 *w, qint64 number)
    {
        const plan::CellPos p = cellOf(w, number);
        return w->MSFlexGrid1->cellBackColor(p.row, p.col);
    }
    // Plan, popup and panel of one space.
    CW车位设置 *openSpace(qint64 number)
    {
        CW车位设置 *w = open();
        chooseOffice(w, "03");
        chooseGarage(w, "1");
        m_messages.clear();   // the spaces this plan cannot show
        clickCell(w, number);
        // Command9 is the popup button that opens the edit panel, as later tests see Picture8
        // visible after this call.
        ui::click(w, "Command9");
        return w;
    }

    qint64 m_space1 = 0;
    // Collects every message the window shows and supplies answers to questions. Tests clear it
    // between steps and read shown(), last() or texts().
    msg::Recorder m_messages;
};

// Codes that are numbers by their value (they were listed as texts: 1, 10, 2).
TEST_P(SpaceWindowTest, GaragesOfAnOfficeInTheOrderOfTheirCodes)
{
    CW车位设置 *w = open();
    auto *offices = ui::control<QComboBox>(w, "Combo1(0)");
    // No office is chosen when the window opens.
    EXPECT_EQ(offices->currentIndex(), -1);
    chooseOffice(w, "03");
    auto *garages = ui::control<QListWidget>(w, "Combo1(1)");
    ASSERT_EQ(garages->count(), 3);
    EXPECT_EQ(garages->item(0)->text(), "[1] 地下车库");
    EXPECT_EQ(garages->item(1)->text(), "[2] 空车库");
    EXPECT_EQ(garages->item(2)->text(), "[10] 地面车场");
    // The window keeps the garage codes in the same order as the list.
    EXPECT_EQ(w->state().GarageCodes, (QStringList{"1", "2", "10"}));

    chooseGarage(w, "1");
    EXPECT_GT(w->MSFlexGrid1->rows() * w->MSFlexGrid1->cols(), 1);
    // Another office empties the plan and the garage list at once.
    chooseOffice(w, "04");
    EXPECT_EQ(garages->count(), 0);
    EXPECT_EQ(w->MSFlexGrid1->rows() * w->MSFlexGrid1->cols(), 0);
    // Switching office also clears the chosen garage code.
    EXPECT_TRUE(w->state().garageCode.isEmpty());
}

// Cells are numbered from 1 by the leading number of each space, and an empty cell shows its
// number padded to three digits. "005" and "5" both map to cell 5. The first read keeps it, and
// the second is reported together with "A12", which has no leading number. PlanCells is indexed by
// number minus one, so index 6 is the empty cell 7 with ID 0.
TEST_P(SpaceWindowTest, PlanNumbersCellsAndColoursSpacesByCategory)
{
    CW车位设置 *w = open();
    chooseOffice(w, "03");
    chooseGarage(w, "1");
    const plan::Layout &l = w->state().plan;
    EXPECT_EQ(l.capacity, 25);
    EXPECT_GE(l.columns, 1);
    EXPECT_EQ(ui::text(w, "Label5(1)"), "车位编号以：“B1”字开头");
    EXPECT_EQ(w->MSFlexGrid1->rows(), int(l.rows));
    EXPECT_EQ(w->MSFlexGrid1->cols(), l.columns);

    EXPECT_EQ(cellText(w, 1), "001");
    EXPECT_EQ(cellColour(w, 1), kGreen);
    EXPECT_EQ(cellText(w, 5), "005");              // 005 came first; "5" is skipped
    EXPECT_EQ(cellColour(w, 5), kBlue);
    EXPECT_EQ(cellText(w, 10), "010");
    EXPECT_EQ(cellColour(w, 10), kWhite);          // category name unknown
    EXPECT_EQ(cellText(w, 25), "025");
    EXPECT_EQ(cellColour(w, 7), kWhite);
    // The grid may hold more cells than the capacity, and cells past capacity stay blank.
    if (l.cellCount() > 25)
        EXPECT_EQ(cellText(w, 26), "");
    EXPECT_EQ(w->state().PlanCells.size(), l.cellCount());
    EXPECT_EQ(w->state().PlanCells.at(0).ID, m_space1);
    EXPECT_EQ(w->state().PlanCells.at(0).产权人, "张三");
    EXPECT_EQ(w->state().PlanCells.at(6).ID, 0);

    // The unplaceable spaces are reported once, and the rest is drawn.
    ASSERT_EQ(m_messages.shown().size(), 1);
    // Unplaceable numbers follow a line break, joined by 、, in a single message.
    EXPECT_TRUE(m_messages.last().endsWith("\n5、A12")) << m_messages.last().toStdString();
    EXPECT_EQ(m_messages.shown().first().title, msg::fileTitle());

    // Names in place of numbers; a space without a name shows an empty cell.
    m_messages.clear();
    // Check4 switches cell texts between numbers and names. A space without a name shows blank but
    // keeps its colour, while an empty cell still shows its number. A second click restores
    // numbers.
    ui::click(w, "Check4");
    EXPECT_EQ(cellText(w, 1), "贵宾1");
    EXPECT_EQ(cellText(w, 5), "");
    EXPECT_EQ(cellColour(w, 5), kBlue);
    EXPECT_EQ(cellText(w, 7), "007");
    ui::click(w, "Check4");
    EXPECT_EQ(cellText(w, 1), "001");

    // A garage of capacity 0 is a single white cell.
    chooseGarage(w, "2");
    EXPECT_EQ(w->MSFlexGrid1->rows(), 1);
    EXPECT_EQ(w->MSFlexGrid1->cols(), 1);
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(0, 0), "");
}

// The recursive insert gives garage 10 2000 spaces numbered 001 to 2000, with every third one
// 开发商产权. Drawing garage 1 and garage 10 must issue the same number of statements, so the query
// count does not grow with the number of spaces. The whole draw must take under 2000 ms.
TEST_P(SpaceWindowTest, DrawingCostsTheSameStatementsForAnySizeAndALargeGarageIsQuick)
{
    CW车位设置 *w = open();
    chooseOffice(w, "03");
    sql(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, Sc) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "SELECT '03', '10', CASE WHEN i < 10 THEN '00' || CAST(i AS VARCHAR(10)) "
                       "WHEN i < 100 THEN '0' || CAST(i AS VARCHAR(10)) ELSE CAST(i AS VARCHAR(10)) END, "
                       "'小型车', CASE WHEN i % 3 = 0 THEN '开发商产权' ELSE '业主产权' END, 0 FROM n"));
    ASSERT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位说明表 WHERE 车库编号 = '10'")).toLongLong(), 2000);

    db::resetStatementCount();
    chooseGarage(w, "1");
    const qint64 small = db::statementCount();

    db::resetStatementCount();
    QElapsedTimer timer;
    timer.start();
    chooseGarage(w, "10");
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(db::statementCount(), small);
    EXPECT_LT(elapsed, 2000) << "drawing 2000 spaces took " << elapsed << " ms";
    EXPECT_EQ(cellText(w, 2000), "2000");
    // Cell 3 is blue because 3 % 3 == 0; cell 1999 is green because 1999 % 3 == 1.
    EXPECT_EQ(cellColour(w, 3), kBlue);
    EXPECT_EQ(cellColour(w, 1999), kGreen);
}

// A click on an occupied cell shows the popup (Picture1) and the highlight (Image1), but not yet
// the edit panel (Picture8). The panel fields are filled from the space row: 300 shows as "300"
// and 120.5 as "120.5". The category swatch takes its colour. ZH_ID lives only in the window
// state, not in a control.
TEST_P(SpaceWindowTest, ClickOnASpaceShowsItsPopupAndFillsThePanel)
{
    CW车位设置 *w = open();
    chooseOffice(w, "03");
    chooseGarage(w, "1");
    clickCell(w, 1);
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_TRUE(w->Image1->isVisible());
    EXPECT_EQ(w->Image1->text(), "001");
    EXPECT_FALSE(w->Picture8->isVisible());
    EXPECT_EQ(ui::text(w, "Text2"), "编号:001\n名称:贵宾1\n车型:小型车\n产权类别:业主产权\n产权人:张三\n自用车位:是");
    EXPECT_EQ(ui::text(w, "Text1(0)"), "001");
    EXPECT_EQ(ui::text(w, "Text1(2)"), "贵宾1");
    EXPECT_EQ(ui::text(w, "Text1(3)"), "300");
    EXPECT_EQ(ui::text(w, "Combo2"), "小型车");
    EXPECT_EQ(ui::text(w, "ImageCombo1"), "业主产权");
    EXPECT_EQ(w->Picture4->palette().color(QPalette::Window), kGreen);
    EXPECT_TRUE(ui::control<QCheckBox>(w, "Check1")->isChecked());
    EXPECT_EQ(ui::text(w, "Combo3"), "P02 停车费");
    EXPECT_EQ(ui::text(w, "Text4"), "120.5");
    EXPECT_EQ(ui::text(w, "Text6"), "张三");
    EXPECT_EQ(w->state().ownerZhId, "CH01");
    EXPECT_EQ(ui::text(w, "Text7"), "2019-05-01");
    EXPECT_EQ(w->state().spaceId, m_space1);
    EXPECT_EQ(w->state().selectedCell()->ID, m_space1);

    // A numbered cell without a space: nothing carried over from the space before.
    clickCell(w, 7);
    // The empty cell gets only the number and name lines, and its number is prefilled into
    // Text1(0). Command8 reads 取消 because there is no period yet. The swatch returns to the button
    // colour.
    EXPECT_EQ(ui::text(w, "Text2"), "编号:\n名称:");
    EXPECT_EQ(ui::text(w, "Text1(0)"), "007");
    EXPECT_EQ(ui::text(w, "Text1(3)"), "");
    EXPECT_EQ(ui::text(w, "Text6"), "");
    EXPECT_EQ(ui::text(w, "Command8"), "取消");
    EXPECT_FALSE(w->state().spaceId);
    EXPECT_EQ(w->Picture4->palette().color(QPalette::Window), w->palette().color(QPalette::Button));

    // Scrolling or the close picture hides popup and highlight.
    ui::click(w, "Picture2");
    // Picture2 hides both popup and highlight.
    EXPECT_FALSE(w->Picture1->isVisible());
    EXPECT_FALSE(w->Image1->isVisible());
}

// Opening the panel on empty cell 7 gives a history grid with only its header row. The typed text
// "12.5.-a" keeps "12.5": the box refuses a second dot, a minus sign and letters.
TEST_P(SpaceWindowTest, NewSpaceFromAnEmptyCellIsSavedOnceWithItsOwnership)
{
    CW车位设置 *w = openSpace(7);
    EXPECT_TRUE(w->Picture8->isVisible());
    EXPECT_EQ(ui::text(w, "Command8"), "取消");
    EXPECT_EQ(w->MSFlexGrid3->rows(), 1);

    pick(ui::control<QComboBox>(w, "Combo2"), "大型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "开发商产权");
    EXPECT_EQ(w->Picture4->palette().color(QPalette::Window), kBlue);
    ui::setText(w, "Text6", " 王五 ");
    ui::setText(w, "Text4", "150");
    pick(ui::control<QComboBox>(w, "Combo3"), "P01");
    QTest::keyClicks(ui::control<QLineEdit>(w, "Text1(3)"), "12.5.-a");
    EXPECT_EQ(ui::text(w, "Text1(3)"), "12.5");
    // The ownership date from the calendar.
    ui::click(w, "Command12");
    EXPECT_TRUE(w->MonthView1->isVisible());
    EXPECT_EQ(w->MonthView1->selectedDate(), QDate(2024, 3, 5));
    Q_EMIT w->MonthView1->clicked(QDate(2024, 2, 1));
    EXPECT_FALSE(w->MonthView1->isVisible());
    EXPECT_EQ(ui::text(w, "Text7"), "2024-02-01");

    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE 车位编号 = '007'"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text("车库编号"), "1");
    EXPECT_EQ(s->text("车型"), "大型车");
    EXPECT_EQ(s->text("产权类别"), "开发商产权");
    EXPECT_EQ(s->text("产权人"), "王五");
    EXPECT_EQ(s->money("收费标准"), *Money::parse("12.5"));
    EXPECT_EQ(s->text("收费项目"), "P01");
    EXPECT_EQ(s->date("购买时间"), QDate(2024, 2, 1));
    const auto o = db::first(QStringLiteral("SELECT * FROM 车位产权 WHERE 车位ID = ?"), {s->toInt("ID")});
    ASSERT_TRUE(o);
    EXPECT_EQ(s->toInt("产权人ID"), o->toInt("ID"));
    EXPECT_EQ(o->money("费用"), Money::fromYuan(150));

    // After the first save the panel switches to the stored space. Command8 turns to 新产权人, delete
    // is enabled, and the history shows the new period. The plan cell and PlanCells pick up the
    // new colour and ID without reopening the garage.
    EXPECT_EQ(ui::text(w, "Command8"), "新产权人");
    EXPECT_TRUE(w->Command1_1->isEnabled());
    EXPECT_TRUE(w->Picture8->isVisible());
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "王五");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 5), "P01 车位管理费");
    EXPECT_EQ(cellColour(w, 7), kBlue);
    EXPECT_EQ(w->state().PlanCells.at(6).ID, s->toInt("ID"));

    // Saving again edits what the first save stored.
    ui::setText(w, "Text5", "粤B99999");
    ui::click(w, "Command1(2)");
    // The second save updates the stored rows, so there is still one space and one period.
    EXPECT_EQ(count("车位说明表 WHERE 车位编号 = '007'"), 1);
    EXPECT_EQ(count("车位产权 WHERE 车位ID = " + s->text("ID")), 1);
    EXPECT_EQ(db::scalar("SELECT 车牌号 FROM 车位说明表 WHERE 车位编号 = '007'").toString(), "粤B99999");
}

TEST_P(SpaceWindowTest, ChecksStopTheSaveWithTheirMessage)
{
    // Text1(0) is prefilled with 007, so the first failing check is the empty vehicle type. The
    // message carries the standard file title.
    CW车位设置 *w = openSpace(7);
    ui::click(w, "Command1(2)");
    ASSERT_EQ(m_messages.shown().size(), 1);
    EXPECT_EQ(m_messages.last(), "请输入车型");
    EXPECT_EQ(m_messages.shown().first().title, msg::fileTitle());
    pick(ui::control<QComboBox>(w, "Combo2"), "小型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "业主产权");
    ui::setText(w, "Text4", "12a");
    ui::click(w, "Command1(2)");
    EXPECT_EQ(m_messages.last(), "请输入金额");
    // No save reached the database while checks failed.
    EXPECT_EQ(count("车位说明表 WHERE 车位编号 = '007'"), 0);
}

TEST_P(SpaceWindowTest, ANumberTakenMeanwhileIsRefused)
{
    // The number is taken after the panel opened, so only the save itself can find it. The panel
    // stays in new-space mode.
    CW车位设置 *w = openSpace(7);
    addSpace(QStringLiteral("007"), QStringLiteral("业主产权"));   // another workstation
    pick(ui::control<QComboBox>(w, "Combo2"), "小型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "业主产权");
    ui::click(w, "Command1(2)");
    EXPECT_EQ(m_messages.last(), spaces::kNumberTaken.arg("007"));
    EXPECT_EQ(count("车位说明表 WHERE 车位编号 = '007'"), 1);
    EXPECT_EQ(count("车位产权"), 0);
    EXPECT_EQ(ui::text(w, "Command8"), "取消");
}

TEST_P(SpaceWindowTest, CalendarOpensForItsBoxAndClosingThePanelBringsBackThePopup)
{
    // Command12 toggles the calendar for Text7 and opens it on that box's date.
    CW车位设置 *w = openSpace(1);
    ui::click(w, "Command12");
    EXPECT_TRUE(w->MonthView1->isVisible());
    EXPECT_EQ(w->MonthView1->selectedDate(), QDate(2019, 5, 1));   // the box's date
    ui::click(w, "Command12");
    EXPECT_FALSE(w->MonthView1->isVisible());
    ui::click(w, "Command12");
    ui::click(w, "Command13");                                      // moves to Text8 and closes
    EXPECT_FALSE(w->MonthView1->isVisible());
    // Text8 is empty, so the calendar opens on today; the chosen day lands only in Text8.
    ui::click(w, "Command13");
    EXPECT_EQ(w->MonthView1->selectedDate(), QDate(2024, 3, 5));   // empty box: today
    Q_EMIT w->MonthView1->clicked(QDate(2024, 4, 1));
    EXPECT_EQ(ui::text(w, "Text8"), "2024-04-01");
    EXPECT_EQ(ui::text(w, "Text7"), "2019-05-01");

    ui::setText(w, "Text6", "手输的名字");
    // Typing the owner by hand drops the resident id loaded with the space.
    EXPECT_TRUE(w->state().ownerZhId.isEmpty());    // a typed name has no resident

    // Image2(0) closes the panel and brings back the popup. Command10 closes the window itself.
    ui::click(w, "Image2(0)");
    EXPECT_FALSE(w->Picture8->isVisible());
    EXPECT_TRUE(w->Picture1->isVisible());
    ui::click(w, "Command10");
    QCoreApplication::processEvents();
    EXPECT_EQ(windows::findOpen<CW车位设置>(), nullptr);
}

// With the grid 400 pixels wide, 10 columns fit. That gives 25 spaces in ceil(25 / 10) = 3 rows,
// and the last number, 25, is still shown.
TEST_P(SpaceWindowTest, ThePlanHasAsManyColumnsAsCellsFitTheGridsWidth)
{
    CW车位设置 *w = open();
    // A plan grid 6,000 twips (400 pixels) wide.
    w->resize(w->MSFlexGrid1->x() + 400 + 4, 760);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->MSFlexGrid1->width(), 400);
    chooseOffice(w, "03");
    chooseGarage(w, "1");
    EXPECT_EQ(w->state().plan.columns, 10);
    EXPECT_EQ(w->state().plan.rows, 3);
    EXPECT_EQ(w->MSFlexGrid1->columnCount(), 10);
    EXPECT_EQ(cellText(w, 25), "025");
}

TEST_P(SpaceWindowTest, NamesShowWholeInTheirCells)
{
    sql(QStringLiteral("UPDATE 车位说明表 SET 车位名称 = 'E-010', 产权类别 = '业主产权' WHERE 车位编号 = '010'"));
    sql(QStringLiteral("UPDATE 车位说明表 SET 车位名称 = 'B1-0123' WHERE ID = ?"), {m_space1});
    CW车位设置 *w = open();
    chooseOffice(w, "03");
    chooseGarage(w, "1");
    ui::click(w, "Check4");
    QCoreApplication::processEvents();
    FlexGrid *grid = w->MSFlexGrid1;
    // The usable text width is the cell width minus the focus frame margin plus one on each side.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    // A short name on one line; a long one on more lines within the cell.
    for (const auto &[number, name, lines] : {std::tuple{10, "E-010", 1}, std::tuple{1, "B1-0123", 2}}) {
        ASSERT_EQ(cellText(w, number), QString::fromLatin1(name));
        const plan::CellPos p = cellOf(w, number);
        QTableWidgetItem *item = grid->item(p.row, p.col);
        ASSERT_NE(item, nullptr);
        const QRect cell = grid->visualItemRect(item);   // without the grid line
        const QFontMetrics fm(item->font());
        const QRect text = fm.boundingRect(QRect(0, 0, cell.width() - 2 * margin, 10000),
                                           Qt::AlignCenter | Qt::TextWrapAnywhere, item->text());
        EXPECT_LE(text.width(), cell.width() - 2 * margin) << name;
        EXPECT_LE(text.height(), cell.height()) << name;
        EXPECT_EQ(text.height() / fm.lineSpacing(), lines) << name;
        EXPECT_GE(item->font().pointSizeF(), 6.0);
    }
    EXPECT_EQ(cellText(w, 5), "");   // a space without a name shows an empty cell
}

TEST_P(SpaceWindowTest, NoControlOverlapsAnotherAtTheDesignedSizeOrMaximised)
{
    CW车位设置 *w = open();
    chooseOffice(w, "03");
    chooseGarage(w, "1");
    // Checked at the designed size and at a larger one. Each pass covers the plan area, the
    // window, and the edit panel opened on space 1, which must also lie inside the window.
    for (const QSize size : {QSize(1180, 760), QSize(1600, 1000)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        // The window's own controls; the plan's columns stay as drawn.
        EXPECT_EQ(overlaps(w->Picture9).join(u',').toStdString(), "") << size.width();
        EXPECT_EQ(overlaps(w).join(u',').toStdString(), "") << size.width();

        clickCell(w, 1);
        ui::click(w, "Command9");
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->Picture8->isVisible());
        EXPECT_EQ(overlaps(w->Picture8).join(u',').toStdString(), "") << size.width();
        EXPECT_TRUE(w->rect().contains(w->Picture8->geometry())) << size.width();
        ui::click(w, "Image2(0)");
        ui::click(w, "Command11");
    }
}

// Closing the panel after saving shows the popup rebuilt from what was stored, including the new
// name and 否 for the unchecked self-use box.
TEST_P(SpaceWindowTest, AfterSavingANewSpaceThePopupShowsWhatWasSaved)
{
    CW车位设置 *w = openSpace(7);
    pick(ui::control<QComboBox>(w, "Combo2"), "大型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "开发商产权");
    ui::setText(w, "Text1(2)", "访客7");
    ui::setText(w, "Text6", "王五");
    ui::click(w, "Command1(2)");
    ASSERT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    ui::click(w, "Image2(0)");
    EXPECT_TRUE(w->Picture1->isVisible());
    EXPECT_EQ(ui::text(w, "Text2"), "编号:007\n名称:访客7\n车型:大型车\n产权类别:开发商产权\n产权人:王五\n自用车位:否");
    EXPECT_EQ(w->state().selectedCell()->车位名称, "访客7");
}

TEST_P(SpaceWindowTest, ADateCanBeTypedAndABadOneIsNamed)
{
    CW车位设置 *w = openSpace(7);
    pick(ui::control<QComboBox>(w, "Combo2"), "小型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "业主产权");
    auto *owned = ui::control<QLineEdit>(w, "Text7");
    auto *billed = ui::control<QLineEdit>(w, "Text8");
    owned->setFocus();
    // An impossible date stays in the box as typed and is refused at save with 日期非法.
    QTest::keyClicks(owned, "2021-02-30");
    EXPECT_EQ(owned->text(), "2021-02-30");
    ui::click(w, "Command1(2)");
    EXPECT_EQ(m_messages.last(), "日期非法");
    EXPECT_EQ(count("车位说明表 WHERE 车位编号 = '007'"), 0);

    owned->clear();
    QTest::keyClicks(owned, "2021/7/1");
    // Leaving the box rewrites "2021/7/1" as 2021-07-01.
    billed->setFocus();   // leaving the box shows the date in the calendar's form
    EXPECT_EQ(owned->text(), "2021-07-01");
    QTest::keyClicks(billed, "2021-08-01");
    m_messages.clear();
    ui::click(w, "Command1(2)");
    ASSERT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    const auto o = db::first(QStringLiteral("SELECT 购买时间, 计费日期 FROM 车位产权"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->date("购买时间"), QDate(2021, 7, 1));
    EXPECT_EQ(o->date("计费日期"), QDate(2021, 8, 1));
    // The calendar opens on the typed date.
    ui::click(w, "Command12");
    EXPECT_EQ(w->MonthView1->selectedDate(), QDate(2021, 7, 1));
}

// The row with the same number appears after the check has passed, and the refusal must still use
// the check's message. On PostgreSQL another connection holds the uncommitted row and commits
// while the save waits. On the other engine, a trigger inserts it just before the window's own
// insert. Because the failed write is not kept there, the trigger's row is gone too and the count
// is 0.
TEST_P(SpaceWindowTest, ANumberAddedBetweenTheCheckAndTheWriteIsRefusedWithTheCheckMessage)
{
    CW车位设置 *w = openSpace(7);
    pick(ui::control<QComboBox>(w, "Combo2"), "小型车");
    pick(ui::control<QComboBox>(w, "ImageCombo1"), "业主产权");
    std::unique_ptr<OtherWorkstation> other;
    if (isPostgres()) {
        // The other workstation's row is not committed when the check looks.
        other = std::make_unique<OtherWorkstation>(QList<OtherWorkstation::Statement>{
            {QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 产权类别, Sc) VALUES ('03', '1', '007', '业主产权', 0)"),
             {}}});
    } else {
        // One writer at a time: the row arrives with the write itself.
        sql(QStringLiteral("CREATE TRIGGER other_workstation BEFORE INSERT ON 车位说明表 WHEN NEW.车位编号 = '007' "
                           "BEGIN INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 产权类别, Sc) "
                           "VALUES (NEW.管理处, NEW.车库编号, NEW.车位编号, '业主产权', 0); END"));
    }
    ui::click(w, "Command1(2)");
    if (other)
        EXPECT_TRUE(other->committedWhileWaitedFor());
    EXPECT_EQ(m_messages.last(), spaces::kNumberTaken.arg("007"));
    EXPECT_EQ(count("车位说明表 WHERE 车位编号 = '007'"), isPostgres() ? 1 : 0);
    EXPECT_EQ(count("车位产权"), 0);
    // After the refusal the panel is still in new-space mode with no space id.
    EXPECT_EQ(ui::text(w, "Command8"), "取消");
    EXPECT_FALSE(w->state().spaceId);
}

// Label8 opens the category editor, Command3 starts a new category, Text3 takes the name,
// Option1(1) picks a colour, and Command4 saves. A same-named row arrives after the check, as in
// the space test above. The refusal must be kDuplicateName, and the editor stays in add mode.
TEST_P(SpaceWindowTest, ACategoryAddedBetweenTheCheckAndTheWriteIsRefusedWithTheCheckMessage)
{
    CW车位设置 *w = open();
    ui::click(w, "Label8");
    ui::click(w, "Command3");
    ui::setText(w, "Text3", "租赁产权");
    ui::click(w, "Option1(1)");
    std::unique_ptr<OtherWorkstation> other;
    if (isPostgres()) {
        other = std::make_unique<OtherWorkstation>(QList<OtherWorkstation::Statement>{
            {QStringLiteral("INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('租赁产权', 255, 1)"), {}}});
    } else {
        sql(QStringLiteral("CREATE TRIGGER other_workstation BEFORE INSERT ON 车位产权类别 WHEN NEW.类别 = '租赁产权' "
                           "BEGIN INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES (NEW.类别, 255, 1); END"));
    }
    ui::click(w, "Command4");
    if (other)
        EXPECT_TRUE(other->committedWhileWaitedFor());
    EXPECT_EQ(m_messages.last(), categories::kDuplicateName);
    EXPECT_EQ(count("车位产权类别 WHERE 类别 = '租赁产权'"), isPostgres() ? 1 : 0);
    EXPECT_EQ(ui::text(w, "Command3"), "取消新增");
}

// Gives space 001 three periods, inserted in an order unlike their display order (2019, 2017,
// undated). It makes the 2019 one current.
class SpaceHistoryTest : public SpaceWindowTest
{
protected:
    void SetUp() override
    {
        SpaceWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_new = addOwnership(m_space1, QStringLiteral("张三"), QDate(2019, 5, 1));
        m_old = addOwnership(m_space1, QStringLiteral("赵一"), QDate(2017, 3, 1));
        m_undated = addOwnership(m_space1, QStringLiteral("钱二"), QVariant());
        sql(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {m_new, m_space1});
    }
    // Clicks the owner column of a history row.
    void clickHistoryRow(CW车位设置 *w, int row)
    {
        const QModelIndex index = w->MSFlexGrid3->model()->index(row, 3);
        w->MSFlexGrid3->scrollTo(index);
        QTest::mouseClick(w->MSFlexGrid3->viewport(), Qt::LeftButton, {}, w->MSFlexGrid3->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    qint64 m_new = 0, m_old = 0, m_undated = 0;
};

// The grid holds a header row and three periods, sorted undated first, and column 0 numbers them.
// The panel opens on the current period in row 3. Combo3 shows that period's P01 rather than the
// space row's P02. Editing the 2017 period writes it and the space name, but leaves the space's
// owner and link alone.
TEST_P(SpaceHistoryTest, PanelOpensOnTheCurrentPeriodAndEditsAPastOneAlone)
{
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "钱二");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "赵一");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 3), "张三");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(3, 0), "3");
    EXPECT_EQ(w->MSFlexGrid3->row(), 3);
    EXPECT_EQ(ui::text(w, "Command8"), "新产权人");
    EXPECT_EQ(ui::text(w, "Combo3"), "P01 车位管理费");

    clickHistoryRow(w, 2);
    EXPECT_EQ(ui::text(w, "Text6"), "赵一");
    EXPECT_EQ(ui::text(w, "Text7"), "2017-03-01");
    ui::setText(w, "Text6", "赵一鸣");
    ui::setText(w, "Text1(2)", "贵宾车位");
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar("SELECT 产权人 FROM 车位产权 WHERE ID = ?", {m_old}).toString(), "赵一鸣");
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE ID = ?"), {m_space1});
    EXPECT_EQ(s->text("产权人"), "张三");
    EXPECT_EQ(s->toInt("产权人ID"), m_new);
    EXPECT_EQ(s->text("车位名称"), "贵宾车位");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 3), "赵一鸣");
    EXPECT_EQ(count("车位产权"), 3);
}

TEST_P(SpaceHistoryTest, AfterADeleteTheFieldsShowTheSelectedPeriodAndASaveWritesIt)
{
    CW车位设置 *w = openSpace(1);
    clickHistoryRow(w, 1);   // 钱二
    EXPECT_EQ(ui::text(w, "Text6"), "钱二");
    m_messages.answer(msg::Yes);
    // After the delete, the panel fields must match whatever row the grid now selects. The save
    // then writes that period, not the one just deleted.
    ui::click(w, "Command1(1)");
    ASSERT_EQ(count("车位产权"), 2);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 3);
    const int row = w->MSFlexGrid3->row();
    ASSERT_GE(row, 1);
    EXPECT_EQ(ui::text(w, "Text6"), w->MSFlexGrid3->textMatrix(row, 3));
    EXPECT_EQ(ui::text(w, "Text7"), w->MSFlexGrid3->textMatrix(row, 1));

    ui::setText(w, "Text5", "粤B00001");
    m_messages.clear();
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(count("车位产权 WHERE 产权人 = '钱二'"), 0);
    EXPECT_EQ(count("车位产权 WHERE 产权人 = '赵一'"), 1);
    EXPECT_EQ(count("车位产权 WHERE 产权人 = '张三'"), 1);
    EXPECT_EQ(count("车位产权 WHERE 车牌号 = '粤B00001'"), 1);
    const auto s = db::first(QStringLiteral("SELECT 产权人, 产权人ID FROM 车位说明表 WHERE ID = ?"), {m_space1});
    EXPECT_EQ(s->text("产权人"), "张三");
    EXPECT_EQ(s->toInt("产权人ID"), m_new);
}

TEST_P(SpaceHistoryTest, MovingThroughTheHistoryWithTheKeysShowsEachPeriod)
{
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(w->MSFlexGrid3->row(), 3);
    w->MSFlexGrid3->setFocus();
    // Each arrow key fills the panel from the newly selected period, and the undated one shows an
    // empty Text7. The save writes the 2017 period only.
    QTest::keyClick(w->MSFlexGrid3, Qt::Key_Up);
    ASSERT_EQ(w->MSFlexGrid3->row(), 2);
    EXPECT_EQ(ui::text(w, "Text6"), "赵一");
    EXPECT_EQ(ui::text(w, "Text7"), "2017-03-01");
    QTest::keyClick(w->MSFlexGrid3, Qt::Key_Up);
    EXPECT_EQ(ui::text(w, "Text6"), "钱二");
    EXPECT_EQ(ui::text(w, "Text7"), "");
    QTest::keyClick(w->MSFlexGrid3, Qt::Key_Down);
    EXPECT_EQ(ui::text(w, "Text6"), "赵一");

    ui::setText(w, "Text5", "粤B22222");
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 车牌号 FROM 车位产权 WHERE ID = ?"), {m_old}).toString(), "粤B22222");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 产权人 FROM 车位产权 WHERE ID = ?"), {m_new}).toString(), "张三");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 产权人 FROM 车位说明表 WHERE ID = ?"), {m_space1}).toString(), "张三");
}

// The owner fields of a period keep the space's "产权人自用" and, when the
// period has no charge item or one no longer offered, the item shown
// before: a save of the period writes only what the user changed, so the
// period keeps its own item (the one its receivables are billed under) and
// its own "自用".
TEST_P(SpaceHistoryTest, ASavedPeriodKeepsTheItemAndSelfUseTheFieldsDidNotShowForIt)
{
    // P09 ends before the fixed clock date, so Combo3 does not offer it.
    sql(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别, 终止日期) VALUES ('P09', '旧管理费', '停车收费', '2023-12-31')"));
    sql(QStringLiteral("UPDATE 车位产权 SET 收费项目 = NULL, 自用 = 0 WHERE ID = ?"), {m_old});
    sql(QStringLiteral("UPDATE 车位产权 SET 收费项目 = 'P09', 费用 = 80 WHERE ID = ?"), {m_new});
    sql(QStringLiteral("UPDATE 车位说明表 SET 收费项目 = 'P09', 费用 = 80 WHERE ID = ?"), {m_space1});
    auto period = [](qint64 id) {
        return db::first(QStringLiteral("SELECT 收费项目, 自用, 车牌号 FROM 车位产权 WHERE ID = ?"), {id});
    };

    // The current period's ended item is not in the list: a new plate alone.
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(w->MSFlexGrid3->row(), 3);
    // No Combo3 item is selected for P09. Saving only a new plate keeps P09 on the period and on
    // the space.
    EXPECT_EQ(w->Combo3->currentIndex(), -1);
    ui::setText(w, "Text5", "粤B44444");
    ui::click(w, "Command1(2)");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(period(m_new)->text("车牌号"), "粤B44444");
    EXPECT_EQ(period(m_new)->text("收费项目"), "P09");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 收费项目 FROM 车位说明表 WHERE ID = ?"), {m_space1}).toString(), "P09");

    // A past period without an item and not self-used, reached after a
    // period whose item the list shows, saved twice.
    pick(w->Combo3, "P02");
    clickHistoryRow(w, 1);   // 钱二: P01
    EXPECT_EQ(ui::text(w, "Combo3"), "P01 车位管理费");
    clickHistoryRow(w, 2);   // 赵一: no item, 自用 0
    // The combo and self-use box still show values from earlier rows for a period with no item and
    // 自用 0. Both saves must leave that period's null item and 0 unchanged.
    EXPECT_EQ(ui::text(w, "Combo3"), "P01 车位管理费");
    EXPECT_TRUE(w->Check1->isChecked());
    for (const char *plate : {"粤B55555", "粤B66666"}) {
        ui::setText(w, "Text5", QString::fromUtf8(plate));
        ui::click(w, "Command1(2)");
        EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
        const auto old = period(m_old);
        EXPECT_EQ(old->text("车牌号"), QString::fromUtf8(plate));
        EXPECT_TRUE(old->isNull("收费项目")) << old->text("收费项目").toStdString();
        EXPECT_EQ(old->toInt("自用"), 0);
    }

    // What the user does change is written.
    pick(w->Combo3, "P02");
    // An item picked explicitly is written to the selected period only. Its 自用 stays 0 because the
    // box was not touched.
    ui::click(w, "Command1(2)");
    EXPECT_EQ(period(m_old)->text("收费项目"), "P02");
    EXPECT_EQ(period(m_old)->toInt("自用"), 0);
    EXPECT_EQ(period(m_new)->text("收费项目"), "P09");
}

TEST_P(SpaceHistoryTest, AnOwnershipMadeCurrentMeanwhileKeepsItsOwnerOnTheSpace)
{
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(ui::text(w, "Text6"), "张三");   // the current period as the panel opened
    ui::setText(w, "Text5", "粤B33333");
    {
        // Another workstation records a new owner of the space while this
        // one saves the period it still takes for the current one.
        OtherWorkstation other({
            {QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人, 购买时间) VALUES (?, '孙新', ?)"),
             {m_space1, QDate(2024, 3, 1)}},
            {QStringLiteral("UPDATE 车位说明表 SET 产权人 = '孙新', 车牌号 = NULL, "
                            "产权人ID = (SELECT MAX(ID) FROM 车位产权 WHERE 车位ID = ?) WHERE ID = ?"),
             {m_space1, m_space1}},
        });
        ui::click(w, "Command1(2)");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 车牌号 FROM 车位产权 WHERE ID = ?"), {m_new}).toString(), "粤B33333");
    const auto s = db::first(QStringLiteral("SELECT s.产权人, s.车牌号, o.产权人 AS 当前 FROM 车位说明表 s "
                                            "JOIN 车位产权 o ON o.ID = s.产权人ID WHERE s.ID = ?"),
                             {m_space1});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text("当前"), "孙新");
    EXPECT_EQ(s->text("产权人"), "孙新");
    EXPECT_EQ(s->text("车牌号"), "");
}

TEST_P(SpaceHistoryTest, DeletingKeepsTheCurrentPeriodAndOnesWithReceivables)
{
    sql(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 'P01', '201801', 100)"), {m_old});
    CW车位设置 *w = openSpace(1);

    // Deleting first asks for confirmation. The current period is then refused with its owner's
    // name.
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(1)");   // the current one is selected
    EXPECT_EQ(m_messages.texts(), (QStringList{"是否要删除产权人信息？", "张三是当前的产权人，不能删除"}));

    clickHistoryRow(w, 2);
    m_messages.clear();
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(1)");
    EXPECT_EQ(m_messages.last(), spaces::kHasReceivables);
    EXPECT_EQ(count("车位产权"), 3);

    clickHistoryRow(w, 1);
    m_messages.clear();
    // Answering No leaves the period in place.
    m_messages.answer(msg::No);
    ui::click(w, "Command1(1)");
    EXPECT_EQ(count("车位产权"), 3);

    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(1)");
    EXPECT_EQ(count("车位产权"), 2);
    // After the delete, the two remaining rows are renumbered 1 and 2.
    ASSERT_EQ(w->MSFlexGrid3->rows(), 3);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 3), "赵一");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 0), "1");
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 0), "2");
}

// "删除产权人" while a receivable generation bills the period: the generation
// holds the period (FOR SHARE) and inserts its months while the delete waits;
// the delete is then refused, and no month is left with a CW_ID whose period
// is gone (on PostgreSQL it deleted the period on its old snapshot).
TEST_P(SpaceHistoryTest, APeriodBilledWhileItIsDeletedStays)
{
    CW车位设置 *w = openSpace(1);
    clickHistoryRow(w, 2);
    ASSERT_EQ(ui::text(w, "Text6"), "赵一");
    m_messages.answer(msg::Yes);
    {
        // Acts as a receivable run. It holds the 2017 period with a share lock and adds two months
        // for it, committing while the window's delete waits. The delete is then refused, the
        // period and its months remain, and the history keeps all four rows.
        OtherWorkstation generation({
            {QStringLiteral("SELECT o.ID FROM 车位产权 o WHERE o.ID = ?") + db::dialect::forShareOf(QStringLiteral("o")),
             {m_old}},
            {QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 'P01', '201801', 100)"), {m_old}},
            {QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 'P01', '201802', 100)"), {m_old}},
        });
        ui::click(w, "Command1(1)");
        if (isPostgres())
            EXPECT_TRUE(generation.committedWhileWaitedFor());
    }
    EXPECT_EQ(m_messages.last(), spaces::kHasReceivables);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位产权 WHERE ID = ?"), {m_old}).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ w WHERE w.CW_ID IS NOT NULL AND NOT EXISTS "
                                        "(SELECT 1 FROM 车位产权 o WHERE o.ID = w.CW_ID)"))
                  .toInt(),
              0);
    EXPECT_EQ(w->MSFlexGrid3->rows(), 4);
}

// Only the 2017 period remains, and the space is unlinked from it so it is not current. Deleting
// it returns the panel to new-owner mode, with Command8 reading 取消 and delete disabled.
TEST_P(SpaceHistoryTest, DeletingTheOnlyPeriodLeftTurnsThePanelToANewOwner)
{
    sql(QStringLiteral("DELETE FROM 车位产权 WHERE ID <> ?"), {m_old});
    sql(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = NULL WHERE ID = ?"), {m_space1});
    CW车位设置 *w = openSpace(1);
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);
    m_messages.answer(msg::Yes);
    ui::click(w, "Command1(1)");
    EXPECT_EQ(count("车位产权"), 0);
    EXPECT_EQ(w->MSFlexGrid3->rows(), 1);
    EXPECT_EQ(ui::text(w, "Command8"), "取消");
    EXPECT_FALSE(w->Command1_1->isEnabled());
}

// A category whose colour is none of the seven options shows no option
// chosen, rather than the one of the category picked before: a save of its
// other values never writes that colour over its own.
TEST_P(SpaceWindowTest, ACategoryOfAnotherColourIsNotSavedWithTheColourOfTheOnePickedBefore)
{
    sql(QStringLiteral("INSERT INTO 车位产权类别 (类别, 颜色, 显示) VALUES ('租用车位', 255, 1)"));
    CW车位设置 *w = open();
    ui::click(w, "Label8");
    auto pickRow = [w](const QString &name) {
        for (int r = 1; r < w->MSFlexGrid2->rows(); ++r)
            if (w->MSFlexGrid2->textMatrix(r, 1) == name) {
                QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                                  w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(r, 1)).center());
                return;
            }
        ADD_FAILURE() << name.toStdString();
    };
    // Reads the stored colour and shown flag of the test category.
    auto stored = [this] { return db::first(QStringLiteral("SELECT 颜色, 显示 FROM 车位产权类别 WHERE 类别 = '租用车位'")); };
    // Choosing 业主产权 first checks Option1(3), so the next pick must clear it. The colour 255
    // matches none of the seven options, so all stay unchecked.
    pickRow(QStringLiteral("业主产权"));
    ASSERT_TRUE(ui::control<QRadioButton>(w, "Option1(3)")->isChecked());
    pickRow(QStringLiteral("租用车位"));
    EXPECT_EQ(ui::text(w, "Text3"), "租用车位");
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(w->Option1[i]->isChecked()) << i;
    // Check2 toggles the shown flag. A save with no colour is refused and the row keeps colour 255
    // and shown 1.
    ui::click(w, "Check2");
    ui::click(w, "Command4");
    EXPECT_EQ(m_messages.last(), "请选择颜色！");
    EXPECT_EQ(stored()->toInt("颜色"), 255);
    EXPECT_EQ(stored()->toInt("显示"), 1);

    // A colour the user chooses is written.
    ui::click(w, "Option1(0)");
    // Once a colour is picked, the save writes it along with the flag Check2 cleared earlier.
    ui::click(w, "Command4");
    EXPECT_EQ(stored()->toInt("颜色"), categories::kPalette[0]);
    EXPECT_EQ(stored()->toInt("显示"), 0);
}

TEST_P(SpaceWindowTest, CategoryEditorAddsChangesAndDeletesOnlyWhatTheUserPicked)
{
    CW车位设置 *w = open();
    // The legend starts with one label per category, grows to 3 after the add, and drops back to 2
    // after the delete.
    EXPECT_EQ(w->Label6.size(), 2);
    EXPECT_EQ(ui::text(w, "Label6(1)"), "业主产权");
    ui::click(w, "Label8");
    EXPECT_TRUE(w->Picture3->isVisible());
    // The grid shows a header and two categories. Column 3 shows the shown flag as 是 or 否, and
    // column 2 shows the colour.
    ASSERT_EQ(w->MSFlexGrid2->rows(), 3);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(2, 3), "否");
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(1, 2), kGreen);

    // Nothing picked yet: neither save nor delete touches a row.
    ui::setText(w, "Text3", "覆盖");
    ui::click(w, "Option1(0)");
    ui::click(w, "Command4");
    ui::click(w, "Command5");
    EXPECT_EQ(m_messages.texts(), (QStringList{"请先在列表中选择要修改的类别！", "请先在列表中选择要删除的类别！"}));
    EXPECT_EQ(count("车位产权类别"), 2);
    EXPECT_EQ(count("车位产权类别 WHERE 类别 = '覆盖'"), 0);

    // A new category, its name trimmed; a second one of that name is refused.
    m_messages.clear();
    // Command3 toggles add mode, relabelling itself 取消新增 and clearing Text3. A successful save
    // turns it back to 新增. The name is trimmed, a colour is required, and Check2 sets shown to 1.
    // The category combo also grows to three entries.
    ui::click(w, "Command3");
    EXPECT_EQ(ui::text(w, "Command3"), "取消新增");
    EXPECT_EQ(ui::text(w, "Text3"), "");
    ui::setText(w, "Text3", "  人防车位 ");
    ui::click(w, "Command4");
    EXPECT_EQ(m_messages.last(), "请选择颜色！");
    ui::click(w, "Option1(2)");
    ui::click(w, "Check2");
    ui::click(w, "Command4");
    EXPECT_EQ(ui::text(w, "Command3"), "新增");
    const auto row = db::first(QStringLiteral("SELECT * FROM 车位产权类别 WHERE 类别 = '人防车位'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt("颜色"), 0x00C0FFFF);
    EXPECT_EQ(row->toInt("显示"), 1);
    EXPECT_EQ(w->Label6.size(), 3);
    EXPECT_EQ(ui::control<QComboBox>(w, "ImageCombo1")->count(), 3);
    ui::click(w, "Command3");
    ui::setText(w, "Text3", "业主产权");
    ui::click(w, "Option1(1)");
    ui::click(w, "Command4");
    EXPECT_EQ(m_messages.last(), categories::kDuplicateName);
    EXPECT_EQ(count("车位产权类别"), 3);

    // A category that spaces use stays; an unused one goes after it is picked.
    m_messages.clear();
    // Picking a row fills the name and its colour option. A category still used by spaces cannot
    // be deleted. Once no space uses 开发商产权, it can be deleted, and the name box is cleared.
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                      w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(1, 1)).center());
    EXPECT_EQ(ui::text(w, "Text3"), "业主产权");
    EXPECT_TRUE(ui::control<QRadioButton>(w, "Option1(3)")->isChecked());
    ui::click(w, "Command5");
    EXPECT_EQ(m_messages.last(), categories::kInUse);
    sql(QStringLiteral("UPDATE 车位说明表 SET 产权类别 = '业主产权' WHERE 产权类别 = '开发商产权'"));
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {},
                      w->MSFlexGrid2->visualRect(w->MSFlexGrid2->model()->index(2, 1)).center());
    EXPECT_EQ(ui::text(w, "Text3"), "开发商产权");
    ui::click(w, "Command5");
    EXPECT_EQ(count("车位产权类别 WHERE 类别 = '开发商产权'"), 0);
    EXPECT_EQ(w->MSFlexGrid2->rows(), 3);
    EXPECT_EQ(w->Label6.size(), 2);
    EXPECT_EQ(ui::text(w, "Text3"), "");
}

// Instantiates the parameterised window cases above; their TEST_P bodies run only through these
// instantiations.
VT_DB_TESTS(SpaceWindowTest);
VT_DB_TESTS(SpaceHistoryTest);

// Runs on the demo database and closes the window before the base teardown, for the same reason as
// SpaceWindowTest.
class SpaceWindowDemoTest : public DemoDbTest
{
protected:
    void TearDown() override
    {
        closeSpaceWindow();
        DemoDbTest::TearDown();
    }
};

TEST_P(SpaceWindowDemoTest, FromTheMenuTheDemoGarageShowsAColouredPlanAndItsLegend)
{
    msg::Recorder messages;
    // Logs in as user 1001 and opens the window through the registry by its menu name, as the menu
    // would, after clearing and re-registering the space windows.
    login_state::set({"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"});
    gHasSpecialAudit = false;
    windows::clearRegistry();
    RegisterSpaceWindows();
    auto *w = dynamic_cast<CW车位设置 *>(windows::open(QStringLiteral("车位设置")));
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "车位设置");
    pick(ui::control<QComboBox>(w, "Combo1(0)"), "03 ");   // an authorised office of 1001
    auto *garages = ui::control<QListWidget>(w, "Combo1(1)");
    const auto found = garages->findItems("[1]", Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    garages->setCurrentItem(found.first());
    Q_EMIT garages->itemClicked(found.first());
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().toStdString();

    // Collects the distinct background colours of every plan cell. White plus several categories
    // gives at least four.
    QSet<QRgb> colours;
    for (int r = 0; r < w->MSFlexGrid1->rows(); ++r)
        for (int c = 0; c < w->MSFlexGrid1->cols(); ++c)
            colours.insert(w->MSFlexGrid1->cellBackColor(r, c).rgb());
    EXPECT_GE(colours.size(), 4);   // white and several categories
    const qint64 categoriesCount = db::scalar("SELECT COUNT(*) FROM 车位产权类别").toLongLong();
    EXPECT_GE(categoriesCount, 4);
    // The legend has one label per stored category, and none of them is white.
    EXPECT_EQ(w->Label6.size(), categoriesCount);
    for (QLabel *l : w->Label6)
        EXPECT_NE(l->palette().color(QPalette::Window), kWhite) << l->text().toStdString();
    EXPECT_EQ(ui::text(w, "Label6(0)"), "产权不明确");
}

VT_DB_TESTS(SpaceWindowDemoTest);

} // namespace
