#include "config/copying.h"

#include <boost/json/object.hpp>

#include "config/apps/entry_dialects.h"
#include "config/apps/registry.h"
#include "config/apps/server_entries.h"
#include "config/editing.h"
#include "config/enabling.h"
#include "config/formats/documents.h"
#include "config/listing.h"
#include "config/servers/copy_variables.h"
#include "config/servers/plain_secrets.h"
#include "config/servers/vscode_inputs.h"
#include "platform/paths.h"

namespace config {
namespace {

namespace json = boost::json;

struct Source {
  json::value entry;  // in the common shape
  bool enabled = true;
  json::array inputs;  // VS Code's input definitions, when the source is a VS Code file
};

// The definitions of the inputs a VS Code file's entries ask for.
json::array inputs_of(const ResolvedTarget& source, const ClientInfo& client) {
  if (client.dialect != EntryDialect::vscode) return {};
  auto document = read_config_document(source.config_path, label::config_file, source.syntax);
  if (!document) return {};
  const json::value* inputs = document->if_contains("inputs");
  return inputs && inputs->is_array() ? inputs->get_array() : json::array();
}

// Entries a target lists as written are converted here; the others the write converts itself.
json::value common_of(const ResolvedTarget& target, const ClientInfo& client, const json::value& listed) {
  return target.dialect == EntryDialect::as_written ? to_common_entry(client.dialect, listed) : listed;
}

std::expected<Source, std::string> read_source(const ResolvedTarget& source, const CopyRequest& request) {
  const ClientInfo* client = client_of_key(request.from);
  if (!client) return std::unexpected("Unknown client \"" + request.from + "\"");
  auto listed = list_servers(source);
  if (!listed) return std::unexpected(listed.error());
  for (const auto& item : *listed) {
    const json::object& server = item.get_object();
    if (server.at("name").get_string() != request.name) continue;
    const json::value& entry = request.entry ? *request.entry : server.at("entry");
    return Source{common_of(source, *client, entry), server.at("enabled").get_bool(), inputs_of(source, *client)};
  }
  return std::unexpected("Server \"" + request.name + "\" not found");
}

// A project's file is usually committed: a secret written into it is shown to everyone who can
// read the repository.
std::string committed_secret(const ResolvedTarget& target, std::string_view what) {
  const auto relative = target.config_path.lexically_relative(target.project_folder);
  return platform::path_to_utf8(relative.empty() ? target.config_path.filename() : relative) +
         " is usually committed with the project; " + std::string(what) + " would be written in plain text.";
}

// The definitions of these inputs, as the source file has them.
json::array definitions_of(const json::array& inputs, const std::vector<std::string>& ids) {
  json::array wanted;
  for (const auto& definition : inputs) {
    const json::value* id = definition.is_object() ? definition.get_object().if_contains("id") : nullptr;
    if (id && id->is_string() && std::ranges::find(ids, std::string_view(id->get_string())) != ids.end()) {
      wanted.push_back(definition);
    }
  }
  return wanted;
}

struct Outcome {
  std::string status;
  std::optional<std::string> error;
  std::optional<json::array> servers;  // the target's servers once the copy is written
};

// Whether the target already has a server of this name (a dry run writes nothing to find out).
std::expected<bool, std::string> has_server(const ResolvedTarget& target, std::string_view name) {
  auto listed = list_servers(target);
  if (!listed) return std::unexpected(listed.error());
  return std::ranges::any_of(*listed, [&](const json::value& item) { return item.at("name").get_string() == name; });
}

Outcome write_copy(const ResolvedTarget& target, const CopyRequest& request, const Source& source,
                   const json::value& written) {
  auto saved = save_server(target, std::nullopt, request.name, written);
  if (!saved && saved.error() == already_exists(request.name)) {
    if (!request.replace) return {"exists", std::nullopt, std::nullopt};
    saved = save_server(target, request.name, request.name, written);
  }
  // A server copied switched off stays off, a replaced one too.
  if (saved && request.keep_off && !source.enabled) saved = set_enabled(target, request.name, false);
  if (!saved) return {"failed", saved.error(), std::nullopt};
  return {"copied", std::nullopt, std::move(*saved)};
}

Outcome dry_run(const ResolvedTarget& target, const CopyRequest& request) {
  auto exists = has_server(target, request.name);
  if (!exists) return {"failed", exists.error(), std::nullopt};
  return {*exists && !request.replace ? "exists" : "would copy", std::nullopt, std::nullopt};
}

json::object copy_to(std::string_view key, const CopyRequest& request, const Source& source,
                     const TargetResolver& resolve) {
  json::object result{{"client", key}, {"name", request.name}, {"status", "failed"}, {"warnings", json::array()},
                      {"error", nullptr}, {"entry", nullptr}};
  const ClientInfo* client = client_of_key(key);
  auto target = resolve(key);
  if (!client || !target) {
    result["error"] = target ? "Unknown client \"" + std::string(key) + "\"" : target.error();
    return result;
  }
  CopiedEntry resolvable = resolvable_for(client->dialect, client->display_name, source.entry);
  AppEntry converted = to_app_entry(client->dialect, client->display_name, resolvable.entry);
  json::array& warnings = result["warnings"].get_array();
  for (auto& warning : resolvable.warnings) warnings.emplace_back(std::move(warning));
  for (auto& warning : converted.warnings) warnings.emplace_back(std::move(warning));
  if (!target->project_folder.empty()) {
    for (const auto& where : plain_secrets(resolvable.entry)) warnings.emplace_back(committed_secret(*target, where));
  }
  result["entry"] = converted.entry;
  if (resolvable.refusal) {
    result["error"] = *resolvable.refusal;
    return result;
  }
  if (auto valid = validate_server_entry(resolvable.entry); !valid) {
    result["error"] = valid.error();
    return result;
  }
  // A target that lists entries as written takes them in its own shape; the others convert on writing.
  const json::value& written = target->dialect == EntryDialect::as_written ? converted.entry : resolvable.entry;
  Outcome outcome = request.dry_run ? dry_run(*target, request) : write_copy(*target, request, source, written);
  if (outcome.status == "copied" && !resolvable.input_ids.empty()) {
    if (auto added = add_vscode_inputs(*target, definitions_of(source.inputs, resolvable.input_ids)); !added) {
      warnings.emplace_back("The server was copied, but the inputs it asks for could not be added: " + added.error());
    }
  }
  result["status"] = outcome.status;
  if (outcome.error) result["error"] = *outcome.error;
  if (outcome.servers) result["servers"] = std::move(*outcome.servers);
  return result;
}

std::expected<json::array, std::string> copy_to_each(const Source& source, const CopyRequest& request,
                                                     const TargetResolver& resolve) {
  // The targets get the name as every save writes it, without blanks around it, and the results
  // and the switch follow that name.
  auto name = validate_server_name(request.as.value_or(request.name));
  if (!name) return std::unexpected(name.error());
  CopyRequest to_targets = request;
  to_targets.name = std::move(*name);
  json::array results;
  for (const auto& key : request.to) results.push_back(copy_to(key, to_targets, source, resolve));
  return results;
}

}  // namespace

std::expected<json::array, std::string> copy_server(const ResolvedTarget& source, const CopyRequest& request,
                                                    const TargetResolver& resolve) {
  auto read = read_source(source, request);
  if (!read) return std::unexpected(read.error());
  return copy_to_each(*read, request, resolve);
}

std::expected<json::array, std::string> copy_entry(const json::value& entry, const CopyRequest& request,
                                                   const TargetResolver& resolve, bool enabled) {
  return copy_to_each(Source{entry, enabled, {}}, request, resolve);
}

}  // namespace config
