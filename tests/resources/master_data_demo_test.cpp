// The master-data windows opened from their menu names after a demo log-in
// show the demo data.
#include "master_data_support.h"

#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/register_windows.h"
#include "shell/MDIForm1.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"
#include "support/ui.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QPointer>

namespace {

// Builds the label used in fault messages: the object name, else the first 12 characters of a
// label, a button's text, a group box's title, and finally the class name. Pairs in `covers` are
// matched against these same labels, so a cover entry must use the name this returns.
QString nameOf(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text().left(12);
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return QString::fromLatin1(w->metaObject()->className());
}

// What a newcomer would see as broken: a control outside its parent, two
// controls on top of each other, a caption cut off. `covers` lists the pairs
// placed over each other on purpose.
QStringList layoutFaults(QWidget *parent, const QList<QStringList> &covers = {});

// Joins every fault with "; " so that an EXPECT_EQ against "" prints the full list when it fails.
std::string faultsOf(QWidget *parent, const QList<QStringList> &covers = {})
{
    return layoutFaults(parent, covers).join(QStringLiteral("; ")).toStdString();
}

// Checks only direct children that are visible relative to `parent` and are not top-level windows.
// Each unordered pair is tested once (j starts at i + 1), and either order of the pair in `covers`
// excuses the overlap. Group boxes are entered recursively with the same `covers`, so their
// children are compared in the group box's own coordinates.
QStringList layoutFaults(QWidget *parent, const QList<QStringList> &covers)
{
    QStringList faults;
    QList<QWidget *> shown;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(parent) && !w->isWindow())
            shown << w;
    for (int i = 0; i < shown.size(); ++i) {
        QWidget *a = shown.at(i);
        // geometry() is in parent coordinates and rect() starts at 0,0, so this catches any child
        // that reaches past an edge.
        if (!parent->rect().contains(a->geometry()))
            faults << nameOf(a) + " lies outside " + nameOf(parent);
        for (int j = i + 1; j < shown.size(); ++j) {
            QWidget *b = shown.at(j);
            if (a->geometry().intersects(b->geometry()) && !covers.contains(QStringList{nameOf(a), nameOf(b)})
                && !covers.contains(QStringList{nameOf(b), nameOf(a)}))
                faults << nameOf(a) + " overlaps " + nameOf(b);
        }
        if (auto *l = qobject_cast<QLabel *>(a)) {
            // A word-wrapped label counts as cut only when the height it needs at its current
            // width exceeds its height. Any other label is cut when its size hint is larger in
            // either direction.
            const bool cut = l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                           : l->sizeHint().width() > l->width() || l->sizeHint().height() > l->height();
            if (cut)
                faults << nameOf(a) + " is cut off";
        } else if (auto *p = qobject_cast<QPushButton *>(a)) {
            // Six pixels are allowed for the frame. Text 80 px wide on an 85 px button gives 86 >
            // 85, so that button is reported as cut.
            if (p->fontMetrics().horizontalAdvance(p->text()) + 6 > p->width())
                faults << nameOf(a) + " is cut off";
        } else if (qobject_cast<QAbstractButton *>(a) && a->sizeHint().width() > a->width()) {
            faults << nameOf(a) + " is cut off";
        }
        // A group box is first checked against its siblings like any control, and then its own
        // contents are checked.
        if (qobject_cast<QGroupBox *>(a))
            faults << layoutFaults(a, covers);
    }
    return faults;
}

class MasterDataDemoTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // Stops when the base fixture skipped the test or failed, so no log-in or registration
        // runs without a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        master_ui::logInCashier();   // 1001, 滨江花园's cashier, authorised for 翠湖苑
        LoadSpecialAuditFlag();
        // Clears the registry before registering, so only the master-data windows are known to
        // windows::open.
        windows::clearRegistry();
        RegisterMasterDataWindows();
    }
    // Records message boxes. Each test ends by requiring that none was shown, and prints the last
    // one if any was.
    msg::Recorder m_messages;
};

