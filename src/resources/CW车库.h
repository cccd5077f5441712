#pragma once
#include "resources/garage_store.h"

#include <QHash>
#include <QWidget>
#include <optional>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QListWidget;
class QLineEdit;
class QPushButton;

// Garages: the window that keeps the garages (车库名) of each management
// office. No Q_OBJECT: moc reads only ASCII names.
class CW车库 : public QWidget
{
public:
    explicit CW车库(QWidget *parent = nullptr);

    void LoadGarages();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Combo1_Click();
    void MSFlexGrid1_Click();
    void Command2_Click();
    void Command3_Click();
    void List1_Click();
    void Command1_Click(int index);

    void save();
    void remove();
    void enterNewMode();
    void widenColumns(int row);
    int rowOf(qint64 id) const;   // 0 when the grid has no row of that garage
    // The garage as stored now, in its row and the fields, and as loaded.
    void showStored(qint64 id);

    QComboBox *Combo1;
    FlexGrid *MSFlexGrid1;
    QLineEdit *Text1;   // name
    QLineEdit *Text2;   // note
    QLineEdit *Text3;   // code
    QLineEdit *Text4;   // capacity
    QLineEdit *Text5;   // space-number prefix
    QLineEdit *Text6;   // charge item
    QLineEdit *Text7;   // standard without a fixed space
    QCheckBox *Check1;
    QPushButton *Command3;
    QListWidget *List1;
    QPushButton *Command2;
    QPushButton *Command1[3];
    bool m_centred = false;
    // The garages as listed, by ID, and the one the fields show: "确定" and
    // "删除" act on that garage, whichever row the grid's cursor is on.
    QHash<qint64, garages::Garage> m_listed;
    std::optional<garages::Garage> m_loaded;
};
