#include "config/servers/vscode_inputs.h"

#include "config/servers/server_files.h"

#include <unordered_set>

#include "config/formats/documents.h"
#include "config/writes/safe_write.h"
#include "config/writes/write_locks.h"

namespace config {
namespace {

namespace json = boost::json;

const json::string* id_of(const json::value& definition) {
  if (!definition.is_object()) return nullptr;
  const json::value* id = definition.get_object().if_contains("id");
  return id && id->is_string() ? &id->get_string() : nullptr;
}

std::expected<std::size_t, std::string> add_once(const ResolvedTarget& target, const json::array& inputs) {
  auto loaded = load_document(target.config_path, label::config_file, target.syntax);
  if (!loaded) return std::unexpected(loaded.error());
  if (!loaded->document.contains("inputs")) loaded->document["inputs"] = json::array();
  json::value& existing = loaded->document["inputs"];
  if (!existing.is_array()) {
    return std::unexpected(std::string("\"inputs\" in the config file is not a list; nothing was changed"));
  }
  json::array& list = existing.get_array();
  std::unordered_set<std::string> ids;
  for (const auto& item : list) {
    if (const json::string* id = id_of(item)) ids.emplace(*id);
  }
  std::size_t added = 0;
  for (const auto& definition : inputs) {
    const json::string* id = id_of(definition);
    if (!id || !ids.emplace(*id).second) continue;
    list.push_back(definition);
    ++added;
  }
  if (added == 0) return std::size_t{0};
  if (auto written = write_target_file(target, loaded->snapshot, loaded->document); !written) {
    return std::unexpected(written.error());
  }
  return added;
}

}  // namespace

std::expected<std::size_t, std::string> add_vscode_inputs(const ResolvedTarget& target, const json::array& inputs) {
  return with_locked_files({target.config_path}, [&] { return add_once(target, inputs); });
}

}  // namespace config
