#pragma once
#include <functional>

// Ending the program "at once" (Cancel at log-in, a failed connection, "退出").
// Tests install a handler so that nothing really exits.
namespace app_control {
void endProgram();
bool endRequested();
void setEndHandler(std::function<void()> handler);   // empty: the default
void resetEndRequested();
} // namespace app_control
