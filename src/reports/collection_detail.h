#pragma once
// The collection detail report: what one office collected for periodic
// registrations between two collection dates, one row per space (or
// registration without a fixed space), charge item and collection date.
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

class FlexGrid;

namespace reports {

enum class DetailSort { None, BySpace, ByDate };

struct DetailSelection
{
    QString office;
    QStringList garages;        // garage codes, in tree order
    QStringList items;          // SETUPSFXM.DH codes
    QStringList methods;        // payment methods; empty with allMethods
    bool allMethods = false;    // every method of 收款方式列表 ("选择全部")
    QDate from, to;             // collection dates, both included
    DetailSort sort = DetailSort::None;
};

struct DetailRow
{
    QString garageName;
    QString spaceName;
    QString space;              // space number, or 非固定车位[登记ID]
    QString address;
    QString owner;
    QString plate;
    QString item;
    QString months;             // first-last month key
    Money amount;
    QString collected;          // yyyy-MM-dd
};

struct DetailResult
{
    QList<DetailRow> rows;      // fixed-space rows first, then the others
    Money total;                // of the amounts as shown, to the cent
};

// Two statements: registrations on a fixed space, then those without one.
// Once `stop` is set the reading ends with WorkStopped (work_stop.h).
DetailResult LoadCollectionDetail(const DetailSelection &selection, const std::atomic<bool> *stop = nullptr);

// The grid's header ("序号|^  车库名   |..."): eleven columns.
QString detailFormatString();
// 5 → "05.00"; the 合计 row: 0.5 → ".50", 0 → ".00".
QString formatDetailAmount(Money m);
QString formatDetailTotal(Money m);
// Cuts the grid to its header and writes the rows and, when there are any,
// the 合计 row; equal adjacent garage names merge into one cell.
void FillDetailGrid(FlexGrid *grid, const DetailResult &result);
// The grid laid out with its header row alone.
void PrepareDetailGrid(FlexGrid *grid, const QFont &font);

} // namespace reports
