// The invoicing-item settings window through its named controls: an
// office's items, editing with the cell editor, saving, the incomplete row,
// copying to other offices, the interface directories with the folder
// picker, and the export numbering.
#include "collection/frm开票项目设置.h"
#include "collection/frm停车费收费.h"
#include "collection/register_windows.h"
#include "collection/vat_interface.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/file_locations.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace collection;

namespace {

class SettingsTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        gDeptCode = QStringLiteral("D90");
        gHasSpecialAudit = true;
        w = new frm开票项目设置;
        w->show();
    }
    void TearDown() override
    {
        delete w;
        DemoDbTest::TearDown();
    }
    void chooseOffice(const QString &code)
    {
        const int i = w->Combo1->findText(code + u' ', Qt::MatchStartsWith);
        ASSERT_GE(i, 0);
        w->Combo1->setCurrentIndex(i);
        Q_EMIT w->Combo1->activated(i);
    }
    int rowOf(const QString &dh)
    {
        for (int r = 1; r < w->MSFlexGrid1->rows(); ++r)
            if (w->MSFlexGrid1->textMatrix(r, 1).startsWith(dh + u' '))
                return r;
        return -1;
    }
    void edit(int row, int col, const QString &text)
    {
        Q_EMIT w->MSFlexGrid1->cellClicked(row, col);
        ASSERT_TRUE(w->Text1->isVisible());
        w->Text1->setText(text);
        Q_EMIT w->Text1->returnPressed();
    }
    QStringList stored(const QString &office)
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT DH, 应税科目, SKDH, SKXM, 税率 FROM 税控盘收费项目设置 WHERE 管理处 = ? ORDER BY DH"),
                                           {office}))
            out << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2) + u'|' + r.text(3) + u'|' + r.money(QStringLiteral("税率")).toString(1);
        return out;
    }
    frm开票项目设置 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

TEST_P(SettingsTest, EditSaveAndTheIncompleteRow)
{
    EXPECT_FALSE(w->Command1->isEnabled());
    EXPECT_FALSE(w->Label2[0]->isEnabled());
    // The ended item 0309 is not listed; every category is.
    EXPECT_EQ(rowOf("0309"), -1);
    ASSERT_GT(rowOf("0101"), 0);
    chooseOffice("01");
    const int r1 = rowOf("0301");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 4), "3040502020200000000");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 6), "6");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 3), "222101 应交增值税（销项税额）");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 7), "200001");
    EXPECT_EQ(w->List1->count(), w->Combo1->count() - 1);

    // Enter moves on; the name is offered from the item.
    const int r2 = rowOf("0302");
    edit(r2, 4, QStringLiteral("3040502020200000000"));
    EXPECT_EQ(w->Text1->text(), "产权车位管理费");
    Q_EMIT w->Text1->returnPressed();
    w->Text1->setText(QStringLiteral("6.5"));
    Q_EMIT w->Text1->returnPressed();
    EXPECT_FALSE(w->Text1->isVisible());
    EXPECT_FALSE(w->Label2[0]->isEnabled());
    // Keys: letters in column 4 and a second point in column 6 are dropped.
    Q_EMIT w->MSFlexGrid1->cellClicked(r2, 6);
    ui::pressKey(w->Text1, Qt::Key_End);
    ui::pressKey(w->Text1, Qt::Key_Period, QStringLiteral("."));
    EXPECT_EQ(w->Text1->text(), "6.5");

    // A row with only the number is incomplete: nothing at all is written.
    const int r3 = rowOf("0101");
    edit(r3, 4, QStringLiteral("123"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), QStringLiteral("第%1行，数据不完整，请核对").arg(r3));
    EXPECT_EQ(stored("01").size(), 2);
    // 保存 took the name the editor offered, as Enter would.
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r3, 5), "物业管理费");

    w->MSFlexGrid1->setTextMatrix(r3, 4, QString());
    w->MSFlexGrid1->setTextMatrix(r3, 5, QString());
    // Rates are percentages from 0 to 100.
    for (const char *rate : {"150", "100.01", "999.999"}) {
        w->MSFlexGrid1->setTextMatrix(r2, 6, QString::fromLatin1(rate));
        ui::click(w, QStringLiteral("Command1"));
        EXPECT_EQ(shown.last(), QStringLiteral("第%1行，税率必须在0到100之间，请核对").arg(r2)) << rate;
        EXPECT_EQ(stored("01").size(), 2) << rate;
    }
    // The column keeps four decimals: a fifth is refused, never rounded.
    w->MSFlexGrid1->setTextMatrix(r2, 6, QStringLiteral("6.50001"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), QStringLiteral("第%1行，税率最多只能有四位小数，请核对").arg(r2));
    EXPECT_EQ(stored("01").size(), 2);
    w->MSFlexGrid1->setTextMatrix(r2, 6, QStringLiteral("6.5"));
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(stored("01"), (QStringList{"0301|222101|3040502020200000000|停车服务|6.0",
                                         "0302|222101|3040502020200000000|产权车位管理费|6.5",
                                         "0303|222101|3040502020200000000|停车服务|6.0"}));
    EXPECT_TRUE(w->Label2[0]->isEnabled());   // reloaded

    // Another office starts from the items' own subjects.
    w->MSFlexGrid1->setTextMatrix(r1, 3, QStringLiteral("6001 停车服务收入"));
    chooseOffice("02");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(rowOf("0303"), 3), "222101 应交增值税（销项税额）");
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(rowOf("0101"), 3), "");
}

