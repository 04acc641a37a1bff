#pragma once
// The window lives in a module of its own (morvane-window.dll), loaded only when the window
// opens, so `morvane call` never loads WebView2.

// The module's entry, looked up by name when the module is loaded.
extern "C" __declspec(dllexport) int morvane_run_window(int argc, char** argv);
