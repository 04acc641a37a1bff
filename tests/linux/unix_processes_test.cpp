// What only Unix processes have: signals, /proc, resource usage, process groups seen from
// outside, and servers started through a POSIX shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include "config/formats/json/json_writer.h"
#include "linux/posix_support.h"
#include "probe/test_server.h"
#include "probe_support.h"
#include "support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::error_of;
using testing_support::fake;
using testing_support::files_in;
using testing_support::NodeServer;
using testing_support::test_servers_dir;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

json::object run(const std::string& entry) { return testing_support::run_entry(entry); }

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

bool is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto state = text.rfind(')');
  return state != std::string::npos && state + 2 < text.size() && text[state + 2] != 'Z';
}

TEST(TestServer, SaysWhyAProgramCouldNotStart) {
  TempHome home;
  testing_support::write_file(home.root() / "not-executable", "#!/bin/sh\n");
  auto result = run(R"({"command": ")" + (home.root() / "not-executable").string() + "\"}");
  EXPECT_EQ(error_of(result), "Could not start \"" + (home.root() / "not-executable").string() +
                                  "\": Failed to execute child process \u201c" +
                                  (home.root() / "not-executable").string() + "\u201d (Permission denied)");
  EXPECT_EQ(error_of(run(R"({"command": "/nowhere/tool"})")),
            "Command \"/nowhere/tool\" was not found (there is no program at that path). Install it (e.g. Node.js for "
            "npx, uv for uvx) or use its full path.");
}

TEST(TestServer, LeavesNoProcessDescriptorOrThreadBehind) {
  const std::string modes[] = {"answer", "stay-alive", "silent", "invalid-utf8", "exit-at-once"};
  for (const auto& mode : modes) run(fake(mode));  // GLib opens its own descriptors on first use
  std::size_t descriptors = open_descriptors();
  for (const auto& mode : modes) run(fake(mode));
  // GLib closes its watch on an ended child from its own thread, a moment after the child ends
  // (seconds on a machine busy with other tests).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (open_descriptors() != descriptors && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(child_processes(), 0u);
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

// npx and uvx start the real server as a child of their own: stopping the test stops it too.
TEST(TestServer, StopsWhatTheServerStartedAlongWithIt) {
  TempHome home;
  fs::path pid_file = home.root() / "child.pid";
  auto result = run(R"({"command": "sh", "args": ["-c", "trap '' TERM; sleep 300 & echo $! > )" + pid_file.string() +
                    R"(; while :; do sleep 1; done"]})");
  EXPECT_EQ(error_of(result), "No response after 2s. It wrote nothing to its error output.");
  pid_t child = std::stoi(testing_support::read_file(pid_file));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (is_running(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(is_running(child));
  if (is_running(child)) kill(child, SIGKILL);
}

pid_t start_morvane(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(MORVANE_EXECUTABLE)};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, MORVANE_EXECUTABLE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// About 3 MB of servers, so that a write takes long enough to be interrupted.
json::object large_config() {
  json::object servers;
  for (int i = 0; i < 6000; ++i) {
    servers["server-" + std::to_string(i)] = json::object{
        {"command", "npx"}, {"args", json::array{"-y", "@example/server", std::string(300, 'a' + i % 26)}}};
  }
  servers["x"] = json::object{{"command", "A"}};
  return json::object{{"keep", "me"}, {"mcpServers", servers}};
}

TEST(Reliability, AProcessKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.home() / ".cursor/mcp.json";
  write_file(file, config::to_pretty_json(large_config()));
  auto save = [](const std::string& command) {
    return start_morvane({"call", "save_server",
                          R"({"client": "cursor", "originalName": "x", "name": "x", "entry": {"command": ")" + command +
                              "\"}}"});
  };
  // Kill moments spread over the time a whole save takes on this machine, as loaded as it is now.
  auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(save("B"), &status, 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(7);
  std::uniform_int_distribution<long> delay_us(0, whole.count() * 13 / 10);
  int finished = 0;
  for (int run = 0; run < 200; ++run) {
    pid_t pid = save(run % 2 ? "B" : "A");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) ++finished;
    auto document = parse(read_file(file)).as_object();
    ASSERT_EQ(document.at("keep"), "me") << "run " << run;
    const auto& servers = document.at("mcpServers").as_object();
    ASSERT_EQ(servers.size(), 6001u) << "run " << run;
    std::string command(servers.at("x").at("command").as_string());
    ASSERT_TRUE(command == "A" || command == "B") << "run " << run;
  }
  // Some runs must have been cut short and some must have finished, or the test proved nothing.
  EXPECT_GT(finished, 10);
  EXPECT_LT(finished, 190);
}

TEST(HttpTest, PassesWithTheReferenceServerOverStreamableHttp) {
  TempHome home;
  fs::path everything = test_servers_dir() / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  // The reference server prints no port: find a free one first.
  int port = 0;
  {
    NodeServer probe_port((test_servers_dir() / "free_port.js").string(), {});
    port = probe_port.port();
  }
  auto log = home.root() / "everything.log";
  std::string command = "PORT=" + std::to_string(port) + " node '" + everything.string() + "' streamableHttp >'" +
                        log.string() + "' 2>&1 & echo $!";
  std::string pid;
  {
    std::unique_ptr<FILE, decltype(&pclose)> started(popen(command.c_str(), "r"), pclose);
    char buffer[32] = {};
    if (fgets(buffer, sizeof buffer, started.get())) pid = buffer;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_file(log).find("listening") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto result = probe::test_server(parse(R"({"type": "http", "url": "http://127.0.0.1:)" + std::to_string(port) + "/mcp\"}"));
  std::system(("kill " + pid).c_str());
  EXPECT_EQ(result.at("ok"), true) << error_of(result);
  EXPECT_EQ(result.at("server_name"), "mcp-servers/everything");
  EXPECT_NE(std::ranges::find(result.at("tools").as_array(), json::value("echo")), result.at("tools").as_array().end());
}

}  // namespace
