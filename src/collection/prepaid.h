#pragma once
// Prepaid periods: which monthly receivables a payer still lacks for a
// period paid ahead, and the guarded insert that creates them. The months run
// from the month after the current one to the target month; each month and
// current charge item of the registration has at most one ledger row.
#include "common/charge_periods.h"
#include "common/money.h"
#include "common/receivable_span.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace collection {

// The longest period that may be paid ahead at once.
constexpr int kMaxPrepaidMonths = 120;

// The month key "YYYYMM" after `month`; December is followed by January.
QString NextMonthKey(const QString &month);
// The month key of `today` moved `months` months ahead.
QString TargetMonthKey(const QDate &today, int months);
// The months of a period typed by the cashier: a whole number from 1 to
// kMaxPrepaidMonths (blanks around it allowed); anything else is nullopt.
std::optional<int> CustomMonthCount(const QString &text);

// A current charge item of the registration.
struct PrepaidItem
{
    QString 项目代号;
    Money 实收金额;
    // Every row of the item: a month is billed at the row covering it (see
    // common/charge_periods.h), at 实收金额 when none does or none is given.
    QList<ChargeRow> rows;
};

// One receivable to create.
struct PrepaidPair
{
    QString month;
    QString item;
    Money amount;
    bool operator==(const PrepaidPair &) const = default;
};

// The month and item pairs from the month after `current` up to `target`
// (inclusive) that `existing` ("month|item" keys) does not hold, month by
// month, the items in the given order within each month, each at the
// amount of the item's row covering the month.
QList<PrepaidPair> MissingPrepaidPairs(const QString &current, const QString &target,
                                       const QList<PrepaidItem> &items, const QSet<QString> &existing);

// What the frame "预缴期选择" says about a count of missing receivables.
QString PrepaidLabelText(int missing);

// The registration's current charge items (车位收费项目表 rows without an end
// date), in item order, each with all of its rows.
QList<PrepaidItem> LoadCurrentChargeItems(qint64 登记ID);
// The "month|item" keys of the registration's ledger rows from `from` to `to`.
QSet<QString> LoadExistingMonths(qint64 登记ID, const QString &from, const QString &to);

// What a period may create for a registration as stored now.
struct PrepaidPlan
{
    bool found = false;             // the registration exists
    receivable_span::End end;       // its settlement or cancellation, when that ends its months
    QList<PrepaidPair> pairs;       // the missing pairs of the months it is still billed for
    bool cut = false;               // the period reaches past its last month billed
};
PrepaidPlan PlanPrepaidReceivables(qint64 登记ID, const QString &current, const QString &target);
// The missing pairs of a period, read from the database: PlanPrepaidReceivables' pairs.
QList<PrepaidPair> MissingPrepaidReceivables(qint64 登记ID, const QString &current, const QString &target);
// What ends the registration's months as stored now (none when it has no row).
receivable_span::End LoadRegistrationEnd(qint64 登记ID);

// What the frame "预缴期选择" says about a plan: the bills to generate, and
// the settlement or cancellation that ends the months of the period.
QString PrepaidLabelText(const PrepaidPlan &plan);
// The message when the registration is settled or cancelled, so that no
// month ahead is created: "该登记已于…结账，不再生成预缴月份的账单".
QString PrepaidEndMessage(const receivable_span::End &end);

// Creates the pairs in one transaction, each by one guarded INSERT ...
// SELECT ... FROM 车位申请登记表 ... WHERE NOT EXISTS ... ON CONFLICT DO
// NOTHING. The statement reads the registration as stored: the new rows take
// its 客户编号, ZL_ID and ZH_ID, and a month from the month of its settlement
// or cancellation on is not created (common/receivable_span.h; on
// PostgreSQL a settlement being committed meanwhile is waited for and then
// seen). A month another workstation created meanwhile, committed or not
// yet, is skipped (the insert waits for the other's commit) and not created
// twice. Each month takes the amount of its item's charge rows as stored
// when it is written (the pair's planned amount is not used), and an item
// no longer current gets no month. None is created while a settlement's
// invoice of the registration is kept open at another desk (being printed,
// or printed and not recorded: ledger::settlementInvoiceKept, in each
// statement): *refused then says so. Returns the number of rows created.
int InsertPrepaidReceivables(qint64 登记ID, const QList<PrepaidPair> &pairs, const QString &userId,
                             const QDateTime &now, QString *refused = nullptr);

} // namespace collection
