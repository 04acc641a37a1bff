#pragma once
// The window opens where the user left it: its normal position and size, and whether it was
// maximised, kept in Morvane's settings ("window") when it closes. A place on a screen that is no
// longer there is not used.
#include <windows.h>

namespace shell::webview2 {

// The kept placement applied to a window not yet shown; false when there is none to use.
bool restore_placement(HWND window);

void keep_placement(HWND window);

}  // namespace shell::webview2
