#pragma once
// VS Code's "inputs": the password prompts a pasted configuration brings along.
#include <boost/json/array.hpp>

#include <cstddef>
#include <expected>
#include <string>

#include "config/apps/target.h"

namespace config {

// Appends the definitions whose "id" the file does not have yet; answers how many were added.
std::expected<std::size_t, std::string> add_vscode_inputs(const ResolvedTarget& target,
                                                          const boost::json::array& inputs);

}  // namespace config
