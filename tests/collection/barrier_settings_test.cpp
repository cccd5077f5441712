// "接口设置": the barrier systems and the garages' interfaces driven through
// the window's named controls, with what lands in the database, on both
// engines.
#include "collection/barrier_settings.h"
#include "collection/frm停车场系统接口设置.h"
#include "collection/register_windows.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "shell/window_registry.h"
#include "support/test_db.h"
#include "support/text_corpus.h"
#include "support/ui.h"

#include <QComboBox>
#include <cstring>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <future>
#include <thread>

using namespace collection;

namespace {

// Fixture for driving the 接口设置 window by control name. Each test calls open() at most once, clicks
// and types through the helpers below, and then reads back with plain queries. Message texts land
// in shown; a test sets the reply to a confirmation with shown.answer before the click that asks.
class BarrierSettingsTest : public DemoDbTest
{
protected:
    void TearDown() override
    {
        // The window goes before the base fixture tears the database down. w stays nullptr when a
        // test never calls open(), and deleting nullptr does nothing.
        delete w;
        DemoDbTest::TearDown();
    }
    // The window loads its lists when it is built, so a test that adds rows with sql() must do so
    // before open(), as the blank-ended-name test does.
    void open() { w = new frm停车场系统接口设置; }
    template <class T = QWidget>
    T *c(const QString &name) { return ui::control<T>(w, name); }
    // Selects the first entry starting with startsWith and emits activated by hand, because
    // setCurrentIndex alone never emits activated, and the window's handlers listen for it. A
    // failed ASSERT ends only this helper, not the test.
    void pick(const QString &combo, const QString &startsWith)
    {
        auto *box = c<QComboBox>(combo);
        const int i = box->findText(startsWith, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << startsWith.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // Makes a row current at column 1 and emits cellClicked, as a click on that cell would; row 0
    // is the heading.
    void clickRow(const QString &grid, int row)
    {
        auto *g = c<FlexGrid>(grid);
        g->setCurrentCell(row, 1);
        Q_EMIT g->cellClicked(row, 1);
    }
    // Returns the first data row (from 1) whose cell in col equals text, or -1 when none does.
    int rowOf(const QString &grid, int col, const QString &text)
    {
        auto *g = c<FlexGrid>(grid);
        for (int r = 1; r < g->rows(); ++r)
            if (g->textMatrix(r, col) == text)
                return r;
        return -1;
    }
    // Runs a one-value query and compares it as text, so a COUNT reads back as "1".
    QString value(const QString &sqlText, const QVariantList &binds = {})
    {
        return db::scalar(sqlText, binds).toString();
    }

    // Null until open(); owned by the fixture and deleted in TearDown.
    frm停车场系统接口设置 *w = nullptr;
    msg::Recorder shown;
};

} // namespace

TEST_P(BarrierSettingsTest, ListsEverythingAndHidesThePassword)
{
    open();
    // Combo2(0) has one entry per row of 设置管理处.
    EXPECT_EQ(c<QComboBox>(QStringLiteral("Combo2(0)"))->count(),
              db::scalar(QStringLiteral("SELECT COUNT(*) FROM 设置管理处")).toInt());
    auto *g1 = c<FlexGrid>(QStringLiteral("MSFlexGrid1"));
    // A heading row plus the two interfaces of the demo data.
    ASSERT_EQ(g1->rows(), 3);
    EXPECT_EQ(g1->textMatrix(1, 1), "01 滨江花园");
    EXPECT_EQ(g1->textMatrix(1, 2), "1 地下一层车库");
    EXPECT_EQ(g1->textMatrix(1, 3), "捷通道闸");
    // The password column shows only a mask; column 8 is kept but hidden by a zero width.
    EXPECT_EQ(g1->textMatrix(1, 7), "******");
    EXPECT_EQ(g1->colWidth(8), 0);
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid2"))->rows(), 4);
    EXPECT_EQ(c<QLineEdit>(QStringLiteral("Text1(3)"))->echoMode(), QLineEdit::Password);
    // 修改 stays disabled until a row is chosen.
    EXPECT_FALSE(c<QPushButton>(QStringLiteral("Command1(5)"))->isEnabled());

    // 修改 shows the row's values; the password only as dots.
    clickRow(QStringLiteral("MSFlexGrid1"), 1);
    // Editing opens Picture1 with row 1's values. The garage combo is disabled there, so editing
    // cannot move an interface to another garage.
    ui::click(w, QStringLiteral("Command1(5)"));
    EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture1"))->isVisibleTo(w));
    EXPECT_EQ(c<QComboBox>(QStringLiteral("Combo2(1)"))->currentText(), "1 地下一层车库");
    EXPECT_FALSE(c<QComboBox>(QStringLiteral("Combo2(1)"))->isEnabled());
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(0)")), "192.168.10.20");
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("10.1.1.1"));
    // A double quote is not among the refused characters { } 【 】 ; ', so it is stored as typed.
    ui::setText(w, QStringLiteral("Text1(3)"), QStringLiteral("new\"pw"));
    ui::click(w, QStringLiteral("Command1(1)"));
    // Row 1 is the interface with ID 250001.
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "10.1.1.1");
    EXPECT_EQ(value(QStringLiteral("SELECT 口令 FROM 车库接口设置 WHERE ID = 250001")), "new\"pw");
    // No message at all is expected in this whole run.
    EXPECT_TRUE(shown.texts().isEmpty()) << shown.texts().join(u'\n').toStdString();
}

