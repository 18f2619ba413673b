#pragma once
// The fingerprint template library (libTessFpDll.so) as the pharmacist
// windows use it: loaded once by absolute path from the program's folder and
// kept loaded, its four entry points looked up by name. A missing library or
// entry point is reported once and leaves the windows usable by hand; no
// missing entry point is ever called.
#include <QString>

extern "C" {
using GetFpVersionFn = int (*)(char *);
using GetTzFn = int (*)(const unsigned char *, unsigned char *);
using GetMB3Fn = int (*)(const unsigned char *, const unsigned char *, const unsigned char *, unsigned char *);
using VerifyFingerPrintFn = int (*)(const unsigned char *, const unsigned char *, int, int);
}

struct FingerprintEntries {
    GetFpVersionFn GetFpVersion = nullptr;
    GetTzFn GetTz = nullptr;
    GetMB3Fn GetMB3 = nullptr;
    VerifyFingerPrintFn VerifyFingerPrint = nullptr;
    // True when the worker can run: a feature is made and compared.
    bool canCompare() const { return GetTz && VerifyFingerPrint; }
};

// Loads the library (the first call only) and returns its entry points;
// `failed` tells whether this call found the library or an entry point
// missing (the caller shows "Load TessFpDll.dll fail!").
FingerprintEntries LoadFingerprintLibs(bool *failed = nullptr);
// The entry points as loaded so far (all null before LoadFingerprintLibs).
FingerprintEntries fingerprintEntries();

// The folder the library is loaded from: the program's own (the
// executable's) unless set, for tests, before the first load.
void setFingerprintLibraryFolder(const QString &folder);
QString fingerprintLibraryPath();
