// What only a Unix file system has: permission bits, FIFOs and device files, symbolic links,
// the file-size limit, and the HOME and XDG variables behind the known folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "config/apps/registry.h"
#include "config/apps/targets.h"
#include "config/formats/documents.h"
#include "config/formats/json/json_writer.h"
#include "config/writes/safe_write.h"
#include "pins/pin_store.h"
#include "platform/files.h"
#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::files_in;
using testing_support::changed;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::save;
using testing_support::TempHome;
using testing_support::write_file;

// Large files are read as the system's own pages. Another program may cut such a file short
// while a command holds it (Claude Code rewrites ~/.claude.json in place): the lost pages read
// as zeros instead of ending the program, and the bytes say they are no longer the file's.
TEST(MappedFiles, AFileCutShortWhileHeldReadsAsZerosAndSaysSo) {
  TempHome home;
  const fs::path file = home.root() / "big.json";
  write_file(file, std::string(3 << 20, 'x'));
  auto bytes = platform::read_file(file).value().value();
  ASSERT_TRUE(bytes.intact());
  fs::resize_file(file, 100);
  const std::string_view view = bytes.view();
  ASSERT_EQ(view.size(), std::size_t(3 << 20));
  EXPECT_EQ(view.substr(0, 100), std::string(100, 'x'));
  EXPECT_EQ(view.find_first_not_of('\0', 4096), std::string_view::npos);
  EXPECT_FALSE(bytes.intact());
  EXPECT_EQ(platform::read_file(file).value()->view(), std::string(100, 'x'));
}

// A save of a large file that another program cut short and rewrote meanwhile writes nothing.
TEST(WriteJsonAtomically, LeavesALargeFileThatAnotherProgramRewroteInPlace) {
  TempHome home;
  const fs::path file = home.root() / ".claude.json";
  write_file(file, R"({"mcpServers": {"a": {"command": "a"}}, "history": ")" + std::string(2 << 20, 'h') + "\"}\n");
  const config::MemberPaths servers{{"mcpServers"}};
  auto loaded = config::load_document(file, "Config file", config::FileSyntax::strict, &servers).value();
  std::ofstream(file, std::ios::trunc) << R"({"theirs": 1})";
  loaded.document["mcpServers"].as_object()["b"] = json::object{{"command", "b"}};
  auto written = config::write_json_atomically(loaded.snapshot, loaded.document);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(config::is_changed_meanwhile(written.error())) << written.error();
  EXPECT_EQ(read_file(file), R"({"theirs": 1})");
  EXPECT_EQ(files_in(home.root()), (std::vector<std::string>{".claude.json", "home"}));
}

