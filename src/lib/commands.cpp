#include "lib/commands.h"

#include <array>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/copying.h"
#include "config/editing.h"
#include "config/enabling.h"
#include "config/formats/documents.h"
#include "config/listing.h"
#include "config/overview.h"
#include "config/server_sets.h"
#include "config/setups/setup_export.h"
#include "config/setups/setup_file.h"
#include "config/setups/setup_import.h"
#include "config/setups/setup_paths.h"
#include "config/writes/app_data.h"
#include "config/projects.h"
#include "config/restoring.h"
#include "config/servers/vscode_inputs.h"
#include "config/writes/backup_files.h"
#include "lib/gate.h"
#include "lib/runs.h"
#include "lib/sessions.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/launching.h"
#include "platform/loopback.h"
#include "platform/stop_scope.h"
#include "pins/pin_store.h"
#include "pins/test_review.h"
#include "probe/test_server.h"
#include "system/client_status.h"
#include "system/connection_status.h"
#include "system/logs.h"
#include "system/registry/registry_adding.h"
#include "system/registry/registry_fetch.h"
#include "system/registry/registry_origins.h"
#include "system/registry/registry_servers.h"
#include "system/restart.h"
#include "system/secrets/keyring_secrets.h"
#include "system/secrets/moving.h"

namespace commands {
namespace {

namespace json = boost::json;
using enum ArgType;

constexpr std::span<const ArgSpec> none_taken{};
constexpr ArgSpec client_only[] = {{"client", string}};
constexpr ArgSpec set_access_args[] = {{"client", string}, {"allowed", boolean}};
constexpr ArgSpec set_enabled_args[] = {{"client", string}, {"name", string}, {"enabled", boolean}};
constexpr ArgSpec save_server_args[] = {
    {"client", string}, {"originalName", string_or_null}, {"name", string}, {"entry", any}};
constexpr ArgSpec import_servers_args[] = {{"client", string}, {"servers", object}};
constexpr ArgSpec client_and_name[] = {{"client", string}, {"name", string}};
constexpr ArgSpec backup_file_args[] = {{"client", string}, {"fileName", string}};
constexpr ArgSpec test_server_args[] = {{"entry", any},
                                        {"signIn", optional_boolean},
                                        {"runId", optional_string},
                                        {"sessionId", optional_string},
                                        {"client", optional_string},
                                        {"name", optional_string},
                                        {"clientId", optional_string},
                                        {"clientSecret", optional_string}};
constexpr ArgSpec call_tool_args[] = {{"entry", any},           {"tool", string},
                                      {"arguments", optional_object}, {"signIn", optional_boolean},
                                      {"client", optional_string},    {"inputPolicy", optional_string},
                                      {"clientId", optional_string},  {"clientSecret", optional_string},
                                      {"runId", optional_string},     {"sessionId", optional_string}};
constexpr ArgSpec key_only[] = {{"key", string}};
constexpr ArgSpec servers_only[] = {{"servers", array}};
constexpr ArgSpec run_id_only[] = {{"runId", string}};
constexpr ArgSpec session_id_only[] = {{"sessionId", string}};
constexpr ArgSpec answer_question_args[] = {
    {"runId", string}, {"questionId", whole_number}, {"action", string}, {"content", optional_object}};
constexpr ArgSpec convert_entry_args[] = {{"client", string}, {"entry", any}};
constexpr ArgSpec copy_server_args[] = {{"from", string},          {"name", string}, {"as", optional_string},
                                        {"to", string_array},      {"dryRun", optional_boolean},
                                        {"replace", optional_boolean}, {"keepOff", optional_boolean},
                                        {"entry", optional_object}};
constexpr ArgSpec name_only[] = {{"name", string}};
constexpr ArgSpec connection_status_args[] = {{"names", string_array}, {"sinceMs", whole_number}};
constexpr ArgSpec app_id_only[] = {{"appId", string}};
constexpr ArgSpec forget_project_args[] = {{"appId", string}, {"path", string}};
constexpr ArgSpec vscode_inputs_args[] = {{"client", string}, {"inputs", array}};
constexpr ArgSpec registry_search_args[] = {{"query", optional_string},
                                            {"cursor", optional_string},
                                            {"limit", optional_whole_number},
                                            {"includeInactive", optional_boolean},
                                            {"runId", optional_string}};
constexpr ArgSpec registry_server_args[] = {{"name", string}, {"version", optional_string}};
constexpr ArgSpec registry_entry_args[] = {{"name", string},   {"version", string},           {"choice", string},
                                           {"values", object}, {"as", optional_string},      {"fromVariables", optional_string_array}};
constexpr ArgSpec registry_add_args[] = {{"name", string},         {"version", string},
                                         {"choice", string},       {"values", object},
                                         {"to", string_array},     {"as", optional_string},
                                         {"dryRun", optional_boolean}, {"replace", optional_boolean},
                                         {"fromVariables", optional_string_array}, {"previewed", optional_object}};
constexpr ArgSpec registry_address_args[] = {{"url", string_or_null}};
constexpr ArgSpec save_set_args[] = {{"name", string}, {"servers", array}};
constexpr ArgSpec switch_set_args[] = {{"name", string}, {"enabled", boolean}};
constexpr ArgSpec export_setup_args[] = {
    {"servers", optional_string_array}, {"projectBase", optional_string}, {"path", optional_string}};
constexpr ArgSpec import_setup_args[] = {{"path", optional_string},      {"text", optional_string},
                                         {"dryRun", optional_boolean},   {"projectBase", optional_string},
                                         {"answers", optional_object},   {"conflicts", optional_object},
                                         {"pathMap", optional_object},   {"only", optional_string_array}};
constexpr ArgSpec set_secret_args[] = {{"name", string}, {"value", string}};
constexpr ArgSpec rename_secret_args[] = {{"from", string}, {"to", string}};
constexpr ArgSpec move_to_keyring_args[] = {{"client", string}, {"name", string}, {"secrets", array}};
constexpr ArgSpec delete_backups_args[] = {{"client", string}, {"fileNames", string_array}};

template <typename T>
Outcome answer(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json::value(std::move(*result));
}

Outcome done(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json::value(nullptr);
}

// A change answers the target's servers as they now are: the page shows them without asking again.
Outcome with_servers(std::expected<json::array, std::string> servers) {
  if (!servers) return std::unexpected(std::move(servers.error()));
  return json::value(json::object{{"servers", std::move(*servers)}});
}

std::string_view text(const Call& call, std::string_view name) { return call.args.at(name).get_string(); }

Outcome client_status(const Call& call) {
  return answer(system_services::client_status(text(call, "client"), *call.target));
}

Outcome set_access(const Call& call) {
  return done(system_services::set_access(text(call, "client"), call.args.at("allowed").get_bool()));
}

Outcome list_servers(const Call& call) { return answer(config::list_servers(*call.target)); }

// What opening an app shows first, each file read once: its status and, with consent, its
// servers (or why they can't be read), Claude Code's scopes and the app's project folders.
Outcome open_client(const Call& call) {
  const std::string_view key = text(call, "client");
  auto status = system_services::client_status(key, *call.target);
  if (!status) return std::unexpected(std::move(status.error()));
  json::object opened{{"status", *status}};
  if (!status->at("access_granted").get_bool()) return json::value(std::move(opened));
  const config::ClientInfo& client = *config::client_of_key(key);
  // ~/.claude.json holds Claude Code's user and local servers and its scopes: one read for both.
  std::optional<json::object> settings;
  if (client.id == "claude-code") {
    if (auto read = config::read_config_document(config::claude_code_settings_path(), config::label::config_file)) {
      settings = std::move(*read);
    }
  }
  auto servers = settings && call.target->config_path == config::claude_code_settings_path()
                     ? config::list_servers_in(*call.target, *settings)
                     : config::list_servers(*call.target);
  if (servers) {
    opened["servers"] = std::move(*servers);
  } else {
    opened["error"] = servers.error();
  }
  if (settings) opened["scopes"] = config::claude_code_scopes_in(*settings);
  if (client.id != "claude-code" && config::relative_project_file(client.id)) {
    if (auto projects = config::app_projects(client.id)) opened["projects"] = std::move(*projects);
  }
  return json::value(std::move(opened));
}

Outcome set_enabled(const Call& call) {
  return with_servers(config::set_enabled(*call.target, text(call, "name"), call.args.at("enabled").get_bool()));
}

Outcome save_server(const Call& call) {
  const json::value* original = call.args.if_contains("originalName");
  std::optional<std::string_view> original_name;
  if (original && original->is_string()) original_name = original->get_string();
  return with_servers(config::save_server(*call.target, original_name, text(call, "name"), call.args.at("entry")));
}

Outcome import_servers(const Call& call) {
  auto imported = config::import_servers(*call.target, call.args.at("servers").get_object());
  if (!imported) return std::unexpected(std::move(imported.error()));
  return json::value(json::object{{"results", std::move(imported->results)}, {"servers", std::move(imported->servers)}});
}

Outcome delete_server(const Call& call) { return with_servers(config::delete_server(*call.target, text(call, "name"))); }

// The entry as the client's file will hold it, with what its shape can't express, for the
// review before a server is added.
Outcome convert_entry(const Call& call) {
  std::string_view key = text(call, "client");
  const config::ClientInfo* client = config::client_of_key(key);
  auto converted = config::to_app_entry(call.target->dialect, client ? client->display_name : key, call.args.at("entry"));
  json::array warnings;
  for (auto& warning : converted.warnings) warnings.emplace_back(std::move(warning));
  return json::value(json::object{{"entry", std::move(converted.entry)}, {"warnings", std::move(warnings)}});
}

bool flag(const Call& call, std::string_view name) {
  const json::value* value = call.args.if_contains(name);
  return value && value->get_bool();
}

// Each target of a copy is gated on its own: one without consent fails alone, the others are still copied.
std::expected<config::ResolvedTarget, std::string> resolve_with_consent(std::string_view key) {
  const config::ClientInfo* client = config::client_of_key(key);
  if (!client) return std::unexpected("Unknown client \"" + std::string(key) + "\"");
  auto target = gate_and_resolve(key);
  if (!target && target.error() == access_not_granted) {
    const std::string app(client->display_name);
    return std::unexpected("Morvane may not change " + app + "'s servers yet: open " + app + " and allow access first.");
  }
  return target;
}

Outcome copy_server(const Call& call) {
  config::CopyRequest request{std::string(text(call, "from")), std::string(text(call, "name")), std::nullopt, {},
                              flag(call, "dryRun"), flag(call, "replace"), flag(call, "keepOff"), std::nullopt};
  if (const json::value* as = call.args.if_contains("as")) request.as = std::string(as->get_string());
  for (const auto& key : call.args.at("to").get_array()) request.to.emplace_back(key.get_string());
  if (const json::value* entry = call.args.if_contains("entry")) request.entry = *entry;
  return answer(config::copy_server(*call.target, request, resolve_with_consent));
}

Outcome list_backups(const Call& call) { return answer(config::list_backup_files(call.target->backups_dir)); }

// The sign-in address goes to the browser; for automated tests (MORVANE_BROWSER=http) it is
// fetched instead, following its redirects back to the waiting listener.
probe::SignInOptions sign_in_options(const Call& call) {
  probe::SignInOptions sign_in{flag(call, "signIn"), "", platform::open_in_browser,
                               platform::environment_variable("MORVANE_BROWSER") == "http",
                               call.host ? call.host->tell_user : nullptr};
  if (const json::value* client = call.args.if_contains("client")) {
    if (const config::ClientInfo* info = config::client_of_key(client->get_string())) {
      sign_in.app_name = std::string(info->display_name);
    }
  }
  if (const json::value* id = call.args.if_contains("clientId")) sign_in.client_id = std::string(id->get_string());
  if (const json::value* session = call.args.if_contains("sessionId")) sign_in.memory = session_memory(session->get_string());
  if (const json::value* secret = call.args.if_contains("clientSecret")) sign_in.client_secret = std::string(secret->get_string());
  return sign_in;
}

std::optional<std::string> optional_text(const Call& call, std::string_view name) {
  const json::value* value = call.args.if_contains(name);
  return value && value->is_string() ? std::optional<std::string>(value->get_string()) : std::nullopt;
}

// The page's id for a run, by which a Cancel finds it.
std::string run_id(const Call& call) {
  const json::value* id = call.args.if_contains("runId");
  return id ? std::string(id->get_string()) : std::string();
}

probe::TestLimits limits_of(const CancellableRun& run) {
  probe::TestLimits limits;
  limits.stop = run.stop();
  return limits;
}

// A working server's tools are compared with its pin and scanned, both on this computer.
Outcome test_server(const Call& call) {
  CancellableRun run(run_id(call));
  json::object result = probe::test_server(call.args.at("entry"), limits_of(run), sign_in_options(call));
  const json::value& entry = call.args.at("entry");
  const std::string name = optional_text(call, "name").value_or("");
  const pins::ServerRef server{pins::pin_key(name, entry), name, optional_text(call, "client").value_or(""),
                               pins::entry_fingerprint(entry)};
  if (auto data = config::app_data_dir()) {
    pins::review_test(result, *data, server);
  } else if (result.at("ok").as_bool()) {
    result["pins"] = json::object{{"state", "unavailable"}, {"key", server.key}, {"error", data.error()}};
  }
  return json::value(std::move(result));
}

Outcome server_pins(const Call&) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return answer(pins::read_pins(*data));
}

// What each server listed costs in context, from the tools its last test saw: no server is started.
Outcome last_tool_lists(const Call& call) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::vector<pins::PlacedEntry> servers;
  for (const auto& item : call.args.at("servers").get_array()) {
    const json::object* server = item.if_object();
    const json::value* client = server ? server->if_contains("client") : nullptr;
    const json::value* name = server ? server->if_contains("name") : nullptr;
    const json::value* entry = server ? server->if_contains("entry") : nullptr;
    if (!client || !client->is_string() || !name || !name->is_string() || !entry) {
      return std::unexpected(std::string("Invalid arguments for last_tool_lists: each server is {client, name, entry}"));
    }
    servers.push_back({std::string(client->get_string()), std::string(name->get_string()), *entry});
  }
  return answer(pins::last_tool_lists(*data, servers));
}

