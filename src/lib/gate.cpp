#include "lib/gate.h"

#include "config/apps/registry.h"
#include "config/apps/targets.h"
#include "config/writes/app_data.h"

namespace commands {

std::expected<config::ResolvedTarget, std::string> gate_and_resolve(std::string_view client_key) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  if (!config::has_access(config::read_app_settings(*data), config::store_key(client_key))) {
    return std::unexpected(std::string(access_not_granted));
  }
  return config::resolve_target(client_key);
}

}  // namespace commands