TEST(SetAccess, CreatesASettingsFileOnlyTheUserCanRead) {
  TempHome home;
  EXPECT_EQ(outcome("set_access", R"({"client": "cursor", "allowed": true})"), "null");
  struct stat info {};
  stat((home.data_dir() / "settings.json").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stat(home.data_dir().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(read_file(home.data_dir() / "settings.json"), "{\n  \"access\": {\n    \"cursor\": true\n  }\n}\n");
}

TEST(Pins, AreWrittenToAFileOnlyTheUserCanRead) {
  TempHome home;
  const std::string details = R"({"tools": [{"name": "add", "description": "Adds"}]})";
  auto recorded = pins::record_test(home.data_dir(), {"name:x", "x", "cursor", ""},
                                    testing_support::parse(details).as_object(), nullptr,
                                    [](const std::vector<std::string>&) { return boost::json::object{{"count", 0}}; });
  ASSERT_TRUE(recorded) << recorded.error();
  struct stat info {};
  stat(pins::pins_path(home.data_dir()).c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ReadConfigDocument, NamesTheFileByItsLabelWhenItCannotBeRead) {
  TempHome home;
  auto folder = home.root() / "a-folder.json";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(config::read_config_document(folder, "Backup").error(), "Backup could not be read: Is a directory");
  if (geteuid() != 0) {
    auto locked = home.root() / "locked.json";
    write_file(locked, "{}");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(config::read_config_document(locked, "Settings file").error(),
              "Settings file could not be read: Permission denied");
  }
}

// A file that is not a regular file (a link to a device, a pipe) or is absurdly large is
// refused with a message instead of a hang or exhausted memory.
TEST(ProjectFiles, AreReadOnlyWhenTheyAreRegularFilesOfASaneSize) {
  TempHome home;
  home.grant("claude-code");
  fs::path project = home.root() / "repo";
  fs::create_directories(project);
  fs::path file = project / ".mcp.json";
  const std::string key = R"({"client": "claude-code:project:)" + project.string() + "\"}";
  fs::create_symlink("/dev/zero", file);
  EXPECT_EQ(testing_support::outcome("list_servers", key),
            "Config file could not be read: " + file.string() + " is not a regular file");
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(testing_support::outcome("list_servers", key),
            "Config file could not be read: " + file.string() + " is not a regular file");
  fs::remove(file);
  { std::ofstream sparse(file); }
  fs::resize_file(file, (std::uintmax_t(1) << 30) + 1);
  EXPECT_EQ(testing_support::outcome("list_servers", key),
            "Config file could not be read: " + file.string() + " is larger than 1 GB");
}

// A project's shared files are committed and read by teammates: they get the usual
// permissions, while the user's own files stay private.
TEST(ProjectFiles, AreCreatedWithTheUsualPermissionsAndUserFilesStayPrivate) {
  TempHome home;
  home.grant("cursor");
  fs::path project = home.root() / "repo";
  fs::create_directories(project);
  mode_t old_mask = umask(022);
  auto save = [](const std::string& client) {
    return testing_support::changed("save_server", R"({"client": ")" + client +
                                                       R"(", "originalName": null, "name": "a", "entry": {"command": "x"}})");
  };
  EXPECT_EQ(save("cursor:project:" + project.string()), "null");
  EXPECT_EQ(save("cursor"), "null");
  umask(old_mask);
  auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
  using P = fs::perms;
  EXPECT_EQ(mode(project / ".cursor"), P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  EXPECT_EQ(mode(project / ".cursor/mcp.json"), P::owner_read | P::owner_write | P::group_read | P::others_read);
  EXPECT_EQ(mode(home.home() / ".cursor"), P::owner_all);
  EXPECT_EQ(mode(home.home() / ".cursor/mcp.json"), P::owner_read | P::owner_write);
}

// A repository can ship a link that leads out of it: a project's file is not written through
// such a link, nor through a dangling one; a link that stays in the project is followed.
TEST(ProjectFiles, AreNotWrittenThroughALinkThatLeavesTheProject) {
  struct LinkCase {
    std::string name;
    std::string link;    // inside the project
    std::string target;  // what the link names
    std::string refusal;  // empty: the write goes through
  };
  const LinkCase cases[] = {
      {"the file leads out", ".cursor/mcp.json", "../../outside/mcp.json", "outside the project"},
      {"its folder leads out", ".cursor", "../outside", "outside the project"},
      {"the file leads nowhere", ".cursor/mcp.json", "missing.json", "which doesn't exist"},
      {"the file stays inside", ".cursor/mcp.json", "../common/mcp.json", ""},
  };
  for (const auto& item : cases) {
    TempHome home;
    home.grant("cursor");
    const fs::path project = home.root() / "repo";
    const fs::path outside = home.root() / "outside";
    const std::string original = R"({"mcpServers": {}})";
    write_file(outside / "mcp.json", original);
    write_file(project / "common/mcp.json", original);
    fs::create_directories((project / item.link).parent_path());
    fs::create_symlink(item.target, project / item.link);
    const std::string answer = changed("save_server", R"({"client": "cursor:project:)" + project.string() +
                                                          R"(", "originalName": null, "name": "a", "entry": {"command": "x"}})");
    if (item.refusal.empty()) {
      EXPECT_EQ(answer, "null") << item.name;
      EXPECT_NE(read_file(project / "common/mcp.json").find("\"a\""), std::string::npos) << item.name;
      continue;
    }
    const fs::path leads_to = ((project / item.link).parent_path() / item.target).lexically_normal();
    EXPECT_EQ(answer, (project / item.link).string() + " is a link to " + leads_to.string() + ", " + item.refusal +
                          "; Morvane won't change it.")
        << item.name;
    EXPECT_EQ(read_file(outside / "mcp.json"), original) << item.name;
    EXPECT_TRUE(fs::is_symlink(project / item.link)) << item.name;
  }
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(WriteJsonAtomically, KeepsPermissionsAndCreatesPrivateFilesAndFolders) {
  TempHome home;
  fs::path kept = home.root() / "kept.json";
  write_file(kept, "{}");
  chmod(kept.c_str(), 0640);
  fs::path backups = home.root() / "data/backups/x";
  ASSERT_TRUE(save(kept, R"({"a": 1})", &backups).has_value());
  EXPECT_EQ(mode_of(kept), 0640u);
  EXPECT_EQ(mode_of(backups), 0700u);
  EXPECT_EQ(mode_of(home.root() / "data"), 0700u);
  EXPECT_EQ(mode_of(backups / files_in(backups)[0]), 0600u);
  fs::path fresh = home.root() / "new/folder/settings.json";
  ASSERT_TRUE(save(fresh, R"({"a": 1})").has_value());
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(mode_of(fresh.parent_path()), 0700u);
}

