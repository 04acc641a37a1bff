// Every app's servers side by side: which servers are the same server across the apps (a table
// of cases), what their entries differ in with secrets masked, and the overview over a home with
// all eleven apps, each read once and each in its state.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "config/apps/registry.h"
#include "config/servers/server_identity.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::read_file;
using testing_support::write_file;

struct Placed {
  const char* client;
  const char* name;
  const char* entry;
};

// The groups as "client/name" lists.
std::vector<std::vector<std::string>> grouped(const std::vector<Placed>& placed) {
  std::vector<json::value> entries;
  for (const auto& each : placed) entries.push_back(parse(each.entry));
  std::vector<config::PlacedServer> servers;
  for (std::size_t i = 0; i < placed.size(); ++i) servers.push_back({placed[i].client, placed[i].name, true, &entries[i]});
  std::vector<std::vector<std::string>> groups;
  for (const auto& group : config::group_servers(servers)) {
    groups.emplace_back();
    for (const auto& member : group.at("members").as_array()) {
      groups.back().push_back(std::string(member.at("client").as_string()) + "/" + std::string(member.at("name").as_string()));
    }
  }
  return groups;
}

TEST(ServerIdentity, GroupsTheSameServerAcrossApps) {
  using Groups = std::vector<std::vector<std::string>>;
  const struct {
    const char* what;
    std::vector<Placed> servers;
    Groups groups;
  } cases[] = {
      {"the same name, another command",
       {{"cursor", "github", R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"]})"},
        {"codex", "github", R"({"command": "docker", "args": ["run", "-i", "--rm", "ghcr.io/github/github-mcp-server"]})"}},
       {{"cursor/github", "codex/github"}}},
      {"the same package under another name and version",
       {{"cursor", "github", R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"]})"},
        {"gemini", "gh", R"({"command": "/usr/bin/npx", "args": ["--yes", "@modelcontextprotocol/server-github@2025.4.8"]})"},
        {"zed", "other", R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-gitlab"]})"}},
       {{"cursor/github", "gemini/gh"}, {"zed/other"}}},
      {"a remote by its address, direct or through mcp-remote",
       {{"vscode", "docs", R"({"type": "http", "url": "https://docs.example/mcp/"})"},
        {"claude-desktop", "documentation", R"({"command": "npx", "args": ["-y", "mcp-remote", "https://docs.example/mcp"]})"},
        {"cline", "else", R"({"type": "http", "url": "https://else.example/mcp"})"}},
       {{"vscode/docs", "claude-desktop/documentation"}, {"cline/else"}}},
      {"Python and Docker packages without their versions",
       {{"codex", "fetch", R"({"command": "uvx", "args": ["mcp-server-fetch==0.6"]})"},
        {"cursor", "web", R"({"command": "uvx", "args": ["mcp-server-fetch"]})"},
        {"zed", "db", R"({"command": "docker", "args": ["run", "-i", "--rm", "-e", "PASSWORD", "acme/db:3.1.0"]})"},
        {"cline", "database", R"({"command": "docker", "args": ["run", "-i", "--rm", "acme/db"]})"}},
       {{"codex/fetch", "cursor/web"}, {"zed/db", "cline/database"}}},
      {"linked through a third: a name shared with one, a package with another",
       {{"cursor", "x", R"({"command": "npx", "args": ["-y", "pkg-a"]})"},
        {"gemini", "y", R"({"command": "npx", "args": ["-y", "pkg-a"]})"},
        {"codex", "y", R"({"type": "http", "url": "https://y.example"})"},
        {"zed", "z", R"({"command": "node", "args": ["server.js"]})"},
        {"cline", "w", R"({"command": "node", "args": ["server.js"]})"}},
       {{"cursor/x", "gemini/y", "codex/y"}, {"zed/z"}, {"cline/w"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grouped(c.servers), c.groups);
  }
}

TEST(ServerIdentity, NamesWhatTheEntriesDifferInWithTheirValuesWholeForThePageToMask) {
  const json::value old_token = parse(
      R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "env": {"GITHUB_TOKEN": "ghp_old", "REGION": "eu"}})");
  const json::value new_token = parse(
      R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "env": {"GITHUB_TOKEN": "ghp_new", "REGION": "eu"}})");
  const json::value variable = parse(
      R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "env": {"GITHUB_TOKEN": "${GITHUB_TOKEN}", "REGION": "eu"}})");
  const json::value remote = parse(R"({"url": "https://a.example/mcp"})");
  const std::vector<config::PlacedServer> servers = {
      {"cursor", "github", true, &old_token}, {"gemini", "github", false, &new_token},
      {"codex", "github", true, &variable},   {"zed", "same", true, &remote},
      {"cline", "same", true, &remote},
  };
  const json::array groups = config::group_servers(servers);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].at("members").at(1).at("enabled"), false);
  EXPECT_EQ(groups[0].at("differences"),
            parse(R"([{"field": "env.GITHUB_TOKEN", "values": [{"client": "cursor", "value": "ghp_old"},
                      {"client": "gemini", "value": "ghp_new"}, {"client": "codex", "value": "${GITHUB_TOKEN}"}]}])"));
  EXPECT_EQ(groups[1].at("differences"), json::array());
}

TEST(Overview, ShowsEveryAppInItsStateAndItsServersInTheCommonShape) {
  TempHome home;
  std::string access = R"({"access": {)";
  for (const auto& client : config::clients) {
    if (client.id != "windsurf") access += "\"" + std::string(client.id) + "\": true, ";
  }
  write_file(home.data_dir() / "settings.json", access.substr(0, access.size() - 2) + "}}");
  const std::string site = testing_support::absolute_folder("/work/site");
  write_file(home.file(".claude.json"),
             R"({"mcpServers": {}, "projects": {")" + site + R"(": {"mcpServers": {"local-db": {"command": "uvx", "args": ["db-mcp"]}}}}})");
  write_file(home.file(".gemini/settings.json"), "{ not json");
  const char* github = R"({"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "env": {"GITHUB_TOKEN": "${GITHUB_TOKEN}"}})";
  for (const char* client : {"claude-desktop", "claude-code", "cursor", "vscode", "codex", "copilot", "opencode", "cline"}) {
    ASSERT_EQ(changed("save_server", std::string(R"({"client": ")") + client + R"(", "originalName": null, "name": "github", "entry": )" + github + "}"),
              "null")
        << client;
  }
  const json::value answer = parse(outcome("overview"));
  std::vector<std::string> states;
  for (const auto& app : answer.at("apps").as_array()) {
    states.push_back(std::string(app.at("client").as_string()) + " " + std::string(app.at("state").as_string()));
  }
  std::vector<std::string> expected{"claude-desktop ok", "claude-code ok", "claude-code:local:" + site + " ok", "cursor ok",
                                    "vscode ok", "gemini unreadable", "codex ok", "copilot ok", "opencode ok", "cline ok",
                                    "windsurf needs access", "zed no file"};
  // The apps after Zed have no file in this home.
  for (std::size_t i = 11; i < config::clients.size(); ++i) expected.push_back(std::string(config::clients[i].id) + " no file");
  EXPECT_EQ(states, expected);
  EXPECT_TRUE(answer.at("apps").at(5).at("error").as_string().starts_with("Config file is not valid JSON"));
  // An app without consent is not read: only whether its file is there.
  EXPECT_EQ(answer.at("apps").at(10).at("found"), false);
  write_file(home.file(".codeium/windsurf/mcp_config.json"), "{ unread");
  const json::value again = parse(outcome("overview"));
  EXPECT_EQ(again.at("apps").at(10).at("found"), true);
  EXPECT_EQ(again.at("apps").at(10).at("path").as_string(), home.file(".codeium/windsurf/mcp_config.json").string());
  // Each app's own form of the variable reads back as the common one: one server, no differences.
  const json::array& groups = answer.at("groups").as_array();
  ASSERT_EQ(groups.size(), 2u) << json::serialize(groups);
  EXPECT_EQ(groups[0].at("name"), "github");
  EXPECT_EQ(groups[0].at("members").as_array().size(), 8u);
  EXPECT_EQ(groups[0].at("differences"), json::array()) << json::serialize(groups[0]);
  EXPECT_EQ(groups[1].at("members"),
            parse(R"([{"client": "claude-code:local:)" + site + R"(", "name": "local-db", "enabled": true}])"));
}

