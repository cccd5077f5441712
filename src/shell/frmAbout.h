#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: the program's name and version and the suite it belongs
// to. A child window of the main window with a fixed border.
class frmAbout : public QDialog
{
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Centres the box in the main window and fills the version lines.
    void Form_Load();
    // There is no system-information program to start here: says so.
    void StartSysInfo();

    QLabel *Picture1;
    QLabel *Label7;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QPushButton *cmdOK;
    QPushButton *cmdSysInfo;
    QFrame *Line1_0;
    QFrame *Line1_1;

    void cmdOK_Click();
    void cmdSysInfo_Click();

    void accept() override;   // Enter
    void reject() override;   // Esc

protected:
    void closeEvent(QCloseEvent *event) override;
};
