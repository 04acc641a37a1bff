#include "system/registry/registry_servers.h"

#include <boost/json/array.hpp>

#include <algorithm>

#include "platform/text.h"
#include "system/registry/registry_entries.h"
#include "system/registry/registry_fetch.h"

namespace registry {
namespace {

namespace json = boost::json;

constexpr std::string_view official_meta = "io.modelcontextprotocol.registry/official";

// Texts from a registry are shown, never trusted: each is cut to a length a page can hold, at a
// character (a cut inside one makes the whole answer unreadable).
std::string bounded(const json::object& object, std::string_view key, std::size_t longest) {
  const json::value* value = object.if_contains(key);
  if (!value || !value->is_string()) return "";
  return std::string(platform::utf8_prefix(value->get_string(), longest));
}

const json::object& object_at(const json::object& object, std::string_view key) {
  static const json::object empty;
  const json::value* value = object.if_contains(key);
  return value && value->is_object() ? value->get_object() : empty;
}

// Only web addresses become links.
std::string web_link(std::string_view address) {
  return address.starts_with("https://") || address.starts_with("http://") ? std::string(platform::utf8_prefix(address, 500)) : "";
}

struct Listed {
  const json::object& server;
  const json::object& official;
};

Listed listed(const json::value& item) {
  const json::object& wrapper = item.is_object() ? item.get_object() : object_at({}, "");
  // An answer item is {server, _meta}; a bare server.json is taken as it is.
  const json::object& server = wrapper.contains("server") ? object_at(wrapper, "server") : wrapper;
  return {server, object_at(object_at(wrapper, "_meta"), official_meta)};
}

std::string status_of(const Listed& item) {
  std::string status = bounded(item.official, "status", 40);
  if (status.empty()) status = bounded(item.server, "status", 40);
  return status.empty() ? "active" : status;
}

json::object summary_of(const Listed& item) {
  json::array kinds;
  const json::value* packages = item.server.if_contains("packages");
  if (packages && packages->is_array()) {
    for (const auto& package : packages->get_array()) {
      if (!package.is_object()) continue;
      std::string kind = bounded(package.get_object(), "registryType", 20);
      if (!kind.empty() && std::ranges::find(kinds, json::value(kind)) == kinds.end()) kinds.emplace_back(kind);
    }
  }
  const json::value* remotes = item.server.if_contains("remotes");
  return {{"name", bounded(item.server, "name", 200)},
          {"title", bounded(item.server, "title", 200)},
          {"description", bounded(item.server, "description", 1000)},
          {"version", bounded(item.server, "version", 100)},
          {"status", status_of(item)},
          {"repository", web_link(bounded(object_at(item.server, "repository"), "url", 500))},
          {"websiteUrl", web_link(bounded(item.server, "websiteUrl", 500))},
          {"packages", std::move(kinds)},
          {"remote", remotes && remotes->is_array() && !remotes->get_array().empty()},
          {"publishedAt", bounded(item.official, "publishedAt", 40)},
          {"updatedAt", bounded(item.official, "updatedAt", 40)}};
}

const json::array& servers_in(const json::value& body) {
  static const json::array empty;
  const json::value* servers = body.get_object().if_contains("servers");
  return servers && servers->is_array() ? servers->get_array() : empty;
}

std::string next_cursor(const json::value& body) {
  const json::object& metadata = object_at(body.get_object(), "metadata");
  std::string cursor = bounded(metadata, "nextCursor", 1000);
  return cursor.empty() ? bounded(metadata, "next_cursor", 1000) : cursor;
}

std::string server_path(std::string_view name) { return "/v0.1/servers/" + url_encoded(name) + "/versions"; }

}  // namespace

std::expected<json::object, std::string> registry_search(const SearchRequest& request) {
  std::string path = "/v0.1/servers?version=latest&limit=" + std::to_string(std::clamp(request.limit, 1, 100));
  if (!request.query.empty()) path += "&search=" + url_encoded(request.query);
  if (!request.cursor.empty()) path += "&cursor=" + url_encoded(request.cursor);
  auto answer = registry_get(path);
  if (!answer) return std::unexpected(answer.error());
  json::array servers;
  for (const auto& item : servers_in(answer->body)) {
    json::object summary = summary_of(listed(item));
    if (summary.at("name").get_string().empty()) continue;
    if (!request.include_inactive && summary.at("status") != "active") continue;
    servers.push_back(std::move(summary));
  }
  json::object result{{"servers", std::move(servers)}, {"nextCursor", next_cursor(answer->body)},
                      {"registry", registry_address()}};
  if (answer->age_seconds) result["ageSeconds"] = *answer->age_seconds;
  return result;
}

std::expected<ServerVersion, std::string> registry_server_json(std::string_view name,
                                                               std::optional<std::string_view> version) {
  auto answer = registry_get(server_path(name) + "/" + url_encoded(version.value_or("latest")));
  if (!answer) return std::unexpected(answer.error());
  Listed item = listed(answer->body);
  if (item.server.empty()) return std::unexpected("The registry sent no server for " + std::string(platform::utf8_prefix(name, 200)) + ".");
  return ServerVersion{item.server, status_of(item)};
}

std::expected<json::object, std::string> registry_server(std::string_view name, std::optional<std::string_view> version) {
  auto answer = registry_get(server_path(name) + "/" + url_encoded(version.value_or("latest")));
  if (!answer) return std::unexpected(answer.error());
  Listed item = listed(answer->body);
  if (item.server.empty()) return std::unexpected("The registry sent no server for " + std::string(platform::utf8_prefix(name, 200)) + ".");
  json::array versions;
  if (auto all = registry_get(server_path(name))) {
    for (const auto& each : servers_in(all->body)) {
      Listed other = listed(each);
      versions.push_back(json::object{{"version", bounded(other.server, "version", 100)},
                                      {"status", status_of(other)},
                                      {"publishedAt", bounded(other.official, "publishedAt", 40)},
                                      {"isLatest", other.official.contains("isLatest") &&
                                                       other.official.at("isLatest") == json::value(true)}});
    }
  }
  json::object result{{"server", item.server},
                      {"summary", summary_of(item)},
                      {"versions", std::move(versions)},
                      {"choices", registry_choices(item.server)}};
  if (answer->age_seconds) result["ageSeconds"] = *answer->age_seconds;
  return result;
}

}  // namespace registry
