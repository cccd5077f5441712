#pragma once
// The settlement window's queries and the writes of the settlement steps.
// Each step is one transaction: when any statement fails, nothing of that
// step stays.
#include "settlement/settlement_run.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

namespace settlement {

struct Registration
{
    qint64 id = 0;
    QString office, garage, space;   // space empty for a registration without a fixed space
    QString owner, address, plate, vehicleType;
    QDate registeredOn;
    QDate settledOn;                 // 结账日期
    bool cancelled = false;
};

QStringList LoadGarageItems(const QString &office);           // "[code] name"
QStringList LoadSpaces(const QString &office, const QString &garage);
std::optional<Registration> LoadActiveRegistrationOfSpace(const QString &office, const QString &garage,
                                                          const QString &space);
std::optional<Registration> LoadRegistration(qint64 id);
// Every ledger row of the registration (by item, month, amount), or only the
// rows of its current charge items (by item, month).
QList<LedgerRow> LoadLedger(qint64 registrationId, bool ownItemsOnly);

// The first registration of the department's offices matching the owner's
// name and/or the plate (an empty text is no condition).
std::optional<Registration> SearchRegistration(const QString &department, const QString &owner,
                                               const QString &plate);

// Open invoice books of the department, then of those that share theirs with it.
QStringList LoadInvoiceBooks(const QString &department);
QList<QPair<QString, qint64>> LoadPaymentMethods();

// A failure a step reports with its own message; nothing of the step stays.
class StepRefused : public std::runtime_error
{
public:
    explicit StepRefused(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A bill line as it is recorded.
struct RecordedLine
{
    QString item, summary, account, itemCode;
    int quantity = 0;
    Money price, amount;
};

struct BillRecord
{
    QString batch, number;
    qint64 billId = 0;
    QString department;            // 开票部门编号
    QString payer, issuer, payee, paymentMethod;
    QDate collectedOn;
    Money total;
    QList<RecordedLine> lines;
    QList<qint64> collectedIds;    // stamped with the bill when it came back from printing
    bool stampLedger = false;
};

// Records an issued bill: its lines, the bill row (only while the number is
// still free) and, for a printed bill, the bill on the collected rows.
void RecordBill(const BillRecord &bill);

struct VoucherInput
{
    bool budget = false;            // "预算", else "非预算"
    QString maker, reimbursee;
    QString department, departmentName, categoryCode, categoryName, userId;
    QList<VoucherLine> lines;       // with their summaries below
    QStringList summaries;
    QList<qint64> refundedIds;
};

struct VoucherOutcome
{
    qint64 id = 0;
    QString number;
    int serial = 0;
    QString message;                // shown after the voucher is filed (no path, no head post)
};

// Files the refund voucher with its lines and attachments, marks the
// refunded rows and submits it (or approves it when no path is set).
VoucherOutcome SaveRefundVoucher(const VoucherInput &in);
// "YYYY-dept-000001".
QString VoucherNumber(int year, const QString &department, int serial);

struct ClearInput
{
    qint64 registrationId = 0;
    QList<qint64> collect, adjust, remove, refund;
    QString billBatch, billNumber;
    QDate collectedOn, settledOn, adjustedOn, today;
    QString userId;
};

// Clears the ledger and marks the registration settled, together.
void ClearLedger(const ClearInput &in);

} // namespace settlement
