#pragma once
// Registers the fee collection windows with the menu.
void RegisterCollectionWindows();
