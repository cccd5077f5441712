#include "registration/register_windows.h"

#include "shell/window_registry.h"

void RegisterRegistrationWindows()
{
}