TEST(WriteJsonAtomically, ReplacesTheTargetOfALinkAndKeepsTheLink) {
  TempHome home;
  fs::path real = home.root() / "dotfiles/claude.json";
  fs::path link = home.root() / ".claude.json";
  write_file(real, R"({"a": 0})");
  fs::create_symlink("dotfiles/claude.json", link);
  fs::path backups = home.root() / "backups";
  ASSERT_TRUE(save(link, R"({"a": 1})", &backups).has_value());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(read_file(real), R"({"a": 1})");
  EXPECT_EQ(read_file(backups / files_in(backups)[0]), R"({"a": 0})");
  EXPECT_TRUE(files_in(backups)[0].starts_with("claude."));
  EXPECT_EQ(files_in(home.root() / "dotfiles"), std::vector<std::string>{"claude.json"});
}

// A backup that can't be written whole (here the file-size limit stands for a full disk) leaves
// no file behind, and the save it guards does not happen.
TEST(Backups, AFailedBackupLeavesNoPartialCopy) {
  TempHome home;
  home.grant("cursor");
  fs::path file = home.home() / ".cursor/mcp.json";
  // Deleting the large server makes the new file small: it fits under the limit, its backup does not.
  const std::string original = config::to_compact_json(boost::json::object{
      {"mcpServers", boost::json::object{{"small", boost::json::object{{"command", "npx"}}},
                                         {"large", boost::json::object{{"command", std::string(30000, 'x')}}}}}});
  write_file(file, original);
  auto result = testing_support::run_morvane_in_shell(
      "trap '' XFSZ; prlimit --fsize=20000 ", {"call", "delete_server", R"({"client": "cursor", "name": "large"})"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.err.starts_with("Backup failed, nothing was changed: ")) << result.err;
  EXPECT_EQ(files_in(home.data_dir() / "backups/cursor"), std::vector<std::string>{});
  EXPECT_EQ(read_file(file), original);
}

TEST(Registry, FollowsXdgConfigHomeForTheRoamingFolder) {
  TempHome home;
  testing_support::set_env("XDG_CONFIG_HOME", (home.root() / "elsewhere").string());
  auto target = config::resolve_target("vscode");
  EXPECT_EQ(target->config_path, home.root() / "elsewhere/Code/User/mcp.json");
  EXPECT_EQ(target->backups_dir, home.root() / "elsewhere/com.morvane.desktop/backups/vscode");
}

TEST(Registry, WithoutAHomeTheDataFolderIsUnknown) {
  TempHome home;
  std::string saved_home = std::getenv("HOME");
  testing_support::unset_env("HOME");
  testing_support::unset_env("XDG_CONFIG_HOME");
  auto target = config::resolve_target("cursor");
  testing_support::set_env("HOME", saved_home);
  ASSERT_FALSE(target.has_value());
  EXPECT_EQ(target.error(), "The home folder is unknown: HOME is not set");
}

// Environment values are bytes on Linux; one that is not UTF-8 counts as unset.
TEST(Registry, ANonUnicodeOverrideCountsAsUnset) {
  TempHome home;
  testing_support::set_env("KESTO_VSCODE_CONFIG", "/tmp/\xff.json");
  EXPECT_FALSE(config::test_mode_folder().has_value());
  EXPECT_EQ(config::resolve_target("vscode")->config_path, home.config_home() / "Code/User/mcp.json");
}

}  // namespace
