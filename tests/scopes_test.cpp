// Claude Code's three scopes and the project targets of Cursor, VS Code and Gemini CLI.
#include <gtest/gtest.h>

#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/apps/targets.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::files_in;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

// The key is the first 12 of the 16 hex digits of the 64-bit hash; for an empty string that is the
// start of the FNV offset basis. It names files that hold a project's data, so a change to it
// would cut projects off from what was stored under the old key. The path is hashed as written:
// two spellings of one folder give two keys.
TEST(ProjectKey, IsTheStartOfTheFnv1aHash) {
  EXPECT_EQ(config::project_key(""), "cbf29ce48422");
  EXPECT_EQ(config::project_key("a"), "af63dc4c8601");
  EXPECT_EQ(config::project_key("foobar"), "85944171f739");
  EXPECT_NE(config::project_key("C:/a/b"), config::project_key("C:\\a\\b"));
}

// Messages are compared in full, as each kind of bad key has its own. Two dots are refused
// anywhere in the path, even inside a name as in "/a..b". Scope names are case-sensitive, and an
// app without project targets is reported as an unknown client with the whole key. The scope cases
// use a folder that exists, so that a missing folder can't be the reason for the refusal.
TEST(ResolveScopedTarget, RefusesKeysItCannotUse) {
  TempHome home;
  std::string missing = (home.root() / "gone").string();
  std::string existing = home.root().string();
  const std::pair<std::string, std::string> cases[] = {
      {"claude-code:project", "Missing project path"},
      {"cursor:", "Missing project path"},
      {"claude-code:local:relative/dir", "Invalid project path \"relative/dir\""},
      {"claude-code:local:/a/../b", "Invalid project path \"/a/../b\""},
      {"claude-code:local:/a..b", "Invalid project path \"/a..b\""},
      {"cursor:project:", "Invalid project path \"\""},
      {"claude-code:project:" + missing, "The project folder " + missing + " doesn't exist anymore"},
      {"gemini:project:" + missing, "The project folder " + missing + " doesn't exist anymore"},
      {"claude-code:team:" + existing, "Unknown Claude Code scope \"team\""},
      {"cursor:local:" + existing, "Unknown scope \"local\""},
      {"vscode:Project:" + existing, "Unknown scope \"Project\""},
      {"claude-desktop:project:" + existing, "Unknown client \"claude-desktop:project:" + existing + "\""},
  };
  for (const auto& [key, message] : cases) {
    auto target = config::resolve_target(key);
    ASSERT_FALSE(target.has_value()) << key;
    EXPECT_EQ(target.error(), message) << key;
  }
  // The local scope keeps its servers in .claude.json and not in the project folder, so it still
  // resolves after the folder is gone.
  EXPECT_TRUE(config::resolve_target("claude-code:local:" + missing).has_value());
}

