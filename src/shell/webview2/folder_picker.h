#pragma once
// "Choose a project folder", asked with the system's folder dialog on the window's thread while
// the command that asks waits on its own thread.
#include <windows.h>

#include <optional>
#include <string>

namespace shell::webview2 {

// From any thread but the window's: asks and waits for the answer.
std::optional<std::string> choose_folder_from_worker(HWND window);

// On the window's thread, for the window's choose_folder message.
void answer_folder_question(HWND window, LPARAM question);

}  // namespace shell::webview2
