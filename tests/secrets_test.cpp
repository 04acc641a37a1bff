// The keyring's secrets and the launcher, run as real processes against a real keyring of the
// test's own (tests/keyring_session.h): the secrets commands, `morvane run`, and moving a plain
// secret out of an app's file.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "keyring_session.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::KeyringSession;
using testing_support::ProcessResult;
using testing_support::run_morvane;
using testing_support::TempHome;

ProcessResult morvane_call(std::string_view command, std::string_view args = "{}") {
  return run_morvane({"call", std::string(command), std::string(args)});
}

// The answer of a command that must succeed.
json::value answered(std::string_view command, std::string_view args = "{}") {
  auto result = morvane_call(command, args);
  EXPECT_EQ(result.exit_code, 0) << command << ": " << result.err;
  return result.exit_code == 0 ? json::parse(result.out) : json::value(nullptr);
}

std::string fake_server() { return MORVANE_FAKE_STDIO_SERVER; }

TEST(Secrets, AreSetListedByNameRevealedOnlyWhenAskedRenamedAndDeleted) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "github", "value": "ghp_first value"})");
  answered("set_secret", R"({"name": "brave.search", "value": "BSA-1"})");
  auto listed = morvane_call("list_secrets");
  EXPECT_EQ(listed.out,
            R"({"available":true,"locked":false,"secrets":[{"name":"brave.search","stored":true,"usedBy":[]},)"
            R"({"name":"github","stored":true,"usedBy":[]}]})"
            "\n");
  EXPECT_EQ(answered("reveal_secret", R"({"name": "github"})"), json::parse(R"({"value": "ghp_first value"})"));
  answered("set_secret", R"({"name": "github", "value": "ghp_second"})");
  answered("rename_secret", R"({"from": "github", "to": "github-work"})");
  EXPECT_EQ(answered("reveal_secret", R"({"name": "github-work"})"), json::parse(R"({"value": "ghp_second"})"));
  answered("delete_secret", R"({"name": "brave.search"})");
  EXPECT_EQ(answered("list_secrets").at("secrets"),
            json::parse(R"([{"name": "github-work", "stored": true, "usedBy": []}])"));
  EXPECT_EQ(morvane_call("reveal_secret", R"({"name": "github"})").err, "The keyring holds no secret named \"github\".\n");
}

TEST(Secrets, RefusesWhatTheKeyringShouldNotTake) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "a", "value": "1"})");
  answered("set_secret", R"({"name": "b", "value": "2"})");
  struct Refusal {
    std::string_view command, args, sentence;
  };
  const Refusal cases[] = {
      {"set_secret", R"({"name": "has space", "value": "x"})",
       "A secret's name is 1 to 100 letters, digits, \"_\", \"-\" or \".\": \"has space\" is not."},
      {"set_secret", R"({"name": "empty", "value": ""})", "A secret can't be empty."},
      {"rename_secret", R"({"from": "a", "to": "b"})", "The keyring already holds a secret named \"b\"."},
      {"delete_secret", R"({"name": "c"})", "The keyring holds no secret named \"c\"."},
  };
  for (const auto& refusal : cases) {
    auto result = morvane_call(refusal.command, refusal.args);
    EXPECT_EQ(result.exit_code, 1) << refusal.args;
    EXPECT_EQ(result.err, std::string(refusal.sentence) + "\n") << refusal.args;
  }
  EXPECT_EQ(answered("reveal_secret", R"({"name": "b"})"), json::parse(R"({"value": "2"})"));
}

TEST(Launcher, StartsTheServerWithEachSecretInItsEnvironmentAsTheTestRunsIt) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "token.main", "value": "s3cret"})");
  json::object entry{{"command", MORVANE_EXECUTABLE},
                     {"args", json::array{"run", "--secret", "TOKEN=token.main", "--", fake_server(), "echo-env"}}};
  auto tested = answered("test_server", json::serialize(json::object{{"entry", entry}}));
  EXPECT_EQ(tested.at("ok"), true) << json::serialize(tested);
  EXPECT_NE(std::string(tested.at("stderr").as_string()).find("TOKEN=s3cret "), std::string::npos)
      << json::serialize(tested);
}

