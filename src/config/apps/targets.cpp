#include "config/apps/targets.h"

#include "config/apps/registry.h"
#include "config/apps/scopes.h"

namespace config {

// The key is read once: its app's row is looked up by the part before the first ":", and the
// rest, when there is one, names a scope of that row's.
std::expected<ResolvedTarget, std::string> resolve_target(std::string_view client_key) {
  const std::size_t colon = client_key.find(':');
  const ClientInfo* client = find_client(client_key.substr(0, colon));
  if (client && colon == std::string_view::npos) return plain_target(*client, client_key);
  if (client && !client->project_file.empty()) return resolve_scoped_target(*client, client_key);
  return std::unexpected("Unknown client \"" + std::string(client_key) + "\"");
}

}  // namespace config
