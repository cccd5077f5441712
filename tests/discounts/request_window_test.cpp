// The discount request window driven through its named controls, offscreen,
// on both engines: a new request from the owner picker, saving and
// re-saving, the checks, attachments, voiding, the list by state and range,
// and the approval status view.
#include "discount_fixture.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "common/text_limits.h"
#include "discounts/attachment_files.h"
#include "discounts/frm停车费优惠签报.h"
#include "discounts/register_windows.h"
#include "fakes/recording_desktop.h"
#include "platform/file_locations.h"
#include "shell/window_registry.h"
#include "resources/other_workstation.h"
#include "support/file_dialog_listing.h"
#include "support/sqlite_locks.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

using namespace discounts;

namespace {

// A QComboBox emits activated only on user interaction, not on setCurrentIndex, so the helper
// emits it itself. processEvents then lets the window's handlers run before the test reads the
// result.
void pick(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    // An ASSERT in this void helper returns only from the helper. The calling test goes on, but
    // its failure is already recorded.
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
    QCoreApplication::processEvents();
}

// Finds a top-level group by the key held in Qt::UserRole, or returns null. Group captions are not
// used as keys.
QTreeWidgetItem *group(QTreeWidget *tree, const QString &key)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
            return tree->topLevelItem(i);
    return nullptr;
}

// A missing group gives an empty list, so tests can expect emptiness without checking that the
// group exists.
QStringList childKeys(QTreeWidget *tree, const QString &key)
{
    QStringList out;
    if (QTreeWidgetItem *g = group(tree, key))
        for (int i = 0; i < g->childCount(); ++i)
            out << g->child(i)->data(0, Qt::UserRole).toString();
    return out;
}

// A missing control counts as disabled, the same as a disabled one.
bool enabled(QWidget *w, const char *name)
{
    auto *b = ui::control<QWidget>(w, QString::fromUtf8(name));
    return b && b->isEnabled();
}

class RequestWindowTest : public DiscountDbTest
{
protected:
    void SetUp() override
    {
        DiscountDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test gets its own data folder under the fixture's directory, so attachment copies
        // from one test do not leak into another.
        locations::setDataFolder(m_dir.filePath(QStringLiteral("data")));
        m_chosen.clear();
        // The file chooser is replaced by one that hands out the queued paths in order. An empty
        // queue gives an empty string, which the window handles as a cancelled dialog.
        frm停车费优惠签报::fileChooser() = [this](QWidget *) { return m_chosen.isEmpty() ? QString() : m_chosen.takeFirst(); };
    }
    void TearDown() override
    {
        // The open window is deleted before the database fixture tears down, so it does not
        // outlive its connection. processEvents runs any deferred deletions.
        delete windows::findOpen<frm停车费优惠签报>();
        QCoreApplication::processEvents();
        DiscountDbTest::TearDown();
    }

    frm停车费优惠签报 *open(const QString &office = QStringLiteral("01"))
    {
        // The registry is cleared and filled again, so each test opens a fresh window instead of
        // one left by a previous test.
        windows::clearRegistry();
        RegisterDiscountWindows();
        auto *w = dynamic_cast<frm停车费优惠签报 *>(windows::open(QStringLiteral("停车费优惠签报")));
        EXPECT_NE(w, nullptr);
        QCoreApplication::processEvents();
        // An empty office leaves Combo1 unchosen. One test opens that way to check the window
        // before an office is picked.
        if (!office.isEmpty())
            pick(ui::control<QComboBox>(w, "Combo1"), office + u' ');
        return w;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        // Writes the bytes to a path under the fixture's directory and returns it, ready to be
        // queued in m_chosen.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // "新签报", a garage, a registration node, "确定".
    void draft(frm停车费优惠签报 *w, const QString &garage, const QString &nodeStartsWith)
    {
        ui::click(w, "Command8");
        ASSERT_TRUE(w->Picture2->isVisible());
        pick(w->Combo6, garage + u' ');
        // The picker's confirm button stays disabled until a registration node is selected.
        EXPECT_FALSE(w->Command14->isEnabled());
        QTreeWidgetItem *found = nullptr;
        // The loop does not stop at the first match, so the last top-level node whose text starts
        // with the prefix is the one selected.
        for (int i = 0; i < w->TreeView1->topLevelItemCount(); ++i)
            if (w->TreeView1->topLevelItem(i)->text(0).startsWith(nodeStartsWith))
                found = w->TreeView1->topLevelItem(i);
        ASSERT_NE(found, nullptr) << nodeStartsWith.toStdString();
        w->TreeView1->setCurrentItem(found);
        ui::click(w, "Command14");
    }
    void fill(frm停车费优惠签报 *w, const QString &amount, const QString &reason)
    {
        ui::setText(w, "Text4(8)", amount);
        w->Text1->setPlainText(reason);
    }
    void clickNode(frm停车费优惠签报 *w, const QString &key)
    {
        // Only two levels are searched, groups and their direct children. A key not found is a
        // test failure, not a crash.
        for (int i = 0; i < w->TreeView2->topLevelItemCount(); ++i) {
            QTreeWidgetItem *g = w->TreeView2->topLevelItem(i);
            if (g->data(0, Qt::UserRole).toString() == key) {
                w->TreeView2->setCurrentItem(g);
                return;
            }
            for (int j = 0; j < g->childCount(); ++j)
                if (g->child(j)->data(0, Qt::UserRole).toString() == key) {
                    w->TreeView2->setCurrentItem(g->child(j));
                    return;
                }
        }
        ADD_FAILURE() << "no node " << key.toStdString();
    }

    // Paths queued for the replaced file chooser. Each click of "Command3" takes the first one.
    QStringList m_chosen;
};

TEST_P(RequestWindowTest, OpensWithTheOfficesAndNothingToActOn)
{
    msg::Recorder rec;
    auto *w = open({});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("停车费优惠签报"));
    // Combo1 lists the two offices of the logged-in department, and none is chosen when opened
    // with an empty office.
    EXPECT_EQ(w->Combo1->count(), 2);   // the department's offices
    EXPECT_EQ(w->Combo1->currentIndex(), -1);
    EXPECT_EQ(ui::text(w, "Text7"), QStringLiteral("李强"));
    EXPECT_EQ(ui::text(w, "Text14"), QStringLiteral("202603"));
    EXPECT_EQ(w->Combo4->currentText(), QStringLiteral("今年"));
    EXPECT_FALSE(w->Text14->isEnabled());
    // Before an office is chosen no action button is enabled, not even "Command8" for a new
    // request.
    for (const char *b : {"Command8", "Command1", "Command4", "Command9", "Command12", "Command3", "Command7", "Command10"})
        EXPECT_FALSE(enabled(w, b)) << b;
    pick(w->Combo4, QStringLiteral("自定义年月"));
    EXPECT_TRUE(w->Text14->isEnabled());
    pick(w->Combo1, QStringLiteral("01 "));
    EXPECT_TRUE(enabled(w, "Command8"));
    // Choosing the office builds the six state groups and fills the picker's garage list.
    EXPECT_EQ(w->TreeView2->topLevelItemCount(), 6);
    EXPECT_EQ(w->Combo6->count(), 2);
    EXPECT_TRUE(rec.shown().isEmpty());
}

