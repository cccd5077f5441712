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
// Whether the logged-in post may settle: the super user may; any other post
// as the main window applies its menu permissions to the entry
// "停车费结帐处理" (disabled unless a granted group enables it, one enabling
// group winning over one that disables it). A database error: may not.
bool MaySettle();
// Runs the hook for a post that may settle; false when none is set or the
// post may not settle (nothing is opened then).
bool HandOverToSettlement(const SettlementHandOver &handOver);
// What a post that may not settle is told instead of the hand-over.
QString SettleFirstByOneWhoMayMessage(const QString &owner);

} // namespace registration_changes
