/*
 * Reads one department's tax-control machine, its operator log-in, the print or refund steps and
 * the fee items into a TaxProgramSettings, and checks program files against the workstation's
 * allowed list. Callers check status before running: NoMachine returns with nothing else filled
 * in, while NoOperator still loads the steps and items.
 */
#include "settlement/tax_control_settings.h"

#include "common/db.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"

#include <QDir>

#include <QFileInfo>

namespace taxcontrol {

TaxProgramSettings LoadTaxProgramSettings(const QString &department, const QString &userId, StepTable table)
{
    TaxProgramSettings s;
    // Of the machines still in service (no 终止日期), the lowest ID is taken; a null department is
    // bound as an empty string rather than a null value.
    const auto machine = db::first(QStringLiteral("SELECT ID, 软件名称, 启动后名称 FROM 票据税控机 "
                                                  "WHERE 使用单位 = ? AND 终止日期 IS NULL ORDER BY ID"),
                                   {department.isNull() ? QStringLiteral("") : department});
    if (!machine) {
        s.status = TaxProgramSettings::Status::NoMachine;
        return s;
    }
    s.machineId = machine->toInt(QStringLiteral("ID"));
    s.programPath = machine->text(QStringLiteral("软件名称"));
    s.windowTitle = machine->text(QStringLiteral("启动后名称"));

    // The operator row is looked up by this machine's ID, so it only exists when the machine was
    // found; duplicates resolve to the lowest ID.
    const auto op = db::first(QStringLiteral("SELECT UserNum, Password FROM SKOperator WHERE SK_ID = ? AND OperatorNum = ? "
                                             "ORDER BY ID"),
                              {s.machineId, userId.isNull() ? QStringLiteral("") : userId});
    if (op) {
        s.status = TaxProgramSettings::Status::Ok;
        s.operatorUserNum = op->text(QStringLiteral("UserNum"));
        s.operatorPassword = op->text(QStringLiteral("Password"));
    } else {
        s.status = TaxProgramSettings::Status::NoOperator;
    }

    // The step table name is built from one of two fixed literals chosen by the enum, never from
    // caller text.
    const QString stepTable = table == StepTable::Print ? QStringLiteral("SKStep") : QStringLiteral("SKTPStep");
    // Steps that share an Operate_step keep their ID order.
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, Stage, Operate_type, X, Y, KeyString, Remark FROM ")
                                           + stepTable + QStringLiteral(" WHERE SK_ID = ? ORDER BY Operate_step, ID"),
                                       {s.machineId})) {
        AutomationStep st;
        st.Operate_type = r.text(QStringLiteral("Operate_type"));
        if (st.Operate_type.isEmpty())
            continue;
        st.Stage = r.text(QStringLiteral("Stage"));
        st.X = r.text(QStringLiteral("X"));
        st.Y = r.text(QStringLiteral("Y"));
        st.KeyString = r.text(QStringLiteral("KeyString"));
        st.Remark = r.text(QStringLiteral("Remark"));
        st.ID = r.toInt(QStringLiteral("ID"));
        s.steps.append(st);
    }
    for (const db::Row &r : db::select(QStringLiteral("SELECT 项目编号, 项目名称, XM_Num, XM_Name, XM_Xu FROM SKSfxm "
                                                      "WHERE 税控ID = ? ORDER BY ID"),
                                       {s.machineId})) {
        s.items.append({r.text(QStringLiteral("项目编号")), r.text(QStringLiteral("项目名称")),
                        r.text(QStringLiteral("XM_Num")), r.text(QStringLiteral("XM_Name")),
                        int(r.toInt(QStringLiteral("XM_Xu")))});
    }
    return s;
}

QString ResolveProgramPath(const QString &path)
{
    const QString text = path.trimmed();
    if (text.isEmpty())
        return {};
    // A relative name is joined to the program's folder, e.g. "sk.exe" becomes that folder plus
    // "/sk.exe".
    const QString full = QDir::isAbsolutePath(text) ? text : QDir(locations::programFolder()).filePath(text);
    const QFileInfo fi(full);
    if (!fi.isFile())
        return {};
    // The canonical path resolves "..", links and case-preserved spelling, so two spellings of one
    // file compare equal in IsProgramAllowed().
    return fi.canonicalFilePath();
}

bool IsProgramAllowed(const QString &path)
{
    const QString canonical = ResolveProgramPath(path);
    if (canonical.isEmpty())
        return false;
    // Entries are split on ";" with empty parts dropped, and each is resolved the same way; an
    // entry naming a missing file never matches.
    const QStringList allowed = settings::read(QStringLiteral("Vantrel"), kAllowedProgramsKey).split(u';', Qt::SkipEmptyParts);
    for (const QString &entry : allowed)
        if (ResolveProgramPath(entry) == canonical)
            return true;
    return false;
}

} // namespace taxcontrol
