#include "collection/register_windows.h"

#include "collection/frm停车费收费.h"
#include "shell/window_registry.h"

void RegisterCollectionWindows()
{
    windows::registerWindow(QStringLiteral("停车费收费"), [] { return windows::single<frm停车费收费>(); });
}
