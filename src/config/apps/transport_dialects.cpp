#include <array>

#include "config/apps/dialect_table.h"
#include "config/formats/json/json_object.h"

namespace config {
namespace {

namespace json = boost::json;

void rename_member(json::object& entry, std::string_view from, std::string_view to) {
  if (!entry.contains(from) || entry.contains(to)) return;
  json::value value = entry.at(from);
  replace_member(entry, from, to, std::move(value));
}

void drop_stdio_type(json::object& entry) {
  if (string_at(entry, "type") == "stdio") remove_member(entry, "type");
}

// ---- Kiro, Junie, LM Studio, Trae, Amp: the common shape; the app tells a remote server's
// transport itself, so none is written.

void typeless_to_common(json::object&) {}

void typeless_to_app(json::object& entry, std::string_view, Warnings&) { remove_member(entry, "type"); }

// ---- Goose: "cmd", "envs", "uri", and a type for every extension ("stdio", "sse",
// "streamable_http"); "enabled" is required.

void goose_to_common(json::object& entry) {
  rename_member(entry, "cmd", "command");
  rename_member(entry, "envs", "env");
  const std::string_view type = string_at(entry, "type");
  if (type == "stdio") {
    remove_member(entry, "type");
  } else if (type == "sse" || type == "streamable_http") {
    rename_member(entry, "uri", "url");
    entry["type"] = type == "sse" ? "sse" : "http";
  }
}

void goose_to_app(json::object& entry, std::string_view app, Warnings& warnings) {
  const bool remote = is_remote(entry);
  const std::string type = remote ? (string_at(entry, "type") == "sse" ? "sse" : "streamable_http") : "stdio";
  remove_member(entry, "type");
  if (remote) {
    rename_member(entry, "url", "uri");
  } else {
    rename_member(entry, "command", "cmd");
    rename_member(entry, "env", "envs");
    if (!entry.contains("args")) entry["args"] = json::array();
  }
  if (has_string(entry, "cwd")) {
    warnings.push_back(std::string(app) + " has no setting for a server's working folder; \"" +
                       std::string(string_at(entry, "cwd")) + "\" was left out.");
    remove_member(entry, "cwd");
  }
  json::object first{{"enabled", entry.contains("enabled") ? entry.at("enabled") : json::value(true)}};
  if (remote) first["type"] = type;
  entry = ordered(std::move(first), entry);
  if (!remote) entry["type"] = type;
}

// ---- Warp: "working_directory" for the folder a server starts in; no transport type.

void warp_to_common(json::object& entry) { rename_member(entry, "working_directory", "cwd"); }

void warp_to_app(json::object& entry, std::string_view, Warnings&) {
  remove_member(entry, "type");
  rename_member(entry, "cwd", "working_directory");
}

// ---- Factory Droid: "stdio" or "http" named in every entry; no SSE.

void factory_to_common(json::object& entry) { drop_stdio_type(entry); }

void factory_to_app(json::object& entry, std::string_view app, Warnings& warnings) {
  if (!is_remote(entry)) {
    entry = ordered(json::object{{"type", "stdio"}}, entry);
    return;
  }
  if (string_at(entry, "type") == "sse") {
    warnings.push_back(std::string(app) + " reaches remote servers over streamable HTTP only; this server's SSE transport was left out.");
  }
  remove_member(entry, "type");
  entry = ordered(json::object{{"type", "http"}}, entry);
}

// ---- Crush: "stdio", "http" or "sse" named in every entry.

void crush_to_common(json::object& entry) { drop_stdio_type(entry); }

void crush_to_app(json::object& entry, std::string_view, Warnings&) {
  const std::string type = !is_remote(entry) ? "stdio" : string_at(entry, "type") == "sse" ? "sse" : "http";
  remove_member(entry, "type");
  entry = ordered(json::object{{"type", type}}, entry);
}

constexpr std::array<Dialect, 5> table{{
    {EntryDialect::typeless, typeless_to_common, typeless_to_app},
    {EntryDialect::goose, goose_to_common, goose_to_app},
    {EntryDialect::warp, warp_to_common, warp_to_app},
    {EntryDialect::factory, factory_to_common, factory_to_app},
    {EntryDialect::crush, crush_to_common, crush_to_app},
}};

}  // namespace

std::span<const Dialect> transport_dialects() { return table; }

}  // namespace config
