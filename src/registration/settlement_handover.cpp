/*
 * Keeps one hand-over hook in a function-local static for the program's lifetime;
 * SetSettlementHandOver replaces or clears it, and HandOverToSettlement runs it only when a hook
 * is set and MaySettle grants the post the settlement menu entry.
 */
#include "registration/settlement_handover.h"

#include "common/db.h"
#include "registration/registration_changes.h"
#include "common/login_state.h"
#include "shell/menu_permissions.h"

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

bool MaySettle()
{
    if (login_state::isSuperUser())
        return true;
    const QString entry = QStringLiteral("停车费结帐处理");
    // The flag starts from the entry's always-enabled setting, then takes the value of each grant
    // for the entry in the order LoadGrants returns them.
    bool enabled = menu_permissions::isAlwaysEnabled(entry, false);
    try {
        for (const menu_permissions::Grant &g : menu_permissions::LoadGrants(gPostCode))
            if (g.formName == entry)
                enabled = g.enabled;
    } catch (const db::Error &) {
        // A failing grant query counts as not permitted, so no settlement window is opened.
        return false;
    }
    return enabled;
}

bool HandOverToSettlement(const SettlementHandOver &handOver)
{
    // The settlement window only for a post whose menu offers it: the
    // hand-over is no way round the menu's permissions.
    if (!hook() || !MaySettle())
        return false;
    hook()(handOver);
    return true;
}

QString SettleFirstByOneWhoMayMessage(const QString &owner)
{
    return NotSettledMessage(owner) + QStringLiteral("。\r\n")
           + QStringLiteral("您的岗位没有“停车费结帐处理”的权限：请由有该权限的人员先为该登记结账，再办理注销。");
}

} // namespace registration_changes
