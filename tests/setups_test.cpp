// Setup files: a round trip between two homes (every app that both have gets its own list back,
// placeholders filled), no secret of the home in any exported byte, a file of another system's
// paths flagged and mapped, damaged, huge, deeply nested and newer files refused with their
// sentences, and the differences from a team's file after one app changed.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <map>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/targets.h"
#include "config/editing.h"
#include "config/setups/setup_file.h"
#include "platform/known_folders.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::outcome;
using testing_support::read_file;
using testing_support::TempHome;

// The apps of the round trip, each with servers in its own shape (codex is TOML).
const char* const apps[] = {"claude-desktop", "claude-code", "cursor", "vscode", "gemini", "codex", "zed"};

// Every secret the first home holds, each in one of the places a secret hides.
const char* const secrets[] = {"ghp_env_secret_1", "sk_header_secret_2", "pw_address_secret_3", "q_query_secret_4",
                               "arg_flag_secret_5", "arg_equals_secret_6"};

void grant_all(const fs::path& data_dir) {
  json::object access;
  for (const auto& client : config::clients) access[client.id] = true;
  testing_support::write_file(data_dir / "settings.json",
                              json::serialize(json::object{{"access", access},
                                                           {"serverSets", json::array{json::object{
                                                                              {"name", "Work"},
                                                                              {"servers", json::array{"github"}}}}}}));
}

using testing_support::seed_server;

std::string home_path(const fs::path& home, std::string_view below) {
  return json::serialize(json::value((home / below).make_preferred().string()));
}

void seed_first_home(const fs::path& home) {
  for (const std::string app : apps) {
    seed_server(app, "github",
         R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github", "--token", "arg_flag_secret_5"],
             "env": {"GITHUB_TOKEN": "ghp_env_secret_1", "NOTES": )" + home_path(home, "notes") + "}}");
    seed_server(app, "remote",
         R"({"type": "http", "url": "https://me:pw_address_secret_3@h.example/mcp?api_key=q_query_secret_4",
             "headers": {"Authorization": "Bearer sk_header_secret_2"}})");
    seed_server(app, "files", R"({"command": "files-server", "args": ["--api-key=arg_equals_secret_6", "--root", )" +
                           home_path(home, "docs") + "]}");
  }
}

// Each app's servers as the overview shows them (in the common shape), by client key.
std::map<std::string, json::value> lists() {
  const json::value everything = json::parse(outcome("overview"));
  std::map<std::string, json::value> listed;
  for (const auto& app : everything.at("apps").as_array()) {
    if (const json::value* servers = app.as_object().if_contains("servers")) {
      listed[std::string(app.at("client").as_string())] = *servers;
    }
  }
  return listed;
}

// The answers that give each placeholder the value the first home had.
json::object original_answers(const json::object& setup) {
  const std::map<std::string, std::string> by_variable = {
      {"GITHUB_TOKEN", "ghp_env_secret_1"}, {"Authorization", "sk_header_secret_2"}, {"password", "pw_address_secret_3"},
      {"api_key", "q_query_secret_4"},      {"token", "arg_flag_secret_5"},           {"api-key", "arg_equals_secret_6"}};
  json::object answers;
  for (const auto& placeholder : setup.at("placeholders").as_array()) {
    const std::string variable(placeholder.at("variable").as_string());
    answers[placeholder.at("name").as_string()] = json::object{{"value", by_variable.at(variable)}};
  }
  return answers;
}

bool platform_is_windows() { return platform::path_separator() == "\\"; }

// A second home for the same test, and the known folders pointed at it.
fs::path second_home(const TempHome& first) {
  const fs::path home = first.root() / "second";
  fs::create_directories(home);
  testing_support::point_known_folders_at(home);
  return home;
}

