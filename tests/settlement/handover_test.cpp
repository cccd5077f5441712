// The settlement area's registration: "注销" of an unsettled registration in
// the registration window reaches the settlement window with the
// registration chosen by its codes.
#include "common/grid.h"
#include "common/login_state.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "registration/settlement_handover.h"
#include "settlement/CW结帐.h"
#include "settlement/register_windows.h"
#include "settlement/settlement_bill_printer.h"
#include "shell/window_registry.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QComboBox>
#include <QCoreApplication>

namespace {

class SettlementHandOverTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        gDeptCode = QStringLiteral("D01");
        gDeptName = QStringLiteral("滨江花园管理处");
        gPostCode = QStringLiteral("P102");   // 管理处主任: the menu offers the settlement
        gHasSpecialAudit = false;
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }
    void TearDown() override
    {
        registration_changes::SetSettlementHandOver({});
        settlement::SetSettlementBillPrinter({});
        if (CW结帐 *w = windows::findOpen<CW结帐>())
            delete w;
        windows::clearRegistry();
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
};

TEST_P(SettlementHandOverTest, AnUnsettledRegistrationOpensInTheSettlementWindow)
{
    EXPECT_FALSE(registration_changes::HasSettlementHandOver());
    RegisterSettlementWindows();
    ASSERT_TRUE(registration_changes::HasSettlementHandOver());
    EXPECT_TRUE(windows::isRegistered(QStringLiteral("停车费结帐处理")));

    // 郑浩 on space 005 of garage 1, 滨江花园.
    ASSERT_TRUE(registration_changes::HandOverToSettlement({1, QStringLiteral("01"), QStringLiteral("1"),
                                                             QStringLiteral("005")}));
    CW结帐 *w = windows::findOpen<CW结帐>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ui::control<QComboBox>(w, QStringLiteral("Combo1"))->currentText(), "01 滨江花园");
    EXPECT_EQ(ui::control<QComboBox>(w, QStringLiteral("Combo3"))->currentText(), "005");
    EXPECT_EQ(ui::control<FlexGrid>(w, QStringLiteral("MSFlexGrid1"))->property("tag").toString(), "1");

    // Without a fixed space (冯刚): the registration's receivables by its key, in the same window.
    ASSERT_TRUE(registration_changes::HandOverToSettlement({7, QStringLiteral("01"), QStringLiteral("1"), QString()}));
    EXPECT_EQ(windows::findOpen<CW结帐>(), w);
    EXPECT_EQ(w->listedRegistration(), 7);
}

VT_DB_TESTS(SettlementHandOverTest);

} // namespace
