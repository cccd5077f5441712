#include "registration/settlement_handover.h"

namespace registration_changes {

namespace {
SettlementHandOverHook &hook()
{
    static SettlementHandOverHook h;
    return h;
}
} // namespace

void SetSettlementHandOver(SettlementHandOverHook h)
{
    hook() = std::move(h);
}

bool HasSettlementHandOver()
{
    return bool(hook());
}

bool HandOverToSettlement(const SettlementHandOver &handOver)
{
    if (!hook())
        return false;
    hook()(handOver);
    return true;
}

} // namespace registration_changes
