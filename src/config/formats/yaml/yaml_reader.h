#pragma once
// Reading YAML (Goose's config.yaml) into the same ordered documents the JSON files give, with
// where each key and value of the block mappings lies in the text, for the in-place editor.
#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct YamlSyntaxError {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based
  std::string reason;
};

// A key of a block mapping and its value in the text: [key_start, value_end) holds both.
struct YamlPair {
  std::string key;
  std::size_t key_start = 0;
  std::size_t value_end = 0;
  std::size_t column = 0;       // of the key, 0-based
  bool block_mapping = false;   // the value is itself a block mapping, whose pairs follow
  bool flow = false;            // the value is a mapping or list in flow style ({…} or […])
  std::vector<YamlPair> pairs;
};

struct YamlText {
  boost::json::object document;
  bool block_root = false;  // the document is a block mapping (else empty, or a flow mapping)
  std::vector<YamlPair> pairs;
};

// The document of a whole YAML text (one document, a mapping at the top, no anchors or aliases);
// plain scalars are read as YAML 1.2's core schema has them, every other scalar as text.
std::expected<YamlText, YamlSyntaxError> parse_yaml_text(std::string_view text, boost::json::storage_ptr storage = {});

}  // namespace config
