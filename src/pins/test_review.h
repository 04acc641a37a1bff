#pragma once
// What Morvane makes of a finished test, locally: the tools compared with the server's pin
// ("pins") and what the server says scanned against the rule table ("scan").
#include <boost/json/object.hpp>

#include <filesystem>

#include "pins/pin_store.h"

namespace pins {

// Adds "pins" ({state, key, …}, or {state: "unavailable", error}) and "scan" to a successful
// test's result; a failed test is left as it is.
void review_test(boost::json::object& result, const std::filesystem::path& data_dir, const ServerRef& server);

}  // namespace pins
