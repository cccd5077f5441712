#pragma once
// Registers the parking-resource windows with the menu.
void RegisterResourceWindows();
void RegisterMasterDataWindows();   // vehicle types, garages, tariffs
void RegisterSpaceWindows();        // the space window