// A project's shared servers come from its .mcp.json and their switches from ~/.claude.json, the
// one read of it the overview makes.
TEST(Overview, ShowsAProjectsSharedServersWithTheirSwitches) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"access": {"claude-code": true}})");
  const std::filesystem::path site = home.root() / "site";
  write_file(site / ".mcp.json", R"({"mcpServers": {"docs": {"command": "npx"}, "search": {"url": "https://s.example/mcp"}}})");
  const std::string folder = json::serialize(json::value(site.string()));
  write_file(home.file(".claude.json"), R"({"projects": {)" + folder +
                                            R"(: {"history": [{"display": "hi"}], "disabledMcpjsonServers": ["search"]}}})");
  const json::value answer = parse(outcome("overview"));
  const json::array& apps = answer.at("apps").as_array();
  ASSERT_EQ(apps.size(), config::clients.size() + 1) << json::serialize(apps);
  EXPECT_EQ(apps.at(2).at("client").as_string(), "claude-code:project:" + site.string());
  EXPECT_EQ(apps.at(2).at("servers"), parse(R"([{"name": "docs", "enabled": true, "entry": {"command": "npx"}},
                                                 {"name": "search", "enabled": false, "entry": {"url": "https://s.example/mcp"}}])"));
}

TEST(ServerSets, SwitchesASetOffAndOnInEveryAppThatHasItsServers) {
  TempHome home;
  write_file(home.data_dir() / "settings.json", R"({"access": {"claude-code": true, "cursor": true, "gemini": true}})");
  write_file(home.file(".claude.json"), R"({"mcpServers": {"github": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"]}}})");
  write_file(home.file(".cursor/mcp.json"),
             R"({"mcpServers": {"gh": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github@1"]}, "notes": {"url": "https://n.example"}}})");
  write_file(home.file(".gemini/settings.json"), R"({"mcpServers": {"github": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"]}}})");
  // Codex has it too, but Morvane may not open Codex: it is left alone.
  write_file(home.file(".codex/config.toml"), "[mcp_servers.github]\ncommand = \"npx\"\n");
  EXPECT_EQ(outcome("save_server_set", R"({"name": "Work", "servers": ["github"]})"), R"([{"name":"Work","servers":["github"]}])");
  EXPECT_EQ(outcome("save_server_set", R"({"name": " ", "servers": []})"), "Give the set a name.");

  const json::value off = parse(outcome("switch_server_set", R"({"name": "Work", "enabled": false})"));
  EXPECT_EQ(off, parse(R"([{"client": "claude-code", "name": "github", "status": "switched", "error": null},
                          {"client": "cursor", "name": "gh", "status": "switched", "error": null},
                          {"client": "gemini", "name": "github", "status": "switched", "error": null}])"));
  EXPECT_EQ(parse(read_file(home.file(".gemini/settings.json"))).at("mcp").at("excluded"), parse(R"(["github"])"));
  EXPECT_FALSE(parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").as_object().contains("gh"));
  EXPECT_TRUE(parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").as_object().contains("notes"));
  EXPECT_EQ(read_file(home.file(".codex/config.toml")), "[mcp_servers.github]\ncommand = \"npx\"\n");

  ASSERT_EQ(changed("set_enabled", R"({"client": "gemini", "name": "github", "enabled": true})"), "null");
  const json::value on = parse(outcome("switch_server_set", R"({"name": "Work", "enabled": true})"));
  EXPECT_EQ(on.at(2).at("status"), "already");
  EXPECT_EQ(on.at(1).at("status"), "switched");
  EXPECT_TRUE(parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").as_object().contains("gh"));
  EXPECT_EQ(outcome("delete_server_set", R"({"name": "Work"})"), "[]");
  EXPECT_EQ(outcome("switch_server_set", R"({"name": "Work", "enabled": true})"), "There is no set named \u201cWork\u201d.");
}

}  // namespace
