// Project folders per app: remembered, discovered from Claude Code, added and forgotten.
#include <gtest/gtest.h>

#include <fstream>

#include "config/apps/scopes.h"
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
  std::string folder(const std::string& name) const { return (root() / name).generic_string(); }
};

TEST(AppProjects, ListsRememberedAndDiscoveredFoldersByName) {
  ProjectsHome home;
  write_file(home.folder("Site") + "/.cursor/mcp.json", R"({"mcpServers": {"a": {}, "b": {}}})");
  write_file(home.folder("api") + "/.cursor/mcp.json", R"({"servers": {"a": {}}})");
  fs::create_directories(home.folder("dir-not-file") + "/.cursor/mcp.json");
  fs::create_directories(home.folder("no-cursor"));
  write_file(home.settings, R"({"access": {"cursor": true}, "projects": {"cursor-projects": [")" + home.folder("gone") +
                                R"(", 7, ")" + home.folder("Site") + R"("]}})");
  write_file(home.file(".claude.json"), R"({"projects": {")" + home.folder("Site") + R"(": {}, ")" +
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
  write_file(home.file(".claude.json"), R"({"projects": {")" + home.folder("p") + R"(": {}}})");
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
  testing_support::set_env("KESTO_CURSOR_CONFIG", (home.root() / "copy/mcp.json").string());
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
  EXPECT_EQ(read_file(file),
            R"({"servers": {}, "inputs": [{"id": "a", "type": "promptString", "password": true}, {"id": "b"}]})");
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
  EXPECT_EQ(outcome("add_vscode_inputs", R"({"client": "vscode:project:)" + folder.generic_string() +
                                             R"(", "inputs": [{"id": "a"}]})"),
            "1");
  EXPECT_EQ(parse(read_file(folder / ".vscode/mcp.json")), parse(R"({"inputs": [{"id": "a"}]})"));
}

}  // namespace

namespace {

TEST(ProjectFiles, APathTooLongForTheSystemIsAFolderThatIsNotThere) {
  TempHome home;
  home.grant("cursor");
  std::string folder = testing_support::absolute_folder("/" + std::string(5000, 'a'));
  EXPECT_EQ(testing_support::outcome("list_servers", R"({"client": "cursor:project:)" + folder + "\"}"),
            "The project folder " + folder + " doesn't exist anymore");
}

}  // namespace
