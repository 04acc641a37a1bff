#pragma once
// Running one command call: find the row, check the arguments, then run the gate and the job
// on the blocking pool. Both hosts (window and command line) dispatch through here.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "lib/commands.h"
#include "lib/host.h"

namespace commands {

struct CallFailure {
  enum class Kind {
    unknown_command,  // no row of that name
    bad_arguments,    // a missing or mistyped argument
    failed,           // the command's own failure (CommandError)
  };
  Kind kind;
  std::string message;
};

using Answer = std::expected<boost::json::value, CallFailure>;

// The gate and the job of one row, on the calling thread; an exception becomes the failure
// "The command stopped unexpectedly: …".
Outcome run_job(const Command& command, Call& call);

// Answers through done: at once for an unknown name or bad arguments, else from a pool thread.
// The host must outlive the call.
void run_command(std::string_view name, boost::json::object args, const Host& host,
                 std::function<void(Answer)> done);

}  // namespace commands
