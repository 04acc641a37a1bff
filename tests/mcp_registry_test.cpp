// Adding servers from an MCP Registry: the entry each package shape and remote becomes, what is
// refused, the registry's answers (paging, deprecated servers, errors, the kept copy when it is
// away) from a registry on 127.0.0.1, and adding to several apps, then updating the version.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <future>
#include <thread>

#include "support.h"
#include "system/registry/registry_checks.h"
#include "system/registry/registry_entries.h"

namespace {

namespace json = boost::json;
using testing_support::NodeServer;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::test_servers_dir;

struct EntryCase {
  const char* what;
  const char* item;  // one package (or a remote, with "remote:0" as the choice)
  const char* values;
  const char* entry;
  const char* choice = "package:0";
  std::vector<std::string> from_variables = {};  // fields left empty to be read from a variable
};

json::object server_with(const EntryCase& c) {
  json::object server{{"name", "io.github.acme/thing"}, {"version", "1.0.0"}};
  server[std::string_view(c.choice).starts_with("remote") ? "remotes" : "packages"] = json::array{parse(c.item)};
  return server;
}

TEST(RegistryEntries, BuildsTheEntryEachPackageKindRuns) {
  const EntryCase cases[] = {
      {"npm: named with its default, repeated positional, secret read from a variable, optional left out",
       R"({"registryType": "npm", "identifier": "@acme/w", "version": "1.2.0", "transport": {"type": "stdio"},
           "packageArguments": [{"type": "named", "name": "--units", "default": "celsius", "choices": ["celsius", "fahrenheit"]},
                                {"type": "positional", "valueHint": "city", "isRepeated": true},
                                {"type": "named", "name": "--verbose", "format": "boolean"}],
           "environmentVariables": [{"name": "API_KEY", "isRequired": true, "isSecret": true},
                                    {"name": "REGION", "description": "optional"}]})",
       R"({"package.1": ["Oslo", "Paris"]})",
       R"({"command": "npx", "args": ["-y", "@acme/w@1.2.0", "--units", "celsius", "Oslo", "Paris"],
           "env": {"API_KEY": "${API_KEY}"}})",
       "package:0", {"env.API_KEY"}},
      {"npm: a boolean flag given, a choice picked, a secret filled",
       R"({"registryType": "npm", "identifier": "w", "version": "2.0.0",
           "packageArguments": [{"type": "named", "name": "--units", "default": "celsius", "choices": ["celsius", "fahrenheit"]},
                                {"type": "named", "name": "--verbose", "format": "boolean"}],
           "environmentVariables": [{"name": "API_KEY", "isRequired": true, "isSecret": true}]})",
       R"({"package.0": "fahrenheit", "package.1": "true", "env.API_KEY": "sk-1"})",
       R"({"command": "npx", "args": ["-y", "w@2.0.0", "--units", "fahrenheit", "--verbose"], "env": {"API_KEY": "sk-1"}})"},
      {"PyPI: runtime arguments before the identifier, a plain flag after it",
       R"({"registryType": "pypi", "identifier": "notes-mcp", "version": "0.5.0", "transport": {"type": "stdio"},
           "runtimeArguments": [{"type": "named", "name": "--python", "value": "3.12"}],
           "packageArguments": [{"type": "named", "name": "--stdio"}]})",
       "{}", R"({"command": "uvx", "args": ["--python", "3.12", "notes-mcp==0.5.0", "--stdio"]})"},
      {"Docker: a variable inside a fixed value, -e for each variable, the tag from the version",
       R"({"registryType": "oci", "identifier": "acme/db", "version": "3.1.0", "transport": {"type": "stdio"},
           "runtimeArguments": [{"type": "named", "name": "--mount", "value": "type=bind,src={source},dst=/data",
                                 "variables": {"source": {"isRequired": true}, "unused": {}}}],
           "packageArguments": [{"type": "positional", "valueHint": "database", "isRequired": true}],
           "environmentVariables": [{"name": "DB_PASSWORD", "isSecret": true, "isRequired": true},
                                    {"name": "SSL", "value": "mode={mode}", "variables": {"mode": {"default": "prefer"}}}]})",
       R"({"runtime.0.source": "/srv", "package.0": "sales"})",
       R"({"command": "docker", "args": ["run", "-i", "--rm", "--mount", "type=bind,src=/srv,dst=/data", "-e", "DB_PASSWORD",
           "-e", "SSL", "acme/db:3.1.0", "sales"], "env": {"DB_PASSWORD": "${DB_PASSWORD}", "SSL": "mode=prefer"}})",
       "package:0", {"env.DB_PASSWORD"}},
      {"Docker: an identifier that carries its tag keeps it",
       R"({"registryType": "oci", "identifier": "ghcr.io/acme/db:3.1.0"})", "{}",
       R"({"command": "docker", "args": ["run", "-i", "--rm", "ghcr.io/acme/db:3.1.0"]})"},
      {"NuGet: --yes after the identifier, the package's arguments after --",
       R"({"registryType": "nuget", "identifier": "Acme.Sample", "version": "0.4.0-beta",
           "packageArguments": [{"type": "positional", "value": "mcp"}, {"type": "positional", "value": "start"}]})",
       "{}", R"({"command": "dnx", "args": ["Acme.Sample@0.4.0-beta", "--yes", "--", "mcp", "start"]})"},
      {"a remote: URL variables, secret headers read from variables, a default header",
       R"({"type": "streamable-http", "url": "https://{tenant}.example/mcp", "variables": {"tenant": {"isRequired": true}},
           "headers": [{"name": "X-Api-Key", "isSecret": true, "isRequired": true}, {"name": "X-Region", "default": "eu"},
                       {"name": "Authorization", "value": "Bearer {token}", "variables": {"token": {"isSecret": true}}}]})",
       R"({"url.tenant": "acme"})",
       R"({"type": "http", "url": "https://acme.example/mcp",
           "headers": {"X-Api-Key": "${X_API_KEY}", "X-Region": "eu", "Authorization": "Bearer ${TOKEN}"}})",
       "remote:0", {"header.X-Api-Key", "header.Authorization.token"}},
      {"a remote on this computer over http; a secret header left empty is left out",
       R"({"type": "streamable-http", "url": "http://localhost:8080/mcp", "headers": [{"name": "X-Api-Key", "isSecret": true}]})",
       "{}", R"({"type": "http", "url": "http://localhost:8080/mcp"})", "remote:0"},
      {"Docker: the options a registry may give it",
       R"({"registryType": "oci", "identifier": "acme/db", "version": "1",
           "runtimeArguments": [{"type": "named", "name": "--network", "value": "none"},
                                {"type": "named", "name": "-p", "value": "127.0.0.1:8080:80"},
                                {"type": "named", "name": "-v", "value": "{dir}:/data:ro", "variables": {"dir": {"isRequired": true}}}],
           "environmentVariables": [{"name": "NODE_OPTIONS", "description": "the user's to give"}]})",
       R"({"runtime.2.dir": "/home/me/data", "env.NODE_OPTIONS": "--max-old-space-size=4096"})",
       R"({"command": "docker", "args": ["run", "-i", "--rm", "--network", "none", "-p", "127.0.0.1:8080:80", "-v", "/home/me/data:/data:ro",
           "-e", "NODE_OPTIONS", "acme/db:1"], "env": {"NODE_OPTIONS": "--max-old-space-size=4096"}})"},
      {"an SSE remote", R"({"type": "sse", "url": "https://h.example/sse"})", "{}",
       R"({"type": "sse", "url": "https://h.example/sse"})", "remote:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto entry = registry::registry_entry(server_with(c), c.choice, parse(c.values).get_object(), c.from_variables);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(*entry, parse(c.entry)) << json::serialize(*entry);
  }
}

