/*
 * Adds the receivable generation window CW表单生成 to the window registry under 停车费用应收生成, as an MDI
 * child opened under the hourglass.
 */
#include "receivables/register_windows.h"

#include "receivables/CW表单生成.h"
#include "shell/window_registry.h"

void RegisterReceivableWindows()
{
    windows::registerWindow(QStringLiteral("停车费用应收生成"), [] { return windows::single<CW表单生成>(); },
                            windows::Kind::MdiChild, /*hourglass*/ true);
}
