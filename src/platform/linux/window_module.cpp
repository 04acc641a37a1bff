#include "platform/window_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "app_identity.h"

namespace platform {

std::expected<WindowEntry, std::string> load_window_module() {
  std::error_code ec;
  const auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  std::string error = "the window module was not found";
  // Beside the executable in the build folder; where the install put it otherwise.
  for (const auto& path :
       {folder / "morvane-window.so", folder / app_identity::window_module_dir_from_bin / "morvane-window.so"}) {
    if (!std::filesystem::exists(path, ec)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      error = dlerror();
      continue;
    }
    if (void* entry = dlsym(module, "morvane_run_window")) return reinterpret_cast<WindowEntry>(entry);
    error = dlerror();
  }
  return std::unexpected(error);
}

}  // namespace platform
