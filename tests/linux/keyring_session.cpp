#include "keyring_session.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/child_process.h"
#include "platform/environment.h"
#include "support.h"

namespace testing_support {

namespace {

// Starts GNOME Keyring on the bus dbus-run-session made, unlocking (and so creating) the login
// keyring with the password; tells the bus's address, then holds the session open until its
// standard input closes.
constexpr const char* session_script =
    "printf keyring-test-password | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "cat >/dev/null\n";

std::string first_line(platform::ChildProcess& process) {
  std::string line;
  char c = 0;
  while (process.read_output(&c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

struct KeyringSession::State {
  std::filesystem::path folder = make_temp_folder("morvane-keyring");
  std::optional<platform::ChildProcess> session;
  std::optional<std::string> earlier_address = platform::environment_variable("DBUS_SESSION_BUS_ADDRESS");
};

KeyringSession::KeyringSession() : state_(std::make_unique<State>()) {
  const auto& folder = state_->folder;
  std::filesystem::create_directories(folder / "home/.local/share");
  std::filesystem::create_directories(folder / "run");
  std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
  platform::Environment environment = platform::current_environment();
  platform::set_variable(environment, "HOME", (folder / "home").string());
  platform::set_variable(environment, "XDG_DATA_HOME", (folder / "home/.local/share").string());
  platform::set_variable(environment, "XDG_RUNTIME_DIR", (folder / "run").string());
  auto started = platform::ChildProcess::start("dbus-run-session", {"--", "sh", "-c", session_script}, environment);
  if (!started) throw std::runtime_error("dbus-run-session could not start: " + started.error().reason);
  state_->session.emplace(std::move(*started));
  const std::string address = first_line(*state_->session);
  if (address.empty()) throw std::runtime_error("the private session bus told no address");
  set_env("DBUS_SESSION_BUS_ADDRESS", address);
}

KeyringSession::~KeyringSession() {
  state_->session->close_input();
  state_->session->kill_and_wait();
  if (state_->earlier_address) {
    set_env("DBUS_SESSION_BUS_ADDRESS", *state_->earlier_address);
  } else {
    unset_env("DBUS_SESSION_BUS_ADDRESS");
  }
  std::error_code ec;
  std::filesystem::remove_all(state_->folder, ec);
}

}  // namespace testing_support
