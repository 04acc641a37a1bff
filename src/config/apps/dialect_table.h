#pragma once
// The rows of the entry-dialect table and the helpers the conversions share
// (config/apps/entry_dialects.cpp and config/apps/transport_dialects.cpp).
#include <boost/json/object.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/apps/target.h"

namespace config {

using Warnings = std::vector<std::string>;

struct Dialect {
  EntryDialect id;
  void (*to_common)(boost::json::object&);
  void (*to_app)(boost::json::object&, std::string_view app, Warnings&);
  // Puts an edited entry back in the form its previous version was written in, where the app
  // has more than one form for the same thing.
  void (*keep_shape)(boost::json::object& entry, const boost::json::object& previous) = nullptr;
  // Whether an entry as read lists its members in the file's order (TOML's reader sorts them,
  // and the TOML writer keeps the file's order itself).
  bool read_in_file_order = true;
};

// The dialects of the apps that name a server's transport, program or working folder their own way.
std::span<const Dialect> transport_dialects();

bool has_string(const boost::json::object& entry, std::string_view key);

// A server reached at an address rather than started.
bool is_remote(const boost::json::object& entry);

std::string_view string_at(const boost::json::object& entry, std::string_view key);

// A new object with the given members first, then the entry's others in their order.
boost::json::object ordered(boost::json::object first, const boost::json::object& rest);

}  // namespace config
