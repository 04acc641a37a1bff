#include "system/secrets/moving.h"

#include <boost/json/object.hpp>

#include "config/editing.h"
#include "config/formats/json/json_writer.h"
#include "config/listing.h"
#include "config/writes/backup_files.h"
#include "platform/files.h"
#include "platform/keyring.h"

namespace secrets {
namespace {

namespace json = boost::json;

std::expected<json::object, std::string> entry_of(const config::ResolvedTarget& target, std::string_view name) {
  auto servers = config::list_servers(target);
  if (!servers) return std::unexpected(servers.error());
  for (const auto& server : *servers) {
    if (server.get_object().at("name").get_string() == name) return server.get_object().at("entry").get_object();
  }
  return std::unexpected("Server \"" + std::string(name) + "\" not found");
}

// The plain value each variable holds in the entry's environment, in the order asked.
std::expected<std::vector<std::string>, std::string> values_to_move(const json::object& entry,
                                                                    const std::vector<SecretUse>& moves) {
  if (!entry.contains("command")) {
    return std::unexpected(std::string("Only a server Morvane starts (with a command) can take its secrets from the keyring."));
  }
  const json::value* env = entry.if_contains("env");
  std::vector<std::string> values;
  for (const auto& move : moves) {
    if (!valid_variable_name(move.variable) || !valid_secret_name(move.secret)) {
      return std::unexpected("\"" + move.secret + "\" can't name a secret for " + move.variable + ".");
    }
    const json::value* value = env && env->is_object() ? env->get_object().if_contains(move.variable) : nullptr;
    if (!value || !value->is_string() || value->get_string().empty()) {
      return std::unexpected("The server's environment holds no value for " + move.variable + ".");
    }
    values.emplace_back(value->get_string());
  }
  return values;
}

// Stores each value; answers the names it newly stored (a name holding the same value already is reused).
std::expected<std::vector<std::string>, std::string> store_all(const std::vector<SecretUse>& moves,
                                                               const std::vector<std::string>& values) {
  std::vector<std::string> stored;
  auto take_back = [&stored] {
    for (const auto& name : stored) (void)platform::delete_keyring_secret(name);
  };
  for (std::size_t i = 0; i < moves.size(); ++i) {
    auto existing = platform::read_keyring_secret(moves[i].secret);
    if (existing && *existing && **existing == values[i]) continue;
    std::expected<void, std::string> written;
    if (!existing) {
      written = std::unexpected(existing.error());
    } else if (*existing) {
      written = std::unexpected("The keyring already holds another value named \"" + moves[i].secret +
                                "\": choose another name.");
    } else {
      written = platform::write_keyring_secret(moves[i].secret, values[i]);
    }
    if (!written) {
      take_back();
      return std::unexpected(written.error());
    }
    stored.push_back(moves[i].secret);
  }
  return stored;
}

// The entry without the moved variables, started by the launcher (added to its secrets when it
// already runs through it).
json::object launched_entry(json::object entry, const std::vector<SecretUse>& moves, const std::string& launcher) {
  json::object& env = entry.at("env").get_object();
  for (const auto& move : moves) env.erase(move.variable);
  if (env.empty()) entry.erase("env");
  Launch launch;
  if (auto existing = launch_of_entry(entry)) {
    launch = std::move(*existing);
  } else {
    launch.command = entry.at("command").get_string();
    if (const json::value* args = entry.if_contains("args"); args && args->is_array()) {
      for (const auto& arg : args->get_array()) {
        if (arg.is_string()) launch.arguments.emplace_back(arg.get_string());
      }
    }
  }
  launch.secrets.insert(launch.secrets.end(), moves.begin(), moves.end());
  entry["command"] = launcher;
  json::array args;
  for (auto& arg : launch_arguments(launch)) args.emplace_back(std::move(arg));
  entry["args"] = std::move(args);
  return entry;
}

// A value is found in a backup as written, or as a JSON string escapes it.
bool holds_any(std::string_view text, const std::vector<std::string>& values) {
  for (const auto& value : values) {
    const std::string escaped = config::to_compact_json(json::value(value));
    if (text.find(value) != text.npos || text.find(escaped.substr(1, escaped.size() - 2)) != text.npos) return true;
  }
  return false;
}

std::vector<std::string> backups_holding(const config::ResolvedTarget& target, const std::vector<std::string>& values) {
  std::vector<std::string> holding;
  auto backups = config::list_backup_files(target.backups_dir);
  if (!backups) return holding;
  for (const auto& backup : *backups) {
    const std::string_view name = backup.get_object().at("file_name").get_string();
    auto bytes = platform::read_file(target.backups_dir / std::string(name));
    if (bytes && *bytes && holds_any((*bytes)->view(), values)) holding.emplace_back(name);
  }
  return holding;
}

}  // namespace

std::expected<Moved, std::string> move_to_keyring(const config::ResolvedTarget& target, std::string_view server,
                                                  const std::vector<SecretUse>& moves, const std::string& launcher) {
  if (moves.empty()) return std::unexpected(std::string("Choose at least one secret to move."));
  auto entry = entry_of(target, server);
  if (!entry) return std::unexpected(entry.error());
  auto values = values_to_move(*entry, moves);
  if (!values) return std::unexpected(values.error());
  auto stored = store_all(moves, *values);
  if (!stored) return std::unexpected(stored.error());
  auto servers = config::save_server(target, server, server, launched_entry(std::move(*entry), moves, launcher));
  if (!servers) {
    for (const auto& name : *stored) (void)platform::delete_keyring_secret(name);
    return std::unexpected(servers.error());
  }
  return Moved{std::move(*servers), backups_holding(target, *values)};
}

}  // namespace secrets