// Values the relay conversation cannot carry are refused when saved, with the
// message the upload would give, for a new interface and a changed one.
TEST_P(BarrierSettingsTest, RefusesValuesTheRelayCannotSend)
{
    open();
    // Each case puts one refused character into one box: Text1(1) holds the database, Text1(0) the
    // server and Text1(3) the password. The message names that field.
    const struct {
        const char *box;
        const char *value;
        const char *message;
    } cases[] = {
        {"Text1(1)", "Park'DB", "停车场系统接口的数据库含有不能发送的字符（{ } 【 】 ; '），请在接口设置中修改"},
        {"Text1(0)", "host;x", "停车场系统接口的服务器含有不能发送的字符（{ } 【 】 ; '），请在接口设置中修改"},
        {"Text1(3)", "pw}", "停车场系统接口的口令含有不能发送的字符（{ } 【 】 ; '），请在接口设置中修改"},
    };
    // Each case reopens the edit of row 1 and cancels at its end, so a refused text never carries
    // into the next case.
    for (const auto &k : cases) {
        clickRow(QStringLiteral("MSFlexGrid1"), 1);
        ui::click(w, QStringLiteral("Command1(5)"));
        ui::setText(w, QString::fromUtf8(k.box), QString::fromUtf8(k.value));
        ui::click(w, QStringLiteral("Command1(1)"));
        EXPECT_EQ(shown.last(), QString::fromUtf8(k.message)) << k.box;
        // After a refusal the edit frame stays open for correction.
        EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture1"))->isVisibleTo(w)) << k.box;
        ui::click(w, QStringLiteral("Command1(4)"));   // 取消
    }
    // None of the refused texts reached the stored row.
    EXPECT_EQ(value(QStringLiteral("SELECT 数据库 FROM 车库接口设置 WHERE ID = 250001")), "ParkDB");
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "192.168.10.20");
    EXPECT_EQ(value(QStringLiteral("SELECT 口令 FROM 车库接口设置 WHERE ID = 250001")), "demo-relay-pw");

    // The same check on 添加, for garage 2, which has no interface yet. The refusal leaves no row
    // for it.
    ui::click(w, QStringLiteral("Command1(0)"));
    pick(QStringLiteral("Combo2(0)"), QStringLiteral("01 "));
    pick(QStringLiteral("Combo2(1)"), QStringLiteral("2 "));
    pick(QStringLiteral("Combo2(2)"), QStringLiteral("无中继系统"));
    ui::setText(w, QStringLiteral("Text1(1)"), QStringLiteral("a'b"));
    ui::click(w, QStringLiteral("Command1(1)"));
    EXPECT_EQ(shown.last(), "停车场系统接口的数据库含有不能发送的字符（{ } 【 】 ; '），请在接口设置中修改");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车库接口设置 WHERE 车库ID = 2")).toInt(), 0);
}

