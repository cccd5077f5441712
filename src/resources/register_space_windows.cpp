#include "resources/register_windows.h"

void RegisterSpaceWindows()
{
}
