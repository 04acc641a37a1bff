// Server sets: a set switched off and on again leaves every app's file as it found it, byte for
// byte, and switches only the entries it names.
#include <gtest/gtest.h>

#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

struct AppFile {
  std::string relative;  // under the home folder; ".config/" is the roaming folder
  std::string text;
};

struct SetCase {
  std::string client;
  std::vector<AppFile> files;  // the app's file first; every one must come back as it was
};

// Each app's file with comments where the app allows them, servers in no order, the set's two
// servers side by side between others, and the apps' own switches written out.
const std::vector<SetCase>& set_cases() {
  static const std::vector<SetCase> cases = {
      {"claude-desktop",
       {{".config/Claude/claude_desktop_config.json",
         "{\n  \"mcpServers\": {\n    \"zeta\": {\"command\": \"z\"},\n    \"alpha\": {\"command\": \"npx\", \"args\": [\"-y\", "
         "\"alpha-mcp\"]},\n    \"beta\": {\n      \"command\": \"b\"\n    },\n    \"gamma\": {\"command\": \"g\"}\n  },\n"
         "  \"globalShortcut\": \"\"\n}\n"}}},
      {"claude-code",
       {{".claude.json", "{\"numStartups\": 3, \"mcpServers\": {\"alpha\": {\"type\": \"stdio\", \"command\": \"a\"}, "
                         "\"beta\": {\"type\": \"http\", \"url\": \"https://b.example/mcp\"}}, \"projects\": {}}"}}},
      {"cursor",
       {{".cursor/mcp.json", "{\"mcpServers\": {\"z\": {\"command\": \"z\"}, \"alpha\": {\"command\": \"a\"}, "
                             "\"beta\": {\"url\": \"https://b.example/mcp\"}, \"a\": {\"command\": \"x\"}}}"}}},
      {"vscode",
       {{".config/Code/User/mcp.json",
         "{\n  // mine\n  \"servers\": {\n    \"x\": { \"command\": \"x\" },\n    // alpha needs the VPN\n"
         "    \"alpha\": { \"command\": \"npx\", \"args\": [\"-y\", \"alpha-mcp\"] }, // note\n"
         "    \"beta\": {\"type\": \"http\", \"url\": \"https://b.example/mcp\"},\n    \"y\": { \"command\": \"y\" },\n  },\n}\n"}}},
      {"gemini",
       {{".gemini/settings.json", "{\n  // theme first\n  \"theme\": \"x\",\n  \"mcpServers\": {\"beta\": {\"httpUrl\": "
                                  "\"https://b.example/mcp\"}, \"alpha\": {\"command\": \"a\"}}\n}\n"}}},
      {"gemini",
       {{".gemini/settings.json", "{\"mcpServers\": {\"alpha\": {\"command\": \"a\"}, \"beta\": {\"command\": \"b\"}}, "
                                  "\"mcp\": {\"serverCommand\": \"s\"}}"}}},
      {"codex",
       {{".codex/config.toml", "# mine\nmodel = \"o3\"\n\n[mcp_servers.alpha]\ncommand = \"a\" # the tool\nenabled = true\n\n"
                               "[mcp_servers.beta]\nurl = \"https://b.example/mcp\"\n"}}},
      {"copilot",
       {{".copilot/mcp-config.json", "{\"mcpServers\": {\"alpha\": {\"type\": \"local\", \"command\": \"a\", \"tools\": [\"*\"]}, "
                                     "\"beta\": {\"type\": \"http\", \"url\": \"https://b.example/mcp\", \"tools\": [\"*\"]}}}"},
        {".copilot/settings.json", "{\n  \"model\": \"gpt-5\"\n}\n"}}},
      {"opencode",
       {{".config/opencode/opencode.json",
         "{\n  \"$schema\": \"https://opencode.ai/config.json\",\n  \"mcp\": {\"alpha\": {\"type\": \"local\", \"command\": "
         "[\"a\"], \"enabled\": true}, \"beta\": {\"type\": \"remote\", \"url\": \"https://b.example/mcp\"}}\n}\n"}}},
      {"cline",
       {{".cline/data/settings/cline_mcp_settings.json",
         "{\"mcpServers\": {\"alpha\": {\"command\": \"a\", \"disabled\": false}, \"beta\": {\"command\": \"b\"}}}"}}},
      {"windsurf",
       {{".codeium/windsurf/mcp_config.json",
         "{\"mcpServers\": {\"beta\": {\"serverUrl\": \"https://b.example/mcp\"}, \"k\": {\"command\": \"k\"}, "
         "\"alpha\": {\"command\": \"a\"}}}"}}},
      {"zed",
       {{".config/zed/settings.json", "// Zed settings\n{\n  \"context_servers\": {\n    \"alpha\": {\"command\": \"a\", "
                                      "\"enabled\": true}, // on\n    \"beta\": {\"command\": \"b\"}\n  }\n}\n"}}},
  };
  return cases;
}

