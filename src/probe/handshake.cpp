#include "probe/handshake.h"

#include "app_identity.h"
#include "config/json_writer.h"

namespace probe {
namespace {

namespace json = boost::json;

constexpr std::string_view protocol_version = "2025-06-18";

const json::value* member_at(const json::value& value, std::initializer_list<std::string_view> path) {
  const json::value* current = &value;
  for (std::string_view key : path) {
    if (!current->is_object()) return nullptr;
    current = current->get_object().if_contains(key);
    if (!current) return nullptr;
  }
  return current;
}

std::optional<std::string> text_at(const json::value& value, std::initializer_list<std::string_view> path) {
  const json::value* found = member_at(value, path);
  if (!found || !found->is_string()) return std::nullopt;
  return std::string(found->get_string());
}

std::vector<std::string> tool_names(const json::value& answer) {
  std::vector<std::string> names;
  const json::value* tools = member_at(answer, {"result", "tools"});
  if (!tools || !tools->is_array()) return names;
  for (const auto& tool : tools->get_array()) {
    if (auto name = text_at(tool, {"name"})) names.push_back(*name);
  }
  return names;
}

}  // namespace

TestOutcome failed_outcome(std::string message) {
  TestOutcome outcome;
  outcome.error = std::move(message);
  return outcome;
}

json::object initialize_request() {
  return json::object{
      {"jsonrpc", "2.0"},
      {"id", 1},
      {"method", "initialize"},
      {"params", json::object{{"protocolVersion", protocol_version},
                              {"capabilities", json::object()},
                              {"clientInfo", json::object{{"name", "morvane"}, {"version", app_identity::version}}}}}};
}

json::object initialized_notification() {
  return json::object{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
}

json::object tools_list_request() {
  return json::object{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}, {"params", json::object()}};
}

bool is_answer(const json::value& message, std::int64_t id) {
  const json::value* found = member_at(message, {"id"});
  if (!found) return false;
  if (found->is_int64()) return found->get_int64() == id;
  return found->is_uint64() && id >= 0 && found->get_uint64() == static_cast<std::uint64_t>(id);
}

TestOutcome run_handshake(const Exchange& exchange) {
  TestOutcome outcome;
  auto initialized = exchange(initialize_request(), 1);
  if (!initialized) {
    outcome.error = initialized.error();
    return outcome;
  }
  const json::value& answer = **initialized;
  if (const json::value* error = member_at(answer, {"error"})) {
    outcome.error = "Server rejected initialize: " + config::to_compact_json(*error);
    return outcome;
  }
  outcome.ok = true;
  outcome.server_name = text_at(answer, {"result", "serverInfo", "name"});
  outcome.server_version = text_at(answer, {"result", "serverInfo", "version"});
  (void)exchange(initialized_notification(), std::nullopt);
  if (member_at(answer, {"result", "capabilities", "tools"})) {
    auto listed = exchange(tools_list_request(), 2);
    if (listed && *listed) outcome.tools = tool_names(**listed);
  }
  return outcome;
}

}  // namespace probe
