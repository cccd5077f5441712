#pragma once
#include "resources/vehicle_type_store.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QStatusBar;

// Vehicle types: the window that keeps 车型 and the types a space of each
// type may take. No Q_OBJECT: moc reads only ASCII names.
class CW车型设置 : public QWidget
{
public:
    explicit CW车型设置(QWidget *parent = nullptr);

    void LoadVehicleTypes();
    QString statusText() const;   // the second status panel

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Form_Load();
    void Combo2_Click();
    void List1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void enterNewMode(bool untick);
    void refuseDuplicate();
    void selectListRow(int row, bool show);
    QStringList tickedNames(int renamedRow = -1, const QString &newName = {}) const;
    int listRowOf(qint64 id) const;   // -1 when List1 has no entry of that type
    void showStored(qint64 id);       // the list reloaded, the type shown as stored now

    QComboBox *Combo2;
    QListWidget *List1;
    QLineEdit *Text1;
    QListWidget *List2;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *Command4;
    QStatusBar *StatusBar1;
    QLabel *m_panel1;
    QLabel *m_panel2;
    bool m_centred = false;
    // The type the fields show, as loaded, and the List2 entries ticked for
    // it then: "确定" and "删除" act on this type.
    std::optional<vehicle_types::VehicleType> m_loaded;
    QStringList m_loadedTicks;
};
