#pragma once
// Registers the windows of every subsystem with the window registry, so the
// main window, toolbar and navigator can open them by name.
void registerAllWindows();
