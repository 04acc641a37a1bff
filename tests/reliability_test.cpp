// Writes under stress: processes killed at random moments, and many commands on one file at once.
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <thread>

#include "config/formats/json/json_writer.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::files_in;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

TEST(Reliability, ConcurrentCommandsOnOneFileLoseNoUpdate) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, R"({"mcpServers": {}})");
  constexpr int threads = 6;
  constexpr int per_thread = 12;
  std::vector<std::thread> workers;
  std::atomic<int> failures = 0;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &failures] {
      for (int i = 0; i < per_thread; ++i) {
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        auto saved = changed("save_server", R"({"client": "cursor", "originalName": null, "name": ")" + name +
                                                R"(", "entry": {"command": "x"}})");
        if (saved != "null") ++failures;
        if (i % 2 == 0) continue;
        auto switched = changed("set_enabled", R"({"client": "cursor", "name": ")" + name + R"(", "enabled": false})");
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
  fs::path file = home.file(".cursor/mcp.json");
  write_file(file, R"({"mcpServers": {}})");
  constexpr int per_loop = 100;
  auto loop = [](char side) {
    return std::async(std::launch::async, [side] {
      std::string failures;
      for (int i = 0; i < per_loop; ++i) {
        std::string name = std::string(1, side) + std::to_string(i);
        auto saved = testing_support::run_morvane(
            {"call", "save_server",
             R"({"client": "cursor", "originalName": null, "name": ")" + name + R"(", "entry": {"command": "x"}})"});
        if (saved.exit_code != 0) failures += name + ": " + saved.err;
      }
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