TEST(Setups, ARoundTripGivesEveryAppItsOwnListInTheOtherHomeWithThePlaceholdersFilled) {
  TempHome first;
  grant_all(first.data_dir());
  seed_first_home(first.home());
  const auto before = lists();
  const fs::path file = first.root() / "setup.json";
  const json::value exported = json::parse(outcome("export_setup", json::serialize(json::object{{"path", file.string()}})));
  ASSERT_TRUE(exported.is_object()) << exported;
  const json::object setup = json::parse(read_file(file)).as_object();
  EXPECT_EQ(setup.at("format"), "morvane-setup");
  EXPECT_EQ(setup.at("version"), 1);

  const fs::path home = second_home(first);
  grant_all(home / TempHome::roaming_in_home() / "com.morvane.desktop");
  // Zed is not on the second computer; every other app is, with an empty file or none.
  for (const std::string app : apps) {
    if (app == "zed") continue;
    const fs::path file = config::client_config_path(*config::find_client(app));
    fs::create_directories(file.parent_path());
    // An app whose file is in the home itself is here when its file is.
    if (file.parent_path() == home) testing_support::write_file(file, "{}");
  }
  const json::object args{{"path", file.string()}, {"dryRun", false}, {"answers", original_answers(setup)}};
  const json::value imported = json::parse(outcome("import_setup", json::serialize(args)));
  ASSERT_TRUE(imported.is_object()) << imported;
  for (const auto& app : imported.at("apps").as_array()) {
    if (app.at("client") == "zed") {
      EXPECT_EQ(app.at("state"), "not here");
      EXPECT_EQ(app.at("note"), "Zed is not on this computer: its servers are left out.");
    } else {
      EXPECT_EQ(app.at("state"), "ok") << app;
    }
  }
  // The second home's paths are the first's, moved into it.
  const auto after = lists();
  for (const std::string app : apps) {
    if (app == "zed") {
      EXPECT_TRUE(!after.contains(app) || after.at(app).as_array().empty()) << after.at(app);
      continue;
    }
    std::string want = json::serialize(before.at(app));
    const std::string from = json::serialize(json::value(first.home().make_preferred().string()));
    const std::string to = json::serialize(json::value(fs::path(home).make_preferred().string()));
    for (auto at = want.find(from.substr(1, from.size() - 2)); at != std::string::npos;
         at = want.find(from.substr(1, from.size() - 2), at + 1)) {
      want.replace(at, from.size() - 2, to.substr(1, to.size() - 2));
    }
    EXPECT_EQ(json::serialize(after.at(app)), want) << app;
  }
  // The set came along.
  EXPECT_NE(outcome("server_sets").find("\"Work\""), std::string::npos);
}

TEST(Setups, NoSecretTheHomeHeldIsInAnyExportedByte) {
  TempHome home;
  grant_all(home.data_dir());
  seed_first_home(home.home());
  const fs::path file = home.root() / "setup.json";
  const std::string answer = outcome("export_setup", json::serialize(json::object{{"path", file.string()}}));
  const std::string written = read_file(file);
  ASSERT_FALSE(written.empty()) << answer;
  for (const std::string secret : secrets) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    EXPECT_EQ(answer.find(secret), std::string::npos) << secret;
  }
  // Each became a named placeholder, asked for once however many apps hold it.
  const json::value setup = json::parse(written);
  std::vector<std::string> names;
  for (const auto& placeholder : setup.at("placeholders").as_array()) names.emplace_back(placeholder.at("name").as_string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Authorization for remote", "GITHUB_TOKEN for github", "api-key for files",
                                             "api_key for remote", "password for remote", "token for github"}));
  EXPECT_NE(written.find("~/notes"), std::string::npos);
}

TEST(Setups, AFileOfAnotherSystemHasItsPathsFlaggedAndMapped) {
  TempHome home;
  grant_all(home.data_dir());
  fs::create_directories(home.home() / ".cursor");
  const std::string windows_file = R"({"format": "morvane-setup", "version": 1, "system": "windows", "placeholders": [],
    "servers": [{"name": "notes", "entry": {"command": "C:\\Tools\\notes.exe", "args": ["~/notes"]},
                 "apps": [{"app": "cursor", "name": "notes", "enabled": false,
                           "entry": {"command": "C:\\Tools\\notes.exe", "args": ["~/notes", "--db=C:\\Tools\\db\\n.sqlite"]}}]}]})";
  const std::string answer = outcome("import_setup", json::serialize(json::object{{"text", windows_file}}));
  const json::value dry = json::parse(answer);
  ASSERT_TRUE(dry.is_object() && dry.as_object().contains("paths")) << answer;
  if (platform_is_windows()) {
    EXPECT_TRUE(dry.at("paths").as_array().empty()) << dry;
    return;
  }
  EXPECT_EQ(json::serialize(dry.at("paths")),
            R"([{"path":"C:\\Tools\\notes.exe","reason":"a Windows path","server":"notes"},)"
            R"({"path":"--db=C:\\Tools\\db\\n.sqlite","reason":"a Windows path","server":"notes"}])");
  const json::object mapped{{"text", windows_file}, {"dryRun", false}, {"pathMap", json::object{{"C:\\Tools", "/opt/tools"}}}};
  const json::value done = json::parse(outcome("import_setup", json::serialize(mapped)));
  ASSERT_TRUE(done.is_object()) << done;
  // It was off there, so it is off here (in Morvane's store, where Cursor's switched-off servers go).
  const json::value listed = json::parse(outcome("list_servers", R"({"client": "cursor"})"));
  ASSERT_EQ(listed.as_array().size(), 1u) << listed;
  const json::value& entry = listed.at(0).at("entry");
  EXPECT_EQ(entry.at("command"), "/opt/tools/notes.exe");
  EXPECT_EQ(json::serialize(entry.at("args")), "[\"" + (home.home() / "notes").string() + "\",\"--db=/opt/tools/db/n.sqlite\"]");
  EXPECT_EQ(listed.at(0).at("enabled"), false);
}

