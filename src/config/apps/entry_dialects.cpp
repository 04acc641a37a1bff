#include "config/apps/entry_dialects.h"

#include <boost/json/object.hpp>

#include "config/apps/dialect_table.h"

#include "config/formats/json/json_object.h"
#include "platform/text.h"

#include <array>
#include <optional>

namespace config {

namespace json = boost::json;

bool has_string(const json::object& entry, std::string_view key) {
  const json::value* member = entry.if_contains(key);
  return member && member->is_string();
}

bool is_remote(const json::object& entry) { return has_string(entry, "url") && !entry.contains("command"); }

std::string_view string_at(const json::object& entry, std::string_view key) {
  return has_string(entry, key) ? std::string_view(entry.at(key).get_string()) : std::string_view();
}

json::object ordered(json::object first, const json::object& rest) {
  for (const auto& member : rest) {
    if (!first.contains(member.key())) first.emplace(member.key(), member.value());
  }
  return first;
}

namespace {

// "${NAME}" or "${env:NAME}": the variable's name.
std::optional<std::string> whole_variable(std::string_view text) {
  if (!text.starts_with("${") || !text.ends_with("}")) return std::nullopt;
  std::string_view name = text.substr(2, text.size() - 3);
  if (name.starts_with("env:")) name.remove_prefix(4);
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return std::nullopt;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  }
  return std::string(name);
}

// ---- References to environment variables: "${NAME}" in the common shape (as Claude Code and
// Gemini CLI write them), "${env:NAME}" for Cursor and VS Code, "{env:NAME}" for opencode.

struct VariableSyntax {
  std::string_view open;
  std::string_view close;
};
constexpr VariableSyntax common_variables{"${", "}"};
constexpr VariableSyntax editor_variables{"${env:", "}"};
constexpr VariableSyntax opencode_variables{"{env:", "}"};

bool is_name_character(char c, bool first) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (!first && std::isdigit(static_cast<unsigned char>(c)));
}

std::string rewritten(std::string_view text, VariableSyntax from, VariableSyntax to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find(from.open); open != std::string_view::npos; open = text.find(from.open, at)) {
    std::size_t name_start = open + from.open.size();
    std::size_t name_end = name_start;
    while (name_end < text.size() && is_name_character(text[name_end], name_end == name_start)) ++name_end;
    out += text.substr(at, open - at);
    if (name_end > name_start && text.substr(name_end).starts_with(from.close)) {
      ((out += to.open) += text.substr(name_start, name_end - name_start)) += to.close;
      at = name_end + from.close.size();
    } else {
      out += text.substr(open, from.open.size());
      at = open + from.open.size();
    }
  }
  return out += text.substr(at);
}

void rewrite_variables(json::value& value, VariableSyntax from, VariableSyntax to) {
  if (value.is_string()) {
    if (value.get_string().find(from.open) != json::string::npos) value = rewritten(value.get_string(), from, to);
  } else if (value.is_array()) {
    for (auto& item : value.get_array()) rewrite_variables(item, from, to);
  } else if (value.is_object()) {
    for (auto& member : value.get_object()) rewrite_variables(member.value(), from, to);
  }
}

void rewrite_variables(json::object& entry, VariableSyntax from, VariableSyntax to) {
  for (auto& member : entry) rewrite_variables(member.value(), from, to);
}

// ---- Codex: http_headers, env_http_headers and bearer_token_env_var; no transport type.

bool has_header(const json::object& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (platform::equals_ignoring_ascii_case(header.key(), name)) return true;
  }
  return false;
}

json::object object_at(const json::object& entry, std::string_view key) {
  const json::value* member = entry.if_contains(key);
  return member && member->is_object() ? member->get_object() : json::object();
}

