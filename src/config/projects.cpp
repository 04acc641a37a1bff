/*
 * Keeps, for each app, a list of project folders in the program's settings and reports on it. A
 * listing starts from the remembered folders, adds those found through Claude Code's settings, and
 * then looks into each folder to count its servers. Discovered folders are used for that answer
 * only and are not stored. Adding and forgetting edit the remembered list inside a
 * change_app_settings callback, working on the settings object it hands them.
 */
#include "config/projects.h"

#include <unordered_set>

#include "config/apps/registry.h"
#include "config/apps/scopes.h"
#include "config/formats/documents.h"
#include "config/formats/json/name_order.h"
#include "config/writes/app_data.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace config {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// "cursor" gives "cursor-projects", and in test mode "cursor-test-projects", so test runs keep
// lists of their own.
std::string list_name(std::string_view app_id) { return store_key(app_id) + "-projects"; }

// A missing or wrongly typed "projects" member or list reads as no folders, and entries that
// aren't strings are skipped. Since callers write back what they got here, skipped entries vanish
// at the next stored change.
std::vector<std::string> remembered_folders(const json::object& settings, std::string_view app_id) {
  std::vector<std::string> folders;
  const json::value* projects = settings.if_contains("projects");
  if (!projects || !projects->is_object()) return folders;
  const json::value* list = projects->get_object().if_contains(list_name(app_id));
  if (!list || !list->is_array()) return folders;
  for (const auto& folder : list->get_array()) {
    if (folder.is_string()) folders.emplace_back(folder.get_string());
  }
  return folders;
}

void put_remembered_folders(json::object& settings, std::string_view app_id, const std::vector<std::string>& folders) {
  // The lookup inserts a null when the member is missing, so the check below covers both a missing
  // and a wrongly typed value. Only this app's list is assigned; the other apps' lists stay.
  json::value& projects = settings["projects"];
  if (!projects.is_object()) projects = json::object();
  json::array list;
  for (const auto& folder : folders) list.emplace_back(folder);
  projects.get_object()[list_name(app_id)] = std::move(list);
}

// Folders Claude Code knows whose project file for this app exists (and is a file).
void discover_from_claude_code(std::vector<std::string>& candidates, std::string_view relative) {
  // The projects' names are all that is needed: their histories are left out of the read.
  auto settings = read_config_members(claude_code_settings_path(), label::settings_file, FileSyntax::strict,
                                      claude_code_server_members());
  // Discovery only ever adds, so settings that can't be read leave the remembered folders as the
  // whole answer.
  if (!settings) return;
  const json::value* projects = settings->if_contains("projects");
  if (!projects || !projects->is_object()) return;
  // Starts with the remembered folders, so one that Claude Code also knows is listed once. Folders
  // are compared as exact text.
  std::unordered_set<std::string> known(candidates.begin(), candidates.end());
  for (const auto& project : projects->get_object()) {
    std::string folder(project.key());
    if (known.contains(folder)) continue;
    std::error_code ec;
    auto status = fs::status(project_file(folder, relative), ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
    // Inserted before the move below, which leaves the string unusable.
    known.insert(folder);
    candidates.push_back(std::move(folder));
  }
}

// Any failure counts as 0 servers, so one broken project file can't make the whole listing fail.
std::size_t count_servers(std::string_view folder, std::string_view relative, std::string_view servers_key,
                          FileSyntax syntax) {
  auto document = read_config_document(project_file(folder, relative), label::config_file, syntax);
  if (!document) return 0;
  const json::value* servers = document->if_contains(servers_key);
  return servers && servers->is_object() ? servers->get_object().size() : 0;
}

}  // namespace

std::expected<json::array, std::string> app_projects(std::string_view app_id) {
  auto relative = relative_project_file(app_id);
  if (!relative) return std::unexpected(std::string("This app has no project files"));
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::vector<std::string> candidates = remembered_folders(read_app_settings(*data), app_id);
  discover_from_claude_code(candidates, *relative);
  const ClientInfo& client = *find_client(app_id);
  std::vector<json::object> items;
  for (const auto& folder : candidates) {
    // A remembered folder that is gone from the disk still gets an entry; "exists" is what tells
    // it apart.
    items.push_back(json::object{{"path", folder},
                                 {"name", folder_name(folder)},
                                 {"count", count_servers(folder, *relative, client.servers_key, client.syntax)},
                                 {"exists", project_folder_exists(folder)}});
  }
  sort_by_folded_name(items, [](const json::object& item) { return std::string_view(item.at("name").get_string()); });
  json::array result;
  for (auto& item : items) result.push_back(std::move(item));
  return result;
}

std::expected<json::value, std::string> add_project(std::string_view app_id,
                                                    const std::function<std::optional<std::string>()>& choose_folder) {
  // Looked up before asking, so the user isn't made to choose a folder that then has nowhere to be
  // stored.
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  std::optional<std::string> chosen = choose_folder ? choose_folder() : std::nullopt;
  if (!chosen || chosen->empty()) return json::value(nullptr);
  // A folder typed at the command line may not be UTF-8; the settings file holds text only.
  *chosen = platform::repaired_utf8(*chosen);
  auto changed = change_app_settings(*data, [&](json::object& settings) {
    auto folders = remembered_folders(settings, app_id);
    // Leaves only the callback, with the settings untouched; the command still answers with the
    // chosen folder, as it does for a new one.
    if (std::ranges::find(folders, *chosen) != folders.end()) return;
    folders.push_back(*chosen);
    put_remembered_folders(settings, app_id, folders);
  });
  if (!changed) return std::unexpected(changed.error());
  return json::value(*chosen);
}

std::expected<void, std::string> forget_project(std::string_view app_id, std::string_view path) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  // Forgetting a path that isn't in the list is no error: the same list is simply put back.
  return change_app_settings(*data, [&](json::object& settings) {
    auto folders = remembered_folders(settings, app_id);
    std::erase(folders, std::string(path));
    put_remembered_folders(settings, app_id, folders);
  });
}

}  // namespace config
