#pragma once
// The title bar follows the system's light or dark app mode, as Windows' own apps do.
#include <windows.h>

namespace shell::webview2 {

// Applies the current mode; called once the window exists and again when the system's
// colour settings change (WM_SETTINGCHANGE "ImmersiveColorSet").
void follow_system_theme(HWND window);

}  // namespace shell::webview2