// Codex sends http_headers exactly as written: a value that looks like a reference but stood
// there as text stays text, rather than becoming a variable Codex would then look up.
void codex_keep_shape(json::object& entry, const json::object& previous) {
  const json::object written = object_at(previous, "http_headers");
  json::object plain = object_at(entry, "http_headers");
  json::object from_env = object_at(entry, "env_http_headers");
  for (const auto& header : written) {
    const json::value* variable = from_env.if_contains(header.key());
    if (variable && variable->is_string() && header.value() == json::value("${" + std::string(variable->get_string()) + "}")) {
      plain[header.key()] = header.value();
      remove_member(from_env, header.key());
    }
  }
  const json::value* authorization = written.if_contains("Authorization");
  if (authorization && !previous.contains("bearer_token_env_var") && has_string(entry, "bearer_token_env_var") &&
      *authorization == json::value("Bearer ${" + std::string(string_at(entry, "bearer_token_env_var")) + "}")) {
    plain["Authorization"] = *authorization;
    remove_member(entry, "bearer_token_env_var");
  }
  for (auto [key, members] : {std::pair<std::string_view, json::object*>{"http_headers", &plain}, {"env_http_headers", &from_env}}) {
    if (members->empty()) {
      remove_member(entry, key);
    } else {
      entry[key] = std::move(*members);
    }
  }
}

void codex_to_common(json::object& entry) {
  json::object headers;
  if (auto* plain = entry.if_contains("http_headers"); plain && plain->is_object()) headers = plain->get_object();
  if (auto* from_env = entry.if_contains("env_http_headers"); from_env && from_env->is_object()) {
    for (const auto& header : from_env->get_object()) {
      if (header.value().is_string()) headers[header.key()] = "${" + std::string(header.value().get_string()) + "}";
    }
  }
  // Codex sends both when both are written; the common shape has one Authorization header, so the
  // bearer variable then stays a member of its own.
  const bool bearer_fits = has_string(entry, "bearer_token_env_var") && !has_header(headers, "Authorization");
  if (bearer_fits) headers["Authorization"] = "Bearer ${" + std::string(string_at(entry, "bearer_token_env_var")) + "}";
  for (std::string_view key : {"http_headers", "env_http_headers"}) remove_member(entry, key);
  if (bearer_fits) remove_member(entry, "bearer_token_env_var");
  // Variables passed through to the server under their own names.
  if (auto* passed = entry.if_contains("env_vars"); passed && passed->is_array()) {
    json::object env = object_at(entry, "env");
    bool all_names = true;
    for (const auto& name : passed->get_array()) {
      if (!name.is_string()) {
        all_names = false;
        continue;
      }
      if (!env.contains(name.get_string())) env[name.get_string()] = "${" + std::string(name.get_string()) + "}";
    }
    if (all_names) {
      remove_member(entry, "env_vars");
      entry["env"] = std::move(env);
    }
  }
  if (!headers.empty()) entry["headers"] = std::move(headers);
  // Codex reaches every remote server over streamable HTTP.
  if (is_remote(entry)) entry = ordered(json::object{{"type", "http"}}, entry);
}

// An environment value that is the variable of the same name: Codex passes it on as env_vars.
void pass_variables_through(json::object& entry) {
  json::value* env = entry.if_contains("env");
  if (!env || !env->is_object()) return;
  json::array passed;
  json::object kept;
  for (const auto& member : env->get_object()) {
    if (member.value() == json::value("${" + std::string(member.key()) + "}")) {
      passed.emplace_back(member.key());
    } else {
      kept.emplace(member.key(), member.value());
    }
  }
  if (passed.empty()) return;
  if (kept.empty()) {
    remove_member(entry, "env");
  } else {
    *env = std::move(kept);
  }
  entry["env_vars"] = std::move(passed);
}

