// Goose's config.yaml: read into a document, and every change keeps every comment and every
// byte outside the keys it changes; through the commands, Goose's extensions listed, added,
// switched off and on, and removed in its own shape. (YAML is read with libfyaml, which only the
// Linux build has.)
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "config/formats/yaml/yaml_reader.h"
#include "config/formats/yaml/yaml_writer.h"
#include "support.h"

namespace {

namespace json = boost::json;
using testing_support::changed;
using testing_support::outcome;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

const std::string goose_file = R"(# Goose settings
GOOSE_PROVIDER: anthropic
GOOSE_MODEL: claude-sonnet-4   # the fast one
extensions:
  developer:
    bundled: true
    enabled: true
    name: developer
    timeout: 300
    type: builtin
  # GitHub, with its token
  github:
    name: GitHub
    cmd: npx
    args: [-y, "@modelcontextprotocol/server-github"]
    enabled: true
    envs: { GITHUB_TOKEN: ghp_x }   # keep this comment
    type: stdio
    timeout: 300
GOOSE_MODE: smart_approve
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The file after its extensions are set to the JSON given.
std::string edited(const std::string& original, const std::string& extensions) {
  auto read = config::parse_yaml_text(original);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().reason);
  if (!read) return "";
  read->document["extensions"] = json::parse(extensions);
  std::string out;
  auto written = config::write_yaml_text(original, read->document, [&](std::string_view piece) { out += piece; });
  EXPECT_TRUE(written.has_value()) << written.error();
  return out;
}

TEST(YamlFiles, ReadsGoosesFileAsYamlsCoreSchemaHasIt) {
  auto read = config::parse_yaml_text(goose_file);
  ASSERT_TRUE(read.has_value()) << read.error().reason;
  EXPECT_EQ(read->document.at("extensions").at("github"),
            json::parse(R"({"name": "GitHub", "cmd": "npx", "args": ["-y", "@modelcontextprotocol/server-github"],
                            "enabled": true, "envs": {"GITHUB_TOKEN": "ghp_x"}, "type": "stdio", "timeout": 300})"));
  EXPECT_EQ(read->document.at("GOOSE_MODEL"), "claude-sonnet-4");
  auto scalars = config::parse_yaml_text("a: ~\nb: 'true'\nc: 1.5\nd: -7\ne: \"\"\nf: 0x1F\ng: no\n");
  ASSERT_TRUE(scalars.has_value());
  EXPECT_EQ(json::value(scalars->document),
            json::parse(R"({"a": null, "b": "true", "c": 1.5, "d": -7, "e": "", "f": "0x1F", "g": "no"})"));
}

TEST(YamlFiles, RefusesWhatItCantReadBackExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"base: &b {cmd: x}\nother: *b\n", "anchors"},
      {"a: 1\n---\nb: 2\n", "more than one YAML document"},
      {"a: [1, 2\n", ""},
      {"- just\n- a list\n", "mapping at the top level"},
      {"a: 1\na: 2\n", "appears twice"},
  };
  for (const auto& [text, reason] : cases) {
    auto read = config::parse_yaml_text(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_NE(read.error().reason.find(reason), std::string::npos) << text << ": " << read.error().reason;
  }
}

