#pragma once
// What the tax-control invoicing program needs from the database for one
// department and operator: the machine (program file and window title), the
// operator's log-in to the program, the print or refund steps and the
// program's fee items; and which program files this workstation allows to be
// started.
#include <QList>
#include <QString>

namespace taxcontrol {

struct AutomationStep
{
    QString Stage;          // "登录阶段" marks a log-in step
    QString Operate_type;
    QString X, Y;
    QString KeyString;
    QString Remark;
    qint64 ID = 0;
};

struct TaxProgramItem
{
    QString 项目编号;       // our charge item code
    QString 项目名称;
    QString XM_Num;         // the item's number in the program
    QString XM_Name;
    int XM_Xu = 0;          // 1-based position in the program's item list
};

enum class StepTable { Print, Refund };   // SKStep, SKTPStep

inline const QString kLoginStage = QStringLiteral("登录阶段");

struct TaxProgramSettings
{
    enum class Status { Ok, NoMachine, NoOperator };
    Status status = Status::NoMachine;
    qint64 machineId = 0;
    QString programPath;     // 软件名称
    QString windowTitle;     // 启动后名称
    QString operatorUserNum;
    QString operatorPassword;   // never logged or shown
    QList<AutomationStep> steps;   // in Operate_step order
    QList<TaxProgramItem> items;

    bool canRun() const { return status == Status::Ok; }
};

inline const QString kNoMachineMessage = QStringLiteral("税控软件的路径及文件名未设置，请设置这些参数");
inline const QString kNoOperatorMessage = QStringLiteral("您未被设置为税控机操作人员");

// The department's machine in service (the first one the database returns),
// the operator row of `userId` for it, the steps of `table` and the items.
// Rows with an empty Operate_type are left out (they could do nothing).
TaxProgramSettings LoadTaxProgramSettings(const QString &department, const QString &userId, StepTable table);

// The workstation's own list of program files that may be started, in the
// settings group "Vantrel", key "TaxControlPrograms": full paths separated
// by ";". A program named only in the database is never started.
// Entries without a folder or with a relative one are taken in the
// program's own folder, as ResolveProgramPath() does.
inline const QString kAllowedProgramsKey = QStringLiteral("TaxControlPrograms");
bool IsProgramAllowed(const QString &path);

// The program file `path` names, as a full canonical path: a relative path
// (a bare file name included) is taken in the folder of the running program
// (never looked up in the search path). Empty when no such file exists.
QString ResolveProgramPath(const QString &path);

} // namespace taxcontrol
