#include "discounts/register_windows.h"

#include "discounts/frm停车费优惠签报.h"
#include "shell/window_registry.h"

void RegisterDiscountWindows()
{
    // Also opened by the registration window's "调整收费标准", by this name.
    windows::registerWindow(QStringLiteral("停车费优惠签报"), [] { return windows::single<frm停车费优惠签报>(); },
                            windows::Kind::MdiChild, /*hourglass*/ true);
}
