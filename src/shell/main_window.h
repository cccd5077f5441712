#pragma once
// Shows the main window (created on first use) and brings it to the front.
void ShowMainWindow();
