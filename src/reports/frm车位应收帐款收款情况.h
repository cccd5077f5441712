#pragma once
// The receivables window "收款情况": what was due and what was collected,
// month by month, for one office over a half year, a year or a quarter.
#include "reports/receivable_report.h"

#include <QWidget>

namespace reports {
class FrozenGrid;
}
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

class frm车位应收帐款收款情况 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm车位应收帐款收款情况(QWidget *parent = nullptr);

    // True while a build's queries run.
    bool isBuilding() const { return m_building; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Load();
    void Combo1_Click(int index);
    void Check2_Click();
    void Check3_Click();
    void TreeView2_NodeCheck(QTreeWidgetItem *node);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void BuildReceivableReport();
    void buildDone(const reports::ReceivableReport &report, const reports::Period &period, bool showDate,
                   int failureNumber, const QString &failure);
    void centreWaitPanel();
    QString periodTag(int year, int periodIndex) const;
    void tick();

    QFrame *Picture5;
    QLabel *Label1;
    QComboBox *Combo1;
    QGroupBox *Frame1;
    QTreeWidget *TreeView1;
    QCheckBox *Check2;
    QFrame *Picture6;
    QGroupBox *Frame2;
    QTreeWidget *TreeView2;
    QCheckBox *Check3;
    QLabel *Label2;
    QComboBox *Combo3;
    QLabel *Label3;
    QDateEdit *DTPicker1;
    QCheckBox *Check1;
    QFrame *Picture4;
    QLabel *Label5;
    reports::FrozenGrid *Grid1;   // the header row and, after a build, six columns stay in view
    QFrame *Picture1;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QStatusBar *StatusBar1;
    QList<QLabel *> m_panels;
    QFrame *Picture3;
    QLabel *Label4;

    bool m_building = false;
    QString m_gridPeriod;   // the export's subtitle for the grid as it stands; empty before any build
};
