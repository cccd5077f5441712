#pragma once
// The detail window "车位收款明细统计": the collections of one office
// between two collection dates; its options sit on a floating panel.
#include "reports/collection_detail.h"

#include <QWidget>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

class frm车位收款明细统计 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm车位收款明细统计(QWidget *parent = nullptr);

    bool isBuilding() const { return m_building; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void Combo1_Click(int index);
    void TreeView2_NodeCheck(QTreeWidgetItem *node);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void BuildCollectionDetail(const reports::DetailSelection &selection);

    QLabel *Label1;
    FlexGrid *GridMX;
    QFrame *Picture1;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QStatusBar *StatusBar1;

    QFrame *Picture2;
    QLabel *Label2;
    QComboBox *Combo1;
    QTreeWidget *TreeView1;
    QTreeWidget *TreeView2;
    QDateEdit *DTPicker1;
    QDateEdit *DTPicker2;
    QComboBox *Combo2;
    QGroupBox *Frame1;
    QRadioButton *Option1[2];
    QPushButton *Command5;
    QPushButton *Command4;

    bool m_building = false;
    bool m_centred = false;
    QString m_gridPeriod;   // the export's subtitle for the grid as it stands; empty before any build
};