Outcome trust_server_pin(const Call& call) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  if (auto trusted = pins::trust_pin(*data, text(call, "key")); !trusted) return std::unexpected(trusted.error());
  return server_pins(call);
}

Outcome forget_server_pin(const Call& call) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  if (auto forgotten = pins::forget_pin(*data, text(call, "key")); !forgotten) return std::unexpected(forgotten.error());
  return server_pins(call);
}

Outcome cancel(const Call& call) {
  commands::cancel_run(text(call, "runId"));
  return json::value(nullptr);
}

// A server's questions during the call are declined unless the caller accepts their defaults,
// or asks the user through run_question and answer_question ("ask", with a runId).
Outcome call_tool(const Call& call) {
  probe::ToolCall tool{std::string(text(call, "tool")), {}, probe::InputPolicy::decline, nullptr};
  if (const json::value* arguments = call.args.if_contains("arguments")) tool.arguments = arguments->get_object();
  const std::string id = run_id(call);
  if (const json::value* policy = call.args.if_contains("inputPolicy")) {
    const std::string_view chosen = policy->get_string();
    if (chosen == "accept-defaults") {
      tool.policy = probe::InputPolicy::accept_defaults;
    } else if (chosen == "ask" && !id.empty()) {
      tool.policy = probe::InputPolicy::ask;
    } else if (chosen != "decline") {
      return std::unexpected(std::string(
          "Invalid arguments for call_tool: inputPolicy is \"decline\", \"accept-defaults\" or \"ask\" (with a runId)"));
    }
  }
  CancellableRun run(id);
  if (tool.policy == probe::InputPolicy::ask) tool.ask = [&run](const json::object& params) { return run.ask(params); };
  return json::value(probe::call_tool(call.args.at("entry"), tool, limits_of(run), sign_in_options(call)));
}

