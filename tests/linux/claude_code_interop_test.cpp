// The real Claude Code (its command line from the npm registry) and Morvane writing one
// ~/.claude.json: both read its lock folder by the same rule and neither loses the other's change.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::parse;
using testing_support::read_file;
using testing_support::shell_quote;
using testing_support::TempHome;
using testing_support::write_file;

fs::path claude_program() { return fs::path(MORVANE_SOURCE_DIR) / "tests/apps/node_modules/.bin/claude"; }

struct Timed {
  std::string output;
  int status = -1;
  std::chrono::milliseconds took{};
};

Timed run_timed(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  Timed timed;
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  char buffer[512];
  while (out && fgets(buffer, sizeof buffer, out)) timed.output += buffer;
  timed.status = out ? pclose(out) : -1;
  timed.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return timed;
}

std::string claude_adds(const std::string& name) {
  return "DISABLE_AUTOUPDATER=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 " + shell_quote(claude_program().string()) +
         " mcp add --scope user " + name + " -- /bin/false";
}

std::string morvane_adds(const std::string& name) {
  return shell_quote(MORVANE_EXECUTABLE) + " call save_server " +
         shell_quote(R"({"client": "claude-code", "originalName": null, "name": ")" + name +
                     R"(", "entry": {"command": "/bin/false"}})");
}

class ClaudeCodeInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(claude_program())) << "run ./scripts/setup to install the apps the tests use";
    home_.grant("claude-code");
    write_file(settings(), R"({"numStartups": 1, "mcpServers": {}})");
  }
  fs::path settings() const { return home_.home() / ".claude.json"; }
  fs::path lock() const { return home_.home() / ".claude.json.lock"; }
  std::vector<std::string> servers() const {
    std::vector<std::string> names;
    auto document = parse(read_file(settings()));
    for (const auto& member : document.at("mcpServers").as_object()) {
      names.emplace_back(member.key());
    }
    return names;
  }

  TempHome home_;
};

TEST_F(ClaudeCodeInterop, BothTakeALockLeftByADeadProcessAtOnce) {
  for (const auto& command : {claude_adds("from-claude"), morvane_adds("from-morvane")}) {
    fs::create_directory(lock());
    fs::last_write_time(lock(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto timed = run_timed(command);
    EXPECT_EQ(timed.status, 0) << command << "\n" << timed.output;
    EXPECT_LT(timed.took, std::chrono::seconds(5)) << command;
    EXPECT_FALSE(fs::exists(lock())) << command;
  }
  EXPECT_EQ(servers(), (std::vector<std::string>{"from-claude", "from-morvane"}));
}

// A fresh lock is waited for by both until it goes stale; then one takes it, the other waits for
// that one, and both changes are kept.
TEST_F(ClaudeCodeInterop, BothWaitForAFreshLockAndKeepEachOthersChange) {
  fs::create_directory(lock());
  auto claude = std::async(std::launch::async, [] { return run_timed(claude_adds("from-claude")); });
  auto morvane = std::async(std::launch::async, [] { return run_timed(morvane_adds("from-morvane")); });
  for (auto* side : {&claude, &morvane}) {
    Timed timed = side->get();
    EXPECT_EQ(timed.status, 0) << timed.output;
    EXPECT_GE(timed.took, std::chrono::seconds(9));
  }
  auto names = servers();
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"from-claude", "from-morvane"}));
  EXPECT_EQ(parse(read_file(settings())).at("numStartups"), 1);
  EXPECT_FALSE(fs::exists(lock()));
}

}  // namespace
