/*
 * Binds the menu name 定期用户登记 to a factory for the CW定期车位登记 window.
 */
#include "registration/register_windows.h"

#include "registration/CW定期车位登记.h"
#include "shell/window_registry.h"

void RegisterRegistrationWindows()
{
    windows::registerWindow(QStringLiteral("定期用户登记"), [] { return windows::single<CW定期车位登记>(); });
}