// Waits a while for the run's next question, so the page needn't ask again and again.
Outcome run_question(const Call& call) { return commands::next_question(text(call, "runId"), std::chrono::seconds(20)); }

Outcome forget_session(const Call& call) {
  commands::forget_session(text(call, "sessionId"));
  return json::value(nullptr);
}

Outcome answer_question(const Call& call) {
  json::object answer{{"action", text(call, "action")}};
  if (const json::value* content = call.args.if_contains("content")) answer["content"] = *content;
  commands::answer_question(text(call, "runId"), call.args.at("questionId").to_number<std::int64_t>(), std::move(answer));
  return json::value(nullptr);
}

Outcome read_server_log(const Call& call) {
  return answer(system_services::read_log_tail(text(call, "name"), system_services::shown_log_bytes));
}

Outcome restart_claude(const Call&) { return answer(system_services::restart_claude()); }

Outcome claude_connection_status(const Call& call) {
  std::vector<std::string> names;
  for (const auto& name : call.args.at("names").get_array()) names.emplace_back(name.get_string());
  return system_services::claude_connection_status(names, call.args.at("sinceMs").to_number<std::uint64_t>());
}

Outcome reveal_config(const Call& call) { return done(system_services::reveal_config(*call.target)); }

Outcome reveal_backups(const Call& call) { return done(system_services::reveal_backups(*call.target)); }

