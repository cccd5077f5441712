#pragma once
// The generation run: the monthly receivables of many payers over a range
// of months, written chunk by chunk. Each chunk of payers is one
// transaction: one read of its ownerships and one of its registrations as
// stored (share-locked on PostgreSQL), one of the registrations' open
// charge items, and one guarded INSERT … SELECT per payer kind, which reads
// the payers' rows again for their dates and keys. A chunk that fails is
// written again payer by payer, so a failing payer leaves none of its rows
// and the others are kept. Plain code without widgets: the window runs it
// on a worker thread.
#include "common/db.h"
#include "receivables/receivable_ledger.h"

#include <QList>
#include <algorithm>
#include <QString>
#include <atomic>
#include <functional>

namespace receivables {

// One payer as the generation grid lists it. The run bills the payer by its
// row as stored when it writes (its dates, identifiers, and an ownership's
// item and amount), not by these copies, which the grid shows.
struct GenerationPayer
{
    PayerKind kind = PayerKind::Registration;
    qint64 key = 0;            // 登记ID or 车位产权.ID
    QString customerCode;      // registrations only
    QString zlId;              // registrations only
    QString zhId;
    QString startMonth;        // month of the registration or billing date; empty when none
    QString endMonth;          // month of the cancellation or settlement date; empty when none
    QString item;              // ownerships: the period's charge item
    Money amount;              // ownerships: the period's monthly amount
    QString label;             // names the payer in messages
    int gridRow = 0;           // the payer's row in the window's grid
    QString listedAs;          // PayerSignature of the row as listed
};

// The stored values of a payer's row that decide its receivables, as one
// text: a registration's 登记日期, 注销日期, 结账日期, 客户编号, ZL_ID and ZH_ID;
// an ownership's 计费日期, 结账日期, 收费项目, 费用 and ZH_ID. `row` holds
// those columns.
QString PayerSignature(PayerKind kind, const db::Row &row);

struct GenerationFailure
{
    QString label;
    QString number;
    QString text;
};

struct GenerationResult
{
    int payersDone = 0;                  // payers written (also those with nothing new)
    QList<GenerationFailure> failures;   // payers of which nothing was written
    int created = 0;                     // receivables created
    int payersWithNew = 0;               // payers that got at least one of them
    QStringList changed;                 // payers written whose row differed from the listing
    // Registrations given no month because their settlement invoice is kept
    // open (being printed at a desk, or printed and not recorded).
    QStringList settling;
    // Registrations given no month because they are settled or cancelled
    // (when the run wrote): the front desk collects nothing of them.
    QStringList left;
    bool cancelled = false;
};

struct GenerationProgress
{
    int payersDone = 0;      // payers handled so far (written or failed)
    int payersTotal = 0;
    int gridRow = 0;         // grid row of the last payer handled
    int monthsDone = 0;      // months of the chunk at work written: 0 at its start
    int monthsTotal = 0;
};

inline constexpr int kPayersPerChunk = 1000;
// The chunk size of a window's run: about ten chunks, so that the progress
// bars move, between 50 and kPayersPerChunk payers.
inline int ChunkSizeFor(int payers) { return std::clamp(payers / 10, 50, kPayersPerChunk); }

// The payers' open items as lines of the guarded insert, read as stored
// now (inside the caller's transaction; on PostgreSQL the payers' rows are
// share-locked first, so that a discount, settlement or cancellation being
// written meanwhile is waited for and then read). Registrations: each item
// with a current 车位收费项目表 row (empty 终止日期), one line per run of
// months at one amount, each month at the row covering it (see
// common/charge_periods.h); ownerships that still have an amount and an
// item: that item and amount. `changed` gets the labels of the payers whose
// row differs from the listing (PayerSignature) or is gone.
struct PayerLines
{
    QList<MonthlyReceivable> lines;
    QStringList changed;
    // The labels of the registrations whose settlement invoice is kept
    // open (ledger::settlementInvoiceKept): the insert gives them no month.
    QStringList settling;
    // The labels of the registrations settled or cancelled
    // (ledger::registrationLive): the insert gives them no month.
    QStringList left;
};
PayerLines LinesOf(const QList<GenerationPayer> &payers);

// Before a run: the question to ask when the range from `first` to `last`
// (keys) is longer than a year or ends after December of the year after
// `today`'s; empty when the range asks for none. `payers` is how many are
// ticked.
QString LongRangeQuestion(const QString &first, const QString &last, const QDate &today, int payers);

// After a run: what it did, for the window's closing message.
QString GenerationSummary(const GenerationResult &result);

// Generates the months of `months` for every payer. `progress` is called
// after each chunk (and in between on the calling thread); `cancel` is
// looked at between chunks.
GenerationResult GenerateReceivables(const QList<GenerationPayer> &payers, const QStringList &months,
                                     const QString &operatorId, const QDateTime &when,
                                     const std::function<void(const GenerationProgress &)> &progress = {},
                                     const std::atomic<bool> *cancel = nullptr,
                                     int payersPerChunk = kPayersPerChunk);

} // namespace receivables
