#include "system/registry/registry_fetch.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>

#include "config/formats/documents.h"
#include "config/writes/app_data.h"
#include "config/writes/content_hash.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/stop_scope.h"

namespace registry {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// A registry page of a hundred servers is well under a megabyte; anything past this is not an answer.
constexpr std::size_t largest_answer = 8 << 20;

bool is_web_address(std::string_view address) {
  return (address.starts_with("https://") && address.size() > 8) || (address.starts_with("http://") && address.size() > 7);
}

std::string without_trailing_slashes(std::string address) {
  while (address.ends_with('/')) address.pop_back();
  return address;
}

// The host of an address, for sentences.
std::string host_of(std::string_view address) {
  std::string_view rest = address.substr(address.find("//") + 2);
  return std::string(rest.substr(0, rest.find('/')));
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The copy of an earlier answer to one address: {url, etag, savedAt, body}.
struct Kept {
  std::string etag;
  std::int64_t saved_at = 0;
  std::string body;
};

std::optional<fs::path> kept_path(const std::string& url) {
  auto data = config::app_data_dir();
  if (!data) return std::nullopt;
  config::ContentHash hash;
  hash.update(url);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.json", static_cast<unsigned long long>(hash.value()));
  return *data / "registry-cache" / name;
}

std::optional<Kept> read_kept(const std::string& url) {
  auto path = kept_path(url);
  if (!path) return std::nullopt;
  auto document = config::read_config_document(*path, "the registry's kept answer");
  if (!document) return std::nullopt;
  const json::value* kept_url = document->if_contains("url");
  const json::value* body = document->if_contains("body");
  const json::value* etag = document->if_contains("etag");
  const json::value* saved = document->if_contains("savedAt");
  // Two addresses sharing a hash must not answer for each other.
  if (!kept_url || *kept_url != json::value(url) || !body || !body->is_string()) return std::nullopt;
  return Kept{etag && etag->is_string() ? std::string(etag->get_string()) : "",
              saved && saved->is_int64() ? saved->get_int64() : 0, std::string(body->get_string())};
}

// Keeping a copy is a convenience: a failure to write it changes nothing for the answer.
void keep(const std::string& url, const std::string& etag, const std::string& body) {
  auto path = kept_path(url);
  if (!path || !platform::create_private_folders(path->parent_path())) return;
  const fs::path temporary = path->string() + ".tmp-" + std::to_string(platform::process_id());
  auto writer = platform::FileWriter::create(temporary, std::nullopt);
  if (!writer) return;
  const std::string text =
      json::serialize(json::object{{"url", url}, {"etag", etag}, {"savedAt", now_seconds()}, {"body", body}});
  if (!writer->write(text) || !writer->finish() || !platform::replace_file(temporary, *path)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
}

std::expected<json::value, std::string> parsed(std::string_view body, std::string_view address) {
  boost::system::error_code ec;
  json::value value = json::parse(body, ec);
  if (ec || !value.is_object()) {
    return std::unexpected("The registry at " + host_of(address) + " sent an answer Morvane can't read.");
  }
  return value;
}

struct Reply {
  long status = 0;
  std::string etag;
  std::string body;
  bool too_large = false;
};

std::expected<Reply, std::string> fetch(const std::string& url, const std::string& etag) {
  platform::HttpRequest request{url, {{"Accept", "application/json"}}, "", std::chrono::seconds(15),
                                platform::HttpMethod::get, platform::current_stop()};
  if (!etag.empty()) request.headers.emplace_back("If-None-Match", etag);
  Reply reply;
  auto sent = platform::http_send(
      request,
      [&](const platform::HttpReplyHead& head) {
        reply.status = head.status;
        if (const std::string* tag = platform::find_header(head.headers, "ETag")) reply.etag = *tag;
        return platform::KeepReading::yes;
      },
      [&](std::string_view piece) {
        if (reply.body.size() + piece.size() > largest_answer) {
          reply.too_large = true;
          return platform::KeepReading::no;
        }
        reply.body.append(piece);
        return platform::KeepReading::yes;
      });
  if (!sent) return std::unexpected(sent.error());
  return reply;
}

}  // namespace

std::string registry_address() {
  if (auto variable = platform::environment_variable("MORVANE_REGISTRY_URL"); variable && is_web_address(*variable)) {
    return without_trailing_slashes(*variable);
  }
  if (auto data = config::app_data_dir()) {
    const json::object settings = config::read_app_settings(*data);
    const json::value* address = settings.if_contains("registryUrl");
    if (address && address->is_string() && is_web_address(address->get_string())) {
      return without_trailing_slashes(std::string(address->get_string()));
    }
  }
  return std::string(official_registry);
}

std::expected<void, std::string> set_registry_address(std::optional<std::string_view> address) {
  if (address && !is_web_address(*address)) {
    return std::unexpected("The registry's address starts with https:// (or http://).");
  }
  auto data = config::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return config::change_app_settings(*data, [&](json::object& settings) {
    if (address) {
      settings["registryUrl"] = without_trailing_slashes(std::string(*address));
    } else {
      settings.erase("registryUrl");
    }
  });
}

std::expected<RegistryAnswer, std::string> registry_get(std::string_view path_and_query) {
  const std::string address = registry_address();
  const std::string url = address + std::string(path_and_query);
  std::optional<Kept> kept = read_kept(url);
  auto reply = fetch(url, kept ? kept->etag : "");
  if (platform::stop_requested()) return std::unexpected("Cancelled.");
  if (!reply) {
    if (kept) {
      if (auto body = parsed(kept->body, address)) return RegistryAnswer{std::move(*body), now_seconds() - kept->saved_at};
    }
    return std::unexpected("The registry at " + host_of(address) + " can't be reached: " + reply.error());
  }
  if (reply->status == 304 && kept) {
    if (auto body = parsed(kept->body, address)) return RegistryAnswer{std::move(*body), std::nullopt};
  }
  // A registry that fails for a while still shows what it answered before, with its age.
  if (reply->status >= 500 && kept) {
    if (auto body = parsed(kept->body, address)) return RegistryAnswer{std::move(*body), now_seconds() - kept->saved_at};
  }
  if (reply->too_large) return std::unexpected("The registry at " + host_of(address) + " sent an answer too large to read.");
  if (reply->status == 404) return std::unexpected("The registry at " + host_of(address) + " has no such server or version.");
  if (reply->status != 200) {
    return std::unexpected("The registry at " + host_of(address) + " answered with an error (HTTP " +
                           std::to_string(reply->status) + "); try again later.");
  }
  auto body = parsed(reply->body, address);
  if (!body) return std::unexpected(body.error());
  keep(url, reply->etag, reply->body);
  return RegistryAnswer{std::move(*body), std::nullopt};
}

std::string url_encoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace registry
