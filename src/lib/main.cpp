#include <iostream>
#include <string_view>
#include <vector>

#include "config/writes/app_data.h"
#include "lib/cli.h"
#include "lib/launcher.h"
#include "platform/command_line.h"
#include "platform/window_module.h"

namespace {

int open_window(int argc, char** argv) {
  auto run_window = platform::load_window_module();
  if (!run_window) {
    std::cerr << "Morvane could not open its window: " << run_window.error() << std::endl;
    return 1;
  }
  return (*run_window)(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_standard_streams();
  const std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  // The launcher starts a server for an app: it touches nothing of Morvane's own data.
  if (!args.empty() && args[0] == "run") return cli::launch(std::span(args).subspan(1));
  config::migrate_earlier_data_folder();
  bool window = args.empty() || (args.size() == 1 && args[0] == "--automation");
  if (window) return open_window(argc, argv);
  return cli::run(args);
}
