#pragma once
#include <QWidget>

#include "resources/tariff_store.h"

class FlexGrid;
class QFontMetrics;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Breaks a paragraph into lines of at most `width` pixels, between clauses
// (after "，" and "。") wherever they fit, inside a clause only when one
// clause alone is wider than a line.
QString WrapAtClauses(const QString &paragraph, const QFontMetrics &fm, int width);

// The temporary-parking tariff of a garage. No Q_OBJECT: moc reads only
// ASCII names.
class Frm临停计费标准设置 : public QWidget
{
public:
    explicit Frm临停计费标准设置(QWidget *parent = nullptr);

    void 收费项目设置刷新();
    void 读取设置();
    // The ID of the tariff row shown, empty for a garage without one.
    QString gridTag() const { return m_tag; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Combo2_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void MSFlexGrid1_Click();
    bool Text4_Enter();
    bool takePendingEdit();
    void TreeView1_NodeClick(QTreeWidgetItem *node);

    void resetToBlankRow();
    void appendBlankRow();
    bool isPeriodRow(int row) const;
    void setPeriodRow(int row, bool period);
    void placeEditor();
    void showDefaults();

    QComboBox *Combo2[2];
    QLineEdit *Text1;   // free minutes
    QLineEdit *Text2;   // minutes ignored across midnight
    QLineEdit *Text3;   // cap
    QCheckBox *Check1;
    QLineEdit *Text5;   // charge item
    QPushButton *Command5;
    QTreeWidget *TreeView1;
    FlexGrid *MSFlexGrid1;
    QLineEdit *Text4;   // the cell editor
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *Command4;

    QList<tariffs::ChargeItem> m_chargeItems;
    QString m_tag;
    // The garage whose tariff is shown and the tariff as loaded (none when the
    // garage had none): "保存" writes what the fields changed of it.
    qint64 m_loadedGarage = 0;
    std::optional<tariffs::Tariff> m_loaded;
    // The cell the editor was opened on: Enter (and 保存) take its text
    // there, wherever the grid's cursor has been moved with the keys since.
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_centred = false;
};
