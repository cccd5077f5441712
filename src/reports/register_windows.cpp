#include "reports/register_windows.h"

#include "shell/window_registry.h"

void RegisterReportWindows()
{
}
