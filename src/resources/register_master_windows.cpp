/*
 * Registers the vehicle type, garage and temporary-parking tariff windows under their menu names,
 * each as a single MDI child. Only the tariff window is registered without the hourglass flag.
 */
#include "resources/register_windows.h"

#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/Frm临停计费标准设置.h"
#include "shell/window_registry.h"

void RegisterMasterDataWindows()
{
    windows::registerWindow(QStringLiteral("车型设置"), [] { return windows::single<CW车型设置>(); },
                            windows::Kind::MdiChild, /*hourglass*/ true);
    windows::registerWindow(QStringLiteral("车库设置"), [] { return windows::single<CW车库>(); },
                            windows::Kind::MdiChild, /*hourglass*/ true);
    windows::registerWindow(QStringLiteral("临停计费标准设置"), [] { return windows::single<Frm临停计费标准设置>(); },
                            windows::Kind::MdiChild, /*hourglass*/ false);
}
