#include "lib/commands.h"

#include <array>

#include "config/listing.h"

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
constexpr ArgSpec restore_backup_args[] = {{"client", string}, {"fileName", string}};
constexpr ArgSpec test_server_args[] = {{"entry", any}};
constexpr ArgSpec name_only[] = {{"name", string}};
constexpr ArgSpec connection_status_args[] = {{"names", string_array}, {"sinceMs", number}};
constexpr ArgSpec app_id_only[] = {{"appId", string}};
constexpr ArgSpec forget_project_args[] = {{"appId", string}, {"path", string}};
constexpr ArgSpec vscode_inputs_args[] = {{"client", string}, {"inputs", array}};

template <typename T>
Outcome answer(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json::value(std::move(*result));
}

Outcome not_available_yet(const Call&) { return std::unexpected("Not available yet"); }

Outcome list_servers(const Call& call) { return answer(config::list_servers(*call.target)); }

constexpr std::array table{
    Command{"client_status", client_only, Gate::resolve_only, not_available_yet},
    Command{"set_access", set_access_args, Gate::resolve_only, not_available_yet},
    Command{"list_servers", client_only, Gate::client, list_servers},
    Command{"set_enabled", set_enabled_args, Gate::client, not_available_yet},
    Command{"save_server", save_server_args, Gate::client, not_available_yet},
    Command{"import_servers", import_servers_args, Gate::client, not_available_yet},
    Command{"delete_server", client_and_name, Gate::client, not_available_yet},
    Command{"list_backups", client_only, Gate::client, not_available_yet},
    Command{"restore_backup", restore_backup_args, Gate::client, not_available_yet},
    Command{"test_server", test_server_args, Gate::none, not_available_yet},
    Command{"read_server_log", name_only, Gate::none, not_available_yet},
    Command{"restart_claude", none_taken, Gate::none, not_available_yet},
    Command{"claude_connection_status", connection_status_args, Gate::none, not_available_yet},
    Command{"claude_code_scopes", none_taken, Gate::claude_code, not_available_yet},
    Command{"app_projects", app_id_only, Gate::app_id, not_available_yet},
    Command{"add_project", app_id_only, Gate::app_id, not_available_yet},
    Command{"forget_project", forget_project_args, Gate::none, not_available_yet},
    Command{"add_vscode_inputs", vscode_inputs_args, Gate::vscode_client, not_available_yet},
    Command{"reveal_config", client_only, Gate::resolve_only, not_available_yet},
    Command{"reveal_backups", client_only, Gate::client, not_available_yet},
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
