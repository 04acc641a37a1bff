#pragma once
// Whether what a server answers has the types MCP gives it. A definition (a tool, a prompt, a
// resource) that hasn't is left out and named with the reason; a piece of a tool's answer that
// hasn't is handed on as its JSON; a question that hasn't is refused. So the page only ever
// draws values of the types it expects.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace probe {

// Why a definition isn't of its MCP type ("its title isn't a text"); nothing when it is.
std::optional<std::string> tool_type_fault(const boost::json::object& tool);
std::optional<std::string> prompt_type_fault(const boost::json::object& prompt);
std::optional<std::string> resource_type_fault(const boost::json::object& resource);

// Why a form question (an elicitation's params) can't be put to the user: its message isn't a
// text, or its requested schema isn't an object.
std::optional<std::string> question_type_fault(const boost::json::object& params);

// A tool's content as the page may draw it: a piece of a known kind whose members have the
// wrong types becomes {"type": "ill_typed", "reason": why, "json": the piece as JSON}; pieces of
// kinds MCP doesn't name yet are kept as they are.
boost::json::array checked_content(const boost::json::value* content);

}  // namespace probe
