#pragma once

namespace shell {

// Opens the application's window and runs until it closes; answers the exit code.
int run_window(int argc, char** argv);

}  // namespace shell