TEST_P(RequestWindowTest, NewRequestSavedThenSavedAgain)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    EXPECT_FALSE(w->Picture2->isVisible());
    // The only current item is picked at once; the space's own standard counts.
    EXPECT_EQ(ui::text(w, "Text4(0)"), QStringLiteral("1 地下车库"));
    EXPECT_EQ(ui::text(w, "Text4(1)"), QStringLiteral("005"));
    EXPECT_EQ(ui::text(w, "Text4(4)"), QStringLiteral("1栋101"));
    EXPECT_EQ(ui::text(w, "Text4(5)"), QStringLiteral("P01 月租停车费"));
    EXPECT_EQ(ui::text(w, "Text4(6)"), QStringLiteral("150"));
    EXPECT_EQ(ui::text(w, "Text4(7)"), QStringLiteral("120.00"));
    EXPECT_EQ(w->List1->count(), 1);   // the ended item is not offered
    EXPECT_EQ(ui::text(w, "Label2"), QStringLiteral("新签报"));
    // Before the first save the number box holds a placeholder in Label1(12), and Label2 captions
    // the sheet as new.
    EXPECT_EQ(ui::text(w, "Label1(12)"), QStringLiteral("<保存时自动获取>"));
    ui::setText(w, "Text4(8)", QStringLiteral("100"));
    // The percentage follows the typed amount at once: 100 against 150 gives 33.33.
    EXPECT_EQ(ui::text(w, "Text4(9)"), QStringLiteral("33.33"));
    w->Text1->setPlainText(QStringLiteral("老业主续租"));
    w->DTPicker2->setDate(QDate(2026, 4, 1));
    ui::click(w, "Command1");
    // Saved: said so, with the number it got.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("签报已保存，签报文号：TY2026-00000001")});

    EXPECT_EQ(ui::text(w, "Text3"), QStringLiteral("TY2026-00000001"));
    EXPECT_EQ(ui::text(w, "Label1(12)"), QString());
    EXPECT_EQ(ui::text(w, "Label2"), QStringLiteral("《有关005号车位，张三 车牌【粤B00001】的停车费优惠签报》"));
    // The saved request appears under the draft group with the key "Y|" followed by its number.
    EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("CG")), QStringList{QStringLiteral("Y|TY2026-00000001")});
    EXPECT_EQ(group(w->TreeView2, QStringLiteral("CG"))->child(0)->text(0),
              QStringLiteral("TY2026-00000001 《有关005号车位的登记人 张三 车牌【粤B00001】的停车费优惠签报》"));
    EXPECT_TRUE(enabled(w, "Command4"));
    EXPECT_TRUE(enabled(w, "Command9"));
    EXPECT_TRUE(enabled(w, "Command1"));
    // "Command12" (apply) stays disabled for a draft.
    EXPECT_FALSE(enabled(w, "Command12"));
    auto row = db::first(QStringLiteral("SELECT * FROM 停车费优惠签报记录"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toInt(QStringLiteral("DJ_ID")), 1);
    EXPECT_EQ(row->text(QStringLiteral("收费项目")), QStringLiteral("P01"));
    EXPECT_EQ(row->money(QStringLiteral("收费标准")), Money::fromYuan(150));
    EXPECT_EQ(row->money(QStringLiteral("实收金额")), Money::fromYuan(100));
    // The percentage is stored in a money column as 33.33.
    EXPECT_EQ(row->money(QStringLiteral("调整幅度")), Money::parse(QStringLiteral("33.33")));
    EXPECT_EQ(row->text(QStringLiteral("管理处")), QStringLiteral("01"));
    EXPECT_EQ(row->text(QStringLiteral("签报人")), QStringLiteral("李强"));
    EXPECT_EQ(row->text(QStringLiteral("CZYDH")), QStringLiteral("1002"));
    EXPECT_EQ(row->date(QStringLiteral("调整时间")), QDate(2026, 4, 1));
    EXPECT_EQ(row->date(QStringLiteral("日期")), QDate(2026, 3, 5));
    EXPECT_TRUE(row->isNull(QStringLiteral("提交时间")));

    // Saved again: the same row, the sheet's new amount, the first draft date kept.
    ui::setText(w, "Text4(8)", QStringLiteral("90"));
    w->DTPicker1->setDate(QDate(2026, 1, 1));
    rec.clear();
    ui::click(w, "Command1");
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("签报已保存，签报文号：TY2026-00000001")});
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 1);
    row = db::first(QStringLiteral("SELECT * FROM 停车费优惠签报记录"));
    EXPECT_EQ(row->money(QStringLiteral("实收金额")), Money::fromYuan(90));
    // After the second save, 90 against 150 gives 60/150 = 40%, and the row's draft date stays as
    // first saved though DTPicker1 was changed.
    EXPECT_EQ(row->money(QStringLiteral("调整幅度")), Money::fromYuan(40));
    EXPECT_EQ(row->date(QStringLiteral("日期")), QDate(2026, 3, 5));

    // Shown again from the tree: a draft with its buttons.
    clickNode(w, QStringLiteral("CG"));
    // Selecting a group node empties the sheet.
    EXPECT_EQ(ui::text(w, "Text3"), QString());
    clickNode(w, QStringLiteral("Y|TY2026-00000001"));
    EXPECT_EQ(ui::text(w, "Text4(8)"), QStringLiteral("90"));
    EXPECT_EQ(ui::text(w, "Text4(9)"), QStringLiteral("40"));
    EXPECT_EQ(ui::text(w, "Text4(5)"), QStringLiteral("P01 月租停车费"));
    for (const char *b : {"Command1", "Command4", "Command9", "Command3"})
        EXPECT_TRUE(enabled(w, b)) << b;
    for (const char *b : {"Command12", "Command7", "Command10"})
        EXPECT_FALSE(enabled(w, b)) << b;
    // Shape1_2 is hidden for a draft. The void test shows it for a void request.
    EXPECT_FALSE(w->Shape1_2->isVisible());
}

TEST_P(RequestWindowTest, StandardsOfItemsAndSpaces)
{
    msg::Recorder rec;
    auto *w = open();
    // Without a fixed space, the garage's default item: the garage's standard.
    draft(w, QStringLiteral("1"), QStringLiteral("【粤B00002】"));
    // A registration without a fixed space shows "非固定车位" and offers two items. With two items none
    // is filled, and the user picks one from List1, opened by "Command5".
    EXPECT_EQ(ui::text(w, "Text4(1)"), QStringLiteral("非固定车位"));
    EXPECT_EQ(w->List1->count(), 2);
    EXPECT_EQ(ui::text(w, "Text4(5)"), QString());   // two items: the user picks
    ui::click(w, "Command5");
    EXPECT_TRUE(w->List1->isVisible());
    w->List1->setCurrentRow(0);
    // The list reacts to itemClicked, so the test emits it after setting the row. Picking closes
    // the list and fills the garage's standard of 120.
    Q_EMIT w->List1->itemClicked(w->List1->item(0));
    EXPECT_FALSE(w->List1->isVisible());
    EXPECT_EQ(ui::text(w, "Text4(6)"), QStringLiteral("120"));
    EXPECT_EQ(ui::text(w, "Text4(7)"), QStringLiteral("100.00"));
    // Another item: the standard is the registration's own amount; the percentage follows.
    ui::setText(w, "Text4(8)", QStringLiteral("40"));
    EXPECT_EQ(ui::text(w, "Text4(9)"), QStringLiteral("66.67"));
    w->List1->setCurrentRow(1);
    Q_EMIT w->List1->itemClicked(w->List1->item(1));
    // The second item's standard is the registration's own amount, 50.00. Against the typed 40 the
    // percentage becomes (50 − 40) / 50 = 20.
    EXPECT_EQ(ui::text(w, "Text4(6)"), QStringLiteral("50.00"));
    EXPECT_EQ(ui::text(w, "Text4(9)"), QStringLiteral("20"));
    // A fixed space whose own standard is 0: the registration's amount.
    draft(w, QStringLiteral("1"), QStringLiteral("006"));
    // Space 006's own standard is 0, so the registration's amount of 130.00 is used instead.
    EXPECT_EQ(ui::text(w, "Text4(6)"), QStringLiteral("130.00"));
    EXPECT_TRUE(rec.shown().isEmpty());
}

