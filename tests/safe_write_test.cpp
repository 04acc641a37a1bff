// The one write path: backups, the written format, permissions, links, failures that leave the
// old file as it was, and changes made by other programs in between.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/formats/documents.h"
#include "config/writes/backup_files.h"
#include "config/writes/claude_code_lock.h"
#include "config/writes/content_hash.h"
#include "config/writes/safe_write.h"
#include "platform/files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::files_in;
using testing_support::parse;
using testing_support::read_file;
using testing_support::save;
using testing_support::TempHome;
using testing_support::write_file;

// before is what the file holds at the start. No value means there is no file, which is a
// different case from an empty one: the missing file is written with a final line end, the empty
// one without.
struct Newline {
  std::optional<std::string> before;
  std::string after;
};

// The document is laid out anew with two spaces of indent, while whatever stood after the old
// closing brace is carried over. "{} " therefore ends in "} ", and "{}" ends with no line end at
// all. With "{}\r\n" the line ends inside the document become \r\n as well, not just the last one.
TEST(WriteJsonAtomically, KeepsTheFilesOwnLineEndsAndWhatFollowsTheDocument) {
  const Newline cases[] = {
      {std::nullopt, "{\n  \"a\": 1\n}\n"},
      {"{}\n", "{\n  \"a\": 1\n}\n"},
      {"{}", "{\n  \"a\": 1\n}"},
      {"", "{\n  \"a\": 1\n}"},
      {"{} ", "{\n  \"a\": 1\n} "},
      {"{}\r\n", "{\r\n  \"a\": 1\r\n}\r\n"},
  };
  for (const auto& c : cases) {
    TempHome home;
    // In the case without a file the folder "sub" doesn't exist either, so the save has to create
    // it.
    fs::path file = home.root() / "sub/mcp.json";
    if (c.before) write_file(file, *c.before);
    ASSERT_TRUE(save(file, R"({"a": 1})").has_value());
    EXPECT_EQ(read_file(file), c.after) << (c.before ? *c.before : "missing");
  }
}

// The first save finds nothing to keep and doesn't even make the backups folder. The second finds
// {"a": 1} on disk, and the one backup must hold those bytes, not the new ones.
TEST(WriteJsonAtomically, BacksUpTheFileOnDiskFirstButNotAMissingOne) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  fs::path backups = home.root() / "backups";
  ASSERT_TRUE(save(file, R"({"a": 1})", &backups).has_value());
  EXPECT_FALSE(fs::exists(backups));
  ASSERT_TRUE(save(file, R"({"a": 2})", &backups).has_value());
  auto names = files_in(backups);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_file(backups / names[0]), "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(read_file(file), "{\n  \"a\": 2\n}\n");
}

TEST(WriteJsonAtomically, WritesNothingWhenTheTextWouldNotChange) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  fs::path backups = home.root() / "backups";
  // Already exactly what a save of {"a": 1} would produce, including the missing final line end.
  // Any other layout would make the save a real change and defeat the test.
  write_file(file, "{\n  \"a\": 1\n}");
  auto before = fs::last_write_time(file);
  // Lets the clock move on, so that a rewrite would give the file a visibly later time than the
  // one remembered above.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(save(file, R"({"a": 1})", &backups).has_value());
  EXPECT_EQ(fs::last_write_time(file), before);
  EXPECT_FALSE(fs::exists(backups));
}

TEST(WriteJsonAtomically, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, R"({"a": 0})");
  // The name the writer gives its temporary file: a dot, the file's name, ".tmp-" and the process
  // id. A folder in that place makes the write fail. If the naming in the writer changes, this
  // line must follow, or the save will succeed and the test will fail.
  fs::path blocking = home.root() / (".mcp.json.tmp-" + std::to_string(testing_support::process_id()));
  // The inner folder keeps the blocking one from being empty, so a plain remove can't clear it out
  // of the way.
  fs::create_directories(blocking / "occupied");
  auto result = save(file, R"({"a": 1})");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Could not write " + file.string() + ": " + testing_support::is_a_folder);
  EXPECT_EQ(read_file(file), R"({"a": 0})");
}