Outcome claude_code_scopes(const Call&) { return answer(config::claude_code_scopes()); }

Outcome app_projects(const Call& call) { return answer(config::app_projects(text(call, "appId"))); }

Outcome add_project(const Call& call) { return config::add_project(text(call, "appId"), call.host->choose_folder); }

Outcome forget_project(const Call& call) {
  return done(config::forget_project(text(call, "appId"), text(call, "path")));
}

// Keys of other apps have no inputs: the gate resolved nothing and nothing is read.
Outcome add_vscode_inputs(const Call& call) {
  if (!call.target) return json::value(0);
  return answer(config::add_vscode_inputs(*call.target, call.args.at("inputs").get_array()));
}

// A search the page may cancel as the user types on.
Outcome registry_search(const Call& call) {
  CancellableRun run(run_id(call));
  platform::StopScope scope(run.stop());
  registry::SearchRequest request{optional_text(call, "query").value_or(""), optional_text(call, "cursor").value_or(""),
                                  30, flag(call, "includeInactive")};
  if (const json::value* limit = call.args.if_contains("limit")) request.limit = static_cast<int>(std::min<std::int64_t>(limit->to_number<std::int64_t>(), 100));
  return answer(registry::registry_search(request));
}

Outcome registry_server(const Call& call) {
  return answer(registry::registry_server(text(call, "name"), optional_text(call, "version")));
}

