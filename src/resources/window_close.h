#pragma once
class QWidget;

// Closes a working window together with the main window's frame around it
// (its QMdiSubWindow), so that no empty frame stays behind and the menu
// opens a fresh single instance next time. A window shown on its own is
// simply closed.
void CloseWithFrame(QWidget *window);
