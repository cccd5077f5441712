/*
 * The log-in window's database checks and command-line rules, kept apart from its widgets.
 * checkPassword tells whether the typed number and password match a staff record, and currentPosts
 * lists that person's open posts as ten-text records. postItemText labels each record for the
 * list. A command line goes through parseCommandLine and, when that gives Ok, through
 * verifyCommandLinePost; commandLineMessage gives the text for a refusal.
 */
#include "shell/login_logic.h"

#include "common/db.h"
#include "common/login_state.h"

namespace login {
namespace {
// The staff number compared as the suite's server compares texts: trailing
// blanks do not count.
QString keyForLookup(QString userAsTyped)
{
    // Only trailing blanks are dropped: "1001  " is looked up as "1001", while " 1001" keeps its
    // leading blank.
    while (!userAsTyped.isEmpty() && userAsTyped.back() == u' ')
        userAsTyped.chop(1);
    return userAsTyped;
}
} // namespace

QString postItemText(const PostRecord &post)
{
    // QStringList::value gives an empty text for a missing index, so a short record still gets a
    // label: department name (index 3), a blank, post name (index 5), then the main or part-time
    // mark in parentheses.
    return post.texts.value(3) + u' ' + post.texts.value(5) + u'('
        + (post.mainPost ? QStringLiteral("主要") : QStringLiteral("兼职")) + u')';
}

bool checkPassword(const QString &userAsTyped, const QString &password)
{
    const QVariant hit = db::scalar(
        QStringLiteral("SELECT 工号 FROM 员工档案 WHERE 工号 = ? AND 帐号密码 = ?"),
        {keyForLookup(userAsTyped), password.trimmed()});
    // A valid value means some row matched both the lookup key and the trimmed password; no row
    // gives an invalid QVariant.
    return hit.isValid();
}

QList<PostRecord> currentPosts(const QString &userAsTyped)
{
    const db::Rows rows = db::select(QStringLiteral(
        "SELECT 员工档案.姓名, 职能部门类别.部门类别代号, 职能部门类别.部门类别名称, "
        "岗位类别.岗位类别编号, 岗位类别.岗位类别名称, 职能部门new.职能部门编号, "
        "职能部门new.职能部门名称, 岗位信息new.岗位代号, 岗位信息new.岗位名称, 岗位员工new.主要岗位 "
        "FROM 岗位员工new "
        "INNER JOIN 岗位信息new ON 岗位员工new.岗位代号 = 岗位信息new.岗位代号 "
        "INNER JOIN 职能部门new ON 岗位信息new.职能部门代号 = 职能部门new.职能部门编号 "
        "INNER JOIN 岗位类别 ON 岗位信息new.岗位类别代号 = 岗位类别.岗位类别编号 "
        "INNER JOIN 职能部门类别 ON 职能部门new.职能部门类别代号 = 职能部门类别.部门类别代号 "
        "INNER JOIN 员工档案 ON 岗位员工new.员工代号 = 员工档案.工号 "
        "WHERE 岗位员工new.员工代号 = ? AND 员工档案.离职日期 IS NULL AND 岗位员工new.离岗日期 IS NULL "
        "ORDER BY 岗位员工new.ID"),
        {keyForLookup(userAsTyped)});
    QList<PostRecord> posts;
    for (const db::Row &r : rows) {
        PostRecord p;
        // The first text is the number as typed, not the lookup key. The rest follow the log-in
        // state's order: name, department code and name, post code and name, then category codes
        // and names. verifyCommandLinePost reads indexes 0, 2 and 4 of the same layout.
        p.texts = {userAsTyped,
                   r.text(QStringLiteral("姓名")),
                   r.text(QStringLiteral("职能部门编号")),
                   r.text(QStringLiteral("职能部门名称")),
                   r.text(QStringLiteral("岗位代号")),
                   r.text(QStringLiteral("岗位名称")),
                   r.text(QStringLiteral("部门类别代号")),
                   r.text(QStringLiteral("部门类别名称")),
                   r.text(QStringLiteral("岗位类别编号")),
                   r.text(QStringLiteral("岗位类别名称"))};
        p.mainPost = r.flag(QStringLiteral("主要岗位"));
        posts << p;
    }
    return posts;
}

CommandLineResult parseCommandLine(const QString &commandLine, QStringList *tenFields)
{
    const QStringList fields = commandLine.split(u',');
    // An empty command line splits into one field, so it is refused here too; fields past the
    // tenth are dropped.
    if (fields.size() < 10)
        return CommandLineResult::TooFewFields;
    if (tenFields)
        *tenFields = fields.mid(0, 10);
    if (fields.at(0).trimmed() == kSuperUserId)
        return CommandLineResult::SuperUserRefused;
    return CommandLineResult::Ok;
}

bool verifyCommandLinePost(const QStringList &f)
{
    if (f.size() < 10 || f.at(0).trimmed().isEmpty())
        return false;
    const QVariant hit = db::scalar(
        QStringLiteral("SELECT 岗位员工new.员工代号 FROM 岗位员工new "
                       "INNER JOIN 岗位信息new ON 岗位员工new.岗位代号 = 岗位信息new.岗位代号 "
                       "INNER JOIN 员工档案 ON 岗位员工new.员工代号 = 员工档案.工号 "
                       "WHERE 岗位员工new.员工代号 = ? AND 岗位信息new.岗位代号 = ? "
                       "AND 岗位信息new.职能部门代号 = ? "
                       "AND 员工档案.离职日期 IS NULL AND 岗位员工new.离岗日期 IS NULL"),
        {f.at(0).trimmed(), f.at(4).trimmed(), f.at(2).trimmed()});
    return hit.isValid();
}

QString commandLineMessage(CommandLineResult r)
{
    switch (r) {
    case CommandLineResult::TooFewFields:
        return QStringLiteral("启动参数不完整（应为十项），请登录。");
    case CommandLineResult::SuperUserRefused:
        return QStringLiteral("超级用户不能从命令行登录，请登录。");
    case CommandLineResult::NotAStaffPost:
        return QStringLiteral("启动参数中的员工或岗位无效，请登录。");
    case CommandLineResult::Ok:
        break;
    }
    return {};
}

} // namespace login
