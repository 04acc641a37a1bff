#pragma once
// Which servers of different apps are the same server: the same name, the same package (the
// command's package without its version), or the same address. Servers linked by any of these
// form one group; within a group, what their entries differ in.
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace config {

// One server of one app, its entry in the common shape. The texts and the entry are the caller's,
// held where the caller shows them (grouping thousands of servers copies none of them).
struct PlacedServer {
  std::string_view client;  // the client key
  std::string_view name;
  bool enabled = true;
  const boost::json::value* entry;
};

// What identifies a server besides its name: "package:{runner} {package}" or "url:{address}".
std::vector<std::string> identity_keys(const boost::json::value& entry);

// The groups, in the order their first member comes: [{name, members: [{client, name, enabled}],
// differences: [{field, values: [{client, value}]}]}]. A field is "command", "args", "url",
// "type", "env.NAME" or "headers.NAME"; values come whole (the page masks their secrets). Built
// in the given storage.
boost::json::array group_servers(const std::vector<PlacedServer>& servers, boost::json::storage_ptr storage = {});

}  // namespace config