TEST(YamlFiles, AnEditChangesOnlyTheKeysThatDifferAndKeepsEveryComment) {
  const std::string developer =
      R"("developer": {"bundled": true, "enabled": true, "name": "developer", "timeout": 300, "type": "builtin"})";
  const std::string github = R"("github": {"name": "GitHub", "cmd": "npx", "args": ["-y", "@modelcontextprotocol/server-github"],
      "enabled": true, "envs": {"GITHUB_TOKEN": "ghp_x"}, "type": "stdio", "timeout": 300})";
  struct Case {
    std::string what;
    std::string extensions;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing changed", "{" + developer + ", " + github + "}", goose_file},
      {"one member of an entry changed, where it stands",
       "{" + developer + ", " + replaced(github, R"("enabled": true, "envs")", R"("enabled": false, "envs")") + "}",
       replaced(goose_file, "    enabled: true\n    envs", "    enabled: false\n    envs")},
      {"an entry added after the last one, at its column",
       "{" + developer + ", " + github + R"(, "docs": {"enabled": true, "type": "streamable_http", "uri": "https://d.example/mcp", "name": "docs"}})",
       replaced(goose_file, "    timeout: 300\nGOOSE_MODE",
                "    timeout: 300\n  docs:\n    enabled: true\n    type: streamable_http\n    uri: \"https://d.example/mcp\"\n"
                "    name: docs\nGOOSE_MODE")},
      {"an entry removed with the comment above it", "{" + developer + "}",
       replaced(goose_file, goose_file.substr(goose_file.find("  # GitHub"), goose_file.find("GOOSE_MODE:") - goose_file.find("  # GitHub")), "")},
      {"a flow value rewritten in flow style",
       "{" + developer + ", " + replaced(github, R"({"GITHUB_TOKEN": "ghp_x"})", R"({"GITHUB_TOKEN": "ghp_y", "DEBUG": "1"})") + "}",
       replaced(goose_file, "envs: { GITHUB_TOKEN: ghp_x }", "envs: {GITHUB_TOKEN: ghp_y, DEBUG: \"1\"}")},
      {"every extension removed", "{}", replaced(goose_file, goose_file.substr(goose_file.find("extensions:"), goose_file.find("GOOSE_MODE:") - goose_file.find("extensions:")), "extensions: {}\n")},
  };
  for (const Case& c : cases) EXPECT_EQ(edited(goose_file, c.extensions), c.expected) << c.what;
}

TEST(YamlFiles, ANewOrCommentOnlyFileGetsBlockYaml) {
  const json::object document = json::parse(R"({"extensions": {"fetch": {"enabled": true, "cmd": "uvx", "args": ["mcp-server-fetch"], "type": "stdio"}}})").get_object();
  for (const std::string& original : {std::string(), std::string("# my goose settings\n")}) {
    std::string out;
    ASSERT_TRUE(config::write_yaml_text(original, document, [&](std::string_view piece) { out += piece; }).has_value());
    EXPECT_EQ(out, original + "extensions:\n  fetch:\n    enabled: true\n    cmd: uvx\n    args: [mcp-server-fetch]\n    type: stdio\n");
  }
}

TEST(YamlFiles, GoosesExtensionsGoThroughEveryCommandInItsOwnShape) {
  TempHome home;
  home.grant("goose");
  const auto file = home.profile_file(".config/goose/config.yaml");
  write_file(file, goose_file);
  const std::string listed = outcome("list_servers", R"({"client": "goose"})");
  EXPECT_NE(listed.find(R"("command":"npx")"), std::string::npos) << listed;

  ASSERT_EQ(changed("save_server", R"({"client": "goose", "originalName": null, "name": "docs",
                                      "entry": {"type": "http", "url": "https://d.example/mcp"}})"),
            "null");
  const std::string saved = read_file(file);
  EXPECT_TRUE(saved.starts_with(goose_file.substr(0, goose_file.find("GOOSE_MODE:")))) << saved;
  EXPECT_NE(saved.find("  docs:\n    enabled: true\n    type: streamable_http\n    uri: \"https://d.example/mcp\"\n"),
            std::string::npos)
      << saved;

  ASSERT_EQ(changed("set_enabled", R"({"client": "goose", "name": "github", "enabled": false})"), "null");
  EXPECT_EQ(read_file(file), replaced(saved, "    enabled: true\n    envs", "    enabled: false\n    envs"));
  ASSERT_EQ(changed("set_enabled", R"({"client": "goose", "name": "github", "enabled": true})"), "null");
  EXPECT_EQ(read_file(file), saved);  // Goose needs "enabled" in every entry: switching on writes true

  ASSERT_EQ(changed("delete_server", R"({"client": "goose", "name": "docs"})"), "null");
  EXPECT_EQ(read_file(file), goose_file);
}

}  // namespace
