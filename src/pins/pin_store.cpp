#include "pins/pin_store.h"

#include <chrono>

#include "config/servers/server_identity.h"
#include "config/writes/data_files.h"
#include "pins/fingerprints.h"
#include "pins/pin_sets.h"

namespace pins {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

json::object& servers_of(json::object& document) {
  json::value& servers = document["servers"];
  if (!servers.is_object()) servers = json::object();
  return servers.get_object();
}

json::value member_or_null(const json::object& object, std::string_view name) {
  const json::value* member = object.if_contains(name);
  return member ? *member : json::value(nullptr);
}

bool seen_in(const json::object& record, std::string_view client) {
  const json::value* clients = record.if_contains("clients");
  return clients && clients->is_object() && clients->get_object().contains(client);
}

// Where the server was tested: per app, its name there and the fingerprint of the entry tested.
void note_placement(json::object& record, const ServerRef& server) {
  if (server.client.empty()) return;
  json::value& clients = record["clients"];
  if (!clients.is_object()) clients = json::object();
  clients.get_object()[server.client] = json::object{{"name", server.name}, {"entry", server.entry_fingerprint}};
}

// The tool names other servers of the app offered when last seen.
std::vector<std::string> tools_beside(const json::object& servers, const ServerRef& server) {
  std::vector<std::string> names;
  for (const auto& [key, record] : servers) {
    if (key == server.key || !record.is_object() || !seen_in(record.get_object(), server.client)) continue;
    const json::value* seen = record.get_object().if_contains("seen");
    const json::value* tools = seen && seen->is_object() ? seen->get_object().if_contains("tools") : nullptr;
    if (!tools || !tools->is_object()) continue;
    for (const auto& tool : tools->get_object()) names.emplace_back(tool.key());
  }
  return names;
}

std::string_view pin_state(const json::object& record, bool same) {
  if (!same) return "changed";
  return record.at("trusted_at").is_null() ? "new" : "same";
}

// Updates the record with the seen set and answers how it compares with the pin.
json::object compare_with_pin(json::object& record, json::object seen) {
  const json::object& pinned = record.at("pinned").as_object();
  const bool same = same_set(pinned, seen);
  json::object answer{{"state", pin_state(record, same)},
                      {"first_seen", member_or_null(record, "first_seen")},
                      {"trusted_at", member_or_null(record, "trusted_at")},
                      {"pinned_version", member_or_null(pinned, "version")},
                      {"version", member_or_null(seen, "version")},
                      {"version_changed", member_or_null(pinned, "version") != member_or_null(seen, "version")},
                      {"differences", same ? json::value(nullptr) : json::value(differences(pinned, seen))}};
  record["seen"] = std::move(seen);
  return answer;
}

json::object new_record(const ServerRef& server, const json::object& seen, std::string_view at) {
  return json::object{{"name", server.name}, {"clients", json::object()}, {"first_seen", at},
                      {"trusted_at", nullptr}, {"pinned", seen}, {"seen", seen}};
}

}  // namespace

fs::path pins_path(const fs::path& data_dir) { return data_dir / "pins.json"; }

std::string pin_key(std::string_view name, const json::value& entry) {
  std::vector<std::string> keys = config::identity_keys(entry);
  if (!keys.empty()) return keys.front();
  if (!name.empty()) return "name:" + std::string(name);
  const json::value* command = entry.is_object() ? entry.get_object().if_contains("command") : nullptr;
  const json::value* args = entry.is_object() ? entry.get_object().if_contains("args") : nullptr;
  return "command:" + canonical_json(command ? *command : json::value()) + " " + canonical_json(args ? *args : json::value());
}

