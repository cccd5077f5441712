/*
 * Builds and reads the option controls of the report windows. Each fill function queries the
 * database and rebuilds a tree or combo box from scratch. Every tree node is checkable, starts
 * unticked, carries a key under kKeyRole and shows a small painted picture. SetAllChecked,
 * CheckChildren and TickedCodes walk the trees, and TickedCodes reads codes back out of the node
 * texts that the fill functions wrote.
 */
#include "reports/report_options.h"

#include "common/db.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

namespace reports {
namespace {
// The node key is kept under this role of column 0, and nodeKey reads it back from there.
constexpr int kKeyRole = Qt::UserRole + 1;

// The node pictures of the two image lists, by position.
QIcon picture(int index)
{
    static const QColor colours[] = {Qt::gray, QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), Qt::gray,
                                     QColor(0x6D, 0x4C, 0x41), Qt::gray, Qt::gray, QColor(0x15, 0x65, 0xC0),
                                     QColor(0x2E, 0x7D, 0x32)};
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // An index outside 0..8 takes the colour of the nearest end of the list.
    p.setBrush(colours[std::clamp(index, 0, 8)]);
    p.setPen(Qt::NoPen);
    // Indexes 1, 4 and 8 are drawn as rounded rectangles, and every other index as a circle.
    if (index == 1 || index == 4 || index == 8)
        p.drawRoundedRect(1, 2, 10, 8, 2, 2);
    else
        p.drawEllipse(2, 2, 8, 8);
    return QIcon(pm);
}

QTreeWidgetItem *checkableNode(const QString &key, const QString &text, int pictureIndex)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kKeyRole, key);
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    node->setIcon(0, picture(pictureIndex));
    return node;
}

// Visits a node before its children, depth first, so callers see the nodes in tree order.
void visit(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *)> &f)
{
    f(node);
    for (int i = 0; i < node->childCount(); ++i)
        visit(node->child(i), f);
}
} // namespace

// A null item gives an empty key.
QString nodeKey(const QTreeWidgetItem *item) { return item ? item->data(0, kKeyRole).toString() : QString(); }

void FillGarageTree(QTreeWidget *tree, const QString &office, int pictureIndex)
{
    // Ordered by code length first, so code 2 comes before 10, which a plain text order would put
    // first.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ID, 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? ORDER BY LENGTH(车库编号), 车库编号"),
        {office});
    tree->clear();
    // The key carries the ID, but the text starts with the code, and TickedCodes returns the text
    // up to its first blank, which is that code.
    for (const db::Row &r : rows)
        tree->addTopLevelItem(checkableNode(QStringLiteral("C") + r.text(QStringLiteral("ID")),
                                            r.text(QStringLiteral("车库编号")) + QStringLiteral(" ") +
                                                r.text(QStringLiteral("车库名")),
                                            pictureIndex));
}

void FillItemTree(QTreeWidget *tree, int rootPicture, int itemPicture)
{
    const db::Rows rows = db::select(
        QStringLiteral("SELECT DH, XM FROM SETUPSFXM WHERE 收费类别 = ? ORDER BY DH"), {QStringLiteral("停车收费")});
    tree->clear();
    // The root's key "X" lets TickedCodes with itemsOnly skip it, since every item key begins with
    // "C".
    QTreeWidgetItem *root = checkableNode(QStringLiteral("X"), QStringLiteral("收费项目"), rootPicture);
    tree->addTopLevelItem(root);
    for (const db::Row &r : rows)
        root->addChild(checkableNode(QStringLiteral("C") + r.text(QStringLiteral("DH")),
                                     r.text(QStringLiteral("DH")) + QStringLiteral(" ") + r.text(QStringLiteral("XM")),
                                     itemPicture));
    root->setExpanded(false);
}

void FillPaymentMethods(QComboBox *combo)
{
    const db::Rows rows = db::select(QStringLiteral("SELECT 收款方式 FROM 收款方式列表"));
    combo->clear();
    // Index 0 stands for all methods, and the methods follow it in query order.
    combo->addItem(QStringLiteral("选择全部"));
    for (const db::Row &r : rows)
        combo->addItem(r.text(QStringLiteral("收款方式")));
    combo->setCurrentIndex(0);
}

void SetAllChecked(QTreeWidget *tree, bool checked)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i), [&](QTreeWidgetItem *n) { n->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked); });
}

void CheckChildren(QTreeWidgetItem *node)
{
    // Only direct children take the mark; their own children keep theirs.
    const Qt::CheckState mark = node->checkState(0);
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->setCheckState(0, mark);
}

QStringList TickedCodes(const QTreeWidget *tree, bool itemsOnly)
{
    QStringList codes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i), [&](QTreeWidgetItem *n) {
            // A partially checked node counts as unticked.
            if (n->checkState(0) != Qt::Checked)
                return;
            if (itemsOnly && !nodeKey(n).startsWith(u'C'))
                return;
            // A text without a blank is returned whole.
            codes << n->text(0).section(u' ', 0, 0);
        });
    return codes;
}

} // namespace reports
