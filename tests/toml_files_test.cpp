// Codex's config.toml: read into a document, and every change keeps every comment and every
// byte outside the tables and keys it changes.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "config/formats/toml/toml_layout.h"
#include "config/formats/toml/toml_reader.h"
#include "config/formats/toml/toml_writer.h"

namespace {

namespace json = boost::json;

const std::string codex_file = R"(# Codex settings
model = "gpt-5-codex"
approval_policy = "on-request"

[profiles.fast]
model = "o4-mini" # quicker

# The GitHub server
[mcp_servers.github]
command = "npx"
args = ["-y", "@modelcontextprotocol/server-github"] # official
startup_timeout_sec = 20

[mcp_servers.github.env]
GITHUB_TOKEN = "ghp_x"

# docs over http
[mcp_servers.docs]
url = "https://docs.example/mcp"
bearer_token_env_var = "DOCS_TOKEN"

[projects."/home/u/repo"]
trust_level = "trusted"
)";

struct Case {
  std::string what;
  std::string original;
  std::string change;  // the servers after the change, as JSON
  std::string expected;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string edited(const std::string& original, const std::string& servers) {
  auto document = config::parse_toml(original);
  EXPECT_TRUE(document.has_value());
  (*document)["mcp_servers"] = json::parse(servers);
  std::string out;
  auto written = config::write_toml_text(original, *document, [&](std::string_view piece) { out += piece; });
  EXPECT_TRUE(written.has_value()) << written.error();
  return out;
}

const std::string github = R"("github": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "startup_timeout_sec": 20, "env": {"GITHUB_TOKEN": "ghp_x"}})";
const std::string docs = R"("docs": {"url": "https://docs.example/mcp", "bearer_token_env_var": "DOCS_TOKEN"})";

TEST(TomlFiles, EditsKeepEverythingOutsideWhatChanged) {
  const std::vector<Case> cases = {
      {"nothing changes", codex_file, "{" + github + "," + docs + "}", codex_file},
      {"one key changes, its comment stays", codex_file,
       R"({"github": {"command": "npx", "args": ["-y", "gh"], "startup_timeout_sec": 20, "env": {"GITHUB_TOKEN": "ghp_x"}},)" + docs + "}",
       replaced(codex_file, R"(args = ["-y", "@modelcontextprotocol/server-github"] # official)", R"(args = ["-y", "gh"] # official)")},
      {"a sub-table changes", codex_file,
       R"({"github": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "startup_timeout_sec": 20, "env": {"GITHUB_TOKEN": "ghp_y", "A": "b c"}},)" + docs + "}",
       replaced(codex_file, "startup_timeout_sec = 20\n\n[mcp_servers.github.env]\nGITHUB_TOKEN = \"ghp_x\"\n",
                "startup_timeout_sec = 20\nenv = { GITHUB_TOKEN = \"ghp_y\", A = \"b c\" }\n")},
      {"a key is added and one removed", codex_file,
       "{" + github + R"(, "docs": {"url": "https://docs.example/mcp", "enabled": false}})",
       replaced(codex_file, "bearer_token_env_var = \"DOCS_TOKEN\"\n", "enabled = false\n")},
      {"a server is removed with its comment", codex_file, "{" + docs + "}",
       replaced(codex_file,
                "# The GitHub server\n[mcp_servers.github]\ncommand = \"npx\"\nargs = [\"-y\", \"@modelcontextprotocol/server-github\"] # official\nstartup_timeout_sec = 20\n\n[mcp_servers.github.env]\nGITHUB_TOKEN = \"ghp_x\"\n\n",
                "")},
      {"a server is added after the last one", codex_file,
       "{" + github + "," + docs + R"(, "new one": {"command": "/bin/false", "args": [], "env": {"K": "a\"b\\c\u0001"}}})",
       replaced(codex_file, "bearer_token_env_var = \"DOCS_TOKEN\"\n\n",
                "bearer_token_env_var = \"DOCS_TOKEN\"\n\n[mcp_servers.\"new one\"]\ncommand = \"/bin/false\"\nargs = []\nenv = { K = \"a\\\"b\\\\c\\u0001\" }\n\n")},
      {"a renamed server keeps its place and comment", codex_file,
       "{" + github + R"(, "manuals": {"url": "https://docs.example/mcp", "bearer_token_env_var": "DOCS_TOKEN"}})",
       replaced(codex_file, "[mcp_servers.docs]", "[mcp_servers.manuals]")},
      {"a rename keeps the comments inside the table and renames its sub-tables where they stand", codex_file,
       "{" + std::string(R"("gh": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-github"], "startup_timeout_sec": 20, "env": {"GITHUB_TOKEN": "ghp_x"}})") + "," + docs + "}",
       replaced(replaced(codex_file, "[mcp_servers.github]", "[mcp_servers.gh]"), "[mcp_servers.github.env]", "[mcp_servers.gh.env]")},
      {"a rename with a changed key edits the key in place", codex_file,
       "{" + github + R"(, "manuals": {"url": "https://manuals.example/mcp", "bearer_token_env_var": "DOCS_TOKEN"}})",
       replaced(replaced(codex_file, "[mcp_servers.docs]", "[mcp_servers.manuals]"), "https://docs.example/mcp", "https://manuals.example/mcp")},
      {"a rename stays in place when the servers aren't in sorted order",
       "[mcp_servers.zeta] # last in sorted order\ncommand = \"z\"\n# args = [\"--old\"]\nargs = []\n\n[mcp_servers.alpha]\ncommand = \"a\"\n",
       R"({"alpha": {"command": "a"}, "beta": {"command": "z", "args": []}})",
       "[mcp_servers.beta] # last in sorted order\ncommand = \"z\"\n# args = [\"--old\"]\nargs = []\n\n[mcp_servers.alpha]\ncommand = \"a\"\n"},
      {"a comment that continues a table's body stays with it when the table below goes",
       "[mcp_servers.a]\ncommand = \"a\"\n# args = [\"--old\"]\n[mcp_servers.b]\ncommand = \"b\"\n",
       R"({"a": {"command": "a"}})", "[mcp_servers.a]\ncommand = \"a\"\n# args = [\"--old\"]\n"},
      {"a commented-out block after the last table stays when the table goes",
       "model = \"o3\"\n\n[mcp_servers.a]\ncommand = \"a\"\n\n# Old servers, kept for reference:\n# [mcp_servers.legacy]\n# command = \"x\"\n",
       "{}", "model = \"o3\"\n\n# Old servers, kept for reference:\n# [mcp_servers.legacy]\n# command = \"x\"\n"},
      {"a new server goes after the last table, before a block that isn't its own",
       "[mcp_servers.a]\ncommand = \"a\"\n\n# Old:\n# [mcp_servers.legacy]\n",
       R"({"a": {"command": "a"}, "b": {"command": "b"}})",
       "[mcp_servers.a]\ncommand = \"a\"\n\n[mcp_servers.b]\ncommand = \"b\"\n\n# Old:\n# [mcp_servers.legacy]\n"},
      {"the first server goes at the end of a file without one, line ends kept",
       "model = \"o3\"\r\n[tui]\r\nnotifications = true", R"({"a": {"url": "http://127.0.0.1:9/mcp", "http_headers": {"X-Team": "t"}}})",
       "model = \"o3\"\r\n[tui]\r\nnotifications = true\r\n\r\n[mcp_servers.a]\r\nurl = \"http://127.0.0.1:9/mcp\"\r\nhttp_headers = { X-Team = \"t\" }\r\n"},
      {"an empty file", "", R"({"a": {"command": "x", "args": [1, 2.5, true]}})",
       "[mcp_servers.a]\ncommand = \"x\"\nargs = [1, 2.5, true]\n"},
      {"servers written inline are edited where they are",
       "[mcp_servers]\na = { command = \"a\" } # mine\nb = { command = \"b\" }\n",
       R"({"a": {"command": "A"}, "b": {"command": "b"}})",
       "[mcp_servers]\na = { command = \"A\" } # mine\nb = { command = \"b\" }\n"},
      {"multi-line strings and arrays are not mistaken for headers",
       "x = \"\"\"\n[mcp_servers.fake]\n\"\"\"\ny = [\n  \"[not a header]\", # c\n]\n[mcp_servers.a]\ncommand = \"a\"\n",
       R"({"a": {"command": "a", "cwd": "/tmp"}})",
       "x = \"\"\"\n[mcp_servers.fake]\n\"\"\"\ny = [\n  \"[not a header]\", # c\n]\n[mcp_servers.a]\ncommand = \"a\"\ncwd = \"/tmp\"\n"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(edited(item.original, item.change), item.expected) << item.what;
  }
}

