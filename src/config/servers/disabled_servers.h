#pragma once
// Reading the two records of switched-off servers: the application's disabled-servers store
// (entries moved out of the client's file) and a client's own list of switched-off names.
#include <boost/json/object.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "config/apps/target.h"

namespace config {

// The store's "disabled" map (name to entry, in switch-off order); empty when the file is missing.
std::expected<boost::json::object, std::string> read_disabled_store(const std::filesystem::path& store_path);

struct NativeList {
  boost::json::object document;    // the file that holds the list, as read
  std::vector<std::string> names;  // the texts of the list, in file order
};

// The list at the key path of its file; empty when a step or the list is missing or null.
std::expected<NativeList, std::string> read_native_disable_list(const NativeDisable& native);

// The texts of the list at the key path of a document already read; fails when it is not a list.
std::expected<std::vector<std::string>, std::string> native_disable_names(const boost::json::object& document,
                                                                          const KeyPath& key_path);

}  // namespace config
