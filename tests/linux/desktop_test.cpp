// The Linux desktop: xdg-open and the file manager service, and a session without a display.
#include <gtest/gtest.h>

#include "linux/posix_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing_support::files_in;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::TempHome;
using testing_support::write_file;

// A stand-in for the desktop's opener that records the folder it was asked to open.
struct FakeOpener : TempHome {
  fs::path bin = root() / "bin";
  fs::path record = root() / "opened";
  std::string saved_path = std::getenv("PATH");
  FakeOpener() {
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    testing_support::set_env("PATH", bin.string() + ":" + saved_path);
    testing_support::unset_env("DBUS_SESSION_BUS_ADDRESS");
    testing_support::unset_env("XDG_RUNTIME_DIR");
  }
  ~FakeOpener() { testing_support::set_env("PATH", saved_path); }
};

TEST(Reveal, WithoutASessionBusOpensTheFolderWithXdgOpen) {
  FakeOpener home;
  home.grant("cursor");
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "null");
  write_file(home.home() / ".cursor/mcp.json", "{}");
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "null");
  EXPECT_EQ(outcome("reveal_backups", R"({"client": "cursor"})"), "null");
  EXPECT_TRUE(fs::is_directory(home.data_dir() / "backups/cursor"));
  EXPECT_EQ(read_file(home.record), home.home().string() + "\n" + (home.home() / ".cursor").string() + "\n" +
                                        (home.data_dir() / "backups/cursor").string() + "\n");
  EXPECT_EQ(outcome("reveal_backups", R"({"client": "vscode"})"), "ACCESS_NOT_GRANTED");
}

TEST(Reveal, SaysSoWhenThereIsNoFileManager) {
  FakeOpener home;
  testing_support::set_env("PATH", "/nonexistent");
  EXPECT_EQ(outcome("reveal_config", R"({"client": "cursor"})"), "No file manager is available: xdg-open was not found");
}

TEST(CommandLine, SaysInOneLineThatThereIsNoDisplayForTheWindow) {
  auto result = testing_support::run_morvane_in_shell("env -u DISPLAY -u WAYLAND_DISPLAY ", {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Morvane could not open its window: no graphical display is available.\n");
}

}  // namespace
