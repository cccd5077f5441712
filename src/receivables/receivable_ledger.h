#pragma once
// The receivables ledger WYZJ: month keys, the month walk, and the guarded
// insert that creates a month's receivable for a charge item and a payer
// without a duplicate. Receivable generation, prepayment at the cashier's
// desk and discounts share these.
#include "common/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace receivables {

// ---------------------------------------------------------------- month keys
// A month is the six-character text "YYYYMM" (month 01 to 12). Keys sort as
// text in calendar order, so statements compare them as texts.

// The last month a key can hold.
inline constexpr int kLastMonth = 999912;
// True for six digits whose last two are 01 to 12.
bool IsMonthKey(const QString &text);
// "YYYYMM" of a date; empty for an invalid date.
QString MonthKey(const QDate &date);
QString MonthKey(int year, int month);
// The first day of the month of a key; invalid when the text is no key.
QDate FirstDayOf(const QString &monthKey);
// The key of the month after; empty when the text is no key or is 999912.
QString NextMonth(const QString &monthKey);
// The months from `first` to `last`, both included, compared as numbers:
// December is followed by January of the next year; a first month later
// than the last gives none, and the walk ends at 999912 at the latest. Both
// must be keys (IsMonthKey), else the walk gives none.
QStringList MonthWalk(const QString &first, const QString &last);
// How many months MonthWalk gives for the same range, counted without
// building them (000101 to 999912, years 1 to 9999, is 119988 months).
int MonthCount(const QString &first, const QString &last);

// ---------------------------------------------------------------- receivables

enum class PayerKind {
    Registration,   // a periodic registration: DJ_ID (车位申请登记表.登记ID)
    Ownership,      // an ownership period of a space: CW_ID (车位产权.ID)
};

// One payer's charge item at its monthly amount, billed for the months of
// its window: from `startMonth` (included; empty = no lower bound) up to the
// month before `endMonth` (empty = no end). Within that window a month is
// billed only while the payer's row as stored covers it (common/
// receivable_span.h): a registration from the month of its 登记日期, and
// only while it is neither settled nor cancelled (it gets no month at all
// once it has left the front desk, ledger::registrationLive), an ownership
// from the month of its 计费日期 up to the month before its settlement.
struct MonthlyReceivable
{
    PayerKind kind = PayerKind::Registration;
    qint64 payerKey = 0;
    QString item;            // ZJ_LX, a SETUPSFXM.DH code
    Money amount;            // ZJ_JE; ZJ_DX gets its capital words
    QString startMonth;
    QString endMonth;
};

// Creates, for every line and every month of `months` inside the line's
// window, the receivable when the ledger has no row yet for that month,
// item and payer (a discount difference row counts as one). A row that
// another workstation writes meanwhile is skipped in the same way.
//
// The payer's row is read by the insert itself: its dates bound the months
// (above), and the new rows take its identifiers as stored then: 客户编号,
// ZL_ID and ZH_ID of a registration, ZH_ID of an ownership (blank → Null;
// ownership rows never get a 客户编号 or ZL_ID). An ownership line is written
// only while the ownership still bills the line's item at the line's
// amount. A payer without its row gets nothing. The statement sees what was
// committed when it started; to see a settlement or cancellation that
// another workstation is committing at that moment, share-lock the payers'
// rows first in the same transaction (db::dialect::forShareOf on
// PostgreSQL), as the generation run does: it then waits for them.
//
// Written set-based: one INSERT … SELECT per block of up to
// kLinesPerStatement lines and kMonthsPerStatement months, whatever the
// number of rows. Runs inside the caller's transaction when there is one
// (wrap a multi-block call in a db::Transaction to make it all or nothing).
// `updatedate` is `when`, `CZY_ID` the operator. Returns the number of rows
// created.
int EnsureMonthlyReceivables(const QList<MonthlyReceivable> &lines, const QStringList &months,
                             const QString &operatorId, const QDateTime &when);
// What a guarded insert created: how many rows, and the payers (their keys,
// by kind) that got at least one of them.
struct CreatedReceivables
{
    int rows = 0;
    QSet<qint64> registrations;
    QSet<qint64> ownerships;
    int payers() const { return int(registrations.size() + ownerships.size()); }
};
// EnsureMonthlyReceivables, telling the payers apart: the same statements,
// each returning the payer key of every row it created.
CreatedReceivables EnsureMonthlyReceivablesByPayer(const QList<MonthlyReceivable> &lines, const QStringList &months,
                                                   const QString &operatorId, const QDateTime &when);
// The same for one payer's item.
int EnsureMonthlyReceivable(const MonthlyReceivable &line, const QStringList &months,
                            const QString &operatorId, const QDateTime &when);
// How many receivables EnsureMonthlyReceivables would create now.
int CountMissingReceivables(const QList<MonthlyReceivable> &lines, const QStringList &months);

inline constexpr int kLinesPerStatement = 2000;
inline constexpr int kMonthsPerStatement = 1200;

// A list of texts as one bound value: a JSON array, unpacked in a statement
// by JsonTextsSource() ("SELECT value FROM " + JsonTextsSource()).
QString TextsJson(const QStringList &texts);
QString JsonTextsSource();

} // namespace receivables
