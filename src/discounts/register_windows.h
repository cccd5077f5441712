#pragma once
// Registers the discount requests and approval windows with the menu.
void RegisterDiscountWindows();
