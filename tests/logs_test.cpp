// Claude Desktop's server logs and the connection status read from them.
#include <gtest/gtest.h>

#include "config/formats/json/json_writer.h"
#include "support.h"
#include "system/connection_status.h"

namespace {

namespace fs = std::filesystem;
using testing_support::outcome;
using testing_support::parse;
using testing_support::TempHome;
using testing_support::write_file;

fs::path log_of(const TempHome& home, const std::string& name) {
  return home.config_home() / "Claude" / "logs" / ("mcp-server-" + name + ".log");
}

std::string read_log(const std::string& name) {
  return outcome("read_server_log", config::to_compact_json(boost::json::object{{"name", name}}));
}

TEST(ReadServerLog, AnswersTheLastBytesOfTheLog) {
  TempHome home;
  std::string big;
  for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + "\n";
  big.resize(100000);
  write_file(log_of(home, "big one"), big);
  write_file(log_of(home, "small"), "hello\n");
  write_file(log_of(home, "empty"), "");
  EXPECT_EQ(parse(read_log("big one")).as_string(), big.substr(100000 - 65536));
  EXPECT_EQ(parse(read_log("small")).as_string(), "hello\n");
  EXPECT_EQ(parse(read_log("empty")).as_string(), "");
}

TEST(ReadServerLog, ACutInsideACharacterShowsReplacementCharacters) {
  TempHome home;
  // The cut keeps only the last byte of the euro sign.
  write_file(log_of(home, "cut"), "ab\xE2\x82\xAC" + std::string(65535, 'x'));
  EXPECT_EQ(parse(read_log("cut")).as_string(), "\uFFFD" + std::string(65535, 'x'));
}

TEST(ReadServerLog, NamesTheExpectedFileWhenThereIsNoLogAndRefusesEscapingNames) {
  TempHome home;
  EXPECT_EQ(parse(read_log("github")).as_string(),
            "No log yet for \"github\".\nClaude writes " + log_of(home, "github").string() +
                " after it starts this server.");
  for (std::string name : {"../x", "a\\b", ".hidden", "a/b"}) EXPECT_EQ(read_log(name), "Invalid server name");
  fs::create_directories(log_of(home, "folder"));
  EXPECT_EQ(read_log("folder"), testing_support::is_a_folder);
}

TEST(UtcReference, WritesTheMomentLikeTheLogStampsIt) {
  EXPECT_EQ(system_services::utc_reference(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(system_services::utc_reference(1750239667250), "2025-06-18T09:41:07.250Z");
  EXPECT_EQ(system_services::utc_reference(253402300799999), "9999-12-31T23:59:59.999Z");
  EXPECT_EQ(system_services::utc_reference(253402300800000), "");
}

TEST(ShortenedDetail, CutsLongReasonsAtACharacterBoundary) {
  EXPECT_EQ(system_services::shortened_detail("no secrets here"), "no secrets here");
  std::string long_reason = std::string(399, 'a') + "\u00e9" + std::string(600, 'b');
  EXPECT_EQ(system_services::shortened_detail(long_reason), std::string(399, 'a') + "\u2026");
  EXPECT_EQ(system_services::shortened_detail(std::string(1000, 'c')), std::string(400, 'c') + "\u2026");
}

std::string status(const std::string& names, std::uint64_t since) {
  return outcome("claude_connection_status",
                 R"({"names": )" + names + R"(, "sinceMs": )" + std::to_string(since) + "}");
}

TEST(ConnectionStatus, JudgesOnlyLinesWrittenSinceTheRestart) {
  TempHome home;
  const std::uint64_t since = 1750239667250;  // 2025-06-18T09:41:07.250Z
  write_file(log_of(home, "ok"),
             "2025-06-18T09:41:07.000Z [info] Message from server: id=0 result old\n"
             "2025-06-18T09:41:07.250Z [info] Initializing server...\r\n"
             "  continuation without a stamp [error]\n"
             "2025-06-18T09:41:08.000Z [info] Message from server: id=0 result {}\n"
             "2025-06-18T09:41:09.000Z [error] later failure is ignored\n");
  write_file(log_of(home, "starting"), "2025-06-18T09:41:08.000Z [info] Initializing server\n");
  write_file(log_of(home, "old-error"), "2025-06-18T09:40:00.000Z [error] Authorization: Bearer x\n");
  write_file(log_of(home, "broken"),
             "2025-06-18T09:41:08.000Z [info] Initializing server\n"
             "2025-06-18T09:41:08.100Z [error] Cowork and Code is not installed\n"
             "2025-06-18T09:41:09.000Z [error] Server disconnected. Authorization: Bearer sk-live-123\n");
  write_file(log_of(home, "recovered"),
             "2025-06-18T09:41:08.000Z [info] transport closed unexpectedly\n"
             "2025-06-18T09:41:09.000Z [info] Initializing server\n"
             "2025-06-18T09:41:10.000Z [info] Message from server: id=0 result\n");
  write_file(log_of(home, "short"), "2025-06-18T09:41:08.000Z Server disconnected\n2025-06-18T09:41:09.000Z \n");
  EXPECT_EQ(parse(status(R"(["ok", "starting", "old-error", "broken", "missing", "a/b", "recovered", "ok"])", since)),
            parse(R"([
              {"name": "ok", "state": "connected", "detail": null},
              {"name": "starting", "state": "starting", "detail": null},
              {"name": "old-error", "state": "waiting", "detail": null},
              {"name": "broken", "state": "failed", "detail": "[error] Server disconnected. Authorization: Bearer sk-live-123"},
              {"name": "missing", "state": "waiting", "detail": null},
              {"name": "a/b", "state": "waiting", "detail": null},
              {"name": "recovered", "state": "connected", "detail": null},
              {"name": "ok", "state": "connected", "detail": null}])"));
  EXPECT_EQ(parse(status(R"(["short"])", since)).at(0).at("detail"), "Server disconnected");
}

TEST(ConnectionStatus, AMomentPastTheYear9999CountsEveryStampedLine) {
  TempHome home;
  write_file(log_of(home, "s"), "2025-06-18T09:41:08.000Z [error] boom\n");
  EXPECT_EQ(parse(status(R"(["s"])", 999999999999999999)).at(0).at("state"), "failed");
}

TEST(ConnectionStatus, RefusesANegativeOrFractionalMoment) {
  TempHome home;
  for (std::string since : {"-1", "1.5", "\"1\""}) {
    auto answer = testing_support::call("claude_connection_status", R"({"names": [], "sinceMs": )" + since + "}");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message,
              "Invalid arguments for claude_connection_status: \"sinceMs\" must be a whole number of at least 0");
  }
}

}  // namespace

namespace {

TEST(ConnectionStatus, CutsTheReasonAtACharacterBoundary) {
  TempHome home;
  const std::uint64_t since = 1750239667250;
  // The character "é" stands across the byte where the reason starts.
  write_file(log_of(home, "s"), "2025-06-18T09:41:08.000Z\xc3\xa9 Server disconnected\n");
  auto states = parse(status(R"(["s"])", since)).as_array();
  EXPECT_EQ(states[0].at("detail"), " Server disconnected");
}

TEST(ReadServerLog, RefusesANameThatWouldNameAnotherFile) {
  TempHome home;
  write_file(home.config_home() / "Claude/logs/mcp-server-a", "another file");
  EXPECT_EQ(read_log(std::string("a\0.log", 6)), "Invalid server name");
}

}  // namespace
