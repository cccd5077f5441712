/*
 * Tests that copy one space's owner, category and dates onto a range of cells in a garage's plan,
 * on both engines, and the plain helpers that check the range, build its cells and read a fee
 * standard. Each database test starts from the SetUp fixture: two garages, spaces in garage A with
 * assorted numbers and categories, one space in garage B, and ownership records 910 and 920. The
 * copy is called with the CopySource from source() and a CopyRequest from request(), then read
 * back through live() and ownerships(). Whole-table counts check that a second copy creates
 * nothing more and that spaces outside the range or garage stay as they were. One test has
 * OtherWorkstation record a new owner while the copy runs.
 */
#include "common/login_state.h"
#include "platform/clock.h"
#include "resources/ownership_copy.h"
#include "support/test_db.h"
#include "other_workstation.h"

using namespace ownership;

namespace {

class OwnershipCopy : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixed clock and logged-in user keep what the copy writes the same on every run; the
        // operator's id comes back as CZY_ID "1001" in the first test.
        clock_::setFixed(QDateTime(QDate(2026, 7, 15), QTime(9, 30)));
        login_state::set({QStringLiteral("1001"), QStringLiteral("张敏")});
        sql("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', 'A', 'A库', 10, 0)");
        sql("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', 'B', 'B库', 10, 0)");
        // Space 001 is owned and has a category, "3" is stored without zero padding and with a
        // NULL category, 004 has an empty category, 005 is owned under 租赁, and 002 is in garage B.
        // Numbers 002 and 006 of garage A do not exist, so a copy over 2..6 must create them.
        space(901, "A", "001", "'业主产权'", 910);
        space(902, "A", "3", "NULL", 0);
        space(903, "A", "004", "''", 0);
        space(904, "A", "005", "'租赁'", 920);
        space(905, "B", "002", "NULL", 0);
        sql("UPDATE 车位说明表 SET 收费项目 = 'TC01', 费用 = 300 WHERE ID = 904");
        sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 收费项目, 费用) VALUES (910, 901, '甲', 'TC01', 200)");
        sql("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 收费项目, 费用) VALUES (920, 904, '乙', 'TC01', 300)");
    }
    // categorySql is pasted into the statement as SQL text, so callers pass it quoted, as '' or as
    // NULL. An ownership of 0 stores NULL in 产权人ID.
    void space(int id, const char *garage, const char *number, const char *categorySql, int ownership)
    {
        sql(QStringLiteral("INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, 产权类别, 产权人ID, Sc) "
                           "VALUES (?, '01', ?, ?, %1, ?, 0)").arg(QString::fromUtf8(categorySql)),
            {id, QString::fromLatin1(garage), QString::fromLatin1(number), ownership ? QVariant(ownership) : QVariant()});
    }
    // The owner carries spaces on both sides; the copies are expected to hold it trimmed, as
    // "陈建国".
    static CopySource source()
    {
        CopySource s;
        s.vehicleType = QStringLiteral("小车");
        s.category = QStringLiteral("业主产权");
        s.selfUse = true;
        s.owner = QStringLiteral(" 陈建国 ");
        s.zhId = QStringLiteral("Z1");
        s.ownedOn = QDate(2026, 3, 1);
        s.billedFrom = QDate(2026, 4, 1);
        return s;
    }
    // The plan shows space "3" in the third cell; the other cells carry their numbers.
    static CopyRequest request(int first, int last)
    {
        CopyRequest r;
        r.officeCode = QStringLiteral("01");
        r.garageCode = QStringLiteral("A");
        // Cells are counted from 0, so cell 2 is space number 3. The plan names it "3" rather than
        // "003", which is why the copy must match that existing space and not create a padded one.
        r.cells = CopyRangeCells(first, last, [](int cell) { return cell == 2 ? QStringLiteral("3") : QString(); });
        return r;
    }
    // Only live rows (Sc = 0) of office 01 and garage A are found. The number is compared as text,
    // so "3" and "003" are different spaces.
    static std::optional<db::Row> live(const char *number)
    {
        return db::first("SELECT * FROM 车位说明表 WHERE 管理处 = '01' AND 车库编号 = 'A' AND 车位编号 = ? AND Sc = 0",
                         {QString::fromLatin1(number)});
    }
    static int ownerships(qint64 space)
    {
        return db::scalar("SELECT COUNT(*) FROM 车位产权 WHERE 车位ID = ?", {space}).toInt();
    }
};