TEST(Launcher, SaysWhatStopsItInOneLineAndExitsWithAFailure) {
  TempHome home;
  KeyringSession keyring;
  answered("set_secret", R"({"name": "present", "value": "v"})");
  struct Stop {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Stop cases[] = {
      {{"run", "--secret", "TOKEN=absent", "--", fake_server()},
       1,
       "morvane run: The keyring holds no secret named \"absent\": set it in Morvane's Secrets.\n"},
      {{"run", "--secret", "TOKEN=present", "--", "no-such-server.exe"}, 127, "morvane run: Command not found: no-such-server.exe\n"},
      {{"run", "--secret", "1TOKEN", "--", fake_server()}, 2, "morvane run: Not a variable name: \"1TOKEN\"\n"},
      {{"run", "--secret", "TOKEN", fake_server()},
       2,
       "morvane run: Usage: morvane run --secret NAME[=KEY] ... -- COMMAND [ARGS...]\n"},
  };
  for (const auto& stop : cases) {
    auto result = run_morvane(stop.args);
    EXPECT_EQ(result.exit_code, stop.code) << stop.err;
    EXPECT_EQ(result.err, stop.err);
    EXPECT_EQ(result.out, "");
  }
}

struct App {
  std::string client;
  std::string file;  // in the home folder
  std::string text;  // holding the server "github" with GITHUB_TOKEN written out
};

void PrintTo(const App& app, std::ostream* out) { *out << app.client; }

class MoveToKeyring : public testing::TestWithParam<App> {};

TEST_P(MoveToKeyring, RewritesTheEntryToRunThroughTheLauncherAndNamesTheBackupsStillHoldingTheValue) {
  const App& app = GetParam();
  TempHome home;
  KeyringSession keyring;
  home.grant(app.client);
  const fs::path file = home.file(app.file);
  testing_support::write_file(file, app.text);
  auto moved = answered("move_to_keyring", R"({"client": ")" + app.client +
                                               R"(", "name": "github", "secrets": [{"variable": "GITHUB_TOKEN", "secret": "github"}]})");
  const std::string written = testing_support::read_file(file);
  EXPECT_EQ(written.find("ghp_plain"), std::string::npos) << written;
  EXPECT_NE(written.find("\"--secret\""), std::string::npos) << written;
  EXPECT_NE(written.find("keep-me"), std::string::npos) << written;
  const json::value& entry = moved.at("servers").at(0).at("entry");
  EXPECT_EQ(fs::path(std::string(entry.at("command").as_string())), fs::path(MORVANE_EXECUTABLE));
  EXPECT_EQ(entry.at("args"), json::parse(R"(["run", "--secret", "GITHUB_TOKEN=github", "--", "npx", "-y", "server-github"])"));
  EXPECT_EQ(entry.at("env"), json::parse(R"({"OTHER": "keep-me"})"));
  ASSERT_EQ(moved.at("backups").as_array().size(), 1u);
  EXPECT_EQ(answered("reveal_secret", R"({"name": "github"})").at("value"), "ghp_plain");
  EXPECT_EQ(answered("list_secrets").at("secrets").at(0).at("usedBy").at(0).at("server"), "github");

  const std::string backup(moved.at("backups").at(0).as_string());
  EXPECT_EQ(answered("delete_backups", R"({"client": ")" + app.client + R"(", "fileNames": [")" + backup + "\"]}"),
            json::array());
}

INSTANTIATE_TEST_SUITE_P(
    Apps, MoveToKeyring,
    testing::Values(App{"cursor", ".cursor/mcp.json",
                        R"({"mcpServers": {"github": {"command": "npx", "args": ["-y", "server-github"],
                            "env": {"GITHUB_TOKEN": "ghp_plain", "OTHER": "keep-me"}}}})"},
                    App{"codex", ".codex/config.toml",
                        "model = \"o3\"\n\n[mcp_servers.github]\ncommand = \"npx\"\nargs = [\"-y\", \"server-github\"]\n"
                        "env = { GITHUB_TOKEN = \"ghp_plain\", OTHER = \"keep-me\" }\n"}),
    [](const testing::TestParamInfo<App>& info) { return info.param.client; });

TEST(MoveToKeyringRefusal, KeepsTheFileWhenTheNameHoldsAnotherValue) {
  TempHome home;
  KeyringSession keyring;
  home.grant("cursor");
  const std::string text = R"({"mcpServers": {"github": {"command": "npx", "env": {"GITHUB_TOKEN": "ghp_plain"}}}})";
  testing_support::write_file(home.file(".cursor/mcp.json"), text);
  answered("set_secret", R"({"name": "github", "value": "another"})");
  auto refused = morvane_call("move_to_keyring",
                              R"({"client": "cursor", "name": "github", "secrets": [{"variable": "GITHUB_TOKEN", "secret": "github"}]})");
  EXPECT_EQ(refused.err, "The keyring already holds another value named \"github\": choose another name.\n");
  EXPECT_EQ(testing_support::read_file(home.file(".cursor/mcp.json")), text);
  EXPECT_EQ(answered("reveal_secret", R"({"name": "github"})").at("value"), "another");
}

}  // namespace