TEST_P(RequestWindowTest, PickerSearch)
{
    msg::Recorder rec;
    auto *w = open();
    ui::click(w, "Command8");
    pick(w->Combo6, QStringLiteral("1 "));
    // Plate, space name or owner alike; the first match in tree order; empty takes the first.
    for (const auto &[text, id] : {std::pair{QStringLiteral("B00004"), 4}, std::pair{QStringLiteral("贵宾"), 1},
                                   std::pair{QStringLiteral("李四"), 2}, std::pair{QString(), 2}}) {
        ui::setText(w, "Text2", text);
        ui::click(w, "Command15");
        EXPECT_EQ(w->state().pickedRegistration, id) << text.toStdString();
        EXPECT_TRUE(w->Command14->isEnabled());
    }
    ui::setText(w, "Text2", QStringLiteral("粤Z"));
    ui::click(w, "Command15");
    EXPECT_EQ(rec.last(), QStringLiteral("在1 地下车库车库中没有找到匹配车辆信息，请核对输入的牌照是否正确，或选择其他车库试试"));
    // With no match the message names the garage, and the confirm button is disabled again.
    EXPECT_FALSE(w->Command14->isEnabled());
    // The cancelled registration is not offered; the other garage has none.
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 3);
    pick(w->Combo6, QStringLiteral("2 "));
    EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);
    // "Image5" closes the picker without confirming.
    ui::click(w, "Image5");
    EXPECT_FALSE(w->Picture2->isVisible());
}

// Searching before a garage is chosen asks for the garage instead of saying
// that nothing was found.
TEST_P(RequestWindowTest, PickerSearchWithoutAGarageAsksForOne)
{
    msg::Recorder rec;
    auto *w = open();
    ui::click(w, "Command8");
    // No garage is chosen yet in the picker, which is the case this test needs.
    ASSERT_EQ(w->Combo6->currentIndex(), -1);
    ui::setText(w, "Text2", QStringLiteral("B00004"));
    ui::click(w, "Command15");
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_EQ(rec.last(), QStringLiteral("请先选择车库"));
    EXPECT_FALSE(w->state().pickedRegistration);
    EXPECT_FALSE(w->Command14->isEnabled());
}

// "添加附件" lists a folder without opening its files: browsing the
// database's own folder leaves the program's SQLite connection its locks, so
// its later writes are seen by another program and its -wal file stays.
TEST_P(RequestWindowTest, TheAttachmentChooserListsTheDatabaseFolderWithoutOpeningItsFiles)
{
    if (isPostgres())
        GTEST_SKIP() << "the locks on the database file are SQLite's";
    // The real chooser is used here, not the queue. The dialog is handled from a zero-time timer,
    // which fires once the modal dialog's event loop runs.
    frm停车费优惠签报::fileChooser() = &frm停车费优惠签报::chooseAttachment;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    // The folder holding the SQLite database is browsed inside expectLocksKeptAcross, so listing
    // it must not disturb the connection's locks.
    const QString folder = QFileInfo(sqlite_locks::databaseFile()).absolutePath();
    sqlite_locks::expectLocksKeptAcross([&] {
        bool browsed = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("添加附件"));
            dialog_listing::browse(d, folder);
            browsed = true;
            d->reject();
        });
        ui::click(w, "Command3");
        EXPECT_TRUE(browsed);
    });
    // The dialog was rejected, so nothing was added and the grid has only its header row.
    EXPECT_EQ(w->MSFlexGrid3->rows(), 1);
}

// The database file, by whatever name, is neither added as an attachment
// nor opened by "浏览" nor read by the save: the connection keeps its locks.
TEST_P(RequestWindowTest, TheDatabaseFileIsNeverAnAttachment)
{
    if (isPostgres())
        GTEST_SKIP() << "the locks on the database file are SQLite's";
    msg::Recorder rec;
    ScopedRecordingDesktop desk;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    QTemporaryDir scratch;
    const QString file = sqlite_locks::databaseFile();
    sqlite_locks::expectLocksKeptAcross([&] {
        // Every name that reaches the database file is offered to the add button. Each is refused
        // with one message, and no row is added.
        for (const auto &[what, path] : sqlite_locks::namesOfTheDatabase(scratch.path())) {
            SCOPED_TRACE(what.toStdString());
            rec.clear();
            m_chosen << path;
            ui::click(w, "Command3");
            ASSERT_EQ(rec.shown().size(), 1);
            EXPECT_TRUE(rec.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << rec.last().toStdString();
        }
        EXPECT_EQ(w->MSFlexGrid3->rows(), 1);
        // Whatever was listed is browsed and saved.
        for (int r = 1; r < w->MSFlexGrid3->rows(); ++r)
            w->MSFlexGrid3_Click(r, 2);
        ui::click(w, "Command1");
        // The chooser itself hands nothing on.
        rec.clear();
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->setDirectory(QFileInfo(file).absolutePath());
            d->selectFile(file);
            static_cast<QDialog *>(d)->accept();
        });
        // The chooser itself returns an empty path for the database file and shows the same
        // message, so no caller receives it.
        EXPECT_EQ(frm停车费优惠签报::chooseAttachment(w), QString());
        EXPECT_TRUE(rec.last().contains(QStringLiteral("是本程序正在使用的数据库文件")));
    });
    // The desktop opener recorded nothing, and no attachment was stored.
    EXPECT_TRUE(desk->events.isEmpty());
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 0);
}

TEST_P(RequestWindowTest, ClosingAsksForUnsavedAttachments)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    m_chosen << file(QStringLiteral("a.txt"), QByteArray("a"));
    ui::click(w, "Command3");
    // Answering No keeps the window open with its unsaved attachment. Yes lets it close, and
    // processEvents runs the deferred deletion that findOpen then misses.
    rec.answer(msg::No);
    ui::click(w, "Command2");
    EXPECT_EQ(rec.last(), QStringLiteral("添加的附件还没有保存，放弃这些附件吗？"));
    EXPECT_NE(windows::findOpen<frm停车费优惠签报>(), nullptr);
    EXPECT_TRUE(w->isVisible());
    rec.answer(msg::Yes);
    ui::click(w, "Command2");
    QCoreApplication::processEvents();
    EXPECT_EQ(windows::findOpen<frm停车费优惠签报>(), nullptr);
}

TEST_P(RequestWindowTest, SaveChecks)
{
    msg::Recorder rec;
    auto *w = open();
    ui::click(w, "Command8");
    // The picker is closed without a choice, so the save checks run with no registration.
    ui::click(w, "Image5");
    // No item, no amount, no reason, no registration: refused in that order.
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("请选择收费项目"));
    // The item box is set directly, since no registration was picked to fill it.
    w->Text4[5]->setText(QStringLiteral("P01 月租停车费"));
    ui::setText(w, "Text4(8)", QStringLiteral("   "));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("请输入优惠后的收费标准"));
    ui::setText(w, "Text4(8)", QStringLiteral("100"));
    w->Text1->setPlainText(QStringLiteral("  "));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("请输入事由"));
    w->Text1->setPlainText(QStringLiteral("理由"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("请先在车主选择中选定登记车辆"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);

    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("1x"), QStringLiteral("理由"));   // pasted past the key filter
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("优惠后金额必须是不小于0的数字"));
    // A number this large is refused as too large, after passing the number check.
    ui::setText(w, "Text4(8)", QStringLiteral("99999999"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("优惠后金额过大，请核对"));
    // An amount above the standard is no discount: asked, "No" keeps it unsaved.
    ui::setText(w, "Text4(8)", QStringLiteral("200"));
    // 200 against 150 gives (150 − 200) / 150 = −33.33. The save asks with Yes and No, and only
    // Yes stores it.
    EXPECT_EQ(ui::text(w, "Text4(9)"), QStringLiteral("-33.33"));
    rec.answer(msg::No);
    ui::click(w, "Command1");
    EXPECT_TRUE(rec.last().contains(QStringLiteral("-33.33%")));
    EXPECT_EQ(rec.shown().last().buttons, msg::Buttons::YesNo);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    rec.answer(msg::Yes);
    ui::click(w, "Command1");
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 1);

    // 新签报 forgets the earlier registration.
    ui::click(w, "Command8");
    ui::click(w, "Image5");
    w->Text4[5]->setText(QStringLiteral("P01 月租停车费"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("请先在车主选择中选定登记车辆"));
    // The number box is empty again, so the next save would be a new request, not a save of the
    // earlier one.
    EXPECT_EQ(ui::text(w, "Text3"), QString());
}

