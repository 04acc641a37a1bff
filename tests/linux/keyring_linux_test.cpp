// What only Linux's keyring and launcher show: the Secret Service itself (its schema and labels,
// a session without one, a locked keyring), the launcher becoming the server by exec, a real SDK
// server started through it, and Claude Code's and Codex's own command lines listing an entry
// moved to the keyring.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "keyring_session.h"
#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::KeyringSession;
using testing_support::run_morvane;
using testing_support::run_morvane_in_shell;
using testing_support::shell_output;
using testing_support::shell_quote;
using testing_support::TempHome;

json::value answered(std::string_view command, std::string_view args = "{}") {
  auto result = run_morvane({"call", std::string(command), std::string(args)});
  EXPECT_EQ(result.exit_code, 0) << command << ": " << result.err;
  return result.exit_code == 0 ? json::parse(result.out) : json::value(nullptr);
}

const std::string no_keyring =
    "No keyring is available: this session has no Secret Service (such as GNOME Keyring or KWallet), so Morvane "
    "can't keep secrets here.";
const std::string locked = "The keyring is locked: unlock it in your desktop's passwords app, then try again.";

TEST(Keyring, KeepsEachSecretUnderMorvanesSchemaWithALabelAPersonRecognises) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "github", "value": "ghp_in the keyring"})");
  EXPECT_EQ(shell_output("secret-tool lookup xdg:schema com.morvane.Secret name github 2>&1"), "ghp_in the keyring");
  const std::string found = shell_output("secret-tool search --all xdg:schema com.morvane.Secret name github 2>&1");
  EXPECT_NE(found.find("label = Morvane: github"), std::string::npos) << found;
}

TEST(Keyring, WithoutASecretServiceEachCommandSaysSoInASentenceAndWritesNothing) {
  TempHome home;
  const std::string no_bus = "env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus ";
  auto listed = run_morvane_in_shell(no_bus, {"call", "list_secrets", "{}"});
  EXPECT_EQ(json::parse(listed.out),
            json::parse(R"({"available": false, "locked": false, "message": ")" + no_keyring + R"(", "secrets": []})"));
  auto set = run_morvane_in_shell(no_bus, {"call", "set_secret", R"({"name": "a", "value": "b"})"});
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.err, no_keyring + "\n");
  auto ran = run_morvane_in_shell(no_bus, {"run", "--secret", "A", "--", "true"});
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_EQ(ran.err, "morvane run: " + no_keyring + "\n");
  EXPECT_EQ(testing_support::files_in(home.home()), std::vector<std::string>{});
}

TEST(Keyring, ALockedKeyringListsNamesButNeitherRevealsNorSetsNorLaunches) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "github", "value": "v"})");
  shell_output(
      "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets --method "
      "org.freedesktop.Secret.Service.Lock \"[objectpath '/org/freedesktop/secrets/collection/login']\" >/dev/null 2>&1");
  EXPECT_EQ(answered("list_secrets"),
            json::parse(R"({"available": true, "locked": true, "message": ")" + locked +
                        R"(", "secrets": [{"name": "github", "stored": true, "usedBy": []}]})"));
  for (const auto& args : std::vector<std::vector<std::string>>{{"call", "reveal_secret", R"({"name": "github"})"},
                                                                {"call", "set_secret", R"({"name": "x", "value": "y"})"},
                                                                {"call", "delete_secret", R"({"name": "github"})"}}) {
    auto refused = run_morvane(args);
    EXPECT_EQ(refused.exit_code, 1) << args[1];
    EXPECT_EQ(refused.err, locked + "\n") << args[1];
  }
  auto ran = run_morvane({"run", "--secret", "TOKEN=github", "--", "true"});
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_EQ(ran.err, "morvane run: " + locked + "\n");
}

TEST(Launcher, BecomesTheServerInTheSameProcessAndEndsWithItsCode) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "token", "value": "from the keyring"})");
  const std::string script = "echo $$; exec " + shell_quote(MORVANE_EXECUTABLE) +
                             " run --secret TOKEN=token -- sh -c 'echo $$ \"$TOKEN\"; exit 7'";
  const std::string printed = shell_output("sh -c " + shell_quote(script) + "; echo $?");
  const std::string pid = printed.substr(0, printed.find('\n'));
  EXPECT_EQ(printed, pid + "\n" + pid + " from the keyring\n7\n");
}

