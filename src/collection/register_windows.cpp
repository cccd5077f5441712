#include "collection/register_windows.h"

#include "collection/frm开票项目设置.h"
#include "collection/frm停车场系统接口设置.h"
#include "collection/frm停车费收费.h"
#include "shell/window_registry.h"

void RegisterCollectionWindows()
{
    windows::registerWindow(QStringLiteral("停车费收费"), [] { return windows::single<frm停车费收费>(); });
    // "开票项目设置" of the cashier's window: modal; the window reloads its
    // tax items afterwards.
    collection::gShowInvoicingItemSettings = [](QWidget *parent) {
        frm开票项目设置 settings(parent);
        settings.exec();
    };
    windows::registerWindow(QStringLiteral("接口设置"), [] { return windows::single<frm停车场系统接口设置>(); },
                            windows::Kind::Modal);
}
