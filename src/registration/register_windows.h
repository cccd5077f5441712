#pragma once
// Registers the periodic registration windows with the menu.
void RegisterRegistrationWindows();
