// A file dialog that lists the database's own folder never opens the files
// it lists: the program's SQLite connection keeps its locks, so another
// program that comes and goes never deletes the -wal file under it, and the
// program's later writes are seen. SQLite only: the locks are SQLite's.
#include "common/file_dialogs.h"
#include "common/frmToExcel.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "fakes/recording_desktop.h"
#include "support/file_dialog_listing.h"
#include "support/sqlite_locks.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace {

class FileDialogsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_folder = QFileInfo(sqlite_locks::databaseFile()).absolutePath();
    }
    void TearDown() override
    {
        resetProcessState();
        DbTest::TearDown();
    }
    QString m_folder;
};

TEST_P(FileDialogsTest, TheExportWindowsChooserListsTheDatabaseFolderWithoutOpeningItsFiles)
{
    auto *source = new FlexGrid;
    source->setCols(2);
    source->setRows(2);
    source->setFixedRows(1);
    source->setTextMatrix(0, 1, QStringLiteral("车位编号"));
    sqlite_locks::expectLocksKeptAcross([&] {
        // The folder last visited is the database's: the window's chooser
        // lists it as soon as the window is built, before any click.
        delete file_dialogs::create(nullptr);
        {
            QFileDialog *d = file_dialogs::create(nullptr);
            d->setDirectory(m_folder);
            delete d;
        }
        frmToExcel *window = frmToExcel::instance();
        window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
        window->show();
        auto *chooser = window->findChild<QFileDialog *>(QStringLiteral("CD1"));
        ASSERT_NE(chooser, nullptr);
        dialog_listing::waitListed(chooser, m_folder);

        // The user browses it with the chooser, in both views, and cancels.
        ui::setText(window, QStringLiteral("Text1(0)"), QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
        bool browsed = false;
        QTimer::singleShot(0, [&] {
            auto *d = window->findChild<QFileDialog *>(QStringLiteral("CD1"));
            dialog_listing::browse(d, m_folder);
            browsed = true;
            d->reject();
        });
        ui::click(window, QStringLiteral("Command1"));
        EXPECT_TRUE(browsed);
    });
    // Nothing was chosen: the path stays as typed.
    EXPECT_EQ(ui::text(frmToExcel::instance(), QStringLiteral("Text1(0)")),
              QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
}

TEST_P(FileDialogsTest, TheOpenFileDialogListsTheDatabaseFolderWithoutOpeningItsFiles)
{
    sqlite_locks::expectLocksKeptAcross([&] {
        bool browsed = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            dialog_listing::browse(d, m_folder);
            browsed = true;
            d->reject();
        });
        EXPECT_EQ(file_dialogs::openFileName(nullptr, QStringLiteral("添加附件")), QString());
        EXPECT_TRUE(browsed);
    });
}