TEST(WriteJsonAtomically, AFailedBackupStopsTheWrite) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, R"({"a": 0})");
  fs::path backups = home.root() / "not-a-folder";
  // A regular file stands where the backups folder should go, so the folder can't be made. The
  // write must then stop before the config file is touched, as a change without its backup
  // couldn't be undone.
  write_file(backups, "");
  auto result = save(file, R"({"a": 1})", &backups);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Cannot create backup folder: Not a directory");
  EXPECT_EQ(read_file(file), R"({"a": 0})");
  // The full listing also shows that no temporary file was left behind.
  EXPECT_EQ(files_in(home.root()), (std::vector<std::string>{"home", "mcp.json", "not-a-folder"}));
}

TEST(WriteJsonAtomically, RefusesToOverwriteWhatAnotherProgramWroteMeanwhile) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, R"({"a": 0})");
  // The snapshot records what was read, and the write compares the file with it. The second
  // write_file below plays the other program. This test calls the writer directly, without
  // with_fresh_reads, so the first mismatch is final and comes back as the error.
  auto loaded = config::load_document(file, "Config file").value();
  write_file(file, R"({"a": 5})");
  auto result = config::write_json_atomically(loaded.snapshot, parse(R"({"a": 1})").as_object());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Another program kept changing " + file.string() +
                                " while it was being saved; nothing was changed. Try again.");
  EXPECT_TRUE(config::is_changed_meanwhile(result.error()));
  EXPECT_EQ(read_file(file), R"({"a": 5})");
  EXPECT_EQ(files_in(home.root()), (std::vector<std::string>{"home", "mcp.json"}));
}

// {"a": 0} and {"a": 7} have the same length, and the old time is put back afterwards. Size and
// time then say nothing, and the contents alone can give the change away.
TEST(WriteJsonAtomically, NoticesAChangeThatKeepsSizeAndTime) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, R"({"a": 0})");
  auto loaded = config::load_document(file, "Config file").value();
  auto written = fs::last_write_time(file);
  write_file(file, R"({"a": 7})");
  fs::last_write_time(file, written);
  EXPECT_FALSE(config::write_json_atomically(loaded.snapshot, parse(R"({"a": 1})").as_object()).has_value());
  EXPECT_EQ(read_file(file), R"({"a": 7})");
}

// On attempt 1 the file is replaced after it was loaded, so the write is refused and the work runs
// again. Attempt 2 loads {"theirs": 1}, adds mine and succeeds.
TEST(WithFreshReads, RunsTheWorkAgainSoNeitherChangeIsLost) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, R"({"mine": 0})");
  int attempts = 0;
  auto result = config::with_fresh_reads([&]() -> std::expected<void, std::string> {
    // The load has to be inside the work. With a snapshot taken outside, a second attempt would
    // compare against the same outdated contents and be refused again.
    auto loaded = config::load_document(file, "Config file");
    if (++attempts == 1) write_file(file, R"({"theirs": 1})");
    loaded->document["mine"] = 1;
    return config::write_json_atomically(loaded->snapshot, loaded->document);
  });
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(read_file(file), R"({"theirs": 1, "mine": 1})");
}

// The file changes between load and write on every attempt: to n = 1, then 2, then 3. The third
// refusal is handed to the caller with the same error that is_changed_meanwhile() recognises, and
// the other program's last text stays in place.
TEST(WithFreshReads, GivesUpAfterThreeAttempts) {
  TempHome home;
  fs::path file = home.root() / "mcp.json";
  write_file(file, "{}");
  int attempts = 0;
  auto result = config::with_fresh_reads([&]() -> std::expected<void, std::string> {
    auto loaded = config::load_document(file, "Config file");
    write_file(file, "{\"n\": " + std::to_string(++attempts) + "}");
    return config::write_json_atomically(loaded->snapshot, parse(R"({"mine": 1})").as_object());
  });
  EXPECT_EQ(attempts, 3);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(config::is_changed_meanwhile(result.error()));
  EXPECT_EQ(read_file(file), R"({"n": 3})");
}