TEST(ResolveScopedTarget, BuildsTheFilesOfEachScope) {
  TempHome home;
  std::string folder = (home.root() / "site").string();
  fs::create_directories(folder);
  std::string p = config::project_key(folder);
  fs::path data = home.data_dir();

  // Local servers live in the same .claude.json as the user's, so the backups go to the folder
  // "claude-code" shared with that file. The store for disabled servers is separate for each
  // project, with the key p in its name.
  auto local = config::resolve_target("claude-code:local:" + folder).value();
  EXPECT_EQ(local.config_path, home.file(".claude.json"));
  // The project folder is one element of the path, slashes and all, because .claude.json uses the
  // whole path as a single member name.
  EXPECT_EQ(local.servers_path, (config::KeyPath{"projects", folder, "mcpServers"}));
  EXPECT_EQ(local.disabled_store_path, data / ("disabled/claude-code-local-" + p + ".json"));
  EXPECT_EQ(local.backups_dir, data / "backups/claude-code");
  EXPECT_TRUE(local.claude_settings_file);
  EXPECT_FALSE(local.native_disable.has_value());

  // The shared scope touches two files. Servers are in the project's .mcp.json, which gets a
  // backups folder of its own, while switching one off is recorded in .claude.json, so that change
  // is backed up with the other changes to .claude.json.
  auto shared = config::resolve_target("claude-code:project:" + folder).value();
  EXPECT_EQ(shared.config_path, fs::path(folder) / ".mcp.json");
  EXPECT_EQ(shared.servers_path, config::KeyPath{"mcpServers"});
  EXPECT_EQ(shared.disabled_store_path, data / ("disabled/claude-code-project-" + p + ".json"));
  EXPECT_EQ(shared.backups_dir, data / ("backups/claude-code-project-" + p));
  EXPECT_FALSE(shared.claude_settings_file);
  ASSERT_TRUE(shared.native_disable.has_value());
  EXPECT_EQ(shared.native_disable->file, home.file(".claude.json"));
  EXPECT_EQ(shared.native_disable->key_path, (config::KeyPath{"projects", folder, "disabledMcpjsonServers"}));
  EXPECT_EQ(shared.native_disable->backups_dir, data / "backups/claude-code");

  // The app, its file inside the project folder, and the member that holds the servers, which for
  // VS Code is "servers".
  const std::tuple<std::string, std::string, std::string> apps[] = {
      {"cursor", ".cursor/mcp.json", "mcpServers"},
      {"vscode", ".vscode/mcp.json", "servers"},
      {"gemini", ".gemini/settings.json", "mcpServers"},
  };
  for (const auto& [app, file, key] : apps) {
    auto target = config::resolve_target(app + ":project:" + folder).value();
    EXPECT_EQ(target.config_path, fs::path(folder) / file);
    EXPECT_EQ(target.servers_path, config::KeyPath{key});
    EXPECT_EQ(target.disabled_store_path, data / ("disabled/" + app + "-project-" + p + ".json"));
    EXPECT_EQ(target.backups_dir, data / ("backups/" + app + "-project-" + p));
    // Of these three only Gemini CLI has a switch of its own. It is in the same file as the
    // servers, so both kinds of change share one backups folder.
    EXPECT_EQ(target.native_disable.has_value(), app == "gemini");
    if (app == "gemini") {
      EXPECT_EQ(target.native_disable->file, target.config_path);
      EXPECT_EQ(target.native_disable->backups_dir, target.backups_dir);
    }
  }
}

TEST(ResolveScopedTarget, InTestModeKeepsProjectFilesUnderTheTestFolder) {
  TempHome home;
  // Setting this variable turns on test mode, also for Cursor. Project files then go to "projects"
  // beside the copy it names, in a folder called after the project key, and the real project
  // folder isn't used.
  testing_support::set_env("KESTO_CLAUDE_CODE_CONFIG", (home.root() / "copies/claude.json").string());
  const std::string site = testing_support::absolute_folder("/nowhere/site");
  auto target = config::resolve_target("cursor:project:" + site).value();
  EXPECT_EQ(target.config_path, home.root() / "copies/projects" / config::project_key(site) / ".cursor/mcp.json");
  // "-test" in the name keeps servers disabled in test mode apart from the real ones of the same
  // project.
  EXPECT_EQ(target.disabled_store_path.filename(), "cursor-test-project-" + config::project_key(site) + ".json");
  auto shared = config::resolve_target("claude-code:project:" + site).value();
  EXPECT_EQ(shared.native_disable->file, home.root() / "copies/claude.json");
}

