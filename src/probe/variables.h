#pragma once
// The variable references a client resolves itself when it starts a server, resolved the same
// way for a test: ${userHome}, ${pathSeparator}, ${/}, ${env:NAME}; and in URLs and headers
// also ${NAME} and ${NAME:-DEFAULT}.
#include <string>
#include <string_view>

namespace probe {

// For the command, each argument and each environment value.
std::string expand_editor_variables(std::string_view text);

// For the URL and each header value: the editor variables, then the shell-style references.
std::string expand_env_references(std::string_view text);

}  // namespace probe
