#pragma once
// The address picker: the buildings and rooms of an office's estate; "确定"
// takes the chosen room's address and its current resident, which the
// registration window then writes into its owner and address boxes.
#include "registration/address_lookup.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;

class CW地址检索 : public QDialog
{
public:
    explicit CW地址检索(QWidget *parent = nullptr);

    // What "确定" took: the room's full address and its current resident;
    // without a current resident the name and key are empty, so that no
    // earlier owner stays with the new address.
    struct Choice
    {
        QString address;
        QString ownerName;
        QString zhId;
        bool hasResident = false;
    };

    // Lists the office's buildings (none chosen) and empties the rooms.
    // Throws db::Error.
    void LoadBuildings(const QString &officeCode);
    // The choice after the dialog closed with "确定"; nothing after "取消".
    const std::optional<Choice> &choice() const { return m_choice; }

private:
    void Combo1_Click();
    void Command1_Click();

    QLabel *Label1[2];
    QComboBox *Combo1;
    QListWidget *List1;
    QPushButton *Command1;
    QPushButton *Command2;
    QStatusBar *StatusBar1;

    std::optional<Choice> m_choice;
};
