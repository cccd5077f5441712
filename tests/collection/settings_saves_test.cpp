// Saves of the collection settings windows at two workstations, driven
// through the windows' named controls: a save writes the record its boxes
// show, by the key it was loaded with, wherever a grid's cursor has moved;
// it writes only what the user changed, and is refused, writing nothing,
// when the stored row differs from what was loaded. On PostgreSQL the other
// workstation is a second connection: either committed before the save, or
// holding its change uncommitted until this connection waits for it.
#include "collection/barrier_settings.h"
#include "collection/frm开票项目设置.h"
#include "collection/frm停车场系统接口设置.h"
#include "collection/invoicing_items.h"
#include "collection/vat_interface.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "resources/other_workstation.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <thread>

using namespace collection;

namespace {

// Another workstation's change, committed before the program goes on: on
// PostgreSQL through a connection of its own.
void committedElsewhere(const QString &statement)
{
    if (db::engine() != db::Engine::PostgreSQL) {
        db::exec(statement);
        return;
    }
    std::thread other([&] {
        db::WorkerConnection c;
        db::Transaction t;
        db::exec(statement);
        t.commit();
    });
    other.join();
}

class SettingsSavesTest : public DemoDbTest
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
    }
    void TearDown() override
    {
        delete barrier;
        delete items;
        DemoDbTest::TearDown();
    }
    QString value(const QString &sqlText, const QVariantList &binds = {}) { return db::scalar(sqlText, binds).toString(); }

    // The barrier settings window.
    void clickRow(const QString &grid, int row)
    {
        auto *g = ui::control<FlexGrid>(barrier, grid);
        g->setCurrentCell(row, 1);
        Q_EMIT g->cellClicked(row, 1);
    }
    int rowOf(const QString &grid, int col, const QString &text)
    {
        auto *g = ui::control<FlexGrid>(barrier, grid);
        for (int r = 1; r < g->rows(); ++r)
            if (g->textMatrix(r, col) == text)
                return r;
        return -1;
    }

    // The invoicing items window on an office.
    void openItems(const QString &office)
    {
        items = new frm开票项目设置;
        items->show();
        const int i = items->Combo1->findText(office + u' ', Qt::MatchStartsWith);
        ASSERT_GE(i, 0);
        items->Combo1->setCurrentIndex(i);
        Q_EMIT items->Combo1->activated(i);
    }
    int itemRow(const QString &dh)
    {
        for (int r = 1; r < items->MSFlexGrid1->rows(); ++r)
            if (items->MSFlexGrid1->textMatrix(r, 1).startsWith(dh + u' '))
                return r;
        return -1;
    }
    void edit(int row, int col, const QString &text)
    {
        Q_EMIT items->MSFlexGrid1->cellClicked(row, col);
        ASSERT_TRUE(items->Text1->isVisible());
        items->Text1->setText(text);
        Q_EMIT items->Text1->returnPressed();
    }
    QString setting(const QString &office, const QString &dh)
    {
        const auto r = db::first(QStringLiteral("SELECT SKDH, SKXM, 税率 FROM 税控盘收费项目设置 WHERE 管理处 = ? AND DH = ?"),
                                 {office, dh});
        return r ? r->text(0) + u'|' + r->text(1) + u'|' + r->money(QStringLiteral("税率")).toString(1) : QString();
    }

    frm停车场系统接口设置 *barrier = nullptr;
    frm开票项目设置 *items = nullptr;
    msg::Recorder shown;
};

} // namespace