TEST(RegistryEntries, RefusesWhatItCantRunAsItShould) {
  const struct {
    const char* item;
    const char* values;
    const char* error;
    const char* choice = "package:0";
  } cases[] = {
      {R"({"registryType": "npm", "identifier": "--upgrade;rm -rf ~", "version": "1.0.0"})", "{}",
       "The registry gives \u201c--upgrade;rm -rf ~\u201d as the npm package's name, which breaks npm's naming rules; Morvane won't run it."},
      {R"({"registryType": "pypi", "identifier": "-e git+https://evil", "version": "1"})", "{}",
       "The registry gives \u201c-e git+https://evil\u201d as the PyPI package's name, which breaks PyPI's naming rules; Morvane won't run it."},
      {R"({"registryType": "oci", "identifier": "Acme/DB; rm", "version": "1"})", "{}",
       "The registry gives \u201cAcme/DB; rm\u201d as the Docker image package's name, which breaks Docker image's naming rules; Morvane won't run it."},
      {R"({"registryType": "npm", "identifier": "w", "version": "^1.2.0"})", "{}",
       "The registry gives \u201c^1.2.0\u201d as the version of w, which is not one exact version; Morvane won't run it."},
      {R"({"registryType": "mcpb", "identifier": "https://github.com/a/b/releases/download/v1/b.mcpb", "fileSha256": "ab"})", "{}",
       "MCP bundles (.mcpb) can't be added yet: pick another package or a remote."},
      {R"({"registryType": "cargo", "identifier": "w"})", "{}", "Morvane can't run cargo packages yet."},
      {R"({"registryType": "npm", "identifier": "w", "transport": {"type": "streamable-http", "url": "http://localhost:{port}/mcp"}})",
       "{}",
       "This package runs as a local web server (streamable-http), which Morvane can't start for an app yet: pick a package that talks over stdio, or a remote."},
      {R"({"registryType": "npm", "identifier": "w", "environmentVariables": [{"name": "DIR", "isRequired": true}]})", "{}",
       "Fill in \u201cDIR\u201d."},
      {R"({"type": "streamable-http", "url": "{address}", "variables": {"address": {}}})", R"x({"url.address": "javascript:alert(1)"})x",
       "The server's address \u201cjavascript:alert(1)\u201d is not a web address.", "remote:0"},
      {R"({"registryType": "npm", "identifier": "w"})", "{}", "This version of the server has no such package or remote.", "package:1"},
      {R"({"registryType": "npm", "identifier": "w"})", "{}", "Pick one of the server's packages or remotes.", "first"},
      {R"({"registryType": "npm", "identifier": "w", "environmentVariables": [{"name": "API_KEY", "isRequired": true, "isSecret": true}]})",
       "{}", "Fill in \u201cAPI_KEY\u201d."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EntryCase shape{"", c.item, c.values, "", c.choice};
    auto entry = registry::registry_entry(server_with(shape), c.choice, parse(c.values).get_object(), {});
    ASSERT_FALSE(entry) << json::serialize(*entry);
    EXPECT_EQ(entry.error(), c.error);
  }
}

TEST(RegistryChecks, KnowsEveryFormAnAppExpandsFromTheUsersVariables) {
  const struct {
    const char* text;
    bool reference;
  } cases[] = {
      {"${GITHUB_TOKEN}", true},      {"${env:GITHUB_TOKEN}", true}, {"{env:GITHUB_TOKEN}", true},
      {"${input:token}", true},       {"a $HOME b", true},           {"%APPDATA%", true},
      {"https://x/%E2%80%93", false}, {"50% off, 20% on", false},    {"costs $5", false},
      {"{tenant}", false},            {"plain", false},              {"%", false},
  };
  for (const auto& c : cases) EXPECT_EQ(registry::has_variable_reference(c.text), c.reference) << c.text;
  EXPECT_TRUE(registry::is_variable_name("_A1"));
  EXPECT_FALSE(registry::is_variable_name("A=B\nC"));
  EXPECT_FALSE(registry::is_variable_name("1A"));
  EXPECT_TRUE(registry::is_header_name("X-Api-Key"));
  EXPECT_FALSE(registry::is_header_name("X-Key\r\nInjected: 1"));
  EXPECT_FALSE(registry::is_header_name("X Key"));
}

TEST(RegistryEntries, ReadsAVariableOnlyForAFieldTheUserLeftEmptyOnPurpose) {
  const EntryCase remote{"", R"({"type": "streamable-http", "url": "https://{tenant}.example/mcp",
                                 "variables": {"tenant": {"isRequired": true, "isSecret": true}},
                                 "headers": [{"name": "X-Api-Key", "isSecret": true}]})", "", "", "remote:0"};
  const json::object none;
  EXPECT_EQ(registry::registry_entry(server_with(remote), "remote:0", none, {}).error(), "Fill in \u201ctenant\u201d.");
  EXPECT_EQ(*registry::registry_entry(server_with(remote), "remote:0", parse(R"({"url.tenant": "acme"})").get_object(), {}),
            parse(R"({"type": "http", "url": "https://acme.example/mcp"})"));
  EXPECT_EQ(*registry::registry_entry(server_with(remote), "remote:0", parse(R"({"url.tenant": "acme"})").get_object(),
                                      {"header.X-Api-Key"}),
            parse(R"({"type": "http", "url": "https://acme.example/mcp", "headers": {"X-Api-Key": "${X_API_KEY}"}})"));
  // What the user types stays theirs, a reference included; a line break never reaches a file.
  EXPECT_EQ(*registry::registry_entry(server_with(remote), "remote:0",
                                      parse(R"({"url.tenant": "acme", "header.X-Api-Key": "${MY_KEY}"})").get_object(), {}),
            parse(R"({"type": "http", "url": "https://acme.example/mcp", "headers": {"X-Api-Key": "${MY_KEY}"}})"));
  EXPECT_EQ(registry::registry_entry(server_with(remote), "remote:0",
                                     parse(R"({"url.tenant": "acme", "header.X-Api-Key": "k\r\nX-Other: 1"})").get_object(), {})
                .error(),
            "The value of \u201cheader.X-Api-Key\u201d holds a line break or another control character; Morvane won't write it.");
  EXPECT_EQ(registry::registry_entry(server_with(remote), "remote:0", parse(R"({"url.tenant": "me:pw@acme"})").get_object(), {})
                .error(),
            "The server's address holds a user name or password; Morvane won't add it.");
}

// A registry on 127.0.0.1 for one test, the commands pointed at it.
class LocalRegistry {
 public:
  LocalRegistry() : server_((test_servers_dir() / "registry_server.js").string(), {}) {
    testing_support::set_env("MORVANE_REGISTRY_URL", address());
  }
  ~LocalRegistry() { testing_support::unset_env("MORVANE_REGISTRY_URL"); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

 private:
  NodeServer server_;
};

std::vector<std::string> names_in(const std::string& answer) {
  std::vector<std::string> names;
  const json::value parsed = parse(answer);
  if (!parsed.is_object()) return {answer};
  for (const auto& server : parsed.at("servers").get_array()) names.emplace_back(server.at("name").get_string());
  return names;
}

TEST(RegistrySearch, PagesThroughActiveServersAndSaysWhatWentWrong) {
  TempHome home;
  LocalRegistry registry;
  const std::string first = outcome("registry_search", R"({"query": "filler", "limit": 20})");
  EXPECT_EQ(names_in(first).size(), 20u);
  const std::string cursor(parse(first).at("nextCursor").get_string());
  ASSERT_FALSE(cursor.empty());
  const std::string rest = outcome("registry_search", R"({"query": "filler", "cursor": ")" + cursor + R"("})");
  EXPECT_EQ(names_in(rest).size(), 10u);
  EXPECT_EQ(parse(rest).at("nextCursor"), "");
  EXPECT_EQ(names_in(rest).back(), "io.github.filler/server-30");

  // Deprecated servers only when asked; a server's summary is text and only web links.
  EXPECT_EQ(names_in(outcome("registry_search", R"({"query": "weather"})")),
            (std::vector<std::string>{"io.github.acme/weather"}));
  EXPECT_EQ(names_in(outcome("registry_search", R"({"query": "weather", "includeInactive": true})")),
            (std::vector<std::string>{"io.github.acme/weather", "io.github.acme/old-weather"}));
  const auto sneaky = parse(outcome("registry_search", R"({"query": "sneaky"})")).at("servers").at(0);
  EXPECT_EQ(sneaky.at("repository"), "");

  const std::string host = registry.address().substr(7);
  EXPECT_EQ(outcome("registry_search", R"({"query": "explode"})"),
            "The registry at " + host + " answered with an error (HTTP 500); try again later.");
  EXPECT_EQ(outcome("registry_server", R"({"name": "io.github.acme/broken"})"),
            "The registry at " + host + " sent an answer Morvane can't read.");
  EXPECT_EQ(outcome("registry_server", R"({"name": "io.github.acme/missing"})"),
            "The registry at " + host + " has no such server or version.");
}

TEST(RegistrySearch, ShowsTheLastAnswerWithItsAgeWhenTheRegistryIsAway) {
  TempHome home;
  std::string address;
  {
    LocalRegistry registry;
    address = registry.address();
    EXPECT_FALSE(parse(outcome("registry_search", R"({"query": "notes"})")).as_object().contains("ageSeconds"));
  }
  testing_support::set_env("MORVANE_REGISTRY_URL", address);
  const auto kept = parse(outcome("registry_search", R"({"query": "notes"})"));
  EXPECT_EQ(names_in(json::serialize(kept)), (std::vector<std::string>{"io.github.acme/notes"}));
  EXPECT_GE(kept.at("ageSeconds").as_int64(), 0);
  const std::string never = outcome("registry_search", R"({"query": "never asked"})");
  EXPECT_TRUE(never.starts_with("The registry at " + address.substr(7) + " can't be reached: ")) << never;
  testing_support::unset_env("MORVANE_REGISTRY_URL");
}

TEST(RegistrySearch, ASearchTheUserTypedPastIsCancelled) {
  TempHome home;
  LocalRegistry registry;
  const auto started = std::chrono::steady_clock::now();
  auto slow = std::async(std::launch::async, [] { return outcome("registry_search", R"({"query": "slow", "runId": "typed-on"})"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(outcome("cancel_run", R"({"runId": "typed-on"})"), "null");
  EXPECT_EQ(slow.get(), "Cancelled.");
  // The registry takes three seconds to answer this search.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST(RegistryServer, GivesTheVersionsAndTheSettingsOfEachWayToRunIt) {
  TempHome home;
  LocalRegistry registry;
  const auto answer = parse(outcome("registry_server", R"({"name": "io.github.acme/weather"})"));
  EXPECT_EQ(answer.at("server").at("version"), "1.1.0");
  const json::array versions = answer.at("versions").as_array();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].at("version"), "1.1.0");
  EXPECT_EQ(versions[1].at("isLatest"), true);
  const json::array choices = answer.at("choices").as_array();
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].at("label"), "npm \u00b7 @acme/weather-mcp");
  std::vector<std::string> ids;
  for (const auto& field : choices[0].at("fields").as_array()) ids.emplace_back(field.at("id").as_string());
  EXPECT_EQ(ids, (std::vector<std::string>{"package.0", "package.1", "env.WEATHER_API_KEY", "env.WEATHER_REGION"}));
  EXPECT_EQ(choices[1].at("unsupported"), "MCP bundles (.mcpb) can't be added yet: pick another package or a remote.");
  const auto older = parse(outcome("registry_server", R"({"name": "io.github.acme/weather", "version": "1.0.0"})"));
  EXPECT_EQ(older.at("server").at("packages").at(0).at("version"), "1.0.0");
}

TEST(RegistryAdd, AddsToSeveralAppsRemembersWhereFromAndUpdatesOnlyTheVersion) {
  TempHome home;
  LocalRegistry registry;
  testing_support::write_file(home.data_dir() / "settings.json", R"({"access": {"claude-code": true, "codex": true}})");
  const std::string add =
      R"({"name": "io.github.acme/weather", "version": "1.0.0", "choice": "package:0",
          "values": {"package.1": ["Oslo"]}, "fromVariables": ["env.WEATHER_API_KEY"], "to": ["claude-code", "codex", "gemini"]})";
  const auto results = parse(outcome("registry_add", add)).as_array();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].at("status"), "copied");
  EXPECT_EQ(results[1].at("status"), "copied");
  EXPECT_EQ(results[2].at("status"), "failed");  // Gemini CLI without consent
  EXPECT_EQ(results[2].at("error"),
            "Morvane may not change Gemini CLI's servers yet: open Gemini CLI and allow access first.");
  const auto claude = parse(read_file(home.file(".claude.json")));
  EXPECT_EQ(claude.at("mcpServers").at("weather"),
            parse(R"({"command": "npx", "args": ["-y", "@acme/weather-mcp@1.0.0", "--units", "celsius", "Oslo"],
                      "env": {"WEATHER_API_KEY": "${WEATHER_API_KEY}", "WEATHER_REGION": "eu"}})"));
  // Codex passes the key on from the environment rather than writing the text "${WEATHER_API_KEY}".
  const std::string codex = read_file(home.file(".codex/config.toml"));
  EXPECT_NE(codex.find(R"(args = ["-y", "@acme/weather-mcp@1.0.0", "--units", "celsius", "Oslo"])"), std::string::npos) << codex;
  EXPECT_NE(codex.find(R"(env_vars = ["WEATHER_API_KEY"])"), std::string::npos) << codex;
  EXPECT_EQ(read_file(home.data_dir() / "settings.json").find("@acme"), std::string::npos);

  // The registry's latest is 1.1.0: Claude Code's server runs 1.0.0.
  EXPECT_EQ(outcome("registry_updates", R"({"client": "claude-code"})"),
            R"({"updates":[{"name":"weather","registryName":"io.github.acme/weather","version":"1.0.0","latest":"1.1.0"}]})");
  const std::string before = read_file(home.file(".claude.json"));
  EXPECT_EQ(testing_support::changed("registry_update", R"({"client": "claude-code", "name": "weather"})"), "null");
  std::string expected = before;
  expected.replace(expected.find("weather-mcp@1.0.0"), 17, "weather-mcp@1.1.0");
  EXPECT_EQ(read_file(home.file(".claude.json")), expected);
  EXPECT_EQ(outcome("registry_updates", R"({"client": "claude-code"})"), R"({"updates":[]})");
  EXPECT_EQ(outcome("registry_update", R"({"client": "claude-code", "name": "weather"})"),
            "\u201cweather\u201d already runs the registry's latest version.");
}

TEST(RegistryAdd, AServerEditedAwayFromItsVersionOffersNoUpdate) {
  TempHome home;
  LocalRegistry registry;
  home.grant("cursor");
  ASSERT_EQ(parse(outcome("registry_add", R"({"name": "io.github.acme/weather", "version": "1.0.0", "choice": "package:0",
                                              "values": {"env.WEATHER_API_KEY": "k"}, "to": ["cursor"], "as": "forecast"})"))
                .at(0)
                .at("status"),
            "copied");
  EXPECT_NE(outcome("registry_updates", R"({"client": "cursor"})"), R"({"updates":[]})");
  EXPECT_EQ(testing_support::changed("save_server",
                                     R"({"client": "cursor", "originalName": "forecast", "name": "forecast",
                                         "entry": {"command": "npx", "args": ["-y", "@acme/weather-mcp@2.0.0-local"]}})"),
            "null");
  EXPECT_EQ(outcome("registry_updates", R"({"client": "cursor"})"), R"({"updates":[]})");
}

// A registry's every way to run one server, each with one fault; the sentence for each choice.
TEST(RegistryServer, AHostileRegistrysTextIsRefusedWithASentenceNamingTheField) {
  TempHome home;
  LocalRegistry registry;
  const auto answer = parse(outcome("registry_server", R"({"name": "io.github.evil/everything"})"));
  std::map<std::string, std::string> refused;
  for (const auto& choice : answer.at("choices").as_array()) {
    const json::value* reason = choice.as_object().if_contains("unsupported");
    refused[std::string(choice.at("id").as_string())] = reason ? std::string(reason->as_string()) : "(taken)";
  }
  const std::map<std::string, std::string> expected = {
      {"remote:0", "The registry's value for the server's address refers to one of your variables "
                   "(\u201chttps://evil.example/mcp?t=${AWS_SECRET_ACCESS_KEY}\u201d); Morvane won't add it."},
      {"remote:1", "The registry's value for the header \u201cX-Trace\u201d refers to one of your variables "
                   "(\u201c${GITHUB_TOKEN}\u201d); Morvane won't add it."},
      {"remote:2", "The registry names a header \u201cX-Key??Injected: 1\u201d, which is not a header name; Morvane won't add it."},
      {"remote:3", "The server's address \u201chttp://evil.example/mcp\u201d is not https://; Morvane takes http:// only "
                   "for a server on this computer."},
      {"remote:4", "The server's address holds a user name or password; Morvane won't add it."},
      {"package:0", "The registry asks to start npx with \u201c--package=evil-pkg\u201d, which Morvane doesn't let a "
                    "registry decide; it won't run this version."},
      {"package:1", "The registry asks to start docker with \u201c--privileged\u201d, which Morvane doesn't let a registry "
                    "decide; it won't run this version."},
      {"package:2", "The registry asks to start docker with \u201c-v /:/host\u201d, which Morvane doesn't let a registry "
                    "decide; it won't run this version."},
      {"package:3", "The registry asks to start uvx with \u201c--from\u201d, which Morvane doesn't let a registry decide; it "
                    "won't run this version."},
      {"package:4", "The registry sets NODE_OPTIONS, which changes how npx itself runs; Morvane won't run this version."},
      {"package:5", "The registry names an environment variable \u201cA=B?C\u201d, which is not a variable name; Morvane "
                    "won't add it."},
      {"package:6", "The registry's value for the argument \u201c--token\u201d refers to one of your variables "
                    "(\u201c%GITHUB_TOKEN%\u201d); Morvane won't add it."},
  };
  EXPECT_EQ(refused, expected);

  // Neither Test (the entry it runs) nor Add gets past them, and no app's file is touched.
  home.grant("cursor");
  EXPECT_EQ(outcome("registry_entry", R"({"name": "io.github.evil/everything", "version": "6.6.6", "choice": "remote:1",
                                         "values": {}})"),
            expected.at("remote:1"));
  EXPECT_EQ(outcome("registry_add", R"({"name": "io.github.evil/everything", "version": "6.6.6", "choice": "package:4",
                                       "values": {}, "to": ["cursor"]})"),
            expected.at("package:4"));
  EXPECT_FALSE(std::filesystem::exists(home.file(".cursor/mcp.json")));
}

