// The new apps' own command lines (npm @openai/codex, @github/copilot, @cline/cli-linux-x64 and
// opencode-linux-x64, tests/apps) read the files Morvane writes, in throw-away homes: after adding, switching off,
// editing, renaming and deleting, each lists exactly the servers and states Morvane lists.
// Their servers start nothing: /bin/false and a closed loopback port. A server copied from
// Claude Desktop is listed by Claude Code, Gemini CLI, Codex and Copilot as the same server.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <map>
#include <tuple>

#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::shell_output;
using testing_support::shell_quote;
using testing_support::TempHome;

fs::path apps_folder() { return fs::path(MORVANE_SOURCE_DIR) / "tests/apps/node_modules"; }

fs::path app_program(std::string_view name) { return apps_folder() / ".bin" / name; }

// What a list shows of a server: switched on or off, and started by the app or reached remotely.
struct Shown {
  bool enabled;
  bool local;
  bool operator==(const Shown&) const = default;
};
using Listing = std::map<std::string, Shown>;

std::ostream& operator<<(std::ostream& out, const Listing& listing) {
  for (const auto& [name, shown] : listing) out << name << (shown.enabled ? " on" : " off") << (shown.local ? " local; " : " remote; ");
  return out;
}

// The JSON a command line printed: from its first "[" or "{" (they may print a notice first).
json::value printed_json(const std::string& output) {
  auto start = output.find_first_of("[{");
  if (start == std::string::npos) return nullptr;
  boost::system::error_code ec;
  json::value value = json::parse(std::string_view(output).substr(start), ec);
  return ec ? json::value(nullptr) : value;
}

struct App {
  std::string client;
  std::string list_command;  // run in the home folder, with HOME set
  Listing (*read)(const json::value&);
};

Listing codex_listing(const json::value& printed) {
  Listing listing;
  for (const auto& server : printed.as_array()) {
    listing[std::string(server.at("name").as_string())] = {server.at("enabled").as_bool(),
                                                           server.at("transport").at("type") == "stdio"};
  }
  return listing;
}

Listing copilot_listing(const json::value& printed) {
  Listing listing;
  for (const auto& server : printed.at("mcpServers").as_object()) {
    if (server.value().at("source") != "user") continue;
    listing[std::string(server.key())] = {server.value().at("enabled").as_bool(), server.value().at("type") == "local"};
  }
  return listing;
}

Listing cline_listing(const json::value& printed) {
  Listing listing;
  for (const auto& server : printed.as_array()) {
    listing[std::string(server.at("name").as_string())] = {!server.at("disabled").as_bool(),
                                                           server.at("transportType") == "stdio"};
  }
  return listing;
}

Listing opencode_listing(const json::value& printed) {
  Listing listing;
  const json::value* servers = printed.as_object().if_contains("mcp");
  if (!servers) return listing;
  for (const auto& server : servers->as_object()) {
    const json::value* enabled = server.value().as_object().if_contains("enabled");
    listing[std::string(server.key())] = {!enabled || enabled->as_bool(), server.value().at("type") == "local"};
  }
  return listing;
}

Listing morvane_listing(const std::string& client) {
  Listing listing;
  const json::value listed = json::parse(outcome("list_servers", R"({"client": ")" + client + "\"}"));
  for (const auto& server : listed.as_array()) {
    listing[std::string(server.at("name").as_string())] = {server.at("enabled").as_bool(),
                                                           server.at("entry").as_object().contains("command")};
  }
  return listing;
}

// An app's command line run in the throw-away home, offline and without updating itself; the
// command says where its standard error goes.
std::string in_home(const TempHome& home, const std::string& command) {
  return shell_output("cd " + shell_quote(home.root().string()) +
                      " && env -u CODEX_HOME -u COPILOT_HOME -u CLINE_MCP_SETTINGS_PATH HOME=" +
                      shell_quote(home.home().string()) + " XDG_CONFIG_HOME=" + shell_quote(home.config_home().string()) +
                      " COPILOT_AUTO_UPDATE=false DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"
                      " timeout 120 " + command);
}

Listing app_listing(const TempHome& home, const App& app) {
  const std::string output = in_home(home, app.list_command + " 2>/dev/null");
  json::value printed = printed_json(output);
  if (printed.is_null()) {
    ADD_FAILURE() << app.client << " printed no JSON: " << output;
    return {};
  }
  return app.read(printed);
}

App app_named(const std::string& client) {
  const App apps[] = {
      {"codex", shell_quote(app_program("codex").string()) + " mcp list --json", codex_listing},
      {"copilot", shell_quote(app_program("copilot").string()) + " mcp list --json", copilot_listing},
      // Cline and opencode are taken as their Linux builds, the programs their npm wrappers start.
      {"cline", shell_quote((apps_folder() / "@cline/cli-linux-x64/bin/cline").string()) + " config mcp --json", cline_listing},
      {"opencode", shell_quote((apps_folder() / "opencode-linux-x64/bin/opencode").string()) + " debug config", opencode_listing},
  };
  for (const auto& app : apps) {
    if (app.client == client) return app;
  }
  return {};
}

