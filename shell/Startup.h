#pragma once
// Start-up of the main program.
#include <QString>
#include <functional>

bool NeedServerSetting();
void SetVersion(int edition, int userMode, float version);
void InitVersion();
QString GetAppCaption();
// Reads the store id into gShopId, asking for it when the stored one is not a
// number; false when the program must end.
bool ReadShopId();

// Hooks that later parts of the program fill; empty ones do nothing.
struct StartupHooks {
    std::function<void()> loadGridCols;     // after the system parameters
    std::function<void()> afterMainShown;   // navigator and reminder window
};
StartupHooks &startupHooks();

// Runs the start-up. Returns -1 when the program goes on running on its
// windows, otherwise the exit code with which it ends now.
int Main();
