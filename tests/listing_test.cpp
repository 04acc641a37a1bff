// list_servers through the command table: files, stores and native lists as a user has them.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "support.h"

namespace {

using testing_support::call;
using testing_support::TempHome;
using testing_support::write_file;

std::string listed(const std::string& client) {
  auto answer = call("list_servers", R"({"client": ")" + client + "\"}");
  return answer ? config::to_compact_json(*answer) : answer.error().message;
}

// name:enabled pairs of the listing, for compact assertions.
std::string names(const std::string& client) {
  auto answer = call("list_servers", R"({"client": ")" + client + "\"}");
  if (!answer) return answer.error().message;
  std::string out;
  for (const auto& item : answer->as_array()) {
    if (!out.empty()) out += ' ';
    out += std::string(item.at("name").as_string()) + (item.at("enabled").as_bool() ? ":on" : ":off");
  }
  return out;
}

TEST(ListServers, AMissingFileAndStoreListNothing) {
  TempHome home;
  home.grant("cursor");
  EXPECT_EQ(listed("cursor"), "[]");
}

TEST(ListServers, AnswersNameEnabledAndTheEntryAsStored) {
  TempHome home;
  home.grant("claude-desktop");
  write_file(home.config_home() / "Claude/claude_desktop_config.json",
             R"({"globalShortcut": "x", "mcpServers": {"fs": {"command": "npx", "zeta": 1, "args": ["-y"]},
                 "odd": "not an object"}})");
  EXPECT_EQ(listed("claude-desktop"),
            R"([{"name":"fs","enabled":true,"entry":{"command":"npx","zeta":1,"args":["-y"]}},)"
            R"({"name":"odd","enabled":true,"entry":"not an object"}])");
}

TEST(ListServers, SortsByLowerCasedNameKeepingFileOrderForTies) {
  TempHome home;
  home.grant("cursor");
  write_file(home.file(".cursor/mcp.json"),
             R"({"mcpServers": {"b": {}, "A": {}, "a": {}, "Émile": {}, "ézra": {}, "Zed": {}}})");
  EXPECT_EQ(names("cursor"), "A:on a:on b:on Zed:on Émile:on ézra:on");
}

TEST(ListServers, AddsStoredServersAsOffUnlessTheFileHasThem) {
  TempHome home;
  home.grant("vscode");
  write_file(home.config_home() / "Code/User/mcp.json", R"({"servers": {"on": {"url": "https://a"}, "both": {}}})");
  write_file(home.data_dir() / "disabled/vscode.json",
             R"({"version": 1, "disabled": {"both": {"stale": true}, "off": {"command": "x"}}})");
  EXPECT_EQ(names("vscode"), "both:on off:off on:on");
  auto answer = call("list_servers", R"({"client": "vscode"})");
  EXPECT_EQ(config::to_compact_json(answer->as_array()[0].at("entry")), "{}");
}

TEST(ListServers, GeminiUsesItsOwnExcludedListAndIgnoresTheStore) {
  TempHome home;
  home.grant("gemini");
  write_file(home.file(".gemini/settings.json"),
             R"({"mcp": {"excluded": ["b", "ghost", 7]}, "mcpServers": {"a": {}, "b": {}}})");
  write_file(home.data_dir() / "disabled/gemini.json", R"({"version": 1, "disabled": {"c": {}}})");
  EXPECT_EQ(names("gemini"), "a:on b:off");
}

struct Broken {
  std::string client;
  std::string file;  // relative to home
  std::string content;
  std::string message;
};

TEST(ListServers, FailsAsAWholeWhenAnyReadFails) {
  const Broken cases[] = {
      {"cursor", ".cursor/mcp.json", R"({"mcpServers": []})", "\"mcpServers\" in the config file is not an object"},
      {"cursor", ".cursor/mcp.json", "[]", "Config file must contain a JSON object at the top level"},
      {"cursor", ".config/com.morvane.desktop/disabled/cursor.json", R"({"disabled": []})",
       "Disabled-servers store is corrupted (\"disabled\" is not an object)"},
      {"cursor", ".config/com.morvane.desktop/disabled/cursor.json", "{",
       "Disabled-servers store is not valid JSON (line 1, column 2): unexpected end of the text. Fix it or restore a "
       "backup; nothing was changed."},
      {"gemini", ".gemini/settings.json", R"({"mcp": {"excluded": {}}})", "\"mcp.excluded\" is not a list"},
  };
  for (const auto& c : cases) {
    TempHome home;
    home.grant(c.client);
    write_file(home.file(c.file), c.content);
    EXPECT_EQ(listed(c.client), c.message) << c.content;
  }
}

TEST(ListServers, AMissingMcpMemberInGeminiMeansNothingIsOff) {
  TempHome home;
  home.grant("gemini");
  write_file(home.file(".gemini/settings.json"), R"({"mcp": "text", "mcpServers": {"a": {}}})");
  EXPECT_EQ(names("gemini"), "a:on");
}

}  // namespace
