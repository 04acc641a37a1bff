#include "lib/launcher.h"

#include <iostream>

#include "platform/keyring.h"
#include "platform/launching.h"
#include "system/secrets/launch_form.h"

namespace cli {
namespace {

constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_started = 127;

int stop(int code, const std::string& sentence) {
  std::cerr << "morvane run: " << sentence << std::endl;
  return code;
}

}  // namespace

int launch(std::span<const std::string_view> arguments_after_run) {
  auto launch = secrets::parse_launch(arguments_after_run);
  if (!launch) return stop(exit_usage, launch.error());
  std::vector<std::pair<std::string, std::string>> added;
  for (const auto& use : launch->secrets) {
    auto value = platform::read_keyring_secret(use.secret);
    if (!value) return stop(exit_failed, value.error());
    if (!*value) {
      return stop(exit_failed, "The keyring holds no secret named \"" + use.secret + "\": set it in Morvane's Secrets.");
    }
    added.emplace_back(use.variable, std::move(**value));
  }
  auto ran = platform::become_command(launch->command, launch->arguments, added);
  if (!ran) return stop(exit_not_started, ran.error());
  return ran->exit_code;
}

}  // namespace cli
