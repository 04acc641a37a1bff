#pragma once
// Helpers shared by the tests: a temporary home with the XDG folders pointed into it,
// file helpers, in-process command calls and runs of the real executable.
#include <boost/json/value.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/dispatch.h"

namespace testing_support {

namespace fs = std::filesystem;

// A fresh home folder for one test: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into it and
// every KESTO_ variable is unset; the environment and the folder are restored and removed after.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& root() const { return root_; }
  fs::path home() const { return root_ / "home"; }
  fs::path config_home() const { return home() / ".config"; }
  fs::path data_dir() const { return config_home() / "com.morvane.desktop"; }

  // Writes the settings file so that the app behind the store key has (or lacks) consent.
  void grant(std::string_view store_key, bool allowed = true) const;

 private:
  fs::path root_;
};

void write_file(const fs::path& path, std::string_view text);
std::string read_file(const fs::path& path);
boost::json::value parse(std::string_view text);

// Runs a command through the table, the gate and the pool, and waits for its answer.
commands::Answer call(std::string_view name, std::string_view args_json = "{}");

// The answer as compact JSON, or the failure's message.
std::string outcome(std::string_view name, std::string_view args_json = "{}");

// The files in a folder, by name, sorted; empty when the folder is missing.
std::vector<std::string> files_in(const fs::path& folder);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built executable with the arguments; stdin_text goes to its standard input. The
// shell prefix comes before the executable in the shell's command line ("prlimit --as=… ").
ProcessResult run_morvane(const std::vector<std::string>& args, std::string_view stdin_text = "",
                          std::string_view shell_prefix = "");

// Quotes the text for a POSIX shell's command line.
std::string shell_quote(std::string_view text);

// A helper server started with node for one test: it prints its port on its first line and
// is killed when the test ends.
class NodeServer {
 public:
  NodeServer(const std::string& script, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {});
  ~NodeServer();
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;
  int port() const { return port_; }

 private:
  int pid_ = -1;
  int port_ = 0;
};

// Where the helper servers' scripts and installed packages are.
fs::path test_servers_dir();

}  // namespace testing_support
