#pragma once
// `morvane run --secret NAME[=KEY] … -- COMMAND ARGS…`: reads each secret from the keyring, puts
// it into the environment as NAME and becomes the command. Whatever stops it is one line on
// standard error, beginning "morvane run: ", and a non-zero exit, which the apps show in their logs.
#include <span>
#include <string_view>

namespace cli {

// Returns only when the command could not become the server (Linux) or once it has ended (Windows).
int launch(std::span<const std::string_view> arguments_after_run);

}  // namespace cli