TEST_P(RequestWindowTest, RegistrationGoneClearsTheSheet)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    // Cancelled before the picker confirms another choice of it.
    ui::click(w, "Command8");
    pick(w->Combo6, QStringLiteral("1 "));
    // Top-level item 1 is registration 1, since the node without a fixed space comes first. It is
    // cancelled just before "Command14" confirms it.
    w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(1));
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = '2026-03-01' WHERE 登记ID = 1"));
    ui::click(w, "Command14");
    // The confirm shows the gone message and clears the sheet, and the window's state no longer
    // holds a registration.
    EXPECT_EQ(rec.last(), kRegistrationGoneMessage);
    EXPECT_EQ(ui::text(w, "Text4(0)"), QString());
    EXPECT_EQ(ui::text(w, "Text4(5)"), QString());
    EXPECT_FALSE(w->state().registration);

    // Cancelled between the pick and the save: refused, nothing stored.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = NULL WHERE 登记ID = 1"));
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = '2026-03-01' WHERE 登记ID = 1"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), kRegistrationGoneMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    EXPECT_EQ(ui::text(w, "Text4(1)"), QString());
}

TEST_P(RequestWindowTest, AmountKeyFilter)
{
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    QLineEdit *amount = w->Text4[8];
    amount->setFocus();
    // Digits and one point are accepted. A second point, a letter and a minus are dropped. Return
    // adds nothing, and Backspace still deletes.
    for (const char *k : {"1", "2", ".", "5", ".", "a", "-"})
        ui::pressKey(amount, 0, QString::fromLatin1(k));
    ui::pressKey(amount, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(amount->text(), QStringLiteral("12.5"));
    ui::pressKey(amount, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(amount->text(), QStringLiteral("12."));
}

TEST_P(RequestWindowTest, AttachmentsAddDeleteOpen)
{
    msg::Recorder rec;
    ScopedRecordingDesktop desk;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    m_chosen << file(QStringLiteral("证明.pdf"), QByteArray("%PDF-1.4 proof")) << file(QStringLiteral("setup.exe"), QByteArray("MZ..."))
             << file(QStringLiteral("temp.txt"), QByteArray("gone"));
    // Each click takes the next queued path, so the grid gets three rows after its header. Unsaved
    // rows show the full path, and column 2 reads "浏览".
    ui::click(w, "Command3");
    ui::click(w, "Command3");
    ui::click(w, "Command3");
    ASSERT_EQ(w->MSFlexGrid3->rows(), 4);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), m_dir.filePath(QStringLiteral("证明.pdf")));
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(2, 2), QStringLiteral("浏览"));
    // A row not stored yet goes without touching the database.
    rec.answer(msg::Yes);
    w->MSFlexGrid3_Click(3, 1);
    EXPECT_TRUE(enabled(w, "Command7"));
    const qint64 before = db::statementCount();
    ui::click(w, "Command7");
    // Removing an unsaved row runs no statement at all.
    EXPECT_EQ(db::statementCount(), before);
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("确认要删除 ")));
    ASSERT_EQ(w->MSFlexGrid3->rows(), 3);

    // An unreadable file stops the save: nothing is written.
    m_chosen << file(QStringLiteral("vanishing.txt"), QByteArray("x"));
    ui::click(w, "Command3");
    // The file is removed after it was added, so the save finds it missing only when it reads the
    // files. The save stops before writing anything.
    QFile::remove(m_dir.filePath(QStringLiteral("vanishing.txt")));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.shown().last().title, QStringLiteral("文件不存在"));
    EXPECT_EQ(rec.last(), QStringLiteral("文件未找到：") + m_dir.filePath(QStringLiteral("vanishing.txt")));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    EXPECT_EQ(ui::text(w, "Label2"), QStringLiteral("新签报"));
    rec.answer(msg::Yes);
    // The row of the missing file is removed, so the next save can go through.
    w->MSFlexGrid3_Click(3, 1);
    ui::click(w, "Command7");

    ui::click(w, "Command1");
    // The first save reports how many attachments were added. The rows then show the stored name
    // instead of the path, and column 3 is filled.
    EXPECT_EQ(rec.last(), QStringLiteral("签报已保存，签报文号：TY2026-00000001\n新增附件 2 个"));
    ASSERT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 2);
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 1), QStringLiteral("证明.pdf"));
    EXPECT_FALSE(w->MSFlexGrid3->textMatrix(1, 3).isEmpty());
    const auto stored = db::first(QStringLiteral("SELECT 附件 FROM 停车费优惠签报记录附件 WHERE 附件名称 = '证明.pdf'"));
    EXPECT_EQ(stored->value(QStringLiteral("附件")).toByteArray(), QByteArray("%PDF-1.4 proof"));
    // A second save stores nothing twice.
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("签报已保存，签报文号：TY2026-00000001"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 2);

    // Opening: a copy in the private folder, handed to the document opener.
    w->MSFlexGrid3_Click(1, 2);
    ASSERT_EQ(desk->events.size(), 1);
    // The copy goes under the data folder's Temp, and the opener gets that copy's URL, not the
    // stored bytes.
    const QString copy = locations::dataFile(QStringLiteral("Temp/证明.pdf"));
    EXPECT_EQ(desk->events.first(), QStringLiteral("open ") + QUrl::fromLocalFile(copy).toString());
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 proof"));
    // A program is never opened.
    rec.clear();
    w->MSFlexGrid3->setRow(2);
    // Row 2 holds setup.exe. Double-clicking it is refused with the refused-attachment message,
    // and nothing more reaches the desktop.
    w->MSFlexGrid3_DblClick();
    EXPECT_EQ(desk->events.size(), 1);
    EXPECT_TRUE(rec.last().startsWith(kRefusedAttachmentMessage));
    // A type no program opens is named.
    desk->openSucceeds = false;
    rec.clear();
    w->MSFlexGrid3_Click(1, 2);
    // When the opener fails, the message names the file.
    EXPECT_EQ(rec.texts(), QStringList{kNoOpenerMessage + QStringLiteral("证明.pdf")});
    desk->openSucceeds = true;

    // A stored attachment of a draft is deleted at once.
    rec.answer(msg::Yes);
    w->MSFlexGrid3_Click(2, 1);
    ui::click(w, "Command7");
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 1);
    EXPECT_EQ(w->MSFlexGrid3->rows(), 2);
    // The stored row is deleted at once, and the remaining row is numbered again from 1.
    EXPECT_EQ(w->MSFlexGrid3->textMatrix(1, 0), QStringLiteral("1"));

    // Submitted elsewhere meanwhile: deleting is refused and the request shown as it is.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = '2026-03-05'"));
    rec.answer(msg::Yes);
    w->MSFlexGrid3_Click(1, 1);
    ui::click(w, "Command7");
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 1);
    // The refused delete shows the request as under approval: delete and add are disabled, and the
    // approval view is enabled.
    EXPECT_FALSE(enabled(w, "Command7"));
    EXPECT_FALSE(enabled(w, "Command3"));
    EXPECT_TRUE(enabled(w, "Command10"));
}

