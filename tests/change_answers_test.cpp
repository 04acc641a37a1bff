// A change answers the target's servers as they now are, and opening an app answers what its
// first screen shows: the page needs no second command, and nothing reads a big file twice.
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::outcome;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::write_file;

struct Change {
  std::string client;
  std::string command;
  std::string args;
};

// Every change, on every kind of off-switch: the store (Cursor, Claude Code), the app's own list
// in the same file (Gemini) and the app's flag inside the entry (Codex).
TEST(ChangeAnswers, EachChangeAnswersTheServersAsListed) {
  const Change changes[] = {
      {"cursor", "set_enabled", R"("name": "a", "enabled": false)"},
      {"cursor", "set_enabled", R"("name": "a", "enabled": true)"},
      {"cursor", "save_server", R"("originalName": "a", "name": "a2", "entry": {"command": "new"})"},
      {"cursor", "save_server", R"("originalName": null, "name": "c", "entry": {"url": "https://c"})"},
      {"cursor", "delete_server", R"("name": "b")"},
      {"claude-code", "set_enabled", R"("name": "a", "enabled": false)"},
      {"claude-code", "save_server", R"("originalName": "a", "name": "z", "entry": {"command": "z"})"},
      {"gemini", "set_enabled", R"("name": "a", "enabled": false)"},
      {"gemini", "save_server", R"("originalName": "a", "name": "a2", "entry": {"command": "a"})"},
      {"gemini", "delete_server", R"("name": "a2")"},
      {"codex", "set_enabled", R"("name": "a", "enabled": false)"},
      {"codex", "save_server", R"("originalName": "a", "name": "a3", "entry": {"command": "a"})"},
  };
  TempHome home;
  write_file(home.data_dir() / "settings.json",
             R"({"access": {"cursor": true, "claude-code": true, "gemini": true, "codex": true}})");
  write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {"a": {"command": "a"}, "b": {"command": "b"}}})");
  write_file(home.file(".claude.json"), R"({"projects": {}, "mcpServers": {"a": {"command": "a"}}})");
  write_file(home.file(".gemini/settings.json"), R"({"mcpServers": {"a": {"command": "a"}, "b": {"command": "b"}}})");
  write_file(home.file(".codex/config.toml"), "[mcp_servers.a]\ncommand = \"a\"\n");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.client + " " + change.command + " " + change.args);
    const json::value answer = parse(outcome(change.command, R"({"client": ")" + change.client + "\", " + change.args + "}"));
    ASSERT_TRUE(answer.is_object()) << answer;
    EXPECT_EQ(answer.at("servers"), parse(outcome("list_servers", R"({"client": ")" + change.client + "\"}")));
  }
}

TEST(ChangeAnswers, ARestoreAndACopyAnswerTheServersToo) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"access": {"cursor": true, "zed": true}})");
  write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {"a": {"command": "a"}}})");
  ASSERT_EQ(testing_support::changed("delete_server", R"({"client": "cursor", "name": "a"})"), "null");
  const json::value backups = parse(outcome("list_backups", R"({"client": "cursor"})"));
  const json::value restored = parse(outcome(
      "restore_backup", R"({"client": "cursor", "fileName": )" + json::serialize(backups.at(0).at("file_name")) + "}"));
  EXPECT_EQ(restored.at("servers"), parse(R"([{"name": "a", "enabled": true, "entry": {"command": "a"}}])"));
  const json::value copied = parse(outcome("copy_server", R"({"from": "cursor", "name": "a", "to": ["zed"]})"));
  EXPECT_EQ(copied.at(0).at("servers"), parse(outcome("list_servers", R"({"client": "zed"})")));
}

TEST(OpenClient, AnswersTheFirstScreenFromOneCommand) {
  TempHome home;
  const fs::path project = home.root() / "repo";
  fs::create_directories(project);
  write_file(home.data_dir() / "settings.json",
             R"({"access": {"claude-code": true, "cursor": true}, "projects": {"cursor-projects": [")" +
                 project.generic_string() + R"("]}})");
  write_file(home.file(".claude.json"),
             R"({"mcpServers": {"u": {"command": "u"}}, "projects": {")" + project.generic_string() +
                 R"(": {"mcpServers": {"l": {"command": "l"}}}}})");
  struct Case {
    std::string client;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"claude-code", {"scopes", "servers", "status"}},
      {"claude-code:local:" + project.generic_string(), {"scopes", "servers", "status"}},
      {"cursor", {"projects", "servers", "status"}},
      {"gemini", {"status"}},  // no consent: the status alone says so
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    const json::value opened = parse(outcome("open_client", R"({"client": ")" + c.client + "\"}"));
    std::vector<std::string> members;
    for (const auto& member : opened.as_object()) members.emplace_back(member.key());
    std::ranges::sort(members);
    EXPECT_EQ(members, c.members);
    EXPECT_EQ(opened.at("status"), parse(outcome("client_status", R"({"client": ")" + c.client + "\"}")));
    if (opened.as_object().contains("servers")) {
      EXPECT_EQ(opened.at("servers"), parse(outcome("list_servers", R"({"client": ")" + c.client + "\"}")));
    }
    if (opened.as_object().contains("scopes")) EXPECT_EQ(opened.at("scopes"), parse(outcome("claude_code_scopes")));
    if (opened.as_object().contains("projects")) {
      EXPECT_EQ(opened.at("projects"), parse(outcome("app_projects", R"({"appId": "cursor"})")));
    }
  }
  // A file that can't be read says why where the servers would be; the status still comes.
  write_file(home.file(".cursor/mcp.json"), "{ not json");
  const json::value broken = parse(outcome("open_client", R"({"client": "cursor"})"));
  EXPECT_TRUE(broken.at("error").as_string().starts_with("Config file is not valid JSON")) << broken;
  EXPECT_TRUE(broken.at("status").at("access_granted").as_bool());
}

}  // namespace
