#pragma once
// The window lives in a module of its own (morvane-window), loaded only when the window opens,
// so `morvane call` never loads GTK and WebKit.

namespace shell {

// Opens the application's window and runs until it closes; answers the exit code.
int run_window(int argc, char** argv);

}  // namespace shell

// The module's entry, looked up by name when the module is loaded.
extern "C" int morvane_run_window(int argc, char** argv);