// 保存 takes what is still in the cell editor, as Enter would.
// A new folder in the database's folder may not take the name of the
// database's -journal or -wal file: the database could no longer write.
TEST_P(SettingsTest, ANewFolderIsNeverNamedAsTheDatabasesOwnFile)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file is SQLite's";
    const QString file = QFileInfo(db::connection().databaseName()).absoluteFilePath();
    const QString base = QFileInfo(file).absolutePath();
    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(1)"));
    ui::click(w, QStringLiteral("Command6(2)"));
    w->showFolder(base);
    ui::click(w, QStringLiteral("Command9"));
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        shown.clear();
        w->Text4->setText(QFileInfo(file).fileName() + suffix);
        Q_EMIT w->Text4->returnPressed();
        EXPECT_TRUE(shown.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << shown.last().toStdString();
        // No folder of that name (in WAL mode the -wal file is there).
        EXPECT_FALSE(QFileInfo(file + suffix).isDir());
    }
    EXPECT_TRUE(QDir(base + QStringLiteral("/新建文件夹")).exists());
    // The database still writes.
    sql(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 5 WHERE GYD_DH = '01'"));
}

// 保存 of the interface folders makes each folder that is not there yet:
// never one named as the database's -journal file (or a folder inside it),
// whichever box names it; the folders file stays as it was.
TEST_P(SettingsTest, AnInterfaceFolderIsNeverMadeAsTheDatabasesOwnFile)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file is SQLite's";
    const QString file = QFileInfo(db::connection().databaseName()).absoluteFilePath();
    const QString journal = file + QStringLiteral("-journal");
    ASSERT_FALSE(QFileInfo::exists(journal));
    const QString base = m_dir.filePath(QStringLiteral("iface"));
    QDir().mkpath(base);
    chooseOffice("01");
    for (const QString &folder : {journal, journal + QStringLiteral("/手动")}) {
        for (int box = 0; box < 4; ++box) {
            ui::click(w, QStringLiteral("Label2(1)"));
            w->Text2[0]->setText(base + QStringLiteral("/导出"));
            w->Text2[1]->setText(base + QStringLiteral("/回写"));
            w->Text2[2]->clear();
            w->Text2[3]->clear();
            w->Text2[box]->setText(folder);
            shown.clear();
            ui::click(w, QStringLiteral("Command5"));
            EXPECT_TRUE(shown.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << box << shown.last().toStdString();
            EXPECT_FALSE(QFileInfo::exists(journal)) << box;
            EXPECT_FALSE(ReadVatInterfaceDirs(QStringLiteral("滨江花园"))) << box;
            QDir(journal).removeRecursively();
        }
    }
    // The database still writes.
    sql(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 5 WHERE GYD_DH = '01'"));
}

TEST_P(SettingsTest, SaveTakesWhatIsLeftInTheCellEditor)
{
    chooseOffice("01");
    const int r1 = rowOf("0301");
    Q_EMIT w->MSFlexGrid1->cellClicked(r1, 6);
    ASSERT_TRUE(w->Text1->isVisible());
    w->Text1->clear();
    QTest::keyClicks(w->Text1, "9");
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.shown().isEmpty()) << shown.last().toStdString();
    EXPECT_EQ(stored("01"), (QStringList{"0301|222101|3040502020200000000|停车服务|9.0",
                                         "0303|222101|3040502020200000000|停车服务|6.0"}));
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 6), "9") << "reloaded with the value";
}

