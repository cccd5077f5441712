/*
 * Registers the two collection report windows by their titles, each with a factory that asks
 * windows::single for its form class.
 */
#include "reports/register_windows.h"

#include "reports/frm车位应收帐款收款情况.h"
#include "reports/frm车位收款明细统计.h"
#include "shell/window_registry.h"

void RegisterReportWindows()
{
    windows::registerWindow(QStringLiteral("车位应收帐款收款情况"),
                            [] { return windows::single<frm车位应收帐款收款情况>(); });
    windows::registerWindow(QStringLiteral("车位收款明细统计"), [] { return windows::single<frm车位收款明细统计>(); });
}
