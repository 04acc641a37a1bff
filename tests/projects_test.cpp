// Project folders per app: remembered, discovered from Claude Code, added and forgotten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "config/scopes.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::outcome;
using testing_support::parse;
using testing_support::read_file;
using testing_support::run_morvane;
using testing_support::TempHome;
using testing_support::write_file;

struct ProjectsHome : TempHome {
  fs::path settings = data_dir() / "settings.json";
  ProjectsHome() { write_file(settings, R"({"theme": "dark", "access": {"cursor": true, "vscode": true, "claude-desktop": true}})"); }
  std::string folder(const std::string& name) const { return (root() / name).string(); }
};

TEST(AppProjects, ListsRememberedAndDiscoveredFoldersByName) {
  ProjectsHome home;
  write_file(home.folder("Site") + "/.cursor/mcp.json", R"({"mcpServers": {"a": {}, "b": {}}})");
  write_file(home.folder("api") + "/.cursor/mcp.json", R"({"servers": {"a": {}}})");
  fs::create_directories(home.folder("dir-not-file") + "/.cursor/mcp.json");
  fs::create_directories(home.folder("no-cursor"));
  write_file(home.settings, R"({"access": {"cursor": true}, "projects": {"cursor-projects": [")" + home.folder("gone") +
                                R"(", 7, ")" + home.folder("Site") + R"("]}})");
  write_file(home.home() / ".claude.json", R"({"projects": {")" + home.folder("Site") + R"(": {}, ")" +
                                               home.folder("api") + R"(": {}, ")" + home.folder("dir-not-file") +
                                               R"(": {}, ")" + home.folder("no-cursor") + R"(": {}}})");
  EXPECT_EQ(parse(outcome("app_projects", R"({"appId": "cursor"})")), parse(R"([
      {"path": ")" + home.folder("api") + R"(", "name": "api", "count": 0, "exists": true},
      {"path": ")" + home.folder("gone") + R"(", "name": "gone", "count": 0, "exists": false},
      {"path": ")" + home.folder("Site") + R"(", "name": "Site", "count": 2, "exists": true}])"));
}

TEST(AppProjects, CountsTheAppsOwnServersKey) {
  ProjectsHome home;
  write_file(home.folder("p") + "/.vscode/mcp.json", R"({"servers": {"a": {}}, "mcpServers": {"x": {}, "y": {}}})");
  write_file(home.home() / ".claude.json", R"({"projects": {")" + home.folder("p") + R"(": {}}})");
  EXPECT_EQ(parse(outcome("app_projects", R"({"appId": "vscode"})")).at(0).at("count"), 1);
  EXPECT_EQ(outcome("app_projects", R"({"appId": "claude-desktop"})"), "This app has no project files");
  EXPECT_EQ(outcome("app_projects", R"({"appId": "gemini"})"), "ACCESS_NOT_GRANTED");
}

TEST(AddProject, RemembersTheChosenFolderOnceAndKeepsTheRestOfTheSettings) {
  ProjectsHome home;
  std::string site = home.folder("site");
  for (int time = 0; time < 2; ++time) {
    auto result = run_morvane({"call", "add_project", R"({"appId": "cursor"})"}, site + "\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "\"" + site + "\"\n");
    EXPECT_EQ(result.err, "Choose a project folder: ");
  }
  EXPECT_EQ(parse(read_file(home.settings)),
            parse(R"({"theme": "dark", "access": {"cursor": true, "vscode": true, "claude-desktop": true},
                      "projects": {"cursor-projects": [")" + site + R"("]}})"));
}

TEST(AddProject, CancellingAnswersNullAndWritesNothing) {
  ProjectsHome home;
  const std::string before = read_file(home.settings);
  for (std::string input : {"", "\n"}) {
    auto result = run_morvane({"call", "add_project", R"({"appId": "cursor"})"}, input);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "null\n");
  }
  EXPECT_EQ(read_file(home.settings), before);
  auto denied = run_morvane({"call", "add_project", R"({"appId": "gemini"})"}, "/x\n");
  EXPECT_EQ(denied.exit_code, 1);
  EXPECT_EQ(denied.err, "ACCESS_NOT_GRANTED\n");
}