registry::AddRequest add_request(const Call& call) {
  registry::AddRequest request{std::string(text(call, "name")), std::string(text(call, "version")),
                               std::string(text(call, "choice")), call.args.at("values").get_object(), {}, {},
                               optional_text(call, "as"), flag(call, "dryRun"), flag(call, "replace"), std::nullopt};
  if (const json::value* to = call.args.if_contains("to")) {
    for (const auto& key : to->get_array()) request.to.emplace_back(key.get_string());
  }
  if (const json::value* ids = call.args.if_contains("fromVariables"); ids && ids->is_array()) {
    for (const auto& id : ids->get_array()) request.from_variables.emplace_back(id.get_string());
  }
  if (const json::value* previewed = call.args.if_contains("previewed"); previewed && previewed->is_object()) {
    request.previewed = *previewed;
  }
  return request;
}

Outcome registry_entry(const Call& call) { return answer(registry::registry_built_entry(add_request(call))); }

Outcome registry_add(const Call& call) { return answer(registry::registry_add(add_request(call), resolve_with_consent)); }

Outcome registry_updates(const Call& call) {
  json::object updates{{"updates", json::array()}};
  auto found = registry::registry_updates(*call.target, text(call, "client"));
  if (!found) return std::unexpected(std::move(found.error()));
  updates["updates"] = std::move(*found);
  return json::value(std::move(updates));
}

