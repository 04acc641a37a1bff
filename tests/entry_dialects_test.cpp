// Each app's own entry shape, to and from the common one the page edits, with what a shape
// can't express said instead of dropped.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "config/apps/entry_dialects.h"

namespace {

namespace json = boost::json;
using config::EntryDialect;

struct Case {
  EntryDialect dialect;
  std::string common;
  std::string app;
  std::vector<std::string> warnings = {};
  bool round_trip = true;  // whether listing the app's entry gives the common one back
};

TEST(EntryDialects, ConvertBothWaysAndSayWhatCanNotBeExpressed) {
  const std::string local = R"({"command": "npx", "args": ["-y", "srv"], "env": {"K": "v"}})";
  const std::string remote = R"({"type": "http", "url": "https://h/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})";
  const std::vector<Case> cases = {
      {EntryDialect::codex, local, local},
      {EntryDialect::codex, R"({"type": "http", "url": "https://h/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})",
       R"({"url": "https://h/mcp", "bearer_token_env_var": "TOKEN"})"},
      {EntryDialect::codex, R"({"type": "http", "url": "https://h/mcp", "headers": {"X-Team": "t", "X-Key": "${KEY}"}, "startup_timeout_sec": 20})",
       R"({"url": "https://h/mcp", "startup_timeout_sec": 20, "http_headers": {"X-Team": "t"}, "env_http_headers": {"X-Key": "KEY"}})"},
      {EntryDialect::codex, R"({"type": "sse", "url": "https://h/sse", "headers": {"X": "a ${B}"}})",
       R"({"url": "https://h/sse", "http_headers": {"X": "a ${B}"}})",
       {"Codex CLI reaches remote servers over streamable HTTP only; this server's SSE transport was left out.",
        "Codex CLI sends the header X exactly as written; it doesn't fill in the ${…} inside it."},
       false},
      {EntryDialect::copilot, local, R"({"type": "local", "command": "npx", "args": ["-y", "srv"], "env": {"K": "v"}, "tools": ["*"]})"},
      {EntryDialect::copilot, remote, R"({"type": "http", "url": "https://h/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}, "tools": ["*"]})"},
      {EntryDialect::copilot, R"({"type": "sse", "url": "https://h/sse", "tools": ["search"]})",
       R"({"type": "sse", "url": "https://h/sse", "tools": ["search"]})"},
      {EntryDialect::opencode, local, R"({"type": "local", "command": ["npx", "-y", "srv"], "environment": {"K": "v"}})"},
      {EntryDialect::opencode, R"({"command": "srv", "cwd": "/work", "timeout": 5000})",
       R"({"type": "local", "command": ["srv"], "timeout": 5000})",
       {"opencode has no setting for a server's working folder; \"/work\" was left out."}, false},
      {EntryDialect::opencode, R"({"url": "https://h/mcp", "headers": {"X": "y"}})",
       R"({"type": "remote", "url": "https://h/mcp", "headers": {"X": "y"}})"},
      {EntryDialect::cline, R"({"command": "srv", "args": [], "cwd": "/w"})", R"({"command": "srv", "args": [], "cwd": "/w"})"},
      {EntryDialect::cline, remote, R"({"type": "streamableHttp", "url": "https://h/mcp", "headers": {"Authorization": "Bearer ${TOKEN}"}})"},
      {EntryDialect::cline, R"({"type": "sse", "url": "https://h/sse"})", R"({"type": "sse", "url": "https://h/sse"})"},
      {EntryDialect::windsurf, local, local},
      {EntryDialect::windsurf, R"({"url": "https://h/mcp", "headers": {"X": "y"}})", R"({"serverUrl": "https://h/mcp", "headers": {"X": "y"}})"},
      {EntryDialect::zed, R"({"command": "srv"})", R"({"command": "srv", "args": []})", {}, false},
      {EntryDialect::zed, local, local},
      {EntryDialect::zed, R"({"url": "https://h/mcp", "headers": {"X": "y"}})", R"({"url": "https://h/mcp", "headers": {"X": "y"}})"},
      // Variables: ${NAME} in the common shape, ${env:NAME} for Cursor and VS Code, {env:NAME} for opencode.
      {EntryDialect::opencode, R"({"command": "srv", "args": ["--key=${KEY}", "${not a name}"], "env": {"A": "${B}x${C}"}})",
       R"({"type": "local", "command": ["srv", "--key={env:KEY}", "${not a name}"], "environment": {"A": "{env:B}x{env:C}"}})"},
      {EntryDialect::cursor, R"({"command": "srv", "args": ["${KEY}", "${input:x}"]})",
       R"({"command": "srv", "args": ["${env:KEY}", "${input:x}"], "type": "stdio"})", {}, false},
      {EntryDialect::cursor, R"({"url": "https://h/mcp", "type": "http", "headers": {"A": "Bearer ${T}"}})",
       R"({"url": "https://h/mcp", "headers": {"A": "Bearer ${env:T}"}})", {}, false},
      {EntryDialect::vscode, R"({"url": "https://h/mcp"})", R"({"url": "https://h/mcp", "type": "http"})", {}, false},
      {EntryDialect::claude_code, R"({"type": "streamable-http", "url": "https://h/mcp"})", R"({"type": "http", "url": "https://h/mcp"})", {}, false},
      {EntryDialect::gemini, R"({"url": "https://h/mcp", "type": "http", "timeout": 5})", R"({"httpUrl": "https://h/mcp", "timeout": 5})", {}, false},
      {EntryDialect::gemini, R"({"url": "https://h/sse", "type": "sse"})", R"({"url": "https://h/sse"})"},
      {EntryDialect::claude_desktop, R"({"url": "https://h/mcp", "headers": {"Authorization": "Bearer ${T}"}})",
       R"({"command": "npx", "args": ["-y", "mcp-remote", "https://h/mcp", "--header", "Authorization: Bearer ${T}"]})",
       {"Claude Desktop reaches remote servers through mcp-remote; the server will be started with npx."}, false},
      {EntryDialect::claude_desktop, local, local},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.common);
    const char* app = item.dialect == EntryDialect::opencode         ? "opencode"
                      : item.dialect == EntryDialect::claude_desktop ? "Claude Desktop"
                                                                     : "Codex CLI";
    auto converted = config::to_app_entry(item.dialect, app, json::parse(item.common));
    EXPECT_EQ(json::serialize(converted.entry), json::serialize(json::parse(item.app)));
    EXPECT_EQ(converted.warnings, item.warnings);
    if (item.round_trip) {
      EXPECT_EQ(config::to_common_entry(item.dialect, json::parse(item.app)), json::parse(item.common));
    }
  }
}

TEST(EntryDialects, ListingReadsOtherFormsTheAppsWrite) {
  const std::vector<std::tuple<EntryDialect, std::string, std::string>> cases = {
      {EntryDialect::zed, R"({"source": "custom", "command": {"path": "srv", "args": ["a"], "env": {"K": "v"}}, "settings": {}})",
       R"({"command": "srv", "args": ["a"], "env": {"K": "v"}, "settings": {}})"},
      {EntryDialect::cline, R"({"type": "stdio", "command": "srv"})", R"({"command": "srv"})"},
      {EntryDialect::copilot, R"({"type": "stdio", "command": "srv", "tools": ["*"]})", R"({"command": "srv"})"},
      {EntryDialect::codex, R"({"url": "u", "env_http_headers": {"X": "V"}, "http_headers": {"Y": "y"}})",
       R"({"type": "http", "url": "u", "headers": {"Y": "y", "X": "${V}"}})"},
      {EntryDialect::as_written, R"({"command": ["a"]})", R"({"command": ["a"]})"},
      {EntryDialect::gemini, R"({"httpUrl": "https://h/mcp", "timeout": 5})", R"({"url": "https://h/mcp", "timeout": 5, "type": "http"})"},
      {EntryDialect::vscode, R"({"type": "stdio", "command": "a", "env": {"K": "${env:K}", "I": "${input:i}"}})",
       R"({"type": "stdio", "command": "a", "env": {"K": "${K}", "I": "${input:i}"}})"},
  };
  for (const auto& [dialect, app, common] : cases) {
    EXPECT_EQ(json::serialize(config::to_common_entry(dialect, json::parse(app))), json::serialize(json::parse(common)));
  }
}

}  // namespace
