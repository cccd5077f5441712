/*
 * Drives the master-data windows for tests: it logs in the demo cashier, shows windows, finds
 * grids and clicks their cells, types keys, picks combo items, and reads combo, grid and audit-log
 * contents. It also seeds one parking space with its ownership, opens that space's edit panel, and
 * runs a statement from a second connection on its own thread. Most steps end with processEvents,
 * so the slots a window runs in reaction have finished before the caller checks anything.
 */
#include "master_data_support.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/office_scope.h"
#include "resources/CW车位设置.h"
#include "resources/plan_geometry.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace master_ui {

void logInCashier()
{
    login_state::set({"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"});
    // Clears the special-audit flag so that no value left by an earlier test carries over.
    gHasSpecialAudit = false;
}

void show(QWidget *w)
{
    w->show();
    w->activateWindow();
    // Waits up to one second for activation. The result is ignored, so the function continues even
    // if the window never becomes active.
    QTest::qWaitForWindowActive(w, 1000);
    QCoreApplication::processEvents();
}

FlexGrid *grid(QObject *root, const QString &name)
{
    // dynamic_cast is used because FlexGrid has no meta-object of its own. EXPECT rather than
    // ASSERT lets this return null, so callers must check the result.
    auto *g = dynamic_cast<FlexGrid *>(ui::findNamed(root, name));
    EXPECT_NE(g, nullptr) << "no grid named " << name.toStdString();
    return g;
}

void clickCell(FlexGrid *grid, int row, int col)
{
    ASSERT_NE(grid, nullptr);
    ASSERT_LT(row, grid->rows());
    // Scrolling first makes visualRect return a valid rectangle for a cell that was off-screen.
    // The click lands at the cell's centre on the viewport.
    grid->scrollTo(grid->model()->index(row, col));
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    ASSERT_TRUE(r.isValid()) << "cell " << row << "," << col << " is not visible";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCoreApplication::processEvents();
}

void typeInto(QWidget *w, const QString &keys)
{
    for (const QChar ch : keys) {
        // ASCII goes through QTest::keyClick. Other characters are sent as a press and release
        // with key code 0 and only the text set, so "A车" becomes keyClick('A') followed by one
        // synthetic pair for 车.
        if (ch.unicode() < 128) {
            QTest::keyClick(w, char(ch.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    }
    QCoreApplication::processEvents();
}

void choose(QComboBox *combo, const QString &prefix)
{
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->count(); ++i) {
        // The first item whose text starts with the prefix wins. When none matches, FAIL ends only
        // this helper, and the caller carries on.
        if (combo->itemText(i).startsWith(prefix)) {
            combo->setCurrentIndex(i);
            QCoreApplication::processEvents();
            return;
        }
    }
    FAIL() << "no item " << prefix.toStdString() << " in " << combo->objectName().toStdString();
}

QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QStringList gridRow(FlexGrid *grid, int row)
{
    QStringList out;
    for (int c = 0; c < grid->cols(); ++c)
        out << grid->textMatrix(row, c);
    return out;
}

QStringList auditRows()
{
    QStringList out;
    // Ordering by ID returns the rows in the order they were written.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 操作, 表名, 窗体, 代号 FROM 事务记录 ORDER BY ID")))
        out << QStringList{r.text(QStringLiteral("操作")), r.text(QStringLiteral("表名")), r.text(QStringLiteral("窗体")),
                           r.text(QStringLiteral("代号"))}
                   .join(u'|');
    return out;
}

OtherWorkstation::OtherWorkstation(const QString &statement, const QVariantList &binds, int commitAfterMs)
{
    // The promise is fulfilled either after the statement ran or with the error text if it threw
    // before that. The constructor blocks on result.get(), so it returns only once one of these
    // has happened.
    std::promise<QString> ran;
    std::future<QString> result = ran.get_future();
    m_thread = std::thread([&ran, statement, binds, commitAfterMs] {
        bool told = false;
        try {
            db::WorkerConnection connection;
            db::Transaction t;
            db::exec(statement, binds);
            ran.set_value({});
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(commitAfterMs));
            t.commit();
        } catch (const db::Error &e) {
            // An empty error text is replaced by "failed" so that ok() still reports the failure.
            // An error raised after `told` is set, such as during the commit, is not reported.
            if (!told)
                ran.set_value(e.text().isEmpty() ? QStringLiteral("failed") : e.text());
        }
    });
    m_error = result.get();
}

OtherWorkstation::~OtherWorkstation()
{
    // Joining waits for the sleep and the commit, so the change is committed once the destructor
    // returns.
    if (m_thread.joinable())
        m_thread.join();
}

std::pair<qint64, qint64> insertSpaceOneOfZhangSan(bool selfUse)
{
    // The space row is inserted first, then the ownership row that refers to it, then the space is
    // linked back to its ownership. Each row needs the key of the other, so these steps must run
    // in this order.
    const qint64 space = db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 收费标准, 自用, "
                                                   "收费项目, 费用, 产权人, 购买时间, Sc) VALUES ('01', '9', '001', '小型汽车', "
                                                   "'业主产权', 100, ?, '0301', 300, '张三', '2021-01-01', 0)"),
                                    {selfUse ? 1 : 0}, QStringLiteral("ID"));
    const qint64 ownership = db::insert(QStringLiteral("INSERT INTO 车位产权 (车位ID, 自用, 收费项目, 费用, 产权人, 购买时间) "
                                                       "VALUES (?, ?, '0301', 300, '张三', '2021-01-01')"),
                                        {space, selfUse ? 1 : 0}, QStringLiteral("ID"));
    db::exec(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {ownership, space});
    return {space, ownership};
}

CW车位设置 *openSpaceOne()
{
    auto *w = windows::single<CW车位设置>();
    w->resize(1180, 760);
    w->show();
    QCoreApplication::processEvents();
    auto *offices = ui::control<QComboBox>(w, "Combo1(0)");
    // activated is emitted by hand because setCurrentIndex does not emit it, and the window fills
    // its garage list only in reaction to activated. The same applies to itemClicked below.
    const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
    auto *garages = ui::control<QListWidget>(w, "Combo1(1)");
    const auto found = garages->findItems(QStringLiteral("[9]"), Qt::MatchStartsWith);
    EXPECT_EQ(found.size(), 1);
    // Without garage [9], the window is returned without the edit panel open.
    if (found.isEmpty())
        return w;
    garages->setCurrentItem(found.first());
    Q_EMIT garages->itemClicked(found.first());
    QCoreApplication::processEvents();
    // Finds the grid cell that shows space number 1 in the window's current plan. Command9 then
    // opens the edit panel for the selected cell.
    const auto cell = plan::cellOfNumber(1, w->state().plan);
    EXPECT_TRUE(cell.has_value());
    const QModelIndex index = w->MSFlexGrid1->model()->index(cell->row, cell->col);
    QTest::mouseClick(w->MSFlexGrid1->viewport(), Qt::LeftButton, {}, w->MSFlexGrid1->visualRect(index).center());
    QCoreApplication::processEvents();
    ui::click(w, "Command9");
    return w;
}

} // namespace master_ui