class AppClisInterop : public testing::TestWithParam<std::string> {};

TEST_P(AppClisInterop, ListsWhatMorvaneWrote) {
  const App app = app_named(GetParam());
  const std::pair<std::string, std::string> steps[] = {
      {"save_server", R"("originalName": null, "name": "local", "entry": {"command": "/bin/false", "args": ["x"], "env": {"K": "v"}})"},
      {"save_server", R"("originalName": null, "name": "remote", "entry": {"type": "http", "url": "http://127.0.0.1:9/mcp", "headers": {"Authorization": "Bearer ${TOKEN}", "X-Team": "t"}})"},
      {"save_server", R"("originalName": null, "name": "events", "entry": {"type": "sse", "url": "http://127.0.0.1:9/sse"})"},
      {"set_enabled", R"("name": "local", "enabled": false)"},
      {"save_server", R"("originalName": "local", "name": "tool", "entry": {"command": "/bin/false", "args": ["y"]})"},
      {"set_enabled", R"("name": "remote", "enabled": false)"},
      {"delete_server", R"("name": "events")"},
      {"set_enabled", R"("name": "tool", "enabled": true)"},
  };
  TempHome home;
  home.grant(app.client);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& [command, args] = steps[i];
    ASSERT_EQ(testing_support::changed(command, R"({"client": ")" + app.client + "\", " + args + "}"), "null") << command << " " << args;
    // Every change from the switching off on is checked against the app's own list.
    if (i >= 3) EXPECT_EQ(app_listing(home, app), morvane_listing(app.client)) << command << " " << args;
  }
  EXPECT_EQ(morvane_listing(app.client), (Listing{{"remote", {false, false}}, {"tool", {true, true}}}));
}

INSTANTIATE_TEST_SUITE_P(Apps, AppClisInterop, testing::Values("codex", "copilot", "cline", "opencode"),
                         [](const auto& info) { return info.param; });


// One server of Claude Desktop's, copied to four apps, is the same server in each app's own list.
TEST(CopyInterop, AServerCopiedFromClaudeDesktopIsTheSameServerInEachApp) {
  TempHome home;
  testing_support::write_file(home.data_dir() / "settings.json",
                              R"({"access": {"claude-desktop": true, "claude-code": true, "gemini": true, "codex": true, "copilot": true}})");
  testing_support::write_file(home.home() / ".claude.json", R"({"numStartups": 1})");
  ASSERT_EQ(changed("save_server", R"({"client": "claude-desktop", "originalName": null, "name": "files",
                                      "entry": {"command": "/bin/false", "args": ["--root", "/srv"], "env": {"KEY": "v", "TOKEN": "${TOKEN}"}}})"),
            "null");
  const json::value copied = json::parse(
      outcome("copy_server", R"({"from": "claude-desktop", "name": "files", "to": ["claude-code", "gemini", "codex", "copilot"]})"));
  for (const auto& result : copied.as_array()) EXPECT_EQ(result.at("status"), "copied") << json::serialize(result);

  const std::string claude = in_home(home, shell_quote(app_program("claude").string()) + " mcp get files 2>&1");
  for (const char* line : {"Command: /bin/false", "Args: --root /srv", "KEY=v", "TOKEN=${TOKEN}"}) {
    EXPECT_NE(claude.find(line), std::string::npos) << line << "\n" << claude;
  }
  const std::string gemini = in_home(home, shell_quote(app_program("gemini").string()) + " mcp list 2>&1");
  EXPECT_NE(gemini.find("files: /bin/false --root /srv (stdio)"), std::string::npos) << gemini;

  const json::value codex = printed_json(in_home(home, shell_quote(app_program("codex").string()) + " mcp list --json 2>&1"));
  ASSERT_TRUE(codex.is_array()) << json::serialize(codex);
  const json::value& transport = codex.as_array().at(0).at("transport");
  EXPECT_EQ(codex.as_array().at(0).at("name"), "files");
  EXPECT_EQ(transport.at("command"), "/bin/false");
  EXPECT_EQ(transport.at("args"), json::parse(R"(["--root", "/srv"])"));
  EXPECT_EQ(transport.at("env"), json::parse(R"({"KEY": "v"})"));
  // Codex passes a variable on under its own name.
  EXPECT_EQ(transport.at("env_vars"), json::parse(R"(["TOKEN"])"));

  const json::value copilot = printed_json(in_home(home, shell_quote(app_program("copilot").string()) + " mcp list --json 2>&1"));
  ASSERT_TRUE(copilot.is_object()) << json::serialize(copilot);
  const json::value& server = copilot.at("mcpServers").at("files");
  EXPECT_EQ(server.at("command"), "/bin/false");
  EXPECT_EQ(server.at("args"), json::parse(R"(["--root", "/srv"])"));
  EXPECT_EQ(server.at("enabled"), true);
}

