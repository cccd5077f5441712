#include "collection/register_windows.h"

#include "collection/frm停车场系统接口设置.h"
#include "collection/frm停车费收费.h"
#include "shell/window_registry.h"

void RegisterCollectionWindows()
{
    windows::registerWindow(QStringLiteral("停车费收费"), [] { return windows::single<frm停车费收费>(); });
    windows::registerWindow(QStringLiteral("接口设置"), [] { return windows::single<frm停车场系统接口设置>(); },
                            windows::Kind::Modal);
}
