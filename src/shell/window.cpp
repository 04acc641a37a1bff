#include "shell/window.h"

#include <iostream>

namespace shell {

int run_window(int, char**) {
  std::cout << "Morvane's window is not part of this build yet; run `morvane call COMMAND [ARGS]` or `morvane --help`."
            << std::endl;
  return 0;
}

}  // namespace shell
