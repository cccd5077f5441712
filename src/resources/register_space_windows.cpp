/*
 * Registers the space window under "车位设置" as a single MDI child with the hourglass flag set.
 */
#include "resources/CW车位设置.h"
#include "resources/register_windows.h"
#include "shell/window_registry.h"

void RegisterSpaceWindows()
{
    windows::registerWindow(QStringLiteral("车位设置"), [] { return windows::single<CW车位设置>(); },
                            windows::Kind::MdiChild, true);
}
