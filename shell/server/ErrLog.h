#pragma once
#include <QString>
#include <QStringList>

// Appends one entry to "Error.txt" in the program folder. Pass the database
// errors of the connection when there were any (an empty list writes no
// database section); pass no list at all when the error was not a database one.
// Never throws.
void WriteErrLog(const QString &module, const QString &routine, const QString &errText,
                 const QStringList *dbErrors = nullptr);
