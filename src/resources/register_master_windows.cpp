#include "resources/register_windows.h"

void RegisterMasterDataWindows()
{
}