Outcome registry_update(const Call& call) {
  return with_servers(registry::registry_update(*call.target, text(call, "client"), text(call, "name")));
}

// Every app Morvane may open, read once each; the others are named as needing access.
Outcome overview(const Call&) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return json::value(config::overview(config::read_app_settings(*data)));
}

Outcome server_sets(const Call&) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return json::value(config::server_sets(config::read_app_settings(*data)));
}

Outcome save_server_set(const Call& call) {
  std::vector<config::SetMember> servers;
  for (const auto& server : call.args.at("servers").get_array()) {
    auto member = config::set_member_of(server);
    if (!member) return std::unexpected(std::string("Each server of a set is a name or {client, name}."));
    servers.push_back(std::move(*member));
  }
  if (auto saved = config::save_server_set(text(call, "name"), servers); !saved) return std::unexpected(saved.error());
  return server_sets(call);
}

Outcome delete_server_set(const Call& call) {
  if (auto deleted = config::delete_server_set(text(call, "name")); !deleted) return std::unexpected(deleted.error());
  return server_sets(call);
}

// Each app is switched with its own consent: one Morvane may not change fails alone.
Outcome switch_server_set(const Call& call) {
  return answer(config::switch_server_set(text(call, "name"), call.args.at("enabled").get_bool(), resolve_with_consent));
}

Outcome set_registry_address(const Call& call) {
  const json::value& url = call.args.at("url");
  auto set = registry::set_registry_address(url.is_string() ? std::optional<std::string_view>(url.get_string()) : std::nullopt);
  if (!set) return std::unexpected(std::move(set.error()));
  return json::value(json::object{{"registry", registry::registry_address()}});
}

Outcome backup_changes(const Call& call) { return answer(config::backup_changes(*call.target, text(call, "fileName"))); }

Outcome restore_backup(const Call& call) {
  auto restored = config::restore_backup(*call.target, text(call, "fileName"));
  if (!restored) return std::unexpected(std::move(restored.error()));
  return with_servers(config::list_servers_in(*call.target, *restored));
}

std::vector<std::string> texts(const Call& call, std::string_view name) {
  std::vector<std::string> listed;
  if (const json::value* given = call.args.if_contains(name)) {
    for (const auto& each : given->get_array()) listed.emplace_back(each.get_string());
  }
  return listed;
}

// A folder or file the user typed; "~/…" is in the home.
std::filesystem::path folder_arg(const Call& call, std::string_view name) {
  const json::value* given = call.args.if_contains(name);
  if (!given) return {};
  json::value text = given->get_string();
  if (auto home = platform::profile_folder()) config::read_home_relative(text, *home);
  return platform::path_from_utf8(text.get_string());
}

std::optional<config::RegistryOrigin> registry_origin(std::string_view key, std::string_view name) {
  auto origin = registry::origin_of(key, name);
  if (!origin) return std::nullopt;
  return config::RegistryOrigin{origin->server, origin->version, origin->choice};
}

// The setup is answered; with a path it is also written there.
Outcome export_setup(const Call& call) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  config::ExportRequest request{texts(call, "servers"), folder_arg(call, "projectBase")};
  auto setup = config::export_setup(config::read_app_settings(*data), request, registry_origin);
  if (!setup) return std::unexpected(std::move(setup.error()));
  json::object answer{{"setup", *setup}};
  if (const json::value* path = call.args.if_contains("path")) {
    if (auto written = config::write_setup_file(folder_arg(call, "path"), *setup); !written) {
      return std::unexpected(std::move(written.error()));
    }
    answer["path"] = *path;
  }
  return json::value(std::move(answer));
}

