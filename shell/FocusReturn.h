#pragma once

// A window manager gives the keyboard to a window that opens and hands it
// back to the window beneath when one closes. On a display without one (an X
// server with nothing managing it) nobody does: keys still reached the
// focused control, but no window was active, so its Alt letters did nothing
// and a window that opened got no keys until clicked. Installed once for the
// whole program, this does that work itself, and only while no window manager
// runs, so under one it never takes the keyboard from another program.
void returnFocusAfterDialogs();

// Whether a window manager runs on the program's display: on X, the root
// window names a live window manager's check window (_NET_SUPPORTING_WM_CHECK,
// which the check window names again); a Wayland compositor always manages
// its windows; other platforms (offscreen) have none.
bool windowManagerRuns();
