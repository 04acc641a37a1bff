#include "config/apps/targets.h"

#include "config/apps/registry.h"
#include "config/apps/scopes.h"

namespace config {

std::expected<ResolvedTarget, std::string> resolve_target(std::string_view client_key) {
  if (const ClientInfo* client = find_client(client_key)) return plain_target(*client, client_key);
  if (starts_with_scoped_app(client_key)) return resolve_scoped_target(client_key);
  return std::unexpected("Unknown client \"" + std::string(client_key) + "\"");
}

}  // namespace config
