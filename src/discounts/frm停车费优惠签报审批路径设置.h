#pragma once
// The approval path settings (modal): the paths by discount range with the
// path editor, and the steps of the chosen path with the department tree
// and the post picker. The reads and writes are in path_store.
#include "discounts/path_store.h"

#include <QDialog>

class FlexGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class frm停车费优惠签报审批路径设置 : public QDialog   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm停车费优惠签报审批路径设置(QWidget *parent = nullptr);

    void Form_Load();
    void LoadDepartmentTree();
    void 员工列表(const QString &departmentText);
    void 刷新审批流程();
    void 路径刷新();
    void Combo1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click(int index);
    void Command7_Click(int index);
    void Command8_Click(int index);
    void Image1_Click();
    void MSFlexGrid1_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void List1_Click();

    bool isNewPath() const;   // the path editor holds a path not yet stored
    bool isNewStep() const;   // the step editor holds a step not yet stored

    QComboBox *Combo1;
    QPushButton *Command1;
    FlexGrid *MSFlexGrid1;
    QLineEdit *Text1[3];
    QToolButton *Command6[2];
    QTreeWidget *TreeView1;
    QListWidget *List1;
    QPushButton *Command7[2];
    QPushButton *Command2, *Command3, *Command4, *Command5;
    QFrame *Picture1;
    QLineEdit *Text2[4];
    QPushButton *Command8[4];
    QToolButton *Image1;

protected:
    // Esc closes an open drop-down first, then the window.
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void loadStep(int row);
    int rowOfStep(qint64 id) const;   // the grid row of a listed step, -1 when not listed
    void enterNewStep();
    void enterNewPath();
    std::optional<discounts::PathHeader> chosenPath() const;
    void addChildDepartments(QTreeWidgetItem *parent, const QString &code, QSet<QString> &seen);
    void dropDown(QWidget *panel, QLineEdit *under);

    QList<discounts::Department> m_departments;
    QList<discounts::PathHeader> m_paths;
    QList<discounts::PathStepRow> m_steps;
    // The path whose header the editor's boxes show and the step whose
    // values the step boxes show, as loaded: saving, deleting and moving act
    // on these by their keys, wherever the grid's cursor or the list stands.
    std::optional<discounts::PathHeader> m_shownPath;
    std::optional<discounts::PathStepRow> m_shownStep;
};