std::expected<Recorded, std::string> record_test(const fs::path& data_dir, const ServerRef& server,
                                                 const json::object& details, const json::value& version,
                                                 const Scanner& scan) {
  const std::string at = utc_timestamp(std::chrono::system_clock::now());
  Recorded recorded;
  auto changed = config::change_data_document(pins_path(data_dir), pins_label, [&](config::DataDocument& data) {
    json::object& servers = servers_of(data.document);
    recorded.scan = scan(tools_beside(servers, server));
    json::object seen = tool_set_of(details, version, at);
    seen["warnings"] = recorded.scan.at("count");
    json::value& slot = servers[server.key];
    const bool known = slot.is_object() && slot.get_object().contains("pinned") && slot.get_object().at("pinned").is_object() &&
                       slot.get_object().contains("trusted_at");
    if (!known) slot = new_record(server, seen, at);
    json::object& record = slot.get_object();
    record["name"] = server.name;
    note_placement(record, server);
    recorded.pins = compare_with_pin(record, std::move(seen));
    recorded.pins["key"] = server.key;
    recorded.pins["damaged"] = data.damaged ? json::value(*data.damaged + " It was set aside and begun anew.") : json::value(nullptr);
  });
  if (!changed) return std::unexpected(changed.error());
  return recorded;
}

std::expected<void, std::string> trust_pin(const fs::path& data_dir, std::string_view key) {
  std::optional<std::string> missing;
  const std::string at = utc_timestamp(std::chrono::system_clock::now());
  auto changed = config::change_data_document(pins_path(data_dir), pins_label, [&](config::DataDocument& data) {
    json::value* record = servers_of(data.document).if_contains(key);
    if (!record || !record->is_object() || !record->get_object().contains("seen")) {
      missing = "No tools of \"" + std::string(key) + "\" have been seen yet: test the server first.";
      return;
    }
    record->get_object()["pinned"] = record->get_object().at("seen");
    record->get_object()["trusted_at"] = at;
  });
  if (!changed) return std::unexpected(changed.error());
  if (missing) return std::unexpected(*missing);
  return {};
}

std::expected<void, std::string> forget_pin(const fs::path& data_dir, std::string_view key) {
  return config::change_data_document(pins_path(data_dir), pins_label,
                                      [&](config::DataDocument& data) { servers_of(data.document).erase(key); });
}

std::string entry_fingerprint(const json::value& entry) { return hex_sha256(canonical_json(entry)); }

std::expected<json::array, std::string> last_tool_lists(const fs::path& data_dir, const std::vector<PlacedEntry>& servers) {
  auto read = config::read_data_document(pins_path(data_dir), pins_label);
  if (!read) return std::unexpected(read.error());
  const json::object& records = servers_of(read->document);
  json::array lists;
  for (const PlacedEntry& server : servers) {
    const std::string key = pin_key(server.name, server.entry);
    const json::value* record = records.if_contains(key);
    const json::value* seen = record && record->is_object() ? record->get_object().if_contains("seen") : nullptr;
    if (!seen || !seen->is_object()) {
      lists.push_back(nullptr);
      continue;
    }
    const json::value* clients = record->get_object().if_contains("clients");
    const json::value* placed = clients && clients->is_object() ? clients->get_object().if_contains(server.client) : nullptr;
    const json::value* tested = placed && placed->is_object() ? placed->get_object().if_contains("entry") : nullptr;
    json::array tools;
    if (const json::value* listed = seen->get_object().if_contains("tools"); listed && listed->is_object()) {
      for (const auto& tool : listed->get_object()) {
        const json::value* definition = tool.value().is_object() ? tool.value().get_object().if_contains("definition") : nullptr;
        if (definition && definition->is_object()) tools.push_back(*definition);
      }
    }
    lists.push_back(json::object{{"key", key},
                                 {"seen_at", member_or_null(seen->get_object(), "at")},
                                 {"older_than_entry", !tested || *tested != json::value(entry_fingerprint(server.entry))},
                                 {"warnings", member_or_null(seen->get_object(), "warnings")},
                                 {"tools", std::move(tools)}});
  }
  return lists;
}

std::expected<json::object, std::string> read_pins(const fs::path& data_dir) {
  auto read = config::read_data_document(pins_path(data_dir), pins_label);
  if (!read) return std::unexpected(read.error());
  return json::object{{"servers", servers_of(read->document)},
                      {"damaged", read->damaged ? json::value(*read->damaged) : json::value(nullptr)}};
}

}  // namespace pins
