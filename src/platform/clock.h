#pragma once
#include <QDateTime>

// The workstation clock. Everything that needs "now" asks here, so tests can
// pin the date.
namespace clock_ {

QDateTime now();
QDate today();
void setFixed(const QDateTime &when);  // an invalid value releases the clock

} // namespace clock_
