#pragma once
// The window's own messages: work that other threads hand to the window's thread.
#include <windows.h>

namespace shell::webview2 {

enum WindowMessage : UINT {
  answer_ready = WM_APP + 1,    // lParam: a bridge answer to post to the page (bridge.h)
  choose_folder = WM_APP + 2,   // lParam: the folder question (folder_picker.h)
};

}  // namespace shell::webview2
