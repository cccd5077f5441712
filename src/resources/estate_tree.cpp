/*
 * Reads the buildings, rooms and residents of one management office in a single joined query and
 * groups the ordered rows into a three-level EstateNode list, which FillEstateTree then turns into
 * QTreeWidget items. Each item keeps its key in Qt::UserRole and a resident also keeps its bare
 * name in kNameRole. nodeKey, findResident and PickResident read those keys back, and
 * InstallEstateTreePictures swaps the folder pictures as nodes expand and collapse.
 */
#include "resources/estate_tree.h"

#include "common/db.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace estate {

namespace {

// Appended to a resident's text unless its 说明 equals kLivingThere.
const QString kMovedOut = QStringLiteral("已迁出");
const QString kLivingThere = QStringLiteral("新进户");
// Holds the bare name, so PickResident never shows the "已迁出" mark.
constexpr int kNameRole = Qt::UserRole + 1;

enum Picture { ResidentPicture, CollapsedPicture, ExpandedPicture };

// Draws a fresh 16×16 icon on each call: a person for a resident, a folder for a building or room,
// filled lighter when expanded.
QIcon picture(Picture p)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    switch (p) {
    case ResidentPicture:
        g.setBrush(QColor(70, 130, 180));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRectF(5, 1, 6, 6));
        g.drawRoundedRect(QRectF(2, 8, 12, 7), 3, 3);
        break;
    case CollapsedPicture:
    case ExpandedPicture:
        g.setPen(QColor(120, 90, 20));
        g.setBrush(p == ExpandedPicture ? QColor(255, 230, 150) : QColor(230, 190, 90));
        g.drawRect(QRectF(1.5, 4.5, 13, 10));
        g.drawRect(QRectF(1.5, 2.5, 6, 2));
        break;
    }
    return QIcon(pm);
}

QString address(const db::Row &r)
{
    return r.text(QStringLiteral("DZ"));
}

} // namespace

// Grouping rests on the ordering: a new building starts whenever L_ID differs from the previous
// row's, a new room whenever S_ID does. The inner join leaves out buildings without rooms; the
// left join gives an empty room one row with a null ZH_ID.
QList<EstateNode> ReadEstateTree(const QString &officeCode)
{
    // Ordered by the ids as well, so the rows of one building and of one room
    // always arrive together even when two share an address or a room number.
    const db::Rows rows = db::select(QStringLiteral(
        "SELECT COALESCE(楼表.地址1, '') || COALESCE(楼表.字1, '') || COALESCE(楼表.地址2, '') || "
        "COALESCE(楼表.字2, '') || COALESCE(楼表.地址3, '') || COALESCE(楼表.字3, '') || "
        "COALESCE(楼表.地址4, '') || COALESCE(楼表.字4, '') AS DZ, "
        "楼表.L_ID, 室表.室, 室表.S_ID, 业主表.ZH_ID, 业主表.姓名, 业主表.说明 "
        "FROM 楼表 INNER JOIN 室表 ON 室表.L_ID = 楼表.L_ID "
        "LEFT JOIN 业主表 ON 业主表.S_ID = 室表.S_ID "
        "WHERE 楼表.管理处 = ? "
        "ORDER BY LENGTH(COALESCE(楼表.地址1, '')), COALESCE(楼表.地址1, ''), "
        "LENGTH(COALESCE(楼表.地址2, '')), COALESCE(楼表.地址2, ''), "
        "LENGTH(COALESCE(楼表.地址3, '')), COALESCE(楼表.地址3, ''), "
        "LENGTH(COALESCE(楼表.地址4, '')), COALESCE(楼表.地址4, ''), 楼表.L_ID, "
        "LENGTH(COALESCE(室表.室, '')), COALESCE(室表.室, ''), 室表.S_ID, "
        "CASE WHEN 业主表.进户日期 IS NULL THEN 1 ELSE 0 END, 业主表.进户日期 DESC, 业主表.ZH_ID"),
        {officeCode});

    QList<EstateNode> buildings;
    qint64 lastBuilding = -1;
    qint64 lastRoom = -1;
    for (const db::Row &r : rows) {
        const qint64 lId = r.toInt(QStringLiteral("L_ID"));
        const qint64 sId = r.toInt(QStringLiteral("S_ID"));
        if (buildings.isEmpty() || lId != lastBuilding) {
            EstateNode b;
            b.kind = EstateNode::Building;
            b.key = QStringLiteral("ID") + QString::number(lId);
            b.text = address(r);
            buildings << b;
            lastBuilding = lId;
            // Reset so the next room is compared afresh within the new building.
            lastRoom = -1;
        }
        EstateNode &building = buildings.last();
        if (building.children.isEmpty() || sId != lastRoom) {
            EstateNode room;
            room.kind = EstateNode::Room;
            room.key = QString::number(sId) + QStringLiteral("S");
            room.text = r.text(QStringLiteral("室"));
            building.children << room;
            lastRoom = sId;
        }
        // An empty room's only row adds the room node but no resident.
        if (r.isNull(QStringLiteral("ZH_ID")))
            continue;
        EstateNode resident;
        resident.kind = EstateNode::Resident;
        resident.key = r.text(QStringLiteral("ZH_ID")) + QStringLiteral(" Z");
        resident.name = r.text(QStringLiteral("姓名"));
        resident.text = resident.name;
        // A null 说明 or any text other than "新进户" marks the resident as moved out.
        if (r.isNull(QStringLiteral("说明")) || r.text(QStringLiteral("说明")) != kLivingThere)
            resident.text += kMovedOut;
        building.children.last().children << resident;
    }
    return buildings;
}

