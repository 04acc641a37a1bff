#pragma once
// The list_servers command: every server of a target, switched on or off, in name order.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <expected>
#include <string>

#include "config/apps/target.h"
#include "config/servers/server_files.h"

namespace config {

// Items {name, enabled, entry}, in the given storage; fails as a whole when any read fails.
std::expected<boost::json::array, std::string> list_servers(const ResolvedTarget& target,
                                                            boost::json::storage_ptr storage = {});

// The list once a change has written both places of a store-switched target (the document and
// the store as written); a client's own off-list, which a change writes on its own, is read afresh.
std::expected<boost::json::array, std::string> listed_after(const ResolvedTarget& target, const ServerPlaces& places,
                                                            std::expected<void, std::string> written);

// The same list from the target's file as already read (or just written) and, when they are at
// hand (else they are read): for a target whose off-switch is the store, the store's servers; for
// one whose off-list is in another file (Claude Code's project files), that file's document.
std::expected<boost::json::array, std::string> list_servers_in(const ResolvedTarget& target,
                                                               const boost::json::object& document,
                                                               const boost::json::object* stored = nullptr,
                                                               const boost::json::object* list_document = nullptr,
                                                               boost::json::storage_ptr storage = {});

}  // namespace config