TEST_P(RequestWindowTest, AFileAboveTheLimitIsRefusedWhenAdded)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    const QString big = file(QStringLiteral("扫描件.pdf"), QByteArray("%PDF"));
    // One byte over the limit is refused when added, naming the file and its size. A file of
    // exactly the limit is accepted.
    ASSERT_TRUE(QFile::resize(big, kMaxAttachmentBytes + 1));
    const QString fits = file(QStringLiteral("合同.pdf"), QByteArray("%PDF"));
    ASSERT_TRUE(QFile::resize(fits, kMaxAttachmentBytes));
    m_chosen << big << fits;
    ui::click(w, "Command3");
    EXPECT_EQ(rec.texts(), QStringList{attachmentTooLargeMessage(QStringLiteral("扫描件.pdf"), kMaxAttachmentBytes + 1)});
    EXPECT_TRUE(rec.last().contains(QStringLiteral("10MB")));
    EXPECT_EQ(w->MSFlexGrid3->rows(), 1);
    // The second click takes the next queued path, the file that fits.
    ui::click(w, "Command3");
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);

    // Grown past the limit after it was added: the save stops, nothing is written.
    ASSERT_TRUE(QFile::resize(fits, kMaxAttachmentBytes + 10));
    rec.clear();
    ui::click(w, "Command1");
    // The size is checked again on saving, so a file grown after it was added stops the save.
    EXPECT_EQ(rec.texts(), QStringList{attachmentTooLargeMessage(QStringLiteral("合同.pdf"), kMaxAttachmentBytes + 10)});
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
}

TEST_P(RequestWindowTest, UnsavedAttachmentsAreNotDroppedSilently)
{
    msg::Recorder rec;
    auto *w = open();
    addRequest(QStringLiteral("TY2026-00000007"), 7);
    // "Command13" rebuilds the tree, so the request inserted directly is listed.
    ui::click(w, "Command13");
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    m_chosen << file(QStringLiteral("a.txt"), QByteArray("a"));
    ui::click(w, "Command3");
    // No keeps the new sheet and its unsaved row. Yes shows the other request and drops the row.
    rec.answer(msg::No);
    clickNode(w, QStringLiteral("Y|TY2026-00000007"));
    EXPECT_EQ(rec.last(), QStringLiteral("添加的附件还没有保存，放弃这些附件吗？"));
    EXPECT_EQ(ui::text(w, "Label2"), QStringLiteral("新签报"));
    EXPECT_EQ(w->MSFlexGrid3->rows(), 2);
    rec.answer(msg::Yes);
    clickNode(w, QStringLiteral("Y|TY2026-00000007"));
    EXPECT_EQ(ui::text(w, "Text3"), QStringLiteral("TY2026-00000007"));
    EXPECT_EQ(w->MSFlexGrid3->rows(), 1);
}

TEST_P(RequestWindowTest, VoidADraft)
{
    msg::Recorder rec;
    // An earlier draft, so voiding the new one must leave that one untouched.
    addRequest(QStringLiteral("TY2026-00000001"), 1);   // another draft, listed before the new one
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    ui::click(w, "Command1");
    const QString number = ui::text(w, "Text3");
    // "No" changes nothing.
    rec.answer(msg::No);
    ui::click(w, "Command9");
    // Voiding asks first, and the question ends with a question mark.
    EXPECT_TRUE(rec.last().endsWith(u'?'));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("作废日期 IS NULL")), 2);
    EXPECT_TRUE(enabled(w, "Command9"));

    rec.answer(msg::Yes);
    ui::click(w, "Command9");
    const auto row = db::first(QStringLiteral("SELECT 作废日期, 提交时间 FROM 停车费优惠签报记录 WHERE 编号 = ?"), {number});
    // Voiding stores the window's current time as the void time, leaves the submission empty and
    // creates no approval ticket.
    EXPECT_EQ(row->dateTime(QStringLiteral("作废日期")), QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    EXPECT_TRUE(row->isNull(QStringLiteral("提交时间")));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报审批单")), 0);
    // The tree is updated in place: the other draft stays under the draft group, and the voided
    // one moves to the void group with the key "Z|", where the selection follows it.
    EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("CG")), QStringList{QStringLiteral("Y|TY2026-00000001")});
    EXPECT_EQ(childKeys(w->TreeView2, QStringLiteral("ZF")), QStringList{QStringLiteral("Z|") + number});
    EXPECT_EQ(w->TreeView2->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("Z|") + number);
    // The sheet still shows the voided request, and only it is void.
    EXPECT_EQ(ui::text(w, "Text3"), number);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("作废日期 IS NULL")), 1);
    EXPECT_TRUE(w->Shape1_2->isVisible());
    for (const char *b : {"Command4", "Command9", "Command1", "Command12", "Command3", "Command7"})
        EXPECT_FALSE(enabled(w, b)) << b;

    // Listed again, a void request shows its stamp and offers nothing.
    ui::click(w, "Command13");
    // After "刷新" the sheet is empty. The void request is listed again under "Y|".
    EXPECT_EQ(ui::text(w, "Text3"), QString());
    clickNode(w, QStringLiteral("Y|") + number);
    EXPECT_TRUE(w->Shape1_2->isVisible());
    for (const char *b : {"Command1", "Command4", "Command9", "Command12", "Command3", "Command7", "Command10"})
        EXPECT_FALSE(enabled(w, b)) << b;
}

TEST_P(RequestWindowTest, SaveAndVoidRefusedOnceSubmittedElsewhere)
{
    msg::Recorder rec;
    addRequest(QStringLiteral("TY2026-00000001"), 1);
    auto *w = open();
    clickNode(w, QStringLiteral("Y|TY2026-00000001"));
    ASSERT_TRUE(enabled(w, "Command1"));
    // The request is submitted on the database after the sheet showed it as a draft.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = '2026-03-05'"));
    ui::setText(w, "Text4(8)", QStringLiteral("90"));
    w->Text1->setPlainText(QStringLiteral("改过的理由"));
    ui::click(w, "Command1");
    // The save is refused with kNotDraftMessage, and the stored reason is not overwritten.
    EXPECT_EQ(rec.last(), kNotDraftMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("事由 = '理由'")), 1);
    EXPECT_FALSE(enabled(w, "Command1"));   // shown as it now is: under approval
    EXPECT_TRUE(enabled(w, "Command10"));

    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = NULL"));
    // The submission is undone and the draft shown again. Selecting the group first makes the
    // child a new selection.
    clickNode(w, QStringLiteral("CG"));
    clickNode(w, QStringLiteral("Y|TY2026-00000001"));
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 作废日期 = '2026-03-05 09:00:00'"));
    rec.answer(msg::Yes);
    ui::click(w, "Command9");
    // Void is refused with its own message, and the void time set elsewhere stays as it was.
    EXPECT_EQ(rec.last(), QStringLiteral("该签报已提交或已作废，不能作废"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("作废日期 = ?"), {QStringLiteral("2026-03-05 09:00:00")}), 1);
}

