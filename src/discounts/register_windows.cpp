#include "discounts/register_windows.h"

#include "shell/window_registry.h"

void RegisterDiscountWindows()
{
}
