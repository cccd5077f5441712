#pragma once
// Registers the receivable generation windows with the menu.
void RegisterReceivableWindows();