namespace {
QTreeWidgetItem *makeItem(const EstateNode &node)
{
    // Built depth first, so each building carries its rooms and each room its residents.
    auto *item = new QTreeWidgetItem(QStringList{node.text});
    item->setData(0, Qt::UserRole, node.key);
    if (node.kind == EstateNode::Resident) {
        item->setData(0, kNameRole, node.name);
        item->setIcon(0, picture(ResidentPicture));
    } else {
        item->setIcon(0, picture(CollapsedPicture));
    }
    for (const EstateNode &child : node.children)
        item->addChild(makeItem(child));
    return item;
}
} // namespace

void FillEstateTree(QTreeWidget *tree, const QList<EstateNode> &buildings)
{
    tree->clear();
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    QList<QTreeWidgetItem *> items;
    items.reserve(buildings.size());
    for (const EstateNode &b : buildings)
        items << makeItem(b);
    tree->addTopLevelItems(items);
    if (!items.isEmpty())
        tree->setCurrentItem(items.first());
}

void InstallEstateTreePictures(QTreeWidget *tree)
{
    // The tree is the context object, so both connections end when the tree is destroyed.
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                     [](QTreeWidgetItem *item) { item->setIcon(0, picture(ExpandedPicture)); });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
                     [](QTreeWidgetItem *item) { item->setIcon(0, picture(CollapsedPicture)); });
}

QString nodeKey(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QTreeWidgetItem *findResident(QTreeWidget *tree, const QString &zhId)
{
    if (zhId.isEmpty())
        return nullptr;
    const QString key = zhId + QStringLiteral(" Z");
    // Walks every item and compares whole keys; building and room keys never end in " Z", so only
    // a resident matches.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (nodeKey(*it) == key)
            return *it;
    return nullptr;
}

std::optional<PickedOwner> PickResident(const QTreeWidgetItem *item)
{
    if (!item)
        return std::nullopt;
    const QString key = nodeKey(item);
    // The mark is the text after the last blank, so a ZH_ID holding a blank still picks.
    const qsizetype blank = key.lastIndexOf(u' ');
    if (blank < 0 || key.mid(blank + 1) != QStringLiteral("Z"))
        return std::nullopt;
    const QTreeWidgetItem *room = item->parent();
    const QTreeWidgetItem *building = room ? room->parent() : nullptr;
    // A resident needs both a room and a building above it.
    if (!building)
        return std::nullopt;
    PickedOwner p;
    // A resident in room "101" of a building shown as "1栋" gives "1栋101室 " followed by the name.
    p.text = building->text(0) + room->text(0) + QStringLiteral("室 ") + item->data(0, kNameRole).toString();
    p.zhId = key.left(blank);
    return p;
}

} // namespace estate
