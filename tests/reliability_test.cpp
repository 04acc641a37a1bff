// Writes under stress: processes killed at random moments, and many commands on one file at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <future>
#include <random>
#include <thread>

#include "config/json_writer.h"
#include "support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::files_in;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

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

TEST(Reliability, ConcurrentCommandsOnOneFileLoseNoUpdate) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.home() / ".cursor/mcp.json";
  write_file(file, R"({"mcpServers": {}})");
  constexpr int threads = 6;
  constexpr int per_thread = 12;
  std::vector<std::thread> workers;
  std::atomic<int> failures = 0;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &failures] {
      for (int i = 0; i < per_thread; ++i) {
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        auto saved = outcome("save_server", R"({"client": "cursor", "originalName": null, "name": ")" + name +
                                                R"(", "entry": {"command": "x"}})");
        if (saved != "null") ++failures;
        if (i % 2 == 0) continue;
        auto switched = outcome("set_enabled", R"({"client": "cursor", "name": ")" + name + R"(", "enabled": false})");
        if (switched != "null") ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures, 0);
  auto listed = parse(outcome("list_servers", R"({"client": "cursor"})")).as_array();
  ASSERT_EQ(listed.size(), std::size_t(threads * per_thread));
  int off = 0;
  for (const auto& item : listed) off += item.at("enabled").as_bool() ? 0 : 1;
  EXPECT_EQ(off, threads * per_thread / 2);
  EXPECT_EQ(files_in(file.parent_path()), std::vector<std::string>{"mcp.json"});
  EXPECT_EQ(files_in(home.data_dir() / "disabled"), std::vector<std::string>{"cursor.json"});
}

// The window and `morvane call` (or two windows) are two processes writing one file.
TEST(Reliability, TwoProcessesSavingInLoopsLoseNoSave) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.home() / ".cursor/mcp.json";
  write_file(file, R"({"mcpServers": {}})");
  constexpr int per_loop = 100;
  auto loop = [](char side) {
    using testing_support::shell_quote;
    // The name is the side's letter and the loop's count, which the shell puts between the quoted parts.
    std::string args = shell_quote(R"({"client": "cursor", "originalName": null, "name": ")" + std::string(1, side)) +
                       "$i" + shell_quote(R"(", "entry": {"command": "x"}})");
    std::string script = "for i in $(seq " + std::to_string(per_loop) + "); do " + shell_quote(MORVANE_EXECUTABLE) +
                         " call save_server " + args + " >/dev/null || echo failed; done";
    return std::async(std::launch::async, [script] {
      std::string failures;
      FILE* out = popen(script.c_str(), "r");
      char buffer[256];
      while (out && fgets(buffer, sizeof buffer, out)) failures += buffer;
      if (out) pclose(out);
      return failures;
    });
  };
  auto a = loop('a');
  auto b = loop('b');
  EXPECT_EQ(a.get(), "");
  EXPECT_EQ(b.get(), "");
  EXPECT_EQ(parse(read_file(file)).at("mcpServers").as_object().size(), std::size_t(2 * per_loop));
}

}  // namespace
