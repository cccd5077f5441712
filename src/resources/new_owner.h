#pragma once
// Starting a new ownership period of a space: every earlier period must be
// settled first. The periods are examined in the order of the ownership
// history (earliest ownership date first); the first one without a
// settlement date is offered for settlement. After one is settled the check
// runs again, so a second unsettled period is offered before a new owner.
#include <QList>
#include <QString>
#include <optional>

namespace ownership {

struct HistoryEntry
{
    qint64 ownershipId = 0;
    QString owner;        // 产权人
    QString settledOn;    // 结账日期 as shown; empty while unsettled
};

// The index of the first unsettled period, or nothing when all are settled.
std::optional<int> FirstUnsettled(const QList<HistoryEntry> &history);

// The question that offers the settlement of `owner`'s period.
QString SettleOwnerQuestion(const QString &owner);

// The ownership periods of a space in the order of the history grid: by
// 购买时间 (those without a date first), then by ID.
QList<HistoryEntry> ReadOwnershipHistory(qint64 spaceId);

} // namespace ownership
