#pragma once
// What the fee-collection window reads about offices, payers and their
// receivables: the office's department, its garages with their open
// registrations, a payer's receivables, the charge items with the office's
// tax settings, the department's staff, the payment methods, and a setting.
// Each is a fixed number of statements, however much data there is.
#include "collection/collection_types.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace collection {

// The office's department (对应部门代号); empty when the office has no row or
// no department.
QString OfficeDepartment(const QString &officeCode);

struct OfficeTree
{
    QList<GarageNode> garages;               // by garage code
    QList<RegistrationEntry> registrations;  // numbered from 1; entry 0 empty
};
// The office's garages and, under each, its open registrations (those without
// a space first, then by the length of the space number and the number), and
// the cancelled ones that still have an open matter (open_matters.h), which
// carry their 注销日期 and are listed for closing that matter only.
OfficeTree LoadOfficeTree(const QString &officeCode);

// A registration as it stands now, read when its payer is chosen (a tree
// loaded earlier may show one cancelled since): whether it still exists, its
// cancellation date (invalid while not cancelled) and whether it has an open
// matter. One statement.
struct PayerStanding
{
    bool exists = false;
    QDate 注销日期;
    bool openMatter = false;
};
PayerStanding ReadPayerStanding(qint64 登记ID);

// A payer's receivables as listed: the rows of the latest month with a
// collected row that was not paid back, then every unpaid row and every row
// from the current month on, by month; each ledger row once. Collected rows
// carry Tick::Collected (`refunded` when a settlement paid them back), the
// others Tick::Empty.
QList<ReceivableRow> LoadReceivables(qint64 登记ID, const QString &currentMonth, const QString &officeText,
                                     const QString &garageText, const QString &space);

// The latest month ("YYYYMM") of the charge item `item` among the listed
// receivables `rows` that is paid for (collected and not paid back by a
// settlement) or costs nothing: the month a barrier permit runs to. Empty
// when there is none.
QString PermitEndMonth(const QList<ReceivableRow> &rows, const QString &item);

// Why no barrier permit (white list) is given for the registration as it
// stands now: settled (结账) or cancelled (注销), or gone. Empty when one
// may be.
QString WhiteListRefusal(qint64 登记ID);

// The charge items in use with the office's tax settings.
QList<TaxItemEntry> LoadTaxItems(const QString &officeCode);

// The names of the staff holding a current post of the department, by post.
QStringList LoadDepartmentStaff(const QString &department);

// Payment methods (text, ID) in the table's order.
QList<QPair<QString, qint64>> LoadPaymentMethods();

// The value of a 系统设置表 row; nullopt when there is none.
std::optional<QString> ReadSystemSetting(const QString &name);

// The search fields of the payer search.
enum class SearchField { Plate, Owner, Phone, Address };
// The first registration from `start` (1-based; 0 means 1) whose field equals
// the text exactly; 0 when none.
int FindRegistration(const QList<RegistrationEntry> &entries, SearchField field, const QString &text, int start);

// "YYYYMM" of a date.
QString MonthOf(const QDate &date);

} // namespace collection
