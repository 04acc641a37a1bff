#include <string_view>
#include <vector>

#include "config/app_data.h"
#include "lib/cli.h"
#include "shell/window.h"

int main(int argc, char** argv) {
  config::migrate_earlier_data_folder();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool window = args.empty() || (args.size() == 1 && args[0] == "--automation");
  if (window) return shell::run_window(argc, argv);
  return cli::run(args);
}
