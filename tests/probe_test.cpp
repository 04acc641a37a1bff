// Server tests: refusals, the stdio transport against fake and real servers, and the variables.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/formats/json/json_writer.h"
#include "platform/known_folders.h"
#include "probe/test_server.h"
#include "probe/variables.h"
#include "probe_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::error_of;
using testing_support::fake;
using testing_support::parse;
using testing_support::quick_limits;
using testing_support::TempHome;
using testing_support::test_servers_dir;

json::object run(const std::string& entry, const probe::TestLimits& limits = testing_support::quick_limits()) {
  return testing_support::run_entry(entry, limits);
}

TEST(TestServer, RefusesWhatItCannotTestBeforeStartingAnything) {
  const std::string prompt =
      "This server uses a VS Code password prompt (${input:\u2026}). VS Code asks for it when the server starts, so it "
      "can't be tested here. Start it from VS Code's MCP: List Servers.";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"command": "node", "env": {"KEY": "${input:api-key}"}})", prompt},
      {R"({"unused": ["${input:x}"], "url": "http://127.0.0.1:9"})", prompt},
      {R"({"url": "ws://127.0.0.1:9", "type": "ws"})", "Testing WebSocket servers isn't supported yet."},
      {R"({"serverUrl": "http://127.0.0.1:9/mcp"})", "No command"},
      {R"({"url": 3, "httpUrl": "http://127.0.0.1:9/mcp"})", "No command"},
      {R"({"command": 3})", "No command"},
      {R"([])", "No command"},
      {R"({"command": "no-such-program-here.exe", "env": {"PATH": ")" + testing_support::absolute_folder("/nowhere/a") +
           std::string(1, platform::path_list_separator()) + testing_support::absolute_folder("/nowhere/b") + R"("}})",
       "Command \"no-such-program-here.exe\" was not found (looked in PATH: " + testing_support::absolute_folder("/nowhere/a") +
           ", " + testing_support::absolute_folder("/nowhere/b") +
           "). Install it (e.g. Node.js for npx, uv for uvx) or use its full path."},
  };
  for (const auto& [entry, message] : cases) {
    auto result = run(entry);
    EXPECT_EQ(result.at("ok"), false) << entry;
    EXPECT_EQ(error_of(result), message) << entry;
    EXPECT_EQ(result.at("stderr"), "") << entry;
    EXPECT_LT(result.at("elapsed_ms").as_int64(), 1000) << entry;
  }
  auto sse_in_capitals = run(R"({"url": "http://127.0.0.1:9/mcp", "type": "SSE"})");
  EXPECT_TRUE(error_of(sse_in_capitals).starts_with("Couldn't reach http://127.0.0.1:9/mcp: "));
}

TEST(TestServer, ReportsTheServersNameVersionAndTextToolNames) {
  auto result = run(fake("log-lines"));
  EXPECT_EQ(config::to_compact_json(result.at("ok")), "true") << error_of(result);
  EXPECT_EQ(result.at("server_name"), "fake");
  EXPECT_EQ(result.at("server_version"), "1.2.3");
  EXPECT_EQ(result.at("tools"), parse(R"(["first", "second"])"));
  EXPECT_TRUE(result.at("error").is_null());
  auto keys = std::vector<std::string>();
  for (const auto& member : result) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "server_name", "server_version", "tools", "details", "error", "error_kind", "stderr", "elapsed_ms"}));
  EXPECT_EQ(run(fake("numeric-version")).at("server_version"), nullptr);
}

