#pragma once
// The monthly amount of a registration's charge item over time. An item has
// a row in 车位收费项目表 for each amount it had (开始日期 to 终止日期; an
// empty 终止日期 is the current row). A month is billed at the amount of the
// row whose dates cover it; where two rows touch one month, the later one
// (the later 开始日期, then the later row). Receivable generation, prepaid
// billing and discounts bill the same amount for a month through these.
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

struct ChargeRow
{
    QDate start;     // 开始日期; invalid: from any time
    QDate end;       // 终止日期; invalid: still current
    Money amount;    // 实收金额
    qint64 id = 0;   // ID, orders rows with the same start
};

// The amount of the row covering the month "YYYYMM"; nullopt when no row does.
std::optional<Money> AmountCoveringMonth(const QList<ChargeRow> &rows, const QString &month);

// A run of months at one amount: from `firstMonth` (empty: no lower bound)
// up to the month before `endMonth` (empty: no end).
struct ChargePeriod
{
    QString firstMonth, endMonth;
    Money amount;
    bool operator==(const ChargePeriod &) const = default;
};
// The item's amounts as runs of months, in month order, covering every
// month: where no row covers a month, `uncovered` bills it.
QList<ChargePeriod> ChargePeriods(const QList<ChargeRow> &rows, Money uncovered);