// The system panel's "保存" writes the system whose values its boxes show,
// however the grid's cursor moved after the click, and a rename carries
// that system's garages along, not those of the system under the cursor.
TEST_P(SettingsSavesTest, TheBarrierSystemSavedIsTheOneTheBoxesShow)
{
    barrier = new frm停车场系统接口设置;
    barrier->show();
    ui::click(barrier, QStringLiteral("Command2"));
    const int kd = rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("科达道闸(MySQL)"));
    const int jt = rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("捷通道闸"));
    ASSERT_EQ(kd, jt + 1);
    clickRow(QStringLiteral("MSFlexGrid2"), kd);
    EXPECT_EQ(ui::text(barrier, QStringLiteral("Text2(0)")), "科达道闸(MySQL)");
    // The arrow key moves the cursor up; the boxes still show 科达道闸.
    auto *grid = ui::control<FlexGrid>(barrier, QStringLiteral("MSFlexGrid2"));
    grid->setFocus();
    ui::pressKey(grid, Qt::Key_Up);
    ASSERT_EQ(grid->currentRow(), jt);
    ui::setText(barrier, QStringLiteral("Text2(0)"), QStringLiteral("科达道闸二代"));
    ui::click(barrier, QStringLiteral("Command3(1)"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();

    EXPECT_EQ(value(QStringLiteral("SELECT 名称 FROM 停车场系统名称 WHERE ID = 250002")), "科达道闸二代");
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE ID = 250002")), "6263");
    EXPECT_EQ(value(QStringLiteral("SELECT 名称 FROM 停车场系统名称 WHERE ID = 250001")), "捷通道闸");
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE ID = 250001")), "18263");
    EXPECT_EQ(value(QStringLiteral("SELECT 系统 FROM 车库接口设置 WHERE ID = 250002")), "科达道闸二代");
    EXPECT_EQ(value(QStringLiteral("SELECT 系统 FROM 车库接口设置 WHERE ID = 250001")), "捷通道闸");

    // "删除" likewise asks about, and acts on, the system the boxes show.
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("无中继系统")));
    grid->setFocus();
    ui::pressKey(grid, Qt::Key_Up);
    shown.answer(msg::Yes);
    ui::click(barrier, QStringLiteral("Command3(2)"));
    EXPECT_EQ(shown.shown().first().text, "确认要删除《无中继系统》这个系统？");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称 WHERE ID = 250003")), "0");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")), "2");
}

