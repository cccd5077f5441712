/*
 * Registers the master-data windows first, then the space window.
 */
#include "resources/register_windows.h"

void RegisterResourceWindows()
{
    RegisterMasterDataWindows();
    RegisterSpaceWindows();
}
