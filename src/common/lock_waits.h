#pragma once
// What the program tells a user it waited for when another workstation or
// program held a lock beyond the bound (db::WaitingFor, db.h), by the kind
// of row or table the waiting statement locks. Each names who may hold it
// (another workstation, or another program such as the accounting program
// or a database tool left in the middle of a change) and what they are
// doing; the message goes on "，等了 N 秒仍没有完成。这次没有保存任何修改，请稍后再试。".
#include <QString>

namespace lockwait {

// The period's lock (封帐): a close of a period, or its release, being written.
inline const QString kPeriodClose =
    QStringLiteral("另一台工作站或另一个程序（例如财务程序）正在封帐或解除封帐，收款要等它完成");
// The months' locks (WYZJ).
inline const QString kMonths = QStringLiteral("所选月份的应收正被另一台工作站或另一个程序收款、结账或修改");
// A registration's row.
inline const QString kRegistration = QStringLiteral("这个登记正被另一台工作站或另一个程序修改、结账或生成应收");
// A bill of the stock (票据).
inline const QString kBill = QStringLiteral("所选票据正被另一台工作站或另一个程序开出、作废或记录");
// An open matter (待核实事项).
inline const QString kHold = QStringLiteral("这项待核实的事项正被另一台工作站或另一个程序处理");
// A row being deleted.
inline const QString kRowToDelete = QStringLiteral("要删除的记录正被另一台工作站或另一个程序使用或修改");
// The upgrade at log-in: its turn, and the tables it adds to.
inline const QString kUpgrade = QStringLiteral("数据库需要升级，但另一台工作站正在升级它（或另一台工作站、另一个程序正在修改升级要修改的表），"
                                               "升级要等它完成");

} // namespace lockwait