// A garage interface or a barrier system saved while another workstation
// changes it: refused with a message, the other workstation's change stays
// and nothing of this save is written.
TEST_P(SettingsSavesTest, BarrierSavesNeverPutBackAnotherWorkstationsChange)
{
    barrier = new frm停车场系统接口设置;
    barrier->show();
    clickRow(QStringLiteral("MSFlexGrid1"), 1);
    ui::click(barrier, QStringLiteral("Command1(5)"));   // 修改: garage 1's interface
    ASSERT_EQ(ui::text(barrier, QStringLiteral("Text1(1)")), "ParkDB");
    ui::setText(barrier, QStringLiteral("Text1(0)"), QStringLiteral("10.1.1.1"));
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 车库接口设置 SET 数据库 = 'ParkDB2' WHERE ID = 250001"), {}}});
        ui::click(barrier, QStringLiteral("Command1(1)"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(shown.last(), "该接口设置已被其他工作站修改，本次没有保存；列表已按现在的设置刷新，请重新修改");
    EXPECT_EQ(value(QStringLiteral("SELECT 数据库 FROM 车库接口设置 WHERE ID = 250001")), "ParkDB2");
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "192.168.10.20");
    EXPECT_EQ(ui::control<FlexGrid>(barrier, QStringLiteral("MSFlexGrid1"))->textMatrix(1, 5), "ParkDB2");

    // Loaded again, the same change goes through.
    clickRow(QStringLiteral("MSFlexGrid1"), 1);
    ui::click(barrier, QStringLiteral("Command1(5)"));
    ui::setText(barrier, QStringLiteral("Text1(0)"), QStringLiteral("10.1.1.1"));
    ui::click(barrier, QStringLiteral("Command1(1)"));
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "10.1.1.1");
    EXPECT_EQ(value(QStringLiteral("SELECT 数据库 FROM 车库接口设置 WHERE ID = 250001")), "ParkDB2");

    // The system panel: a port changed elsewhere is not put back.
    shown.clear();
    ui::click(barrier, QStringLiteral("Command2"));
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("捷通道闸")));
    ui::setText(barrier, QStringLiteral("Text2(2)"), QStringLiteral("捷通中继二代"));
    {
        OtherWorkstation other({{QStringLiteral("UPDATE 停车场系统名称 SET 说明 = '18264' WHERE ID = 250001"), {}}});
        ui::click(barrier, QStringLiteral("Command3(1)"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(shown.last(), "该停车场系统已被其他工作站修改，本次没有保存；列表已按现在的设置刷新，请重新选择");
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE ID = 250001")), "18264");
    EXPECT_EQ(value(QStringLiteral("SELECT 接口 FROM 停车场系统名称 WHERE ID = 250001")), "捷通中继");
}

// A value stored empty (Null) is loaded as an empty box and compared as one:
// a save of such a row goes through like any other instead of being taken
// for a change made at another workstation.
TEST_P(SettingsSavesTest, RowsHoldingEmptyValuesAreSavedLikeAnyOther)
{
    sql(QStringLiteral("UPDATE 车库接口设置 SET 用户名 = NULL, 口令 = NULL WHERE ID = 250001"));
    barrier = new frm停车场系统接口设置;
    barrier->show();
    clickRow(QStringLiteral("MSFlexGrid1"), 1);
    ui::click(barrier, QStringLiteral("Command1(5)"));   // 修改: garage 1's interface
    ASSERT_EQ(ui::text(barrier, QStringLiteral("Text1(1)")), "ParkDB");
    ui::setText(barrier, QStringLiteral("Text1(0)"), QStringLiteral("10.1.1.1"));
    ui::click(barrier, QStringLiteral("Command1(1)"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "10.1.1.1");

    // The system without a relay keeps no port and no interface.
    ui::click(barrier, QStringLiteral("Command2"));
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("无中继系统")));
    ASSERT_EQ(ui::text(barrier, QStringLiteral("Text2(0)")), "无中继系统");
    ui::setText(barrier, QStringLiteral("Text2(0)"), QStringLiteral("无中继道闸"));
    ui::click(barrier, QStringLiteral("Command3(1)"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT 名称 FROM 停车场系统名称 WHERE ID = 250003")), "无中继道闸");

    // An invoicing item whose taxable subject is empty.
    sql(QStringLiteral("UPDATE 税控盘收费项目设置 SET 应税科目 = NULL WHERE 管理处 = '01' AND DH = '0301'"));
    openItems(QStringLiteral("01"));
    const int r0301 = itemRow(QStringLiteral("0301"));
    ASSERT_GT(r0301, 0);
    edit(r0301, 6, QStringLiteral("9"));
    ui::click(items, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(setting(QStringLiteral("01"), QStringLiteral("0301")), "3040502020200000000|停车服务|9.0");
}

// "保存" of the invoicing items writes only the rows the user changed: a
// rate another workstation set meanwhile on a row this one never touched
// stays, so the next invoices carry it. A row changed at both is refused,
// and nothing of the save is written.
TEST_P(SettingsSavesTest, InvoicingItemsWriteOnlyTheRowsTheUserChanged)
{
    openItems(QStringLiteral("01"));
    ASSERT_EQ(setting(QStringLiteral("01"), QStringLiteral("0303")), "3040502020200000000|停车服务|6.0");
    const int r0301 = itemRow(QStringLiteral("0301"));
    ASSERT_GT(r0301, 0);
    committedElsewhere(QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 9 WHERE 管理处 = '01' AND DH = '0303'"));
    edit(r0301, 5, QStringLiteral("停车服务费"));
    ui::click(items, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(setting(QStringLiteral("01"), QStringLiteral("0303")), "3040502020200000000|停车服务|9.0");
    EXPECT_EQ(setting(QStringLiteral("01"), QStringLiteral("0301")), "3040502020200000000|停车服务费|6.0");
    // Reloaded: the grid shows the other workstation's rate.
    EXPECT_EQ(items->MSFlexGrid1->textMatrix(itemRow(QStringLiteral("0303")), 6), "9");

    // A row changed here and, meanwhile, there: refused, nothing written
    // (not even the other changed row).
    const int r0302 = itemRow(QStringLiteral("0302"));
    edit(r0302, 4, QStringLiteral("3040502020200000001"));
    edit(r0302, 5, QStringLiteral("产权车位管理费"));
    edit(r0302, 6, QStringLiteral("6"));
    edit(r0301, 6, QStringLiteral("5"));
    {
        OtherWorkstation other(
            {{QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 3 WHERE 管理处 = '01' AND DH = '0301'"), {}}});
        ui::click(items, QStringLiteral("Command1"));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(shown.last(), "“0301 月租停车费”的开票设置已被其他工作站修改，本次没有保存，请重新选择项目后再修改");
    EXPECT_EQ(setting(QStringLiteral("01"), QStringLiteral("0301")), "3040502020200000000|停车服务费|3.0");
    EXPECT_EQ(setting(QStringLiteral("01"), QStringLiteral("0302")), "");

    // An item stored elsewhere meanwhile is not stored a second time.
    shown.clear();
    openItems(QStringLiteral("02"));
    const int r0101 = itemRow(QStringLiteral("0101"));
    committedElsewhere(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率) "
                                      "VALUES ('02', '0101', '1', '物业费', 9)"));
    edit(r0101, 4, QStringLiteral("2"));
    edit(r0101, 5, QStringLiteral("物业管理费"));
    edit(r0101, 6, QStringLiteral("6"));
    ui::click(items, QStringLiteral("Command1"));
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("的开票设置已被其他工作站修改，本次没有保存，请重新选择项目后再修改")))
        << shown.last().toStdString();
    EXPECT_EQ(setting(QStringLiteral("02"), QStringLiteral("0101")), "1|物业费|9.0");
}

// The export numbering confirmed while another workstation changes it (a
// VAT export taking numbers, or the numbering set elsewhere): refused, the
// boxes show what is stored now, and the serial is never set back under a
// number already taken.
TEST_P(SettingsSavesTest, ExportNumberingIsNeverSetBackOverANumberTakenMeanwhile)
{
    const struct
    {
        const char *name;
        const char *other;            // the other workstation's change
        const char *prefix, *start;   // typed here
        const char *stored;           // 编号字/起始编号 afterwards
    } cases[] = {
        {"two exports took 120 and 121", "UPDATE 设置管理处 SET 起始编号 = 122 WHERE GYD_DH = '01'", "888", "121", "888/122"},
        {"numbering set elsewhere", "UPDATE 设置管理处 SET 编号字 = '777', 起始编号 = 50 WHERE GYD_DH = '01'", "888", "130",
         "777/50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '888', 起始编号 = 120 WHERE GYD_DH = '01'"));
        delete items;
        shown.clear();
        openItems(QStringLiteral("01"));
        ui::click(items, QStringLiteral("Label2(2)"));
        ASSERT_EQ(items->Text5[1]->text(), "120");
        items->Text5[0]->setText(QString::fromLatin1(c.prefix));
        items->Text5[1]->setText(QString::fromLatin1(c.start));
        {
            OtherWorkstation other({{QString::fromUtf8(c.other), {}}});
            ui::click(items, QStringLiteral("Command10"));
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        EXPECT_EQ(shown.last(), kNumberingChanged);
        EXPECT_EQ(value(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = '01'")) + u'/'
                      + value(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")),
                  QString::fromLatin1(c.stored));
        EXPECT_TRUE(items->Picture4->isVisible());
        EXPECT_EQ(items->Text5[0]->text() + u'/' + items->Text5[1]->text(), QString::fromLatin1(c.stored));
    }
    // Typed over what the boxes show now, a serial is stored and taken next.
    shown.clear();
    items->Text5[1]->setText(QStringLiteral("60"));
    ui::click(items, QStringLiteral("Command10"));
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")), "60");
    const std::optional<ExportNumber> next = TakeExportNumber(QStringLiteral("01"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->document, DocumentNumber(777, 60));
}

VT_DB_TESTS(SettingsSavesTest);