// A server added from a registry to three apps runs the same command in each app's own list.
// The apps' lists try to start it: an npx that fails at once stands in for the real one, which
// would fetch the package.
TEST(RegistryInterop, AnNpmServerAddedToThreeAppsIsTheSameCommandInEach) {
  TempHome home;
  testing_support::NodeServer registry{(testing_support::test_servers_dir() / "registry_server.js").string(), {}};
  testing_support::set_env("MORVANE_REGISTRY_URL", "http://127.0.0.1:" + std::to_string(registry.port()));
  testing_support::write_file(home.data_dir() / "settings.json",
                              R"({"access": {"claude-code": true, "gemini": true, "codex": true}})");
  testing_support::write_file(home.home() / ".claude.json", R"({"numStartups": 1})");
  testing_support::write_file(home.root() / "bin/npx", "#!/bin/sh\nexit 1\n");
  fs::permissions(home.root() / "bin/npx", fs::perms::owner_all);
  const json::value added = json::parse(outcome("registry_add", R"({"name": "io.github.acme/weather", "version": "1.1.0",
      "choice": "package:0", "values": {"package.1": ["Oslo"]}, "to": ["claude-code", "codex", "gemini"]})"));
  testing_support::unset_env("MORVANE_REGISTRY_URL");
  ASSERT_TRUE(added.is_array()) << json::serialize(added);
  for (const auto& result : added.as_array()) EXPECT_EQ(result.at("status"), "copied") << json::serialize(result);
  const std::string path = "env PATH=" + shell_quote((home.root() / "bin").string()) + ":\"$PATH\" ";

  const std::string claude = in_home(home, path + shell_quote(app_program("claude").string()) + " mcp get weather 2>&1");
  for (const char* line : {"Command: npx", "Args: -y @acme/weather-mcp@1.1.0 --units celsius Oslo", "WEATHER_REGION=eu"}) {
    EXPECT_NE(claude.find(line), std::string::npos) << line << "\n" << claude;
  }
  const std::string gemini = in_home(home, path + shell_quote(app_program("gemini").string()) + " mcp list 2>&1");
  EXPECT_NE(gemini.find("weather: npx -y @acme/weather-mcp@1.1.0 --units celsius Oslo (stdio)"), std::string::npos) << gemini;
  const json::value codex = printed_json(in_home(home, path + shell_quote(app_program("codex").string()) + " mcp list --json 2>&1"));
  ASSERT_TRUE(codex.is_array()) << json::serialize(codex);
  const json::value& transport = codex.as_array().at(0).at("transport");
  EXPECT_EQ(transport.at("command"), "npx");
  EXPECT_EQ(transport.at("args"), json::parse(R"(["-y", "@acme/weather-mcp@1.1.0", "--units", "celsius", "Oslo"])"));
  EXPECT_EQ(transport.at("env"), json::parse(R"({"WEATHER_REGION": "eu"})"));
  // The key left empty is passed on from the environment, never written as a guess.
  EXPECT_EQ(transport.at("env_vars"), json::parse(R"(["WEATHER_API_KEY"])"));
}

// A server set switched off and on across three apps: each app's own list says so.
TEST(SetInterop, ASetSwitchedOffAndOnIsWhatEachAppLists) {
  TempHome home;
  testing_support::write_file(home.data_dir() / "settings.json", R"({"access": {"claude-code": true, "gemini": true, "codex": true}})");
  testing_support::write_file(home.home() / ".claude.json", R"({"numStartups": 1})");
  for (const char* client : {"claude-code", "gemini", "codex"}) {
    ASSERT_EQ(changed("save_server", std::string(R"({"client": ")") + client +
                                         R"(", "originalName": null, "name": "files", "entry": {"command": "/bin/false", "args": ["--root", "/srv"]}})"),
              "null");
  }
  ASSERT_NE(outcome("save_server_set", R"({"name": "Work", "servers": ["files"]})").find("Work"), std::string::npos);
  const auto lists = [&] {
    const std::string claude = in_home(home, shell_quote(app_program("claude").string()) + " mcp list 2>&1");
    const std::string gemini = in_home(home, shell_quote(app_program("gemini").string()) + " mcp list 2>&1");
    const json::value codex = printed_json(in_home(home, shell_quote(app_program("codex").string()) + " mcp list --json 2>&1"));
    const bool codex_on = codex.is_array() && !codex.as_array().empty() && codex.as_array().at(0).at("enabled") == true;
    // Gemini CLI lists a server its exclusion list names as "Blocked".
    const std::size_t line = gemini.find("files: /bin/false --root /srv");
    const std::string gemini_line = line == std::string::npos ? "" : gemini.substr(line, gemini.find('\n', line) - line);
    return std::tuple{claude.find("files: /bin/false --root /srv") != std::string::npos,
                      !gemini_line.empty() && gemini_line.find("Blocked") == std::string::npos, codex_on};
  };
  EXPECT_EQ(lists(), std::tuple(true, true, true));
  ASSERT_NE(outcome("switch_server_set", R"({"name": "Work", "enabled": false})").find("switched"), std::string::npos);
  EXPECT_EQ(lists(), std::tuple(false, false, false));
  ASSERT_NE(outcome("switch_server_set", R"({"name": "Work", "enabled": true})").find("switched"), std::string::npos);
  EXPECT_EQ(lists(), std::tuple(true, true, true));
}

}  // namespace
