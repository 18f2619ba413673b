#pragma once
// The template library as the attendance window loads it: by absolute path
// from the program's folder, never by a search path.
#include "AttendanceThread.h"

#include <QString>

// Loads libTessFpDll.so once for the process; false (with the box's text in
// `failure`) when the library or one of its four entry points is missing.
bool LoadFingerprintLibs(FingerFunctions &out, QString &failure);
// Tests only: the folder the library is loaded from.
void setFingerLibsFolder(const QString &folder);