TEST(Launcher, StartsTheSdksReferenceServerWithTheMovedSecretAndNothingInTheFile) {
  TempHome home;
  KeyringSession keyring;
  home.grant("cursor");
  const fs::path everything =
      testing_support::test_servers_dir() / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  const fs::path file = home.file(".cursor/mcp.json");
  testing_support::write_file(file, R"({"mcpServers": {"everything": {"command": "node", "args": [")" +
                                        everything.string() + R"("], "env": {"API_KEY": "sk-plain-4242"}}}})");
  auto moved = answered("move_to_keyring",
                        R"({"client": "cursor", "name": "everything", "secrets": [{"variable": "API_KEY", "secret": "everything"}]})");
  EXPECT_EQ(testing_support::read_file(file).find("sk-plain-4242"), std::string::npos);
  const json::value entry = moved.at("servers").at(0).at("entry");
  auto called = answered("call_tool", json::serialize(json::object{{"entry", entry}, {"tool", "get-env"}}));
  EXPECT_NE(json::serialize(called).find("sk-plain-4242"), std::string::npos) << json::serialize(called);
}

fs::path app_program(std::string_view name) {
  return fs::path(MORVANE_SOURCE_DIR) / "tests/apps/node_modules/.bin" / name;
}

std::string in_home(const TempHome& home, const std::string& command) {
  return shell_output("cd " + shell_quote(home.root().string()) + " && env -u CODEX_HOME HOME=" +
                      shell_quote(home.home().string()) + " XDG_CONFIG_HOME=" + shell_quote(home.config_home().string()) +
                      " DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 120 " + command);
}

TEST(KeyringInterop, ClaudeCodeAndCodexListTheEntryMovedToTheKeyring) {
  TempHome home;
  KeyringSession keyring;
  testing_support::write_file(home.data_dir() / "settings.json", R"({"access": {"claude-code": true, "codex": true}})");
  testing_support::write_file(home.home() / ".claude.json",
                              R"({"numStartups": 1, "mcpServers": {"github": {"type": "stdio", "command": "npx",
                                  "args": ["-y", "server-github"], "env": {"GITHUB_TOKEN": "ghp_plain"}}}})");
  testing_support::write_file(home.file(".codex/config.toml"),
                              "[mcp_servers.github]\ncommand = \"npx\"\nargs = [\"-y\", \"server-github\"]\n"
                              "env = { GITHUB_TOKEN = \"ghp_plain\" }\n");
  for (const char* client : {"claude-code", "codex"}) {
    answered("move_to_keyring", R"({"client": ")" + std::string(client) +
                                    R"(", "name": "github", "secrets": [{"variable": "GITHUB_TOKEN", "secret": "github"}]})");
  }
  const std::string claude = in_home(home, shell_quote(app_program("claude").string()) + " mcp get github 2>&1");
  for (const std::string& line : {"Command: " + std::string(MORVANE_EXECUTABLE), std::string("Args: run --secret GITHUB_TOKEN=github -- npx -y server-github")}) {
    EXPECT_NE(claude.find(line), std::string::npos) << line << "\n" << claude;
  }
  EXPECT_EQ(claude.find("ghp_plain"), std::string::npos) << claude;
  const std::string codex_output = in_home(home, shell_quote(app_program("codex").string()) + " mcp list --json 2>&1");
  const json::value codex = json::parse(codex_output.substr(codex_output.find('[')));
  const json::value& transport = codex.as_array().at(0).at("transport");
  EXPECT_EQ(transport.at("command"), MORVANE_EXECUTABLE);
  EXPECT_EQ(transport.at("args"), json::parse(R"(["run", "--secret", "GITHUB_TOKEN=github", "--", "npx", "-y", "server-github"])"));
  EXPECT_EQ(codex_output.find("ghp_plain"), std::string::npos) << codex_output;
}

}  // namespace