fs::path path_of(const TempHome& home, const SetCase& app, const AppFile& file) {
  return app.client == "opencode" ? home.profile_file(file.relative) : home.file(file.relative);
}

std::string set_switch(bool enabled) {
  return outcome("switch_server_set", std::string(R"({"name": "Work", "enabled": )") + (enabled ? "true" : "false") + "}");
}

TEST(ServerSets, ASetSwitchedOffAndOnLeavesEveryAppsFileByteForByte) {
  for (const auto& app : set_cases()) {
    SCOPED_TRACE(app.client + " " + app.files.front().text);
    TempHome home;
    home.grant(app.client);
    for (const auto& file : app.files) write_file(path_of(home, app, file), file.text);
    ASSERT_EQ(outcome("save_server_set", R"({"name": "Work", "servers": ["alpha", "beta"]})"),
              R"([{"name":"Work","servers":["alpha","beta"]}])");
    const json::value off = parse(set_switch(false));
    ASSERT_EQ(off.as_array().size(), 2u) << off;
    for (const auto& result : off.as_array()) EXPECT_EQ(result.at("status"), "switched") << result;
    EXPECT_NE(read_file(path_of(home, app, app.files.front())) + read_file(path_of(home, app, app.files.back())),
              app.files.front().text + app.files.back().text);
    const json::value on = parse(set_switch(true));
    for (const auto& result : on.as_array()) EXPECT_EQ(result.at("status"), "switched") << result;
    for (const auto& file : app.files) EXPECT_EQ(read_file(path_of(home, app, file)), file.text) << file.relative;
  }
}

// Two entries of one app that are the same server (the same package in other folders, the same
// address with other tokens) are two servers: a set switches the one it names.
TEST(ServerSets, ASetSwitchesOnlyTheEntriesItNames) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"access": {"cursor": true, "claude-code": true}})");
  const std::string cursor =
      R"({"mcpServers": {"fs-work": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-filesystem", "/work"]}, )"
      R"("fs-home": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-filesystem", "/home"]}, )"
      R"("search": {"url": "https://s.example/mcp", "headers": {"Authorization": "Bearer a"}}, )"
      R"("search-personal": {"url": "https://s.example/mcp/", "headers": {"Authorization": "Bearer b"}}}})";
  write_file(home.file(".cursor/mcp.json"), cursor);
  // Claude Code has the search server once, under another name: the same server across apps.
  write_file(home.file(".claude.json"), R"({"mcpServers": {"web": {"type": "http", "url": "https://s.example/mcp"}}})");
  outcome("save_server_set", R"({"name": "Work", "servers": ["fs-work", "search"]})");
  EXPECT_EQ(parse(set_switch(false)), parse(R"([{"client": "cursor", "name": "fs-work", "status": "switched", "error": null},
                                               {"client": "cursor", "name": "search", "status": "switched", "error": null}])"));
  const json::object servers = parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").as_object();
  EXPECT_FALSE(servers.contains("fs-work"));
  EXPECT_FALSE(servers.contains("search"));
  EXPECT_TRUE(servers.contains("fs-home"));
  EXPECT_TRUE(servers.contains("search-personal"));
  EXPECT_TRUE(parse(read_file(home.file(".claude.json"))).at("mcpServers").as_object().contains("web"));
  set_switch(true);
  EXPECT_EQ(read_file(home.file(".cursor/mcp.json")), cursor);

  // One app's entry named with its app; a name alone still reaches the same server elsewhere.
  EXPECT_EQ(outcome("save_server_set", R"({"name": "Home", "servers": [{"client": "cursor", "name": "fs-home"}, "web"]})"),
            R"([{"name":"Work","servers":["fs-work","search"]},)"
            R"({"name":"Home","servers":[{"client":"cursor","name":"fs-home"},"web"]}])");
  EXPECT_EQ(parse(outcome("switch_server_set", R"({"name": "Home", "enabled": false})")),
            parse(R"([{"client": "claude-code", "name": "web", "status": "switched", "error": null},
                      {"client": "cursor", "name": "fs-home", "status": "switched", "error": null}])"));
  EXPECT_EQ(outcome("save_server_set", R"({"name": "Bad", "servers": [3]})"), "Each server of a set is a name or {client, name}.");
}

}  // namespace
