#pragma once
// The queries and rules behind the log-in window, apart from its widgets.
#include <QList>
#include <QString>
#include <QStringList>

namespace login {

// One post a staff member may log in with: the ten texts in the order of the
// log-in state (the staff number as typed first) and the main-post mark.
struct PostRecord
{
    QStringList texts;
    bool mainPost = false;
};

// "部门 岗位(主要)" / "(兼职)"
QString postItemText(const PostRecord &post);

// The staff number and password are those of a staff member (password
// compared without leading and trailing blanks). Throws db::Error.
bool checkPassword(const QString &userAsTyped, const QString &password);
// The staff member's current posts (not left, assignment not ended).
QList<PostRecord> currentPosts(const QString &userAsTyped);

// The ten fields of the suite's command line; fewer than ten is an error.
enum class CommandLineResult { Ok, TooFewFields, SuperUserRefused, NotAStaffPost };
CommandLineResult parseCommandLine(const QString &commandLine, QStringList *tenFields);
// The staff member exists, has not left and holds the post in the department.
bool verifyCommandLinePost(const QStringList &tenFields);
QString commandLineMessage(CommandLineResult r);

} // namespace login
