#pragma once
// The page's bridge over WebView2's web messages. WebView2's postMessage answers nothing, so each
// call carries an id and its reply {id, ok, value} is posted back: value is the answer's JSON text
// or the message to reject with.
#include <windows.h>

#include "lib/host.h"
#include "shell/webview2/com.h"

namespace shell::webview2 {

void install_bridge(ICoreWebView2* view, HWND window, const commands::Host& host);

// On the window's thread, for the window's answer_ready message: posts the answer to the page.
void deliver_answer(ICoreWebView2* view, LPARAM answer);

}  // namespace shell::webview2
