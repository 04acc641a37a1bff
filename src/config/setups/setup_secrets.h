#pragma once
// Secrets never leave in a setup file: each value that holds one is written as a named
// placeholder ("{{GITHUB_TOKEN for github}}"), asked for once on import and filled in there with
// a value, a variable reference or a keyring reference.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// The placeholders taken so far, by name; the same secret of a server in several apps is one
// placeholder, a different value under the same name another ("… (Cursor)").
class Placeholders {
 public:
  // The entry (in the common shape) with every secret it holds written as its placeholder:
  // secret-named environment values and headers, passwords in addresses, secret-named query
  // parameters and secret-named arguments' values ("--token=…", "--api-key …").
  boost::json::value take(const boost::json::value& entry, std::string_view server, std::string_view app);

  // [{name, server, variable, kind: "value"}], in the order taken.
  boost::json::array listed() const;

 private:
  std::string placeholder_for(std::string_view secret, std::string_view variable, std::string_view server,
                              std::string_view app);
  std::map<std::string, std::string> by_value_;  // "server\0variable\0value" -> name
  boost::json::array listed_;
};

// The marker a placeholder's name is written as.
std::string placeholder_marker(std::string_view name);

// The names of the file's placeholders ([{name, …}]) that the value uses.
std::vector<std::string> placeholders_in(const boost::json::value& value, const boost::json::array& placeholders);

// Fills in the named placeholders from their answers, by name: {"value": text}, {"variable":
// NAME} (written as "${NAME}") or {"keyring": reference} (written as the reference). Fails, naming
// it, for a placeholder that has no answer.
std::expected<void, std::string> fill_placeholders(boost::json::value& value, const std::vector<std::string>& names,
                                                   const boost::json::object& answers);

}  // namespace config
