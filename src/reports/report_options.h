#pragma once
// The option controls both report windows share: the garage tree of an
// office, the tree of parking charge items, their ticks and the codes of the
// ticked nodes.
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;

namespace reports {

// Key of a node (the garage's "C" & ID, "X" for the item root, "C" & DH).
QString nodeKey(const QTreeWidgetItem *item);

// One unticked node per garage of the office, by code length and code.
void FillGarageTree(QTreeWidget *tree, const QString &office, int picture);
// The root "收费项目" (collapsed) and one node per parking charge item by code.
void FillItemTree(QTreeWidget *tree, int rootPicture, int itemPicture);
// "选择全部" and the payment methods of 收款方式列表; the first chosen.
void FillPaymentMethods(QComboBox *combo);

// Ticks or clears every node.
void SetAllChecked(QTreeWidget *tree, bool checked);
// Gives the children of a node its mark (the node check of the item tree).
void CheckChildren(QTreeWidgetItem *node);

// Codes (node text before the first blank) of the ticked nodes in tree
// order; with itemsOnly only nodes whose key begins with "C".
QStringList TickedCodes(const QTreeWidget *tree, bool itemsOnly);

} // namespace reports