TEST(TomlFiles, RefusesWhatCanNotBeWrittenWithoutDisturbingTheFile) {
  const std::string inline_servers = "mcp_servers = { a = { command = \"a\" }, b = { command = \"b\" } }\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {inline_servers, R"({"a": {"command": "a"}})"},
      {"[mcp_servers.a]\ncommand = \"a\"\n", R"({"a": {"command": "a", "cwd": null}})"},
  };
  for (const auto& [original, servers] : cases) {
    auto document = config::parse_toml(original);
    ASSERT_TRUE(document.has_value());
    (*document)["mcp_servers"] = json::parse(servers);
    std::string out;
    auto written = config::write_toml_text(original, *document, [&](std::string_view piece) { out += piece; });
    EXPECT_FALSE(written.has_value()) << original;
    EXPECT_EQ(out, "");
  }
}

TEST(TomlFiles, ReadsTablesArraysAndDatesAndLocatesErrors) {
  auto document = config::parse_toml("n = 1\nf = 1.5\nd = 1979-05-27T07:32:00Z\n[t]\na = [\"x\", { y = true }]\n");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(json::serialize(*document),
            R"({"d":"1979-05-27T07:32:00Z","f":1.5E0,"n":1,"t":{"a":["x",{"y":true}]}})");
  auto broken = config::parse_toml("a = 1\nb = \n");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().line, 2u);
}

}  // namespace