// A home with one project folder, granted for Claude Code. The base is built before the members,
// so home() and root() can be used in their initialisers. folder is in generic form because the
// tests paste it into JSON text, where a backslash would need escaping.
struct ClaudeCodeHome : TempHome {
  fs::path settings = home() / ".claude.json";
  std::string folder = (root() / "site").generic_string();
  ClaudeCodeHome() {
    fs::create_directories(folder);
    grant("claude-code");
  }
  std::string key(const std::string& scope) const { return "claude-code:" + scope + ":" + folder; }
  // Sums up a scope as the list_servers command reports it, in listing order and with a space
  // after every item: one enabled server "mine" gives "mine:on ".
  std::string names(const std::string& scope) const {
    std::string listed;
    const auto items = parse(outcome("list_servers", R"({"client": ")" + key(scope) + "\"}"));
    for (const auto& item : items.as_array()) {
      listed += std::string(item.at("name").as_string()) + (item.at("enabled").as_bool() ? ":on " : ":off ");
    }
    return listed;
  }
};

TEST(ClaudeCodeScopes, TheThreeScopesLiveSideBySide) {
  ClaudeCodeHome home;
  write_file(home.settings, R"({"mcpServers": {"user": {"command": "u"}}, "history": [1]})");
  write_file(fs::path(home.folder) / ".mcp.json", R"({"mcpServers": {"shared": {"command": "s"}}})");
  // originalName is null because the server is new. The file has no "projects" yet, so the save
  // must create the path down to the project's own mcpServers.
  EXPECT_EQ(changed("save_server", R"({"client": ")" + home.key("local") +
                                       R"(", "originalName": null, "name": "mine", "entry": {"command": "m"}})"),
            "null");
  // Compared as parsed values, so the layout doesn't matter here; the point is that the user's
  // server and the history are still there.
  EXPECT_EQ(parse(read_file(home.settings)),
            parse(R"({"mcpServers": {"user": {"command": "u"}}, "history": [1],
                      "projects": {")" + home.folder + R"(": {"mcpServers": {"mine": {"command": "m"}}}}})"));
  EXPECT_EQ(home.names("local"), "mine:on ");
  EXPECT_EQ(home.names("project"), "shared:on ");
  // The user scope must not show "mine", although both are in the same file.
  EXPECT_EQ(outcome("list_servers", R"({"client": "claude-code"})"),
            R"([{"name":"user","enabled":true,"entry":{"command":"u"}}])");

  // Kept to show that switching off a shared server leaves .mcp.json as it is. The name goes into
  // the project's disabledMcpjsonServers in .claude.json instead.
  const std::string mcp_json = read_file(fs::path(home.folder) / ".mcp.json");
  EXPECT_EQ(changed("set_enabled", R"({"client": ")" + home.key("project") + R"(", "name": "shared", "enabled": false})"),
            "null");
  EXPECT_EQ(read_file(fs::path(home.folder) / ".mcp.json"), mcp_json);
  EXPECT_EQ(parse(read_file(home.settings)).at("projects").at(home.folder).at("disabledMcpjsonServers"),
            parse(R"(["shared"])"));
  EXPECT_EQ(home.names("project"), "shared:off ");
  // A folder for the project scope would mean that .mcp.json had been written; so far every write
  // went to .claude.json.
  EXPECT_EQ(files_in(home.data_dir() / "backups"), std::vector<std::string>{"claude-code"});

  // The local scope has no such list, so the disabled server is kept in a store file under the
  // data folder, and the listing still shows it as off.
  EXPECT_EQ(changed("set_enabled", R"({"client": ")" + home.key("local") + R"(", "name": "mine", "enabled": false})"),
            "null");
  EXPECT_EQ(home.names("local"), "mine:off ");
  EXPECT_TRUE(fs::exists(home.data_dir() / ("disabled/claude-code-local-" + config::project_key(home.folder) + ".json")));
}

