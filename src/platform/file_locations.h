#pragma once
#include <QString>

// Where the program's own files live. Read-only assets ("MDI.BMP", pictures)
// sit beside the program; files the program writes ("Command.Dll", remembered
// choices, ".Cfg", "Temp") live in the user's data folder, under the same names.
namespace locations {

QString programFolder();              // folder of the running executable
QString asset(const QString &name);   // a read-only file beside the program
QString dataFolder();                 // writable folder, created on demand
QString dataFile(const QString &name);
QString programBaseName();            // executable name without extension

// Tests point the writable folder at a temporary one.
void setDataFolder(const QString &folder);
void setProgramFolder(const QString &folder);

} // namespace locations
