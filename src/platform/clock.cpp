#include "platform/clock.h"

namespace clock_ {
namespace {
QDateTime gFixed;
}

QDateTime now()
{
    return gFixed.isValid() ? gFixed : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setFixed(const QDateTime &when) { gFixed = when; }

} // namespace clock_