TEST_P(SettingsTest, AccountPickerAndCopyingToOtherOffices)
{
    // Subjects as a tree: 222101 under 2221, 22210101 under 222101.
    ASSERT_EQ(w->TreeView1->topLevelItemCount(), 3);
    chooseOffice("01");
    Q_EMIT w->MSFlexGrid1->cellClicked(rowOf("0101"), 3);
    ui::click(w, QStringLiteral("Command3"));
    EXPECT_TRUE(w->Picture5->isVisible());
    w->Text6->setText(QStringLiteral("6002 物业服务收入"));
    ui::click(w, QStringLiteral("Command11"));
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(rowOf("0101"), 3), "6002 物业服务收入");

    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(0)"));
    EXPECT_TRUE(w->Picture1->isVisible());
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(shown.last(), "您没有选择要应用的项目，请选择项目后再应用");
    for (int i = 0; i < w->List1->count(); ++i)
        if (w->List1->item(i)->text().startsWith(QStringLiteral("03 ")))
            w->List1->item(i)->setSelected(true);
    // 是 replaces the chosen offices' own settings: Enter (the box's
    // default) copies nothing.
    const QStringList own = stored("03");
    ASSERT_NE(own, stored("01"));
    ui::click(w, QStringLiteral("Command4"));
    ASSERT_TRUE(shown.last().endsWith(QStringLiteral("是否要继续应用？"))) << shown.last().toStdString();
    EXPECT_TRUE(shown.shown().last().defaultNo);
    EXPECT_EQ(stored("03"), own);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(shown.last(), "应用到其他项目完成！");
    EXPECT_EQ(stored("03"), stored("01"));

    // An office without settings copies nothing, and says so.
    sql(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = '02'"));
    const QStringList before = stored("03");
    chooseOffice("02");
    ui::click(w, QStringLiteral("Label2(0)"));
    for (int i = 0; i < w->List1->count(); ++i)
        w->List1->item(i)->setSelected(w->List1->item(i)->text().startsWith(QStringLiteral("03 ")));
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(shown.last(), "本项目没有保存过开票设置，没有可应用的内容");
    EXPECT_EQ(stored("03"), before);

    // Settings of an ended item alone are nothing to copy either: the
    // targets keep theirs.
    sql(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率) VALUES ('02', '0309', '1', '旧', 6)"));
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(shown.last(), "本项目没有保存过开票设置，没有可应用的内容");
    EXPECT_EQ(stored("03"), before);
}