void codex_to_app(json::object& entry, std::string_view app, std::vector<std::string>& warnings) {
  if (is_remote(entry) && string_at(entry, "type") == "sse") {
    warnings.push_back(std::string(app) + " reaches remote servers over streamable HTTP only; this server's SSE transport was left out.");
  }
  remove_member(entry, "type");
  pass_variables_through(entry);
  json::value headers = entry.contains("headers") ? entry.at("headers") : json::value();
  remove_member(entry, "headers");
  if (!headers.is_object()) return;
  json::object plain;
  json::object from_env;
  for (const auto& header : headers.get_object()) {
    std::string value = header.value().is_string() ? std::string(header.value().get_string()) : "";
    std::string_view name = header.key();
    if (platform::equals_ignoring_ascii_case(name, "Authorization") && value.starts_with("Bearer ")) {
      if (auto variable = whole_variable(std::string_view(value).substr(7)); variable && !entry.contains("bearer_token_env_var")) {
        entry["bearer_token_env_var"] = *variable;
        continue;
      }
    }
    if (auto variable = whole_variable(value)) {
      from_env[name] = *variable;
      continue;
    }
    if (value.find("${") != std::string::npos) {
      warnings.push_back(std::string(app) + " sends the header " + std::string(name) +
                         " exactly as written; it doesn't fill in the ${…} inside it.");
    }
    plain[name] = header.value();
  }
  if (!plain.empty()) entry["http_headers"] = std::move(plain);
  if (!from_env.empty()) entry["env_http_headers"] = std::move(from_env);
}

// ---- GitHub Copilot CLI: "local" or "http"/"sse" types and a list of tools.

void copilot_to_common(json::object& entry) {
  std::string_view type = string_at(entry, "type");
  if (type == "local" || type == "stdio") remove_member(entry, "type");
  const json::value* tools = entry.if_contains("tools");
  if (tools && *tools == json::value(json::array{"*"})) remove_member(entry, "tools");
}

void copilot_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  std::string type = is_remote(entry) ? (string_at(entry, "type") == "sse" ? "sse" : "http") : "local";
  entry = ordered(json::object{{"type", type}}, entry);
  if (!entry.contains("tools")) entry["tools"] = json::array{"*"};
}

// ---- opencode: one command array, "environment", "local"/"remote" types, no working folder.

void opencode_to_common(json::object& entry) {
  rewrite_variables(entry, opencode_variables, common_variables);
  std::string_view type = string_at(entry, "type");
  if (type == "local" || type == "remote") remove_member(entry, "type");
  if (auto* command = entry.if_contains("command"); command && command->is_array() && !command->get_array().empty()) {
    json::array words = command->get_array();
    json::value program = words.front();
    words.erase(words.begin());
    json::object converted{{"command", program}};
    if (!words.empty()) converted["args"] = std::move(words);
    remove_member(entry, "command");
    entry = ordered(std::move(converted), entry);
  }
  if (auto* environment = entry.if_contains("environment")) {
    json::value env = *environment;
    remove_member(entry, "environment");
    entry["env"] = std::move(env);
  }
}

void opencode_to_app(json::object& entry, std::string_view app, std::vector<std::string>& warnings) {
  rewrite_variables(entry, common_variables, opencode_variables);
  remove_member(entry, "type");
  if (is_remote(entry)) {
    entry = ordered(json::object{{"type", "remote"}}, entry);
    return;
  }
  json::array command;
  if (auto* program = entry.if_contains("command")) command.push_back(*program);
  if (auto* args = entry.if_contains("args"); args && args->is_array()) {
    for (const auto& argument : args->get_array()) command.push_back(argument);
  }
  json::object converted{{"type", "local"}, {"command", std::move(command)}};
  if (auto* env = entry.if_contains("env")) converted["environment"] = *env;
  if (has_string(entry, "cwd")) {
    warnings.push_back(std::string(app) + " has no setting for a server's working folder; \"" +
                       std::string(string_at(entry, "cwd")) + "\" was left out.");
  }
  for (std::string_view key : {"command", "args", "env", "cwd"}) remove_member(entry, key);
  entry = ordered(std::move(converted), entry);
}

// ---- Cline: "streamableHttp" for a remote server over HTTP ("http" makes it reject the file).

void cline_to_common(json::object& entry) {
  std::string_view type = string_at(entry, "type");
  if (type == "streamableHttp") entry["type"] = "http";
  if (type == "stdio") remove_member(entry, "type");
}

