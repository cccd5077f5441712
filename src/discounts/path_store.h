#pragma once
// The approval path settings: departments with their current parent, the
// posts of a department with their holders, path headers and their steps.
// A path's steps are kept numbered 1, 2, 3 ... without gaps: a new step goes
// last, a deleted one closes the gap, a move swaps two numbers; each change
// runs in one transaction.
#include "discounts/request_store.h"

#include <QList>
#include <QString>
#include <optional>

namespace discounts {

struct Department
{
    QString code, name, parent;   // parent empty for a top department
    QString text() const { return code + u' ' + name; }
};
// Every department with its current parent (the row of 上级部门new with the
// latest 起始日期), ordered by code.
QList<Department> loadDepartments();

struct PostHolder
{
    QString post, postName, holder;   // holder: the current holder's name
    QString text() const;             // "P102 管理处主任[李强]"
};
// The department's posts, once per current holder; posts nobody holds and
// ended posts (岗位信息new.终止日期 set) are not offered.
QList<PostHolder> postsOf(const QString &dept);

struct PathHeader
{
    qint64 id = 0;
    QString number, name;
    QString above, upTo;   // 大于, 小于 as plain numbers
    qint64 serial = 0;
    QString itemText() const { return number + u' ' + name; }
};
QList<PathHeader> loadPaths();
std::optional<PathHeader> pathById(qint64 id);

struct PathStepRow
{
    qint64 id = 0;
    int seq = 0;
    QString dept, deptName, post, postName, approver;
    QString deptText() const { return dept + u' ' + deptName; }
    QString postText() const { return post + u' ' + postName; }
};
// The steps in order; a post or department removed since shows its code and
// "(岗位已撤销)", a post without holder "岗位无人".
QList<PathStepRow> stepsOf(const QString &pathNumber);

inline const QString kAutoNumber = QStringLiteral("<保存时自动生成>");
inline const QString kPathGoneMessage = QStringLiteral("该审批路径已被删除，请重新选择");
inline const QString kPathChangedMessage = QStringLiteral("该审批路径已被其他工作站修改，本次没有保存，请重新选择");
inline const QString kStepGoneMessage = QStringLiteral("该审批环节已被删除，请重新选择审批路径");
inline const QString kStepChangedMessage = QStringLiteral("该审批环节已被其他工作站修改，本次没有保存，请重新选择");
inline const QString kBoundsMessage = QStringLiteral("调整幅度的范围必须是数字（最多两位小数），且\"大于\"要小于\"小于\"");
// Checks the bounds: both numbers (two decimals at most), lower below upper.
// A bound the box shows as it was loaded (`loadedAbove`, `loadedUpTo`) is
// taken as it stands, also one stored elsewhere with more decimals.
bool boundsValid(const QString &above, const QString &upTo, const QString &loadedAbove = {},
                 const QString &loadedUpTo = {});
// The refusal of a range that shares a percentage with another path's.
QString overlapMessage(const QString &number, const QString &above, const QString &upTo);
// Refused (overlapMessage) when another path than `id` (0: none) has a
// range sharing a percentage with (above, upTo].
void checkNoOverlap(qint64 id, Money above, Money upTo);
// Stores a new path (refused when its range overlaps another's); an empty number or kAutoNumber takes the next "CQ-"
// number. Refused when a typed number exists ("… 已经存在，请输入新的编号").
PathHeader createPath(const QString &number, const QString &name, const QString &above, const QString &upTo);
// Saves the name and range of the path `loaded` (as the editor loaded it,
// by its key); refused when the range overlaps another's, and when the
// stored path no longer holds the loaded name and range (kPathChangedMessage):
// what another workstation stored meanwhile is never put back.
void savePath(const PathHeader &loaded, const QString &name, const QString &above, const QString &upTo);
// Deletes the path's steps and the path.
void deletePath(qint64 id);

// Changes of a path's steps hold the path's header row until they commit,
// so two workstations changing one path's steps (or deleting the path) take
// turns.
// Adds a step after the last one of the path; returns its key.
qint64 addStep(const QString &pathNumber, const QString &dept, const QString &post);
// Writes the step `loaded` (as the step editor loaded it, by its key) while
// it still holds the loaded path, department and post; refused otherwise
// (kStepChangedMessage, kStepGoneMessage).
void updateStep(const PathStepRow &loaded, const QString &dept, const QString &post);
// Deletes the step `loaded` (refused as updateStep) and numbers the
// remaining steps of its path 1, 2, 3 ...
void deleteStep(const PathStepRow &loaded);
// Swaps the step with the one before (up) or after it; false when there is none.
bool moveStep(qint64 stepId, bool up);

} // namespace discounts
