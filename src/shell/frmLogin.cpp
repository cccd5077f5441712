/*
 * Runs the log-in window in one of two ways. Form_Load logs in from a command line: it parses the
 * fields, connects, verifies the post and opens the main window. Otherwise cmdOK_Click checks the
 * user name and password, connects, and either takes the super user at once or loads the user's
 * posts. One post is taken directly, and several are listed for the user to choose from. takePost
 * stores the chosen post in login_state and finishLogin ends the log-in. m_posts and List1 rows
 * share indexes, and eventFilter drives the form from the keyboard.
 */
#include "shell/frmLogin.h"

#include "common/db.h"
#include "common/message_box.h"
#include "shell/app_control.h"
#include "shell/connection.h"
#include "common/login_state.h"
#include "shell/main_window.h"
#include "shell/super_user.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The QPointer becomes null once the delete-on-close window is destroyed, so loginWindow then
// builds a fresh one.
QPointer<frmLogin> gLoginWindow;
}

frmLogin *loginWindow()
{
    if (!gLoginWindow) {
        gLoginWindow = new frmLogin;
        gLoginWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    return gLoginWindow;
}

frmLogin::frmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Quillon系统"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral(
        "QDialog#frmLogin { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f4e79, stop:1 #2e75b6); }"
        "QLabel { color: white; }"));
    resize(420, 260);

    auto *title = new QLabel(QStringLiteral("Vantrel 停车收费管理"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);

    TxtUser = new QLineEdit(this);
    TxtUser->setObjectName(QStringLiteral("TxtUser"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    cmdOK->setToolTip(QStringLiteral("登录"));
    // Neither button auto-defaults, so Enter is handled in eventFilter rather than by a dialog
    // default button.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    cmdCancel->setToolTip(QStringLiteral("退出"));
    cmdCancel->setAutoDefault(false);

    Label2 = new QLabel(QStringLiteral("请您选择要登录的岗位"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // The post list appears only when cmdOK_Click finds several posts; focusing the user name
    // hides it again.
    Label2->hide();
    List1->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
    form->addWidget(TxtUser, 0, 1);
    form->addWidget(cmdOK, 0, 2);
    form->addWidget(new QLabel(QStringLiteral("密  码"), this), 1, 0);
    form->addWidget(txtPassword, 1, 1);
    form->addWidget(cmdCancel, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(Label2);
    layout->addWidget(List1);
    layout->addStretch();
    layout->addWidget(Label1, 0, Qt::AlignRight);

    // Every input is filtered so eventFilter sees Enter and focus changes on each.
    TxtUser->installEventFilter(this);
    txtPassword->installEventFilter(this);
    cmdOK->installEventFilter(this);
    cmdCancel->installEventFilter(this);
    List1->installEventFilter(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { List1_DblClick(); });

    // The window is centred on the primary screen's available area, using the size set above.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool frmLogin::Form_Load(const QString &commandLine)
{
    // gCommandLine is kept even when empty; an empty line returns false and leaves the window for
    // an interactive log-in.
    gCommandLine = commandLine;
    Label1->setText(QStringLiteral("V%1.%2版").arg(VANTREL_VERSION_MAJOR).arg(VANTREL_VERSION_MINOR));
    if (commandLine.isEmpty())
        return false;

    QStringList fields;
    login::CommandLineResult result = login::parseCommandLine(commandLine, &fields);
    if (result != login::CommandLineResult::Ok) {
        msg::show(login::commandLineMessage(result), msg::Icon::Information);
        return false;
    }
    // The fields become the login state before connecting; a failed verification clears them
    // again.
    login_state::set(fields);
    if (!ConnectFromRegistry())
        return false;   // stays open for an interactive log-in
    bool valid = false;
    // A database error is shown and leaves valid false, so the user then also sees the
    // NotAStaffPost message.
    try {
        valid = login::verifyCommandLinePost(fields);
    } catch (const db::Error &e) {
        msg::show(e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
    }
    if (!valid) {
        login_state::clear();
        msg::show(login::commandLineMessage(login::CommandLineResult::NotAStaffPost),
                  msg::Icon::Information);
        return false;
    }
    m_loggedIn = true;
    ShowMainWindow();
    close();
    return true;
}

void frmLogin::cmdOK_Click()
{
    if (TxtUser->text().isEmpty()) {
        msg::show(QStringLiteral("用户名不能为空!"), msg::Icon::Information);
        return;
    }
    if (txtPassword->text().isEmpty()) {
        msg::show(QStringLiteral("密码不能为空!"), msg::Icon::Information);
        return;
    }
    // Any earlier login state is cleared first, so the super user or a refused attempt carries no
    // previous post.
    login_state::clear();
    // A connection failure here ends the program, unlike the command-line path, which keeps the
    // window open.
    if (!ConnectFromRegistry()) {
        app_control::endProgram();
        return;
    }
    // The super user is matched before any database lookup and gets no post list.
    if (super_user::matches(TxtUser->text(), txtPassword->text())) {
        gUserId = kSuperUserId;
        finishLogin();
        return;
    }
    try {
        if (!login::checkPassword(TxtUser->text(), txtPassword->text())) {
            msg::show(QStringLiteral("用户名或密码不正确,请重新输入!"), msg::Icon::Information);
            return;
        }
        m_posts = login::currentPosts(TxtUser->text());
    } catch (const db::Error &e) {
        // Shown as the error number, a space and the error text.
        msg::show(QString::number(e.number()) + u' ' + e.text(), msg::Icon::Information,
                  msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    if (m_posts.isEmpty()) {
        msg::show(QStringLiteral("对不起，您没有岗位，请选择系统管理员"));
        return;
    }
    // Rows are added in m_posts order, so row i is m_posts[i], which List1_DblClick relies on.
    List1->clear();
    for (const login::PostRecord &p : m_posts)
        List1->addItem(login::postItemText(p));
    // With exactly one post, it is taken without showing the list.
    if (m_posts.size() == 1) {
        List1->setCurrentRow(0);
        List1_DblClick();
        return;
    }
    Label2->show();
    List1->show();
    List1->setFocus();
}

void frmLogin::List1_DblClick()
{
    const int row = List1->currentRow();
    // Nothing happens when no row is selected (-1) or the row is out of range.
    if (row < 0 || row >= m_posts.size())
        return;
    takePost(m_posts.at(row));
}

void frmLogin::takePost(const login::PostRecord &post)
{
    // Each text of the post is trimmed before it becomes the login state.
    QStringList trimmed;
    for (const QString &t : post.texts)
        trimmed << t.trimmed();
    login_state::set(trimmed);
    finishLogin();
}

void frmLogin::finishLogin()
{
    m_loggedIn = true;
    // When m_tag is "切换" the main window is not shown again; the log-in only ends.
    if (m_tag != QStringLiteral("切换"))
        ShowMainWindow();
    accept();
    close();
}

void frmLogin::cmdCancel_Click()
{
    app_control::endProgram();
}

void frmLogin::keyPressEvent(QKeyEvent *event)
{
    // Esc presses Cancel; closing the window any other way is not a cancel.
    if (event->key() == Qt::Key_Escape) {
        // Esc ends the program through cmdCancel_Click instead of the dialog's own reject.
        cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on a focused button presses it (Enter from the password
            // lands on OK), so the keyboard alone logs in.
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                // A disabled button still swallows Enter without being clicked.
                if (button->isEnabled())
                    button->click();
                return true;
            }
            // Enter on the list of posts takes the selected post, as a
            // double click does.
            if (watched == List1) {
                List1_DblClick();
                return true;
            }
            // Enter in a line edit moves focus on, from the user name to the password field.
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == TxtUser) {
            // The text is selected so that typing replaces it, and the post list is hidden so that
            // a changed name starts over.
            TxtUser->selectAll();
            Label2->hide();
            List1->hide();
        } else if (watched == txtPassword) {
            txtPassword->selectAll();
        }
    }
    return QDialog::eventFilter(watched, event);
}