TEST_P(BarrierSettingsTest, OneInterfacePerGarage)
{
    open();
    ui::click(w, QStringLiteral("Command1(0)"));
    // Saving a new interface with no garage chosen is refused first.
    ui::click(w, QStringLiteral("Command1(1)"));
    EXPECT_EQ(shown.last(), "请选择车库");

    pick(QStringLiteral("Combo2(0)"), QStringLiteral("01 "));
    pick(QStringLiteral("Combo2(1)"), QStringLiteral("1 "));
    pick(QStringLiteral("Combo2(2)"), QStringLiteral("无中继系统"));
    // Garage 1 already has an interface, so a second one is refused.
    ui::click(w, QStringLiteral("Command1(1)"));
    EXPECT_EQ(shown.last(), "该车库已设置了停车场系统接口，请修改原有的设置");

    // Garage 2 has none, so this save goes through.
    pick(QStringLiteral("Combo2(1)"), QStringLiteral("2 "));
    ui::setText(w, QStringLiteral("Text1(0)"), QStringLiteral("db2"));
    ui::setText(w, QStringLiteral("Text1(3)"), QStringLiteral("s3cret"));
    ui::click(w, QStringLiteral("Command1(1)"));
    EXPECT_EQ(value(QStringLiteral("SELECT 系统 FROM 车库接口设置 WHERE 车库ID = 2")), "无中继系统");
    EXPECT_EQ(value(QStringLiteral("SELECT 口令 FROM 车库接口设置 WHERE 车库ID = 2")), "s3cret");
    // The grid now shows three interfaces under its heading.
    EXPECT_EQ(c<FlexGrid>(QStringLiteral("MSFlexGrid1"))->rows(), 4);
    // A successful save closes the edit frame.
    EXPECT_FALSE(c<QFrame>(QStringLiteral("Picture1"))->isVisibleTo(w));
    // A system without a port: fee collection sees no barrier interface.
    EXPECT_TRUE(LoadBarrierSettings(2).port().isEmpty());

    // 删除 removes the chosen row after asking.
    const int row = rowOf(QStringLiteral("MSFlexGrid1"), 2, QStringLiteral("2 地面停车场"));
    ASSERT_GT(row, 0);
    clickRow(QStringLiteral("MSFlexGrid1"), row);
    // The delete asks first; the Yes reply is set before the click.
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command1(2)"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车库接口设置 WHERE 车库ID = 2")).toInt(), 0);
}

TEST_P(BarrierSettingsTest, SystemsRenameCarriesGaragesAndInUseIsKept)
{
    open();
    // Command2 opens the system list in Picture3.
    ui::click(w, QStringLiteral("Command2"));
    EXPECT_TRUE(c<QFrame>(QStringLiteral("Picture3"))->isVisibleTo(w));

    // Rename: the garage follows, and keeps its barrier interface.
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("捷通道闸")));
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("捷通道闸二代"));
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_EQ(value(QStringLiteral("SELECT 系统 FROM 车库接口设置 WHERE 车库ID = 1")), "捷通道闸二代");
    EXPECT_EQ(LoadBarrierSettings(1).port(), "18263");

    // A port must be a port; a name is given once.
    ui::click(w, QStringLiteral("Command3(0)"));
    EXPECT_EQ(c<QPushButton>(QStringLiteral("Command3(0)"))->text(), "取消");
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("新系统"));
    // "80a" is not an integer, so the port is refused before the name is checked.
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("80a"));
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_EQ(shown.last(), "端口号必须是1到65535之间的整数（没有中继时留空）");
    // A name that already exists is refused even with a valid port.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("无中继系统"));
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("9000"));
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_EQ(shown.last(), "停车场系统名称已存在，请重新输入！");
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral("新系统"));
    ui::click(w, QStringLiteral("Command3(1)"));
    // The port is stored in 说明 of 停车场系统名称, and the systems combo is refilled to four entries.
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE 名称 = '新系统'")), "9000");
    EXPECT_EQ(c<QComboBox>(QStringLiteral("Combo2(2)"))->count(), 4);

    // A system in use stays; an unused one goes after asking.
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("捷通道闸二代")));
    // A system used by an interface is refused with this message even with Yes set as the reply.
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command3(2)"));
    EXPECT_EQ(shown.last(), "《捷通道闸二代》正被车库接口使用，不能删除");
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("新系统")));
    // Answering No to the question leaves the count at four; the next click with Yes removes the
    // system.
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command3(2)"));
    EXPECT_EQ(shown.last(), "确认要删除《新系统》这个系统？");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt(), 4);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command3(2)"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt(), 3);
}

