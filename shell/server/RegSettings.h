#pragma once
// The per-user settings area of application "Corvalis" (the connection values
// and "ShowTip"). Section and value names are matched without regard to case.
// The file can hold database passwords, so it is kept readable by its owner only.
#include <QString>

namespace RegSettings {
// Path of the per-user settings file.
QString filePath();
// The stored text, or `def` when the value is missing.
QString read(const QString &section, const QString &value, const QString &def = QString());
bool contains(const QString &section, const QString &value);
// Writes under the given spelling, replacing any other spelling of the same name.
void write(const QString &section, const QString &value, const QString &data);
}

// Reads a value by root-key name, key path and value name. Only the current
// user's area of this application exists here; every other key reads as
// missing. `type` is left untouched for an unknown root and set to -1 when a
// read fails.
QString GetRegValue(const QString &rootKey, const QString &keyPath, const QString &valueName, int &type);
