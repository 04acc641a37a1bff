#pragma once
// Changing a YAML file (Goose's config.yaml, which also holds the provider, model and every
// other setting) without disturbing it: the new text is the old one with only the keys that
// differ replaced, removed or added, down through its block mappings. Comments, blank lines and
// every other key stay byte for byte.
#include <boost/json/object.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace config {

// The text of `after`, made from `text` (empty for a new file) and handed to the sink. A key
// whose value changed is rewritten where it stands (a block mapping on both sides key by key);
// a removed one goes with the comment lines directly above it; an added one goes after the last
// key of its mapping. The result is read back and must give `after` exactly.
std::expected<void, std::string> write_yaml_text(std::string_view text, const boost::json::object& after,
                                                 const std::function<void(std::string_view)>& sink);

}  // namespace config
