/*
 * Looks a command up by name, checks its arguments, then hands its gate and job to the blocking
 * pool. One Call travels through: the gate fills in its target and the job reads it. An early
 * rejection calls done directly, before run_command returns; otherwise done is called from the
 * pool task.
 */
#include "lib/dispatch.h"

#include <exception>

#include "config/apps/registry.h"
#include "config/apps/targets.h"
#include "lib/commands.h"
#include "lib/gate.h"
#include "platform/blocking_pool.h"

namespace commands {
namespace {

namespace json = boost::json;

// at() throws if the key is absent, but get_string() does not check the type, so a row must
// declare the argument its gate reads as a required string.
std::string client_argument(const Call& call, std::string_view name) {
  return std::string(call.args.at(name).get_string());
}

std::expected<void, std::string> run_gate(Gate gate, Call& call) {
  std::expected<config::ResolvedTarget, std::string> target;
  switch (gate) {
    case Gate::none: return {};
    case Gate::resolve_only: target = config::resolve_target(client_argument(call, "client")); break;
    case Gate::client: target = gate_and_resolve(client_argument(call, "client")); break;
    case Gate::claude_code: target = gate_and_resolve("claude-code"); break;
    case Gate::app_id: target = gate_and_resolve(client_argument(call, "appId")); break;
    case Gate::source_client: target = gate_and_resolve(client_argument(call, "from")); break;
    case Gate::vscode_client: {
      std::string client = client_argument(call, "client");
      // A client such as "cursor" passes here with call.target still empty, so the job must handle
      // a missing target.
      if (!client.starts_with("vscode")) return {};
      target = gate_and_resolve(client);
      break;
    }
  }
  if (!target) return std::unexpected(std::move(target.error()));
  call.target = std::move(*target);
  return {};
}

}  // namespace

// Exceptions from the gate or the job become error text, so both reach run_command as a failed
// Outcome.
Outcome run_job(const Command& command, Call& call) {
  try {
    if (auto gated = run_gate(command.gate, call); !gated) return std::unexpected(std::move(gated.error()));
    return command.job(call);
  } catch (const std::exception& error) {
    return std::unexpected(std::string("The command stopped unexpectedly: ") + error.what());
  } catch (...) {
    return std::unexpected(std::string("The command stopped unexpectedly"));
  }
}

void run_command(std::string_view name, json::object args, const Host& host, std::function<void(Answer)> done) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    done(std::unexpected(CallFailure{CallFailure::Kind::unknown_command, "Unknown command \"" + std::string(name) + "\""}));
    return;
  }
  if (auto checked = check_arguments(command->name, command->args, args); !checked) {
    done(std::unexpected(CallFailure{CallFailure::Kind::bad_arguments, std::move(checked.error())}));
    return;
  }
  // Only the host's address is captured, so the host must outlive the task. The lambda is mutable
  // because the gate writes to call.
  platform::run_on_blocking_pool([command, call = Call{std::move(args), std::nullopt, &host},
                                  done = std::move(done)]() mutable {
    Outcome outcome = run_job(*command, call);
    if (outcome) {
      done(std::move(*outcome));
    } else {
      done(std::unexpected(CallFailure{CallFailure::Kind::failed, std::move(outcome.error())}));
    }
  });
}

}  // namespace commands
