#include "config/servers/disabled_servers.h"

#include "config/formats/documents.h"
#include "config/servers/server_files.h"

namespace config {

namespace json = boost::json;

std::expected<json::object, std::string> read_disabled_store(const std::filesystem::path& store_path) {
  auto store = load_disabled_store(store_path);
  if (!store) return std::unexpected(store.error());
  return std::move(store->servers);
}

std::expected<std::vector<std::string>, std::string> native_disable_names(const json::object& document,
                                                                          const KeyPath& key_path) {
  std::vector<std::string> names;
  const json::value* list = find_at_path(document, key_path);
  if (list == nullptr || list->is_null()) return names;
  if (!list->is_array()) return std::unexpected("\"" + join_key_path(key_path) + "\" is not a list");
  for (const auto& name : list->get_array()) {
    if (name.is_string()) names.emplace_back(name.get_string());
  }
  return names;
}

std::expected<NativeList, std::string> read_native_disable_list(const NativeDisable& native) {
  auto document = read_config_document(native.file, label::settings_file, native.syntax);
  if (!document) return std::unexpected(document.error());
  auto names = native_disable_names(*document, native.key_path);
  if (!names) return std::unexpected(names.error());
  return NativeList{std::move(*document), std::move(*names)};
}

}  // namespace config