// A draft saved while another workstation saves it: refused, the amount
// saved there (80) is not put back to the sheet's 100, and the sheet shows
// the draft as it now is; saved again from there, the change goes through.
TEST_P(RequestWindowTest, ADraftSavedElsewhereMeanwhileIsNotWrittenOver)
{
    msg::Recorder rec;
    addRequest(QStringLiteral("TY2026-00000001"), 1);
    auto *w = open();
    clickNode(w, QStringLiteral("Y|TY2026-00000001"));
    ASSERT_EQ(ui::text(w, "Text4(8)"), QStringLiteral("100"));
    w->Text1->setPlainText(QStringLiteral("改过的理由"));
    m_chosen << file(QStringLiteral("a.txt"), QByteArray("a"));
    ui::click(w, "Command3");
    {
        // The other connection changes the amount while this save runs. On PostgreSQL the test
        // checks that it committed while this one waited.
        OtherWorkstation other({{QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 80, 调整幅度 = 46.67 "
                                                "WHERE 编号 = 'TY2026-00000001'"),
                                 {}}});
        ui::click(w, "Command1");
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(rec.last(), kDraftChangedMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("实收金额 = 80 AND 事由 = '理由'")), 1);
    // After the refusal the sheet shows the stored record, amount 80 and the old reason, and not
    // what was typed.
    EXPECT_EQ(ui::text(w, "Text4(8)"), QStringLiteral("80"));
    EXPECT_EQ(w->Text1->toPlainText(), QStringLiteral("理由"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 0);
    // The added file is not stored with the refused save but stays in the grid.
    ASSERT_EQ(w->MSFlexGrid3->rows(), 2);   // the file added here is kept for the next save

    w->Text1->setPlainText(QStringLiteral("改过的理由"));
    // Now the sheet matches the stored record, so the save goes through with the new reason and
    // the kept file.
    ui::click(w, "Command1");
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("签报已保存"))) << rec.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("实收金额 = 80 AND 事由 = '改过的理由'")), 1);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件"), QStringLiteral("附件名称 = 'a.txt'")), 1);
}

// An amount stored elsewhere with more decimals than cents (SQLite keeps
// the double 100/3; PostgreSQL's column keeps 33.3333): a discount is
// applied in cents, so the draft's save says so until the amount is typed
// anew, and then the draft is saved (compared with the stored amount at
// four decimals, never refused as changed elsewhere).
TEST_P(RequestWindowTest, ADraftWithAnAmountOfMoreDecimalsIsSavedOnceTypedInCents)
{
    msg::Recorder rec;
    addRequest(QStringLiteral("TY2026-00000001"), 1);
    // The stored value has more decimals than cents, and the sheet shows it at four decimals.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 实收金额 = 100.0 / 3 WHERE 编号 = 'TY2026-00000001'"));
    auto *w = open();
    clickNode(w, QStringLiteral("Y|TY2026-00000001"));
    ASSERT_EQ(ui::text(w, "Text4(8)"), QStringLiteral("33.3333"));
    w->Text1->setPlainText(QStringLiteral("改过的理由"));
    ui::click(w, "Command1");
    // The unchanged amount is refused as more than cents, not as a record changed elsewhere.
    EXPECT_EQ(rec.last(), kAmountCentsMessage);
    ui::setText(w, "Text4(8)", QStringLiteral("33.33"));
    ui::click(w, "Command1");
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("签报已保存"))) << rec.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("实收金额 = 33.33 AND 事由 = '改过的理由'")), 1);
}

TEST_P(RequestWindowTest, SaveRefusesMoreThanCentsAndAStartBeforeTheItemsRow)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    ASSERT_EQ(OfficeCodeOf(w->Text4[5]->text()), QStringLiteral("P01"));   // its row began 2025-01-01
    // Three decimals are refused with kAmountCentsMessage, and nothing is saved.
    fill(w, QStringLiteral("240.555"), QStringLiteral("理由"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), kAmountCentsMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    // A fifth decimal is refused as well, never rounded away into 240.
    ui::setText(w, "Text4(8)", QStringLiteral("240.00004"));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), kAmountCentsMessage);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);

    ui::setText(w, "Text4(8)", QStringLiteral("100.5"));
    // The item's row began later, so this start is refused. The message names the row's first day,
    // and the typed amount stays on the sheet.
    w->DTPicker2->setDate(QDate(2024, 12, 31));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), startBeforeItemMessage(QDate(2025, 1, 1)));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    EXPECT_EQ(ui::text(w, "Text4(8)"), QStringLiteral("100.5")) << "the sheet keeps what was typed";

    // A start on the row's first day is accepted and the draft is saved with 100.5.
    w->DTPicker2->setDate(QDate(2025, 1, 1));
    ui::click(w, "Command1");
    ASSERT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("实收金额 = 100.5")), 1);

    // Saving the draft again checks the same.
    const int shown = int(rec.shown().size());
    w->DTPicker2->setDate(QDate(2024, 6, 1));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.shown().size(), shown + 1);
    EXPECT_EQ(rec.last(), startBeforeItemMessage(QDate(2025, 1, 1)));
    // The refused re-save left the stored start on the row's first day.
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("调整时间 = ?"), {db::dateValue(QDate(2025, 1, 1))}), 1);
}

// The start date takes a typed date whole (the year too) or refuses it with
// "优惠开始日期非法", keeping its date; what was typed is what is saved.
TEST_P(RequestWindowTest, ATypedStartDateIsTakenWholeOrRefused)
{
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    fill(w, QStringLiteral("100"), QStringLiteral("理由"));
    // The window is activated so typed keys and the Tab reach the date picker.
    w->activateWindow();
    struct Case
    {
        const char *typed;
        QDate expected;   // invalid: refused, the date stays
    };
    const Case cases[] = {
        {"2027-01-01", QDate(2027, 1, 1)},
        {"2027/2/3", QDate(2027, 2, 3)},
        {"20270304", QDate(2027, 3, 4)},
        {"2027", QDate()},
        {"2027-02-30", QDate()},
    };
    // Each case resets the date, types it, then leaves with Tab. A valid text becomes the date
    // with no message. A year alone, or a day the month lacks, shows the message and keeps the old
    // date.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        w->DTPicker2->setDate(QDate(2026, 4, 1));
        w->DTPicker2->setFocus();
        rec.clear();
        QTest::keyClicks(w->DTPicker2, QString::fromLatin1(k.typed));
        QTest::keyClick(w->DTPicker2, Qt::Key_Tab);
        if (k.expected.isValid()) {
            EXPECT_EQ(w->DTPicker2->date(), k.expected);
            EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'|').toStdString();
        } else {
            EXPECT_EQ(w->DTPicker2->date(), QDate(2026, 4, 1));
            EXPECT_EQ(rec.last(), QStringLiteral("优惠开始日期非法"));
        }
    }
    w->DTPicker2->setFocus();
    // The date typed and accepted on leaving is the one the save stores.
    QTest::keyClicks(w->DTPicker2, QStringLiteral("2027-01-01"));
    QTest::keyClick(w->DTPicker2, Qt::Key_Tab);
    ui::click(w, "Command1");
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("调整时间 = ?"), {db::dateValue(QDate(2027, 1, 1))}), 1);
}

