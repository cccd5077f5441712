#pragma once
// A desk whose clock reads another time zone, and what it is told of a
// moment the server's clock stamped.
#include <QDateTime>
#include <QString>

namespace desk_clock {

// From now on this desk reads the time of `zone` (an IANA name such as
// "Etc/GMT-8", which is UTC+8): the time zone of its database session on
// PostgreSQL (a workstation's PGTZ, a log-in's own setting), and of the
// program (its computer) for both engines. Restored by Restore (which a
// fixture's TearDown calls).
void inZone(const QString &zone);
// Only the database session (PostgreSQL), the computer's zone left as it is.
void sessionInZone(const QString &zone);
// Only the program's (the computer's) time zone.
void programInZone(const QString &zone);
void restore();

// The moment "于 yyyy-MM-dd HH:mm:ss 发出" in `text` (invalid when none).
QDateTime sentMoment(const QString &text);
// The moment "于 HH:mm:ss 结束" in `text`, on today's date (invalid when none).
QTime endMoment(const QString &text);

// Seconds from the server's clock now (in UTC) to the moment `utc`, a value
// of a column the server's clock wrote in UTC (read back without zone).
qint64 secondsAheadOfServer(const QDateTime &utc);

} // namespace desk_clock
