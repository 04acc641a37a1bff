#pragma once
// Member edits that keep the order of an object's other members. Boost.JSON's own
// object::erase moves the last member into the gap, so every removal goes through here.
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// The keys from a document's top down to one of its members.
using KeyPath = std::vector<std::string>;

// The value at the key path; nothing when a step is missing or an intermediate one is not an object.
const boost::json::value* find_at_path(const boost::json::object& document, const KeyPath& path);

// Removes the member named key; the others keep their order. Answers the removed value.
std::optional<boost::json::value> remove_member(boost::json::object& object, std::string_view key);

// Replaces the member named old_key by new_key with the value, at the same position.
// Without a member named old_key the object is unchanged.
void replace_member(boost::json::object& object, std::string_view old_key, std::string_view new_key,
                    boost::json::value value);

// Puts the value under key: an existing member keeps its position, a new one goes last.
void put_member(boost::json::object& object, std::string_view key, boost::json::value value);

// The members of `object` in the order `previous` has them; those it doesn't have after them.
boost::json::object in_order_of(const boost::json::object& previous, boost::json::object object);

}  // namespace config
