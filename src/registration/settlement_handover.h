#pragma once
// The hand-over of a registration whose account is not settled yet to the
// settlement window. The settlement area sets the hook when it registers its
// windows; until then "注销" shows its message and nothing else happens.
#include <QString>
#include <functional>

namespace registration_changes {

// The registration to settle, named by its codes (never by list positions):
// the settlement window chooses the office, the garage and, for a fixed
// registration, the space; without a space it lists the registration's
// receivables by its key.
struct SettlementHandOver
{
    qint64 登记ID = 0;
    QString officeCode;
    QString garageCode;
    QString spaceNumber;   // empty for a registration without a fixed space
};
using SettlementHandOverHook = std::function<void(const SettlementHandOver &)>;

// An empty hook removes it.
void SetSettlementHandOver(SettlementHandOverHook hook);
bool HasSettlementHandOver();
// Runs the hook; false when none is set.
bool HandOverToSettlement(const SettlementHandOver &handOver);

} // namespace registration_changes
