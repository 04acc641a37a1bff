// Server tests: refusals, the stdio transport against fake and real servers, and the variables.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "config/json_writer.h"
#include "probe/test_server.h"
#include "probe/variables.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::test_servers_dir;

probe::TestLimits quick_limits() {
  probe::TestLimits limits;
  limits.stdio.initialize = std::chrono::seconds(2);
  limits.stdio.tools = std::chrono::seconds(1);
  limits.http_request = std::chrono::seconds(2);
  return limits;
}

json::object run(const std::string& entry, const probe::TestLimits& limits = quick_limits()) {
  return probe::test_server(parse(entry), limits);
}

std::string fake(const std::string& mode, const std::string& extra = "") {
  return R"({"command": "node", "args": [")" + (test_servers_dir() / "fake_stdio_server.js").string() + R"(", ")" +
         mode + "\"]" + extra + "}";
}

std::string error_of(const json::object& result) {
  return result.at("error").is_null() ? "" : std::string(result.at("error").as_string());
}

TEST(TestServer, RefusesWhatItCannotTestBeforeStartingAnything) {
  const std::string prompt =
      "This server uses a VS Code password prompt (${input:\u2026}). VS Code asks for it when the server starts, so it "
      "can't be tested here. Start it from VS Code's MCP: List Servers.";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"command": "node", "env": {"KEY": "${input:api-key}"}})", prompt},
      {R"({"unused": ["${input:x}"], "url": "http://127.0.0.1:9"})", prompt},
      {R"({"url": "ws://127.0.0.1:9", "type": "ws"})", "Testing WebSocket servers isn't supported yet."},
      {R"({"url": "http://127.0.0.1:9", "type": "sse"})",
       "Testing SSE servers isn't supported. SSE is deprecated; use \"type\": \"http\" if the server offers it."},
      {R"({"serverUrl": "http://127.0.0.1:9/mcp"})", "No command"},
      {R"({"url": 3, "httpUrl": "http://127.0.0.1:9/mcp"})", "No command"},
      {R"({"command": 3})", "No command"},
      {R"([])", "No command"},
      {R"({"command": "no-such-program-here"})",
       "Command \"no-such-program-here\" was not found. Install it (e.g. Node.js for npx, uv for uvx) or use its full path."},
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
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "server_name", "server_version", "tools", "error", "stderr", "elapsed_ms"}));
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
      {"string-id", "No response after 2s. See the error output below."},
      {"silent", "No response after 2s. See the error output below."},
      {"invalid-utf8", "The server exited before answering. See the error output below."},
      {"exit-at-once", "The server exited before answering. See the error output below."},
      {"init-error", R"(Server rejected initialize: {"code":-32602,"message":"bad version"})"},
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

TEST(TestServer, EndsAChildThatStaysAliveAfterItsInputCloses) {
  auto polite = run(fake("exit-on-close"));
  auto stubborn = run(fake("stay-alive"));
  ASSERT_EQ(polite.at("ok"), true);
  ASSERT_EQ(stubborn.at("ok"), true);
  EXPECT_GE(stubborn.at("elapsed_ms").as_int64() - polite.at("elapsed_ms").as_int64(), 400);
}

TEST(TestServer, GivesTheChildTheCleanedPathAndTheEntrysVariables) {
  TempHome home;
  setenv("MORVANE_TEST_SECRET", "s3cret", 1);
  auto result = run(fake("echo-env", R"(, "env": {"TOKEN": "${env:MORVANE_TEST_SECRET}/${userHome}", "N": 3})"));
  unsetenv("MORVANE_TEST_SECRET");
  std::string err(result.at("stderr").as_string());
  EXPECT_NE(err.find("TOKEN=s3cret/" + home.home().string() + " "), std::string::npos) << err;
  EXPECT_EQ(err.find("::"), std::string::npos) << err;
}

TEST(TestServer, SaysWhyAProgramCouldNotStart) {
  TempHome home;
  testing_support::write_file(home.root() / "not-executable", "#!/bin/sh\n");
  auto result = run(R"({"command": ")" + (home.root() / "not-executable").string() + "\"}");
  EXPECT_EQ(error_of(result), "Could not start \"" + (home.root() / "not-executable").string() +
                                  "\": Failed to execute child process \u201c" +
                                  (home.root() / "not-executable").string() + "\u201d (Permission denied)");
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) count += entry.path().empty() ? 0 : 1;
  return count;
}