TEST(ForgetProject, RemovesTheFolderAndReplacesAProjectsMemberThatIsNotAnObject) {
  ProjectsHome home;
  write_file(home.settings, R"({"projects": {"cursor-projects": ["/a", "/b", "/a"], "vscode-projects": ["/v"]}, "z": 1})");
  EXPECT_EQ(outcome("forget_project", R"({"appId": "cursor", "path": "/a"})"), "null");
  EXPECT_EQ(parse(read_file(home.settings)),
            parse(R"({"projects": {"cursor-projects": ["/b"], "vscode-projects": ["/v"]}, "z": 1})"));
  write_file(home.settings, R"({"projects": ["/x"]})");
  EXPECT_EQ(outcome("forget_project", R"({"appId": "gemini", "path": "/x"})"), "null");
  EXPECT_EQ(parse(read_file(home.settings)), parse(R"({"projects": {"gemini-projects": []}})"));
}

TEST(ForgetProject, InTestModeUsesTheTestList) {
  ProjectsHome home;
  setenv("KESTO_CURSOR_CONFIG", (home.root() / "copy/mcp.json").c_str(), 1);
  write_file(home.settings, R"({"projects": {"cursor-projects": ["/a"], "cursor-test-projects": ["/a"]}})");
  EXPECT_EQ(outcome("forget_project", R"({"appId": "cursor", "path": "/a"})"), "null");
  EXPECT_EQ(parse(read_file(home.settings)),
            parse(R"({"projects": {"cursor-projects": ["/a"], "cursor-test-projects": []}})"));
}

TEST(AddVscodeInputs, AddsOnlyDefinitionsWithNewIds) {
  TempHome home;
  home.grant("vscode");
  fs::path file = home.config_home() / "Code/User/mcp.json";
  write_file(file, R"({"servers": {}})");
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode", "inputs": [
      {"id": "a", "type": "promptString", "password": true}, {"id": "a"}, {"id": 3}, {"type": "x"}, "text", {"id": "b"}]})"),
            "2");
  EXPECT_EQ(read_file(file), "{\n  \"servers\": {},\n  \"inputs\": [\n    {\n      \"id\": \"a\",\n"
                             "      \"type\": \"promptString\",\n      \"password\": true\n    },\n    {\n"
                             "      \"id\": \"b\"\n    }\n  ]\n}");
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode", "inputs": [{"id": "a"}, {"id": "A"}]})"), "1");
  EXPECT_EQ(testing_support::files_in(home.data_dir() / "backups/vscode").size(), 2u);
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode", "inputs": [{"id": "b"}]})"), "0");
  EXPECT_EQ(testing_support::files_in(home.data_dir() / "backups/vscode").size(), 2u);
}

TEST(AddVscodeInputs, RefusesInputsThatAreNotAListAndIgnoresOtherApps) {
  TempHome home;
  home.grant("vscode");
  fs::path file = home.config_home() / "Code/User/mcp.json";
  write_file(file, R"({"inputs": {}})");
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode", "inputs": [{"id": "a"}]})"),
            "\"inputs\" in the config file is not a list; nothing was changed");
  EXPECT_EQ(read_file(file), R"({"inputs": {}})");
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "cursor", "inputs": [{"id": "a"}]})"), "0");
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "nonsense", "inputs": []})"), "0");
}

TEST(AddVscodeInputs, WritesIntoAProjectsFile) {
  TempHome home;
  home.grant("vscode");
  fs::path folder = home.root() / "p";
  fs::create_directories(folder);
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode:project:)" + folder.string() +
                                             R"(", "inputs": [{"id": "a"}]})"),
            "1");
  EXPECT_EQ(parse(read_file(folder / ".vscode/mcp.json")), parse(R"({"inputs": [{"id": "a"}]})"));
}

}  // namespace

namespace {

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

TEST(ProjectFiles, APathTooLongForTheSystemIsAFolderThatIsNotThere) {
  TempHome home;
  home.grant("cursor");
  std::string folder = "/" + std::string(5000, 'a');
  EXPECT_EQ(testing_support::outcome("list_servers", R"({"client": "cursor:project:)" + folder + "\"}"),
            "The project folder " + folder + " doesn't exist anymore");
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
    return testing_support::outcome("save_server", R"({"client": ")" + client +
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

}  // namespace
