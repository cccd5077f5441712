#pragma once
// What the program looks like wherever a window opens: Chinese throughout
// (the default locale for calendars and dates, and the toolkit's standard
// button texts) and its own icon on every window, MDI child and dialog.
#include <QIcon>

namespace program_look {

// Sets the default locale to Chinese (China) and installs Chinese texts
// for the toolkit's standard buttons and edit menus (the toolkit's own
// translations as well, where they are installed).
void applyLocale();
// The program's icon, drawn here: a "P" on a blue square, several sizes.
QIcon icon();
// Both, and the icon as the application's: every window without an icon
// of its own shows it. Called by main() before the first window opens.
void apply();

} // namespace program_look
