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
// Creates or overwrites Command.Dll in the program's folder (where the suite
// reads it). False, with the file and the reason in `error`, when it cannot
// be written; the caller reports it.
bool writeLogOffSignal(QString *error = nullptr);
// Brings the suite's main window to the front; false when there is none.
bool bringSuiteToFront();

} // namespace suite