TEST_P(SettingsTest, InterfaceDirectoriesAndThePicker)
{
    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(1)"));
    EXPECT_TRUE(w->Picture2->isVisible());
    for (QLineEdit *t : w->Text2)
        EXPECT_TRUE(t->text().isEmpty());
    const QString base = m_dir.filePath(QStringLiteral("iface"));
    QDir().mkpath(base);
    w->Text2[0]->setText(base + QStringLiteral("/导出"));
    w->Text2[1]->setText(base + QStringLiteral("/回写"));
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_FALSE(w->Picture2->isVisible());
    QFile f(VatCfgPath(QStringLiteral("滨江花园")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ToGbk(base + QStringLiteral("/导出\r\n") + base + QStringLiteral("/回写\r\n\r\n\r\n")));
    EXPECT_TRUE(QDir(base + QStringLiteral("/导出")).exists());

    ui::click(w, QStringLiteral("Label2(1)"));
    EXPECT_EQ(w->Text2[1]->text(), base + QStringLiteral("/回写"));
    // The picker: new folders are numbered; the first three directories
    // must differ, the manual one may equal any.
    ui::click(w, QStringLiteral("Command6(2)"));
    EXPECT_TRUE(w->Picture3->isVisible());
    EXPECT_EQ(w->Label1_7->text(), "备份文件目录");
    w->showFolder(base);
    ui::click(w, QStringLiteral("Command9"));
    ui::click(w, QStringLiteral("Command9"));
    EXPECT_TRUE(QDir(base + QStringLiteral("/新建文件夹")).exists());
    EXPECT_TRUE(QDir(base + QStringLiteral("/新建文件夹1")).exists());
    w->Text4->setText(QStringLiteral("备份"));
    Q_EMIT w->Text4->returnPressed();
    EXPECT_TRUE(QDir(base + QStringLiteral("/备份")).exists());
    EXPECT_EQ(w->Text3->text(), base + QStringLiteral("/备份"));
    ui::click(w, QStringLiteral("Command7"));
    EXPECT_EQ(w->Text2[2]->text(), base + QStringLiteral("/备份"));
    ui::click(w, QStringLiteral("Command6(2)"));
    w->Text3->setText(base + QStringLiteral("/导出"));
    ui::click(w, QStringLiteral("Command7"));
    EXPECT_EQ(shown.last(), "不能与其他两个目录中任何目录相同，请重新选择");
    EXPECT_TRUE(w->Picture3->isVisible());
    ui::click(w, QStringLiteral("Command8"));
    EXPECT_EQ(w->Text2[2]->text(), base + QStringLiteral("/备份"));
    ui::click(w, QStringLiteral("Command6(3)"));
    w->Text3->setText(base + QStringLiteral("/导出"));
    ui::click(w, QStringLiteral("Command7"));
    EXPECT_EQ(w->Text2[3]->text(), base + QStringLiteral("/导出"));

    // One folder typed for both export and write-back is refused at saving,
    // not first at the export; the stored folders stay.
    w->Text2[1]->setText(base + QStringLiteral("/导出/"));
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_EQ(shown.last(), "导出文件目录和回写文件目录不能相同，请重新选择");
    EXPECT_TRUE(w->Picture2->isVisible());
    ASSERT_TRUE(ReadVatInterfaceDirs(QStringLiteral("滨江花园")));
    EXPECT_EQ(ReadVatInterfaceDirs(QStringLiteral("滨江花园"))->writeBackDir, base + QStringLiteral("/回写"));
}

// A folder with a comma would be read back cut at the comma, one beginning
// with a blank without it (another folder): refused at saving, naming the
// box, with nothing written.
TEST_P(SettingsTest, AFolderWithACommaOrALeadingBlankIsRefused)
{
    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(1)"));
    const QString base = m_dir.filePath(QStringLiteral("iface"));
    const QString good = base + QStringLiteral("/导出");
    const struct
    {
        QString dir, problem;
    } folders[] = {{base + QStringLiteral("/一期,二期"), QStringLiteral("不能含有逗号（,）或换行")},
                   {QStringLiteral(" ") + base + QStringLiteral("/前导空格"), QStringLiteral("不能以空格开头")}};
    for (const auto &f : folders)
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            for (QLineEdit *t : w->Text2)
                t->clear();
            w->Text2[0]->setText(good);
            w->Text2[i]->setText(f.dir);
            ui::click(w, QStringLiteral("Command5"));
            const char *labels[] = {"导出文件目录", "回写文件目录", "备份文件目录", "手动导出目录"};
            EXPECT_EQ(shown.last(), QString::fromUtf8(labels[i]) + f.problem + QStringLiteral("，请重新选择"));
            EXPECT_TRUE(w->Picture2->isVisible());
            EXPECT_FALSE(QFile::exists(VatCfgPath(QStringLiteral("滨江花园"))));
            EXPECT_FALSE(QDir(f.dir).exists());
            EXPECT_FALSE(QDir(f.dir.trimmed()).exists());
        }
    // Nor is such a folder written by anyone else: the file keeps nothing it
    // would read back otherwise.
    EXPECT_FALSE(WriteVatInterfaceDirs(QStringLiteral("滨江花园"), {QStringLiteral(" D:\\前导空格"), {}, {}, {}}));
    EXPECT_FALSE(QFile::exists(VatCfgPath(QStringLiteral("滨江花园"))));
}

