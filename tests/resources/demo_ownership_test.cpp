#include "platform/clock.h"
#include "resources/estate_tree.h"
#include "resources/new_owner.h"
#include "resources/owner_settlement_store.h"
#include "support/test_db.h"

using namespace settlement;

namespace {

class DemoOwnership : public DemoDbTest {};

// The demo can be tried from the menu: estates with moved-out residents, one
// previous owner that settles today and one that must be collected first.
TEST_P(DemoOwnership, EstatesAndPreviousOwnersToSettle)
{
    for (const char *office : {"01", "03"}) {
        const auto tree = estate::ReadEstateTree(QString::fromLatin1(office));
        ASSERT_GE(tree.size(), 2) << office;
        bool movedOut = false;
        for (const auto &b : tree)
            for (const auto &room : b.children)
                for (const auto &r : room.children)
                    movedOut = movedOut || r.text.endsWith(QStringLiteral("已迁出"));
        EXPECT_TRUE(movedOut) << office;
    }

    const QDate today = clock_::today();
    // Space 001: the owner settled long ago, then 陈建国; space 002: 林小红 comes before 周杰.
    EXPECT_EQ(ownership::FirstUnsettled(ownership::ReadOwnershipHistory(9001)), std::optional<int>(1));
    const auto history = ownership::ReadOwnershipHistory(9002);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(ownership::FirstUnsettled(history), std::optional<int>(0));

    OwnershipSettlement refused = ClassifyOwnershipSettlement(9004, today, today);
    EXPECT_TRUE(HasRowsToCollect(refused.rows));
    EXPECT_EQ(ApplyOwnershipSettlement(refused, false), ApplyOutcome::RowsToCollect);

    const OwnershipSettlement s = ClassifyOwnershipSettlement(9002, today, today);
    QStringList words;
    for (const auto &r : s.rows)
        words << r.action;
    EXPECT_EQ(words, (QStringList{"不变", "不变", "不变", "调整", "退款", "删除"}));
    EXPECT_EQ(s.totals.refund.toString(2), QStringLiteral("300.00"));
    EXPECT_EQ(ApplyOwnershipSettlement(s, false), ApplyOutcome::Applied);
    EXPECT_FALSE(db::scalar("SELECT 结账日期 FROM 车位产权 WHERE ID = 9002").isNull());
}

} // namespace

VT_DB_TESTS(DemoOwnership);
