#pragma once
// Helpers shared by the tests: a temporary home with the XDG folders pointed into it,
// file helpers, in-process command calls and runs of the real executable.
#include <boost/json/value.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "lib/dispatch.h"

namespace testing_support {

namespace fs = std::filesystem;

// A fresh home folder for one test: the user's known folders (Profile, Roaming and Local AppData)
// point into it and every KESTO_ variable is unset; the folder is removed after.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& root() const { return root_; }
  fs::path home() const { return root_ / "home"; }
  // Roaming AppData: ~/.config on Linux, AppData\Roaming on Windows.
  fs::path config_home() const { return (home() / roaming_in_home()).make_preferred(); }
  fs::path data_dir() const { return config_home() / "com.morvane.desktop"; }

  // Writes the settings file so that the app behind the store key has (or lacks) consent.
  void grant(std::string_view store_key, bool allowed = true) const;

  static fs::path roaming_in_home();

  // A file in the home folder by its Linux path: a leading ".config/" stands for Roaming AppData.
  fs::path file(std::string_view relative) const;
  // A file in the home folder on every system, ".config/" included (opencode's folder).
  fs::path profile_file(std::string_view relative) const { return (home() / relative).make_preferred(); }

 private:
  fs::path root_;
};

// The process environment, as the code under test reads it.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The platform's words for a folder met where a file was expected.
extern const std::string is_a_folder;

// A file name that is not valid Unicode: bytes that aren't UTF-8 on Linux, a lone surrogate on Windows.
fs::path file_name_not_unicode();

// An absolute folder text of this platform for a POSIX one: "/a/b" on Linux, "C:/a/b" on Windows.
std::string absolute_folder(std::string_view posix_folder);

// A new empty folder under the system's temporary folder.
fs::path make_temp_folder(std::string_view prefix);

int process_id();

// Local time as UTC, for times written out by the code under test; and back to the system's zone.
void use_utc_time_zone();
void use_local_time_zone();

// Points the user's known folders at the home folder (the platform's part of TempHome).
void point_known_folders_at(const fs::path& home);

void write_file(const fs::path& path, std::string_view text);
std::string read_file(const fs::path& path);
boost::json::value parse(std::string_view text);

// Reads the file as a client's config file and writes the document over it through the one
// write path, backing it up into backups when given.
std::expected<void, std::string> save(const fs::path& path, std::string_view document_json,
                                      const fs::path* backups = nullptr);

// Runs a command through the table, the gate and the pool, and waits for its answer.
commands::Answer call(std::string_view name, std::string_view args_json = "{}");

// The answer as compact JSON, or the failure's message.
std::string outcome(std::string_view name, std::string_view args_json = "{}");

// For a command that changes a target and answers its servers: "null" when it did, else the
// failure's message (or an answer of another shape, as compact JSON).
std::string changed(std::string_view name, std::string_view args_json = "{}");

// The files in a folder, by name, sorted; empty when the folder is missing.
std::vector<std::string> files_in(const fs::path& folder);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built executable with the arguments; stdin_text goes to its standard input.
ProcessResult run_morvane(const std::vector<std::string>& args, std::string_view stdin_text = "");

// A helper server started with node for one test: it tells its port on its first line (Linux)
// or in a file (under Wine) and is stopped when the test ends.
class NodeServer {
 public:
  NodeServer(const std::string& script, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {});
  ~NodeServer();
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;
  int port() const { return port_; }

 private:
  struct Process;
  std::unique_ptr<Process> process_;
  int port_ = 0;
};

// Where the helper servers' scripts and installed packages are.
fs::path test_servers_dir();

// Puts the server (given in the common shape, as JSON) into the app's file the way the page
// would: in the app's own shape. A failure fails the test.
void seed_server(const std::string& client, const std::string& name, const std::string& common);

}  // namespace testing_support