TEST_P(MasterDataDemoTest, EachWindowShowsTheDemoData)
{
    ShowMainWindow();
    ASSERT_NE(mainWindow(), nullptr);
    auto *types = dynamic_cast<CW车型设置 *>(windows::open("车型设置"));
    ASSERT_NE(types, nullptr);
    auto *list = ui::control<QListWidget>(types, "List1");
    // Three vehicle types appear before Combo2 is changed. Index 1 leaves two of them, with Text1
    // showing the selected one.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "小型汽车");
    ui::control<QComboBox>(types, "Combo2")->setCurrentIndex(1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(ui::text(types, "Text1"), "自行车");

    auto *garages = dynamic_cast<CW车库 *>(windows::open("车库设置"));
    ASSERT_NE(garages, nullptr);
    auto *offices = ui::control<QComboBox>(garages, "Combo1");
    EXPECT_EQ(master_ui::items(offices), (QStringList{"01 滨江花园", "02 滨江商务中心", "03 翠湖苑"}));
    // choose() picks the first item starting with the prefix, so "01" selects "01 滨江花园".
    master_ui::choose(offices, "01");
    auto *grid = master_ui::grid(garages, "MSFlexGrid1");
    // Four rows means the header row plus three garages. mid(1, 3) skips column 0 and compares
    // columns 1 to 3.
    ASSERT_EQ(grid->rows(), 4);
    EXPECT_EQ(master_ui::gridRow(grid, 1).mid(1, 3), (QStringList{"1", "地下一层车库", "120"}));
    EXPECT_EQ(master_ui::gridRow(grid, 2).mid(1, 3), (QStringList{"2", "地面停车场", "80"}));
    EXPECT_EQ(master_ui::gridRow(grid, 3).mid(1, 3), (QStringList{"10", "东区车库", "40"}));
    EXPECT_EQ(grid->textMatrix(1, 5), "0301 月租停车费");

    auto *tariff = dynamic_cast<Frm临停计费标准设置 *>(windows::open("临停计费标准设置"));
    ASSERT_NE(tariff, nullptr);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    // Selects by the bracketed prefix of the item text.
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[2]");
    EXPECT_EQ(ui::text(tariff, "Text1"), "15");
    EXPECT_EQ(ui::text(tariff, "Text5"), "0303 临时停车费");
    auto *periods = master_ui::grid(tariff, "MSFlexGrid1");
    EXPECT_EQ(periods->rows(), 4);
    EXPECT_EQ(periods->textMatrix(1, 3), "首小时");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();

    // The menu opens the one instance again; each is a child of the main
    // window, big enough to show all of its controls.
    EXPECT_EQ(windows::open("车库设置"), garages);
    const QList<QMdiSubWindow *> children = mainWindow()->mdiArea()->subWindowList();
    // One sub-window is expected for each of the three windows opened above.
    EXPECT_EQ(children.size(), 3);
    for (QMdiSubWindow *sub : children) {
        ASSERT_NE(sub->widget(), nullptr);
        EXPECT_GE(sub->widget()->width(), 560) << sub->windowTitle().toStdString();
        EXPECT_GE(sub->widget()->height(), 420) << sub->windowTitle().toStdString();
    }
}

TEST_P(MasterDataDemoTest, NoControlIsCutOffOrCoveredAtTheDesignedSize)
{
    ShowMainWindow();
    QWidget *types = windows::open("车型设置");
    ASSERT_NE(types, nullptr);
    // The window is checked at the size it opens with. An empty string means no fault was found.
    EXPECT_EQ(faultsOf(types), "");
    // The note on vehicle types runs on one line: no break inside a word.
    auto *note = ui::control<QLabel>(types, "Label说明");
    ASSERT_NE(note, nullptr);
    // layoutFaults checks only the height of a wrapped label, so this width test is what proves
    // the text fits on one line.
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());

    QWidget *garages = windows::open("车库设置");
    ASSERT_NE(garages, nullptr);
    // Choosing the office fills the window with data before its layout is checked.
    master_ui::choose(ui::control<QComboBox>(garages, "Combo1"), "01");
    // The list button sits over the right end of the charge-item box.
    EXPECT_EQ(faultsOf(garages, {{"Text6", "Command3"}}), "");

    QWidget *tariff = windows::open("临停计费标准设置");
    ASSERT_NE(tariff, nullptr);
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(0)"), "01");
    master_ui::choose(ui::control<QComboBox>(tariff, "Combo2(1)"), "[2]");
    EXPECT_EQ(faultsOf(tariff), "");
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
}

TEST_P(MasterDataDemoTest, QuitClosesTheWindowWithItsFrameAndTheMenuOpensOneAgain)
{
    // 1002 as system administrator: every setting is in the menu.
    login_state::set({"1002", "李强", "D09", "财务部", "P901", "系统管理员", "02", "职能部门", "C2", "管理人员"});
    LoadSpecialAuditFlag();
    ShowMainWindow();
    MDIForm1 *main = mainWindow();
    ASSERT_NE(main, nullptr);
    QMdiArea *area = main->mdiArea();
    // Pairs each menu name with the object name of that window's quit button. The garage window's
    // quit button is Command1(2).
    const struct
    {
        const char *menu, *quit;
    } windows_[] = {{"车型设置", "Command4"}, {"车库设置", "Command1(2)"}, {"临停计费标准设置", "Command4"}};
    for (const auto &w : windows_) {
        SCOPED_TRACE(w.menu);
        ui::trigger(main, QString::fromUtf8(w.menu));
        ASSERT_EQ(area->subWindowList().size(), 1);
        // QPointer becomes null when the object is deleted, which lets the checks below see that
        // both the frame and the window are gone.
        QPointer<QMdiSubWindow> frame = area->subWindowList().first();
        QPointer<QWidget> window = frame->widget();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(frame->windowTitle(), window->windowTitle());

        ui::click(window, QString::fromUtf8(w.quit));
        // Flushes pending deleteLater calls before the checks. Without this, the QPointers would
        // still hold their objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(area->subWindowList().isEmpty()) << "no empty frame stays behind";
        EXPECT_TRUE(frame.isNull());
        EXPECT_TRUE(window.isNull());

        ui::trigger(main, QString::fromUtf8(w.menu));
        // A second trigger must not add a frame, because the one instance is reused.
        ui::trigger(main, QString::fromUtf8(w.menu));
        ASSERT_EQ(area->subWindowList().size(), 1) << "one frame, one instance";
        EXPECT_NE(area->subWindowList().first()->widget(), nullptr);
        // Closes and deletes the sub-windows so that the next pass starts with an empty area, as
        // the size-1 assertion after its trigger requires.
        area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(m_messages.shown().isEmpty()) << m_messages.last().toStdString();
}

} // namespace

VT_DB_TESTS(MasterDataDemoTest);