TEST(TestServer, AsksForToolsOnlyWhenOfferedAndNeverFailsOnThem) {
  auto no_tools = run(fake("no-tools"));
  EXPECT_EQ(no_tools.at("ok"), true);
  EXPECT_EQ(no_tools.at("tools"), json::array());
  auto start = std::chrono::steady_clock::now();
  auto unanswered = run(fake("no-tool-answer"));
  EXPECT_EQ(unanswered.at("ok"), true);
  EXPECT_EQ(unanswered.at("tools"), json::array());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(TestServer, ExplainsAServerThatDoesNotAnswer) {
  const std::pair<std::string, std::string> cases[] = {
      {"string-id", "No response after 2s. It wrote nothing to its error output."},
      {"silent", "No response after 2s. It wrote nothing to its error output."},
      {"invalid-utf8", "The server exited before answering. It wrote nothing to its error output."},
      {"exit-at-once", "The server exited before answering. It wrote nothing to its error output."},
      {"init-error", "The server refused to start a session: bad version (-32602)"},
  };
  for (const auto& [mode, message] : cases) {
    auto result = run(fake(mode));
    EXPECT_EQ(result.at("ok"), false) << mode;
    EXPECT_EQ(error_of(result), message) << mode;
    EXPECT_EQ(result.at("server_name"), nullptr);
    EXPECT_EQ(result.at("tools"), json::array());
  }
}

TEST(TestServer, KeepsTheLastFourThousandBytesOfErrorOutputAtACharacterBoundary) {
  auto result = run(fake("stderr-5000"));
  std::string written = std::string(999, 'e');
  for (int i = 0; i < 2000; ++i) written += "\u00e9";
  written += "end";  // 5002 bytes: the cut at byte 1002 falls inside an "é" and moves forward one byte
  std::string kept(result.at("stderr").as_string());
  EXPECT_TRUE(kept == "\u2026" + written.substr(1003)) << kept.substr(0, 12) << " (" << kept.size() << " bytes)";
}

// A grace of two seconds stands well clear of how long a start and an exit take (under Wine
// they vary by a tenth of a second or more).
TEST(TestServer, EndsAChildThatStaysAliveAfterItsInputCloses) {
  probe::TestLimits limits = quick_limits();
  limits.stdio.grace = std::chrono::seconds(2);
  auto polite = run(fake("exit-on-close"), limits);
  auto stubborn = run(fake("stay-alive"), limits);
  ASSERT_EQ(polite.at("ok"), true);
  ASSERT_EQ(stubborn.at("ok"), true);
  EXPECT_GE(stubborn.at("elapsed_ms").as_int64() - polite.at("elapsed_ms").as_int64(), 1600);
}

TEST(TestServer, GivesTheChildTheCleanedPathAndTheEntrysVariables) {
  TempHome home;
  testing_support::set_env("MORVANE_TEST_SECRET", "s3cret");
  auto result = run(fake("echo-env", R"(, "env": {"TOKEN": "${env:MORVANE_TEST_SECRET}/${userHome}", "N": 3})"));
  testing_support::unset_env("MORVANE_TEST_SECRET");
  std::string err(result.at("stderr").as_string());
  EXPECT_NE(err.find("TOKEN=s3cret/" + home.home().string() + " "), std::string::npos) << err;
  EXPECT_EQ(err.find(std::string(2, platform::path_list_separator())), std::string::npos) << err;
}

TEST(TestServer, PassesWithTheReferenceServerOverStdio) {
  TempHome home;
  fs::path everything = test_servers_dir() / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  auto answer = testing_support::call(
      "test_server", R"({"entry": {"command": "node", "args": [")" + everything.string() + R"("]}})");
  ASSERT_TRUE(answer.has_value());
  const auto& result = answer->as_object();
  EXPECT_EQ(result.at("ok"), true) << config::to_compact_json(result);
  EXPECT_EQ(result.at("server_name"), "mcp-servers/everything");
  auto tools = result.at("tools").as_array();
  EXPECT_NE(std::ranges::find(tools, json::value("echo")), tools.end());
  EXPECT_NE(std::ranges::find(tools, json::value("get-sum")), tools.end());
  // A widely used server's own descriptions raise no alarm.
  EXPECT_EQ(result.at("scan").at("count"), 0) << config::to_compact_json(result.at("scan"));
}

struct Expansion {
  std::string in;
  std::string editor;
  std::string env;
};

TEST(Variables, ResolveWhatTheClientWouldResolve) {
  TempHome home;
  testing_support::set_env("MORVANE_SET", "value");
  testing_support::set_env("MORVANE_EMPTY", "");
  testing_support::set_env("MORVANE_LOOP", "${env:MORVANE_LOOP}x");
  testing_support::unset_env("MORVANE_UNSET");
  const std::string h = home.home().string();
  const std::string separator(platform::path_separator());
  const Expansion cases[] = {
      {"plain", "plain", "plain"},
      {"${userHome}${/}.config", h + separator + ".config", h + separator + ".config"},
      {"a${pathSeparator}b", "a" + separator + "b", "a" + separator + "b"},
      {"${env:MORVANE_SET}-${env:MORVANE_UNSET}", "value-", "value-"},
      {"${MORVANE_SET}", "${MORVANE_SET}", "value"},
      {"${MORVANE_UNSET}", "${MORVANE_UNSET}", "${MORVANE_UNSET}"},
      {"${MORVANE_UNSET:-x}", "${MORVANE_UNSET:-x}", "x"},
      {"${MORVANE_EMPTY:-x}", "${MORVANE_EMPTY:-x}", "x"},
      {"${MORVANE_UNSET:-}", "${MORVANE_UNSET:-}", ""},
      {"Bearer ${env:MORVANE_SET}", "Bearer value", "Bearer value"},
      {"${env:MORVANE_SET", "${env:MORVANE_SET", "${env:MORVANE_SET"},
      {"${workspaceFolder}/x", "${workspaceFolder}/x", "${workspaceFolder}/x"},
      {"${a:-${MORVANE_SET}}", "${a:-${MORVANE_SET}}", "${MORVANE_SET}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe::expand_editor_variables(c.in), c.editor) << c.in;
    EXPECT_EQ(probe::expand_env_references(c.in), c.env) << c.in;
  }
  EXPECT_TRUE(probe::expand_editor_variables("${env:MORVANE_LOOP}").ends_with("xxx"));
}

}  // namespace

namespace {

}  // namespace

namespace {

TEST(TestServer, RefusesAnEnvironmentNameThatWouldSetAnotherVariable) {
  for (std::string name : {"A=B", "A\\u0000B", ""}) {
    auto result = run(R"({"command": "sh", "env": {")" + name + R"(": "x"}})");
    EXPECT_TRUE(error_of(result).starts_with("The environment variable name \"")) << error_of(result);
    EXPECT_TRUE(error_of(result).ends_with("\" is not valid: a name can't be empty or hold \"=\" or a NUL character."));
  }
}

}  // namespace