// There is no .claude.json at the start, so the file, "projects", the project's entry and the list
// are all created by this one switch.
TEST(ClaudeCodeScopes, SwitchingOffASharedServerCreatesTheProjectEntry) {
  ClaudeCodeHome home;
  write_file(fs::path(home.folder) / ".mcp.json", R"({"mcpServers": {"shared": {"command": "s"}}})");
  EXPECT_EQ(changed("set_enabled", R"({"client": ")" + home.key("project") + R"(", "name": "shared", "enabled": false})"),
            "null");
  EXPECT_EQ(parse(read_file(home.settings)),
            parse(R"({"projects": {")" + home.folder + R"(": {"disabledMcpjsonServers": ["shared"]}}})"));
}

// Projects are sorted by name without regard to case: plain byte order would put "Zeta" first. One
// bad project doesn't spoil the answer. Zeta's unreadable .mcp.json counts as 0 shared servers, an
// mcpServers that is an array counts as 0 local ones, and folders that are gone are still listed
// with exists set to false.
TEST(ClaudeCodeScopes, ReportsUserCountAndEveryProjectByName) {
  ClaudeCodeHome home;
  fs::create_directories(home.root() / "b/alpha");
  write_file(home.root() / "b/alpha/.mcp.json", R"({"mcpServers": {"x": {}, "y": {}}})");
  write_file(home.root() / "a/Zeta/.mcp.json", "{broken");
  fs::path gone = home.root() / "gone";
  fs::path gone_tree = home.root() / "gone-tree/deep";  // its parent is gone too
  write_file(home.settings, R"({"mcpServers": {"u1": {}, "u2": {}, "u3": {}}, "projects": {
      ")" + (home.root() / "a/Zeta").generic_string() + R"(": {"mcpServers": {"l": {}}},
      ")" + (home.root() / "b/alpha").generic_string() + R"(": {"history": []},
      ")" + gone_tree.generic_string() + R"(": {},
      ")" + gone.generic_string() + R"(": {"mcpServers": []}}})");
  EXPECT_EQ(parse(outcome("claude_code_scopes")), parse(R"({"user_count": 3, "projects": [
      {"path": ")" + (home.root() / "b/alpha").generic_string() + R"(", "name": "alpha", "local_count": 0, "shared_count": 2, "exists": true},
      {"path": ")" + gone_tree.generic_string() + R"(", "name": "deep", "local_count": 0, "shared_count": 0, "exists": false},
      {"path": ")" + gone.generic_string() + R"(", "name": "gone", "local_count": 0, "shared_count": 0, "exists": false},
      {"path": ")" + (home.root() / "a/Zeta").generic_string() + R"(", "name": "Zeta", "local_count": 1, "shared_count": 0, "exists": true}]})"));
}

TEST(ClaudeCodeScopes, AnswersEmptyForAMissingFileAndNamesABrokenOne) {
  ClaudeCodeHome home;
  EXPECT_EQ(outcome("claude_code_scopes"), R"({"user_count":0,"projects":[]})");
  write_file(home.settings, "[1]");
  EXPECT_EQ(outcome("claude_code_scopes"), R"({"user_count":0,"projects":[]})");
  write_file(home.settings, "{\n\"a\": }");
  EXPECT_EQ(outcome("claude_code_scopes"),
            "~/.claude.json is not valid JSON: unexpected character '}' at line 2 column 6");
}

TEST(ClaudeCodeScopes, InTestModeEveryProjectExists) {
  ClaudeCodeHome home;
  fs::path copy = home.root() / "copy/claude.json";
  testing_support::set_env("KESTO_CLAUDE_CODE_CONFIG", copy.string());
  // In test mode the app goes by another id, so the grant made in the constructor for
  // "claude-code" doesn't cover it.
  home.grant("claude-code-test");
  // "/nowhere" is reported as existing because test mode keeps project files beside the copy, so
  // the real folder doesn't matter.
  write_file(copy, R"({"projects": {"/nowhere": {}}})");
  EXPECT_EQ(outcome("claude_code_scopes"),
            R"({"user_count":0,"projects":[{"path":"/nowhere","name":"nowhere","local_count":0,"shared_count":0,"exists":true}]})");
}

}  // namespace
