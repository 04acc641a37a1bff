#pragma once
// Helpers of the server tests: short limits, the fake stdio server's entries and the error text.
#include <boost/json.hpp>

#include <string>

#include "probe/test_server.h"
#include "support.h"

namespace testing_support {

inline probe::TestLimits quick_limits() {
  probe::TestLimits limits;
  limits.stdio.initialize = std::chrono::seconds(2);
  limits.stdio.tools = std::chrono::seconds(1);
  limits.http_request = std::chrono::seconds(2);
  return limits;
}

inline boost::json::object run_entry(const std::string& entry, const probe::TestLimits& limits = quick_limits()) {
  return probe::test_server(parse(entry), limits);
}

// The entry that starts the fake stdio server (built with the tests) in the mode given.
inline std::string fake(const std::string& mode, const std::string& extra = "") {
  return R"({"command": )" + boost::json::serialize(boost::json::value(MORVANE_FAKE_STDIO_SERVER)) +
         R"(, "args": [")" + mode + "\"]" + extra + "}";
}

inline std::string error_of(const boost::json::object& result) {
  return result.at("error").is_null() ? "" : std::string(result.at("error").as_string());
}

}  // namespace testing_support
