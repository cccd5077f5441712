#pragma once
// The estate of a management office as the owner picker shows it: buildings
// (楼表), their rooms (室表) and each room's residents (业主表).
//
//   building  key "ID" & L_ID     text: the building's address
//   room      key S_ID & "S"      text: 室
//   resident  key ZH_ID & " Z"    text: 姓名, followed by "已迁出" unless 说明 is "新进户"
//
// Only resident keys hold a blank.
#include <QList>
#include <QString>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace estate {

struct EstateNode
{
    enum Kind { Building, Room, Resident };
    Kind kind = Building;
    QString key;
    QString text;
    QString name;               // a resident's own name, without "已迁出"
    QList<EstateNode> children;
};

// Buildings ordered by their address parts (each by length, then text),
// rooms by the length and text of 室, a room's residents with the latest
// moving-in date first. A room without residents has no children; a building
// without rooms is left out.
QList<EstateNode> ReadEstateTree(const QString &officeCode);

// Replaces the tree's items with `buildings` (keys in Qt::UserRole) and
// selects the first building. Pictures: a resident, a collapsed and an
// expanded building or room.
void FillEstateTree(QTreeWidget *tree, const QList<EstateNode> &buildings);
// Keeps the expanded and collapsed pictures in step with the nodes.
void InstallEstateTreePictures(QTreeWidget *tree);

QString nodeKey(const QTreeWidgetItem *item);
QTreeWidgetItem *findResident(QTreeWidget *tree, const QString &zhId);

// The owner a double click on `item` picks: the building's address, the room,
// "室 " and the resident's name (never the "已迁出" mark), and the resident's
// ZH_ID. Nothing for a building or a room.
struct PickedOwner
{
    QString text;
    QString zhId;
};
std::optional<PickedOwner> PickResident(const QTreeWidgetItem *item);

} // namespace estate
