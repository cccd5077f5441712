#pragma once
// The receivables-against-collections report: for one office, the ticked
// garages and charge items and one period of a year, one row per payer (a
// registration or a space ownership) with what was due and collected in each
// month, the row totals, and four summary rows with the collection rates.
#include "common/money.h"

#include <QDate>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <utility>
#include <array>
#include <atomic>
#include <optional>

class FlexGrid;

namespace reports {

// The seven periods of the period list, by index.
QStringList periodNames();

struct Period
{
    int index = -1;
    int months = 0;        // n: 6, 12 or 3
    int firstMonth = 0;    // calendar month of month position 1
    QString firstKey;      // "YYYYMM"
    QString lastKey;
    // Month key of month position k (1..n).
    QString key(int k) const;
};
std::optional<Period> periodOf(int index, int year);

// The grid's format text of a period: six leading columns, a due and a
// collected column per month, 合计应收 and 合计已收.
QString receivableFormatString(int periodIndex);

struct MonthCell
{
    bool hasDue = false;        // a receivable in this month
    Money due;
    bool hasCollected = false;  // a collected receivable in this month
    Money collected;
    QDate lastCollected;        // the latest collection date of the month
};

enum class PayerKind { Fixed, NonFixed, Ownership };

struct PayerRow
{
    PayerKind kind = PayerKind::Fixed;
    qint64 key = 0;             // 登记ID, or 车位产权.ID
    QString label;              // 车库名 (车库编号 for owners) 【item】
    QString space;
    QString address;            // an owner's name for ownerships
    QString user;
    QString plate;
    QList<MonthCell> months;    // month positions 1..n at 0..n-1
    Money totalDue;
    Money totalCollected;
};

// Period totals by month position (0 = the whole period).
struct PeriodTotals
{
    std::array<Money, 13> due{};
    std::array<Money, 13> collected{};
    std::array<qint64, 13> payersDue{};        // payer-months at 0
    std::array<qint64, 13> payersCollected{};
};

struct ReceivableSelection
{
    QString office;
    QStringList garages;
    QStringList items;
    Period period;
};

struct ReceivableReport
{
    QList<PayerRow> rows;   // fixed-space payers, then non-fixed, then owners
    PeriodTotals totals;
};

// How a payer's months are summed in the statements: on SQLite by an
// aggregate of the program's own where it can be registered (Native), or
// in plain SQL on any engine (Portable, also the fallback).
enum class ReceivableQueryForm { Native, Portable };

// Three statements: payers on a fixed space, payers without one, owners.
// Once `stop` is set the reading ends with WorkStopped (work_stop.h).
// A receivable without an amount ends it with db::Error naming the payer
// and the month.
ReceivableReport LoadReceivableReport(const ReceivableSelection &selection,
                                      ReceivableQueryForm form = ReceivableQueryForm::Native,
                                      const std::atomic<bool> *stop = nullptr);
// Their texts and bound values, in that order (also for query plans).
QList<std::pair<QString, QVariantList>> ReceivableStatements(const ReceivableSelection &selection,
                                                             ReceivableQueryForm form = ReceivableQueryForm::Native);

// Text of a month's collected cell: "√" (or the date with showDate) when all
// is collected, "√(open)" otherwise, empty when nothing is collected.
QString collectedCellText(const MonthCell &cell, bool showDate);
// "#0.00%" of numerator / denominator; "-" when the denominator is zero.
QString rateText(Money numerator, Money denominator);
QString rateText(qint64 numerator, qint64 denominator);

// Lays the grid out for a period: header row alone, widths of the headers.
// Without a period the grid keeps three columns.
void PrepareReceivableGrid(FlexGrid *grid, int periodIndex, const QFont &font);
// Writes the payer rows and the four summary rows into a prepared grid in
// one pass, widening the columns to their texts.
void FillReceivableGrid(FlexGrid *grid, const ReceivableReport &report, const Period &period, bool showDate,
                        const QFont &font);

} // namespace reports