// The database file typed or chosen as the workbook, by whatever name, is
// refused before anything opens it: the connection keeps its locks, no
// -journal file is made and the refusal says why.
TEST_P(FileDialogsTest, TheExportWindowRefusesTheDatabaseFileByWhateverNameBeforeOpeningIt)
{
    auto *source = new FlexGrid;
    source->setCols(2);
    source->setRows(2);
    source->setFixedRows(1);
    source->setTextMatrix(0, 1, QStringLiteral("车位编号"));
    source->setTextMatrix(1, 1, QStringLiteral("A-1"));
    msg::Recorder messages;
    ScopedRecordingDesktop desktop;
    QTemporaryDir scratch;
    const QString file = sqlite_locks::databaseFile();
    sqlite_locks::expectLocksKeptAcross([&] {
        frmToExcel *window = frmToExcel::instance();
        window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
        window->show();
        for (const auto &[what, path] : sqlite_locks::namesOfTheDatabase(scratch.path())) {
            SCOPED_TRACE(what.toStdString());
            messages.clear();
            ui::setText(window, QStringLiteral("Text1(0)"), path);
            ui::click(window, QStringLiteral("Command2"));
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_TRUE(messages.last().startsWith(QStringLiteral("输出到Execl失败: ")));
            EXPECT_TRUE(messages.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << messages.last().toStdString();
            EXPECT_TRUE(window->isVisible());
        }
        // Chosen in the chooser: refused there, the path box keeps its text.
        ui::setText(window, QStringLiteral("Text1(0)"), QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
        messages.clear();
        QTimer::singleShot(0, [&] {
            auto *d = window->findChild<QFileDialog *>(QStringLiteral("CD1"));
            d->setNameFilter(QStringLiteral("All flie (*)"));
            d->selectFile(file);
            static_cast<QDialog *>(d)->accept();
        });
        ui::click(window, QStringLiteral("Command1"));
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_TRUE(messages.last().contains(QStringLiteral("是本程序正在使用的数据库文件")));
        EXPECT_EQ(ui::text(window, QStringLiteral("Text1(0)")), QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
    });
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    EXPECT_TRUE(desktop->events.isEmpty());
}

// The database file renamed while the program runs (the connection keeps
// it open, and its -wal and -shm files under their old names): an export
// to its new name is refused like the file itself, before anything opens
// it; back under its name, the program writes on.
TEST_P(FileDialogsTest, TheDatabaseFileRenamedWhileTheProgramRunsIsRefusedByItsNewName)
{
    if (isPostgres())
        GTEST_SKIP() << "SQLite's file";
    auto *source = new FlexGrid;
    source->setCols(2);
    source->setRows(2);
    source->setFixedRows(1);
    source->setTextMatrix(0, 1, QStringLiteral("车位编号"));
    source->setTextMatrix(1, 1, QStringLiteral("A-1"));
    msg::Recorder messages;
    const QString file = sqlite_locks::databaseFile();
    ASSERT_EQ(db::scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
    db::exec(QStringLiteral("CREATE TABLE lock_probe (n INTEGER)"));
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (1)"));
    const QString kept = QDir(m_folder).filePath(QStringLiteral("kept-2026.sqlite"));
    ASSERT_TRUE(QFile::rename(file, kept));
    const QFileInfo before(kept);

    frmToExcel *window = frmToExcel::instance();
    window->Config(source, QStringLiteral("收款情况"), QStringLiteral("停车应收帐款收款情况"));
    window->show();
    ui::setText(window, QStringLiteral("Text1(0)"), kept);
    ui::click(window, QStringLiteral("Command2"));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << messages.last().toStdString();
    const QFileInfo after(kept);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
    EXPECT_FALSE(QFileInfo::exists(kept + QStringLiteral("-journal")));

    ASSERT_TRUE(QFile::rename(kept, file));
    db::exec(QStringLiteral("INSERT INTO lock_probe (n) VALUES (2)"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM lock_probe")).toInt(), 2);
}

// A dialog keeps its history and last folder in Qt's own settings
// (QtProject.conf): a test program writes them into a folder of its own,
// never into the configuration of the developer who runs it.
TEST(QtSettingsTest, TheTestProgramsKeepQtsSettingsInAFolderOfTheirOwn)
{
    const QString home = QDir::homePath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(config.startsWith(home + u'/')) << config.toStdString();
    delete file_dialogs::create(nullptr);   // writes its state when it goes
    const QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_TRUE(qt.fileName().startsWith(config + u'/')) << qt.fileName().toStdString();
    EXPECT_FALSE(qt.fileName().startsWith(home + u'/')) << qt.fileName().toStdString();
}

// The detail view shows a file's size, type and date whole ("864 KiB",
// "SQLITE 文件", the date and time), not cut to "864…KiB": each column is at
// least as wide as what it shows.
TEST(FileDialogColumnsTest, SizeTypeAndDateAreShownWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("demo.sqlite")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(884736, 'x'));
    }
    QFileDialog *d = file_dialogs::create(nullptr);
    d->setViewMode(QFileDialog::Detail);
    d->setDirectory(dir.path());
    d->show();
    dialog_listing::waitListed(d, dir.path());
    auto *tree = d->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    const QAbstractItemView *view = tree;   // sizeHintForColumn is public here
    const QModelIndex root = view->rootIndex();
    ASSERT_EQ(view->model()->rowCount(root), 1);
    for (int column = 1; column <= 3; ++column) {
        const QString shown = view->model()->index(0, column, root).data().toString();
        EXPECT_GE(tree->header()->sectionSize(column), view->sizeHintForColumn(column))
            << "column " << column << ": " << shown.toStdString();
    }
    delete d;
}

INSTANTIATE_TEST_SUITE_P(Db, FileDialogsTest, ::testing::Values(db::Engine::SQLite),
                         [](const ::testing::TestParamInfo<db::Engine> &i) {
                             return testdb::engineName(i.param).toStdString();
                         });

} // namespace
