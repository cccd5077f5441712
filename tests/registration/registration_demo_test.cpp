// On the demo database: the registrations load, and a cashier registers a
// user on a free space of 滨江花园 from the menu's window; the map shows it.
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "registration/CW定期车位登记.h"
#include "registration/register_windows.h"
#include "shell/window_registry.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

class RegistrationDemoTest : public DemoDbTest
{
protected:
    // Deletes any registration window still open, then clears the registry and spins the event
    // loop so deferred deletions finish before the database is torn down.
    void TearDown() override
    {
        delete windows::findOpen<CW定期车位登记>();
        windows::clearRegistry();
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // Emits activated by hand because Qt emits it only for user choices, not for setCurrentIndex.
    // The ASSERT ends only this helper, so the test goes on after a missing item.
    void choose(QComboBox *combo, const QString &startsWith)
    {
        const int i = combo->findText(startsWith, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << startsWith.toStdString();
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
        QCoreApplication::processEvents();
    }
};

TEST_P(RegistrationDemoTest, ACashierRegistersAUserOnAFreeSpace)
{
    // At least 24 demo registrations and exactly 5 customers must be loaded before the window is
    // driven.
    EXPECT_GE(db::scalar("SELECT COUNT(*) FROM 车位申请登记表").toLongLong(), 24);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 客户信息").toLongLong(), 5);
    // Every active fixed registration is its space's link, and only those.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位申请登记表 r WHERE 注销日期 IS NULL AND 车位编号 IS NOT NULL AND NOT EXISTS "
                         "(SELECT 1 FROM 车位说明表 s WHERE s.DJ_ID = r.登记ID AND s.管理处 = r.管理处 AND s.车库编号 = r.车库编号 "
                         "AND s.车位编号 = r.车位编号)")
                  .toLongLong(),
              0);
    // No space may still point at a cancelled registration.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 s INNER JOIN 车位申请登记表 r ON s.DJ_ID = r.登记ID "
                         "WHERE r.注销日期 IS NOT NULL")
                  .toLongLong(),
              0);

    // 张敏, cashier of 滨江花园.
    login_state::set({"1001", "张敏", "D01", "滨江花园管理处", "P101", "收费员", "01", "管理处", "C1", "收费员"});
    gHasSpecialAudit = false;
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    RegisterRegistrationWindows();
    auto *w = dynamic_cast<CW定期车位登记 *>(windows::open("定期用户登记"));
    ASSERT_NE(w, nullptr);
    w->resize(1200, 780);
    QCoreApplication::processEvents();
    msg::Recorder messages;
    // The trailing space and the brackets keep the codes whole, so "01 " matches no longer code
    // that begins with 01 and "[1]" does not match "[10]".
    choose(w->Combo2_0, "01 ");
    choose(w->Combo2_1, "[1]");
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.texts().join("|").toStdString();
    const int cols = w->state().MapColumns;
    // Spaces fill the map row by row from 1; with 10 columns, space 018 gives (17 / 10, 17 % 10),
    // which is row 1, column 7.
    const int row = (18 - 1) / cols, col = (18 - 1) % cols;   // space 018: free
    const QModelIndex index = w->MSFlexGrid2->model()->index(row, col);
    // Scrolling first puts the cell inside the viewport, so the centre of its visual rectangle is
    // a point the click can hit.
    w->MSFlexGrid2->scrollTo(index);
    QTest::mouseClick(w->MSFlexGrid2->viewport(), Qt::LeftButton, {}, w->MSFlexGrid2->visualRect(index).center());
    // The button must read 登记 for the chosen space before it is pressed.
    ASSERT_EQ(w->Command6->text(), "登记");
    ui::click(w, "Command6");
    ui::setText(w, "Text1(1)", "粤B88888");
    ui::setText(w, "Text1(2)", "周新");
    choose(w->Combo1, "小型汽车");
    choose(w->Combo3, "非小区业户");
    messages.answer(msg::Yes);
    ui::click(w, "Command1(0)");
    EXPECT_EQ(messages.shown().size(), 1) << messages.texts().join("|").toStdString();
    // The new registration is found through the space's DJ_ID link, and the ASSERT rejects a value
    // that converts to 0 as well as any of the first 24 IDs.
    const qint64 id = db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '018'").toLongLong();
    ASSERT_GT(id, 24);
    EXPECT_EQ(db::scalar("SELECT 车主姓名 FROM 车位申请登记表 WHERE 登记ID = ?", {id}).toString(), "周新");
    // Going through text makes the comparison hold whatever numeric type the driver returns for
    // the amount.
    EXPECT_EQ(db::scalar("SELECT 实收金额 FROM 车位收费项目表 WHERE 登记ID = ?", {id}).toString().toDouble(), 450.0);
    EXPECT_EQ(w->MSFlexGrid2->cellBackColor(row, col), w->legendColour(1));
}

VT_DB_TESTS(RegistrationDemoTest);