TEST_P(OwnershipCopy, CopiesOwnerToEverySpaceOfTheRangeCreatingMissingOnes)
{
    // Numbers 2..6 are cells 1..5, and every cell is returned as painted, including the two spaces
    // that did not exist before.
    const QList<int> painted = CopyOwnershipToRange(source(), request(2, 6));
    EXPECT_EQ(painted, (QList<int>{1, 2, 3, 4, 5}));
    for (const char *number : {"002", "3", "004", "005", "006"}) {
        const auto s = live(number);
        ASSERT_TRUE(s.has_value()) << number;
        EXPECT_EQ(s->text("车型"), QStringLiteral("小车")) << number;
        EXPECT_EQ(s->text("产权类别"), QStringLiteral("业主产权")) << number;
        EXPECT_EQ(s->text("产权人"), QStringLiteral("陈建国")) << number;
        EXPECT_EQ(s->text("ZH_ID"), QStringLiteral("Z1")) << number;
        EXPECT_EQ(s->date("购买时间"), QDate(2026, 3, 1)) << number;
        EXPECT_EQ(s->toInt("自用"), 1) << number;
        EXPECT_EQ(s->text("CZY_ID"), QStringLiteral("1001")) << number;
        // Each space points through 产权人ID at an ownership record that points back through 车位ID,
        // and every space has exactly one such record.
        const auto o = db::first("SELECT * FROM 车位产权 WHERE ID = ?", {s->value("产权人ID")});
        ASSERT_TRUE(o.has_value()) << number;
        EXPECT_EQ(o->toInt("车位ID"), s->toInt("ID")) << number;
        EXPECT_EQ(o->text("产权人"), QStringLiteral("陈建国")) << number;
        EXPECT_EQ(o->date("计费日期"), QDate(2026, 4, 1)) << number;
        EXPECT_EQ(ownerships(s->toInt("ID")), 1) << number;
    }
    // The owned space keeps its ownership record, overwritten, and its charge item and amount.
    const auto owned = live("005");
    // Space 005 keeps record 920, now holding the copied owner, and keeps its own charge item and
    // amount, which the source does not carry.
    EXPECT_EQ(owned->toInt("产权人ID"), 920);
    EXPECT_EQ(owned->text("收费项目"), QStringLiteral("TC01"));
    EXPECT_EQ(owned->money("费用").toString(2), QStringLiteral("300.00"));
    EXPECT_EQ(db::first("SELECT * FROM 车位产权 WHERE ID = 920")->money("费用").toString(2), QStringLiteral("300.00"));
    // Outside the range and in the other garage nothing changes.
    EXPECT_TRUE(live("001")->isNull("ZH_ID"));
    EXPECT_EQ(db::first("SELECT 产权人 FROM 车位产权 WHERE ID = 910")->text("产权人"), QStringLiteral("甲"));
    EXPECT_TRUE(db::first("SELECT * FROM 车位说明表 WHERE ID = 905")->isNull("产权类别"));
    // Garage A now holds six spaces: the four from the fixture plus the created 002 and 006.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 车库编号 = 'A'").toInt(), 6);

    // Copying again creates nothing more.
    CopyOwnershipToRange(source(), request(2, 6));
    // Seven spaces: six in A and one in B. Six ownerships: 910 and 920, plus one new record each
    // for 002, 3, 004 and 006; 005 reuses 920.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表").toInt(), 7);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位产权").toInt(), 6);

    // A garage deleted since the plan was drawn takes no space.
    sql("DELETE FROM 车库名 WHERE 车库编号 = 'A'");
    // With garage A gone the copy throws GarageGone before any write, so 007 and 008 are never
    // created and the count stays at 7.
    EXPECT_THROW(CopyOwnershipToRange(source(), request(7, 8)), GarageGone);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表").toInt(), 7);
}