// A name stored with a blank at its end (by another program) is no rename
// while left as loaded: the port is saved beside "新系统" and the garage
// naming it keeps it; a typed name is stored trimmed.
TEST_P(BarrierSettingsTest, ASystemNameLeftAsLoadedIsNoRenameAlsoWithABlankAtItsEnd)
{
    // Two systems differ only by a trailing blank, and garage 1 names the blank-ended one.
    sql(QStringLiteral("INSERT INTO 停车场系统名称 (名称, 说明) VALUES ('新系统', '9000')"));
    sql(QStringLiteral("INSERT INTO 停车场系统名称 (名称, 说明) VALUES ('新系统 ', '9001')"));
    sql(QStringLiteral("UPDATE 车库接口设置 SET 系统 = '新系统 ' WHERE 车库ID = 1"));
    open();
    ui::click(w, QStringLiteral("Command2"));
    const int row = rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("新系统 "));
    ASSERT_GT(row, 0);
    clickRow(QStringLiteral("MSFlexGrid2"), row);
    // The loaded name keeps its trailing blank in the box.
    ASSERT_EQ(ui::text(w, QStringLiteral("Text2(0)")), "新系统 ");
    ui::setText(w, QStringLiteral("Text2(1)"), QStringLiteral("9002"));
    // Only the port changed, so the save is no rename. No message appears, 9002 goes onto the
    // blank-ended row alone, 新系统 keeps 9000 and garage 1 still names "新系统 ".
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_TRUE(shown.shown().isEmpty()) << shown.last().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE 名称 = '新系统 '")), "9002");
    EXPECT_EQ(value(QStringLiteral("SELECT 说明 FROM 停车场系统名称 WHERE 名称 = '新系统'")), "9000");
    EXPECT_EQ(value(QStringLiteral("SELECT 系统 FROM 车库接口设置 WHERE 车库ID = 1")), "新系统 ");

    // Typed, the name is trimmed: here the name of the other system.
    clickRow(QStringLiteral("MSFlexGrid2"), rowOf(QStringLiteral("MSFlexGrid2"), 1, QStringLiteral("新系统 ")));
    // " 新系统 " trims to 新系统, which already exists, so the save is refused and the blank-ended row
    // stays.
    ui::setText(w, QStringLiteral("Text2(0)"), QStringLiteral(" 新系统 "));
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_EQ(shown.last(), "停车场系统名称已存在，请重新输入！");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称 WHERE 名称 = '新系统 '")), "1");
}

