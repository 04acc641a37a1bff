#pragma once
// What the user sees when the window can't open: one message box (and the same on standard
// error, for a terminal), then the program ends with a non-zero code.
#include <windows.h>

#include <string>

namespace shell::webview2 {

// No Edge WebView2 runtime on this PC: says so, and offers Microsoft's download page.
int report_missing_runtime();

// Any other reason the window can't open.
int report_window_failure(const std::string& reason);

// An HRESULT as the text a user can search for.
std::string hresult_text(HRESULT result);

}  // namespace shell::webview2
