#pragma once
// The table of the commands the page (and `morvane call`) may run: one row each,
// with its arguments, its gate and the job that does the work.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/apps/target.h"
#include "lib/arguments.h"
#include "lib/host.h"

namespace commands {

// Which preamble runs before the job.
enum class Gate {
  none,           // no consent check, nothing resolved
  resolve_only,   // "client" is resolved without a consent check
  client,         // consent for "client", then resolution
  claude_code,    // consent for "claude-code", then resolution
  app_id,         // consent for "appId", then resolution
  vscode_client,  // like client, but only when "client" starts with "vscode"; otherwise no target
  source_client,  // consent for "from", then resolution (the job checks its other clients itself)
};

struct Call {
  boost::json::object args;                     // checked against the row's argument list
  std::optional<config::ResolvedTarget> target;  // set by the gate
  const Host* host = nullptr;
};

using Outcome = std::expected<boost::json::value, std::string>;

struct Command {
  std::string_view name;
  std::span<const ArgSpec> args;
  Gate gate;
  Outcome (*job)(const Call&);
};

std::span<const Command> command_table();

// The row with exactly this name (case-sensitive), or nothing.
const Command* find_command(std::string_view name);

}  // namespace commands
