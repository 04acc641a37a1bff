#pragma once
// Testing a local server: start it as a child process and talk MCP over its standard streams.
#include <boost/json/object.hpp>

#include <chrono>
#include <cstddef>

#include <optional>

#include "probe/protocol.h"

namespace probe {

struct StdioLimits {
  std::chrono::milliseconds initialize{45000};  // longest wait for the first answer (the server starting)
  std::chrono::milliseconds probe{10000};       // of which the stateless probe takes this much (a quarter at most)
  std::chrono::milliseconds tools{10000};       // longest wait for each later answer
  std::chrono::milliseconds call{120000};       // longest wait for a tool call's answer
  std::chrono::milliseconds grace{500};         // for the child to exit by itself once its input closes
  std::chrono::milliseconds poll{50};
  std::chrono::milliseconds error_output{2000};  // for the error output once the child has ended
  std::size_t kept_error_bytes = 4000;
};

TestOutcome run_stdio_test(const boost::json::object& entry, const StdioLimits& limits = {},
                           const std::optional<ToolCall>& call = std::nullopt);

// The application's PATH with empty and repeated pieces dropped, computed once per run.
const std::string& cleaned_path();

}  // namespace probe
