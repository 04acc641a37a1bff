#include "config/formats/documents.h"

#include "config/formats/json/document_arena.h"
#include "config/formats/json/json_reader.h"
#include "config/formats/toml/toml_layout.h"
#include "config/formats/toml/toml_reader.h"
#include "config/formats/yaml/yaml_reader.h"
#include "platform/files.h"
#include "platform/text.h"

namespace config {
namespace {

namespace json = boost::json;

bool is_blank_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string text_of(std::string_view label) { return std::string(label); }

std::expected<json::object, std::string> parse_toml_text(std::string_view text, std::string_view label) {
  auto parsed = parse_toml(text, make_document_arena());
  if (!parsed) {
    const auto& error = parsed.error();
    return std::unexpected(text_of(label) + " is not valid TOML (line " + std::to_string(error.line) + ", column " +
                           std::to_string(error.column) + "): " + error.reason +
                           ". Fix it or restore a backup; nothing was changed.");
  }
  return std::move(*parsed);
}

std::expected<json::object, std::string> parse_yaml_document(std::string_view text, std::string_view label) {
  auto parsed = parse_yaml_text(text, make_document_arena());
  if (!parsed) {
    const auto& error = parsed.error();
    return std::unexpected(text_of(label) + " is not valid YAML (line " + std::to_string(error.line) + ", column " +
                           std::to_string(error.column) + "): " + error.reason +
                           ". Fix it or restore a backup; nothing was changed.");
  }
  return std::move(parsed->document);
}

// The document in the text, or only its members at the paths when they are given.
std::expected<json::object, std::string> parse_text_members(std::optional<std::string_view> text,
                                                            std::string_view label, FileSyntax syntax,
                                                            const MemberPaths* members) {
  if (!text || is_blank_text(*text)) return json::object();
  const auto not_utf8 = [&] {
    return std::unexpected(text_of(label) + " could not be read: the file is not valid UTF-8 text");
  };
  if (!is_json(syntax)) {
    if (!platform::is_valid_utf8(*text)) return not_utf8();
    return syntax == FileSyntax::toml ? parse_toml_text(*text, label) : parse_yaml_document(*text, label);
  }
  // The JSON parser checks the UTF-8 as it reads: a text is gone over a second time only when
  // it fails, to tell which of the two it is.
  auto parsed = members ? parse_json_members(*text, *members, make_document_arena(), syntax)
                        : parse_json(*text, make_document_arena(), syntax);
  if (!parsed && !platform::is_valid_utf8(*text)) return not_utf8();
  if (!parsed) {
    const auto& error = parsed.error();
    return std::unexpected(text_of(label) + " is not valid JSON (line " + std::to_string(error.line) + ", column " +
                           std::to_string(error.column) + "): " + error.reason +
                           ". Fix it or restore a backup; nothing was changed.");
  }
  if (!parsed->is_object()) return std::unexpected(text_of(label) + " must contain a JSON object at the top level");
  return std::move(parsed->get_object());
}

// The TOML statements the members can be in, when they all lie under one first name.
std::optional<std::string_view> one_first_name(const MemberPaths& members) {
  if (members.empty() || members.front().empty()) return std::nullopt;
  for (const auto& path : members) {
    if (path.empty() || path.front() != members.front().front()) return std::nullopt;
  }
  return members.front().front();
}

}  // namespace

std::string changed_while_read(std::string_view label) {
  return std::string(changed_meanwhile_prefix) + text_of(label) + " while it was being read. Try again.";
}

std::expected<json::object, std::string> parse_config_text(std::optional<std::string_view> text,
                                                           std::string_view label, FileSyntax syntax) {
  return parse_text_members(text, label, syntax, nullptr);
}

std::expected<json::object, std::string> parse_config_members(std::optional<std::string_view> text,
                                                              std::string_view label, FileSyntax syntax,
                                                              const MemberPaths& members) {
  return parse_text_members(text, label, syntax, is_json(syntax) ? &members : nullptr);
}

std::expected<json::object, std::string> read_config_document(const std::filesystem::path& path,
                                                              std::string_view label, FileSyntax syntax) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(text_of(label) + " could not be read: " + bytes.error());
  if (!bytes->has_value()) return parse_config_text(std::nullopt, label, syntax);
  auto document = parse_config_text((*bytes)->view(), label, syntax);
  if (!(*bytes)->intact()) return std::unexpected(changed_while_read(label));
  return document;
}

std::expected<json::object, std::string> read_config_members(const std::filesystem::path& path,
                                                             std::string_view label, FileSyntax syntax,
                                                             const MemberPaths& members) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(text_of(label) + " could not be read: " + bytes.error());
  if (!bytes->has_value()) return json::object();
  if (syntax != FileSyntax::toml) {
    auto document = parse_text_members((*bytes)->view(), label, syntax, is_json(syntax) ? &members : nullptr);
    if (!(*bytes)->intact()) return std::unexpected(changed_while_read(label));
    return document;
  }
  auto first = one_first_name(members);
  if (!first) return parse_config_text((*bytes)->view(), label, syntax);
  if (!platform::is_valid_utf8((*bytes)->view())) {
    return std::unexpected(text_of(label) + " could not be read: the file is not valid UTF-8 text");
  }
  return parse_toml_text(toml_statements_under((*bytes)->view(), *first), label);
}

std::expected<const json::object*, std::string> servers_at(const json::object& document, const KeyPath& path) {
  static const json::object none;
  const json::value* last = find_at_path(document, path);
  if (last == nullptr || last->is_null()) return &none;
  if (!last->is_object()) return std::unexpected("\"" + join_key_path(path) + "\" in the config file is not an object");
  return &last->get_object();
}

std::expected<json::object, std::string> get_servers_at(const json::object& document, const KeyPath& path) {
  auto servers = servers_at(document, path);
  if (!servers) return std::unexpected(servers.error());
  return **servers;
}

std::expected<void, std::string> set_at_path(json::object& document, const KeyPath& path, json::value value) {
  json::object* current = &document;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto found = current->find(path[i]);
    if (found == current->end()) found = current->emplace(path[i], json::object(current->storage())).first;
    if (!found->value().is_object()) {
      return std::unexpected("\"" + path[i] + "\" in the config file is not an object; nothing was changed");
    }
    current = &found->value().get_object();
  }
  (*current)[path.back()] = std::move(value);
  return {};
}

std::string join_key_path(const KeyPath& path) {
  std::string joined;
  for (const auto& key : path) {
    if (!joined.empty()) joined += '.';
    joined += key;
  }
  return joined;
}

}  // namespace config
