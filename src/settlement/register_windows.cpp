#include "settlement/register_windows.h"

#include "settlement/CW结帐.h"
#include "shell/window_registry.h"

void RegisterSettlementWindows()
{
    windows::registerWindow(QStringLiteral("停车费结帐处理"), [] { return windows::single<CW结帐>(); });
}