// An office whose name holds a "/" has its directories saved and read back
// like any other, in a file inside the data folder.
TEST_P(SettingsTest, AnOfficeNamedWithASlashKeepsItsDirectories)
{
    sql(QStringLiteral("UPDATE 设置管理处 SET GYD_Name = '东区/一期' WHERE GYD_DH = '01'"));
    delete w;
    w = new frm开票项目设置;
    w->show();
    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(1)"));
    const QString base = m_dir.filePath(QStringLiteral("iface"));
    QDir().mkpath(base);
    w->Text2[0]->setText(base + QStringLiteral("/导出"));
    w->Text2[1]->setText(base + QStringLiteral("/回写"));
    shown.clear();
    ui::click(w, QStringLiteral("Command5"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'|').toStdString();
    EXPECT_FALSE(w->Picture2->isVisible());
    const QString file = VatCfgPath(QStringLiteral("东区/一期"));
    EXPECT_TRUE(QFileInfo(file).absoluteFilePath().startsWith(QDir(locations::dataFolder()).absolutePath() + u'/'));
    EXPECT_TRUE(QFile::exists(file));

    ui::click(w, QStringLiteral("Label2(1)"));
    EXPECT_EQ(w->Text2[0]->text(), base + QStringLiteral("/导出"));
    EXPECT_EQ(w->Text2[1]->text(), base + QStringLiteral("/回写"));
}

TEST_P(SettingsTest, ExportNumbering)
{
    chooseOffice("01");
    ui::click(w, QStringLiteral("Label2(2)"));
    EXPECT_EQ(w->Text5[0]->text(), "888");
    EXPECT_EQ(w->Text5[1]->text(), "1");
    EXPECT_EQ(w->Label1_11->text(), "【说明】导出文件的编号将从88800000001开始");
    // A leading zero is refused, later zeros are not.
    w->Text5[1]->clear();
    ui::pressKey(w->Text5[1], Qt::Key_0, QStringLiteral("0"));
    ui::pressKey(w->Text5[1], Qt::Key_1, QStringLiteral("1"));
    ui::pressKey(w->Text5[1], Qt::Key_0, QStringLiteral("0"));
    EXPECT_EQ(w->Text5[1]->text(), "10");
    // Pasted text is held to digits as typed keys are.
    w->Text5[1]->insert(QStringLiteral("abc"));
    EXPECT_EQ(w->Text5[1]->text(), "10");
    w->Text5[0]->selectAll();
    w->Text5[0]->insert(QStringLiteral("x9"));
    EXPECT_EQ(w->Text5[0]->text(), "888");
    w->Text5[0]->setText(QStringLiteral("889"));
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_EQ(shown.last(), "[889]已经被其他项目使用，请设置另外的编号字");
    w->Text5[0]->setText(QStringLiteral("888"));
    w->Text5[1]->setText(QStringLiteral("120"));
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_FALSE(w->Picture4->isVisible());
    ui::click(w, QStringLiteral("Label2(2)"));
    w->Text5[1]->setText(QStringLiteral("100"));
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_EQ(shown.last(), "起始编号必须大于等于120");
    w->Text5[0]->setText(QStringLiteral("777"));
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = '01'")).toString(), "777");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")).toInt(), 100);
    w->Text5[1]->clear();
    ui::click(w, QStringLiteral("Label2(2)"));
    w->Text5[0]->clear();
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_EQ(shown.last(), "编号字和起始编号不能为空");

    // What the export could not use later is refused now: a serial beyond
    // the column, text that is not a number (pasted), a prefix of four digits.
    const struct {
        const char *prefix, *start, *message;
    } refused[] = {
        {"777", "12345678901", "起始编号必须是1到2147483646之间的整数"},
        {"777", "abc", "起始编号必须是1到2147483646之间的整数"},
        {"abc", "100", "编号字必须是1到3位数字，第一位不能为0"},
        {"7777", "100", "编号字必须是1到3位数字，第一位不能为0"},
        // Set by code or typed past the box's filter: never stored as another
        // number than the one shown ("012" was stored as "12").
        {"012", "100", "编号字必须是1到3位数字，第一位不能为0"},
        {" 12", "100", "编号字必须是1到3位数字，第一位不能为0"},
    };
    for (const auto &k : refused) {
        w->Text5[0]->setText(QString::fromLatin1(k.prefix));
        w->Text5[1]->setText(QString::fromLatin1(k.start));
        ui::click(w, QStringLiteral("Command10"));
        EXPECT_EQ(shown.last(), QString::fromUtf8(k.message)) << k.prefix << " " << k.start;
    }
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = '01'")).toString(), "777");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")).toInt(), 100);

    // A prefix whose serials are used up (the last export left 2147483647,
    // or an earlier version wrote beyond the column on SQLite) takes no
    // serial at all: the panel says to change the prefix, and a new one saves.
    QList<qint64> usedUp{2147483647};
    if (!isPostgres())
        usedUp << 2147483648LL;
    for (const qint64 serial : usedUp) {
        sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '777', 起始编号 = %1 WHERE GYD_DH = '01'").arg(serial));
        ui::click(w, QStringLiteral("Label2(2)"));
        ASSERT_EQ(w->Text5[1]->text(), QString::number(serial));
        for (const char *typed : {"2147483646", "5"}) {
            w->Text5[1]->setText(QString::fromLatin1(typed));
            ui::click(w, QStringLiteral("Command10"));
            EXPECT_EQ(shown.last(), "编号字777下的导出文件编号已经用完（起始编号最大为2147483646），请换一个编号字") << typed;
        }
        w->Text5[0]->setText(QStringLiteral("778"));
        w->Text5[1]->setText(QStringLiteral("1"));
        ui::click(w, QStringLiteral("Command10"));
        EXPECT_FALSE(w->Picture4->isVisible());
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = '01'")).toString(), "778");
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")).toLongLong(), 1);
    }
}