// The lock is a folder beside the file. With none there, the save must leave none behind. In the
// second half one already exists and is too new to count as stale, so the save has to wait until
// the helper thread removes it after about 300 ms.
TEST(WriteJsonAtomically, TakesClaudeCodesLockFolderWhileWritingItsFile) {
  TempHome home;
  fs::path settings = home.file(".claude.json");
  fs::path lock = home.file(".claude.json.lock");
  write_file(settings, "{}");
  ASSERT_TRUE(save(settings, R"({"a": 1})").has_value());
  EXPECT_FALSE(fs::exists(lock));

  fs::create_directory(lock);  // Claude Code is writing
  std::thread releases([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(lock);
  });
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(save(settings, R"({"a": 2})").has_value());
  releases.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(lock));
}

// Claude Code's own rule: a lock folder untouched for more than ten seconds is stale and taken at
// once; a fresh one nobody lets go of is waited for until it goes stale, then taken.
TEST(WriteJsonAtomically, TakesAStaleClaudeCodeLockAtOnceAndAFreshOneWhenItGoesStale) {
  TempHome home;
  fs::path settings = home.file(".claude.json");
  fs::path lock = home.file(".claude.json.lock");
  write_file(settings, "{}");
  // The age of the lock folder, then the least and the most seconds the save may take. An hour is
  // far past ten seconds, so the folder is taken within a second. A folder of age 0 has to grow
  // stale first, which takes about ten seconds, and so this test runs about that long.
  const std::pair<std::chrono::seconds, std::pair<int, int>> cases[] = {
      {std::chrono::hours(1), {0, 1}},
      {std::chrono::seconds(0), {9, 12}},
  };
  int n = 0;
  for (const auto& [age, waited_seconds] : cases) {
    fs::create_directory(lock);
    // Set after the folder is made, because creating it gives it the present time.
    platform::set_modified_at(lock, std::chrono::system_clock::now() - age);
    auto start = std::chrono::steady_clock::now();
    // The number goes up so that every save is a real change; a text equal to the file's would not
    // be written. The file began as "{}" without a line end, so the results have none either.
    ASSERT_TRUE(save(settings, "{\"n\": " + std::to_string(++n) + "}").has_value());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(waited_seconds.first)) << age.count();
    EXPECT_LT(waited, std::chrono::seconds(waited_seconds.second)) << age.count();
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(read_file(settings), "{\n  \"n\": " + std::to_string(n) + "\n}");
  }
}

TEST(ClaudeCodeLock, IsKeptFreshWhileHeldAndRemovedWhenLetGo) {
  TempHome home;
  fs::path lock = home.file(".claude.json.lock");
  config::LockTimes times{std::chrono::milliseconds(600), std::chrono::milliseconds(100),
                          std::chrono::milliseconds(2000)};
  {
    // The lock belongs to held and lasts until the block closes. The second attempt below must
    // stay inside the block, and the check that the folder is gone must stay after it.
    auto held = config::take_lock_folder(lock, times);
    ASSERT_TRUE(held.has_value()) << held.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // If nobody touched the folder after it was made, its age would now be about 1000 ms. An age
    // under 400 ms shows that its time is renewed while the lock is held.
    auto age = std::chrono::system_clock::now() - platform::modified_at(lock).value();
    EXPECT_LT(age, std::chrono::milliseconds(400));
    // Another taker by the same rule waits for it and gives up, never taking it as stale.
    auto other = config::take_lock_folder(lock, times);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error(), "Claude Code kept " + (home.file(".claude.json")).string() +
                                 " locked while it was being saved; nothing was changed. Try again.");
  }
  EXPECT_FALSE(fs::exists(lock));
}

