#include "platform/command_line.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

// windows.h (through wide.h) must come before shellapi.h.
#include "platform/windows/wide.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::to_utf8(words[i]));
  LocalFree(words);
  return arguments;
}

namespace {

// A windowed program starts without standard streams unless its starter handed it some (a pipe,
// a file). Run from a terminal, it borrows that terminal's console for the streams it lacks.
void borrow_parent_console() {
  bool missing = !GetStdHandle(STD_OUTPUT_HANDLE) || !GetStdHandle(STD_ERROR_HANDLE);
  if (!missing || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (_fileno(stdout) < 0) (void)std::freopen("CONOUT$", "w", stdout);
  if (_fileno(stderr) < 0) (void)std::freopen("CONOUT$", "w", stderr);
  if (_fileno(stdin) < 0) (void)std::freopen("CONIN$", "r", stdin);
}

}  // namespace

void prepare_standard_streams() {
  borrow_parent_console();
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace platform