std::size_t child_processes() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  std::string pid;
  std::size_t count = 0;
  while (children >> pid) ++count;
  return count;
}

TEST(TestServer, LeavesNoProcessDescriptorOrThreadBehind) {
  const std::string modes[] = {"answer", "stay-alive", "silent", "invalid-utf8", "exit-at-once"};
  for (const auto& mode : modes) run(fake(mode));  // GLib opens its own descriptors on first use
  std::size_t descriptors = open_descriptors();
  for (const auto& mode : modes) run(fake(mode));
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(child_processes(), 0u);
}

TEST(TestServer, PassesWithTheReferenceServerOverStdio) {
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
}

struct Expansion {
  std::string in;
  std::string editor;
  std::string env;
};

TEST(Variables, ResolveWhatTheClientWouldResolve) {
  TempHome home;
  setenv("MORVANE_SET", "value", 1);
  setenv("MORVANE_EMPTY", "", 1);
  setenv("MORVANE_LOOP", "${env:MORVANE_LOOP}x", 1);
  unsetenv("MORVANE_UNSET");
  const std::string h = home.home().string();
  const Expansion cases[] = {
      {"plain", "plain", "plain"},
      {"${userHome}${/}.config", h + "/.config", h + "/.config"},
      {"a${pathSeparator}b", "a/b", "a/b"},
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

struct Measured {
  int exit_code = -1;
  long peak_kb = 0;
  std::string out;
};

// Runs `morvane call test_server` on the entry and measures the process's peak memory.
Measured test_in_own_process(const std::string& entry) {
  fs::path out = fs::temp_directory_path() / ("morvane-measured-" + std::to_string(getpid()));
  std::string args = R"({"entry": )" + entry + "}";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* redirected = freopen(out.c_str(), "w", stdout);
    (void)redirected;
    execl(MORVANE_EXECUTABLE, MORVANE_EXECUTABLE, "call", "test_server", args.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Measured measured{WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, testing_support::read_file(out)};
  fs::remove(out);
  return measured;
}

// A server that floods an output keeps the test small and quick: only the end of the error
// output is kept, and a line that never ends is given up at a bound.
TEST(TestServer, StaysSmallAndQuickWhateverTheServerWrites) {
  const struct {
    std::string shell;
    std::string error;
  } cases[] = {
      {"head -c 1073741824 /dev/zero | tr '\\\\0' e >&2", "The server exited before answering. See the error output below."},
      {"head -c 300000000 /dev/zero | tr '\\\\0' o", "The server sent a message too large to read."},
  };
  for (const auto& c : cases) {
    auto started = std::chrono::steady_clock::now();
    auto measured = test_in_own_process(R"({"command": "sh", "args": ["-c", ")" + c.shell + "\"]}");
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(measured.exit_code, 0) << c.shell;
    auto result = parse(measured.out).as_object();
    EXPECT_EQ(error_of(result), c.error) << c.shell;
    EXPECT_LE(result.at("stderr").as_string().size(), 4003u) << c.shell;
    EXPECT_LT(measured.peak_kb, 50 * 1024) << c.shell;
    EXPECT_LT(took, std::chrono::seconds(30)) << c.shell;
  }
}

bool is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto state = text.rfind(')');
  return state != std::string::npos && state + 2 < text.size() && text[state + 2] != 'Z';
}

// npx and uvx start the real server as a child of their own: stopping the test stops it too.
TEST(TestServer, StopsWhatTheServerStartedAlongWithIt) {
  TempHome home;
  fs::path pid_file = home.root() / "child.pid";
  auto result = run(R"({"command": "sh", "args": ["-c", "trap '' TERM; sleep 300 & echo $! > )" + pid_file.string() +
                    R"(; while :; do sleep 1; done"]})");
  EXPECT_EQ(error_of(result), "No response after 2s. See the error output below.");
  pid_t child = std::stoi(testing_support::read_file(pid_file));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (is_running(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(is_running(child));
  if (is_running(child)) kill(child, SIGKILL);
}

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
