/*
 * Turns a missing row into the 3021 db::Error that the windows' error traps show; expectOneRow
 * applies it to a one-row update's affected count.
 */
#include "resources/store_errors.h"

namespace store_errors {

void throwRecordGone(const QString &statement)
{
    throw db::Error(QStringLiteral("该记录已不存在（可能已被其他用户删除），修改没有保存。"), statement,
                    QStringLiteral("3021"));
}

void expectOneRow(int affected, const QString &statement)
{
    if (affected != 1)
        throwRecordGone(statement);
}

} // namespace store_errors