TEST_P(OwnershipCopy, CategoryOnlyLeavingOutSpacesThatHaveOne)
{
    CopyRequest r = request(1, 6);
    r.categoryOnly = true;
    r.skipCategorised = true;
    const qint64 ownershipsBefore = db::scalar("SELECT COUNT(*) FROM 车位产权").toInt();
    // Cells 0..5 are spaces 001..006. 001 and 005 have a category and 004's empty string counts as
    // one, so only cells 1, 2 and 5 are painted. The new spaces 002 and 006 take the category and
    // vehicle type but no owner.
    EXPECT_EQ(CopyOwnershipToRange(source(), r), (QList<int>{1, 2, 5}));   // "002", "3", "006"
    for (const char *number : {"002", "3", "006"}) {
        const auto s = live(number);   // live: the plan shows the new spaces
        ASSERT_TRUE(s.has_value()) << number;
        EXPECT_EQ(s->text("产权类别"), QStringLiteral("业主产权")) << number;
        EXPECT_EQ(s->text("车型"), QStringLiteral("小车")) << number;
        EXPECT_TRUE(s->isNull("产权人")) << number;
        EXPECT_TRUE(s->isNull("产权人ID")) << number;
    }
    EXPECT_EQ(live("001")->text("产权类别"), QStringLiteral("业主产权"));
    EXPECT_EQ(live("004")->text("产权类别"), QString());   // an empty category counts as one
    EXPECT_EQ(live("005")->text("产权类别"), QStringLiteral("租赁"));
    // A category-only copy writes no ownership record at all.
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位产权").toInt(), ownershipsBefore);

    // Without "忽略已有类别" the owned space takes the category too, and keeps its owner.
    r.skipCategorised = false;
    // All six cells are painted this time. Space 005 takes the category while its ownership record
    // 920 still names 乙.
    EXPECT_EQ(CopyOwnershipToRange(source(), r).size(), 6);
    EXPECT_EQ(live("005")->text("产权类别"), QStringLiteral("业主产权"));
    EXPECT_EQ(db::first("SELECT 产权人 FROM 车位产权 WHERE ID = 920")->text("产权人"), QStringLiteral("乙"));
}

TEST_P(OwnershipCopy, AnOwnershipMadeCurrentMeanwhileIsTheOneThatTakesTheCopy)
{
    {
        // Another workstation records a new owner of space 001 while the copy
        // runs over it.
        OtherWorkstation other({
            {QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 产权人) VALUES (930, 901, '丁')"), {}},
            {QStringLiteral("UPDATE 车位说明表 SET 产权人ID = 930, 产权人 = '丁' WHERE ID = 901"), {}},
        });
        // A one-cell range over space 001 returns cell 0. On PostgreSQL the other workstation
        // commits only once the copy waits for the rows it holds; on SQLite its statements run
        // first. Either way the copy must land on 930, the ownership the space names when the copy
        // takes it, and add no third record.
        EXPECT_EQ(CopyOwnershipToRange(source(), request(1, 1)), (QList<int>{0}));
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    const auto space = live("001");
    EXPECT_EQ(space->toInt("产权人ID"), 930);
    EXPECT_EQ(space->text("产权人"), QStringLiteral("陈建国"));
    EXPECT_EQ(db::scalar("SELECT 产权人 FROM 车位产权 WHERE ID = 930").toString(), QStringLiteral("陈建国"));
    EXPECT_EQ(db::scalar("SELECT 产权人 FROM 车位产权 WHERE ID = 910").toString(), QStringLiteral("甲"));
    EXPECT_EQ(ownerships(901), 2);
}

TEST(OwnershipCopyRange, CapacityMessageAndCells)
{
    // An end beyond capacity names the capacity padded to three digits (25 as "025", 5 as "005").
    // An end equal to capacity passes, an empty start is asked for, and an empty end gives no
    // message.
    EXPECT_EQ(CopyRangeMessage(QStringLiteral("2"), QStringLiteral("26"), 25), QStringLiteral("车位最大编号为：025"));
    EXPECT_EQ(CopyRangeMessage(QStringLiteral("2"), QStringLiteral("6"), 5), QStringLiteral("车位最大编号为：005"));
    EXPECT_EQ(CopyRangeMessage(QStringLiteral("2"), QStringLiteral("25"), 25), QString());
    EXPECT_EQ(CopyRangeMessage(QString(), QStringLiteral("3"), 25), QStringLiteral("请输入起始车位"));
    EXPECT_EQ(CopyRangeMessage(QStringLiteral("9"), QString(), 25), QString());
    // An end of 0 is how an empty end reaches CopyRangeCells.
    EXPECT_TRUE(CopyRangeCells(9, 3, {}).isEmpty());   // start after end: nothing
    EXPECT_TRUE(CopyRangeCells(9, 0, {}).isEmpty());   // empty end: nothing
    // A cell is the space number minus one, and the number is padded to three digits unless the
    // lookup gives the cell a label of its own, here "8号" for cell 7.
    const auto cells = CopyRangeCells(7, 9, [](int cell) { return cell == 7 ? QStringLiteral("8号") : QString(); });
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells.at(0).cell, 6);
    EXPECT_EQ(cells.at(0).number, QStringLiteral("007"));
    EXPECT_EQ(cells.at(1).number, QStringLiteral("8号"));
    EXPECT_EQ(cells.at(2).number, QStringLiteral("009"));
    // Leading spaces are skipped and the digits up to the first other character are read; text
    // with no leading digits gives 0.
    EXPECT_EQ(leadingWholeNumber(QStringLiteral(" 12ab")), 12);
    EXPECT_EQ(leadingWholeNumber(QStringLiteral("ab")), 0);
}