TEST_P(SettingsTest, OpenedFromTheCashiersWindow)
{
    RegisterCollectionWindows();
    ASSERT_TRUE(gShowInvoicingItemSettings);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto *d = dynamic_cast<frm开票项目设置 *>(QApplication::activeModalWidget());
        opened = d != nullptr;
        if (d)
            ui::click(d, QStringLiteral("Command2"));
    });
    gShowInvoicingItemSettings(w);
    EXPECT_TRUE(opened);
}

// Stored texts longer than their box's typing limit are shown whole, kept
// whole, and a save refuses only what does not fit its column.
TEST_P(SettingsTest, StoredTextsAreEditedWholeAndWhatDoesNotFitIsRefused)
{
    // 60 characters outside the basic plane are 120 UTF-16 units; they fit
    // the name's column of 100 characters.
    QString wide;
    for (int i = 0; i < 60; ++i)
        wide += QStringLiteral("\U0001F17F");
    chooseOffice("01");
    const int r1 = rowOf("0301");
    sql(QStringLiteral("UPDATE 税控盘收费项目设置 SET SKXM = ? WHERE 管理处 = '01' AND DH = '0301'"), {wide});
    chooseOffice("02");
    chooseOffice("01");
    Q_EMIT w->MSFlexGrid1->cellClicked(r1, 5);
    ASSERT_TRUE(w->Text1->isVisible());
    EXPECT_EQ(w->Text1->text(), wide);
    Q_EMIT w->Text1->returnPressed();
    EXPECT_EQ(w->MSFlexGrid1->textMatrix(r1, 5), wide);
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT SKXM FROM 税控盘收费项目设置 WHERE 管理处 = '01' AND DH = '0301'")).toString(),
              wide);

    // A name pasted longer than the column stays whole and is refused, row named.
    Q_EMIT w->MSFlexGrid1->cellClicked(r1, 5);
    w->Text1->clear();
    QApplication::clipboard()->setText(QString(101, u'名'));
    w->Text1->paste();
    EXPECT_EQ(w->Text1->text().size(), 101);
    Q_EMIT w->Text1->returnPressed();
    ui::click(w, QStringLiteral("Command1"));
    EXPECT_EQ(shown.last(), QStringLiteral("第%1行，“税控盘对应项目名称”最多能保存 100 个字，现在有 101 个字，请缩短后再保存。").arg(r1));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT SKXM FROM 税控盘收费项目设置 WHERE 管理处 = '01' AND DH = '0301'")).toString(),
              wide);

    // A stored prefix of four digits is shown whole and refused, not saved as its first three.
    sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '8881' WHERE GYD_DH = '01'"));
    ui::click(w, QStringLiteral("Label2(2)"));
    EXPECT_EQ(w->Text5[0]->text(), "8881");
    ui::click(w, QStringLiteral("Command10"));
    EXPECT_EQ(shown.last(), "编号字必须是1到3位数字，第一位不能为0");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = '01'")).toString(), "8881");
    // Pasted digits beyond three stay whole too; typing stops at three.
    w->Text5[0]->clear();
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    w->Text5[0]->paste();
    EXPECT_EQ(w->Text5[0]->text(), "12345");
    w->Text5[0]->clear();
    for (const char *digit : {"1", "2", "3", "4"})
        ui::pressKey(w->Text5[0], Qt::Key_1, QString::fromLatin1(digit));
    EXPECT_EQ(w->Text5[0]->text(), "123");
}

VT_DB_TESTS(SettingsTest);