TEST(Setups, DamagedHugeDeepAndNewerFilesAreRefusedWithTheirSentences) {
  TempHome home;
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  const std::string nested = R"({"format": "morvane-setup", "version": 1, "servers": )" + deep + "}";
  const std::string huge = R"({"format": "morvane-setup", "version": 1, "servers": [], "pad": ")" +
                           std::string(config::setup_max_bytes, 'x') + "\"}";
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {"{\"format\": \"morvane-setup\", \"vers", "This setup file is damaged: it is not valid JSON (incomplete JSON)."},
      {huge, "This setup file is larger than 8 MB, more than any setup holds: Morvane does not read it."},
      {nested, "This setup file nests deeper than 32 levels, more than any setup does: Morvane does not read it."},
      {R"({"format": "morvane-setup", "version": 2, "servers": []})",
       "This setup file was written by a newer Morvane (setup version 2); this one reads up to version 1. Update Morvane to import it."},
      {R"({"mcpServers": {}})", "This file is not a Morvane setup file: it has no \"format\": \"morvane-setup\"."},
      {R"({"format": "morvane-setup", "version": 1})", "This setup file is damaged: it has no list of \"servers\"."},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(outcome("import_setup", json::serialize(json::object{{"text", each.text}})), each.refusal);
    const fs::path file = home.root() / "setup.json";
    testing_support::write_file(file, each.text);
    EXPECT_EQ(outcome("import_setup", json::serialize(json::object{{"path", file.string()}})), each.refusal);
  }
}

TEST(Setups, ATeamsFileShowsWhatIsMissingDifferentAndExtraAfterOneAppChanged) {
  TempHome home;
  grant_all(home.data_dir());
  seed_server("cursor", "github", R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "type": "stdio"})");
  seed_server("cursor", "docs", R"({"command": "docs-server", "type": "stdio"})");
  seed_server("claude-code", "github", R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"]})");
  const fs::path team = home.root() / "team" / "morvane-setup.json";
  ASSERT_EQ(outcome("export_setup", json::serialize(json::object{{"path", team.string()}})).find("\"setup\""), 1u);
  // Cursor changes: github runs another version, docs is gone, a server of its own is added.
  auto cursor = config::resolve_target("cursor");
  ASSERT_TRUE(cursor.has_value());
  ASSERT_TRUE(config::save_server(*cursor, "github", "github",
                                  json::parse(R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github@2"], "type": "stdio"})"))
                  .has_value());
  ASSERT_TRUE(config::delete_server(*cursor, "docs").has_value());
  seed_server("cursor", "mine", R"({"command": "mine", "type": "stdio"})");
  const std::string cursor_changed = read_file(home.file(".cursor/mcp.json"));

  const json::value differences = json::parse(outcome("import_setup", json::serialize(json::object{{"path", team.string()}})));
  ASSERT_TRUE(differences.is_object()) << differences;
  std::map<std::string, std::string> by_app;
  for (const auto& app : differences.at("apps").as_array()) {
    std::string shown;
    for (const char* part : {"add", "change", "leave"}) {
      shown += std::string(part) + ":";
      for (const auto& each : app.at(part).as_array()) shown += std::string(each.at("name").as_string()) + " ";
    }
    shown += "extra:";
    for (const auto& name : app.at("extra").as_array()) shown += std::string(name.as_string()) + " ";
    by_app[std::string(app.at("client").as_string())] = shown;
  }
  EXPECT_EQ(by_app.at("cursor"), "add:docs change:github leave:extra:mine ");
  EXPECT_EQ(by_app.at("claude-code"), "add:change:leave:github extra:");
  // Showing the differences wrote nothing; applying only what was picked brings docs back alone.
  EXPECT_EQ(read_file(home.file(".cursor/mcp.json")), cursor_changed);
  const json::object pick{{"path", team.string()}, {"dryRun", false}, {"only", json::array{"cursor/docs"}}};
  ASSERT_TRUE(json::parse(outcome("import_setup", json::serialize(pick))).is_object());
  const json::value now = json::parse(read_file(home.file(".cursor/mcp.json")));
  EXPECT_TRUE(now.at("mcpServers").as_object().contains("docs"));
  EXPECT_TRUE(now.at("mcpServers").as_object().contains("mine"));
  EXPECT_EQ(now.at("mcpServers").at("github").at("args").as_array().back(), "@modelcontextprotocol/server-github@2");
}

}  // namespace