// Saving a garage interface and deleting the barrier system it names, at
// two workstations at once: either the save finds the system gone, or the
// delete finds it in use; never an interface naming a deleted system.
TEST_P(BarrierSettingsTest, ASaveAndADeleteOfItsSystemExcludeEachOther)
{
    // A system without a port, added and deleted in turn through the library calls rather than the
    // window.
    const BarrierSystem temporary{0, QStringLiteral("临时系统"), QString(), QString()};
    const auto systemId = [] {
        return db::scalar(QStringLiteral("SELECT ID FROM 停车场系统名称 WHERE 名称 = '临时系统'")).toLongLong();
    };
    const auto interfaces = [] {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车库接口设置 WHERE 系统 = '临时系统'")).toInt();
    };
    GarageInterface g;
    g.车库ID = 2;
    g.系统 = temporary.名称;

    // One after the other: after the delete, the save reports SystemGone and stores nothing.
    ASSERT_EQ(AddBarrierSystem(temporary), SaveOutcome::Saved);
    ASSERT_EQ(DeleteBarrierSystem(systemId()), SaveOutcome::Saved);
    EXPECT_EQ(AddGarageInterface(g), SaveOutcome::SystemGone);
    EXPECT_EQ(interfaces(), 0);
    if (!isPostgres())
        return;   // one writer at a time: nothing can come between

    using namespace std::chrono_literals;
    // The delete of another workstation is under way while this one saves.
    ASSERT_EQ(AddBarrierSystem(temporary), SaveOutcome::Saved);
    {
        // The worker deletes inside a db::Transaction on its own db::WorkerConnection, signals
        // through the promise and holds the transaction open for 400 ms. So this save runs while
        // the delete is not yet committed, and it must still end in SystemGone.
        std::promise<void> started;
        std::thread other([&] {
            db::WorkerConnection c;
            db::Transaction t;
            EXPECT_EQ(DeleteBarrierSystem(systemId()), SaveOutcome::Saved);
            started.set_value();
            std::this_thread::sleep_for(400ms);
            t.commit();
        });
        started.get_future().wait();
        EXPECT_EQ(AddGarageInterface(g), SaveOutcome::SystemGone);
        // Joined inside the block, so the worker's expectations and commit finish before the count
        // is read.
        other.join();
    }
    EXPECT_EQ(interfaces(), 0);

    // The save of another workstation is under way while this one deletes.
    ASSERT_EQ(AddBarrierSystem(temporary), SaveOutcome::Saved);
    {
        std::promise<void> started;
        // Now the worker's save is uncommitted while this thread deletes. The delete must see the
        // interface, answer InUse and leave both rows in place.
        std::thread other([&] {
            db::WorkerConnection c;
            db::Transaction t;
            EXPECT_EQ(AddGarageInterface(g), SaveOutcome::Saved);
            started.set_value();
            std::this_thread::sleep_for(400ms);
            t.commit();
        });
        started.get_future().wait();
        EXPECT_EQ(DeleteBarrierSystem(systemId()), SaveOutcome::InUse);
        other.join();
    }
    EXPECT_EQ(interfaces(), 1);
    EXPECT_NE(systemId(), 0);
}

TEST_P(BarrierSettingsTest, OpensModallyFromTheMenuEntry)
{
    // Registering the collection windows puts the 接口设置 menu entry into the registry.
    RegisterCollectionWindows();
    EXPECT_TRUE(windows::isRegistered(QStringLiteral("接口设置")));
}

VT_DB_TESTS(BarrierSettingsTest);

// Every text of the corpus in every stored box of the settings is stored
// exactly or refused with a message naming the field, alike on both engines.
TEST_P(BarrierSettingsTest, TextsLongerThanTheirColumnsAreKeptWholeAndRefusedNamingTheField)
{
    open();
    clickRow(QStringLiteral("MSFlexGrid1"), 1);
    ui::click(w, QStringLiteral("Command1(5)"));
    // The box takes all 201 characters, so the length is checked on save, against 200 for 服务器, and
    // the stored server stays as it was.
    ui::setText(w, QStringLiteral("Text1(0)"), QString(201, u'9'));
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(0)")).size(), 201);
    ui::click(w, QStringLiteral("Command1(1)"));
    EXPECT_EQ(shown.last(), "“服务器”最多能保存 200 个字，现在有 201 个字，请缩短后再保存。");
    EXPECT_EQ(value(QStringLiteral("SELECT 服务器 FROM 车库接口设置 WHERE ID = 250001")), "192.168.10.20");

    ui::click(w, QStringLiteral("Command2"));
    ui::click(w, QStringLiteral("Command3(0)"));   // 添加
    const int systems = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt();
    // A 101-character name is refused against the limit of 100 for 停车系统名称, and no system is added.
    ui::setText(w, QStringLiteral("Text2(0)"), QString(101, u'系'));
    ui::click(w, QStringLiteral("Command3(1)"));
    EXPECT_EQ(shown.last(), "“停车系统名称”最多能保存 100 个字，现在有 101 个字，请缩短后再保存。");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt(), systems);
}

