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

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace platform
