#pragma once
#include <QString>

// The program folder holds "Velmora.Ini", "Error.txt", the exchange folders,
// pictures and backups. It is the executable's folder unless CORVALIS_HOME
// names another (tests always point it at a fresh folder).
QString programFolder();
// Embedded store databases live in "data" below the program folder.
QString dataFolder();
// Full path of a file in the program folder.
QString programFile(const QString &name);
