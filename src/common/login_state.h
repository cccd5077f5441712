#pragma once
// The process-wide log-in state: the staff member and the chosen post, the
// command line the program was started with, and the database connection.
#include <QString>
#include <QStringList>

extern QString gUserId;            // 工号, or "超级用户"
extern QString gUserName;          // 姓名
extern QString gDeptCode;          // 职能部门编号
extern QString gDeptName;          // 职能部门名称
extern QString gPostCode;          // 岗位代号
extern QString gPostName;          // 岗位名称
extern QString gDeptCategoryCode;  // 部门类别代号
extern QString gDeptCategoryName;  // 部门类别名称
extern QString gPostCategoryCode;  // 岗位类别编号
extern QString gPostCategoryName;  // 岗位类别名称

extern QString gCommandLine;       // not empty when the suite started the program
extern QString gConnectionString;  // the string the last ConnectDatabase built

inline const QString kSuperUserId = QStringLiteral("超级用户");

namespace login_state {
// The ten texts in their order.
QStringList values();
void set(const QStringList &tenTexts);   // missing ones become empty
void clear();
bool isSuperUser();
} // namespace login_state