std::expected<json::object, std::string> setup_of(const Call& call) {
  if (const json::value* text = call.args.if_contains("text")) return config::read_setup_text(text->get_string());
  if (call.args.contains("path")) return config::read_setup_file(folder_arg(call, "path"));
  return std::unexpected(std::string("Choose a setup file to import."));
}

// Each app is gated on its own, as in a copy.
Outcome import_setup(const Call& call) {
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  auto setup = setup_of(call);
  if (!setup) return std::unexpected(std::move(setup.error()));
  config::ImportRequest request{std::move(*setup), !call.args.contains("dryRun") || flag(call, "dryRun"),
                                folder_arg(call, "projectBase"), {}, {}, {}, std::nullopt};
  if (const json::value* answers = call.args.if_contains("answers")) request.answers = answers->get_object();
  if (const json::value* conflicts = call.args.if_contains("conflicts")) request.conflicts = conflicts->get_object();
  if (const json::value* map = call.args.if_contains("pathMap")) {
    for (const auto& [from, to] : map->get_object()) {
      if (to.is_string()) request.path_map.emplace(std::string(from), std::string(to.get_string()));
    }
  }
  if (call.args.contains("only")) request.only = texts(call, "only");
  const auto keep_origin = [](std::string_view key, std::string_view name, const config::RegistryOrigin& origin) {
    // An origin not kept only means no update is offered for that server later.
    if (!origin.server.empty() && !origin.version.empty()) {
      (void)registry::remember_origin(key, name, {origin.server, origin.version, origin.choice});
    }
  };
  return answer(config::import_setup(config::read_app_settings(*data), request, resolve_with_consent, keep_origin));
}

json::object app_settings() {
  auto data = config::app_data_dir();
  return data ? config::read_app_settings(*data) : json::object();
}

Outcome list_secrets(const Call&) { return json::value(secrets::list_secrets(app_settings())); }

Outcome set_secret(const Call& call) { return done(secrets::set_secret(text(call, "name"), text(call, "value"))); }

Outcome reveal_secret(const Call& call) {
  auto value = secrets::reveal_secret(text(call, "name"));
  if (!value) return std::unexpected(std::move(value.error()));
  return json::value(json::object{{"value", std::move(*value)}});
}

Outcome delete_secret(const Call& call) { return done(secrets::delete_secret(text(call, "name"))); }

Outcome rename_secret(const Call& call) {
  return done(secrets::rename_secret(text(call, "from"), text(call, "to"), app_settings()));
}

// The entry names the launcher by the running executable's own path: the installed
// /usr/bin/morvane (or the Windows install's morvane.exe) when the window is the installed one.
Outcome move_to_keyring(const Call& call) {
  std::vector<secrets::SecretUse> moves;
  for (const auto& item : call.args.at("secrets").get_array()) {
    const json::object* move = item.if_object();
    const json::value* variable = move ? move->if_contains("variable") : nullptr;
    const json::value* secret = move ? move->if_contains("secret") : nullptr;
    if (!variable || !variable->is_string() || !secret || !secret->is_string()) {
      return std::unexpected(std::string("Each secret to move is {variable, secret}."));
    }
    moves.push_back({std::string(variable->get_string()), std::string(secret->get_string())});
  }
  auto moved = secrets::move_to_keyring(*call.target, text(call, "name"), moves, platform::own_executable_path());
  if (!moved) return std::unexpected(std::move(moved.error()));
  json::array backups;
  for (auto& name : moved->backups) backups.emplace_back(std::move(name));
  return json::value(json::object{{"servers", std::move(moved->servers)}, {"backups", std::move(backups)}});
}

Outcome delete_backups(const Call& call) {
  for (const auto& name : call.args.at("fileNames").get_array()) {
    if (auto deleted = config::delete_backup(call.target->backups_dir, name.get_string()); !deleted) {
      return std::unexpected(std::move(deleted.error()));
    }
  }
  return answer(config::list_backup_files(call.target->backups_dir));
}