void cline_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  if (!is_remote(entry)) {
    remove_member(entry, "type");
    return;
  }
  std::string type = string_at(entry, "type") == "sse" ? "sse" : "streamableHttp";
  entry = ordered(json::object{{"type", type}}, entry);
}

// ---- Windsurf: "serverUrl" for a remote server, which it reaches by whichever transport answers.

void windsurf_to_common(json::object& entry) {
  if (!has_string(entry, "serverUrl") || entry.contains("url")) return;
  json::value url = entry.at("serverUrl");
  remove_member(entry, "serverUrl");
  entry = ordered(json::object{{"url", std::move(url)}}, entry);
}

void windsurf_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  if (!is_remote(entry)) {
    remove_member(entry, "type");
    return;
  }
  json::value url = entry.at("url");
  for (std::string_view key : {"url", "type"}) remove_member(entry, key);
  entry = ordered(json::object{{"serverUrl", std::move(url)}}, entry);
}

// ---- Zed: "args" always written; older settings nest the program as {"path", "args", "env"}.

void zed_to_common(json::object& entry) {
  if (auto* command = entry.if_contains("command"); command && command->is_object()) {
    json::object nested = command->get_object();
    json::object converted{{"command", nested.contains("path") ? nested.at("path") : json::value("")}};
    if (nested.contains("args")) converted["args"] = nested.at("args");
    if (nested.contains("env")) converted["env"] = nested.at("env");
    remove_member(entry, "command");
    entry = ordered(std::move(converted), entry);
  }
  if (string_at(entry, "source") == "custom") remove_member(entry, "source");
}

void zed_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  remove_member(entry, "type");
  if (!is_remote(entry) && !entry.contains("args")) {
    json::object converted{{"command", entry.contains("command") ? entry.at("command") : json::value("")},
                           {"args", json::array()}};
    entry = ordered(std::move(converted), entry);
  }
}

// An entry written in the nested form, or naming its source, keeps that form.
void zed_keep_shape(json::object& entry, const json::object& previous) {
  if (const json::value* source = previous.if_contains("source"); source && !entry.contains("source")) {
    entry = ordered(json::object{{"source", *source}}, entry);
  }
  const json::value* command = previous.if_contains("command");
  if (!command || !command->is_object() || !has_string(entry, "command")) return;
  json::object nested{{"path", entry.at("command")}};
  for (std::string_view key : {"args", "env"}) {
    if (entry.contains(key)) nested[key] = entry.at(key);
    remove_member(entry, key);
  }
  entry["command"] = std::move(nested);
}

// ---- The apps whose files hold the common shape with small differences.

void identity_to_common(json::object&) {}

// Claude Desktop starts every server itself: a remote one is reached through mcp-remote.
void claude_desktop_to_app(json::object& entry, std::string_view app, std::vector<std::string>& warnings) {
  if (!is_remote(entry)) return;
  json::array args{"-y", "mcp-remote", entry.at("url")};
  if (auto* headers = entry.if_contains("headers"); headers && headers->is_object()) {
    for (const auto& header : headers->get_object()) {
      args.emplace_back("--header");
      args.emplace_back(std::string(header.key()) + ": " +
                        (header.value().is_string() ? std::string(header.value().get_string()) : ""));
    }
  }
  json::object converted{{"command", "npx"}, {"args", std::move(args)}};
  if (auto* env = entry.if_contains("env")) converted["env"] = *env;
  entry = std::move(converted);
  warnings.push_back(std::string(app) + " reaches remote servers through mcp-remote; the server will be started with npx.");
}

// Claude Code and VS Code name a remote server's transport; "http" when none is given.
void typed_remote_to_app(json::object& entry) {
  if (is_remote(entry) && (!entry.contains("type") || string_at(entry, "type") == "streamable-http")) entry["type"] = "http";
}

void claude_code_to_app(json::object& entry, std::string_view, std::vector<std::string>&) { typed_remote_to_app(entry); }

void editor_to_common(json::object& entry) { rewrite_variables(entry, editor_variables, common_variables); }

