#pragma once
// Start-up of the main program.
#include <QString>
#include <functional>

bool NeedServerSetting();
void SetVersion(int edition, int userMode, float version);
void InitVersion();
QString GetAppCaption();
// The version line of the splash and About windows: user mode, edition,
// "  版本号：" and the version.
QString GetVersionLabel();
// The registry name of the edition's reminder window.
QString dailyTipWindow();
// Reads the store id into gShopId, asking for it when the stored one is not a
// number; false when the program must end.
bool ReadShopId();

// Hooks that later parts of the program fill; empty ones do nothing.
class Connection;

struct StartupHooks {
    std::function<void()> loadGridCols;     // after the system parameters
    std::function<void()> afterMainShown;   // after the navigator, before the reminder window
    // Every start, once the store database is up to date, in the migration's
    // transaction and while other workstations wait: rows that must be written
    // exactly once (the demo store of "--demo").
    std::function<void(Connection &)> storeReady;
};
StartupHooks &startupHooks();

// Runs the start-up. Returns -1 when the program goes on running on its
// windows, otherwise the exit code with which it ends now.
int Main();
