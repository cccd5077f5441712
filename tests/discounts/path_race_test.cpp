// Approval path ranges stored at two workstations at once: while another
// workstation's overlapping range is written but not yet committed (on
// PostgreSQL it commits only once this connection waits for it), a new
// path or a changed range is refused with the overlap message naming the
// other path, and nothing of it is stored.
#include "discounts/path_store.h"
#include "common/db.h"
#include "resources/other_workstation.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace discounts;

namespace {

class PathRaceTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES "
                           "('CQ-00000001', '小幅', 0, 5, 1), ('CQ-00000002', '大幅', 50, 60, 2)"));
    }
    qint64 idOf(const char *number)
    {
        return db::scalar(QStringLiteral("SELECT ID FROM 停车费优惠签报审批路径设置 WHERE 编号 = ?"), {QString::fromUtf8(number)})
            .toLongLong();
    }
    QStringList paths()
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT 编号, 大于, 小于 FROM 停车费优惠签报审批路径设置 ORDER BY 编号")))
            out << r.text(QStringLiteral("编号")) + u' ' + r.money(QStringLiteral("大于")).toString(0) + u'-' +
                       r.money(QStringLiteral("小于")).toString(0);
        return out;
    }
};

} // namespace

TEST_P(PathRaceTest, AnOverlappingRangeStoredMeanwhileElsewhereIsRefused)
{
    const QString otherNew = QStringLiteral(
        "INSERT INTO 停车费优惠签报审批路径设置 (编号, 名称, 大于, 小于, 流水号) VALUES ('X-1', '别处新建', 10, 30, 0)");
    const QString otherMoved = QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 大于 = 10, 小于 = 30 WHERE 编号 = 'CQ-00000001'");
    const struct
    {
        const char *name;
        QString other;        // the other workstation's write, (10, 30]
        bool create;          // here: a new path (20, 40], or CQ-00000002 moved to (20, 40]
        const char *otherNumber;
        QStringList after;
    } cases[] = {
        {"both new", otherNew, true, "X-1", {"CQ-00000001 0-5", "CQ-00000002 50-60", "X-1 10-30"}},
        {"new here, moved there", otherMoved, true, "CQ-00000001", {"CQ-00000001 10-30", "CQ-00000002 50-60"}},
        {"moved here, new there", otherNew, false, "X-1", {"CQ-00000001 0-5", "CQ-00000002 50-60", "X-1 10-30"}},
        {"both moved", otherMoved, false, "CQ-00000001", {"CQ-00000001 10-30", "CQ-00000002 50-60"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString want = overlapMessage(QString::fromUtf8(c.otherNumber), QStringLiteral("10"), QStringLiteral("30"));
        QString refusal;
        // The path as the editor loaded it, before the other workstation wrote.
        const PathHeader loaded = *pathById(idOf("CQ-00000002"));
        {
            OtherWorkstation other({{c.other, {}}});
            try {
                if (c.create)
                    createPath(QString(), QStringLiteral("中幅"), QStringLiteral("20"), QStringLiteral("40"));
                else
                    savePath(loaded, QStringLiteral("大幅"), QStringLiteral("20"), QStringLiteral("40"));
            } catch (const Refused &e) {
                refusal = e.message();
            }
            if (isPostgres())
                EXPECT_TRUE(other.committedWhileWaitedFor());
        }
        EXPECT_EQ(refusal, want);
        EXPECT_EQ(paths(), c.after);
        // Back to the two paths for the next case.
        sql(QStringLiteral("DELETE FROM 停车费优惠签报审批路径设置 WHERE 编号 NOT IN ('CQ-00000001', 'CQ-00000002')"));
        sql(QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 大于 = 0, 小于 = 5 WHERE 编号 = 'CQ-00000001'"));
        sql(QStringLiteral("UPDATE 停车费优惠签报审批路径设置 SET 大于 = 50, 小于 = 60 WHERE 编号 = 'CQ-00000002'"));
    }
}

VT_DB_TESTS(PathRaceTest);
