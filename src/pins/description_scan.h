#pragma once
// The scan of what a server tells the model (tool names, titles, descriptions, schema
// descriptions and enum texts, prompt and resource descriptions, the server's instructions)
// against the rule table, locally.
#include <boost/json/object.hpp>

#include <string>
#include <vector>

namespace pins {

// {count, findings: [{rule, severity, sentence, where, tool, excerpt}]} for a test's details;
// other_tools are the tool names of the app's other servers. The excerpt shows hidden characters.
boost::json::object scan_offer(const boost::json::object& details, const std::vector<std::string>& other_tools);

}  // namespace pins
