#pragma once
// "停车场系统接口设置": the barrier systems with their relay ports, and each
// garage's barrier interface (system, database server, database, user and
// password). Opened modally from the menu entry "接口设置".
#include "collection/barrier_settings.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class FlexGrid;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QStatusBar;

class frm停车场系统接口设置 : public QDialog   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm停车场系统接口设置(QWidget *parent = nullptr);

    void 刷新接口数据();
    void 刷新停车场系统名称();
    void 刷新车库();

    // Handlers, connected by pointer.
    void Command1_Click(int index);
    void Command2_Click();
    void Command3_Click(int index);
    void MSFlexGrid1_Click();
    void MSFlexGrid2_Click();

    FlexGrid *MSFlexGrid1;
    FlexGrid *MSFlexGrid2;
    QFrame *Picture1, *Picture2, *Picture3;
    QComboBox *Combo2[3];
    QLineEdit *Text1[4];
    QLineEdit *Text2[3];
    QPushButton *Command1[6];
    QPushButton *Command2;
    QPushButton *Command3[4];
    QStatusBar *StatusBar1;

private:
    void 新增();
    void 更新();
    static void trapped(const std::function<void()> &handler);
    const collection::GarageInterface *currentInterface() const;
    const collection::BarrierSystem *currentSystem() const;

    QList<collection::GarageInterface> m_interfaces;   // grid row = index + 1
    QList<collection::BarrierSystem> m_systems;
    // The interface row in the entry panel as "修改" loaded it (ID 0: a new
    // one); "保存" writes that row, over these values.
    collection::GarageInterface m_editing;
    // The system whose values the system panel's boxes show, as loaded from
    // the grid; "保存" and "删除" act on it, wherever the grid's cursor is.
    std::optional<collection::BarrierSystem> m_shownSystem;
};
