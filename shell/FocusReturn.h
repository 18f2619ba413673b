#pragma once

// After a dialog, a message box or a picker closes, the window it stood over
// takes the keyboard again. On a display without a window manager (the
// headless start over VNC) nothing else hands it back: keys still reached the
// focused control, but no window was active, so its Alt letters did nothing.
// Installed once for the whole program.
void returnFocusAfterDialogs();