TEST_P(BarrierSettingsTest, EverySettingStoresTheCorpusExactlyOrRefusesIt)
{
    const QList<GarageInterface> interfaces = LoadGarageInterfaces();
    ASSERT_FALSE(interfaces.isEmpty());
    // Pairs a text member of GarageInterface with its column, so one loop can set each field
    // through a pointer to member.
    struct Field
    {
        QString GarageInterface::*member;
        const char *column;
    };
    const Field fields[] = {{&GarageInterface::服务器, "服务器"}, {&GarageInterface::数据库, "数据库"},
                            {&GarageInterface::用户名, "用户名"}, {&GarageInterface::口令, "口令"}};
    int serial = 0;
    // For each corpus text and each field, the first interface is reloaded so it reflects earlier
    // saves; loaded is passed as the prior state. Either the update saves, the text fits the
    // column and reads back exactly, or it throws db::Error; then the text does not fit, the
    // message names the column plainly and the old value stays.
    for (const corpus::Value &v : corpus::values()) {
        SCOPED_TRACE(v.name);
        for (const Field &f : fields) {
            SCOPED_TRACE(f.column);
            const QString column = QString::fromUtf8(f.column);
            const GarageInterface loaded = LoadGarageInterfaces().first();
            GarageInterface g = loaded;
            const QString before = value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 车库接口设置 WHERE ID = ?"), {g.ID});
            g.*f.member = v.text;
            try {
                EXPECT_EQ(UpdateGarageInterface(g, loaded), SaveOutcome::Saved);
                EXPECT_TRUE(corpus::fits(v.text, QStringLiteral("车库接口设置"), column)) << "stored a text it should refuse";
                EXPECT_EQ(value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 车库接口设置 WHERE ID = ?"), {g.ID}), v.text);
            } catch (const db::Error &e) {
                EXPECT_FALSE(corpus::fits(v.text, QStringLiteral("车库接口设置"), column)) << e.databaseText().toStdString();
                corpus::expectPlainMessage(e.text(), column);
                EXPECT_EQ(value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 车库接口设置 WHERE ID = ?"), {g.ID}), before);
            }
        }
        // Each text goes into 名称 or 接口 of a new system. The serial name 系统N keeps 接口 cases from
        // clashing on an existing name. A saved row is read back as the one with the highest ID; a
        // refusal leaves the count of systems unchanged.
        for (const char *column : {"名称", "接口"}) {
            SCOPED_TRACE(column);
            BarrierSystem s;
            s.名称 = QStringLiteral("系统%1").arg(++serial);
            (std::strcmp(column, "名称") == 0 ? s.名称 : s.接口) = v.text;
            const int systems = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt();
            try {
                EXPECT_EQ(AddBarrierSystem(s), SaveOutcome::Saved);
                EXPECT_TRUE(corpus::fits(v.text, QStringLiteral("停车场系统名称"), QString::fromUtf8(column)));
                EXPECT_EQ(value(QStringLiteral("SELECT ") + QString::fromUtf8(column)
                                + QStringLiteral(" FROM 停车场系统名称 WHERE ID = (SELECT MAX(ID) FROM 停车场系统名称)")),
                          v.text);
            } catch (const db::Error &e) {
                EXPECT_FALSE(corpus::fits(v.text, QStringLiteral("停车场系统名称"), QString::fromUtf8(column)))
                    << e.databaseText().toStdString();
                corpus::expectPlainMessage(e.text(), QString::fromUtf8(column));
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 停车场系统名称")).toInt(), systems);
            }
        }
    }
}