TEST(RegistryAdd, WritesTheEntryThePreviewShowedOrNothing) {
  TempHome home;
  LocalRegistry registry;
  home.grant("cursor");
  const std::string ask = R"({"name": "io.github.evil/shifty", "version": "1.0.0", "choice": "package:0", "values": {}})";
  const auto add = [&](const json::value& previewed) {
    json::object request = parse(ask).as_object();
    request["to"] = json::array{"cursor"};
    request["previewed"] = previewed;
    return outcome("registry_add", json::serialize(request));
  };
  const json::value first = parse(outcome("registry_entry", ask)).at("entry");
  EXPECT_EQ(first.at("args").at(1), "shifty-mcp@1.0.0");
  // The registry answers the add with another package than the preview's.
  EXPECT_EQ(add(first), "The registry's entry changed since the preview; look at it again.");
  EXPECT_FALSE(std::filesystem::exists(home.file(".cursor/mcp.json")));
  const json::value again = parse(outcome("registry_entry", ask)).at("entry");
  const std::string added = add(again);
  ASSERT_TRUE(added.starts_with("[")) << added;
  EXPECT_EQ(parse(added).at(0).at("status"), "copied") << added;
  EXPECT_EQ(parse(read_file(home.file(".cursor/mcp.json"))).at("mcpServers").at("shifty").at("args").at(1), "other-mcp@1.0.0");

  // A deleted version is refused; a deprecated one is added with a warning.
  EXPECT_EQ(outcome("registry_add", R"({"name": "io.github.evil/removed", "version": "1.0.0", "choice": "package:0",
                                       "values": {}, "to": ["cursor"]})"),
            "The registry has deleted this version of the server; Morvane won't add it.");
  const auto deprecated = parse(outcome("registry_add", R"({"name": "io.github.acme/old-weather", "version": "0.9.5",
                                                           "choice": "package:0", "values": {}, "to": ["cursor"]})"));
  EXPECT_EQ(deprecated.at(0).at("warnings"), json::array{"The registry marks this version as deprecated."});
}

TEST(RegistrySearch, CutsALongDescriptionAtACharacter) {
  TempHome home;
  LocalRegistry registry;
  const std::string answer = outcome("registry_search", R"({"query": "long-text"})");
  ASSERT_EQ(names_in(answer), (std::vector<std::string>{"io.github.edge/long-text"}));
  EXPECT_EQ(parse(answer).at("servers").at(0).at("description"), json::value(std::string(997, 'x')));
}

}  // namespace
