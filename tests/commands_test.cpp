// The command table, the argument checks and the access gate.
#include <gtest/gtest.h>

#include <set>

#include "lib/commands.h"
#include "lib/dispatch.h"
#include "support.h"

namespace {

using commands::CallFailure;
using testing_support::call;
using testing_support::TempHome;
using testing_support::write_file;

TEST(CommandTable, HoldsEachCommandOnce) {
  std::set<std::string_view> names;
  for (const auto& command : commands::command_table()) names.insert(command.name);
  EXPECT_EQ(names, (std::set<std::string_view>{
                       "client_status", "set_access", "list_servers", "open_client", "set_enabled", "save_server", "import_servers",
                       "delete_server", "convert_entry", "copy_server", "list_backups", "backup_changes", "restore_backup", "test_server", "call_tool", "server_pins", "last_tool_lists", "trust_server_pin", "forget_server_pin", "cancel_run", "run_question", "answer_question", "forget_session", "read_server_log",
                       "restart_claude", "claude_connection_status", "claude_code_scopes", "app_projects",
                       "add_project", "forget_project", "add_vscode_inputs", "reveal_config", "reveal_backups",
                       "registry_search", "registry_server", "registry_entry", "registry_add", "registry_updates",
                       "registry_update", "set_registry_url", "overview", "server_sets", "save_server_set",
                       "delete_server_set", "switch_server_set", "export_setup", "import_setup", "list_secrets", "set_secret", "reveal_secret",
                       "delete_secret", "rename_secret", "move_to_keyring", "delete_backups"}));
  EXPECT_EQ(commands::command_table().size(), names.size());
}

TEST(Dispatch, MatchesNamesExactly) {
  TempHome home;
  for (std::string name : {"List_servers", "list_servers ", "listServers"}) {
    auto answer = call(name, R"({"client": "cursor"})");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, CallFailure::Kind::unknown_command);
    EXPECT_EQ(answer.error().message, "Unknown command \"" + name + "\"");
  }
}

struct BadArgs {
  std::string name;
  std::string args;
  std::string message;
};

TEST(Dispatch, RefusesMissingOrMistypedArgumentsBeforeAnyWork) {
  TempHome home;
  const BadArgs cases[] = {
      {"list_servers", "{}", "Invalid arguments for list_servers: missing \"client\""},
      {"list_servers", R"({"client": 3})", "Invalid arguments for list_servers: \"client\" must be a string"},
      {"set_enabled", R"({"client": "cursor", "name": "a", "enabled": "false"})",
       "Invalid arguments for set_enabled: \"enabled\" must be a boolean"},
      {"save_server", R"({"client": "cursor", "originalName": 1, "name": "a", "entry": {}})",
       "Invalid arguments for save_server: \"originalName\" must be a string or null"},
      {"save_server", R"({"client": "cursor", "name": "a"})", "Invalid arguments for save_server: missing \"entry\""},
      {"claude_connection_status", R"({"names": ["a", 1], "sinceMs": 0})",
       "Invalid arguments for claude_connection_status: \"names\" must be a list of strings"},
      {"import_servers", R"({"client": "cursor", "servers": []})",
       "Invalid arguments for import_servers: \"servers\" must be a JSON object"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_FALSE(answer.has_value()) << c.args;
    EXPECT_EQ(answer.error().kind, CallFailure::Kind::bad_arguments);
    EXPECT_EQ(answer.error().message, c.message);
  }
}

struct Consent {
  std::string settings;
  bool granted;
};

TEST(Gate, CountsOnlyTheJsonBooleanTrue) {
  const Consent cases[] = {
      {"", false},
      {R"({"access": {"cursor": false}})", false},
      {R"({"access": {"cursor": "true"}})", false},
      {R"({"access": {"cursor": 1}})", false},
      {R"({"access": {"vscode": true}})", false},
      {R"({"access": true})", false},
      {R"([{"access": {"cursor": true}}])", false},
      {R"({"access": {"cursor": true)", false},
      {R"({"theme": "dark", "access": {"cursor": true}})", true},
  };
  for (const auto& c : cases) {
    TempHome home;
    if (!c.settings.empty()) write_file(home.data_dir() / "settings.json", c.settings);
    auto answer = call("list_servers", R"({"client": "cursor"})");
    EXPECT_EQ(answer.has_value(), c.granted) << c.settings;
    if (!c.granted) {
      EXPECT_EQ(answer.error().kind, CallFailure::Kind::failed);
      EXPECT_EQ(answer.error().message, "ACCESS_NOT_GRANTED");
    }
  }
}

TEST(Gate, InTestModeChecksTheTestKey) {
  TempHome home;
  testing_support::set_env("KESTO_CURSOR_CONFIG", (home.root() / "copy/mcp.json").string());
  home.grant("cursor");
  EXPECT_EQ(call("list_servers", R"({"client": "cursor"})").error().message, "ACCESS_NOT_GRANTED");
  home.grant("cursor-test");
  EXPECT_TRUE(call("list_servers", R"({"client": "cursor"})").has_value());
}

TEST(Gate, ChecksConsentBeforeResolving) {
  TempHome home;
  EXPECT_EQ(call("list_servers", R"({"client": "emacs"})").error().message, "ACCESS_NOT_GRANTED");
  home.grant("emacs");
  EXPECT_EQ(call("list_servers", R"({"client": "emacs"})").error().message, "Unknown client \"emacs\"");
}

TEST(Gate, ADeniedCommandTouchesNoFile) {
  TempHome home;
  write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {"a": {"command": "x"}}})");
  EXPECT_EQ(call("set_enabled", R"({"client": "cursor", "name": "a", "enabled": false})").error().message,
            "ACCESS_NOT_GRANTED");
  EXPECT_EQ(testing_support::read_file(home.file(".cursor/mcp.json")), R"({"mcpServers": {"a": {"command": "x"}}})");
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "disabled"));
  EXPECT_FALSE(std::filesystem::exists(home.data_dir() / "backups"));
}

TEST(Dispatch, AJobThatThrowsAnswersAFailureAndLaterCommandsStillWork) {
  TempHome home;
  home.grant("cursor");
  commands::Command throwing{"throwing", {}, commands::Gate::none,
                             [](const commands::Call&) -> commands::Outcome { throw std::runtime_error("boom"); }};
  commands::Call throwing_call;
  auto outcome = commands::run_job(throwing, throwing_call);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "The command stopped unexpectedly: boom");
  EXPECT_TRUE(call("list_servers", R"({"client": "cursor"})").has_value());
}

}  // namespace
