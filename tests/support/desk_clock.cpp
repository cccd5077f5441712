/*
 * Moves this test desk into another time zone, both on the PostgreSQL session and in the program
 * through TZ, and reads moments back out of message texts; restore only unsets TZ.
 */
#include "support/desk_clock.h"

#include "common/db.h"

#include <QRegularExpression>
#include <time.h>

namespace desk_clock {

void sessionInZone(const QString &zone)
{
    // SQLite has no session zone, so only PostgreSQL is set; the false argument makes the setting
    // last for the whole session, not only the current transaction.
    if (db::engine() == db::Engine::PostgreSQL)
        db::scalar(QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {zone});
}

void programInZone(const QString &zone)
{
    qputenv("TZ", zone.toUtf8());
    // Without tzset the C library keeps reading local time in the old zone.
    tzset();
}

void inZone(const QString &zone)
{
    sessionInZone(zone);
    programInZone(zone);
}

void restore()
{
    if (!qEnvironmentVariableIsEmpty("TZ")) {
        qunsetenv("TZ");
        tzset();
    }
}

QDateTime sentMoment(const QString &text)
{
    static const QRegularExpression sent(QStringLiteral("于 (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) 发出"));
    const QRegularExpressionMatch m = sent.match(text);
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QDateTime();
}

QTime endMoment(const QString &text)
{
    static const QRegularExpression ends(QStringLiteral("于 (\\d\\d:\\d\\d:\\d\\d) 结束"));
    const QRegularExpressionMatch m = ends.match(text);
    return m.hasMatch() ? QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss")) : QTime();
}

qint64 secondsAheadOfServer(const QDateTime &utc)
{
    // The date and time are taken as UTC whatever zone they were read in. For example, a value of
    // 12:00:10 while the server's UTC clock reads 12:00:00 gives 10.
    const QDateTime at(utc.date(), utc.time(), Qt::UTC);
    return QDateTime::currentDateTimeUtc().secsTo(at);
}

} // namespace desk_clock
