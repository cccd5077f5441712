#pragma once
#include "shell/login_logic.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The log-in window: the first window of the program, and the re-login
// dialog of "注销" (tag "切换").
class frmLogin : public QDialog
{
public:
    explicit frmLogin(QWidget *parent = nullptr);

    // The window's load: keeps the command line and, when there is one, logs
    // in from it. True when that road logged in (the window is then closed).
    bool Form_Load(const QString &commandLine);

    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    bool loggedIn() const { return m_loggedIn; }

    QLineEdit *TxtUser;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QListWidget *List1;
    QLabel *Label2;
    QLabel *Label1;

    void cmdOK_Click();
    void cmdCancel_Click();
    void List1_DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takePost(const login::PostRecord &post);
    void finishLogin();

    QString m_tag;
    bool m_loggedIn = false;
    QList<login::PostRecord> m_posts;
};

// The single log-in window of the process (created on first use).
frmLogin *loginWindow();
