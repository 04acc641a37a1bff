// Restarting Claude Desktop, end to end, with stand-in claude-desktop programs first on PATH.
// One test: every step sees every claude-desktop process of this user, so none may overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/claude_process.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

struct FakeClaude : TempHome {
  fs::path bin = root() / "bin";
  fs::path record = root() / "starts";
  std::string saved_path = std::getenv("PATH");

  FakeClaude() { testing_support::set_env("PATH", bin.string() + ":/usr/bin:/bin"); }
  ~FakeClaude() {
    std::system("pkill -KILL -x claude-desktop");
    testing_support::set_env("PATH", saved_path);
  }

  // A claude-desktop that records its start and closes when asked (obeys) or ignores the request.
  void install(bool obeys) const {
    write_file(bin / "claude-desktop", "#!/bin/sh\necho started >> '" + record.string() + "'\ntrap '" +
                                           (obeys ? "exit 0" : "") + "' TERM\nwhile :; do sleep 0.05; done\n");
    fs::permissions(bin / "claude-desktop", fs::perms::owner_all);
  }

  int starts() const { return fs::exists(record) ? int(std::ranges::count(read_file(record), '\n')) : 0; }

  static bool wait_until_running(bool running) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (platform::is_claude_running() != running && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return platform::is_claude_running() == running;
  }
};

std::uint64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(RestartClaude, ClosesWaitsAndStartsClaudeAgain) {
  FakeClaude claude;
  std::system("pkill -KILL -x claude-desktop");
  ASSERT_TRUE(FakeClaude::wait_until_running(false));

  // Not installed: nothing to close, nothing to start, and the page is told so beforehand.
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "claude-desktop"})")).at("claude_installed"), false);
  EXPECT_EQ(outcome("restart_claude"),
            "Claude was closed but couldn't be reopened automatically. Open it from your applications menu.");

  // Not running: started at once, and the answer is the moment just before the start.
  claude.install(true);
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "claude-desktop"})")).at("claude_installed"), true);
  std::uint64_t before = now_ms();
  auto answer = parse(outcome("restart_claude"));
  ASSERT_TRUE(answer.is_number()) << answer;
  EXPECT_GE(answer.to_number<std::uint64_t>(), before);
  EXPECT_LE(answer.to_number<std::uint64_t>(), now_ms());
  ASSERT_TRUE(FakeClaude::wait_until_running(true));
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "claude-desktop"})")).at("claude_running"), true);
  EXPECT_EQ(parse(outcome("client_status", R"({"client": "claude-code"})")).at("claude_running"), false);

  // Running: closed, waited for, started again.
  auto start = Clock::now();
  before = now_ms();
  answer = parse(outcome("restart_claude"));
  ASSERT_TRUE(answer.is_number()) << answer;
  EXPECT_GE(answer.to_number<std::uint64_t>(), before + 600);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(FakeClaude::wait_until_running(true));
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (claude.starts() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(claude.starts(), 2);

  // Refusing to close: the call gives up after the 20-second deadline and starts nothing.
  std::system("pkill -KILL -x claude-desktop");
  ASSERT_TRUE(FakeClaude::wait_until_running(false));
  claude.install(false);
  std::system("setsid claude-desktop >/dev/null 2>&1 &");
  ASSERT_TRUE(FakeClaude::wait_until_running(true));
  start = Clock::now();
  EXPECT_EQ(outcome("restart_claude"), "Claude didn't close. Close it from the system tray, then open it again.");
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(20));
  EXPECT_LT(waited, std::chrono::seconds(23));
  EXPECT_EQ(claude.starts(), 3);
}

}  // namespace