constexpr std::array table{
    Command{"client_status", client_only, Gate::resolve_only, client_status},
    Command{"set_access", set_access_args, Gate::resolve_only, set_access},
    Command{"list_servers", client_only, Gate::client, list_servers},
    Command{"open_client", client_only, Gate::resolve_only, open_client},
    Command{"set_enabled", set_enabled_args, Gate::client, set_enabled},
    Command{"save_server", save_server_args, Gate::client, save_server},
    Command{"import_servers", import_servers_args, Gate::client, import_servers},
    Command{"convert_entry", convert_entry_args, Gate::resolve_only, convert_entry},
    Command{"copy_server", copy_server_args, Gate::source_client, copy_server},
    Command{"delete_server", client_and_name, Gate::client, delete_server},
    Command{"list_backups", client_only, Gate::client, list_backups},
    Command{"backup_changes", backup_file_args, Gate::client, backup_changes},
    Command{"restore_backup", backup_file_args, Gate::client, restore_backup},
    Command{"test_server", test_server_args, Gate::none, test_server},
    Command{"call_tool", call_tool_args, Gate::none, call_tool},
    Command{"server_pins", none_taken, Gate::none, server_pins},
    Command{"last_tool_lists", servers_only, Gate::none, last_tool_lists},
    Command{"trust_server_pin", key_only, Gate::none, trust_server_pin},
    Command{"forget_server_pin", key_only, Gate::none, forget_server_pin},
    Command{"cancel_run", run_id_only, Gate::none, cancel},
    Command{"run_question", run_id_only, Gate::none, run_question},
    Command{"answer_question", answer_question_args, Gate::none, answer_question},
    Command{"forget_session", session_id_only, Gate::none, forget_session},
    Command{"read_server_log", name_only, Gate::none, read_server_log},
    Command{"restart_claude", none_taken, Gate::none, restart_claude},
    Command{"claude_connection_status", connection_status_args, Gate::none, claude_connection_status},
    Command{"claude_code_scopes", none_taken, Gate::claude_code, claude_code_scopes},
    Command{"app_projects", app_id_only, Gate::app_id, app_projects},
    Command{"add_project", app_id_only, Gate::app_id, add_project},
    Command{"forget_project", forget_project_args, Gate::none, forget_project},
    Command{"add_vscode_inputs", vscode_inputs_args, Gate::vscode_client, add_vscode_inputs},
    Command{"reveal_config", client_only, Gate::resolve_only, reveal_config},
    Command{"reveal_backups", client_only, Gate::client, reveal_backups},
    Command{"registry_search", registry_search_args, Gate::none, registry_search},
    Command{"registry_server", registry_server_args, Gate::none, registry_server},
    Command{"registry_entry", registry_entry_args, Gate::none, registry_entry},
    Command{"registry_add", registry_add_args, Gate::none, registry_add},
    Command{"registry_updates", client_only, Gate::client, registry_updates},
    Command{"registry_update", client_and_name, Gate::client, registry_update},
    Command{"set_registry_url", registry_address_args, Gate::none, set_registry_address},
    Command{"overview", none_taken, Gate::none, overview},
    Command{"server_sets", none_taken, Gate::none, server_sets},
    Command{"save_server_set", save_set_args, Gate::none, save_server_set},
    Command{"delete_server_set", name_only, Gate::none, delete_server_set},
    Command{"switch_server_set", switch_set_args, Gate::none, switch_server_set},
    Command{"export_setup", export_setup_args, Gate::none, export_setup},
    Command{"import_setup", import_setup_args, Gate::none, import_setup},
    Command{"list_secrets", none_taken, Gate::none, list_secrets},
    Command{"set_secret", set_secret_args, Gate::none, set_secret},
    Command{"reveal_secret", name_only, Gate::none, reveal_secret},
    Command{"delete_secret", name_only, Gate::none, delete_secret},
    Command{"rename_secret", rename_secret_args, Gate::none, rename_secret},
    Command{"move_to_keyring", move_to_keyring_args, Gate::client, move_to_keyring},
    Command{"delete_backups", delete_backups_args, Gate::client, delete_backups},
};

}  // namespace

std::span<const Command> command_table() { return table; }

const Command* find_command(std::string_view name) {
  for (const Command& command : table) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace commands