TEST_P(OwnershipCopy, UniformFeeStandardChangesEveryLiveSpaceOfTheGarageInOneStatement)
{
    // Two spaces that must not change: 9 is deleted (Sc = 1) in garage A, and 8 belongs to office
    // 02. That leaves 901..904 as the four live spaces of office 01, garage A.
    sql("INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, Sc, 收费标准) VALUES (9, '01', 'A', '009', 1, 5)");
    sql("INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, Sc, 收费标准) VALUES (8, '02', 'A', '001', 0, 5)");
    const qint64 before = db::statementCount();
    EXPECT_EQ(ApplyUniformFeeStandard(QStringLiteral("01"), QStringLiteral("A"),
                                      FeeStandardValue(QStringLiteral("150.5")).value),
              4);
    // All four spaces change in one statement.
    EXPECT_EQ(db::statementCount() - before, 1);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 收费标准 = 150.5").toInt(), 4);
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = 9")->money("收费标准").toString(2), QStringLiteral("5.00"));
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = 8")->money("收费标准").toString(2), QStringLiteral("5.00"));
    EXPECT_EQ(db::first("SELECT 收费标准 FROM 车位说明表 WHERE ID = 905")->money("收费标准").toString(2), QStringLiteral("0.00"));

    struct Case { const char *text; const char *value; };
    // The leading number of the text is taken: "12.5x" reads as 12.50, while "x1" and the empty
    // text read as 0.00.
    for (const Case &c : {Case{"", "0.00"}, Case{"12.5", "12.50"}, Case{"12.5x", "12.50"}, Case{"x1", "0.00"},
                          Case{".5", "0.50"}, Case{"80", "80.00"}})
        EXPECT_EQ(FeeStandardValue(QString::fromLatin1(c.text)).value.toString(2), QString::fromLatin1(c.value)) << c.text;
    // Too large to be held: said, never taken as 0; below 0 is never written.
    EXPECT_EQ(FeeStandardValue(QStringLiteral("999999999999999999999999")).refusal, money_input::Refusal::TooLarge);
    // A negative standard is refused with db::Error, and the 150.5 written before stays on the
    // same four spaces.
    EXPECT_THROW(ApplyUniformFeeStandard(QStringLiteral("01"), QStringLiteral("A"), Money::fromYuan(-50)), db::Error);
    EXPECT_EQ(db::scalar("SELECT COUNT(*) FROM 车位说明表 WHERE 收费标准 = 150.5").toInt(), 4);
}

} // namespace

// Instantiates the TEST_P cases above; isPostgres() tells each case which engine it runs on.
VT_DB_TESTS(OwnershipCopy);