TEST_P(RequestWindowTest, OnlyADraftsSheetCanBeEdited)
{
    const QVariant none;
    addRequest(QStringLiteral("A-CG"), 1);
    addRequest(QStringLiteral("A-SP"), 2, QStringLiteral("2026-03-01"));
    addRequest(QStringLiteral("A-WCL"), 3, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02 08:00:00"), 1);
    auto *w = open();
    for (const char *number : {"A-SP", "A-WCL", "A-CG"}) {
        SCOPED_TRACE(number);
        clickNode(w, QStringLiteral("Y|") + QString::fromUtf8(number));
        const bool draft = QByteArray(number) == "A-CG";
        // The amount, the reason and the start date are read-only unless the request is a draft.
        EXPECT_EQ(w->Text4[8]->isReadOnly(), !draft);
        EXPECT_EQ(w->Text1->isReadOnly(), !draft);
        EXPECT_EQ(w->DTPicker2->isReadOnly(), !draft);
        w->Text4[8]->setFocus();
        w->Text4[8]->end(false);
        // Typing at the end of the amount makes "1005" in the draft and leaves "100" otherwise, so
        // read-only really blocks keys.
        ui::pressKey(w->Text4[8], Qt::Key_5, QStringLiteral("5"));
        EXPECT_EQ(ui::text(w, "Text4(8)"), draft ? QStringLiteral("1005") : QStringLiteral("100"));
    }
    // A new request is editable again.
    clickNode(w, QStringLiteral("Y|A-SP"));
    // After a non-draft is shown, "Command8" makes the sheet editable again.
    ui::click(w, "Command8");
    EXPECT_FALSE(w->Text4[8]->isReadOnly());
    EXPECT_FALSE(w->Text1->isReadOnly());
}

TEST_P(RequestWindowTest, TreeByStateAndListRange)
{
    const QVariant none;
    addRequest(QStringLiteral("A-CG"), 1);
    addRequest(QStringLiteral("A-SP"), 2, QStringLiteral("2026-03-01"));
    addRequest(QStringLiteral("A-WCL"), 3, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02 08:00:00"), 1);
    addRequest(QStringLiteral("A-TG"), 4, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-02 08:00:00"), 0);
    addRequest(QStringLiteral("A-JS"), 5, QStringLiteral("2025-06-01"), QStringLiteral("2025-06-02 08:00:00"), 1,
               QStringLiteral("2025-06-03"));
    addRequest(QStringLiteral("A-ZF"), 6, none, none, none, none, QStringLiteral("2026-02-01 08:00:00"));
    // A NULL owner still gives a caption, with an empty owner between the two spaces.
    sql(QStringLiteral("UPDATE 停车费优惠签报记录 SET 车位 = '非固定车位', 登记人 = NULL WHERE 编号 = 'A-CG'"));
    auto *w = open();
    QTreeWidget *t = w->TreeView2;
    QStringList captions;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        captions << t->topLevelItem(i)->text(0);
    // The six groups come in a fixed order, and three of them have their own background colours.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("未提交的签报"), QStringLiteral("正在审批的签报"), QStringLiteral("未处理的签报"),
                                     QStringLiteral("审批未同意的签报"), QStringLiteral("处理结束的签报"), QStringLiteral("作废的签报")}));
    EXPECT_EQ(group(t, QStringLiteral("TG"))->background(0).color(), QColor(255, 216, 176));
    EXPECT_EQ(group(t, QStringLiteral("JS"))->background(0).color(), QColor(185, 255, 185));
    EXPECT_EQ(group(t, QStringLiteral("ZF"))->background(0).color(), QColor(221, 221, 221));
    EXPECT_EQ(childKeys(t, QStringLiteral("CG")), QStringList{QStringLiteral("Y|A-CG")});
    EXPECT_EQ(group(t, QStringLiteral("CG"))->child(0)->text(0),
              QStringLiteral("A-CG 《有关非固定车位的登记人  车牌【粤B00001】的停车费优惠签报》"));
    EXPECT_EQ(childKeys(t, QStringLiteral("SP")), QStringList{QStringLiteral("Y|A-SP")});
    EXPECT_EQ(childKeys(t, QStringLiteral("WCL")), QStringList{QStringLiteral("Y|A-WCL")});
    EXPECT_EQ(childKeys(t, QStringLiteral("TG")), QStringList{QStringLiteral("Y|A-TG")});
    // Under the default range, this year, a request applied the year before is not listed.
    EXPECT_TRUE(childKeys(t, QStringLiteral("JS")).isEmpty());   // applied last year
    EXPECT_EQ(childKeys(t, QStringLiteral("ZF")), QStringList{QStringLiteral("Y|A-ZF")});
    EXPECT_EQ(group(t, QStringLiteral("SP"))->child(0)->text(0),
              QStringLiteral("A-SP 《有关005号车位的登记人 张三 车牌【粤B00001】的停车费优惠签报》"));

    // Changing the range alone does not rebuild; "刷新" does.
    pick(w->Combo4, QStringLiteral("去年"));
    EXPECT_TRUE(childKeys(t, QStringLiteral("JS")).isEmpty());
    ui::click(w, "Command13");
    EXPECT_EQ(childKeys(t, QStringLiteral("JS")), QStringList{QStringLiteral("Y|A-JS")});
    // Last year's range lists that application, and drops the void of this year.
    EXPECT_TRUE(childKeys(t, QStringLiteral("ZF")).isEmpty());
    pick(w->Combo4, QStringLiteral("自定义年月"));
    ui::setText(w, "Text14", QStringLiteral("202602"));
    ui::click(w, "Command13");
    EXPECT_EQ(childKeys(t, QStringLiteral("ZF")), QStringList{QStringLiteral("Y|A-ZF")});
    // "2026" is not a month, so no finished request is listed, while the draft still is.
    ui::setText(w, "Text14", QStringLiteral("2026"));
    ui::click(w, "Command13");
    EXPECT_TRUE(childKeys(t, QStringLiteral("ZF")).isEmpty());
    EXPECT_EQ(childKeys(t, QStringLiteral("CG")).size(), 1);

    // Buttons by state: approved and not applied offers "数据处理".
    clickNode(w, QStringLiteral("Y|A-WCL"));
    EXPECT_TRUE(enabled(w, "Command12"));
    EXPECT_TRUE(enabled(w, "Command10"));
    EXPECT_FALSE(enabled(w, "Command1"));
    // "Command5", the item list, is hidden for a request that is not a draft.
    EXPECT_FALSE(w->Command5->isVisible());
    clickNode(w, QStringLiteral("Y|A-TG"));
    EXPECT_FALSE(enabled(w, "Command12"));
    EXPECT_TRUE(enabled(w, "Command10"));
    // "刷新" clears the sheet: nothing acts on a request not shown.
    ui::click(w, "Command13");
    EXPECT_EQ(ui::text(w, "Text3"), QString());
    EXPECT_FALSE(enabled(w, "Command10"));
    EXPECT_FALSE(enabled(w, "Command12"));
}

