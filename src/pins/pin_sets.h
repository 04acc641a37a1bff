#pragma once
// A server's tool set as a pin keeps it, and what differs between two of them. Pure functions over
// JSON: the store (pin_store.h) decides which sets are compared and when they are written.
#include <boost/json/object.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace pins {

// What a test saw, as kept: {at, version, fingerprint, instructions, prompts, resources,
// tools: {name: {fingerprint, definition}}} where a definition is the tool's described part.
boost::json::object tool_set_of(const boost::json::object& details, const boost::json::value& version, std::string_view at);

// Whether two kept sets describe the same thing (their server fingerprints agree).
bool same_set(const boost::json::object& pinned, const boost::json::object& seen);

// What changed from the pinned set to the seen one: {added: [{name, after}], removed: [{name,
// before}], changed: [{name, before, after}], instructions: {before, after} or null, prompts and
// resources: {added: [names], removed: [names]}}; definitions are the tools' described parts.
boost::json::object differences(const boost::json::object& pinned, const boost::json::object& seen);

// The moment as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_timestamp(std::chrono::system_clock::time_point moment);

}  // namespace pins