// The hash that tells a file still holds what was read takes its bytes in whatever pieces the
// reads and writes hand it.
TEST(ContentHash, IsTheSameForAnySplitOfTheBytesAndTellsAnyOneByteApart) {
  std::string text;
  // 203 letters, which is six times 32 and 11 left over. Stepping by 7 through 26 letters visits
  // all of them before repeating, so neighbouring bytes differ.
  for (int i = 0; i < 203; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  const auto hash_in_pieces = [](std::string_view bytes, std::size_t piece) {
    config::ContentHash hash;
    // substr() cuts the last piece short by itself, so piece needn't divide the length and may be
    // larger than the whole text.
    for (std::size_t at = 0; at < bytes.size(); at += piece) hash.update(bytes.substr(at, piece));
    return hash.value();
  };
  const std::uint64_t whole = hash_in_pieces(text, text.size());
  // The sizes lie just below, at and just above 32, with single bytes at one end and 202 at the
  // other, which leaves one byte for the last update.
  for (std::size_t piece : {1, 3, 8, 31, 32, 33, 64, 202}) EXPECT_EQ(hash_in_pieces(text, piece), whole) << piece;
  // The changed byte is tried at the start, on both sides of a multiple of 32 (31 and 32, 191 and
  // 192) and at the very end.
  for (std::size_t at : {0, 7, 31, 32, 100, 191, 192, 202}) {
    std::string other = text;
    // Flips the lowest bit, so the byte surely differs and the length stays the same.
    other[at] ^= 1;
    EXPECT_NE(hash_in_pieces(other, text.size()), whole) << at;
  }
  // Zero bytes at the end must count. Here one is added after an uneven tail; the next check adds
  // eight to a text of exactly 192 bytes, where a hash that ignored length and padding could give
  // the same value.
  EXPECT_NE(hash_in_pieces(text + std::string(1, '\0'), 300), whole);
  EXPECT_NE(hash_in_pieces(text.substr(0, 192), 300), hash_in_pieces(text.substr(0, 192) + std::string(8, '\0'), 300));
}

TEST(BackupName, IsTheStemAndTheLocalTimeWithMilliseconds) {
  TempHome home;
  // backup_name() prints local time while moment is given in UTC, so the zone is fixed to make the
  // expected names hold on any machine. The last line of the test puts the local zone back for the
  // tests that follow.
  testing_support::use_utc_time_zone();
  auto moment = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{5} +
                std::chrono::minutes{6} + std::chrono::seconds{7} + std::chrono::milliseconds{89};
  // Leading dots and the folder are dropped from the stem. When no usable stem is left, as with
  // "..." or a name that isn't Unicode, "config" takes its place.
  const std::pair<fs::path, std::string> cases[] = {
      {"claude_desktop_config.json", "claude_desktop_config.20260304-050607.089.json"},
      {".claude.json", "claude.20260304-050607.089.json"},
      {".mcp.json", "mcp.20260304-050607.089.json"},
      {"/x/settings.json", "settings.20260304-050607.089.json"},
      {"...", "config.20260304-050607.089.json"},
      {testing_support::file_name_not_unicode(), "config.20260304-050607.089.json"},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(config::backup_name(file, moment), name);
  testing_support::use_local_time_zone();
}

TEST(Backups, KeepTheNewestThirtyAndLeaveOtherFilesAlone) {
  TempHome home;
  fs::path backups = home.root() / "backups";
  // Makes 31 backups, with seconds 10 to 40 in their names. One too many means that just the
  // oldest, ...000010, has to go. Two-digit numbers keep name order and time order the same.
  for (int i = 10; i < 41; ++i) write_file(backups / ("mcp.20260101-0000" + std::to_string(i) + ".000.json"), "{}");
  write_file(backups / "notes.txt", "mine");
  config::prune_backups(backups);
  auto names = files_in(backups);
  // Thirty backups and notes.txt, which doesn't count towards the thirty.
  EXPECT_EQ(names.size(), 31u);
  EXPECT_EQ(names.front(), "mcp.20260101-000011.000.json");
  EXPECT_EQ(names.back(), "notes.txt");
}

}  // namespace
