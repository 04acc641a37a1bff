// Copying a server between apps: every pair of apps, for a server the app starts (with a
// variable in its environment) and a remote one with a bearer header; taken names, a failing
// target among good ones, a dry run that writes nothing, and a switched-off source.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <map>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/targets.h"
#include "config/editing.h"
#include "config/formats/yaml/yaml_reader.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::read_file;
using testing_support::TempHome;

const char* const local_common = R"({"command": "srv", "args": ["--x"], "env": {"KEY": "${SECRET}"}})";
const char* const remote_common = R"({"type": "http", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})";
// The remote server where the app tells its transport itself.
const char* const remote_untyped = R"({"url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})";
const std::string desktop_bridge =
    "Claude Desktop reaches remote servers through mcp-remote; the server will be started with npx.";

struct Expected {
  std::string local;
  std::string remote;
  std::vector<std::string> remote_warnings = {};
  std::vector<std::string> local_warnings = {};
};

// Each app's own shape of the two servers.
const std::map<std::string, Expected>& expected_shapes() {
  static const std::map<std::string, Expected> shapes = {
      {"claude-desktop",
       {local_common,
        R"({"command": "npx", "args": ["-y", "mcp-remote", "https://h.example/mcp", "--header", "Authorization: Bearer ${TOKEN}"]})",
        {desktop_bridge}}},
      {"claude-code", {local_common, remote_common}},
      {"cursor",
       {R"({"command": "srv", "args": ["--x"], "env": {"KEY": "${env:SECRET}"}, "type": "stdio"})",
        R"({"url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${env:TOKEN}"}})"}},
      {"vscode",
       {R"({"command": "srv", "args": ["--x"], "env": {"KEY": "${env:SECRET}"}, "type": "stdio"})",
        R"({"type": "http", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${env:TOKEN}"}})"}},
      {"gemini", {local_common, R"({"httpUrl": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      // Codex passes a variable to a server only under its own name: KEY = "${SECRET}" can't go.
      {"codex",
       {R"({"command": "srv", "args": ["--x"]})", R"({"url": "https://h.example/mcp", "bearer_token_env_var": "TOKEN"})", {},
        {"Codex CLI passes a variable to a server only under its own name, so the variable KEY (${SECRET}) was left out; add it in Codex CLI."}}},
      {"copilot",
       {R"({"type": "local", "command": "srv", "args": ["--x"], "env": {"KEY": "${SECRET}"}, "tools": ["*"]})",
        R"({"type": "http", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}, "tools": ["*"]})"}},
      {"opencode",
       {R"({"type": "local", "command": ["srv", "--x"], "environment": {"KEY": "{env:SECRET}"}})",
        R"({"type": "remote", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer {env:TOKEN}"}})"}},
      {"cline",
       {local_common, R"({"type": "streamableHttp", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"windsurf", {local_common, R"({"serverUrl": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"zed", {local_common, R"({"url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"antigravity", {local_common, R"({"serverUrl": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"kiro", {local_common, remote_untyped}},
      {"qwen", {local_common, R"({"httpUrl": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"goose",
       {R"({"enabled": true, "cmd": "srv", "args": ["--x"], "envs": {"KEY": "${SECRET}"}, "type": "stdio"})",
        R"({"enabled": true, "type": "streamable_http", "uri": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"}},
      {"amp", {local_common, remote_untyped}},
      {"factory",
       {R"({"type": "stdio", "command": "srv", "args": ["--x"], "env": {"KEY": "${SECRET}"}})", remote_common}},
      {"kilo",
       {R"({"type": "local", "command": ["srv", "--x"], "environment": {"KEY": "{env:SECRET}"}})",
        R"({"type": "remote", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer {env:TOKEN}"}})"}},
      {"lmstudio", {local_common, remote_untyped}},
      {"warp", {local_common, remote_untyped}},
      {"junie", {local_common, remote_untyped}},
      {"trae", {local_common, remote_untyped}},
      {"visualstudio",
       {R"({"command": "srv", "args": ["--x"], "env": {"KEY": "${env:SECRET}"}, "type": "stdio"})",
        R"({"type": "http", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer ${env:TOKEN}"}})"}},
      {"crush", {R"({"type": "stdio", "command": "srv", "args": ["--x"], "env": {"KEY": "${SECRET}"}})", remote_common}},
      {"augment", {local_common, remote_common}},
  };
  return shapes;
}

void grant_all(const TempHome& home) {
  json::object access;
  for (const auto& client : config::clients) access[client.id] = true;
  testing_support::write_file(home.data_dir() / "settings.json", json::serialize(json::object{{"access", access}}));
}

using testing_support::seed_server;

json::array copy(const std::string& args) {
  std::string answer = outcome("copy_server", args);
  boost::system::error_code ec;
  json::value parsed = json::parse(answer, ec);
  if (ec || !parsed.is_array()) {
    ADD_FAILURE() << answer;
    return {};
  }
  return parsed.get_array();
}

TEST(CopyServer, EveryPairOfAppsGetsTheTargetsOwnShapeAndItsWarnings) {
  const auto& shapes = expected_shapes();
  // A row added to the app table needs its shapes here before this test can pass.
  ASSERT_EQ(shapes.size(), config::clients.size());
  // A build without a YAML reader (the Windows build) can hold no YAML app's servers.
  const bool reads_yaml = config::parse_yaml_text("a: 1").has_value();
  const auto held = [&](const config::ClientInfo& client) { return reads_yaml || client.syntax != config::FileSyntax::yaml; };
  for (const auto& source : config::clients) {
    if (!held(source)) continue;
    SCOPED_TRACE(source.id);
    TempHome home;
    grant_all(home);
    seed_server(std::string(source.id), "local", local_common);
    seed_server(std::string(source.id), "remote", remote_common);
    json::array targets;
    for (const auto& target : config::clients) {
      if (target.id != source.id && held(target)) targets.emplace_back(target.id);
    }
    for (const std::string name : {"local", "remote"}) {
      json::object args{{"from", source.id}, {"name", name}, {"to", targets}, {"dryRun", true}};
      const json::array results = copy(json::serialize(args));
      ASSERT_EQ(results.size(), targets.size());
      for (const auto& result : results) {
        const std::string target(result.at("client").as_string());
        SCOPED_TRACE(target + " " + name);
        EXPECT_EQ(result.at("status"), "would copy");
        EXPECT_EQ(result.at("error"), nullptr);
        const Expected& expected = shapes.at(target);
        // Claude Desktop's remote server is a command of its own (mcp-remote): it travels as one.
        if (name == "remote" && source.id == "claude-desktop") {
          EXPECT_NE(json::serialize(result.at("entry")).find("\"mcp-remote\""), std::string::npos);
          continue;
        }
        EXPECT_EQ(result.at("entry"), json::parse(name == "local" ? expected.local : expected.remote));
        std::vector<std::string> warnings;
        for (const auto& warning : result.at("warnings").as_array()) warnings.emplace_back(warning.as_string());
        EXPECT_EQ(warnings, name == "local" ? expected.local_warnings : expected.remote_warnings);
      }
    }
  }
}

TEST(CopyServer, WritesEachTargetOnItsOwnAndNeverOverwritesATakenName) {
  TempHome home;
  grant_all(home);
  seed_server("claude-code", "docs", remote_common);
  seed_server("cursor", "docs", local_common);
  testing_support::write_file(home.file(".gemini/settings.json"), "{ not json");
  const std::string before_cursor = read_file(home.file(".cursor/mcp.json"));
  const json::array results =
      copy(R"({"from": "claude-code", "name": "docs", "to": ["codex", "cursor", "gemini", "zed", "emacs"]})");
  ASSERT_EQ(results.size(), 5u);
  std::vector<std::string> statuses;
  for (const auto& result : results) statuses.emplace_back(result.at("status").as_string());
  EXPECT_EQ(statuses, (std::vector<std::string>{"copied", "exists", "failed", "copied", "failed"}));
  EXPECT_NE(std::string(results[2].at("error").as_string()).find("Config file is not valid JSON"), std::string::npos);
  EXPECT_EQ(results[4].at("error"), "Unknown client \"emacs\"");
  EXPECT_EQ(read_file(home.file(".codex/config.toml")),
            "[mcp_servers.docs]\nurl = \"https://h.example/mcp\"\nbearer_token_env_var = \"TOKEN\"\n");
  EXPECT_EQ(read_file(home.file(".cursor/mcp.json")), before_cursor);
  EXPECT_EQ(read_file(home.file(".gemini/settings.json")), "{ not json");
  // Each written target was backed up on its own: the new Zed file needed none, an existing one would have.
  EXPECT_FALSE(fs::exists(home.data_dir() / "backups" / "cursor"));

  // With replace, the taken name gets the copy, converted.
  const json::array replaced = copy(R"({"from": "claude-code", "name": "docs", "to": ["cursor"], "replace": true})");
  EXPECT_EQ(replaced.at(0).at("status"), "copied");
  EXPECT_EQ(json::parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").at("docs"),
            json::parse(expected_shapes().at("cursor").remote));
  EXPECT_TRUE(fs::exists(home.data_dir() / "backups" / "cursor"));

  // Under another name, the taken one stays as it is beside the copy.
  const json::array renamed = copy(R"({"from": "claude-code", "name": "docs", "as": " docs-2 ", "to": ["cursor"]})");
  EXPECT_EQ(renamed.at(0).at("status"), "copied");
  EXPECT_EQ(renamed.at(0).at("name"), "docs-2");
  const json::value cursor = json::parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers");
  EXPECT_EQ(cursor.at("docs-2"), cursor.at("docs"));
  EXPECT_EQ(outcome("copy_server", R"({"from": "claude-code", "name": "docs", "as": "", "to": ["cursor"]})"),
            outcome("save_server", R"({"client": "cursor", "originalName": null, "name": "", "entry": {"command": "x"}})"));
}

TEST(CopyServer, ADryRunWritesNothingAndTheSourceMustExist) {
  TempHome home;
  grant_all(home);
  seed_server("claude-desktop", "files", local_common);
  const json::array results = copy(R"({"from": "claude-desktop", "name": "files", "to": ["codex", "opencode"], "dryRun": true})");
  EXPECT_EQ(results.at(0).at("status"), "would copy");
  EXPECT_FALSE(fs::exists(home.file(".codex")));
  EXPECT_FALSE(fs::exists(home.profile_file(".config/opencode")));
  EXPECT_FALSE(fs::exists(home.data_dir() / "backups" / "codex"));
  EXPECT_EQ(outcome("copy_server", R"({"from": "claude-desktop", "name": "nope", "to": ["codex"]})"), "Server \"nope\" not found");
}

TEST(CopyServer, ASwitchedOffSourceIsCopiedOnUnlessKeptOff) {
  TempHome home;
  grant_all(home);
  seed_server("cursor", "a", local_common);
  ASSERT_EQ(changed("set_enabled", R"({"client": "cursor", "name": "a", "enabled": false})"), "null");
  copy(R"({"from": "cursor", "name": "a", "to": ["cline"]})");
  copy(R"({"from": "cursor", "name": "a", "to": ["codex", "gemini"], "keepOff": true})");
  auto enabled_in = [](const std::string& client) {
    const json::value listed = json::parse(outcome("list_servers", R"({"client": ")" + client + "\"}"));
    return listed.as_array().at(0).at("enabled").as_bool();
  };
  EXPECT_TRUE(enabled_in("cline"));
  EXPECT_FALSE(enabled_in("codex"));
  EXPECT_FALSE(enabled_in("gemini"));
  // Replacing the copy in Cline, kept off, leaves it off too.
  const json::array replaced = copy(R"({"from": "cursor", "name": "a", "to": ["cline"], "replace": true, "keepOff": true})");
  EXPECT_EQ(replaced.at(0).at("status"), "copied");
  EXPECT_FALSE(enabled_in("cline"));
}

// A source named with blanks around it is copied under the name every save writes, and the
// result and the switch follow that name: a second copy finds it taken.
TEST(CopyServer, ANameWithBlanksAroundItIsCopiedUnderTheTrimmedName) {
  TempHome home;
  grant_all(home);
  testing_support::write_file(home.file(".cursor/mcp.json"), R"({"mcpServers": {" pad ": {"command": "p"}}})");
  ASSERT_EQ(changed("set_enabled", R"({"client": "cursor", "name": " pad ", "enabled": false})"), "null");
  const json::array first = copy(R"({"from": "cursor", "name": " pad ", "to": ["gemini"], "keepOff": true})");
  EXPECT_EQ(first.at(0).at("name"), "pad");
  EXPECT_EQ(first.at(0).at("status"), "copied") << first;
  const json::value listed = json::parse(outcome("list_servers", R"({"client": "gemini"})"));
  EXPECT_EQ(listed.as_array().at(0).at("name"), "pad");
  EXPECT_EQ(listed.as_array().at(0).at("enabled"), false);
  EXPECT_EQ(copy(R"({"from": "cursor", "name": " pad ", "to": ["gemini"]})").at(0).at("status"), "exists");
}

TEST(CopyServer, EachTargetNeedsConsentOfItsOwn) {
  TempHome home;
  home.grant("claude-code");
  seed_server("claude-code", "docs", remote_common);
  const json::array results = copy(R"({"from": "claude-code", "name": "docs", "to": ["codex"]})");
  EXPECT_EQ(results.at(0).at("status"), "failed");
  EXPECT_EQ(results.at(0).at("error"),
            "Morvane may not change Codex CLI's servers yet: open Codex CLI and allow access first.");
  EXPECT_FALSE(fs::exists(home.file(".codex")));
  EXPECT_EQ(outcome("copy_server", R"({"from": "cursor", "name": "docs", "to": ["codex"]})"), "ACCESS_NOT_GRANTED");
}

}  // namespace

namespace {

// A project's file is usually committed: a copy into one says where a secret written out would
// land, and a variable reference, or the user's own file, says nothing.
TEST(CopyServer, SaysWhenASecretWouldLandInAProjectsSharedFile) {
  TempHome home;
  grant_all(home);
  const fs::path project = home.root() / "repo";
  fs::create_directories(project);
  seed_server("claude-code", "plain", R"({"type": "http", "url": "https://h.example/mcp", "headers": {"Authorization": "Bearer abc123"}})");
  seed_server("claude-code", "db", R"({"command": "pg", "args": ["postgres://me:hunter2@db.example/x"], "env": {"PGPASSWORD": "hunter2", "MODE": "ro"}})");
  seed_server("claude-code", "referenced", remote_common);
  auto warnings_of = [&](const std::string& name, const std::string& to) {
    const json::array results = copy(R"({"from": "claude-code", "name": ")" + name + R"(", "to": [")" + to + R"("], "dryRun": true})");
    std::vector<std::string> texts;
    for (const auto& warning : results.at(0).at("warnings").as_array()) texts.emplace_back(warning.as_string());
    return texts;
  };
  const std::string cursor_project = "cursor:project:" + project.generic_string();
  const std::string shared = (fs::path(".cursor") / "mcp.json").string();
  EXPECT_EQ(warnings_of("plain", cursor_project),
            std::vector<std::string>{shared + " is usually committed with the project; the token in Authorization would be written in plain text."});
  EXPECT_EQ(warnings_of("db", cursor_project),
            (std::vector<std::string>{shared + " is usually committed with the project; the secret in PGPASSWORD would be written in plain text.",
                                      shared + " is usually committed with the project; the password in an argument's address would be written in plain text."}));
  EXPECT_TRUE(warnings_of("referenced", cursor_project).empty());
  EXPECT_TRUE(warnings_of("plain", "cursor").empty());
}

// A reference goes to each target in a form it resolves: a default only to Claude Code, an input
// only to VS Code (with its definition), a variable to Codex only under its own name. What has
// no form there is left out with a warning, or, where it can't be left out, not copied.
TEST(CopyServer, VariablesGoOnlyInFormsTheTargetResolves) {
  TempHome home;
  grant_all(home);
  const fs::path project = home.root() / "repo";
  fs::create_directories(project);
  seed_server("claude-code", "docs",
       R"({"type": "http", "url": "${DOCS_URL:-https://docs.example}/mcp", "headers": {"X-Key": "${DOCS_KEY}"}})");
  seed_server("claude-code", "local", R"({"command": "docs", "env": {"DOCS_KEY": "${DOCS_KEY}", "API_KEY": "${DOCS_KEY}"}})");
  seed_server("claude-code", "files", R"({"command": "files-mcp", "args": ["--root", "${FILES_ROOT:-/srv}"]})");
  testing_support::write_file(home.file(".config/Code/User/mcp.json"), R"({"servers": {
    "gh": {"type": "http", "url": "https://gh.example/mcp", "headers": {"Authorization": "Bearer ${input:github_token}"}},
    "cli": {"command": "gh-mcp", "args": ["--token", "${input:github_token}"]}},
  "inputs": [{"id": "github_token", "type": "promptString", "password": true}, {"id": "other", "type": "promptString"}]})");
  struct Case {
    std::string from;
    std::string name;
    std::string to;
    std::string status;
    std::string entry;  // as the target holds it; empty: none (failed)
    std::vector<std::string> warnings;
    std::string error = {};
  };
  const std::string no_input = "Cursor can't ask for \u201cgithub_token\u201d as VS Code does, and an argument can't be left out: fill it in, then copy again.";
  const std::string vscode_project = "vscode:project:" + project.generic_string();
  const Case cases[] = {
      {"claude-code", "docs", "cursor", "copied", R"({"url": "${env:DOCS_URL}/mcp", "headers": {"X-Key": "${env:DOCS_KEY}"}})",
       {"Cursor has no default for a variable, so the address uses ${DOCS_URL} without \u201chttps://docs.example\u201d; set DOCS_URL where Cursor runs."}},
      {"claude-code", "docs", "claude-code:project:" + project.generic_string(), "copied",
       R"({"type": "http", "url": "${DOCS_URL:-https://docs.example}/mcp", "headers": {"X-Key": "${DOCS_KEY}"}})", {}},
      {"claude-code", "local", "codex", "copied", R"({"command": "docs", "env_vars": ["DOCS_KEY"]})",
       {"Codex CLI passes a variable to a server only under its own name, so the variable API_KEY (${DOCS_KEY}) was left out; add it in Codex CLI."}},
      {"vscode", "gh", "claude-code", "copied", R"({"type": "http", "url": "https://gh.example/mcp"})",
       {"Claude Code can't ask for \u201cgithub_token\u201d as VS Code does, so the header Authorization was left out; add it in Claude Code."}},
      {"vscode", "gh", vscode_project, "copied",
       R"({"type": "http", "url": "https://gh.example/mcp", "headers": {"Authorization": "Bearer ${input:github_token}"}})", {}},
      {"vscode", "cli", "cursor", "failed", "", {}, no_input},
      // Codex fills in no variable in an argument: written as text it would reach the server as it is.
      {"claude-code", "files", "codex", "failed", "", {},
       "Codex CLI doesn't fill in variables in an argument (${FILES_ROOT:-/srv}), and an argument can't be left out: fill it in, then copy again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " to " + c.to);
    const json::array results = copy(R"({"from": ")" + c.from + R"(", "name": ")" + c.name + R"(", "to": [")" + c.to + R"("]})");
    ASSERT_EQ(results.size(), 1u);
    const json::object& result = results.at(0).as_object();
    EXPECT_EQ(result.at("status"), json::value(c.status)) << json::serialize(result);
    std::vector<std::string> warnings;
    for (const auto& warning : result.at("warnings").as_array()) warnings.emplace_back(warning.as_string());
    EXPECT_EQ(warnings, c.warnings);
    if (c.entry.empty()) {
      EXPECT_EQ(result.at("error"), json::value(c.error));
      continue;
    }
    EXPECT_EQ(result.at("entry"), json::parse(c.entry));
  }
  EXPECT_EQ(read_file(home.file(".codex/config.toml")), "[mcp_servers.local]\ncommand = \"docs\"\nenv_vars = [\"DOCS_KEY\"]\n");
  EXPECT_EQ(json::parse(read_file(project / ".vscode/mcp.json")).at("inputs"),
            json::parse(R"([{"id": "github_token", "type": "promptString", "password": true}])"));
  EXPECT_FALSE(json::parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").as_object().contains("cli"));
}

}  // namespace
