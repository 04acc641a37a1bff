// The reader of builds without libfyaml (the Windows build): a YAML file can't be read there.
#include "config/formats/yaml/yaml_reader.h"

namespace config {

std::expected<YamlText, YamlSyntaxError> parse_yaml_text(std::string_view, boost::json::storage_ptr) {
  return std::unexpected(YamlSyntaxError{1, 1, "this build of Morvane can't read YAML files"});
}

}  // namespace config