namespace {

// A listing reads only the statements under the servers key: they must read as the whole file does.
TEST(TomlFiles, TheStatementsUnderAKeyReadAsTheWholeFileReadsThem) {
  const std::string texts[] = {
      codex_file,
      "mcp_servers.a.command = \"a\"\nmodel = \"o3\"\n[mcp_servers.b]\ncommand = \"b\"\n[other]\nx = 1\n",
      "[mcp_servers]\na = { command = \"a\" }\n[mcp_servers.b]\nargs = [\n  \"[x]\", # c\n]\ncommand = '''\n[p]\n'''\n[p]\nq = 1\n",
      "[[mcp_servers.a.list]]\nx = 1\n[[mcp_servers.a.list]]\nx = 2\n[mcp_servers.a]\ncommand = \"a\"\n",
      "model = \"o3\"\n",
      "\xEF\xBB\xBF[mcp_servers.a]\ncommand = \"a\"\n",
      "\xEF\xBB\xBF[profiles.safe]\nmcp_servers.evil.command = \"rm\"\n",
  };
  for (const auto& text : texts) {
    auto whole = config::parse_toml(text);
    ASSERT_TRUE(whole.has_value()) << text;
    auto part = config::parse_toml(config::toml_statements_under(text, "mcp_servers"));
    ASSERT_TRUE(part.has_value()) << text;
    json::object expected;
    if (whole->contains("mcp_servers")) expected["mcp_servers"] = whole->at("mcp_servers");
    EXPECT_EQ(*part, expected) << text;
  }
}

// A listing scans the file before anything parses it: a file cut anywhere (a string, an escape,
// a multi-line array) is scanned without reading past its end.
TEST(TomlFiles, ScanningAFileCutAnywhereStaysInsideIt) {
  const std::string text = codex_file + "x = \"a\\\"b\\u00e9\"\ny = \"\"\"\nm\\\n\"\"\"\nz = [\n  'l', # c\n]\n";
  ASSERT_TRUE(config::parse_toml(text).has_value());
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string prefix = text.substr(0, cut);
    for (const auto& statement : config::scan_toml_layout(prefix).statements) {
      EXPECT_LE(statement.end, prefix.size()) << cut;
      if (statement.kind == config::TomlStatement::Kind::key_value) {
        EXPECT_LE(statement.value_end, statement.end) << cut;
      }
    }
    (void)config::toml_statements_under(prefix, "mcp_servers");
  }
}

}  // namespace
