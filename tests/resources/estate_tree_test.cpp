/*
 * Tests that the estate tree read for one office keeps its keys, texts and order, and that picking
 * from the filled widget gives the resident. SetUp writes five buildings, six rooms and six
 * residents. ReadEstateTree turns them into nested building, room and resident nodes. `outline`
 * flattens those nodes into indented "key|text" lines so a whole tree is compared in one
 * assertion. The second test loads the same nodes into a QTreeWidget with FillEstateTree and
 * checks which items PickResident accepts, the text it writes and the building icon on expand.
 */
#include "resources/estate_tree.h"
#include "support/test_db.h"

#include <QTreeWidget>

using namespace estate;

namespace {

class EstateTree : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Returns before any insert when the base fixture skipped or failed, so no row is written
        // without a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Building 3 has no rooms and building 5 belongs to office "01", so the "03" tree leaves
        // both out. Building 4 has the same address as building 2, and the tree still shows it as
        // a node of its own (ID4).
        building(1, "03", "A区", "3");
        building(2, "03", "A区", "10");
        building(3, "03", "A区", "2");    // no rooms: not shown
        building(4, "03", "A区", "10");   // the same address as building 2
        building(5, "01", "B区", "1");
        room(11, 1, "101");
        room(12, 1, "9");
        room(13, 1, "10");
        room(21, 2, "201");
        room(41, 4, "201");
        room(51, 5, "101");
        // Room 11 gets three residents so their order can be checked. 李娜 moved in last and comes
        // first. 赵敏 has neither note nor date, is marked as moved out and comes last. "B 1" puts a
        // blank inside a resident key.
        resident("Z1", 11, "王伟", "新进户", "2020-01-01");
        resident("Z2", 11, "李娜", "迁出", "2021-06-01");
        resident("Z3", 11, "赵敏", nullptr, nullptr);
        resident("B 1", 21, "周杰", "新进户", "2019-03-01");
        resident("Z5", 41, "孙丽", "新进户", "2019-03-01");
        resident("Z6", 51, "钱多", "新进户", "2019-03-01");
    }
    void building(int id, const char *office, const char *part1, const char *part2)
    {
        sql("INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (?, ?, ?, NULL, ?, '栋')",
            {id, QString::fromUtf8(office), QString::fromUtf8(part1), QString::fromUtf8(part2)});
    }
    void room(int id, int building, const char *name)
    {
        sql("INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (?, ?, ?)", {id, building, QString::fromUtf8(name)});
    }
    void resident(const char *id, int room, const char *name, const char *note, const char *since)
    {
        sql("INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES (?, ?, ?, ?, ?)",
            {QString::fromUtf8(id), room, QString::fromUtf8(name), note ? QVariant(QString::fromUtf8(note)) : QVariant(),
             since ? db::dateValue(QDate::fromString(QString::fromLatin1(since), Qt::ISODate)) : QVariant()});
    }
};

// Walks depth first, giving one line per node and then its children one space further in. Resident
// Z2 in room 11 of building 1 becomes "  Z2 Z|李娜已迁出".
QStringList outline(const QList<EstateNode> &nodes, const QString &indent = {})
{
    QStringList out;
    for (const EstateNode &n : nodes) {
        out << indent + n.key + u'|' + n.text;
        out += outline(n.children, indent + u' ');
    }
    return out;
}

TEST_P(EstateTree, KeysTextsAndOrder)
{
    // The rooms of building 1 come out as 9, 10, 101, ordered by number and not as text, which
    // would put "10" before "9".
    EXPECT_EQ(outline(ReadEstateTree(QStringLiteral("03"))),
              (QStringList{
                  "ID1|A区3栋",
                  " 12S|9",
                  " 13S|10",
                  " 11S|101",
                  "  Z2 Z|李娜已迁出",    // the latest moving-in date first
                  "  Z1 Z|王伟",
                  "  Z3 Z|赵敏已迁出",    // no note: moved out; no date: last
                  "ID2|A区10栋",
                  " 21S|201",
                  "  B 1 Z|周杰",
                  "ID4|A区10栋",
                  " 41S|201",
                  "  Z5 Z|孙丽",
              }));
    // An office with no buildings gives an empty list, not an error.
    EXPECT_TRUE(ReadEstateTree(QStringLiteral("99")).isEmpty());
}

TEST_P(EstateTree, PickingWritesAddressRoomAndNameWithoutTheMovedOutMark)
{
    QTreeWidget tree;
    InstallEstateTreePictures(&tree);
    FillEstateTree(&tree, ReadEstateTree(QStringLiteral("03")));
    // Three top-level items: buildings 1, 2 and 4. The first of them is made current.
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));

    QTreeWidgetItem *movedOut = findResident(&tree, QStringLiteral("Z2"));
    ASSERT_NE(movedOut, nullptr);
    EXPECT_EQ(movedOut->text(0), QStringLiteral("李娜已迁出"));
    // The picked text is the building address, room and "室", a blank and the name, without the
    // "已迁出" mark the item shows.
    const auto picked = PickResident(movedOut);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->text, QStringLiteral("A区3栋101室 李娜"));
    EXPECT_EQ(picked->zhId, QStringLiteral("Z2"));

    const auto withBlank = PickResident(findResident(&tree, QStringLiteral("B 1")));
    ASSERT_TRUE(withBlank.has_value());
    EXPECT_EQ(withBlank->zhId, QStringLiteral("B 1"));
    EXPECT_EQ(withBlank->text, QStringLiteral("A区10栋201室 周杰"));

    // Only resident items can be picked. A building, a room or a null item gives no value.
    EXPECT_FALSE(PickResident(tree.topLevelItem(0)).has_value());             // a building
    EXPECT_FALSE(PickResident(tree.topLevelItem(0)->child(2)).has_value());   // a room
    EXPECT_FALSE(PickResident(nullptr).has_value());
    EXPECT_EQ(findResident(&tree, QString()), nullptr);

    QTreeWidgetItem *b = tree.topLevelItem(0);
    // The icon is compared as a 16-pixel image: expanding a building changes its picture, and
    // collapsing it brings the first one back.
    const QImage before = b->icon(0).pixmap(16).toImage();
    b->setExpanded(true);
    EXPECT_NE(b->icon(0).pixmap(16).toImage(), before);
    b->setExpanded(false);
    EXPECT_EQ(b->icon(0).pixmap(16).toImage(), before);

    // Filling again from an empty read clears the items left by the earlier fill.
    FillEstateTree(&tree, ReadEstateTree(QStringLiteral("99")));
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

} // namespace

VT_DB_TESTS(EstateTree);
