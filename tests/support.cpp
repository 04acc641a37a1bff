#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "config/apps/entry_dialects.h"
#include "config/apps/targets.h"
#include "config/editing.h"
#include "config/formats/json/json_reader.h"
#include "config/apps/registry.h"
#include "config/formats/json/json_writer.h"
#include "config/writes/safe_write.h"

namespace testing_support {
namespace {

// The apps' own variables that move their files (each app's override comes from the app table).
constexpr const char* app_variables[] = {"CODEX_HOME", "COPILOT_HOME", "CLINE_MCP_SETTINGS_PATH"};

void unset_app_variables() {
  for (const auto& client : config::clients) unset_env(client.override_variable);
  for (const char* name : app_variables) unset_env(name);
}

}  // namespace

TempHome::TempHome() : root_(make_temp_folder("morvane-test")) {
  fs::create_directories(home());
  point_known_folders_at(home());
  unset_app_variables();
}

TempHome::~TempHome() {
  unset_app_variables();
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

fs::path TempHome::file(std::string_view relative) const {
  constexpr std::string_view roaming = ".config/";
  fs::path file = relative.starts_with(roaming) ? config_home() / relative.substr(roaming.size()) : home() / relative;
  return file.make_preferred();
}

void TempHome::grant(std::string_view store_key, bool allowed) const {
  write_file(data_dir() / "settings.json", std::string(R"({"access": {")") + std::string(store_key) +
                                               "\": " + (allowed ? "true" : "false") + "}}");
}

void write_file(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

boost::json::value parse(std::string_view text) { return config::parse_json(text).value(); }

std::expected<void, std::string> save(const fs::path& path, std::string_view document_json, const fs::path* backups) {
  auto loaded = config::load_document(path, "Config file");
  if (!loaded) return std::unexpected(loaded.error());
  return config::write_json_atomically(loaded->snapshot, parse(document_json).as_object(), backups);
}

commands::Answer call(std::string_view name, std::string_view args_json) {
  static const commands::Host host{[] { return std::optional<std::string>(); }};
  std::promise<commands::Answer> answered;
  auto answer = answered.get_future();
  commands::run_command(name, parse(args_json).as_object(), host,
                        [&answered](commands::Answer a) { answered.set_value(std::move(a)); });
  return answer.get();
}

std::string outcome(std::string_view name, std::string_view args_json) {
  auto answer = call(name, args_json);
  return answer ? config::to_compact_json(*answer) : answer.error().message;
}

std::string changed(std::string_view name, std::string_view args_json) {
  auto answer = call(name, args_json);
  if (!answer) return answer.error().message;
  const boost::json::object* object = answer->if_object();
  if (object && object->size() == 1 && object->contains("servers") && object->at("servers").is_array()) return "null";
  return config::to_compact_json(*answer);
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path test_servers_dir() { return fs::path(MORVANE_SOURCE_DIR) / "tests/servers"; }

void seed_server(const std::string& client, const std::string& name, const std::string& common) {
  auto target = config::resolve_target(client);
  ASSERT_TRUE(target.has_value());
  const boost::json::value entry = boost::json::parse(common);
  const boost::json::value written = target->dialect == config::EntryDialect::as_written
                                         ? config::to_app_entry(config::find_client(client)->dialect, "", entry).entry
                                         : entry;
  ASSERT_TRUE(config::save_server(*target, std::nullopt, name, written).has_value()) << client;
}

}  // namespace testing_support
