#include "config/writes/data_folder.h"

#include "app_identity.h"
#include "platform/known_folders.h"

namespace config {

std::expected<std::filesystem::path, std::string> app_data_dir() {
  auto roaming = platform::roaming_app_data();
  if (!roaming) return std::unexpected(roaming.error());
  return *roaming / std::string(app_identity::identifier);
}

}  // namespace config
