#pragma once
// Handing back to the suite's main program: the log-off signal file it
// watches and its main window.
#include <QByteArray>
#include <QString>

namespace suite {

// The title of the suite's main window.
inline const QString kMainWindowTitle = QStringLiteral("Quillon系统2011版");
inline const QString kSignalFileName = QStringLiteral("Command.Dll");

// "注销" and CR LF in the suite's code page (936).
QByteArray logOffSignalBytes();
// Creates or overwrites Command.Dll in the program's folder. False when the
// folder cannot be written; that is not reported further.
bool writeLogOffSignal();
// Brings the suite's main window to the front; false when there is none.
bool bringSuiteToFront();

} // namespace suite