void cursor_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  rewrite_variables(entry, common_variables, editor_variables);
  std::string_view type = string_at(entry, "type");
  if (is_remote(entry) && (type == "http" || type == "streamable-http")) remove_member(entry, "type");
  if (entry.contains("command") && !entry.contains("type")) entry["type"] = "stdio";
}

void vscode_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  rewrite_variables(entry, common_variables, editor_variables);
  typed_remote_to_app(entry);
  if (entry.contains("command") && !entry.contains("type")) entry["type"] = "stdio";
}

// Gemini CLI: "httpUrl" for streamable HTTP, "url" for SSE, no transport type.
void gemini_to_common(json::object& entry) {
  if (has_string(entry, "httpUrl") && !entry.contains("url")) {
    json::value url = entry.at("httpUrl");
    replace_member(entry, "httpUrl", "url", std::move(url));
    entry["type"] = "http";
  } else if (is_remote(entry) && !entry.contains("type")) {
    entry["type"] = "sse";
  }
}

void gemini_to_app(json::object& entry, std::string_view, std::vector<std::string>&) {
  if (is_remote(entry) && string_at(entry, "type") != "sse") {
    json::value url = entry.at("url");
    replace_member(entry, "url", "httpUrl", std::move(url));
  }
  remove_member(entry, "type");
}

constexpr std::array<Dialect, 11> dialects{{
    {EntryDialect::claude_desktop, identity_to_common, claude_desktop_to_app},
    {EntryDialect::claude_code, identity_to_common, claude_code_to_app},
    {EntryDialect::cursor, editor_to_common, cursor_to_app},
    {EntryDialect::vscode, editor_to_common, vscode_to_app},
    {EntryDialect::gemini, gemini_to_common, gemini_to_app},
    {EntryDialect::codex, codex_to_common, codex_to_app, codex_keep_shape, false},
    {EntryDialect::copilot, copilot_to_common, copilot_to_app},
    {EntryDialect::opencode, opencode_to_common, opencode_to_app},
    {EntryDialect::cline, cline_to_common, cline_to_app},
    {EntryDialect::windsurf, windsurf_to_common, windsurf_to_app},
    {EntryDialect::zed, zed_to_common, zed_to_app, zed_keep_shape},
}};

const Dialect* find_dialect(EntryDialect id) {
  for (const auto& dialect : dialects) {
    if (dialect.id == id) return &dialect;
  }
  for (const auto& dialect : transport_dialects()) {
    if (dialect.id == id) return &dialect;
  }
  return nullptr;
}

// The common shape names a server the app starts by "stdio", which these apps don't write.
void drop_local_type(json::object& entry) {
  std::string_view type = string_at(entry, "type");
  if (!is_remote(entry) && (type == "stdio" || type == "local")) remove_member(entry, "type");
  if (is_remote(entry) && (type == "streamable-http" || type == "streamableHttp")) entry["type"] = "http";
}

}  // namespace

json::value to_common_entry(EntryDialect id, const json::value& entry) { return to_common_entry(id, json::value(entry)); }

json::value to_common_entry(EntryDialect id, json::value&& entry) {
  const Dialect* dialect = find_dialect(id);
  if (dialect && entry.is_object()) dialect->to_common(entry.get_object());
  return std::move(entry);
}

AppEntry to_app_entry(EntryDialect id, std::string_view app_name, const json::value& entry,
                      const json::value* previous) {
  const Dialect* dialect = find_dialect(id);
  if (!dialect || !entry.is_object()) return {entry, {}};
  if (previous && to_common_entry(id, *previous) == entry) return {*previous, {}};
  json::object converted = entry.get_object();
  drop_local_type(converted);
  AppEntry result;
  dialect->to_app(converted, app_name, result.warnings);
  if (previous && previous->is_object()) {
    if (dialect->keep_shape) dialect->keep_shape(converted, previous->get_object());
    if (dialect->read_in_file_order) converted = in_order_of(previous->get_object(), std::move(converted));
  }
  result.entry = std::move(converted);
  return result;
}

}  // namespace config
