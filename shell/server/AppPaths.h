#pragma once
#include <QString>

// The program folder holds "Velmora.Ini", "Error.txt", the exchange folders,
// pictures and backups. It is the executable's folder unless CORVALIS_HOME
// names another (tests always point it at a fresh folder).
QString programFolder();
// Embedded store databases live in "data" below the program folder.
QString dataFolder();
// Creates the data folder when it is missing, readable by its owner alone
// (it holds the store databases); false when it cannot be made.
bool makeDataFolder();
// Full path of a file in the program folder.
QString programFile(const QString &name);