TEST_P(RequestWindowTest, ApprovalStatusView)
{
    msg::Recorder rec;
    addRequest(QStringLiteral("S1"), 1, QStringLiteral("2026-03-01"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序, 审批意见, 审批时间, 审批结果, 审批人) VALUES "
                       "('S1', 'D01', 'P102', 1, '同意', '2026-03-02 10:00:00', 1, '李强')"));
    // A pending ticket with only its required columns, so its time and result stay empty.
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序) VALUES ('S1', 'D09', 'P901', 2)"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序, 审批意见, 审批时间, 审批结果, 审批人) VALUES "
                       "('S1', 'D05', 'P555', 0, '不同意', '2026-03-01 10:00:00', 0, '老王')"));
    auto *w = open();
    clickNode(w, QStringLiteral("Y|S1"));
    ui::click(w, "Command10");
    EXPECT_TRUE(w->Picture3->isVisible());
    FlexGrid *g = w->MSFlexGrid2;
    // Row 0 is the header, and the tickets follow sorted by 序. The result column shows × for 0, √
    // for 1 and empty for pending.
    ASSERT_EQ(g->rows(), 4);
    EXPECT_EQ(g->textMatrix(0, 1), QStringLiteral("审批人"));
    EXPECT_EQ(g->textMatrix(1, 1), QStringLiteral("D05 P555(岗位已撤销) (老王)"));
    EXPECT_EQ(g->textMatrix(1, 4), QStringLiteral("×"));
    EXPECT_EQ(g->textMatrix(2, 0), QStringLiteral("2"));
    EXPECT_EQ(g->textMatrix(2, 1), QStringLiteral("滨江花园管理处 管理处主任 (李强)"));
    EXPECT_EQ(g->textMatrix(2, 2), QStringLiteral("同意"));
    EXPECT_EQ(g->textMatrix(2, 3), QStringLiteral("2026-03-02 10:00:00"));
    EXPECT_EQ(g->textMatrix(2, 4), QStringLiteral("√"));
    EXPECT_EQ(g->textMatrix(3, 1), QStringLiteral("财务部 财务经理 (赵会计)"));
    EXPECT_EQ(g->textMatrix(3, 3), QString());
    EXPECT_EQ(g->textMatrix(3, 4), QString());
    ui::click(w, "Command10");
    // Opening the view again rebuilds the grid rather than adding to it.
    EXPECT_EQ(g->rows(), 4);   // not twice as many
    // "Command11" closes the view. It is opened once more so the group click can be seen to hide
    // it.
    ui::click(w, "Command11");
    EXPECT_FALSE(w->Picture3->isVisible());
    ui::click(w, "Command10");
    // A group node hides the view and empties the sheet, its number and attachments.
    clickNode(w, QStringLiteral("SP"));
    EXPECT_FALSE(w->Picture3->isVisible());
    EXPECT_EQ(ui::text(w, "Text3"), QString());
    EXPECT_FALSE(enabled(w, "Command10"));
    EXPECT_TRUE(rec.shown().isEmpty());
}

// The reason takes what its column holds: a longer text (pasted into the
// multi-line box) is refused on saving with a message naming the field, and
// nothing is written; a NUL is refused alike; the same on both engines.
TEST_P(RequestWindowTest, AReasonLongerThanItsColumnOrWithANulIsRefusedOnSaving)
{
    msg::Recorder rec;
    auto *w = open();
    // The reason box has a length limit of 2000.
    EXPECT_EQ(textlimits::limitOfWidget(w->Text1), 2000);
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    // 2001 characters are refused with a message naming "事由" and both counts, and nothing is
    // written.
    fill(w, QStringLiteral("100"), QString(2001, u'长'));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("“事由”最多能保存 2000 个字，现在有 2001 个字，请缩短后再保存。"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    // A NUL is refused with a message naming its code point.
    w->Text1->setPlainText(QStringLiteral("续租") + QChar(u'\0'));
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("“事由”中含有不能保存的控制字符（U+0000），请删除后再保存。"));
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    // Exactly the column's length, with a line break, is stored as typed.
    const QString reason = QStringLiteral("第一行\r\n") + QString(1995, u'长');
    w->Text1->setPlainText(reason);
    const qsizetype shownBefore = rec.shown().size();
    ui::click(w, "Command1");
    ASSERT_EQ(rec.shown().size(), shownBefore + 1);
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("签报已保存，签报文号："))) << rec.last().toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 事由 FROM 停车费优惠签报记录")).toString(), w->Text1->toPlainText());
    EXPECT_EQ(w->Text1->toPlainText().size(), 2000 - 1);   // the box keeps one line feed for CR LF
}

TEST_P(RequestWindowTest, TheRegistrationsTextsAreFilledWholeAndSavedWhole)
{
    // 60 characters outside the basic plane (120 UTF-16 units) fit the
    // request's column of 100 characters: filled and stored whole, not cut.
    QString owner, plate;
    // Each of these characters is two UTF-16 units.
    for (int i = 0; i < 60; ++i)
        owner += QStringLiteral("\U0001F697");
    for (int i = 0; i < 50; ++i)
        plate += QStringLiteral("\U0001F17F");
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 车主姓名 = ?, 牌照号 = ? WHERE 登记ID = 1"), {owner, plate});
    msg::Recorder rec;
    auto *w = open();
    draft(w, QStringLiteral("1"), QStringLiteral("005"));
    // The picker fills the owner and plate boxes without cutting them.
    EXPECT_EQ(ui::text(w, "Text4(3)"), owner);
    EXPECT_EQ(ui::text(w, "Text4(2)"), plate);
    fill(w, QStringLiteral("100"), QStringLiteral("续租"));
    ui::click(w, "Command1");
    EXPECT_TRUE(rec.last().startsWith(QStringLiteral("签报已保存"))) << rec.last().toStdString();
    const auto row = db::first(QStringLiteral("SELECT 登记人, 车牌号 FROM 停车费优惠签报记录"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QStringLiteral("登记人")), owner);
    EXPECT_EQ(row->text(QStringLiteral("车牌号")), plate);

    // A box set longer than its column stays whole and is refused on saving.
    rec.clear();
    ui::setText(w, "Text4(4)", QString(201, u'址'));
    // The address box is set to 201 characters and keeps all 201.
    EXPECT_EQ(ui::text(w, "Text4(4)").size(), 201);
    ui::click(w, "Command1");
    EXPECT_EQ(rec.last(), QStringLiteral("“地址（单位）”最多能保存 200 个字，现在有 201 个字，请缩短后再保存。"));
    // The save is refused with a message naming the field, and the stored address keeps its
    // earlier value.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 地址 FROM 停车费优惠签报记录")).toString(), QStringLiteral("1栋101"));
}

VT_DB_TESTS(RequestWindowTest);

// The demo: 1002's office manager post finds a request in every state.
class DemoRequestWindowTest : public DemoDbTest
{
protected:
    void TearDown() override
    {
        delete windows::findOpen<frm停车费优惠签报>();
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
};

TEST_P(DemoRequestWindowTest, EveryStateIsListed)
{
    msg::Recorder rec;
    // The window reads the logged-in user and department from these globals, and the clock is
    // fixed so the demo's requests fall in this year's range.
    gUserId = QStringLiteral("1002");
    gUserName = QStringLiteral("李强");
    gDeptCode = QStringLiteral("D01");
    gHasSpecialAudit = false;
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // windows::single opens the window directly, without clearing and filling the registry as open
    // does.
    auto *w = windows::single<frm停车费优惠签报>();
    w->show();
    pick(w->Combo1, QStringLiteral("01 "));
    // The demo data has one request for each of the six groups.
    for (const char *key : {"CG", "SP", "WCL", "TG", "JS", "ZF"})
        EXPECT_EQ(childKeys(w->TreeView2, QString::fromLatin1(key)).size(), 1) << key;
    // The request under approval waits for the office manager's post.
    w->TreeView2->setCurrentItem(group(w->TreeView2, QStringLiteral("SP"))->child(0));
    ui::click(w, "Command10");
    // The header and the one pending ticket, which waits for the office manager's post.
    ASSERT_EQ(w->MSFlexGrid2->rows(), 2);
    EXPECT_EQ(w->MSFlexGrid2->textMatrix(1, 1), QStringLiteral("滨江花园管理处 管理处主任 (李强)"));
    // A new request from a demo registration numbers after the demo ones.
    w->Command8_Click();
    pick(w->Combo6, QStringLiteral("1 "));
    w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(0));
    ui::click(w, "Command14");
    EXPECT_FALSE(ui::text(w, "Text4(5)").isEmpty());
    ui::setText(w, "Text4(8)", QStringLiteral("250"));
    w->Text1->setPlainText(QStringLiteral("演示"));
    ui::click(w, "Command1");
    // The demo's requests take the serials below this one, so the new request gets serial 7.
    EXPECT_EQ(ui::text(w, "Text3"), QStringLiteral("TY2026-00000007"));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("签报已保存，签报文号：TY2026-00000007")});
}

VT_DB_TESTS(DemoRequestWindowTest);

} // namespace
