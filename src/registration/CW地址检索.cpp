/*
 * Runs the address picker dialog. The constructor lays out fixed-size widgets and wires their
 * signals. LoadBuildings fills Combo1 with the office's buildings, keeping each building's id as
 * item data. Picking a building loads its rooms into List1, keeping each room's id under
 * Qt::UserRole. "确定", or a double-click on a room, checks both picks, reads the building's address
 * and the room's current resident, and stores the Choice before accepting. The caller calls
 * LoadBuildings before showing the dialog; it also drops any earlier choice, so a reused dialog
 * keeps no stale result.
 */
#include "registration/CW地址检索.h"

#include "common/db.h"
#include "common/message_box.h"
#include "resources/window_errors.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

CW地址检索::CW地址检索(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CW地址检索"));
    setWindowTitle(QStringLiteral("地址检索"));
    setFixedSize(380, 330);

    Label1[0] = new QLabel(QStringLiteral("门  牌"), this);
    Label1[0]->setObjectName(QStringLiteral("Label1(0)"));
    Label1[0]->setGeometry(12, 14, 70, 24);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(84, 14, 280, 26);

    Label1[1] = new QLabel(QStringLiteral("单元(室)"), this);
    Label1[1]->setObjectName(QStringLiteral("Label1(1)"));
    Label1[1]->setGeometry(12, 50, 70, 24);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(84, 50, 280, 190);

    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(184, 252, 84, 28);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(280, 252, 84, 28);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 330 - 24, 380, 24);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { Command1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
}

void CW地址检索::LoadBuildings(const QString &officeCode)
{
    const QList<address_lookup::Building> buildings = address_lookup::LoadBuildings(officeCode);
    // The blocker holds back currentIndexChanged while the combo is cleared and refilled, so
    // Combo1_Click does not load rooms for the first building added; it lifts when the method
    // returns.
    const QSignalBlocker block(Combo1);
    Combo1->clear();
    List1->clear();
    for (const address_lookup::Building &b : buildings)
        Combo1->addItem(b.address, b.id);
    // With signals still blocked, this leaves no building chosen and the room list empty until the
    // user picks one.
    Combo1->setCurrentIndex(-1);
    m_choice.reset();
}

void CW地址检索::Combo1_Click()
{
    // The index is -1 when no building is chosen.
    if (Combo1->currentIndex() < 0)
        return;
    try {
        const QList<address_lookup::Room> rooms = address_lookup::LoadRooms(Combo1->currentData().toLongLong());
        // The list is cleared only after LoadRooms has returned, so on a db::Error the rooms
        // listed before stay in the list.
        List1->clear();
        for (const address_lookup::Room &r : rooms) {
            auto *item = new QListWidgetItem(r.text, List1);
            item->setData(Qt::UserRole, r.id);
        }
        // No room starts selected, so "确定" needs an explicit pick from the user.
        List1->setCurrentRow(-1);
    } catch (const db::Error &e) {
        ShowTrappedErrorTitled(e);
    }
}

void CW地址检索::Command1_Click()
{
    if (Combo1->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择门牌"), msg::Icon::Information);
        Combo1->setFocus();
        return;
    }
    QListWidgetItem *room = List1->currentItem();
    // A current item can exist while it is deselected, so both a current item and its selection
    // are required.
    if (!room || !room->isSelected()) {
        msg::show(QStringLiteral("请选择单元（室）"), msg::Icon::Information);
        List1->setFocus();
        return;
    }
    try {
        const auto building = address_lookup::BuildingAddress(Combo1->currentData().toLongLong());
        const auto resident = address_lookup::CurrentResident(room->data(Qt::UserRole).toLongLong());
        Choice c;
        // When BuildingAddress gives no value, the combo's text is used instead; for example a
        // combo text "3栋" and a room "101" give "3栋101".
        c.address = building.value_or(Combo1->currentText()) + room->text();
        if (resident) {
            c.hasResident = true;
            c.ownerName = resident->name;
            c.zhId = resident->zhId;
        }
        // The choice is set only once both lookups have succeeded; on a db::Error the dialog stays
        // open and m_choice is unchanged.
        m_choice = c;
        accept();
    } catch (const db::Error &e) {
        ShowTrappedErrorTitled(e);
    }
}
