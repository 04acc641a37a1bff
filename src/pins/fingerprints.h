#pragma once
// What identifies the text a server gives the model: a SHA-256 per tool over a canonical JSON of
// the parts the model reads, and one for the server over its instructions, its tools'
// fingerprints and its prompts' and resources' names. Key order and whitespace don't count.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace pins {

// Lower-case hex SHA-256 of the text.
std::string hex_sha256(std::string_view text);

// The value written compactly with every object's members in name order.
std::string canonical_json(const boost::json::value& value);

// The parts of a tool that are described to the model: name, title, description, inputSchema,
// outputSchema and annotations (those it has).
boost::json::object described_part(const boost::json::object& tool);

// Lower-case hex SHA-256 of the canonical JSON of the tool's described part.
std::string tool_fingerprint(const boost::json::object& tool);

// Over the test's details: instructions, the tools' fingerprints sorted, the prompts' and
// resources' names sorted.
std::string server_fingerprint(const boost::json::object& details);

// The names of the items of a list in the details (tools, prompts, resources), sorted.
boost::json::array sorted_names(const boost::json::object& details, std::string_view list);

}  // namespace pins
