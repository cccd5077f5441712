/*
 * Decides whether a space's earlier ownership periods are all settled, and words the question that
 * offers settlement of an owner's period. ReadOwnershipHistory gives the periods in history order,
 * and FirstUnsettled picks within that order.
 */
#include "resources/new_owner.h"

#include "common/db.h"

namespace ownership {

std::optional<int> FirstUnsettled(const QList<HistoryEntry> &history)
{
    // A settledOn of only blanks counts as unsettled; an empty history gives nullopt.
    for (int i = 0; i < history.size(); ++i)
        if (history.at(i).settledOn.trimmed().isEmpty())
            return i;
    return std::nullopt;
}

QString SettleOwnerQuestion(const QString &owner)
{
    return QStringLiteral("目前，还有") + owner + QStringLiteral("还未结账，不能添加新的产权人") + QStringLiteral("\r\n")
        + QStringLiteral("是否要对") + owner + QStringLiteral("进行结账处理？");
}

QList<HistoryEntry> ReadOwnershipHistory(qint64 spaceId)
{
    // The CASE puts a Null 购买时间 first; ID breaks ties.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ID, 产权人, 结账日期 FROM 车位产权 WHERE 车位ID = ? "
                       "ORDER BY CASE WHEN 购买时间 IS NULL THEN 0 ELSE 1 END, 购买时间, ID"),
        {spaceId});
    QList<HistoryEntry> out;
    for (const db::Row &r : rows)
        out << HistoryEntry{r.toInt(QStringLiteral("ID")), r.text(QStringLiteral("产权人")),
                            r.text(QStringLiteral("结账日期"))};
    return out;
}

} // namespace ownership
